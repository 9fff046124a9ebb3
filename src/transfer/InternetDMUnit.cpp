#include "transfer/InternetDMUnit.h"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>

#include "common/Ascii.h"
#include "common/ProfileFile.h"

extern char** environ;

namespace quillcast {
namespace {

// One lock for each kind of data libcurl shares, as it may hold two kinds at once.
std::mutex& ShareMutex(curl_lock_data data) {
  static std::array<std::mutex, CURL_LOCK_DATA_LAST> mutexes;
  return mutexes[static_cast<size_t>(data) % mutexes.size()];
}

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
  std::string* received = nullptr;
  const std::string* sent = nullptr;
  size_t sent_at = 0;
  const TransferProgress* progress = nullptr;
  bool too_large = false;
  // SFTP host keys.
  const std::string* known_hosts = nullptr;
  const HostKeyQuestion* host_key_question = nullptr;
  std::string known_host;  // the host as the known-hosts file writes it
  std::string host_key_problem;
};

size_t Receive(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t bytes = size * count;
  if (transfer->received->size() + bytes > TInternetDM::kMaxDownloadBytes) {
    transfer->too_large = true;
    return 0;
  }
  transfer->received->append(data, bytes);
  return bytes;
}

size_t Send(char* buffer, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t room = size * count;
  const size_t left = transfer->sent->size() - transfer->sent_at;
  const size_t bytes = std::min(room, left);
  std::memcpy(buffer, transfer->sent->data() + transfer->sent_at, bytes);
  transfer->sent_at += bytes;
  return bytes;
}

int Progress(void* user, curl_off_t down_total, curl_off_t down_now, curl_off_t up_total,
             curl_off_t up_now) {
  (void)down_total;
  (void)up_total;
  auto* transfer = static_cast<Transfer*>(user);
  if (transfer->progress == nullptr || !*transfer->progress) return 0;
  return (*transfer->progress)(static_cast<std::uint64_t>(down_now + up_now)) ? 0 : 1;
}

// Percent-encodes one path part of an FTP URL.
std::string EncodePath(const std::string& part) {
  std::string out;
  for (unsigned char c : part) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

bool StartsWithIgnoringCase(const std::string& text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         ascii::EqualsIgnoringCase(std::string_view(text).substr(0, prefix.size()), prefix);
}

// The site's host without a scheme, and what the scheme asks for.
struct FtpEndpoint {
  std::string scheme = "ftp";
  std::string host;
  bool tls = false;
};

FtpEndpoint EndpointOf(const std::string& host) {
  FtpEndpoint endpoint;
  endpoint.host = host;
  if (StartsWithIgnoringCase(host, "ftps://")) {
    endpoint.host = host.substr(7);
    endpoint.tls = true;
  } else if (StartsWithIgnoringCase(host, "sftp://")) {
    endpoint.scheme = "sftp";
    endpoint.host = host.substr(7);
  } else if (StartsWithIgnoringCase(host, "ftp://")) {
    endpoint.host = host.substr(6);
  }
  while (!endpoint.host.empty() && endpoint.host.back() == '/') endpoint.host.pop_back();
  return endpoint;
}

}  // namespace

std::string HostOfUrl(const std::string& url) {
  std::string rest = url;
  const size_t scheme = rest.find("://");
  if (scheme != std::string::npos) rest = rest.substr(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  const size_t at = rest.rfind('@');
  if (at != std::string::npos) rest = rest.substr(at + 1);
  if (!rest.empty() && rest.front() == '[') return rest.substr(1, rest.find(']') - 1);
  return rest.substr(0, rest.find(':'));
}

namespace {

void SetProxy(CURL* curl, const TProxyDesc& proxy, bool use_proxy, bool tunnel) {
  if (!use_proxy || proxy.Host.empty()) {
    // An empty proxy also keeps libcurl from reading the environment by itself.
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    return;
  }
  const std::string address = ProxyAddress(proxy);
  curl_easy_setopt(curl, CURLOPT_PROXY, address.c_str());
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
  // Only an HTTP proxy needs a tunnel; a SOCKS proxy carries any protocol.
  const bool http_proxy =
      StartsWithIgnoringCase(address, "http://") || StartsWithIgnoringCase(address, "https://");
  if (tunnel && http_proxy) curl_easy_setopt(curl, CURLOPT_HTTPPROXYTUNNEL, 1L);
  if (!proxy.Username.empty()) {
    curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, proxy.Username.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, proxy.Password.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXYAUTH, proxy.Option != 0 ? CURLAUTH_BASIC : CURLAUTH_ANY);
  }
}

void SetCommon(CURL* curl, Transfer& transfer, char* error_buffer, long stall_seconds) {
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, TInternetDM::kConnectTimeoutSeconds);
  // A server that goes silent ends the transfer: no byte for `stall_seconds` on the data, and
  // no reply on an FTP control connection for as long.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, stall_seconds);
  curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, stall_seconds);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                   static_cast<curl_off_t>(TInternetDM::kMaxDownloadBytes));
}

