// INI files: the settings file and the site lists.
//
// A line "[name]" opens a section, "key=value" inside it gives a value (raw, up to the end of
// the line), other lines are left alone. Sections and keys match without regard to letter case
// and keep their file order. Every call reads the file anew, nothing is cached, and every write
// re-reads the file and replaces it through the one shared write path under an advisory lock, so
// that two processes writing at once lose nothing. A UTF-8 byte-order mark and CR LF, LF or CR
// line ends are read alike; a write keeps the file's mark and line-end style.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quillcast {

enum class ProfileAccess {
  kShared,     // created with the usual mode, less the umask; an existing file keeps its own
  kOwnerOnly,  // 0600 after every write: the file holds passwords or addresses with credentials
};

class ProfileFile {
 public:
  explicit ProfileFile(std::string path, ProfileAccess access = ProfileAccess::kShared);

  const std::string& path() const { return path_; }

  // Values are read back up to 2047 characters.
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view default_value) const;
  // Decimal with an optional sign; "0x"/"0X" (more than two characters) or "$" read hexadecimal.
  // An empty value or one that is not an integer gives the default.
  int ReadInteger(std::string_view section, std::string_view key, int default_value) const;
  // Read as an integer whose default is 1 or 0; any integer but 0 is true.
  bool ReadBool(std::string_view section, std::string_view key, bool default_value) const;
  // The keys of a section in file order; empty when the section is absent.
  std::vector<std::string> ReadSection(std::string_view section) const;
  std::vector<std::string> ReadSections() const;
  // A section counts as present when it holds at least one key.
  bool SectionExists(std::string_view section) const;

  // Writes raise "Unable to write to %s" when the platform refuses them, or when the file exists
  // but cannot be read; the file is then left as it was. A section name that the file cannot
  // hold (see IsStorableSectionName) is refused with its own message.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, int value);
  void WriteBool(std::string_view section, std::string_view key, bool value);
  void EraseSection(std::string_view section);
  // Makes the file's data durable on disk.
  void UpdateFile();

  // Runs `steps`, reads and writes of this object, under one hold of the file's lock, so that
  // a read-modify-write of several keys does not interleave with another process's writes.
  void Update(const std::function<void()>& steps);

  static constexpr size_t kMaxValueChars = 2047;

 private:
  struct Content;
  class Lock;
  // A missing file reads as empty. Any other failure to read gives an empty file to a reader
  // and raises "Unable to write to %s" on the way to a write, which would lose what is in it.
  Content Read(bool for_write) const;
  // Reads the file for a write, lets `change` edit its lines, and writes them back when it
  // returns true; all under the lock.
  void Modify(const std::function<bool(std::vector<std::string>&)>& change);
  [[noreturn]] void ThrowUnableToWrite() const;

  std::string path_;
  ProfileAccess access_;
  mutable int lock_depth_ = 0;
};

// A name fits a "[name]" line when it holds no "]" and no line break, and does not begin or end
// with a blank (which reading trims).
bool IsStorableSectionName(std::string_view name);

// The integer rule of the settings files, shared with anything that reads the same texts.
bool ParseProfileInteger(std::string_view text, int& value);

}  // namespace quillcast
