// The simulated dyno: a CPU box on a pseudo-terminal with a weather, an
// engine-speed and a drum module (with its eddy-current brake), driven by
// the physics of the drums and of a car on them.
//
// The driver in the car answers the run: while the box samples (from "B"
// to "E") the throttle is wide open until the engine reaches its redline,
// then closed; between runs the driver holds the cruise speed. The brake
// command the program writes to the drum module's DAC slows the drums.
// When the operator has the program start and stop runs by themselves
// (SetDriverPulls), the driver makes a pull after a few seconds at the
// cruise speed, lifts at the redline or as the run ends, and brakes the car
// back down to the cruise speed, again and again.
//
// Time moves either by Step (tests and the sample-run maker, in step with
// their own calls) or in real time on a thread of its own (Start/Stop), as
// the program runs it for the operator. In real time it rests while nobody
// reads the box: a second after the program's last byte (and not while the
// box samples), simulated time stands still until the program asks again.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "SimCpuBox.h"
#include "SimDynoSetup.h"

namespace talmik7::sim {

class SimDyno {
 public:
  explicit SimDyno(SimDynoSetup setup = {});
  ~SimDyno();
  SimDyno(const SimDyno&) = delete;
  SimDyno& operator=(const SimDyno&) = delete;

  const SimDynoSetup& Setup() const { return setup_; }
  SimCpuBox& Box() { return box_; }
  // The device the program opens as its serial port.
  const std::string& DevicePath() const { return box_.DevicePath(); }

  // Writes "data7.cfg" (and "data7-2.cfg" for two drums) into a folder; 0
  // or the errno of the first file that could not be written.
  int WriteConfigFiles(const std::string& folder) const;

  // Moves simulated time on by `seconds`, in steps of kStep.
  void Step(double seconds);
  static constexpr double kStep = 0.001;  // seconds: 1,000 physics steps a second

  // Real time: a thread steps the physics with the clock until Stop.
  void Start();
  void Stop();
  bool Running() const { return thread_.joinable(); }

  // The driver makes pulls on his own (for automatic start and stop) or
  // only while the box samples.
  void SetDriverPulls(bool own);
  // Seconds at the cruise speed before a pull of the driver's own, and the
  // force of the car's own brakes on the drums as he slows down after it.
  static constexpr double kCruiseBeforePull = 4.0;
  static constexpr double kCarBrakeForce = 900.0;  // pounds: a firm stop from about 100 mph in 8 s

  // The state, for tests and the status of the program.
  struct State {
    double time = 0.0;   // simulated seconds
    double speed = 0.0;  // feet per second
    double rpm = 0.0;
    double throttle = 0.0;
    double brake = 0.0;    // command 0..1
    bool heater = false;   // the wideband probe's heater is on
    double airFuel = 0.0;  // ratio the probe reads
    bool pulling = false;
    bool slowing = false;  // braking back to the cruise speed after a pull of his own
    // While the box samples: the highest power into the drums (uncorrected
    // hp, the force the drum's inertia and losses show times speed).
    double peakDrumPower = 0.0;
  };
  State Now() const;

 private:
  void StepOnce(double dt);  // under lock_
  double BrakeCommand() const;
  void Run();

  SimDynoSetup setup_;
  SimCpuBox box_;
  mutable std::mutex lock_;
  State state_;
  bool wasSampling_ = false;
  bool ownPulls_ = false;                    // under lock_
  bool airFuelReady_ = false;                // the probe is warm
  double heated_ = 0.0;                      // seconds the probe's heater has been on
  double cruiseHeld_ = 0.0;                  // seconds at the cruise speed (own pulls)
  std::uint32_t firingNoise_ = 0x2545F491u;  // the engine's cycle-to-cycle spread (xorshift state)

  std::atomic<bool> stopping_{false};
  std::mutex wakeLock_;
  std::condition_variable wake_;
  std::thread thread_;
};

}  // namespace talmik7::sim