void LockShare(CURL*, curl_lock_data data, curl_lock_access, void*) { ShareMutex(data).lock(); }
void UnlockShare(CURL*, curl_lock_data data, void*) { ShareMutex(data).unlock(); }

std::string Base64(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int length =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                      reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  out.resize(length);
  return out;
}

std::string FromBase64(const std::string& text) {
  std::string out(3 * (text.size() / 4) + 3, '\0');
  const int length =
      EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                      reinterpret_cast<const unsigned char*>(text.data()), text.size());
  if (length < 0) return {};
  out.resize(length);
  // The decoder counts the padding as bytes.
  for (size_t pad = text.size(); pad > 0 && text[pad - 1] == '='; --pad) out.pop_back();
  return out;
}

// An SSH key blob begins with its type name ("ssh-ed25519"), length first.
std::string KeyTypeOf(const std::string& blob) {
  if (blob.size() < 4) return {};
  const size_t length =
      (static_cast<unsigned char>(blob[0]) << 24) | (static_cast<unsigned char>(blob[1]) << 16) |
      (static_cast<unsigned char>(blob[2]) << 8) | static_cast<unsigned char>(blob[3]);
  if (length == 0 || length > blob.size() - 4) return {};
  return blob.substr(4, length);
}

// Adds one line to the known-hosts file. The file is only ever appended to, so that lines this
// program cannot read stay as they are.
bool AppendKnownHost(const std::string& file, const std::string& host, const std::string& blob) {
  const std::string type = KeyTypeOf(blob);
  if (type.empty()) return false;
  const size_t slash = file.rfind('/');
  if (slash != std::string::npos && slash > 0) ::mkdir(file.substr(0, slash).c_str(), 0700);
  std::string existing;
  {
    std::ifstream in(file, std::ios::binary);
    existing.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const bool created = ::access(file.c_str(), F_OK) != 0;
  std::ofstream out(file, std::ios::binary | std::ios::app);
  if (!out) return false;
  if (created) ::chmod(file.c_str(), 0600);
  if (!existing.empty() && existing.back() != '\n') out << '\n';
  out << host << ' ' << type << ' ' << Base64(blob) << '\n';
  out.flush();
  return static_cast<bool>(out);
}

int CheckHostKey(CURL*, const curl_khkey* known, const curl_khkey* found, curl_khmatch match,
                 void* user) {
  (void)known;
  auto* transfer = static_cast<Transfer*>(user);
  if (match == CURLKHMATCH_OK) return CURLKHSTAT_FINE;
  if (match != CURLKHMATCH_MISSING) {
    transfer->host_key_problem = "The host key of " + transfer->known_host +
                                 " differs from the one in " + *transfer->known_hosts + ".";
    return CURLKHSTAT_REJECT;
  }
  const std::string blob =
      found->len > 0 ? std::string(found->key, found->len) : FromBase64(found->key);
  const HostKeyQuestion* question = transfer->host_key_question;
  if (question == nullptr || !*question ||
      !(*question)(transfer->known_host, SshKeyFingerprint(blob))) {
    transfer->host_key_problem = "The host key of " + transfer->known_host + " is not trusted.";
    return CURLKHSTAT_REJECT;
  }
  if (!AppendKnownHost(*transfer->known_hosts, transfer->known_host, blob)) {
    transfer->host_key_problem =
        "The host key could not be added to " + *transfer->known_hosts + ".";
    return CURLKHSTAT_REJECT;
  }
  return CURLKHSTAT_FINE;
}

// A user name or password in the address: nothing of the kind is ever sent to a site.
bool UrlCarriesCredentials(const std::string& url) {
  CURLU* parsed = curl_url();
  bool carries = false;
  if (curl_url_set(parsed, CURLUPART_URL, url.c_str(),
                   CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
    for (CURLUPart part : {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_OPTIONS}) {
      char* text = nullptr;
      if (curl_url_get(parsed, part, &text, 0) == CURLUE_OK) carries = true;
      curl_free(text);
    }
  }
  curl_url_cleanup(parsed);
  return carries;
}

TransferResult Outcome(CURLcode code, const char* error_buffer, const Transfer& transfer) {
  if (code == CURLE_OK) return {true, {}};
  if (transfer.too_large) return {false, "The file is larger than 256 MiB."};
  if (!transfer.host_key_problem.empty()) return {false, transfer.host_key_problem};
  return {false, error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(code)};
}

// An HTTP/1.1 request for `url` with the cookies shared through `share`, the common limits and
// our User-Agent; null when libcurl cannot start one.
CURL* NewHttpRequest(CURLSH* share, long stall_seconds, const std::string& url, Transfer& transfer,
                     char* error_buffer) {
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return nullptr;
  curl_easy_setopt(curl, CURLOPT_SHARE, share);
  curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
  SetCommon(curl, transfer, error_buffer, stall_seconds);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(curl, CURLOPT_USERAGENT, TInternetDM::kUserAgent);
  return curl;
}

}  // namespace

TInternetDM::TInternetDM() : http_(nullptr) {
  GlobalInit();
  // Cookies live in memory for the rest of the run, shared by every HTTP request; the lock
  // keeps the store whole whichever thread a transfer runs on.
  CURLSH* share = curl_share_init();
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  curl_share_setopt(share, CURLSHOPT_LOCKFUNC, LockShare);
  curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, UnlockShare);
  http_ = share;
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    known_hosts_ = std::string(home) + "/.ssh/known_hosts";
  }
}

