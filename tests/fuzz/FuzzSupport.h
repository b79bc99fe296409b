// Small pieces shared by the fuzz targets: a private folder for the files and
// the registry of one fuzzing process, and writing or reading a whole file.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "Registry.h"

namespace talmik7::fuzz {

// A fresh folder for this process (in memory where the machine has one),
// made the home of the registry and the lock files. Called once.
inline const std::string& PrivateFolder() {
  static const std::string folder = [] {
    std::string base = (std::filesystem::exists("/dev/shm") ? std::string("/dev/shm")
                                                            : std::filesystem::temp_directory_path().string()) +
                       "/talmik7-fuzz-XXXXXX";
    if (!::mkdtemp(base.data())) std::abort();
    ::setenv("TALMIK7_REGISTRY_DIR", base.c_str(), 1);
    ::setenv("TALMIK7_LOCK_DIR", base.c_str(), 1);
    talmik7::platform::Registry::ResetCache();
    return base;
  }();
  return folder;
}

inline std::string PathIn(const std::string& name) { return PrivateFolder() + "/" + name; }

inline void WriteBytes(const std::string& path, const void* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) std::abort();
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A cursor over the fuzzer's input.
struct Input {
  const std::uint8_t* p;
  std::size_t left;
  std::uint8_t Byte() {
    if (!left) return 0;
    --left;
    return *p++;
  }
  std::uint16_t U16() { return static_cast<std::uint16_t>(Byte() | Byte() << 8); }
  // The next n bytes, fewer when the input ends.
  std::string_view Take(std::size_t n) {
    if (n > left) n = left;
    std::string_view s(reinterpret_cast<const char*>(p), n);
    p += n;
    left -= n;
    return s;
  }
  std::string_view Rest() { return Take(left); }
};

}  // namespace talmik7::fuzz
