#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <system_error>

#include "common/AtomicFile.h"
#include "support/TempDir.h"
#include "support/Unprivileged.h"

namespace quillcast {
namespace {

using testing::AsUnprivilegedUser;
using testing::ChildRun;
using testing::GiveToUnprivilegedUser;
using testing::InChild;
using testing::ListFolder;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// The reason a write failed, as the system words it, or "written".
std::string Outcome(const std::function<void()>& write) {
  try {
    write();
  } catch (const std::system_error& error) {
    return error.code().message();
  }
  return "written";
}

struct stat StatOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

// A folder the unprivileged user may work in.
class AtomicFileTest : public ::testing::Test {
 protected:
  AtomicFileTest() { ::chmod(dir_.path().c_str(), 0777); }
  std::string File(const char* name) const { return dir_.File(name); }
  TempDir dir_;
};

TEST_F(AtomicFileTest, ReplacesContentAndLeavesNoTemporaryFile) {
  const std::string path = File("feed.xml");
  WriteFile(path, "old");
  ReplaceFileAtomically(path, "new content");
  EXPECT_EQ(ReadFile(path), "new content");
  EXPECT_EQ(ListFolder(dir_.path()), "feed.xml");
}

TEST_F(AtomicFileTest, WritesThroughSymbolicLinksToTheirTarget) {
  std::filesystem::create_directories(File("real"));
  WriteFile(File("real/feed.xml"), "old");
  const struct {
    const char* link;
    const char* points_to;
    const char* target;
  } cases[] = {
      {"absolute.xml", nullptr, "real/feed.xml"},  // points to the target's full path
      {"relative.xml", "real/feed.xml", "real/feed.xml"},
      {"chain.xml", "relative.xml", "real/feed.xml"},  // a link to a link
      {"dangling.xml", "real/new.xml", "real/new.xml"},
  };
  for (const auto& c : cases) {
    const std::string points_to = c.points_to ? c.points_to : File(c.target);
    ASSERT_EQ(::symlink(points_to.c_str(), File(c.link).c_str()), 0);
    const std::string content = std::string("written through ") + c.link;
    ReplaceFileAtomically(File(c.link), content);
    EXPECT_TRUE(S_ISLNK(StatOf(File(c.link)).st_mode)) << c.link << " stays a link";
    EXPECT_EQ(ReadFile(File(c.target)), content) << c.link;
  }
  EXPECT_EQ(ListFolder(File("real")), "feed.xml new.xml");

  ASSERT_EQ(::symlink("loop-b", File("loop-a").c_str()), 0);
  ASSERT_EQ(::symlink("loop-a", File("loop-b").c_str()), 0);
  EXPECT_EQ(Outcome([&] { ReplaceFileAtomically(File("loop-a"), "x"); }), std::strerror(ELOOP));
}

TEST_F(AtomicFileTest, FileWithSeveralHardLinksIsUpdatedInPlace) {
  const std::string first = File("feed.xml");
  const std::string second = File("second-name.xml");
  WriteFile(first, "the old feed");
  ASSERT_EQ(::link(first.c_str(), second.c_str()), 0);
  const ino_t inode = StatOf(first).st_ino;

  ReplaceFileAtomically(first, "the new feed, longer than the old");
  EXPECT_EQ(ReadFile(second), "the new feed, longer than the old");
  ReplaceFileAtomically(second, "short");
  EXPECT_EQ(ReadFile(first), "short") << "a shorter content is not followed by the old tail";
  EXPECT_EQ(StatOf(first).st_ino, inode);
  EXPECT_EQ(StatOf(first).st_nlink, 2u);
  EXPECT_EQ(ListFolder(dir_.path()), "feed.xml second-name.xml");

  // A write that fails halfway puts the old content back under both names; the copy it kept
  // is gone afterwards.
  std::filesystem::create_directories(File("tmp"));
  const ChildRun run = InChild([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    ::setenv("TMPDIR", File("tmp").c_str(), 1);
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    return Outcome([&] { ReplaceFileAtomically(first, std::string(100000, 'x')); });
  });
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.report, std::strerror(EFBIG));
  EXPECT_EQ(ReadFile(first), "short");
  EXPECT_EQ(ReadFile(second), "short");
  EXPECT_EQ(ListFolder(dir_.path()), "feed.xml second-name.xml tmp");
  EXPECT_EQ(ListFolder(File("tmp")), "");
}

// Running as root, permission bits do not stop a write: a lowered file-size limit does.
TEST_F(AtomicFileTest, WriteBeyondTheFileSizeLimitLeavesTheOldFileWhole) {
  const std::string path = File("feed.xml");
  WriteFile(path, "the old feed");
  const ChildRun run = InChild([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    return Outcome([&] { ReplaceFileAtomically(path, std::string(100000, 'x')); });
  });
  EXPECT_EQ(run.status, 0) << "128 + signal: the process died";
  EXPECT_EQ(run.report, std::strerror(EFBIG));
  EXPECT_EQ(ReadFile(path), "the old feed");
  EXPECT_EQ(ListFolder(dir_.path()), "feed.xml");
}

TEST_F(AtomicFileTest, FileTheUserMayNotWriteIsRefused) {
  const std::string path = File("read-only.xml");
  WriteFile(path, "kept");
  GiveToUnprivilegedUser(path);
  ::chmod(path.c_str(), 0444);
  const ChildRun run =
      AsUnprivilegedUser([&] { return Outcome([&] { ReplaceFileAtomically(path, "new"); }); });
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.report, std::strerror(EACCES));
  EXPECT_EQ(ReadFile(path), "kept");
  EXPECT_EQ(StatOf(path).st_mode & 07777, 0444u);
  EXPECT_EQ(ListFolder(dir_.path()), "read-only.xml");
}

