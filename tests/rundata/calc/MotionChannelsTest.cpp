// Time, Speed, Distance, RPM and Gear channels, and the gear segments of an
// RPM X axis.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "NoValue.h"
#include "Registry.h"
#include "RunFileBuilder.h"
#include "Solmet32.h"
#include "SyntheticRun.h"
#include "TempDir.h"
#include "rundata/Calculate.h"
#include "rundata/MotionChannels.h"
#include "rundata/SolmetOptions.h"

using namespace talmik7;
using namespace talmik7::test;

namespace {

class Motion : public ::testing::Test {
 protected:
  void SetUp() override {
    SolmetOptions() = TSolmetOptions{};
    SolmetOptions().MaxDriftRate = 0.0075;
    SolmetOptions().MinGearTime = 0.75;
    InitSolmet32();
  }
  void TearDown() override {
    FreeSolmet32();
    SolmetOptions() = TSolmetOptions{};
  }
};

// Gear 1 (100 RPM per ft/s) up to 3 s, a shift of 0.2 s to gear 2 (70), and
// a glitch of 0.1 s in gear 2 at 5 s.
double TwoGearSpeed(double t) { return t < 3 ? 10 + 10 * t : 40 + 8 * (t - 3); }
double TwoGearRatio(double t) {
  if (t < 3) return 100;
  if (t < 3.2) return 100 - 150 * (t - 3);
  return t >= 5.0 && t < 5.1 ? 91 : 70;
}

}  // namespace

TEST_F(Motion, TimeSpeedAndRPMOnTheCommonTimeBase) {
  TRunData run;
  TDrumData& d = AddDrum(run, 4.0, 0.01, [](double t) { return 5.0 + 10.0 * t; });
  AddRPM(run, 4.0, 0.005, [](double t) { return 2000.0 + 500.0 * t; });
  SetTimeBase(run, 4.0);
  auto set = PlainSet();
  SetUnit(*set, 1, 1000.0);  // ms
  SetUnit(*set, 2, 0.68181818);
  SetUnit(*set, 5, 1000.0);  // RPM x1

  std::uint16_t r = 0;
  std::vector<float> time = Compute(set.get(), run, ChannelType::Time, 1, &r);
  EXPECT_EQ(r, 0);
  EXPECT_FLOAT_EQ(time[150], 3000.0f);
  std::vector<float> speed = Compute(set.get(), run, ChannelType::Speed, 2);
  EXPECT_NEAR(speed[100], (5.0 + 20.0) * 0.68181818, 1e-4);
  std::vector<float> rpm = Compute(nullptr, run, ChannelType::RPM, 5, &r);
  EXPECT_EQ(r, CalcResult::NoUnit);
  EXPECT_NEAR(rpm[100], 3.0, 1e-6);  // thousands of RPM
  EXPECT_NEAR(Compute(set.get(), run, ChannelType::RPM, 5)[100], 3000.0, 1e-3);
  // Drum 1's RPM reads the only RPM block; drum 1's speed has no drum.
  EXPECT_EQ(Compute(nullptr, run, ChannelType::Make(ChannelType::RPM, 1), 5), rpm);
  Compute(nullptr, run, ChannelType::Make(ChannelType::Speed, 1), 2, &r);
  EXPECT_EQ(r, CalcResult::NoSource | 0);

  // Only points with two records on each side are valid.
  const std::vector<float> s = Compute(nullptr, run, ChannelType::Speed, 2);
  for (std::uint32_t i = 0; i < run.Points; ++i) {
    const double t = i * 0.02;
    const bool inside = t > d.SpeedTimes[1] && t <= d.SpeedTimes[d.Count - 2];
    EXPECT_EQ(std::isfinite(s[i]), inside) << t;
  }
}

