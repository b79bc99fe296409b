// The handheld tuner's link against the simulated tuner on a pseudo-terminal
// registered as com4, with a PID list in the user's data folder.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "SimPredator.h"
#include "TempDir.h"

namespace talmik7::test {

class TunerFixture : public ::testing::Test {
 protected:
  static constexpr int kPort = 4;

  TunerFixture() {
    sim.RegisterAsComPort(kPort);
    ::setenv("XDG_DATA_HOME", dir.Path().c_str(), 1);
  }
  ~TunerFixture() override { ::unsetenv("XDG_DATA_HOME"); }

  // The PID list file the link reads, one line each.
  void WritePids(const std::vector<std::string>& lines) {
    std::filesystem::create_directories(dir.Path() + "/talmik7");
    std::ofstream out(dir.Path() + "/talmik7/PredatorPIDs.txt", std::ios::binary);
    for (const std::string& l : lines) out << l << "\r\n";
  }
  // A selected PID of one word, value = raw / 4.
  static std::string WordPid(const std::string& name, std::uint16_t pid, bool selected = true) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", pid);
    return name + "," + hex + ",,,,,,,\"2,W,U\"," + name + ",,,,,,,,,,,0," + (selected ? "1" : "0");
  }
  static bool WaitFor(const std::function<bool()>& done, int ms = 20000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  TempDir dir;
  sim::SimPredator sim;
};

}  // namespace talmik7::test
