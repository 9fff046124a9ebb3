#include "feed/RSSReader.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <charconv>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <span>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/Ascii.h"
#include "common/Error.h"
#include "common/ResourceStr.h"
#include "common/Utf8.h"
#include "feed/RSSMapping.h"
#include "feed/TextEncoding.h"
#include "feed/XmlNamespaces.h"
#include "feed/XmlText.h"

namespace quillcast {
namespace {

// Blank text, comments, processing instructions and the document type are read, so that they
// are written back where they stand; no entity of a DTD is ever expanded. The text an element
// begins with stays in the element rather than in a node of its own: most elements hold
// nothing else, and a feed's tree is then half the nodes.
constexpr unsigned kParseOptions =
    kXmlParseOptions | pugi::parse_doctype | pugi::parse_embed_pcdata;

// The namespaces RSS 2.0 has been published in, for a feed whose elements carry a prefix.
constexpr std::string_view kRssNamespaces[] = {"http://backend.userland.com/rss2",
                                               "http://backend.userland.com/rss",
                                               "http://blogs.law.harvard.edu/tech/rss"};

constexpr int kMaxRemovableDepth = 64;

[[noreturn]] void ThrowNotValid() { throw QuillError(res::kNotValidRSS); }

using ascii::EqualsIgnoringCase;
using ascii::TrimSpace;

// The text of an element that holds no elements, in `text`; false when it holds some. `plain`
// says whether the element holds one piece of character data or nothing, which writing gives
// back as it was. Text in one piece is seen where it stands in the tree; pieces are joined in
// `buffer`.
bool ElementText(pugi::xml_node element, std::string& buffer, std::string_view& text,
                 bool* plain = nullptr) {
  const std::string_view embedded = EmbeddedText(element);
  if (!element.first_child()) {
    text = embedded;
    if (plain != nullptr) *plain = true;
    return true;
  }
  std::string& joined = buffer;
  joined.assign(embedded);
  int nodes = embedded.empty() ? 0 : 1;
  bool only_pcdata = true;
  for (auto child = element.first_child(); child; child = child.next_sibling()) {
    const auto type = child.type();
    ++nodes;
    if (type == pugi::node_pcdata || type == pugi::node_cdata) {
      joined += child.value();
      if (type == pugi::node_cdata) only_pcdata = false;
    } else if (type == pugi::node_element) {
      return false;
    } else {
      only_pcdata = false;
    }
  }
  if (plain != nullptr) *plain = only_pcdata && nodes <= 1;
  text = joined;
  return true;
}

// The content of an element as it stands in the file, as markup.
std::string ContentMarkup(pugi::xml_node element) {
  std::string markup;
  AppendEscapedText(markup, EmbeddedText(element));
  for (auto child = element.first_child(); child; child = child.next_sibling()) {
    AppendRaw(markup, child);
  }
  return markup;
}

// Text beside the elements of a mapped element that holds elements (image, textInput, cloud):
// blank text is only their layout.
bool HoldsText(pugi::xml_node element) {
  for (const char c : EmbeddedText(element)) {
    if (!ascii::IsSpace(c)) return true;
  }
  for (auto child = element.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_cdata) return true;
    if (child.type() != pugi::node_pcdata) continue;
    for (const char* c = child.value(); *c != '\0'; ++c) {
      if (!ascii::IsSpace(*c)) return true;
    }
  }
  return false;
}

// The local name of an RSS element written with `prefix`; null for any other name.
const char* RssLocalName(const char* name, std::string_view prefix) {
  if (prefix.empty()) return std::strchr(name, ':') == nullptr ? name : nullptr;
  if (std::strncmp(name, prefix.data(), prefix.size()) != 0) return nullptr;
  return name + prefix.size();
}

bool IsRssElement(pugi::xml_node node, std::string_view prefix, const char* local) {
  if (node.type() != pugi::node_element) return false;
  const char* name = RssLocalName(node.name(), prefix);
  return name != nullptr && std::strcmp(name, local) == 0;
}

// The prefix of the RSS elements: empty for <rss>, "r:" for <r:rss xmlns:r="..."> in one of
// the namespaces of RSS 2.0; nothing for any other root.
std::optional<std::string> RssPrefixOf(pugi::xml_node root) {
  const std::string_view name = root.name();
  if (name == "rss") return std::string();
  const std::string_view prefix = PrefixOf(name);
  if (prefix.empty() || name.substr(prefix.size() + 1) != "rss") return std::nullopt;
  const std::string declaration = "xmlns:" + std::string(prefix);
  const std::string_view uri = root.attribute(declaration.c_str()).value();
  for (const std::string_view rss : kRssNamespaces) {
    if (uri == rss) return std::string(prefix) + ":";
  }
  return std::nullopt;
}

// The name of the root element as the text spells it, before parsing: what comes first after
// the declaration, comments, processing instructions and the document type.
std::string_view RootNameInText(std::string_view text) {
  size_t pos = 0;
  while (true) {
    pos = text.find('<', pos);
    if (pos == std::string_view::npos) return {};
    const std::string_view rest = text.substr(pos);
    size_t end = std::string_view::npos;
    if (rest.starts_with("<!--")) {
      end = text.find("-->", pos);
    } else if (rest.starts_with("<?")) {
      end = text.find("?>", pos);
    } else if (rest.starts_with("<!")) {
      const size_t bracket = text.find('[', pos);
      const size_t close = text.find('>', pos);
      end = bracket < close ? text.find("]>", bracket) : close;
    } else {
      size_t i = pos + 1;
      while (i < text.size() && !ascii::IsSpace(text[i]) && text[i] != '>' && text[i] != '/') ++i;
      return text.substr(pos + 1, i - pos - 1);
    }
    if (end == std::string_view::npos) return {};
    pos = end + 1;
  }
}

// A document type that can be written back well-formed on its own: a name and an external
// identifier at most. One with an internal subset is left out; its entities are never
// expanded anyway.
bool IsPlainDoctype(std::string_view value) {
  if (value.find_first_of("[]<>") != std::string_view::npos) return false;
  size_t i = 0;
  const auto skip_space = [&] {
    const size_t from = i;
    while (i < value.size() && ascii::IsSpace(value[i])) ++i;
    return i > from;
  };
  const auto word = [&] {
    const size_t from = i;
    while (i < value.size() && !ascii::IsSpace(value[i])) ++i;
    return value.substr(from, i - from);
  };
  const auto literal = [&] {
    if (i >= value.size() || (value[i] != '"' && value[i] != '\'')) return false;
    const size_t close = value.find(value[i], i + 1);
    if (close == std::string_view::npos) return false;
    i = close + 1;
    return true;
  };
  skip_space();
  const std::string_view name = word();
  const size_t colon = name.find(':');
  if (colon == std::string_view::npos
          ? !IsNCName(name)
          : !IsNCName(name.substr(0, colon)) || !IsNCName(name.substr(colon + 1))) {
    return false;
  }
  if (!skip_space()) return i == value.size();
  const std::string_view keyword = word();
  if (keyword == "SYSTEM") {
    if (!skip_space() || !literal()) return false;
  } else if (keyword == "PUBLIC") {
    if (!skip_space()) return false;
    const size_t open = i;
    if (!literal()) return false;
    for (const char c : value.substr(open + 1, i - open - 2)) {
      const bool pubid_char = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                              (c >= '0' && c <= '9') || c == ' ' || c == '\r' || c == '\n' ||
                              (c != '\0' && std::strchr("-'()+,./:=?;!*#@$_%", c) != nullptr);
      if (!pubid_char) return false;
    }
    if (!skip_space() || !literal()) return false;
  } else if (!keyword.empty()) {
    return false;
  }
  skip_space();
  return i == value.size();
}

// A skip list that reached the reader as elements (its markup was not turned into text, for
// instance because the first "<skipDays>" of the text stood in a comment): its children as
// tag text.
bool SkipListMarkup(pugi::xml_node element, std::string& text) {
  struct Collect : pugi::xml_writer {
    std::string& out;
    explicit Collect(std::string& o) : out(o) {}
    void write(const void* data, size_t size) override {
      out.append(static_cast<const char*>(data), size);
    }
  } collect(text);
  text.clear();
  constexpr unsigned kFormat = pugi::format_raw | pugi::format_no_empty_element_tags;
  if (HasEmbeddedText(element)) {
    // Printed as the text node it would otherwise be.
    pugi::xml_document scratch;
    pugi::xml_node node = scratch.append_child(pugi::node_pcdata);
    node.set_value(element.value());
    node.print(collect, "", kFormat, pugi::encoding_utf8);
  }
  for (auto child = element.first_child(); child; child = child.next_sibling()) {
    // An empty element as start and end tag, as the writer rebuilds one.
    child.print(collect, "", kFormat, pugi::encoding_utf8);
  }
  return true;
}

// True when the "<" at `at` begins the channel's first `name` element, the one read into its
// field: it stands in markup, not inside a comment, a CDATA section, a processing instruction,
// the document type or a tag; the elements open around it are rss and its first channel; and no
// `name` element came before it there. Only the text before `at` is looked at.
bool OpensChannelList(std::string_view text, size_t at, std::string_view name,
                      std::string_view prefix) {
  const std::string rss = std::string(prefix) + "rss";
  const std::string channel = std::string(prefix) + "channel";
  constexpr size_t npos = std::string_view::npos;
  std::vector<std::string_view> open_elements;
  int channels = 0;     // opened in rss; only the first is read as the channel
  bool listed = false;  // a `name` element was opened in that channel
  size_t pos = 0;
  while (true) {
    const size_t lt = text.find('<', pos);
    if (lt == npos || lt > at) return false;
    if (lt == at) {
      return !listed && channels == 1 && open_elements.size() == 2 && open_elements[0] == rss &&
             open_elements[1] == channel;
    }
    const std::string_view rest = text.substr(lt);
    size_t end = PastCommentCdataOrPi(text, lt);
    if (end != lt) {
      // a comment, CDATA section or processing instruction
    } else if (rest.starts_with("<!")) {
      const size_t bracket = text.find('[', lt);
      const size_t close = text.find('>', lt);
      end = bracket < close ? PastTerminator(text, bracket, "]>") : PastTerminator(text, lt, ">");
    } else if (rest.starts_with("</")) {
      end = PastTerminator(text, lt, ">");
      if (end == npos) return false;
      // Markup that does not nest here may stand in the other skip list, which becomes text;
      // this list is then read from the tree.
      const std::string_view tag = ascii::TrimSpace(text.substr(lt + 2, end - lt - 3));
      if (open_elements.empty() || open_elements.back() != tag) return false;
      open_elements.pop_back();
    } else {
      // A start tag: its name, then its ">", which a quoted attribute value may hold too.
      size_t i = lt + 1;
      while (i < text.size() && !ascii::IsSpace(text[i]) && text[i] != '>' && text[i] != '/') ++i;
      const std::string_view tag = text.substr(lt + 1, i - lt - 1);
      if (tag.empty()) return false;
      i = StartTagEnd(text, i);
      if (i == npos) return false;
      if (open_elements.size() == 1 && tag == channel) ++channels;
      if (open_elements.size() == 2 && channels == 1 && tag == name) listed = true;
      if (text[i - 1] != '/') open_elements.push_back(tag);
      end = i + 1;
    }
    if (end == npos || end > at) return false;
    pos = end;
  }
}

// The first `what` (two characters or more) at or after `from`. A feed has a "<" every few
// bytes, where a search by the first character would stop: places are picked by the first two
// characters, sixteen bytes at a time where SSE2 is there.
size_t FindText(std::string_view text, std::string_view what, size_t from) {
#if defined(__SSE2__)
  const __m128i first = _mm_set1_epi8(what[0]), second = _mm_set1_epi8(what[1]);
  while (from + what.size() + 16 <= text.size()) {
    const char* at = text.data() + from;
    const __m128i c0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i c1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
    auto mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(c0, first), _mm_cmpeq_epi8(c1, second))));
    while (mask != 0) {
      const size_t candidate = from + static_cast<size_t>(__builtin_ctz(mask));
      if (text.substr(candidate, what.size()) == what) return candidate;
      mask &= mask - 1;
    }
    from += 16;
  }
