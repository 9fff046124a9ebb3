/*
 * Writes XML as text with CR LF line breaks. Character data and attribute values are escaped
 * through per-byte replacement tables, which also turn characters XML 1.0 forbids into the
 * replacement character; ReplaceForbiddenCharacters repairs kept markup the same way, references
 * included. The scans for line breaks, escapes and forbidden characters read sixteen bytes at a
 * time with SSE2, and one byte at a time otherwise. AppendNode and AppendElement lay elements out
 * two spaces per level: an element goes on lines of its own only when it holds nodes and no text
 * but layout, and content nested deeper than a fixed limit goes to pugixml's raw printer. Small
 * scanners find the end of a start tag, a comment, a CDATA section or a processing instruction.
 */
#include "feed/XmlText.h"

#include <cstring>

#include "common/Utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillcast {
namespace {

// Hands pugixml's output on with CR LF line ends.
class CrLfWriter : public pugi::xml_writer {
 public:
  // Keeps a reference to `out`; the writer lives only for one print call.
  explicit CrLfWriter(std::string& out) : out_(out) {}
  void write(const void* data, size_t size) override {
    // pugixml hands its output on in chunks, and each chunk is converted as it arrives.
    AppendWithCrLf(out_, std::string_view(static_cast<const char*>(data), size));
  }

 private:
  std::string& out_;
};

}  // namespace

namespace {

// The position of the first CR or LF at or after `from`; sixteen bytes at a time where SSE2 is
// there.
size_t NextLineBreak(std::string_view text, size_t from) {
#if defined(__SSE2__)
  // A mask bit is set for each byte of the block that is CR or LF, and the lowest set bit gives
  // the first.
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
  while (from + 16 <= text.size()) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + from));
    const int mask =
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, cr), _mm_cmpeq_epi8(chunk, lf)));
    if (mask != 0) return from + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    from += 16;
  }
#endif
  while (from < text.size() && text[from] != '\r' && text[from] != '\n') ++from;
  return from;
}

}  // namespace

