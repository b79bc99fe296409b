// What the simulated dyno is: the drum (inertia, losses, pulse wheel), the
// weather, the brake and the car on it (engine torque curve, gears, tyre),
// and the one set of physics that both the simulated box and the expected
// results of tests and sample runs use.
//
// Units are the run files' internal ones: feet, seconds, pounds (force),
// slugs for the drum's inertia, feet per second, foot-pounds, horsepower.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "CryptData.h"

namespace talmik7::sim {

struct TorquePoint {
  double rpm;
  double footPounds;  // engine torque at full throttle
};

struct SimCar {
  // A 5.7-litre V8: torque at full throttle from 1,000 to 7,000 RPM,
  // interpolated by a cubic through these points (smooth, so the power the
  // run-data library differentiates from drum pulses follows it closely).
  std::vector<TorquePoint> torqueCurve = {{1000, 300}, {2000, 360}, {3000, 400}, {4000, 420},
                                          {5000, 400}, {6000, 345}, {7000, 270}};
  // Engine braking with the throttle closed, foot-pounds per 1,000 RPM.
  double frictionPerKRpm = 12.0;
  std::array<double, 5> gears = {2.66, 1.78, 1.30, 1.00, 0.74};
  double finalDrive = 3.42;
  double drivelineEfficiency = 0.85;
  double tireRadius = 1.08;        // feet (a 26-inch tyre)
  double redline = 6500.0;         // the driver lifts here
  int pullGear = 3;                // 1-based gear of a pull
  int degreesBetweenPulses = 720;  // one ignition pulse per two turns (plug firing 720)

  double TorqueAt(double rpm) const;  // full throttle, ft-lb, clamped to the curve's ends
  double OverallRatio(int gear) const;
  double EngineRpm(double feetPerSecond, int gear) const;
  double SpeedAtRpm(double rpm, int gear) const;
  // Force of the driven wheels on the drums at a throttle of 0..1.
  double WheelForce(double feetPerSecond, int gear, double throttle) const;

  // The mixture the engine burns (air/fuel ratio by mass, petrol): closed
  // loop at stoichiometric on light load, enriched towards full throttle
  // for power and cooling, lean on the overrun with the throttle shut.
  double stoichiometric = 14.7;
  double fullLoadAirFuel = 12.8;
  double overrunAirFuel = 17.5;
  double enrichFromThrottle = 0.6;  // throttle where power enrichment begins
  double AirFuelAt(double throttle) const;
};

struct SimWeather {
  double humidity = 40.0;        // percent
  double pressure = 29.5;        // inches of mercury
  double airTemperature = 25.0;  // degrees Celsius
  // The height above sea level where the standard atmosphere has this
  // station pressure, feet: what the run records as its altitude.
  double Altitude() const;
};

struct SimDynoSetup {
  // One drum, or two drums (front and rear) turned by an all-wheel-drive car.
  int drums = 1;
  double inertia = 71.5;        // slugs, each drum (a drum of 2,300 lb equivalent mass)
  double circumference = 10.0;  // feet
  int tabs = 32;                // pulses per drum turn
  // Friction and windage of each drum, pounds: c0 v^2 + c1 v + c2.
  std::array<double, 3> loss = {0.002, 0.1, 2.0};
  double designSpeed = 200.0;  // top speed of the drums, as the configuration gives it
  std::int32_t serialNumber = 7777;
  std::string model = "SIM-248";
  // The eddy-current brake: its largest force at the drum surface (all drums
  // together), reached above kneeSpeed; below it the force falls off with
  // speed. An absorber of this dyno's size: it holds a car of twice this
  // one's torque in its pull gear, and takes about 1,100 hp at the drums'
  // top speed.
  double brakeForce = 3000.0;    // pounds
  double brakeKneeSpeed = 30.0;  // feet per second
  // The load cell on the brake's reaction arm and its calibration (the
  // straight line the program stores for the cell: ft-lb at no reading and
  // at full scale), and the wideband air/fuel input of the car's exhaust
  // probe with the time its sensor takes to follow the mixture.
  double torqueCellSpan = 6000.0;  // ft-lb at full scale (above the brake's 4,775)
  bool loadCells = true;           // the brake has its load cells
  double airFuelLag = 0.15;        // seconds
  // The probe's heater (switched by the program on the controller's output
  // line 4) brings it to its working heat in this time; then the controller
  // reports it ready (input line 3). Without the heater the probe is cold.
  double airFuelWarmUp = 5.0;  // seconds
  double DrumRadius() const;   // feet
  // Between runs the driver holds this speed in the pull gear.
  double cruiseSpeed = 60.0;  // feet per second (about 41 mph)
  SimWeather weather;
  SimCar car;

  double TotalInertia() const { return inertia * drums; }
  double LossForce(double v) const { return drums * ((loss[0] * v + loss[1]) * v + loss[2]); }
  // Brake force at a command of 0..1 (the share of the drive the brake DAC gives).
  double BrakeForce(double v, double command) const;
  // Power into the drums at full throttle in the pull gear, uncorrected hp.
  double PullPower(double feetPerSecond) const;
  // The highest of PullPower between the cruise speed and the redline.
  double PeakPullPower() const;

  // The dyno configuration record of drum 1 or 2 ("data7.cfg", "data7-2.cfg").
  DiveConfigRecord ConfigRecord(int drum) const;
};

// The sealed bytes of a configuration record and writing them to a file
// (atomically: a failure leaves what was there); 0 or the errno.
ConfigRecordBytes SealConfigRecord(const DiveConfigRecord& fields);
int WriteConfigFile(const std::string& path, const DiveConfigRecord& fields);

// The simulated dyno's modules: weather, engine speed, drum with its brake
// (revision 2); the slot numbers the box answers with.
inline constexpr std::uint8_t kWeatherSlot = 1, kRpmSlot = 2, kDrumSlot = 3, kAirFuelSlot = 4, kTorqueSlot = 5;
inline constexpr std::uint8_t kWeatherModule = 2, kRpmModule = 3, kDrumModule = 1, kAirFuelModule = 5,
                              kTorqueModule = 6;
// The wideband controller's analog output: lambda as a polynomial in the
// share of full scale it puts out (lowest power first), as its maker gives
// it; the air/fuel ratio is lambda times the stoichiometric ratio.
inline constexpr double kWidebandLambda[6] = {0.680350544,   1.1286246156,   -5.3047699341,
                                              18.0422684054, -28.1360193233, 16.6145455041};
// The share of full scale the wideband output gives for a ratio (clamped
// to what the output can reach).
double WidebandShare(double airFuel, double stoichiometric);
inline constexpr std::uint8_t kDrumModuleRevision = 2;
// The wideband controller's lines: it reports its probe ready on input 3;
// output 4 switches the probe's heater.
inline constexpr std::uint8_t kAirFuelReadyLine = 3, kAirFuelHeaterLine = 4;
// The brake DAC: the 16-bit register of the drum module's brake output, and
// the wire values of no brake and full brake.
inline constexpr std::uint8_t kBrakeDacRegister = 6;
inline constexpr double kDacReleased = 4058.0, kDacFullBrake = 38.0;

// The folder beside the program that holds the sample runs made on the
// simulated dyno.
inline constexpr const char* kSampleFolderName = "Samples";
// The sample the graph shows at the first start: the pull in third gear.
inline constexpr const char* kFirstSampleName = "Sample_Pull_3rd";

}  // namespace talmik7::sim
