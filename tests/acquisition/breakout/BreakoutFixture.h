// The breakout board's link, system and form against the simulated board.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "SimBreakoutBoard.h"
#include "SimHid.h"

namespace talmik7::test {

class BreakoutFixture : public ::testing::Test {
 protected:
  BreakoutFixture() : scope(backend) {}

  sim::SimBreakoutBoard& AddBoard(std::uint16_t productId = sim::SimBreakoutBoard::kProductId,
                                  const std::string& path = "/dev/sim-breakout") {
    auto board = std::make_shared<sim::SimBreakoutBoard>(path, productId);
    backend.Add(board);
    boards.push_back(board);
    return *board;
  }

  // Waits (bounded) until the condition holds.
  static bool WaitFor(const std::function<bool()>& condition) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  sim::SimHidBackend backend;
  sim::HidBackendScope scope;
  std::vector<std::shared_ptr<sim::SimBreakoutBoard>> boards;
};

}  // namespace talmik7::test
