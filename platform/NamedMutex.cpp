#include "NamedMutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "RuntimeFolder.h"

namespace talmik7::platform {

namespace {
// Longest name kept readable; longer names are cut and tagged with a hash.
constexpr std::size_t kMaxNameChars = 120;

std::uint64_t Fnv1a(const std::string& s) {
  std::uint64_t h = 1469598103934665603ULL;
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ULL;
  }
  return h;
}
}  // namespace

NamedMutex::NamedMutex(std::string name) : name_(std::move(name)) {}

NamedMutex::~NamedMutex() { Release(); }

std::string NamedMutex::LockFolder() { return RuntimeFolderPath(); }

std::string NamedMutex::LockFileFor(const std::string& name) {
  // Only letters, digits, '-', '_' and '.' survive; a name taken from a
  // device path can never reach outside the lock folder.
  std::string safe;
  for (unsigned char c : name) {
    bool keep =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
    safe += keep ? static_cast<char>(c) : '_';
  }
  bool cut = safe.size() > kMaxNameChars;
  if (cut) safe.resize(kMaxNameChars);
  // The hash keeps names that differ only in replaced characters apart.
  char tag[24];
  std::snprintf(tag, sizeof tag, "-%016llx", static_cast<unsigned long long>(Fnv1a(name)));
  return LockFolder() + "/mutex-" + safe + tag + ".lock";
}

bool NamedMutex::TryAcquire() {
  if (fd_ >= 0) return true;
  error_.clear();
  const RuntimeFolderCheck folder = PrepareRuntimeFolder();
  if (!folder.ok) {
    error_ = folder.error;
    return false;
  }
  const std::string file = LockFileFor(name_);
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    error_ = "The lock file " + file + " cannot be opened: " + std::strerror(errno);
    return false;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

void NamedMutex::Release() {
  if (fd_ < 0) return;
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
}

}  // namespace talmik7::platform
