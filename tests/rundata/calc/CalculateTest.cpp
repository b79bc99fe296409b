// The calculation framework on runs built in memory: X list, selected slots,
// graphable flags, the cache of CalcChannel, post-processing and repeatability.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "NoValue.h"
#include "Solmet32.h"
#include "SyntheticRun.h"
#include "rundata/Calculate.h"
#include "rundata/LoadRun.h"
#include "rundata/Smoothing.h"
#include "rundata/SolmetOptions.h"

using namespace talmik7;
using namespace talmik7::test;

namespace {

constexpr double kSeconds = 6.0;

// A run of `drums` drums accelerating from 10 to 70 ft/s, one RPM block, and
// the channel list a loaded run of those blocks gets.
std::unique_ptr<TRunData> MotionRun(int drums, bool rpm = true) {
  auto run = std::make_unique<TRunData>();
  for (int d = 0; d < drums; ++d) AddDrum(*run, kSeconds, 0.01, [d](double t) { return 10.0 + 10.0 * t + d; });
  if (rpm) AddRPM(*run, kSeconds, 0.005, [](double t) { return 1500.0 + 800.0 * t + 60.0 * std::sin(9.0 * t); });
  SetTimeBase(*run, kSeconds);
  BuildChannelList(*run, SolmetOptionsCopy());
  return run;
}

// The ids of the X list as the numbers the tables below give.
std::vector<std::uint32_t> XIds(const TRunData& run) {
  std::vector<std::uint32_t> ids;
  for (const TChannel* x : run.XChannels) ids.push_back(x ? x->Id.Value() : 0xFFFFFFFF);
  return ids;
}

class Calculate : public ::testing::Test {
 protected:
  void SetUp() override { SolmetOptions() = TSolmetOptions{}; }
  void TearDown() override { SolmetOptions() = TSolmetOptions{}; }
};

}  // namespace

TEST_F(Calculate, TimeAxisWithoutSelectionComputesOnlyTime) {
  auto set = PlainSet();
  set->XChannelId = ChannelType::Time;
  set->Runs.push_back(MotionRun(1));
  EXPECT_EQ(CalculateData(set.get()), 0);
  const TRunData& run = *set->Runs[0];
  ASSERT_EQ(XIds(run), (std::vector<std::uint32_t>{ChannelType::Time.Value()}));
  for (const auto& c : run.Channels) {
    EXPECT_EQ(c->Count, c->Id == ChannelType::Time ? run.Points : 0u) << c->Name;
    EXPECT_EQ(c->Values.size(), c->Count);
  }
  EXPECT_FLOAT_EQ(run.XChannels[0]->Values[10], 0.2f);
  for (const TChannel* s : run.Selected) EXPECT_EQ(s, nullptr);
}

TEST_F(Calculate, XListFollowsTheAxisAndTheSelectedInstances) {
  struct Case {
    int drums;
    std::int32_t xId;
    std::vector<std::uint32_t> selected;
    std::vector<std::uint32_t> expected;
  };
  const Case cases[] = {
      {2, 3, {0x2}, {0x3}},
      {2, 3, {0x10002}, {0x10003}},
      {2, 3, {0x2, 0x10005}, {0x3, 0x10003}},
      {2, 3, {}, {}},
      {1, 3, {0x2}, {0x3}},
      {1, 3, {}, {0x3}},
      {4, 3, {0x2, 0x10002, 0x20002, 0x30002}, {0x3, 0x10003, 0x20003}},
      {3, 3, {0x20002, 0x2}, {0x3, 0x20003}},
      {2, 2, {0x10002}, {0x2}},
      {2, 1, {0x10002}, {0x1}},
  };
  for (const Case& c : cases) {
    auto set = PlainSet();
    set->XChannelId = ChannelId(c.xId);
    for (std::size_t k = 0; k < c.selected.size(); ++k) set->SelectedIds[k] = ChannelId(c.selected[k]);
    set->Runs.push_back(MotionRun(c.drums));
    CalculateData(set.get());
    EXPECT_EQ(XIds(*set->Runs[0]), c.expected) << c.drums << " drums, X " << c.xId;
  }

  // A run without the X channel has one empty entry, and its Y channels no X values.
  auto set = PlainSet();
  set->XChannelId = ChannelType::RPM;
  set->SelectedIds[0] = ChannelType::Speed;
  set->Runs.push_back(MotionRun(1, false));
  EXPECT_EQ(CalculateData(set.get()), 0);
  EXPECT_EQ(XIds(*set->Runs[0]), (std::vector<std::uint32_t>{0xFFFFFFFF}));
  const TChannel& speed = *set->Runs[0]->Selected[0];
  EXPECT_EQ(speed.Count, set->Runs[0]->Points);
  EXPECT_EQ(speed.XValues, nullptr);
  EXPECT_EQ(speed.Gears, nullptr);
}

