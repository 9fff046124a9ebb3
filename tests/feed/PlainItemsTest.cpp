// Items that hold plain elements alone are read straight from the text; every other item, and
// everything around the items, through the parsed tree. Both ways must give the very same
// document, and refuse the same texts; and so must a text with its line breaks as they stand
// and the same text with every line break made CR LF, and a file read a piece at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "common/Error.h"
#include "feed/FeedFile.h"
#include "feed/RSSReader.h"
#include "feed/RSSWriter.h"
#include "support/SameDocument.h"

namespace quillcast {
namespace {

using Reading = std::function<void(FeedDocument&)>;

// What differs between reading one way and another; empty when nothing does, the verdict
// included.
std::string DifferenceBetween(const Reading& read_a, const Reading& read_b) {
  FeedDocument first;
  FeedDocument second;
  std::string first_error = "read";
  std::string second_error = "read";
  try {
    read_a(first);
  } catch (const QuillError& error) {
    first_error = error.what();
  }
  try {
    read_b(second);
  } catch (const QuillError& error) {
    second_error = error.what();
  }
  if (first_error != second_error) return "verdict: " + first_error + " / " + second_error;
  if (first_error != "read") return {};
  if (std::string d = test::DocumentDifference(first, second); !d.empty()) return d;
  if (GetRSSText(first) != GetRSSText(second)) return "written text";
  return {};
}

// Reading `text` as the editor does against reading it all through the tree.
std::string Difference(const std::string& text) {
  return DifferenceBetween([&](FeedDocument& d) { LoadRSSText(d, text); },
                           [&](FeedDocument& d) { LoadRSSTextThroughTree(d, text); });
}

// Reading `text` with its line breaks as they stand against reading it with every line break
// made CR LF first, as a file is read for its findings.
std::string LineEndDifference(const std::string& text) {
  return DifferenceBetween([&](FeedDocument& d) { LoadRSSText(d, text); },
                           [&](FeedDocument& d) { LoadRSSText(d, ToCrLfLines(text)); });
}

// Reading a file's `bytes` taken `piece` bytes at a time (given a few bytes a read, as a pipe
// may give them), or whole where that reading leaves them to the whole text, against reading
// `text`, the text Open reads from those bytes. `pieced` counts the readings in pieces.
std::string PiecesDifference(const std::string& bytes, const std::string& text, size_t piece,
                             int& pieced) {
  const auto in_pieces = [&](FeedDocument& document) {
    size_t at = 0;
    const ReadMore read = [&](char* to, size_t size) {
      const size_t n = std::min({size, bytes.size() - at, piece + 3});
      std::memcpy(to, bytes.data() + at, n);
      at += n;
      return n;
    };
    const std::string before = GetRSSText(document);
    if (LoadRSSInPieces(document, read, piece)) {
      ++pieced;
      return;
    }
    if (GetRSSText(document) != before) throw QuillError("changed before the whole text");
    LoadRSSText(document, text);
  };
  return DifferenceBetween(in_pieces, [&](FeedDocument& d) { LoadRSSText(d, text); });
}

constexpr size_t kPieces[] = {1, 2, 7, 64, 1000, 1 << 20};

// Hands each feed of the shared corpus, its path and its bytes, to `check`; the number of feeds,
// or -1 without a corpus.
int ForEachCorpusFeed(const std::function<void(const std::string&, const std::string&)>& check) {
  const std::filesystem::path corpus = QUILLCAST_CORPUS_DIR;
  if (!std::filesystem::is_directory(corpus)) return -1;
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".xml") continue;
    ++files;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    check(entry.path().string(), bytes.str());
  }
  return files;
}

std::string Feed(const std::string& items, const std::string& channel_start = "<channel>") {
  return "<?xml version=\"1.0\"?>\n<rss version=\"2.0\" xmlns:itunes=\"urn:itunes\" "
         "xmlns:m=\"urn:m\" xmlns:n=\"urn:m\">\n" +
         channel_start + "<title>T</title>\n" + items + "\n</channel></rss>\n";
}

constexpr char kPlain[] =
    "<item><title>Plain &amp; simple</title><link>http://e.org/1</link>"
    "<pubDate>Wed, 03 Jun 2020 10:25:00 GMT</pubDate><guid>g</guid></item>\n";

