#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Clock.h"
#include "Graphinfo.h"
#include "loadtest/LoadCycle.h"

namespace talmik7::loadtest {
namespace {

// A step test on time: 10, 20, 30 % braking, each held 5 s within 1 %.
CycleTest StepTest(platform::Clock& clock) {
  CycleTest test(clock);
  test.Map = std::make_unique<CycleMap>();
  test.Map->Table = std::make_unique<CycleTable>();
  CycleTable& t = *test.Map->Table;
  t.SetMode(kModeStep);
  t.XChannelId = ChannelType::Time;
  t.YChannelId = ChannelId(9);
  t.XStep = 5.0;
  t.YStep = 10.0;
  t.Tolerance = 1.0;
  for (int i = 0; i < 3; ++i) t.SetPoint(i * 5.0, 10.0 + i * 10.0);
  test.Reset();
  return test;
}

// Ticks every 250 ms for `seconds`, the load measured by `measured`.
template <class F>
void TickFor(CycleTest& test, platform::ManualClock& clock, double seconds, F measured) {
  for (int i = 0; i < static_cast<int>(seconds * 4); ++i) {
    clock.Advance(250);
    test.Update(test.ElapsedSeconds(), measured(test.Target));
  }
}

TEST(CycleTestTest, AStepOutOfToleranceStaysAtTheFirstStep) {
  platform::ManualClock clock(1000);
  CycleTest test = StepTest(clock);
  TickFor(test, clock, 30, [](double) { return 0.0; });
  EXPECT_EQ(test.Target, 10.0);
  // Only the first tick counts: a test starts in tolerance.
  EXPECT_EQ(test.HoldMs, 250u);
}

TEST(CycleTestTest, AStepHeldInToleranceMovesOnAfterItsHoldTime) {
  platform::ManualClock clock(0xFFFFF000u);  // the tick count wraps on the way
  CycleTest test = StepTest(clock);
  TickFor(test, clock, 4.75, [](double target) { return target + 1.0; });  // on the band's edge
  EXPECT_EQ(test.Target, 10.0);
  TickFor(test, clock, 0.25, [](double target) { return target - 1.0; });
  EXPECT_EQ(test.Target, 20.0);
  // The load follows the target a tick late: the tick the step moves on
  // ends out of the band, so that tick's time is not counted.
  TickFor(test, clock, 4.75, [](double target) { return target; });
  EXPECT_EQ(test.Target, 20.0);
  TickFor(test, clock, 0.5, [](double target) { return target; });
  EXPECT_EQ(test.Target, 30.0);
  // Out of the band the hold time stops; back in, it goes on.
  TickFor(test, clock, 1, [](double target) { return target; });
  const std::uint32_t held = test.HoldMs;
  TickFor(test, clock, 2, [](double target) { return target + 1.5; });
  EXPECT_EQ(test.HoldMs, held + 250u);
  test.Reset();
  EXPECT_EQ(test.Target, 10.0);
  EXPECT_EQ(test.HoldMs, 0u);
  EXPECT_TRUE(test.InTolerance);
}

TEST(CycleTestTest, ChannelsNotYetReadLeaveTheTargetWhereItIsAndAreNotInTolerance) {
  constexpr double kNoReading = std::numeric_limits<double>::quiet_NaN();
  platform::ManualClock clock;
  // A sweep on speed at 20 % braking from 10 mph on: before the speed's
  // first reading the brake gets the first point's level, never 0.
  CycleTest test(clock);
  test.Map = std::make_unique<CycleMap>();
  test.Map->Table = std::make_unique<CycleTable>();
  CycleTable& t = *test.Map->Table;
  t.XChannelId = ChannelType::Speed;
  t.YChannelId = ChannelId(9);
  t.Tolerance = 1.0;
  for (int i = 0; i < 3; ++i) t.SetPoint(10.0 + i * 10.0, 20.0);
  test.Reset();
  test.Update(kNoReading, 20.0);
  EXPECT_EQ(ClampLoadTarget(test.Target), 20.0);
  EXPECT_TRUE(test.InTolerance);
  test.Update(25.0, kNoReading);
  EXPECT_EQ(test.Target, 20.0);
  EXPECT_FALSE(test.InTolerance) << "a load not yet read is not held";

  // No drag without a speed (the table's lookup would index before its start).
  const double xs[] = {10, 20}, ys[] = {100, 300};
  test.SetDragTable(xs, ys, 2);
  EXPECT_EQ(test.GetDragValue(kNoReading), 0.0);
}

TEST(CycleTestTest, WithoutATableNothingIsInTolerance) {
  platform::ManualClock clock;
  CycleTest test(clock);
  EXPECT_EQ(test.FirstValue(), 0.0);
  test.Update(3.0, 0.0);
  EXPECT_FALSE(test.InTolerance);
  EXPECT_EQ(test.Target, 0.0);
}

TEST(CycleTestTest, TheDragLoadIsAParabolaBelowTheTableAndStepsWithinIt) {
  platform::ManualClock clock;
  CycleTest test(clock);
  const double xs[] = {10, 20, 30}, ys[] = {100, 300, 500};
  test.SetDragTable(xs, ys, 3);
  struct {
    double x, want;
  } cases[] = {{0, 0}, {5, 25}, {10, 100}, {15, 100}, {20, 300}, {29.9, 300}, {30, 500}, {35, 500}};
  for (auto c : cases) EXPECT_DOUBLE_EQ(test.GetDragValue(c.x), c.want) << c.x;

  // A table starting at x 0 would divide by zero below its first point.
  const double fromZero[] = {0, 20};
  test.SetDragTable(fromZero, ys, 2);
  EXPECT_EQ(test.DragCount(), 0);
  EXPECT_EQ(test.GetDragValue(5), 0.0);

  CycleTest copy(test);
  test.SetDragTable(xs, ys, 3);
  EXPECT_EQ(copy.DragCount(), 0);
  copy = test;
  EXPECT_EQ(copy.GetDragValue(5), 25.0);
}

TEST(CycleTestTest, TargetsForTheBrakeAreNumbersWithinItsRange) {
  struct {
    double in, out;
  } cases[] = {{-5, 0},
               {2500, 2000},
               {120.5, 120.5},
               {std::nan(""), 0},
               {std::numeric_limits<double>::infinity(), 2000},
               {-std::numeric_limits<double>::infinity(), 0}};
  for (auto c : cases) EXPECT_EQ(ClampLoadTarget(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace talmik7::loadtest
