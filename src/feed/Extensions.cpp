/*
 * Reads and edits the unmapped XML kept with a record (ExtraXml::elements) by following a path of
 * namespaced steps. A light scanner splits the kept text into top elements, and only the top
 * element a path's first step names is parsed with pugixml; later steps walk its children. Names
 * are resolved through a NamespaceScope built from the rss element, the channel's current record,
 * an item's own attributes and each element's declarations. Every edit goes through EditExtension:
 * it finds or makes the path in a parsed copy, applies one change, prunes emptied elements, writes
 * the top element back into the text and shifts the layout offsets. Only when the text differs
 * does it open an edit on the table, store the new ExtraXml and declare any new prefixes on rss.
 */
#include "feed/Extensions.h"

#include <pugixml.hpp>

#include "common/Ascii.h"
#include "feed/RSSMapping.h"
#include "feed/XmlNamespaces.h"
#include "feed/XmlText.h"

namespace quillcast {
namespace {

// Comments and processing instructions stay nodes of the parsed top element instead of being
// dropped when it is parsed.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_comments | pugi::parse_pi;

constexpr std::string_view kXmlnsPrefix = "xmlns:";

// Each ` name="value"` of attribute text, its value decoded.
template <typename Visit>
void ForEachAttribute(std::string_view attributes, Visit&& visit) {
  size_t pos = 0;
  // Skips spaces, finds '=', then the first quote after it and the next quote of the same kind;
  // the name is the trimmed text before '='. For ` a="1" b='x'` it visits ("a","1") then
  // ("b","x"); a piece missing '=' or a closing quote ends the walk.
  while (pos < attributes.size()) {
    while (pos < attributes.size() && ascii::IsSpace(attributes[pos])) ++pos;
    const size_t eq = attributes.find('=', pos);
    if (eq == std::string_view::npos) return;
    const size_t open = attributes.find_first_of("\"'", eq);
    if (open == std::string_view::npos) return;
    const size_t close = attributes.find(attributes[open], open + 1);
    if (close == std::string_view::npos) return;
    const std::string_view name = ascii::TrimSpace(attributes.substr(pos, eq - pos));
    visit(name, DecodeReferences(attributes.substr(open + 1, close - open - 1)));
    pos = close + 1;
  }
}

// "xmlns" binds the default (empty) prefix, "xmlns:p" binds p, and any other attribute is ignored;
// an empty value is stored as it is and reads back as unbound.
void AddDeclaration(NamespaceScope& scope, std::string_view name, std::string value) {
  if (name == "xmlns") {
    scope.Bind("", std::move(value));
  } else if (name.starts_with(kXmlnsPrefix)) {
    scope.Bind(std::string(name.substr(kXmlnsPrefix.size())), std::move(value));
  }
}

void AddDeclarations(NamespaceScope& scope, pugi::xml_node element) {
  for (auto attribute : element.attributes()) {
    AddDeclaration(scope, attribute.name(), attribute.value());
  }
}

// "itunes:image" gives ("itunes", "image"); "title" gives an empty prefix and "title".
std::pair<std::string_view, std::string_view> SplitName(std::string_view qname) {
  const size_t colon = qname.find(':');
  if (colon == std::string_view::npos) return {{}, qname};
  return {qname.substr(0, colon), qname.substr(colon + 1)};
}

// --- The record's kept elements as text ---------------------------------------------------------

// Where the markup that starts at `lt` with "<!--", "<![CDATA[", "<?" or "<!" ends; npos when
// it is a tag.
size_t PastSpecial(std::string_view text, size_t lt) {
  // PastCommentCdataOrPi returns `lt` itself when the markup is none of those, so only other "<!"
  // markup falls through to the search for ">".
  if (const size_t past = PastCommentCdataOrPi(text, lt); past != lt) return past;
  if (text.substr(lt).starts_with("<!")) return PastTerminator(text, lt + 2, ">");
  return std::string_view::npos;
}

// The end of the element whose start tag begins at `lt`; npos when the text ends first.
size_t ElementEnd(std::string_view text, size_t lt) {
  // Depth counts open start tags: each end tag lowers it, and the end tag that brings it to zero
  // ends the element. For "<a><b/></a>" the self-closing b leaves depth at 1 and "</a>" returns
  // the position past its ">"; a self-closing tag at depth 0 is a whole element by itself.
  int depth = 0;
  size_t pos = lt;
  while (pos < text.size()) {
    const size_t at = text.find('<', pos);
    if (at == std::string_view::npos) return at;
    if (text[at + 1] == '!' || text[at + 1] == '?') {
      pos = PastSpecial(text, at);
      if (pos == std::string_view::npos) return pos;
      continue;
    }
    if (text[at + 1] == '/') {
      pos = PastTerminator(text, at, ">");
      if (pos == std::string_view::npos || --depth == 0) return pos;
      continue;
    }
    // A start tag: its ">" may stand in a quoted attribute value too.
    const size_t i = StartTagEnd(text, at + 1);
    if (i == std::string_view::npos) return std::string_view::npos;
    pos = i + 1;
    // `i` is the position of the tag's ">", so a '/' just before it marks a self-closing tag.
    if (text[i - 1] != '/') {
      ++depth;
    } else if (depth == 0) {
      return pos;
    }
  }
  return std::string_view::npos;
}

// One element of the record's kept XML: its text from the indentation before it to the line
// end after it, and its markup alone.
struct TopElement {
  size_t begin;
  size_t end;
  size_t markup_begin;
  size_t markup_end;
  std::string_view qname;
};

// Stray end tags, comments and processing instructions between elements are skipped; the scan
// stops at the first element whose end is not found, so the elements after it are not listed.
std::vector<TopElement> TopElements(std::string_view text) {
  std::vector<TopElement> tops;
  size_t pos = 0;
  while (true) {
    const size_t lt = text.find('<', pos);
    if (lt == std::string_view::npos || lt + 1 >= text.size()) break;
    if (text[lt + 1] == '!' || text[lt + 1] == '?' || text[lt + 1] == '/') {
      pos = text[lt + 1] == '/' ? PastTerminator(text, lt, ">") : PastSpecial(text, lt);
      if (pos == std::string_view::npos) break;
      continue;
    }
    const size_t markup_end = ElementEnd(text, lt);
    if (markup_end == std::string_view::npos) break;
    size_t begin = lt;
    while (begin > 0 && (text[begin - 1] == ' ' || text[begin - 1] == '\t')) --begin;
    if (begin > 0 && text[begin - 1] != '\n') begin = lt;
    size_t end = markup_end;
    if (text.substr(end, 2) == "\r\n") {
      end += 2;
    } else if (text.substr(end, 1) == "\n") {
      end += 1;
    }
    size_t name_end = lt + 1;
    while (name_end < text.size() && !ascii::IsSpace(text[name_end]) && text[name_end] != '>' &&
           text[name_end] != '/') {
      ++name_end;
    }
    // The qualified name runs up to the first space, ">" or "/" after "<".
    tops.push_back({begin, end, lt, markup_end, text.substr(lt + 1, name_end - lt - 1)});
    pos = end;
  }
  return tops;
}

// Each load replaces whatever the document held before; false when the markup does not parse or
// holds no element.
bool Parse(pugi::xml_document& xml, std::string_view text, const TopElement& top) {
  return static_cast<bool>(xml.load_buffer(text.data() + top.markup_begin,
                                           top.markup_end - top.markup_begin, kParseOptions,
                                           pugi::encoding_utf8)) &&
         xml.document_element();
}

// True when `element` is what `step` names, seen from `outer`; `inner` is then the scope inside
// the element.
bool Matches(pugi::xml_node element, const NamespaceScope& outer, const ExtStep& step,
             NamespaceScope& inner) {
  // The local name is compared first as the cheap test; the element's own declarations join the
  // scope before its prefix is resolved, since they apply to its own name.
  const auto [prefix, local] = SplitName(element.name());
  if (local != step.local) return false;
  inner = outer;
  AddDeclarations(inner, element);
  // An unbound prefix compares as an empty URI.
  if (!SameNamespace(inner.UriOf(prefix).value_or(std::string()), step.uri)) return false;
  // A step with a key also needs that attribute to equal key_value.
  return step.key.empty() || element.attribute(std::string(step.key).c_str()).value() ==
                                 std::string_view(step.key_value);
}

// The `step.index`-th child of `parent` that the step names.
pugi::xml_node FindChild(pugi::xml_node parent, const NamespaceScope& outer, const ExtStep& step,
                         NamespaceScope& inner) {
  // `step.index` counts only the children that match the step: index 0 is the first match.
  int seen = 0;
  for (auto child = parent.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element || !Matches(child, outer, step, inner)) continue;
    if (seen++ == step.index) return child;
  }
  return {};
}

// Joins the element's own text and CDATA children only; the text of nested elements is left out.
std::string ElementText(pugi::xml_node element) {
  std::string text;
  for (auto child = element.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
      text += child.value();
    }
  }
  return text;
}