TEST_F(Calculate, SelectedChannelsAreLinkedToTheRPMOfTheirOwnDrum) {
  // Drum 1 unselected: drum 2's speed still goes with drum 2's RPM and gear segments.
  auto set = PlainSet();
  set->XChannelId = ChannelType::RPM;
  set->SelectedIds[0] = ChannelType::Make(ChannelType::Speed, 2);
  set->SelectedIds[1] = ChannelType::Speed;
  set->Runs.push_back(MotionRun(3));
  CalculateData(set.get());
  TRunData& run = *set->Runs[0];
  const TChannel* rpm2 = ChannelById(run, ChannelType::Make(ChannelType::RPM, 2));
  const TChannel* rpm0 = ChannelById(run, ChannelType::RPM);
  ASSERT_EQ(run.Selected[0]->XValues, rpm2->Values.data());
  EXPECT_EQ(run.Selected[0]->Gears, rpm2->Gears);
  EXPECT_EQ(run.Selected[1]->XValues, rpm0->Values.data());
  EXPECT_EQ(run.Selected[1]->XMax, rpm0->Max);
}

TEST_F(Calculate, SlotsTakeTheirChannelsAndTheLaterSlotNamesTheLine) {
  auto set = PlainSet();
  set->XChannelId = ChannelType::Time;
  set->SelectedIds[0] = ChannelType::Speed;
  set->SelectedIds[7] = ChannelType::Speed;
  set->SelectedIds[3] = ChannelId(0x999);
  set->SelectedIds[4] = ChannelType::Gear;
  set->Runs.push_back(MotionRun(1));
  CalculateData(set.get());
  const TRunData& run = *set->Runs[0];
  ASSERT_NE(run.Selected[0], nullptr);
  EXPECT_EQ(run.Selected[0], run.Selected[7]);
  EXPECT_EQ(run.Selected[0]->LineIndex, 2);
  EXPECT_EQ(run.Selected[3], nullptr);
  EXPECT_EQ(run.Selected[4]->LineIndex, 5);
  EXPECT_EQ(run.Selected[0]->XValues, run.XChannels[0]->Values.data());
  EXPECT_EQ(run.Selected[0]->XMax, run.XChannels[0]->Max);
}

