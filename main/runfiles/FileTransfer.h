// Moving and copying files and folders for the tree's paste: a move within
// one file system is a rename; across file systems, and for a copy, every
// file is copied and, for a move, the source removed only once the copy
// is whole. A copy that fails part way removes what it wrote, so the target
// never keeps half a folder. Nothing that exists is ever written over. A
// copied file keeps its access and modification times (a run's date is its
// file's last-write time), as a rename does.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace talmik7 {

// The file system calls of a transfer and of deleting, so a test can make
// one fail.
class TFileOps {
 public:
  virtual ~TFileOps() = default;
  virtual std::error_code Rename(const std::filesystem::path& from, const std::filesystem::path& to);
  virtual std::error_code CopyFile(const std::filesystem::path& from, const std::filesystem::path& to);
  // Moves a file or folder to the desktop's trash; false when it could not go.
  virtual bool MoveToTrash(const std::filesystem::path& path);
};

enum class TTransfer {
  Done,
  Exists,      // the target folder has an entry of that name
  IntoItself,  // a folder into itself or a folder inside it
  Failed,      // nothing of it is left at the target; the source is as it was
  SourceKept,  // moved by copying, but the source could not be removed afterwards
};

struct TTransferResult {
  TTransfer Kind = TTransfer::Done;
  std::string Reason;  // the system's words for a failure
};

// Moves or copies `from` into the folder `toFolder` under its own name.
TTransferResult TransferEntry(const std::string& from, const std::string& toFolder, bool move, TFileOps& ops);

}  // namespace talmik7
