#include "common/ProfileFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <limits>
#include <optional>
#include <system_error>

#include "common/Ascii.h"
#include "common/AtomicFile.h"
#include "common/Error.h"
#include "common/ResourceStr.h"
#include "common/Utf8.h"

namespace quillcast {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

using ascii::EqualsIgnoringCase;

// The section name of a "[name]" line.
std::optional<std::string_view> SectionName(std::string_view line) {
  line = Trim(line);
  if (line.empty() || line.front() != '[') return std::nullopt;
  const auto close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return Trim(line.substr(1, close - 1));
}

// The key of a "key=value" line.
std::optional<std::string_view> KeyName(std::string_view line) {
  const auto eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return Trim(line.substr(0, eq));
}

std::string_view ValueOf(std::string_view line) { return line.substr(line.find('=') + 1); }

// Half-open line ranges [header, end) of every section with the given name.
struct SectionRange {
  size_t header;
  size_t end;
};

std::vector<SectionRange> FindSections(const std::vector<std::string>& lines,
                                       std::string_view section) {
  std::vector<SectionRange> found;
  for (size_t i = 0; i < lines.size(); ++i) {
    const auto name = SectionName(lines[i]);
    if (!name) continue;
    if (!found.empty() && found.back().end == lines.size()) found.back().end = i;
    if (EqualsIgnoringCase(*name, section)) found.push_back({i, lines.size()});
  }
  return found;
}

std::optional<std::string_view> FindValue(const std::vector<std::string>& lines,
                                          std::string_view section, std::string_view key) {
  for (const auto& range : FindSections(lines, section)) {
    for (size_t i = range.header + 1; i < range.end; ++i) {
      const auto k = KeyName(lines[i]);
      if (k && EqualsIgnoringCase(*k, key)) return ValueOf(lines[i]);
    }
  }
  return std::nullopt;
}

// A value never spans lines in the file.
std::string OneLine(std::string_view value) {
  std::string out(value);
  for (char& c : out) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return out;
}

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

void MakeParentFolders(const std::string& path) {
  for (auto pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1)) {
    ::mkdir(path.substr(0, pos).c_str(), 0777);
  }
}

}  // namespace

bool ParseProfileInteger(std::string_view text, int& value) {
  text = Trim(text);
  if (text.empty()) return false;
  int base = 10;
  bool negative = false;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  } else if (text[0] == '$') {
    base = 16;
    text.remove_prefix(1);
  } else if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return false;
  std::uint64_t magnitude = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  if (base == 16) {
    // Hexadecimal spells the 32 bits directly, as "$FFFFFFFF" for -1.
    if (magnitude > 0xFFFFFFFFull) return false;
    value = static_cast<int>(static_cast<std::uint32_t>(magnitude));
    return true;
  }
  const std::uint64_t limit = negative ? 2147483648ull : 2147483647ull;
  if (magnitude > limit) return false;
  value = negative ? static_cast<int>(-static_cast<std::int64_t>(magnitude))
                   : static_cast<int>(magnitude);
  return true;
}

// The file's lines, with the byte-order mark and line end it was written with.
struct ProfileFile::Content {
  std::vector<std::string> lines;
  bool utf8_mark = false;
  std::string line_end = "\n";
};

// An advisory lock on the folder that holds the file (after its links): a lock on the file itself
// would be lost with the inode that a write renames away. A folder that cannot be opened goes
// unlocked.
class ProfileFile::Lock {
 public:
  Lock(const ProfileFile& file, int operation) : file_(file) {
    if (file_.lock_depth_++ > 0) return;
    std::string folder;
    try {
      folder = FolderOf(ResolveLinks(file_.path_));
    } catch (const std::system_error&) {
      return;
    }
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    while (::flock(fd_, operation) != 0 && errno == EINTR) {
    }
  }
  ~Lock() {
    --file_.lock_depth_;
    if (fd_ >= 0) ::close(fd_);  // closing lets go of the lock
  }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  const ProfileFile& file_;
  int fd_ = -1;
};

ProfileFile::ProfileFile(std::string path, ProfileAccess access)
    : path_(std::move(path)), access_(access) {}

ProfileFile::Content ProfileFile::Read(bool for_write) const {
  Content content;
  // Not blocking: a FIFO in the file's place would otherwise hold the read for ever.
  const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || !for_write) return content;
    ThrowUnableToWrite();
  }
  std::string data;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  char buffer[65536];
  while (ok) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      ok = errno == EINTR;
      continue;
    }
    data.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  if (!ok) {
    if (for_write) ThrowUnableToWrite();
    return content;
  }

  std::string_view text = data;
  if (text.starts_with(kUtf8Mark)) {
    content.utf8_mark = true;
    text.remove_prefix(kUtf8Mark.size());
  }
  // The first line break sets the style a write keeps; every kind of break ends a line.
  const auto first_break = text.find_first_of("\r\n");
  if (first_break != std::string_view::npos) {
    content.line_end = text.substr(first_break, 2) == "\r\n" ? "\r\n"
                       : text[first_break] == '\r'           ? "\r"
                                                             : "\n";
  }
  size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      content.lines.emplace_back(text.substr(start));
      break;
    }
    content.lines.emplace_back(text.substr(start, end - start));
    start = end + (text.substr(end, 2) == "\r\n" ? 2 : 1);
  }
  return content;
}