TInternetDM::~TInternetDM() { curl_share_cleanup(static_cast<CURLSH*>(http_)); }

TransferResult TInternetDM::FTPUpload(const TFTPDesc& site, const TProxyDesc& proxy,
                                      const std::string& text, const std::string& remote_file,
                                      const std::string& remote_dir, bool use_proxy,
                                      const TransferProgress& progress) {
  std::string copy = text;
  return FTPTransfer(Direction::kUpload, site, proxy, copy, remote_file, remote_dir, use_proxy,
                     progress);
}

TransferResult TInternetDM::FTPDownload(const TFTPDesc& site, const TProxyDesc& proxy,
                                        std::string& text, const std::string& remote_file,
                                        const std::string& remote_dir, bool use_proxy,
                                        const TransferProgress& progress) {
  return FTPTransfer(Direction::kDownload, site, proxy, text, remote_file, remote_dir, use_proxy,
                     progress);
}

TransferResult TInternetDM::FTPTransfer(Direction direction, const TFTPDesc& site,
                                        const TProxyDesc& proxy, std::string& text,
                                        const std::string& remote_file,
                                        const std::string& remote_dir, bool use_proxy,
                                        const TransferProgress& progress) {
  // A feed is always stored under the name the user gave; without one there is nothing to do.
  if (remote_file.empty()) return {false, "The site's file path names no file."};
  const FtpEndpoint endpoint = EndpointOf(site.Host);
  if (endpoint.host.empty()) return {false, "The site names no host."};
  const bool sftp = endpoint.scheme == "sftp";
  const int port = sftp && site.Port == 21 ? 22 : site.Port;

  // An absolute directory keeps its leading slash as %2F; an empty one sends no CWD at all.
  std::string path;
  if (!remote_dir.empty()) {
    path = remote_dir.front() == '/' && !sftp ? "%2F" + EncodePath(remote_dir.substr(1))
                                              : EncodePath(remote_dir);
    if (path.back() != '/') path += '/';
  }
  const std::string url = endpoint.scheme + "://" + endpoint.host + ":" + std::to_string(port) +
                          "/" + path + EncodePath(remote_file);

  CURL* curl = curl_easy_init();
  if (curl == nullptr) return {false, "The transfer could not start."};
  char error_buffer[CURL_ERROR_SIZE] = {};
  Transfer transfer;
  std::string received;
  transfer.received = &received;
  transfer.sent = &text;
  transfer.progress = &progress;
  SetCommon(curl, transfer, error_buffer, stall_seconds_);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_USERNAME, site.Username.c_str());
  curl_easy_setopt(curl, CURLOPT_PASSWORD, site.Password.c_str());
  // Sent as "TYPE A" before the upload, yet set up in binary so that libcurl sends the bytes
  // as they are: the text already ends its lines with CR LF, and libcurl's own conversion
  // would put a second CR before each of them.
  curl_slist* ascii_upload = curl_slist_append(nullptr, "TYPE A");
  if (sftp) {
    transfer.known_hosts = &known_hosts_;
    transfer.host_key_question = &host_key_question_;
    transfer.known_host =
        port == 22 ? endpoint.host : "[" + endpoint.host + "]:" + std::to_string(port);
    curl_easy_setopt(curl, CURLOPT_SSH_KNOWNHOSTS, known_hosts_.c_str());
    curl_easy_setopt(curl, CURLOPT_SSH_KEYFUNCTION, CheckHostKey);
    curl_easy_setopt(curl, CURLOPT_SSH_KEYDATA, &transfer);
  } else {
    if (direction == Direction::kUpload) {
      curl_easy_setopt(curl, CURLOPT_PREQUOTE, ascii_upload);
    } else {
      curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, 1L);  // TYPE A
    }
    curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
    if (site.Passive) {
      curl_easy_setopt(curl, CURLOPT_FTP_USE_EPSV, 0L);  // PASV
    } else {
      curl_easy_setopt(curl, CURLOPT_FTPPORT, "-");  // PORT
      curl_easy_setopt(curl, CURLOPT_FTP_USE_EPRT, 0L);
    }
    if (endpoint.tls) curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  }
  SetProxy(curl, proxy, use_proxy, true);
  if (direction == Direction::kUpload) {
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, Send);
    curl_easy_setopt(curl, CURLOPT_READDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(text.size()));
  } else {
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Receive);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  }
  const CURLcode code = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  curl_slist_free_all(ascii_upload);
  TransferResult result = Outcome(code, error_buffer, transfer);
  if (result && direction == Direction::kDownload) text.swap(received);
  return result;
}

