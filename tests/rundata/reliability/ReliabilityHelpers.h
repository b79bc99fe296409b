// Shared pieces of the reliability suites: loading a file, and every value
// the data pass gave a run, as bytes, to compare two loads exactly.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Solmet32.h"

namespace talmik7::test {

struct Loaded {
  std::uint16_t result = 0;
  std::unique_ptr<TRunData> run;
};

// LoadFileData without a unit table.
Loaded LoadRun(const std::string& path);

// The blocks (drums, RPM, sensors, floats, with every array), the time base
// and the channel ids of a loaded run; the reaction times are left out.
std::vector<std::uint8_t> RunDataBytes(const TRunData& run);

}  // namespace talmik7::test
