/*
 * Parses feed dates into UTC instants, writes them back in the usual GMT form, and converts
 * between repeated elements and comma lists. ParseRSSDate trims blanks and sends text to the W3C
 * reader or to RFC 822 reading. RFC 822 reading first tries ParseUsualRfc822's fixed-position
 * check and then falls back to a Scanner walk. Both readers end in MakeInstant, which checks
 * ranges and shifts by the zone offset. CommaListToTagList splits through SplitCommaList's quoting
 * rules, and RewriteSkipElement escapes or unescapes angle brackets inside the first occurrence of
 * one element.
 */
#include "feed/RSSUtils.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>

#include "common/Ascii.h"

namespace quillcast {
namespace {

using std::chrono::days;
using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

using ascii::EqualsIgnoringCase;

// ASCII-only tests that ignore the locale, unlike <cctype>; IsBlank covers the four whitespace
// bytes feeds put around dates.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A small cursor over the date text.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  bool AtEnd() const { return pos_ >= text_.size(); }
  // Returning '\0' at the end lets Accept, IsDigit and IsAlpha checks fail there without separate
  // bounds tests.
  char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }
  bool Accept(char c) {
    if (Peek() != c) return false;
    ++pos_;
    return true;
  }
  void SkipBlanks() {
    while (!AtEnd() && IsBlank(text_[pos_])) ++pos_;
  }
  // Reads between min and max digits; false when fewer than min are there.
  bool Digits(size_t min, size_t max, int& value, size_t* count = nullptr) {
    // The value is reset even on failure, and digits past max stay unread: "12345" with max 4
    // gives 1234 and leaves "5". The count reports digits read even when fewer than min.
    size_t n = 0;
    value = 0;
    while (n < max && IsDigit(Peek())) {
      value = value * 10 + (text_[pos_++] - '0');
      ++n;
    }
    if (count != nullptr) *count = n;
    return n >= min;
  }
  // Empty when the cursor is not on a letter, which the name lookups then reject.
  std::string_view Word() {
    const size_t start = pos_;
    while (IsAlpha(Peek())) ++pos_;
    return text_.substr(start, pos_ - start);
  }
  std::string_view Rest() const { return text_.substr(pos_); }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

// Month and day are left to year_month_day::ok, which rejects month 13 or February 30; second 60
// is refused. The offset is subtracted, so 10:00 at +02:00 becomes 08:00 UTC.
std::optional<DateTime> MakeInstant(int year, int month, int day, int hour, int minute, int second,
                                    int offset_minutes) {
  if (year < 1 || year > 9999 || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 ||
      second > 59) {
    return std::nullopt;
  }
  const std::chrono::year_month_day date{std::chrono::year(year),
                                         std::chrono::month(static_cast<unsigned>(month)),
                                         std::chrono::day(static_cast<unsigned>(day))};
  if (!date.ok()) return std::nullopt;
  return std::chrono::sys_days(date) + hours(hour) + minutes(minute) + seconds(second) -
         minutes(offset_minutes);
}

// Index 0 of kLong is blank so that the loop index equals the month number, as with MonthNames. 0
// means unknown, including an empty word.
int MonthFromName(std::string_view word) {
  static constexpr std::array<std::string_view, 13> kLong = {
      "",     "January", "February",  "March",   "April",    "May",     "June",
      "July", "August",  "September", "October", "November", "December"};
  for (int m = 1; m <= 12; ++m) {
    if (EqualsIgnoringCase(word, MonthNames[m]) || EqualsIgnoringCase(word, kLong[m])) return m;
  }
  return 0;
}

// Any of the seven names passes; the weekday is never checked against the date.
bool IsDayName(std::string_view word) {
  static constexpr std::array<std::string_view, 8> kLong = {
      "", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
  for (int d = 1; d <= 7; ++d) {
    if (EqualsIgnoringCase(word, DayNames[d]) || EqualsIgnoringCase(word, kLong[d])) return true;
  }
  return false;
}

// The zone's offset east of Greenwich in minutes; nothing for a zone it does not know.
std::optional<int> ZoneOffset(std::string_view zone) {
  // No zone is taken as UTC, as with a W3C date alone or an RFC 822 date ending after the time.
  if (zone.empty()) return 0;
  // "+0530" and "+05:30" both give 330, "-0800" gives -480; the hours are only checked for being
  // two digits.
  if (zone[0] == '+' || zone[0] == '-') {
    Scanner s(zone.substr(1));
    int hh = 0, mm = 0;
    if (!s.Digits(2, 2, hh)) return std::nullopt;
    s.Accept(':');
    if (!s.Digits(2, 2, mm) || !s.AtEnd() || mm > 59) return std::nullopt;
    const int offset = hh * 60 + mm;
    return zone[0] == '-' ? -offset : offset;
  }
  struct Named {
    std::string_view name;
    int hours;
  };
  // Whole-hour offsets; matching ignores case, so "z" and "gmt" are known too.
  static constexpr Named kZones[] = {{"GMT", 0},  {"UT", 0},   {"UTC", 0},  {"Z", 0},
                                     {"EST", -5}, {"EDT", -4}, {"CST", -6}, {"CDT", -5},
                                     {"MST", -7}, {"MDT", -6}, {"PST", -8}, {"PDT", -7}};
  for (const auto& z : kZones) {
    if (EqualsIgnoringCase(zone, z.name)) return z.hours * 60;
  }
  return std::nullopt;
}

// "Wed, 03 Jun 2020 10:25:00 GMT", the form nearly every feed writes its dates in, read at
// fixed places; nothing for any other text, which the general reading then takes.
// Three-letter names compared as numbers, the known ones worked out once.
constexpr unsigned NameCode(std::string_view name) {
  // Packs three bytes into 24 bits, "Jun" giving 0x4A756E; unlike MonthFromName the comparison
  // keeps case, so "wed" leaves the fast path.
  return static_cast<unsigned>(static_cast<unsigned char>(name[0])) << 16 |
         static_cast<unsigned>(static_cast<unsigned char>(name[1])) << 8 |
         static_cast<unsigned char>(name[2]);
}

template <size_t N>
constexpr std::array<unsigned, N> NameCodes(const std::array<std::string_view, N>& names) {
  std::array<unsigned, N> codes{};
  // Entry 0 stays 0 because index 0 is blank and NameCode would read past it.
  for (size_t n = 1; n < N; ++n) codes[n] = NameCode(names[n]);
  return codes;
}

// Worked out at compile time.
constexpr auto kDayCodes = NameCodes(DayNames);
constexpr auto kMonthCodes = NameCodes(MonthNames);

std::optional<DateTime> ParseUsualRfc822(std::string_view text) {
  // "Ddd, 00 Mmm 0000 00:00:00 GMT"
  constexpr size_t kSize = 29;
  constexpr std::pair<size_t, char> kMarks[] = {{3, ','},  {4, ' '},  {7, ' '},  {11, ' '},
                                                {16, ' '}, {19, ':'}, {22, ':'}, {25, ' '}};
  constexpr size_t kDigits[] = {5, 6, 12, 13, 14, 15, 17, 18, 20, 21, 23, 24};
  // Exact length and a "GMT" suffix, so one-digit days, other zones or missing seconds go to the
  // general reading.
  if (text.size() != kSize || !text.ends_with("GMT")) return std::nullopt;
  for (const auto& [at, mark] : kMarks) {
    if (text[at] != mark) return std::nullopt;
  }
  for (const size_t at : kDigits) {
    if (!IsDigit(text[at])) return std::nullopt;
  }
  const auto number = [&](size_t at, size_t digits) {
    int value = 0;
    for (size_t i = at; i < at + digits; ++i) value = value * 10 + (text[i] - '0');
    return value;
  };
  const unsigned day_name = NameCode(text.substr(0, 3));
  const unsigned month_name = NameCode(text.substr(8, 3));
  // Searching from begin()+1 skips the 0 code. A missing month gives the distance 13, rejected
  // below; "Jun" gives 6.
  const bool day_known =
      std::find(kDayCodes.begin() + 1, kDayCodes.end(), day_name) != kDayCodes.end();
  const int month = static_cast<int>(
      std::find(kMonthCodes.begin() + 1, kMonthCodes.end(), month_name) - kMonthCodes.begin());
  if (!day_known || month == static_cast<int>(kMonthCodes.size())) return std::nullopt;
  // Fixed places: day at 5, month name at 8, year at 12, hours at 17, minutes at 20, seconds at
  // 23.
  return MakeInstant(number(12, 4), month, number(5, 2), number(17, 2), number(20, 2),
                     number(23, 2), 0);
}

std::optional<DateTime> ParseRfc822(std::string_view text) {
  if (auto usual = ParseUsualRfc822(text)) return usual;
  Scanner s(text);
  // A leading day name and its comma are both optional.
  if (IsAlpha(s.Peek())) {
    if (!IsDayName(s.Word())) return std::nullopt;
    s.SkipBlanks();
    s.Accept(',');
    s.SkipBlanks();
  }
  int day = 0, year = 0, hour = 0, minute = 0, second = 0;
  size_t year_digits = 0;
  if (!s.Digits(1, 2, day)) return std::nullopt;
  s.SkipBlanks();
  const int month = MonthFromName(s.Word());
  if (month == 0) return std::nullopt;
  s.SkipBlanks();
  // Years have two or four digits; three digits are refused.
  if (!s.Digits(2, 4, year, &year_digits) || year_digits == 3) return std::nullopt;
  // Two-digit years pivot at 50: "49" gives 2049, "99" gives 1999.
  if (year_digits == 2) year += year < 50 ? 2000 : 1900;
  s.SkipBlanks();
  // The hour may have one digit; the seconds are optional.
  if (!s.Digits(1, 2, hour) || !s.Accept(':') || !s.Digits(2, 2, minute)) return std::nullopt;
  if (s.Accept(':') && !s.Digits(2, 2, second)) return std::nullopt;
  s.SkipBlanks();
  // Everything after the time must be a zone; any trailing text fails the whole date.
  const auto offset = ZoneOffset(s.Rest());
  if (!offset) return std::nullopt;
  return MakeInstant(year, month, day, hour, minute, second, *offset);
}

// 2004-01-05, 2004-01-05T13:45, 2004-01-05T13:45:07.25Z, 2004-01-05T13:45:07+02:00 ...
std::optional<DateTime> ParseW3C(std::string_view text) {
  Scanner s(text);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!s.Digits(4, 4, year) || !s.Accept('-') || !s.Digits(2, 2, month) || !s.Accept('-') ||
      !s.Digits(2, 2, day)) {
    return std::nullopt;
  }
  // A date alone is accepted and means midnight UTC.
  if (!s.AtEnd()) {
    if (!s.Accept('T') && !s.Accept('t') && !s.Accept(' ')) return std::nullopt;
    if (!s.Digits(2, 2, hour) || !s.Accept(':') || !s.Digits(2, 2, minute)) return std::nullopt;
    if (s.Accept(':')) {
      if (!s.Digits(2, 2, second)) return std::nullopt;
      if (s.Accept('.')) {
        // The fraction is read and dropped, so instants keep whole seconds.
        int fraction = 0;
        if (!s.Digits(1, 9, fraction)) return std::nullopt;
        while (IsDigit(s.Peek())) s.Digits(1, 9, fraction);
      }
    }
  }
  std::string_view zone = s.Rest();
  if (zone == "z") zone = "Z";
  const auto offset = ZoneOffset(zone);
  if (!offset) return std::nullopt;
  return MakeInstant(year, month, day, hour, minute, second, *offset);
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  if (text.find(from) == std::string::npos) return;
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  for (size_t hit; (hit = text.find(from, pos)) != std::string::npos; pos = hit + from.size()) {
    out.append(text, pos, hit - pos);
    out += to;
  }
  out.append(text, pos, std::string::npos);
  text.swap(out);
}

// Control bytes and space count as separators; NUL is outside the range since SplitCommaList cuts
// the text there first.
bool IsSeparatorByte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 1 && u <= 32;
}

}  // namespace

