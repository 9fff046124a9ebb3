#include "feed/FeedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>
#include <system_error>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/AtomicFile.h"
#include "common/Error.h"
#include "common/ResourceStr.h"
#include "feed/RSSReader.h"
#include "feed/RSSWriter.h"
#include "feed/TextEncoding.h"
#include "feed/XmlText.h"

namespace quillcast {
namespace {

[[noreturn]] void ThrowCannotOpen(const std::string& path, int error_number) {
  throw QuillError(Format(res::kCannotOpenFile, {path, SystemReason(error_number)}));
}

std::string ReadWholeFile(const std::string& path) {
  // Not blocking: a FIFO without a writer would otherwise hold the open for ever.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) ThrowCannotOpen(path, errno);
  struct stat st {};
  std::error_code refused;
  if (::fstat(fd, &st) != 0) {
    refused = std::error_code(errno, std::generic_category());
  } else if (S_ISDIR(st.st_mode)) {
    refused = std::error_code(EISDIR, std::generic_category());
  } else if (!S_ISREG(st.st_mode)) {
    refused = MakeErrorCode(FileError::kNotRegularFile);
  }
  if (refused) {
    ::close(fd);
    throw QuillError(Format(res::kCannotOpenFile, {path, SystemReason(refused)}));
  }
  // Read straight into the text, growing it should the file grow meanwhile.
  std::string data;
  size_t have = 0;
  int error_number = 0;
  try {
    // Room for the CR that a file with LF line ends gains on every line; what is not used is
    // never touched.
    data.reserve(static_cast<size_t>(st.st_size) + static_cast<size_t>(st.st_size) / 16 + 16);
    data.resize(static_cast<size_t>(st.st_size) + 1);
    while (true) {
      if (have == data.size()) data.resize(data.size() * 2);
      const ssize_t n = ::read(fd, data.data() + have, data.size() - have);
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        error_number = errno;
        break;
      }
      have += static_cast<size_t>(n);
    }
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
  if (error_number != 0) ThrowCannotOpen(path, error_number);
  data.resize(have);
  return data;
}

// True when every line break is CR LF and the text ends with one: the common case, checked
// with memchr so that large feeds pass at memory speed.
bool IsCrLfLines(const std::string& text) {
  if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0) return false;
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  for (const char* p = begin; (p = static_cast<const char*>(std::memchr(p, '\n', end - p))); ++p) {
    if (p == begin || p[-1] != '\r') return false;
  }
  for (const char* p = begin; (p = static_cast<const char*>(std::memchr(p, '\r', end - p))); ++p) {
    if (p + 1 == end || p[1] != '\n') return false;
  }
  return true;
}

// The length of the text before its first NUL, found in the same pass that tells whether every
// line break before it is CR LF (`crlf_breaks`); sixteen bytes at a time where SSE2 is there.
size_t ScanToNul(std::string_view text, bool& crlf_breaks) {
  crlf_breaks = true;
  const size_t size = text.size();
  // What a NUL, CR or LF at `i` means; true at the NUL.
  const auto at = [&](size_t i) {
    const char c = text[i];
    if (c == '\0') return true;
    if (c == '\r') {
      if (i + 1 == size || text[i + 1] != '\n') crlf_breaks = false;
    } else if (i == 0 || text[i - 1] != '\r') {
      crlf_breaks = false;
    }
    return false;
  };
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i nul = _mm_setzero_si128(), cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
  for (; i + 16 <= size; i += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(chunk, nul),
                     _mm_or_si128(_mm_cmpeq_epi8(chunk, cr), _mm_cmpeq_epi8(chunk, lf)))));
    for (; mask != 0; mask &= mask - 1) {
      const size_t hit = i + static_cast<size_t>(__builtin_ctz(mask));
      if (at(hit)) return hit;
    }
  }
#endif
  for (; i < size; ++i) {
    const char c = text[i];
    if ((c == '\0' || c == '\r' || c == '\n') && at(i)) return i;
  }
  return size;
}

