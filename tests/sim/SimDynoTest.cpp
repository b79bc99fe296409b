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
  const SimDynoSetup& setup = dyno.Spec();
  dyno.Step(3.0);
  EXPECT_NEAR(dyno.Now().speed, setup.cruiseSpeed, 0.5);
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
  const double top = setup.car.SpeedAtRpm(setup.car.redline, setup.car.pullGear);
  for (int i = 0; i < 200 && dyno.Now().pulling; ++i) dyno.Step(0.1);
  EXPECT_FALSE(dyno.Now().pulling);
  EXPECT_NEAR(dyno.Now().speed, top, 3.0);
  EXPECT_NEAR(dyno.Now().peakDrumPower, setup.PeakPullPower(), 0.01 * setup.PeakPullPower());
  std::fclose(port);
}

}  // namespace
}  // namespace talmik7::sim
