#include "feed/RSSWriter.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <functional>
#include <optional>
#include <pugixml.hpp>

#include "common/Ascii.h"
#include "feed/RSSMapping.h"
#include "feed/XmlNamespaces.h"
#include "feed/XmlText.h"

namespace quillcast {
namespace {

constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";

// An empty text read from a file is written back as an empty element; only null is left out.
bool IsNull(const Value& value) { return std::holds_alternative<std::monostate>(value); }

// True when an attribute of that name stands in the ` name="value"` text.
bool HasAttribute(std::string_view attributes, std::string_view name) {
  for (size_t at = attributes.find(name); at != std::string_view::npos;
       at = attributes.find(name, at + 1)) {
    if (at > 0 && attributes[at - 1] == ' ' && attributes.substr(at + name.size(), 1) == "=") {
      return true;
    }
  }
  return false;
}

// Extra attributes, less those a field now writes.
void AppendExtraAttributes(std::string& out, std::string_view extra, std::string_view written) {
  if (written.empty()) {
    out += extra;
    return;
  }
  // Each extra attribute is ` name="value"` with the value escaped, so '"' only closes values.
  size_t pos = 0;
  while (pos < extra.size()) {
    const size_t eq = extra.find('=', pos);
    const size_t close = extra.find('"', extra.find('"', eq) + 1);
    const std::string_view attribute = extra.substr(pos, close + 1 - pos);
    const std::string_view name = extra.substr(pos + 1, eq - pos - 1);
    if (!HasAttribute(written, name)) out += attribute;
    pos = close + 1;
  }
}

// An element whose content goes on the lines below it. If nothing is written into it, Close
// takes it back as pruning would, or leaves it self-closed when it has attributes or must stay.
class OpenElement {
 public:
  OpenElement(std::string& out, int depth, std::string_view name, std::string_view attributes,
              bool keep_when_empty = false)
      : out_(out),
        depth_(depth),
        name_(name),
        mark_(out.size()),
        keep_(keep_when_empty || !attributes.empty()) {
    AppendIndent(out_, depth_);
    out_ += '<';
    out_ += name_;
    out_ += attributes;
    attributes_end_ = out_.size();
    out_ += ">\r\n";
    body_ = out_.size();
  }

  // `has_content` says that content was written and handed on already.
  bool Close(bool has_content = false) {
    if (out_.size() != body_ || has_content) {
      AppendIndent(out_, depth_);
      out_ += "</";
      out_ += name_;
      out_ += ">\r\n";
      return true;
    }
    if (!keep_) {
      out_.resize(mark_);
      return false;
    }
    out_.resize(attributes_end_);
    out_ += " />\r\n";
    return true;
  }

 private:
  std::string& out_;
  int depth_;
  std::string_view name_;
  size_t mark_;
  size_t attributes_end_ = 0;
  size_t body_ = 0;
  bool keep_;
};

void AppendTextElement(std::string& out, int depth, std::string_view name,
                       std::string_view attributes, std::optional<std::string_view> text) {
  if (!text && attributes.empty()) return;
  AppendIndent(out, depth);
  out += '<';
  out += name;
  out += attributes;
  if (!text || text->empty()) {
    out += " />\r\n";
    return;
  }
  out += '>';
  AppendEscapedText(out, *text);
  out += "</";
  out += name;
  out += ">\r\n";
}

// A numeric character reference's name ("#233", "#xE9") naming a character XML allows.
bool IsCharacterReference(std::string_view name) {
  if (name.size() < 2 || name[0] != '#') return false;
  const bool hex = name[1] == 'x';
  const std::string_view digits = name.substr(hex ? 2 : 1);
  if (digits.empty() || digits.size() > 8) return false;
  char32_t code = 0;
  for (char d : digits) {
    const int v = d >= '0' && d <= '9'          ? d - '0'
                  : hex && d >= 'a' && d <= 'f' ? d - 'a' + 10
                  : hex && d >= 'A' && d <= 'F' ? d - 'A' + 10
                                                : -1;
    if (v < 0) return false;
    code = code * (hex ? 16 : 10) + static_cast<char32_t>(v);
  }
  if (code < 0x20) return code == '\t' || code == '\n' || code == '\r';
  return code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF) && code != 0xFFFE && code != 0xFFFF;
}

// Character data without markup whose every "&" starts a proper reference.
bool IsCleanText(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '<' || text[i] == '>') return false;
    if (text[i] != '&') continue;
    const size_t semicolon = text.find(';', i);
    if (semicolon == std::string_view::npos) return false;
    const std::string_view name = text.substr(i + 1, semicolon - i - 1);
    const bool named =
        name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos";
    if (!named && !IsCharacterReference(name)) return false;
    i = semicolon;
  }
  return true;
}

