#include "SimDynoSetup.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <numbers>

#include "ByteIO.h"
#include "FileOps.h"

namespace talmik7::sim {

namespace {

constexpr double kFootPoundsPerSecondPerHp = 550.0;

// Natural cubic spline through the points (x ascending), evaluated at x;
// outside the points the end values hold.
double Spline(const std::vector<TorquePoint>& p, double x) {
  const std::size_t n = p.size();
  if (n == 0) return 0.0;
  if (n == 1 || x <= p.front().rpm) return p.front().footPounds;
  if (x >= p.back().rpm) return p.back().footPounds;
  // Second derivatives m[i] (m[0] = m[n-1] = 0) by the tridiagonal system.
  std::vector<double> m(n, 0.0), c(n, 0.0), d(n, 0.0);
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const double h0 = p[i].rpm - p[i - 1].rpm, h1 = p[i + 1].rpm - p[i].rpm;
    const double rhs =
        6.0 * ((p[i + 1].footPounds - p[i].footPounds) / h1 - (p[i].footPounds - p[i - 1].footPounds) / h0);
    const double diag = 2.0 * (h0 + h1) - h0 * c[i - 1];
    c[i] = h1 / diag;
    d[i] = (rhs - h0 * d[i - 1]) / diag;
  }
  for (std::size_t i = n - 2; i >= 1; --i) {
    m[i] = d[i] - c[i] * m[i + 1];
    if (i == 1) break;
  }
  std::size_t k = 1;
  while (k < n - 1 && x > p[k].rpm) ++k;
  const double h = p[k].rpm - p[k - 1].rpm;
  const double a = (p[k].rpm - x) / h, b = (x - p[k - 1].rpm) / h;
  return a * p[k - 1].footPounds + b * p[k].footPounds +
         ((a * a * a - a) * m[k - 1] + (b * b * b - b) * m[k]) * h * h / 6.0;
}

}  // namespace

double SimCar::TorqueAt(double rpm) const { return Spline(torqueCurve, rpm); }

double SimCar::OverallRatio(int gear) const {
  const auto g = static_cast<std::size_t>(std::clamp(gear, 1, static_cast<int>(gears.size())) - 1);
  return gears[g] * finalDrive;
}

double SimCar::EngineRpm(double feetPerSecond, int gear) const {
  return feetPerSecond / (2.0 * std::numbers::pi * tireRadius) * 60.0 * OverallRatio(gear);
}

double SimCar::SpeedAtRpm(double rpm, int gear) const {
  return rpm / 60.0 / OverallRatio(gear) * 2.0 * std::numbers::pi * tireRadius;
}

double SimCar::WheelForce(double feetPerSecond, int gear, double throttle) const {
  const double rpm = EngineRpm(feetPerSecond, gear);
  const double t = std::clamp(throttle, 0.0, 1.0);
  const double engine = t * TorqueAt(rpm) - (1.0 - t) * frictionPerKRpm * rpm / 1000.0;
  // The driveline takes its share of what the engine gives, not of what it absorbs.
  const double atWheels = engine > 0.0 ? engine * drivelineEfficiency : engine;
  return atWheels * OverallRatio(gear) / tireRadius;
}

double SimWeather::Altitude() const {
  // The standard atmosphere's troposphere: p = p0 (1 - h / 145,366.45 ft)^5.25588,
  // with p0 = 29.9213 inHg at sea level.
  constexpr double kSeaLevel = 29.9213, kScaleFeet = 145366.45, kExponent = 1.0 / 5.25588;
  return kScaleFeet * (1.0 - std::pow(pressure / kSeaLevel, kExponent));
}

double SimCar::AirFuelAt(double throttle) const {
  const double t = std::clamp(throttle, 0.0, 1.0);
  if (t <= 0.0) return overrunAirFuel;
  if (t <= enrichFromThrottle) return stoichiometric;
  return stoichiometric + (fullLoadAirFuel - stoichiometric) * (t - enrichFromThrottle) / (1.0 - enrichFromThrottle);
}

double SimDynoSetup::DrumRadius() const { return circumference / (2.0 * std::numbers::pi); }

double WidebandShare(double airFuel, double stoichiometric) {
  const auto lambda = [](double x) {
    double y = 0.0;
    for (int i = 5; i >= 0; --i) y = y * x + kWidebandLambda[i];
    return y;
  };
  const double wanted = airFuel / stoichiometric;
  // The curve rises over the whole output: bisection finds the share.
  double lo = 0.0, hi = 1.0;
  if (wanted <= lambda(lo)) return lo;
  if (wanted >= lambda(hi)) return hi;
  for (int i = 0; i < 50; ++i) {
    const double mid = 0.5 * (lo + hi);
    (lambda(mid) < wanted ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

double SimDynoSetup::BrakeForce(double v, double command) const {
  // An eddy-current brake's force follows the versed sine of its drive,
  // taken over 5/8 of a half turn: a share of the drive gives less than that
  // share of the force until near the top (what the brake output of the
  // dyno electronics is built to undo).
  constexpr double kDriveAngle = 5.0 * std::numbers::pi / 8.0;
  const double c = std::clamp(command, 0.0, 1.0);
  const double share = (1.0 - std::cos(c * kDriveAngle)) / (1.0 - std::cos(kDriveAngle));
  return brakeForce * share * std::min(1.0, std::abs(v) / brakeKneeSpeed);
}

double SimDynoSetup::PullPower(double v) const {
  return car.WheelForce(v, car.pullGear, 1.0) * v / kFootPoundsPerSecondPerHp;
}

double SimDynoSetup::PeakPullPower() const {
  const double top = car.SpeedAtRpm(car.redline, car.pullGear);
  double peak = 0.0;
  for (double v = cruiseSpeed; v <= top; v += 0.01) peak = std::max(peak, PullPower(v));
  return peak;
}

DiveConfigRecord SimDynoSetup::ConfigRecord(int drum) const {
  DiveConfigRecord d;
  d.serialNumber = serialNumber + (drum > 1 ? 1 : 0);
  d.options = DiveConfigRecord::kOptionOverSpeedStop | DiveConfigRecord::kOptionEBrake;
  // The run file's two inertia terms: the drum's and an extra one (none here).
  d.drumMass = static_cast<float>(inertia);
  d.drumCircumference = static_cast<float>(circumference);
  d.drumConstant = 0.0f;
  d.designSpeed = static_cast<float>(designSpeed);
  // Torque limit (x 14.005635 gives about 5,000 ft-lb) and power limit
  // (550 x 2,000 hp): the graph clamps the power and torque curves to them.
  d.drumFactors = {357.0f, 550.0f * 2000.0f, 0.0f, 0.0f};
  d.tabs = static_cast<std::int16_t>(tabs);
  d.drumDoubles = {loss[0], loss[1], loss[2]};
  d.model = model;
  return d;
}

ConfigRecordBytes SealConfigRecord(const DiveConfigRecord& fields) {
  ConfigRecordBytes plain = fields.ToPlain();
  PutU32(plain.data() + DiveConfigRecord::kCheckOffset, ConfigRecordCheck(plain));
  CryptData().Encode(plain);
  return plain;
}

int WriteConfigFile(const std::string& path, const DiveConfigRecord& fields) {
  const ConfigRecordBytes bytes = SealConfigRecord(fields);
  return platform::ReplaceFile(path, bytes.data(), bytes.size(), 0644);
}

}  // namespace talmik7::sim