TEST_F(Calculate, GraphableFlags) {
  auto set = PlainSet();
  EXPECT_EQ(UpdateGraphable(set.get()), 0);
  ASSERT_EQ(set->DistinctIds, (std::vector<ChannelId>{ChannelType::None}));
  EXPECT_EQ(set->Graphable[0], (std::vector<std::uint8_t>{1}));
  for (int axis = 1; axis < TDllData::kAxes; ++axis) EXPECT_EQ(set->Graphable[axis], (std::vector<std::uint8_t>{1}));

  set->Runs.push_back(MotionRun(2));
  set->Runs.push_back(MotionRun(1));
  AddChannelWithId(*set->Runs[1], ChannelId(0x8000), 0, "*Boost");
  UpdateGraphable(set.get());
  // Ids in first-seen order, entry 0 in front.
  std::vector<ChannelId> ids;
  for (std::uint32_t n : {0u, 1u, 13u, 21u, 2u, 0x10002u, 3u, 0x10003u, 5u, 0x10005u, 0x8000u})
    ids.push_back(ChannelId(n));
  ASSERT_EQ(set->DistinctIds, ids);
  ASSERT_EQ(set->DistinctUnits.size(), ids.size());
  EXPECT_EQ(set->DistinctUnits[0], set->Units[0].get());
  EXPECT_EQ(set->DistinctUnits[2], set->Units[9].get());
  const std::vector<std::uint8_t> x = {0, 1, 0, 0, 1, 1, 1, 0, 0, 0, 0};
  const std::vector<std::uint8_t> y = {1, 0, 1, 1, 1, 1, 1, 0, 1, 1, 1};
  EXPECT_EQ(set->Graphable[0], x);
  for (int axis = 1; axis < TDllData::kAxes; ++axis) EXPECT_EQ(set->Graphable[axis], y) << axis;
}

TEST_F(Calculate, CalcChannelWithoutASetKeepsInternalUnits) {
  auto run = MotionRun(1);
  TChannel& speed = *ChannelById(*run, ChannelType::Speed);
  EXPECT_EQ(::CalcChannel(nullptr, run.get(), &speed), CalcResult::NoUnit);
  ASSERT_EQ(speed.Count, run->Points);
  EXPECT_NEAR(speed.Values[100], 30.0, 1e-4);  // 10 + 10 * 2 s, in ft/s
  EXPECT_EQ(speed.SmoothKey, -1);
  EXPECT_EQ(speed.CFKey, -1);

  auto set = PlainSet();
  SetUnit(*set, 2, 0.5);
  set->Smoothing = 3;
  set->SelectedCF = 2;
  EXPECT_EQ(::CalcChannel(set.get(), run.get(), &speed), 0);
  EXPECT_NEAR(speed.Values[100], 15.0, 1e-4);
  EXPECT_EQ(speed.SmoothKey, 3);
  EXPECT_EQ(speed.CFKey, 2);

  // Computed with the same keys: the cache answers.
  speed.Values[100] = 99.0f;
  EXPECT_EQ(::CalcChannel(set.get(), run.get(), &speed), 0);
  EXPECT_EQ(speed.Values[100], 99.0f);
  set->Smoothing = 4;
  ::CalcChannel(set.get(), run.get(), &speed);
  EXPECT_NEAR(speed.Values[100], 15.0, 1e-4);

  // A unit type outside the table, a missing source, an unknown type.
  speed.UnitType = 40;
  speed.Values.clear();
  EXPECT_EQ(::CalcChannel(set.get(), run.get(), &speed), CalcResult::NoUnit);
  TChannel& gear = AddChannelWithId(*run, ChannelType::Make(ChannelType::Speed, 1), 2, "Speed");
  EXPECT_EQ(::CalcChannel(set.get(), run.get(), &gear), CalcResult::NoSource);
  EXPECT_EQ(gear.Count, 0u);
  TChannel& unknown = AddChannelWithId(*run, ChannelId(19), 0, "?");
  EXPECT_EQ(::CalcChannel(set.get(), run.get(), &unknown), 0);
  EXPECT_EQ(unknown.Count, 0u);
  EXPECT_EQ(::CalcChannel(set.get(), run.get(), nullptr), 0);
  EXPECT_EQ(::CalcChannel(set.get(), nullptr, &speed), 0);
}

TEST_F(Calculate, CalculatingTwiceGivesTheSameValues) {
  for (std::int32_t x : {1, 3}) {
    auto set = PlainSet();
    set->XChannelId = ChannelId(x);
    set->Smoothing = 3;
    set->SelectedIds = {ChannelType::Speed, ChannelType::Gear, ChannelType::RPM, ChannelType::SecondDrumSpeed,
                        ChannelType::Make(ChannelType::Gear, 1)};
    set->Runs.push_back(MotionRun(2));
    set->RecalcAll = 1;
    const std::uint16_t first = CalculateData(set.get());
    EXPECT_EQ(set->RecalcAll, 0);
    std::vector<std::vector<float>> before;
    for (const auto& c : set->Runs[0]->Channels) before.push_back(c->Values);
    EXPECT_EQ(CalculateData(set.get()), first);
    for (std::size_t k = 0; k < before.size(); ++k)
      EXPECT_EQ(set->Runs[0]->Channels[k]->Values, before[k]) << set->Runs[0]->Channels[k]->Name << " X " << x;
  }
}

