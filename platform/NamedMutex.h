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

  // Takes the mutex without waiting; false when another holder has it, or
  // when the lock folder cannot be used (Error() then says why).
  bool TryAcquire();
  // Why the last TryAcquire could not even try: the lock folder is missing,
  // not private or another user's. Empty when it failed only because another
  // holder has the mutex.
  const std::string& Error() const { return error_; }
  void Release();
  bool Held() const { return fd_ >= 0; }
  const std::string& Name() const { return name_; }

  // The lock file that stands for a name: always one file directly inside
  // LockFolder(), whatever characters the name holds.
  static std::string LockFileFor(const std::string& name);
  // The user's private runtime folder (RuntimeFolder.h).
  static std::string LockFolder();

 private:
  std::string name_;
  std::string error_;
  int fd_ = -1;
};

}  // namespace talmik7::platform
