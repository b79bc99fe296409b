// Base of the run-data suites: the library's options at their defaults,
// the library set up around each test, and a folder for its files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Solmet32.h"
#include "TempDir.h"
#include "rundata/SolmetOptions.h"

namespace talmik7::test {

class SolmetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SolmetOptions() = TSolmetOptions{};
    InitSolmet32();
  }
  void TearDown() override {
    FreeSolmet32();
    SolmetOptions() = TSolmetOptions{};
  }

  std::string Write(const std::vector<std::uint8_t>& bytes, const std::string& name) {
    WriteFile(dir.File(name), bytes);
    return dir.File(name);
  }

  TempDir dir;
};

}  // namespace talmik7::test
