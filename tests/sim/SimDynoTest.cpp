// The simulated dyno's physics on its own: the driver holds the cruise
// speed between runs, pulls to the redline while the box samples and lifts
// there, and the configuration it writes is a
// valid record that carries its drum.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "SimDyno.h"
#include "TempDir.h"
#include "WaitUntil.h"

namespace talmik7::sim {
namespace {

TEST(SimDynoSetup, TorqueCurvePassesThroughItsPointsAndPowerPeaksInside) {
  const SimDynoSetup setup;
  for (const TorquePoint& p : setup.car.torqueCurve) EXPECT_NEAR(setup.car.TorqueAt(p.rpm), p.footPounds, 1e-9);
  // Wheel power at full throttle: (torque x ratio x efficiency / radius) x speed.
  const double v = setup.car.SpeedAtRpm(5000.0, setup.car.pullGear);
  EXPECT_NEAR(setup.car.EngineRpm(v, setup.car.pullGear), 5000.0, 1e-6);
  EXPECT_NEAR(setup.PullPower(v), 400.0 * 5000.0 / 5252.113 * setup.car.drivelineEfficiency, 0.5);
  const double peak = setup.PeakPullPower();
  EXPECT_GT(peak, setup.PullPower(setup.cruiseSpeed));
  EXPECT_GT(peak, setup.PullPower(setup.car.SpeedAtRpm(setup.car.redline, setup.car.pullGear)));
}

TEST(SimDyno, ConfigurationFilesAreValidRecordsOfTheDrum) {
  test::TempDir dir;
  SimDynoSetup setup;
  setup.drums = 2;
  SimDyno dyno(setup);
  ASSERT_EQ(dyno.WriteConfigFiles(dir.Path()), 0);
  for (int drum = 1; drum <= 2; ++drum) {
    ConfigRecordBytes plain{};
    ASSERT_TRUE(ReadConfigRecord(dir.File(DiveConfigFileName(drum)), plain)) << drum;
    const DiveConfigRecord r = DiveConfigRecord::FromPlain(plain);
    EXPECT_FLOAT_EQ(r.drumMass, static_cast<float>(setup.inertia));
    EXPECT_FLOAT_EQ(r.drumCircumference, static_cast<float>(setup.circumference));
    EXPECT_EQ(r.tabs, setup.tabs);
    EXPECT_DOUBLE_EQ(r.drumDoubles[1], setup.loss[1]);
  }
  // A folder that cannot be written gives the error.
  EXPECT_NE(dyno.WriteConfigFiles(dir.File("missing/folder")), 0);
}

TEST(SimDyno, DriverCruisesThenPullsToTheRedlineWhileTheBoxSamples) {
  SimDyno dyno;
  const SimDynoSetup& setup = dyno.Setup();
  dyno.Step(3.0);
  EXPECT_NEAR(dyno.Now().speed, setup.cruiseSpeed, 0.5);
  EXPECT_FALSE(dyno.Now().pulling);

  // "B" on the box's line starts sampling: full throttle until the redline, then lifted.
  const std::uint8_t begin = 'B';
  FILE* port = std::fopen(dyno.DevicePath().c_str(), "r+");
  ASSERT_NE(port, nullptr);
  std::fwrite(&begin, 1, 1, port);
  std::fflush(port);
  ASSERT_TRUE(talmik7::test::WaitUntil([&] { return dyno.Box().Sampling(); }));
  dyno.Step(0.5);
  EXPECT_TRUE(dyno.Now().pulling);
  EXPECT_DOUBLE_EQ(dyno.Now().throttle, 1.0);
  const double top = setup.car.SpeedAtRpm(setup.car.redline, setup.car.pullGear);
  for (int i = 0; i < 200 && dyno.Now().pulling; ++i) dyno.Step(0.1);
  EXPECT_FALSE(dyno.Now().pulling);
  EXPECT_NEAR(dyno.Now().speed, top, 3.0);
  EXPECT_NEAR(dyno.Now().peakDrumPower, setup.PeakPullPower(), 0.01 * setup.PeakPullPower());
  std::fclose(port);
}

// The brake's force follows the versed sine of its drive: the 64 % of the
// drive the dyno electronics put out for 50 % braking gives half the force,
// the whole drive all of it, above the knee speed; below it less.
TEST(SimDynoSetup, TheBrakesForceFollowsTheVersedSineOfItsDrive) {
  const SimDynoSetup setup;
  const double fast = setup.brakeKneeSpeed * 3.0;
  EXPECT_NEAR(setup.BrakeForce(fast, 0.6402), 0.5 * setup.brakeForce, 0.001 * setup.brakeForce);
  EXPECT_DOUBLE_EQ(setup.BrakeForce(fast, 1.0), setup.brakeForce);
  EXPECT_DOUBLE_EQ(setup.BrakeForce(fast, 0.0), 0.0);
  EXPECT_NEAR(setup.BrakeForce(setup.brakeKneeSpeed / 2.0, 1.0), 0.5 * setup.brakeForce, 1e-9);
  // It holds the car at full throttle in its pull gear wherever the engine pulls hardest.
  const double peak = setup.car.SpeedAtRpm(4000.0, setup.car.pullGear);
  EXPECT_GT(setup.BrakeForce(peak, 1.0), 1.5 * setup.car.WheelForce(peak, setup.car.pullGear, 1.0));
}

// The wideband controller reports its probe ready once the heater the
// program switches has been on for the warm-up time, and not without it.
TEST(SimDyno, TheProbeIsReadyOnceItsHeaterHasWarmedIt) {
  SimDyno dyno;
  const SimDynoSetup& setup = dyno.Setup();
  const auto ready = [&] { return (dyno.Box().Bus(kAirFuelSlot).inputs >> kAirFuelReadyLine & 1) != 0; };
  dyno.Step(setup.airFuelWarmUp + 2.0);
  EXPECT_FALSE(ready()) << "a cold probe without its heater";
  dyno.Box().SetOutputLine(kAirFuelSlot, kAirFuelHeaterLine, true);
  dyno.Step(setup.airFuelWarmUp - 0.5);
  EXPECT_FALSE(ready());
  dyno.Step(1.0);
  EXPECT_TRUE(ready());
  dyno.Box().SetOutputLine(kAirFuelSlot, kAirFuelHeaterLine, false);
  dyno.Step(0.1);
  EXPECT_FALSE(ready());
}

// At a steady cruise whose engine period is a whole number of the box's
// ticks, the ignition pickup's periods still differ from one to the next,
// as a real engine's do: eight equal ones in a row read as a stopped engine.
TEST(SimDyno, TheEnginesPeriodsSpreadAtASteadyCruise) {
  SimDynoSetup setup;
  // About 2,400 RPM: a pulse every two turns, 50 ms, a million ticks of 50 ns.
  setup.cruiseSpeed = setup.car.SpeedAtRpm(2400.0, setup.car.pullGear);
  SimDyno dyno(setup);
  dyno.Step(5.0);
  const std::uint8_t engine = dyno.Box().TimerChannelOf(kRpmSlot, 0);
  int longest = 0, same = 0;
  std::uint32_t previous = 0;
  for (int i = 0; i < 80; ++i) {
    dyno.Step(0.25);
    const std::uint32_t p = dyno.Box().LastPeriod(engine);
    ASSERT_NEAR(p, 1e6, 2e4);
    same = p == previous ? same + 1 : 1;
    longest = std::max(longest, same);
    previous = p;
  }
  EXPECT_LT(longest, 8);
}

// The same of the drum, through a long cruise at a speed whose drum period
// is a whole number of ticks (5 ms, 100,000 ticks of 50 ns): no eight reads
// in a row, a quarter second apart, see the same period.
TEST(SimDyno, TheDrumsPeriodsSpreadThroughALongSteadyCruise) {
  SimDynoSetup setup;
  setup.cruiseSpeed = setup.circumference / setup.tabs / 0.005;  // 200 pulses a second
  SimDyno dyno(setup);
  dyno.Step(5.0);
  const std::uint8_t drum = dyno.Box().TimerChannelOf(kDrumSlot, 0);
  int longest = 0, same = 0;
  std::uint32_t previous = 0;
  for (int i = 0; i < 2400; ++i) {  // ten minutes
    dyno.Step(0.25);
    const std::uint32_t p = dyno.Box().LastPeriod(drum);
    ASSERT_NEAR(p, 1e5, 2e3) << i;
    same = p == previous ? same + 1 : 1;
    longest = std::max(longest, same);
    previous = p;
  }
  EXPECT_LT(longest, 8);
}

// The wideband output turns back into the ratio through the controller's
// curve, and the station pressure gives the standard atmosphere's height.
TEST(SimDynoSetup, WidebandOutputAndAltitudeFollowTheirStandardCurves) {
  const auto lambda = [](double x) {
    double y = 0.0;
    for (int i = 5; i >= 0; --i) y = y * x + kWidebandLambda[i];
    return y;
  };
  for (double afr : {11.0, 12.8, 14.7, 17.5}) EXPECT_NEAR(lambda(WidebandShare(afr, 14.7)) * 14.7, afr, 1e-6) << afr;
  EXPECT_EQ(WidebandShare(5.0, 14.7), 0.0);
  EXPECT_EQ(WidebandShare(60.0, 14.7), 1.0);
  SimWeather w;
  w.pressure = 29.9213;
  EXPECT_NEAR(w.Altitude(), 0.0, 1.0);
  w.pressure = 25.84;  // the standard atmosphere at 4,000 ft
  EXPECT_NEAR(w.Altitude(), 4000.0, 25.0);
  const SimCar car;
  EXPECT_EQ(car.AirFuelAt(0.3), car.stoichiometric);
  EXPECT_EQ(car.AirFuelAt(1.0), car.fullLoadAirFuel);
  EXPECT_EQ(car.AirFuelAt(0.0), car.overrunAirFuel);
}

// The box's own readings of the load cell and the wideband input, as the
// acquisition library scales them with the calibration the program stores.
double CellTorque(SimDyno& dyno) {
  const auto counts = dyno.Box().Reading(SimCpuBox::kTorque, dyno.Box().AnalogChannelOf(kTorqueSlot, 0));
  return counts / 1023.0 * dyno.Setup().torqueCellSpan;
}

// Writes the brake's DAC word as the program's load control does.
void SetBrake(SimDyno& dyno, double command) {
  const auto word = static_cast<std::uint16_t>(std::lround(kDacReleased - command * (kDacReleased - kDacFullBrake)));
  dyno.Box().SetRegister16(kDrumSlot, kBrakeDacRegister, word);
}

// The load cell reads the brake's reaction torque at the drum's radius; the
// mixture is stoichiometric at cruise and rich at full throttle.
TEST(SimDyno, TheCellReadsTheBrakesTorqueAndTheProbeTheMixture) {
  SimDyno dyno;
  const SimDynoSetup& setup = dyno.Setup();
  dyno.Step(2.0);
  EXPECT_NEAR(CellTorque(dyno), 0.0, 1e-9);
  EXPECT_NEAR(dyno.Now().airFuel, setup.car.stoichiometric, 0.05);
  SetBrake(dyno, 0.3);
  dyno.Step(3.0);
  const double expected = setup.BrakeForce(dyno.Now().speed, dyno.Now().brake) * setup.DrumRadius();
  EXPECT_GT(expected, 100.0);
  EXPECT_NEAR(CellTorque(dyno), expected, setup.torqueCellSpan / 1023.0 + 0.02 * expected);
  // The driver holds the cruise speed against it.
  EXPECT_NEAR(dyno.Now().speed, setup.cruiseSpeed, 1.0);
  const std::uint8_t begin = 'B';
  FILE* port = std::fopen(dyno.DevicePath().c_str(), "r+");
  ASSERT_NE(port, nullptr);
  std::fwrite(&begin, 1, 1, port);
  std::fflush(port);
  ASSERT_TRUE(talmik7::test::WaitUntil([&] { return dyno.Box().Sampling(); }));
  dyno.Step(1.0);
  EXPECT_DOUBLE_EQ(dyno.Now().throttle, 1.0);
  EXPECT_NEAR(dyno.Now().airFuel, setup.car.fullLoadAirFuel, 0.05);
  std::fclose(port);
}

// For automatic start and stop the driver makes pulls of his own: from the
// cruise speed to the redline, then brakes back down, and again.
TEST(SimDyno, TheDriverMakesPullsOfHisOwnWhenAskedTo) {
  SimDyno dyno;
  const SimDynoSetup& setup = dyno.Setup();
  dyno.SetDriverPulls(true);
  const double top = setup.car.SpeedAtRpm(setup.car.redline, setup.car.pullGear);
  double highest = 0.0, lowestAfter = 1e9, seconds = 0.0;
  int pulls = 0;
  bool was = false;
  while (seconds < 90.0 && pulls < 2) {
    dyno.Step(0.05);
    seconds += 0.05;
    const SimDyno::State s = dyno.Now();
    if (s.pulling && !was) ++pulls;
    was = s.pulling;
    highest = std::max(highest, s.speed);
    if (pulls == 1 && s.slowing) lowestAfter = std::min(lowestAfter, s.speed);
  }
  EXPECT_EQ(pulls, 2) << "in " << seconds << " s";
  EXPECT_NEAR(highest, top, 2.0);
  EXPECT_GE(lowestAfter, setup.cruiseSpeed - 1.0);
  EXPECT_LT(seconds, 60.0);
  // Asked to stop, he holds the cruise speed.
  dyno.SetDriverPulls(false);
  dyno.Step(20.0);
  EXPECT_FALSE(dyno.Now().pulling);
  EXPECT_NEAR(dyno.Now().speed, setup.cruiseSpeed, 1.0);
}

}  // namespace
}  // namespace talmik7::sim