// Any child node counts, text and comments included, so only an element with neither attributes
// nor children is empty.
bool IsEmptyElement(pugi::xml_node element) {
  return !element.first_attribute() && !element.first_child();
}

// Finds what a path names in a record's kept XML, parsing only the top element it lies in.
class Finder {
 public:
  // Holds `scope` by reference, so the scope must outlive the finder; the top elements are listed
  // once, and `xml_` holds whichever top was parsed last.
  Finder(std::string_view elements, const NamespaceScope& scope)
      : elements_(elements), scope_(scope), tops_(TopElements(elements)) {}

  // The top element the first step names, parsed into `xml_`; -1 when there is none.
  int FindTop(const ExtStep& step) {
    int seen = 0;
    for (size_t i = 0; i < tops_.size(); ++i) {
      if (SplitName(tops_[i].qname).second != step.local) continue;
      if (!Parse(xml_, elements_, tops_[i])) continue;
      if (!Matches(xml_.document_element(), scope_, step, inner_)) continue;
      if (seen++ == step.index) return static_cast<int>(i);
    }
    // Leaves the document empty on a miss; EditExtension relies on this to build a new top element
    // as the only root.
    xml_.reset();
    return -1;
  }

  int CountTops(const ExtStep& step) {
    int count = 0;
    for (const TopElement& top : tops_) {
      if (SplitName(top.qname).second != step.local) continue;
      if (Parse(xml_, elements_, top) && Matches(xml_.document_element(), scope_, step, inner_)) {
        ++count;
      }
    }
    return count;
  }

