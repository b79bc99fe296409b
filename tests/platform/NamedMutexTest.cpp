/*
 * Checks that a named mutex shuts out other processes, is freed when its holder is killed, and
 * maps any name to a file inside one folder. Contention needs a second process, so the tests fork:
 * a child reports through its exit status or a pipe.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "NamedMutex.h"

using talmik7::platform::NamedMutex;

namespace {
// Asks a child process whether it can take the mutex.
bool OtherProcessCanTake(const std::string& name) {
  // The child ends in _exit, so it never returns into the test runner it was copied from; status 0
  // means it got the mutex.
  pid_t pid = ::fork();
  if (pid == 0) {
    NamedMutex m(name);
    ::_exit(m.TryAcquire() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
}  // namespace

TEST(NamedMutex, SecondHolderInAnotherProcessIsRefused) {
  NamedMutex m("Velmoran");
  ASSERT_TRUE(m.TryAcquire());
  EXPECT_FALSE(OtherProcessCanTake("Velmoran"));
  EXPECT_TRUE(OtherProcessCanTake("Other"));
  m.Release();
  EXPECT_TRUE(OtherProcessCanTake("Velmoran"));
}

TEST(NamedMutex, FreedWhenTheHolderDies) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    NamedMutex m("Talmik7");
    char ok = m.TryAcquire() ? 1 : 0;
    (void)!::write(ready[1], &ok, 1);
    ::pause();
    ::_exit(0);
  }
  char ok = 0;
  // Blocks until the child has tried to take the mutex, so the refusal below cannot come from a
  // child that had not started yet.
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 1);
  NamedMutex mine("Talmik7");
  EXPECT_FALSE(mine.TryAcquire());
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  // The same object that was refused before can try again.
  EXPECT_TRUE(mine.TryAcquire());
}

TEST(NamedMutex, NamesFromDevicePathsStayInsideTheLockFolder) {
  const std::string folder = NamedMutex::LockFolder();
  for (std::string name : std::vector<std::string>{"Global\\/dev/hidraw0", "../../etc/passwd", "..", "",
                                                   std::string(500, 'x'), "a/b", "a_b"}) {
    std::filesystem::path p = NamedMutex::LockFileFor(name);
    EXPECT_EQ(p.parent_path().string(), folder) << name;
    EXPECT_LT(p.filename().string().size(), 200u);
  }
  // Names that differ only in replaced characters are different mutexes.
  EXPECT_NE(NamedMutex::LockFileFor("a/b"), NamedMutex::LockFileFor("a_b"));
  NamedMutex a("a/b"), b("a_b");
  EXPECT_TRUE(a.TryAcquire());
  EXPECT_TRUE(b.TryAcquire());
}
