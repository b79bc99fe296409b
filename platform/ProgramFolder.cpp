#include "ProgramFolder.h"

#include <filesystem>
#include <mutex>

#include "ProcessHooks.h"

namespace talmik7::platform {

namespace {
std::string ProgramPath() {
  {
    std::lock_guard g(ProcessHooks().lock);
    if (!ProcessHooks().programPath.empty()) return ProcessHooks().programPath;
  }
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string("./Talmik7") : p.string();
}
}  // namespace

std::string ProgramFolder() { return std::filesystem::path(ProgramPath()).parent_path().string(); }

std::string ProgramName() { return std::filesystem::path(ProgramPath()).stem().string(); }

std::string ProgramFile(const std::string& name) { return ProgramFolder() + "/" + name; }

namespace {
// `relative` to the program's folder when that folder exists (the installed
// layout), else the program's folder itself (the build tree). The relative
// folders come from the install rules (cmake/Install.cmake), so the two agree.
std::string InstalledOrProgramFolder(const char* relative) {
  const std::filesystem::path program = ProgramFolder();
  const std::filesystem::path installed = (program / relative).lexically_normal();
  std::error_code ec;
  if (program.filename() == "bin" && std::filesystem::is_directory(installed, ec)) {
    std::string text = installed.string();
    if (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
  }
  return program.string();
}
}  // namespace

std::string LibraryFolder() { return InstalledOrProgramFolder(TALMIK7_LIBRARY_DIR_FROM_PROGRAM); }

std::string LibraryFile(const std::string& name) { return LibraryFolder() + "/" + name; }

std::string ShippedDataFolder() { return InstalledOrProgramFolder(TALMIK7_DATA_DIR_FROM_PROGRAM); }

std::string ShippedFile(const std::string& name) { return ShippedDataFolder() + "/" + name; }

void SetProgramPathOverride(const std::string& path) {
  std::lock_guard g(ProcessHooks().lock);
  ProcessHooks().programPath = path;
}

}  // namespace talmik7::platform