void AppendWithCrLf(std::string& out, std::string_view text) {
  size_t start = 0;
  // Every CR, LF or CR LF pair becomes one CR LF: "a\rb\nc\r\n" is written "a\r\nb\r\nc\r\n".
  for (size_t i = NextLineBreak(text, 0); i < text.size(); i = NextLineBreak(text, i + 1)) {
    const char c = text[i];
    out.append(text, start, i - start);
    out += "\r\n";
    // The LF of a CR LF pair is skipped, so the pair gives one break.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  out.append(text, start, text.size() - start);
}

namespace {

// What each character becomes in character data and in attribute values; null: itself.
struct Escapes {
  // Indexed by byte value; an empty view leaves the byte as it is.
  std::string_view replacement[256] = {};
  bool crlf_is_one_break = false;  // a CR LF pair is written as one line break
};

// The three UTF-8 bytes written in place of a forbidden character.
constexpr char kReplacementChar[] = "\xEF\xBF\xBD";

// Control characters other than tab and the line breaks are no characters of XML 1.0.
constexpr void ReplaceForbidden(Escapes& e) {
  for (int c = 0; c < 0x20; ++c) {
    // Tab, LF and CR are left to the tables built below.
    if (c != '\t' && c != '\n' && c != '\r') e.replacement[c] = kReplacementChar;
  }
}

constexpr Escapes MakeTextEscapes() {
  Escapes e;
  ReplaceForbidden(e);
  e.replacement[static_cast<unsigned char>('&')] = "&amp;";
  e.replacement[static_cast<unsigned char>('<')] = "&lt;";
  e.replacement[static_cast<unsigned char>('>')] = "&gt;";
  // A lone CR and a lone LF both become CR LF; with the flag below, a CR LF pair is one break, not
  // two.
  e.replacement[static_cast<unsigned char>('\r')] = "\r\n";
  e.replacement[static_cast<unsigned char>('\n')] = "\r\n";
  e.crlf_is_one_break = true;
  return e;
}

constexpr Escapes MakeAttributeEscapes() {
  Escapes e;
  ReplaceForbidden(e);
  e.replacement[static_cast<unsigned char>('&')] = "&amp;";
  e.replacement[static_cast<unsigned char>('<')] = "&lt;";
  e.replacement[static_cast<unsigned char>('>')] = "&gt;";
  e.replacement[static_cast<unsigned char>('"')] = "&quot;";
  // In attribute values, tab, LF and CR are written as references, since a reader would turn the
  // bare characters into spaces.
  e.replacement[static_cast<unsigned char>('\t')] = "&#9;";
  e.replacement[static_cast<unsigned char>('\n')] = "&#10;";
  e.replacement[static_cast<unsigned char>('\r')] = "&#13;";
  return e;
}

constexpr Escapes kTextEscapes = MakeTextEscapes();
constexpr Escapes kAttributeEscapes = MakeAttributeEscapes();

// 0xEF may begin U+FFFE or U+FFFF, which XML forbids too.
constexpr unsigned char kNoncharacterLead = 0xEF;

// Only the byte-at-a-time path uses it.
[[maybe_unused]] bool IsSpecial(const Escapes& escapes, unsigned char c) {
  return !escapes.replacement[c].empty() || c == kNoncharacterLead;
}

// Copies the text, replacing each character the escapes name by its escape; a CR LF pair is one
// line break in character data. The text is read sixteen bytes at a time where SSE2 is there,
// every character the scan finds in a block handled from the block's mask: markup that feeds
// escape ("&lt;p&gt;") has several in most blocks.
template <bool kAttribute>
void AppendEscaped(std::string& out, std::string_view text) {
  const Escapes& escapes = kAttribute ? kAttributeEscapes : kTextEscapes;
  size_t from = 0;  // the text before this is in `out`
  const auto take = [&](size_t at) {
    // The LF of a CR LF pair and the later bytes of a noncharacter were taken together with the
    // byte before them.
    if (at < from) return;  // taken with the character before it
    const auto c = static_cast<unsigned char>(text[at]);
    std::string_view replacement = escapes.replacement[c];
    size_t length = 1;
    if (c == kNoncharacterLead) {
      // Only 0xEF followed by BF BE or BF BF is replaced, as one three-byte unit. Any other 0xEF
      // sequence, or one cut off by the end, is copied.
      if (at + 2 >= text.size() || text[at + 1] != '\xBF' ||
          (text[at + 2] != '\xBE' && text[at + 2] != '\xBF')) {
        return;
      }
      replacement = kReplacementChar;
      length = 3;
    }
    // A byte that the scan flags but the table leaves alone, such as tab in text, stays in the run
    // to be copied.
    if (replacement.empty()) return;
    out.append(text.data() + from, at - from);
    out.append(replacement.data(), replacement.size());
    if (escapes.crlf_is_one_break && c == '\r' && at + 1 < text.size() && text[at + 1] == '\n')
      ++length;
    from = at + length;
  };
#if defined(__SSE2__)
  // Comparing max(byte, 0x1F) with 0x1F flags every byte up to 0x1F, tab and line breaks included;
  // `take` sorts them out by the table.
  const __m128i amp = _mm_set1_epi8('&'), lt = _mm_set1_epi8('<'), gt = _mm_set1_epi8('>'),
                quote = _mm_set1_epi8('"'), control = _mm_set1_epi8(0x1F),
                lead = _mm_set1_epi8(static_cast<char>(kNoncharacterLead));
  const auto hits = [&](const char* at) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    __m128i found = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(chunk, amp), _mm_cmpeq_epi8(chunk, lt)),
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, gt), _mm_cmpeq_epi8(chunk, lead)),
                     _mm_cmpeq_epi8(_mm_max_epu8(chunk, control), control)));
    // Only attribute values escape '"'.
    if (kAttribute) found = _mm_or_si128(found, _mm_cmpeq_epi8(chunk, quote));
    return static_cast<unsigned>(_mm_movemask_epi8(found));
  };
  size_t i = 0;
  for (; i + 16 <= text.size(); i += 16) {
    // Clearing the lowest set bit visits the flagged positions in order.
    for (unsigned mask = hits(text.data() + i); mask != 0; mask &= mask - 1) {
      take(i + static_cast<size_t>(__builtin_ctz(mask)));
    }
  }
  if (i < text.size()) {
    // The last few characters are looked at in a block of their own.
    char block[16];
    // The block is padded with 'a', which nothing flags, and the mask is also cut to the bytes
    // really there, e.g. 0x1F when five are left.
    std::memset(block, 'a', sizeof block);
    // `take` reads the real text, so its lookahead past a CR or 0xEF is bounded by the text's
    // size, not by the block.
    std::memcpy(block, text.data() + i, text.size() - i);
    unsigned mask = hits(block) & ((1u << (text.size() - i)) - 1);
    for (; mask != 0; mask &= mask - 1) take(i + static_cast<size_t>(__builtin_ctz(mask)));
  }