// Raw character data or attribute value that XML takes as it stands: references proper, no
// "]]>", no "<".
bool IsWritableRaw(std::string_view text) {
  std::string_view rest = text;
  for (size_t gt = rest.find('>'); gt != std::string_view::npos; gt = rest.find('>', gt + 1)) {
    if (gt >= 2 && rest.substr(gt - 2, 2) == "]]") return false;
  }
  std::string without_gt(text);
  std::erase(without_gt, '>');
  return IsCleanText(without_gt);
}

// True when the markup a skip list holds can be written as it stands: it parses, its
// references, comments and names are proper, and every prefix it uses is declared in it or in
// `declared`.
bool IsWritableMarkup(std::string_view markup, const NamespaceList& declared) {
  constexpr unsigned kRawOptions = (kXmlParseOptions & ~pugi::parse_escapes) | pugi::parse_fragment;
  pugi::xml_document fragment;
  if (!fragment.load_buffer(markup.data(), markup.size(), kRawOptions, pugi::encoding_utf8)) {
    return false;
  }
  bool ok = true;
  std::string free_prefixes;
  for (auto top = fragment.first_child(); top && ok; top = top.next_sibling()) {
    if (top.type() != pugi::node_element) continue;
    pugi::xml_document copy;
    ok = CheckNamespaces(copy.append_copy(top));
    AddFreePrefixes(top, free_prefixes);
  }
  std::vector<pugi::xml_node> stack{fragment};
  while (!stack.empty() && ok) {
    const pugi::xml_node node = stack.back();
    stack.pop_back();
    for (auto child = node.first_child(); child && ok; child = child.next_sibling()) {
      switch (child.type()) {
        case pugi::node_pcdata:
          ok = IsWritableRaw(child.value());
          break;
        case pugi::node_cdata:
          break;
        case pugi::node_comment:
          ok = std::string_view(child.value()).find("--") == std::string_view::npos &&
               !std::string_view(child.value()).ends_with('-');
          break;
        case pugi::node_element:
          for (auto attribute : child.attributes()) {
            ok = ok && IsWritableRaw(attribute.value()) &&
                 std::strchr(attribute.value(), '<') == nullptr;
          }
          stack.push_back(child);
          break;
        default:
          ok = false;  // processing instructions and the like are rebuilt away
      }
    }
  }
  if (!ok) return false;
  for (size_t pos = 0, space; (space = free_prefixes.find(' ', pos)) != std::string::npos;
       pos = space + 1) {
    const std::string_view prefix = std::string_view(free_prefixes).substr(pos, space - pos);
    bool found = false;
    for (const Namespace& ns : declared) found = found || ns.prefix == prefix;
    if (!found) return false;
  }
  return true;
}

// A skip list goes out as the markup it holds when that can be written as it stands;
// otherwise its values are written again as proper elements.
std::string SkipListMarkup(const std::string& tag_text, const std::string& tag,
                           const NamespaceList& declared) {
  if (IsWritableMarkup(tag_text, declared)) return tag_text;
  std::string markup;
  const std::string values = TagListToCommaList(tag_text, tag);
  size_t start = 0;
  while (start <= values.size()) {
    const size_t comma = std::min(values.find(',', start), values.size());
    markup += '<';
    markup += tag;
    markup += '>';
    // The list holds markup, so a value that is already proper character data goes as it is.
    const std::string_view value = std::string_view(values).substr(start, comma - start);
    if (IsCleanText(value)) {
      markup += value;
    } else {
      AppendEscapedText(markup, value);
    }
    markup += "</";
    markup += tag;
    markup += '>';
    start = comma + 1;
  }
  return markup;
}

