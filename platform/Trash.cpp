#include "Trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "FileOps.h"
#include "Paths.h"

namespace talmik7::platform {

namespace {

// A trash folder is the user's alone (the desktop's rule).
constexpr mode_t kTrashMode = 0700;
// Names tried in a trash before giving up ("run.drf", "run.2.drf", ...):
// far more than one user ever trashes under one name.
constexpr int kNamesTried = 10000;

// An open descriptor, closed when it goes.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_;
};

// The folder `name` in the open folder `dir`, made where missing, opened
// without following a link, and only where it passes the rule: the user's
// own, writable by no one else. -1 with errno otherwise.
int OpenOwnFolder(int dir, const char* name) {
  if (::mkdirat(dir, name, kTrashMode) != 0 && errno != EEXIST) return -1;
  const int fd = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  if (fd < 0) {
    // A link is named as one, not as "not a folder".
    if (errno == ENOTDIR && ::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) errno = ELOOP;
    return -1;
  }
  if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    ::close(fd);
    errno = EPERM;
    return -1;
  }
  return fd;
}

// A path as the trash's info file writes it: bytes other than letters,
// digits, "-._~" and "/" as %XX.
std::string Escaped(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : path) {
    const auto u = static_cast<unsigned char>(c);
    const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' ||
                       u == '.' || u == '_' || u == '~' || u == '/';
    if (plain) {
      out += c;
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 0xF];
    }
  }
  return out;
}

// The n-th name tried for `name` in a trash: "run.drf", "run.2.drf", ...
std::string NameInTrash(const std::string& name, int n) {
  if (n == 1) return name;
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || dot == 0) return name + "." + std::to_string(n);
  return name.substr(0, dot) + "." + std::to_string(n) + name.substr(dot);
}

std::string DeletionDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

// Writes the whole of `text` to the new file `name` in `dir`: 0 or the errno.
int WriteNewFile(int dir, const std::string& name, const std::string& text) {
  const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  int err = 0;
  std::size_t done = 0;
  while (!err && done < text.size()) {
    const ssize_t n = fileops::Write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) err = n < 0 ? errno : ENOSPC;
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  if (fileops::Close(fd) != 0 && !err) err = errno;
  if (err) ::unlinkat(dir, name.c_str(), 0);
  return err;
}

// Moves the entry at the absolute `path` into the trash folder `trashName`
// of the open folder `parent`; `shown` is the path its info file records.
int MoveInto(const std::string& path, int parent, const char* trashName, const std::string& shown) {
  const Fd trash(OpenOwnFolder(parent, trashName));
  if (!trash.ok()) return errno;
  const Fd files(OpenOwnFolder(trash.get(), "files"));
  if (!files.ok()) return errno;
  const Fd info(OpenOwnFolder(trash.get(), "info"));
  if (!info.ok()) return errno;
  const std::string name = path.substr(path.find_last_of('/') + 1);
  const std::string text = "[Trash Info]\nPath=" + Escaped(shown) + "\nDeletionDate=" + DeletionDate() + "\n";
  for (int n = 1; n <= kNamesTried; ++n) {
    // The info file first, made only where its name is free: two programs
    // trashing the same name at once get two names.
    const std::string candidate = NameInTrash(name, n);
    const std::string infoName = candidate + ".trashinfo";
    if (const int err = WriteNewFile(info.get(), infoName, text)) {
      if (err == EEXIST) continue;
      return err;
    }
    if (fileops::RenameNoReplaceAt(AT_FDCWD, path.c_str(), files.get(), candidate.c_str()) == 0) {
      ::fsync(files.get());
      return 0;
    }
    const int err = errno;
    ::unlinkat(info.get(), infoName.c_str(), 0);
    if (err != EEXIST) return err;
  }
  return EEXIST;
}

// The folder part of an absolute path.
std::string FolderOf(const std::string& full) {
  const std::size_t slash = full.find_last_of('/');
  return slash == 0 ? "/" : full.substr(0, slash);
}

// `path` with its folder's links resolved (the entry itself is not followed:
// a link is trashed as a link). Empty with errno when the folder is not there.
std::string Resolved(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") {
    errno = EINVAL;
    return {};
  }
  char real[PATH_MAX];
  if (!::realpath(folder.c_str(), real)) return {};
  const std::string base = real;
  return (base == "/" ? "" : base) + "/" + name;
}

// Makes `folder` and the folders above it that are missing, open to the user alone.
void MakeFolders(const std::string& folder) {
  for (std::size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1))
    ::mkdir(folder.substr(0, slash).c_str(), kTrashMode);
  ::mkdir(folder.c_str(), kTrashMode);
}

}  // namespace

std::string MediumTop(const std::string& folder) {
  char real[PATH_MAX];
  if (!::realpath(folder.c_str(), real)) return {};
  std::string top = real;
  struct stat st {};
  if (::stat(top.c_str(), &st) != 0) return {};
  while (top != "/") {
    const std::size_t slash = top.find_last_of('/');
    const std::string up = slash == 0 ? "/" : top.substr(0, slash);
    struct stat upSt {};
    if (::stat(up.c_str(), &upSt) != 0 || upSt.st_dev != st.st_dev) break;
    top = up;
  }
  return top;
}

int MoveToTrashOnMedium(const std::string& path, const std::string& top) {
  const std::string full = Resolved(path);
  if (full.empty()) return errno;
  const Fd topFd(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!topFd.ok()) return errno;
  // Recorded from the top of the medium, which may be mounted elsewhere next time.
  const std::string under = top == "/" ? top : top + "/";
  const std::string shown = full.starts_with(under) ? full.substr(under.size()) : full;
  const std::string uid = std::to_string(::geteuid());
  // The administrator's shared ".Trash": a real folder with the sticky bit,
  // so no user can remove another's folder in it.
  const Fd shared(::openat(topFd.get(), ".Trash", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (shared.ok() && ::fstat(shared.get(), &st) == 0 && (st.st_mode & S_ISVTX) != 0) {
    if (MoveInto(full, shared.get(), uid.c_str(), shown) == 0) return 0;
  }
  const std::string own = ".Trash-" + uid;
  return MoveInto(full, topFd.get(), own.c_str(), shown);
}

int MoveToTrash(const std::string& path) {
  const std::string full = Resolved(path);
  if (full.empty()) return errno;
  struct stat entry {};
  if (::stat(FolderOf(full).c_str(), &entry) != 0) return errno;
  const std::string dataHome = DataHomeFolder();
  if (dataHome.empty()) return ENOENT;
  MakeFolders(dataHome);
  struct stat home {};
  if (::stat(dataHome.c_str(), &home) != 0) return errno;
  if (home.st_dev != entry.st_dev) return MoveToTrashOnMedium(full, MediumTop(FolderOf(full)));
  const Fd homeFd(::open(dataHome.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!homeFd.ok()) return errno;
  return MoveInto(full, homeFd.get(), "Trash", full);
}

}  // namespace talmik7::platform