TEST(PlainItemsTest, AnyItemReadsAsThroughTheTree) {
  // Each item stands between two plain ones, so the order of the items is checked too.
  const char* const items[] = {
      kPlain,
      "<item/>",
      "<item></item>",
      "<item a=\"1\" m:b='&lt;2&gt;' xml:lang=\"en\"><title>t</title></item>",
      "<item>\r\n  <title>one\r\ntwo\rthree\nfour</title>\r\n</item>",
      "<item><title/><description></description><author> </author><comments>\n</comments></item>",
      "<item><description>&lt;p&gt; &quot;q&quot; &apos;a&apos; &amp;amp;</description></item>",
      "<item><title>&#233; &#xE9;</title></item>",
      "<item><title>&#0; &#xFFFE;</title></item>",
      "<item><title>&nbsp; &unknown; & alone</title></item>",
      "<item><title>a \x01 b</title></item>",
      "<item><title>a \xEF\xBF\xBE b \xEF\xBF\xBF c \xEF\xBC\x81</title></item>",
      "<item><title>a --> b ?> c ]]> d > e</title></item>",
      "<item><title><![CDATA[x]]></title></item>",
      "<item><title>a<!-- c -->b</title></item>",
      "<item><!-- c --><title>t</title></item>",
      "<item><?pi x?><title>t</title></item>",
      "<item><title><b>bold</b></title></item>",
      "<item>text<title>t</title></item>",
      "<item><enclosure url=\"u\" length=\" 12\" type=\"audio/mpeg\"/></item>",
      "<item><enclosure url=\"u\" length=\"x\" other=\"o\"> </enclosure></item>",
      "<item><enclosure url=\"u\">text</enclosure></item>",
      "<item><enclosure url=\"\" length=\"\"/></item>",
      "<item><guid isPermaLink=\"False\">g</guid><guid>second</guid></item>",
      "<item><category domain=\"d\">c</category><category>c2</category></item>",
      "<item><source url=\"http://s/\">S</source><source>S2</source></item>",
      "<item><itunes:duration>1:00</itunes:duration><m:x y=\"z\" n:w=\"v\"/><q:u>t</q:u></item>",
      "<item><x a=\"1\" a=\"2\"/></item>",
      "<item><x m:a=\"1\" n:a=\"2\"/></item>",
      "<item><x m:a=\"1\" a=\"2\"/></item>",
      "<item xmlns:p=\"urn:p\"><p:x>t</p:x></item>",
      "<item><p:x xmlns:p=\"urn:p\">t</p:x></item>",
      "<item><x xmlns=\"urn:d\">t</x></item>",
      "<item><xmlns:x>t</xmlns:x></item>",
      "<item><x a=1/></item>",
      "<item><x a = \"1\"/></item>",
      "<item><x a=\"1\"b=\"2\"/></item>",
      "<item><x a=\"tab\there\"/><y b=\"line\nbreak\"/><z c=\"cr\r\nlf\"/></item>",
      "<item><title>t</title ></item>",
      "<item><title>t</title></item >",
      "<item><a-->t</a--></item>",
      "<item><\xC3\xA9l>t</\xC3\xA9l></item>",
      "<item><skipDays><day>Monday</day></skipDays><skipHours>1</skipHours></item>",
      "<item><ttl>60</ttl><image>i</image><cloud/></item>",
      "<item><title>t</title><title>twice</title><link>l</link></item>",
      "<item><pubDate>not a date</pubDate></item>",
      "<item><title>t</title><item><title>nested</title></item></item>",
  };
  for (const char* item : items) {
    const std::string text = Feed(std::string(kPlain) + item + "\n" + kPlain);
    EXPECT_EQ(Difference(text), "") << item;
    EXPECT_EQ(LineEndDifference(text), "") << item;
  }
  // Texts too long to share the item's block take their own, beside texts that share it.
  const std::string long_text(70000, 'x');
  EXPECT_EQ(Difference(Feed(std::string(kPlain) + "<item><title>t</title><description>" +
                            long_text + "</description><enclosure url=\"" + long_text +
                            "\" type=\"a\"/></item>\n" + kPlain)),
            "");
}

TEST(PlainItemsTest, WhatSurroundsTheItemsReadsAsThroughTheTree) {
  const std::string two = std::string(kPlain) + kPlain;
  const std::string texts[] = {
      Feed(two),
      "junk before " + Feed(two),
      "<!DOCTYPE rss PUBLIC \"-//x//DTD y//EN\" \"http://e.org/rss.dtd\">\n" + Feed(two),
      "<!DOCTYPE rss [<!ENTITY e \"x\">]>\n" + Feed(two),
      "<!-- <item><title>in a comment</title></item> -->\n" + Feed(two),
      Feed("<!--> " + two + " -->" + kPlain),
      Feed("<!---> &#0; <?p " + two + " ?> &#1; -->" + kPlain),
      Feed("<![CDATA[" + two + "]]>" + kPlain),
      Feed(two, "<channel a=\"x>y\">"),
      Feed(two + "</channel><channel>" + two),
      Feed("<other>" + two + "</other>" + kPlain),
      Feed("<skipDays><day>Monday</day></skipDays>" + two +
           "<skipHours><hour>1</hour></skipHours>"),
      Feed(two + "<skipDays><day>Monday</day></skipDays>"),
      Feed(two + "<title>t</title><bad"),
      Feed(two + "</mismatch>"),
      Feed(two).substr(0, Feed(two).size() / 2),
      "<p:rss xmlns:p=\"http://backend.userland.com/rss2\"><p:channel>" + two +
          "</p:channel></p:rss>",
      "<feed>" + two + "</feed>",
      "<rss><channel>" + two + "</channel></rss><rss><channel>" + two + "</channel></rss>",
      "<rss><item><title>outside</title></item><channel>" + two + "</channel></rss>",
      "\xEF\xBB\xBF" + Feed(two),
      Feed(two) + "\x01" + "<!-- tail -->",
  };
  for (const std::string& text : texts) {
    EXPECT_EQ(Difference(text), "") << text;
    EXPECT_EQ(LineEndDifference(text), "") << text;
  }
}

