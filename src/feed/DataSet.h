// A generic in-memory table with a cursor, the model under every view of a feed.
//
// Records are kept in index order (when the table has an index) so that the cursor, the grid
// and the writer all walk the same sequence without sorting again. Edits go through a buffer
// for the current record until Post or Cancel; every change is reported to the observers.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "feed/RSSUtils.h"

namespace quillcast {

enum class FieldKind { kText, kInteger, kBoolean, kDateTime };

// The most characters of a value a text box or a grid cell editor takes; a longer value shows
// its start there and is edited whole in the text dialog.
inline constexpr size_t kMaxShownChars = 32768;

// A field's text: its bytes in one block behind one pointer, so that a value takes sixteen
// bytes whatever it holds (a table of 100 000 items holds 1.6 million values). Any bytes, NULs
// included, of any length; compared by content; read through std::string_view. It converts
// from text as std::string does, so that text still makes a value.
//
// The texts a record is read with can share one block, a TextStore that the record holds: such
// a text only points into it. A copy of any text owns its bytes.
class FieldText {
 public:
  FieldText() = default;
  FieldText(std::string_view text);
  FieldText(const std::string& text) : FieldText(std::string_view(text)) {}
  FieldText(const char* text) : FieldText(std::string_view(text)) {}
  FieldText(const FieldText& other) : FieldText(other.view()) {}
  FieldText(FieldText&& other) noexcept : bits_(std::exchange(other.bits_, 0)) {}
  FieldText& operator=(const FieldText& other) {
    if (this != &other) *this = FieldText(other);
    return *this;
  }
  FieldText& operator=(FieldText&& other) noexcept {
    if (this != &other) {
      Release();
      bits_ = std::exchange(other.bits_, 0);
    }
    return *this;
  }
  ~FieldText() { Release(); }

  size_t size() const { return bits_ ? Get()->size : 0; }
  bool empty() const { return size() == 0; }
  const char* data() const { return bits_ ? Get()->bytes() : ""; }
  std::string_view view() const { return {data(), size()}; }
  operator std::string_view() const { return view(); }
  std::string str() const { return std::string(view()); }

  friend bool operator==(const FieldText& a, const FieldText& b) { return a.view() == b.view(); }
  friend bool operator==(const FieldText& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const FieldText& a, const char* b) { return a.view() == b; }
  friend bool operator==(const FieldText& a, const std::string& b) { return a.view() == b; }

 private:
  friend class TextStore;
  // The size, then that many bytes and a NUL; blocks start on eight bytes.
  struct Block {
    size_t size;
    char* bytes() { return reinterpret_cast<char*>(this + 1); }
    const char* bytes() const { return reinterpret_cast<const char*>(this + 1); }
    // Takes `text`, in room for its size, its bytes and a NUL.
    void Fill(std::string_view text) {
      size = text.size();
      std::memcpy(bytes(), text.data(), text.size());
      bytes()[text.size()] = '\0';
    }
  };
  static constexpr std::uintptr_t kInStore = 1;  // the block lies in a store, which frees it

  const Block* Get() const { return reinterpret_cast<const Block*>(bits_ & ~kInStore); }
  void Release() {
    if (!(bits_ & kInStore)) std::free(reinterpret_cast<void*>(bits_));
  }