TEST_F(Motion, MissingRecordsBlankTheirIntervals) {
  TRunData run;
  TDrumData& d = AddDrum(run, 2.0, 0.1, [](double t) { return 10.0 + t; });
  TRPMData& b = AddRPM(run, 2.0, 0.1, [](double t) { return 3000.0 + t; });
  SetTimeBase(run, 2.0);
  d.Speed[5] = kNoValue;  // the speed of (0.4, 0.5] s, at 0.45 s
  b.RPM[5] = kNoValue;    // the RPM at 0.5 s
  const std::vector<float> speed = Compute(nullptr, run, ChannelType::Speed, 2);
  const std::vector<float> rpm = Compute(nullptr, run, ChannelType::RPM, 5);
  const std::vector<float> gear = Compute(nullptr, run, ChannelType::Gear, 7);
  for (std::uint32_t i = 11; i < 90; ++i) {
    const double t = i * 0.02;
    // A speed point needs the record before it; the record after it carries no value either.
    const bool speedGone = t > 0.35 + 1e-9 && t <= 0.55 + 1e-9;
    const bool rpmGone = t > 0.4 + 1e-9 && t <= 0.6 + 1e-9;
    EXPECT_EQ(std::isfinite(speed[i]), !speedGone) << t;
    EXPECT_EQ(std::isfinite(rpm[i]), !rpmGone) << t;
    EXPECT_EQ(std::isfinite(gear[i]), !speedGone && !rpmGone) << t;
    if (!speedGone && !rpmGone) {
      EXPECT_NEAR(gear[i], (3000.0 + t) / (10.0 + t), 1e-3) << t;
    }
  }

  // Fewer than four records: nothing is valid.
  TRunData few;
  AddDrum(few, 0.3, 0.1, [](double) { return 10.0; });
  AddRPM(few, 0.3, 0.1, [](double) { return 3000.0; });
  SetTimeBase(few, 0.3);
  for (ChannelId id : {ChannelType::Speed, ChannelType::RPM, ChannelType::Gear})
    for (float v : Compute(nullptr, few, id, 0)) EXPECT_EQ(v, -kInf) << id.Value();

  // At a standstill the gear ratio means nothing.
  TRunData still;
  AddDrum(still, 2.0, 0.01, [](double t) { return t < 1 ? 0.05 : 10.0; });
  AddRPM(still, 2.0, 0.01, [](double) { return 900.0; });
  SetTimeBase(still, 2.0);
  const std::vector<float> g = Compute(nullptr, still, ChannelType::Gear, 7);
  EXPECT_EQ(g[25], -kInf);
  EXPECT_NEAR(g[75], 90.0, 1e-4);
  std::uint16_t r = 0;
  TRunData noRPM;
  AddDrum(noRPM, 2.0, 0.01, [](double) { return 10.0; });
  Compute(nullptr, noRPM, ChannelType::Gear, 7, &r);
  EXPECT_EQ(r & CalcResult::NoSource, CalcResult::NoSource);
}

TEST_F(Motion, OneDrumRevolutionIsOneCircumference) {
  struct Case {
    std::uint32_t pulsesPerRev;
    std::int32_t tabWindow;
  };
  for (const Case c : {Case{1, 0}, Case{4, 0}, Case{8, 0}, Case{8, 2}, Case{16, 4}}) {
    platform::Registry reg(platform::Hive::CurrentUser);
    reg.OpenKey(kSolmetKeyA, true);
    reg.WriteInteger("Drum Tab Window", c.tabWindow);

    fixtures::RunFileBuilder b;
    runfile::DrumRecord rec = fixtures::TypicalDrumRecord();
    rec.pulsesPerRev = c.pulsesPerRev;
    rec.circumference = 10.0;
    const double speed = 20.0;  // one revolution every 0.5 s
    const auto ticks = fixtures::DrumTicks(rec, 1e-6, 6.0, [=](double) { return speed; });
    b.AddBlock(fixtures::DrumBlockFor(rec, 1, 1e-6, ticks));
    TempDir dir;
    const std::string path = b.WriteTo(dir.File("run.drf"));
    TRunData run;
    ASSERT_EQ(LoadFileData(path.c_str(), &run, nullptr), 0);
    ASSERT_EQ(run.TimeStep, 0.02);

    std::uint16_t r = 0;
    const std::vector<float> distance = Compute(nullptr, run, ChannelType::Distance, 3, &r);
    EXPECT_EQ(r, CalcResult::NoUnit);
    ASSERT_EQ(distance.size(), run.Points);
    // Counted from the first record: 0 until a record has a speed time.
    std::uint32_t first = 0;
    while (first < run.Points && distance[first] == 0.0f) ++first;
    ASSERT_LT(first, 80u);
    std::uint32_t checked = 0;
    for (std::uint32_t i = first; i + 25 < run.Points && std::isfinite(distance[i + 25]); i += 7, ++checked) {
      ASSERT_TRUE(std::isfinite(distance[i])) << i;
      EXPECT_NEAR(distance[i + 25] - distance[i], 10.0, 0.01) << c.pulsesPerRev << "/" << c.tabWindow << " at " << i;
    }
    EXPECT_GT(checked, 20u);
  }
}

