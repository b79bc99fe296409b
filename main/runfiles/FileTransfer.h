// Moving and copying files and folders for the tree's paste: a move within
// one file system is a rename; across file systems, and for a copy, the
// entry is copied whole into a temporary beside the target, synced, and only
// then given the target's name, where that name is still free; a move
// removes its source only after that. A copy that fails or is cut short
// (the program killed, the power gone) never bears the target's name, and
// only the temporary it wrote is ever removed. Nothing that exists is ever
// written over or removed, whether it was there at the start or appeared
// meanwhile (another program's file or folder under that name). A copied
// file keeps its access and modification times (a run's date is its file's
// last-write time), as a rename does.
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
  // Never replaces: file_exists when `to` is there.
  virtual std::error_code Rename(const std::filesystem::path& from, const std::filesystem::path& to);
  // Copies a file to the new `to`, put there whole (file_exists when taken).
  virtual std::error_code CopyFile(const std::filesystem::path& from, const std::filesystem::path& to);
  // Moves a file or folder to the desktop's trash, only into a trash folder
  // that is the user's alone (platform/Trash.h); false when it could not go.
  virtual bool MoveToTrash(const std::filesystem::path& path);
};

enum class TTransfer {
  Done,
  Exists,      // the target folder has an entry of that name (or one appeared meanwhile)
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
