// The torque converter system against the simulated converter, with a CPU
// box object (no box behind it) whose run file the system writes into.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "SimTorqueConverter.h"
#include "TempDir.h"
#include "dyno/Cpu.h"
#include "ftadc/FTAcqSysType.h"

namespace talmik7::test {

class FTFixture : public ::testing::Test {
 protected:
  FTFixture() : port(conv.RegisterAsComPort(7)), cpu(dir.File("no-such-port")) {}

  // Waits (bounded) until the system's port has `n` bytes waiting.
  static bool WaitWaiting(FTAcqSysType& ft, int n) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (ft.Port()->BytesWaiting() != n) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  // Sends characters and updates once they all wait on the port.
  void SendAndUpdate(FTAcqSysType& ft, const std::string& chars) {
    const int before = ft.Port()->BytesWaiting();
    conv.SendRaw(chars);
    ASSERT_TRUE(conv.WaitSent());
    ASSERT_TRUE(WaitWaiting(ft, before + static_cast<int>(chars.size())));
    EXPECT_EQ(ft.Update(), 0);
  }
  static std::vector<float> Values(const FTAcqSysType& ft) {
    std::vector<float> v;
    for (const FTSample& s : ft.Samples()) v.push_back(s.value);
    return v;
  }

  // A run file with an empty head (no information block); Written gives
  // what came after it.
  void OpenRunFile() {
    cpu.RunFile().Begin(dir.File("run.drf"), nullptr, 0);
    head = cpu.RunFile().Position();
  }
  std::vector<std::uint8_t> Written() {
    const auto& bytes = cpu.RunFile().Bytes();
    return std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(head), bytes.end());
  }
  std::size_t head = 0;

  sim::SimTorqueConverter conv;
  std::string port;
  TempDir dir;
  Cpu cpu;
};

}  // namespace talmik7::test