TransferResult TInternetDM::HTTPDownload(const TProxyDesc& proxy, const std::string& url,
                                         std::string& text, bool use_proxy,
                                         const TransferProgress& progress) {
  if (UrlCarriesCredentials(url)) {
    return {false, "The address holds a user name or password; none is ever sent to a site."};
  }
  char error_buffer[CURL_ERROR_SIZE] = {};
  Transfer transfer;
  std::string received;
  transfer.received = &received;
  transfer.progress = &progress;
  CURL* curl =
      NewHttpRequest(static_cast<CURLSH*>(http_), stall_seconds_, url, transfer, error_buffer);
  if (curl == nullptr) return {false, "The transfer could not start."};
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, nullptr);
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, "Accept: text/html, */*");
  headers = curl_slist_append(headers, "Content-Type: text/html");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Receive);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  SetProxy(curl, proxy, use_proxy, false);
  const CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  curl_slist_free_all(headers);
  TransferResult result = Outcome(code, error_buffer, transfer);
  if (result && (status < 200 || status > 299)) {
    result = {false, "The server answered " + std::to_string(status) + "."};
  }
  if (result) text.swap(received);
  return result;
}

// --- Proxies ------------------------------------------------------------------------------------

namespace {

// "http://user:pw@host:3128/" gives "host:3128"; a proxy of another kind keeps its scheme
// ("socks5h://host:1080") and an IPv6 address its brackets. Without a port, the scheme's own.
std::string HostAndPort(const std::string& value) {
  std::string rest = value;
  std::string scheme = "http";
  const size_t separator = rest.find("://");
  if (separator != std::string::npos) {
    scheme = rest.substr(0, separator);
    for (char& c : scheme) c = ascii::Lower(c);
    rest = rest.substr(separator + 3);
  }
  rest = rest.substr(0, rest.find('/'));
  const size_t at = rest.rfind('@');
  if (at != std::string::npos) rest = rest.substr(at + 1);
  const size_t bracket = !rest.empty() && rest.front() == '[' ? rest.find(']') : 0;
  if (!rest.empty() && bracket != std::string::npos &&
      rest.find(':', bracket) == std::string::npos) {
    rest += scheme == "https" ? ":443" : scheme.starts_with("socks") ? ":1080" : ":80";
  }
  return scheme == "http" ? rest : scheme + "://" + rest;
}

std::string Lookup(const std::map<std::string, std::string>& environment,
                   const std::string& lower) {
  std::string upper = lower;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const std::string& key : {lower, upper}) {
    const auto it = environment.find(key);
    if (it != environment.end() && !it->second.empty()) return it->second;
  }
  return {};
}

std::map<std::string, std::string> Environment() {
  std::map<std::string, std::string> environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const size_t eq = text.find('=');
    if (eq != std::string::npos) environment.emplace(text.substr(0, eq), text.substr(eq + 1));
  }
  return environment;
}

}  // namespace