TEST_F(Calculate, AChannelShownTwiceIsSmoothedOnce) {
  auto values = [](std::vector<ChannelId> selected, ChannelId id) {
    auto set = PlainSet();
    set->XChannelId = ChannelType::RPM;
    set->Smoothing = 4;
    for (std::size_t k = 0; k < selected.size(); ++k) set->SelectedIds[k] = selected[k];
    set->Runs.push_back(MotionRun(1));
    CalculateData(set.get());
    return ChannelById(*set->Runs[0], id)->Values;
  };
  const std::vector<float> rpmOnX = values({ChannelType::Speed}, ChannelType::RPM);
  EXPECT_EQ(values({ChannelType::RPM, ChannelType::Speed}, ChannelType::RPM), rpmOnX);
  EXPECT_EQ(values({ChannelType::RPM, ChannelType::RPM}, ChannelType::RPM), rpmOnX);
  const std::vector<float> gearOnce = values({ChannelType::Gear}, ChannelType::Gear);
  EXPECT_EQ(values({ChannelType::Gear, {}, {}, {}, {}, {}, ChannelType::Gear}, ChannelType::Gear), gearOnce);
}

TEST_F(Calculate, WeatherAndAltitudeForDisplay) {
  auto set = PlainSet();
  SetUnit(*set, 12, 33.8638833);
  SetUnit(*set, 11, 1.8, 32.0);
  SetUnit(*set, 3, 0.3048);
  set->XChannelId = ChannelType::Time;
  for (std::int32_t altitude : {4500, -100}) {
    auto run = MotionRun(1);
    run->Barometer = 29.5;
    run->VaporPressure = 0.5;
    run->AirTemp = 25.0;
    run->Humidity = 40.0;
    run->Altitude = altitude;
    set->Runs.push_back(std::move(run));
  }
  CalculateData(set.get());
  const TRunData& a = *set->Runs[0];
  EXPECT_DOUBLE_EQ(a.BarometerDisplay, 29.5 * 33.8638833);
  EXPECT_DOUBLE_EQ(a.VaporDisplay, 0.5 * 33.8638833);
  EXPECT_DOUBLE_EQ(a.AirTempDisplay, 77.0);
  EXPECT_DOUBLE_EQ(a.HumidityDisplay, 40.0);
  EXPECT_EQ(a.AltitudeDisplay, 1372);             // 1371.6 m
  EXPECT_EQ(set->Runs[1]->AltitudeDisplay, -30);  // -30.48 m

  set->Units.clear();
  CalculateData(set.get());
  EXPECT_DOUBLE_EQ(a.BarometerDisplay, 29.5);
  EXPECT_DOUBLE_EQ(a.AirTempDisplay, 25.0);
  EXPECT_EQ(a.AltitudeDisplay, 4500);
}

