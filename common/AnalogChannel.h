// An analog sensor table: the voltage of an analog input turned into the
// sensor's value through a list of voltage/value points. Stored as an ".ana"
// file or as three binary registry values; both share one 40-byte header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "SettingsKeys.h"

namespace talmik7 {

class AnalogChannel {
 public:
  static constexpr std::uint16_t kMagic = 0xAA88;
  static constexpr std::uint16_t kVersion = 1;
  static constexpr std::size_t kHeaderSize = 40;
  static constexpr std::size_t kNameSize = 32;  // at most 31 characters
  // Registry home of the auxiliary analog inputs' tables; input i (0..3) uses
  // the decimal channel id i * 65536 + 33 as value-name prefix.
  static constexpr const char* kAuxiliaryKey = settingskeys::kKavrinKey;
  static std::string AuxiliaryPrefix(int input);

  AnalogChannel() = default;

  // Replaces the table; n 0 or a null source leaves it empty.
  void SetTable(std::uint16_t n, const float* volts, const float* values);
  // Lowers n to the point count, then copies n points into each non-null destination.
  void GetTable(std::uint16_t& n, float* volts, float* values) const;
  std::uint16_t GetCount() const { return static_cast<std::uint16_t>(volts_.size()); }
  const std::vector<float>& Volts() const { return volts_; }
  const std::vector<float>& Values() const { return values_; }

  // Writes the ".ana" file, replacing an existing one only when the whole new
  // file was written. False when a write fails; throws std::system_error when
  // the file cannot be created.
  bool SaveToFile(const std::string& path) const;
  // Reads an ".ana" file: false when it is shorter than its header or than
  // its points (the table is then empty); a header of another kind gives an
  // empty table and true. Throws std::system_error when the file cannot be opened.
  bool LoadFromFile(const std::string& path);
  bool LoadFromFileEx(const std::string& path) { return LoadFromFile(path); }

  // Current-user registry form: <prefix>Header, <prefix>Data1 (volts) and
  // <prefix>Data2 (values); the data values only for a table with points.
  bool SaveToRegistry(const std::string& key, const std::string& prefix) const;
  bool LoadFromRegistry(const std::string& key, const std::string& prefix);

  // Piecewise-linear through the points (rising or falling voltages),
  // clamped to the end points; +infinity without points.
  float Convert(float voltage) const;

  std::string name;
  std::uint8_t logging = 0;  // 0: not recorded

 private:
  std::vector<std::uint8_t> Header() const;
  // Takes logging, name and count from a header; false when it is not an analog table.
  bool ParseHeader(const std::vector<std::uint8_t>& header, std::uint16_t& count);
  void Clear();

  std::vector<float> volts_;
  std::vector<float> values_;
};

}  // namespace talmik7
