// The live power and torque of a pull at the drums, formed the way the run's
// own power and torque channels form them (common/DrumForce.h): each drum's
// equivalent mass times its acceleration plus its losses, and the brake's
// reaction where its cell reads a load, summed over the drums. The
// acceleration is the change of drum speed across the last two intervals
// between live updates (half a second): the clock stamps the update, not
// the box's reading, so one interval read short and the next long (a busy
// machine) cancel out instead of showing as a swing of the power.
//
// Shown uncorrected (a correction factor of 1): the live weather is not the
// run's, and the steady-state readouts beside them are uncorrected too.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace talmik7::live {

// One drum at one live update.
struct DrumReading {
  double speed = 0.0;                     // ft/s
  double engineRpm = 0.0;                 // the engine driving it; 0 or below: no torque from this drum
  double cellTorque = 0.0;                // the brake's torque cell, ft-lb; 0 or below: no load
  double inertia1 = 0.0, inertia2 = 0.0;  // equivalent masses, slugs
  double circumference = 0.0;             // ft
  double loss[3] = {0.0, 0.0, 0.0};       // of v squared, of v, constant
};

class PullMeter {
 public:
  // Two updates farther apart than this (a settling pause, a slow line) give
  // no acceleration: the next reading is taken as steady.
  static constexpr std::uint32_t kMaxGapMs = 1000;
  static constexpr std::size_t kMaxDrums = 2;
  static constexpr std::size_t kWindow = 2;  // intervals the acceleration is taken across

  struct Result {
    double power = 0.0;   // hp
    double torque = 0.0;  // ft-lb at the engine; 0 without an engine speed
  };
  // The drums read at `tickMs` (a millisecond clock); at most kMaxDrums are used.
  Result Update(std::span<const DrumReading> drums, std::uint32_t tickMs);
  // The next reading is taken as steady.
  void Forget() { held_ = 0; }

 private:
  struct Reading {
    std::array<double, kMaxDrums> speed{};
    std::size_t count = 0;
    std::uint32_t tick = 0;
  };
  std::array<Reading, kWindow + 1> readings_{};  // oldest first
  std::size_t held_ = 0;
};

}  // namespace talmik7::live