#endif
  return text.find(what, from);
}

// Where a skip list that was turned into text stood: its content from `start` to `end`, which
// now ends at `new_end`.
struct EscapedList {
  size_t start = 0, end = 0, new_end = 0;
};

// Turns the markup of the first skip list into character data, so the list reaches its field
// whole, as it stands in the file, with the white space between its elements. Left alone when
// that first "<name>" is not the channel's own list, where rewriting would change a comment, a
// CDATA section or an extension; the channel's list is then read from the tree.
// `first` is where the first "<name>" stands, npos when nowhere.
bool EscapeSkipList(std::string& text, std::string_view name, std::string_view prefix, size_t first,
                    EscapedList* escaped = nullptr) {
  const size_t open_size = name.size() + 2;
  if (first == std::string::npos || !OpensChannelList(text, first, name, prefix)) return false;
  const size_t start = first + open_size;
  const size_t close = FindText(text, "</" + std::string(name) + ">", start);
  if (close == std::string::npos) return false;
  // "&" is escaped too, so references read back as written and "&lt;" in a value never comes
  // back as markup.
  std::string content;
  AppendEscapedText(content, std::string_view(text).substr(start, close - start));
  text.replace(start, close - start, content);
  if (escaped != nullptr) *escaped = {start, close, start + content.size()};
  return true;
}

// Where the first "<{prefix}skipDays>" and "<{prefix}skipHours>" stand, found in one pass
// over the text.
std::pair<size_t, size_t> FirstSkipListTags(std::string_view text, std::string_view prefix) {
  const std::string lead = "<" + std::string(prefix) + "skip";
  size_t days = std::string_view::npos, hours = std::string_view::npos;
  for (size_t at = FindText(text, lead, 0); at != std::string_view::npos;
       at = FindText(text, lead, at + 1)) {
    const std::string_view rest = text.substr(at + lead.size());
    if (days == std::string_view::npos && rest.starts_with("Days>")) days = at;
    if (hours == std::string_view::npos && rest.starts_with("Hours>")) hours = at;
    if (days != std::string_view::npos && hours != std::string_view::npos) break;
  }
  return {days, hours};
}