  // The element the whole path names; null when any step finds nothing.
  pugi::xml_node Find(const ExtPath& path) {
    if (path.empty() || FindTop(path[0]) < 0) return {};
    pugi::xml_node element = xml_.document_element();
    for (size_t i = 1; i < path.size() && element; ++i) {
      const NamespaceScope outer = inner_;
      element = FindChild(element, outer, path[i], inner_);
    }
    return element;
  }

  const std::vector<TopElement>& tops() const { return tops_; }
  pugi::xml_document& xml() { return xml_; }
  NamespaceScope& inner() { return inner_; }

 private:
  std::string_view elements_;
  const NamespaceScope& scope_;
  std::vector<TopElement> tops_;
  pugi::xml_document xml_;
  NamespaceScope inner_;
};

// Looks at the declarations kept on the rss element itself, so a prefix declared there is not
// taken again for another URI.
bool RssDeclares(const FeedDocument& document, std::string_view prefix) {
  bool found = false;
  ForEachAttribute(document.RssExtra().attributes, [&](std::string_view name, const std::string&) {
    if (name.starts_with(kXmlnsPrefix) && name.substr(kXmlnsPrefix.size()) == prefix) found = true;
  });
  return found;
}

// The depth of a record's kept elements in the written document.
int KeptDepth(const FeedDocument& document, const DataSet& table) {
  // The kept elements sit one level below the record element, and item records lie deeper than
  // channel records.
  return (&table == &document.ItemCDS() ? kItemDepth : kChannelDepth) + 1;
}

