#include "SimDyno.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace talmik7::sim {

namespace {

// How quickly the driver brings the car back to the cruise speed: the
// speed error is closed over this time.
constexpr double kCruiseSettleSeconds = 2.0;
// The driver counts himself at the cruise speed within this of it.
constexpr double kCruiseBand = 2.0;  // feet per second
// The real-time thread wakes this often and never makes up more than
// kLongestCatchUp at once (a stalled machine does not fling the drums on).
constexpr auto kRealTimeTick = std::chrono::milliseconds(2);
constexpr double kLongestCatchUp = 0.25;  // seconds
// Nobody reads the box (the program is on another screen, or not
// connected): after this long without a byte from the program, and while
// the box does not sample, simulated time stands still and the thread only
// looks every kRestTick for the program to come back. Its first requests
// are answered from the state time stopped at, and the physics goes on from
// there: nothing can have watched the drums meanwhile.
constexpr auto kRestAfter = std::chrono::seconds(1);
constexpr auto kRestTick = std::chrono::milliseconds(100);
// No two combustions of a real engine take quite the same time: the
// ignition pickup's rate spreads by this share either way from one physics
// step to the next (some hundred ticks of the box's timer on a period at
// cruise; a steady speed never shows a stopped engine's repeated period).
constexpr double kFiringSpread = 0.002;
// Nor does a real drum turn quite evenly (bearing and windage drag, the
// car's own wheel): its speed wanders by up to this share either way, slowly
// (over about a second, the two periods below), so a drum period moves by
// several ticks of the box's 50 ns timer from one live reading to the next
// and a steady cruise never shows a stopped drum's repeated period. Slow and
// this small, it adds well under a percent to the power of a pull.
constexpr double kDrumWander = 0.00005;
// The wander is the drag of a drum turning steadily: it fades out as the
// drums speed up or slow down (a pull's own change of period is far larger,
// and the wander's slope must not add to a pull's measured power).
constexpr double kSteadyAcceleration = 0.5;           // ft/s^2
constexpr double kDrumWanderPeriods[] = {0.7, 1.13};  // seconds
constexpr double kTwoPi = 6.283185307179586;

// The next of a xorshift sequence, as a share in -1..1.
double NextSpread(std::uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state / 2147483647.5 - 1.0;
}

}  // namespace

SimDyno::SimDyno(SimDynoSetup setup) : setup_(std::move(setup)) {
  using Sim = SimCpuBox;
  box_.AddModule(kWeatherSlot, kWeatherModule, 1);
  box_.AddModule(kRpmSlot, kRpmModule, 1);
  box_.AddModule(kDrumSlot, kDrumModule, kDrumModuleRevision);
  // The wideband air/fuel input and a load cell on each drum's brake.
  box_.AddModule(kAirFuelSlot, kAirFuelModule, 1);
  for (int d = 0; setup_.loadCells && d < setup_.drums; ++d)
    box_.AddModule(static_cast<std::uint8_t>(kTorqueSlot + d), kTorqueModule, 1);
  box_.SetScale(Sim::kAirFuel, {0.0, 1.0});
  box_.SetScale(Sim::kTorque, {0.0, setup_.torqueCellSpan});
  // The weather sensors read as the library's sensor tables turn them back.
  box_.SetScale(Sim::kHumidity, {0.0, 100.0});
  box_.SetScale(Sim::kAirTemperature, {-25.803, 97.172});
  box_.SetScale(Sim::kPressure, {19.36, 13.055});
  box_.SetQuantity(Sim::kHumidity, setup_.weather.humidity);
  box_.SetQuantity(Sim::kAirTemperature, setup_.weather.airTemperature);
  box_.SetQuantity(Sim::kPressure, setup_.weather.pressure);
  box_.SetBrakeTemperature(0, 60.0);
  box_.SetBrakeTemperature(1, 40.0);
  // The finest tick the box counts pulses in (50 ns).
  for (std::uint8_t ch = 0; ch < 16; ++ch) box_.SetTickLength(ch, 1);
  state_.speed = setup_.cruiseSpeed;
  state_.rpm = setup_.car.EngineRpm(state_.speed, setup_.car.pullGear);
  state_.airFuel = setup_.car.stoichiometric;
  box_.SetQuantity(Sim::kAirFuel, WidebandShare(state_.airFuel, setup_.car.stoichiometric));
  box_.SetQuantity(Sim::kTorque, 0.0);
  for (int d = 0; d < setup_.drums; ++d) box_.SetDrum(d, {state_.speed, setup_.circumference, setup_.tabs});
  box_.SetEngine(state_.rpm, setup_.car.degreesBetweenPulses);
}

