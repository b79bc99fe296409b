/*
 * Turns successive drum speeds into summed power and torque: acceleration is the speed change
 * since the oldest held reading, and force follows from it and the losses, with any brake load
 * added. The held readings are the only state, so calls must come in time order.
 */
#include "dyno/PullPower.h"

#include <algorithm>

#include "DrumForce.h"

namespace talmik7::live {

PullMeter::Result PullMeter::Update(std::span<const DrumReading> drums, std::uint32_t tickMs) {
  const std::size_t n = std::min(drums.size(), kMaxDrums);
  // A change of drums or a pause starts the window again.
  if (held_ > 0) {
    const Reading& last = readings_[held_ - 1];
    const std::uint32_t gap = tickMs - last.tick;
    // Equal ticks would make seconds zero, and a longer drum list would be compared with speeds
    // never recorded.
    if (last.count != n || gap == 0 || gap > kMaxGapMs) held_ = 0;
  }
  const Reading* base = held_ > 0 ? &readings_[0] : nullptr;
  const double seconds = base ? (tickMs - base->tick) * 0.001 : 0.0;
  constexpr double kUncorrected = 1.0;
  Result r;
  Reading now;
  now.count = n;
  now.tick = tickMs;
  for (std::size_t k = 0; k < n; ++k) {
    const DrumReading& d = drums[k];
    const double inertia = d.inertia1 + d.inertia2;
    // From 90 ft/s at tick 1000 to 100 ft/s at tick 1500 gives 10 / 0.5 = 20; without a base the
    // drum counts as steady.
    const double a = base ? (d.speed - base->speed[k]) / seconds : 0.0;
    const double f = drum::RoadForce(inertia * a, drum::LossForce(d.loss, d.speed), kUncorrected);
    double power = drum::Power(f, d.speed);
    double torque = d.engineRpm > 0.0 ? drum::EngineTorque(f, d.speed, d.engineRpm) : 0.0;
    // Only a cell that reads a load, on a drum with a circumference, adds the brake.
    if (d.cellTorque > 0.0 && d.circumference != 0.0 && d.inertia1 != 0.0) {
      const double ratio = inertia / d.inertia1;
      power += drum::BrakePower(d.cellTorque, ratio, kUncorrected, d.speed, d.circumference);
      if (d.engineRpm > 0.0)
        torque += drum::BrakeEngineTorque(d.cellTorque, ratio, kUncorrected, d.speed, d.circumference, d.engineRpm);
    }
    r.power += power;
    r.torque += torque;
    now.speed[k] = d.speed;
  }
  // Shifted only after the loop, since base points at the slot this overwrites.
  if (held_ == readings_.size()) {
    std::copy(readings_.begin() + 1, readings_.end(), readings_.begin());
    --held_;
  }
  readings_[held_++] = now;
  return r;
}

}  // namespace talmik7::live
