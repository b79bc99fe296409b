// Load-test steps: the ranges found on the controlled channel and the
// channels replaced by their step means.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "NoValue.h"
#include "Solmet32.h"
#include "SyntheticRun.h"
#include "rundata/Calculate.h"
#include "rundata/SolmetOptions.h"

using namespace talmik7;
using namespace talmik7::test;

namespace {

// Held at 20, 40 and 60 ft/s for two seconds each, with short ramps between.
double Steps(double t) {
  if (t < 1) return 20 * t;
  if (t < 3) return 20;
  if (t < 3.5) return 20 + 40 * (t - 3);
  if (t < 5.5) return 40;
  if (t < 6) return 40 + 40 * (t - 5.5);
  if (t < 8) return 60;
  if (t < 9) return 60 - 60 * (t - 8);
  return 0;
}

std::unique_ptr<TRunData> StepRun(std::vector<float> targets, std::vector<float> times) {
  auto run = std::make_unique<TRunData>();
  AddDrum(*run, 10.0, 0.01, Steps);
  SetTimeBase(*run, 10.0);
  AddChannelWithId(*run, ChannelType::Time, 1, "Time");
  AddChannelWithId(*run, ChannelType::Speed, 2, "Speed");
  run->LoadKind = run->StepKind = 1;
  run->StepChannelId = ChannelType::Speed;
  run->StepTolerance = 1.0f;
  run->StepTargetCount = static_cast<std::uint16_t>(targets.size());
  run->StepTargets = targets;
  run->StepTimeCount = static_cast<std::uint16_t>(times.size());
  run->StepTimes = times;
  return run;
}

}  // namespace

TEST(StepRanges, EachStepSpansItsHoldAndTheMeansAreJoinedByLines) {
  auto set = PlainSet();
  SetUnit(*set, 2, 0.5);
  set->XChannelId = ChannelType::Time;
  set->SelectedIds[0] = ChannelType::Speed;
  set->Runs.push_back(StepRun({20, 40, 60}, {2, 2, 2}));
  EXPECT_EQ(CalculateData(set.get()), 0);
  TRunData& run = *set->Runs[0];

  ASSERT_EQ(run.StepCount, 3u);
  const std::uint32_t starts[] = {48, 174, 299};  // first points at target - tolerance
  const std::uint32_t ends[] = {151, 276, 408};   // last points below target + tolerance in 1.1 durations
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(run.StepStart[k], starts[k], 2) << k;
    EXPECT_NEAR(run.StepEnd[k], ends[k], 2) << k;
    EXPECT_EQ(run.StepMid[k], run.StepStart[k] + (run.StepEnd[k] - run.StepStart[k]) / 2);
  }
  EXPECT_EQ(run.StepTimes, (std::vector<float>{2, 2, 2}));

  // The controlled channel shows its targets, in its display unit, at the middles.
  const TChannel& speed = *run.Selected[0];
  const std::uint32_t m0 = run.StepMid[0], m1 = run.StepMid[1], m2 = run.StepMid[2];
  EXPECT_EQ(speed.Values[m0], 10.0f);
  EXPECT_EQ(speed.Values[m1], 20.0f);
  EXPECT_EQ(speed.Values[m2], 30.0f);
  for (std::uint32_t p = 0; p < run.Points; ++p) {
    if (p < m0 || p > m2) {
      EXPECT_EQ(speed.Values[p], -kInf) << p;
    } else if (p < m1) {
      EXPECT_NEAR(speed.Values[p], 10.0 + 10.0 * (p - m0) / (m1 - m0), 1e-4) << p;
    } else {
      EXPECT_NEAR(speed.Values[p], 20.0 + 10.0 * (p - m1) / (m2 - m1), 1e-4) << p;
    }
  }

  // Any other channel shows the mean over each step: Time, on the X axis.
  const TChannel& time = *run.XChannels[0];
  for (int k = 0; k < 3; ++k) {
    double mean = 0;
    for (std::uint32_t p = run.StepStart[k]; p <= run.StepEnd[k]; ++p) mean += p * 0.02;
    mean /= run.StepEnd[k] - run.StepStart[k] + 1;
    EXPECT_NEAR(time.Values[run.StepMid[k]], mean, 1e-4) << k;
  }
  EXPECT_EQ(time.Values[m0 - 1], -kInf);
  EXPECT_EQ(time.Values[m2 + 1], -kInf);
}

TEST(StepRanges, StartTimesBecomeDurationsOnceAndUnreachedStepsHaveNoRange) {
  auto run = StepRun({20, 40, 60, 100}, {0, 2.5f, 5});
  FindStepRanges(*run);
  EXPECT_EQ(run->StepTimes, (std::vector<float>{2.5f, 2.5f, 0}));
  FindStepRanges(*run);
  EXPECT_EQ(run->StepTimes, (std::vector<float>{2.5f, 2.5f, 0}));

  // The third step has no duration left and the fourth is never reached.
  ASSERT_EQ(run->StepCount, 4u);
  EXPECT_LT(run->StepMid[0], run->Points);
  EXPECT_LT(run->StepMid[1], run->Points);
  EXPECT_EQ(run->StepStart[2], run->Points);
  EXPECT_EQ(run->StepMid[3], run->Points);
  EXPECT_EQ(run->StepEnd[3], run->Points);

  TChannel& time = *ChannelById(*run, ChannelType::Time);
  ::CalcChannel(nullptr, run.get(), &time);
  AverageSteps(nullptr, *run, time);
  for (std::uint32_t p = run->StepMid[1] + 1; p < run->Points; ++p) ASSERT_EQ(time.Values[p], -kInf) << p;
  EXPECT_TRUE(std::isfinite(time.Values[run->StepMid[1]]));

  // A controlled channel that never reaches any target: every point goes.
  auto none = StepRun({200}, {2});
  FindStepRanges(*none);
  ASSERT_EQ(none->StepCount, 1u);
  EXPECT_EQ(none->StepMid[0], none->Points);
  TChannel& t2 = *ChannelById(*none, ChannelType::Time);
  ::CalcChannel(nullptr, none.get(), &t2);
  AverageSteps(nullptr, *none, t2);
  for (float v : t2.Values) ASSERT_EQ(v, -kInf);
}

TEST(StepRanges, KeptRangesAndMissingControlledChannel) {
  auto set = PlainSet();
  set->XChannelId = ChannelType::Time;
  set->Runs.push_back(StepRun({20, 40}, {2, 2}));
  TRunData& run = *set->Runs[0];
  run.Flags |= TRunData::kFlagKeepStepRanges;
  run.StepCount = 2;
  run.StepStart = {10, 100};
  run.StepMid = {20, 110};
  run.StepEnd = {30, 120};
  CalculateData(set.get());
  EXPECT_EQ(run.StepMid, (std::vector<std::uint32_t>{20, 110}));
  EXPECT_FLOAT_EQ(run.XChannels[0]->Values[20], 0.4f);
  EXPECT_EQ(run.XChannels[0]->Values[19], -kInf);

  // A controlled channel without a source leaves every step without a range.
  run.Flags = 0;
  run.StepChannelId = ChannelType::Make(ChannelType::Speed, 3);
  CalculateData(set.get());
  EXPECT_EQ(run.StepCount, 2u);
  EXPECT_EQ(run.StepMid, (std::vector<std::uint32_t>{run.Points, run.Points}));

  EXPECT_EQ(MeanStep({-kInf, 2, -kInf, 4, 6}, 0, 4), 4.0f);
  EXPECT_EQ(MeanStep({-kInf, -kInf}, 0, 1), 0.0f);
}
