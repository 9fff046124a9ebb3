#include "shell/ReopenList.h"

#include <sys/stat.h>

#include <QString>
#include <algorithm>

#include "common/qt/QtText.h"

namespace quillcast {
namespace {

// Letter case is compared by Unicode rules, as a desktop user expects of file names.
bool SamePathIgnoringCase(const std::string& a, const std::string& b) {
  return Q(a).compare(Q(b), Qt::CaseInsensitive) == 0;
}

// Only files belong in the list: a folder named as a document cannot be opened again.
bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::vector<std::string> ReadReopenList(const ProfileFile& settings) {
  std::vector<std::string> paths;
  for (const std::string& key : settings.ReadSection(kReopenSection)) {
    paths.push_back(settings.ReadString(kReopenSection, key, ""));
  }
  return paths;
}

bool AddToReopenList(ProfileFile& settings, const std::string& path) {
  if (!IsRegularFile(path)) return false;
  // Read and written back under one hold of the lock: another copy of the program closing at
  // the same moment adds its entries before or after, never in between.
  settings.Update([&] {
    std::vector<std::string> paths = ReadReopenList(settings);
    const auto same = std::find_if(paths.begin(), paths.end(), [&](const std::string& p) {
      return SamePathIgnoringCase(p, path);
    });
    if (same != paths.end()) {
      paths.erase(same);
    } else if (paths.size() > kReopenCapacity - 1) {
      paths.pop_back();
    }
    paths.insert(paths.begin(), path);
    for (size_t i = 0; i < paths.size(); ++i) {
      settings.WriteString(kReopenSection, std::to_string(i), paths[i]);
    }
    settings.UpdateFile();
  });
  return true;
}

}  // namespace quillcast