// The text a value is written as; numbers are spelt out in `scratch`.
std::string_view ValueText(const Value& value, std::string& scratch) {
  if (const auto* text = std::get_if<FieldText>(&value)) return *text;
  if (const auto* number = std::get_if<std::int64_t>(&value)) {
    scratch = std::to_string(*number);
    return scratch;
  }
  if (const auto* flag = std::get_if<bool>(&value)) return *flag ? "true" : "false";
  return {};
}

class RecordWriter {
 public:
  RecordWriter(std::string& out, const std::vector<PlaceGroup>& groups, int depth,
               const std::string& prefix, const NamespaceList& declared)
      : out_(out), groups_(groups), depth_(depth), prefix_(prefix), declared_(declared) {
    // Every record writes the same names: they are spelt out once.
    for (const PlaceGroup& group : groups_) {
      names_.push_back(prefix_ + group.element);
      std::string open;
      AppendIndent(open, depth_ + 1);
      open += '<';
      open += names_.back();
      opens_.push_back(std::move(open));
      closes_.push_back("</" + names_.back() + ">\r\n");
      for (const Place* place : group.children) child_names_.push_back(prefix_ + place->child);
    }
  }

  // Writes the record's element with its fields and extra XML, in the order the record's
  // children had in its file. A record with nothing in it still gets its element, so that what
  // was saved opens again with the same records.
  void Write(const std::string& name, const Record& record,
             const std::function<bool()>& more = {}) {
    OpenElement open(out_, depth_, name, record.extra.attributes, true);
    const ExtraXml& extra = record.extra;
    std::bitset<64> written;
    size_t kept_from = 0;
    for (const std::uint64_t entry : extra.layout) {
      if (entry & ExtraXml::kMappedElement) {
        const size_t g = entry & ~ExtraXml::kMappedElement;
        if (g >= groups_.size() || written[g]) continue;
        WriteGroup(g, record);
        written.set(g);
      } else if (entry >= kept_from && entry <= extra.elements.size()) {
        out_.append(extra.elements, kept_from, entry - kept_from);
        kept_from = entry;
      }
    }
    for (size_t g = 0; g < groups_.size(); ++g) {
      if (!written[g]) WriteGroup(g, record);
    }
    out_.append(extra.elements, kept_from);
    const bool more_written = more && more();
    open.Close(more_written);
  }

 private:
  // The value's text, in the form the file gave it while the field still holds that value.
  std::string_view TextOf(const Record& record, const Place* place, const Value& value) {
    if (const std::string* as_read = record.extra.AsReadText(place->field, value)) {
      return *as_read;
    }
    return ValueText(value, scratch_);
  }

  // An element holding a value: the content markup the file had, or the value escaped.
  void WriteValueElement(int depth, std::string_view name, std::string_view attributes,
                         const Record& record, const Place* place, const Value& value) {
    const std::string* markup = record.extra.AsReadText(place->field, value);
    if (markup == nullptr) {
      AppendTextElement(out_, depth, name, attributes, ValueText(value, scratch_));
      return;
    }
    AppendIndent(out_, depth);
    out_ += '<';
    out_ += name;
    out_ += attributes;
    out_ += '>';
    AppendWithCrLf(out_, *markup);
    out_ += "</";
    out_ += name;
    out_ += ">\r\n";
  }

