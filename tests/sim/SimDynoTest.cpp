// The simulated dyno's physics on its own: the driver holds the cruise
// speed between runs, pulls to the redline while the box samples and lifts
// there, and the configuration it writes is a
// valid record that carries its drum.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "SimDyno.h"
#include "TempDir.h"

namespace talmik7::sim {
namespace {

TEST(SimDynoSpec, TorqueCurvePassesThroughItsPointsAndPowerPeaksInside) {
  const SimDynoSpec spec;
  for (const TorquePoint& p : spec.car.torqueCurve) EXPECT_NEAR(spec.car.TorqueAt(p.rpm), p.footPounds, 1e-9);
  // Wheel power at full throttle: (torque x ratio x efficiency / radius) x speed.
  const double v = spec.car.SpeedAtRpm(5000.0, spec.car.pullGear);
  EXPECT_NEAR(spec.car.EngineRpm(v, spec.car.pullGear), 5000.0, 1e-6);
  EXPECT_NEAR(spec.PullPower(v), 400.0 * 5000.0 / 5252.113 * spec.car.drivelineEfficiency, 0.5);
  const double peak = spec.PeakPullPower();
  EXPECT_GT(peak, spec.PullPower(spec.cruiseSpeed));
  EXPECT_GT(peak, spec.PullPower(spec.car.SpeedAtRpm(spec.car.redline, spec.car.pullGear)));
}

TEST(SimDyno, ConfigurationFilesAreValidRecordsOfTheDrum) {
  test::TempDir dir;
  SimDynoSpec spec;
  spec.drums = 2;
  SimDyno dyno(spec);
  ASSERT_EQ(dyno.WriteConfigFiles(dir.Path()), 0);
  for (int drum = 1; drum <= 2; ++drum) {
    ConfigRecordBytes plain{};
    ASSERT_TRUE(ReadConfigRecord(dir.File(DiveConfigFileName(drum)), plain)) << drum;
    const DiveConfigRecord r = DiveConfigRecord::FromPlain(plain);
    EXPECT_FLOAT_EQ(r.drumMass, static_cast<float>(spec.inertia));
    EXPECT_FLOAT_EQ(r.drumCircumference, static_cast<float>(spec.circumference));
    EXPECT_EQ(r.tabs, spec.tabs);
    EXPECT_DOUBLE_EQ(r.drumDoubles[1], spec.loss[1]);
  }
  // A folder that cannot be written gives the error.
  EXPECT_NE(dyno.WriteConfigFiles(dir.File("missing/folder")), 0);
}

TEST(SimDyno, DriverCruisesThenPullsToTheRedlineWhileTheBoxSamples) {
  SimDyno dyno;
  const SimDynoSpec& spec = dyno.Spec();
  dyno.Step(3.0);
  EXPECT_NEAR(dyno.Now().speed, spec.cruiseSpeed, 0.5);
  EXPECT_FALSE(dyno.Now().pulling);

  // "B" on the box's line starts sampling: full throttle until the redline, then lifted.
  const std::uint8_t begin = 'B';
  FILE* port = std::fopen(dyno.DevicePath().c_str(), "r+");
  ASSERT_NE(port, nullptr);
  std::fwrite(&begin, 1, 1, port);
  std::fflush(port);
  for (int i = 0; i < 500 && !dyno.Box().Sampling(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_TRUE(dyno.Box().Sampling());
  dyno.Step(0.5);
  EXPECT_TRUE(dyno.Now().pulling);
  EXPECT_DOUBLE_EQ(dyno.Now().throttle, 1.0);
  const double top = spec.car.SpeedAtRpm(spec.car.redline, spec.car.pullGear);
  for (int i = 0; i < 200 && dyno.Now().pulling; ++i) dyno.Step(0.1);
  EXPECT_FALSE(dyno.Now().pulling);
  EXPECT_NEAR(dyno.Now().speed, top, 3.0);
  EXPECT_NEAR(dyno.Now().peakDrumPower, spec.PeakPullPower(), 0.01 * spec.PeakPullPower());
  std::fclose(port);
}

}  // namespace
}  // namespace talmik7::sim
