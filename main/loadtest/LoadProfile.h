// The load test a few stored numbers describe: the kind of test (Step, Sweep
// or Custom), its channels and steps, turned into the points of its table.
// The make-run screen builds its default test from the stored settings with
// these rules, as the run configuration's load-testing group does.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "loadtest/Cycletest.h"

namespace talmik7 {
class TMakeRun;
}

namespace talmik7::loadtest {

// What a test's points are generated from (internal units).
struct TLoadProfile {
  double ProfileStart = 0.0;
  double ProfileEnd = 0.0;
  double ProfileMaxY = 0.0;
  double SweepLevel = 10.0;
};

// Rebuilds the points of a Step or Sweep table from the profile; returns
// the index of the last point the preview shows.
int BuildLoadProfile(CycleTable& table, const TLoadProfile& profile);

// The defaults of the load-testing settings.
inline constexpr double kDefaultSpeedStepStart = 58.66666682311111;    // 40 mph in ft/s
inline constexpr double kDefaultSpeedStepSize = 7.333333352888888;     // 5 mph
inline constexpr double kDefaultSpeedTolerance = 4.400000011733333;    // 3 mph
inline constexpr double kDefaultRpmStepStart = 3000.0;
inline constexpr double kDefaultRpmStepSize = 500.0;
inline constexpr double kDefaultRpmTolerance = 250.0;
inline constexpr double kDefaultRpmProfileEnd = 25000.0;
inline constexpr double kDefaultHoldSeconds = 5.0;
inline constexpr double kDefaultSweepStep = 29.333333411555554;        // 20 mph
inline constexpr double kDefaultSweepLevel = 10.0;
// The first target of the default map: 30 mph in ft/s.
inline constexpr double kDefaultMapStart = 44.00000011733333;

// The test the stored load-testing settings describe, on the channels of
// `run`; its map is named `fileName` (the untitled map of the data folder).
std::unique_ptr<CycleTest> MakeDefaultLoadTest(const TMakeRun& run, const std::string& fileName);

}  // namespace talmik7::loadtest