// Floored to whole seconds to match the precision of parsed dates.
DateTime Now() { return std::chrono::floor<seconds>(std::chrono::system_clock::now()); }

DateTime LocalToDateTime(const LocalDateTime& local) {
  std::tm tm{};
  tm.tm_year = local.year - 1900;
  tm.tm_mon = local.month - 1;
  tm.tm_mday = local.day;
  tm.tm_hour = local.hour;
  tm.tm_min = local.minute;
  tm.tm_sec = local.second;
  // -1 leaves daylight saving to mktime; out-of-range fields are normalized by mktime, day 32
  // rolling into the next month.
  tm.tm_isdst = -1;
  return DateTime(seconds(::mktime(&tm)));
}

LocalDateTime DateTimeToLocal(DateTime instant) {
  const std::time_t t = instant.time_since_epoch().count();
  std::tm tm{};
  ::localtime_r(&t, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::string DateTimeToRSSDate(DateTime instant) {
  const auto day_start = std::chrono::floor<days>(instant);
  const std::chrono::year_month_day date(day_start);
  const std::chrono::hh_mm_ss time(instant - day_start);
  // iso_encoding numbers Monday 1 to Sunday 7, matching the names' index from 1.
  const unsigned weekday = std::chrono::weekday(day_start).iso_encoding();
  char buffer[64];
  // Always the GMT shape ParseUsualRfc822 reads, such as "Wed, 03 Jun 2020 10:25:00 GMT".
  std::snprintf(buffer, sizeof buffer, "%.3s, %02u %.3s %04d %02d:%02d:%02d GMT",
                DayNames[weekday].data(), static_cast<unsigned>(date.day()),
                MonthNames[static_cast<unsigned>(date.month())].data(),
                static_cast<int>(date.year()), static_cast<int>(time.hours().count()),
                static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()));
  return buffer;
}

std::optional<DateTime> ParseRSSDate(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  // "2004-01-05" has digits at 0 and 3 and '-' at 4, so it goes to W3C; "Wed, ..." goes to RFC
  // 822.
  if (text.size() >= 5 && IsDigit(text[0]) && IsDigit(text[3]) && text[4] == '-') {
    return ParseW3C(text);
  }
  return ParseRfc822(text);
}

// Unreadable dates fall back to the current time, so this never fails.
DateTime RSSDateToDateTime(std::string_view text) { return ParseRSSDate(text).value_or(Now()); }

std::string TagListToCommaList(std::string_view text, std::string_view tag) {
  const std::string open = "<" + std::string(tag) + ">";
  const std::string close = "</" + std::string(tag) + ">";
  std::string result(text);
  // Joining close+open first is needed: "<a>x</a><a>y</a>" becomes "<a>x,y</a>" and then "x,y".
  // Stripping first would lose the separator. Values are not quoted, so a value holding a comma
  // splits in two when read back.
  ReplaceAll(result, close + open, ",");
  ReplaceAll(result, close, "");
  ReplaceAll(result, open, "");
  return result;
}

std::vector<std::string> SplitCommaList(std::string_view text) {
  // Text ends at a NUL, as it would in the list's own reader.
  text = text.substr(0, text.find('\0'));
  std::vector<std::string> values;
  const auto add = [&](std::string_view value) { values.emplace_back(value); };
  size_t p = 0;
  const auto skip_separators = [&] {
    while (p < text.size() && IsSeparatorByte(text[p])) ++p;
  };
  skip_separators();
  while (p < text.size()) {
    // Inside quotes "" gives one quote mark; an unclosed quote runs to the end of the text.
    if (text[p] == '"') {
      std::string value;
      ++p;
      while (p < text.size()) {
        if (text[p] == '"') {
          if (p + 1 < text.size() && text[p + 1] == '"') {
            value += '"';
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        value += text[p++];
      }
      add(value);
    } else {
      // Unquoted values end at a separator as well as at a comma, so "a b" gives "a" and "b", and
      // ",b" gives "" and "b".
      const size_t start = p;
      while (p < text.size() && !IsSeparatorByte(text[p]) && text[p] != ',') ++p;
      add(text.substr(start, p - start));
    }
    skip_separators();
    if (p < text.size() && text[p] == ',') {
      // Only a comma that is the very last byte adds an empty final value: "a," gives "a" and "",
      // while "a, " gives only "a".
      if (p + 1 == text.size()) add("");
      ++p;
      skip_separators();
    }
  }
  return values;
}

std::string CommaListToTagList(std::string_view text, std::string_view tag) {
  std::string result;
  for (const std::string& value : SplitCommaList(text)) {
    result += '<';
    result += tag;
    result += '>';
    // Values are written as split, without escaping.
    result += value;
    result += "</";
    result += tag;
    result += '>';
  }
  return result;
}

void RewriteSkipElement(std::string& text, std::string_view name, SkipRewrite direction) {
  const std::string open = "<" + std::string(name) + ">";
  const std::string close = "</" + std::string(name) + ">";
  // Only the first open tag and the first close tag are used.
  const size_t open_at = text.find(open);
  const size_t close_at = text.find(close);
  if (open_at == std::string::npos || close_at == std::string::npos) return;
  const size_t content_start = open_at + open.size();
  // A close tag before the open tag's end leaves the text unchanged.
  if (close_at < content_start) return;
  std::string content = text.substr(content_start, close_at - content_start);
  // Escaping turns a "<day>" inside the element into "&lt;day&gt;"; unescaping reverses only these
  // two entities, leaving others such as &amp; as they are.
  if (direction == SkipRewrite::kEscape) {
    ReplaceAll(content, "<", "&lt;");
    ReplaceAll(content, ">", "&gt;");
  } else {
    ReplaceAll(content, "&lt;", "<");
    ReplaceAll(content, "&gt;", ">");
  }
  text.replace(content_start, close_at - content_start, content);
}

}  // namespace quillcast