  std::uintptr_t bits_ = 0;  // the block's address and kInStore; 0 for the empty text
};

// The block a record's texts share, made once the record is read. A copy of the record copies its
// texts, each into a block of its own, and so holds an empty store; a record moved keeps its store.
class TextStore {
 public:
  TextStore() = default;
  TextStore(const TextStore&) noexcept {}
  TextStore(TextStore&& other) noexcept : bytes_(std::exchange(other.bytes_, nullptr)) {}
  // The record's texts were copied first: they no longer point here.
  TextStore& operator=(const TextStore& other) noexcept {
    if (this != &other) Reset(nullptr);
    return *this;
  }
  TextStore& operator=(TextStore&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.bytes_, nullptr));
    return *this;
  }
  ~TextStore() { std::free(bytes_); }

  // Texts laid out as a store holds them, gathered while a record is read: Add gives where a
  // text lies, and Text gives it once a store holds the layout.
  class Layout {
   public:
    void Clear() { size_ = 0; }
    size_t Add(std::string_view text);

   private:
    friend class TextStore;
    void Grow(size_t more);
    std::unique_ptr<char[]> bytes_;
    size_t size_ = 0;
    size_t capacity_ = 0;
  };
  // Takes a copy of `layout` as the store's block.
  void Hold(const Layout& layout);
  // The text that Add put at `at`.
  FieldText Text(size_t at) const;

 private:
  void Reset(char* bytes) {
    std::free(bytes_);
    bytes_ = bytes;
  }
  char* bytes_ = nullptr;
};

// A null field holds std::monostate.
using Value = std::variant<std::monostate, FieldText, std::int64_t, bool, DateTime>;

struct FieldDef {
  std::string name;
  FieldKind kind = FieldKind::kText;
  int width = 0;      // the most characters text typed into the field keeps
  std::string label;  // the display label; empty when the name serves
  bool required = false;
  bool calculated = false;
  bool cut_to_width = true;
  // Optional display and entry hooks: the text shown for a stored value, and the value stored
  // for typed text.
  std::function<std::string(const Value&)> get_text;
  std::function<Value(std::string_view)> set_text;

  const std::string& DisplayLabel() const { return label.empty() ? name : label; }
};

// The XML of a record that no field maps, kept so that writing loses nothing. It is not a
// column, is never searched, and travels with a copied record.
struct ExtraXml {
  // Attributes of the record's own element, as ` name="value"` text.
  std::string attributes;
  // Child elements no field maps, serialised and indented for their place, each line ended by
  // CR LF, one after the other in file order.
  std::string elements;
  // The order of the record's children in the file, so that saving keeps it: an entry with
  // kMappedElement set names the mapped element of that group index, any other entry is the end
  // offset in `elements` of the next unmapped element. Empty for records made in the editor.
  std::vector<std::uint64_t> layout;
  static constexpr std::uint64_t kMappedElement = 1ull << 63;
  // Attributes and children found on a mapped element (image, enclosure, guid ...).
  struct Part {
    std::string name;
    std::string attributes;
    std::string elements;
    friend bool operator==(const Part&, const Part&) = default;
  };
  std::vector<Part> parts;
  // Namespace prefixes that the kept XML uses and that nothing inside it declares, each
  // followed by a space: the declarations it needs from the elements around it.
  std::string prefixes;
  // Mapped values whose form in the file the writer would not give them (a CDATA section,
  // " 60 ", "False"): the field, the value read, and the element's content as markup or the
  // attribute's value as it stood. Written back so while the field still holds that value.
  struct AsRead {
    int field = 0;
    Value value;
    std::string text;
    friend bool operator==(const AsRead&, const AsRead&) = default;
  };
  std::vector<AsRead> as_read;

  bool empty() const {
    return attributes.empty() && elements.empty() && layout.empty() && parts.empty() &&
           prefixes.empty() && as_read.empty();
  }
  // The form the file gave `value` of `field`, if it still holds it.
  const std::string* AsReadText(int field, const Value& value) const;
  const Part* FindPart(std::string_view name) const;
  Part& PartFor(std::string_view name);
  friend bool operator==(const ExtraXml&, const ExtraXml&) = default;
};

struct Record {
  std::vector<Value> values;
  ExtraXml extra;
  std::int64_t index_key = 0;
  // Breaks ties in the index: loaded records keep their file order, and a newly posted record
  // comes before the records whose keys equal its own.
  std::int64_t seq = 0;
  // The block that texts read with the record point into; after the values, which let go of it
  // first whenever the record is assigned.
  TextStore texts;
};

enum class DataSetState { kInactive, kBrowse, kEdit, kInsert };

// Told how far a long operation has got (`done` of `total`); returning false stops it there.
using Progress = std::function<bool(size_t done, size_t total)>;

