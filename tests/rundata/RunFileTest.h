// Base of the suites that load and rewrite run files written into the test
// folder: writing the bytes, loading them with the library's exports, and
// listing what the folder holds.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Solmet32.h"
#include "rundata/SolmetTest.h"

namespace talmik7::test {

class RunFileTest : public SolmetTest {
 protected:
  std::string Write(const std::vector<std::uint8_t>& bytes, const std::string& name = "run.drf") {
    return SolmetTest::Write(bytes, name);
  }

  // LoadFileInfo and LoadFileData of a file; the result code goes to `result`.
  static std::unique_ptr<TRunData> InfoOf(const std::string& path, std::uint16_t& result) {
    auto run = std::make_unique<TRunData>();
    result = LoadFileInfo(path.c_str(), run.get());
    return run;
  }
  static std::unique_ptr<TRunData> DataOf(const std::string& path, std::uint16_t& result, TUnitList* units = nullptr) {
    auto run = std::make_unique<TRunData>();
    result = LoadFileData(path.c_str(), run.get(), units);
    return run;
  }

  // The same for bytes written as the test folder's run file.
  std::unique_ptr<TRunData> Info(const std::vector<std::uint8_t>& bytes, std::uint16_t* result) {
    return InfoOf(Write(bytes), *result);
  }
  std::unique_ptr<TRunData> Load(const std::vector<std::uint8_t>& bytes, std::uint16_t* result,
                                 TUnitList* units = nullptr) {
    return DataOf(Write(bytes), *result, units);
  }

  // The same for a file, expecting `expected`.
  static std::unique_ptr<TRunData> Info(const std::string& path, std::uint16_t expected = 0) {
    std::uint16_t result = 0;
    auto run = InfoOf(path, result);
    EXPECT_EQ(result, expected) << path;
    return run;
  }
  static std::unique_ptr<TRunData> Load(const std::string& path, std::uint16_t expected = 0) {
    std::uint16_t result = 0;
    auto run = DataOf(path, result);
    EXPECT_EQ(result, expected) << path;
    return run;
  }

  // The names in the test folder, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

}  // namespace talmik7::test