TEST_F(Motion, DistanceBeforeTheFirstAndAfterTheLastSpeedRecord) {
  TRunData run;
  TDrumData& d = AddDrum(
      run, 2.0, 0.1, [](double) { return 5.0; }, 2.0f, 4);
  d.Speed[1] = d.SpeedTimes[1] = kNoValue;
  SetTimeBase(run, 2.5);
  auto set = PlainSet();
  SetUnit(*set, 3, 0.3048);
  const std::vector<float> m = Compute(set.get(), run, ChannelType::Distance, 3);
  // Before a record with a time: 0; then a quarter revolution (0.5 ft) per record; past the end: none.
  EXPECT_EQ(m[5], 0.0f);  // 0.1 s: record 1 has no time
  // 1.0 s lies half-way between the speed times of records 10 (0.95 s) and 11 (1.05 s).
  EXPECT_NEAR(m[50], (10 * 0.5 + 0.5 * 0.5) * 0.3048, 1e-4);
  EXPECT_EQ(m[100], -kInf);  // 2.0 s lies after the last speed time, 1.95 s
  EXPECT_EQ(m[124], -kInf);
}

TEST_F(Motion, GearSegmentsOfATwoGearPullWithAGlitch) {
  auto set = PlainSet();
  set->XChannelId = ChannelType::RPM;
  set->Smoothing = 1;
  set->SelectedIds[0] = ChannelType::Speed;
  auto run = std::make_unique<TRunData>();
  AddDrum(*run, 8.0, 0.01, TwoGearSpeed);
  AddRPM(*run, 8.0, 0.005, [](double t) { return TwoGearRatio(t) * TwoGearSpeed(t); });
  SetTimeBase(*run, 8.0);
  AddChannelWithId(*run, ChannelType::Time, 1, "Time");
  AddChannelWithId(*run, ChannelType::Speed, 2, "Speed");
  AddChannelWithId(*run, ChannelType::RPM, 5, "RPM");
  set->Runs.push_back(std::move(run));
  EXPECT_EQ(CalculateData(set.get()), 0);
  TRunData& r = *set->Runs[0];

  const TChannel& rpm = *r.XChannels[0];
  ASSERT_NE(rpm.Gears, nullptr);
  const TGears& g = *rpm.Gears;
  ASSERT_EQ(g.Count, 2u);
  // Gear 1 from the first valid points to the shift at 3 s (point 150); gear 2
  // from the end of the shift (point 160) to the end, over the glitch at 5 s.
  EXPECT_LE(g.Start[0], 5u);
  EXPECT_GT(g.End[0], 140u);
  EXPECT_LE(g.End[0], 150u);
  EXPECT_GE(g.Start[1], 160u);
  EXPECT_LT(g.Start[1], 170u);
  EXPECT_EQ(g.End[1], r.Points - 2);
  EXPECT_NEAR(g.Ratio[0], 100.0, 0.5);
  EXPECT_NEAR(g.Ratio[1], 70.0, 0.5);

  // The glitch is gone from the RPM axis; outside the segments nothing is drawn.
  int blanked = 0;
  for (std::uint32_t i = g.Start[1]; i <= g.End[1]; ++i)
    if (!std::isfinite(rpm.Values[i])) {
      ++blanked;
      EXPECT_GE(i, 245u);
      EXPECT_LE(i, 260u);
    }
  EXPECT_GT(blanked, 4);
  const TChannel& speed = *r.Selected[0];
  EXPECT_EQ(speed.Gears, rpm.Gears);
  EXPECT_EQ(speed.XValues, rpm.Values.data());
  for (std::uint32_t i = 0; i < r.Points; ++i) {
    const bool inside = (i >= g.Start[0] && i <= g.End[0]) || (i >= g.Start[1] && i <= g.End[1]);
    if (!inside) {
      EXPECT_EQ(rpm.Values[i], -kInf) << i;
      EXPECT_EQ(speed.Values[i], -kInf) << i;
    }
  }
  EXPECT_TRUE(std::isfinite(speed.Values[250]));

  // On a Time axis nothing is masked.
  set->XChannelId = ChannelType::Time;
  CalculateData(set.get());
  const TGears& full = *r.XChannels[0]->Gears;
  ASSERT_EQ(full.Count, 1u);
  EXPECT_EQ(full.Start[0], 0u);
  EXPECT_EQ(full.End[0], r.Points - 1);
  EXPECT_TRUE(std::isfinite(r.Selected[0]->Values[155]));
}

