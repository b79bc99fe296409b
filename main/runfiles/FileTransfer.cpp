#include "runfiles/FileTransfer.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "FileOps.h"
#include "Trash.h"

namespace talmik7 {

namespace {

namespace fs = std::filesystem;

// True when `path` is `folder` or lies somewhere inside it.
bool IsSameOrInside(const fs::path& path, const fs::path& folder) {
  std::error_code ec;
  const fs::path f = fs::weakly_canonical(folder, ec);
  if (ec) return false;
  const fs::path p = fs::weakly_canonical(path, ec);
  if (ec) return false;
  return std::mismatch(f.begin(), f.end(), p.begin(), p.end()).first == f.end();
}

std::error_code LastError() { return {errno, std::generic_category()}; }

// Copies `from` to the new `to`: folders entry by entry, links as links. A
// folder is open to its owner alone until it is whole, then takes its
// source's permissions; what it holds is on the disk before it is named.
std::error_code CopyTree(const fs::path& from, const fs::path& to, TFileOps& ops) {
  struct stat st {};
  if (::lstat(from.c_str(), &st) != 0) return LastError();
  std::error_code ec;
  if (S_ISLNK(st.st_mode)) {
    fs::copy_symlink(from, to, ec);
    return ec;
  }
  if (!S_ISDIR(st.st_mode)) return ops.CopyFile(from, to);
  if (::mkdir(to.c_str(), 0700) != 0) return LastError();
  fs::directory_iterator it(from, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    if (const std::error_code inner = CopyTree(it->path(), to / it->path().filename(), ops)) return inner;
  }
  if (ec) return ec;
  if (::chmod(to.c_str(), st.st_mode & 07777) != 0) return LastError();
  platform::SyncFolderOf((to / ".").string());
  return {};
}

// Removes the temporary a copy made, with any folders in it it had already
// closed to writing (a read-only source folder).
void RemoveTemporary(const fs::path& temp) {
  std::error_code ec;
  if (fs::is_directory(fs::symlink_status(temp, ec))) {
    fs::permissions(temp, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto it = fs::recursive_directory_iterator(temp, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
      if (it->is_directory(ec) && !it->is_symlink(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(temp, ec);
}

// Copies `source` into a temporary beside `target` and names it `target`
// only where that name is still free (file_exists else). A copy cut short
// never bears the name; nothing but the temporary is ever removed.
std::error_code CopyInPlace(const fs::path& source, const fs::path& target, TFileOps& ops) {
  const fs::path temp = platform::TemporaryBeside(target.string());
  std::error_code ec = CopyTree(source, temp, ops);
  if (!ec && platform::fileops::RenameNoReplace(temp.c_str(), target.c_str()) != 0) ec = LastError();
  if (ec) {
    RemoveTemporary(temp);
    return ec;
  }
  // Named on the disk before a move removes its source.
  platform::SyncFolderOf(target.string());
  return {};
}

}  // namespace

// Never over an entry of that name, whenever it appeared.
std::error_code TFileOps::Rename(const fs::path& from, const fs::path& to) {
  if (platform::fileops::RenameNoReplace(from.c_str(), to.c_str()) == 0) return {};
  return LastError();
}

// A run's date is its file's last-write time: the copy keeps it.
std::error_code TFileOps::CopyFile(const fs::path& from, const fs::path& to) {
  const int err = platform::CopyFileKeepingTimes(from.string(), to.string());
  return err ? std::error_code(err, std::generic_category()) : std::error_code();
}

// Only into a trash folder that is the user's alone (platform/Trash.h).
bool TFileOps::MoveToTrash(const fs::path& path) { return platform::MoveToTrash(path.string()) == 0; }

TTransferResult TransferEntry(const std::string& from, const std::string& toFolder, bool move, TFileOps& ops) {
  const fs::path source(from);
  const fs::path target = fs::path(toFolder) / source.filename();
  std::error_code ec;
  if (fs::exists(fs::symlink_status(target, ec))) return {TTransfer::Exists, {}};
  if (!fs::is_symlink(source, ec) && IsSameOrInside(toFolder, source)) return {TTransfer::IntoItself, {}};
  if (move) {
    ec = ops.Rename(source, target);
    if (!ec) return {};
    // Taken since it was looked at: what is there now stays.
    if (ec == std::errc::file_exists) return {TTransfer::Exists, {}};
    if (ec != std::errc::cross_device_link) return {TTransfer::Failed, ec.message()};
  }
  // Copy everything first; a copy that fails leaves nothing behind.
  if (const std::error_code failed = CopyInPlace(source, target, ops)) {
    // A folder that took the name while this one was copied.
    if (failed == std::errc::file_exists || failed == std::errc::directory_not_empty) return {TTransfer::Exists, {}};
    return {TTransfer::Failed, failed.message()};
  }
  if (!move) return {};
  fs::remove_all(source, ec);
  if (ec) return {TTransfer::SourceKept, ec.message()};
  return {};
}

}  // namespace talmik7
