// Extension values of a record (podcast tags and the like), read and edited in the record's kept
// XML by namespace URI and local name. Edits go through the table's edit buffer, so posting runs
// the table's rules as for any field; everything else in the record's XML stays as it was.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "feed/FeedDocument.h"

namespace quillcast {

namespace xmlns {
inline constexpr char kITunes[] = "http://www.itunes.com/dtds/podcast-1.0.dtd";
inline constexpr char kPodcast[] = "https://podcastindex.org/namespace/1.0";
inline constexpr char kAtom[] = "http://www.w3.org/2005/Atom";
inline constexpr char kContent[] = "http://purl.org/rss/1.0/modules/content/";
}  // namespace xmlns

// The prefix a namespace is usually written with ("itunes"), or "ns" for one we do not know.
std::string_view UsualPrefix(std::string_view uri);

// True when two namespace names mean the same namespace. They must be equal, except that
// feeds spell the iTunes namespace in either letter case and both are read alike.
bool SameNamespace(std::string_view a, std::string_view b);

// The namespace bindings in force at a place in the document, outer declarations first.
class NamespaceScope {
 public:
  // Takes the xmlns declarations of ` name="value"` attribute text (rss, channel, item ...).
  void Add(std::string_view attributes);
  void Bind(std::string prefix, std::string uri);
  // The namespace of a prefix ("" is the default namespace); nothing when none is bound.
  std::optional<std::string> UriOf(std::string_view prefix) const;
  // A prefix that names `uri` here: the innermost whose binding is not overridden.
  std::optional<std::string> PrefixOf(std::string_view uri) const;
  bool IsBound(std::string_view prefix) const { return UriOf(prefix).has_value(); }

 private:
  std::vector<std::pair<std::string, std::string>> bindings_;
};

// The bindings a record of `table` sees: those on rss, on the channel element and, for an
// item, on the item element of row `row` (the edit buffer for the current row).
NamespaceScope ScopeOf(const FeedDocument& document, const DataSet& table, int row);

// One step from a record (or an element) to an extension child: the `index`-th element of the
// name, counting only those whose attribute `key` has the value `key_value` when a key is
// given. An element made for the step gets that key attribute.
struct ExtStep {
  std::string_view uri;
  std::string_view local;
  int index = 0;
  std::string_view key = {};
  std::string_view key_value = {};
};
using ExtPath = std::vector<ExtStep>;

// Reading a record's kept XML. Text is the element's character data; nothing when the element
// (or the attribute) is not there.
std::optional<std::string> ExtText(const ExtraXml& extra, const NamespaceScope& scope,
                                   const ExtPath& path);
std::optional<std::string> ExtAttribute(const ExtraXml& extra, const NamespaceScope& scope,
                                        const ExtPath& path, std::string_view attribute);
// How many elements the last step of the path matches (its index is not looked at).
int ExtCount(const ExtraXml& extra, const NamespaceScope& scope, const ExtPath& path);

// The same on the current record of `table` (its edit buffer while one is open).
std::optional<std::string> ExtText(const FeedDocument& document, const DataSet& table,
                                   const ExtPath& path);
std::optional<std::string> ExtAttribute(const FeedDocument& document, const DataSet& table,
                                        const ExtPath& path, std::string_view attribute);
int ExtCount(const FeedDocument& document, const DataSet& table, const ExtPath& path);

// Editing the current record of `table`, which is put into edit state first (an empty table
// gets a new record, with the table's rules for new records). Elements the path names are
// made where missing, the namespace declared on rss under its usual prefix when nothing binds
// it yet. Setting a value empty removes it, and an element left with nothing in it goes too.
void SetExtText(FeedDocument& document, DataSet& table, const ExtPath& path, std::string_view text);
void SetExtAttribute(FeedDocument& document, DataSet& table, const ExtPath& path,
                     std::string_view attribute, std::string_view value);
// Removes the element the path names, with everything in it; nothing when it is not there.
void RemoveExt(FeedDocument& document, DataSet& table, const ExtPath& path);

}  // namespace quillcast