// Told of every change, so a view can follow without polling or resetting. Changes to the
// rows are announced before and after, as item models need.
class DataSetObserver {
 public:
  virtual ~DataSetObserver() = default;
  virtual void BeforeReset() {}
  virtual void DataSetReset() {}
  // Rows `first` to `last`, both included, as they stand after the insertion.
  virtual void BeforeRowsInserted(int /*first*/, int /*last*/) {}
  virtual void RowsInserted(int /*first*/, int /*last*/) {}
  // Rows `first` to `last`, both included, as they stand before the removal.
  virtual void BeforeRowsRemoved(int /*first*/, int /*last*/) {}
  virtual void RowsRemoved(int /*first*/, int /*last*/) {}
  // `to` is the row the record has once moved.
  virtual void BeforeRowMoved(int /*from*/, int /*to*/) {}
  virtual void RowMoved(int /*from*/, int /*to*/) {}
  virtual void RowChanged(int /*row*/) {}
  virtual void CursorMoved(int /*row*/) {}
  virtual void StateChanged(DataSetState /*state*/) {}
};

class DataSet {
 public:
  struct Hooks {
    std::function<void()> before_edit;  // before Edit, Insert or Append open a buffer
    std::function<void()> on_new_record;
    std::function<void()> before_post;
    std::function<void()> after_post;
    std::function<void()> before_delete;
    std::function<void()> after_delete;
    std::function<void()> after_open;
    std::function<void(Record&)> calculate_fields;
    // The index: records are kept in ascending order of this key, computed when a record is
    // stored; records with equal keys keep their arrival order.
    std::function<std::int64_t(const Record&)> index_key;
  };
  Hooks hooks;

  DataSet(std::string name, std::vector<FieldDef> fields);
  // Every observer has let go before the table is freed.
  ~DataSet();
  DataSet(const DataSet&) = delete;
  DataSet& operator=(const DataSet&) = delete;

  const std::string& name() const { return name_; }
  int FieldCount() const { return static_cast<int>(fields_.size()); }
  const FieldDef& Field(int index) const { return fields_.at(static_cast<size_t>(index)); }
  // Raises "Field '%s' not found" for a name the table does not have.
  int FieldIndex(std::string_view field_name) const;

  void AddObserver(DataSetObserver* observer);
  void RemoveObserver(DataSetObserver* observer);

  // Opening makes an empty table ready; LoadRecords replaces the whole content, computes the
  // calculated fields, sorts once and puts the cursor on the first record.
  void Open();
  void LoadRecords(std::vector<Record> records);
  void LoadRecords(std::vector<std::unique_ptr<Record>> records);
  DataSetState state() const { return state_; }
  bool Editing() const { return state_ == DataSetState::kEdit || state_ == DataSetState::kInsert; }

  int RecordCount() const { return static_cast<int>(records_.size()); }
  bool IsEmpty() const { return records_.empty(); }
  // The current row in index order, -1 when the table is empty.
  int RecNo() const { return records_.empty() ? -1 : current_; }
  bool Bof() const { return bof_; }
  bool Eof() const { return eof_; }

  // Cursor moves post a changed edit buffer first and cancel an unchanged one.
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  void MoveBy(int distance);
  void MoveTo(int row) { MoveBy(row - RecNo()); }
  // Moves to the record shown at `row` now, wherever ending a pending edit puts it: a post
  // moves the edited record to its sorted place, a cancelled insertion takes its row away.
  void MoveToRecordAt(int row);

  void Edit();
  void Insert();
  void Append();
  void Post();
  void Cancel();
  void Delete();
  // Ends a pending edit: posts a changed buffer, cancels an unchanged one.
  void CheckBrowseMode();

