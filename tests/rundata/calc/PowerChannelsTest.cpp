// Force, power and torque of byte-built runs of known physics, with and
// without the brake loading the drum, and the clutch power.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

#include "Resource.h"
#include "RunFileBuilder.h"
#include "Solmet32.h"
#include "SyntheticRun.h"
#include "TempDir.h"
#include "rundata/Calculate.h"
#include "rundata/PowerChannels.h"
#include "rundata/SolmetOptions.h"

using namespace talmik7;
using namespace talmik7::test;

namespace {

constexpr double kTick = 1e-8;  // fine enough that tick rounding stays far below 0.1 %
constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kRatio = 40.0;  // engine RPM per ft/s

// A drum accelerating at a constant rate: the drum pulses where the surface
// has travelled whole pulse steps, the first interval given twice (the reader
// folds the repeat away).
struct Drum {
  double inertia1 = 60, inertia2 = 2, circumference = 10;
  std::array<double, 3> loss = {0.0012, 0.05, 1.5};
  double v0 = 20, a = 6, seconds = 10;

  double V(double t) const { return v0 + a * t; }
  double Inertia() const { return inertia1 + inertia2; }
  double Loss(double v) const { return loss[0] * v * v + loss[1] * v + loss[2]; }
  double RoadForce(double t) const { return Inertia() * a + Loss(V(t)); }

  runfile::DrumBlock Block(std::uint16_t instance) const {
    runfile::DrumRecord rec = fixtures::TypicalDrumRecord(100 + instance);
    rec.pulsesPerRev = 16;
    rec.inertia1 = inertia1;
    rec.inertia2 = inertia2;
    rec.circumference = circumference;
    rec.lossCoefs = loss;
    const double step = circumference / rec.pulsesPerRev;
    std::vector<std::uint32_t> ticks;
    std::int64_t previous = 0;
    for (int k = 1;; ++k) {
      const double x = k * step;
      const double t = 2 * x / (v0 + std::sqrt(v0 * v0 + 2 * a * x));
      if (t > seconds) break;
      const std::int64_t now = std::llround(t / kTick);
      ticks.push_back(static_cast<std::uint32_t>(now - previous));
      if (k == 1) ticks.push_back(ticks.back());
      previous = now;
    }
    return fixtures::DrumBlockFor(rec, instance, kTick, ticks);
  }
};

// An engine at kRatio RPM per ft/s of the drum, one plug fire every 720 degrees.
runfile::RPMBlock Engine(const Drum& d) {
  const double r0 = kRatio * d.v0, slope = kRatio * d.a;
  std::vector<std::uint32_t> ticks;
  std::int64_t previous = 0;
  for (int k = 1;; ++k) {
    const double t = 240.0 * k / (r0 + std::sqrt(r0 * r0 + 240.0 * slope * k));
    if (t > d.seconds) break;
    const std::int64_t now = std::llround(t / kTick);
    ticks.push_back(static_cast<std::uint32_t>(now - previous));
    if (k == 1) ticks.push_back(ticks.back());
    previous = now;
  }
  return fixtures::RPMBlockFor(720, 1, kTick, ticks);
}

class Power : public ::testing::Test {
 protected:
  void SetUp() override {
    SolmetOptions() = TSolmetOptions{};
    InitSolmet32();
    LoadDefaultUnits(set.Units);
    LoadCFs(set.CFs);
    set.SelectedCF = 1;  // SAE
  }
  void TearDown() override {
    FreeSolmet32();
    SolmetOptions() = TSolmetOptions{};
  }