// Puts `replacement` (an element as AppendElement writes it) in place of a top element's text,
// or after the last one when `top` is null, and keeps the record's layout pointing at the same
// elements.
void Splice(ExtraXml& extra, const TopElement* top, std::string replacement) {
  // A new element goes after all kept text, and no layout offset changes.
  if (top == nullptr) {
    extra.elements += replacement;
    return;
  }
  std::string_view text = replacement;
  // An element that shared its line keeps its neighbours' layout.
  if (top->begin == top->markup_begin) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  }
  if (top->end == top->markup_end && text.ends_with("\r\n")) text.remove_suffix(2);
  const size_t old_size = top->end - top->begin;
  extra.elements.replace(top->begin, old_size, text);
  const auto delta = static_cast<std::int64_t>(text.size()) - static_cast<std::int64_t>(old_size);
  auto& layout = extra.layout;
  for (auto it = layout.begin(); it != layout.end();) {
    // Mapped entries and offsets of earlier elements stay; this element's own end offset goes when
    // the replacement is empty, and later offsets shift. For 20 bytes replaced by 30, delta is
    // +10, so 60 becomes 70 and 90 becomes 100.
    if ((*it & ExtraXml::kMappedElement) != 0 || *it < top->end) {
      ++it;
    } else if (text.empty() && *it == top->end) {
      it = layout.erase(it);  // the element is gone, and its place with it
    } else {
      *it = static_cast<std::uint64_t>(static_cast<std::int64_t>(*it) + delta);
      ++it;
    }
  }
}

enum class Outcome { kUnchanged, kChanged, kRemove };

// A change to the element a path names, made in a copy of the record's kept XML and stored in
// the table's edit buffer when it changed anything.
template <typename Change>
void EditExtension(FeedDocument& document, DataSet& table, const ExtPath& path, bool create,
                   Change&& change) {
  // Works on a copy of the record's kept XML, so nothing in the table or the rss element changes
  // until the result is known to differ.
  if (path.empty()) return;
  NamespaceScope scope = ScopeOf(document, table, table.RecNo());
  ExtraXml extra = table.Extra();
  Finder finder(extra.elements, scope);
  std::vector<std::pair<std::string, std::string>> declarations;
  std::vector<std::string> made_prefixes;  // the prefixes of the elements made here
  // The prefix for an element made in `where`, declared on rss when nothing binds it yet.
  const auto prefix_for = [&](NamespaceScope& where, std::string_view uri) -> std::string {
    // Reuses a prefix already bound to the URI; otherwise tries the usual prefix, then that prefix
    // with 2, 3 and so on after it, until one is free in `where` and not declared on rss. The
    // binding also goes into `scope`, so later steps and later made elements see it.
    if (auto prefix = where.PrefixOf(uri)) return *prefix;
    const std::string base(UsualPrefix(uri));
    std::string prefix = base;
    for (int n = 2; where.IsBound(prefix) || RssDeclares(document, prefix); ++n) {
      prefix = base + std::to_string(n);
    }
    declarations.emplace_back(prefix, std::string(uri));
    scope.Bind(prefix, std::string(uri));
    where.Bind(prefix, std::string(uri));
    return prefix;
  };
  // The key attribute is set on a made element, so the element matches its step when the path is
  // followed again.
  const auto make = [&](pugi::xml_node parent, NamespaceScope& where, const ExtStep& step) {
    const std::string prefix = prefix_for(where, step.uri);
    if (!prefix.empty()) made_prefixes.push_back(prefix);
    const std::string qname =
        prefix.empty() ? std::string(step.local) : prefix + ":" + std::string(step.local);
    pugi::xml_node element = parent.append_child(qname.c_str());
    if (!step.key.empty()) {
      element.append_attribute(std::string(step.key).c_str()) = std::string(step.key_value).c_str();
    }
    return element;
  };

  const int top_index = finder.FindTop(path[0]);
  pugi::xml_document& xml = finder.xml();
  NamespaceScope& inner = finder.inner();
  // Without `create`, a missing path means there is nothing to change; with it, the new top
  // element becomes the root of the document FindTop left empty.
  if (top_index < 0) {
    if (!create) return;
    inner = scope;
    make(xml, inner, path[0]);
  }
  pugi::xml_node element = xml.document_element();
  for (size_t i = 1; i < path.size(); ++i) {
    const NamespaceScope outer = inner;
    pugi::xml_node child = FindChild(element, outer, path[i], inner);
    if (!child) {
      if (!create) return;
      inner = outer;
      child = make(element, inner, path[i]);
    }
    element = child;
  }
  const Outcome outcome = change(element);
  if (outcome == Outcome::kUnchanged) return;
  // A removed element leaves its parent to the pruning below.
  if (outcome == Outcome::kRemove) {
    pugi::xml_node parent = element.parent();
    parent.remove_child(element);
    element = parent;
  }
  // An element left empty goes, and so does each element that held only it.
  while (element.type() == pugi::node_element && IsEmptyElement(element)) {
    pugi::xml_node parent = element.parent();
    parent.remove_child(element);
    element = parent;
  }
  std::string replacement;
  if (xml.document_element()) {
    AppendElement(replacement, xml.document_element(), KeptDepth(document, table));
  }
  const TopElement* top = top_index < 0 ? nullptr : &finder.tops()[static_cast<size_t>(top_index)];
  // A top element that was made and then pruned away adds nothing.
  if (top == nullptr && replacement.empty()) return;
  Splice(extra, top, std::move(replacement));
  // An identical result opens no edit.
  if (extra == table.Extra()) return;
  // The record's XML now uses these prefixes, bound outside it: a copied item carries their
  // declarations.
  for (const std::string& prefix : made_prefixes) AddPrefix(extra.prefixes, prefix);

  // The change goes into the edit buffer, so it is posted or cancelled with the record; the rss
  // declarations are added only once the change is sure.
  if (!table.Editing()) table.Edit();
  for (const auto& [prefix, uri] : declarations) {
    AppendAttribute(document.RssExtra().attributes, "xmlns:" + prefix, uri);
  }
  table.SetExtra(std::move(extra));
}

}  // namespace