#else
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsSpecial(escapes, static_cast<unsigned char>(text[i]))) take(i);
  }
#endif
  // Copies the run after the last escape.
  out.append(text.data() + from, text.size() - from);
}

}  // namespace

void AppendEscapedText(std::string& out, std::string_view text) { AppendEscaped<false>(out, text); }

std::string DecodeReferences(std::string_view text) {
  // Only these five named references are decoded; any other, and any malformed one, stays as
  // written.
  static constexpr std::pair<std::string_view, char> kNamed[] = {
      {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
  std::string out;
  out.reserve(text.size());
  size_t start = 0;
  for (size_t amp = text.find('&'); amp != std::string_view::npos; amp = text.find('&', amp + 1)) {
    const size_t semicolon = text.find(';', amp);
    // With no ';' after an '&', the rest of the text is copied as it is.
    if (semicolon == std::string_view::npos) break;
    const std::string_view name = text.substr(amp + 1, semicolon - amp - 1);
    std::string decoded;
    for (const auto& [entity, c] : kNamed) {
      if (name == entity) decoded = c;
    }
    // "#x41" reads as hexadecimal 0x41. Only a lowercase 'x' marks hexadecimal, so "&#X41;" fails
    // on 'X' and stays.
    if (decoded.empty() && name.size() > 1 && name[0] == '#') {
      const bool hex = name[1] == 'x';
      const std::string_view digits = name.substr(hex ? 2 : 1);
      char32_t code = 0;
      // At most eight digits are allowed, so the value fits char32_t in either base.
      bool ok = !digits.empty() && digits.size() <= 8;
      for (char d : digits) {
        const int v = d >= '0' && d <= '9'          ? d - '0'
                      : hex && d >= 'a' && d <= 'f' ? d - 'a' + 10
                      : hex && d >= 'A' && d <= 'F' ? d - 'A' + 10
                                                    : -1;
        if (v < 0) ok = false;
        code = code * (hex ? 16 : 10) + static_cast<char32_t>(v < 0 ? 0 : v);
      }
      // Zero, surrogates and values above 0x10FFFF are not decoded.
      if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
        utf8::AppendCodePoint(decoded, code);
      }
    }
    if (decoded.empty()) continue;
    out.append(text, start, amp - start);
    out += decoded;
    start = semicolon + 1;
    // The next search starts after the ';' just consumed.
    amp = semicolon;
  }
  out.append(text, start, text.size() - start);
  return out;
}

void AppendEscapedAttribute(std::string& out, std::string_view value) {
  AppendEscaped<true>(out, value);
}

// Writes ` name="value"`, the form that ForEachAttribute and DeclarationsIn read back.
void AppendAttribute(std::string& out, std::string_view name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  AppendEscapedAttribute(out, value);
  out += '"';
}

namespace {

bool IsForbiddenCode(char32_t code) {
  // The characters XML 1.0 does not allow: most controls, surrogates, 0xFFFE, 0xFFFF and anything
  // above 0x10FFFF.
  return (code < 0x20 && code != '\t' && code != '\n' && code != '\r') ||
         (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE || code == 0xFFFF || code > 0x10FFFF;
}

// The length of a numeric character reference to a forbidden character at `at`, else 0.
size_t ForbiddenReference(std::string_view text, size_t at) {
  // substr is bounded, so a '&' at the end of the text reads as no reference.
  if (text.substr(at, 2) != "&#") return 0;
  const bool hex = text.substr(at + 2, 1) == "x";
  size_t i = at + (hex ? 3 : 2);
  char32_t code = 0;
  bool overflow = false;
  const size_t first = i;
  for (; i < text.size(); ++i) {
    const char d = text[i];
    const int v = d >= '0' && d <= '9'          ? d - '0'
                  : hex && d >= 'a' && d <= 'f' ? d - 'a' + 10
                  : hex && d >= 'A' && d <= 'F' ? d - 'A' + 10
                                                : -1;
    if (v < 0) break;
    // Once the value passes 0x10FFFF, further digits stop adding, so it cannot wrap around; the
    // flag alone marks the reference forbidden, as for "&#99999999999;".
    if (code > 0x10FFFF) overflow = true;
    if (!overflow) code = code * (hex ? 16 : 10) + static_cast<char32_t>(v);
  }
  // A reference needs at least one digit and a closing ';'. "&#1;" gives 4, its length, since code
  // 1 is forbidden; "&#65;" gives 0.
  if (i == first || i >= text.size() || text[i] != ';') return 0;
  return overflow || IsForbiddenCode(code) ? i + 1 - at : 0;
}

// The position of the first place at or after `from` that ReplaceForbiddenCharacters must
// look at: a control character other than tab and the line breaks, a 0xEF lead byte, "&#",
// "<!" or "<?"; sixteen bytes at a time where SSE2 is there.
size_t NextForbiddenCandidate(std::string_view text, size_t from) {
#if defined(__SSE2__)
  const __m128i amp = _mm_set1_epi8('&'), hash = _mm_set1_epi8('#'), lt = _mm_set1_epi8('<'),
                bang = _mm_set1_epi8('!'), question = _mm_set1_epi8('?'), tab = _mm_set1_epi8('\t'),
                lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'), control = _mm_set1_epi8(0x1F),
                lead = _mm_set1_epi8(static_cast<char>(kNoncharacterLead));
  // Seventeen bytes are needed because the second load reads one byte past the block.
  while (from + 17 <= text.size()) {
    const char* at = text.data() + from;
    const __m128i c0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i c1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
    const __m128i allowed_control = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(c0, tab), _mm_cmpeq_epi8(c0, lf)), _mm_cmpeq_epi8(c0, cr));
    const __m128i forbidden_control =
        _mm_andnot_si128(allowed_control, _mm_cmpeq_epi8(_mm_max_epu8(c0, control), control));
    // '&' counts only with '#' right after it, and '<' only with '!' or '?'.
    const __m128i reference = _mm_and_si128(_mm_cmpeq_epi8(c0, amp), _mm_cmpeq_epi8(c1, hash));
    const __m128i open =
        _mm_and_si128(_mm_cmpeq_epi8(c0, lt),
                      _mm_or_si128(_mm_cmpeq_epi8(c1, bang), _mm_cmpeq_epi8(c1, question)));
    const __m128i hits = _mm_or_si128(_mm_or_si128(forbidden_control, reference),
                                      _mm_or_si128(open, _mm_cmpeq_epi8(c0, lead)));
    const int mask = _mm_movemask_epi8(hits);
    if (mask != 0) return from + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    from += 16;
  }
#endif
  for (; from < text.size(); ++from) {
    const auto c = static_cast<unsigned char>(text[from]);
    const char next = from + 1 < text.size() ? text[from + 1] : '\0';
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == kNoncharacterLead ||
        (c == '&' && next == '#') || (c == '<' && (next == '!' || next == '?'))) {
      return from;
    }
  }
  return from;
}

}  // namespace