  fixtures::RunFileBuilder Builder(const std::vector<Drum>& drums) {
    fixtures::RunFileBuilder b;
    b.version = runfile::RunFileVersion::MH703;
    b.AddBlock(fixtures::WeatherBlock(fixtures::kBarometer, 29.0));
    b.AddBlock(fixtures::WeatherBlock(fixtures::kAirTemperature, 30.0));
    b.AddBlock(fixtures::WeatherBlock(fixtures::kHumidity, 50.0));
    b.AddBlock(Engine(drums[0]));
    for (std::size_t k = 0; k < drums.size(); ++k) b.AddBlock(drums[k].Block(static_cast<std::uint16_t>(k + 1)));
    return b;
  }
  // A load run: MH704 with a load-test step block.
  static void UnderLoad(fixtures::RunFileBuilder& b) {
    b.version = runfile::RunFileVersion::MH704;
    runfile::StepBlock s;
    s.kind = runfile::StepBlock::kLoadApplied;
    b.steps.push_back(s);
  }
  // A torque cell of constant reading `value`, 50 samples a second, with the
  // samples between `gapFrom` and `gapTo` seconds missing.
  static runfile::SensorBlock Cell(double value, double seconds, double gapFrom = -1, double gapTo = -1) {
    std::vector<std::uint16_t> samples;
    for (int i = 0; i < seconds * 50; ++i) samples.push_back(i / 50.0 >= gapFrom && i / 50.0 < gapTo ? 1001 : 500);
    return fixtures::LoggedSensorBlock(fixtures::kTorqueCell, 1, 50.0, {value, 0.0}, 1000, samples);
  }

  TRunData& Load(const fixtures::RunFileBuilder& b) {
    auto run = std::make_unique<TRunData>();
    const std::string path = b.WriteTo(dir.File("run" + std::to_string(set.RunCount()) + ".drf"));
    EXPECT_EQ(LoadFileData(path.c_str(), run.get(), &set.Units), 0);
    set.Runs.push_back(std::move(run));
    set.XChannelId = ChannelType::Time;
    CalculateData(&set);  // sets the run's correction factor
    return *set.Runs.back();
  }
  std::vector<float> Channel(TRunData& run, ChannelId id, std::uint16_t* result = nullptr) {
    TChannel ch;
    ch.Id = ChannelId(id);
    const TChannelTypeInfo* info = FindChannelType(ChannelType::Of(ch.Id));
    ch.UnitType = info ? info->unitType : 0;
    const std::uint16_t r = ::CalcChannel(&set, &run, &ch);
    if (result) *result = r;
    return ch.Values;
  }
  // The SAE factor of the run's weather, computed here.
  static double SaeFactor(const TRunData& run) {
    const double p = run.Barometer - run.VaporPressure;
    return 29.235 / p * 1.18 * std::sqrt((run.AirTemp + 273.0) / 298.0) - 0.18;
  }

  TDllData set;
  TempDir dir;
};

// Checks a channel against expected values at every finite point (not where
// the expected value is NaN); at least `minFinite` of the points must be finite.
void ExpectClose(const std::vector<float>& got, const std::function<double(double)>& expected, double timeStep,
                 std::size_t minFinite, const char* what) {
  std::size_t finite = 0;
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (!std::isfinite(got[i])) continue;
    ++finite;
    const double e = expected(i * timeStep);
    if (std::isnan(e)) continue;
    ASSERT_NEAR(got[i], e, std::fabs(e) * 1e-3) << what << " at " << i * timeStep << " s";
  }
  EXPECT_GE(finite, minFinite) << what;
}

}  // namespace

TEST_F(Power, ForcePowerAndTorqueOfAConstantAcceleration) {
  for (double a : {6.0, -6.0}) {
    Drum d;
    d.a = a;
    d.v0 = a > 0 ? 20 : 80;
    TRunData& run = Load(Builder({d}));
    ASSERT_EQ(run.TimeStep, 0.02);
    const double cf = SaeFactor(run);
    ASSERT_NEAR(run.CF, cf, 1e-12);
    ASSERT_TRUE(run.Flags & TRunData::kFlagCFApplied);
    ASSERT_GT(cf, 1.02);

    // Driving force is corrected; a braking (negative) force is not.
    auto force = [&](double t) {
      const double f = d.RoadForce(t);
      return f > 0 ? f * cf : f;
    };
    auto power = [&](double t) { return d.V(t) * force(t) / 550.0; };
    auto torque = [&](double t) { return force(t) * d.V(t) * 60.0 / (kTwoPi * kRatio * d.V(t)); };
    std::uint16_t r = 1;
    ExpectClose(Channel(run, ChannelType::Force, &r), force, run.TimeStep, 470, "Force");
    EXPECT_EQ(r, 0);
    ExpectClose(Channel(run, ChannelType::DrumForce), force, run.TimeStep, 470, "Drum Force");
    ExpectClose(Channel(run, ChannelType::Power), power, run.TimeStep, 470, "Power");
    ExpectClose(Channel(run, ChannelType::DrumPower), power, run.TimeStep, 470, "Drum Power");
    ExpectClose(Channel(run, ChannelType::Torque, &r), torque, run.TimeStep, 420, "Torque");
    EXPECT_EQ(r, 0);
    ExpectClose(Channel(run, ChannelType::DrumTorque), torque, run.TimeStep, 420, "Drum Torque");
    if (a < 0) {
      EXPECT_LT(Channel(run, ChannelType::Power)[250], 0.0f);
    }
    set.ClearRuns();
  }
}

