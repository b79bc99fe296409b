/*
 * Follows a load test as it runs: it takes the target from the map's table, checks the measured
 * value against the tolerance and counts the time spent inside it. Update sets the verdict that
 * the next ElapsedSeconds call uses to credit the time since the last tick. A separate drag table
 * gives a value for an x.
 */
#include "loadtest/LoadCycle.h"

#include <algorithm>
#include <cmath>

#include "Hwchannel.h"

namespace talmik7::loadtest {

CycleTest::CycleTest(platform::Clock& clock) : LastTick(clock.TickCount()), clock_(&clock) {}

CycleTest::CycleTest(const CycleTest& other) : clock_(other.clock_) { Assign(other); }

CycleTest& CycleTest::operator=(const CycleTest& other) {
  if (this != &other) {
    clock_ = other.clock_;
    Assign(other);
  }
  return *this;
}

void CycleTest::Assign(const CycleTest& other) {
  if (this == &other) return;
  // From a null map this makes an empty one, so the copy has a map even when the source has none.
  Map = std::make_unique<CycleMap>(other.Map.get());
  SimulateWeight = other.SimulateWeight;
  FirstTick = other.FirstTick;
  InTolerance = other.InTolerance;
  LastTick = other.LastTick;
  HoldMs = other.HoldMs;
  StalledMs = other.StalledMs;
  dragX_ = other.dragX_;
  dragY_ = other.dragY_;
}

void CycleTest::Reset() {
  InTolerance = true;
  Target = FirstValue();
  LastTick = clock_->TickCount();
  HoldMs = 0;
  StalledMs = 0;
}

double CycleTest::FirstValue() const {
  if (!Map || !Map->Table || Map->Table->Count() == 0) return 0.0;
  return Map->Table->Point(0).GetValue();
}

double CycleTest::ElapsedSeconds() {
  const std::uint32_t now = clock_->TickCount();
  // Unsigned: a wrapped tick count still counts right.
  if (InTolerance) {
    // With 32-bit ticks, going from 0xFFFFFFF0 to 0x10 adds 32 ms.
    HoldMs += now - LastTick;
    StalledMs = 0;
  } else {
    StalledMs += now - LastTick;
  }
  LastTick = now;
  return HoldMs * 0.001;
}

int CycleTest::Update(double x, double measured) {
  // Without a reading for x the previous target stays in force, and the tolerance check below uses
  // it.
  if (THWChannel::HasReading(x)) Target = Map && Map->Table ? Map->Table->GetValue(x) : 0.0;
  CheckTolerance(measured);
  return 0;
}

bool CycleTest::CheckTolerance(double measured) {
  InTolerance = THWChannel::HasReading(measured) && Map && Map->Table && Target - Map->Table->Tolerance <= measured &&
                measured <= Target + Map->Table->Tolerance;
  return InTolerance;
}

void CycleTest::SetDragTable(const double* xs, const double* ys, std::uint16_t count) {
  ClearDragTable();
  // A first x of 0 or less is refused because GetDragValue divides by its square.
  if (count == 0 || !xs || !ys || !(xs[0] > 0.0)) return;
  dragX_.assign(xs, xs + count);
  dragY_.assign(ys, ys + count);
}

double CycleTest::GetDragValue(double x) const {
  if (dragX_.empty() || !THWChannel::HasReading(x)) return 0.0;
  // Below the table the value follows a parabola through the origin: with a first point of (10,
  // 4), x = 5 gives 1.
  if (x < dragX_.front()) return dragY_.front() / (dragX_.front() * dragX_.front()) * x * x;
  if (x > dragX_.back()) return dragY_.back();
  const auto it = std::upper_bound(dragX_.begin(), dragX_.end(), x);
  // The entry at or just below x is held, without interpolation.
  return dragY_[static_cast<std::size_t>(it - dragX_.begin()) - 1];
}

double ClampLoadTarget(double t) {
  // std::clamp would return NaN unchanged, since its comparisons are all false.
  if (std::isnan(t)) return kMinLoadTarget;
  return std::clamp(t, kMinLoadTarget, kMaxLoadTarget);
}

}  // namespace talmik7::loadtest