void ReplaceForbiddenCharacters(std::string& text) {
  // `out` is built only once something changes, so untouched text is never copied.
  std::string out;
  bool changed = false;
  size_t start = 0;
  // Copies the unchanged run before `at`, then `by`, and resumes after the `length` replaced
  // bytes.
  const auto replace = [&](size_t at, size_t length, std::string_view by) {
    if (!changed) out.reserve(text.size() + 16);
    changed = true;
    out.append(text, start, at - start);
    out += by;
    start = at + length;
  };
  const std::string_view view = text;
  // Only the places the scan finds can need a change: "&" starts a reference only with "#",
  // and the sections below all open with "<!" or "<?".
  for (size_t i = NextForbiddenCandidate(view, 0); i < view.size();
       i = NextForbiddenCandidate(view, i + 1)) {
    const auto c = static_cast<unsigned char>(view[i]);
    if (c < 0x20) {
      if (c != '\t' && c != '\n' && c != '\r') replace(i, 1, kReplacementChar);
    } else if (c == kNoncharacterLead) {
      if (view.substr(i, 3) == "\xEF\xBF\xBE" || view.substr(i, 3) == "\xEF\xBF\xBF") {
        replace(i, 3, kReplacementChar);
        // Skips the sequence's other two bytes.
        i += 2;
      }
    } else if (c == '&') {
      if (const size_t length = ForbiddenReference(view, i)) {
        // A reference is replaced by a reference to the replacement character, so the markup stays
        // text of the same kind.
        replace(i, length, "&#xFFFD;");
        // Moves to the ';' so that the next scan starts after the reference.
        i += length - 1;
      }
    } else if (c == '<') {
      // No references inside these; their forbidden characters themselves are still replaced.
      std::string_view close;
      // "<!DOCTYPE" and other "<!" openings match none of these and are passed over.
      if (view.substr(i, 4) == "<!--") {
        close = "-->";
      } else if (view.substr(i, 9) == "<![CDATA[") {
        close = "]]>";
      } else if (view.substr(i, 2) == "<?") {
        close = "?>";
      }
      if (close.empty()) continue;
      const size_t end = view.find(close, i + 2);
      // A section without its terminator runs to the end of the text.
      const size_t stop = end == std::string_view::npos ? view.size() : end;
      // In here only controls and noncharacters are replaced; "&#" stays as written.
      for (size_t j = i + 1; j < stop; ++j) {
        const auto d = static_cast<unsigned char>(view[j]);
        if (d < 0x20 && d != '\t' && d != '\n' && d != '\r') {
          replace(j, 1, kReplacementChar);
        } else if (d == kNoncharacterLead &&
                   (view.substr(j, 3) == "\xEF\xBF\xBE" || view.substr(j, 3) == "\xEF\xBF\xBF")) {
          replace(j, 3, kReplacementChar);
          j += 2;
        }
      }
      // Leaves `i` on the last character of the terminator, so the scan goes on after it: for
      // "<!--a-->" at 0, the terminator is at 5 and `i` becomes 7.
      i = stop == view.size() ? stop : stop + close.size() - 1;
    }
  }
  // Text with nothing replaced is left as it is.
  if (!changed) return;
  out.append(text, start, text.size() - start);
  text = std::move(out);
}

