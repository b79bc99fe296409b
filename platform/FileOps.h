// The calls that read and change files, in one place, and the two whole-file
// operations built on them: reading a file and replacing one atomically.
//
// Every writer goes through these functions so a test can make any single
// call fail (see tests/support/WriteFaults.h). In the program no hook is set
// and each function is the plain system call.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace talmik7::platform {

enum class FileOp { Open, Read, Write, Fsync, Close, Rename, Fchmod };

// Consulted before each call. Returns 0 to let the call run, or an errno
// value to fail it (a failed Close still releases the descriptor). For Write
// it may lower `count` to make a short write.
class FileOpHook {
 public:
  virtual ~FileOpHook() = default;
  virtual int Before(FileOp op, std::size_t& count) = 0;
};

// Sets the process's hook (nullptr: none). Tests only.
void SetFileOpHook(FileOpHook* hook);

namespace fileops {
int Open(const char* path, int flags, mode_t mode = 0);
ssize_t Read(int fd, void* buffer, std::size_t count);
ssize_t Write(int fd, const void* data, std::size_t count);
int Fsync(int fd);
int Close(int fd);
int Rename(const char* from, const char* to);
// A rename that never replaces: fails with EEXIST when `to` exists. Where
// the file system has no such rename, a file is linked under the new name
// and then unlinked under the old, and a folder renamed onto an empty folder
// this call made (which no one else can have filled: ENOTEMPTY else).
int RenameNoReplace(const char* from, const char* to);
// The same with each name relative to an open folder (or AT_FDCWD).
int RenameNoReplaceAt(int fromDir, const char* from, int toDir, const char* to);
int Fchmod(int fd, mode_t mode);
}  // namespace fileops

// Reads a whole file into `out`. Returns 0, or the errno of the failing call
// (ENOENT when the file does not exist), or EFBIG for a file longer than
// `maxBytes` (read no further); `out` is cleared on failure.
int ReadWholeFile(const std::string& path, std::string& out, std::size_t maxBytes = SIZE_MAX);

// Replaces `path` with `size` bytes: they go to a new temporary file
// "<name>.tmp-<pid>-<n>" beside it, which is written in full, synced, closed
// and renamed over the target. The new file has `mode` less the user's umask,
// whatever the file it replaces had (but never wider than that file: what its
// owner narrowed stays narrow). Returns 0 when the new file is in place, else
// the errno of the failing call, with the old file (or its absence) untouched
// and the temporary file removed; `failedAt` (when given) then names the
// call. Temporaries of `path` that a process left when it died during a save
// are removed first: the file they were to replace is still whole.
int ReplaceFile(const std::string& path, const void* data, std::size_t size, mode_t mode, FileOp* failedAt = nullptr);
// The same for a file that must not replace one already there: EEXIST (and
// nothing changed) when `path` exists by the time the new file is named. The
// temporaries a dead process left are not touched: a killed save of a new
// file may have left its only copy there (FindStaleTemporaries finds them).
int StoreNewFile(const std::string& path, const void* data, std::size_t size, mode_t mode, FileOp* failedAt = nullptr);

// A temporary "<name>.tmp-<pid>-<n>" that a process left when it died during
// a save (killed, or the machine went down), and the file it was to become.
struct StaleTemporary {
  std::string path;
  std::string target;
};
// Those in `folder` (plain files of this user's; the temporaries of a
// process still running are its saves in progress and are not listed).
std::vector<StaleTemporary> FindStaleTemporaries(const std::string& folder);

// A file's access and modification times. A copy of a file and a rewrite of
// its contents keep them: a run's date is its file's last-write time.
struct FileTimes {
  std::timespec access{};
  std::timespec write{};
};
// Those of `st`.
FileTimes TimesOf(const struct stat& st);
// Sets them on the open file `fd`: 0, or the errno.
int KeepFileTimes(int fd, const FileTimes& times);

// Copies the regular file `from` to the new file `to` (EEXIST, and nothing
// changed, when `to` exists) with the source's permission bits and times.
// The copy is written whole and synced in a temporary beside `to` and only
// then named `to`, where that name is still free: a copy cut short (the
// program killed, the power gone) never bears the name, and a file another
// program made there meanwhile is left as it is (EEXIST). Returns 0, or the
// errno of the failing call, which `failedAt` (when given) then names, with
// nothing of `to` left. A source that is no regular file is refused with
// ENOTSUP (a named pipe is never waited on).
int CopyFileKeepingTimes(const std::string& from, const std::string& to, FileOp* failedAt = nullptr);

// A new name "<path>.tmp-<pid>-<n>" beside `path` for a file or folder to be
// written whole before it takes `path` (the form FindStaleTemporaries knows).
std::string TemporaryBeside(const std::string& path);

// Makes the entry `name` in the folder of `path` durable (its folder synced).
void SyncFolderOf(const std::string& path);

// Adds `size` bytes at the end of `path`, made with `mode` (through the
// user's umask) when it is not there: afterwards the file either holds all
// of them or is as it was (its old length, or absent again). Returns 0, or
// the errno of the failing call, which `failedAt` (when given) then names.
// Not synced: a record log appended to while measuring must not wait on the
// disk, and a lost tail costs only its newest records.
int AppendToFile(const std::string& path, const void* data, std::size_t size, mode_t mode, FileOp* failedAt = nullptr);

}  // namespace talmik7::platform
