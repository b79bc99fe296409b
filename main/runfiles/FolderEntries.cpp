/*
 * Reads a folder through one directory stream, then sorts the finished list, so the order the
 * system returns entries in doesn't matter. The sort and both name tests share one comparison,
 * which folds case byte by byte.
 */
#include "runfiles/FolderEntries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace talmik7 {

namespace {

int FoldCompare(const std::string& a, const std::string& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int ca = std::tolower(static_cast<unsigned char>(a[i]));
    const int cb = std::tolower(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  // A name that begins another sorts first: "run" before "RUN1".
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return 0;
}

}  // namespace

bool NameLess(const std::string& a, const std::string& b) {
  const int c = FoldCompare(a, b);
  // "Run.drf" and "run.drf" fold alike, so bytes decide and 'R' comes before 'r'. Without this
  // step their order after std::sort would be unspecified.
  return c != 0 ? c < 0 : a < b;
}

bool SameName(const std::string& a, const std::string& b) { return FoldCompare(a, b) == 0; }

std::vector<FolderEntry> SnapshotFolder(const std::string& folder) {
  std::vector<FolderEntry> entries;
  if (folder.empty()) return entries;
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return entries;
  DIR* dir = ::fdopendir(fd);
  // Once fdopendir succeeds, closedir also closes fd; only this path closes it directly.
  if (dir == nullptr) {
    ::close(fd);
    return entries;
  }
  while (const dirent* d = ::readdir(dir)) {
    const char* name = d->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    FolderEntry e;
    e.name = name;
    struct stat st {};
    // Links are followed, so a dangling one fails here and is still listed, as a file with time 0.
    if (::fstatat(::dirfd(dir), name, &st, 0) == 0) {
      e.isFolder = S_ISDIR(st.st_mode);
      e.lastWrite = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    }
    entries.push_back(std::move(e));
  }
  ::closedir(dir);
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return NameLess(a.name, b.name); });
  return entries;
}

}  // namespace talmik7
