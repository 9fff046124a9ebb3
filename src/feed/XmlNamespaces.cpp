/*
 * Keeps XML namespace prefixes in a feed's kept markup consistent. Checks walk pugixml trees
 * without recursion, pushing each element's xmlns declarations onto a vector of NamespaceBinding
 * on the way down and popping them by depth on the way up, so a search from the back finds the
 * innermost binding of a prefix. Prefixes that markup uses without a declaration are kept per
 * record as text, each followed by a space. Copying an item turns the ones its document binds into
 * declarations on the item; pasting moves those declarations to the target's rss element, renaming
 * clashing prefixes in the item's attribute text and re-laid-out markup. UndeclaredNamespaces
 * lists the free prefixes nothing declares.
 */
#include "feed/XmlNamespaces.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "feed/RSSMapping.h"
#include "feed/XmlText.h"

namespace quillcast {
namespace {

// The only namespace the prefix "xml" may be bound to, and the one it stands for when attribute
// names are compared.
constexpr std::string_view kXmlUri = "http://www.w3.org/XML/1998/namespace";
// A declaration that binds any prefix to this namespace fails the check.
constexpr std::string_view kXmlnsUri = "http://www.w3.org/2000/xmlns/";

// The namespaces of the extensions feeds use most, for prefixes a file uses undeclared.
constexpr std::pair<std::string_view, std::string_view> kWellKnown[] = {
    {"atom", "http://www.w3.org/2005/Atom"},
    {"content", "http://purl.org/rss/1.0/modules/content/"},
    {"dc", "http://purl.org/dc/elements/1.1/"},
    {"dcterms", "http://purl.org/dc/terms/"},
    {"geo", "http://www.w3.org/2003/01/geo/wgs84_pos#"},
    {"georss", "http://www.georss.org/georss"},
    {"googleplay", "http://www.google.com/schemas/play-podcasts/1.0"},
    {"itunes", "http://www.itunes.com/dtds/podcast-1.0.dtd"},
    {"media", "http://search.yahoo.com/mrss/"},
    {"podcast", "https://podcastindex.org/namespace/1.0"},
    {"rdf", "http://www.w3.org/1999/02/22-rdf-syntax-ns#"},
    {"slash", "http://purl.org/rss/1.0/modules/slash/"},
    {"sy", "http://purl.org/rss/1.0/modules/syndication/"},
    {"thr", "http://purl.org/syndication/thread/1.0"},
    {"wfw", "http://wellformedweb.org/CommentAPI/"},
    {"xhtml", "http://www.w3.org/1999/xhtml"},
};

// The table is searched in order; a prefix outside it, such as "foo", gets
// "urn:quillcast:undeclared:foo", so each unknown prefix still has a namespace of its own.
std::string WellKnownUri(std::string_view prefix) {
  for (const auto& [known, uri] : kWellKnown) {
    if (known == prefix) return std::string(uri);
  }
  return "urn:quillcast:undeclared:" + std::string(prefix);
}

// The prefix an attribute name declares: true for "xmlns:p" (the prefix) and "xmlns" (empty).
bool DeclaredPrefix(std::string_view name, std::string_view& prefix) {
  if (name == "xmlns") {
    prefix = {};
    return true;
  }
  if (name.starts_with("xmlns:")) {
    // Six is the length of "xmlns:". The name "xmlns:" itself gives an empty prefix, which callers
    // that skip empty prefixes treat like a default declaration.
    prefix = name.substr(6);
    return true;
  }
  return false;
}

// Calls `f(name, escaped value)` for each attribute of ` name="value"` text.
template <typename F>
void ForEachAttribute(std::string_view text, F&& f) {
  // The text is in the form AppendAttribute writes: one space before each name and double-quoted
  // values, so a name runs from just after `pos` to the '='. For ` a="1" b="2"` the first pass
  // yields "a" and "1" and moves `pos` to 6, the space before "b".
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t eq = text.find('=', pos);
    if (eq == std::string_view::npos) return;
    const size_t open = text.find('"', eq);
    const size_t close = text.find('"', open + 1);
    // An unmatched quote ends the scan; the attributes before it have already been reported.
    if (open == std::string_view::npos || close == std::string_view::npos) return;
    f(text.substr(pos + 1, eq - pos - 1), text.substr(open + 1, close - open - 1));
    pos = close + 1;
  }
}

// Skips text, comments and processing instructions, and gives a null node when no element follows.
pugi::xml_node NextElement(pugi::xml_node node) {
  for (; node; node = node.next_sibling()) {
    if (node.type() == pugi::node_element) return node;
  }
  return {};
}

// Visits the elements of `root`'s tree depth first without recursion: `enter` on the way
// down, `leave` on the way up, each with the depth below `root`.
template <typename Enter, typename Leave>
void WalkElements(pugi::xml_node root, Enter&& enter, Leave&& leave) {
  // `node` is the element last entered. When it has no further child element it is left, and the
  // walk climbs to its parent, carrying the parent's next child element. For a root with children
  // A and B: enter root 0, enter A 1, leave A 1, enter B 1, leave B 1, leave root 0.
  pugi::xml_node node = root;
  int depth = 0;
  enter(node, depth);
  pugi::xml_node child = NextElement(node.first_child());
  while (true) {
    if (child) {
      node = child;
      enter(node, ++depth);
      child = NextElement(node.first_child());
      continue;
    }
    leave(node, depth);
    // The root's own siblings are never visited.
    if (node == root) return;
    child = NextElement(node.next_sibling());
    node = node.parent();
    --depth;
  }
}

using Binding = NamespaceBinding;

// Searched from the back, so the declaration of the innermost element wins over one further out
// for the same prefix.
const Binding* Lookup(const std::vector<Binding>& scope, std::string_view prefix) {
  for (auto it = scope.rbegin(); it != scope.rend(); ++it) {
    if (it->prefix == prefix) return &*it;
  }
  return nullptr;
}

// Drops the bindings declared at `depth` or deeper when the element at that depth is left;
// bindings given depth -1 survive every pop during a walk.
void PopScope(std::vector<Binding>& scope, int depth) {
  while (!scope.empty() && scope.back().depth >= depth) scope.pop_back();
}

// The next character of UTF-8 text (the text is valid UTF-8 by the time names are read).
char32_t NextCodePoint(std::string_view text, size_t& i) {
  const auto byte = [&](size_t at) { return static_cast<unsigned char>(text[at]); };
  const unsigned char lead = byte(i);
  // The lead byte gives the length: below 0x80 one byte, below 0xE0 two, below 0xF0 three, else
  // four.
  const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  // A sequence cut off by the end of the text yields 0, which no name may hold, and ends the
  // reading.
  if (i + length > text.size()) {
    i = text.size();
    return 0;
  }
  // The lead keeps only its payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four. The
  // bytes C3 A9 give 0x03 << 6 | 0x29 = 0xE9.
  char32_t code = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) code = code << 6 | (byte(i + k) & 0x3F);
  i += length;
  return code;
}