// Text whose lines end with LF alone, the common case, is widened where it stands when its
// buffer has room: each line moves back once, and no second copy of the text is made.
bool ToCrLfInPlace(std::string& text) {
  const size_t size = text.size();
  if (std::memchr(text.data(), '\r', size) != nullptr) return false;
  size_t breaks = 0;
  const char* const begin = text.data();
  for (const char* p = begin;
       (p = static_cast<const char*>(std::memchr(p, '\n', begin + size - p))); ++p) {
    ++breaks;
  }
  const bool ends_with_break = text.back() == '\n';
  const size_t grown = size + breaks + (ends_with_break ? 0 : 2);
  if (grown > text.capacity()) return false;
  text.resize(grown);
  char* const d = text.data();
  size_t write = grown;
  if (!ends_with_break) {
    d[--write] = '\n';
    d[--write] = '\r';
  }
  size_t end = size;
  while (const void* found = ::memrchr(d, '\n', end)) {
    const size_t at = static_cast<size_t>(static_cast<const char*>(found) - d);
    const size_t run = end - at - 1;
    write -= run;
    std::memmove(d + write, d + at + 1, run);
    d[--write] = '\n';
    d[--write] = '\r';
    end = at;
  }
  return true;
}

}  // namespace

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

namespace {

// `crlf_breaks`: every line break is known to be CR LF already.
std::string ToCrLfLines(std::string text, bool crlf_breaks) {
  if (text.empty()) return text;
  if (crlf_breaks ? text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0
                  : IsCrLfLines(text)) {
    return text;
  }
  if (ToCrLfInPlace(text)) return text;
  std::string out;
  out.reserve(text.size() + text.size() / 16 + 2);
  AppendWithCrLf(out, text);
  if (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0) out += "\r\n";
  return out;
}

}  // namespace

std::string ToCrLfLines(std::string text) { return ToCrLfLines(std::move(text), false); }

namespace {

std::string ReadFeed(const std::string& path, bool crlf_lines) {
  try {
    std::string data = ReadWholeFile(path);
    if (auto wide = DecodeWideText(data)) data = std::move(*wide);
    if (!crlf_lines) {
      // The text ends at its first NUL.
      if (const void* nul = std::memchr(data.data(), '\0', data.size())) {
        data.resize(static_cast<size_t>(static_cast<const char*>(nul) - data.data()));
      }
      return data;
    }
    bool crlf_breaks = false;
    data.resize(ScanToNul(data, crlf_breaks));
    return ToCrLfLines(std::move(data), crlf_breaks);
  } catch (const std::bad_alloc&) {
    ThrowCannotOpen(path, ENOMEM);
  } catch (const std::length_error&) {
    ThrowCannotOpen(path, EFBIG);
  }
}

}  // namespace

std::string ReadFeedFile(const std::string& path) { return ReadFeed(path, true); }

std::string ReadFeedText(const std::string& path) { return ReadFeed(path, false); }

void WriteFeedFile(const std::string& path, std::string rss_text) {
  try {
    ReplaceFileAtomically(path, ToCrLfLines(std::move(rss_text)));
  } catch (const std::system_error& error) {
    throw QuillError(Format(res::kCannotCreateFile, {path, SystemReason(error.code())}));
  }
}

namespace {

// A feed this large is read a piece at a time, so that its text is never held whole beside its
// document.
constexpr size_t kPiece = 4u << 20;
constexpr off_t kReadInPiecesFrom = 4 * kPiece;

// Reads a large regular file in pieces; false for any other file, or one that reading leaves
// to the whole text.
bool LoadLargeFeedInPieces(FeedDocument& document, const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;  // the whole reading tells why
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < kReadInPiecesFrom) {
    return false;
  }
  const ReadMore read = [&](char* to, size_t size) -> size_t {
    while (true) {
      const ssize_t n = ::read(fd, to, size);
      if (n >= 0) return static_cast<size_t>(n);
      if (errno != EINTR) ThrowCannotOpen(path, errno);
    }
  };
  return LoadRSSInPieces(document, read, kPiece);
}

}  // namespace

void LoadFeedFile(FeedDocument& document, const std::string& path) {
  if (LoadLargeFeedInPieces(document, path)) return;
  LoadRSSText(document, ReadFeedText(path));
}

void SaveFeedFile(FeedDocument& document, const std::string& path) {
  // The writer's lines all end with CR LF already, so its pieces go straight to the file.
  try {
    ReplaceFileAtomically(path, [&](const FileWriter& write) { WriteRSS(document, write); });
  } catch (const std::system_error& error) {
    throw QuillError(Format(res::kCannotCreateFile, {path, SystemReason(error.code())}));
  }
  document.SetModified(false);
}

}  // namespace quillcast
