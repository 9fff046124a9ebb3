/*
 * Tests reading and writing feed files on disk. ReadFeedFile turns bytes into text with CR LF line
 * ends, WriteFeedFile writes text, and LoadFeedFile and SaveFeedFile move a FeedDocument to and
 * from a file. Failures throw "Cannot open file" or "Cannot create file" with the quoted path and
 * the system's reason. A failed save must leave both the previous file and the Modified flag as
 * they were.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "common/AtomicFile.h"
#include "feed/FeedFile.h"
#include "feed/FeedTestUtil.h"
#include "support/TempDir.h"
#include "support/Unprivileged.h"

namespace quillcast {
namespace {

using namespace std::string_literals;
using testing::ErrorOf;
using testing::ListFolder;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

constexpr char kFeed[] =
    "<rss version=\"2.0\"><channel><title>T</title><link>L</link><description>D</description>"
    "<item><title>I</title></item></channel></rss>";

// Each lone LF or CR becomes CR LF, a last line without an end gets one, empty input stays empty,
// and reading stops at the first NUL byte. In the long case the CR LF sits at bytes 15 and 16,
// across the sixteen-byte boundary. The last case starts with a UTF-16 little-endian mark, so its
// zero bytes are halves of characters, not stops.
TEST(FeedFileTest, ReadingMakesEveryLineBreakCrLfAndStopsAtNul) {
  TempDir dir;
  const struct {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"a\nb\rc\r\nd", "a\r\nb\r\nc\r\nd\r\n"},
      {"a\r\n", "a\r\n"},
      {"a\n\nb", "a\r\n\r\nb\r\n"},
      {"", ""},
      {"ab\0cd"s, "ab\r\n"},
      // Past the first sixteen bytes, which are looked at together.
      {std::string(15, 'x') + "\r\n" + std::string(20, 'y') + "\r\n\0\nz"s,
       std::string(15, 'x') + "\r\n" + std::string(20, 'y') + "\r\n"},
      {std::string(20, 'x') + "\r\0\n"s, std::string(20, 'x') + "\r\n"},
      {"x\r\ny\r\n" + std::string(30, 'z') + "\n", "x\r\ny\r\n" + std::string(30, 'z') + "\r\n"},
      {"\xFF\xFE"
       "a\0\n\0b\0"s,
       "a\r\nb\r\n"},
  };
  for (const auto& c : cases) {
    const std::string path = dir.File("in.xml");
    WriteFile(path, c.bytes);
    EXPECT_EQ(ReadFeedFile(path), c.text);
  }
}

TEST(FeedFileTest, UnreadableFileGivesTheSystemsReason) {
  TempDir dir;
  const std::string missing = dir.File("missing.xml");
  EXPECT_EQ(ErrorOf([&] { ReadFeedFile(missing); }),
            "Cannot open file \"" + missing + "\". No such file or directory.");
  EXPECT_EQ(ErrorOf([&] { ReadFeedFile(dir.path()); }),
            "Cannot open file \"" + dir.path() + "\". Is a directory.");
}

TEST(FeedFileTest, Utf16FileWithAMarkOpens) {
  TempDir dir;
  std::string bytes = "\xFF\xFE"s;
  // A zero byte after each ASCII byte, following the FF FE mark, gives UTF-16 little-endian text.
  for (char c : "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n"s + kFeed) {
    bytes += c;
    bytes += '\0';
  }
  WriteFile(dir.File("wide.xml"), bytes);
  FeedDocument doc;
  LoadFeedFile(doc, dir.File("wide.xml"));
  EXPECT_EQ(doc.ItemCDS().RecordCount(), 1);
}

TEST(FeedFileTest, SavingWritesCrLfLinesAndClearsModified) {
  TempDir dir;
  // Writing also makes every line end CR LF, and empty text gives an empty file with no line end
  // added.
  WriteFeedFile(dir.File("lines.xml"), "one\ntwo\rthree\r\n");
  EXPECT_EQ(ReadFile(dir.File("lines.xml")), "one\r\ntwo\r\nthree\r\n");
  WriteFeedFile(dir.File("empty.xml"), "");
  EXPECT_EQ(ReadFile(dir.File("empty.xml")), "");

  auto doc = testing::Load(kFeed);
  doc->RSSCDS().Edit();
  doc->RSSCDS().SetText("title", "Changed");
  doc->RSSCDS().Post();
  ASSERT_TRUE(doc->Modified());
  SaveFeedFile(*doc, dir.File("out.xml"));
  EXPECT_FALSE(doc->Modified());
  FeedDocument reopened;
  LoadFeedFile(reopened, dir.File("out.xml"));
  EXPECT_EQ(reopened.RSSCDS().AsString("title"), "Changed");
  EXPECT_EQ(GetRSSText(reopened), ReadFile(dir.File("out.xml"))) << "save then open is stable";
}

// A path through a plain file gives "Not a directory". A 0444 file owned by an unprivileged user
// refuses that user, and a 64-byte size limit makes the write fail. Each failure keeps the old
// contents and Modified, and the final listing shows no extra file left behind.
TEST(FeedFileTest, FailedSaveLeavesThePreviousFileAndModified) {
  TempDir dir;
  ::chmod(dir.path().c_str(), 0777);
  const std::string blocker = dir.File("plain");
  WriteFile(blocker, "x");
  auto doc = testing::Load(kFeed);
  doc->SetModified(true);
  const std::string target = blocker + "/feed.xml";
  EXPECT_EQ(ErrorOf([&] { SaveFeedFile(*doc, target); }),
            "Cannot create file \"" + target + "\". Not a directory.");
  EXPECT_TRUE(doc->Modified());

  const std::string read_only = dir.File("read-only.xml");
  WriteFile(read_only, "previous");
  testing::GiveToUnprivilegedUser(read_only);
  ::chmod(read_only.c_str(), 0444);
  const std::string too_large = dir.File("too-large.xml");
  WriteFile(too_large, "previous");
  const auto save = [&](const std::string& path) {
    return testing::ErrorOf([&] { SaveFeedFile(*doc, path); }) +
           (doc->Modified() ? " (modified)" : "");
  };
  EXPECT_EQ(testing::AsUnprivilegedUser([&] { return save(read_only); }).report,
            "Cannot create file \"" + read_only + "\". Permission denied. (modified)");
  // The size limit is set in a child process, so it does not reach the test runner. With the file
  // size signal ignored, writing past 64 bytes fails with EFBIG instead of ending the process.
  const testing::ChildRun limited =
      testing::InChild([&] { return save(too_large); },
                       [] {
                         IgnoreFileSizeSignal();
                         const rlimit limit{64, 64};
                         return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
                       });
  EXPECT_EQ(limited.status, 0);
  EXPECT_EQ(limited.report, "Cannot create file \"" + too_large + "\". File too large. (modified)");
  EXPECT_EQ(ReadFile(read_only), "previous");
  EXPECT_EQ(ReadFile(too_large), "previous");
  EXPECT_EQ(ListFolder(dir.path()), "plain read-only.xml too-large.xml");
}

// A FIFO, a device and a symbolic link to a device are all refused by file type; the link case
// shows that the type checked is the target's.
TEST(FeedFileTest, OpeningWhatIsNoRegularFileIsRefused) {
  TempDir dir;
  const std::string fifo = dir.File("fifo.xml");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  for (const std::string& path : {fifo, std::string("/dev/zero")}) {
    EXPECT_EQ(ErrorOf([&] { ReadFeedFile(path); }),
              "Cannot open file \"" + path + "\". Not a regular file.");
  }
  const std::string link = dir.File("link.xml");
  ASSERT_EQ(::symlink("/dev/zero", link.c_str()), 0);
  EXPECT_EQ(ErrorOf([&] { ReadFeedFile(link); }),
            "Cannot open file \"" + link + "\". Not a regular file.");
}

}  // namespace
}  // namespace quillcast
