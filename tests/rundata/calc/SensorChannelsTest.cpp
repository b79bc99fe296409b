// The correction factor, the weather channels, air/fuel, the torque cell and
// float channels.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "NoValue.h"
#include "Resource.h"
#include "RunFileFormat.h"
#include "Solmet32.h"
#include "SyntheticRun.h"
#include "rundata/Calculate.h"
#include "rundata/SensorChannels.h"
#include "rundata/WeatherChannels.h"

using namespace talmik7;
using namespace talmik7::test;

namespace {

void SetLimits(TMeasureHeaderBytes& header, double lower, double upper, std::uint16_t tag = 0,
               std::uint16_t unitType = 0) {
  runfile::MeasureHeader h(header);
  h.SetLowerDisplayLimit(lower);
  h.SetUpperDisplayLimit(upper);
  h.SetChannelValue(tag);
  h.SetUnitType(unitType);
  header = h.bytes;
}

}  // namespace

TEST(CorrectionFactor, StandardsAndTheirConditions) {
  TDllData set;
  LoadCFs(set.CFs);
  ASSERT_EQ(set.CFCount(), 6u);
  enum { Uncorrected, SAE, DIN, EEC };
  struct Case {
    int factor;
    double barometer, vapour, celsius;
    double expected;
    bool applied;
  };
  const Case cases[] = {
      {SAE, 29.235, 0.0, 25.0, 1.0, true},
      {SAE, 29.735, 0.5, 25.0, 1.0, true},  // dry air at the reference pressure
      {EEC, 28.0, 0.0, 25.0, std::pow(29.235 / 28.0, 1.2), true},
      {DIN, 29.9139, 0.5, 20.0, 1.0, true},  // the barometer itself, not the dry pressure
      {DIN, 28.0, 0.0, 30.0, 29.9139 / 28.0 * std::sqrt(303.0 / 293.0), true},
      {SAE, 0.0, 0.0, 25.0, 1.0, false},   // no weather data
      {SAE, 19.3, 0.5, 25.0, 1.0, false},  // dry pressure below 19 inHg
      {Uncorrected, 29.0, 0.4, 30.0, 1.0, true},
  };
  for (const Case& c : cases) {
    TRunData run;
    run.Flags = c.applied ? 0 : TRunData::kFlagCFApplied;
    run.Barometer = c.barometer;
    run.VaporPressure = c.vapour;
    run.AirTemp = c.celsius;
    set.SelectedCF = c.factor;
    EXPECT_NEAR(CalcCorrectionFactor(set, run), c.expected, 1e-12) << c.factor << " at " << c.barometer;
    EXPECT_EQ((run.Flags & TRunData::kFlagCFApplied) != 0, c.applied) << c.factor << " at " << c.barometer;
  }

  // No factor selected: 1.0 and the flag as it was.
  TRunData run;
  run.Barometer = 28.0;
  run.Flags = TRunData::kFlagCFApplied | 0x800;
  for (std::int32_t index : {-1, 6}) {
    set.SelectedCF = index;
    EXPECT_EQ(CalcCorrectionFactor(set, run), 1.0);
    EXPECT_EQ(run.Flags, TRunData::kFlagCFApplied | 0x800u);
  }

  // Every calculation gives each run its factor first.
  set.SelectedCF = EEC;
  auto loaded = std::make_unique<TRunData>();
  loaded->Barometer = 28.0;
  loaded->AirTemp = 25.0;
  SetTimeBase(*loaded, 1.0);
  set.Runs.push_back(std::move(loaded));
  CalculateData(&set);
  EXPECT_NEAR(set.Runs[0]->CF, std::pow(29.235 / 28.0, 1.2), 1e-12);
}

