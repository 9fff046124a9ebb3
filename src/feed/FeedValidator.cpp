/*
 * Checks a feed document against RSS 2.0 and podcast-directory rules and reports each breach as a
 * Finding, whose severity and explanation come from the rule named. A Checker examines one record
 * at a time, the channel first, because the channel fills the namespace scope that item prefixes
 * are resolved against; it reads both the record's field values and its kept XML elements, parsed
 * with pugixml. FeedValidator observes the document's channel and item tables, keeping one state
 * per item plus counts of shared GUIDs and enclosure addresses, so an edit re-checks only the rows
 * it touches. ValidateDocument runs the same checks once without observing, and ValidateFeedText
 * also gives each finding the line of the element it names.
 */
#include "feed/FeedValidator.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <deque>
#include <optional>
#include <pugixml.hpp>
#include <set>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/Ascii.h"
#include "common/Error.h"
#include "common/Utf8.h"
#include "feed/FeedValidatorRules.h"
#include "feed/PodcastCategories.h"
#include "feed/RSSMapping.h"
#include "feed/RSSReader.h"
#include "feed/TextEncoding.h"
#include "feed/XmlText.h"

namespace quillcast {

// Gives the lower-case name of a severity; the empty string after the switch is returned only for
// a value outside the three enumerators.
const char* SeverityName(Severity severity) {
  switch (severity) {
    case Severity::kError:
      return "error";
    case Severity::kWarning:
      return "warning";
    case Severity::kInformation:
      return "information";
  }
  return "";
}

namespace {

using namespace std::string_view_literals;

// ---------------------------------------------------------------------------------------------
// Values

std::string_view Trim(std::string_view text) {
  // Only the four XML white-space characters count as blank here, so other control characters stay
  // in the trimmed text.
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// Compares the two texts byte by byte under ascii::Lower, after a size check, so "GMT" equals
// "gmt" but bytes above ASCII must match exactly.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ascii::Lower(x) == ascii::Lower(y);
         });
}

// The prefix is compared against the text's first prefix.size() bytes only, after checking the
// text is long enough.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// Only ASCII digits and letters count; locale settings play no part.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Empty text is not all digits, so every number rule that uses this rejects an empty value.
bool IsAllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), IsDigit);
}

