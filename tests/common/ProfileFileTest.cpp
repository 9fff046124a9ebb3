#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <future>

#include "common/Error.h"
#include "common/ProfileFile.h"
#include "support/TempDir.h"
#include "support/Unprivileged.h"
#include "transfer/SiteLists.h"

namespace quillcast {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

class ProfileFileTest : public ::testing::Test {
 protected:
  TempDir dir_;
  std::string path_ = dir_.File("quillcast.ini");
  ProfileFile ini_{path_};
};

struct IntegerCase {
  const char* stored;
  int expected;
};

TEST_F(ProfileFileTest, IntegersFollowTheDecimalAndHexadecimalRules) {
  const IntegerCase cases[] = {
      {"0", 0},     {"42", 42},  {"-7", -7},         {"+7", 7},  {"0x15", 21},
      {"0X15", 21}, {"$15", 21}, {"$FFFFFFFF", -1},  {"abc", 2}, {"", 2},
      {"12abc", 2}, {"0x", 2},   {"99999999999", 2}, {"$", 2},   {" 5 ", 5},
  };
  for (const auto& c : cases) {
    WriteFile(path_, std::string("[MainForm]\nMainFormWindowState=") + c.stored + "\n");
    EXPECT_EQ(ini_.ReadInteger("MainForm", "MainFormWindowState", 2), c.expected)
        << "stored: '" << c.stored << "'";
  }
}

TEST_F(ProfileFileTest, BooleansAreIntegersWithTheKeysDefault) {
  const struct {
    const char* stored;
    bool default_value;
    bool expected;
  } cases[] = {{"1", false, true},  {"0", true, false},    {"2", false, true},
               {"yes", true, true}, {"yes", false, false}, {"-1", false, true}};
  for (const auto& c : cases) {
    WriteFile(path_, std::string("[General]\nShowStartup=") + c.stored + "\n");
    EXPECT_EQ(ini_.ReadBool("General", "ShowStartup", c.default_value), c.expected)
        << c.stored << " with default " << c.default_value;
  }
  EXPECT_TRUE(ini_.ReadBool("General", "Missing", true));
}

TEST_F(ProfileFileTest, NamesMatchWithoutRegardToCaseAndValuesStayRaw) {
  WriteFile(path_, "[mainform]\nmainformwindowstate=0\nPath= a \"quoted\" = value \n");
  EXPECT_EQ(ini_.ReadInteger("MainForm", "MainFormWindowState", 2), 0);
  EXPECT_EQ(ini_.ReadString("MAINFORM", "path", "x"), " a \"quoted\" = value ");
  EXPECT_EQ(ini_.ReadString("MainForm", "Absent", "fallback"), "fallback");
}

TEST_F(ProfileFileTest, MissingFileReadsAsEmpty) {
  EXPECT_EQ(ini_.ReadString("Reopen", "0", "none"), "none");
  EXPECT_TRUE(ini_.ReadSections().empty());
  EXPECT_FALSE(ini_.SectionExists("Reopen"));
}

TEST_F(ProfileFileTest, SectionWithoutKeysCountsAsAbsent) {
  WriteFile(path_, "[Empty]\n\n[Full]\na=1\n");
  EXPECT_FALSE(ini_.SectionExists("Empty"));
  EXPECT_TRUE(ini_.SectionExists("full"));
  EXPECT_EQ(ini_.ReadSections(), (std::vector<std::string>{"Empty", "Full"}));
}

TEST_F(ProfileFileTest, KeysAndSectionsKeepFileOrder) {
  WriteFile(path_, "; a comment line\n[Reopen]\n2=c\n0=a\n1=b\n[Other]\nx=1\n");
  EXPECT_EQ(ini_.ReadSection("reopen"), (std::vector<std::string>{"2", "0", "1"}));
}

TEST_F(ProfileFileTest, WritesRewriteInPlaceAndAppendAtTheEnd) {
  WriteFile(path_, "; keep me\n[A]\nx=1\n\n[B]\ny=2\n");
  ini_.WriteString("a", "X", "10");
  ini_.WriteInteger("A", "z", 3);
  ini_.WriteBool("C", "flag", true);
  EXPECT_EQ(ReadFile(path_), "; keep me\n[A]\nX=10\nz=3\n\n[B]\ny=2\n\n[C]\nflag=1\n");
}

TEST_F(ProfileFileTest, EraseSectionRemovesItsKeysAndNothingElse) {
  WriteFile(path_, "[A]\nx=1\n[Reopen]\n0=/a\n1=/b\n[B]\ny=2\n");
  ini_.EraseSection("REOPEN");
  EXPECT_EQ(ReadFile(path_), "[A]\nx=1\n[B]\ny=2\n");
  ini_.EraseSection("Missing");
  EXPECT_EQ(ReadFile(path_), "[A]\nx=1\n[B]\ny=2\n");
}

TEST_F(ProfileFileTest, ValuesAreReadBackUpTo2047Characters) {
  std::string long_value;
  for (int i = 0; i < 2100; ++i) long_value += "\xC3\xA9";  // é, two bytes each
  ini_.WriteString("S", "k", long_value);
  const std::string read = ini_.ReadString("S", "k", "");
  EXPECT_EQ(read.size(), 2047u * 2);
  EXPECT_EQ(read, long_value.substr(0, 2047 * 2));
}

TEST_F(ProfileFileTest, NothingIsCached) {
  ini_.WriteInteger("S", "k", 1);
  WriteFile(path_, "[S]\nk=7\n");
  EXPECT_EQ(ini_.ReadInteger("S", "k", 0), 7);
}

TEST_F(ProfileFileTest, CreatesItsFolderAndKeepsPermissionBits) {
  ProfileFile nested(dir_.File("config/quillcast/ftp.ini"), ProfileAccess::kOwnerOnly);
  nested.WriteString("Site", "Password", "secret");
  struct stat st {};
  ASSERT_EQ(::stat(nested.path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  ::chmod(path_.c_str(), 0640);
  WriteFile(path_, "[S]\n");
  ::chmod(path_.c_str(), 0640);
  ini_.WriteString("S", "k", "v");
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(ProfileFileTest, RefusedWriteRaisesUnableToWriteAndKeepsTheFile) {
  const std::string blocker = dir_.File("plain-file");
  WriteFile(blocker, "not a folder");
  ProfileFile impossible(blocker + "/quillcast.ini");
  try {
    impossible.WriteString("S", "k", "v");
    FAIL() << "the write went through";
  } catch (const QuillError& error) {
    EXPECT_EQ(std::string(error.what()), "Unable to write to " + blocker + "/quillcast.ini");
  }
  EXPECT_EQ(ReadFile(blocker), "not a folder");
}

// The error a write raised, or "written".
std::string WriteOutcome(const std::function<void()>& write) {
  try {
    write();
  } catch (const QuillError& error) {
    return error.what();
  }
  return "written";
}

TEST_F(ProfileFileTest, FilesTheUserMayNotReadOrWriteAreLeftAlone) {
  ::chmod(dir_.path().c_str(), 0777);
  const std::string kept = "[MainForm]\nMainFormWindowState=0\n[Reopen]\n0=/a.xml\n";
  const struct {
    const char* why;
    bool own;
    mode_t mode;
  } cases[] = {{"another owner's private file", false, 0600}, {"a read-only file", true, 0444}};
  for (const auto& c : cases) {
    WriteFile(path_, kept);
    ::chown(path_.c_str(), 0, 0);
    if (c.own) testing::GiveToUnprivilegedUser(path_);
    ::chmod(path_.c_str(), c.mode);
    if (!c.own && ::geteuid() != 0) ::chmod(path_.c_str(), 0200);  // unreadable to its owner
    const testing::ChildRun run = testing::AsUnprivilegedUser([&] {
      // Reading gives the defaults; writing refuses.
      return std::to_string(ini_.ReadInteger("MainForm", "MainFormWindowState", 2)) + " " +
             WriteOutcome([&] { ini_.WriteString("General", "ShowStartup", "0"); }) + " " +
             WriteOutcome([&] { ini_.EraseSection("Reopen"); });
    });
    ::chmod(path_.c_str(), 0600);
    const std::string refused = "Unable to write to " + path_;
    EXPECT_EQ(run.report, (c.own ? "0 " : "2 ") + refused + " " + refused) << c.why;
    EXPECT_EQ(ReadFile(path_), kept) << c.why;
  }
  EXPECT_EQ(testing::ListFolder(dir_.path()), "quillcast.ini");
}

TEST_F(ProfileFileTest, ByteOrderMarkAndLineEndsAreReadAlikeAndKept) {
  const struct {
    const char* style;
    std::string before;
    std::string after;
  } cases[] = {
      {"mark, LF", "\xEF\xBB\xBF[Home]\nHost=h\n", "\xEF\xBB\xBF[Home]\nHost=h\nPort=21\n"},
      {"mark, CR LF", "\xEF\xBB\xBF[Home]\r\nHost=h\r\n",
       "\xEF\xBB\xBF[Home]\r\nHost=h\r\nPort=21\r\n"},
      {"CR only", "[Home]\rHost=h\r", "[Home]\rHost=h\rPort=21\r"},
      {"CR only, no last break", "[Home]\rHost=h", "[Home]\rHost=h\rPort=21\r"},
  };
  for (const auto& c : cases) {
    WriteFile(path_, c.before);
    EXPECT_EQ(ini_.ReadSections(), std::vector<std::string>{"Home"}) << c.style;
    EXPECT_EQ(ini_.ReadString("home", "host", ""), "h") << c.style;
    ini_.WriteInteger("Home", "Port", 21);
    EXPECT_EQ(ReadFile(path_), c.after) << c.style;
  }
}

TEST_F(ProfileFileTest, SettingsFileKeptAsALinkStaysALink) {
  std::filesystem::create_directories(dir_.File("dotfiles"));
  WriteFile(dir_.File("dotfiles/quillcast.ini"), "[General]\nShowStartup=1\n");
  ASSERT_EQ(::symlink("dotfiles/quillcast.ini", path_.c_str()), 0);
  ini_.WriteBool("General", "ShowStartup", false);
  ini_.UpdateFile();
  EXPECT_TRUE(std::filesystem::is_symlink(path_));
  EXPECT_EQ(ReadFile(dir_.File("dotfiles/quillcast.ini")), "[General]\nShowStartup=0\n");
}

// Two processes writing at the same moment, as two copies of the editor closing together.
TEST_F(ProfileFileTest, WritesFromTwoProcessesAreAllKept) {
  constexpr int kWrites = 120;
  const auto writer = [&](const char* prefix) {
    return testing::InChild([&] {
      for (int i = 0; i < kWrites; ++i) ini_.WriteInteger("Keys", prefix + std::to_string(i), i);
      // A read-modify-write of its own, as the Reopen list does.
      for (int i = 0; i < kWrites / 4; ++i) {
        ini_.Update(
            [&] { ini_.WriteInteger("Count", "n", ini_.ReadInteger("Count", "n", 0) + 1); });
      }
      return std::string("done");
    });
  };
  std::vector<std::future<testing::ChildRun>> runs;
  for (const char* prefix : {"a", "b"}) {
    runs.push_back(std::async(std::launch::async, writer, prefix));
  }
  for (auto& run : runs) EXPECT_EQ(run.get().report, "done");
  EXPECT_EQ(ini_.ReadSection("Keys").size(), 2u * kWrites);
  EXPECT_EQ(ini_.ReadInteger("Count", "n", 0), 2 * kWrites / 4);
}

TEST_F(ProfileFileTest, SiteListsAreReadableByTheirOwnerOnlyAfterEveryWrite) {
  for (const std::string name : {"ftp.ini", "http.ini"}) {
    const std::string path = dir_.File(name);
    ProfileFile sites = name == "ftp.ini" ? FtpSitesFile(path) : HttpSitesFile(path);
    sites.WriteString("Home", "Password", "secret");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name << " created";
    ::chmod(path.c_str(), 0644);
    sites.WriteString("Home", "Password", "other");
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name << " that was 0644";
  }
}

TEST_F(ProfileFileTest, SectionNamesTheFileCannotHoldAreRefused) {
  const struct {
    const char* name;
    bool storable;
  } cases[] = {{"Square", true},  {"Sq]uare", false}, {"Two\nLines", false},
               {"CR\r", false},   {" Lead", false},   {"Trail\t", false},
               {"In side", true}, {"[Open", true},    {"", true}};
  for (const auto& c : cases) {
    EXPECT_EQ(IsStorableSectionName(c.name), c.storable) << c.name;
  }
  WriteFile(path_, "[A]\nx=1\n");
  EXPECT_EQ(WriteOutcome([&] { ini_.WriteString("Sq]uare", "Host", "h"); }),
            "The name \"Sq]uare\" cannot be stored in " + path_ + ".");
  EXPECT_EQ(ReadFile(path_), "[A]\nx=1\n");
}

TEST(ParseProfileIntegerTest, RefusesTextThatIsNotAnInteger) {
  int value = 5;
  EXPECT_FALSE(ParseProfileInteger("1.5", value));
  EXPECT_FALSE(ParseProfileInteger("--1", value));
  EXPECT_EQ(value, 5);
}

}  // namespace
}  // namespace quillcast