// The characters a name may begin with. The colon is left out, because names here are split at
// colons first.
bool IsNameStartChar(char32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 0xC0 && c <= 0xD6) ||
         (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
         (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
         (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) ||
         (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

// A later character of a name may also be a digit, '-', '.', 0xB7 or one of the combining ranges.
bool IsNameChar(char32_t c) {
  return IsNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

}  // namespace

bool IsNCName(std::string_view name) {
  if (name.empty()) return false;
  // Most names are ASCII: their characters need no decoding.
  const auto ascii_letter = [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  };
  const auto ascii_name_char = [&](unsigned char c) {
    return ascii_letter(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
  };
  size_t i = 0;
  // An ASCII first character is tested directly and any other is decoded, so "1a" fails on '1',
  // while a name starting with a multibyte letter passes.
  if (ascii_letter(static_cast<unsigned char>(name[0]))) {
    i = 1;
  } else if (!IsNameStartChar(NextCodePoint(name, i))) {
    return false;
  }
  while (i < name.size() && ascii_name_char(static_cast<unsigned char>(name[i]))) ++i;
  // Reached at the first byte that stops the ASCII run. A colon stops it too and then fails
  // IsNameChar, so "a:b" is no NCName.
  while (i < name.size()) {
    if (!IsNameChar(NextCodePoint(name, i))) return false;
  }
  return true;
}

namespace {

// `at_start` is true before a name's first character and again after its colon; `prefixed` is true
// once a colon is seen. "dc:title" passes; ":a" fails on a colon at the start, "a:b:c" on its
// second colon, and "dc:" because it ends still at a start.
bool IsQualifiedName(std::string_view name) {
  // Most names are ASCII and are told apart in one pass; a name with other characters is
  // decoded. An ASCII character that no name may hold where it stands fails either way.
  bool at_start = true;
  bool prefixed = false;
  bool ascii = true;
  for (const char c : name) {
    const NameClass kind = NameClassOf(c);
    if (kind == kNameStart) {
      at_start = false;
    } else if (kind == kNameChar) {
      if (at_start) return false;
    } else if (kind == kColon) {
      if (at_start || prefixed) return false;
      at_start = prefixed = true;
    } else if (kind == kNotAscii) {
      ascii = false;
      break;
    } else {
      return false;
    }
  }
  // Still being at a start at the end means an empty name or a trailing colon.
  if (ascii) return !at_start;
  // Split at the first colon; a second colon in the local part fails IsNCName. The ASCII
  // characters after the first non-ASCII byte are checked only here.
  const size_t colon = name.find(':');
  if (colon == std::string_view::npos) return IsNCName(name);
  return IsNCName(name.substr(0, colon)) && IsNCName(name.substr(colon + 1));
}

}  // namespace

bool IsWritableNode(pugi::xml_node node) {
  if (node.type() == pugi::node_comment) {
    const std::string_view text = node.value();
    // Text ending in '-' would run into the closing "-->" and form "--" there.
    return text.find("--") == std::string_view::npos && !text.ends_with('-');
  }
  if (node.type() == pugi::node_pi) {
    const std::string_view target = node.name();
    // OR-ing 0x20 folds ASCII capitals to lower case, so "xml", "XML" and "Xml" are all reserved
    // targets.
    const bool reserved = target.size() == 3 && (target[0] | 0x20) == 'x' &&
                          (target[1] | 0x20) == 'm' && (target[2] | 0x20) == 'l';
    // IsNCName also rejects a target with a colon.
    return !reserved && IsNCName(target);
  }
  return true;
}

namespace {

// The attribute names of one element must differ, also once prefixes are resolved.
bool HasDuplicateAttributes(pugi::xml_node element, const std::vector<Binding>& scope) {
  // Expanded names: an unprefixed or xmlns-prefixed name compares by its whole spelling with no
  // namespace, "xml" resolves to its fixed namespace, and a prefix nothing binds stands for
  // itself. With xmlns:a="u" and xmlns:b="u" in scope, a:x and b:x both expand to ("u", "x") and
  // are duplicates.
  const auto expanded = [&](std::string_view name) {
    const std::string_view prefix = PrefixOf(name);
    if (prefix.empty() || prefix == "xmlns") return std::pair(std::string_view(), name);
    const Binding* binding = Lookup(scope, prefix);
    const std::string_view uri = prefix == "xml" ? kXmlUri : binding ? binding->uri : prefix;
    return std::pair(uri, name.substr(prefix.size() + 1));
  };
  const auto first = element.first_attribute();
  // Fewer than two attributes cannot repeat a name.
  if (!first || !first.next_attribute()) return false;
  // Names without prefixes are the same only when spelt the same.
  bool prefixed = false;
  // Stops at the first attribute whose name holds a colon.
  for (auto a = first; a && !prefixed; a = a.next_attribute()) {
    prefixed = std::strchr(a.name(), ':') != nullptr;
  }
  if (!prefixed) {
    // Every pair is compared, so the cost grows with the square of the attribute count.
    for (auto a = first; a; a = a.next_attribute()) {
      for (auto b = a.next_attribute(); b; b = b.next_attribute()) {
        if (std::strcmp(a.name(), b.name()) == 0) return true;
      }
    }
    return false;
  }
  // The element's own declarations are already in `scope`, because CheckTree pushes them before
  // calling here.
  for (auto a = first; a && a.next_attribute(); a = a.next_attribute()) {
    const auto name_a = expanded(a.name());
    for (auto b = a.next_attribute(); b; b = b.next_attribute()) {
      if (expanded(b.name()) == name_a) return true;
    }
  }
  return false;
}

// Renames prefixes in the names of a parsed fragment, except below an element that declares
// the prefix anew.
void RenameInTree(pugi::xml_node root,
                  const std::vector<std::pair<std::string, std::string>>& map) {
  // Prefixes declared anew inside the fragment, each with the depth of the element declaring it.
  // Entries are dropped when that element is left, so renaming resumes after it.
  std::vector<std::pair<std::string, int>> shadowed;
  // Returns the new name, or an empty string when the name keeps its prefix.
  const auto renamed = [&](std::string_view name) -> std::string {
    const std::string_view prefix = PrefixOf(name);
    if (prefix.empty()) return {};
    for (const auto& [p, depth] : shadowed) {
      if (p == prefix) return {};
    }
    for (const auto& [from, to] : map) {
      // The rest of the name keeps its colon: "a:x" with a renamed to a2 becomes "a2:x".
      if (from == prefix) return to + std::string(name.substr(prefix.size()));
    }
    return {};
  };
  // Each top-level element is walked from depth 0, and the leave at depth 0 empties `shadowed`
  // before the next one.
  for (auto element = root.first_child(); element; element = element.next_sibling()) {
    if (element.type() != pugi::node_element) continue;
    WalkElements(
        element,
        [&](pugi::xml_node node, int depth) {
          for (auto attribute : node.attributes()) {
            std::string_view prefix;
            // An element's declarations are recorded before its own names are renamed, so an
            // element that declares the prefix keeps it on itself as well as below.
            if (DeclaredPrefix(attribute.name(), prefix) && !prefix.empty()) {
              shadowed.emplace_back(std::string(prefix), depth);
            }
          }
          if (auto name = renamed(node.name()); !name.empty()) node.set_name(name.c_str());
          for (auto attribute : node.attributes()) {
            if (auto name = renamed(attribute.name()); !name.empty()) {
              attribute.set_name(name.c_str());
            }
          }
        },
        [&](pugi::xml_node, int depth) {
          while (!shadowed.empty() && shadowed.back().second >= depth) shadowed.pop_back();
        });
  }
}

// A cheap text test. "a:" anywhere, even in text content, counts; the parse and rewrite then run
// without renaming anything.
bool MentionsAny(std::string_view markup,
                 const std::vector<std::pair<std::string, std::string>>& map) {
  for (const auto& [from, to] : map) {
    if (markup.find(from + ":") != std::string_view::npos) return true;
  }
  return false;
}

// Kept markup (elements, comments, processing instructions laid out for `depth`) with its
// prefixes renamed.
std::string RenameInMarkup(std::string_view markup, int depth,
                           const std::vector<std::pair<std::string, std::string>>& map) {
  // Markup without any of the prefixes is returned as it is, with its layout untouched.
  if (!MentionsAny(markup, map)) return std::string(markup);
  pugi::xml_document fragment;
  // Markup that does not parse as a fragment is kept unrenamed.
  if (!fragment.load_buffer(markup.data(), markup.size(), kXmlParseOptions | pugi::parse_fragment,
                            pugi::encoding_utf8)) {
    return std::string(markup);
  }
  RenameInTree(fragment, map);
  std::string out;
  for (auto node = fragment.first_child(); node; node = node.next_sibling()) {
    // Text between top-level nodes is dropped: AppendNode puts each node on its own line, indented
    // for `depth`, ending in CR LF.
    if (node.type() != pugi::node_pcdata) AppendNode(out, node, depth);
  }
  return out;
}

// Rebuilds attribute text. Values are copied still escaped, as ForEachAttribute hands them on.
std::string RenameInAttributes(std::string_view attributes,
                               const std::vector<std::pair<std::string, std::string>>& map,
                               bool drop_declarations) {
  std::string out;
  ForEachAttribute(attributes, [&](std::string_view name, std::string_view value) {
    std::string_view declared;
    // Prefixed declarations are left out when they move elsewhere; a default "xmlns" is always
    // kept.
    if (drop_declarations && DeclaredPrefix(name, declared) && !declared.empty()) return;
    std::string new_name(name);
    const std::string_view prefix = PrefixOf(name);
    // The last map entry for the prefix wins, and names without a prefix are never renamed.
    for (const auto& [from, to] : map) {
      if (!prefix.empty() && from == prefix)
        new_name = to + std::string(name.substr(prefix.size()));
    }
    out += ' ';
    out += new_name;
    out += "=\"";
    out += value;
    out += '"';
  });
  return out;
}

template <typename F>
void ForEachPrefix(std::string_view prefixes, F&& f) {
  // `prefixes` holds each prefix followed by a space: "dc itunes " yields "dc", then "itunes". A
  // last piece with no space after it is not reported.
  size_t pos = 0;
  while (pos < prefixes.size()) {
    const size_t space = prefixes.find(' ', pos);
    if (space == std::string_view::npos) return;
    f(prefixes.substr(pos, space - pos));
    pos = space + 1;
  }
}

// Returns the first entry for the prefix; the pointer stays valid while the list is not changed.
const std::string* FindUri(const NamespaceList& list, std::string_view prefix) {
  for (const auto& ns : list) {
    if (ns.prefix == prefix) return &ns.uri;
  }
  return nullptr;
}

// The declarations around a document's items: the channel's first, then the rss element's.
NamespaceList ItemScope(const FeedDocument& document) {
  NamespaceList scope;
  // The channel's declarations come first, so FindUri's first match prefers them over the rss
  // element's for the same prefix.
  if (!document.RSSCDS().IsEmpty())
    scope = DeclarationsIn(document.RSSCDS().RecordAt(0).extra.attributes);
  for (auto& ns : DeclarationsIn(document.RssExtra().attributes)) {
    // Only prefixes the channel leaves undeclared are added.
    if (!FindUri(scope, ns.prefix)) scope.push_back(std::move(ns));
  }
  return scope;
}

}  // namespace

std::string_view PrefixOf(std::string_view name) {
  const size_t colon = name.find(':');
  // "dc:title" gives "dc"; a name without a colon gives an empty view.
  return colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
}

bool HasPrefix(std::string_view prefixes, std::string_view prefix) {
  bool found = false;
  // Whole prefixes are compared, so "dc" is not found in "dcterms ".
  ForEachPrefix(prefixes, [&](std::string_view p) { found = found || p == prefix; });
  return found;
}

void AddPrefix(std::string& prefixes, std::string_view prefix) {
  // Empty prefixes and repeats are skipped, which keeps each prefix in the text once.
  if (prefix.empty() || HasPrefix(prefixes, prefix)) return;
  prefixes += prefix;
  prefixes += ' ';
}

NamespaceList DeclarationsIn(std::string_view attributes) {
  NamespaceList list;
  ForEachAttribute(attributes, [&](std::string_view name, std::string_view value) {
    std::string_view prefix;
    if (DeclaredPrefix(name, prefix) && !prefix.empty()) {
      // Values are stored escaped and are decoded before use as namespaces. A default "xmlns"
      // declaration is not listed.
      list.push_back({std::string(prefix), DecodeReferences(value)});
    }
  });
  return list;
}

bool Declares(pugi::xml_node element, std::string_view prefix) {
  for (auto attribute = element.first_attribute(); attribute;
       attribute = attribute.next_attribute()) {
    std::string_view declared;
    // An empty `prefix` matches a default "xmlns" declaration.
    if (DeclaredPrefix(attribute.name(), declared) && declared == prefix) return true;
  }
  return false;
}

void AddFreePrefixes(pugi::xml_node element, std::string& prefixes) {
  // Bindings are views into the tree's names and values, valid while the walk does not change the
  // tree.
  std::vector<Binding> scope;
  const auto use = [&](std::string_view name) {
    const std::string_view prefix = PrefixOf(name);
    // "xml" and "xmlns" are never counted as free, whatever is declared.
    if (!prefix.empty() && prefix != "xml" && prefix != "xmlns" && !Lookup(scope, prefix)) {
      AddPrefix(prefixes, prefix);
    }
  };
  WalkElements(
      element,
      [&](pugi::xml_node node, int depth) {
        for (auto attribute = node.first_attribute(); attribute;
             attribute = attribute.next_attribute()) {
          std::string_view prefix;
          if (DeclaredPrefix(attribute.name(), prefix) && !prefix.empty()) {
            // An element's declarations are pushed before its names are used, so <a:x
            // xmlns:a="u"/> adds nothing.
            scope.push_back({prefix, attribute.value(), depth});
          }
        }
        use(node.name());
        for (auto attribute = node.first_attribute(); attribute;
             attribute = attribute.next_attribute())
          use(attribute.name());
      },
      [&](pugi::xml_node, int depth) { PopScope(scope, depth); });
}

namespace {

// The checks of CheckNamespaces over `root`'s tree with `scope` around it, less the elements
// `skip(parent, element)` picks; sets `deepest` to the levels of elements below `root`. Each
// node is passed once: the search for the next element removes the comments and processing
// instructions it passes that cannot be written.
template <typename Skip>
bool CheckTree(pugi::xml_node root, std::vector<Binding>& scope, int& deepest, Skip&& skip) {
  // `ok` goes false on any break, but the walk goes on, so every comment and processing
  // instruction that cannot be written is still removed.
  bool ok = true;
  deepest = 0;
  const auto enter = [&](pugi::xml_node node, int depth) {
    deepest = std::max(deepest, depth);
    const std::string_view name = node.name();
    // An element named with the prefix "xmlns" fails, whatever is declared.
    if (!IsQualifiedName(name) || name.starts_with("xmlns:")) ok = false;
    for (auto attribute = node.first_attribute(); attribute;
         attribute = attribute.next_attribute()) {
      const std::string_view attribute_name = attribute.name();
      const std::string_view value = attribute.value();
      std::string_view prefix;
      if (!IsQualifiedName(attribute_name)) ok = false;
      // Only declarations go on: a default "xmlns" gives an empty prefix, and "xmlns:p" gives "p".
      if (!DeclaredPrefix(attribute_name, prefix)) continue;
      // Fails on a binding to the xmlns namespace, on a declared prefix "xmlns", on a mismatch
      // between the "xml" prefix and the xml namespace (the two tests must agree either way), and
      // on an empty value for a named prefix. xmlns="" passes, since its prefix is empty.
      if (value == kXmlnsUri || prefix == "xmlns" || (prefix == "xml") != (value == kXmlUri) ||
          (!prefix.empty() && value.empty())) {
        ok = false;
      }
      // Pushed even when it fails, so the stack still matches what PopScope removes.
      scope.push_back({prefix, value, depth});
    }
    // The quadratic duplicate check runs only while the tree still passes.
    if (ok && HasDuplicateAttributes(node, scope)) ok = false;
  };
  const auto next_element = [&](pugi::xml_node parent, pugi::xml_node from) {
    // `next` is read before `node` may be removed, so a removal does not lose the rest of the
    // siblings.
    for (pugi::xml_node node = from, next; node; node = next) {
      next = node.next_sibling();
      const auto type = node.type();
      if (type == pugi::node_element) {
        // A skipped element is neither entered nor counted in `deepest`, and its declarations
        // never reach `scope`.
        if (!skip(parent, node)) return node;
      } else if ((type == pugi::node_comment || type == pugi::node_pi) && !IsWritableNode(node)) {
        parent.remove_child(node);
      }
    }
    return pugi::xml_node();
  };
  pugi::xml_node node = root;
  int depth = 0;
  enter(node, depth);
  pugi::xml_node child = next_element(node, node.first_child());
  while (true) {
    if (child) {
      node = child;
      enter(node, ++depth);
      child = next_element(node, node.first_child());
      continue;
    }
    // Leaving an element pops the declarations it pushed before its next sibling is looked for.
    PopScope(scope, depth);
    if (node == root) return ok;
    const pugi::xml_node parent = node.parent();
    // The siblings are searched under their parent, which is the `parent` that `skip` and removal
    // are given.
    child = next_element(parent, node.next_sibling());
    node = parent;
    --depth;
  }
}

}  // namespace

bool CheckNamespaces(pugi::xml_node root, int* depth_below) {
  std::vector<Binding> scope;
  int deepest = 0;
  const bool ok =
      CheckTree(root, scope, deepest, [](pugi::xml_node, pugi::xml_node) { return false; });
  if (depth_below != nullptr) *depth_below = deepest;
  return ok;
}

bool NamespaceCheck::CheckAllBut(pugi::xml_node root, pugi::xml_node parent,
                                 const std::function<bool(pugi::xml_node)>& defer) {
  std::vector<Binding> scope;
  // Cleared so that a call without any deferred element keeps no declarations from an earlier
  // call.
  around_.clear();
  bool around_known = false;
  int deepest = 0;
  return CheckTree(root, scope, deepest, [&](pugi::xml_node in, pugi::xml_node element) {
    // Only children of `parent` that `defer` picks are skipped; elements anywhere else are checked
    // now.
    if (in != parent || !defer(element)) return false;
    // All deferred elements share `parent`. By the time any child of it is looked for, the earlier
    // siblings' bindings have been popped, so one snapshot serves all of them.
    if (!around_known) {
      // What is in scope at `parent`'s children: the declarations of it and the elements
      // around it, kept below any depth a deferred element's walk pops.
      around_ = scope;
      for (Binding& binding : around_) binding.depth = -1;
      around_known = true;
    }
    return true;
  });
}

bool NamespaceCheck::CheckDeferred(pugi::xml_node element, int* depth_below) {
  // Each call starts from the saved declarations, so one deferred element's bindings never reach
  // the next.
  scope_ = around_;
  int deepest = 0;
  const bool ok =
      CheckTree(element, scope_, deepest, [](pugi::xml_node, pugi::xml_node) { return false; });
  if (depth_below != nullptr) *depth_below = deepest;
  return ok;
}

NamespaceList UsedNamespaces(const FeedDocument& document, const Record& item) {
  NamespaceList used;
  // Without free prefixes, the document's declarations need not be gathered.
  if (item.extra.prefixes.empty()) return used;
  const NamespaceList scope = ItemScope(document);
  // Free prefixes that the document does not bind are left out.
  ForEachPrefix(item.extra.prefixes, [&](std::string_view prefix) {
    if (const std::string* uri = FindUri(scope, prefix))
      used.push_back({std::string(prefix), *uri});
  });
  return used;
}

void CarryNamespaces(const FeedDocument& source, Record& item) {
  // For example, with prefixes "dc foo " and a source that binds only dc, the item gains xmlns:dc
  // with the source's namespace and keeps "foo " as free.
  const NamespaceList used = UsedNamespaces(source, item);
  if (used.empty()) return;
  std::string still_free;
  ForEachPrefix(item.extra.prefixes, [&](std::string_view prefix) {
    if (!FindUri(used, prefix)) AddPrefix(still_free, prefix);
  });
  for (const Namespace& ns : used)
    AppendAttribute(item.extra.attributes, "xmlns:" + ns.prefix, ns.uri);
  item.extra.prefixes = std::move(still_free);
}

void MergeNamespaces(FeedDocument& target, Record& item) {
  ExtraXml& extra = item.extra;
  // These are the declarations CarryNamespaces put on the item; without any, there is nothing to
  // merge.
  const NamespaceList carried = DeclarationsIn(extra.attributes);
  if (carried.empty()) return;
  NamespaceList scope = ItemScope(target);
  std::vector<std::pair<std::string, std::string>> renames;
  std::vector<std::string> chosen;
  // A prefix is taken when the target binds it, the item declares it or uses it free, or an
  // earlier namespace here chose it.
  const auto taken = [&](const std::string& prefix) {
    return FindUri(scope, prefix) || FindUri(carried, prefix) ||
           HasPrefix(extra.prefixes, prefix) ||
           std::find(chosen.begin(), chosen.end(), prefix) != chosen.end();
  };
  // New declarations go on the target's rss element, and also into `scope` so that later
  // namespaces see them.
  const auto declare = [&](const std::string& prefix, const std::string& uri) {
    AppendAttribute(target.RssExtra().attributes, "xmlns:" + prefix, uri);
    scope.push_back({prefix, uri});
  };
  for (const Namespace& ns : carried) {
    std::string to = ns.prefix;
    const std::string* bound = FindUri(scope, ns.prefix);
    // A prefix the target does not bind is declared there unchanged; one the target binds to the
    // same namespace needs nothing.
    if (bound == nullptr) {
      declare(ns.prefix, ns.uri);
    } else if (*bound != ns.uri) {
      to.clear();
      // Another prefix that the target binds to this namespace is reused, provided FindUri
      // confirms that its first binding is this namespace.
      for (const Namespace& in_scope : scope) {
        if (in_scope.uri == ns.uri && *FindUri(scope, in_scope.prefix) == ns.uri) {
          to = in_scope.prefix;
          break;
        }
      }
      if (to.empty()) {
        // Numbers from 2 up are tried: for a clash on "dc" with "dc2" already taken, the new
        // prefix is "dc3".
        for (int n = 2; to.empty() || taken(to); ++n) to = ns.prefix + std::to_string(n);
        declare(to, ns.uri);
      }
      // Reused and new prefixes alike are renamed in the item's XML.
      renames.emplace_back(ns.prefix, to);
    }
    // Records each carried namespace's final prefix, including one that is unchanged.
    chosen.push_back(to);
  }
  // The item's declarations are dropped because the target now declares them, and its attribute
  // names are renamed.
  extra.attributes = RenameInAttributes(extra.attributes, renames, true);
  // The chosen prefixes become free in the item, bound by the target's declarations, so a later
  // copy carries them again.
  for (const std::string& prefix : chosen) AddPrefix(extra.prefixes, prefix);
  // Without a rename, the item's markup needs no change.
  if (renames.empty()) return;
  for (ExtraXml::Part& part : extra.parts) {
    // A mapped element that declares a prefix itself keeps its own.
    auto part_renames = renames;
    for (const Namespace& own : DeclarationsIn(part.attributes)) {
      std::erase_if(part_renames, [&](const auto& r) { return r.first == own.prefix; });
    }
    part.attributes = RenameInAttributes(part.attributes, part_renames, false);
    // Part markup is laid out two levels below kItemDepth; the kept elements are laid out one
    // level below it.
    part.elements = RenameInMarkup(part.elements, kItemDepth + 2, part_renames);
  }
  // The kept elements one by one, so that the layout's offsets follow their new lengths.
  std::string elements;
  // `from` is the old offset where the current segment begins. Each entry not flagged
  // kMappedElement is an offset into `extra.elements` and is rewritten to the same place in the
  // new text. With a first offset of 10 and the segment before it growing from 10 to 12
  // characters, the entry becomes 12.
  size_t from = 0;
  for (std::uint64_t& entry : extra.layout) {
    // Flagged entries, offsets before the previous one and offsets past the end are left as they
    // are.
    if ((entry & ExtraXml::kMappedElement) || entry < from || entry > extra.elements.size()) {
      continue;
    }
    elements += RenameInMarkup(std::string_view(extra.elements).substr(from, entry - from),
                               kItemDepth + 1, renames);
    from = entry;
    entry = elements.size();
  }
  // Renames the text after the last offset.
  elements +=
      RenameInMarkup(std::string_view(extra.elements).substr(from), kItemDepth + 1, renames);
  extra.elements = std::move(elements);
}

NamespaceList UndeclaredNamespaces(const FeedDocument& document) {
  NamespaceList missing;
  const NamespaceList rss = DeclarationsIn(document.RssExtra().attributes);
  // A prefix counts as missing when neither the rss element nor `around` declares it; `missing`
  // keeps each prefix once.
  const auto check = [&](const std::string& prefixes, const NamespaceList& around) {
    ForEachPrefix(prefixes, [&](std::string_view prefix) {
      if (!FindUri(rss, prefix) && !FindUri(around, prefix) && !FindUri(missing, prefix)) {
        missing.push_back({std::string(prefix), WellKnownUri(prefix)});
      }
    });
  };
  // The rss and channel elements' own free prefixes are matched only against the rss element's
  // declarations.
  check(document.RssExtra().prefixes, {});
  const DataSet& channel = document.RSSCDS();
  if (channel.IsEmpty()) return missing;
  const ExtraXml& channel_extra = channel.RecordAt(0).extra;
  check(channel_extra.prefixes, {});
  const NamespaceList around = DeclarationsIn(channel_extra.attributes);
  const DataSet& items = document.ItemCDS();
  const int count = items.RecordCount();
  // Items most often use the same prefixes as the item before: those are checked once.
  std::string_view checked;
  for (int row = 0; row < count; ++row) {
    // In date order the records lie anywhere in memory: later ones are fetched meanwhile.
    if (row + 8 < count) __builtin_prefetch(&items.StoredRecordAt(row + 8).extra.prefixes);
    const std::string& prefixes = items.RecordAt(row).extra.prefixes;
    if (prefixes.empty() || prefixes == checked) continue;
    check(prefixes, around);
    checked = prefixes;
  }
  return missing;
}

}  // namespace quillcast
