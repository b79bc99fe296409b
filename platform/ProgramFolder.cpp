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

void SetProgramPathOverride(const std::string& path) {
  std::lock_guard g(ProcessHooks().lock);
  ProcessHooks().programPath = path;
}

}  // namespace talmik7::platform
