// The load test while it runs: a copy of the test's map, the hold timer of
// tests on time, the target of the last tick and the wind-drag table.
//
// The hold timer adds the time since the previous tick only when that tick
// ended with the measured value inside the tolerance band, so each step of a
// test on time is held for its full time at the right load.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Clock.h"
#include "loadtest/Cyclemapclasses.h"

namespace talmik7::loadtest {

class CycleTest {
 public:
  explicit CycleTest(platform::Clock& clock = platform::CurrentClock());
  CycleTest(const CycleTest& other);
  CycleTest& operator=(const CycleTest& other);

  void Assign(const CycleTest& other);
  // In tolerance, target at the first point, hold timer 0 from now.
  void Reset();
  // The first point's value; 0.0 without map, table or points.
  double FirstValue() const;
  // Adds the time since the last call when in tolerance; the hold time in seconds.
  double ElapsedSeconds();
  // Looks the target up at x and tests the measured value against it. Until
  // x has a reading the target stays where it was (after Reset, the first
  // point's value).
  int Update(double x, double measured);
  // Target - Tolerance <= measured <= Target + Tolerance (false without a
  // table, and false while the measured channel has no reading).
  bool CheckTolerance(double measured);
  // Copies count pairs (x ascending); none with count 0 or an array missing.
  // A table whose first x is not above 0 is refused (left empty): the load
  // below its first point is a parabola through the origin and that point.
  void SetDragTable(const double* xs, const double* ys, std::uint16_t count);
  void ClearDragTable() {
    dragX_.clear();
    dragY_.clear();
  }
  std::uint16_t DragCount() const { return static_cast<std::uint16_t>(dragX_.size()); }
  // The wind-drag load at x; 0.0 without a table or while x has no reading.
  double GetDragValue(double x) const;

  std::unique_ptr<CycleMap> Map;
  bool SimulateWeight = false;
  bool FirstTick = false;
  bool InTolerance = true;
  double Target = 0.0;
  std::uint32_t LastTick = 0;
  std::uint32_t HoldMs = 0;
  // Time since the load was last within tolerance, while the hold timer runs
  // (the hold time does not move on meanwhile).
  std::uint32_t StalledMs = 0;

 private:
  platform::Clock* clock_;
  std::vector<double> dragX_;
  std::vector<double> dragY_;
};

// The lowest and highest target a load test sends to the brake.
inline constexpr double kMinLoadTarget = 0.0;
inline constexpr double kMaxLoadTarget = 2000.0;
// A target as the brake may take it: inside the range above; 0 when not a number.
double ClampLoadTarget(double t);

}  // namespace talmik7::loadtest
