/*
 * Turns a deliverable's path into version text by loading the file, calling its exported version
 * function and formatting the record that returns. The running program is recognised first and
 * queried through its own handle instead. Failures along the way yield an empty string.
 */
#include "Versioninfo.h"

#include <dlfcn.h>

#include <filesystem>

#include "ProgramFolder.h"

namespace talmik7 {

std::string VersionText(const TVersionRecord& record) {
  std::string text =
      std::to_string(record.major) + "." + std::to_string(record.minor) + "." + std::to_string(record.release);
  if (record.build != 0) text += " (TEST BUILD " + std::to_string(record.build) + ")";
  return text;
}

namespace {

// Canonical paths resolve symbolic links and relative parts, so different spellings of one file
// match; a path that does not exist counts as no match.
bool IsRunningProgram(const std::filesystem::path& path) {
  std::error_code ec;
  const auto self = std::filesystem::canonical("/proc/self/exe", ec);
  if (ec) return false;
  const auto other = std::filesystem::canonical(path, ec);
  return !ec && other == self;
}

std::string TextFromHandle(void* handle) {
  auto fn = reinterpret_cast<TVersionExport>(dlsym(handle, kVersionExport));
  const TVersionRecord* record = fn != nullptr ? fn() : nullptr;
  return record != nullptr ? VersionText(*record) : std::string();
}

}  // namespace

std::string VersionTextOfFile(const char* path) {
  if (path == nullptr || *path == '\0') return {};
  std::filesystem::path file(path);
  if (!file.has_parent_path()) file = std::filesystem::path(platform::LibraryFolder()) / file;

  // An executable cannot be loaded as a library; the running program answers
  // for itself through its own symbol table.
  if (IsRunningProgram(file)) {
    void* self = dlopen(nullptr, RTLD_LAZY);
    std::string text = self != nullptr ? TextFromHandle(self) : std::string();
    if (self != nullptr) dlclose(self);
    return text;
  }
  void* handle = dlopen(file.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (handle == nullptr) return {};
  // The text must be built before dlclose, since the record lives in the library's memory and may
  // be unmapped with it.
  std::string text = TextFromHandle(handle);
  dlclose(handle);
  return text;
}

}  // namespace talmik7
