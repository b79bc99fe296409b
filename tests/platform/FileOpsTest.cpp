// Replacing a file: what a save leaves behind after a crash, and the
// permissions of what it makes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "FileOps.h"
#include "TempDir.h"
#include "WriteFaults.h"

namespace talmik7::platform {
namespace {

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The id of a process that has ended.
pid_t DeadPid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// A save killed half-way leaves its full-size temporary; the next save of
// the same file removes it, and leaves the temporaries of running
// processes, of other files and names that are not ours.
TEST(ReplaceFile, TheNextSaveRemovesTemporariesOfADeadProcess) {
  test::TempDir dir;
  const std::string target = dir.File("table.ana");
  const std::string dead = std::to_string(DeadPid());
  const std::vector<std::string> kept = {
      "other.ana.tmp-" + dead + "-0",  // another file's
      "table.ana.tmp-1-4",             // a running process's (init)
      "table.ana.tmp-" + dead,         // not our form
      "table.ana.tmp-" + dead + "-x",
  };
  for (const std::string& name : kept) test::WriteFile(dir.File(name), std::string("keep"));
  test::WriteFile(dir.File("table.ana.tmp-" + dead + "-0"), std::string(100000, 'x'));
  test::WriteFile(dir.File("table.ana.tmp-" + dead + "-17"), std::string("cut"));
  ASSERT_EQ(ReplaceFile(target, "new", 3, 0644), 0);
  std::vector<std::string> expected = kept;
  expected.push_back("table.ana");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(dir.Path()), expected);
}

// A file takes the mode its writer asks, less the umask, whatever the file
// it replaces had: a private file an older version wrote 0644 is private
// after its next save. A file its owner made narrower than asked stays so.
TEST(ReplaceFile, AFileTakesTheModeItsWriterAsksWhateverTheOldOneHad) {
  test::TempDir dir;
  const mode_t old = ::umask(077);
  EXPECT_EQ(ReplaceFile(dir.File("new.txt"), "a", 1, 0644), 0);
  EXPECT_EQ(StoreNewFile(dir.File("stored.txt"), "a", 1, 0666), 0);
  ::umask(022);
  EXPECT_EQ(ReplaceFile(dir.File("open.txt"), "a", 1, 0666), 0);
  struct Case {
    const char* name;
    mode_t before, asked, after;
  } cases[] = {
      {"settings", 0644, 0600, 0600},  // written world-readable by an older version
      {"log", 0666, 0600, 0600},      {"export", 0664, 0644, 0644},
      {"narrowed", 0640, 0644, 0640},  // the owner's narrowing stays
      {"readonly", 0444, 0666, 0444},
  };
  for (const Case& c : cases) {
    test::WriteFile(dir.File(c.name), std::string("old"));
    ::chmod(dir.File(c.name).c_str(), c.before);
    EXPECT_EQ(ReplaceFile(dir.File(c.name), "b", 1, c.asked), 0) << c.name;
    EXPECT_EQ(ModeOf(dir.File(c.name)), c.after) << c.name;
  }
  ::umask(old);
  EXPECT_EQ(ModeOf(dir.File("new.txt")), 0600u);
  EXPECT_EQ(ModeOf(dir.File("stored.txt")), 0600u);
  EXPECT_EQ(ModeOf(dir.File("open.txt")), 0644u);
}

// A killed save of a new file (a run) may have left the only copy of what it
// wrote in its temporary: storing a new file leaves it for the caller to
// find, and replacing a file (which is still whole) removes it.
TEST(StoreNewFile, LeavesTheTemporariesOfADeadProcessToBeFound) {
  test::TempDir dir;
  const std::string dead = std::to_string(DeadPid());
  const std::string left = dir.File("run.drf.tmp-" + dead + "-3");
  test::WriteFile(left, std::string(1000, 'r'));
  test::WriteFile(dir.File("run.drf.tmp-1-4"), std::string("a running process's"));
  ASSERT_EQ(StoreNewFile(dir.File("run.drf"), "new", 3, 0666), 0);
  EXPECT_TRUE(std::filesystem::exists(left));
  const std::vector<StaleTemporary> found = FindStaleTemporaries(dir.Path());
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].path, left);
  EXPECT_EQ(found[0].target, dir.File("run.drf"));
  ASSERT_EQ(ReplaceFile(dir.File("run.drf"), "newer", 5, 0666), 0);
  EXPECT_FALSE(std::filesystem::exists(left));
}

