// The load test a few stored numbers describe: the kind of test (Step, Sweep
// or Custom), its channels and steps, turned into the points of its table.
// The make-run screen builds its default test from the stored settings with
// these rules, as the run configuration's load-testing group does.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "UnitRecords.h"
#include "loadtest/LoadCycle.h"
#include "loadtest/LoadTestStore.h"

namespace talmik7 {
class TMakeRun;
}

namespace talmik7::loadtest {

// Wind drag: the air density when the weather is not measured (slug/ft³).
inline constexpr double kStandardAirDensity = 0.00233107487350756;
inline constexpr double kDefaultFrontalArea = 6.0;  // ft²
inline constexpr double kDefaultDragCoef = 0.5;
inline constexpr double kDefaultDragWeight = 15.540498539193138;  // slugs: 500 lb
inline constexpr double kDefaultDragMaxY = 2000.0;                // ft·lb, the preview's ceiling

// What a test's points are generated from (internal units).
struct TLoadProfile {
  double ProfileStart = 0.0;
  double ProfileEnd = 0.0;
  double ProfileMaxY = 0.0;
  double SweepLevel = 10.0;
  // Wind drag.
  double FrontalArea = kDefaultFrontalArea;
  double DragCoef = kDefaultDragCoef;
  double DrumRadius = 1.0;  // ft
  double AirDensity = kStandardAirDensity;
  // Custom: the points typed in the editor, internal units, in row order.
  std::vector<std::pair<double, double>> CustomPoints;
};

// Rebuilds the points of the table from the profile by the table's kind;
// returns the index of the last point the preview shows. A Custom table
// raises ProfileMaxY to its highest target (from 0).
int BuildLoadProfile(CycleTable& table, TLoadProfile& profile);

// The density of the air the run's live pressure (channel 6, inHg) and air
// temperature (channel 8, °C) give; the standard density without them.
double AirDensity(const TMakeRun* run);

// The defaults of the load-testing settings.
inline constexpr double kDefaultSpeedStepStart = 58.66666682311111;  // 40 mph in ft/s
inline constexpr double kDefaultSpeedStepSize = 7.333333352888888;   // 5 mph
inline constexpr double kDefaultSpeedTolerance = 4.400000011733333;  // 3 mph
inline constexpr double kDefaultRpmStepStart = 3000.0;
inline constexpr double kDefaultRpmStepSize = 500.0;
inline constexpr double kDefaultRpmTolerance = 250.0;
inline constexpr double kDefaultRpmProfileEnd = 25000.0;
inline constexpr double kDefaultHoldSeconds = 5.0;
inline constexpr double kDefaultSweepStep = 29.333333411555554;  // 20 mph
inline constexpr double kDefaultSweepLevel = 10.0;
// The first target of the default map: 30 mph in ft/s.
inline constexpr double kDefaultMapStart = 44.00000011733333;

// The map a test starts from when it has none: a step test on drum speed
// from 30 mph in 5 mph steps held 5 s each, named `fileName`.
std::unique_ptr<CycleMap> MakeDefaultMap(const std::string& fileName);
// The file name of that map, in the data or program folder.
inline constexpr const char* kUntitledMapName = "Untitled.cyc";

// The test the stored load-testing settings describe, on the channels of
// `run`; its map is named `fileName` (the untitled map of the data folder).
std::unique_ptr<CycleTest> MakeDefaultLoadTest(const TMakeRun& run, const std::string& fileName,
                                               const TLoadTestStored& stored);

}  // namespace talmik7::loadtest
