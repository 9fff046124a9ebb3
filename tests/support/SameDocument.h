// Tells where two feed documents differ: every record's stored values and kept XML, in file
// order, and what stands around the channel. For checking two ways of reading the same text.
#pragma once

#include <string>

#include "feed/FeedDocument.h"

namespace quillcast::test {

inline std::string RecordDifference(const DataSet& a, const DataSet& b, const char* what) {
  if (a.RecordCount() != b.RecordCount()) {
    return std::string(what) + " count " + std::to_string(a.RecordCount()) + " / " +
           std::to_string(b.RecordCount());
  }
  for (int row = 0; row < a.RecordCount(); ++row) {
    const Record& x = a.StoredRecordAt(row);
    const Record& y = b.StoredRecordAt(row);
    const std::string at = std::string(what) + " " + std::to_string(row) + ": ";
    // Calculated fields follow from the others, and an undated item's date is the moment it
    // was read.
    if (x.values.size() != y.values.size()) return at + "values";
    for (size_t field = 0; field < x.values.size(); ++field) {
      if (!a.Field(static_cast<int>(field)).calculated && x.values[field] != y.values[field]) {
        return at + a.Field(static_cast<int>(field)).name;
      }
    }
    if (x.extra.attributes != y.extra.attributes) return at + "attributes";
    if (x.extra.elements != y.extra.elements) {
      return at + "elements\n" + x.extra.elements + "\n/\n" + y.extra.elements;
    }
    if (x.extra.layout != y.extra.layout) return at + "layout";
    if (x.extra.parts != y.extra.parts) return at + "parts";
    if (x.extra.prefixes != y.extra.prefixes) {
      return at + "prefixes '" + x.extra.prefixes + "' / '" + y.extra.prefixes + "'";
    }
    if (x.extra.as_read != y.extra.as_read) return at + "as read";
  }
  return {};
}

// Empty when the documents hold the same.
inline std::string DocumentDifference(const FeedDocument& a, const FeedDocument& b) {
  if (std::string d = RecordDifference(a.RSSCDS(), b.RSSCDS(), "channel"); !d.empty()) return d;
  if (std::string d = RecordDifference(a.ItemCDS(), b.ItemCDS(), "item"); !d.empty()) return d;
  if (!(a.RssExtra() == b.RssExtra())) return "rss element";
  if (a.RssPrefix() != b.RssPrefix()) return "prefix";
  if (a.Prolog() != b.Prolog()) return "prolog";
  if (a.Epilog() != b.Epilog()) return "epilog";
  return {};
}

}  // namespace quillcast::test