TEST_F(Power, TwoDrumsSumPointByPoint) {
  Drum d0, d1;
  d1.inertia1 = 30;
  d1.inertia2 = 1;
  d1.a = 3;
  d1.seconds = 5;  // drum 1's records end half-way
  TRunData& run = Load(Builder({d0, d1}));
  const double cf = run.CF;
  // Drum 1's records begin after half a second (a revolution of speed first) and end at 5 s.
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  auto edge = [](double t) { return t < 0.7 || (t > 4.7 && t < 5.1); };
  auto both = [&](double t) {
    if (edge(t)) return kNaN;
    return t < 4.9 ? (d0.RoadForce(t) + d1.RoadForce(t)) * cf : d0.RoadForce(t) * cf;
  };
  const std::vector<float> force = Channel(run, ChannelType::Force);
  ExpectClose(force, both, run.TimeStep, 470, "Force");
  // Summed in internal units with the display unit applied once.
  SetUnit(set, 8, 4.44822, 10.0);
  const std::vector<float> shifted = Channel(run, ChannelType::Force);
  for (std::size_t i = 0; i < force.size(); ++i) {
    if (std::isfinite(force[i])) {
      ASSERT_NEAR(shifted[i], force[i] * 4.44822 + 10.0, 1e-2) << i;
    }
  }
  SetUnit(set, 8, 1.0, 0.0);

  auto power = [&](double t) {
    if (edge(t)) return kNaN;
    const double p0 = d0.V(t) * d0.RoadForce(t);
    return (t < 4.9 ? p0 + d1.V(t) * d1.RoadForce(t) : p0) * cf / 550.0;
  };
  ExpectClose(Channel(run, ChannelType::Power), power, run.TimeStep, 470, "Power");
  // Both drums turn the one engine.
  auto torque = [&](double t) {
    if (edge(t)) return kNaN;
    const double f = t < 4.9 ? d0.V(t) * d0.RoadForce(t) + d1.V(t) * d1.RoadForce(t) : d0.V(t) * d0.RoadForce(t);
    return f * cf * 60.0 / (kTwoPi * kRatio * d0.V(t));
  };
  ExpectClose(Channel(run, ChannelType::Torque), torque, run.TimeStep, 420, "Torque");
  // Drum 1 alone stops where its records stop.
  const std::vector<float> drum1 = Channel(run, ChannelType::Make(ChannelType::DrumForce, 1));
  EXPECT_TRUE(std::isfinite(drum1[200]));
  EXPECT_EQ(drum1[300], -std::numeric_limits<float>::infinity());
  std::uint16_t r = 0;
  EXPECT_TRUE(Channel(run, ChannelType::Make(ChannelType::DrumForce, 2), &r).empty());
  EXPECT_EQ(r, CalcResult::NoSource);
}

