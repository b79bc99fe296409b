// An exclusive, named, cross-process lock (single instance, hardware access,
// one per open USB device). Held through flock on a lock file in the user's
// runtime folder, so the system frees it when the holding process dies.
#pragma once

#include <string>

namespace talmik7::platform {

class NamedMutex {
 public:
  explicit NamedMutex(std::string name);
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // Takes the mutex without waiting; false when another holder has it.
  bool TryAcquire();
  void Release();
  bool Held() const { return fd_ >= 0; }
  const std::string& Name() const { return name_; }

  // The lock file that stands for a name: always one file directly inside
  // LockFolder(), whatever characters the name holds.
  static std::string LockFileFor(const std::string& name);
  // $TALMIK7_LOCK_DIR, else $XDG_RUNTIME_DIR/talmik7, else /tmp/talmik7-<uid>.
  static std::string LockFolder();

 private:
  std::string name_;
  int fd_ = -1;
};

}  // namespace talmik7::platform
