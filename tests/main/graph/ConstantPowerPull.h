// A run of known physics for the graph suites: a pull at constant engine
// power against a drum of known inertia and loss, written byte by byte.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "RunFileBuilder.h"

namespace talmik7::test {

inline constexpr double kTick = 1e-8;
inline constexpr double kRpmPerFps = 40.0;  // engine RPM per ft/s of drum surface

// A pull at constant engine power against a drum of known inertia and loss:
// I v dv/dt = P - loss(v) v. The drum's pulses and the engine's plug fires
// are placed where the integrated travel crosses their steps.
struct ConstantPowerPull {
  double hp = 200;
  double inertia1 = 590, inertia2 = 10, circumference = 10;
  std::array<double, 3> loss = {0.0012, 0.05, 1.5};
  double v0 = 80, seconds = 8;

  double Loss(double v) const { return loss[0] * v * v + loss[1] * v + loss[2]; }
  double Accel(double v) const { return (hp * 550.0 / v - Loss(v)) / (inertia1 + inertia2); }

  // Tick intervals at every `step` feet of travel, the first given twice.
  std::vector<std::uint32_t> Ticks(double step) const {
    constexpr double dt = 1e-4;
    std::vector<std::uint32_t> ticks;
    double t = 0, x = 0, v = v0, next = step;
    std::int64_t previous = 0;
    while (t < seconds) {
      // Runge-Kutta on (x, v).
      const double k1v = Accel(v), k1x = v;
      const double k2v = Accel(v + dt / 2 * k1v), k2x = v + dt / 2 * k1v;
      const double k3v = Accel(v + dt / 2 * k2v), k3x = v + dt / 2 * k2v;
      const double k4v = Accel(v + dt * k3v), k4x = v + dt * k3v;
      const double x1 = x + dt / 6 * (k1x + 2 * k2x + 2 * k3x + k4x);
      const double v1 = v + dt / 6 * (k1v + 2 * k2v + 2 * k3v + k4v);
      while (x1 >= next) {
        const double at = t + dt * (next - x) / (x1 - x);
        const std::int64_t now = std::llround(at / kTick);
        ticks.push_back(static_cast<std::uint32_t>(now - previous));
        if (ticks.size() == 1) ticks.push_back(ticks.back());
        previous = now;
        next += step;
      }
      x = x1;
      v = v1;
      t += dt;
    }
    return ticks;
  }

  fixtures::RunFileBuilder Builder(const std::string& title) const {
    fixtures::RunFileBuilder b;
    b.version = runfile::RunFileVersion::MH703;
    b.title = title;
    b.AddBlock(fixtures::WeatherBlock(fixtures::kBarometer, 29.0));
    b.AddBlock(fixtures::WeatherBlock(fixtures::kAirTemperature, 30.0));
    b.AddBlock(fixtures::WeatherBlock(fixtures::kHumidity, 50.0));
    // One plug fire every two revolutions: 120 / RPM-per-fps feet of drum travel.
    b.AddBlock(fixtures::RPMBlockFor(720, 1, kTick, Ticks(120.0 / kRpmPerFps)));
    runfile::DrumRecord rec = fixtures::TypicalDrumRecord(101);
    rec.pulsesPerRev = 16;
    rec.inertia1 = inertia1;
    rec.inertia2 = inertia2;
    rec.circumference = circumference;
    rec.lossCoefs = loss;
    b.AddBlock(fixtures::DrumBlockFor(rec, 1, kTick, Ticks(circumference / rec.pulsesPerRev)));
    return b;
  }
};

}  // namespace talmik7::test