// The value a field takes from text in a file; nothing when the text cannot be read as the
// field's kind (the original is then kept as extra XML).
std::optional<Value> FileValue(FieldKind kind, std::string_view text) {
  if (text.empty()) return Value{};
  switch (kind) {
    case FieldKind::kText:
      return Value{std::string(text)};
    case FieldKind::kInteger: {
      std::string_view digits = TrimSpace(text);
      bool negative = false;
      if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
      }
      if (digits.empty() || digits.size() > 19) return std::nullopt;
      std::int64_t number = 0;
      for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        if (number > (INT64_MAX - (c - '0')) / 10) return std::nullopt;
        number = number * 10 + (c - '0');
      }
      return Value{negative ? -number : number};
    }
    case FieldKind::kBoolean: {
      const std::string_view word = TrimSpace(text);
      if (EqualsIgnoringCase(word, "true")) return Value{true};
      if (EqualsIgnoringCase(word, "false")) return Value{false};
      return std::nullopt;
    }
    case FieldKind::kDateTime:
      break;
  }
  return std::nullopt;
}

// An element that is there but empty keeps its place as empty text; an empty number or
// Boolean is no value, and its element is kept as it stands.
std::optional<Value> ElementValue(FieldKind kind, std::string_view text) {
  if (text.empty()) {
    if (kind == FieldKind::kText) return Value{std::string()};
    return std::nullopt;  // an empty number is kept as it stands
  }
  return FileValue(kind, text);
}

// Keeps a node no field maps as it stands: an element, a comment or a processing instruction.
void KeepNode(std::string& out, pugi::xml_node node, int depth) { AppendNode(out, node, depth); }

// True when `text` is what the value of a mapped place is written as; nothing is copied.
bool IsCanonicalText(const Value& value, std::string_view text) {
  if (const auto* string = std::get_if<FieldText>(&value)) return *string == text;
  if (const auto* number = std::get_if<std::int64_t>(&value)) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, *number).ptr;
    return std::string_view(digits, static_cast<size_t>(end - digits)) == text;
  }
  if (const auto* flag = std::get_if<bool>(&value)) return text == (*flag ? "true" : "false");
  return text.empty();
}

// Adds the prefixes a kept node uses that neither it nor the elements around it in its record
// declare.
void NoteFreePrefixes(std::string& prefixes, pugi::xml_node node,
                      std::initializer_list<pugi::xml_node> around) {
  if (node.type() != pugi::node_element) return;
  const auto note = [&](std::string_view prefix) {
    bool declared = false;
    for (pugi::xml_node element : around) declared = declared || Declares(element, prefix);
    if (!declared) AddPrefix(prefixes, prefix);
  };
  // Most kept elements hold text alone: only their own name can use a prefix.
  if (!node.first_attribute() && !node.first_child()) {
    const std::string_view prefix = PrefixOf(node.name());
    if (!prefix.empty() && prefix != "xml" && prefix != "xmlns") note(prefix);
    return;
  }
  std::string found;
  AddFreePrefixes(node, found);
  for (size_t pos = 0, space; (space = found.find(' ', pos)) != std::string::npos;
       pos = space + 1) {
    note(std::string_view(found).substr(pos, space - pos));
  }
}

// The same for a kept attribute of `element`.
void NoteAttributePrefix(std::string& prefixes, std::string_view name,
                         std::initializer_list<pugi::xml_node> around) {
  const std::string_view prefix = PrefixOf(name);
  if (prefix.empty() || prefix == "xml" || prefix == "xmlns") return;
  for (pugi::xml_node element : around) {
    if (Declares(element, prefix)) return;
  }
  AddPrefix(prefixes, prefix);
}

class RecordReader {
 public:
  RecordReader(const DataSet& table, const std::vector<PlaceGroup>& groups, int depth,
               std::string_view prefix)
      : table_(table), groups_(groups), depth_(depth), prefix_(prefix) {}

  // The skip list elements whose markup was turned into text before parsing.
  void SetTextLists(std::vector<std::string_view> names) { text_lists_ = std::move(names); }

  // Sees each child element before it is read.
  void BeforeEachElement(std::function<void(pugi::xml_node)> before) {
    before_element_ = std::move(before);
  }

  // Reads one channel or item element; `on_other` sees each child element that is not one of
  // the record's places and returns true when it took it.
  template <typename OnOther>
  std::unique_ptr<Record> Read(pugi::xml_node element, OnOther&& on_other) {
    auto owned = std::make_unique<Record>();
    Record& record = *owned;
    record.values.resize(static_cast<size_t>(table_.FieldCount()));
    record_element_ = element;
    for (auto attribute = element.first_attribute(); attribute;
         attribute = attribute.next_attribute()) {
      AppendAttribute(record.extra.attributes, attribute.name(), attribute.value());
      NoteAttributePrefix(record.extra.prefixes, attribute.name(), {element});
    }
    std::bitset<64> filled;
    layout_.clear();
    elements_.clear();
    for (pugi::xml_node child = element.first_child(), next; child; child = next) {
      next = child.next_sibling();  // `on_other` may remove the child
      const auto type = child.type();
      if (type == pugi::node_comment || type == pugi::node_pi) {
        KeepNode(elements_, child, depth_ + 1);
        layout_.push_back(elements_.size());
        continue;
      }
      if (type != pugi::node_element) continue;
      if (before_element_) before_element_(child);
      const int g = FindGroup(child.name());
      if (g >= 0 && !filled[static_cast<size_t>(g)] && ReadGroup(child, groups_[g], record)) {
        filled.set(static_cast<size_t>(g));
        layout_.push_back(ExtraXml::kMappedElement | static_cast<std::uint64_t>(g));
      } else if (!on_other(child)) {
        KeepNode(elements_, child, depth_ + 1);
        NoteFreePrefixes(record.extra.prefixes, child, {element});
        layout_.push_back(elements_.size());
      }
    }
    // Built in scratch space and copied once, at their final size.
    record.extra.layout.assign(layout_.begin(), layout_.end());
    record.extra.elements = elements_;
    return owned;
  }

 private:
  bool IsTextList(const char* name) const {
    return std::find(text_lists_.begin(), text_lists_.end(), name) != text_lists_.end();
  }

  const char* Local(const char* name) const { return RssLocalName(name, prefix_); }

  int FindGroup(const char* qualified) const {
    const char* name = Local(qualified);
    if (name == nullptr) return -1;
    for (size_t i = 0; i < groups_.size(); ++i) {
      const char* element = groups_[i].element;
      if (element[0] == name[0] && std::strcmp(element, name) == 0) return static_cast<int>(i);
    }
    return -1;
  }

  FieldKind KindOf(const Place* place) const { return table_.Field(place->field).kind; }

  // Notes the form an element's value had when writing would not give it back.
  void NoteAsRead(Record& record, int field, const Value& value, pugi::xml_node element,
                  bool plain) {
    if (plain && IsCanonicalText(value, text_view_)) return;
    record.extra.as_read.push_back({field, value, ContentMarkup(element)});
  }

