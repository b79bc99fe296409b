// The dyno configuration record: 132 bytes that come with each dyno in
// "data7.cfg" (and "data7-2.cfg" for a second dyno), scrambled by a fixed
// byte permutation and sealed by a CRC-32 in their last four bytes.
//
// The check value is the CRC-32 of the scrambled form of the record with its
// check field zeroed, stored inside the plain record. It detects damage; it
// is no protection against anyone who wants to write such a file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace talmik7 {

inline constexpr std::size_t kConfigRecordSize = 132;
using ConfigRecordBytes = std::array<std::uint8_t, kConfigRecordSize>;

// Moves every byte of one record to another fixed position. Encode is the
// exact inverse of Decode.
class CryptData {
 public:
  CryptData() = default;
  virtual ~CryptData() = default;

  void Decode(std::uint8_t* record) const;
  void Encode(std::uint8_t* record) const;
  void Decode(ConfigRecordBytes& record) const { Decode(record.data()); }
  void Encode(ConfigRecordBytes& record) const { Encode(record.data()); }
};

// The fields of a plain record that the system reads, and the derived values.
struct DiveConfigRecord {
  static constexpr std::uint8_t kOptionOverSpeedStop = 0x01;
  static constexpr std::uint8_t kOptionEBrake = 0x02;
  static constexpr std::uint8_t kOptionLowAirInput = 0x04;
  static constexpr std::size_t kModelSize = 58;  // at most 57 characters
  static constexpr std::size_t kCheckOffset = 128;

  std::int32_t serialNumber = 0;           // offset 0
  std::uint8_t options = 0;                // 4
  float drumMass = 0.0f;                   // 10
  float drumCircumference = 0.0f;          // 14
  float drumConstant = 0.0f;               // 18
  float designSpeed = 0.0f;                // 22: maximum design speed
  std::array<float, 4> drumFactors = {};   // 26
  std::int16_t tabs = 0;                   // 44: tabs on the drum
  std::array<double, 3> drumDoubles = {};  // 46
  std::string model;                       // 70, zero-terminated
  std::uint32_t check = 0;                 // 128

  // The named fields of a plain record (unnamed bytes are not kept).
  static DiveConfigRecord FromPlain(const ConfigRecordBytes& plain);
  // A plain record with these fields, zeros elsewhere.
  ConfigRecordBytes ToPlain() const;

  // Air temperature below which the dyno counts as too cold.
  double TooColdThreshold() const { return !model.empty() && model[0] == '3' ? -17.0 : 1.0; }
  // The breakout board's drum setting: circumference / pi * 96 / (3 * tabs),
  // rounded; 64 when the record cannot give one (no tabs, out of range).
  std::uint8_t BreakoutDrumSetting() const;
  static constexpr std::uint8_t kNoDrumSetting = 64;
};

// The check value a plain record must carry: the CRC-32 of its scrambled
// form with the check field zeroed.
std::uint32_t ConfigRecordCheck(const ConfigRecordBytes& plain);
// Validity of a plain record.
bool IsValidConfigRecord(const ConfigRecordBytes& plain);

// Reads a configuration file into record (unscrambled, whatever its
// validity; unchanged when the file cannot be opened) and tells whether it
// is valid. A file shorter than a record is invalid.
bool ReadConfigRecord(const std::string& path, ConfigRecordBytes& record);

// The records of the first and second dyno in a folder: "data7.cfg", and
// "data7-2.cfg" only when the first is valid (the second is not even read
// otherwise).
struct DiveConfigPair {
  ConfigRecordBytes first = {};
  ConfigRecordBytes second = {};
  bool firstValid = false;
  bool secondValid = false;
};
DiveConfigPair ReadDiveConfigPair(const std::string& folder);

// "data7.cfg" for dyno 1, "data7-<n>.cfg" for dyno n = 2, 3, 4.
std::string DiveConfigFileName(int dyno);

}  // namespace talmik7
