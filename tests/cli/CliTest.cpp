#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include "cli/Cli.h"
#include "support/TempDir.h"

namespace quillcast {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

struct Run {
  int status;
  std::string out;
  std::string err;
};

Run Cli(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = RunCli(args, out, err);
  return {status, out.str(), err.str()};
}

TEST(CliTest, CheckReportsEachFile) {
  TempDir dir;
  WriteFile(dir.File("good.xml"),
            "<rss version=\"2.0\"><channel><item/><item><title>x</title></item></channel></rss>");
  WriteFile(dir.File("bad.xml"), "<html/>");
  auto run = Cli({"check", dir.File("good.xml")});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, dir.File("good.xml") + ": 2 items\n");

  run = Cli({"check", dir.File("good.xml"), dir.File("bad.xml"), dir.File("none.xml")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, dir.File("good.xml") + ": 2 items\n" + dir.File("bad.xml") +
                         ": This is not valid RSS 2.0 file.\n" + dir.File("none.xml") +
                         ": Cannot open file \"" + dir.File("none.xml") +
                         "\". No such file or directory.\n");
}

TEST(CliTest, RewriteWritesWhatSaveWrites) {
  TempDir dir;
  WriteFile(dir.File("in.xml"), "<rss version=\"2.0\"><channel><title>T</title></channel></rss>");
  auto run = Cli({"rewrite", dir.File("in.xml"), dir.File("out.xml")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(dir.File("out.xml")),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<rss version=\"2.0\">\r\n"
            "  <channel>\r\n    <title>T</title>\r\n  </channel>\r\n</rss>\r\n");

  run = Cli({"rewrite", dir.File("missing.xml"), dir.File("out2.xml")});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("Cannot open file"), std::string::npos);
}

TEST(CliTest, WhatIsNoRegularFileIsReportedNotFatal) {
  auto run = Cli({"check", "/dev/zero"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "/dev/zero: Cannot open file \"/dev/zero\". Not a regular file.\n");
  TempDir dir;
  WriteFile(dir.File("in.xml"), "<rss version=\"2.0\"><channel/></rss>");
  run = Cli({"rewrite", dir.File("in.xml"), "/dev/null"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Cannot create file \"/dev/null\". Not a regular file.\n");
}

// The program itself, under a file-size limit, with SIGXFSZ as the shell leaves it.
TEST(CliTest, RewriteUnderAFileSizeLimitFailsWithAMessage) {
  TempDir dir;
  std::string feed = "<rss version=\"2.0\"><channel><title>T</title>";
  for (int i = 0; i < 500; ++i) feed += "<item><title>item</title></item>";
  feed += "</channel></rss>";
  WriteFile(dir.File("in.xml"), feed);
  WriteFile(dir.File("out.xml"), "the old feed");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_DFL);
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const int err = ::open(dir.File("err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(err, 2);
    ::execl(QUILLCAST_CLI, "quillcast-cli", "rewrite", dir.File("in.xml").c_str(),
            dir.File("out.xml").c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(ReadFile(dir.File("err.txt")),
            "Cannot create file \"" + dir.File("out.xml") + "\". File too large.\n");
  EXPECT_EQ(ReadFile(dir.File("out.xml")), "the old feed");
  EXPECT_EQ(testing::ListFolder(dir.path()), "err.txt in.xml out.xml");
}

TEST(CliTest, HelpVersionAndUsage) {
  EXPECT_EQ(Cli({"--help"}).status, 0);
  EXPECT_NE(Cli({"--help"}).out.find("rewrite IN OUT"), std::string::npos);
  EXPECT_EQ(Cli({"--version"}).out, std::string("quillcast-cli ") + QUILLCAST_VERSION + "\n");
  EXPECT_EQ(Cli({}).status, 2);
  EXPECT_EQ(Cli({"rewrite", "only-one"}).status, 2);
}

}  // namespace
}  // namespace quillcast
