/*
 * Tests that GetRSSText turns a FeedDocument into RSS text. The output has an XML declaration,
 * two-space indentation and CR LF line ends; fields never set produce no element or attribute; and
 * skip lists and escaped text read back the same through Load. Round trips through Rewrite keep
 * extension elements, unknown attributes and the places they stood, and a second rewrite changes
 * nothing. Pending edits are posted before writing, and a refused post stops the write. A closing
 * test compares AppendEscapedText and AppendEscapedAttribute with a per-character reference
 * escaper over pseudo-random texts.
 */
#include <gtest/gtest.h>

#include "feed/FeedTestUtil.h"
#include "feed/RSSWriter.h"
#include "feed/XmlText.h"

namespace quillcast {
namespace {

using testing::ErrorOf;
using testing::Lf;
using testing::Load;
using testing::Rewrite;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(RSSWriterTest, LayoutIsDeclarationIndentationAndCrLf) {
  const std::string out = Rewrite(
      "<rss version=\"2.0\"><channel><title>T</title><link>http://e/</link>"
      "<description>  two\n  lines  </description><image><url>http://e/i.png</url>"
      "</image><item><title>I</title><enclosure url=\"http://e/a.mp3\" length=\"5\" "
      "type=\"audio/mpeg\"/></item></channel></rss>");
  // Lf turns CR LF into LF for the comparison. Whitespace inside the description is kept verbatim,
  // and an empty element gets a space before "/>".
  EXPECT_EQ(Lf(out),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<rss version=\"2.0\">\n"
            "  <channel>\n"
            "    <title>T</title>\n"
            "    <link>http://e/</link>\n"
            "    <description>  two\n  lines  </description>\n"
            "    <image>\n"
            "      <url>http://e/i.png</url>\n"
            "    </image>\n"
            "    <item>\n"
            "      <title>I</title>\n"
            "      <enclosure url=\"http://e/a.mp3\" length=\"5\" type=\"audio/mpeg\" />\n"
            "    </item>\n"
            "  </channel>\n"
            "</rss>\n");
  // Every line break in the raw output must be a CR LF pair.
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\n') {
      ASSERT_EQ(out[i - 1], '\r') << "at " << i;
    }
  }
}

// Only title, link, description, a channel category domain and an item guid are set. Everything
// absent must leave no element, no isPermaLink attribute and no empty attribute value.
TEST(RSSWriterTest, NullFieldsLeaveNoElementOrAttribute) {
  FeedDocument doc;
  auto& channel = doc.RSSCDS();
  channel.Edit();
  channel.SetText("title", "T");
  channel.SetText("link", "http://e/");
  channel.SetText("description", "D");
  channel.SetText("category_domain", "http://cats/");
  channel.Post();
  auto& items = doc.ItemCDS();
  items.Append();
  items.SetText("guid", "g-1");
  items.SetText("domain", "http://tags/");
  items.Post();
  const std::string out = GetRSSText(doc);
  for (const char* absent : {"<image", "<cloud", "<enclosure", "<textInput", "isPermaLink",
                             "<skipDays", "<skipHours", "=\"\""}) {
    EXPECT_FALSE(Contains(out, absent)) << absent << " in\n" << out;
  }
  EXPECT_TRUE(Contains(out, "<guid>g-1</guid>")) << out;
  // A domain set with no category text still gives a self-closing category element that carries
  // the attribute.
  EXPECT_TRUE(Contains(out, "<category domain=\"http://tags/\" />")) << out;
  EXPECT_TRUE(Contains(out, "<category domain=\"http://cats/\" />")) << out;
  // The generator element is written even though no field here set it.
  EXPECT_TRUE(Contains(out, "<generator>Orvel Quillcast 1.0</generator>")) << out;
}

