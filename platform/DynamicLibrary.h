// Loading our own libraries by file name, with symbol look-up.
#pragma once

#include <string>

namespace talmik7::platform {

class DynamicLibrary {
 public:
  DynamicLibrary() = default;
  ~DynamicLibrary();
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;
  DynamicLibrary(DynamicLibrary&& other) noexcept;
  DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;

  // A bare file name is looked for in the program's folder; a name with a
  // slash is used as it stands. False on failure, with Error() saying why.
  bool Load(const std::string& fileName);
  void Free();
  bool Loaded() const { return handle_ != nullptr; }
  void* Symbol(const std::string& name) const;
  template <class F>
  F Function(const std::string& name) const {
    return reinterpret_cast<F>(Symbol(name));
  }
  const std::string& Error() const { return error_; }
  const std::string& Path() const { return path_; }

  // "Kavrin32" -> "libKavrin32.so".
  static std::string FileNameOf(const std::string& baseName);

 private:
  void* handle_ = nullptr;
  std::string path_;
  std::string error_;
};

}  // namespace talmik7::platform
