#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include "cli/Cli.h"
#include "support/CliRun.h"
#include "support/TempDir.h"

namespace quillcast {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

using testing::Cli;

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

  // A file that cannot be read is named first, as check and validate name it.
  run = Cli({"rewrite", dir.File("missing.xml"), dir.File("out2.xml")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, dir.File("missing.xml") + ": Cannot open file \"" + dir.File("missing.xml") +
                         "\". No such file or directory.\n");
  WriteFile(dir.File("page.html"), "<html/>");
  run = Cli({"rewrite", dir.File("page.html"), dir.File("out2.xml")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, dir.File("page.html") + ": This is not valid RSS 2.0 file.\n");
  EXPECT_EQ(testing::ListFolder(dir.path()), "in.xml out.xml page.html");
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

// What the tool does not know is named, then the usage follows; no file is read or written.
TEST(CliTest, UnknownCommandsAndOptionsAreRefused) {
  TempDir dir;
  const std::string feed = dir.File("in.xml");
  WriteFile(feed, "<rss version=\"2.0\"><channel><title>T</title></channel></rss>");
  const std::string out = dir.File("out.xml");
  const struct {
    std::vector<std::string> args;
    std::string first_line;
  } cases[] = {
      {{"bogus"}, R"(quillcast-cli: unknown command "bogus")"},
      {{"bogus", feed}, R"(quillcast-cli: unknown command "bogus")"},
      {{"--bogus"}, R"(quillcast-cli: unknown option "--bogus")"},
      {{"validate", "--bogus", feed}, R"(quillcast-cli: unknown option "--bogus")"},
      {{"validate", feed, "--explain", "--Explain"},
       R"(quillcast-cli: unknown option "--Explain")"},
      {{"check", "--explain", feed}, R"(quillcast-cli: unknown option "--explain")"},
      {{"check", feed, "--"}, R"(quillcast-cli: unknown option "--")"},
      {{"rewrite", "--bogus", feed, out}, R"(quillcast-cli: unknown option "--bogus")"},
      {{"rewrite", feed, "--out"}, R"(quillcast-cli: unknown option "--out")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const auto run = Cli(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.first_line);
    EXPECT_EQ(run.err.substr(run.err.find('\n') + 1, 21), "Usage: quillcast-cli ");
  }
  EXPECT_EQ(testing::ListFolder(dir.path()), "in.xml");

  // A file whose name begins with "--" is given with its folder.
  WriteFile(dir.File("--feed.xml"), "<rss version=\"2.0\"><channel><item/></channel></rss>");
  const auto run = Cli({"check", dir.File("--feed.xml")});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, dir.File("--feed.xml") + ": 1 items\n");
}

TEST(CliTest, HelpVersionAndUsage) {
  EXPECT_EQ(Cli({"--help"}).status, 0);
  EXPECT_NE(Cli({"--help"}).out.find("rewrite IN OUT"), std::string::npos);
  EXPECT_EQ(Cli({"--version"}).out, std::string("quillcast-cli ") + QUILLCAST_VERSION + "\n");
  EXPECT_EQ(Cli({}).status, 2);
  EXPECT_EQ(Cli({"rewrite", "only-one"}).status, 2);
  // Help asked for after a command is given, not taken for a file.
  EXPECT_EQ(Cli({"validate", "--help"}).status, 0);
  EXPECT_EQ(Cli({"validate", "--help"}).out, Cli({"--help"}).out);
}

}  // namespace
}  // namespace quillcast