TEST(RSSWriterTest, SkipListsAreWrittenAsMarkup) {
  FeedDocument doc;
  auto& channel = doc.RSSCDS();
  channel.Edit();
  channel.SetText("title", "T");
  channel.SetText("link", "L");
  channel.SetText("description", "D");
  // The channel is left in edit state; GetRSSText posts it first, as the pending-edits test below
  // shows.
  channel.SetText("skipDays", "Saturday,Sunday");
  std::string hours;
  // Builds "0,1,...,23": the first hour gets no leading comma, and each later one gets one.
  for (int h = 0; h < 24; ++h) hours += (h ? "," : "") + std::to_string(h);
  channel.SetText("skipHours", hours);
  const std::string out = GetRSSText(doc);
  EXPECT_TRUE(Contains(out, "<skipDays><day>Saturday</day><day>Sunday</day></skipDays>")) << out;
  EXPECT_TRUE(Contains(out, "<hour>0</hour><hour>1</hour>")) << out;
  EXPECT_TRUE(Contains(out, "<hour>23</hour></skipHours>")) << out;
  // Reading the output back must give the same comma list, so the markup written for the skip list
  // is read as the same values.
  auto again = Load(out);
  EXPECT_EQ(again->RSSCDS().DisplayText("skipHours"), hours);
}

// Line breaks and indentation inside a skip list are kept as read rather than re-indented by the
// writer, and writing the result again gives identical text.
TEST(RSSWriterTest, IndentedSkipListsSurviveARoundTrip) {
  const std::string feed =
      "<rss version=\"2.0\"><channel><title>t</title><skipHours>\n"
      "  <hour>1</hour>\n  <hour>2</hour>\n</skipHours></channel></rss>";
  const std::string once = Rewrite(feed);
  EXPECT_TRUE(Contains(Lf(once), "<skipHours>\n  <hour>1</hour>\n  <hour>2</hour>\n</skipHours>"))
      << once;
  EXPECT_EQ(Rewrite(once), once);
}

// References in a skip list are kept as written in the file, while DisplayText shows them decoded.
// A list that is not usable markup is taken as one value and written escaped inside a single day
// element.
TEST(RSSWriterTest, SkipListsKeepTheirReferencesAndAreAlwaysWrittenWellFormed) {
  const struct {
    const char* list;     // in the file
    const char* written;  // in the saved file
    const char* display;  // the values as shown
  } cases[] = {
      {"<day>A&amp;B</day><day>C</day>", "<day>A&amp;B</day><day>C</day>", "A&B,C"},
      {"<day>&lt;b&gt;</day>", "<day>&lt;b&gt;</day>", "<b>"},
      {"<day>&#77;onday</day>", "<day>&#77;onday</day>", "Monday"},
      {"<day>a>b</day>", "<day>a>b</day>", "a>b"},
      {"<d<day>ay>", "<day>&lt;day&gt;</day>", "<day>"},
  };
  for (const auto& c : cases) {
    auto doc = Load(std::string("<rss version=\"2.0\"><channel><title>t</title><skipDays>") +
                    c.list + "</skipDays></channel></rss>");
    EXPECT_EQ(doc->RSSCDS().DisplayText("skipDays"), c.display) << c.list;
    const std::string out = GetRSSText(*doc);
    EXPECT_TRUE(Contains(out, std::string("<skipDays>") + c.written + "</skipDays>")) << out;
    // Rewriting the written text changes nothing, so the well-formed form is stable.
    EXPECT_EQ(Rewrite(out), out) << c.list;
  }
  // Values entered as a comma list are character data, whatever they hold.
  auto doc = Load(
      "<rss version=\"2.0\"><channel><title>t</title><link>l</link><description>d</description>"
      "</channel></rss>");
  doc->RSSCDS().Edit();
  doc->RSSCDS().SetText("skipDays", "A&B,<x>");
  doc->RSSCDS().Post();
  EXPECT_EQ(doc->RSSCDS().AsString("skipDays"), "<day>A&amp;B</day><day>&lt;x&gt;</day>");
  EXPECT_EQ(doc->RSSCDS().DisplayText("skipDays"), "A&B,<x>");
}

// A document with no records yields empty text, not even the declaration.
TEST(RSSWriterTest, ADocumentWithNothingInItGivesEmptyText) {
  FeedDocument doc;
  EXPECT_EQ(GetRSSText(doc), "");
}