// Every feed of the shared corpus, as Open reads it and with other line ends.
TEST(PlainItemsTest, TheCorpusReadsAsThroughTheTree) {
  const int files = ForEachCorpusFeed([](const std::string& path, const std::string& bytes) {
    std::string lf = bytes;
    std::erase(lf, '\r');
    EXPECT_EQ(Difference(ReadFeedFile(path)), "") << path;
    EXPECT_EQ(LineEndDifference(lf), "") << path;
    EXPECT_EQ(LineEndDifference(bytes), "") << path;
    EXPECT_EQ(Difference(bytes), "") << path;
    EXPECT_EQ(Difference(lf), "") << path;
  });
  if (files < 0) GTEST_SKIP() << "no corpus at " << QUILLCAST_CORPUS_DIR;
  EXPECT_GT(files, 100);
}

// A large file is read a piece at a time, and gives the document its whole text gives, however
// its markup falls across the pieces; what that reading leaves (wide text, another encoding,
// bytes that are not UTF-8) is read whole, from the start.
TEST(PlainItemsTest, AFileReadInPiecesReadsAsItsWholeText) {
  const std::string two = std::string(kPlain) + kPlain;
  const std::string texts[] = {
      Feed(two),
      "\xEF\xBB\xBF" + Feed(two),
      "<!-- " + std::string(5000, '-') + "x -->\n" + Feed(two),
      "<!DOCTYPE rss [<!ENTITY e \"x\">]>\n" + Feed(two),
      Feed(two + "<!-- <item><title>c</title></item> -->" + two),
      Feed("<![CDATA[" + two + "]]>" + two),
      Feed(two + "<item><title>long " + std::string(10000, 'x') + "</title></item>" + two),
      Feed(two + "<item><!-- c --><title>t</title></item>" + two),
      Feed(two + "</channel><channel>" + two),
      Feed(two + "</mismatch>" + two),
      Feed(two).substr(0, Feed(two).size() / 2),
      Feed(two + "<title>t</title><bad"),
      Feed(two) + std::string("\0", 1) + "<tail>",
      Feed(two + "<item><title>caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\x99</title></item>"),
      Feed(two,
           "<channel><description>caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\x99 "
           "channel</description>"),
      Feed(two + "<item><title>bad \xC3 byte</title></item>"),
      Feed(two + "<item><title>cut \xE2\x82"),
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><rss version=\"2.0\"><channel>" + two +
          "<item><title>caf\xE9</title></item></channel></rss>",
      "<p:rss xmlns:p=\"http://backend.userland.com/rss2\"><p:channel>" + two +
          "</p:channel></p:rss>",
      "<feed>" + two + "</feed>",
      "",
  };
  int pieced = 0;
  for (const std::string& text : texts) {
    for (const size_t piece : kPieces) {
      std::string read_text = text.substr(0, text.find('\0'));
      EXPECT_EQ(PiecesDifference(text, read_text, piece, pieced), "")
          << "piece " << piece << ": " << text.substr(0, 200);
    }
  }
  // The twelve of them that are UTF-8 feeds with an <rss> root are read in pieces.
  EXPECT_EQ(pieced, 12 * static_cast<int>(std::size(kPieces)));

  // The corpus, as its files stand.
  pieced = 0;
  const int files = ForEachCorpusFeed([&](const std::string& path, const std::string& bytes) {
    const std::string text = ReadFeedText(path);
    for (const size_t piece : {size_t{1}, size_t{64}, size_t{4096}}) {
      EXPECT_EQ(PiecesDifference(bytes, text, piece, pieced), "") << path << " piece " << piece;
    }
  });
  if (files < 0) GTEST_SKIP() << "no corpus at " << QUILLCAST_CORPUS_DIR;
  EXPECT_GT(pieced, files * 3 / 2);
}

}  // namespace
}  // namespace quillcast
