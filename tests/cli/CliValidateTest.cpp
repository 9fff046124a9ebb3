#include <gtest/gtest.h>

#include <sstream>

#include "cli/Cli.h"
#include "support/CliRun.h"
#include "support/TempDir.h"

namespace quillcast {
namespace {

using testing::TempDir;
using testing::WriteFile;

using testing::Cli;

constexpr char kHead[] =
    "<rss version=\"2.0\" xmlns:atom=\"http://www.w3.org/2005/Atom\">\n<channel>\n"
    "<title>T</title>\n<link>https://example.com/</link>\n<description>D</description>\n"
    "<atom:link rel=\"self\" href=\"https://example.com/f.xml\"/>\n";

TEST(CliValidateTest, PrintsFindingsAsCompilersDoAndFailsOnErrors) {
  TempDir dir;
  const std::string bad = dir.File("bad.xml");
  const std::string warned = dir.File("warned.xml");
  WriteFile(bad, std::string(kHead) +
                     "<item>\n<title>A</title>\n<link>a.html</link>\n</item>\n"
                     "<item>\n<title>B</title>\n<pubDate>yesterday</pubDate>\n</item>\n"
                     "</channel>\n</rss>\n");
  WriteFile(warned, std::string(kHead) + "<foo>x</foo>\n</channel>\n</rss>\n");

  auto run = Cli({"validate", bad, warned});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            bad +
                ":9: error: The link \"a.html\" is not an absolute http or https address. "
                "[url-absolute]\n" +
                bad + ":13: error: The date \"yesterday\" is not an RFC 822 date. [date-format]\n" +
                warned + ":7: warning: RSS 2.0 defines no <foo> element here. [unknown-element]\n");

  run = Cli({"validate", "--explain", warned});
  EXPECT_EQ(run.status, 0) << "warnings alone pass";
  EXPECT_EQ(run.out, warned +
                         ":7: warning: RSS 2.0 defines no <foo> element here. [unknown-element]\n"
                         "    Elements outside a namespace must be RSS 2.0's own; put extensions "
                         "in a declared namespace or remove them.\n");
}

TEST(CliValidateTest, UnreadableFilesAreErrors) {
  TempDir dir;
  WriteFile(dir.File("page.xml"), "<html/>");
  const auto run = Cli({"validate", dir.File("page.xml")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, dir.File("page.xml") + ": error: This is not valid RSS 2.0 file.\n");
  EXPECT_EQ(Cli({"validate", "--explain"}).status, 2);
}

}  // namespace
}  // namespace quillcast
