// Open, save, open, save over feeds as podcasters and blogs publish them: what a feed reader
// sees stays the same, the file stays namespace-well-formed, and the second save is the first.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "feed/FeedFile.h"
#include "feed/FeedTestUtil.h"
#include "feed/XmlNamespaces.h"
#include "support/TempDir.h"

namespace quillcast {
namespace {

using testing::Lf;
using testing::Load;
using testing::ReadFile;
using testing::Rewrite;
using testing::TempDir;
using testing::WriteFile;

// Runs a command; its exit status and what it printed.
std::pair<int, std::string> Run(const std::string& command) {
  // Appending "2>&1" sends the command's error output into the pipe, so a failing tool's message
  // is what the caller receives.
  std::string output;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  // If no process could be started the status is -1 and the text names the command.
  if (pipe == nullptr) return {-1, "cannot run " + command};
  char buffer[4096];
  // Reads 4096 bytes at a time until fread returns 0 at the end of the output.
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  // pclose gives the command's wait status, which is zero only for a clean exit; that is all the
  // callers test.
  const int status = ::pclose(pipe);
  return {status, output};
}

// The script path is joined at compile time with the QUILLCAST_TEST_SUPPORT literal. A zero exit
// is reported as "same" and anything else returns the script's output, so a failing EXPECT_EQ
// shows what it printed.
std::string FeedparserSame(const std::string& before, const std::string& after) {
  const auto [status, output] =
      Run("/usr/bin/python3 " QUILLCAST_TEST_SUPPORT "/../feed/feedparser_same.py '" + before +
          "' '" + after + "'");
  return status == 0 ? "same" : output;
}

std::string XmllintErrors(const std::string& path) {
  // --noout keeps xmllint from echoing the document, so only diagnostics come back, and success
  // gives an empty string.
  const auto [status, output] = Run("xmllint --noout '" + path + "'");
  return status == 0 ? "" : output;
}

// UTF-16LE without a byte-order mark, for the ASCII fixtures that need it.
std::string Utf16le(std::string_view ascii) {
  // Puts a zero byte after each byte, so "<r" becomes '<', 0, 'r', 0; this is UTF-16LE only for
  // ASCII input.
  std::string out;
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

// fault labels a case's failures through SCOPED_TRACE, and feed is the text written to disk before
// the first load.
struct Case {
  const char* fault;
  std::string feed;
  // Lines or pieces the first save must hold (compared with LF line ends).
  std::vector<std::string> saved;
  // When set, the feed passes through Utf16le before it is written.
  bool utf16 = false;
  // False where the file is no XML at all, so that a reader's view of it is no measure.
  bool well_formed = true;
};

// Wraps channel content in a minimal RSS 2.0 file with a declaration and title, link and
// description, one per line. rss_attributes goes straight after the version attribute, so it must
// begin with a space.
std::string Feed(const std::string& rss_attributes, const std::string& channel) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"" + rss_attributes +
         ">\n<channel>\n<title>T</title>\n<link>http://e/</link>\n<description>D</description>\n" +
         channel + "\n</channel>\n</rss>\n";
}

// Each declaration starts with a space so it can be passed to Feed alone or joined to another.
const char kXhtml[] = " xmlns:xhtml=\"http://www.w3.org/1999/xhtml\"";
const char kItunes[] = " xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\"";
const char kDc[] = " xmlns:dc=\"http://purl.org/dc/elements/1.1/\"";

// The saved pieces show the writer's layout: channel children indented four spaces and item
// children six, empty elements written with a space before "/>", and an encoding added to a bare
// XML declaration. Mixed content, skipDays contents and padded text such as " 60 " keep their
// exact spacing.
std::vector<Case> Cases() {
  const std::string item = "<item><title>One</title><guid>g1</guid></item>";
  return {
      {"mixed content keeps its blank text and gets no indentation",
       Feed(kXhtml + std::string(kDc),
            "<item><title>One</title><xhtml:body><xhtml:p><xhtml:b>Hello</xhtml:b> "
            "<xhtml:i>world</xhtml:i></xhtml:p></xhtml:body>"
            "<dc:description>Say <b>a</b><i>b</i> twice</dc:description></item>"),
       {"<xhtml:p><xhtml:b>Hello</xhtml:b> <xhtml:i>world</xhtml:i></xhtml:p>",
        "<dc:description>Say <b>a</b><i>b</i> twice</dc:description>"}},
      {"processing instructions, comments and the document type stay where they stand",
       "<?xml version=\"1.0\"?>\n<?xml-stylesheet type=\"text/xsl\" href=\"feed.xsl\"?>\n"
       "<!DOCTYPE rss PUBLIC \"-//Netscape Communications//DTD RSS 0.91//EN\" "
       "\"http://my.netscape.com/publish/formats/rss-0.91.dtd\">\n<!-- made by hand -->\n"
       "<rss version=\"2.0\"><channel><title>T</title><!-- in the channel -->"
       "<link>http://e/</link><description>D</description><item><!-- in the item -->"
       "<title>One</title><?app keep?></item></channel></rss><!-- after -->",
       {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?xml-stylesheet type=\"text/xsl\" "
        "href=\"feed.xsl\"?>\n<!DOCTYPE rss PUBLIC \"-//Netscape Communications//DTD RSS "
        "0.91//EN\" \"http://my.netscape.com/publish/formats/rss-0.91.dtd\">\n<!-- made by hand "
        "-->\n<rss",
        "<title>T</title>\n    <!-- in the channel -->\n    <link>",
        "<item>\n      <!-- in the item -->\n      <title>One</title>\n      <?app keep?>\n",
        "</rss>\n<!-- after -->\n"}},
      {"empty extension elements and attributes are kept",
       Feed(kItunes,
            "<itunes:category text=\"News\"><itunes:category/></itunes:category>"
            "<item><title>One</title><guid isPermaLink=\"\">g1</guid><itunes:explicit/></item>"),
       {"<itunes:category text=\"News\">\n      <itunes:category />\n    </itunes:category>",
        "<guid isPermaLink=\"\">g1</guid>", "<itunes:explicit />"}},
      {"numbers and booleans are written as the file wrote them",
       Feed("",
            "<ttl> 60 </ttl><item><title>One</title><enclosure url=\"http://e/a.mp3\" "
            "length=\" 1000 \" type=\"audio/mpeg\"/><guid isPermaLink=\"False\">g1</guid></item>"),
       {"<ttl> 60 </ttl>", "length=\" 1000 \"", "<guid isPermaLink=\"False\">g1</guid>"}},
      {"undated items keep their file order",
       Feed("",
            "<item><title>a</title></item><item><title>b</title></item><item><title>c</title>"
            "</item><item><title>d</title></item><item><title>e</title></item>"),
       {"<title>a</title>\n    </item>\n    <item>\n      <title>b</title>\n    </item>\n    "
        "<item>\n      <title>c</title>\n    </item>\n    <item>\n      <title>d</title>\n    "
        "</item>\n    <item>\n      <title>e</title>"}},
      {"a day in a CDATA section",
       Feed("", "<skipDays><day><![CDATA[Monday]]></day></skipDays>" + item),
       {"<skipDays><day><![CDATA[Monday]]></day></skipDays>"}},
      {"a day with an attribute",
       Feed("", "<skipDays><day xml:lang=\"en\">Monday</day></skipDays>" + item),
       {"<skipDays><day xml:lang=\"en\">Monday</day></skipDays>"}},
      {"an extension element inside the skip list",
       Feed(kDc, "<skipDays><day>Monday</day><dc:note>n</dc:note></skipDays>" + item),
       {"<skipDays><day>Monday</day><dc:note>n</dc:note></skipDays>"}},
      {"text between two days",
       Feed("", "<skipDays><day>Monday</day>, <day>Sunday</day></skipDays>" + item),
       {"<skipDays><day>Monday</day>, <day>Sunday</day></skipDays>"}},
      {"a skip list of text alone",
       Feed("", "<skipDays a=\"1\">a, </skipDays>" + item),
       {"<skipDays a=\"1\">a, </skipDays>"}},
      {"characters XML forbids become U+FFFD and cut nothing",
       Feed("", "<item><title>a&#30;b</title><description>x&#0;y&#x1;z</description></item>"),
       {"<title>a\xEF\xBF\xBD"
        "b</title>",
        "<description>x\xEF\xBF\xBDy\xEF\xBF\xBDz</description>"},
       false,
       false},
      {"UTF-16 without a byte-order mark",
       "<?xml version=\"1.0\" encoding=\"UTF-16\"?><rss version=\"2.0\"><channel><title>T</title>"
       "<link>http://e/</link><description>D</description><item><title>Wide</title></item>"
       "</channel></rss>",
       {"<title>Wide</title>"},
       true},
      {"CDATA sections stay CDATA sections",
       Feed("",
            "<item><title><![CDATA[Tom & Jerry]]></title><description><![CDATA[<p>Hi</p>]]> "
            "more</description></item>"),
       {"<title><![CDATA[Tom & Jerry]]></title>",
        "<description><![CDATA[<p>Hi</p>]]> more</description>"}},
      {"RSS 2.0 in its namespace with a prefix",
       "<r:rss version=\"2.0\" xmlns:r=\"http://backend.userland.com/rss2\"" + std::string(kDc) +
           "><r:channel><r:title>T</r:title><r:link>http://e/</r:link><r:description>D"
           "</r:description><r:ttl>5</r:ttl><r:item><r:title>One</r:title><dc:creator>me"
           "</dc:creator><r:pubDate>Mon, 05 Jan 2004 13:45:07 GMT</r:pubDate></r:item>"
           "</r:channel></r:rss>",
       {"<r:rss version=\"2.0\" xmlns:r=\"http://backend.userland.com/rss2\"", "<r:channel>",
        "<r:ttl>5</r:ttl>", "<r:item>\n      <r:title>One</r:title>\n      <dc:creator>me"}},
  };
}

// For each case the feed goes through load, save, load and save. The first save must hold every
// listed piece, and the second must equal the first byte for byte. xmllint must accept the first
// save, and for well-formed input the feedparser script must see the original and the first save
// alike.
TEST(LosslessTest, OpenSaveOpenSaveKeepsWhatReadersSee) {
  TempDir dir;
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.fault);
    // The three paths are reused by every case, and each write replaces the previous case's file.
    const std::string original = dir.File("original.xml");
    const std::string once = dir.File("once.xml");
    const std::string twice = dir.File("twice.xml");
    WriteFile(original, c.utf16 ? Utf16le(c.feed) : c.feed);
    FeedDocument first;
    LoadFeedFile(first, original);
    SaveFeedFile(first, once);
    FeedDocument second;
    LoadFeedFile(second, once);
    SaveFeedFile(second, twice);