// A factor needs every input its formula reads: with one absent it is not
// computed (1.0, not applied) and the run tells which; weather that gives
// no factor above 0 is never applied either.
TEST(CorrectionFactor, NotComputedWithoutEachOfItsInputs) {
  TDllData set;
  LoadCFs(set.CFs);
  enum { Uncorrected, SAE, DIN };
  constexpr std::uint32_t T = TRunData::kFlagNoAirTemp, H = TRunData::kFlagNoHumidity, P = TRunData::kFlagNoBarometer;
  struct Case {
    int factor;
    std::uint32_t absent;
    double barometer, celsius;
    std::uint32_t lacks;
  };
  const Case cases[] = {
      {SAE, T, 29.5, 0.0, T},   // the temperature never read: never taken as 0 degrees
      {SAE, H, 29.5, 25.0, H},  // SAE takes the vapour off: the humidity is an input
      {DIN, H, 29.5, 25.0, 0},  // DIN reads the barometer alone
      {DIN, T | H, 29.5, 0.0, T},
      {SAE, P, 0.0, 25.0, P},
      {SAE, T | H | P, 0.0, 0.0, T | H | P},
      {Uncorrected, T | H | P, 0.0, 0.0, 0},                                      // its formula reads no weather
      {SAE, 0, std::numeric_limits<double>::max(), 25.0, TRunData::kCFNoFactor},  // -0.18 by the formula
      {SAE, 0, 29.5, -300.0, TRunData::kCFNoFactor},                              // below absolute zero
  };
  for (const Case& c : cases) {
    TRunData run;
    run.Flags = TRunData::kFlagCFApplied | c.absent;
    run.Barometer = c.barometer;
    run.AirTemp = c.celsius;
    run.Humidity = (c.absent & H) ? 0.0 : 40.0;
    set.SelectedCF = c.factor;
    const double cf = CalcCorrectionFactor(set, run);
    SCOPED_TRACE(std::to_string(c.factor) + " lacking " + std::to_string(c.absent));
    EXPECT_EQ(run.CFLacks, c.lacks);
    if (c.lacks) {
      EXPECT_EQ(cf, 1.0);
      EXPECT_EQ(run.Flags & TRunData::kFlagCFApplied, 0u);
    } else {
      EXPECT_GT(cf, 0.0);
    }
  }
}

TEST(WeatherChannels, FollowTheLastBlockOfTheirSensorInTheirUnit) {
  TRunData run;
  AddSensor(run, kHumiditySensor, 4.0, 0.1, [](double) { return 20.0; });
  AddSensor(run, kHumiditySensor, 4.0, 0.1, [](double t) { return 40.0 + t; });
  AddSensor(run, kAirTemperatureSensor, 4.0, 0.1, [](double t) { return 20.0 + t; });
  AddSensor(run, 0x10000 + kBarometerSensor, 4.0, 0.1, [](double) { return 29.5; });
  SetTimeBase(run, 4.0);
  auto set = PlainSet();
  SetUnit(*set, 11, 1.8, 32.0);
  std::uint16_t r = 1;
  const std::vector<float> humidity = Compute(set.get(), run, ChannelType::Humidity, 0, &r);
  EXPECT_EQ(r, 0);
  EXPECT_NEAR(humidity[100], 42.0, 1e-4);
  EXPECT_NEAR(Compute(set.get(), run, ChannelType::AirTemperature, 11)[100], (22.0 * 1.8) + 32.0, 1e-4);
  EXPECT_NEAR(Compute(nullptr, run, ChannelType::AirTemperature, 11, &r)[100], 22.0, 1e-5);
  EXPECT_EQ(r, CalcResult::NoUnit);
  // The barometer block of instance 1 serves the second pressure channel only.
  Compute(set.get(), run, ChannelType::AirPressure, 12, &r);
  EXPECT_EQ(r, CalcResult::NoSource);
  EXPECT_NEAR(Compute(set.get(), run, ChannelType::Make(ChannelType::AirPressure, 1), 12)[50], 29.5, 1e-5);
  // Samples below the lowest float are missing; the points around them have no value.
  run.Sensors[1]->Values[20] = -3.5e38;
  const std::vector<float> gap = Compute(set.get(), run, ChannelType::Humidity, 0);
  EXPECT_TRUE(std::isfinite(gap[95]));  // 1.9 s: samples 18 and 19
  EXPECT_EQ(gap[96], -kInf);            // 1.92 s: samples 19 and 20
  EXPECT_EQ(gap[105], -kInf);           // 2.1 s: samples 20 and 21
  EXPECT_TRUE(std::isfinite(gap[106]));
}

