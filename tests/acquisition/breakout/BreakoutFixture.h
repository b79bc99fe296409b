// The breakout board's link, system and form against the simulated board.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "SimBreakoutBoard.h"
#include "acquisition/hid/HidFixture.h"

namespace talmik7::test {

class BreakoutFixture : public HidFixture {
 protected:
  sim::SimBreakoutBoard& AddBoard(std::uint16_t productId = sim::SimBreakoutBoard::kProductId,
                                  const std::string& path = "/dev/sim-breakout") {
    auto board = std::make_shared<sim::SimBreakoutBoard>(path, productId);
    backend.Add(board);
    boards.push_back(board);
    return *board;
  }

  std::vector<std::shared_ptr<sim::SimBreakoutBoard>> boards;
};

}  // namespace talmik7::test