SimDyno::~SimDyno() { Stop(); }

int SimDyno::WriteConfigFiles(const std::string& folder) const {
  for (int drum = 1; drum <= setup_.drums; ++drum) {
    if (const int err = WriteConfigFile(folder + "/" + DiveConfigFileName(drum), setup_.ConfigRecord(drum))) return err;
  }
  return 0;
}

double SimDyno::BrakeCommand() const {
  // Nothing written yet: the brake is off.
  const auto words = box_.Bus(kDrumSlot).registers16;
  const auto it = words.find(kBrakeDacRegister);
  if (it == words.end()) return 0.0;
  return std::clamp((kDacReleased - it->second) / (kDacReleased - kDacFullBrake), 0.0, 1.0);
}

void SimDyno::StepOnce(double dt) {
  State& s = state_;
  const SimCar& car = setup_.car;
  const int gear = car.pullGear;
  const bool sampling = box_.Sampling();
  const double v = s.speed;
  if (sampling && !wasSampling_) {
    // Full throttle (a pull of the driver's own goes on).
    s.pulling = true;
    s.slowing = false;
    s.peakDrumPower = 0.0;
  }
  if (!sampling && wasSampling_ && s.pulling) {
    // The run ended: the driver lifts.
    s.pulling = false;
    s.slowing = ownPulls_;
  }
  if (!sampling && !ownPulls_) s.pulling = s.slowing = false;
  wasSampling_ = sampling;

  const double rpm = car.EngineRpm(v, gear);
  if (s.pulling && rpm >= car.redline) {
    s.pulling = false;
    s.slowing = ownPulls_;
  }
  if (s.slowing && v <= setup_.cruiseSpeed) s.slowing = false;
  if (ownPulls_ && !sampling && !s.pulling && !s.slowing) {
    cruiseHeld_ = std::abs(v - setup_.cruiseSpeed) < kCruiseBand ? cruiseHeld_ + dt : 0.0;
    if (cruiseHeld_ >= kCruiseBeforePull) {
      s.pulling = true;
      cruiseHeld_ = 0.0;
    }
  }
  // The dyno's brake on the drums; the car's own brakes hold its wheels.
  const double dynoBrake = setup_.BrakeForce(v, s.brake);
  const double brake = dynoBrake + (s.slowing ? kCarBrakeForce : 0.0);
  const double loss = setup_.LossForce(v);
  if (s.pulling) {
    s.throttle = 1.0;
  } else if (sampling || s.slowing) {
    s.throttle = 0.0;  // lifted at the redline until the run ends, or slowing down
  } else {
    // The throttle that gives the force which closes the speed error.
    const double wanted = loss + brake + setup_.TotalInertia() * (setup_.cruiseSpeed - v) / kCruiseSettleSeconds;
    const double closed = car.WheelForce(v, gear, 0.0), open = car.WheelForce(v, gear, 1.0);
    s.throttle = open > closed ? std::clamp((wanted - closed) / (open - closed), 0.0, 1.0) : 0.0;
  }
  const double force = car.WheelForce(v, gear, s.throttle) - brake;
  const double a = (force - loss) / setup_.TotalInertia();
  // Midpoint speed for the pulses of this step.
  double next = std::max(0.0, v + a * dt);
  const double mid = 0.5 * (v + next);
  double wander = 0.0;
  for (const double period : kDrumWanderPeriods) wander += 0.5 * std::sin(kTwoPi * s.time / period);
  wander *= std::max(0.0, 1.0 - std::abs(a) / kSteadyAcceleration);
  for (int d = 0; d < setup_.drums; ++d) box_.SetDrumSpeed(d, mid * (1.0 + kDrumWander * wander));
  box_.SetEngine(car.EngineRpm(mid, gear) * (1.0 + kFiringSpread * NextSpread(firingNoise_)), car.degreesBetweenPulses);
  // Each drum's load cell carries its share of the brake's reaction torque;
  // the probe follows the mixture with its lag.
  box_.SetQuantity(SimCpuBox::kTorque, dynoBrake / setup_.drums * setup_.DrumRadius());
  s.airFuel += (car.AirFuelAt(s.throttle) - s.airFuel) * std::min(1.0, dt / setup_.airFuelLag);
  heated_ = s.heater ? heated_ + dt : 0.0;
  if (const bool ready = heated_ >= setup_.airFuelWarmUp; ready != airFuelReady_) {
    box_.SetInputLine(kAirFuelSlot, kAirFuelReadyLine, ready);
    airFuelReady_ = ready;
  }
  box_.SetQuantity(SimCpuBox::kAirFuel, WidebandShare(s.airFuel, car.stoichiometric));
  box_.Advance(dt);
  if (sampling) s.peakDrumPower = std::max(s.peakDrumPower, force * mid / 550.0);
  s.speed = next;
  s.rpm = car.EngineRpm(next, gear);
  s.time += dt;
}

