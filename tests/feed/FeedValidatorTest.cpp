/*
 * Tests the feed validator. ValidateFeedText checks a feed's text and returns Finding values with
 * rule, message, severity, explanation, subject, element, field and line. FeedValidator follows a
 * FeedDocument and relists findings as its data sets post and delete. Most cases start from
 * kGoodFeed, which breaks no rule, and replace one piece of its text so that one rule fires or
 * stays silent. Other tests check explicit-flag messages, namespace addresses, the rules kept for
 * podcasts, and line numbers across line ends, encodings and markup that only holds the text
 * <item>.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "feed/FeedTestUtil.h"
#include "feed/FeedValidator.h"
#include "feed/FeedValidatorRules.h"

namespace quillcast {
namespace {

using testing::Load;

// A podcast feed that breaks no rule; each case below changes one place of it.
const std::string kGoodFeed = R"(<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0" xmlns:itunes="http://www.itunes.com/dtds/podcast-1.0.dtd" xmlns:atom="http://www.w3.org/2005/Atom" xmlns:podcast="https://podcastindex.org/namespace/1.0">
<channel>
<title>Show</title>
<link>https://example.com/</link>
<description>About</description>
<language>en-us</language>
<pubDate>Mon, 05 Jan 2004 13:45:07 GMT</pubDate>
<managingEditor>ed@example.com (Ed)</managingEditor>
<ttl>60</ttl>
<atom:link href="https://example.com/feed.xml" rel="self" type="application/rss+xml"/>
<itunes:image href="https://example.com/art.jpg"/>
<itunes:explicit>false</itunes:explicit>
<itunes:category text="Technology"/>
<itunes:owner><itunes:name>Ed</itunes:name><itunes:email>ed@example.com</itunes:email></itunes:owner>
<itunes:author>Ed</itunes:author>
<item>
<title>One</title>
<link>https://example.com/1</link>
<guid>https://example.com/1</guid>
<pubDate>Mon, 05 Jan 2004 13:45:07 GMT</pubDate>
<enclosure url="https://example.com/1.mp3" length="1000" type="audio/mpeg"/>
<itunes:duration>10:00</itunes:duration>
</item>
<item>
<title>Two</title>
<guid isPermaLink="false">two</guid>
<enclosure url="https://example.com/2.mp3" length="1000" type="audio/mpeg"/>
<itunes:duration>600</itunes:duration>
</item>
</channel>
</rss>
)";

// One replacement of kGoodFeed for each side; a rule may have several cases.
struct RuleCase {
  const char* rule;
  const char* from;  // a text of the good feed
  const char* bad;   // replaced by this, the rule fires
  const char* good;  // replaced by this, no rule fires
};

// Only the first match of from is replaced, so some from texts reach past the tag to pick a place:
// "\n<managing" picks the channel's pubDate, and "\n<enc" picks the first item's. 05 Jan 2004 was
// a Monday, so "Tue" fires date-weekday. Several good texts equal their from, so the good side is
// kGoodFeed itself.
const std::vector<RuleCase> kCases = {
    {"channel-required", "<title>Show</title>", "", "<title>Other show</title>"},
    {"item-title-or-description", "<title>Two</title>", "", "<description>Two</description>"},
    {"date-format", "<pubDate>Mon, 05 Jan 2004 13:45:07 GMT</pubDate>\n<managing",
     "<pubDate>2004-01-05T13:45:07Z</pubDate>\n<managing",
     "<pubDate>5 jan 04 13:45 +0200</pubDate>\n<managing"},
    {"date-weekday", "Mon, 05 Jan 2004 13:45:07 GMT</pubDate>\n<enc",
     "Tue, 05 Jan 2004 13:45:07 GMT</pubDate>\n<enc",
     "Mon, 05 Jan 2004 13:45:07 EST</pubDate>\n<enc"},
    {"date-future", "Mon, 05 Jan 2004 13:45:07 GMT</pubDate>\n<enc",
     "05 Jan 2099 13:45:07 GMT</pubDate>\n<enc", "05 Jan 2020 13:45:07 GMT</pubDate>\n<enc"},
    {"url-absolute", "<link>https://example.com/1</link>", "<link>/1</link>",
     "<link>HTTP://example.com/1?a=b</link>"},
    {"url-absolute", "<link>https://example.com/</link>", "<link>example.com</link>",
     "<link>http://example.com</link>"},
    {"email-address", "ed@example.com (Ed)", "Ed", "ed.smith@mail.example.com (Ed Smith)"},
    {"email-name", "ed@example.com (Ed)", "Ed &lt;ed@example.com&gt;", "ed@example.com  (Ed)"},
    {"enclosure-attributes", R"(url="https://example.com/1.mp3" length="1000" type="audio/mpeg")",
     R"(url="https://example.com/1.mp3" type="audio/mpeg")",
     R"(type="audio/mpeg" length="1" url="https://example.com/1.mp3")"},
    {"enclosure-length", R"(1.mp3" length="1000")", R"(1.mp3" length="12 MB")",
     R"(1.mp3" length="123456789")"},
    {"enclosure-length-zero", R"(1.mp3" length="1000")", R"(1.mp3" length="0")",
     R"(1.mp3" length="1")"},
    {"enclosure-multiple", "<itunes:duration>10:00</itunes:duration>",
     R"(<enclosure url="https://example.com/1.ogg" length="9" type="audio/ogg"/><itunes:duration>10:00</itunes:duration>)",
     "<itunes:duration>10:00</itunes:duration>"},
    {"guid-duplicate", R"(<guid isPermaLink="false">two</guid>)",
     "<guid>https://example.com/1</guid>", "<guid>https://example.com/2</guid>"},
    {"guid-permalink", "<guid>https://example.com/1</guid>", "<guid>episode-1</guid>",
     R"(<guid isPermaLink="false">episode-1</guid>)"},
    {"ttl", "<ttl>60</ttl>", "<ttl>an hour</ttl>", "<ttl>0</ttl>"},
    {"image-size", "<ttl>60</ttl>",
     "<image><url>https://example.com/i.png</url><title>Show</title><link>https://example.com/"
     "</link><width>145</width></image>",
     "<image><url>https://example.com/i.png</url><title>Show</title><link>https://example.com/"
     "</link><width>144</width><height>400</height></image>"},
    {"image-required", "<ttl>60</ttl>",
     "<image><url>https://example.com/i.png</url><title>Show</title></image>",
     "<image><url>https://example.com/i.png</url><title>Show</title><link>https://example.com/"
     "</link></image>"},
    {"cloud", "<ttl>60</ttl>",
     R"(<cloud domain="rpc.example.com" port="80" path="/RPC2" registerProcedure="ping" protocol="rest"/>)",
     R"(<cloud domain="rpc.example.com" port="80" path="/RPC2" registerProcedure="ping" protocol="xml-rpc"/>)"},
    {"cloud", "<ttl>60</ttl>",
     R"(<cloud domain="rpc.example.com" port="0" path="/RPC2" registerProcedure="ping" protocol="soap"/>)",
     R"(<cloud domain="rpc.example.com" port="65535" path="/RPC2" registerProcedure="" protocol="http-post"/>)"},
    {"skip-hours", "<ttl>60</ttl>", "<skipHours><hour>0</hour><hour>24</hour></skipHours>",
     "<skipHours>\n  <hour>0</hour>\n  <hour>23</hour>\n</skipHours>"},
    {"skip-hours", "<ttl>60</ttl>", "<skipHours><hour>7</hour><hour>07</hour></skipHours>",
     "<skipHours><hour>7</hour><hour>8</hour></skipHours>"},
    {"skip-days", "<ttl>60</ttl>", "<skipDays><day>Sun</day></skipDays>",
     "<skipDays><day>Saturday</day><day>Sunday</day></skipDays>"},
    {"skip-days", "<ttl>60</ttl>", "<skipDays><day>Monday</day><day>Monday</day></skipDays>",
     "<skipDays><day>Monday</day></skipDays>"},
    {"language", "<language>en-us</language>", "<language>en_US</language>",
     "<language>pt-BR</language>"},
    {"language", "<language>en-us</language>", "<language>English</language>",
     "<language>x-klingon</language>"},
    {"title-markup", "<title>One</title>", "<title>&lt;b&gt;One&lt;/b&gt;</title>",
     "<title>One &lt; Two &gt; Three</title>"},
    {"unknown-element", "<ttl>60</ttl>", "<ttl>60</ttl><author>ed@example.com</author>",
     "<ttl>60</ttl><copyright>Ed</copyright>"},
    {"element-repeated", "<ttl>60</ttl>", "<ttl>60</ttl><ttl>30</ttl>", "<ttl>30</ttl>"},
    {"element-content", "<description>About</description>",
     "<description><p>About</p></description>",
     "<description>&lt;p&gt;About&lt;/p&gt;</description>"},
    {"atom-self", R"(rel="self")", R"(rel="alternate")", R"(rel="self" title="Feed")"},
    {"namespace-undeclared", "<itunes:duration>600</itunes:duration>",
     R"(<itunes:duration>600</itunes:duration><media:thumbnail url="https://example.com/t.jpg"/>)",
     R"(<itunes:duration>600</itunes:duration><media:thumbnail xmlns:media="http://search.yahoo.com/mrss/" url="https://example.com/t.jpg"/>)"},
    {"namespace-uri-case", "http://www.itunes.com/dtds/podcast-1.0.dtd",
     "http://www.itunes.com/DTDs/Podcast-1.0.dtd", "http://www.itunes.com/dtds/podcast-1.0.dtd"},
    {"namespace-uri", "http://www.itunes.com/dtds/podcast-1.0.dtd",
     "https://www.itunes.com/dtds/podcast-1.0.dtd/", "http://www.itunes.com/dtds/podcast-1.0.dtd"},
    {"namespace-uri", "https://podcastindex.org/namespace/1.0",
     "https://podcastindex.org/namespace/1.0/",
     "https://github.com/Podcastindex-org/podcast-namespace/blob/main/docs/1.0.md"},
    {"podcast-artwork", R"(<itunes:image href="https://example.com/art.jpg"/>)", "",
     R"(<itunes:image href="http://example.com/art.png"/>)"},
    {"podcast-artwork", R"(<itunes:image href="https://example.com/art.jpg"/>)",
     R"(<itunes:image href="art.jpg"/>)", R"(<itunes:image href="http://example.com/a.png"/>)"},
    {"podcast-explicit", "<itunes:explicit>false</itunes:explicit>",
     "<itunes:explicit>maybe</itunes:explicit>", "<itunes:explicit>true</itunes:explicit>"},
    {"podcast-explicit", "<itunes:explicit>false</itunes:explicit>", "",
     "<itunes:explicit>true</itunes:explicit>"},
    {"podcast-explicit-legacy", "<itunes:explicit>false</itunes:explicit>",
     "<itunes:explicit>clean</itunes:explicit>", "<itunes:explicit> false </itunes:explicit>"},
    {"podcast-category", R"(<itunes:category text="Technology"/>)",
     R"(<itunes:category text="Podcasting"/>)",
     R"(<itunes:category text="Arts"><itunes:category text="Design"/></itunes:category>)"},
    {"podcast-category", R"(<itunes:category text="Technology"/>)",
     R"(<itunes:category text="Arts"><itunes:category text="Drama"/></itunes:category>)",
     R"(<itunes:category text="Kids &amp; Family"/>)"},
    {"podcast-owner", "<itunes:email>ed@example.com</itunes:email>",
     "<itunes:email>Ed</itunes:email>", "<itunes:email>owner@example.org</itunes:email>"},
    {"podcast-author", "<itunes:author>Ed</itunes:author>", "",
     "<itunes:author>Ed and Jo</itunes:author>"},
    {"podcast-type", "<itunes:author>Ed</itunes:author>",
     "<itunes:author>Ed</itunes:author><itunes:type>daily</itunes:type>",
     "<itunes:author>Ed</itunes:author><itunes:type>serial</itunes:type>"},
    {"podcast-guid", "<itunes:author>Ed</itunes:author>",
     "<itunes:author>Ed</itunes:author><podcast:guid>my-show</podcast:guid>",
     "<itunes:author>Ed</itunes:author><podcast:guid>917393e3-1b1e-5cef-ace4-edaa54e1f810</"
     "podcast:guid>"},
    {"podcast-locked", "<itunes:author>Ed</itunes:author>",
     "<itunes:author>Ed</itunes:author><podcast:locked>maybe</podcast:locked>",
     "<itunes:author>Ed</itunes:author><podcast:locked>yes</podcast:locked>"},
    {"podcast-locked",
     "<itunes:owner><itunes:name>Ed</itunes:name><itunes:email>ed@example.com</itunes:email>"
     "</itunes:owner>",
     "<podcast:locked>yes</podcast:locked>",
     "<podcast:locked owner=\"ed@example.com\">no</podcast:locked><itunes:owner><itunes:email>"
     "ed@example.com</itunes:email></itunes:owner>"},
    {"podcast-locked", "<itunes:email>ed@example.com</itunes:email>",
     "<itunes:email>ed</itunes:email></itunes:owner><podcast:locked>yes</podcast:locked>"
     "<itunes:owner>",
     "<itunes:email>ed@example.com</itunes:email></itunes:owner><podcast:locked>yes</podcast:"
     "locked><itunes:owner>"},
    {"episode-enclosure",
     R"(<enclosure url="https://example.com/2.mp3" length="1000" type="audio/mpeg"/>)", "",
     R"(<enclosure url="https://example.com/2.mp3" length="1000" type="audio/mpeg"/>)"},
    {"episode-guid", R"(<guid isPermaLink="false">two</guid>)", "",
     R"(<guid isPermaLink="false">2</guid>)"},
    {"episode-duration", "<itunes:duration>600</itunes:duration>", "",
     "<itunes:duration>1:00:00</itunes:duration>"},
    {"duration-format", "<itunes:duration>600</itunes:duration>",
     "<itunes:duration>10 minutes</itunes:duration>", "<itunes:duration>59:59</itunes:duration>"},
    {"duration-format", "<itunes:duration>600</itunes:duration>",
     "<itunes:duration>1:75:00</itunes:duration>", "<itunes:duration>100:00:00</itunes:duration>"},
    {"episode-number", "<itunes:duration>600</itunes:duration>",
     "<itunes:duration>600</itunes:duration><itunes:episode>0</itunes:episode>",
     "<itunes:duration>600</itunes:duration><itunes:episode>1</itunes:episode><itunes:season>2</"
     "itunes:season>"},
    {"episode-type", "<itunes:duration>600</itunes:duration>",
     "<itunes:duration>600</itunes:duration><itunes:episodeType>Full</itunes:episodeType>",
     "<itunes:duration>600</itunes:duration><itunes:episodeType>trailer</itunes:episodeType>"},
    {"enclosure-reused", R"(<enclosure url="https://example.com/2.mp3")",
     R"(<enclosure url="https://example.com/1.mp3")",
     R"(<enclosure url="https://example.com/3.mp3")"},
};

// Only the first match is replaced; a missing from is reported as a failure naming it, and the
// text comes back unchanged.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Keeps only the rule names, in finding order, so a whole list compares with an expected vector in
// one check.
std::vector<std::string> RulesOf(const std::vector<Finding>& findings) {
  std::vector<std::string> rules;
  for (const auto& f : findings) rules.emplace_back(f.rule);
  return rules;
}

TEST(FeedValidatorTest, TheGoodFeedBreaksNoRule) {
  // Every good case below expects no finding, which holds only while kGoodFeed itself draws none.
  EXPECT_EQ(RulesOf(ValidateFeedText(kGoodFeed)), std::vector<std::string>());
}

// A bad case passes when its rule is among the findings, even if others fire too. Every finding's
// explanation and severity must equal its rule's entry from FindRule. The good case must give no
// finding at all. The last loop requires at least one case for every rule in ValidationRules().
TEST(FeedValidatorTest, EachRuleFiresOnItsBadCaseAndStaysSilentOnItsGoodCase) {
  std::vector<std::string> covered;
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.rule) + ": " + c.bad);
    const auto bad = ValidateFeedText(Replace(kGoodFeed, c.from, c.bad));
    const auto bad_rules = RulesOf(bad);
    EXPECT_NE(std::find(bad_rules.begin(), bad_rules.end(), c.rule), bad_rules.end())
        << ::testing::PrintToString(bad_rules);
    for (const auto& f : bad) {
      EXPECT_FALSE(f.message.empty());
      EXPECT_EQ(f.explanation, FindRule(f.rule).explanation);
      EXPECT_EQ(f.severity, FindRule(f.rule).severity);
    }
    EXPECT_EQ(RulesOf(ValidateFeedText(Replace(kGoodFeed, c.from, c.good))),
              std::vector<std::string>())
        << "good: " << c.good;
    covered.emplace_back(c.rule);
  }
  for (const auto& rule : ValidationRules()) {
    EXPECT_NE(std::find(covered.begin(), covered.end(), rule.name), covered.end())
        << "no case for " << rule.name;
  }
}

// The old values "yes", "no" and "clean" are told apart from values nobody reads, for the show
// and for each episode.
TEST(FeedValidatorTest, ExplicitFlagsOtherThanTrueOrFalseAreFindings) {
  struct Case {
    const char* value;
    const char* rule;  // "" for none
    const char* message;
  };
  // Messages show the value trimmed but in its own letter case: " yes " is reported as "yes",
  // while "YES" and "No" stay as written. An empty value is neither form.
  const Case cases[] = {
      {"true", "", ""},
      {" false ", "", ""},
      {"yes", "podcast-explicit-legacy", R"(The explicit flag "yes" is the old form of "true".)"},
      {"YES", "podcast-explicit-legacy", R"(The explicit flag "YES" is the old form of "true".)"},
      {" yes ", "podcast-explicit-legacy", R"(The explicit flag "yes" is the old form of "true".)"},
      {"No", "podcast-explicit-legacy", R"(The explicit flag "No" is the old form of "false".)"},
      {"clean", "podcast-explicit-legacy",
       R"(The explicit flag "clean" is the old form of "false".)"},
      {"maybe", "podcast-explicit", R"(The explicit flag "maybe" is neither "true" nor "false".)"},
      {"yes please", "podcast-explicit",
       R"(The explicit flag "yes please" is neither "true" nor "false".)"},
      {"", "podcast-explicit", R"(The explicit flag "" is neither "true" nor "false".)"},
  };
  // Each value goes once in place of the channel's flag and once after item Two's 600 duration;
  // both placements must give the same single finding.
  for (const auto& c : cases) {
    const std::string flag = std::string("<itunes:explicit>") + c.value + "</itunes:explicit>";
    const auto show =
        ValidateFeedText(Replace(kGoodFeed, "<itunes:explicit>false</itunes:explicit>", flag));
    const auto episode =
        ValidateFeedText(Replace(kGoodFeed, "<itunes:duration>600</itunes:duration>",
                                 "<itunes:duration>600</itunes:duration>" + flag));
    for (const auto* findings : {&show, &episode}) {
      SCOPED_TRACE(std::string(findings == &show ? "show: " : "episode: ") + c.value);
      // An empty rule marks a value that must give no finding.
      if (*c.rule == '\0') {
        EXPECT_EQ(RulesOf(*findings), std::vector<std::string>());
        continue;
      }
      // ASSERT ends the test before front() could be read from an empty list.
      ASSERT_EQ(RulesOf(*findings), std::vector<std::string>{c.rule});
      const Finding& finding = findings->front();
      EXPECT_EQ(finding.message, c.message);
      // An old form is still read by most apps; anything else is not.
      EXPECT_EQ(finding.severity, std::string_view(c.rule) == "podcast-explicit-legacy"
                                      ? Severity::kWarning
                                      : Severity::kError);
      EXPECT_EQ(finding.element, "itunes:explicit");
      EXPECT_EQ(finding.subject, findings == &show ? "Channel" : "Item \"Two\"");
    }
  }
}

// Only the "dtds/" part changes case here, and the message quotes both the declared address and
// the expected one.
TEST(FeedValidatorTest, AMistypedNamespaceIsToldWithTheAddressItShouldBe) {
  const auto findings = ValidateFeedText(
      Replace(kGoodFeed, "http://www.itunes.com/dtds/", "http://www.itunes.com/DTDs/"));
  ASSERT_EQ(RulesOf(findings), std::vector<std::string>{"namespace-uri-case"});
  EXPECT_EQ(
      findings[0].message,
      "The namespace \"itunes\" is declared as \"http://www.itunes.com/DTDs/podcast-1.0.dtd\"; "
      "it should be \"http://www.itunes.com/dtds/podcast-1.0.dtd\".");
}

// "Enclosure From File..." fills length and type; the address is what is left to give.
TEST(FeedValidatorTest, AnEnclosureWithoutItsAddressIsToldOnce) {
  // With the url gone but length and type kept, only enclosure-attributes fires; no second rule
  // reports the missing address.
  const auto rules = RulesOf(ValidateFeedText(
      Replace(kGoodFeed, R"(<enclosure url="https://example.com/2.mp3" length="1000")",
              R"(<enclosure length="1000")")));
  EXPECT_EQ(rules, std::vector<std::string>{"enclosure-attributes"});
}

// The blog draws only atom-self, as it has no atom link. One enclosure in one item turns on the
// podcast and episode rules listed below.
TEST(FeedValidatorTest, PodcastRulesApplyOnlyToPodcasts) {
  const std::string blog = R"(<rss version="2.0"><channel><title>Blog</title>
<link>https://example.com/</link><description>Posts</description>
<item><title>Post</title><link>https://example.com/p</link></item></channel></rss>)";
  EXPECT_EQ(RulesOf(ValidateFeedText(blog)), std::vector<std::string>{"atom-self"});
  // One enclosure makes it a podcast.
  const auto podcast = ValidateFeedText(Replace(
      blog, "</item>",
      R"(<enclosure url="https://example.com/a.mp3" length="5" type="audio/mpeg"/></item>)"));
  const auto rules = RulesOf(podcast);
  for (const char* rule : {"podcast-artwork", "podcast-explicit", "podcast-category",
                           "podcast-owner", "podcast-author", "episode-guid", "episode-duration"}) {
    EXPECT_NE(std::find(rules.begin(), rules.end(), rule), rules.end()) << rule;
  }
}

TEST(FeedValidatorTest, FindingsNameTheirPlaceAndTheFileLine) {
  // Without isPermaLink, "two" is taken as a permalink and fires guid-permalink. The ttl moved
  // into the item fires unknown-element on the next line.
  const std::string text = "\r\n\r\n" + Replace(kGoodFeed, "<guid isPermaLink=\"false\">two</guid>",
                                                "<guid>two</guid>\n<ttl>5</ttl>");
  const auto findings = ValidateFeedText(text);
  ASSERT_EQ(findings.size(), 2u) << ::testing::PrintToString(RulesOf(findings));
  // Two blank lines, then the feed: the second item's guid is on line 27 of the feed.
  EXPECT_EQ(findings[0].rule, "guid-permalink");
  EXPECT_EQ(findings[0].subject, "Item \"Two\"");
  EXPECT_EQ(findings[0].element, "guid");
  EXPECT_EQ(findings[0].field, kItGuid);
  EXPECT_EQ(findings[0].line, 2 + 27);
  EXPECT_EQ(findings[1].rule, "unknown-element");
  EXPECT_EQ(findings[1].element, "ttl");
  EXPECT_EQ(findings[1].line, 2 + 28);

  // A second enclosure is found on its own line, after the first one.
  const auto multiple = ValidateFeedText(
      Replace(kGoodFeed, "<itunes:duration>10:00</itunes:duration>",
              "<itunes:duration>10:00</itunes:duration>\n"
              "<enclosure url=\"https://example.com/1.ogg\" length=\"9\" type=\"audio/ogg\"/>"));
  ASSERT_EQ(multiple.size(), 1u);
  EXPECT_EQ(multiple[0].rule, "enclosure-multiple");
  EXPECT_EQ(multiple[0].line, 24);
}

// A blog feed whose findings stand on known lines, with markup around them that holds "<item>"
// without being one: a comment, a CDATA section, the document type's internal subset.
const std::string kPlacesFeed = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE rss [
<!ENTITY site "https://example.com">
<!ATTLIST item note CDATA "<item>">
]>
<rss version="2.0"
     xmlns:atom="http://www.w3.org/2005/Atom">
<channel>
<!-- <item><link>not/an/item</link></item>
-->
<title><![CDATA[Show
<item>]]></title>
<link>https://example.com/</link>
<description>About</description>
<atom:link href="https://example.com/feed.xml" rel="self" type="application/rss+xml"/>
<image>
<url>art.jpg</url>
<title>Show</title>
<link>https://example.com/</link>
</image>
<item>
<title>One</title>
<link>https://example.com/1</link>
<title>One again</title>
</item>
<item
><title>Two</title><link>two</link>
</item>
</channel>
</rss>
)";

// Writes end in place of each LF, so "\r" gives CR-only lines and "\r\n" gives CR LF.
std::string WithLineEnds(const std::string& lf_text, const std::string& end) {
  std::string out;
  for (char c : lf_text) c == '\n' ? out += end : out += c;
  return out;
}

// UTF-16 with its byte-order mark, from ASCII text.
std::string Utf16(const std::string& ascii, bool little_endian) {
  // Right only for ASCII: each byte is paired with a zero byte, after it for little-endian and
  // before it for big-endian.
  std::string out = little_endian ? "\xFF\xFE" : "\xFE\xFF";
  for (char c : ascii) {
    out += little_endian ? std::string{c, '\0'} : std::string{'\0', c};
  }
  return out;
}

TEST(FeedValidatorTest, LinesAreRightWhateverTheLineEndsAndTheEncoding) {
  struct Form {
    const char* name;
    std::string text;
    int first_line;  // of the feed in the text
  };
  const std::vector<Form> forms = {
      {"LF", kPlacesFeed, 1},
      {"CR LF", WithLineEnds(kPlacesFeed, "\r\n"), 1},
      {"CR", WithLineEnds(kPlacesFeed, "\r"), 1},
      {"blank lines before", "\n\r\n\r" + kPlacesFeed, 4},
      {"UTF-8 mark", "\xEF\xBB\xBF" + kPlacesFeed, 1},
      {"UTF-16LE, CR LF", Utf16(WithLineEnds(kPlacesFeed, "\r\n"), true), 1},
      {"UTF-16BE", Utf16(kPlacesFeed, false), 1},
      {"Latin-1", Replace(Replace(kPlacesFeed, "UTF-8", "ISO-8859-1"), "Two", "T\xE9o"), 1},
  };
  for (const auto& form : forms) {
    SCOPED_TRACE(form.name);
    std::vector<std::pair<std::string, int>> found;
    for (const auto& f : ValidateFeedText(form.text)) {
      // Subtracting the feed's first line lets all forms share one expected list.
      found.emplace_back(std::string(f.rule) + " " + f.element, f.line - form.first_line + 1);
    }
    // Sorting makes the comparison independent of the order findings come in.
    std::sort(found.begin(), found.end());
    // None of the <item> texts in the internal subset, the comment or the CDATA title is taken as
    // an item; the only item findings come from the two real items.
    const std::vector<std::pair<std::string, int>> expected = {
        {"element-repeated title", 24},  // the second <title> of the first item
        {"title-markup title", 11},      // the CDATA section's start
        {"url-absolute image/url", 17},
        {"url-absolute link", 27},  // on the line after "<item"
    };
    EXPECT_EQ(found, expected);
  }
}

// The window follows a document from its creation, before the feed is read into it.
TEST(FeedValidatorTest, AFeedReadIntoAFollowedDocumentIsCheckedWhole) {
  // The validator is made while the document is empty, then LoadRSSText fills it; the list must
  // end as empty as it is for kGoodFeed checked directly.
  FeedDocument doc;
  FeedValidator validator(doc);
  LoadRSSText(doc, kGoodFeed);
  std::vector<std::string> rules;
  for (const auto& row : validator.Findings()) rules.emplace_back(row.finding->rule);
  EXPECT_EQ(rules, std::vector<std::string>()) << "the namespace declarations count";
}

// The validator that follows a document checks what a post changed and keeps the rules that
// span items right.
TEST(FeedValidatorTest, FollowsPostsAndDeletes) {
  auto doc = Load(kGoodFeed);
  FeedValidator validator(*doc);
  int told = 0;
  validator.on_changed = [&] { ++told; };
  EXPECT_TRUE(validator.Findings().empty());

  DataSet& items = doc->ItemCDS();
  items.First();
  const std::string first_title = items.AsString("title");
  // The first row is "Two", which has no date.
  items.Edit();
  // Giving item Two item One's guid and enclosure address makes both items break guid-duplicate
  // and enclosure-reused, so each rule is listed twice, four findings in all.
  items.SetText("guid", "https://example.com/1");
  items.SetText("enclosure_url", "https://example.com/1.mp3");
  items.Post();
  EXPECT_GT(told, 0);
  std::vector<std::string> rules;
  std::vector<int> rows;
  for (const auto& row : validator.Findings()) {
    rules.emplace_back(row.finding->rule);
    rows.push_back(row.row);
  }
  // Both items now share a GUID and an enclosure.
  EXPECT_EQ(std::count(rules.begin(), rules.end(), "guid-duplicate"), 2);
  EXPECT_EQ(std::count(rules.begin(), rules.end(), "enclosure-reused"), 2);
  EXPECT_EQ(rules.size(), 4u);
  ASSERT_FALSE(rows.empty());
  // Each listed finding must point at the stored record of the row it is listed under.
  for (const auto& row : validator.Findings()) {
    EXPECT_EQ(row.finding->record, &items.StoredRecordAt(row.row));
  }

  // Deleting one of them leaves the other alone again.
  items.First();
  while (items.AsString("title") == first_title) items.Next();
  // The loop above stops at the first item whose title differs from first_title, so this deletes
  // item One and leaves Two alone with its copied values.
  items.Delete();
  rules.clear();
  for (const auto& row : validator.Findings()) rules.emplace_back(row.finding->rule);
  EXPECT_EQ(std::count(rules.begin(), rules.end(), "guid-duplicate"), 0);
  EXPECT_EQ(std::count(rules.begin(), rules.end(), "enclosure-reused"), 0);

  // A channel edit is seen too.
  doc->RSSCDS().Edit();
  // Like "English" in kCases, this value draws the language rule once the channel is posted.
  doc->RSSCDS().SetText("language", "english");
  doc->RSSCDS().Post();
  rules.clear();
  for (const auto& row : validator.Findings()) rules.emplace_back(row.finding->rule);
  EXPECT_NE(std::find(rules.begin(), rules.end(), "language"), rules.end());
}

// Items without findings are passed over when the list is made: one that gets a finding, or
// whose GUID another item takes, is listed at its row all the same.
TEST(FeedValidatorTest, AnItemIsListedOnceItHasSomethingToList) {
  std::string text = kGoodFeed;
  // Items 3 to 12, each with its own guid, enclosure and duration, so the starting list is empty
  // and most rows have nothing to list.
  for (int i = 3; i <= 12; ++i) {
    const std::string n = std::to_string(i);
    text = Replace(text, "</channel>",
                   "<item><title>" + n + "</title><guid>https://example.com/" + n +
                       "</guid><enclosure url=\"https://example.com/" + n +
                       ".mp3\" length=\"5\" type=\"audio/mpeg\"/>"
                       "<itunes:duration>60</itunes:duration></item>\n</channel>");
  }
  auto doc = Load(text);
  FeedValidator validator(*doc);
  ASSERT_TRUE(validator.Findings().empty());
  DataSet& items = doc->ItemCDS();
  // Gives (rule, title) pairs in list order, reading the title from the stored record at each
  // finding's row.
  const auto listed = [&] {
    std::vector<std::pair<std::string, std::string>> found;  // rule, item title
    for (const auto& row : validator.Findings()) {
      found.emplace_back(row.finding->rule,
                         DataSet::ValueToText(items.StoredRecordAt(row.row).values[kItTitle]));
    }
    return found;
  };
  // Moves to the first item with that title, then edits one field and posts it, which is the
  // change the validator follows.
  const auto edit = [&](const std::string& title, const char* field, const std::string& value) {
    items.First();
    while (items.AsString("title") != title) items.Next();
    items.Edit();
    items.SetText(field, value);
    items.Post();
  };

  edit("7", "link", "relative/7");
  EXPECT_EQ(listed(), (std::vector<std::pair<std::string, std::string>>{{"url-absolute", "7"}}));
  // Giving item 9 item 3's guid lists item 3 too, though it was not edited; the list runs in row
  // order, 3, 7, 9.
  edit("9", "guid", "https://example.com/3");
  EXPECT_EQ(listed(),
            (std::vector<std::pair<std::string, std::string>>{
                {"guid-duplicate", "3"}, {"url-absolute", "7"}, {"guid-duplicate", "9"}}));
  // Restoring both values empties the list again, item 3's finding included.
  edit("9", "guid", "https://example.com/9");
  edit("7", "link", "https://example.com/7");
  EXPECT_TRUE(listed().empty());
}

}  // namespace
}  // namespace quillcast
