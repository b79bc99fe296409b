// The live power and torque of a pull: a drum speeding up shows its mass
// times its acceleration plus its losses, a steady drum (or one read after a
// pause) only its losses, a loaded brake adds its cell's torque, and two
// drums add up.
#include <gtest/gtest.h>

#include <vector>

#include "dyno/PullPower.h"

namespace talmik7::live {
namespace {

constexpr double kInertia = 71.5;  // slugs
constexpr double kCircumference = 10.0;
constexpr double kPi = 3.14159265358979;

DrumReading Drum(double speed, double rpm = 5000.0, double cell = 0.0) {
  DrumReading d;
  d.speed = speed;
  d.engineRpm = rpm;
  d.cellTorque = cell;
  d.inertia1 = kInertia;
  d.circumference = kCircumference;
  d.loss[0] = 0.002;
  d.loss[1] = 0.1;
  d.loss[2] = 2.0;
  return d;
}
double Loss(double v) { return 0.002 * v * v + 0.1 * v + 2.0; }

TEST(PullMeter, ShowsTheForceOfTheDrumsAsPowerAndEngineTorque) {
  struct Case {
    const char* what;
    std::vector<DrumReading> first, second;
    std::uint32_t gapMs;
    double power, torque;  // hp, ft-lb
  };
  const double v = 102.5, a = 10.0;  // 2.5 ft/s in a quarter second
  const double pull = (kInertia * a + Loss(v)) * v / 550.0;
  const double brake = 200.0 * (v / kCircumference) * 2.0 * kPi / 550.0;  // 200 ft-lb at the cell
  const std::vector<Case> cases = {
      {"speeding up", {Drum(100.0)}, {Drum(v)}, 250, pull, pull * 550.0 * 60.0 / (2.0 * kPi * 5000.0)},
      {"slowing down", {Drum(v + 2.5)}, {Drum(v)}, 250, (-kInertia * a + Loss(v)) * v / 550.0, -1.0},
      {"steady", {Drum(v)}, {Drum(v)}, 250, Loss(v) * v / 550.0, -1.0},
      {"after a pause the change is not an acceleration", {Drum(50.0)}, {Drum(v)}, 1500, Loss(v) * v / 550.0, -1.0},
      {"a loaded brake adds its torque", {Drum(v)}, {Drum(v, 5000.0, 200.0)}, 250, Loss(v) * v / 550.0 + brake, -1.0},
      {"two drums add up", {Drum(100.0), Drum(100.0)}, {Drum(v), Drum(v)}, 250, 2.0 * pull, -1.0},
      {"no engine speed: no torque", {Drum(100.0, 0.0)}, {Drum(v, 0.0)}, 250, pull, 0.0},
  };
  for (const Case& c : cases) {
    PullMeter meter;
    const std::uint32_t t0 = 0xFFFFFF00u;  // the millisecond clock wraps between the two
    meter.Update(c.first, t0);
    const PullMeter::Result r = meter.Update(c.second, t0 + c.gapMs);
    EXPECT_NEAR(r.power, c.power, 1e-9 * std::abs(c.power) + 1e-12) << c.what;
    if (c.torque >= 0.0) {
      EXPECT_NEAR(r.torque, c.torque, 1e-9 * std::abs(c.torque) + 1e-12) << c.what;
    }
  }
}

// The acceleration is taken across the last two intervals: an update
// stamped late and the next on time do not swing the power.
TEST(PullMeter, AStampOffByTensOfMillisecondsDoesNotSwingThePower) {
  PullMeter meter;
  meter.Update(std::vector{Drum(100.0)}, 0);
  meter.Update(std::vector{Drum(102.5)}, 290);  // stamped 40 ms late
  const double steadyPull = (kInertia * 10.0 + Loss(105.0)) * 105.0 / 550.0;
  EXPECT_NEAR(meter.Update(std::vector{Drum(105.0)}, 500).power, steadyPull, 1e-9 * steadyPull);
  EXPECT_NEAR(meter.Update(std::vector{Drum(107.5)}, 750).power, (kInertia * 10.0 + Loss(107.5)) * 107.5 / 550.0,
              1e-9 * steadyPull);
}

TEST(PullMeter, TheFirstReadingAndOneAfterForgetAreSteady) {
  PullMeter meter;
  EXPECT_NEAR(meter.Update(std::vector{Drum(100.0)}, 1000).power, Loss(100.0) * 100.0 / 550.0, 1e-9);
  meter.Forget();
  EXPECT_NEAR(meter.Update(std::vector{Drum(110.0)}, 1250).power, Loss(110.0) * 110.0 / 550.0, 1e-9);
}

}  // namespace
}  // namespace talmik7::live