  bool ReadGroup(pugi::xml_node element, const PlaceGroup& group, Record& record) {
    if (group.text != nullptr) {
      // A skip list holds markup: its text when that was made from its markup, otherwise
      // its children printed as markup.
      bool plain = true;
      bool read = false;
      if (!group.text->skip_list) {
        read = ElementText(element, text_, text_view_, &plain);
      } else if (IsTextList(group.element)) {
        read = ElementText(element, text_, text_view_);
      } else {
        read = SkipListMarkup(element, text_);
        text_view_ = text_;
      }
      if (!read) return false;
      auto value = ElementValue(KindOf(group.text), text_view_);
      if (!value) return false;
      Value& stored = record.values[static_cast<size_t>(group.text->field)];
      stored = std::move(*value);
      if (!group.text->skip_list) NoteAsRead(record, group.text->field, stored, element, plain);
    } else if (HoldsText(element)) {
      return false;  // no field takes its text, so the element is kept whole
    }
    ExtraXml::Part* part = nullptr;
    const auto part_for = [&]() -> ExtraXml::Part& {
      if (part == nullptr) part = &record.extra.PartFor(group.element);
      return *part;
    };
    for (auto attribute = element.first_attribute(); attribute;
         attribute = attribute.next_attribute()) {
      const Place* place = nullptr;
      for (const Place* p : group.attributes) {
        if (std::strcmp(p->attribute, attribute.name()) == 0) place = p;
      }
      // An empty value is no value: the attribute is kept as it stands.
      auto& slot = place ? record.values[static_cast<size_t>(place->field)] : scratch_;
      auto value =
          place && std::holds_alternative<std::monostate>(slot) && attribute.value()[0] != '\0'
              ? FileValue(KindOf(place), attribute.value())
              : std::nullopt;
      if (value) {
        slot = std::move(*value);
        if (!IsCanonicalText(slot, attribute.value())) {
          record.extra.as_read.push_back({place->field, slot, attribute.value()});
        }
      } else {
        AppendAttribute(part_for().attributes, attribute.name(), attribute.value());
        NoteAttributePrefix(record.extra.prefixes, attribute.name(), {record_element_, element});
      }
    }
    std::bitset<8> seen;
    for (auto child = element.first_child(); child; child = child.next_sibling()) {
      const auto type = child.type();
      if (type == pugi::node_pcdata || type == pugi::node_cdata) continue;
      // A comment or processing instruction amid a field's text stands in the form the file
      // gave that text, and goes back with it.
      if (group.text != nullptr && !group.text->skip_list && type != pugi::node_element) continue;
      bool taken = false;
      const char* name = type == pugi::node_element ? Local(child.name()) : nullptr;
      for (size_t i = 0; i < group.children.size() && !taken && name != nullptr; ++i) {
        const Place* p = group.children[i];
        if (seen[i] || std::strcmp(p->child, name) != 0) continue;
        // A child with attributes, or elements, stays whole.
        bool plain = true;
        if (child.first_attribute() || !ElementText(child, text_, text_view_, &plain)) break;
        auto value = ElementValue(KindOf(p), text_view_);
        if (!value) break;
        Value& stored = record.values[static_cast<size_t>(p->field)];
        stored = std::move(*value);
        NoteAsRead(record, p->field, stored, child, plain);
        seen.set(i);
        taken = true;
      }
      if (!taken) {
        KeepNode(part_for().elements, child, depth_ + 2);
        NoteFreePrefixes(record.extra.prefixes, child, {record_element_, element});
      }
    }
    return true;
  }

  const DataSet& table_;
  const std::vector<PlaceGroup>& groups_;
  int depth_;
  std::string_view prefix_;
  pugi::xml_node record_element_;
  std::vector<std::string_view> text_lists_;
  std::function<void(pugi::xml_node)> before_element_;
  std::string text_;            // text joined from several pieces
  std::string_view text_view_;  // the text of the element being read
  Value scratch_;
  std::vector<std::uint64_t> layout_;
  std::string elements_;
};

// Items that hold nothing but elements of plain text (the great majority in the feeds people
// publish) are read straight from the text where it stands, with no tree built for them: on a
// large feed the tree cost more than everything else reading does. An item holding anything
// else (a comment, a CDATA section, an element in an element, a character reference, a
// namespace declaration) stays in the text for the general reading below, so every item ends
// up just as that reading would have made it.
namespace plain {

// An ASCII name at `i`, which ends past it: the qualified names namespaces allow, spelt the way
// the parser takes them whole. Empty for anything else.
std::string_view Name(std::string_view text, size_t& i) {
  const char* const begin = text.data() + i;
  const char* const stop = text.data() + text.size();
  if (begin >= stop || NameClassOf(*begin) != kNameStart) return {};
  bool prefixed = false;
  const char* end = begin + 1;
  for (; end < stop; ++end) {
    const NameClass kind = NameClassOf(*end);
    if (kind == kNameStart || kind == kNameChar) continue;
    if (kind != kColon) break;
    if (prefixed || end + 1 == stop || NameClassOf(end[1]) != kNameStart) return {};
    prefixed = true;
  }
  i += static_cast<size_t>(end - begin);
  return {begin, static_cast<size_t>(end - begin)};
}

// Past the white space at `i`: the layout between elements, most often a line break and the
// indentation, looked at sixteen bytes at a time where SSE2 is there.
void SkipSpace(std::string_view text, size_t& i) {
  if (i < text.size() && !ascii::IsSpace(text[i])) return;  // elements one after the other
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t'), lf = _mm_set1_epi8('\n'),
                cr = _mm_set1_epi8('\r');
  for (; i + 16 <= text.size(); i += 16) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    const __m128i blank =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(c, space), _mm_cmpeq_epi8(c, tab)),
                     _mm_or_si128(_mm_cmpeq_epi8(c, lf), _mm_cmpeq_epi8(c, cr)));
    const auto other = ~static_cast<unsigned>(_mm_movemask_epi8(blank)) & 0xFFFFu;
    if (other != 0) {
      i += static_cast<size_t>(__builtin_ctz(other));
      return;
    }
  }
#endif
  while (i < text.size() && ascii::IsSpace(text[i])) ++i;
}

// Character data as the parser gives it: the five named references become their characters
// and line breaks become LF. False for any other reference, and in an attribute value for a
// tab or a line break (which the parser turns into spaces).
bool IsDecodeSpecial(unsigned char c) { return c == '&' || c == '<' || c <= 0x1F || c == 0xEF; }

// Character data as the parser gives it: the five named references become their characters
// and line breaks become LF. False for anything the general reading does otherwise: any other
// reference, a character XML forbids, and in an attribute value "<", a tab or a line break
// (which the parser makes a space). The text is read sixteen bytes at a time where SSE2 is
// there, past its end too while `limit`, the end of the buffer it lies in, allows: most values
// are shorter than a block.
bool Decode(std::string_view raw, bool attribute, std::string& scratch, std::string_view& out,
            const char* limit) {
  bool copying = false;  // the decoded text differs from the raw text, and goes to `scratch`
  size_t from = 0;       // the raw text before this is decoded
  // Looks at a character the scan picked: "&", "<", a control character or 0xEF.
  const auto take = [&](size_t at) {
    if (at < from) return true;  // part of a reference or a CR LF already decoded
    const auto c = static_cast<unsigned char>(raw[at]);
    if (c == 0xEF) {
      return raw.substr(at, 3) != "\xEF\xBF\xBE" && raw.substr(at, 3) != "\xEF\xBF\xBF";
    }
    if (c == '\t' || c == '\n') return !attribute;
    size_t length = 1;
    char by = '\n';
    if (c == '\r') {
      if (attribute) return false;
      if (at + 1 < raw.size() && raw[at + 1] == '\n') length = 2;
    } else if (c != '&') {
      return false;  // a control character, or "<" in an attribute value
    } else {
      // The five named references; any other is left to the general reading.
      const std::string_view name = raw.substr(at + 1, 5);
      if (name.starts_with("lt;")) {
        by = '<', length = 4;
      } else if (name.starts_with("gt;")) {
        by = '>', length = 4;
      } else if (name.starts_with("amp;")) {
        by = '&', length = 5;
      } else if (name == "quot;") {
        by = '"', length = 6;
      } else if (name == "apos;") {
        by = '\'', length = 6;
      } else {
        return false;
      }
    }
    if (!copying) scratch.clear();
    copying = true;
    scratch.append(raw.data() + from, at - from);
    scratch += by;
    from = at + length;
    return true;
  };
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i amp = _mm_set1_epi8('&'), lt = _mm_set1_epi8('<'), control = _mm_set1_epi8(0x1F),
                lead = _mm_set1_epi8(static_cast<char>(0xEF));
  for (; i < raw.size() && raw.data() + i + 16 <= limit; i += 16) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw.data() + i));
    const __m128i hits = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(c, amp), _mm_cmpeq_epi8(c, lt)),
        _mm_or_si128(_mm_cmpeq_epi8(c, lead), _mm_cmpeq_epi8(_mm_max_epu8(c, control), control)));
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    if (raw.size() - i < 16) mask &= (1u << (raw.size() - i)) - 1;
    for (; mask != 0; mask &= mask - 1) {
      if (!take(i + static_cast<size_t>(__builtin_ctz(mask)))) return false;
    }
  }
