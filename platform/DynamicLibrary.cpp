/*
 * Owns one dlopen handle per object: a move hands it over, and destruction, assignment or a new
 * load closes the old one first. A null handle means nothing is loaded.
 */
#include "DynamicLibrary.h"

#include <dlfcn.h>

#include "ProgramFolder.h"

namespace talmik7::platform {

DynamicLibrary::~DynamicLibrary() { Free(); }

DynamicLibrary::DynamicLibrary(DynamicLibrary&& o) noexcept
    : handle_(o.handle_), path_(std::move(o.path_)), error_(std::move(o.error_)) {
  o.handle_ = nullptr;
}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& o) noexcept {
  if (this != &o) {
    Free();
    handle_ = o.handle_;
    path_ = std::move(o.path_);
    error_ = std::move(o.error_);
    o.handle_ = nullptr;
  }
  return *this;
}

std::string DynamicLibrary::FileNameOf(const std::string& baseName) { return "lib" + baseName + ".so"; }

bool DynamicLibrary::Load(const std::string& fileName) {
  Free();
  // A bare "libx.so" goes through LibraryFile; a name with a slash, even "./libx.so", is used as
  // given.
  path_ = fileName.find('/') == std::string::npos ? LibraryFile(fileName) : fileName;
  // RTLD_NOW makes unresolved functions fail here rather than at their first call.
  handle_ = ::dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* e = ::dlerror();
    error_ = e ? e : "cannot load " + path_;
    return false;
  }
  error_.clear();
  return true;
}

void DynamicLibrary::Free() {
  if (handle_) ::dlclose(handle_);
  handle_ = nullptr;
}

void* DynamicLibrary::Symbol(const std::string& name) const {
  if (!handle_) return nullptr;
  return ::dlsym(handle_, name.c_str());
}

}  // namespace talmik7::platform
