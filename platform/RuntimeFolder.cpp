#include "RuntimeFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace talmik7::platform {

namespace {

// Only the owner may enter, list or change the folder.
constexpr mode_t kPrivateMode = 0700;

std::string Refused(const std::string& path, const std::string& why) {
  return "The folder " + path + " that keeps the program's lock files " + why +
         ". Another user could then keep the program from starting or read what it is asked to open. "
         "Remove the folder or start the program in a session with its own runtime folder (XDG_RUNTIME_DIR).";
}

}  // namespace

std::string RuntimeFolderPath() {
  if (const char* d = std::getenv("TALMIK7_LOCK_DIR"); d && *d) return d;
  if (const char* r = std::getenv("XDG_RUNTIME_DIR"); r && *r) return std::string(r) + "/talmik7";
  return "/tmp/talmik7-" + std::to_string(::getuid());
}

RuntimeFolderCheck PrepareRuntimeFolder() {
  RuntimeFolderCheck check;
  check.path = RuntimeFolderPath();
  const std::string& path = check.path;
  std::error_code ec;
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  if (::mkdir(path.c_str(), kPrivateMode) != 0 && errno != EEXIST) {
    check.error = Refused(path, std::string("cannot be made: ") + std::strerror(errno));
    return check;
  }
  // Opened without following a link, so the checks and the mode change
  // below concern the folder itself and nothing it could be swapped for.
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    check.error = Refused(path, errno == ELOOP || errno == ENOTDIR ? "is not a folder (a link or a file)"
                                                                    : std::string("cannot be opened: ") +
                                                                          std::strerror(errno));
    return check;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    check.error = Refused(path, std::string("cannot be examined: ") + std::strerror(errno));
  } else if (st.st_uid != ::geteuid()) {
    check.error = Refused(path, "belongs to another user (user id " + std::to_string(st.st_uid) + ")");
  } else if ((st.st_mode & 077) != 0 && ::fchmod(fd, kPrivateMode) != 0) {
    check.error = Refused(path, std::string("cannot be made private: ") + std::strerror(errno));
  } else {
    check.ok = true;
  }
  ::close(fd);
  return check;
}

}  // namespace talmik7::platform
