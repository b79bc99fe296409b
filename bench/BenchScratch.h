// A private folder for a benchmark's settings, data and program path (the
// benchmarks that start the whole program).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "ProgramFolder.h"
#include "Registry.h"

namespace talmik7::bench {

// The build's hardware library: the scratch folder's program path holds
// none, so the make-run screen is bound to this one.
inline std::string BuildsHardwareLibrary() { return std::string(TALMIK7_BIN_DIR) + "/libKavrin32.so"; }

// A private folder for settings, data and the program path, removed at the
// end. With kInstalled also a private home, and the program's sample runs and
// templates beside the program, as an installed program has them.
class Scratch {
 public:
  enum Kind { kBare, kInstalled };
  explicit Scratch(Kind kind = kBare) {
    dir = std::filesystem::temp_directory_path().string() + "/talmik7-bench-XXXXXX";
    if (!::mkdtemp(dir.data())) std::abort();
    ::setenv("TALMIK7_REGISTRY_DIR", (dir + "/registry").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    std::filesystem::create_directories(dir + "/bin");
    std::filesystem::create_directories(dir + "/data/talmik7");
    if (kind == kInstalled) {
      ::setenv("HOME", (dir + "/home").c_str(), 1);
      std::filesystem::create_directories(dir + "/home");
      const std::string shipped = TALMIK7_BIN_DIR;
      for (const char* folder : {"Samples", "Templates"})
        std::filesystem::copy(shipped + "/" + folder, dir + "/bin/" + folder, std::filesystem::copy_options::recursive);
    }
    platform::Registry::ResetCache();
    platform::SetProgramPathOverride(dir + "/bin/Talmik7");
  }
  ~Scratch() {
    platform::SetProgramPathOverride("");
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  std::string dir;
};

}  // namespace talmik7::bench