TEST(AirFuel, LaggedFromEitherSensorAndClampedToItsLimits) {
  TRunData run;
  TIntData& s = AddSensor(run, kAirFuelSensor2, 6.0, 0.05, [](double t) { return 8.0 + 2.0 * t; });
  SetTimeBase(run, 5.5);
  auto set = PlainSet();
  TChannel ch;
  std::uint16_t r = 1;
  std::vector<float> v = Compute(set.get(), run, ChannelType::AirFuel, 6, &r, &ch);
  EXPECT_EQ(r, 0);
  // The sensor answers 0.175 s late: point 0 reads the samples around 0.175 s.
  EXPECT_NEAR(v[0], 8.0 + 2.0 * 0.175, 1e-5);
  EXPECT_NEAR(v[100], 8.0 + 2.0 * 2.175, 1e-5);
  // Without display limits in the block the ratio is held to 10..18.
  EXPECT_EQ(ch.UpperLimit, 18.0f);
  EXPECT_EQ(ch.LowerLimit, 10.0f);
  EXPECT_EQ(ch.LimitPairs[0].Low, 18.0f);
  EXPECT_EQ(ch.LimitPairs[0].High, 10.0f);
  EXPECT_EQ(ch.LimitPairs[2].Low, 10.0f);
  EXPECT_EQ(ch.LimitPairs[2].High, 18.0f);
  EXPECT_EQ(ch.FloatTag, 0);

  // Shown as lambda, the same ratios are held: 10/14.7 .. 18/14.7.
  SetUnit(*set, 6, 1.0 / 14.7);
  set->XChannelId = ChannelType::Time;
  set->SelectedIds[0] = ChannelType::AirFuel;
  set->Runs.push_back(std::make_unique<TRunData>());
  TRunData& loaded = *set->Runs[0];
  AddSensor(loaded, kAirFuelSensor, 6.0, 0.05, [](double t) { return 8.0 + 2.0 * t; });
  SetTimeBase(loaded, 5.5);
  AddChannelWithId(loaded, ChannelType::Time, 1, "Time");
  AddChannelWithId(loaded, ChannelType::AirFuel, 6, "Air/Fuel");
  EXPECT_EQ(CalculateData(set.get()), 0);
  const TChannel& lambda = *loaded.Selected[0];
  EXPECT_NEAR(lambda.Values[5], 10.0 / 14.7, 1e-6);     // 8.55 held at 10
  EXPECT_NEAR(lambda.Values[100], 12.35 / 14.7, 1e-5);  // inside the range
  EXPECT_NEAR(lambda.Values[270], 18.0 / 14.7, 1e-6);   // 18.975 held at 18

  // Display limits of the block, in the channel's unit, and its channel value.
  SetLimits(s.Header, 11.0, 16.0, 7);
  Compute(set.get(), run, ChannelType::AirFuel, 6, &r, &ch);
  EXPECT_NEAR(ch.UpperLimit, 16.0 / 14.7, 1e-6);
  EXPECT_NEAR(ch.LowerLimit, 11.0 / 14.7, 1e-6);
  EXPECT_EQ(ch.LimitPairs[0].Low, ch.UpperLimit);
  EXPECT_EQ(ch.LimitPairs[2].Low, ch.LowerLimit);
  EXPECT_EQ(ch.FloatTag, 7);
  // Sensor 260 comes first; none of either: no source.
  AddSensor(run, kAirFuelSensor, 6.0, 0.05, [](double) { return 14.0; });
  EXPECT_NEAR(Compute(nullptr, run, ChannelType::AirFuel, 6)[50], 14.0, 1e-6);
  Compute(set.get(), run, ChannelType::Make(ChannelType::AirFuel, 1), 6, &r);
  EXPECT_EQ(r, CalcResult::NoSource);
}