// An append that fails after part of the record went out is cut back on the
// file it wrote to, even when that file was renamed in between (a log rotated
// by hand while the program measures); nothing appears at the old name.
TEST(AppendToFile, AFailedRecordIsCutBackOnTheFileItWentTo) {
  struct RenameThenFail : FileOpHook {
    std::string path, moved;
    int writes = 0;
    int Before(FileOp op, std::size_t& count) override {
      if (op != FileOp::Write) return 0;
      if (++writes == 1) {
        count = 2;  // a short write: part of the record is in the file
        return 0;
      }
      ::rename(path.c_str(), moved.c_str());
      return EIO;
    }
  };
  test::TempDir dir;
  RenameThenFail hook;
  hook.path = dir.File("points.log");
  hook.moved = dir.File("points.old");
  test::WriteFile(hook.path, std::string("old record\n"));
  SetFileOpHook(&hook);
  FileOp failedAt = FileOp::Open;
  const int err = AppendToFile(hook.path, "new record\n", 11, 0644, &failedAt);
  SetFileOpHook(nullptr);
  EXPECT_EQ(err, EIO);
  EXPECT_EQ(failedAt, FileOp::Write);
  const auto bytes = test::ReadFile(hook.moved);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "old record\n");
  EXPECT_FALSE(std::filesystem::exists(hook.path));
}

// A copy is its source to the byte, with the same permission bits and the
// same access and modification times to the nanosecond (a run's date is its
// file's last-write time); what it must not do, it refuses without a trace.
TEST(CopyFileKeepingTimes, TheCopyHasItsSourcesBytesModeAndTimesAndNothingIsWrittenOver) {
  test::TempDir dir;
  const std::string from = dir.File("pull.drf");
  std::string bytes(200000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  test::WriteFile(from, bytes);
  ::chmod(from.c_str(), 0640);
  const struct timespec times[2] = {{1700000000, 123456789}, {1650000000, 987654321}};
  ASSERT_EQ(::utimensat(AT_FDCWD, from.c_str(), times, 0), 0);

  ASSERT_EQ(CopyFileKeepingTimes(from, dir.File("copy.drf")), 0);
  // Looked at before it is read, which may set its access time.
  struct stat st {};
  ASSERT_EQ(::stat(dir.File("copy.drf").c_str(), &st), 0);
  EXPECT_EQ(test::ReadFile(dir.File("copy.drf")), test::ReadFile(from));
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_atim.tv_sec, times[0].tv_sec);
  EXPECT_EQ(st.st_atim.tv_nsec, times[0].tv_nsec);
  EXPECT_EQ(st.st_mtim.tv_sec, times[1].tv_sec);
  EXPECT_EQ(st.st_mtim.tv_nsec, times[1].tv_nsec);

  ASSERT_EQ(::mkfifo(dir.File("pipe").c_str(), 0600), 0);
  test::WriteFile(dir.File("there.drf"), std::string("kept"));
  const struct {
    std::string from, to;
    int err;
  } refused[] = {
      {from, dir.File("there.drf"), EEXIST},
      {dir.File("missing.drf"), dir.File("none.drf"), ENOENT},
      {dir.File("pipe"), dir.File("none.drf"), ENOTSUP},  // refused, not waited on
      {dir.Path(), dir.File("none.drf"), ENOTSUP},
  };
  for (const auto& r : refused) EXPECT_EQ(CopyFileKeepingTimes(r.from, r.to), r.err) << r.from;
  const auto kept = test::ReadFile(dir.File("there.drf"));
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "kept");
  EXPECT_FALSE(std::filesystem::exists(dir.File("none.drf")));
}