TEST_F(Calculate, PostProcessingMasksSmoothsThenClampsAndWidensTheRange) {
  TRunData run;
  TChannel ch;
  ch.Id = ChannelType::AirFuel;
  for (int i = 0; i < 200; ++i) ch.Values.push_back(i % 2 ? 3.0f : 0.0f);
  ch.Count = 200;
  UpdateRange(ch);
  ch.UpperLimit = 2.0f;
  ch.LowerLimit = 0.5f;
  ch.ResetGears(1);
  ch.Gears->Start[0] = 10;
  ch.Gears->End[0] = 189;
  EXPECT_EQ(PostProcessAtLevel(&run, &ch, 3), 0);
  for (int i = 0; i < 200; ++i) {
    if (i < 10 || i > 189) {
      EXPECT_EQ(ch.Values[i], -kInf) << i;
    } else {
      EXPECT_GE(ch.Values[i], 0.5f) << i;
      EXPECT_LE(ch.Values[i], 2.0f) << i;
    }
  }
  // Smoothed towards 1.5, clamped to nothing outside the limits, the raw range kept.
  EXPECT_NEAR(ch.Values[100], 1.5f, 0.2f);
  EXPECT_EQ(ch.Max, 3.0f);
  EXPECT_EQ(ch.Min, 0.0f);

  // Measured torque is smoothed at twice the level, Time and Speed not at all.
  auto set = PlainSet();
  set->Smoothing = 2;
  std::vector<float> noisy;
  for (int i = 0; i < 300; ++i) noisy.push_back(static_cast<float>(100 + 10 * std::sin(i * 1.3)));
  for (ChannelId type : {ChannelType::MeasuredTorque, ChannelType::Torque, ChannelType::Speed}) {
    TChannel c;
    c.Id = ChannelId(type);
    c.Values = noisy;
    c.Count = 300;
    std::vector<float> expected = noisy;
    const std::uint32_t level = type == ChannelType::MeasuredTorque ? 4 : type == ChannelType::Torque ? 2 : 0;
    SmoothData(expected.data(), 300, level);
    EXPECT_EQ(PostProcessChannel(set.get(), &run, &c), 0);
    EXPECT_EQ(c.Values, expected) << type.Value();
  }
}

TEST_F(Calculate, PrepareWithoutXListLeavesTheChannelUnlinked) {
  auto run = MotionRun(1);
  auto set = PlainSet();
  TChannel& speed = *ChannelById(*run, ChannelType::Speed);
  // Linked to some other list: the preparation must let it go.
  std::vector<float> otherList(2);
  speed.XValues = otherList.data() + 1;
  speed.ResetGears(1);
  speed.XMax = 5;
  EXPECT_EQ(PrepareYChannel(set.get(), run.get(), &speed), 0);
  EXPECT_EQ(speed.XValues, nullptr);
  EXPECT_EQ(speed.Gears, nullptr);
  EXPECT_EQ(speed.XMax, -kInf);
  EXPECT_EQ(speed.XMin, kInf);
  EXPECT_EQ(speed.Count, 0u);  // not computed
}