std::string GetSystemProxyList(const std::map<std::string, std::string>& environment) {
  const std::string all = Lookup(environment, "all_proxy");
  std::string list;
  for (const auto& [scheme, variable] : {std::pair<const char*, const char*>{"HTTP", "http_proxy"},
                                         {"HTTPS", "https_proxy"},
                                         {"FTP", "ftp_proxy"}}) {
    const std::string value = Lookup(environment, variable);
    if (value.empty()) continue;
    list += (list.empty() ? "" : ";") + std::string(scheme) + "=" + HostAndPort(value);
  }
  if (!all.empty()) {
    // One proxy for every scheme without one of its own: the plain entry serves them.
    if (list.empty()) return HostAndPort(all);
    for (const char* scheme : {"HTTP", "HTTPS", "FTP"}) {
      if (list.find(std::string(scheme) + "=") == std::string::npos) {
        list += ";" + std::string(scheme) + "=" + HostAndPort(all);
      }
    }
  }
  return list;
}

std::string GetSystemProxyList() { return GetSystemProxyList(Environment()); }

SchemeProxy GetSchemeProxy(const std::string& scheme, const std::string& proxy_list) {
  SchemeProxy proxy;
  if (proxy_list.empty()) return proxy;
  // A plain list serves every scheme; a list of keyed entries only the schemes it names.
  std::string entry = proxy_list;
  if (proxy_list.find('=') != std::string::npos) {
    const std::string key = scheme + "=";
    entry.clear();
    bool found = false;
    for (size_t start = 0; start <= proxy_list.size() && !found;) {
      const size_t end = std::min(proxy_list.find(';', start), proxy_list.size());
      const std::string_view item = std::string_view(proxy_list).substr(start, end - start);
      if (item.starts_with(key)) {
        entry = std::string(item.substr(key.size()));
        found = true;
      }
      start = end + 1;
    }
    if (!found) return proxy;
  }
  std::string prefix;
  const size_t separator = entry.find("://");
  if (separator != std::string::npos) {
    prefix = entry.substr(0, separator + 3);
    entry = entry.substr(separator + 3);
  }
  // The port follows the first colon, or the closing bracket of an IPv6 address.
  size_t colon = entry.find(':');
  if (!entry.empty() && entry.front() == '[') {
    const size_t bracket = entry.find(']');
    if (bracket == std::string::npos) return proxy;
    colon =
        bracket + 1 < entry.size() && entry[bracket + 1] == ':' ? bracket + 1 : std::string::npos;
  }
  if (colon == std::string::npos) return proxy;
  proxy.host = prefix + entry.substr(0, colon);
  int port = 0;
  proxy.port = ParseProfileInteger(entry.substr(colon + 1), port) && port > 0 ? port : 0;
  return proxy;
}

SchemeProxy GetSchemeProxy(const std::string& scheme) {
  return GetSchemeProxy(scheme, GetSystemProxyList());
}

TProxyDesc SystemProxyFor(const std::string& scheme, const std::string& host, bool& use_proxy) {
  TProxyDesc proxy;
  use_proxy = false;
  if (IsProxyExempt(host)) return proxy;
  const SchemeProxy found = GetSchemeProxy(scheme);
  proxy.Host = found.host;
  proxy.Port = found.port;
  use_proxy = !proxy.Host.empty();
  return proxy;
}

std::string ProxyAddress(const TProxyDesc& proxy) {
  const std::string address = proxy.Host + ":" + std::to_string(proxy.Port);
  return proxy.Host.find("://") == std::string::npos ? "http://" + address : address;
}

std::string SshKeyFingerprint(const std::string& key_blob) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(key_blob.data(), key_blob.size(), digest, &length, EVP_sha256(), nullptr);
  std::string encoded = Base64(std::string(reinterpret_cast<char*>(digest), length));
  while (!encoded.empty() && encoded.back() == '=') encoded.pop_back();
  return "SHA256:" + encoded;
}

bool IsProxyExempt(const std::string& host, const std::string& no_proxy) {
  if (host.empty()) return false;
  size_t start = 0;
  while (start <= no_proxy.size()) {
    const size_t comma = std::min(no_proxy.find(',', start), no_proxy.size());
    std::string entry(ascii::TrimSpace(std::string_view(no_proxy).substr(start, comma - start)));
    start = comma + 1;
    if (entry.empty()) continue;
    if (entry == "*") return true;
    if (entry.front() == '.') entry.erase(0, 1);
    if (ascii::EqualsIgnoringCase(host, entry)) return true;
    if (host.size() > entry.size() && host[host.size() - entry.size() - 1] == '.' &&
        ascii::EqualsIgnoringCase(std::string_view(host).substr(host.size() - entry.size()),
                                  entry)) {
      return true;
    }
  }
  return false;
}