// Any call of a copy that fails (a full disk, a failing stick) leaves no part
// of the copy and the source as it was, and names the call.
TEST(CopyFileKeepingTimes, AFailedCallLeavesNoPartOfTheCopy) {
  test::TempDir dir;
  const std::string from = dir.File("pull.drf");
  test::WriteFile(from, std::string(150000, 'p'));
  const auto source = test::ReadFile(from);
  const struct {
    FileOp op;
    int n;
  } faults[] = {{FileOp::Open, 1},   {FileOp::Open, 2},  {FileOp::Read, 2},  {FileOp::Write, 1}, {FileOp::Write, 3},
                {FileOp::Fchmod, 1}, {FileOp::Fsync, 1}, {FileOp::Close, 1}, {FileOp::Rename, 1}};
  for (const auto& f : faults) {
    const std::string to = dir.File("copy.drf");
    FileOp at = FileOp::Read;
    int err = 0;
    {
      test::WriteFaultShim shim(f.op, f.n, test::Fault::IoError);
      err = CopyFileKeepingTimes(from, to, &at);
      EXPECT_TRUE(shim.Fired()) << static_cast<int>(f.op) << " " << f.n;
    }
    EXPECT_EQ(err, EIO) << static_cast<int>(f.op) << " " << f.n;
    EXPECT_EQ(at, f.op);
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"pull.drf"}) << static_cast<int>(f.op) << " " << f.n;
    EXPECT_EQ(test::ReadFile(from), source);
  }
}

// Runs `step` before the n-th write of the process.
class AtWrite : public FileOpHook {
 public:
  AtWrite(int n, std::function<void()> step) : n_(n), step_(std::move(step)) { SetFileOpHook(this); }
  ~AtWrite() override { SetFileOpHook(nullptr); }
  int Before(FileOp op, std::size_t&) override {
    if (op == FileOp::Write && ++writes_ == n_) step_();
    return 0;
  }

 private:
  int n_;
  int writes_ = 0;
  std::function<void()> step_;
};

// A copy killed part way (kill -9; a power cut the same) leaves no file
// under the copy's name: what it wrote lies in a temporary beside it, which
// the program's run recovery passes over as no whole run.
TEST(CopyFileKeepingTimes, ACopyKilledPartWayLeavesNothingUnderItsName) {
  test::TempDir dir;
  const std::string from = dir.File("pull.drf");
  test::WriteFile(from, std::string(300000, 'p'));
  const std::string to = dir.File("copy.drf");
  const pid_t child = ::fork();
  if (child == 0) {
    AtWrite killed(3, [] { ::raise(SIGKILL); });
    CopyFileKeepingTimes(from, to);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_FALSE(std::filesystem::exists(to));
  const std::vector<std::string> names = Names(dir.Path());
  ASSERT_EQ(names.size(), 2u);
  EXPECT_TRUE(names[0].starts_with("copy.drf.tmp-" + std::to_string(child) + "-")) << names[0];
  EXPECT_EQ(std::filesystem::file_size(dir.File(names[0])), 2u * 65536u);
}

// Another program makes a file under the copy's name while the copy is
// written: the copy gives way (EEXIST) and its file stays as it was.
TEST(CopyFileKeepingTimes, AFileMadeUnderTheNameMeanwhileIsLeftAsItIs) {
  test::TempDir dir;
  const std::string from = dir.File("pull.drf");
  test::WriteFile(from, std::string(200000, 'p'));
  const std::string to = dir.File("copy.drf");
  int err = 0;
  {
    AtWrite other(2, [&] { test::WriteFile(to, std::string("theirs")); });
    err = CopyFileKeepingTimes(from, to);
  }
  EXPECT_EQ(err, EEXIST);
  EXPECT_EQ(test::ReadText(to), "theirs");
  EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"copy.drf", "pull.drf"}));
}

}  // namespace
}  // namespace talmik7::platform
