// Display units and correction-factor records. Built by the Resource library,
// kept by the run data set and the main program.
#pragma once

#include <cstdint>
#include <string>

namespace talmik7 {

// Unit types: what a unit measures, the index of a data set's unit table.
namespace UnitType {
inline constexpr std::int32_t None = 0;  // also humidity, in percent
inline constexpr std::int32_t Time = 1;
inline constexpr std::int32_t Speed = 2;
inline constexpr std::int32_t Length = 3;
inline constexpr std::int32_t LongLength = 4;  // miles or kilometres
inline constexpr std::int32_t EngineSpeed = 5;
inline constexpr std::int32_t AirFuel = 6;
inline constexpr std::int32_t GearRatio = 7;
inline constexpr std::int32_t Force = 8;
inline constexpr std::int32_t Power = 9;
inline constexpr std::int32_t Torque = 10;
inline constexpr std::int32_t Temperature = 11;
inline constexpr std::int32_t Pressure = 12;
inline constexpr std::int32_t Last = Pressure;
}  // namespace UnitType

// Weights in pounds at standard gravity (32.174 ft/s²) and masses in slugs.
inline constexpr double kPoundsPerSlug = 32.174;
inline constexpr double kSlugsPerPound = 1.0 / kPoundsPerSlug;

// One display unit: displayed value = internal value * scale + offset.
class TUnit {
 public:
  static constexpr int kNameSize = 32;  // fixed English key name, zero-terminated in stored forms

  std::string longName;   // quantity name in the current language ("Speed")
  std::string shortName;  // unit abbreviation in the current language ("mph")
  std::int32_t type = 0;  // unit type 0..12
  std::int32_t id = 0;    // unit id 0..31
  double scale = 1.0;
  double offset = 0.0;
  std::string name;  // English key name, at most 31 characters ("Speed in MPH")

  double ToDisplay(double internal) const { return internal * scale + offset; }
};

// The constants of one atmospheric correction formula:
// CF = (refPressure / P)^pressureExponent * k * ((T + 273) / refTemperature)^tempExponent - m + add
class TCorrectionFactor {
 public:
  static constexpr int kNameSize = 31;

  std::int32_t id = 0;
  double refPressure = 0.0;     // inHg
  double refTemperature = 0.0;  // kelvin
  double k = 0.0;
  double m = 0.0;
  double tempExponent = 0.0;
  double pressureExponent = 0.0;
  double add = 0.0;
  std::uint8_t dry = 0;  // nonzero: use barometer minus vapour pressure
  std::string name;      // English short name, at most 30 characters
};

}  // namespace talmik7
