// Write-fault injection for every file writer of the project.
//
// Writers do their file calls through platform/FileOps.h (fileops::Open,
// Write, Fsync, Close, Rename, Fchmod, Read, or ReplaceFile built on them).
// WriteFaultShim hooks those calls: it counts them and fails the n-th call
// of one kind with ENOSPC or EIO, or makes the n-th write a short one.
//
// WalkWriteFaults runs an operation once per fault point and checks that
// afterwards the target file is either byte-identical to before (and the
// operation said it failed) or exactly the complete new file (and it said
// it succeeded), and that no stray file (a temporary) is left beside it:
//
//   talmik7::test::WriteFaultWalk walk;
//   walk.target = dir.File("table.ana");
//   walk.setUp = [&] { WriteFile(walk.target, oldBytes); };   // before each run
//   walk.operation = [&] { return table.SaveToFile(walk.target); };
//   walk.Run();  // reports each bad fault point as a test failure
//
// The new file is what a run without faults leaves; the walk stops a kind
// when its n-th call no longer happens.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "FileOps.h"

namespace talmik7::test {

enum class Fault { NoSpace, IoError, ShortWrite };

class WriteFaultShim : public platform::FileOpHook {
 public:
  // Counts calls only.
  WriteFaultShim();
  // Fails the n-th (1-based) call of `op`.
  WriteFaultShim(platform::FileOp op, int n, Fault fault);
  ~WriteFaultShim() override;
  WriteFaultShim(const WriteFaultShim&) = delete;
  WriteFaultShim& operator=(const WriteFaultShim&) = delete;

  int Before(platform::FileOp op, std::size_t& count) override;
  int Calls(platform::FileOp op) const { return calls_[static_cast<int>(op)]; }
  bool Fired() const { return fired_; }

 private:
  platform::FileOp op_ = platform::FileOp::Open;
  int n_ = 0;
  Fault fault_ = Fault::NoSpace;
  bool fired_ = false;
  int calls_[7] = {};
};

struct WriteFaultWalk {
  std::string target;
  std::function<void()> setUp;      // restores the state before the operation
  std::function<bool()> operation;  // true: it reports that the new file was stored
  // Optional check of the process's state after each faulted run, given
  // whether the file ended up new.
  std::function<void(bool fileIsNew)> afterwards;
  // Names in the target's folder allowed to appear (such as a lock file).
  std::vector<std::string> allowedExtras;
  // Optional: what of the file is compared, for a file that records when
  // (or as which document) it was written and so differs in those bytes
  // from one writing to the next.
  std::function<std::string(const std::string&)> comparable;

  // Walks every fault point; returns how many runs were made.
  int Run();
};

}  // namespace talmik7::test
