#include "common/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "common/ResourceStr.h"

namespace quillcast {
namespace {

[[noreturn]] void ThrowErrno(int error_number, const char* what) {
  throw std::system_error(error_number, std::generic_category(), what);
}

class FileErrorCategoryImpl : public std::error_category {
 public:
  const char* name() const noexcept override { return "quillcast.file"; }
  std::string message(int error) const override {
    if (error == static_cast<int>(FileError::kNotRegularFile)) return res::kNotRegularFile;
    return "Unknown error";
  }
};

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A file descriptor closed with its owner.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd& operator=(Fd&&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

void WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno, "write");
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
}

// Writes at `offset` without moving the file position; returns 0 or the errno.
int WriteAllAt(int fd, std::string_view data, off_t offset) {
  while (!data.empty()) {
    const ssize_t n = ::pwrite(fd, data.data(), data.size(), offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data.remove_prefix(static_cast<size_t>(n));
    offset += n;
  }
  return 0;
}

std::string ReadAll(int fd) {
  std::string data;
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return data;
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno, "read");
    }
    data.append(buffer, static_cast<size_t>(n));
  }
}

mode_t CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// "." + name + ".tmp-XXXXXX", the name shortened (never inside a UTF-8 character) so that the
// whole fits the folder's longest file name.
std::string TempPattern(const std::string& folder, const std::string& name) {
  static constexpr std::string_view kSuffix = ".tmp-XXXXXX";
  long name_max = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  if (name_max <= 0) name_max = NAME_MAX;
  const size_t room = static_cast<size_t>(name_max) - 1 - kSuffix.size();
  size_t keep = std::min(name.size(), room);
  while (keep > 0 && keep < name.size() &&
         (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) {
    --keep;
  }
  return folder + "/." + name.substr(0, keep) + std::string(kSuffix);
}

// A temporary file, removed unless the rename took it over.
class TempFile {
 public:
  explicit TempFile(std::string pattern) : path_(std::move(pattern)) {
    fd_ = ::mkostemp(path_.data(), O_CLOEXEC);
    if (fd_ < 0) ThrowErrno(errno, "mkostemp");
  }
  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) ::unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  void CloseChecked() {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) ThrowErrno(errno, "close");
  }
  void Commit() { committed_ = true; }

 private:
  std::string path_;
  int fd_ = -1;
  bool committed_ = false;
};

// The file about to be written: its descriptor open for writing and its status, when it exists.
struct Target {
  std::string path;
  std::optional<Fd> fd;
  struct stat st {};
  bool exists() const { return fd.has_value(); }
};

Target OpenTarget(const std::string& path) {
  Target target;
  target.path = ResolveLinks(path);
  if (::stat(target.path.c_str(), &target.st) != 0) {
    if (errno == ENOENT) return target;
    ThrowErrno(errno, "stat");
  }
  if (S_ISDIR(target.st.st_mode)) ThrowErrno(EISDIR, "stat");
  if (!S_ISREG(target.st.st_mode)) {
    throw std::system_error(MakeErrorCode(FileError::kNotRegularFile), "stat");
  }
  // Opening for writing is the system's own answer to whether this user may write the file.
  const int fd = ::open(target.path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) ThrowErrno(errno, "open");
  target.fd.emplace(fd);
  if (::fstat(fd, &target.st) != 0) ThrowErrno(errno, "fstat");
  if (!S_ISREG(target.st.st_mode)) {
    throw std::system_error(MakeErrorCode(FileError::kNotRegularFile), "fstat");
  }
  return target;
}

// Gives the temporary file the target's owner and group; false when the system does not allow it.
bool TakeOwnership(int fd, const struct stat& wanted) {
  struct stat have {};
  if (::fstat(fd, &have) != 0) return false;
  if (have.st_uid == wanted.st_uid && have.st_gid == wanted.st_gid) return true;
  const uid_t uid = have.st_uid == wanted.st_uid ? static_cast<uid_t>(-1) : wanted.st_uid;
  const gid_t gid = have.st_gid == wanted.st_gid ? static_cast<gid_t>(-1) : wanted.st_gid;
  return ::fchown(fd, uid, gid) == 0;
}

// Extended attributes, the access control list among them, go with the content. False when the
// access control list could not be copied: the renamed file would let other users in, or out.
bool CopyAttributes(int from, int to) {
  ssize_t size = ::flistxattr(from, nullptr, 0);
  if (size <= 0) return true;  // none, or a file system without them
  std::string names(static_cast<size_t>(size), '\0');
  size = ::flistxattr(from, names.data(), names.size());
  if (size < 0) return true;
  names.resize(static_cast<size_t>(size));
  for (size_t start = 0; start < names.size();) {
    const char* name = names.c_str() + start;
    start += std::strlen(name) + 1;
    const ssize_t value_size = ::fgetxattr(from, name, nullptr, 0);
    if (value_size < 0) continue;
    std::string value(static_cast<size_t>(value_size), '\0');
    const ssize_t got = ::fgetxattr(from, name, value.data(), value.size());
    if (got < 0) continue;
    const bool copied = ::fsetxattr(to, name, value.data(), static_cast<size_t>(got), 0) == 0;
    // Others, such as a security label the system gives the new file itself, may stay behind.
    if (!copied && std::strcmp(name, "system.posix_acl_access") == 0) return false;
  }
  return true;
}

bool KeepsOwnerAndAttributes(const Target& target, int temp_fd) {
  return TakeOwnership(temp_fd, target.st) && CopyAttributes(target.fd->get(), temp_fd);
}