TEST(RSSWriterTest, PendingEditsArePostedFirstAndARefusalStopsTheWrite) {
  auto doc = Load(
      "<rss version=\"2.0\"><channel><title>t</title><link>l</link>"
      "<description>d</description></channel></rss>");
  doc->RSSCDS().Edit();
  doc->RSSCDS().SetText("copyright", "typed, not posted");
  EXPECT_TRUE(Contains(GetRSSText(*doc), "<copyright>typed, not posted</copyright>"));
  EXPECT_TRUE(doc->Modified());

  doc->RSSCDS().Edit();
  // An empty title is refused at posting: the write fails with that message, and the channel stays
  // in edit state.
  doc->RSSCDS().SetText("title", "");
  EXPECT_EQ(ErrorOf([&] { GetRSSText(*doc); }), "Channel field \"Title\" is required!");
  EXPECT_EQ(doc->RSSCDS().state(), DataSetState::kEdit);
}

// Namespace declarations, an extension element placed before the title, a nested extension element
// inside image, category order, CDATA content and an unknown enclosure attribute must all come
// back where they stood, re-indented.
TEST(RSSWriterTest, ExtensionsAndTheirPlacesAreKept) {
  const std::string feed =
      R"(<rss version="2.0" xmlns:itunes="http://www.itunes.com/dtds/podcast-1.0.dtd" xmlns:atom="http://www.w3.org/2005/Atom" xmlns:content="http://purl.org/rss/1.0/modules/content/">
<channel>
<atom:link href="http://e/feed.xml" rel="self" type="application/rss+xml"/>
<title>T</title>
<itunes:owner><itunes:name>Me</itunes:name><itunes:email>me@e</itunes:email></itunes:owner>
<image><url>http://e/i.png</url><itunes:note>kept</itunes:note></image>
<category>first</category>
<category domain="d">second</category>
<item>
<content:encoded><![CDATA[<p>Hi &amp; bye</p>]]></content:encoded>
<title>I</title>
<enclosure url="http://e/a.mp3" length="5" type="audio/mpeg" extra="yes"/>
<itunes:duration>10:00</itunes:duration>
</item>
</channel>
</rss>)";
  const std::string out = Lf(Rewrite(feed));
  const char* kept[] = {
      "xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\"",
      "xmlns:content=\"http://purl.org/rss/1.0/modules/content/\"",
      "    <atom:link href=\"http://e/feed.xml\" rel=\"self\" type=\"application/rss+xml\" />\n"
      "    <title>T</title>\n"
      "    <itunes:owner>\n"
      "      <itunes:name>Me</itunes:name>\n",
      "      <url>http://e/i.png</url>\n      <itunes:note>kept</itunes:note>\n    </image>",
      "    <category>first</category>\n    <category domain=\"d\">second</category>",
      "      <content:encoded><![CDATA[<p>Hi &amp; bye</p>]]></content:encoded>\n"
      "      <title>I</title>",
      "<enclosure url=\"http://e/a.mp3\" length=\"5\" type=\"audio/mpeg\" extra=\"yes\" />",
      "<itunes:duration>10:00</itunes:duration>",
  };
  for (const char* part : kept) EXPECT_TRUE(Contains(out, part)) << part << "\nin\n" << out;
  EXPECT_EQ(Lf(Rewrite(Rewrite(feed))), out) << "a second round trip changes nothing";
}

// The file's length "big" is replaced by the new value in its own position, after url.
TEST(RSSWriterTest, AFieldSetLaterReplacesTheKeptAttribute) {
  auto doc = Load(
      "<rss version=\"2.0\"><channel><title>t</title><link>l</link>"
      "<description>d</description><item><title>i</title>"
      "<enclosure url=\"u\" length=\"big\"/></item></channel></rss>");
  auto& items = doc->ItemCDS();
  items.Edit();
  items.SetText("length", "42");
  items.Post();
  const std::string out = GetRSSText(*doc);
  EXPECT_TRUE(Contains(out, "<enclosure url=\"u\" length=\"42\" />")) << out;
}

