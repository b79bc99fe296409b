// A display of the test's own (Xvfb), named by DISPLAY while it lives, with
// a window manager on it when asked (openbox: it frames its windows and
// keeps the client list).
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

extern char** environ;

namespace talmik7::test {

class OwnDisplay {
 public:
  // `size` as Xvfb takes it: width x height x depth.
  explicit OwnDisplay(const char* size = "640x480x24") {
    int fds[2];
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The display number comes back on descriptor 9 of the server, far
    // above the pipe's own two.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 9);
    std::string sizeArg = size;
    char xvfb[] = "Xvfb", displayFd[] = "-displayfd", nine[] = "9", noTcp[] = "-nolisten", tcp[] = "tcp",
         screen[] = "-screen", zero[] = "0";
    char* argv[] = {xvfb, displayFd, nine, noTcp, tcp, screen, zero, sizeArg.data(), nullptr};
    const bool started = posix_spawnp(&server_, "Xvfb", &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (!started) {
      server_ = -1;
      ::close(fds[0]);
      return;
    }
    std::string number;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) return;
    if (const char* old = std::getenv("DISPLAY")) saved_ = old, hadDisplay_ = true;
    name_ = ":" + number;
    ::setenv("DISPLAY", name_.c_str(), 1);
  }
  ~OwnDisplay() {
    StopWindowManager();
    if (server_ > 0) {
      ::kill(server_, SIGTERM);
      ::waitpid(server_, nullptr, 0);
    }
    if (hadDisplay_)
      ::setenv("DISPLAY", saved_.c_str(), 1);
    else
      ::unsetenv("DISPLAY");
  }
  OwnDisplay(const OwnDisplay&) = delete;
  OwnDisplay& operator=(const OwnDisplay&) = delete;

  bool Up() const { return !name_.empty(); }
  const std::string& Name() const { return name_; }
  // A window manager that keeps the client list (openbox); false when there is none.
  bool StartWindowManager() {
    char openbox[] = "openbox", smDisable[] = "--sm-disable";
    char* argv[] = {openbox, smDisable, nullptr};
    return posix_spawnp(&wm_, "openbox", nullptr, nullptr, argv, environ) == 0;
  }
  void StopWindowManager() {
    if (wm_ <= 0) return;
    ::kill(wm_, SIGTERM);
    ::waitpid(wm_, nullptr, 0);
    wm_ = -1;
  }

 private:
  pid_t server_ = -1, wm_ = -1;
  std::string name_, saved_;
  bool hadDisplay_ = false;
};

}  // namespace talmik7::test
