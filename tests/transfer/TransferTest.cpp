#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "support/ServerProcess.h"
#include "support/SshServer.h"
#include "support/TempDir.h"
#include "transfer/InternetDMUnit.h"
#include "transfer/SiteLists.h"

namespace quillcast {
namespace {

using testing::FreePort;
using testing::ReadFile;
using testing::ServerProcess;
using testing::SshServer;
using testing::TempDir;
using testing::WaitForPort;
using testing::WriteFile;

constexpr char kFeed[] =
    "<?xml version=\"1.0\"?>\r\n<rss version=\"2.0\"><channel>\r\n"
    "<title>Up</title></channel></rss>\r\n";

int Occurrences(const std::string& text, const std::string& needle) {
  int count = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
    ++count;
  }
  return count;
}

std::string Lf(std::string text) {
  std::string out;
  for (char c : text) {
    if (c != '\r') out += c;
  }
  return out;
}

// --- Site lists -------------------------------------------------------------------------------

TEST(SiteListsTest, RemotePathSplit) {
  const struct {
    const char* filename;
    RemotePath path;
  } cases[] = {{"/www/feed.xml", {"/www", "feed.xml"}},
               {"www\\news\\feed.xml", {"www/news", "feed.xml"}},
               {"/feed.xml", {"/", "feed.xml"}},
               {"feed.xml", {"", "feed.xml"}},
               {"/www/", {"/www", ""}},
               {"/www//feed.xml", {"/www//", "feed.xml"}},
               {"c:feed.xml", {"c:", "feed.xml"}},
               {"", {"", ""}}};
  for (const auto& c : cases) EXPECT_EQ(SplitRemotePath(c.filename), c.path) << c.filename;
}

TEST(SiteListsTest, RecordsReadWithTheirDefaultsAndFtpIniStaysPrivate) {
  TempDir dir;
  ProfileFile ftp = FtpSitesFile(dir.File("ftp.ini"));
  WriteFile(dir.File("ftp.ini"), "[A]\nPort=0x15\nPasive=2\n[B]\nPort=abc\nPasive=yes\n[Empty]\n");
  ::chmod(dir.File("ftp.ini").c_str(), 0600);
  EXPECT_EQ(ReadFTPSiteRecord(ftp, "a").port, 21);
  EXPECT_TRUE(ReadFTPSiteRecord(ftp, "A").passive);
  EXPECT_EQ(ReadFTPSiteRecord(ftp, "B").port, 21);
  EXPECT_FALSE(ReadFTPSiteRecord(ftp, "B").passive);
  EXPECT_FALSE(ftp.SectionExists("Empty"));
  EXPECT_EQ(ftp.ReadSections(), (std::vector<std::string>{"A", "B", "Empty"}));

  ProfileFile fresh = FtpSitesFile(dir.File("sub/ftp.ini"));
  WriteFTPSiteRecord(fresh, "Home", {"ftp.example.org", 2121, true, "me", "s3cret", "/www/f.xml"});
  struct stat st {};
  ASSERT_EQ(::stat(dir.File("sub/ftp.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(ReadFile(dir.File("sub/ftp.ini")),
            "[Home]\nHost=ftp.example.org\nPort=2121\nPasive=1\nUsername=me\nPassword=s3cret\n"
            "Filename=/www/f.xml\n");
  WriteFTPSiteRecord(fresh, "Home", {"h", 21, false, "", "", ""});
  ASSERT_EQ(::stat(dir.File("sub/ftp.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "a write keeps the mode";
}

TEST(SiteListsTest, HttpUrlsGetTheirScheme) {
  EXPECT_EQ(WithHttpScheme("https://example.org/feed.xml"), "https://example.org/feed.xml");
  EXPECT_EQ(WithHttpScheme("HTTP://example.org/"), "HTTP://example.org/");
  EXPECT_EQ(WithHttpScheme("example.org/feed.xml"), "http://example.org/feed.xml");
  EXPECT_EQ(WithHttpScheme("ftp://example.org/"), "http://ftp://example.org/");
  EXPECT_EQ(WithHttpScheme(""), "http://");
}

// --- Proxies ----------------------------------------------------------------------------------

TEST(ProxyTest, SchemeProxyTable) {
  const struct {
    const char* list;
    const char* scheme;
    const char* host;
    int port;
  } cases[] = {{"cache:8080", "HTTP", "cache", 8080},
               {"cache:8080", "FTP", "cache", 8080},
               {"HTTP=web:80;FTP=files:2121", "HTTP", "web", 80},
               {"HTTP=web:80;FTP=files:2121", "FTP", "files", 2121},
               {"cache", "HTTP", "", 0},
               {"cache:x", "HTTP", "cache", 0},
               {"", "HTTP", "", 0}};
  for (const auto& c : cases) {
    const SchemeProxy proxy = GetSchemeProxy(c.scheme, c.list);
    EXPECT_EQ(proxy.host, c.host) << c.list << " " << c.scheme;
    EXPECT_EQ(proxy.port, c.port) << c.list << " " << c.scheme;
  }
}

TEST(ProxyTest, TheListComesFromTheEnvironment) {
  EXPECT_EQ(GetSystemProxyList({}), "");
  EXPECT_EQ(GetSystemProxyList({{"http_proxy", "http://web:3128/"}, {"FTP_PROXY", "files:2121"}}),
            "HTTP=web:3128;FTP=files:2121");
  EXPECT_EQ(GetSystemProxyList({{"all_proxy", "http://user:pw@cache:8080"}}), "cache:8080");
  EXPECT_EQ(GetSystemProxyList({{"https_proxy", "https://secure:443"}, {"ALL_PROXY", "all:1"}}),
            "HTTPS=https://secure:443;HTTP=all:1;FTP=all:1");
  EXPECT_EQ(GetSystemProxyList({{"http_proxy", "http://[::1]:3128"}}), "HTTP=[::1]:3128");
  EXPECT_EQ(GetSystemProxyList({{"http_proxy", "[::1]"}}), "HTTP=[::1]:80");
  EXPECT_EQ(GetSystemProxyList({{"all_proxy", "SOCKS5h://user:pw@tor"}}), "socks5h://tor:1080");
  EXPECT_EQ(GetSchemeProxy("HTTP", GetSystemProxyList({{"HTTP_PROXY", "web"}})).port, 80);
}

// A list of keyed entries serves only the schemes it names; the host keeps what libcurl needs.
TEST(ProxyTest, KeyedEntriesServeOnlyTheirSchemes) {
  const struct {
    const char* list;
    const char* scheme;
    const char* host;
    int port;
    const char* address;  // what libcurl is given
  } cases[] = {
      {"HTTP=web:3128", "FTP", "", 0, ""},
      {"HTTP=web:3128;HTTPS=web:3129", "FTP", "", 0, ""},
      {"FTP=files:2121", "HTTP", "", 0, ""},
      {"HTTPS=secure:443", "HTTP", "", 0, ""},
      {"FTP=files:2121;HTTP=web:80", "HTTP", "web", 80, "http://web:80"},
      {"HTTP=[::1]:3128", "HTTP", "[::1]", 3128, "http://[::1]:3128"},
      {"[::1]:3128", "FTP", "[::1]", 3128, "http://[::1]:3128"},
      {"HTTP=[::1]", "HTTP", "", 0, ""},
      {"HTTP=socks5h://127.0.0.1:1080", "HTTP", "socks5h://127.0.0.1", 1080,
       "socks5h://127.0.0.1:1080"},
      {"FTP=socks4://[fe80::1]:9050", "FTP", "socks4://[fe80::1]", 9050, "socks4://[fe80::1]:9050"},
      {"HTTPS=https://secure:443", "HTTPS", "https://secure", 443, "https://secure:443"},
  };
  for (const auto& c : cases) {
    const SchemeProxy proxy = GetSchemeProxy(c.scheme, c.list);
    EXPECT_EQ(proxy.host, c.host) << c.list << " " << c.scheme;
    EXPECT_EQ(proxy.port, c.port) << c.list << " " << c.scheme;
    if (!proxy.host.empty()) {
      EXPECT_EQ(ProxyAddress({proxy.host, "", "", proxy.port, 0}), c.address) << c.list;
    }
  }
}

TEST(ProxyTest, NoProxyExemptsHosts) {
  EXPECT_TRUE(IsProxyExempt("localhost", "localhost,.example.org"));
  EXPECT_TRUE(IsProxyExempt("feeds.example.org", "localhost, .example.org"));
  EXPECT_TRUE(IsProxyExempt("example.org", "example.org"));
  EXPECT_FALSE(IsProxyExempt("badexample.org", "example.org"));
  EXPECT_TRUE(IsProxyExempt("anything", "*"));
  EXPECT_FALSE(IsProxyExempt("example.org", ""));
  EXPECT_EQ(HostOfUrl("http://user@Host.example:8080/x?y"), "Host.example");
  EXPECT_EQ(HostOfUrl("https://[::1]:8443/"), "::1");
}

// --- FTP against a real server ------------------------------------------------------------------

class FtpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(root_ + "/www");
    port_ = FreePort();
    server_ = std::make_unique<ServerProcess>(std::vector<std::string>{
        "/usr/bin/python3", "-m", "pyftpdlib", "-i", "127.0.0.1", "-p", std::to_string(port_), "-w",
        "-d", root_, "-u", "user", "-P", "secret"});
    ASSERT_TRUE(WaitForPort(port_)) << "the FTP server did not start";
  }

  TFTPDesc Site(bool passive = true, const char* password = "secret") const {
    return {"127.0.0.1", "user", password, port_, passive};
  }

  TempDir dir_;
  std::string root_ = dir_.File("ftp-root");
  int port_ = 0;
  std::unique_ptr<ServerProcess> server_;
  TInternetDM internet_;
  TProxyDesc no_proxy_;
};

TEST_F(FtpTest, UploadAndDownloadPassiveAndActive) {
  for (bool passive : {true, false}) {
    SCOPED_TRACE(passive ? "passive" : "active");
    const auto up = internet_.FTPUpload(Site(passive), no_proxy_, kFeed, "feed.xml", "/www", false);
    ASSERT_TRUE(up) << up.detail;
    // The transfer is in ASCII mode: the server stores its own line ends.
    EXPECT_EQ(Lf(ReadFile(root_ + "/www/feed.xml")), Lf(kFeed));
    std::string text = "before";
    const auto down =
        internet_.FTPDownload(Site(passive), no_proxy_, text, "feed.xml", "/www", false);
    ASSERT_TRUE(down) << down.detail;
    EXPECT_EQ(Lf(text), Lf(kFeed));
    std::remove((root_ + "/www/feed.xml").c_str());
  }
}

TEST_F(FtpTest, AnEmptyDirectoryUsesTheLoginDirectory) {
  ASSERT_TRUE(internet_.FTPUpload(Site(), no_proxy_, "", "empty.xml", "", false));
  EXPECT_TRUE(std::filesystem::exists(root_ + "/empty.xml"));
  EXPECT_EQ(ReadFile(root_ + "/empty.xml"), "") << "an empty text stores an empty file";
}

TEST_F(FtpTest, FailuresLeaveTheTextAlone) {
  std::string text = "unchanged";
  EXPECT_FALSE(internet_.FTPUpload(Site(true, "wrong"), no_proxy_, kFeed, "f.xml", "/www", false));
  EXPECT_FALSE(internet_.FTPDownload(Site(), no_proxy_, text, "missing.xml", "/www", false));
  EXPECT_FALSE(internet_.FTPDownload(Site(), no_proxy_, text, "f.xml", "/no/such/dir", false));
  EXPECT_EQ(text, "unchanged");
  const auto nameless = internet_.FTPUpload(Site(), no_proxy_, kFeed, "", "/www", false);
  EXPECT_FALSE(nameless) << "no file name: nothing is published under a name nobody chose";
  EXPECT_TRUE(std::filesystem::is_empty(root_ + "/www"));
}

// --- HTTP against a real server and a real proxy -------------------------------------------------

class HttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = FreePort();
    server_ = std::make_unique<ServerProcess>(std::vector<std::string>{
        "/usr/bin/python3", QUILLCAST_TEST_SUPPORT "/http_server.py", std::to_string(port_)});
    ASSERT_TRUE(WaitForPort(port_)) << "the HTTP server did not start";
  }

  std::string Url(const char* path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  int port_ = 0;
  std::unique_ptr<ServerProcess> server_;
  TInternetDM internet_;
  TProxyDesc no_proxy_;
};

TEST_F(HttpTest, StatusCodes) {
  std::string text = "before";
  ASSERT_TRUE(internet_.HTTPDownload(no_proxy_, Url("/feed.xml"), text, false));
  EXPECT_NE(text.find("<title>Served</title>"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << "the body byte for byte";

  text = "before";
  ASSERT_TRUE(internet_.HTTPDownload(no_proxy_, Url("/empty"), text, false));
  EXPECT_EQ(text, "") << "204: success with no body";

  for (const char* path : {"/moved", "/missing", "/broken"}) {
    text = "unchanged";
    EXPECT_FALSE(internet_.HTTPDownload(no_proxy_, Url(path), text, false)) << path;
    EXPECT_EQ(text, "unchanged") << path;
  }
  text = "unchanged";
  EXPECT_FALSE(internet_.HTTPDownload(no_proxy_, "http://127.0.0.1:1/feed.xml", text, false));
}

TEST_F(HttpTest, HeadersAndCookies) {
  std::string text;
  ASSERT_TRUE(internet_.HTTPDownload(no_proxy_, Url("/headers"), text, false));
  EXPECT_NE(text.find("User-Agent: Mozilla/5.0 (compatible; Orvel Quillcast/1.0)"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Accept: text/html, */*"), std::string::npos) << text;
  EXPECT_NE(text.find("Content-Type: text/html"), std::string::npos) << text;

  EXPECT_FALSE(internet_.HTTPDownload(no_proxy_, Url("/cookie.xml"), text, false))
      << "no cookie yet";
  ASSERT_TRUE(internet_.HTTPDownload(no_proxy_, Url("/feed.xml"), text, false));
  EXPECT_TRUE(internet_.HTTPDownload(no_proxy_, Url("/cookie.xml"), text, false))
      << "the cookie is sent back on a later request";
}

TEST_F(HttpTest, GoesThroughTheProxyItIsGiven) {
  TempDir dir;
  const int proxy_port = FreePort();
  const std::string log = dir.File("tinyproxy.log");
  WriteFile(dir.File("tinyproxy.conf"),
            "Port " + std::to_string(proxy_port) +
                "\nListen 127.0.0.1\nTimeout 30\nAllow 127.0.0.1\nLogLevel Info\nLogFile \"" + log +
                "\"\nMaxClients 10\n");
  ServerProcess proxy({"/usr/bin/tinyproxy", "-d", "-c", dir.File("tinyproxy.conf")});
  ASSERT_TRUE(WaitForPort(proxy_port)) << "tinyproxy did not start";

  std::string text;
  const TProxyDesc through{"127.0.0.1", "", "", proxy_port, 0};
  ASSERT_TRUE(internet_.HTTPDownload(through, Url("/feed.xml"), text, true));
  // The proxy writes its log in its own time.
  bool logged = false;
  for (int i = 0; i < 100 && !logged; ++i) {
    logged = ReadFile(log).find("GET " + Url("/feed.xml")) != std::string::npos;
    if (!logged) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(logged) << "the request went through the proxy";

  // The proxy logs more about a connection after its request; only requests are counted.
  const auto requests = [&] {
    const std::string text = ReadFile(log);
    const std::string request = "GET " + Url("/feed.xml");
    int count = 0;
    for (size_t at = text.find(request); at != std::string::npos; at = text.find(request, at + 1)) {
      ++count;
    }
    return count;
  };
  ASSERT_TRUE(internet_.HTTPDownload(through, Url("/feed.xml"), text, false));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(requests(), 1) << "without the flag the proxy is not used";
}

// An FTP server that keeps the bytes it receives whatever the transfer type.
TEST(FtpRawTest, AnUploadStoresTheTextByteForByte) {
  TempDir dir;
  const std::string root = dir.File("root");
  std::filesystem::create_directories(root);
  const int port = FreePort();
  ServerProcess server({"/usr/bin/python3", QUILLCAST_TEST_SUPPORT "/raw_ftp_server.py",
                        std::to_string(port), root, "user", "secret", dir.File("commands.log")});
  ASSERT_TRUE(WaitForPort(port)) << "the FTP server did not start";
  TInternetDM internet;
  const std::string texts[] = {kFeed, "<rss>\r\n\r\n<channel/>\r\n</rss>", ""};
  for (const std::string& text : texts) {
    const auto up = internet.FTPUpload({"127.0.0.1", "user", "secret", port, true}, {}, text,
                                       "feed.xml", "/", false);
    ASSERT_TRUE(up) << up.detail;
    EXPECT_EQ(ReadFile(root + "/feed.xml"), text);
  }
  EXPECT_NE(ReadFile(dir.File("commands.log")).find("TYPE A"), std::string::npos)
      << "the server is told the text is ASCII";
}

class HttpStallTest : public HttpTest {};

TEST_F(HttpStallTest, ASilentServerFailsTheTransferAndCancelEndsItAtOnce) {
  using Clock = std::chrono::steady_clock;
  internet_.SetStallSeconds(2);
  for (const char* path : {"/hang", "/silent"}) {
    const auto start = Clock::now();
    std::string text = "unchanged";
    EXPECT_FALSE(internet_.HTTPDownload(no_proxy_, Url(path), text, false)) << path;
    EXPECT_EQ(text, "unchanged");
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(30))
        << path << ": the server stays silent for ten minutes";
  }
  internet_.SetStallSeconds(TInternetDM::kStallSeconds);
  const auto start = Clock::now();
  std::string text;
  const auto cancelled = internet_.HTTPDownload(
      no_proxy_, Url("/silent"), text, false,
      [&](std::uint64_t) { return Clock::now() - start < std::chrono::milliseconds(500); });
  EXPECT_FALSE(cancelled);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(20)) << "well before the stall limit";
}

TEST_F(HttpTest, CredentialsInTheAddressAreNeverSent) {
  for (const char* user : {"user:secret@", "user@", ":secret@"}) {
    std::string text = "unchanged";
    const std::string url =
        "http://" + std::string(user) + "127.0.0.1:" + std::to_string(port_) + "/feed.xml";
    EXPECT_FALSE(internet_.HTTPDownload(no_proxy_, url, text, false)) << url;
    EXPECT_EQ(text, "unchanged") << url;
  }
  std::string seen = "none asked";
  ASSERT_TRUE(internet_.HTTPDownload(no_proxy_, Url("/authorizations"), seen, false));
  EXPECT_EQ(seen, "") << "no Authorization header reached the server";
}

// --- Proxies from the environment, one variable at a time
// -----------------------------------------

class ProxyEnvironmentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kVariables) {
      if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
      ::unsetenv(name);
    }
    std::filesystem::create_directories(root_);
    WriteFile(root_ + "/feed.xml", kFeed);
    ftp_port_ = FreePort();
    ftp_ = std::make_unique<ServerProcess>(std::vector<std::string>{
        "/usr/bin/python3", "-m", "pyftpdlib", "-i", "127.0.0.1", "-p", std::to_string(ftp_port_),
        "-d", root_, "-u", "user", "-P", "secret"});
    ASSERT_TRUE(WaitForPort(ftp_port_)) << "the FTP server did not start";
    http_port_ = FreePort();
    http_ = std::make_unique<ServerProcess>(std::vector<std::string>{
        "/usr/bin/python3", QUILLCAST_TEST_SUPPORT "/http_server.py", std::to_string(http_port_)});
    ASSERT_TRUE(WaitForPort(http_port_)) << "the HTTP server did not start";
    proxy_port_ = FreePort();
    WriteFile(dir_.File("tinyproxy.conf"),
              "Port " + std::to_string(proxy_port_) +
                  "\nListen 127.0.0.1\nTimeout 3\nAllow 127.0.0.1\nLogLevel Info\nLogFile \"" +
                  log_ + "\"\nMaxClients 10\n");
    proxy_ = std::make_unique<ServerProcess>(
        std::vector<std::string>{"/usr/bin/tinyproxy", "-d", "-c", dir_.File("tinyproxy.conf")});
    ASSERT_TRUE(WaitForPort(proxy_port_)) << "tinyproxy did not start";
  }

  void TearDown() override {
    for (const char* name : kVariables) ::unsetenv(name);
    for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
  }

  // Whether the proxy logs one more request of this kind than `before`. The proxy writes its
  // log in its own time.
  bool Proxied(const std::string& request, int before, bool expected) const {
    for (int i = 0; i < (expected ? 100 : 6); ++i) {
      if (Occurrences(ReadFile(log_), request) > before) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  static constexpr const char* kVariables[] = {
      "http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "ftp_proxy",
      "FTP_PROXY",  "all_proxy",  "ALL_PROXY",   "no_proxy",    "NO_PROXY"};
  std::vector<std::pair<std::string, std::string>> saved_;
  TempDir dir_;
  std::string root_ = dir_.File("ftp-root");
  std::string log_ = dir_.File("tinyproxy.log");
  int ftp_port_ = 0, http_port_ = 0, proxy_port_ = 0;
  std::unique_ptr<ServerProcess> ftp_, http_, proxy_;
  TInternetDM internet_;
};

TEST_F(ProxyEnvironmentTest, EachVariableServesOnlyItsOwnScheme) {
  const std::string proxy = "127.0.0.1:" + std::to_string(proxy_port_);
  const struct {
    const char* variable;
    std::string value;
    bool ftp_proxied;
    bool http_ok;
    bool http_proxied;
  } cases[] = {
      {"http_proxy", "http://" + proxy, false, true, true},
      {"HTTPS_PROXY", "http://" + proxy + "/", false, true, false},
      {"ftp_proxy", proxy, true, true, false},
      {"all_proxy", "http://" + proxy, true, true, true},
      // Spoken to as a SOCKS proxy, the HTTP proxy on that port does not understand the request
      // and gives up after its time-out.
      {"http_proxy", "socks5h://" + proxy, false, false, false},
  };
  const std::string ftp_request = "CONNECT 127.0.0.1:" + std::to_string(ftp_port_);
  const std::string http_request = "GET http://127.0.0.1:" + std::to_string(http_port_);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
    ::setenv(c.variable, c.value.c_str(), 1);
    bool use_proxy = false;
    int before = Occurrences(ReadFile(log_), ftp_request);
    const TProxyDesc ftp_proxy = SystemProxyFor("FTP", "127.0.0.1", use_proxy);
    std::string text;
    const auto ftp = internet_.FTPDownload({"127.0.0.1", "user", "secret", ftp_port_, true},
                                           ftp_proxy, text, "feed.xml", "", use_proxy);
    EXPECT_TRUE(ftp) << ftp.detail;
    EXPECT_EQ(Lf(text), Lf(kFeed));
    EXPECT_EQ(Proxied(ftp_request, before, c.ftp_proxied), c.ftp_proxied);

    before = Occurrences(ReadFile(log_), http_request);
    const TProxyDesc http_proxy = SystemProxyFor("HTTP", "127.0.0.1", use_proxy);
    text.clear();
    const auto http = internet_.HTTPDownload(
        http_proxy, "http://127.0.0.1:" + std::to_string(http_port_) + "/feed.xml", text,
        use_proxy);
    EXPECT_EQ(static_cast<bool>(http), c.http_ok) << http.detail;
    EXPECT_EQ(Proxied(http_request, before, c.http_proxied), c.http_proxied);
    ::unsetenv(c.variable);
  }
}

// --- SFTP host keys against a real SSH server ---------------------------------------------------

class SftpHostKeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!SshServer::Available()) GTEST_SKIP() << "the SSH server needs root and openssh-server";
    server_ = std::make_unique<SshServer>(dir_);
    ASSERT_TRUE(server_->started()) << "sshd did not start";
    internet_.SetKnownHostsFile(known_hosts_);
    internet_.SetHostKeyQuestion([this](const std::string& host, const std::string& fingerprint) {
      asked_.push_back(host + " " + fingerprint);
      return trust_;
    });
  }

  TransferResult Upload() {
    return internet_.FTPUpload(
        {"sftp://127.0.0.1", "nobody", "not-the-password", server_->port(), false}, {}, kFeed,
        "feed.xml", "/tmp", false);
  }
  // A password goes only to a trusted server.
  int PasswordsSent() const { return server_->PasswordsSent(); }

  TempDir dir_;
  std::string known_hosts_ = dir_.File("ssh/known_hosts");
  std::unique_ptr<SshServer> server_;
  TInternetDM internet_;
  std::vector<std::string> asked_;
  bool trust_ = false;
};

TEST_F(SftpHostKeyTest, AnUnknownServerIsTrustedOnlyWhenTheUserSaysSo) {
  const std::string host = "[127.0.0.1]:" + std::to_string(server_->port());
  const std::string fingerprint = server_->Fingerprint();
  ASSERT_EQ(fingerprint.rfind("SHA256:", 0), 0u);

  EXPECT_FALSE(Upload());
  EXPECT_EQ(asked_, std::vector<std::string>{host + " " + fingerprint});
  EXPECT_FALSE(std::filesystem::exists(known_hosts_)) << "a refused key is not recorded";
  EXPECT_EQ(PasswordsSent(), 0);

  trust_ = true;
  EXPECT_FALSE(Upload()) << "trusted, but the password is wrong";
  EXPECT_EQ(asked_.size(), 2u);
  EXPECT_EQ(ReadFile(known_hosts_), host + " " + server_->HostKey() + "\n");
  EXPECT_GT(PasswordsSent(), 0) << "the login goes on with a trusted key";
  struct stat st {};
  ASSERT_EQ(::stat(known_hosts_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  const int sent = PasswordsSent();
  EXPECT_FALSE(Upload());
  EXPECT_EQ(asked_.size(), 2u) << "a known key asks nothing";
  EXPECT_GT(PasswordsSent(), sent);
}

TEST_F(SftpHostKeyTest, AKeyThatDiffersFromTheKnownOneFailsAndSendsNothing) {
  std::filesystem::create_directories(dir_.File("ssh"));
  WriteFile(known_hosts_, "# kept\n[127.0.0.1]:" + std::to_string(server_->port()) + " " +
                              server_->OtherKey() + "\n");
  const std::string before = ReadFile(known_hosts_);
  trust_ = true;
  const auto result = Upload();
  EXPECT_FALSE(result);
  EXPECT_NE(result.detail.find("differs"), std::string::npos) << result.detail;
  EXPECT_TRUE(asked_.empty()) << "a changed key is never offered for trust";
  EXPECT_EQ(PasswordsSent(), 0);
  EXPECT_EQ(ReadFile(known_hosts_), before);
}

}  // namespace
}  // namespace quillcast