size_t PastTerminator(std::string_view text, size_t from, std::string_view terminator) {
  const size_t found = text.find(terminator, from);
  // Returns npos when the terminator is missing, else the position just past it.
  return found == std::string_view::npos ? found : found + terminator.size();
}

size_t PastCommentCdataOrPi(std::string_view text, size_t lt) {
  const std::string_view rest = text.substr(lt);
  if (rest.starts_with("<!--")) return PastTerminator(text, lt + 4, "-->");
  if (rest.starts_with("<![CDATA[")) return PastTerminator(text, lt + 9, "]]>");
  if (rest.starts_with("<?")) return PastTerminator(text, lt + 2, "?>");
  // Returns `lt` itself when none of these starts there, e.g. for "<a>" or "<!DOCTYPE", so callers
  // can tell by comparing. For "<!--x-->" at 0 it gives 8.
  return lt;
}

size_t StartTagEnd(std::string_view text, size_t from, bool strict) {
  // A '>' inside a single- or double-quoted value does not end the tag.
  char quote = 0;
  for (; from < text.size(); ++from) {
    const char c = text[from];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '>') {
      return from;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (strict && c == '<') {
      return std::string_view::npos;
    }
  }
  // An open quote, or no '>' at all, also gives npos.
  return std::string_view::npos;
}

// Two spaces per level: depth 3 gives six spaces.
void AppendIndent(std::string& out, int depth) { out.append(static_cast<size_t>(depth) * 2, ' '); }

namespace {

// Deeper content goes on one line: indenting it line by line would grow with the square of
// its depth.
constexpr int kMaxIndentedDepth = 16;

}  // namespace

bool NestsDeeperThan(pugi::xml_node element, int limit) {
  // Counts every kind of node as a level and stops as soon as the limit is passed.
  int depth = 0;
  pugi::xml_node node = element;
  while (node) {
    if (node.first_child()) {
      node = node.first_child();
      if (++depth > limit) return true;
      continue;
    }
    // Text held in the element itself stands a level below it, as a text node would.
    if (HasEmbeddedText(node) && depth + 1 > limit) return true;
    // Climbs until it reaches `element` or a node below it that has a next sibling.
    while (node != element && !node.next_sibling()) {
      node = node.parent();
      --depth;
    }
    if (node == element) break;
    node = node.next_sibling();
  }
  return false;
}

namespace {

// Blank text with a line break: the layout between elements, which indentation replaces.
bool IsLayoutText(const char* text) {
  // Empty text, or spaces without a line break, is not layout and is kept.
  bool line_break = false;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c == '\n' || *c == '\r') {
      line_break = true;
    } else if (*c != ' ' && *c != '\t') {
      return false;
    }
  }
  return line_break;
}

bool IsLayout(pugi::xml_node node) {
  return node.type() == pugi::node_pcdata && IsLayoutText(node.value());
}