#endif
  for (; i < raw.size(); ++i) {
    if (IsDecodeSpecial(static_cast<unsigned char>(raw[i])) && !take(i)) return false;
  }
  if (!copying) {
    out = raw;
    return true;
  }
  scratch.append(raw.data() + from, raw.size() - from);
  out = scratch;
  return true;
}

struct Attribute {
  std::string_view name;
  std::string_view local;  // the name less its prefix
  std::string_view value;
};

// One element: its name, attributes and text, values decoded.
struct Element {
  static constexpr size_t kMaxAttributes = 16;
  std::string_view name;
  Attribute attributes[kMaxAttributes];
  std::string scratch[kMaxAttributes + 1];  // decoded values that differ from the text
  size_t attribute_count = 0;
  std::string_view text;
  bool self_closing = false;

  std::span<const Attribute> Attributes() const { return {attributes, attribute_count}; }
};

// The start tag at `i` (just past its "<"), up to and past its ">". Attributes that declare
// namespaces, and two attributes with one local name, are left to the general reading.
bool StartTag(std::string_view text, size_t& i, Element& element) {
  element.name = Name(text, i);
  if (element.name.empty() || element.name.starts_with("xmlns:")) return false;
  element.attribute_count = 0;
  element.self_closing = false;
  while (true) {
    const size_t before = i;
    SkipSpace(text, i);
    if (i >= text.size()) return false;
    if (text[i] == '>') {
      ++i;
      return true;
    }
    if (text[i] == '/') {
      if (i + 1 >= text.size() || text[i + 1] != '>') return false;
      i += 2;
      element.self_closing = true;
      return true;
    }
    if (i == before || element.attribute_count == Element::kMaxAttributes) return false;
    const std::string_view name = Name(text, i);
    if (name.empty() || name == "xmlns" || name.starts_with("xmlns:")) return false;
    if (i + 1 >= text.size() || text[i] != '=' || (text[i + 1] != '"' && text[i + 1] != '\''))
      return false;
    const char quote = text[i + 1];
    const size_t open = i + 2;
    const size_t close = text.find(quote, open);
    if (close == std::string_view::npos) return false;
    const std::string_view raw = text.substr(open, close - open);
    Attribute& attribute = element.attributes[element.attribute_count];
    attribute.name = name;
    if (!Decode(raw, true, element.scratch[element.attribute_count], attribute.value,
                text.data() + text.size())) {
      return false;
    }
    const size_t colon = name.find(':');
    attribute.local = colon == std::string_view::npos ? name : name.substr(colon + 1);
    for (const Attribute& other : element.Attributes()) {
      if (other.local == attribute.local) return false;
    }
    ++element.attribute_count;
    i = close + 1;
  }
}

// An element of plain text at `i` (on its "<"): start tag, text, end tag, past which `i` ends.
bool TextElement(std::string_view text, size_t& i, Element& element) {
  ++i;
  if (!StartTag(text, i, element)) return false;
  element.text = {};
  if (element.self_closing) return true;
  const size_t lt = text.find('<', i);
  if (lt == std::string_view::npos) return false;
  const std::string_view rest = text.substr(lt);
  if (rest.size() < element.name.size() + 3 || rest[1] != '/' ||
      rest.substr(2, element.name.size()) != element.name || rest[element.name.size() + 2] != '>') {
    return false;
  }
  if (!Decode(text.substr(i, lt - i), false, element.scratch[Element::kMaxAttributes], element.text,
              text.data() + text.size())) {
    return false;
  }
  i = lt + element.name.size() + 3;
  return true;
}

void AddPrefixOf(std::string& prefixes, std::string_view name) {
  const std::string_view prefix = PrefixOf(name);
  if (!prefix.empty() && prefix != "xml" && prefix != "xmlns") AddPrefix(prefixes, prefix);
}

// Reads items into records exactly as RecordReader reads them from the tree.
class ItemReader {
 public:
  explicit ItemReader(const DataSet& table) : table_(table), groups_(ItemGroups()) {
    for (const PlaceGroup& group : groups_) names_.emplace_back(group.element);
  }

  // The item whose "<" is at `i`; `i` ends past its end tag. Null when the item holds more
  // than plain elements.
  std::unique_ptr<Record> Read(std::string_view text, size_t& i) {
    ++i;
    if (!StartTag(text, i, item_)) return nullptr;
    auto owned = std::make_unique<Record>();
    Record& record = *owned;
    record.values.resize(static_cast<size_t>(table_.FieldCount()));
    for (const Attribute& attribute : item_.Attributes()) {
      AppendAttribute(record.extra.attributes, attribute.name, attribute.value);
      AddPrefixOf(record.extra.prefixes, attribute.name);
    }
    if (item_.self_closing) return owned;
    std::bitset<64> filled;
    layout_.clear();
    elements_.clear();
    texts_.Clear();
    staged_.clear();
    while (true) {
      SkipSpace(text, i);
      if (i + 1 >= text.size() || text[i] != '<') return nullptr;
      if (text[i + 1] == '/') {
        if (text.substr(i, 7) != "</item>") return nullptr;
        i += 7;
        break;
      }
      if (!TextElement(text, i, child_)) return nullptr;
      // A skip list's tag is looked for in the text the general reading gets.
      if (child_.name == "skipDays" || child_.name == "skipHours") return nullptr;
      const int g = FindGroup(child_.name);
      if (g >= 0 && !filled[static_cast<size_t>(g)] && ReadGroup(groups_[g], record)) {
        filled.set(static_cast<size_t>(g));
        layout_.push_back(ExtraXml::kMappedElement | static_cast<std::uint64_t>(g));
      } else {
        Keep(child_);
        AddPrefixOf(record.extra.prefixes, child_.name);
        for (const Attribute& attribute : child_.Attributes())
          AddPrefixOf(record.extra.prefixes, attribute.name);
        layout_.push_back(elements_.size());
      }
    }
    record.extra.layout.assign(layout_.begin(), layout_.end());
    record.extra.elements = elements_;
    // The texts go into one block the record holds.
    if (!staged_.empty()) {
      record.texts.Hold(texts_);
      for (const auto& [value, at] : staged_) *value = record.texts.Text(at);
    }
    return owned;
  }