TEST_F(Power, TheBrakeJoinsWhenTheTorqueCellReads) {
  Drum d;
  auto b = Builder({d});
  UnderLoad(b);
  b.AddBlock(Cell(100.0, 10.5, 4.0, 4.5));
  TRunData& run = Load(b);
  ASSERT_NE(run.LoadKind, 0);
  const double cf = run.CF;
  const double r = d.Inertia() / d.inertia1;
  const double tc = 100.0;
  auto force = [&](double t) { return d.RoadForce(t) * cf + tc * r * cf / (d.circumference / kTwoPi); };
  auto power = [&](double t) { return force(t) * d.V(t) / 550.0; };
  auto torque = [&](double t) {
    const double n = kRatio * d.V(t);
    // Under load only the inertial force is corrected.
    const double f = d.Loss(d.V(t)) + d.Inertia() * d.a * cf;
    return f * d.V(t) * 60.0 / (kTwoPi * n) + tc * r * cf * ((d.V(t) / d.circumference) / (n / 60.0));
  };
  const std::vector<float> cell = Channel(run, ChannelType::MeasuredTorque);
  std::size_t missing = 0;
  for (float v : cell) missing += std::isfinite(v) ? 0 : 1;
  ASSERT_GT(missing, 25u);

  const std::vector<float> sumForce = Channel(run, ChannelType::Force);
  ExpectClose(sumForce, force, run.TimeStep, 440, "Force");
  ExpectClose(Channel(run, ChannelType::Power), power, run.TimeStep, 440, "Power");
  ExpectClose(Channel(run, ChannelType::Torque), torque, run.TimeStep, 400, "Torque");
  // Where the cell has no value, the drum channels hold +infinity and the sums nothing.
  for (ChannelId type : {ChannelType::DrumForce, ChannelType::DrumPower, ChannelType::DrumTorque}) {
    const std::vector<float> v = Channel(run, type);
    for (std::size_t i = 30; i < 480; ++i) {
      if (std::isfinite(cell[i])) continue;
      ASSERT_EQ(v[i], std::numeric_limits<float>::infinity()) << type.Value() << " at " << i;
      ASSERT_EQ(sumForce[i], -std::numeric_limits<float>::infinity()) << i;
    }
  }
  ExpectClose(Channel(run, ChannelType::DrumPower), power, run.TimeStep, 400, "Drum Power");

  // Torque under load: the sum corrects only the inertial force, the drum's
  // own channel its whole road force, so they differ by the losses x (CF - 1).
  const std::vector<float> sumTorque = Channel(run, ChannelType::Torque);
  const std::vector<float> drumTorque = Channel(run, ChannelType::DrumTorque);
  std::size_t compared = 0;
  double largest = 0.0;
  for (std::size_t i = 0; i < sumTorque.size() && i < drumTorque.size(); ++i) {
    if (!std::isfinite(sumTorque[i]) || !std::isfinite(drumTorque[i])) continue;
    const double t = i * run.TimeStep;
    const double n = kRatio * d.V(t);
    const double expected = d.Loss(d.V(t)) * (cf - 1.0) * d.V(t) * 60.0 / (kTwoPi * n);
    ASSERT_NEAR(drumTorque[i] - sumTorque[i], expected, 1e-5 * std::fabs(drumTorque[i]) + 1e-6) << t;
    largest = std::max(largest, std::fabs(expected));
    ++compared;
  }
  EXPECT_GE(compared, 400u);
  EXPECT_GT(largest, 1e-2);  // the rule shows in the figures
}

TEST_F(Power, NoBrakeTermWithoutACellReadingALoad) {
  // Under load without a cell, a cell that reads no load, and a cell on a run
  // made without load: the road force alone, and Power = Force x speed.
  Drum d;
  struct Case {
    bool load;
    double cell;  // 0: no cell
  };
  for (const Case c : {Case{true, 0.0}, Case{true, -50.0}, Case{false, 100.0}}) {
    auto b = Builder({d});
    if (c.load) UnderLoad(b);
    if (c.cell != 0.0) b.AddBlock(Cell(c.cell, 10.5));
    TRunData& run = Load(b);
    const double cf = run.CF;
    const std::vector<float> force = Channel(run, ChannelType::Force);
    const std::vector<float> power = Channel(run, ChannelType::Power);
    const std::vector<float> drumForce = Channel(run, ChannelType::DrumForce);
    ExpectClose(
        force, [&](double t) { return d.RoadForce(t) * cf; }, run.TimeStep, 470, "Force");
    ExpectClose(
        drumForce, [&](double t) { return d.RoadForce(t) * cf; }, run.TimeStep, 470, "Drum Force");
    for (std::size_t i = 30; i < 470; ++i)
      ASSERT_NEAR(power[i], force[i] * d.V(i * run.TimeStep) / 550.0, std::fabs(power[i]) * 1e-3) << i;
    set.ClearRuns();
  }
}

