// The points a load test's few numbers give, the air density of the wind
// drag, and the weight table taken from a baseline run and the drum record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "CryptData.h"
#include "Graphinfo.h"
#include "Resource.h"
#include "RunFileBuilder.h"
#include "Solmet32.h"
#include "TempDir.h"
#include "loadtest/LoadCycle.h"
#include "loadtest/LoadProfile.h"
#include "loadtest/WeightTable.h"

namespace talmik7::loadtest {
namespace {

CycleTable Table(std::int32_t kind, double xStep, double yStep) {
  CycleTable t;
  t.TestKind = kind;
  t.SetMode(kind == kStepTest ? kModeStep : kind == kWindDragTest ? kModeFree3 : kModeLinear);
  t.XStep = xStep;
  t.YStep = yStep;
  return t;
}

TEST(LoadProfile, StepAndSweepTablesFromTheirNumbers) {
  struct Case {
    const char* what;
    std::int32_t kind;
    double xStep, yStep, start, end, maxY;
    int count, last;
    double lastTarget;
  } const cases[] = {
      // Drum speed from 40 mph in 5 mph steps to a dyno top speed of 220 ft/s.
      {"speed steps", kStepTest, 5.0, kDefaultSpeedStepSize, kDefaultSpeedStepStart, 220.0, 264.0, 22, 21,
       212.66666701066665},
      // Engine speed 3000 to 25000 RPM in 500 RPM steps, shown up to a redline of 9000.
      {"rpm steps", kStepTest, 5.0, 500.0, 3000.0, 25000.0, 9000.0, 45, 12, 25000.0},
      {"step size 0", kStepTest, 5.0, 0.0, 3000.0, 25000.0, 9000.0, 10, 10, 3000.0},
      {"hold 0", kStepTest, 0.0, 500.0, 3000.0, 25000.0, 9000.0, 1, 1, 3000.0},
      {"sweep capped", kSweepTest, 0.01, 0.0, 0.0, 220.0, 100.0, 1000, 1000, 10.0},
      {"sweep end below start", kSweepTest, 29.3, 0.0, 100.0, 50.0, 100.0, 0, 0, 0.0},
  };
  for (const Case& c : cases) {
    CycleTable t = Table(c.kind, c.xStep, c.yStep);
    TLoadProfile p;
    p.ProfileStart = c.start;
    p.ProfileEnd = c.end;
    p.ProfileMaxY = c.maxY;
    EXPECT_EQ(BuildLoadProfile(t, p), c.last) << c.what;
    ASSERT_EQ(t.Count(), c.count) << c.what;
    if (c.count > 0) {
      EXPECT_NEAR(t.Point(c.count - 1).GetValue(), c.lastTarget, 1e-6) << c.what;
    }
  }
}

TEST(LoadProfile, CustomPointsKeepTheFirstOfARepeatedXAndRaiseTheCeiling) {
  CycleTable t = Table(kCustomTest, 0.0, 0.0);
  TLoadProfile p;
  p.ProfileMaxY = 500.0;
  p.CustomPoints = {{0.0, 10.0}, {5.0, 40.0}, {5.0, 90.0}, {8.0, 20.0}};
  EXPECT_EQ(BuildLoadProfile(t, p), 3);
  ASSERT_EQ(t.Count(), 3);
  EXPECT_DOUBLE_EQ(t.GetValue(5.0), 40.0);
  EXPECT_DOUBLE_EQ(p.ProfileMaxY, 90.0);  // the highest target typed, repeated x included
}

TEST(LoadProfile, WindDragIsAParabolaOfTheAirsDensity) {
  EXPECT_DOUBLE_EQ(AirDensity(nullptr), 0.00233107487350756);
  CycleTable t = Table(kWindDragTest, 29.333333411555554, 10.0);
  TLoadProfile p;
  p.ProfileEnd = 220.0;
  p.DragCoef = 0.5;
  p.FrontalArea = 6.0;
  p.DrumRadius = 1.5;
  p.AirDensity = 0.002;
  EXPECT_EQ(BuildLoadProfile(t, p), 8);
  EXPECT_NEAR(t.GetValue(100.0), 0.5 * 0.5 * 6.0 * 0.002 * 1.5 * 100.0 * 100.0, 1e-9);
}

TEST(WeightTable, TheAccelerationPhaseAroundTheForcePeak) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    std::vector<float> force, speed;
    std::vector<double> speeds;  // the samples kept
  } const cases[] = {
      // The rise 50 -> 100 starts it, the drop 100.5 -> 60 ends it.
      {"bounded by jumps", {20, 50, 100, 101, 100.5, 60}, {1, 2, 3, 4, 5, 6}, {3, 4, 5}},
      // A jump right after the peak moves the start past the end: the whole run.
      {"jump right after the peak", {100, 101.5, 0, 0}, {1, 2, 3, 4}, {1, 2, 3, 4}},
      {"no 2 % change anywhere", {100, 100.5, 101, 100.8}, {1, 2, 3, 4}, {1, 2, 3, 4}},
      {"a zero after a force ends it", {100, 101.5, 101, 0, 0}, {1, 2, 3, 4, 5}, {1, 2, 3}},
      {"two zeros do not end it", {0, 0, 0}, {1, 2, 3}, {1, 2, 3}},
      {"ties: the first peak", {100, 101, 101, 50}, {1, 2, 3, 4}, {1, 2, 3}},
      {"samples not finite are skipped", {100, nan, 100.5, 100.2}, {1, 2, inf, 4}, {1, 4}},
      {"no samples", {}, {}, {}},
  };
  for (const Case& c : cases) {
    const TWeightTable w = WeightTableFrom(c.force, c.speed, 40.0, 80.0, 2.0);
    EXPECT_EQ(w.speed, c.speeds) << c.what;
    for (std::size_t i = 0; i < w.speed.size(); ++i) {
      const auto k = static_cast<std::size_t>(std::find(c.speed.begin(), c.speed.end(), w.speed[i]) - c.speed.begin());
      EXPECT_DOUBLE_EQ(w.torque[i], 0.5 * c.force[k] * 2.0) << c.what;
    }
  }
  // A simulated mass equal to the drums' gives nothing to add; below it the brake pushes.
  const std::vector<float> f = {100, 101}, s = {1, 2};
  EXPECT_EQ(WeightTableFrom(f, s, 40.0, 40.0, 2.0).torque, (std::vector<double>{0.0, 0.0}));
  EXPECT_LT(WeightTableFrom(f, s, 40.0, 20.0, 2.0).torque[0], 0.0);
}

