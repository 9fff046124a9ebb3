// Items > Copy, Paste and Delete on a feed's item table, without a window: the main window
// only collects the grid's selection and shows the result.
#pragma once

#include <optional>
#include <vector>

#include "feed/DataSet.h"
#include "feed/FeedDocument.h"

namespace quillcast {

// One copied item: every field of the item in field order, and its extra XML.
using TDataRecord = Record;
// Copied items in copy order.
using TDataRecordSet = std::vector<TDataRecord>;

// Copies of the items at `rows` (ascending, the grid's selection), the cursor ending on the
// last of them; with no rows, a copy of the current item (its pending edit included). Nothing
// when `progress` stops the copy.
std::optional<TDataRecordSet> CopyItems(FeedDocument& document, const std::vector<int>& rows,
                                        const Progress& progress = {});

// Adds copies of `buffer` to the document's items, as if each were inserted and posted in turn:
// each is checked, the first refusal stops the paste and is raised, and the items before it
// stay. Returns how many were added.
size_t PasteItems(FeedDocument& document, const TDataRecordSet& buffer,
                  const Progress& progress = {});

// Deletes the items at `rows`, or the current item when there are none. Returns how many went.
size_t DeleteItems(FeedDocument& document, const std::vector<int>& rows,
                   const Progress& progress = {});

}  // namespace quillcast