TEST_F(Power, ClutchNeedsOneDrumAndALongEnoughCoastDown) {
  // Speed and acceleration records as the decoder leaves them: an acceleration
  // of `up` records from 20 ft/s, then a deceleration of `down` records.
  auto run = [](int drums, int up, int down, double dropPerRecord) {
    auto r = std::make_unique<TRunData>();
    for (int k = 0; k < drums; ++k) {
      const std::uint32_t n = static_cast<std::uint32_t>(up + down + 6);
      TDrumData& d = *r->Drums[r->AddDrumData(n)];
      double v = 20;
      for (std::uint32_t i = 0; i < n; ++i) {
        const double a = i == 0 || i + 1 == n                         ? kNoValue
                         : i <= static_cast<std::uint32_t>(up)        ? 10.0
                         : i <= static_cast<std::uint32_t>(up + down) ? -dropPerRecord
                                                                      : 0.0;
        d.Speed[i] = v;
        d.Accel[i] = a;
        if (HasValue(a)) v += a > 0 ? 1.0 : a < 0 ? -dropPerRecord : 0.0;
      }
    }
    return r;
  };
  struct Case {
    int drums, up, down;
    double drop;
    bool clutch;
  };
  const Case cases[] = {
      {1, 20, 6, 1.0, true},   // six records losing 5 ft/s
      {1, 20, 5, 2.0, false},  // a deceleration of only five records
      {1, 20, 6, 0.5, false},  // too little speed lost
      {2, 20, 6, 1.0, false},  // two drums
      {1, 3, 20, 1.0, false},  // an acceleration of less than 5 ft/s
  };
  for (const Case& c : cases)
    EXPECT_EQ(DetectClutch(*run(c.drums, c.up, c.down, c.drop)), c.clutch)
        << c.drums << " drums, " << c.up << " up, " << c.down << " down by " << c.drop;

  // Clutch Power of a two-drum run computes nothing.
  auto two = run(2, 20, 6, 1.0);
  SetTimeBase(*two, 1.0);
  TChannel ch;
  ch.Id = ChannelType::ClutchPower;
  EXPECT_EQ(::CalcChannel(&set, two.get(), &ch), 0);
  EXPECT_EQ(ch.Count, 0u);
}

TEST_F(Power, ClutchPowerAddsTheCoastDownLossAtTheSameSpeed) {
  // 20 to 80 ft/s in 6 s, then coasting down at 5 ft/s^2 to 20 ft/s.
  auto speed = [](double t) { return t < 6 ? 20 + 10 * t : 80 - 5 * (t - 6); };
  TRunData run;
  TDrumData& d = AddDrum(run, 18.0, 0.01, speed);
  d.Inertia1 = 60;
  d.Inertia2 = 2;
  d.LossCoefs = {0.0012, 0.05, 1.5};
  SetTimeBase(run, 18.0);
  run.CF = 1.05;
  ASSERT_TRUE(DetectClutch(run));
  auto loss = [](double v) { return 0.0012 * v * v + 0.05 * v + 1.5; };
  // A spike in the coast-down at 12 s, where it passes 50 ft/s.
  for (std::uint32_t i = 1200; i < 1203; ++i) d.Accel[i] *= 3;

  auto set2 = PlainSet();
  TChannel ch;
  ch.Id = ChannelType::ClutchPower;
  ch.UnitType = 9;
  EXPECT_EQ(::CalcChannel(set2.get(), &run, &ch), 0);
  ASSERT_EQ(ch.Count, run.Points);
  std::size_t checked = 0;
  for (std::uint32_t i = 25; i < 270; ++i) {
    const double t = i * 0.02, v = speed(t);
    // Matched to the coast-down right at the spike: rejected.
    if (v > 49.7 && v < 50.3) {
      EXPECT_EQ(ch.Values[i], -std::numeric_limits<float>::infinity()) << t;
      continue;
    }
    if (v > 49 && v < 51) continue;
    const double driving = v * (62 * 10 + loss(v)) * 1.05 / 550;
    const double coasting = v * (62 * -5 + loss(v)) / 550;
    ASSERT_NEAR(ch.Values[i], driving - coasting, 2e-3 * (driving - coasting)) << t;
    ++checked;
  }
  EXPECT_GT(checked, 200u);
  // The coast-down itself has no clutch power.
  for (std::uint32_t i = 310; i < run.Points; ++i) ASSERT_EQ(ch.Values[i], -std::numeric_limits<float>::infinity());
}