 private:
  int FindGroup(std::string_view name) const {
    for (size_t g = 0; g < names_.size(); ++g) {
      if (name.size() == names_[g].size() && name[0] == names_[g][0] && name == names_[g])
        return static_cast<int>(g);
    }
    return -1;
  }

  FieldKind KindOf(const Place* place) const { return table_.Field(place->field).kind; }

  // Stores `text` in `value`: in the record's own block once the item is read, an empty text
  // standing for it until then. A long text takes a block of its own at once, so that it is
  // never held twice.
  void Stage(Value& value, std::string_view text) {
    constexpr size_t kLongText = 64 << 10;
    if (text.size() >= kLongText) {
      value.emplace<FieldText>(text);
      return;
    }
    FieldText& stored = value.emplace<FieldText>();
    if (!text.empty()) staged_.push_back({&stored, texts_.Add(text)});
  }

  // As RecordReader::ReadGroup, for an element that holds text alone.
  bool ReadGroup(const PlaceGroup& group, Record& record) {
    const std::string_view text = child_.text;
    if (group.text != nullptr) {
      if (group.text->skip_list) return false;
      const FieldKind kind = KindOf(group.text);
      Value& stored = record.values[static_cast<size_t>(group.text->field)];
      if (kind == FieldKind::kText) {
        Stage(stored, text);  // as ElementValue gives it
      } else if (auto value = ElementValue(kind, text)) {
        stored = std::move(*value);
      } else {
        return false;
      }
      // Text is stored as it reads, so only a number or a Boolean can have another form.
      if (kind != FieldKind::kText && !IsCanonicalText(stored, text)) {
        std::string markup;
        AppendEscapedText(markup, text);
        record.extra.as_read.push_back({group.text->field, stored, std::move(markup)});
      }
    } else if (std::any_of(text.begin(), text.end(), [](char c) { return !ascii::IsSpace(c); })) {
      return false;
    }
    ExtraXml::Part* part = nullptr;
    for (const Attribute& attribute : child_.Attributes()) {
      const Place* place = nullptr;
      for (const Place* p : group.attributes) {
        if (attribute.name[0] == p->attribute[0] && attribute.name == p->attribute) place = p;
      }
      Value* slot = place ? &record.values[static_cast<size_t>(place->field)] : nullptr;
      bool taken = false;
      if (slot != nullptr && std::holds_alternative<std::monostate>(*slot) &&
          !attribute.value.empty()) {
        const FieldKind kind = KindOf(place);
        if (kind == FieldKind::kText) {
          Stage(*slot, attribute.value);  // text is stored as it reads
          taken = true;
        } else if (auto value = FileValue(kind, attribute.value)) {
          *slot = std::move(*value);
          taken = true;
          if (!IsCanonicalText(*slot, attribute.value)) {
            record.extra.as_read.push_back({place->field, *slot, std::string(attribute.value)});
          }
        }
      }
      if (!taken) {
        if (part == nullptr) part = &record.extra.PartFor(group.element);
        AppendAttribute(part->attributes, attribute.name, attribute.value);
        AddPrefixOf(record.extra.prefixes, attribute.name);
      }
    }
    return true;
  }

  // An element no field takes, kept as KeepNode writes it.
  void Keep(const Element& element) {
    AppendIndent(elements_, kItemDepth + 1);
    elements_ += '<';
    elements_ += element.name;
    for (const Attribute& attribute : element.Attributes())
      AppendAttribute(elements_, attribute.name, attribute.value);
    if (element.text.empty()) {
      elements_ += " />";
    } else {
      elements_ += '>';
      AppendEscapedText(elements_, element.text);
      elements_ += "</";
      elements_ += element.name;
      elements_ += '>';
    }
    elements_ += "\r\n";
  }

  const DataSet& table_;
  const std::vector<PlaceGroup>& groups_;
  std::vector<std::string_view> names_;  // each group's element
  Element item_;
  Element child_;
  std::vector<std::uint64_t> layout_;
  std::string elements_;
  // The item's texts, and each one's value and place among them.
  TextStore::Layout texts_;
  std::vector<std::pair<FieldText*, size_t>> staged_;
};

// Leaves the reading of a feed taken in pieces to the whole text.
struct ReadWhole {};

// A feed's bytes taken a piece at a time: `text` holds what is read and not yet taken, checked
// to be UTF-8 as far as its last whole character, and ends at the feed's first NUL.
class Pieces {
 public:
  Pieces(const ReadMore& read, size_t piece) : read_(read), piece_(std::max<size_t>(piece, 1)) {}

  // The first part into `text`; false when the feed is one this reading leaves to the whole
  // text. The part grows until it reaches past the XML declaration and the root's name, which
  // decide.
  bool Start(std::string& text) {
    Append(text, text.size(), piece_, false);
    while (true) {
      if (DecodeWideText(text)) return false;
      const std::string_view bom = "\xEF\xBB\xBF";
      const size_t skip = std::string_view(text).starts_with(bom) ? bom.size() : 0;
      const std::string_view view = std::string_view(text).substr(skip);
      const size_t declaration = view.substr(0, 1024).find("<?xml");
      const bool declared =
          declaration == std::string_view::npos || view.find("?>", declaration) != npos;
      const std::string_view root = RootNameInText(view);
      const bool rooted = !root.empty() && root.data() + root.size() < view.data() + view.size();
      if ((declared && rooted) || at_end_) {
        if (!declared || root != "rss" || !DeclaresUtf8(view)) return false;
        text.erase(0, skip);
        Check(text);
        return true;
      }
      // A root this far on is left to the whole text.
      if (text.size() >= kMaxStart) return false;
      Append(text, text.size(), text.size(), false);
    }
  }

  bool AtEnd() const { return at_end_; }
  // How far `text` is checked: up to its last whole character.
  size_t Checked() const { return checked_; }

  // Drops the first `taken` bytes of `text` and reads on. A part grows by as much as it holds,
  // so that a long stretch is searched again only a few times.
  void More(std::string& text, size_t taken) {
    // The rest moves to the front and the next part is read in behind it, into the room the
    // text already has: growing a string first fills the new room with zeros, a pass over
    // every byte of the feed.
    const size_t rest = text.size() - taken;
    std::memmove(text.data(), text.data() + taken, rest);
    checked_ -= taken;
    Append(text, rest, std::max(piece_, rest), true);
  }

 private:
  static constexpr size_t npos = std::string_view::npos;
  static constexpr size_t kMaxStart = 64u << 20;

  // Reads up to `want` more bytes behind the first `old` bytes of `text`, which it then holds.
  void Append(std::string& text, size_t old, size_t want, bool check) {
    if (text.size() < old + want) text.resize(old + want);
    size_t have = 0;
    while (have < want) {
      const size_t n = read_(text.data() + old + have, want - have);
      if (n == 0) {
        at_end_ = true;
        break;
      }
      have += n;
    }
    text.resize(old + have);
    // The text ends at its first NUL.
    if (const void* nul = std::memchr(text.data() + old, '\0', have)) {
      text.resize(static_cast<size_t>(static_cast<const char*>(nul) - text.data()));
      at_end_ = true;
    }
    if (check) Check(text);
  }

