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

bool TFileOps::MoveToTrash(const fs::path& path) { return QFile::moveToTrash(QString::fromStdString(path.string())); }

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