TEST_F(AtomicFileTest, FileInAFolderTheUserMayNotWriteIsWrittenInPlace) {
  const std::string folder = File("locked");
  std::filesystem::create_directories(folder);
  std::filesystem::create_directories(File("tmp"));
  ::chmod(File("tmp").c_str(), 0777);
  const std::string path = folder + "/feed.xml";
  WriteFile(path, "the old feed, long enough to leave a tail");
  GiveToUnprivilegedUser(path);
  ::chmod(folder.c_str(), 0555);
  const ChildRun run = AsUnprivilegedUser([&] {
    ::setenv("TMPDIR", File("tmp").c_str(), 1);
    return Outcome([&] { ReplaceFileAtomically(path, "the new feed"); });
  });
  ::chmod(folder.c_str(), 0755);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.report, "written");
  EXPECT_EQ(ReadFile(path), "the new feed");
  EXPECT_EQ(ListFolder(folder), "feed.xml");
  EXPECT_EQ(ListFolder(File("tmp")), "") << "the copy of the old content is removed";
}

TEST_F(AtomicFileTest, OwnerGroupAndModeAreKept) {
  if (::geteuid() != 0) GTEST_SKIP() << "files of other users can only be made as root";
  constexpr gid_t kOtherGroup = 100;  // one the unprivileged user is made a member of
  const struct {
    const char* name;
    uid_t uid;
    gid_t gid;
    mode_t mode;
  } cases[] = {
      {"another-users.xml", 0, 0, 0666},
      {"own-with-member-group.xml", testing::kUnprivilegedId, kOtherGroup, 0640},
      {"own-with-foreign-group.xml", testing::kUnprivilegedId, 0, 0660},
      {"own-executable.xml", testing::kUnprivilegedId, testing::kUnprivilegedId, 0750},
  };
  for (const auto& c : cases) {
    const std::string path = File(c.name);
    WriteFile(path, "old");
    ASSERT_EQ(::chown(path.c_str(), c.uid, c.gid), 0);
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    const ChildRun run = AsUnprivilegedUser(
        [&] { return Outcome([&] { ReplaceFileAtomically(path, "new"); }); }, {kOtherGroup});
    EXPECT_EQ(run.report, "written") << c.name;
    EXPECT_EQ(ReadFile(path), "new") << c.name;
    const struct stat st = StatOf(path);
    EXPECT_EQ(st.st_uid, c.uid) << c.name;
    EXPECT_EQ(st.st_gid, c.gid) << c.name;
    EXPECT_EQ(st.st_mode & 07777, c.mode) << c.name;
  }
  EXPECT_EQ(ListFolder(dir_.path()),
            "another-users.xml own-executable.xml own-with-foreign-group.xml "
            "own-with-member-group.xml");
}

std::string Attribute(const std::string& path, const char* name) {
  std::string value(256, '\0');
  const ssize_t n = ::getxattr(path.c_str(), name, value.data(), value.size());
  return n < 0 ? std::string("(none)") : value.substr(0, static_cast<size_t>(n));
}