// A recalculation starts from the values each channel kept from its last
// computation while what they were computed from stands (a new smoothing
// level only smooths again), and computes afresh once it changed. Each case
// is compared with a set that computes the changed state from scratch; a
// hidden change to the drum data (which no recalculation looks for) shows
// whether the kept values were used.
TEST_F(Calculate, RecalculationReusesComputedValuesOnlyWhileTheirInputsStand) {
  auto makeSet = [] {
    auto set = PlainSet();
    set->XChannelId = ChannelType::RPM;
    set->Smoothing = 2;
    set->SelectedIds = {ChannelType::Speed, ChannelType::Power, ChannelType::Torque, ChannelType::Gear,
                        ChannelType::DrumPower};
    set->Runs.push_back(MotionRun(1));
    TRunData& run = *set->Runs[0];
    run.Barometer = 29.0;
    run.AirTemp = 30.0;
    return set;
  };
  auto addCF = [](TDllData& set) {
    auto f = std::make_unique<TCorrectionFactor>();
    f->refPressure = 29.92;
    f->refTemperature = 288.0;
    f->k = 1.0;
    f->pressureExponent = 1.0;
    f->tempExponent = 0.5;
    set.CFs.push_back(std::move(f));
  };
  // Faster drum, and the engine seemingly a gear lower from half way.
  auto hideChange = [](TRunData& run) {
    for (double& v : run.Drums[0]->Speed)
      if (HasValue(v)) v *= 1.25;
    std::vector<double>& rpm = run.RPMs[0]->RPM;
    for (std::size_t i = rpm.size() / 2; i < rpm.size(); ++i)
      if (HasValue(rpm[i])) rpm[i] *= 1.4;
  };
  struct Case {
    const char* name;
    std::function<void(TDllData&)> change;  // applied to both sets
    bool recalcAll;
    bool reused;         // the hidden change stays unseen
    bool hidden = true;  // the hidden change is made
  };
  const Case cases[] = {
      {"smoothing", [](TDllData& s) { s.Smoothing = 4; }, false, true},
      {"smoothing off", [](TDllData& s) { s.Smoothing = 0; }, false, true},
      {"X channel", [](TDllData& s) { s.XChannelId = ChannelType::Time; }, false, true},
      {"unit", [](TDllData& s) { SetUnit(s, 9, 0.7457); }, false, false},
      {"correction factor", addCF, false, false},
      {"weather",
       [](TDllData& s) {
         s.Runs[0]->AirTemp = 35.0;
         s.CFs.clear();
       },
       false, false},
      {"recalculate all", [](TDllData&) {}, true, false},
  };
  // The X channel's gears are found again on kept values when their
  // options (process-wide) change; the drum data stays as it is, since
  // finding them reads it.
  const Case optionCases[] = {
      {"gear drift",
       [](TDllData& s) {
         SolmetOptions().MaxDriftRate = 0.05;
         s.Smoothing = 3;
       },
       false, true, false},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  all.insert(all.end(), std::begin(optionCases), std::end(optionCases));
  for (const Case& c : all) {
    SolmetOptions() = TSolmetOptions{};
    auto set = makeSet();
    if (std::string(c.name) == "weather") addCF(*set);
    CalculateData(set.get());
    if (c.hidden) hideChange(*set->Runs[0]);
    c.change(*set);
    set->RecalcAll = c.recalcAll ? 1 : 0;
    const std::uint16_t result = CalculateData(set.get());

    auto fresh = makeSet();
    if (c.hidden && !c.reused) hideChange(*fresh->Runs[0]);
    c.change(*fresh);
    EXPECT_EQ(CalculateData(fresh.get()), result) << c.name;
    const TRunData& a = *set->Runs[0];
    const TRunData& b = *fresh->Runs[0];
    ASSERT_EQ(a.ChannelCount(), b.ChannelCount());
    std::size_t computed = 0;
    for (std::size_t k = 0; k < a.Channels.size(); ++k) {
      const TChannel& x = *a.Channels[k];
      const TChannel& y = *b.Channels[k];
      EXPECT_EQ(x.Values, y.Values) << c.name << " " << x.Name;
      if (x.Values.empty()) continue;  // the range of a channel not computed this time is older
      EXPECT_EQ(x.Max, y.Max) << c.name << " " << x.Name;
      EXPECT_EQ(x.Min, y.Min) << c.name << " " << x.Name;
      EXPECT_EQ(x.UpperLimit, y.UpperLimit) << c.name << " " << x.Name;
      ASSERT_EQ(x.Gears == nullptr, y.Gears == nullptr) << c.name << " " << x.Name;
      if (x.Gears) {
        EXPECT_EQ(x.Gears->Start, y.Gears->Start) << c.name << " " << x.Name;
        EXPECT_EQ(x.Gears->End, y.Gears->End) << c.name << " " << x.Name;
        EXPECT_EQ(x.Gears->Ratio, y.Gears->Ratio) << c.name << " " << x.Name;
      }
      ++computed;
    }
    EXPECT_GE(computed, 5u) << c.name;
  }
  SolmetOptions() = TSolmetOptions{};
}

// The drum and engine values that force, power and torque channels resample
// are kept with the run after a calculation and serve a channel computed
// later on its own while what they came from stands: a change to the drum
// and RPM values made in place (which no calculation looks for) stays unseen
// then. A change to the run's scalars, units, time base or data blocks, or
// a recalculation of everything, forms them again from the data as it is.
TEST_F(Calculate, KeptDrumWorkIsFormedAgainWhenWhatItCameFromChanges) {
  auto makeSet = [] {
    auto set = PlainSet();
    set->XChannelId = ChannelType::RPM;
    set->SelectedIds = {ChannelType::Power, ChannelType::Torque};
    set->Runs.push_back(MotionRun(1));
    TRunData& run = *set->Runs[0];
    run.AirTemp = 30.0;
    TDrumData& d = *run.Drums[0];
    d.Inertia1 = 20.0f;
    d.Inertia2 = 5.0f;
    d.LossCoefs = {0.01, 0.1, 1.0};
    return set;
  };
  auto hideChange = [](TRunData& run) {
    for (double& v : run.Drums[0]->Speed)
      if (HasValue(v)) v *= 1.25;
    for (double& a : run.Drums[0]->Accel)
      if (HasValue(a)) a *= 1.25;
    for (double& n : run.RPMs[0]->RPM)
      if (HasValue(n)) n *= 1.4;
  };
  // Force and torque, computed alone after the calculation.
  auto computeAlone = [](TDllData& set) {
    std::vector<std::vector<float>> values;
    for (ChannelId type : {ChannelType::Force, ChannelType::Torque}) {
      TChannel ch;
      ch.Id = ChannelId(type);
      ch.UnitType = type == ChannelType::Force ? 8 : 10;
      EXPECT_EQ(CalcChannel(&set, set.Runs[0].get(), &ch) & 0xFF, 0);
      values.push_back(ch.Values);
    }
    return values;
  };
  struct Case {
    const char* name;
    std::function<void(TDllData&)> change;  // applied to both sets
    bool kept;                              // the change made in place stays unseen
  };
  const Case cases[] = {
      {"nothing", [](TDllData&) {}, true},
      {"smoothing", [](TDllData& s) { s.Smoothing = 3; }, true},
      {"unit", [](TDllData& s) { SetUnit(s, 4, 1.5); }, false},
      {"weather", [](TDllData& s) { s.Runs[0]->AirTemp = 35.0; }, false},
      {"correction factor", [](TDllData& s) { s.SelectedCF = 1; }, false},
      {"load", [](TDllData& s) { s.Runs[0]->LoadKind = 2; }, false},
      {"time base", [](TDllData& s) { SetTimeBase(*s.Runs[0], kSeconds, 0.04); }, false},
      {"new drum array",
       [](TDllData& s) {
         std::vector<double> copy = s.Runs[0]->Drums[0]->Speed;
         s.Runs[0]->Drums[0]->Speed.swap(copy);
       },
       false},
      {"new RPM block",
       [](TDllData& s) {
         TRunData& run = *s.Runs[0];
         auto block = std::make_unique<TRPMData>();
         block->Count = run.RPMs[0]->Count;
         block->RPM = run.RPMs[0]->RPM;
         block->Times = run.RPMs[0]->Times;
         block->Ticks = run.RPMs[0]->Ticks;
         run.RPMs[0] = std::move(block);
       },
       false},
      {"recalculate all", [](TDllData& s) { s.RecalcAll = 1; }, false},
  };
  {
    // The change made in place shows in a fresh calculation.
    auto plain = makeSet();
    auto changed = makeSet();
    hideChange(*changed->Runs[0]);
    CalculateData(plain.get());
    CalculateData(changed.get());
    const auto a = computeAlone(*plain);
    const auto b = computeAlone(*changed);
    ASSERT_NE(a[0], b[0]);
    ASSERT_NE(a[1], b[1]);
  }
  for (const Case& c : cases) {
    auto set = makeSet();
    CalculateData(set.get());
    hideChange(*set->Runs[0]);
    c.change(*set);
    CalculateData(set.get());
    const auto got = computeAlone(*set);

    auto fresh = makeSet();
    if (!c.kept) hideChange(*fresh->Runs[0]);
    c.change(*fresh);
    CalculateData(fresh.get());
    const auto want = computeAlone(*fresh);
    EXPECT_EQ(got, want) << c.name;
  }
}