  // Checks the new bytes as far as the last whole character (all of them at the end).
  void Check(const std::string& text) {
    size_t whole = text.size();
    if (!at_end_) {
      for (size_t back = 1; back <= 4 && back <= text.size(); ++back) {
        const auto byte = static_cast<unsigned char>(text[text.size() - back]);
        if ((byte & 0xC0) == 0x80) continue;  // a continuation byte
        const size_t length = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
        if (length > back) whole = text.size() - back;
        break;
      }
    }
    if (whole > checked_ &&
        !utf8::IsValid(std::string_view(text).substr(checked_, whole - checked_))) {
      throw ReadWhole{};
    }
    checked_ = std::max(checked_, whole);
  }

  const ReadMore& read_;
  size_t piece_;
  size_t checked_ = 0;
  bool at_end_ = false;
};

// Reads the items of the feed's first channel that hold plain elements alone, in order, with a
// null record for each item left to the general reading. `rest` gets the text without the
// items read, for the general reading of everything else: it reads the items left in their
// places, and when the text holds anything this reading does not follow (a document type with
// an internal subset, markup that does not nest, a root other than <rss>), everything from
// there on. The text that items were read from is handed back to the system as reading passes
// it, so a large feed never holds its whole text beside its whole model. With `pieces`, `text`
// holds the first part of the feed, and the rest is read as reading gets there.
void ReadItems(std::string& text, const DataSet& table, std::string& rest,
               std::vector<std::unique_ptr<Record>>& items, Pieces* pieces) {
  std::string_view view = text;
  constexpr size_t npos = std::string_view::npos;
  constexpr size_t kMinRelease = 8u << 20, kReleaseStep = 2u << 20;
  static const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  ItemReader reader(table);
  std::vector<std::string> open;
  int channels = 0;
  size_t copied = 0, released = 0;
  const auto release = [&] {
    if (pieces != nullptr || view.size() < kMinRelease || copied - released < kReleaseStep) return;
    const auto base = reinterpret_cast<uintptr_t>(text.data());
    const auto begin = (base + released + page - 1) & ~(page - 1);
    const auto end = (base + copied) & ~(page - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
    released = copied;
  };
  // In a feed taken in pieces, what is not found in the part read may lie further on: the text
  // before `position`, read through already, goes to `rest` and is dropped (but for a character
  // whose last bytes are still to come), `position` moves back with the text, and more is read.
  const auto read_on = [&](size_t& position) {
    if (pieces == nullptr || pieces->AtEnd()) return false;
    const size_t drop = std::min(position, pieces->Checked());
    rest.append(view, copied, drop - copied);
    pieces->More(text, drop);
    position -= drop;
    copied = 0;
    view = text;
    return true;
  };
  size_t i = view.find('<');
  while (true) {
    if (i == npos) {
      size_t end = view.size();
      if (!read_on(end)) break;
      i = view.find('<', end);
      continue;
    }
    const std::string_view at = view.substr(i);
    size_t next = npos;
    if (at.starts_with("<!-->") || at.starts_with("<!--->")) {
      // These end there for ReplaceForbiddenCharacters, not for the parser: the two would no
      // longer agree on what lies in markup.
    } else if (const size_t past = PastCommentCdataOrPi(view, i); past != i) {
      next = past;
    } else if (at.starts_with("<!")) {
      // A document type; one with an internal subset is left to the general reading.
      const size_t end = open.empty() ? view.find_first_of("[<>", i + 2) : npos;
      if (end != npos && view[end] == '>' && view.substr(i, end - i).find_first_of("\"'") == npos) {
        next = end + 1;
      }
    } else if (at.starts_with("</")) {
      const size_t gt = view.find('>', i);
      if (gt != npos && !open.empty() &&
          ascii::TrimSpace(view.substr(i + 2, gt - i - 2)) == open.back()) {
        open.pop_back();
        next = gt + 1;
      }
    } else {
      size_t end = i + 1;
      const std::string_view name = Name(view, end);
      if (!name.empty() && (!open.empty() || name == "rss")) {
        // Only the first channel's items are the feed's.
        if (open.size() == 2 && channels == 1 && open[1] == "channel" && name == "item") {
          size_t past = i;
          if (std::unique_ptr<Record> item = reader.Read(view, past)) {
            items.push_back(std::move(item));
            rest.append(view, copied, i - copied);
            copied = i = past;
            release();
            i = view.find('<', i);
            continue;
          }
          // An item that runs on past the part read may yet be plain.
          if (pieces != nullptr && view.find("</item>", i) == npos && read_on(i)) continue;
          items.push_back(nullptr);  // read from the tree, where it stays
        }
        end = StartTagEnd(view, end, true);
        if (end != npos) {
          if (open.size() == 1 && name == "channel") ++channels;
          if (view[end - 1] != '/') open.emplace_back(name);
          next = end + 1;
        }
      }
    }
    if (next == npos) {
      // Markup that does not end in the part read is looked at again with more of the feed.
      if (read_on(i)) continue;
      break;
    }
    i = view.find('<', next);
  }
  rest.append(view, copied, npos);
}

}  // namespace plain

// Hands the pages of the parsed text that reading has passed back to the system, so that a
// large feed never holds its whole text beside its whole model. The tree's names and values
// point into the text, so only the stretch between the first item and the item being read
// goes: everything read after the items (the rss element's attributes, what follows the
// channel) lies outside it, and so does what the items are read against (the declarations on
// rss and channel).
class ReadTextRelease {
 public:
  explicit ReadTextRelease(std::string& text) : text_(text) {}

  // `element` is about to be read: the text before it is done with.
  void ReadUpTo(pugi::xml_node element) {
    if (text_.size() < kMinText) return;
    const char* const at = element.name();
    if (at < text_.data() || at >= text_.data() + text_.size()) return;
    const auto offset = static_cast<size_t>(at - text_.data());
    if (first_ == kNone) {
      first_ = offset;
      released_ = offset;
      return;
    }
    if (offset - released_ < kStep) return;
    // Whole pages only; what becomes of their bytes no longer matters.
    static const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin =
        (reinterpret_cast<uintptr_t>(text_.data()) + released_ + page - 1) & ~(page - 1);
    const auto end = reinterpret_cast<uintptr_t>(at) & ~(page - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
    released_ = offset;
  }

 private:
  static constexpr size_t kMinText = 8u << 20;
  static constexpr size_t kStep = 2u << 20;
  static constexpr size_t kNone = static_cast<size_t>(-1);
  std::string& text_;
  size_t first_ = kNone;
  size_t released_ = 0;
};

}  // namespace

void TrimBeforeMarkup(std::string& text) {
  if (text.size() < 2) return;
  const size_t first = std::string_view(text).substr(0, text.size() - 1).find('<');
  if (first != std::string::npos && first > 0) text.erase(0, first);
}