TEST_F(Motion, AGearThatNeverHoldsMasksEverything) {
  auto set = PlainSet();
  set->XChannelId = ChannelType::RPM;
  set->SelectedIds[0] = ChannelType::Speed;
  auto run = std::make_unique<TRunData>();
  AddDrum(*run, 6.0, 0.01, [](double t) { return 20 + 5 * t; });
  // Shifts every 0.5 s: shorter than the minimum gear time of 0.75 s.
  AddRPM(*run, 6.0, 0.005, [](double t) { return (static_cast<int>(t / 0.5) % 2 ? 70 : 100) * (20 + 5 * t); });
  SetTimeBase(*run, 6.0);
  AddChannelWithId(*run, ChannelType::Speed, 2, "Speed");
  AddChannelWithId(*run, ChannelType::RPM, 5, "RPM");
  set->Runs.push_back(std::move(run));
  CalculateData(set.get());
  const TRunData& r = *set->Runs[0];
  for (const TChannel* c : {r.XChannels[0], r.Selected[0]}) {
    ASSERT_EQ(c->Count, r.Points);
    for (float v : c->Values) ASSERT_EQ(v, -kInf) << c->Name;
  }
  ASSERT_EQ(r.XChannels[0]->Gears->Count, 1u);
  EXPECT_GT(r.XChannels[0]->Gears->Start[0], r.XChannels[0]->Gears->End[0]);

  // The same pull with a minimum gear time of 0.3 s finds its gears.
  SolmetOptions().MinGearTime = 0.3;
  CalculateData(set.get());
  EXPECT_GE(r.XChannels[0]->Gears->Count, 10u);
}

TEST_F(Motion, GearDetectionFallsBackToOneFullSegment) {
  // No gear channel can be formed without a drum: nothing is masked.
  TRunData run;
  AddRPM(run, 3.0, 0.005, [](double t) { return 2000 + 300 * t; });
  SetTimeBase(run, 3.0);
  auto set = PlainSet();
  TChannel rpm;
  rpm.Id = ChannelType::RPM;
  ::CalcChannel(set.get(), &run, &rpm);
  EXPECT_EQ(DetectGears(set.get(), &run, &rpm, SolmetOptionsCopy()), 0);
  ASSERT_EQ(rpm.Gears->Count, 1u);
  EXPECT_EQ(rpm.Gears->End[0], run.Points - 1);
  EXPECT_EQ(DetectGears(set.get(), &run, nullptr, SolmetOptionsCopy()), 0);
  EXPECT_EQ(ReloadDrumData(&run, 0), 0);
}
