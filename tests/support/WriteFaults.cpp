/*
 * Injects faults into file operations through the platform's hook and checks what the operation
 * leaves behind. The shim counts calls per kind and interferes with one of them; the walk first
 * records the old and new contents from a run without faults, then repeats the operation with the
 * fault moved one call further each time. Every run starts from setUp, so the runs do not build on
 * each other.
 */
#include "WriteFaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>

namespace talmik7::test {

using platform::FileOp;

WriteFaultShim::WriteFaultShim() { platform::SetFileOpHook(this); }

WriteFaultShim::WriteFaultShim(FileOp op, int n, Fault fault) : op_(op), n_(n), fault_(fault) {
  platform::SetFileOpHook(this);
}

// The hook is cleared, not put back to an earlier one, so shims must not overlap; the walk gives
// each its own block.
WriteFaultShim::~WriteFaultShim() { platform::SetFileOpHook(nullptr); }

int WriteFaultShim::Before(FileOp op, std::size_t& count) {
  // Counted before the fault is decided, so a call that is made to fail is counted too.
  const int seen = ++calls_[static_cast<int>(op)];
  if (n_ == 0 || op != op_ || seen != n_) return 0;
  fired_ = true;
  switch (fault_) {
    case Fault::NoSpace:
      return ENOSPC;
    case Fault::IoError:
      return EIO;
    case Fault::ShortWrite:
      // Half the bytes go through, as on a disk that is nearly full; nothing
      // when there is a single byte.
      if (count < 2) return ENOSPC;
      // Rounds down, so a write of 7 bytes becomes 3; the check above keeps the result at 1 or
      // more.
      count /= 2;
      return 0;
  }
  return 0;
}

namespace {

// A missing file gives nullopt, which compares unequal to an existing but empty one.
std::optional<std::string> Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) names.insert(e.path().filename().string());
  return names;
}

const char* OpName(FileOp op) {
  // Indexed by the value of FileOp, so the names must stay in the order of its enumerators.
  static const char* const names[] = {"open", "read", "write", "fsync", "close", "rename", "fchmod"};
  return names[static_cast<int>(op)];
}

const char* FaultName(Fault f) { return f == Fault::NoSpace ? "ENOSPC" : f == Fault::IoError ? "EIO" : "short write"; }

}  // namespace

int WriteFaultWalk::Run() {
  const std::string folder = std::filesystem::path(target).parent_path().string();
  const auto compared = [this](const std::string& path) {
    std::optional<std::string> bytes = Contents(path);
    if (bytes && comparable) bytes = comparable(*bytes);
    return bytes;
  };
  setUp();
  const std::optional<std::string> before = compared(target);
  // Taken after setUp and before the operation, so files that setUp puts beside the target do not
  // count as stray.
  std::set<std::string> allowed = Names(folder);
  allowed.insert(allowedExtras.begin(), allowedExtras.end());
  {
    WriteFaultShim counter;
    EXPECT_TRUE(operation()) << "the operation fails without any fault";
  }
  const std::optional<std::string> after = compared(target);
  EXPECT_TRUE(after.has_value()) << "no file without any fault";
  EXPECT_NE(before, after) << "the walk needs an operation that changes the file";
  allowed.insert(std::filesystem::path(target).filename().string());

  int runs = 0;
  const FileOp ops[] = {FileOp::Open,  FileOp::Read,   FileOp::Write, FileOp::Fsync,
                        FileOp::Close, FileOp::Rename, FileOp::Fchmod};
  for (FileOp op : ops) {
    for (Fault fault : {Fault::NoSpace, Fault::IoError, Fault::ShortWrite}) {
      if (fault == Fault::ShortWrite && op != FileOp::Write) continue;
      // Has no upper limit of its own: with three writes in the operation, n = 1, 2 and 3 fire,
      // the run with n = 4 does not, and the loop ends with three runs counted.
      for (int n = 1;; ++n) {
        setUp();
        bool ok = false;
        bool fired = false;
        {
          WriteFaultShim shim(op, n, fault);
          ok = operation();
          // Read while the shim still exists; setUp and the comparisons stay outside this block,
          // so their file calls are neither counted nor failed.
          fired = shim.Fired();
        }
        if (!fired) break;
        ++runs;
        const std::optional<std::string> now = compared(target);
        SCOPED_TRACE(std::string(OpName(op)) + " call " + std::to_string(n) + " failing with " + FaultName(fault));
        const bool isOld = now == before;
        const bool isNew = now == after;
        EXPECT_TRUE(isOld || isNew) << "the file is neither the old one nor the complete new one";
        if (isOld && !isNew) {
          EXPECT_FALSE(ok) << "the file was left unchanged but success was reported";
        }
        if (isNew && !isOld) {
          EXPECT_TRUE(ok) << "the new file is in place but failure was reported";
        }
        for (const std::string& name : Names(folder))
          EXPECT_TRUE(allowed.count(name)) << "stray file left behind: " << name;
        if (afterwards) afterwards(isNew && !isOld);
        // Stops at the first failure, which also includes one recorded earlier in the same test.
        if (::testing::Test::HasFailure()) return runs;
      }
    }
  }
  return runs;
}

}  // namespace talmik7::test