// The iTunes URI matches in any letter case, the others only exactly; an unknown URI gets "ns".
std::string_view UsualPrefix(std::string_view uri) {
  if (SameNamespace(uri, xmlns::kITunes)) return "itunes";
  if (uri == xmlns::kPodcast) return "podcast";
  if (uri == xmlns::kAtom) return "atom";
  if (uri == xmlns::kContent) return "content";
  return "ns";
}

// True for identical URIs, or when both are the iTunes URI in any letter case.
bool SameNamespace(std::string_view a, std::string_view b) {
  if (a == b) return true;
  return ascii::EqualsIgnoringCase(a, xmlns::kITunes) &&
         ascii::EqualsIgnoringCase(b, xmlns::kITunes);
}

void NamespaceScope::Add(std::string_view attributes) {
  ForEachAttribute(attributes, [this](std::string_view name, std::string value) {
    AddDeclaration(*this, name, std::move(value));
  });
}

// Bindings only accumulate; lookups scan from the back, so a later binding shadows an earlier one
// for the same prefix.
void NamespaceScope::Bind(std::string prefix, std::string uri) {
  bindings_.emplace_back(std::move(prefix), std::move(uri));
}

// Any prefix bound to an empty URI reads as unbound, which is how an empty default namespace
// undeclares it.
std::optional<std::string> NamespaceScope::UriOf(std::string_view prefix) const {
  for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it) {
    if (it->first == prefix) {
      // An empty default namespace undeclares it.
      if (it->second.empty()) return std::nullopt;
      return it->second;
    }
  }
  return std::nullopt;
}

// A prefix is returned only if it still resolves to the URI: with bindings (a,U) then (a,V),
// PrefixOf(U) finds nothing, because a now means V.
std::optional<std::string> NamespaceScope::PrefixOf(std::string_view uri) const {
  for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it) {
    if (!SameNamespace(it->second, uri)) continue;
    const auto bound = UriOf(it->first);
    if (bound && SameNamespace(*bound, uri)) return it->first;
  }
  return std::nullopt;
}

// Declarations are added from the outside in (rss, the channel's current record, then the item's
// row), so inner ones shadow outer ones; a row outside the table adds nothing.
NamespaceScope ScopeOf(const FeedDocument& document, const DataSet& table, int row) {
  NamespaceScope scope;
  scope.Add(document.RssExtra().attributes);
  const DataSet& channel = document.RSSCDS();
  if (!channel.IsEmpty()) scope.Add(channel.RecordAt(channel.RecNo()).extra.attributes);
  if (&table == &document.ItemCDS() && row >= 0 && row < table.RecordCount()) {
    scope.Add(table.RecordAt(row).extra.attributes);
  }
  return scope;
}

// Missing path gives nullopt; a found element without text gives an empty string.
std::optional<std::string> ExtText(const ExtraXml& extra, const NamespaceScope& scope,
                                   const ExtPath& path) {
  Finder finder(extra.elements, scope);
  const pugi::xml_node element = finder.Find(path);
  if (!element) return std::nullopt;
  return ElementText(element);
}

