/*
 * Tests the RSS date and skip-list helpers. Dates are written in GMT from local times under a
 * fixed time zone, and both RFC 822 and W3C forms are read back. Text that cannot be read yields
 * no value from ParseRSSDate and the current moment from RSSDateToDateTime. Skip lists are
 * converted between a comma list and repeated tag markup, and RewriteSkipElement escapes or
 * unescapes the first matching element of a document.
 */
#include <gtest/gtest.h>

#include "feed/RSSUtils.h"
#include "support/TempDir.h"

namespace quillcast {
namespace {

using testing::ScopedTimeZone;

// POSIX TZ rule with a one-hour standard offset and a summer shift, so each case below shows which
// offset LocalToDateTime applies on that date.
constexpr char kCentralEurope[] = "CET-1CEST,M3.5.0,M10.5.0/3";

// The first case crosses a day boundary: 00:30 local on 5 January minus the one-hour winter offset
// gives 23:30 GMT on 4 January.
TEST(RSSDateTest, WritesGmtFromLocalTimeWithTheOffsetInForce) {
  // The zone is set only for this test's scope, so the expected texts do not depend on the
  // machine's own zone.
  ScopedTimeZone zone(kCentralEurope);
  const struct {
    LocalDateTime local;
    const char* text;
  } cases[] = {
      {{2004, 1, 5, 0, 30, 0}, "Sun, 04 Jan 2004 23:30:00 GMT"},  // winter: one hour
      {{2004, 7, 5, 14, 0, 0}, "Mon, 05 Jul 2004 12:00:00 GMT"},  // summer: two hours
      {{2004, 1, 5, 14, 45, 7}, "Mon, 05 Jan 2004 13:45:07 GMT"},
      {{1999, 12, 31, 23, 59, 59}, "Fri, 31 Dec 1999 22:59:59 GMT"},
  };
  for (const auto& c : cases) {
    const DateTime instant = LocalToDateTime(c.local);
    EXPECT_EQ(DateTimeToRSSDate(instant), c.text);
    // The GMT text read back must give the same local fields, so writing and reading agree on the
    // offset in force.
    const auto back = ParseRSSDate(c.text);
    ASSERT_TRUE(back.has_value()) << c.text;
    EXPECT_EQ(DateTimeToLocal(*back), c.local) << c.text;
  }
}

// With no offset and no daylight saving, the local time is written unchanged as GMT.
TEST(RSSDateTest, WritesTheSameTextInAZoneWithoutDaylightSaving) {
  ScopedTimeZone zone("UTC0");
  EXPECT_EQ(DateTimeToRSSDate(LocalToDateTime({2004, 7, 5, 14, 0, 0})),
            "Mon, 05 Jul 2004 14:00:00 GMT");
}

// Offsets are subtracted to reach GMT: -0130 adds ninety minutes (13:45 to 15:15) and EST adds
// five hours. Two-digit years 98 and 04 become 1998 and 2004. Missing seconds become 00,
// fractional seconds are dropped, and a text with no zone counts as GMT. Names, day and month
// words and zones are matched in any case, and surrounding blanks are ignored.
TEST(RSSDateTest, ReadsRfc822AndW3CDates) {
  const struct {
    const char* text;
    const char* gmt;
  } cases[] = {
      {"Mon, 05 Jan 2004 13:45:07 GMT", "Mon, 05 Jan 2004 13:45:07 GMT"},
      {"Mon, 05 Jan 2004 13:45:07 +0200", "Mon, 05 Jan 2004 11:45:07 GMT"},
      {"Mon, 05 Jan 2004 13:45:07 -0130", "Mon, 05 Jan 2004 15:15:07 GMT"},
      {"Mon, 5 Jan 2004 13:45:07 GMT", "Mon, 05 Jan 2004 13:45:07 GMT"},
      {"Mon, 05 Jan 2004 13:45 GMT", "Mon, 05 Jan 2004 13:45:00 GMT"},
      {"mon, 05 JAN 2004 13:45:07 GMT", "Mon, 05 Jan 2004 13:45:07 GMT"},
      {"05 Jan 04 13:45:07 EST", "Mon, 05 Jan 2004 18:45:07 GMT"},
      {"Tue, 6 Jan 98 1:02:03 UT", "Tue, 06 Jan 1998 01:02:03 GMT"},
      {"  Mon, 05 Jan 2004 13:45:07 PDT  ", "Mon, 05 Jan 2004 20:45:07 GMT"},
      {"Monday, 05 January 2004 13:45:07 Z", "Mon, 05 Jan 2004 13:45:07 GMT"},
      {"Mon, 05 Jan 2004 13:45:07", "Mon, 05 Jan 2004 13:45:07 GMT"},
      {"2004-01-05T13:45:07Z", "Mon, 05 Jan 2004 13:45:07 GMT"},
      {"2004-01-05T13:45:07+02:00", "Mon, 05 Jan 2004 11:45:07 GMT"},
      {"2004-01-05T13:45:07.25-05:00", "Mon, 05 Jan 2004 18:45:07 GMT"},
      {"2004-01-05T13:45", "Mon, 05 Jan 2004 13:45:00 GMT"},
      {"2004-01-05", "Mon, 05 Jan 2004 00:00:00 GMT"},
      {"Sun, 29 Feb 2004 00:00:00 GMT", "Sun, 29 Feb 2004 00:00:00 GMT"},
      {"Fri, 31 Dec 9999 23:59:59 GMT", "Fri, 31 Dec 9999 23:59:59 GMT"},
      {"Mon, 05 Jan 2004 13:45:07 gmt", "Mon, 05 Jan 2004 13:45:07 GMT"},
      {"Mon, 05 jan 2004 13:45:07 GMT", "Mon, 05 Jan 2004 13:45:07 GMT"},
  };
  for (const auto& c : cases) {
    const auto instant = ParseRSSDate(c.text);
    ASSERT_TRUE(instant.has_value()) << c.text;
    EXPECT_EQ(DateTimeToRSSDate(*instant), c.gmt) << c.text;
  }
}

// Each text breaks one rule: an impossible day (31 Feb, 29 Feb in a non-leap year), an unknown
// month or weekday, hour 24, minute or second 60, a non-digit, a wrong separator, an unaccepted
// zone name, trailing words, year zero, month 13 or a bad offset digit.
TEST(RSSDateTest, UnreadableTextGivesTheCurrentTime) {
  const char* cases[] = {"",
                         "yesterday",
                         "Mon, 31 Feb 2004 10:00:00 GMT",
                         "Sun, 29 Feb 2003 00:00:00 GMT",
                         "Mon, 05 Foo 2004 13:45:07 GMT",
                         "Mon, 05 Jan 2004 24:00:00 GMT",
                         "Mon, 05 Jan 2004 13:60:00 GMT",
                         "Mon, 05 Jan 2004 13:45:60 GMT",
                         "Mon, 05 Jan 2004 1a:45:07 GMT",
                         "Mon; 05 Jan 2004 13:45:07 GMT",
                         "Mon, 05 Jan 2004 13:45:07 CET",
                         "Mon, 05 Jan 2004 13:45:07 GMT junk",
                         "Xyz, 05 Jan 2004 13:45:07 GMT",
                         "Mon, 05 Jan 0000 13:45:07 GMT",
                         "2004-13-01T00:00:00Z",
                         "2004-01-05T13:45:07+0x:00"};
  for (const char* text : cases) {
    EXPECT_FALSE(ParseRSSDate(text).has_value()) << text;
    // The fallback time is bracketed by Now() before and after the call, because its exact value
    // cannot be predicted.
    const DateTime before = Now();
    const DateTime read = RSSDateToDateTime(text);
    EXPECT_GE(read, before) << text;
    EXPECT_LE(read, Now()) << text;
  }
}

// Adjacent elements are joined by a comma, and text standing between them is kept in place of the
// comma. The tag name must match in case: unmatched markup comes back as it was.
TEST(SkipListTest, TagListToCommaList) {
  EXPECT_EQ(TagListToCommaList("<day>Monday</day><day>Sunday</day>", "day"), "Monday,Sunday");
  EXPECT_EQ(TagListToCommaList("<day>Monday</day>\n<day>Sunday</day>", "day"), "Monday\nSunday");
  EXPECT_EQ(TagListToCommaList("<hour>0</hour><hour>23</hour>", "hour"), "0,23");
  EXPECT_EQ(TagListToCommaList("<DAY>Monday</DAY>", "day"), "<DAY>Monday</DAY>");
  EXPECT_EQ(TagListToCommaList("", "day"), "");
}

// Values split on commas or whitespace. An empty field between or after commas becomes an empty
// element, but blank-only input gives nothing. A quoted field may hold commas, and a doubled quote
// inside it stands for one quote.
TEST(SkipListTest, CommaListToTagList) {
  const struct {
    const char* text;
    const char* tag;
    const char* tags;
  } cases[] = {
      {"Monday, Sunday", "day", "<day>Monday</day><day>Sunday</day>"},
      {"Monday Sunday", "day", "<day>Monday</day><day>Sunday</day>"},
      {"1,,2", "hour", "<hour>1</hour><hour></hour><hour>2</hour>"},
      {"3,", "hour", "<hour>3</hour><hour></hour>"},
      {"", "hour", ""},
      {"  \t\r\n", "hour", ""},
      {"\"New Year, Day\",x", "day", "<day>New Year, Day</day><day>x</day>"},
      {"\"say \"\"hi\"\"\"", "day", "<day>say \"hi\"</day>"},
      {",a", "day", "<day></day><day>a</day>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CommaListToTagList(c.text, c.tag), c.tags) << "'" << c.text << "'";
  }
}

// Only the first skipDays element's content changes. Unescaping the escaped text restores the
// original exactly, so the two directions are inverses here.
TEST(SkipListTest, RewriteSkipElementEscapesAndUnescapesOnlyTheFirstList) {
  const std::string original =
      "..<skipDays><day>Monday</day></skipDays><skipDays><day>x</day></skipDays>.";
  std::string text = original;
  RewriteSkipElement(text, "skipDays", SkipRewrite::kEscape);
  EXPECT_EQ(text,
            "..<skipDays>&lt;day&gt;Monday&lt;/day&gt;</skipDays><skipDays><day>x</day>"
            "</skipDays>.");
  RewriteSkipElement(text, "skipDays", SkipRewrite::kUnescape);
  EXPECT_EQ(text, original);
}

// Self-closing, absent, closing-before-opening, attributed and upper-case forms are not matched,
// so neither direction alters the text.
TEST(SkipListTest, RewriteSkipElementLeavesUnrecognisedFormsAlone) {
  const char* cases[] = {
      "<skipDays/>", "<rss><channel/></rss>", "</skipDays><skipDays><day>Monday</day>",
      "<skipDays id=\"1\"><day>Monday</day></skipDays>", "<SKIPDAYS><day>Monday</day></SKIPDAYS>"};
  for (const char* c : cases) {
    for (auto direction : {SkipRewrite::kEscape, SkipRewrite::kUnescape}) {
      std::string text = c;
      RewriteSkipElement(text, "skipDays", direction);
      EXPECT_EQ(text, c);
    }
  }
}

}  // namespace
}  // namespace quillcast
