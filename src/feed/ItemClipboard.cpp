#include "feed/ItemClipboard.h"

namespace quillcast {

std::optional<TDataRecordSet> CopyItems(FeedDocument& document, const std::vector<int>& rows,
                                        const Progress& progress) {
  DataSet& items = document.ItemCDS();
  TDataRecordSet copied;
  if (rows.empty()) {
    if (!items.IsEmpty()) copied.push_back(items.RecordAt(items.RecNo()));
    return copied;
  }
  // Moving to a row ends a pending edit, which may move that record: end it before reading.
  items.CheckBrowseMode();
  copied.reserve(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    if (progress && i % 256 == 0 && !progress(i, rows.size())) return std::nullopt;
    copied.push_back(items.RecordAt(rows[i]));
  }
  items.MoveTo(rows.back());
  return copied;
}

size_t PasteItems(FeedDocument& document, const TDataRecordSet& buffer, const Progress& progress) {
  return document.ItemCDS().InsertRecords(buffer, progress);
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