std::optional<std::string> ExtAttribute(const ExtraXml& extra, const NamespaceScope& scope,
                                        const ExtPath& path, std::string_view attribute) {
  Finder finder(extra.elements, scope);
  const pugi::xml_node element = finder.Find(path);
  if (!element) return std::nullopt;
  const pugi::xml_attribute found = element.attribute(std::string(attribute).c_str());
  if (!found) return std::nullopt;
  return std::string(found.value());
}

// One step counts matching top elements; a longer path finds the parent of its last step through
// the first matches at each index and counts that parent's matching children.
int ExtCount(const ExtraXml& extra, const NamespaceScope& scope, const ExtPath& path) {
  if (path.empty()) return 0;
  Finder finder(extra.elements, scope);
  if (path.size() == 1) return finder.CountTops(path[0]);
  ExtPath parent(path.begin(), path.end() - 1);
  const pugi::xml_node element = finder.Find(parent);
  if (!element) return 0;
  const NamespaceScope outer = finder.inner();
  NamespaceScope inner;
  int count = 0;
  for (auto child = element.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_element && Matches(child, outer, path.back(), inner)) ++count;
  }
  return count;
}

// Reads the current row, which is the edit buffer while one is open.
std::optional<std::string> ExtText(const FeedDocument& document, const DataSet& table,
                                   const ExtPath& path) {
  return ExtText(table.Extra(), ScopeOf(document, table, table.RecNo()), path);
}

std::optional<std::string> ExtAttribute(const FeedDocument& document, const DataSet& table,
                                        const ExtPath& path, std::string_view attribute) {
  return ExtAttribute(table.Extra(), ScopeOf(document, table, table.RecNo()), path, attribute);
}

int ExtCount(const FeedDocument& document, const DataSet& table, const ExtPath& path) {
  return ExtCount(table.Extra(), ScopeOf(document, table, table.RecNo()), path);
}

void SetExtText(FeedDocument& document, DataSet& table, const ExtPath& path,
                std::string_view text) {
  // The path is made only for non-empty text; empty text clears an existing element's text, and
  // pruning then drops it if nothing else is left in it.
  EditExtension(document, table, path, !text.empty(), [&](pugi::xml_node element) {
    if (ElementText(element) == text) return Outcome::kUnchanged;
    // Text that came as a CDATA section stays one.
    bool cdata = false;
    // All direct text and CDATA children go, while child elements and comments stay; the new text
    // is appended after them.
    for (auto child = element.first_child(); child;) {
      const auto next = child.next_sibling();
      if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
        cdata = cdata || child.type() == pugi::node_cdata;
        element.remove_child(child);
      }
      child = next;
    }
    if (!text.empty()) {
      // CDATA is kept only when the text has no "]]>", which would end the section early.
      const bool as_cdata = cdata && text.find("]]>") == std::string_view::npos;
      element.append_child(as_cdata ? pugi::node_cdata : pugi::node_pcdata)
          .set_value(std::string(text).c_str());
    }
    return Outcome::kChanged;
  });
}

void SetExtAttribute(FeedDocument& document, DataSet& table, const ExtPath& path,
                     std::string_view attribute, std::string_view value) {
  const std::string name(attribute);
  // An empty value removes the attribute and never makes the path; the element is pruned if that
  // leaves it empty.
  EditExtension(document, table, path, !value.empty(), [&](pugi::xml_node element) {
    pugi::xml_attribute found = element.attribute(name.c_str());
    if (value.empty()) {
      return found && element.remove_attribute(found) ? Outcome::kChanged : Outcome::kUnchanged;
    }
    if (found && found.value() == value) return Outcome::kUnchanged;
    if (!found) found = element.append_attribute(name.c_str());
    found.set_value(std::string(value).c_str());
    return Outcome::kChanged;
  });
}

// Removes the element and each ancestor left empty by that; a missing path changes nothing.
void RemoveExt(FeedDocument& document, DataSet& table, const ExtPath& path) {
  EditExtension(document, table, path, false, [](pugi::xml_node) { return Outcome::kRemove; });
}

}  // namespace quillcast
