// Replacing a file: what a save leaves behind after a crash, and the
// permissions of what it makes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "FileOps.h"
#include "TempDir.h"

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

}  // namespace
}  // namespace talmik7::platform
