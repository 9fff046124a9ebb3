#include "feed/ItemClipboard.h"

#include "feed/XmlNamespaces.h"

namespace quillcast {

std::optional<TDataRecordSet> CopyItems(FeedDocument& document, const std::vector<int>& rows,
                                        const Progress& progress) {
  DataSet& items = document.ItemCDS();
  TDataRecordSet copied;
  if (rows.empty()) {
    if (!items.IsEmpty()) {
      copied.push_back(items.RecordAt(items.RecNo()));
      CarryNamespaces(document, copied.back());
    }
    return copied;
  }
  // Moving to a row ends a pending edit, which may move that record: end it before reading.
  items.CheckBrowseMode();
  copied.reserve(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    if (progress && i % 256 == 0 && !progress(i, rows.size())) return std::nullopt;
    copied.push_back(items.RecordAt(rows[i]));
    // The item takes along the declarations its kept XML uses.
    CarryNamespaces(document, copied.back());
  }
  items.MoveTo(rows.back());
  return copied;
}

size_t PasteItems(FeedDocument& document, const TDataRecordSet& buffer, const Progress& progress) {
  // Each item's declarations join the target's rss element as the item is stored.
  return document.ItemCDS().InsertRecords(
      buffer, progress, [&document](Record& item) { MergeNamespaces(document, item); });
}

size_t DeleteItems(FeedDocument& document, const std::vector<int>& rows, const Progress& progress) {
  DataSet& items = document.ItemCDS();
  if (rows.empty()) {
    if (items.IsEmpty()) return 0;
    items.Delete();
    return 1;
  }
  return items.DeleteRows(rows, progress);
}

}  // namespace quillcast
