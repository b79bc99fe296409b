#include "RuntimeFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "Paths.h"

namespace talmik7::platform {

namespace {

// Only the owner may enter, list or change the folder.
constexpr mode_t kPrivateMode = 0700;

std::string Refused(const std::string& path, const std::string& why) {
  return "The folder " + path + " that keeps the program's lock files " + why +
         ". Another user could then keep the program from starting or read what it is asked to open. "
         "Remove the folder or start the program in a session with its own runtime folder (XDG_RUNTIME_DIR).";
}

// The folder under the shared temporary folder.
std::string SharedTempFolder() {
  const char* t = std::getenv("TMPDIR");
  return std::string(t && *t == '/' ? t : "/tmp") + "/talmik7-" + std::to_string(::getuid());
}

// Whether `path` is missing or a real folder of this user's.
bool FreeOrOurs(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// A folder under the user's home, per machine (a home may be shared).
std::string HomeFolder() {
  const std::string home = UserHomeFolder();
  if (home.empty()) return {};
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0 || !*host) std::strcpy(host, "localhost");
  return home + "/.cache/talmik7/runtime-" + host;
}

RuntimeFolderCheck Prepare(const std::string& path);

}  // namespace

std::string RuntimeFolderPath() {
  if (const char* d = std::getenv("TALMIK7_LOCK_DIR"); d && *d) return d;
  if (const char* r = std::getenv("XDG_RUNTIME_DIR"); r && *r) return std::string(r) + "/talmik7";
  // Someone else's folder (or a link, or a file) under the shared name
  // cannot be ours; the user's own one under the home is taken instead.
  const std::string shared = SharedTempFolder();
  if (FreeOrOurs(shared)) return shared;
  const std::string home = HomeFolder();
  return home.empty() ? shared : home;
}

RuntimeFolderCheck PrepareRuntimeFolder() {
  RuntimeFolderCheck check = Prepare(RuntimeFolderPath());
  // Taken under the shared name since the path was chosen: the next choice
  // passes it over.
  if (!check.ok && check.path == SharedTempFolder() && !FreeOrOurs(check.path)) {
    const std::string home = HomeFolder();
    if (!home.empty()) check = Prepare(home);
  }
  return check;
}

namespace {

RuntimeFolderCheck Prepare(const std::string& folder) {
  RuntimeFolderCheck check;
  check.path = folder;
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
    check.error =
        Refused(path, errno == ELOOP || errno == ENOTDIR ? "is not a folder (a link or a file)"
                                                         : std::string("cannot be opened: ") + std::strerror(errno));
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

}  // namespace

}  // namespace talmik7::platform
