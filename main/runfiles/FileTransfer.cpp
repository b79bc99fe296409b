#include "runfiles/FileTransfer.h"

#include <QFile>
#include <algorithm>

#include "FileOps.h"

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

// Copies `from` to the new `to`: folders entry by entry, links as links.
std::error_code CopyTree(const fs::path& from, const fs::path& to, TFileOps& ops) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(from, ec);
  if (ec) return ec;
  if (fs::is_symlink(st)) {
    fs::copy_symlink(from, to, ec);
    return ec;
  }
  if (!fs::is_directory(st)) return ops.CopyFile(from, to);
  if (!fs::create_directory(to, ec) && !ec) ec = std::make_error_code(std::errc::file_exists);
  if (ec) return ec;
  fs::directory_iterator it(from, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    if (const std::error_code inner = CopyTree(it->path(), to / it->path().filename(), ops)) return inner;
  }
  return ec;
}

}  // namespace

std::error_code TFileOps::Rename(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  return ec;
}

// A run's date is its file's last-write time: the copy keeps it.
std::error_code TFileOps::CopyFile(const fs::path& from, const fs::path& to) {
  const int err = platform::CopyFileKeepingTimes(from.string(), to.string());
  return err ? std::error_code(err, std::generic_category()) : std::error_code();
}

namespace {

// A trash's own folder of files: <trash>/files, where <trash> is the home's
// "Trash", a mount's ".Trash-<uid>", or "<uid>" inside a mount's ".Trash".
bool InATrash(const fs::path& put) {
  if (!put.is_absolute() || put.parent_path().filename() != "files") return false;
  const fs::path trash = put.parent_path().parent_path();
  const std::string name = trash.filename().string();
  return name == "Trash" || name.rfind(".Trash-", 0) == 0 || trash.parent_path().filename() == ".Trash";
}

}  // namespace

bool TFileOps::MoveToTrash(const fs::path& path) {
  QString inTrash;
  if (!QFile::moveToTrash(QString::fromStdString(path.string()), &inTrash)) return false;
  const fs::path put = inTrash.toStdString();
  if (InATrash(put)) return true;
  // Where the home's trash cannot be made (a file in its place), the
  // platform "trashes" into files/ and info/ of the working folder: the
  // entry is taken back where it was, and the trash counts as refused.
  std::error_code ec;
  fs::rename(put, path, ec);
  if (ec) return false;
  const fs::path files = put.parent_path(), info = files.parent_path() / "info";
  fs::remove(info / (put.filename().string() + ".trashinfo"), ec);
  fs::remove(files, ec);  // only when empty: the folders the platform made
  fs::remove(info, ec);
  return false;
}

TTransferResult TransferEntry(const std::string& from, const std::string& toFolder, bool move, TFileOps& ops) {
  const fs::path source(from);
  const fs::path target = fs::path(toFolder) / source.filename();
  std::error_code ec;
  if (fs::exists(fs::symlink_status(target, ec))) return {TTransfer::Exists, {}};
  if (!fs::is_symlink(source, ec) && IsSameOrInside(toFolder, source)) return {TTransfer::IntoItself, {}};
  if (move) {
    ec = ops.Rename(source, target);
    if (!ec) return {};
    if (ec != std::errc::cross_device_link) return {TTransfer::Failed, ec.message()};
  }
  // Copy everything first; a copy that fails leaves nothing behind.
  if (const std::error_code failed = CopyTree(source, target, ops)) {
    std::error_code ignored;
    fs::remove_all(target, ignored);
    return {TTransfer::Failed, failed.message()};
  }
  if (!move) return {};
  fs::remove_all(source, ec);
  if (ec) return {TTransfer::SourceKept, ec.message()};
  return {};
}

}  // namespace talmik7