mode_t FinalMode(const Target& target, FileWriteMode mode) {
  const mode_t bits =
      target.exists() ? (target.st.st_mode & 07777) : (mode.new_file & ~CurrentUmask() & 07777);
  return mode.owner_only ? mode_t{0600} : bits;
}

void SyncFolder(const std::string& folder) {
  const int dir_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
}

// The usual way: a new file beside the target, renamed over it. Returns false, having changed
// nothing, when the renamed file could not keep the target's owner, group and access list.
bool WriteByRename(const Target& target, TempFile& temp,
                   const std::function<void(const FileWriter&)>& produce, FileWriteMode mode) {
  if (target.exists() && !KeepsOwnerAndAttributes(target, temp.fd())) return false;
  produce([&temp](std::string_view piece) { WriteAll(temp.fd(), piece); });
  // After the owner: a change of owner clears the set-id bits.
  if (::fchmod(temp.fd(), FinalMode(target, mode)) != 0) ThrowErrno(errno, "fchmod");
  if (::fdatasync(temp.fd()) != 0) ThrowErrno(errno, "fdatasync");
  temp.CloseChecked();
  if (::rename(temp.path().c_str(), target.path.c_str()) != 0) ThrowErrno(errno, "rename");
  temp.Commit();
  SyncFolder(FolderOf(target.path));
  return true;
}

// A copy of the old content on disk, beside the target or else in the temporary folder, that
// outlives a crash in the middle of an in-place write.
void MakeBackup(const Target& target, std::string_view old_content,
                std::optional<TempFile>& backup) {
  int first_error = 0;
  const char* tmpdir = std::getenv("TMPDIR");
  for (const std::string& folder :
       {FolderOf(target.path), std::string(tmpdir != nullptr && *tmpdir ? tmpdir : "/tmp")}) {
    try {
      backup.emplace(TempPattern(folder, NameOf(target.path)));
      WriteAll(backup->fd(), old_content);
      if (::fdatasync(backup->fd()) != 0) ThrowErrno(errno, "fdatasync");
      return;
    } catch (const std::system_error& error) {
      backup.reset();
      if (first_error == 0) first_error = error.code().value();
    }
  }
  ThrowErrno(first_error, "backup");
}

// Overwrites the target's own content: every hard link sees it, owner and group stay.
void WriteInPlace(const Target& target, const std::function<void(const FileWriter&)>& produce,
                  FileWriteMode mode) {
  std::string content;
  produce([&content](std::string_view piece) { content.append(piece); });

  const int read_fd = ::open(target.path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (read_fd < 0) ThrowErrno(errno, "open");
  Fd reader(read_fd);
  const std::string old_content = ReadAll(read_fd);
  std::optional<TempFile> backup;
  MakeBackup(target, old_content, backup);

  const int fd = target.fd->get();
  if (mode.owner_only && (target.st.st_mode & 07777) != 0600 && ::fchmod(fd, 0600) != 0) {
    ThrowErrno(errno, "fchmod");
  }
  int error = WriteAllAt(fd, content, 0);
  if (error == 0 && ::ftruncate(fd, static_cast<off_t>(content.size())) != 0) error = errno;
  if (error == 0 && ::fdatasync(fd) != 0) error = errno;
  if (error != 0) {
    // The old content goes back where the new one was being written; it needs no more room than
    // the file already had.
    const bool restored = WriteAllAt(fd, old_content, 0) == 0 &&
                          ::ftruncate(fd, static_cast<off_t>(old_content.size())) == 0 &&
                          ::fdatasync(fd) == 0;
    // Should even that fail, the copy stays where it was made.
    if (!restored) backup->Commit();
    ThrowErrno(error, "write");
  }
}

}  // namespace

const std::error_category& FileErrorCategory() {
  static const FileErrorCategoryImpl category;
  return category;
}

std::error_code MakeErrorCode(FileError error) {
  return {static_cast<int>(error), FileErrorCategory()};
}

std::string ResolveLinks(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
    const ssize_t n = ::readlink(current.c_str(), link.data(), link.size());
    if (n < 0) ThrowErrno(errno, "readlink");
    if (static_cast<size_t>(n) >= link.size()) continue;  // the link changed meanwhile: again
    link.resize(static_cast<size_t>(n));
    current = link.starts_with('/') ? link : FolderOf(current) + "/" + link;
  }
  ThrowErrno(ELOOP, "readlink");
}

void ReplaceFileAtomically(const std::string& path, std::string_view data, FileWriteMode mode) {
  ReplaceFileAtomically(
      path, [data](const FileWriter& write) { write(data); }, mode);
}

void ReplaceFileAtomically(const std::string& path,
                           const std::function<void(const FileWriter&)>& produce,
                           FileWriteMode mode) {
  const Target target = OpenTarget(path);
  // Renaming a new file over one of several hard links would part it from the others, and one
  // that belongs to another user would become the saver's.
  const bool in_place = target.exists() && (target.st.st_nlink > 1 ||
                                            (target.st.st_uid != ::geteuid() && ::geteuid() != 0));
  if (!in_place) {
    std::optional<TempFile> temp;
    try {
      temp.emplace(TempPattern(FolderOf(target.path), NameOf(target.path)));
    } catch (const std::system_error& error) {
      // A folder that may not be written still lets the user write a file in it.
      const int e = error.code().value();
      if (!target.exists() || (e != EACCES && e != EPERM)) throw;
    }
    if (temp && WriteByRename(target, *temp, produce, mode)) return;
  }
  WriteInPlace(target, produce, mode);
}

void IgnoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace quillcast