// An absolute http or https address with a host and no blanks.
bool IsWebUrl(std::string_view url) {
  // The scheme is matched without regard to case. What follows it must be non-empty and must not
  // start with '/', '?' or '#', so a scheme with no host fails; blanks are then looked for across
  // the whole address.
  std::string_view rest;
  if (StartsWithNoCase(url, "http://")) {
    rest = url.substr(7);
  } else if (StartsWithNoCase(url, "https://")) {
    rest = url.substr(8);
  } else {
    return false;
  }
  if (rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#') {
    return false;
  }
  return std::none_of(url.begin(), url.end(),
                      [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

bool IsEmailAddress(std::string_view text) {
  const auto at = text.find('@');
  if (at == std::string_view::npos || at == 0 || text.find('@', at + 1) != std::string_view::npos)
    return false;
  const auto local = text.substr(0, at);
  const auto domain = text.substr(at + 1);
  const auto bad_local = [](char c) {
    return c <= ' ' || c == '(' || c == ')' || c == '<' || c == '>' || c == ',' || c == ';' ||
           c == ':' || c == '"' || c == '[' || c == ']';
  };
  if (std::any_of(local.begin(), local.end(), bad_local)) return false;
  const auto dot = domain.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 2 > domain.size()) return false;
  return std::all_of(domain.begin(), domain.end(), [](char c) {
    return IsAlpha(c) || IsDigit(c) || c == '.' || c == '-' || static_cast<unsigned char>(c) > 127;
  });
}

// kGood is "address (Name)"; kNoName means an address is found but not in that form; kNoAddress
// means none is found.
enum class EmailForm { kGood, kNoName, kNoAddress };

// RSS wants "address (Name)".
EmailForm CheckEmail(std::string_view text) {
  text = Trim(text);
  const auto space = text.find_first_of(" \t(");
  const auto address = text.substr(0, space);
  if (IsEmailAddress(address)) {
    if (space == std::string_view::npos) return EmailForm::kNoName;
    const auto rest = Trim(text.substr(space));
    if (rest.size() > 2 && rest.front() == '(' && rest.back() == ')' &&
        !Trim(rest.substr(1, rest.size() - 2)).empty()) {
      return EmailForm::kGood;
    }
    return EmailForm::kNoName;
  }
  // Some other layout ("Name <address>"): the address is there, the form is not.
  for (size_t i = 0; i < text.size();) {
    const auto end = text.find_first_of(" \t<>()", i);
    const auto word = text.substr(i, end == std::string_view::npos ? text.npos : end - i);
    if (IsEmailAddress(word)) return EmailForm::kNoName;
    if (end == std::string_view::npos) break;
    i = end + 1;
  }
  return EmailForm::kNoAddress;
}

// An unparsed date stays invalid. weekday_matches is false only when a named weekday disagrees
// with the date. instant is in UTC, with the zone offset already taken out.
struct DateCheck {
  bool valid = false;
  bool weekday_matches = true;
  DateTime instant{};
};

// RFC 822 date-time, with the two- or four-digit year RSS allows; names without regard to case.
DateCheck CheckRfc822(std::string_view text) {
  // Parses, in order: an optional weekday with its comma, the day, the month name, the year, the
  // hour and minute with optional seconds, and a zone that must be all the remaining text. Every
  // failure returns the default, invalid result.
  static constexpr std::array<std::string_view, 7> kDays = {"Sun", "Mon", "Tue", "Wed",
                                                            "Thu", "Fri", "Sat"};
  static constexpr std::array<std::string_view, 12> kMonths = {
      "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  DateCheck result;
  std::string_view s = Trim(text);
  // Returns how many blanks it skipped, so callers can insist that at least one separates two
  // fields.
  const auto skip_blanks = [&s] {
    size_t n = 0;
    while (n < s.size() && (s[n] == ' ' || s[n] == '\t')) ++n;
    s.remove_prefix(n);
    return n;
  };
  // Reads between min and max digits and fails when a further digit follows. With max 2, "123" is
  // therefore rejected rather than read as 12 followed by "3".
  const auto digits = [&s](size_t min, size_t max, int& value) {
    size_t n = 0;
    value = 0;
    while (n < s.size() && n < max && IsDigit(s[n])) value = value * 10 + (s[n++] - '0');
    if (n < min || (n < s.size() && IsDigit(s[n]))) return false;
    s.remove_prefix(n);
    return true;
  };
  // A weekday is looked for only when the text starts with a letter and is long enough for a name
  // and a comma; a date may start straight at its day number.
  int weekday = -1;
  if (s.size() >= 4 && IsAlpha(s[0])) {
    for (size_t i = 0; i < kDays.size(); ++i) {
      if (EqualsNoCase(s.substr(0, 3), kDays[i])) weekday = static_cast<int>(i);
    }
    if (weekday < 0 || s[3] != ',') return result;
    s.remove_prefix(4);
    skip_blanks();
  }
  int day = 0, year = 0, hour = 0, minute = 0, second = 0, month = 0;
  if (!digits(1, 2, day) || skip_blanks() == 0 || s.size() < 3) return result;
  for (size_t i = 0; i < kMonths.size(); ++i) {
    if (EqualsNoCase(s.substr(0, 3), kMonths[i])) month = static_cast<int>(i) + 1;
  }
  if (month == 0) return result;
  s.remove_prefix(3);
  if (skip_blanks() == 0) return result;
  const size_t before_year = s.size();
  // The digit count tells the year's form. Three digits are rejected, and two digits below 70 mean
  // 20xx, otherwise 19xx: "03" becomes 2003 and "99" becomes 1999.
  if (!digits(2, 4, year) || before_year - s.size() == 3) return result;
  if (before_year - s.size() == 2) year += year < 70 ? 2000 : 1900;
  if (skip_blanks() == 0 || !digits(2, 2, hour) || s.empty() || s[0] != ':') return result;
  s.remove_prefix(1);
  if (!digits(2, 2, minute)) return result;
  if (!s.empty() && s[0] == ':') {
    s.remove_prefix(1);
    if (!digits(2, 2, second)) return result;
  }
  if (skip_blanks() == 0) return result;
  // Zone names are compared with the whole remaining text, so anything after the zone makes the
  // date invalid.
  int offset_minutes = 0;
  static constexpr std::array<std::pair<std::string_view, int>, 10> kZones = {{{"UT", 0},
                                                                               {"GMT", 0},
                                                                               {"EST", -300},
                                                                               {"EDT", -240},
                                                                               {"CST", -360},
                                                                               {"CDT", -300},
                                                                               {"MST", -420},
                                                                               {"MDT", -360},
                                                                               {"PST", -480},
                                                                               {"PDT", -420}}};
  bool zone = false;
  for (const auto& [name, offset] : kZones) {
    if (EqualsNoCase(s, name)) {
      offset_minutes = offset;
      zone = true;
    }
  }
  // A single letter other than 'j' is accepted as a military zone; it leaves the offset at 0.
  if (!zone && s.size() == 1 && IsAlpha(s[0]) && ascii::Lower(s[0]) != 'j') zone = true;
  // A numeric zone: "-0500" gives hh 5 and mm 0, an offset of -300 minutes. The hours are not
  // bounded; minutes above 59 make the date invalid.
  if (!zone && s.size() == 5 && (s[0] == '+' || s[0] == '-') && IsAllDigits(s.substr(1))) {
    const int hh = (s[1] - '0') * 10 + (s[2] - '0');
    const int mm = (s[3] - '0') * 10 + (s[4] - '0');
    if (mm > 59) return result;
    offset_minutes = (s[0] == '-' ? -1 : 1) * (hh * 60 + mm);
    zone = true;
  }
  // A second of 60 is allowed so that a leap second passes. date.ok() below rejects days a month
  // lacks, such as 31 Feb.
  if (!zone || hour > 23 || minute > 59 || second > 60) return result;
  const std::chrono::year_month_day date{std::chrono::year(year),
                                         std::chrono::month(static_cast<unsigned>(month)),
                                         std::chrono::day(static_cast<unsigned>(day))};
  if (!date.ok()) return result;
  const std::chrono::sys_days days(date);
  result.valid = true;
  // c_encoding counts Sunday as 0, the same index kDays uses.
  result.weekday_matches =
      weekday < 0 || std::chrono::weekday(days).c_encoding() == static_cast<unsigned>(weekday);
  // The offset is subtracted to reach UTC: 10:00 with -0500 adds 300 minutes and gives 15:00 UTC.
  result.instant = std::chrono::time_point_cast<std::chrono::seconds>(days) +
                   std::chrono::hours(hour) + std::chrono::minutes(minute - offset_minutes) +
                   std::chrono::seconds(second);
  return result;
}

// A language tag: a primary language of two or three letters (or "i"/"x" with subtags), then
// subtags of one to eight letters or digits, joined by "-".
bool IsLanguageTag(std::string_view tag) {
  // Walks the subtags between hyphens. index counts them, and private_use marks a one-letter
  // primary subtag.
  size_t start = 0;
  int index = 0;
  bool private_use = false;
  // The loop runs while start <= size so that empty text, or a trailing '-', yields an empty
  // subtag and is rejected.
  while (start <= tag.size()) {
    const auto end = std::min(tag.find('-', start), tag.size());
    const auto subtag = tag.substr(start, end - start);
    if (subtag.empty() || subtag.size() > 8) return false;
    if (index == 0) {
      if (!std::all_of(subtag.begin(), subtag.end(), IsAlpha)) return false;
      private_use = subtag.size() == 1;
      if (private_use && !EqualsNoCase(subtag, "x") && !EqualsNoCase(subtag, "i")) return false;
      if (!private_use && subtag.size() > 3) return false;
    } else if (!std::all_of(subtag.begin(), subtag.end(),
                            [](char c) { return IsAlpha(c) || IsDigit(c); })) {
      return false;
    }
    ++index;
    start = end + 1;
  }
  // "en-US" passes and "english" fails on length. "x-klingon" passes, but "x" alone fails because
  // a one-letter primary needs at least one more subtag.
  return !private_use || index > 1;
}

// Markup in text that is shown as it is: a start or end tag.
bool HoldsMarkup(std::string_view text) {
  // A '<' counts as markup only when a letter, '/' or '!' follows it and a '>' comes somewhere
  // after it: "<b>x" holds markup, while "a < b" and "1<2>" do not.
  for (size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
    if (at + 1 < text.size() &&
        (IsAlpha(text[at + 1]) || text[at + 1] == '/' || text[at + 1] == '!') &&
        text.find('>', at) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

// Checks only the 8-4-4-4-12 layout of hexadecimal digits in either case, with hyphens at 8, 13,
// 18 and 23; version bits are not checked.
bool IsUuid(std::string_view text) {
  if (text.size() != 36) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!IsDigit(c) && !((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return true;
}

// itunes:duration: seconds, or [[H]H:]MM:SS / M:SS.
bool IsDuration(std::string_view text) {
  // A bare number of seconds of any length passes first; otherwise the text must be two or three
  // colon-separated parts.
  if (IsAllDigits(text)) return true;
  int parts = 0;
  size_t start = 0;
  while (true) {
    const auto end = std::min(text.find(':', start), text.size());
    const auto part = text.substr(start, end - start);
    // The first part may have one to three digits, so "90:00" and "120:00:00" pass.
    if (!IsAllDigits(part) || part.size() > (parts == 0 ? 3 : 2)) return false;
    // Each later part must be exactly two digits starting 0 to 5, so "1:5" and "1:60" fail while
    // "1:05:09" passes.
    if (parts > 0 && (part.size() != 2 || (part[0] - '0') > 5)) return false;
    ++parts;
    if (end == text.size()) break;
    start = end + 1;
  }
  return parts == 2 || parts == 3;
}

// Digits that are not all zeros, at most nine of them so that the number fits an int: "007"
// passes, "0" does not.
bool IsPositiveNumber(std::string_view text) {
  return IsAllDigits(text) && text.find_first_not_of('0') != std::string_view::npos &&
         text.size() <= 9;
}

// itunes:explicit is "true" or "false"; "yes", "no" and "clean" are the old forms of them.
// Gives the rule and message of a finding, or no rule for a value that is right.
std::pair<std::string_view, std::string> CheckExplicit(std::string_view value) {
  // An empty rule in the returned pair means the value is right; the names are matched without
  // regard to case.
  if (EqualsNoCase(value, "true") || EqualsNoCase(value, "false")) return {};
  const char* stands_for = EqualsNoCase(value, "yes")                                  ? "true"
                           : EqualsNoCase(value, "no") || EqualsNoCase(value, "clean") ? "false"
                                                                                       : nullptr;
  if (stands_for != nullptr) {
    return {"podcast-explicit-legacy",
            Format("The explicit flag \"%s\" is the old form of \"%s\".", {value, stands_for})};
  }
  return {"podcast-explicit",
          Format("The explicit flag \"%s\" is neither \"true\" nor \"false\".", {value})};
}

// DataSet's own text form of a value, used wherever a value that is not text must be shown or
// compared as text.
std::string ValueText(const Value& value) { return DataSet::ValueToText(value); }
// The value as text: a text value as it stands, any other written into `scratch`.
std::string_view TextOf(const Value& value, std::string& scratch) {
  // A text value is viewed where it stands. Any other value is written into scratch, so the view
  // lasts only until scratch is next written.
  if (const auto* text = std::get_if<FieldText>(&value)) return *text;
  scratch = ValueText(value);
  return scratch;
}
// Blank means null, or text that is only white space; a number or flag that is present is never
// blank.
bool IsNull(const Value& value) { return std::holds_alternative<std::monostate>(value); }
bool IsBlank(const Value& value) {
  return IsNull(value) ||
         (std::holds_alternative<FieldText>(value) && Trim(std::get<FieldText>(value)).empty());
}

// ---------------------------------------------------------------------------------------------
// Namespaces

enum class Ns { kNone, kItunes, kPodcast, kAtom, kOther };

// Prefix is the customary prefix; ns says which of the specially checked namespaces this is.
struct KnownNamespace {
  std::string_view prefix;
  Ns ns;
  std::array<std::string_view, 2> uris;  // the first is the one to use
};

// Only itunes, podcast and atom get their own Ns value; the rest are known only so that a mistyped
// address of theirs is still reported.
constexpr std::array<KnownNamespace, 12> kKnownNamespaces = {{
    {"itunes", Ns::kItunes, {"http://www.itunes.com/dtds/podcast-1.0.dtd", ""}},
    {"podcast",
     Ns::kPodcast,
     {"https://podcastindex.org/namespace/1.0",
      "https://github.com/Podcastindex-org/podcast-namespace/blob/main/docs/1.0.md"}},
    {"atom", Ns::kAtom, {"http://www.w3.org/2005/Atom", ""}},
    {"content", Ns::kOther, {"http://purl.org/rss/1.0/modules/content/", ""}},
    {"dc", Ns::kOther, {"http://purl.org/dc/elements/1.1/", ""}},
    {"dcterms", Ns::kOther, {"http://purl.org/dc/terms/", ""}},
    {"media", Ns::kOther, {"http://search.yahoo.com/mrss/", ""}},
    {"googleplay", Ns::kOther, {"http://www.google.com/schemas/play-podcasts/1.0", ""}},
    {"sy", Ns::kOther, {"http://purl.org/rss/1.0/modules/syndication/", ""}},
    {"slash", Ns::kOther, {"http://purl.org/rss/1.0/modules/slash/", ""}},
    {"wfw", Ns::kOther, {"http://wellformedweb.org/CommentAPI/", ""}},
    {"georss", Ns::kOther, {"http://www.georss.org/georss", ""}},
}};

// The address without scheme, letter case and trailing "/" or "#": two addresses that differ
// only there are one namespace mistyped.
std::string LooseUri(std::string_view uri) {
  uri = Trim(uri);
  for (auto scheme : {"http://"sv, "https://"sv}) {
    if (StartsWithNoCase(uri, scheme)) uri.remove_prefix(scheme.size());
  }
  if (StartsWithNoCase(uri, "www.")) uri.remove_prefix(4);
  while (!uri.empty() && (uri.back() == '/' || uri.back() == '#')) uri.remove_suffix(1);
  std::string loose(uri);
  for (char& c : loose) c = ascii::Lower(c);
  return loose;
}

// The known namespace a URI names exactly, or mistypes.
const KnownNamespace* KnownByUri(std::string_view uri, bool& exact) {
  // An exact match in any entry wins before any loose match, so an address that is exact for one
  // namespace is never taken as a misspelling of another.
  for (const auto& known : kKnownNamespaces) {
    for (auto candidate : known.uris) {
      if (candidate.empty()) continue;
      if (candidate == uri) {
        exact = true;
        return &known;
      }
    }
  }
  // exact is written only when something is found; with nullptr it keeps whatever the caller set.
  const std::string loose = LooseUri(uri);
  for (const auto& known : kKnownNamespaces) {
    for (auto candidate : known.uris) {
      if (!candidate.empty() && LooseUri(candidate) == loose) {
        exact = false;
        return &known;
      }
    }
  }
  return nullptr;
}

// One xmlns attribute of an element, in the order it was written.
struct Declaration {
  std::string prefix;  // empty for the default namespace
  std::string uri;
};

// ` name="value"` text as a list of attributes.
// Kept attribute text, ` name="value"` one after the other as the reader wrote it.
std::vector<std::pair<std::string, std::string>> ParseAttributes(const std::string& text) {
  // Stops at the first piece that does not read as name="value" or name='value', so a malformed
  // attribute hides those after it. Names are trimmed, and values have their references decoded.
  std::vector<std::pair<std::string, std::string>> result;
  size_t at = 0;
  while (true) {
    const size_t name_start = text.find_first_not_of(" \t\r\n", at);
    if (name_start == std::string::npos) break;
    const size_t equals = text.find('=', name_start);
    // A value must start right after the '='; one that starts after a blank ends the list here.
    if (equals == std::string::npos || equals + 1 >= text.size()) break;
    const char quote = text[equals + 1];
    if (quote != '"' && quote != '\'') break;
    const size_t value_end = text.find(quote, equals + 2);
    if (value_end == std::string::npos) break;
    result.emplace_back(
        std::string(Trim(std::string_view(text).substr(name_start, equals - name_start))),
        DecodeReferences(std::string_view(text).substr(equals + 2, value_end - equals - 2)));
    at = value_end + 1;
  }
  return result;
}

std::vector<Declaration> DeclarationsIn(const std::string& attributes) {
  std::vector<Declaration> result;
  // The cheap search skips parsing for the many elements that declare nothing.
  if (attributes.find("xmlns") == std::string::npos) return result;
  // "xmlns" declares the default namespace and "xmlns:p" declares p; every other attribute is
  // ignored.
  for (auto& [name, value] : ParseAttributes(attributes)) {
    if (name == "xmlns") {
      result.push_back({"", value});
    } else if (name.rfind("xmlns:", 0) == 0) {
      result.push_back({name.substr(6), value});
    }
  }
  return result;
}

// A name without a colon has an empty prefix and is its own local name.
std::string_view PrefixOf(std::string_view name) {
  const auto colon = name.find(':');
  return colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
}
std::string_view LocalOf(std::string_view name) {
  const auto colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// RSS 2.0's own elements.
constexpr std::array<std::string_view, 20> kChannelElements = {
    "title",          "link",      "description", "language",      "copyright",
    "managingEditor", "webMaster", "pubDate",     "lastBuildDate", "category",
    "generator",      "docs",      "cloud",       "ttl",           "image",
    "rating",         "textInput", "skipHours",   "skipDays",      "item"};
// "item" is listed as a channel element and "category" as both, so kept elements of these names
// are not flagged as unknown.
constexpr std::array<std::string_view, 10> kItemElements = {
    "title",    "link",      "description", "author",  "category",
    "comments", "enclosure", "guid",        "pubDate", "source"};

// A linear search, adequate for lists of ten or twenty names.
bool Contains(std::span<const std::string_view> list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The state of one record: its findings and what the rules spanning items need from it.

struct FeedValidator::RecordState {
  std::vector<Finding> findings;          // always listed
  std::vector<Finding> podcast_findings;  // listed when the feed is a podcast
  bool podcast = false;                   // has an enclosure or an itunes element
  // Trimmed; once counted, the text is the key of the validator's counts.
  std::string_view guid;
  std::string_view enclosure_url;
  // How many items use the GUID and the enclosure address (owned by the validator's counts).
  const int* guid_uses = nullptr;
  // After the validator counts the item, these point at the counts' values, which stay valid only
  // while the keys remain counted.
  const int* enclosure_uses = nullptr;
  // Made when first listed: another item has the same GUID, the same enclosure address.
  mutable std::unique_ptr<Finding> duplicate_guid;
  // These are mutable so that Findings, a const method, can make each of them once on first
  // listing and then hand out the same address every time.
  mutable std::unique_ptr<Finding> reused_enclosure;
};

namespace {

using RecordState = FeedValidator::RecordState;

// Declared ahead because findings are made, and named after their item, before the item's subject
// is worked out below.
std::string ItemSubject(const Record& record);

// Severity, rule name and explanation come from the rule table. field is the record's field index,
// or -1 for none; occurrence picks which of several same-named elements is meant.
void FillFinding(Finding& finding, std::string_view rule, const Record* record, std::string subject,
                 std::string message, std::string element, int field, int occurrence) {
  const RuleInfo& info = FindRule(rule);
  finding.severity = info.severity;
  finding.rule = info.name;
  finding.message = std::move(message);
  finding.explanation = info.explanation;
  finding.record = record;
  finding.subject = std::move(subject);
  finding.element = std::move(element);
  finding.occurrence = occurrence;
  finding.field = field;
}

// Used for findings that name the first element of their name, so occurrence is 0.
Finding MakeFinding(std::string_view rule, const Record* record, std::string subject,
                    std::string message, std::string element, int field) {
  Finding finding;
  FillFinding(finding, rule, record, std::move(subject), std::move(message), std::move(element),
              field, 0);
  return finding;
}

// The duplicate findings are made outside the per-item check, because they depend on other items
// that share the key.
Finding MakeDuplicateGuid(const Record& record, std::string_view guid) {
  return MakeFinding("guid-duplicate", &record, ItemSubject(record),
                     Format("Another item has the GUID \"%s\".", {guid}), "guid", kItGuid);
}

Finding MakeReusedEnclosure(const Record& record, std::string_view enclosure_url) {
  return MakeFinding("enclosure-reused", &record, ItemSubject(record),
                     Format("Another item has the enclosure \"%s\".", {enclosure_url}),
                     "enclosure@url", kItEnclosureUrl);
}

// Made once and cached in the state, so the reference returned stays at one address for as long as
// the state lives.
const Finding& DuplicateGuid(const Record& record, const RecordState& state) {
  if (!state.duplicate_guid) {
    state.duplicate_guid = std::make_unique<Finding>(MakeDuplicateGuid(record, state.guid));
  }
  return *state.duplicate_guid;
}

const Finding& ReusedEnclosure(const Record& record, const RecordState& state) {
  if (!state.reused_enclosure) {
    state.reused_enclosure =
        std::make_unique<Finding>(MakeReusedEnclosure(record, state.enclosure_url));
  }
  return *state.reused_enclosure;
}

// What checking an item gives: its findings are added to the lists named here.
struct ItemOutcome {
  // Findings go to the caller's two lists. ValidateDocument passes shared lists for all items,
  // while RecordState passes its own.
  ItemOutcome(std::vector<Finding>& all, std::vector<Finding>& podcast_only)
      : findings(&all), podcast_findings(&podcast_only) {}
  std::vector<Finding>* findings;
  std::vector<Finding>* podcast_findings;  // listed when the feed is a podcast
  bool podcast = false;                    // has an enclosure or an itunes element
  // For the rules that span items, trimmed; they stay while the record does.
  std::string_view guid;
  std::string_view enclosure_url;
};

// Keys (GUIDs, enclosure addresses) by the hash of their text, each with its item's row.
using HashedKeys = std::vector<std::pair<size_t, std::uint32_t>>;

// Empty keys are skipped, so items without a GUID or enclosure address never count as sharing one.
void AddKey(HashedKeys& keys, std::string_view text, int row) {
  if (!text.empty()) {
    keys.emplace_back(std::hash<std::string_view>()(text), static_cast<std::uint32_t>(row));
  }
}

// Which of `rows` items share their key with another: the keys are sorted by hash, then text,
// so equal ones stand together. `text_of(row)` is the key of that row.
template <typename TextOfRow>
std::vector<bool> SharedKeys(HashedKeys& keyed, size_t rows, TextOfRow text_of_row) {
  // Sorting by hash, then text, puts equal texts together even when different texts share a hash.
  // For keys A (row 0), B (row 1) and A (row 2), the two A entries end up adjacent and rows 0 and
  // 2 are marked.
  const auto text_of = [&](const std::pair<size_t, std::uint32_t>& k) {
    return text_of_row(k.second);
  };
  std::sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return text_of(a) < text_of(b);
  });
  // Indexed by row; a row with no key stays false.
  std::vector<bool> shared(rows);
  // A run of three equal keys marks all three, since each adjacent pair marks both of its rows.
  for (size_t i = 1; i < keyed.size(); ++i) {
    if (keyed[i].first == keyed[i - 1].first && text_of(keyed[i]) == text_of(keyed[i - 1])) {
      shared[keyed[i].second] = true;
      shared[keyed[i - 1].second] = true;
    }
  }
  return shared;
}

// The rss element's declarations come first and the channel's after, so searching from the back
// finds the innermost binding.
struct Scope {
  std::vector<Declaration> declarations;  // outermost first
  bool atom_self = false;
};

// Holds buffers that are reused from one record to the next. CheckChannel must come before
// CheckItem on the same Checker, because items resolve prefixes through the scope the channel
// fills.
class Checker {
 public:
  // Checks the channel; returns its state and fills the namespace scope the items use.
  void CheckChannel(const FeedDocument& document, RecordState& state);
  // `parsed`: the item's kept elements from ParseItems, or null to parse them here.
  void CheckItem(const DataSet& items, const Record& record, ItemOutcome& outcome,
                 const pugi::xml_node* parsed = nullptr);
  // Checks an item into its (new) state.
  void CheckItem(const DataSet& items, const Record& record, RecordState& state,
                 const pugi::xml_node* parsed = nullptr) {
    // Copies the outcome's summary into the state, so the validator can count the item's keys
    // afterwards.
    ItemOutcome outcome(state.findings, state.podcast_findings);
    CheckItem(items, record, outcome, parsed);
    state.podcast = outcome.podcast;
    state.guid = outcome.guid;
    state.enclosure_url = outcome.enclosure_url;
  }
  // The scope built by the last CheckChannel.
  const Scope& scope() const { return scope_; }

 private:
  // Shared by every check of one record. subject stays empty until the first finding needs it.
  struct Context {
    std::vector<Finding>* findings;
    std::vector<Finding>* podcast_findings;
    const Record* record;
    std::string subject;
    bool item;
  };

  // podcast picks the list of findings that are shown only when the feed turns out to be a
  // podcast.
  void Add(Context& c, std::string_view rule, std::string message, std::string element,
           int field = -1, int occurrence = 0, bool podcast = false) {
    // The subject is worked out for the records that have findings only.
    if (c.subject.empty()) c.subject = c.item ? ItemSubject(*c.record) : "Channel";
    // The two lists belong to the caller, through the context.
    auto& findings = podcast ? *c.podcast_findings : *c.findings;
    FillFinding(findings.emplace_back(), rule, c.record, c.subject, std::move(message),
                std::move(element), field, occurrence);
  }

  void CheckUrl(Context& c, const Value& value, std::string_view what, std::string element,
                int field);
  void CheckDate(Context& c, const Value& value, std::string element, int field);
  void CheckEmail(Context& c, const Value& value, std::string element, int field);
  void CheckTitle(Context& c, const Value& value, std::string element, int field);
  void CheckNamespaces(Context& c, const std::vector<Declaration>& declarations,
                       const std::string& element);
  // Parses the record's kept elements; false when there are none.
  bool ParseExtra(const ExtraXml& extra);

 public:
  // The kept elements of each of `records`, in their order, or nothing when they cannot be
  // parsed together; valid until the next call.
  std::vector<pugi::xml_node> ParseItems(std::span<const Record* const> records);

 private:
  // The namespace a prefix stands for at `node`: empty for none, nothing when the prefix is
  // not declared.
  std::optional<std::string_view> ResolvePrefix(pugi::xml_node node, std::string_view prefix,
                                                const std::vector<Declaration>& local) const;
  Ns NsOf(pugi::xml_node node, const std::vector<Declaration>& local) const;
  void CheckExtraElements(Context& c, std::span<const std::string_view> rss_names,
                          const std::vector<PlaceGroup>& groups,
                          const std::vector<Declaration>& local, const Record& record,
                          const DataSet& table);
  void CheckPodcastChannel(Context& c, const std::vector<Declaration>& local);
  void CheckPodcastItem(Context& c, const std::vector<Declaration>& local);
  pugi::xml_node FindExt(Ns ns, std::string_view local_name,
                         const std::vector<Declaration>& local) const;
  static pugi::xml_node FindChild(pugi::xml_node parent, std::string_view local_name);

  // A key for the rules that span items, trimmed: in the record's own text, or kept here for a
  // value that is not text.
  std::string_view KeyOf(const Value& value) {
    // A text value is trimmed in the record's own text; any other value is written into
    // spare_keys_ and viewed there.
    if (const auto* text = std::get_if<FieldText>(&value)) return Trim(*text);
    return Trim(spare_keys_.emplace_back(ValueText(value)));
  }

  // Filled by CheckChannel and read by ResolvePrefix for every item.
  Scope scope_;
  // Read once when the Checker is made, so every date in one pass is compared with the same
  // instant.
  const DateTime now_ = Now();
  // Overwritten by each TextOf of a value that is not text, so a view of it must be used before
  // the next such call.
  std::string scratch_;  // a value that is not text, written as text
  // A deque, because adding at its end keeps earlier strings in place, and the views KeyOf returns
  // into them stay valid while the Checker lives.
  std::deque<std::string> spare_keys_;
  // Reused for each record parsed on its own.
  pugi::xml_document extra_xml_;
  pugi::xml_node extra_root_;  // its children are the record's kept elements
  // Kept from one record to the next, so that checking one allocates nothing.
  std::vector<pugi::xml_node> kept_, stack_;
  // Names and occurrence counts of the kept elements, in file order; see CheckExtraElements.
  std::vector<std::string_view> kept_names_;
  std::vector<int> kept_occurrences_;
  // Every item's kept elements parsed at once, one <i> element an item.
  pugi::xml_document batch_xml_;
  // Parsed in place, so the nodes ParseItems returns point into this text and last until the next
  // ParseItems.
  std::string batch_text_;
  std::string extra_buffer_;
};

// The trimmed text is tested, but the message quotes it as it stands.
void Checker::CheckUrl(Context& c, const Value& value, std::string_view what, std::string element,
                       int field) {
  if (IsBlank(value)) return;
  const std::string_view text = TextOf(value, scratch_);
  // An address with blanks, another scheme, or no host fails here.
  if (!IsWebUrl(Trim(text))) {
    Add(c, "url-absolute",
        Format("The %s \"%s\" is not an absolute http or https address.", {what, text}),
        std::move(element), field);
  }
}

// Gives at most one finding per date, in this order: bad format, wrong weekday, then a date more
// than five minutes in the future.
void Checker::CheckDate(Context& c, const Value& value, std::string element, int field) {
  if (IsBlank(value)) return;
  const std::string_view text = TextOf(value, scratch_);
  const DateCheck date = CheckRfc822(text);
  if (!date.valid) {
    Add(c, "date-format", Format("The date \"%s\" is not an RFC 822 date.", {text}),
        std::move(element), field);
  } else if (!date.weekday_matches) {
    Add(c, "date-weekday", Format("The date \"%s\" names the wrong day of the week.", {text}),
        std::move(element), field);
  } else if (date.instant > now_ + std::chrono::minutes(5)) {
    Add(c, "date-future", Format("The date \"%s\" is in the future.", {text}), std::move(element),
        field);
  }
}

// The qualified call picks the free function that classifies the text, not this member of the same
// name.
void Checker::CheckEmail(Context& c, const Value& value, std::string element, int field) {
  if (IsBlank(value)) return;
  const std::string_view text = TextOf(value, scratch_);
  // Each form maps to at most one finding; kGood adds none.
  switch (quillcast::CheckEmail(text)) {
    case EmailForm::kGood:
      break;
    case EmailForm::kNoName:
      Add(c, "email-name", Format("\"%s\" is not written as \"address (Name)\".", {text}),
          std::move(element), field);
      break;
    case EmailForm::kNoAddress:
      Add(c, "email-address", Format("\"%s\" holds no e-mail address.", {text}), std::move(element),
          field);
      break;
  }
}

void Checker::CheckTitle(Context& c, const Value& value, std::string element, int field) {
  if (IsBlank(value)) return;
  if (HoldsMarkup(TextOf(value, scratch_))) {
    Add(c, "title-markup", "The title holds HTML markup, which readers show as it is.",
        std::move(element), field);
  }
}

// Checks each declaration's address against the known namespaces, and a known podcast prefix
// against its proper address.
void Checker::CheckNamespaces(Context& c, const std::vector<Declaration>& declarations,
                              const std::string& element) {
  for (const auto& declaration : declarations) {
    bool exact = false;
    const KnownNamespace* known = KnownByUri(declaration.uri, exact);
    // A known namespace matched only loosely: "namespace-uri-case" when the address differs from
    // one of its addresses only in letter case, otherwise "namespace-uri". The default namespace
    // is shown as "xmlns".
    if (known != nullptr && !exact) {
      const bool case_only = std::any_of(
          known->uris.begin(), known->uris.end(),
          [&](std::string_view uri) { return !uri.empty() && EqualsNoCase(uri, declaration.uri); });
      Add(c, case_only ? "namespace-uri-case" : "namespace-uri",
          Format("The namespace \"%s\" is declared as \"%s\"; it should be \"%s\".",
                 {declaration.prefix.empty() ? "xmlns" : declaration.prefix, declaration.uri,
                  known->uris[0]}),
          element);
      continue;
    }
    // Known addresses need nothing more, and an unknown default namespace is left alone.
    if (known != nullptr || declaration.prefix.empty()) continue;
    // An itunes or podcast prefix bound to an unknown address is told which address it should
    // have.
    for (const auto& named : kKnownNamespaces) {
      // Only the podcast prefixes are never bound to anything else in practice.
      if (named.prefix == declaration.prefix &&
          (named.ns == Ns::kItunes || named.ns == Ns::kPodcast)) {
        Add(c, "namespace-uri",
            Format("The namespace \"%s\" is declared as \"%s\"; it should be \"%s\".",
                   {declaration.prefix, declaration.uri, named.uris[0]}),
            element);
      }
    }
  }
}

// Parses the kept elements as a fragment, so several top-level elements and text between them are
// allowed.
bool Checker::ParseExtra(const ExtraXml& extra) {
  // Cleared first, so a record that has no kept elements, or fails to parse, never sees the
  // previous record's tree.
  extra_root_ = pugi::xml_node();
  if (extra.elements.empty()) return false;
  if (!extra_xml_.load_buffer(extra.elements.data(), extra.elements.size(),
                              pugi::parse_default | pugi::parse_fragment, pugi::encoding_utf8)) {
    return false;
  }
  extra_root_ = extra_xml_;
  return true;
}

// Wraps each record's kept text in <i>...</i> and parses all of them at once.
std::vector<pugi::xml_node> Checker::ParseItems(std::span<const Record* const> records) {
  // One parse for all items: a document of a hundred thousand small parses spends its time
  // allocating and freeing.
  batch_text_.clear();
  // A record without kept elements still gets an empty <i>, so that indexes keep matching records.
  for (const Record* record : records) {
    batch_text_ += "<i>";
    batch_text_ += record->extra.elements;
    batch_text_ += "</i>";
  }
  std::vector<pugi::xml_node> nodes;
  // One malformed item fails the whole batch; the empty result then makes every caller parse each
  // item alone.
  if (!batch_xml_.load_buffer_inplace(batch_text_.data(), batch_text_.size(),
                                      pugi::parse_default | pugi::parse_fragment,
                                      pugi::encoding_utf8)) {
    return nodes;
  }
  nodes.reserve(records.size());
  for (auto node : batch_xml_.children()) nodes.push_back(node);
  // Kept text that closes or opens elements across its <i> would shift which node belongs to which
  // record, so any count mismatch drops the batch.
  if (nodes.size() != records.size()) nodes.clear();
  return nodes;
}

// Looks for the binding in this order: the node and its element ancestors within the parsed text,
// innermost first; then the record's own declarations and the feed scope, each searched from the
// back; then the built-in xml prefix.
std::optional<std::string_view> Checker::ResolvePrefix(
    pugi::xml_node node, std::string_view prefix, const std::vector<Declaration>& local) const {
  // The walk stops at the first node that is not an element, the root of the parsed fragment.
  for (auto n = node; n && n.type() == pugi::node_element; n = n.parent()) {
    for (auto a = n.first_attribute(); a; a = a.next_attribute()) {
      const std::string_view name = a.name();
      if (name.starts_with("xmlns") &&
          (prefix.empty()
               ? name.size() == 5
               : name.size() == prefix.size() + 6 && name[5] == ':' && name.substr(6) == prefix)) {
        return std::string_view(a.value());
      }
    }
  }
  // Searched from the back so that the last declaration of a prefix wins.
  for (auto it = local.rbegin(); it != local.rend(); ++it) {
    if (it->prefix == prefix) return it->uri;
  }
  for (auto it = scope_.declarations.rbegin(); it != scope_.declarations.rend(); ++it) {
    if (it->prefix == prefix) return it->uri;
  }
  // The xml prefix is bound without being declared.
  if (prefix == "xml") return "http://www.w3.org/XML/1998/namespace"sv;
  // With an empty prefix there is always an answer: no namespace when nothing declares a default.
  // Only a named prefix can be undeclared.
  if (prefix.empty()) return ""sv;
  return std::nullopt;
}

// Works out the Ns of an element from its prefix's binding.
Ns Checker::NsOf(pugi::xml_node node, const std::vector<Declaration>& local) const {
  const auto uri = ResolvePrefix(node, PrefixOf(node.name()), local);
  // An undeclared prefix counts as some other namespace, so its elements never match the itunes or
  // podcast rules.
  if (!uri) return Ns::kOther;
  if (uri->empty()) return Ns::kNone;
  bool exact = false;
  // exact is ignored here, so an element whose namespace is a loosely matched, mistyped address is
  // still checked as that namespace.
  if (const KnownNamespace* known = KnownByUri(*uri, exact)) return known->ns;
  return Ns::kOther;
}

// Only top-level kept elements are searched, and the first one in the file with that local name
// and namespace wins.
pugi::xml_node Checker::FindExt(Ns ns, std::string_view local_name,
                                const std::vector<Declaration>& local) const {
  for (auto child : extra_root_.children()) {
    if (child.type() == pugi::node_element && LocalOf(child.name()) == local_name &&
        NsOf(child, local) == ns) {
      return child;
    }
  }
  return {};
}

// Matches on the local name alone, whatever the child's prefix.
pugi::xml_node Checker::FindChild(pugi::xml_node parent, std::string_view local_name) {
  for (auto child : parent.children()) {
    if (child.type() == pugi::node_element && LocalOf(child.name()) == local_name) return child;
  }
  return {};
}

// Reports kept elements with undeclared prefixes, and unprefixed RSS elements the reader could not
// map. Each element's occurrence counts the same-named elements before it, mapped ones included.
void Checker::CheckExtraElements(Context& c, std::span<const std::string_view> rss_names,
                                 const std::vector<PlaceGroup>& groups,
                                 const std::vector<Declaration>& local, const Record& record,
                                 const DataSet& table) {
  // Which of the elements of its name each kept element is in the file, the mapped ones
  // counted: the record's layout keeps the file's order.
  auto& kept = kept_;
  auto& names = kept_names_;
  auto& occurrences = kept_occurrences_;
  kept.clear();
  names.clear();
  occurrences.clear();
  // Only elements count; text and comments between them are passed over.
  for (auto child : extra_root_.children()) {
    if (child.type() == pugi::node_element) kept.push_back(child);
  }
  // The next kept element's occurrence is the number of earlier names equal to its own.
  const auto take_next = [&] {
    const std::string_view name = kept[occurrences.size()].name();
    occurrences.push_back(static_cast<int>(std::count(names.begin(), names.end(), name)));
    names.push_back(name);
  };
  // Replays the record's layout. A mapped entry adds its group's element name; a kept entry takes
  // the next kept element. For a mapped <title> followed by a kept <title>, the kept one gets
  // occurrence 1.
  for (const auto entry : record.extra.layout) {
    if ((entry & ExtraXml::kMappedElement) != 0) {
      // The low bits hold the group index; an index outside the groups adds nothing.
      const auto g = static_cast<size_t>(entry & ~ExtraXml::kMappedElement);
      if (g < groups.size()) names.emplace_back(groups[g].element);
    } else if (occurrences.size() < kept.size()) {
      take_next();
    }
  }
  while (occurrences.size() < kept.size()) take_next();

  // Kept elements left unaccounted for by the layout are still counted, after it, in their file
  // order.
  for (size_t k = 0; k < kept.size(); ++k) {
    const pugi::xml_node child = kept[k];
    const std::string_view name = child.name();
    const int occurrence = occurrences[k];
    // Every element and attribute in it must use declared prefixes.
    auto& stack = stack_;
    // A depth-first walk over the element and everything in it, reusing stack_.
    stack.assign(1, child);
    while (!stack.empty()) {
      const pugi::xml_node node = stack.back();
      stack.pop_back();
      const auto check = [&](std::string_view qualified) {
        const auto prefix = PrefixOf(qualified);
        // The xmlns prefix declares rather than uses a namespace, so it is not looked up.
        if (prefix.empty() || prefix == "xmlns") return;
        if (!ResolvePrefix(node, prefix, local)) {
          Add(c, "namespace-undeclared",
              Format("The prefix \"%s\" of <%s> is not declared.", {prefix, qualified}),
              std::string(name), -1, occurrence);
        }
      };
      check(node.name());
      for (auto attribute : node.attributes()) check(attribute.name());
      for (auto sub : node.children()) {
        if (sub.type() == pugi::node_element) stack.push_back(sub);
      }
    }
    // Only unprefixed elements in no namespace are RSS's own. ResolvePrefix with an empty prefix
    // always returns a value, so the dereference reads a URI.
    if (!PrefixOf(name).empty() || !ResolvePrefix(child, "", local)->empty()) continue;
    // An RSS-namespace name that is not in the list for this place is unknown here.
    if (!Contains(rss_names, name)) {
      Add(c, "unknown-element", Format("RSS 2.0 defines no <%s> element here.", {name}),
          std::string(name), -1, occurrence);
      continue;
    }
    // category and item may appear many times, so keeping them whole is not a fault.
    if (name == "category" || name == "item") continue;
    // The first enclosure fills the item's fields, so a kept one is a further enclosure.
    if (name == "enclosure") {
      Add(c, "enclosure-multiple", "The item has more than one enclosure.", std::string(name), -1,
          occurrence);
      continue;
    }
    // A mapped element kept whole: a second one, or one whose content its field cannot hold.
    int field = -1;
    // FieldIndex throws QuillError for a name that is not a field; -1 then means the finding names
    // no field.
    try {
      field = table.FieldIndex(name);
    } catch (const QuillError&) {
      field = -1;
    }
    const bool field_filled = field >= 0 && !IsNull(record.values[static_cast<size_t>(field)]);
    // A kept ttl whose field is empty means its text could not be read as a number. With the field
    // filled, or at a later occurrence, it is a repeat; otherwise its content did not fit the
    // field.
    if (name == "ttl" && !field_filled) {
      Add(c, "ttl",
          Format("The time to live \"%s\" is not a number of minutes.", {Trim(child.text().get())}),
          std::string(name), field, occurrence);
    } else if (field_filled || occurrence > 0) {
      Add(c, "element-repeated", Format("The <%s> element appears more than once.", {name}),
          std::string(name), field, occurrence);
    } else {
      Add(c, "element-content",
          Format("The <%s> element holds markup or a value its field cannot take.", {name}),
          std::string(name), field, occurrence);
    }
  }
}

// Every finding here goes to the podcast list, so it is shown only when the feed is a podcast. The
// findings name the artwork, explicit flag, categories, owner, author, type, GUID and lock.
void Checker::CheckPodcastChannel(Context& c, const std::vector<Declaration>& local) {
  const auto add = [&](std::string_view rule, std::string message, std::string element) {
    Add(c, rule, std::move(message), std::move(element), -1, 0, true);
  };
  // The artwork's href must be an absolute web address; a missing href reads as empty and fails.
  auto image = FindExt(Ns::kItunes, "image", local);
  if (!image) {
    add("podcast-artwork", "The podcast has no artwork (itunes:image).", "channel");
  } else if (!IsWebUrl(Trim(image.attribute("href").value()))) {
    add("podcast-artwork",
        Format("The artwork address \"%s\" is not an absolute http or https address.",
               {image.attribute("href").value()}),
        image.name());
  }
  auto explicit_node = FindExt(Ns::kItunes, "explicit", local);
  if (!explicit_node) {
    add("podcast-explicit", "The podcast does not say whether it is explicit (itunes:explicit).",
        "channel");
  } else {
    auto [rule, message] = CheckExplicit(Trim(explicit_node.text().get()));
    if (!rule.empty()) add(rule, std::move(message), explicit_node.name());
  }
  // Each itunes:category must be in the directory, and each category child must be one of its
  // subcategories. Children are matched by local name, whatever their namespace.
  bool any_category = false;
  for (auto child : extra_root_.children()) {
    if (child.type() != pugi::node_element || LocalOf(child.name()) != "category" ||
        NsOf(child, local) != Ns::kItunes) {
      continue;
    }
    any_category = true;
    const std::string text = child.attribute("text").value();
    const PodcastCategory* category = FindPodcastCategory(text);
    if (category == nullptr) {
      add("podcast-category", Format("\"%s\" is not a category of the podcast directory.", {text}),
          child.name());
      continue;
    }
    // An unknown top-level category skips its subcategories, because there is nothing to look them
    // up in.
    for (auto sub : child.children()) {
      if (sub.type() != pugi::node_element || LocalOf(sub.name()) != "category") continue;
      const std::string sub_text = sub.attribute("text").value();
      if (!HasPodcastSubcategory(*category, sub_text)) {
        add("podcast-category",
            Format("\"%s\" is not a subcategory of \"%s\" in the podcast directory.",
                   {sub_text, text}),
            child.name());
      }
    }
  }
  if (!any_category) {
    add("podcast-category", "The podcast has no category (itunes:category).", "channel");
  }
  auto owner = FindExt(Ns::kItunes, "owner", local);
  auto owner_email = owner ? FindChild(owner, "email") : pugi::xml_node();
  // An empty address is reported as missing, and any other address that fails the check as
  // malformed.
  const std::string owner_address(owner_email ? Trim(owner_email.text().get()) : ""sv);
  // The element name in the finding is the owner's when there is one, and the channel's otherwise.
  if (!IsEmailAddress(owner_address)) {
    add("podcast-owner",
        owner_address.empty()
            ? std::string("The podcast names no owner e-mail address (itunes:owner).")
            : Format("The owner e-mail address \"%s\" is not an e-mail address.", {owner_address}),
        owner ? std::string(owner.name()) : std::string("channel"));
  }
  auto author = FindExt(Ns::kItunes, "author", local);
  if (!author || Trim(author.text().get()).empty()) {
    add("podcast-author", "The podcast names no author (itunes:author).",
        author ? author.name() : "channel");
  }
  if (auto type = FindExt(Ns::kItunes, "type", local)) {
    const auto value = Trim(type.text().get());
    if (value != "episodic" && value != "serial") {
      add("podcast-type",
          Format("The podcast type \"%s\" is neither \"episodic\" nor \"serial\".", {value}),
          type.name());
    }
  }
  if (auto guid = FindExt(Ns::kPodcast, "guid", local)) {
    const auto value = Trim(guid.text().get());
    if (!IsUuid(value)) {
      add("podcast-guid", Format("The podcast GUID \"%s\" is not a UUID.", {value}), guid.name());
    }
  }
  if (auto locked = FindExt(Ns::kPodcast, "locked", local)) {
    const auto value = Trim(locked.text().get());
    if (value != "yes" && value != "no") {
      add("podcast-locked", Format("The lock value \"%s\" is neither \"yes\" nor \"no\".", {value}),
          locked.name());
    }
    // A locked podcast needs an owner address, either on the lock itself or in itunes:owner.
    const auto owner_attribute = Trim(locked.attribute("owner").value());
    if (!IsEmailAddress(owner_attribute) && !IsEmailAddress(owner_address)) {
      add("podcast-locked", "The podcast is locked but names no owner e-mail address.",
          locked.name());
    }
  }
}

// Every finding here goes to the podcast list. The item needs an enclosure, a GUID and a duration,
// and any itunes numbers, episode type or explicit flag it carries must read right.
void Checker::CheckPodcastItem(Context& c, const std::vector<Declaration>& local) {
  const auto add = [&](std::string_view rule, std::string message, std::string element,
                       int field = -1) {
    Add(c, rule, std::move(message), std::move(element), field, 0, true);
  };
  const Record& record = *c.record;
  // An enclosure that lacks only its address is told by its own rule, not as a missing one.
  const bool has_enclosure =
      !IsBlank(record.values[kItEnclosureUrl]) || !IsBlank(record.values[kItLength]) ||
      !IsBlank(record.values[kItType]) || record.extra.FindPart("enclosure") != nullptr;
  // The empty element name makes the finding point at the item itself.
  if (!has_enclosure)
    add("episode-enclosure", "The episode has no enclosure.", "", kItEnclosureUrl);
  if (IsBlank(record.values[kItGuid])) add("episode-guid", "The episode has no GUID.", "", kItGuid);
  // The first itunes element of each name the rules read, all found in one pass.
  pugi::xml_node duration, episode, season, episode_type, explicit_flag;
  // One pass over the kept elements. The namespace is resolved only for the five local names of
  // interest, and only while their slot is still empty.
  for (auto child : extra_root_.children()) {
    if (child.type() != pugi::node_element) continue;
    const auto local_name = LocalOf(child.name());
    pugi::xml_node* slot = local_name == "duration"      ? &duration
                           : local_name == "episode"     ? &episode
                           : local_name == "season"      ? &season
                           : local_name == "episodeType" ? &episode_type
                           : local_name == "explicit"    ? &explicit_flag
                                                         : nullptr;
    // The !*slot test keeps the first match, so later duplicates are not checked.
    if (slot != nullptr && !*slot && NsOf(child, local) == Ns::kItunes) *slot = child;
  }
  // A missing duration and a malformed one are two different rules.
  if (!duration) {
    add("episode-duration", "The episode has no duration (itunes:duration).", "");
  } else if (!IsDuration(Trim(duration.text().get()))) {
    add("duration-format",
        Format("The duration \"%s\" is neither seconds nor HH:MM:SS.",
               {Trim(duration.text().get())}),
        duration.name());
  }
  // Episode and season numbers are checked alike, when present: digits above zero, nine at most.
  for (const auto& [name, number] :
       {std::pair{"episode"sv, episode}, std::pair{"season"sv, season}}) {
    if (number) {
      const auto value = Trim(number.text().get());
      if (!IsPositiveNumber(value)) {
        add("episode-number",
            Format("The %s number \"%s\" is not a whole number above zero.", {name, value}),
            number.name());
      }
    }
  }
  if (episode_type) {
    const auto value = Trim(episode_type.text().get());
    if (value != "full" && value != "trailer" && value != "bonus") {
      add("episode-type",
          Format("The episode type \"%s\" is not \"full\", \"trailer\" or \"bonus\".", {value}),
          episode_type.name());
    }
  }
  if (explicit_flag) {
    auto [rule, message] = CheckExplicit(Trim(explicit_flag.text().get()));
    if (!rule.empty()) add(rule, std::move(message), explicit_flag.name());
  }
}

// Looks at the literal prefix text, not the resolved namespace; an itunes element under another
// prefix is not counted here.
bool HasItunesElement(pugi::xml_node xml) {
  for (auto child : xml.children()) {
    if (child.type() == pugi::node_element && PrefixOf(child.name()) == "itunes") return true;
  }
  return false;
}

// Starts from an empty state and an empty scope, so a Checker can check the channel again.
void Checker::CheckChannel(const FeedDocument& document, RecordState& state) {
  state = RecordState();
  const DataSet& table = document.RSSCDS();
  // A channel table with no row is checked as a record of all-null values, so the rules for a
  // missing title, link and so on still report.
  static const Record kEmpty = [] {
    Record r;
    r.values.resize(kChannelFieldCount);
    return r;
  }();
  // Only the first row of the channel table is read.
  const Record& record = table.IsEmpty() ? kEmpty : table.RecordAt(0);
  Context c{&state.findings, &state.podcast_findings, nullptr, std::string(), false};
  const auto& v = record.values;

  // The rss element's declarations, then the channel's, make the scope every item's prefixes fall
  // back on.
  scope_ = Scope();
  const auto rss_declarations = DeclarationsIn(document.RssExtra().attributes);
  const auto channel_declarations = DeclarationsIn(record.extra.attributes);
  scope_.declarations = rss_declarations;
  scope_.declarations.insert(scope_.declarations.end(), channel_declarations.begin(),
                             channel_declarations.end());
  CheckNamespaces(c, rss_declarations, "rss");
  CheckNamespaces(c, channel_declarations, "");

  // Whether the channel has kept elements decides whether has_extra, the kept-element checks and
  // the atom link search can find anything.
  const bool parsed = ParseExtra(record.extra);
  const auto has_extra = [&](std::string_view name) {
    if (!parsed) return false;
    for (auto child : extra_root_.children()) {
      if (child.type() == pugi::node_element && child.name() == name) return true;
    }
    return false;
  };

  struct Required {
    int field;
    const char* element;
    const char* label;
  };
  // A required element counts as present when its field has a value or the element was kept whole,
  // for example because its content did not fit the field.
  for (const Required& r : {Required{kChTitle, "title", "title"}, Required{kChLink, "link", "link"},
                            Required{kChDescription, "description", "description"}}) {
    if (IsBlank(v[static_cast<size_t>(r.field)]) && !has_extra(r.element)) {
      Add(c, "channel-required", Format("The channel has no %s.", {r.label}), r.element, r.field);
    }
  }
  CheckTitle(c, v[kChTitle], "title", kChTitle);
  CheckTitle(c, v[kChImageTitle], "image/title", kChImageTitle);
  CheckUrl(c, v[kChLink], "link", "link", kChLink);
  CheckUrl(c, v[kChDocs], "documentation address", "docs", kChDocs);
  CheckUrl(c, v[kChUrl], "image address", "image/url", kChUrl);
  CheckUrl(c, v[kChImageLink], "image link", "image/link", kChImageLink);
  CheckUrl(c, v[kChTextInputLink], "text input link", "textInput/link", kChTextInputLink);
  CheckDate(c, v[kChPubDate], "pubDate", kChPubDate);
  CheckDate(c, v[kChLastBuildDate], "lastBuildDate", kChLastBuildDate);
  CheckEmail(c, v[kChManagingEditor], "managingEditor", kChManagingEditor);
  CheckEmail(c, v[kChWebMaster], "webMaster", kChWebMaster);

  // A ttl that is present holds a whole number here, and a negative one is reported; a non-numeric
  // one is reported among the kept elements.
  if (!IsNull(v[kChTtl]) && std::get<std::int64_t>(v[kChTtl]) < 0) {
    Add(c, "ttl",
        Format("The time to live \"%s\" is not a number of minutes.", {ValueText(v[kChTtl])}),
        "ttl", kChTtl);
  }
  // Any one image field makes the image present; then its address, title and link are all
  // required.
  const bool has_image = !IsBlank(v[kChUrl]) || !IsBlank(v[kChImageTitle]) ||
                         !IsBlank(v[kChImageLink]) || !IsNull(v[kChWidth]) ||
                         !IsNull(v[kChHeight]) || !IsBlank(v[kChImageDescription]);
  if (has_image) {
    for (const Required& r :
         {Required{kChUrl, "image/url", "address"}, Required{kChImageTitle, "image/title", "title"},
          Required{kChImageLink, "image/link", "link"}}) {
      if (IsBlank(v[static_cast<size_t>(r.field)])) {
        Add(c, "image-required", Format("The channel image has no %s.", {r.label}), r.element,
            r.field);
      }
    }
  }
  struct Limit {
    int field;
    const char* element;
    const char* label;
    std::int64_t max;
  };
  // Width must be 1 to 144 and height 1 to 400 pixels; zero and negative values fail too.
  for (const Limit& l : {Limit{kChWidth, "image/width", "width", 144},
                         Limit{kChHeight, "image/height", "height", 400}}) {
    const Value& value = v[static_cast<size_t>(l.field)];
    if (IsNull(value)) continue;
    const auto n = std::get<std::int64_t>(value);
    if (n <= 0 || n > l.max) {
      Add(c, "image-size",
          Format("The image %s %s is outside 1 to %s pixels.",
                 {l.label, std::to_string(n), std::to_string(l.max)}),
          l.element, l.field);
    }
  }
  const bool has_cloud = !IsBlank(v[kChCloudDomain]) || !IsNull(v[kChPort]) ||
                         !IsBlank(v[kChPath]) || !IsBlank(v[kChRegisterProcedure]) ||
                         !IsBlank(v[kChProtocol]);
  // Any one cloud field makes the cloud present, and then all of its parts are checked.
  if (has_cloud) {
    // The procedure is named for xml-rpc only; http-post and soap leave it empty.
    if (IsBlank(v[kChCloudDomain]) || IsBlank(v[kChPath]) || IsNull(v[kChPort]) ||
        IsBlank(v[kChProtocol]) ||
        (ValueText(v[kChProtocol]) == "xml-rpc" && IsBlank(v[kChRegisterProcedure]))) {
      Add(c, "cloud", "The cloud lacks one of domain, port, path, registerProcedure, protocol.",
          "cloud", IsBlank(v[kChCloudDomain]) ? kChCloudDomain : kChPath);
    }
    // A port is reported when outside 1 to 65535, even when other parts are missing.
    if (!IsNull(v[kChPort])) {
      const auto port = std::get<std::int64_t>(v[kChPort]);
      if (port < 1 || port > 65535) {
        Add(c, "cloud", Format("The cloud port %s is outside 1 to 65535.", {std::to_string(port)}),
            "cloud@port", kChPort);
      }
    }
    const std::string protocol = ValueText(v[kChProtocol]);
    if (!protocol.empty() && protocol != "xml-rpc" && protocol != "soap" &&
        protocol != "http-post") {
      Add(c, "cloud",
          Format("The cloud protocol \"%s\" is not xml-rpc, soap or http-post.", {protocol}),
          "cloud@protocol", kChProtocol);
    }
    // A domain with a '/', ':' or blank is an address or host:port, not a host name.
    const std::string domain = ValueText(v[kChCloudDomain]);
    if (domain.find_first_of("/: ") != std::string::npos) {
      Add(c, "cloud", Format("The cloud domain \"%s\" is not a host name.", {domain}),
          "cloud@domain", kChCloudDomain);
    }
    const std::string path = ValueText(v[kChPath]);
    if (!path.empty() && path.front() != '/') {
      Add(c, "cloud", Format("The cloud path \"%s\" does not start with \"/\".", {path}),
          "cloud@path", kChPath);
    }
  }
  struct Skip {
    int field;
    const char* element;
    const char* tag;
  };
  static constexpr std::array<std::string_view, 7> kDayNames = {
      "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
  // skipHours must hold <hour> elements and skipDays <day> elements, each value once.
  for (const Skip& s :
       {Skip{kChSkipHours, "skipHours", "hour"}, Skip{kChSkipDays, "skipDays", "day"}}) {
    const Value& value = v[static_cast<size_t>(s.field)];
    if (IsBlank(value)) continue;
    // The stored list is wrapped in one element and parsed as a whole document, so text that is
    // not well-formed reports the list once and checks nothing inside it.
    const std::string text = "<a>" + ValueText(value) + "</a>";
    pugi::xml_document xml;
    const bool hours = s.field == kChSkipHours;
    const char* rule = hours ? "skip-hours" : "skip-days";
    if (!xml.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8)) {
      Add(c, rule, Format("The %s list is not a list of <%s> elements.", {s.element, s.tag}),
          s.element, s.field);
      continue;
    }
    std::set<std::string> seen;
    for (auto child : xml.first_child().children()) {
      // White-space text between entries is passed over; any other non-element node fails the test
      // below.
      if (child.type() == pugi::node_pcdata && Trim(child.value()).empty()) continue;
      const std::string entry(Trim(child.text().get()));
      bool ok = child.type() == pugi::node_element && std::string_view(child.name()) == s.tag;
      // Hours must be one or two digits up to 23. The digit test comes first, so stoi is only
      // given digits.
      if (ok && hours) {
        // Hours are compared by number, so "01" and "1" are the same hour. Day names must match
        // the English names exactly, case included.
        ok = IsAllDigits(entry) && entry.size() <= 2 && std::stoi(entry) <= 23;
      } else if (ok) {
        ok = Contains(kDayNames, entry);
      }
      if (!ok) {
        Add(c, rule,
            hours ? Format("The skip hour \"%s\" is not a whole hour from 0 to 23.", {entry})
                  : Format("The skip day \"%s\" is not an English day name.", {entry}),
            s.element, s.field);
      } else if (!seen.insert(hours ? std::to_string(std::stoi(entry)) : entry).second) {
        Add(c, rule, Format("The skip %s \"%s\" appears more than once.", {s.tag, entry}),
            s.element, s.field);
      }
    }
  }
  // The trimmed value must be a language tag; the message quotes it as stored.
  if (!IsBlank(v[kChLanguage])) {
    const std::string language = ValueText(v[kChLanguage]);
    if (!IsLanguageTag(Trim(language))) {
      Add(c, "language", Format("\"%s\" is not a language tag.", {language}), "language",
          kChLanguage);
    }
  }

  // Kept elements are checked against the channel's element list, and the atom self link is looked
  // for among them.
  if (parsed) {
    CheckExtraElements(c, kChannelElements, ChannelGroups(), {}, record, table);
    for (auto child : extra_root_.children()) {
      if (child.type() == pugi::node_element && LocalOf(child.name()) == "link" &&
          NsOf(child, {}) == Ns::kAtom &&
          std::string_view(child.attribute("rel").value()) == "self") {
        scope_.atom_self = true;
      }
    }
    state.podcast = HasItunesElement(extra_root_);
    CheckPodcastChannel(c, {});
  } else {
    // Cleared so that CheckPodcastChannel finds no kept elements, and reports each missing one.
    extra_root_ = pugi::xml_node();
    CheckPodcastChannel(c, {});
  }
  // Reported in the always-shown list, whether or not the feed is a podcast.
  if (!scope_.atom_self) {
    Add(c, "atom-self", "The feed does not name its own address (atom:link rel=\"self\").",
        "channel");
  }
  // Elements beside the channel.
  if (!document.RssExtra().elements.empty() && ParseExtra(document.RssExtra())) {
    // This parse replaces the channel's tree, so it has to come last. Unprefixed elements beside
    // the channel get an "rss/" path, which the line locator starts from the root element.
    for (auto child : extra_root_.children()) {
      if (child.type() == pugi::node_element && PrefixOf(child.name()).empty() &&
          ResolvePrefix(child, "", {})->empty()) {
        Add(c, "unknown-element", Format("RSS 2.0 defines no <%s> element here.", {child.name()}),
            std::string("rss/") + child.name());
      }
    }
  }
}

// Names an item by its first non-blank title, GUID or link, trimmed, or as an item without title.
std::string ItemSubject(const Record& record) {
  for (int field : {kItTitle, kItGuid, kItLink}) {
    const Value& value = record.values[static_cast<size_t>(field)];
    if (IsBlank(value)) continue;
    std::string scratch;
    std::string_view text = Trim(TextOf(value, scratch));
    const bool long_text = text.size() > 80;
    if (long_text) {
      // Text over 80 bytes is cut at 77, moved back past UTF-8 continuation bytes so that no
      // character is split, and then ends with "...". A 100-byte ASCII title shows its first 77
      // bytes.
      size_t cut = 77;
      while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
      text = text.substr(0, cut);
    }
    std::string subject;
    subject.reserve(text.size() + 10);
    subject.append("Item \"").append(text).append(long_text ? "...\"" : "\"");
    return subject;
  }
  return "Item without title";
}

// Checks one item into outcome, using the elements pre-parsed by ParseItems when given and parsing
// the record's kept text otherwise.
void Checker::CheckItem(const DataSet& items, const Record& record, ItemOutcome& outcome,
                        const pugi::xml_node* parsed_elements) {
  Context c{outcome.findings, outcome.podcast_findings, &record, std::string(), true};
  const auto& v = record.values;
  const auto local = DeclarationsIn(record.extra.attributes);
  CheckNamespaces(c, local, "");
  bool parsed = false;
  // A pre-parsed item is its <i> node; it counts as parsed when it has any child.
  if (parsed_elements != nullptr) {
    extra_root_ = *parsed_elements;
    parsed = static_cast<bool>(extra_root_.first_child());
  } else {
    parsed = ParseExtra(record.extra);
  }
  const auto has_extra = [&](std::string_view name) {
    if (!parsed) return false;
    for (auto child : extra_root_.children()) {
      if (child.type() == pugi::node_element && child.name() == name) return true;
    }
    return false;
  };

  // Either a title or a description is enough, as a field value or as a kept element.
  if (IsBlank(v[kItTitle]) && IsBlank(v[kItDescription]) && !has_extra("title") &&
      !has_extra("description")) {
    Add(c, "item-title-or-description", "The item has neither a title nor a description.", "title",
        kItTitle);
  }
  CheckTitle(c, v[kItTitle], "title", kItTitle);
  CheckUrl(c, v[kItLink], "link", "link", kItLink);
  CheckUrl(c, v[kItComments], "comments address", "comments", kItComments);
  CheckUrl(c, v[kItEnclosureUrl], "enclosure address", "enclosure@url", kItEnclosureUrl);
  CheckUrl(c, v[kItSourceUrl], "source address", "source@url", kItSourceUrl);
  CheckDate(c, v[kItPubDate], "pubDate", kItPubDate);
  CheckEmail(c, v[kItAuthor], "author", kItAuthor);

  // Unlike the podcast rule, a blank but non-null field counts as an enclosure here, so its
  // attributes are still checked.
  const ExtraXml::Part* enclosure_part = record.extra.FindPart("enclosure");
  const bool has_enclosure = !IsNull(v[kItEnclosureUrl]) || !IsNull(v[kItLength]) ||
                             !IsNull(v[kItType]) || enclosure_part != nullptr;
  if (has_enclosure) {
    std::string bad_length;
    // A length attribute on the kept enclosure means the reader kept it instead of storing it as a
    // number; it is reported as not a number, and no "no length" finding is made.
    if (enclosure_part != nullptr) {
      for (auto& [name, value] : ParseAttributes(enclosure_part->attributes)) {
        if (name == "length") bad_length = value;
      }
    }
    if (IsBlank(v[kItEnclosureUrl])) {
      Add(c, "enclosure-attributes", "The enclosure has no address (url).", "enclosure@url",
          kItEnclosureUrl);
    }
    if (IsNull(v[kItLength]) && bad_length.empty()) {
      Add(c, "enclosure-attributes", "The enclosure has no length.", "enclosure@length", kItLength);
    }
    if (IsBlank(v[kItType])) {
      Add(c, "enclosure-attributes", "The enclosure has no media type.", "enclosure@type", kItType);
    }
    // The kept length takes precedence over the field. A stored negative length is not a byte
    // count, and a zero length has a rule of its own.
    if (!bad_length.empty()) {
      Add(c, "enclosure-length",
          Format("The enclosure length \"%s\" is not a number of bytes.", {bad_length}),
          "enclosure@length", kItLength);
    } else if (!IsNull(v[kItLength])) {
      const auto length = std::get<std::int64_t>(v[kItLength]);
      if (length < 0) {
        Add(c, "enclosure-length",
            Format("The enclosure length \"%s\" is not a number of bytes.",
                   {std::to_string(length)}),
            "enclosure@length", kItLength);
      } else if (length == 0) {
        Add(c, "enclosure-length-zero", "The enclosure length is 0.", "enclosure@length",
            kItLength);
      }
    }
  }
  // Cleared first, so an item without a GUID leaves no key from a previous check.
  outcome.guid = {};
  if (!IsBlank(v[kItGuid])) {
    const std::string_view guid = KeyOf(v[kItGuid]);
    // A GUID is a permalink unless isPermaLink is present and false; a permalink must be a web
    // address.
    const bool permalink = IsNull(v[kItIsPermaLink]) || std::get<bool>(v[kItIsPermaLink]);
    if (permalink && !IsWebUrl(guid)) {
      Add(c, "guid-permalink",
          Format("The GUID \"%s\" is a permalink but not an http or https address.", {guid}),
          "guid", kItGuid);
    }
    outcome.guid = guid;
  }
  // Both keys are trimmed views that stay valid while the record and this Checker do.
  outcome.enclosure_url = IsBlank(v[kItEnclosureUrl]) ? ""sv : KeyOf(v[kItEnclosureUrl]);
  outcome.podcast = false;
  if (parsed) {
    CheckExtraElements(c, kItemElements, ItemGroups(), local, record, items);
    outcome.podcast = HasItunesElement(extra_root_);
  } else {
    extra_root_ = pugi::xml_node();
  }
  // An item with an enclosure counts as a podcast episode even without any itunes element.
  outcome.podcast = outcome.podcast || has_enclosure;
  CheckPodcastItem(c, local);
}

// The records with their rows, in the order they stand in memory: the table's order (newest
// first) jumps about it, so a check of every record in that order waits on the memory at each.
std::vector<std::pair<const Record*, int>> StorageOrder(const DataSet& table) {
  // Pairs each stored record with its row, so that states and findings can still be placed in
  // table order.
  std::vector<std::pair<const Record*, int>> order;
  order.reserve(static_cast<size_t>(table.RecordCount()));
  for (int row = 0; row < table.RecordCount(); ++row) {
    order.emplace_back(&table.StoredRecordAt(row), row);
  }
  // std::less gives a total order even for unrelated pointers, which the built-in < does not
  // promise.
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
    return std::less<const Record*>()(a.first, b.first);
  });
  return order;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Following a document

class FeedValidator::ChannelObserver : public DataSetObserver {
 public:
  // Follows the channel table for the validator, which itself observes the item table.
  explicit ChannelObserver(FeedValidator& owner) : owner_(owner) {}
  // A reset of the channel table re-checks every item too, because items resolve prefixes through
  // the channel's declarations.
  void DataSetReset() override { owner_.Revalidate(); }
  // Any other change to the channel table re-checks only the channel; item states are kept.
  void RowChanged(int) override { owner_.CheckChannel(); }
  void RowsInserted(int, int) override { owner_.CheckChannel(); }
  void RowsRemoved(int, int) override { owner_.CheckChannel(); }

 private:
  FeedValidator& owner_;
};

// Registers on both tables before the first full check, so no change is missed after it.
FeedValidator::FeedValidator(FeedDocument& document)
    : document_(&document), channel_observer_(std::make_unique<ChannelObserver>(*this)) {
  document.ItemCDS().AddObserver(this);
  document.RSSCDS().AddObserver(channel_observer_.get());
  Revalidate();
}

FeedValidator::~FeedValidator() { Detach(); }

// Stops observing and drops every state. A second call does nothing, and afterwards Revalidate and
// CheckChannel do nothing while Findings lists nothing.
void FeedValidator::Detach() {
  if (document_ == nullptr) return;
  document_->ItemCDS().RemoveObserver(this);
  document_->RSSCDS().RemoveObserver(channel_observer_.get());
  document_ = nullptr;
  items_.clear();
  listed_.clear();
  guid_count_.clear();
  enclosure_count_.clear();
  shared_keys_ = 0;
  podcast_items_ = 0;
  channel_.reset();
}

// Drops all item states and counts, then checks the channel and every item with one Checker, so
// the items resolve prefixes through this channel's scope.
void FeedValidator::Revalidate() {
  if (document_ == nullptr) return;
  items_.clear();
  listed_.clear();
  guid_count_.clear();
  enclosure_count_.clear();
  shared_keys_ = 0;
  podcast_items_ = 0;
  // A fresh Checker each time, so nothing from an earlier pass is left in its buffers.
  Checker checker;
  channel_ = std::make_unique<RecordState>();
  checker.CheckChannel(*document_, *channel_);
  const DataSet& table = document_->ItemCDS();
  items_.reserve(static_cast<size_t>(table.RecordCount()));
  guid_count_.reserve(static_cast<size_t>(table.RecordCount()));
  const auto order = StorageOrder(table);
  std::vector<const Record*> records;
  records.reserve(order.size());
  for (const auto& [record, row] : order) records.push_back(record);
  // parsed[k] belongs to records[k]; an empty result makes each CheckItem parse its record alone.
  const auto parsed = checker.ParseItems(records);
  // The states are made in table order, where the list is read from after each post; the
  // records are checked in memory order.
  std::vector<std::unique_ptr<RecordState>> states(records.size());
  // Allocated up front so the check loop can write to any row's state in memory order.
  for (auto& state : states) state = std::make_unique<RecordState>();
  // The state is picked by the record's table row, so the counting below walks rows in order.
  for (size_t k = 0; k < records.size(); ++k) {
    checker.CheckItem(table, *records[k], *states[static_cast<size_t>(order[k].second)],
                      parsed.empty() ? nullptr : &parsed[k]);
  }
  // Counting in table order turns each state's key into a view of the counts' own key text.
  for (int row = 0; row < table.RecordCount(); ++row) {
    Count(table.StoredRecordAt(row), std::move(states[static_cast<size_t>(row)]));
  }
  Changed();
}

// Re-checks the channel only. Item states stay, together with the prefixes they resolved against
// the old scope.
void FeedValidator::CheckChannel() {
  if (document_ == nullptr) return;
  Checker checker;
  auto state = std::make_unique<RecordState>();
  checker.CheckChannel(*document_, *state);
  channel_ = std::move(state);
  Changed();
}

namespace {

// Counts one more use of `key` and makes it the text of the counts' own key: map nodes stay
// where they are, so a state can keep both.
// `shared` counts the keys used more than once.
void CountKey(FeedValidator::KeyCounts& counts, std::string_view& key, const int*& uses,
              int& shared) {
  // A record without the key is not counted.
  if (key.empty()) return;
  auto it = counts.find(key);
  if (it == counts.end()) it = counts.emplace(std::string(key), 0).first;
  // The shared count rises once per key, when the key reaches its second use. With three items
  // using one GUID, the count goes 1, 2, 3, and shared rises only at 2.
  if (++it->second == 2) ++shared;
  // Rebinds the state's view to the map's own copy of the text, so it no longer depends on the
  // record's text.
  key = it->first;
  uses = &it->second;
}

// Undoes CountKey; a key that was never counted is ignored.
void ForgetKey(FeedValidator::KeyCounts& counts, std::string_view key, int& shared) {
  if (key.empty()) return;
  const auto it = counts.find(key);
  if (it == counts.end()) return;
  // The post-decrement compares the old value, so shared falls when a key drops from two uses to
  // one; a key that reaches zero is erased.
  if (it->second-- == 2) --shared;
  if (it->second == 0) counts.erase(it);
}

}  // namespace

// Takes over the state, keyed by the record's address. listed_ holds only items with findings of
// their own; shared-key findings are added when listed.
void FeedValidator::Count(const Record& record, std::unique_ptr<RecordState> state) {
  CountKey(guid_count_, state->guid, state->guid_uses, shared_keys_);
  CountKey(enclosure_count_, state->enclosure_url, state->enclosure_uses, shared_keys_);
  if (state->podcast) ++podcast_items_;
  // An item whose only finding is a shared key is not listed here; Findings then walks every row.
  if (!state->findings.empty() || !state->podcast_findings.empty()) listed_.insert(&record);
  items_[&record] = std::move(state);
}

// Removes the item's state and its share of every count; a record with no state is ignored.
void FeedValidator::Forget(const Record& record) {
  const auto it = items_.find(&record);
  if (it == items_.end()) return;
  const RecordState& state = *it->second;
  if (state.podcast) --podcast_items_;
  ForgetKey(guid_count_, state.guid, shared_keys_);
  ForgetKey(enclosure_count_, state.enclosure_url, shared_keys_);
  listed_.erase(&record);
  items_.erase(it);
}

// Forgets the old state first, so the item's keys are not counted twice.
void FeedValidator::CheckItem(const Record& record) {
  Forget(record);
  Checker checker;
  // Checks the channel into a throwaway state only to fill this Checker's namespace scope, which
  // the item's prefixes are resolved against.
  checker.CheckChannel(*document_, *std::make_unique<RecordState>());
  auto state = std::make_unique<RecordState>();
  checker.CheckItem(document_->ItemCDS(), record, *state);
  Count(record, std::move(state));
}

void FeedValidator::DataSetReset() { Revalidate(); }

// Each inserted row is checked, then one change is signalled for the whole range.
void FeedValidator::RowsInserted(int first, int last) {
  for (int row = first; row <= last; ++row) CheckItem(document_->ItemCDS().StoredRecordAt(row));
  Changed();
}

// Runs before the rows go, while their stored records can still be reached and their keys taken
// out of the counts.
void FeedValidator::BeforeRowsRemoved(int first, int last) {
  for (int row = first; row <= last; ++row) Forget(document_->ItemCDS().StoredRecordAt(row));
  Changed();
}

void FeedValidator::RowChanged(int row) {
  // While an item is edited its stored record stays as it was; its post comes back here.
  if (document_->ItemCDS().state() == DataSetState::kEdit) return;
  // Called after a post, or when the table is not in edit mode.
  CheckItem(document_->ItemCDS().StoredRecordAt(row));
  Changed();
}

// on_changed may be unset; then nothing is called.
void FeedValidator::Changed() {
  if (on_changed) on_changed();
}

// Lists findings in table order: the channel's, then each row's own, its duplicate GUID, its
// podcast findings and its reused enclosure. The pointers point into the states and stay valid
// until a re-check replaces them.
std::vector<FindingRow> FeedValidator::Findings() const {
  std::vector<FindingRow> rows;
  if (document_ == nullptr || channel_ == nullptr) return rows;
  // The feed is a podcast when the channel has an itunes element or any item counts as an episode.
  const bool podcast = channel_->podcast || podcast_items_ > 0;
  for (const auto& f : channel_->findings) rows.push_back({&f, -1});
  if (podcast) {
    for (const auto& f : channel_->podcast_findings) rows.push_back({&f, -1});
  }
  const DataSet& table = document_->ItemCDS();
  // Mostly few items have anything to list: the others are passed over by their address alone.
  // A GUID or enclosure address used twice is listed at every item that uses it.
  const bool every_row =
      shared_keys_ > 0 || listed_.size() * 4 > static_cast<size_t>(table.RecordCount());
  // When some key is shared, every row is walked, because an item whose only finding is the shared
  // key is not in listed_. The same happens when over a quarter of the rows are listed: 30 listed
  // of 100 gives 120 > 100.
  for (int row = 0; row < table.RecordCount(); ++row) {
    const Record& record = table.StoredRecordAt(row);
    if (!every_row && !listed_.contains(&record)) continue;
    const auto it = items_.find(&record);
    if (it == items_.end()) continue;
    const RecordState& state = *it->second;
    for (const auto& f : state.findings) rows.push_back({&f, row});
    // A GUID used more than once is listed at every item that uses it, podcast or not.
    if (state.guid_uses != nullptr && *state.guid_uses > 1) {
      rows.push_back({&DuplicateGuid(record, state), row});
    }
    // Podcast findings and reused enclosures are shown only when the feed is a podcast.
    if (podcast) {
      for (const auto& f : state.podcast_findings) rows.push_back({&f, row});
      if (state.enclosure_uses != nullptr && *state.enclosure_uses > 1) {
        rows.push_back({&ReusedEnclosure(record, state), row});
      }
    }
  }
  return rows;
}

// Gives the findings in the same order as FeedValidator::Findings, moved into one list that no
// longer depends on any state.
std::vector<Finding> ValidateDocument(const FeedDocument& document) {
  // The same checks as a following validator, without observing the tables.
  Checker checker;
  // Checked first, to fill the scope the items resolve prefixes against.
  RecordState channel;
  checker.CheckChannel(document, channel);
  const DataSet& table = document.ItemCDS();
  // Whether the feed is a podcast is known only after every item, so podcast findings are gathered
  // on the side and dropped at the end if it is not.
  bool podcast = channel.podcast;
  // The items are checked in the order they stand in memory, their findings gathered in two
  // lists; each item knows its run in them, so the findings are listed in table order after.
  struct Checked {
    // Half-open ranges of this item's findings in the two shared lists, set around its check.
    std::uint32_t first = 0, last = 0;                  // in `found`
    std::uint32_t podcast_first = 0, podcast_last = 0;  // in `podcast_found`
    std::string_view guid;
    std::string_view enclosure_url;
  };
  // Indexed by table row, even though the items are checked in memory order.
  std::vector<Checked> items(static_cast<size_t>(table.RecordCount()));
  // Room for a few findings an item: it is only memory set aside until they come.
  std::vector<Finding> found, podcast_found;
  found.reserve(items.size() * 2);
  podcast_found.reserve(items.size() * 2);
  // Memory order, for the same reason as in Revalidate.
  const auto order = StorageOrder(table);
  std::vector<const Record*> records;
  records.reserve(order.size());
  for (const auto& [record, row] : order) records.push_back(record);
  // parsed[k] belongs to order[k]; with an empty result each item is parsed alone.
  const auto parsed = checker.ParseItems(records);
  // The keys are hashed while their text is at hand.
  HashedKeys guids, enclosures;
  guids.reserve(items.size());
  // Each item's run starts and ends at the list sizes before and after its check, because
  // CheckItem only appends.
  for (size_t k = 0; k < order.size(); ++k) {
    const int row = order[k].second;
    Checked& item = items[static_cast<size_t>(row)];
    ItemOutcome outcome(found, podcast_found);
    item.first = static_cast<std::uint32_t>(found.size());
    item.podcast_first = static_cast<std::uint32_t>(podcast_found.size());
    checker.CheckItem(table, *order[k].first, outcome, parsed.empty() ? nullptr : &parsed[k]);
    item.last = static_cast<std::uint32_t>(found.size());
    item.podcast_last = static_cast<std::uint32_t>(podcast_found.size());
    item.guid = outcome.guid;
    item.enclosure_url = outcome.enclosure_url;
    AddKey(guids, item.guid, row);
    AddKey(enclosures, item.enclosure_url, row);
    podcast = podcast || outcome.podcast;
  }
  // The keys are views into the records or the Checker, both alive until this function returns.
  const std::vector<bool> shared_guid =
      SharedKeys(guids, items.size(), [&](size_t row) { return items[row].guid; });
  const std::vector<bool> shared_enclosure =
      SharedKeys(enclosures, items.size(), [&](size_t row) { return items[row].enclosure_url; });

  // The exact number of findings to be listed, so that the final list is allocated once.
  size_t count = channel.findings.size() + found.size();
  if (podcast) count += channel.podcast_findings.size() + podcast_found.size();
  for (size_t i = 0; i < items.size(); ++i) {
    count += (shared_guid[i] ? 1 : 0) + (podcast && shared_enclosure[i] ? 1 : 0);
  }
  std::vector<Finding> findings;
  findings.reserve(count);
  // Moves a range of findings out of a list that is not used again.
  const auto take = [&findings](std::vector<Finding>& from, size_t first, size_t last) {
    std::move(from.begin() + static_cast<std::ptrdiff_t>(first),
              from.begin() + static_cast<std::ptrdiff_t>(last), std::back_inserter(findings));
  };
  take(channel.findings, 0, channel.findings.size());
  if (podcast) take(channel.podcast_findings, 0, channel.podcast_findings.size());
  // Rows are listed in table order, each one's findings followed by its shared-key findings, as
  // Findings lists them.
  for (size_t i = 0; i < items.size(); ++i) {
    const Checked& item = items[i];
    const Record& record = table.StoredRecordAt(static_cast<int>(i));
    take(found, item.first, item.last);
    if (shared_guid[i]) findings.push_back(MakeDuplicateGuid(record, item.guid));
    if (podcast) {
      take(podcast_found, item.podcast_first, item.podcast_last);
      if (shared_enclosure[i]) findings.push_back(MakeReusedEnclosure(record, item.enclosure_url));
    }
  }
  return findings;
}

namespace {

// Where the lines of a text end: each LF, CR LF (at its LF) and CR alone.
std::vector<size_t> LineBreaks(std::string_view text) {
  // Records the offset of every line end, in increasing order, for LineAt to search.
  std::vector<size_t> breaks;
  breaks.reserve(text.size() / 32);  // a feed's lines are mostly shorter
  size_t at = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time, each beside the byte after it: a CR followed by LF is not counted.
  const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
  // Stops while a 17th byte remains, so the load at p + 1 stays inside the text; the scalar loop
  // finishes the rest.
  for (; at + 17 <= text.size(); at += 16) {
    const char* p = text.data() + at;
    const __m128i c0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i c1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    // A CR followed by LF is not a break; the LF counts instead. In "a\r\nb\rc" the breaks are at
    // 2 and 4.
    const __m128i lone_cr = _mm_andnot_si128(_mm_cmpeq_epi8(c1, lf), _mm_cmpeq_epi8(c0, cr));
    auto mask =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(c0, lf), lone_cr)));
    while (mask != 0) {
      breaks.push_back(at + static_cast<size_t>(__builtin_ctz(mask)));
      mask &= mask - 1;
    }
  }
#endif
  // The last byte may be a CR, which counts as a break because no LF follows it.
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '\n' || (c == '\r' && (at + 1 == text.size() || text[at + 1] != '\n'))) {
      breaks.push_back(at);
    }
  }
  return breaks;
}

// These four are XML's white space.
bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// Any byte from 0x80 up is allowed in names, so UTF-8 names scan without being decoded.
bool IsNameStart(char c) {
  return IsAlpha(c) || c == '_' || c == ':' || static_cast<unsigned char>(c) >= 0x80;
}
bool IsNameChar(char c) { return IsNameStart(c) || IsDigit(c) || c == '-' || c == '.'; }

// Where the elements that findings name stand in a feed's text, found by one scan over its
// bytes, made before the reader takes the text: the root element and the elements in it down
// to the children of the channel's children (an item's elements, the image's), each with the
// offset of its name. Text the reader would decode first is decoded here too, so names and lines
// are those of the characters read. Text that does not scan as XML gives every place the line of
// its first markup.
class LineLocator {
 public:
  // Text in a wide or declared non-UTF-8 encoding is decoded first, so offsets and names are those
  // of the decoded text.
  explicit LineLocator(const std::string& text) {
    if (ReadsAsItStands(text)) {
      Scan(text);
    } else {
      Scan(DecodeXmlText(text));
    }
  }

  // Returns the line of the element a finding names. The search starts at the channel, or at the
  // item whose file index is given, or at the root for an "rss" path; it then follows the
  // finding's element path, dropping any "@attribute".
  int Line(const Finding& finding, int file_index) const {
    if (!scanned_) return first_line_;
    // Stays -1 when no channel was found, which gives the first markup's line.
    int node = channel_;
    if (finding.record != nullptr && file_index >= 0 &&
        file_index < static_cast<int>(items_.size())) {
      node = items_[static_cast<size_t>(file_index)];
    }
    std::string_view path = finding.element;
    // "rss" alone, or "rss/" followed by a path, starts at the root element, node 0.
    if (path.rfind("rss", 0) == 0 && (path.size() == 3 || path[3] == '/')) {
      node = 0;
      path.remove_prefix(std::min<size_t>(path.size(), 4));
    }
    // "channel" names the channel element itself.
    if (path == "channel") path = {};
    // "enclosure@url" becomes "enclosure", since attributes have no node of their own.
    path = path.substr(0, path.find('@'));
    // The first step counts elements of its name; the ones below it take the first.
    int skip = finding.occurrence;
    // Follows each step, for example "image/url", from the channel to its first image child, then
    // to that image's first url child. A step that is not found leaves the deepest element found
    // so far.
    while (!path.empty() && node >= 0) {
      const auto slash = std::min(path.find('/'), path.size());
      const int found = Child(node, path.substr(0, slash), skip);
      if (found < 0) break;
      node = found;
      skip = 0;
      path.remove_prefix(std::min(path.size(), slash + 1));
    }
    // A place is the offset of the element's name, just after its "<".
    return node < 0 ? first_line_ : LineAt(nodes_[static_cast<size_t>(node)].offset);
  }

 private:
  // Deep enough for every place a finding names: rss, channel, item or image, and its child.
  static constexpr size_t kKeptDepth = 4;

  // Nodes are stored in document order, so a node's subtree is the range from it to end, and end
  // is also where its next sibling starts.
  struct Node {
    std::uint64_t offset = 0;  // of its name in the text
    std::uint32_t name = 0;    // in names_
    std::uint32_t end = 0;     // one past its last descendant in nodes_
  };

  // Text in UTF-8 (or plain ASCII) reads as it stands; other text is decoded first.
  static bool ReadsAsItStands(std::string_view text) {
    // A byte-order mark or a NUL among the first bytes: UTF-16 or UTF-32.
    if (text.size() >= 2 &&
        (text[0] == '\0' || text[1] == '\0' || static_cast<unsigned char>(text[0]) >= 0xFE)) {
      return false;
    }
    // A UTF-8 byte-order mark is passed over before reading the encoding declaration. A first byte
    // of 0xFE or 0xFF, or a NUL in either of the first two bytes, has already been taken as a wide
    // encoding.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.remove_prefix(3);
    // No declared encoding means UTF-8, so the text is read as it stands.
    std::string encoding = DeclaredEncoding(text);
    for (char& c : encoding) c = ascii::Lower(c);
    return encoding.empty() || encoding == "utf-8" || encoding == "utf8" ||
           encoding == "us-ascii" || encoding == "ascii";
  }

  std::string_view Name(const Node& node) const { return names_[node.name]; }

  // The `skip`th child of `parent` named `name`, or -1.
  int Child(int parent, std::string_view name, int skip) const {
    // Jumps from sibling to sibling through end, so each child is visited without walking its
    // subtree.
    const auto end = nodes_[static_cast<size_t>(parent)].end;
    for (auto at = static_cast<std::uint32_t>(parent) + 1; at < end; at = nodes_[at].end) {
      if (Name(nodes_[at]) == name && skip-- == 0) return static_cast<int>(at);
    }
    return -1;
  }

  // The line of the character at `offset`.
  int LineAt(size_t offset) const {
    return 1 + static_cast<int>(std::lower_bound(breaks_.begin(), breaks_.end(), offset) -
                                breaks_.begin());
  }

  // Finds line ends, the first markup's line, the elements, the channel and its items. On any
  // failure scanned_ stays false and every finding gets the first markup's line.
  void Scan(std::string_view text) {
    // Found over the whole text, before it is cut at a NUL.
    breaks_ = LineBreaks(text);
    const size_t first = text.find('<');
    first_line_ = LineAt(first == std::string_view::npos ? 0 : first);
    if (first == std::string_view::npos) return;
    // Markup ends at a NUL.
    text = text.substr(0, text.find('\0'));
    // A feed has an element every few dozen bytes: room for most at once.
    nodes_.reserve(text.size() / 32);
    // A scan that fails drops any nodes kept so far, so Line never uses a partial tree.
    if (!ScanMarkup(text, first) || nodes_.empty()) {
      nodes_.clear();
      return;
    }
    // The channel is the first channel child of the root.
    const auto root_end = nodes_[0].end;
    for (std::uint32_t at = 1; at < root_end && channel_ < 0; at = nodes_[at].end) {
      if (Name(nodes_[at]) == "channel") channel_ = static_cast<int>(at);
    }
    // The items are the channel's item children in file order, so the file index of an item picks
    // its element.
    if (channel_ >= 0) {
      const auto channel_end = nodes_[static_cast<size_t>(channel_)].end;
      for (auto at = static_cast<std::uint32_t>(channel_) + 1; at < channel_end;
           at = nodes_[at].end) {
        if (Name(nodes_[at]) == "item") items_.push_back(static_cast<int>(at));
      }
    }
    // Set only after a well-formed scan.
    scanned_ = true;
  }

  // Walks the markup from the "<" at `at`, keeping the elements of the first root element down
  // to kKeptDepth; false for text that is not well-formed where it counts: tags and their
  // nesting, comments, CDATA sections, processing instructions and the document type.
  bool ScanMarkup(std::string_view text, size_t at) {
    // Checks tags, nesting and the other markup, and keeps a node for each element of the first
    // root down to kKeptDepth. Text between tags is skipped unchecked.
    const size_t size = text.size();
    const auto starts = [&](size_t pos, std::string_view what) {
      return text.compare(pos, what.size(), what) == 0;
    };
    const auto skip_spaces = [&](size_t& pos) {
      while (pos < size && IsXmlSpace(text[pos])) ++pos;
    };
    const auto skip_name = [&](size_t& pos) {
      while (pos < size && IsNameChar(text[pos])) ++pos;
    };
    // The open elements: the name in the text and the node kept for it (-1 for none).
    struct Open {
      std::string_view name;
      int node;
    };
    // A stack of open elements, used to match end tags and to know each one's kept node.
    std::vector<Open> open;
    // Elements after the first root are checked but never kept.
    bool root_seen = false;
    while (at < size) {
      // `at` is on a "<".
      size_t pos = at + 1;
      if (pos >= size) return false;
      const char c = text[pos];
      // A start tag: its name, then attributes until '>' or "/>".
      if (IsNameStart(c)) {
        const size_t name_start = pos;
        skip_name(pos);
        const std::string_view name = text.substr(name_start, pos - name_start);
        bool empty = false;
        while (true) {
          const size_t before = pos;
          skip_spaces(pos);
          if (pos >= size) return false;
          if (text[pos] == '>') {
            ++pos;
            break;
          }
          if (text[pos] == '/') {
            if (pos + 1 >= size || text[pos + 1] != '>') return false;
            pos += 2;
            empty = true;
            break;
          }
          // An attribute, after white space.
          if (before == pos || !IsNameStart(text[pos])) return false;
          // Attributes are checked for form only; their names and values are not kept.
          skip_name(pos);
          skip_spaces(pos);
          if (pos >= size || text[pos] != '=') return false;
          ++pos;
          skip_spaces(pos);
          if (pos >= size || (text[pos] != '"' && text[pos] != '\'')) return false;
          // An attribute value runs to the next quote of the same kind.
          const size_t close = text.find(text[pos], pos + 1);
          if (close == std::string_view::npos) return false;
          pos = close + 1;
          // The next attribute must be separated from a value by white space.
          if (pos < size && IsNameStart(text[pos])) return false;
        }
        // -1 marks an element that gets no node, being too deep, outside the root, or under an
        // element that has none.
        int node = -1;
        // Inside the root when nothing is open and no root has been seen, or when the outermost
        // open element is node 0, the root.
        const bool in_root = open.empty() ? !root_seen : open.front().node == 0;
        // With kKeptDepth 4, rss, channel, item and an item's title are kept, but nothing inside
        // that title.
        if (in_root && open.size() < kKeptDepth && (open.empty() || open.back().node >= 0)) {
          node = static_cast<int>(nodes_.size());
          Node kept;
          kept.offset = name_start;
          kept.name = NameId(name);
          nodes_.push_back(kept);
        }
        if (open.empty()) root_seen = true;
        // An empty-element tag has no descendants, so its end is the slot after it.
        if (empty) {
          if (node >= 0)
            nodes_[static_cast<size_t>(node)].end = static_cast<std::uint32_t>(node + 1);
        } else {
          open.push_back({name, node});
        }
        at = pos;
      } else if (c == '/') {
        // An end tag must close the innermost open element; SameName allows names that differ only
        // in invalid UTF-8.
        ++pos;
        const size_t name_start = pos;
        skip_name(pos);
        // A stray end tag, or one that closes the wrong element, makes the text fail to scan.
        if (open.empty() || !SameName(text.substr(name_start, pos - name_start), open.back().name))
          return false;
        skip_spaces(pos);
        if (pos >= size || text[pos] != '>') return false;
        // Everything kept since the element opened is inside it, so its end is the current node
        // count.
        if (open.back().node >= 0) {
          nodes_[static_cast<size_t>(open.back().node)].end =
              static_cast<std::uint32_t>(nodes_.size());
        }
        open.pop_back();
        at = pos + 1;
      } else if (c == '?') {
        // A processing instruction needs a target name, then runs to "?>".
        if (pos + 1 >= size || !IsNameStart(text[pos + 1])) return false;
        const size_t close = text.find("?>", pos + 1);
        if (close == std::string_view::npos) return false;
        at = close + 2;
      } else if (starts(pos, "!--")) {
        const size_t close = text.find("-->", pos + 3);
        if (close == std::string_view::npos) return false;
        at = close + 3;
      } else if (starts(pos, "![CDATA[")) {
        const size_t close = text.find("]]>", pos + 8);
        if (close == std::string_view::npos) return false;
        at = close + 3;
      } else if (starts(pos, "!DOCTYPE")) {
        // A document type is allowed only outside every element.
        if (!open.empty()) return false;
        at = SkipDocumentType(text, at);
        if (at == std::string_view::npos) return false;
      } else {
        // A '<' followed by anything else is not markup, and the scan fails.
        return false;
      }
      // The next markup. Text with no further '<' ends the walk, and the result then depends on
      // every element being closed.
      at = text.find('<', at);
      if (at == std::string_view::npos) break;
    }
    // Every element must be closed and a root element must have been seen.
    return open.empty() && root_seen;
  }

  // Past the document type declaration at `at` (on its "<!"), its internal subset with its
  // declarations, quoted strings, comments and conditional sections; npos when it never ends.
  static size_t SkipDocumentType(std::string_view text, size_t at) {
    // Returns the offset just past the document type's closing '>', or npos.
    const size_t size = text.size();
    const auto starts = [&](size_t pos, std::string_view what) {
      return text.compare(pos, what.size(), what) == 0;
    };
    // Counts the "<!" declarations open inside the internal subset, since each ends with a '>' of
    // its own.
    size_t depth = 0;
    at += 2;
    while (at < size) {
      const char c = text[at];
      // Conditional sections nest, so each "<![" needs a "]]>" before the outer one can close.
      if (c == '<' && starts(at + 1, "![")) {
        // A conditional section, which may hold others.
        size_t nested = 0;
        at += 3;
        while (true) {
          if (at >= size) return std::string_view::npos;
          if (starts(at, "<![")) {
            ++nested;
            at += 3;
          } else if (starts(at, "]]>")) {
            at += 3;
            if (nested-- == 0) break;
          } else {
            ++at;
          }
        }
      } else if (c == '<' && at + 2 < size && text[at + 1] == '!' && text[at + 2] != '-') {
        // In "<!DOCTYPE rss [<!ENTITY a 'x>'>]>", ENTITY raises the depth to 1, the quoted '>' is
        // skipped, the next '>' brings it back to 0, and the final '>' ends the declaration.
        ++depth;
        at += 2;
      } else if (c == '"' || c == '\'') {
        // Quoted text is skipped whole, so a '>' inside it ends nothing.
        at = text.find(c, at + 1);
        if (at == std::string_view::npos) return at;
        ++at;
      } else if (c == '<' && starts(at + 1, "?")) {
        at = text.find("?>", at + 2);
        if (at == std::string_view::npos) return at;
        at += 2;
      } else if (c == '<' && starts(at + 1, "!--")) {
        at = text.find("-->", at + 4);
        if (at == std::string_view::npos) return at;
        at += 3;
      } else if (c == '<') {
        // Any other '<' cannot stand in a document type.
        return std::string_view::npos;
      } else if (c == '>') {
        // A '>' at depth 0 closes the document type itself.
        if (depth == 0) return at + 1;
        --depth;
        ++at;
      } else {
        ++at;
      }
    }
    return std::string_view::npos;
  }

  // The number of `name` among the names kept, each once. Names are kept as the reader has
  // them: bytes that are not UTF-8 read as U+FFFD. A feed's names come round again and again,
  // so the last one seen in each of a few slots is tried first.
  std::uint32_t NameId(std::string_view name) {
    // Names are never empty here, because each starts with a name-start byte, so front and back
    // can be read. A slot's id is trusted only after its name is compared.
    const size_t slot = (name.size() * 31 + static_cast<unsigned char>(name.front()) * 7 +
                         static_cast<unsigned char>(name.back())) %
                        name_cache_.size();
    const std::uint32_t cached = name_cache_[slot];
    // Checking the id against names_ also rejects the empty slots, which hold UINT32_MAX.
    if (cached < names_.size() && names_[cached] == name) return cached;
    std::string sanitized;
    std::string_view key = name;
    // Only names with non-ASCII bytes that are not valid UTF-8 are sanitized, so the stored name
    // is the one the reader sees.
    if (!std::all_of(name.begin(), name.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; }) &&
        !utf8::IsValid(name)) {
      sanitized = utf8::Sanitize(name);
      key = sanitized;
    }
    // The map's keys view strings in names_, a deque whose elements stay in place as it grows.
    auto it = name_ids_.find(key);
    if (it == name_ids_.end()) {
      const auto id = static_cast<std::uint32_t>(names_.size());
      // Ids are the position in names_, and are given out in the order names are first seen.
      it = name_ids_.emplace(names_.emplace_back(key), id).first;
    }
    name_cache_[slot] = it->second;
    return it->second;
  }
  // UINT32_MAX never matches an id, so no slot hits before it has been filled.
  static std::array<std::uint32_t, 64> MakeNameCache() {
    std::array<std::uint32_t, 64> cache;
    cache.fill(UINT32_MAX);
    return cache;
  }
  // Equal bytes match at once. Two different valid UTF-8 names never match; otherwise the names
  // are compared as the reader would read them.
  static bool SameName(std::string_view a, std::string_view b) {
    if (a == b) return true;
    if (utf8::IsValid(a) && utf8::IsValid(b)) return false;
    return utf8::Sanitize(a) == utf8::Sanitize(b);
  }

  // Offsets of line ends, in increasing order.
  std::vector<size_t> breaks_;  // see LineBreaks
  // Empty unless a scan succeeds.
  std::vector<Node> nodes_;     // in file order; the first is the root element
  // A deque, so the strings the map keys view never move.
  std::deque<std::string> names_;
  // Finds a name's id, including names not in the slot cache.
  std::unordered_map<std::string_view, std::uint32_t> name_ids_;  // keys are in names_
  // Holds the last id seen for each of 64 slots.
  std::array<std::uint32_t, 64> name_cache_ = MakeNameCache();
  // Node index of the channel, or -1 when the root holds none.
  int channel_ = -1;
  // Node indexes, so the file index of an item picks its element.
  std::vector<int> items_;  // the channel's <item> children, in file order
  // Also the line for every finding when the text does not scan.
  int first_line_ = 1;      // the line of the first markup
  // False means every finding gets first_line_.
  bool scanned_ = false;
};

}  // namespace

// Validates into a throwaway document; the findings returned no longer point at its records.
std::vector<Finding> ValidateFeedText(std::string text) {
  FeedDocument document;
  return ValidateFeedText(std::move(text), document);
}

// Loads the text into the given document, validates it, and gives each finding its line in the
// text.
std::vector<Finding> ValidateFeedText(std::string text, FeedDocument& document) {
  // The places are found before the reader takes the text.
  const LineLocator locator(text);
  // The reader takes the text, so the locator has to be built from it first.
  LoadRSSText(document, std::move(text));
  std::vector<Finding> findings = ValidateDocument(document);
  // With nothing to report, no lines are worked out.
  if (findings.empty()) return findings;
  // Items are listed newest first; their load order is their order in the file.
  const DataSet& items = document.ItemCDS();
  // The lowest load sequence number among the items marks the first item in the file.
  std::int64_t first_seq = 0;
  for (int row = 0; row < items.RecordCount(); ++row) {
    const auto seq = items.StoredRecordAt(row).seq;
    if (row == 0 || seq < first_seq) first_seq = seq;
  }
  for (auto& finding : findings) {
    // An item's file index is its sequence number less the lowest one; a channel finding gets -1.
    const int index = finding.record ? static_cast<int>(finding.record->seq - first_seq) : -1;
    finding.line = locator.Line(finding, index);
    // Cleared because a document made inside this call is destroyed on return, leaving the
    // findings without their records.
    finding.record = nullptr;  // the items may go before the findings
  }
  return findings;
}

}  // namespace quillcast