TEST_F(AtomicFileTest, AccessListAndOtherAttributesAreKept) {
  // Owner rw, user 1234 rw, group r, mask rw, others nothing.
  const unsigned char acl[] = {2,    0, 0, 0,                           // version
                               1,    0, 6, 0, 0xFF, 0xFF, 0xFF, 0xFF,   // user::rw-
                               2,    0, 6, 0, 0xD2, 0x04, 0,    0,      // user:1234:rw-
                               4,    0, 4, 0, 0xFF, 0xFF, 0xFF, 0xFF,   // group::r--
                               0x10, 0, 6, 0, 0xFF, 0xFF, 0xFF, 0xFF,   // mask::rw-
                               0x20, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};  // other::---
  const std::string path = File("shared.xml");
  WriteFile(path, "old");
  const std::string acl_bytes(reinterpret_cast<const char*>(acl), sizeof acl);
  if (::setxattr(path.c_str(), "system.posix_acl_access", acl, sizeof acl, 0) != 0 ||
      ::setxattr(path.c_str(), "user.origin", "kept", 4, 0) != 0) {
    GTEST_SKIP() << "the temporary folder's file system keeps no attributes";
  }
  ReplaceFileAtomically(path, "new");
  EXPECT_EQ(ReadFile(path), "new");
  EXPECT_EQ(Attribute(path, "system.posix_acl_access"), acl_bytes);
  EXPECT_EQ(Attribute(path, "user.origin"), "kept");
  EXPECT_EQ(StatOf(path).st_mode & 07777, 0660u) << "group bits show the mask";
}

TEST_F(AtomicFileTest, OwnerOnlyFilesEndUp0600) {
  const std::string path = File("ftp.ini");
  WriteFile(path, "[Site]\n");
  ::chmod(path.c_str(), 0644);
  ReplaceFileAtomically(path, "[Site]\nPassword=secret\n", {.owner_only = true});
  EXPECT_EQ(StatOf(path).st_mode & 07777, 0600u);
  ReplaceFileAtomically(File("new.ini"), "x", {.new_file = 0600, .owner_only = true});
  EXPECT_EQ(StatOf(File("new.ini")).st_mode & 07777, 0600u);

  // In place too, before the new content is written.
  ::chmod(path.c_str(), 0644);
  ASSERT_EQ(::link(path.c_str(), File("ftp-link.ini").c_str()), 0);
  ReplaceFileAtomically(path, "[Site]\nPassword=other\n", {.owner_only = true});
  EXPECT_EQ(StatOf(File("ftp-link.ini")).st_mode & 07777, 0600u);
  EXPECT_EQ(ReadFile(File("ftp-link.ini")), "[Site]\nPassword=other\n");
}

TEST_F(AtomicFileTest, AnyNameTheFileSystemTakesCanBeSaved) {
  std::string accented;
  while (accented.size() < 254) accented += "\xC3\xA9";  // é, two bytes each
  for (const std::string& name : {std::string(255, 'n'), accented}) {
    const std::string path = dir_.File(name);
    ReplaceFileAtomically(path, "first");
    ReplaceFileAtomically(path, "second");
    EXPECT_EQ(ReadFile(path), "second");
    ASSERT_EQ(::link(path.c_str(), File("other-name").c_str()), 0);
    ReplaceFileAtomically(path, "third, in place");
    EXPECT_EQ(ReadFile(File("other-name")), "third, in place");
    EXPECT_EQ(ListFolder(dir_.path()),
              name < "other-name" ? name + " other-name" : "other-name " + name);
    std::filesystem::remove(path);
    std::filesystem::remove(File("other-name"));
  }
}

TEST_F(AtomicFileTest, TargetsThatAreNoRegularFilesAreRefused) {
  ASSERT_EQ(::mkfifo(File("fifo").c_str(), 0666), 0);
  std::filesystem::create_directories(File("folder"));
  EXPECT_EQ(Outcome([&] { ReplaceFileAtomically(File("fifo"), "x"); }), "Not a regular file");
  EXPECT_EQ(Outcome([&] { ReplaceFileAtomically(File("folder"), "x"); }), std::strerror(EISDIR));
  EXPECT_EQ(Outcome([&] { ReplaceFileAtomically(File("no/such/folder/feed.xml"), "x"); }),
            std::strerror(ENOENT));
  EXPECT_EQ(ListFolder(dir_.path()), "fifo folder");
}

}  // namespace
}  // namespace quillcast