void SimDyno::SetDriverPulls(bool own) {
  std::lock_guard g(lock_);
  ownPulls_ = own;
  cruiseHeld_ = 0.0;
}

void SimDyno::Step(double seconds) {
  std::lock_guard g(lock_);
  const long steps = std::lround(seconds / kStep);
  for (long i = 0; i < steps; ++i) {
    // What the program switched: every ten steps, as the box's outputs follow its commands.
    if (i % 10 == 0) {
      state_.brake = BrakeCommand();
      state_.heater = box_.OutputOn(kAirFuelSlot, kAirFuelHeaterLine);
    }
    StepOnce(kStep);
  }
}

void SimDyno::Start() {
  if (thread_.joinable()) return;
  stopping_ = false;
  thread_ = std::thread([this] { Run(); });
}

void SimDyno::Stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard g(wakeLock_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void SimDyno::Run() {
  using Clock = std::chrono::steady_clock;
  auto last = Clock::now();
  double owed = 0.0;
  std::uint64_t heard = box_.BytesReceived();
  auto lastHeard = last;
  bool resting = false;
  std::unique_lock wait(wakeLock_);
  while (!stopping_) {
    wake_.wait_for(wait, resting ? kRestTick : kRealTimeTick, [this] { return stopping_.load(); });
    if (stopping_) break;
    const auto now = Clock::now();
    if (const std::uint64_t bytes = box_.BytesReceived(); bytes != heard) {
      heard = bytes;
      lastHeard = now;
    }
    resting = now - lastHeard > kRestAfter && !box_.Sampling();
    if (resting) {
      last = now;
      owed = 0.0;
      continue;
    }
    owed = std::min(owed + std::chrono::duration<double>(now - last).count(), kLongestCatchUp);
    last = now;
    const double whole = std::floor(owed / kStep) * kStep;
    if (whole <= 0.0) continue;
    owed -= whole;
    wait.unlock();
    Step(whole);
    wait.lock();
  }
}

SimDyno::State SimDyno::Now() const {
  std::lock_guard g(lock_);
  return state_;
}

}  // namespace talmik7::sim
