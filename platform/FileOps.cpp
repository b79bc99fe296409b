#include "FileOps.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string_view>
#include <vector>

// One hook for the whole process. This layer is linked into the program and
// into each shared library; the function that holds the hook is visible to
// the dynamic linker, so every copy calls one definition and a hook set
// anywhere reaches them all.
extern "C" __attribute__((visibility("default"))) void** talmik7_file_op_hook_slot() {
  static void* slot = nullptr;
  return &slot;
}

namespace talmik7::platform {
namespace {

// Asks the hook about a call; non-zero: the call fails with that errno.
int Ask(FileOp op, std::size_t& count) {
  auto* hook = static_cast<FileOpHook*>(__atomic_load_n(talmik7_file_op_hook_slot(), __ATOMIC_ACQUIRE));
  return hook ? hook->Before(op, count) : 0;
}

int Ask(FileOp op) {
  std::size_t none = 0;
  return Ask(op, none);
}

template <class R>
R Fail(int err) {
  errno = err;
  return static_cast<R>(-1);
}

}  // namespace

void SetFileOpHook(FileOpHook* hook) {
  __atomic_store_n(talmik7_file_op_hook_slot(), static_cast<void*>(hook), __ATOMIC_RELEASE);
}

namespace fileops {

int Open(const char* path, int flags, mode_t mode) {
  if (int e = Ask(FileOp::Open)) return Fail<int>(e);
  return ::open(path, flags, mode);
}

ssize_t Read(int fd, void* buffer, std::size_t count) {
  if (int e = Ask(FileOp::Read, count)) return Fail<ssize_t>(e);
  return ::read(fd, buffer, count);
}

ssize_t Write(int fd, const void* data, std::size_t count) {
  if (int e = Ask(FileOp::Write, count)) return Fail<ssize_t>(e);
  return ::write(fd, data, count);
}

int Fsync(int fd) {
  if (int e = Ask(FileOp::Fsync)) return Fail<int>(e);
  return ::fsync(fd);
}

int Close(int fd) {
  if (int e = Ask(FileOp::Close)) {
    ::close(fd);
    return Fail<int>(e);
  }
  return ::close(fd);
}

int Rename(const char* from, const char* to) {
  if (int e = Ask(FileOp::Rename)) return Fail<int>(e);
  return ::rename(from, to);
}

int RenameNoReplace(const char* from, const char* to) { return RenameNoReplaceAt(AT_FDCWD, from, AT_FDCWD, to); }

int RenameNoReplaceAt(int fromDir, const char* from, int toDir, const char* to) {
  if (int e = Ask(FileOp::Rename)) return Fail<int>(e);
  if (::renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
  struct stat source {};
  if (::fstatat(fromDir, from, &source, AT_SYMLINK_NOFOLLOW) != 0) return -1;
  if (S_ISDIR(source.st_mode)) {
    // A folder cannot be linked: an empty folder made here holds the name,
    // and a rename may replace only an empty folder (ENOTEMPTY once anyone
    // has put something in it; it is then theirs as much as ours and stays).
    if (::mkdirat(toDir, to, 0700) != 0) return -1;
    if (::renameat(fromDir, from, toDir, to) == 0) return 0;
    const int e = errno;
    ::unlinkat(toDir, to, AT_REMOVEDIR);  // only while still empty
    errno = e;
    return -1;
  }
  // A new link fails when the target exists, and the old name goes only
  // once the new one stands.
  if (::linkat(fromDir, from, toDir, to, 0) == 0) {
    if (::unlinkat(fromDir, from, 0) == 0) return 0;
    const int e = errno;
    ::unlinkat(toDir, to, 0);
    errno = e;
    return -1;
  }
  if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP) return -1;
  // Nor links (media without either): look, then rename.
  struct stat st {};
  if (::fstatat(toDir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return -1;
  }
  return ::renameat(fromDir, from, toDir, to);
}

int Fchmod(int fd, mode_t mode) {
  if (int e = Ask(FileOp::Fchmod)) return Fail<int>(e);
  return ::fchmod(fd, mode);
}

}  // namespace fileops

int ReadWholeFile(const std::string& path, std::string& out, std::size_t maxBytes) {
  out.clear();
  const int fd = fileops::Open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  char buffer[65536];
  int err = 0;
  for (;;) {
    const ssize_t n = fileops::Read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = errno;
      break;
    }
    if (n == 0) break;
    if (static_cast<std::size_t>(n) > maxBytes - out.size()) {
      err = EFBIG;
      break;
    }
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (err) out.clear();
  return err;
}

namespace {

constexpr const char* kTempInfix = ".tmp-";

// Writes all `size` bytes, through short writes; 0 or the errno (ENOSPC for a
// write that took nothing).
int WriteAll(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const char*>(data);
  std::size_t left = size;
  while (left > 0) {
    const ssize_t n = fileops::Write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return 0;
}

std::atomic<unsigned> temporaryCounter{0};

// Whether a process of this id is running (one that runs under another
// user counts as running).
bool ProcessRuns(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

std::string TemporaryBeside(const std::string& path) {
  return path + kTempInfix + std::to_string(::getpid()) + "-" + std::to_string(temporaryCounter++);
}

void SyncFolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

std::vector<StaleTemporary> FindStaleTemporaries(const std::string& folder) {
  std::vector<StaleTemporary> stale;
  const std::string dir = folder.empty() ? "." : folder;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return stale;
  const auto digits = [](std::string_view t) {
    return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  std::vector<std::pair<std::string, pid_t>> named;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    const std::size_t infix = name.rfind(kTempInfix);
    if (infix == std::string_view::npos || infix == 0) continue;
    // "<pid>-<n>", digits only.
    const std::string_view rest = name.substr(infix + std::string_view(kTempInfix).size());
    const std::size_t dash = rest.find('-');
    if (dash == std::string_view::npos || dash > 9) continue;
    if (!digits(rest.substr(0, dash)) || !digits(rest.substr(dash + 1))) continue;
    named.emplace_back(std::string(name), static_cast<pid_t>(std::stol(std::string(rest.substr(0, dash)))));
  }
  ::closedir(d);
  const std::string prefix = dir.back() == '/' ? dir : dir + "/";
  for (const auto& [name, pid] : named) {
    if (pid == ::getpid() || ProcessRuns(pid)) continue;
    // Only a plain file of this user's.
    struct stat st {};
    const std::string full = prefix + name;
    if (::lstat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    stale.push_back(StaleTemporary{full, prefix + name.substr(0, name.rfind(kTempInfix))});
  }
  return stale;
}

namespace {

// Removes the temporaries of `path` that a process left when it died during
// a save (killed, or the machine went down): the file they were to replace
// is still there, whole.
void RemoveStaleTemporaries(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  for (const StaleTemporary& t : FindStaleTemporaries(dir))
    if (t.target.substr(t.target.find_last_of('/') + 1) == name) ::unlink(t.path.c_str());
}

// The new file beside `path`, written whole, synced and renamed onto it with
// `rename` (which may refuse an existing target).
int WriteAndRename(const std::string& path, const void* data, std::size_t size, mode_t mode, FileOp* failedAt,
                   int (*rename)(const char*, const char*)) {
  FileOp dummy;
  FileOp& at = failedAt ? *failedAt : dummy;
  // A file that replaces another leaves no stale temporary of it behind. One
  // that never replaces (a record such as a run) may have nothing else: its
  // temporary may be the only copy of what a killed save wrote, so those are
  // left to the caller (FindStaleTemporaries).
  if (rename == &fileops::Rename) RemoveStaleTemporaries(path);
  const std::string temp = TemporaryBeside(path);
  // The new file takes `mode` through the user's umask, whatever the file
  // it replaces had: a private file written 0644 by an older version is
  // private again after its next save. A file already there that is
  // narrower still (a run the user made read-only to the group) stays as
  // narrow: a save never widens what its owner narrowed.
  struct stat existing {};
  const bool replaces = ::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
  const int fd = fileops::Open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) {
    at = FileOp::Open;
    return errno;
  }
  at = FileOp::Write;
  int err = WriteAll(fd, data, size);
  // The temporary was made by this call with O_EXCL, so its mode is `mode`
  // less the umask (read back rather than asked of umask(), which would
  // change the mask of every thread for a moment).
  struct stat made {};
  if (!err && replaces && ::fstat(fd, &made) == 0 &&
      fileops::Fchmod(fd, made.st_mode & existing.st_mode & 07777) != 0) {
    err = errno;
    at = FileOp::Fchmod;
  }
  if (!err && fileops::Fsync(fd) != 0) {
    err = errno;
    at = FileOp::Fsync;
  }
  if (fileops::Close(fd) != 0 && !err) {
    err = errno;
    at = FileOp::Close;
  }
  if (!err && rename(temp.c_str(), path.c_str()) != 0) {
    err = errno;
    at = FileOp::Rename;
  }
  if (err) {
    ::unlink(temp.c_str());
    return err;
  }
  // Make the rename itself durable. The new file is already in place, so a
  // failure here changes nothing the caller could act on.
  SyncFolderOf(path);
  return 0;
}

}  // namespace

// Both forms: the temporary is "<name>.tmp-<pid>-<n>"; the file is made
// with `mode` as the user's umask leaves it (and no wider than a file it
// replaces).
int ReplaceFile(const std::string& path, const void* data, std::size_t size, mode_t mode, FileOp* failedAt) {
  return WriteAndRename(path, data, size, mode, failedAt, &fileops::Rename);
}

int StoreNewFile(const std::string& path, const void* data, std::size_t size, mode_t mode, FileOp* failedAt) {
  return WriteAndRename(path, data, size, mode, failedAt, &fileops::RenameNoReplace);
}

FileTimes TimesOf(const struct stat& st) { return FileTimes{st.st_atim, st.st_mtim}; }

int KeepFileTimes(int fd, const FileTimes& times) {
  const struct timespec both[2] = {times.access, times.write};
  return ::futimens(fd, both) == 0 ? 0 : errno;
}

int CopyFileKeepingTimes(const std::string& from, const std::string& to, FileOp* failedAt) {
  FileOp dummy;
  FileOp& at = failedAt ? *failedAt : dummy;
  at = FileOp::Open;
  // Without blocking: a named pipe is refused below, not waited on.
  const int in = fileops::Open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (in < 0) return errno;
  struct stat st {};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int err = ::fstat(in, &st) != 0 ? errno : ENOTSUP;
    ::close(in);
    return err;
  }
  // Refused before anything is read; the name is looked at again when the
  // copy takes it.
  struct stat there {};
  if (::lstat(to.c_str(), &there) == 0) {
    ::close(in);
    return EEXIST;
  }
  // Only the owner can reach the copy until it is whole.
  const std::string temp = TemporaryBeside(to);
  const int out = fileops::Open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0) {
    const int err = errno;
    ::close(in);
    return err;
  }
  int err = 0;
  char buffer[65536];
  for (;;) {
    const ssize_t n = fileops::Read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = errno;
      at = FileOp::Read;
      break;
    }
    if (n == 0) break;
    if ((err = WriteAll(out, buffer, static_cast<std::size_t>(n))) != 0) {
      at = FileOp::Write;
      break;
    }
  }
  ::close(in);
  if (!err && fileops::Fchmod(out, st.st_mode & 0777) != 0) {
    err = errno;
    at = FileOp::Fchmod;
  }
  // After the last write, which sets the modification time; named with
  // the other attributes of the file.
  if (!err && (err = KeepFileTimes(out, TimesOf(st))) != 0) at = FileOp::Fchmod;
  // The bytes are on the disk before the name is: after a power cut the
  // name holds the whole copy or is free.
  if (!err && fileops::Fsync(out) != 0) {
    err = errno;
    at = FileOp::Fsync;
  }
  if (fileops::Close(out) != 0 && !err) {
    err = errno;
    at = FileOp::Close;
  }
  if (!err && fileops::RenameNoReplace(temp.c_str(), to.c_str()) != 0) {
    err = errno;
    at = FileOp::Rename;
  }
  if (err) {
    ::unlink(temp.c_str());
    return err;
  }
  SyncFolderOf(to);
  return 0;
}

int AppendToFile(const std::string& path, const void* data, std::size_t size, mode_t mode, FileOp* failedAt) {
  FileOp dummy;
  FileOp& at = failedAt ? *failedAt : dummy;
  struct stat before {};
  const bool existed = ::stat(path.c_str(), &before) == 0;
  const int fd = fileops::Open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, mode);
  if (fd < 0) {
    at = FileOp::Open;
    return errno;
  }
  // The length to go back to: the file's as this call opened it.
  struct stat opened {};
  const off_t oldSize = ::fstat(fd, &opened) == 0 ? opened.st_size : (existed ? before.st_size : 0);
  const bool made = !existed && oldSize == 0;
  at = FileOp::Write;
  int err = WriteAll(fd, data, size);
  // A failed write is cut back through the descriptor, which still names the
  // file this call appended to even if the path was renamed meanwhile.
  const bool cutBack = err && !made && ::ftruncate(fd, oldSize) == 0;
  if (fileops::Close(fd) != 0 && !err) {
    err = errno;
    at = FileOp::Close;
  }
  if (err) {
    // Back to the file as it was; should that fail too, the caller still
    // hears of the first failure.
    if (made) {
      ::unlink(path.c_str());
    } else if (!cutBack) {
      [[maybe_unused]] const int ignored = ::truncate(path.c_str(), oldSize);
    }
  }
  return err;
}

}  // namespace talmik7::platform
