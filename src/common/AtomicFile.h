// The one way the program writes a file: feeds, settings and site lists alike. A failure at any
// point leaves the old content whole.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <system_error>

namespace quillcast {

// The mode a new file gets when its caller has no stricter need: read and write for all,
// less the process umask.
inline constexpr mode_t kDefaultNewFileMode = 0666;

struct FileWriteMode {
  // The mode a new file is created with, less the process umask.
  mode_t new_file = kDefaultNewFileMode;
  // After every write only the owner may read and write the file (0600), whatever its mode was:
  // for files that hold passwords.
  bool owner_only = false;
};

// Failures that have no errno of their own.
enum class FileError { kNotRegularFile = 1 };
const std::error_category& FileErrorCategory();
std::error_code MakeErrorCode(FileError error);

// The file a chain of symbolic links leads to (the path itself when it is no link). A dangling
// link leads to the file it names, which a write then creates. Throws std::system_error (ELOOP).
std::string ResolveLinks(const std::string& path);

// Writes `data` to `path`:
// - through symbolic links: the link stays, its target gets the content;
// - normally to a temporary file in the target's folder, flushed, then renamed over the target;
// - in place when the target has several hard links, when its folder may not be written, or
//   when a renamed file could not keep the target's owner or group; the old content is then
//   kept in a temporary copy until the new content is written and flushed, and put back should
//   the write fail;
// - refusing a target the user may not write, and one that is not a regular file;
// - keeping owner, group and mode as far as the system allows.
// Throws std::system_error carrying the reason of the step that failed; the target then holds its
// old content and no temporary file is left behind.
void ReplaceFileAtomically(const std::string& path, std::string_view data, FileWriteMode mode = {});

// The same, with the content handed over in pieces: `produce` is given a function that writes
// one piece. An exception from `produce` leaves the target untouched too.
using FileWriter = std::function<void(std::string_view)>;
void ReplaceFileAtomically(const std::string& path,
                           const std::function<void(const FileWriter&)>& produce,
                           FileWriteMode mode = {});

// A write beyond the file-size limit (ulimit -f) then fails with EFBIG instead of killing the
// process with SIGXFSZ. Every program that writes files calls it first thing in main.
void IgnoreFileSizeSignal();

}  // namespace quillcast