  void WriteGroup(size_t g, const Record& record) {
    const PlaceGroup& group = groups_[g];
    const ExtraXml::Part* part =
        record.extra.parts.empty() ? nullptr : record.extra.FindPart(group.element);
    // A group with no value and nothing kept on its element writes nothing.
    if (part == nullptr && std::all_of(group.places.begin(), group.places.end(), [&](auto* p) {
          return IsNull(record.values[static_cast<size_t>(p->field)]);
        })) {
      return;
    }
    const std::string& element = names_[g];
    std::string& attributes = attributes_;
    attributes.clear();
    for (const Place* place : group.attributes) {
      const Value& value = record.values[static_cast<size_t>(place->field)];
      if (!IsNull(value))
        AppendAttribute(attributes, place->attribute, TextOf(record, place, value));
    }
    if (part != nullptr) {
      const std::string written = attributes;
      AppendExtraAttributes(attributes, part->attributes, written);
    }

    const Value* text =
        group.text ? &record.values[static_cast<size_t>(group.text->field)] : nullptr;
    if (text != nullptr && group.text->skip_list && !IsNull(*text)) {
      WriteSkipList(element, attributes, std::get<FieldText>(*text).str(),
                    prefix_ + SkipTag(group.text->field));
      return;
    }
    if (group.children.empty() && (part == nullptr || part->elements.empty())) {
      const std::string* markup = text != nullptr && !IsNull(*text)
                                      ? record.extra.AsReadText(group.text->field, *text)
                                      : nullptr;
      if (text != nullptr && !IsNull(*text) && markup == nullptr) {
        // The common case, with the element's tags spelt out once for all records.
        const std::string_view value = ValueText(*text, scratch_);
        out_ += opens_[g];
        out_ += attributes;
        if (value.empty()) {
          out_ += " />\r\n";
        } else {
          out_ += '>';
          AppendEscapedText(out_, value);
          out_ += closes_[g];
        }
      } else if (text != nullptr && !IsNull(*text)) {
        WriteValueElement(depth_ + 1, element, attributes, record, group.text, *text);
      } else {
        AppendTextElement(out_, depth_ + 1, element, attributes, std::nullopt);
      }
      return;
    }
    OpenElement open(out_, depth_ + 1, element, attributes);
    size_t child = 0;
    for (size_t i = 0; i < g; ++i) child += groups_[i].children.size();
    for (const Place* place : group.children) {
      const Value& value = record.values[static_cast<size_t>(place->field)];
      const std::string& name = child_names_[child++];
      if (IsNull(value)) continue;
      WriteValueElement(depth_ + 2, name, {}, record, place, value);
    }
    if (part != nullptr) out_ += part->elements;
    open.Close();
  }

  void WriteSkipList(const std::string& element, const std::string& attributes,
                     const std::string& tag_text, const std::string& tag) {
    NamespaceList declared = declared_;
    for (auto& ns : DeclarationsIn(attributes)) declared.push_back(std::move(ns));
    AppendIndent(out_, depth_ + 1);
    out_ += '<';
    out_ += element;
    out_ += attributes;
    out_ += '>';
    AppendWithCrLf(out_, SkipListMarkup(tag_text, tag, declared));
    out_ += "</";
    out_ += element;
    out_ += ">\r\n";
  }

  std::string& out_;
  const std::vector<PlaceGroup>& groups_;
  int depth_;
  const std::string& prefix_;
  const NamespaceList& declared_;
  std::string attributes_;
  std::string scratch_;
  std::vector<std::string> names_;        // each group's element, with the prefix
  std::vector<std::string> opens_;        // its start tag's indentation and "<name"
  std::vector<std::string> closes_;       // its end tag and line break
  std::vector<std::string> child_names_;  // the groups' child elements in turn, the same
};

}  // namespace