void ProfileFile::ThrowUnableToWrite() const {
  throw QuillError(Format(res::kUnableToWrite, {path_}));
}

void ProfileFile::Modify(const std::function<bool(std::vector<std::string>&)>& change) {
  MakeParentFolders(path_);
  const Lock lock(*this, LOCK_EX);
  Content content = Read(/*for_write=*/true);
  if (!change(content.lines)) return;
  std::string data;
  if (content.utf8_mark) data = kUtf8Mark;
  for (const auto& line : content.lines) {
    data += line;
    data += content.line_end;
  }
  const bool owner_only = access_ == ProfileAccess::kOwnerOnly;
  try {
    ReplaceFileAtomically(
        path_, data,
        {.new_file = owner_only ? mode_t{0600} : kDefaultNewFileMode, .owner_only = owner_only});
  } catch (const std::system_error&) {
    ThrowUnableToWrite();
  }
}

void ProfileFile::Update(const std::function<void()>& steps) {
  MakeParentFolders(path_);
  const Lock lock(*this, LOCK_EX);
  steps();
}

std::string ProfileFile::ReadString(std::string_view section, std::string_view key,
                                    std::string_view default_value) const {
  const Lock lock(*this, LOCK_SH);
  const auto lines = Read(/*for_write=*/false).lines;
  const auto value = FindValue(lines, section, key);
  if (!value) return std::string(default_value);
  return std::string(utf8::Left(*value, kMaxValueChars));
}

int ProfileFile::ReadInteger(std::string_view section, std::string_view key,
                             int default_value) const {
  int value = default_value;
  if (!ParseProfileInteger(ReadString(section, key, ""), value)) return default_value;
  return value;
}

bool ProfileFile::ReadBool(std::string_view section, std::string_view key,
                           bool default_value) const {
  return ReadInteger(section, key, default_value ? 1 : 0) != 0;
}

std::vector<std::string> ProfileFile::ReadSection(std::string_view section) const {
  const Lock lock(*this, LOCK_SH);
  const auto lines = Read(/*for_write=*/false).lines;
  std::vector<std::string> keys;
  for (const auto& range : FindSections(lines, section)) {
    for (size_t i = range.header + 1; i < range.end; ++i) {
      const auto k = KeyName(lines[i]);
      if (!k) continue;
      bool seen = false;
      for (const auto& have : keys) seen = seen || EqualsIgnoringCase(have, *k);
      if (!seen) keys.emplace_back(*k);
    }
  }
  return keys;
}

std::vector<std::string> ProfileFile::ReadSections() const {
  const Lock lock(*this, LOCK_SH);
  std::vector<std::string> names;
  for (const auto& line : Read(/*for_write=*/false).lines) {
    const auto name = SectionName(line);
    if (!name) continue;
    bool seen = false;
    for (const auto& have : names) seen = seen || EqualsIgnoringCase(have, *name);
    if (!seen) names.emplace_back(*name);
  }
  return names;
}

bool ProfileFile::SectionExists(std::string_view section) const {
  return !ReadSection(section).empty();
}

void ProfileFile::WriteString(std::string_view section, std::string_view key,
                              std::string_view value) {
  if (!IsStorableSectionName(section)) {
    throw QuillError(Format(res::kNameNotStorable, {section, path_}));
  }
  const std::string new_line = std::string(key) + "=" + OneLine(value);
  Modify([&](std::vector<std::string>& lines) {
    const auto sections = FindSections(lines, section);
    if (sections.empty()) {
      if (!lines.empty() && !Trim(lines.back()).empty()) lines.emplace_back();
      lines.push_back("[" + std::string(section) + "]");
      lines.push_back(new_line);
      return true;
    }
    for (const auto& range : sections) {
      for (size_t i = range.header + 1; i < range.end; ++i) {
        const auto k = KeyName(lines[i]);
        if (k && EqualsIgnoringCase(*k, key)) {
          lines[i] = new_line;
          return true;
        }
      }
    }
    // A new key goes after the last non-blank line of the first such section.
    size_t at = sections.front().end;
    while (at > sections.front().header + 1 && Trim(lines[at - 1]).empty()) --at;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), new_line);
    return true;
  });
}

void ProfileFile::WriteInteger(std::string_view section, std::string_view key, int value) {
  WriteString(section, key, std::to_string(value));
}

void ProfileFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void ProfileFile::EraseSection(std::string_view section) {
  Modify([&](std::vector<std::string>& lines) {
    const auto sections = FindSections(lines, section);
    if (sections.empty()) return false;
    for (auto it = sections.rbegin(); it != sections.rend(); ++it) {
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(it->header),
                  lines.begin() + static_cast<std::ptrdiff_t>(it->end));
    }
    return true;
  });
}

void ProfileFile::UpdateFile() {
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return;
    ThrowUnableToWrite();
  }
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  if (!ok) ThrowUnableToWrite();
}

bool IsStorableSectionName(std::string_view name) {
  if (name.find_first_of("]\r\n") != std::string_view::npos) return false;
  return name.empty() || (!IsBlank(name.front()) && !IsBlank(name.back()));
}

}  // namespace quillcast