bool IsProxyExempt(const std::string& host) {
  const auto environment = Environment();
  return IsProxyExempt(host, Lookup(environment, "no_proxy"));
}

}  // namespace quillcast

// --- What a media URL holds ---------------------------------------------------------------------

namespace quillcast {
namespace {

// The headers of the last response (a redirect starts them again).
size_t CollectHeader(char* data, size_t size, size_t count, void* user) {
  auto* headers = static_cast<std::string*>(user);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) headers->clear();
  headers->append(line);
  return size * count;
}

std::string HeaderValue(const std::string& headers, std::string_view name) {
  size_t start = 0;
  while (start < headers.size()) {
    const size_t end = std::min(headers.find('\n', start), headers.size());
    const std::string_view line = std::string_view(headers).substr(start, end - start);
    const size_t colon = line.find(':');
    if (colon != std::string_view::npos &&
        ascii::EqualsIgnoringCase(ascii::TrimSpace(line.substr(0, colon)), name)) {
      return std::string(ascii::TrimSpace(line.substr(colon + 1)));
    }
    start = end + 1;
  }
  return {};
}

// A byte count as a header gives it.
bool ParseCount(std::string_view text, std::int64_t& value) {
  text = ascii::TrimSpace(text);
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size() && value >= 0;
}

// Keeps at most one byte of a body; a server that ignores the range sends no more than that.
size_t KeepOneByte(char*, size_t size, size_t count, void* user) {
  auto* received = static_cast<size_t*>(user);
  *received += size * count;
  return *received > 1 ? 0 : size * count;
}

}  // namespace

TransferResult TInternetDM::HTTPQueryMedia(const TProxyDesc& proxy, const std::string& url,
                                           MediaInfo& info, bool use_proxy,
                                           const TransferProgress& progress) {
  if (UrlCarriesCredentials(url)) {
    return {false, "The address holds a user name or password; none is ever sent to a site."};
  }
  const auto request = [&](bool ranged, long& status, std::string& headers) -> TransferResult {
    char error_buffer[CURL_ERROR_SIZE] = {};
    Transfer transfer;
    std::string unused;
    transfer.received = &unused;
    transfer.progress = &progress;
    CURL* curl =
        NewHttpRequest(static_cast<CURLSH*>(http_), stall_seconds_, url, transfer, error_buffer);
    if (curl == nullptr) return {false, "The transfer could not start."};
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, CollectHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &headers);
    size_t body_bytes = 0;
    if (ranged) {
      curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
      curl_easy_setopt(curl, CURLOPT_RANGE, "0-0");
      curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, KeepOneByte);
      curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body_bytes);
    } else {
      curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    }
    SetProxy(curl, proxy, use_proxy, false);
    CURLcode code = curl_easy_perform(curl);
    // A server that ignores the range is stopped after its headers; they are what counts.
    if (code == CURLE_WRITE_ERROR && body_bytes > 1) code = CURLE_OK;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    return Outcome(code, error_buffer, transfer);
  };

  long status = 0;
  std::string headers;
  TransferResult result = request(false, status, headers);
  if (!result || status < 200 || status > 299) {
    // HEAD refused (405, 501 ...) or not answered: ask for the first byte instead.
    status = 0;
    headers.clear();
    result = request(true, status, headers);
  }
  if (result && (status < 200 || status > 299)) {
    result = {false, "The server answered " + std::to_string(status) + "."};
  }
  if (!result) return result;

  MediaInfo found;
  const std::string range = HeaderValue(headers, "Content-Range");
  const size_t slash = range.rfind('/');
  std::int64_t number = 0;
  if (status == 206 && slash != std::string::npos && ParseCount(range.substr(slash + 1), number)) {
    found.length = number;
  } else if (status != 206 && ParseCount(HeaderValue(headers, "Content-Length"), number)) {
    found.length = number;
  }
  found.type = HeaderValue(headers, "Content-Type");
  found.type = std::string(ascii::TrimSpace(found.type.substr(0, found.type.find(';'))));
  info = found;
  return result;
}

}  // namespace quillcast
