// Namespace prefixes in the XML a feed keeps: which declarations it needs, carrying them with
// copied items, and merging them into the document an item is pasted into.
#pragma once

#include <array>
#include <functional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "feed/FeedDocument.h"

namespace quillcast {

struct Namespace {
  std::string prefix;
  std::string uri;
  friend bool operator==(const Namespace&, const Namespace&) = default;
};
using NamespaceList = std::vector<Namespace>;

// What each ASCII character may be in a name: a name's first character, a later one, the
// colon between prefix and local name, or nothing; bytes above ASCII are looked at decoded.
enum NameClass : unsigned char { kNotInName, kNameStart, kNameChar, kColon, kNotAscii };

constexpr std::array<NameClass, 256> MakeNameClasses() {
  std::array<NameClass, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_') {
      classes[c] = kNameStart;
    } else if ((c >= '0' && c <= '9') || c == '-' || c == '.') {
      classes[c] = kNameChar;
    } else if (c == ':') {
      classes[c] = kColon;
    } else if (c >= 0x80) {
      classes[c] = kNotAscii;
    }
  }
  return classes;
}

inline constexpr std::array<NameClass, 256> kNameClasses = MakeNameClasses();

inline NameClass NameClassOf(char c) { return kNameClasses[static_cast<unsigned char>(c)]; }

// True for a name without a colon that XML allows: a prefix, a local name, a target.
bool IsNCName(std::string_view name);

// The prefix of a qualified name; empty when it has none.
std::string_view PrefixOf(std::string_view name);

// A set of prefixes kept as text, each followed by a space.
bool HasPrefix(std::string_view prefixes, std::string_view prefix);
void AddPrefix(std::string& prefixes, std::string_view prefix);

// The xmlns:prefix declarations in ` name="value"` attribute text, values decoded.
NamespaceList DeclarationsIn(std::string_view attributes);

// Adds to `prefixes` each prefix that the names in `element` and its content use and that no
// declaration in scope inside it binds ("xml" is always bound). Iterative, so any depth is
// safe.
void AddFreePrefixes(pugi::xml_node element, std::string& prefixes);
// True when the element itself declares the prefix.
bool Declares(pugi::xml_node element, std::string_view prefix);

// Checks what namespaces require of the names in `root` and its content: every element and
// attribute name a qualified name, no name with the prefix "xmlns", no prefix declared empty,
// "xml" bound only to its own namespace, no attribute twice. Comments and processing
// instructions that cannot be written well-formed ("--" in a comment, a target "xml") are
// removed. False when a name breaks the rules. `depth`, when given, is set to how many levels
// of elements lie below `root`.
bool CheckNamespaces(pugi::xml_node root, int* depth = nullptr);

// A declaration in scope while a tree is checked: the prefix, its namespace and the depth of
// the element that declares it.
struct NamespaceBinding {
  std::string_view prefix;
  std::string_view uri;
  int depth;
};

// The checks of CheckNamespaces a part of the tree at a time: a large feed's items are each
// checked just before they are read, while their nodes are at hand, rather than in a walk of
// their own over the whole tree.
class NamespaceCheck {
 public:
  // Checks `root` and its content, less the children of `parent` that `defer` picks; false
  // when a name breaks the rules.
  bool CheckAllBut(pugi::xml_node root, pugi::xml_node parent,
                   const std::function<bool(pugi::xml_node)>& defer);
  // Checks one of the elements left out, with the declarations around it in scope. `depth`,
  // when given, is set to how many levels of elements lie below it.
  bool CheckDeferred(pugi::xml_node element, int* depth = nullptr);

 private:
  std::vector<NamespaceBinding> around_;
  std::vector<NamespaceBinding> scope_;
};

// False for a comment or processing instruction that cannot be written well-formed: "--" in
// a comment, a target "xml" or one with a colon.
bool IsWritableNode(pugi::xml_node node);

// The declarations that the kept XML of `item` uses and that `document` makes outside the
// item, on its rss and channel elements.
NamespaceList UsedNamespaces(const FeedDocument& document, const Record& item);

// Items > Copy: declares on the copied item what its kept XML uses from `source`, so that the
// item carries its declarations wherever it goes.
void CarryNamespaces(const FeedDocument& source, Record& item);

// Items > Paste: moves the item's declarations to the rss element of `target`, adding the ones
// it lacks. A prefix that `target` binds to another namespace is renamed in the item's XML
// (to the target's prefix for that namespace, or a new one).
void MergeNamespaces(FeedDocument& target, Record& item);

// Prefixes that the document's kept XML uses and that nothing declares, with the namespace
// the writer declares them with on the rss element: the usual one for the well-known
// extension prefixes, otherwise one of its own.
NamespaceList UndeclaredNamespaces(const FeedDocument& document);

}  // namespace quillcast
