// Checks a feed against the rules that readers, feed validators and podcast directories apply,
// and says for each finding what is wrong, why it matters and where it is.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "feed/FeedDocument.h"

namespace quillcast {

enum class Severity { kError, kWarning, kInformation };

// "error", "warning", "information".
const char* SeverityName(Severity severity);

struct Finding {
  Severity severity = Severity::kError;
  std::string_view rule;         // stable name, such as "enclosure-length"
  std::string message;           // what is wrong
  std::string_view explanation;  // why it matters and how to mend it, one line
  // The place: the channel when `record` is null, else that item.
  const Record* record = nullptr;
  std::string subject;  // "Channel", or the item's title or GUID
  std::string element;  // the element, "/" between levels, "@" before an attribute
  int occurrence = 0;   // which of several elements of that name (0 = the first)
  int field = -1;       // the field that holds the value (channel or item table), -1 for none
  int line = 0;         // the line in the file, 0 when not from a file
};

// One entry of a document's findings, in the order they are listed: the feed's own first,
// then the items in table order.
struct FindingRow {
  const Finding* finding = nullptr;
  int row = -1;  // the item's row in ItemCDS, -1 for the channel
};

// The findings of one document, kept up to date as it changes: a post or a delete checks
// only the record it touched, and the rules that span items follow from running counts.
class FeedValidator : private DataSetObserver {
 public:
  explicit FeedValidator(FeedDocument& document);
  ~FeedValidator() override;
  FeedValidator(const FeedValidator&) = delete;
  FeedValidator& operator=(const FeedValidator&) = delete;

  // Stops following the document (before it is destroyed).
  void Detach();
  // Checks everything again.
  void Revalidate();

  std::vector<FindingRow> Findings() const;
  // Told after the findings changed.
  std::function<void()> on_changed;

  struct RecordState;
  // Uses of each GUID or enclosure address, looked up by any text.
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
  };
  using KeyCounts = std::unordered_map<std::string, int, KeyHash, std::equal_to<>>;

 private:
  void BeforeReset() override {}
  void DataSetReset() override;
  void RowsInserted(int first, int last) override;
  void BeforeRowsRemoved(int first, int last) override;
  void RowChanged(int row) override;

  class ChannelObserver;
  void CheckChannel();
  void CheckItem(const Record& record);
  void Forget(const Record& record);
  // Takes the checked state of `record`, counting its keys.
  void Count(const Record& record, std::unique_ptr<RecordState> state);
  void Changed();

  FeedDocument* document_;
  std::unique_ptr<ChannelObserver> channel_observer_;
  std::unique_ptr<RecordState> channel_;
  std::unordered_map<const Record*, std::unique_ptr<RecordState>> items_;
  std::unordered_set<const Record*> listed_;  // the items with findings of their own
  KeyCounts guid_count_;
  KeyCounts enclosure_count_;
  int shared_keys_ = 0;  // GUIDs and enclosure addresses used by more than one item
  int podcast_items_ = 0;
};

// The findings of a document, each once, in list order.
std::vector<Finding> ValidateDocument(const FeedDocument& document);

// The findings of a feed file's text as read (ReadFeedFile), each with its line in the text.
// Text that is not an RSS 2.0 feed raises the reader's error.
std::vector<Finding> ValidateFeedText(std::string text);
// The same, reading the text into `document` (new), which keeps the feed when the call is over.
std::vector<Finding> ValidateFeedText(std::string text, FeedDocument& document);

}  // namespace quillcast