namespace {

// With `pieces`, `text` is the first part of the feed, checked already, and the rest is read
// with the items.
void LoadRSS(FeedDocument& document, std::string text, bool plain_items,
             plain::Pieces* pieces = nullptr) {
  if (pieces == nullptr) text = DecodeXmlText(std::move(text));
  std::vector<std::unique_ptr<Record>> items;
  if (plain_items && RootNameInText(text) == "rss") {
    // What is left once these items are read is read the general way. An item read here holds
    // nothing that the steps below would change: no forbidden character, no skip list.
    std::string rest;
    plain::ReadItems(text, document.ItemCDS(), rest, items, pieces);
    text = std::move(rest);
  }
  ReplaceForbiddenCharacters(text);
  // The skip lists' markup becomes character data, so each list reaches its field whole.
  std::string prefix;
  if (const std::string_view root = RootNameInText(text); root.ends_with(":rss")) {
    prefix = std::string(root.substr(0, root.size() - 3));
  }
  std::vector<std::string_view> text_lists;
  auto [days, hours] = FirstSkipListTags(text, prefix);
  EscapedList escaped;
  if (EscapeSkipList(text, prefix + "skipDays", prefix, days, &escaped)) {
    text_lists.emplace_back("skipDays");
    // The hours' tag moves with the text after the days' list; one that stood inside that
    // list is text now, and the next one counts.
    if (hours != std::string::npos && hours >= escaped.end) {
      hours = hours - escaped.end + escaped.new_end;
    } else if (hours != std::string::npos && hours >= escaped.start) {
      hours = FindText(text, "<" + prefix + "skipHours>", escaped.new_end);
    }
  }
  if (EscapeSkipList(text, prefix + "skipHours", prefix, hours))
    text_lists.emplace_back("skipHours");
  TrimBeforeMarkup(text);
  if (text.empty()) ThrowNotValid();

  std::unique_ptr<Record> channel;
  // The items the tree gives fill the places left for them, in order, then follow.
  size_t tree_items = 0;
  const auto add_item = [&](std::unique_ptr<Record> item) {
    while (tree_items < items.size() && items[tree_items]) ++tree_items;
    if (tree_items < items.size()) {
      items[tree_items++] = std::move(item);
    } else {
      items.push_back(std::move(item));
      tree_items = items.size();
    }
  };
  ExtraXml rss_extra;
  std::string prolog;
  std::string epilog;
  {
    pugi::xml_document xml;
    if (!xml.load_buffer_inplace(text.data(), text.size(), kParseOptions, pugi::encoding_utf8)) {
      ThrowNotValid();
    }
    const pugi::xml_node rss = xml.document_element();
    const auto rss_prefix = RssPrefixOf(rss);
    if (!rss_prefix) ThrowNotValid();
    if (*rss_prefix != prefix) {
      // The text was read for another root: its skip lists may have been turned into text.
      if (!text_lists.empty()) ThrowNotValid();
      prefix = *rss_prefix;
    }
    pugi::xml_node channel_element;
    for (auto child = rss.first_child(); child && !channel_element; child = child.next_sibling()) {
      if (IsRssElement(child, prefix, "channel")) channel_element = child;
    }
    // The channel's children are checked one at a time as they are read, each item with all
    // it holds, rather than in a walk of their own.
    const auto is_item = [&](pugi::xml_node child) { return IsRssElement(child, prefix, "item"); };
    NamespaceCheck namespaces;
    if (!namespaces.CheckAllBut(rss, channel_element, [](pugi::xml_node) { return true; })) {
      ThrowNotValid();
    }
    if (!channel_element) ThrowNotValid();

    bool after_root = false;
    bool doctype_kept = false;
    for (auto node = xml.first_child(); node; node = node.next_sibling()) {
      const auto type = node.type();
      if (node == rss) {
        after_root = true;
      } else if (((type == pugi::node_comment || type == pugi::node_pi) && IsWritableNode(node)) ||
                 (type == pugi::node_doctype && IsPlainDoctype(node.value()))) {
        // A document has one type declaration, before its root: a second one is dropped.
        if (type != pugi::node_doctype || (!after_root && !doctype_kept)) {
          KeepNode(after_root ? epilog : prolog, node, 0);
          doctype_kept = doctype_kept || type == pugi::node_doctype;
        }
      }
    }

    RecordReader item_reader(document.ItemCDS(), ItemGroups(), kItemDepth, prefix);
    RecordReader channel_reader(document.RSSCDS(), ChannelGroups(), kChannelDepth, prefix);
    channel_reader.SetTextLists(std::move(text_lists));
    channel_reader.BeforeEachElement([&](pugi::xml_node child) {
      if (!is_item(child) && !namespaces.CheckDeferred(child)) ThrowNotValid();
    });
    ReadTextRelease release(text);
    channel = channel_reader.Read(channel_element, [&](pugi::xml_node child) {
      if (!is_item(child)) return false;
      release.ReadUpTo(child);
      int depth = 0;
      if (!namespaces.CheckDeferred(child, &depth)) ThrowNotValid();
      add_item(item_reader.Read(child, [](pugi::xml_node) { return false; }));
      // Its nodes are done with: pugixml frees their memory page by page, so a large feed
      // never holds its whole tree and its whole model at once. Removing a node recurses
      // through its tree, so a deeply nested one stays until the document goes; one whose
      // elements (and the text in the deepest) lie few levels deep needs no walk to tell.
      if (depth < kMaxRemovableDepth || !NestsDeeperThan(child, kMaxRemovableDepth)) {
        // The layout before the item goes too (the channel's own text is never read): else it
        // would keep every page it shares with the items alive.
        const pugi::xml_node layout = child.previous_sibling();
        channel_element.remove_child(child);
        if (layout.type() == pugi::node_pcdata) channel_element.remove_child(layout);
      }
      return true;
    });
    for (auto attribute : rss.attributes()) {
      if (std::strcmp(attribute.name(), "version") == 0 && attribute.value()[0] != '\0') {
        channel->values[kChVersion] = std::string(attribute.value());
      } else {
        AppendAttribute(rss_extra.attributes, attribute.name(), attribute.value());
        NoteAttributePrefix(rss_extra.prefixes, attribute.name(), {rss});
      }
    }
    // The rss element's other content, with the channel's place among it.
    for (auto child = rss.first_child(); child; child = child.next_sibling()) {
      const auto type = child.type();
      if (child == channel_element) {
        rss_extra.layout.push_back(ExtraXml::kMappedElement);
      } else if (type == pugi::node_element || type == pugi::node_comment ||
                 type == pugi::node_pi) {
        KeepNode(rss_extra.elements, child, kChannelDepth);
        NoteFreePrefixes(rss_extra.prefixes, child, {rss});
        rss_extra.layout.push_back(rss_extra.elements.size());
      }
    }
  }
  std::string().swap(text);
  // Every place left for an item was filled, as the tree holds the same items; should one not
  // be, the items read still come in order.
  std::erase(items, nullptr);

  std::vector<std::unique_ptr<Record>> channels;
  channels.push_back(std::move(channel));
  // The namespaces declared on rss are in place before the views hear of the new records.
  document.RssExtra() = std::move(rss_extra);
  document.RssPrefix() = std::move(prefix);
  document.Prolog() = std::move(prolog);
  document.Epilog() = std::move(epilog);
  document.RSSCDS().LoadRecords(std::move(channels));
  document.LoadItemRecords(std::move(items));
  document.SetModified(false);
}

}  // namespace

void LoadRSSText(FeedDocument& document, std::string text) {
  LoadRSS(document, std::move(text), true);
}

void LoadRSSTextThroughTree(FeedDocument& document, std::string text) {
  LoadRSS(document, std::move(text), false);
}

bool LoadRSSInPieces(FeedDocument& document, const ReadMore& read, size_t piece) {
  plain::Pieces pieces(read, piece);
  try {
    std::string text;
    if (!pieces.Start(text)) return false;
    LoadRSS(document, std::move(text), true, &pieces);
  } catch (const plain::ReadWhole&) {
    return false;
  }
  return true;
}

}  // namespace quillcast