void WriteRSS(FeedDocument& document, const RSSSink& sink) {
  document.EndPendingEdits();
  const DataSet& channel = document.RSSCDS();
  const DataSet& items = document.ItemCDS();
  const ExtraXml& rss_extra = document.RssExtra();
  const std::string& prefix = document.RssPrefix();
  const Record* channel_record = channel.IsEmpty() ? nullptr : &channel.RecordAt(0);

  std::string rss_attributes;
  if (channel_record != nullptr && !IsNull(channel_record->values[kChVersion])) {
    std::string scratch;
    AppendAttribute(rss_attributes, "version",
                    ValueText(channel_record->values[kChVersion], scratch));
  }
  rss_attributes += rss_extra.attributes;
  // A document with nothing in it has no rss element, and so no text at all.
  if (channel_record == nullptr && rss_attributes.empty() && rss_extra.elements.empty()) return;
  // A prefix that the kept XML uses and nothing declares is declared here: the file is
  // namespace-well-formed whatever the records hold.
  for (const Namespace& ns : UndeclaredNamespaces(document)) {
    AppendAttribute(rss_attributes, "xmlns:" + ns.prefix, ns.uri);
  }
  NamespaceList declared = DeclarationsIn(rss_attributes);
  if (channel_record != nullptr) {
    for (auto& ns : DeclarationsIn(channel_record->extra.attributes)) declared.push_back(ns);
  }

  // Written piece by piece, so that saving a large feed never holds all of its text.
  constexpr size_t kPiece = 1 << 20;
  constexpr int kAhead = 8;
  std::string out;
  out.reserve(2 * kPiece);
  out += kDeclaration;
  out += document.Prolog();
  const std::string rss_name = prefix + "rss";
  OpenElement rss(out, 0, rss_name, rss_attributes);
  const auto write_channel = [&] {
    if (channel_record == nullptr) return;
    RecordWriter item_writer(out, ItemGroups(), kItemDepth, prefix, declared);
    const std::string item_name = prefix + "item";
    RecordWriter(out, ChannelGroups(), kChannelDepth, prefix, declared)
        .Write(prefix + "channel", *channel_record, [&] {
          const int count = items.RecordCount();
          for (int row = 0; row < count; ++row) {
            // Items in date order lie anywhere in memory: the ones a few rows ahead are
            // fetched while this one is written, each level once the one above is there. Too
            // many fetches at once stall the writing: only what it reads is fetched.
            if (row + kAhead < count) {
              const char* record =
                  reinterpret_cast<const char*>(&items.StoredRecordAt(row + kAhead));
              for (size_t line = 0; line < sizeof(Record); line += 64)
                __builtin_prefetch(record + line);
            }
            if (row + kAhead / 2 < count) {
              const Record& soon = items.StoredRecordAt(row + kAhead / 2);
              const char* values = reinterpret_cast<const char*>(soon.values.data());
              for (size_t line = 0; line < soon.values.size() * sizeof(Value); line += 64)
                __builtin_prefetch(values + line);
              __builtin_prefetch(soon.extra.layout.data());
              __builtin_prefetch(soon.extra.elements.data());
            }
            if (row + kAhead / 4 < count) {
              for (const Value& value : items.StoredRecordAt(row + kAhead / 4).values) {
                if (const auto* text = std::get_if<FieldText>(&value)) {
                  for (size_t at = 0; at < text->size() && at < 1024; at += 64)
                    __builtin_prefetch(text->data() + at);
                }
              }
            }
            item_writer.Write(item_name, items.RecordAt(row));
            if (out.size() >= kPiece) {
              sink(out);
              out.clear();
            }
          }
          return items.RecordCount() > 0;
        });
  };
  // The rss element's other content where it stood around the channel.
  bool channel_written = false;
  size_t kept_from = 0;
  for (const std::uint64_t entry : rss_extra.layout) {
    if (entry & ExtraXml::kMappedElement) {
      if (!channel_written) write_channel();
      channel_written = true;
    } else if (entry >= kept_from && entry <= rss_extra.elements.size()) {
      out.append(rss_extra.elements, kept_from, entry - kept_from);
      kept_from = entry;
    }
  }
  if (!channel_written) write_channel();
  out.append(rss_extra.elements, kept_from);
  rss.Close(channel_record != nullptr);
  out += document.Epilog();
  sink(out);
}

std::string GetRSSText(FeedDocument& document) {
  std::string text;
  WriteRSS(document, [&](std::string_view piece) { text += piece; });
  return text;
}

}  // namespace quillcast
