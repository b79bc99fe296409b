// The physics of an inertia dyno with a brake, in one place for the run's
// channels and for the live readouts: the force at the drum surface is the
// drums' equivalent mass times their acceleration plus the drum losses (a
// quadratic in speed), scaled by the correction factor where it drives; a
// loaded brake adds its reaction, measured by a torque cell. Internal units:
// feet, seconds, pounds, slugs; power in horsepower, torque in foot-pounds.
#pragma once

#include <numbers>

namespace talmik7::drum {

inline constexpr double kTwoPi = 2.0 * std::numbers::pi;
inline constexpr double kHorsepower = 1.0 / 550.0;  // per foot-pound per second
inline constexpr double kSecondsPerMinute = 60.0;

// The drum losses at speed v (ft/s): coefficients of v squared, of v and the constant.
inline double LossForce(const double (&loss)[3], double v) { return loss[0] * v * v + loss[1] * v + loss[2]; }

// The road force: inertial force plus losses, times the correction factor when it drives.
inline double RoadForce(double inertialForce, double lossForce, double cf) {
  const double f = inertialForce + lossForce;
  return f > 0.0 ? f * cf : f;
}

// Power (hp) of a force at the drum surface at speed v.
inline double Power(double force, double v) { return force * v * kHorsepower; }

// Torque at the engine (ft-lb) of a force at the drum surface at speed v and engine speed rpm.
inline double EngineTorque(double force, double v, double rpm) {
  return force * v * kSecondsPerMinute / (kTwoPi * rpm);
}

// What a loaded brake adds: its cell torque tc (ft-lb) times the inertia
// ratio and the correction factor, as power (hp) at drum speed v on a drum
// of circumference u (ft), and as engine torque at engine speed rpm.
inline double BrakePower(double tc, double ratio, double cf, double v, double u) {
  return kHorsepower * (tc * ratio * cf * (v / u) * kTwoPi);
}
inline double BrakeEngineTorque(double tc, double ratio, double cf, double v, double u, double rpm) {
  return tc * ratio * cf * ((v / u) / (rpm / kSecondsPerMinute));
}

}  // namespace talmik7::drum