// The title holds every character that needs escaping, a CDATA terminator and a multi-byte
// character. The CR LF in the description reads back as a single LF.
TEST(RSSWriterTest, TextIsEscapedAndReadsBackTheSame) {
  const std::string tricky = "a < b && c > d \"quoted\" 'single' ]]> \xE2\x82\xAC";
  FeedDocument doc;
  auto& channel = doc.RSSCDS();
  channel.Edit();
  channel.SetText("title", tricky);
  channel.SetText("link", "l");
  channel.SetText("description", "line one\r\nline two");
  channel.Post();
  auto& items = doc.ItemCDS();
  items.Append();
  items.SetText("enclosure_url", tricky);
  items.Post();
  auto again = Load(GetRSSText(doc));
  EXPECT_EQ(again->RSSCDS().AsString("title"), tricky);
  EXPECT_EQ(again->RSSCDS().AsString("description"), "line one\nline two");
  EXPECT_EQ(again->ItemCDS().AsString("enclosure_url"), tricky);
}

// An element read as empty is written self-closing, not as an open and close pair.
TEST(RSSWriterTest, EmptyElementsOfTheFileStayEmptyElements) {
  const std::string out =
      Rewrite("<rss version=\"2.0\"><channel><description/><link>l</link></channel></rss>");
  EXPECT_TRUE(Contains(out, "<description />")) << out;
}

}  // namespace
}  // namespace quillcast

namespace quillcast {
namespace {

// Character data, or an attribute value, escaped one character at a time as the rules say:
// & < > escaped, in character data every line break (CR LF, CR or LF) a CR LF, in an attribute
// value '"', tab, LF and CR as references, and the characters XML forbids U+FFFD.
std::string EscapedOneByOne(std::string_view text, bool attribute) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The rest of the text from i, used to test for the multi-byte sequences that start here.
    const std::string_view rest = text.substr(i);
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (attribute && c == '"') {
      out += "&quot;";
    } else if (attribute && (c == '\t' || c == '\n' || c == '\r')) {
      // In an attribute, tab, LF and CR are written as numeric references so that XML attribute
      // normalisation does not turn them into spaces.
      out += c == '\t' ? "&#9;" : c == '\n' ? "&#10;" : "&#13;";
    } else if (c == '\r' || c == '\n') {
      // A CR LF pair is consumed as one break, and a lone CR or LF also becomes CR LF.
      out += "\r\n";
      if (rest.starts_with("\r\n")) ++i;
    } else if (c < 0x20 && c != '\t') {
      out += "\xEF\xBF\xBD";
    } else if (rest.starts_with("\xEF\xBF\xBE") || rest.starts_with("\xEF\xBF\xBF")) {
      out += "\xEF\xBF\xBD";
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Texts of every length up to a few blocks, with the characters that need escaping anywhere,
// runs of them and pairs that straddle the blocks the scan reads.
TEST(XmlTextTest, EscapingMatchesTheRulesCharacterByCharacter) {
  // The pieces include CR and LF apart, so that they can meet as a CR LF pair across pieces, plus
  // a lone lead byte, already-escaped text and plain runs.
  const std::string_view pieces[] = {"a", "&", "<", ">", "\"", "\r", "\n", "\r\n", "\t", "\x01",
                                     "\xEF\xBF\xBE", "\xEF\xBF\xBF", "\xEF\xBF\xBD", "\xEF",
                                     "\xC3\xA9", "&lt;", "bcdefgh"};
  // A fixed seed gives the same 4000 texts on every run, so a failure can be reproduced.
  std::uint32_t state = 12345;
  const auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    // Up to 69 bytes. The last piece can overshoot that length, which moves escapable pairs across
    // block edges.
    const size_t length = next() % 70;
    while (text.size() < length) text += pieces[next() % std::size(pieces)];
    // The "kept " prefix checks that both functions append to the string rather than replace it.
    std::string escaped = "kept ";
    AppendEscapedText(escaped, text);
    ASSERT_EQ(escaped, "kept " + EscapedOneByOne(text, false)) << ::testing::PrintToString(text);
    std::string value = "kept ";
    AppendEscapedAttribute(value, text);
    ASSERT_EQ(value, "kept " + EscapedOneByOne(text, true)) << ::testing::PrintToString(text);
  }
}

}  // namespace
}  // namespace quillcast
