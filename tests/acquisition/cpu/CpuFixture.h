// A simulated CPU box registered as port com1, and helpers to look at what
// it received.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "SimCpuBox.h"
#include "UserPrompt.h"
#include "dyno/Cpu.h"

namespace talmik7::test {

class CpuBoxTest : public ::testing::Test {
 protected:
  // The letters of every request the box received, in order.
  std::string Letters() const {
    std::string out;
    for (const auto& r : box.Requests()) out += r.Letter();
    return out;
  }
  std::unique_ptr<Cpu> Connect() { return std::make_unique<Cpu>(port); }

  sim::SimCpuBox box;
  std::string port = box.RegisterAsComPort(1);
  platform::ScriptedPrompt prompt;
};

// A link whose port never opened, for the file sections.
inline std::unique_ptr<Cpu> Unconnected() {
  sim::RegisterComPort(9, "/nonexistent/tty-for-tests");
  return std::make_unique<Cpu>("com9");
}

class Stopwatch {
 public:
  long Ms() const {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count());
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace talmik7::test