TEST_F(Power, AdjustDrumTimesChangesTicksWhereTheForceIsKnown) {
  Drum d;
  TRunData& run = Load(Builder({d}));
  const std::vector<std::uint32_t> before = run.Drums[0]->Ticks;
  const float weight = 3000.0f;
  EXPECT_EQ(AdjustDrumTimes(&run, 0, weight, 0.35f, 22.0f), 0);
  const std::vector<std::uint32_t>& after = run.Drums[0]->Ticks;
  ASSERT_EQ(after.size(), before.size());
  // Before the first point with a force (a revolution of pulses and more) nothing changes.
  for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(after[i], before[i]) << i;
  EXPECT_NE(after, before);
  EXPECT_EQ(AdjustDrumTimes(&run, 1, weight, 0.35f, 22.0f), 1);
  EXPECT_EQ(AdjustDrumTimes(nullptr, 0, weight, 0.35f, 22.0f), 1);
}

// Within one calculation pass the drum, engine and cell values of channels
// computed without a data set are formed once per run and drum and shared:
// every force, power and torque channel of two different runs, computed in
// turn with one share (and a second share part way), matches bit for bit the
// same channel computed on its own.
TEST_F(Power, ChannelsSharingAPassMatchChannelsComputedAlone) {
  Drum d0, d1;
  d1.inertia1 = 30;
  d1.a = 3;
  d1.seconds = 5;
  TRunData& twoDrums = Load(Builder({d0, d1}));
  auto b = Builder({d1});
  UnderLoad(b);
  b.AddBlock(Cell(100.0, 10.5, 4.0, 4.5));
  TRunData& loaded = Load(b);

  std::vector<std::pair<TRunData*, ChannelId>> channels;
  for (ChannelId type : {ChannelType::Force, ChannelType::Power, ChannelType::Torque, ChannelType::DrumForce,
                         ChannelType::DrumPower, ChannelType::DrumTorque})
    for (std::uint32_t drum : {0u, 1u})
      for (TRunData* run : {&twoDrums, &loaded}) channels.emplace_back(run, ChannelType::Make(type, drum));

  const auto raw = [](TRunData& run, ChannelId id, DrumPointsShare* share) {
    TChannel ch;
    ch.Id = ChannelId(id);
    ComputeChannel(nullptr, &run, &ch, share);
    return ch.Values;
  };
  std::vector<std::vector<float>> alone;
  for (auto [run, id] : channels) alone.push_back(raw(*run, id, nullptr));
  std::vector<std::vector<float>> shared;
  {
    DrumPointsShare pass;
    DrumPointsShare other;
    for (std::size_t k = 0; k < channels.size(); ++k)
      shared.push_back(raw(*channels[k].first, channels[k].second, k == channels.size() / 2 ? &other : &pass));
  }
  std::size_t finite = 0;
  for (std::size_t k = 0; k < channels.size(); ++k) {
    ASSERT_EQ(shared[k].size(), alone[k].size()) << k;
    for (std::size_t i = 0; i < alone[k].size(); ++i) {
      ASSERT_EQ(std::bit_cast<std::uint32_t>(shared[k][i]), std::bit_cast<std::uint32_t>(alone[k][i]))
          << "channel " << channels[k].second.Value() << " of run " << (channels[k].first == &loaded) << " at " << i;
      finite += std::isfinite(alone[k][i]) ? 1 : 0;
    }
  }
  EXPECT_GT(finite, 5000u);
}