// True when the element's children go on lines of their own: it holds nodes other than text,
// and no text but layout.
bool IsIndentable(pugi::xml_node element) {
  // Text held in the element that is not layout keeps the element on one line.
  if (HasEmbeddedText(element) && !IsLayoutText(element.value())) return false;
  bool nodes = false;
  for (auto child = element.first_child(); child; child = child.next_sibling()) {
    const auto type = child.type();
    // CDATA or real text among the children would change if line breaks and indents were added.
    if (type == pugi::node_cdata || (type == pugi::node_pcdata && !IsLayout(child))) return false;
    if (type != pugi::node_pcdata) nodes = true;
  }
  // An element with only layout text, or with no children at all, is written on one line.
  return nodes;
}

// The tag is left open: callers add '>' or " />".
void AppendStartTag(std::string& out, pugi::xml_node element) {
  out += '<';
  out += element.name();
  for (auto attribute = element.first_attribute(); attribute;
       attribute = attribute.next_attribute()) {
    AppendAttribute(out, attribute.name(), attribute.value());
  }
}

void AppendIndented(std::string& out, pugi::xml_node node, int depth) {
  AppendIndent(out, depth);
  // Anything not indentable is written raw on one line.
  if (node.type() != pugi::node_element || !IsIndentable(node)) {
    AppendRaw(out, node);
    out += "\r\n";
    return;
  }
  AppendStartTag(out, node);
  out += ">\r\n";
  for (auto child = node.first_child(); child; child = child.next_sibling()) {
    // Layout text is dropped, and the indentation written here takes its place. AppendIndented
    // runs only after AppendElement's depth test, so kMaxIndentedDepth bounds this recursion.
    if (child.type() != pugi::node_pcdata) AppendIndented(out, child, depth + 1);
  }
  AppendIndent(out, depth);
  out += "</";
  out += node.name();
  out += ">\r\n";
}

}  // namespace

void AppendRaw(std::string& out, pugi::xml_node node) {
  switch (node.type()) {
    case pugi::node_element:
      AppendStartTag(out, node);
      // With no children and no text, the element is written as an empty-element tag.
      if (!node.first_child() && !HasEmbeddedText(node)) {
        out += " />";
        return;
      }
      out += '>';
      // Text held in the element itself goes before its children.
      AppendEscapedText(out, EmbeddedText(node));
      for (auto child = node.first_child(); child; child = child.next_sibling()) {
        AppendRaw(out, child);
      }
      out += "</";
      out += node.name();
      out += '>';
      return;
    case pugi::node_pcdata:
      AppendEscapedText(out, node.value());
      return;
    case pugi::node_cdata: {
      // "]]>" cannot stand in a section: it is split over two.
      std::string_view value = node.value();
      out += "<![CDATA[";
      // "a]]>b" is written "<![CDATA[a]]]]><![CDATA[>b]]>": the "]]" ends one section's content
      // and the '>' starts the next.
      for (size_t end = value.find("]]>"); end != std::string_view::npos; end = value.find("]]>")) {
        AppendWithCrLf(out, value.substr(0, end + 2));
        out += "]]><![CDATA[";
        value.remove_prefix(end + 2);
      }
      AppendWithCrLf(out, value);
      out += "]]>";
      return;
    }
    case pugi::node_comment:
      out += "<!--";
      AppendWithCrLf(out, node.value());
      out += "-->";
      return;
    case pugi::node_pi:
      out += "<?";
      out += node.name();
      // The space before the data is written only when there is data.
      if (node.value()[0] != '\0') {
        out += ' ';
        AppendWithCrLf(out, node.value());
      }
      out += "?>";
      return;
    case pugi::node_doctype:
      out += "<!DOCTYPE ";
      AppendWithCrLf(out, node.value());
      out += '>';
      return;
    // Other node types write nothing.
    default:
      return;
  }
}

void AppendElement(std::string& out, pugi::xml_node element, int depth) {
  // Content nested more deeply is printed by pugixml on one line, unindented inside, with its line
  // breaks turned into CR LF by the writer.
  if (NestsDeeperThan(element, kMaxIndentedDepth)) {
    CrLfWriter writer(out);
    AppendIndent(out, depth);
    element.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
    out += "\r\n";
    return;
  }
  AppendIndented(out, element, depth);
}

void AppendNode(std::string& out, pugi::xml_node node, int depth) {
  if (node.type() == pugi::node_element) {
    AppendElement(out, node, depth);
    return;
  }
  // Nodes other than elements go on a line of their own at `depth`.
  AppendIndent(out, depth);
  AppendRaw(out, node);
  out += "\r\n";
}

}  // namespace quillcast