    // Pieces use LF line ends, so the search runs on Lf(saved), while the comparison with the
    // second save uses the bytes unchanged.
    const std::string saved = ReadFile(once);
    for (const std::string& piece : c.saved) {
      EXPECT_NE(Lf(saved).find(piece), std::string::npos) << piece << "\n--- in ---\n" << saved;
    }
    EXPECT_EQ(ReadFile(twice), saved);
    EXPECT_EQ(XmllintErrors(once), "");
    if (c.well_formed) {
      EXPECT_EQ(FeedparserSame(original, once), "same");
    }
  }
}

TEST(LosslessTest, AChangedFieldIsWrittenInItsOwnForm) {
  // An untouched field reads trimmed, "60", while the file keeps " 60 ".
  auto doc = Load(Feed("", "<ttl> 60 </ttl><item><title><![CDATA[a<b]]></title></item>"));
  EXPECT_EQ(doc->RSSCDS().AsString("ttl"), "60");
  doc->RSSCDS().Edit();
  // Once edited, a field drops the form the file gave it: the checks below expect "<ttl>90</ttl>"
  // without spaces and a title escaped as "a&lt;c" instead of a CDATA section.
  doc->RSSCDS().SetText("ttl", "90");
  doc->RSSCDS().Post();
  doc->ItemCDS().Edit();
  doc->ItemCDS().SetText("title", "a<c");
  doc->ItemCDS().Post();
  const std::string saved = Lf(GetRSSText(*doc));
  EXPECT_NE(saved.find("<ttl>90</ttl>"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<title>a&lt;c</title>"), std::string::npos) << saved;
}

// A comment or processing instruction amid a field's text goes back where it stood, with the
// text around it; the field reads the text alone.
TEST(LosslessTest, MarkupAmidAFieldsTextKeepsTheText) {
  // value is what the field must read once the comment or processing instruction is left out of
  // the text.
  const struct {
    const char* element;  // as it stands in the channel or an item
    const char* field;
    const char* value;
  } cases[] = {
      {"<title>Comment <!-- hidden -->title</title>", "title", "Comment title"},
      {"<description>a<?pi x?>b</description>", "description", "ab"},
      {"<guid isPermaLink=\"false\">g<!-- c -->h</guid>", "guid", "gh"},
      {"<title><!-- only --></title>", "title", ""},
  };
  for (const auto& c : cases) {
    for (const bool in_item : {true, false}) {
      // guid is read only as an item field.
      if (!in_item && std::string(c.field) == "guid") continue;  // no such channel field
      // The channel form is a bare rss and channel without Feed's other fields, so the element
      // under test is the channel's only content.
      auto doc = Load(in_item ? Feed("", std::string("<item>") + c.element + "</item>")
                              : std::string("<rss version=\"2.0\"><channel>") + c.element +
                                    "</channel></rss>");
      DataSet& table = in_item ? doc->ItemCDS() : doc->RSSCDS();
      EXPECT_EQ(table.AsString(c.field), c.value) << c.element;
      // The element must come back exactly as written, and one more load and save of that text
      // through Rewrite must leave it unchanged.
      const std::string saved = Lf(GetRSSText(*doc));
      EXPECT_NE(saved.find(c.element), std::string::npos) << c.element << "\n" << saved;
      EXPECT_EQ(Lf(Rewrite(saved)), saved) << c.element;
    }
  }
}

// Two feeds that bind "m" to different namespaces.
const char kSource[] =
    "<rss version=\"2.0\" xmlns:m=\"http://search.yahoo.com/mrss/\" "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><channel><title>S</title><link>l</link>"
    "<description>d</description><item><title>One</title><dc:creator>me</dc:creator>"
    "<m:thumbnail url=\"http://e/t.png\"/><enclosure url=\"http://e/a.mp3\" m:fileSize=\"1\"/>"
    "</item></channel></rss>";
// Binds m to a different namespace than kSource does and uses it in its own item, so a pasted m
// element and the target's own m element would clash.
const char kTarget[] =
    "<rss version=\"2.0\" xmlns:m=\"urn:other\"><channel><title>T</title><link>l</link>"
    "<description>d</description><item><title>Mine</title><m:thing>x</m:thing></item>"
    "</channel></rss>";

TEST(LosslessTest, APastedItemBringsTheDeclarationsItUses) {
  auto source = Load(kSource);
  auto target = Load(kTarget);
  Record copied = source->ItemCDS().RecordAt(0);
  // The item uses dc on its creator and m on an element and an attribute, and both are listed with
  // the source's URIs.
  EXPECT_EQ(UsedNamespaces(*source, copied),
            (NamespaceList{{"dc", "http://purl.org/dc/elements/1.1/"},
                           {"m", "http://search.yahoo.com/mrss/"}}));
  // CarryNamespaces attaches the source's declarations to the copy, and MergeNamespaces fits them
  // into the target. dc is added as it stands, but m is already bound there to urn:other, so the
  // checks below expect it declared as m2 and renamed in the copied element and attribute.
  CarryNamespaces(*source, copied);
  MergeNamespaces(*target, copied);
  DataSet& items = target->ItemCDS();
  items.Insert();
  // Fields are set up to, but not including, kItDateTime, and the extra elements follow through
  // SetExtra before Post.
  for (int field = 0; field < kItDateTime; ++field) items.SetValue(field, copied.values[field]);
  items.SetExtra(copied.extra);
  items.Post();

  TempDir dir;
  WriteFile(dir.File("t.xml"), GetRSSText(*target));
  const std::string saved = Lf(ReadFile(dir.File("t.xml")));
  EXPECT_EQ(XmllintErrors(dir.File("t.xml")), "") << saved;
  EXPECT_NE(saved.find("<rss version=\"2.0\" xmlns:m=\"urn:other\" "
                       "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                       "xmlns:m2=\"http://search.yahoo.com/mrss/\">"),
            std::string::npos)
      << saved;
  EXPECT_NE(saved.find("<m2:thumbnail url=\"http://e/t.png\" />"), std::string::npos) << saved;
  EXPECT_NE(saved.find("m2:fileSize=\"1\""), std::string::npos) << saved;
  // The target's own m prefix keeps its name and binding.
  EXPECT_NE(saved.find("<m:thing>x</m:thing>"), std::string::npos) << saved;
  // Reloading the saved text and saving it again gives the same text, so the m2 binding survives a
  // round trip.
  EXPECT_EQ(GetRSSText(*Load(GetRSSText(*target))), GetRSSText(*target));
}

TEST(LosslessTest, TheWriterDeclaresWhatNothingDeclares) {
  // A feed that uses prefixes it never declares, and an item pasted without its declarations.
  auto doc = Load(
      "<rss version=\"2.0\"><channel><title>T</title><link>l</link><description>d</description>"
      "<item><title>One</title><dc:creator>me</dc:creator><zz:x>1</zz:x></item></channel></rss>");
  // The save must declare both dc and zz for xmllint to accept the file; dc must get its usual
  // URI, while for zz the check asks only that some declaration appears.
  TempDir dir;
  WriteFile(dir.File("t.xml"), GetRSSText(*doc));
  EXPECT_EQ(XmllintErrors(dir.File("t.xml")), "");
  const std::string saved = ReadFile(dir.File("t.xml"));
  EXPECT_NE(saved.find("xmlns:dc=\"http://purl.org/dc/elements/1.1/\""), std::string::npos);
  EXPECT_NE(saved.find("xmlns:zz="), std::string::npos);
}

TEST(LosslessTest, ASecondDocumentTypeIsDropped) {
  // A document holds one type declaration; writing both would make a file no parser takes.
  auto doc = Load(
      "<?xml version=\"1.0\"?>\n<!DOCTYPE rss>\n<!DOCTYPE h>\n<rss version=\"2.0\"><channel>"
      "<title>T</title><link>l</link><description>d</description></channel></rss>");
  TempDir dir;
  WriteFile(dir.File("t.xml"), GetRSSText(*doc));
  EXPECT_EQ(XmllintErrors(dir.File("t.xml")), "");
  const std::string saved = ReadFile(dir.File("t.xml"));
  // Only the first document type declaration is written.
  EXPECT_NE(saved.find("<!DOCTYPE rss>"), std::string::npos);
  EXPECT_EQ(saved.find("<!DOCTYPE h>"), std::string::npos);
}

TEST(LosslessTest, NamesNamespacesForbidAreRefused) {
  // Each snippet breaks a namespace rule: a name with two colons, an element using the xmlns
  // prefix, a repeated attribute, and two attributes resolving to the same namespace and local
  // name. Others bind a prefix to an empty URI, start a prefix with a digit, leave a local part
  // empty, or start a local name with "-" or ".".
  for (const char* bad : {"<a:b:c/>", "<xmlns:a/>", "<x a=\"1\" a=\"2\"/>",
                          "<x xmlns:p=\"urn:p\" xmlns:q=\"urn:p\" p:a=\"1\" q:a=\"2\"/>",
                          "<x xmlns:p=\"\"/>", "<x xmlns:1p=\"urn:p\"/>", "<x a:=\"1\"/>",
                          "<p:-x xmlns:p=\"urn:p\"/>", "<x p:.a=\"1\" xmlns:p=\"urn:p\"/>"}) {
    // In the channel, and in an item after others (items are checked as they are read).
    for (const std::string& text :
         {"<rss version=\"2.0\"><channel><title>T</title>" + std::string(bad) + "</channel></rss>",
          "<rss version=\"2.0\"><channel><title>T</title><item><title>i</title></item><item>" +
              std::string(bad) + "</item></channel></rss>"}) {
      // A fresh document with one channel title and no items; the checks after the failing load
      // show it is left as it was.
      auto doc = Load("<rss version=\"2.0\"><channel><title>kept</title></channel></rss>");
      EXPECT_EQ(testing::ErrorOf([&] { LoadRSSText(*doc, text); }),
                "This is not valid RSS 2.0 file.")
          << text;
      EXPECT_EQ(doc->RSSCDS().AsString("title"), "kept");
      EXPECT_EQ(doc->ItemCDS().RecordCount(), 0);
    }
  }
  // Accepted names use dots, hyphens, underscores and digits after the first character, a leading
  // underscore, or non-ASCII letters.
  for (const char* good : {"<p.q-r_s:t.u-v_9 xmlns:p.q-r_s=\"urn:p\"/>", "<_x _a=\"1\"/>",
                           "<été:ü xmlns:été=\"urn:e\" été:à=\"1\"/>"}) {
    EXPECT_EQ(Load(std::string("<rss version=\"2.0\"><channel><title>T</title><item>") + good +
                   "</item></channel></rss>")
                  ->ItemCDS()
                  .RecordCount(),
              1)
        << good;
  }
  // Names in an item are resolved with the declarations on rss and channel around it.
  const std::string around =
      "<rss version=\"2.0\" xmlns:p=\"urn:p\"><channel xmlns:q=\"urn:%\"><item>"
      "<x p:a=\"1\" q:a=\"2\"/></item></channel></rss>";
  std::string same = around;
  // Replacing % with p binds q to urn:p as well, so p:a and q:a name the same attribute and the
  // load must fail.
  same.replace(same.find('%'), 1, "p");
  EXPECT_EQ(testing::ErrorOf([&] { Load(same); }), "This is not valid RSS 2.0 file.");
  std::string different = around;
  // With q the two URIs differ, so the item loads.
  different.replace(different.find('%'), 1, "q");
  EXPECT_EQ(Load(different)->ItemCDS().RecordCount(), 1);
}

}  // namespace
}  // namespace quillcast