  // Bulk changes: the same rules as one record at a time, in one pass, with one notification
  // per run of adjacent rows (one reset when the runs are many), one cursor notification and
  // one after-hook at the end. Both end a pending edit first; `progress` may stop them early,
  // keeping what was done so far.
  //
  // Stores copies of `records` as if each were inserted and posted in turn: for each, the
  // new-record and before-post hooks run (they see no current record: they may refuse, not
  // fill) and the required fields are checked; the first refusal stops there, the records
  // before it are stored and the refusal is raised. `prepare` sees each record that passed,
  // before it is stored. The stored records take their places in the index with one sort and
  // one merge; the cursor ends on the last one. Returns how many were stored.
  size_t InsertRecords(const std::vector<Record>& records, const Progress& progress = {},
                       const std::function<void(Record&)>& prepare = {});
  // Deletes the records at `rows` (any order; repeats and rows outside the table are
  // ignored), the before-delete hook running for each; the cursor ends at the lowest deleted
  // row. Returns how many were deleted.
  size_t DeleteRows(std::vector<int> rows, const Progress& progress = {});
  // Above this many runs of adjacent rows a bulk change resets the observers instead.
  static constexpr size_t kMaxNotifiedRuns = 16;
  // True when the edit buffer was changed since Edit or Insert.
  bool BufferModified() const { return buffer_modified_; }

  // The current record's fields; the edit buffer while one is open. An empty table reads null.
  const Value& Get(int field) const;
  const Value& Get(std::string_view field_name) const { return Get(FieldIndex(field_name)); }
  bool IsNull(std::string_view field_name) const;
  // The stored text of a field: text as stored, numbers in decimal, "True"/"False".
  std::string AsString(std::string_view field_name) const;
  // The text a view shows, through the field's display hook.
  std::string DisplayText(std::string_view field_name) const;

  // Entry through text, as a person types it: widths cut, numbers and Booleans checked.
  void SetText(std::string_view field_name, std::string_view text);
  void SetText(int field, std::string_view text);
  // Stores a value as it is (a file's content is never cut).
  void SetValue(std::string_view field_name, Value value);
  void SetValue(int field, Value value);
  const ExtraXml& Extra() const;
  void SetExtra(ExtraXml extra);

  // Any row, the edit buffer for the current one.
  const Record& RecordAt(int row) const;
  // The stored record of a row, never the edit buffer: its address stays the same while the
  // record lives, however it moves.
  const Record& StoredRecordAt(int row) const { return *records_.at(static_cast<size_t>(row)); }
  const Value& ValueAt(int row, int field) const;
  std::string DisplayTextAt(int row, int field) const;
  // The start of the text a view shows, at most `max_chars` characters; `cut` tells whether
  // the value goes on beyond them. Views never lay out a whole multi-megabyte value.
  std::string DisplayStartAt(int row, int field, size_t max_chars, bool* cut = nullptr) const;

  // The value that typed text gives a field, or the field's refusal.
  Value TextToValue(int field, std::string_view text) const;
  static std::string ValueToText(const Value& value);

 private:
  void RequireActive() const;
  Record* EditTarget();
  const Record* EditTarget() const;
  void BeginInsert(size_t at);
  void SetState(DataSetState state);
  void Calculate(Record& record);
  bool Before(const Record& a, const Record& b) const;
  // Moves the record at `row` to its place in the index; returns its new row.
  int Reposition(int row);
  void ResetFlagsAfterChange();
  // Puts `added`, sorted, into the index; returns the row of `last`.
  int MergeRecords(std::vector<std::unique_ptr<Record>> added, const Record* last);
  template <typename F>
  void Notify(F&& f) {
    for (auto* observer : observers_) f(*observer);
  }

  std::string name_;
  std::vector<FieldDef> fields_;
  std::vector<std::unique_ptr<Record>> records_;
  std::unique_ptr<Record> buffer_;  // the edit buffer in edit state
  DataSetState state_ = DataSetState::kInactive;
  int current_ = 0;
  bool bof_ = true;
  bool eof_ = true;
  bool buffer_modified_ = false;
  std::int64_t next_load_seq_ = 0;
  std::int64_t next_post_seq_ = -1;
  std::vector<DataSetObserver*> observers_;
};

}  // namespace quillcast
