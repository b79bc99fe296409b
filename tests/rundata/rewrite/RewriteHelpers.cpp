/*
 * Sets and reads file times, and runs a function in a forked child under a folder or file-size
 * restriction. The size limit and the change of user happen in the child, so the test process
 * keeps its own rights. The result returns through a pipe, and the folder's mode is restored after
 * the child ends.
 */
#include "RewriteHelpers.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace talmik7::test {

void SetTimes(const std::string& path, std::timespec access, std::timespec write) {
  const struct timespec t[2] = {access, write};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), t, 0), 0);
}

void GetTimes(const std::string& path, std::timespec& access, std::timespec& write) {
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  access = st.st_atim;
  write = st.st_mtim;
}

int InChild(const std::function<std::uint16_t()>& body, const std::string& folder, bool readOnlyFolder,
            rlim_t maxFileBytes) {
  const bool root = ::geteuid() == 0;
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return -1;
  const mode_t folderMode = st.st_mode & 07777;
  if (readOnlyFolder) {
    // An ordinary user may enter the folder and change its files, not add new ones.
    ::chmod(folder.c_str(), root ? 0755 : 0555);
    if (root)
      for (const auto& e : std::filesystem::directory_iterator(folder)) ::chmod(e.path().c_str(), 0666);
  }
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipeFds[0]);
    ::signal(SIGXFSZ, SIG_IGN);
    if (maxFileBytes != RLIM_INFINITY) {
      // With SIGXFSZ ignored, a write past this limit fails with an error instead of killing the
      // child.
      const struct rlimit limit = {maxFileBytes, maxFileBytes};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
    }
    if (readOnlyFolder && root) {
      // The user id goes last, because without root the groups could no longer be changed.
      if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    }
    const std::uint16_t result = body();
    const bool sent = ::write(pipeFds[1], &result, sizeof result) == sizeof result;
    ::_exit(sent ? 0 : 4);
  }
  ::close(pipeFds[1]);
  std::uint16_t result = 0;
  // If the child dies early, the read meets the closed pipe and the call returns -1.
  const bool got = pid > 0 && ::read(pipeFds[0], &result, sizeof result) == sizeof result;
  ::close(pipeFds[0]);
  int status = 0;
  if (pid > 0) ::waitpid(pid, &status, 0);
  ::chmod(folder.c_str(), folderMode);
  return got && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? result : -1;
}

}  // namespace talmik7::test