TEST(WeightTable, ABaselineRunFileGivesTheTableOfItsForceAndSpeed) {
  InitSolmet32();
  test::TempDir dir;
  const std::string path = fixtures::TypicalRun(6.0).WriteTo(dir.File("baseline.drf"));
  CycleTest test;
  BuildWeightTable(test, path, 40.0, 80.0, 2.0);
  ASSERT_GT(test.DragCount(), 10);

  // The same as the function over the run's own channels.
  TUnitList units;
  LoadDefaultUnits(units);
  TRunData run;
  run.CleanRPM = 0;
  ASSERT_EQ(LoadFileData(path.c_str(), &run, &units), 0);
  TChannel force, speed;
  force.Id = ChannelType::Force;
  speed.Id = ChannelType::Speed;
  CalcChannel(nullptr, &run, &speed);
  CalcChannel(nullptr, &run, &force);
  const TWeightTable w = WeightTableFrom(force.Values, speed.Values, 40.0, 80.0, 2.0);
  EXPECT_EQ(test.DragCount(), w.speed.size());
  EXPECT_DOUBLE_EQ(test.GetDragValue(w.speed.back()), w.torque.back());

  // A file that is no run leaves the table; one that does not load empties it.
  test::WriteFile(dir.File("notes.txt"), std::string("no run"));
  BuildWeightTable(test, dir.File("notes.txt"), 40.0, 80.0, 2.0);
  EXPECT_EQ(test.DragCount(), w.speed.size());
  std::vector<std::uint8_t> bytes = test::ReadFile(path);
  bytes.resize(bytes.size() / 2);
  test::WriteFile(dir.File("cut.drf"), bytes);
  if (CheckForRunFile(dir.File("cut.drf").c_str()) == 0) {
    BuildWeightTable(test, dir.File("cut.drf"), 40.0, 80.0, 2.0);
    EXPECT_EQ(test.DragCount(), 0);
  }
}

TEST(WeightTable, TheDrumRecordCountsOnlyWithItsCheckValue) {
  test::TempDir dir;
  DiveConfigRecord r;
  r.drumMass = 36.5f;
  r.drumCircumference = 9.42477796f;  // 1.5 ft radius
  r.check = ConfigRecordCheck(r.ToPlain());
  ConfigRecordBytes bytes = r.ToPlain();
  CryptData().Encode(bytes);
  test::WriteFile(dir.File("good.cfg"), std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  double radius = 0.0, mass = 0.0;
  ASSERT_TRUE(ReadDrumRecord(dir.File("good.cfg"), radius, mass));
  EXPECT_NEAR(radius, 1.5, 1e-6);
  EXPECT_DOUBLE_EQ(mass, 36.5);
  bytes[20] ^= 0x40;
  test::WriteFile(dir.File("bad.cfg"), std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  EXPECT_FALSE(ReadDrumRecord(dir.File("bad.cfg"), radius, mass));
  EXPECT_FALSE(ReadDrumRecord(dir.File("missing.cfg"), radius, mass));
}

}  // namespace
}  // namespace talmik7::loadtest