TEST(MeasuredTorque, TheKthCellBelongsToDrumK) {
  TRunData run;
  AddSensor(run, kTorqueCellSensor, 4.0, 0.02, [](double t) { return 100.0 + t; });
  AddSensor(run, kHumiditySensor, 4.0, 0.1, [](double) { return 40.0; });
  AddSensor(run, 0x10000 + kTorqueCellSensor, 4.0, 0.02, [](double t) { return 200.0 + t; });
  SetTimeBase(run, 3.5);
  std::uint16_t r = 1;
  // Without a data set: ft-lb and no result bit; 0.15 s late.
  EXPECT_NEAR(Compute(nullptr, run, ChannelType::MeasuredTorque, 10, &r)[50], 101.15, 1e-4);
  EXPECT_EQ(r, 0);
  EXPECT_NEAR(Compute(nullptr, run, ChannelType::Make(ChannelType::MeasuredTorque, 1), 10)[50], 201.15, 1e-4);
  Compute(nullptr, run, ChannelType::Make(ChannelType::MeasuredTorque, 2), 10, &r);
  EXPECT_EQ(r, CalcResult::NoSource);
  auto set = PlainSet();
  SetUnit(*set, 10, 1.35582);
  EXPECT_NEAR(Compute(set.get(), run, ChannelType::MeasuredTorque, 10, &r)[50], 101.15 * 1.35582, 1e-3);
  EXPECT_EQ(r, 0);
  Compute(set.get(), run, ChannelType::MeasuredTorque, 30, &r);
  EXPECT_EQ(r, CalcResult::NoUnit);
}

TEST(FloatChannels, TakeTheirUnitAndLimitsFromTheBlock) {
  TRunData run;
  TFloatData& f = *run.Floats[run.AddFloatData(200)];
  f.Id = ChannelId(0x8001);
  for (std::uint32_t i = 0; i < 200; ++i) {
    f.Values[i] = static_cast<float>(i) * 0.5f;
    f.Times[i] = i * 0.025;
  }
  f.Values[100] = -std::numeric_limits<float>::max();
  SetLimits(f.Header, 0.0, 120.0, 9, 2);
  SetTimeBase(run, 4.5);
  auto set = PlainSet();
  SetUnit(*set, 2, 0.5);
  TChannel ch;
  std::uint16_t r = 1;
  std::vector<float> v = Compute(set.get(), run, ChannelId(0x8001), 0, &r, &ch);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(ch.UnitType, 2);
  EXPECT_EQ(ch.FloatTag, 9);
  EXPECT_EQ(ch.LimitPairs[2].Low, -kInf);  // a zero limit counts as none
  EXPECT_EQ(ch.LimitPairs[2].High, 120.0f);
  EXPECT_FLOAT_EQ(v[10], 0.2f / 0.025f * 0.5f * 0.5f);  // sample 8 at 0.2 s, in the unit
  EXPECT_EQ(v[125], -kInf);                             // 2.5 s: sample 100 is missing
  EXPECT_EQ(ch.UpperLimit, kInf);
  // Unit type 0 keeps the values as recorded; so does a run without a data set.
  SetLimits(f.Header, 0.0, 0.0, 0, 0);
  EXPECT_FLOAT_EQ(Compute(set.get(), run, ChannelId(0x8001), 0, &r, &ch)[10], 4.0f);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(ch.LimitPairs[2].High, -kInf);
  SetLimits(f.Header, 0.0, 0.0, 0, 2);
  EXPECT_FLOAT_EQ(Compute(nullptr, run, ChannelId(0x8001), 0, &r)[10], 4.0f);
  EXPECT_EQ(r, 0);
  // Only a block with the channel's whole id serves it.
  Compute(set.get(), run, ChannelId(0x18001), 0, &r);
  EXPECT_EQ(r, CalcResult::NoSource);
}
