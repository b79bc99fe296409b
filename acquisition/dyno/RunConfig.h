// The run configuration: the description of a run's measures and controls
// that the run preparation writes and the dyno object reads back.
//
// Layout (little-endian, packed): a 50-byte header, title, notes, a 52-byte
// run block, the counts of measure and control records, the measure records
// (module slot, size, kind, 70-byte parameter header, body of the kind) and
// the control records (module count, measure count, size, module slots,
// measure positions, body starting with the control kind).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "ByteIO.h"
#include "CryptData.h"
#include "RunFileFormat.h"

namespace talmik7 {

class AnalogChannel;
class TMakeRun;

namespace runconfig {

// The head and the run block have the run file's sizes (runfile::kHeaderSize, runfile::kRunBlockSize).
inline constexpr std::size_t kDrumBlockSize = 110;
inline constexpr std::size_t kAnalogHeaderSize = 92;
inline constexpr std::uint16_t kFixedMeasureSize = 184;  // the size value of RPM and drum records
inline constexpr std::uint16_t kRunBlockVersion = 700;
inline constexpr const char* kStamp = "Dive Run Configuration file.\r\n";
inline constexpr const char* kProgramTag = "TALMIK7";
inline constexpr const char* kRunBlockTail = "zero";
inline constexpr double kAnalogSamplesPerSecond = 10.0;

// Offsets in the 132-byte dyno configuration record.
inline constexpr std::size_t kRecordSerial = 0;
inline constexpr std::size_t kRecordCircumference = 14;
inline constexpr std::size_t kRecordDesignSpeed = 22;
inline constexpr std::size_t kRecordTabs = 44;
inline constexpr std::size_t kRecordModel = 70;

// The 70-byte parameter header from its first six bytes (id and flags).
runfile::MeasureHeader Header(std::array<std::uint8_t, 6> first);

// The drum block of a drum record: the configuration record's drum figures
// and the too-cold threshold.
std::array<std::uint8_t, kDrumBlockSize> DrumBlock(const ConfigRecordBytes& record, double tooColdThreshold);

// Bodies of the control records, the kind first.
std::vector<std::uint8_t> RpmControlBody(double limit);
std::vector<std::uint8_t> BrakeControlBody(double maxSpeed);
std::vector<std::uint8_t> AfrControlBody(bool heater);
std::vector<std::uint8_t> TorqueControlBody(std::uint16_t kind, std::uint16_t calibrationState);

class Writer {
 public:
  // Header, title, notes and run block; `config` gives the run block's
  // serial number.
  void Head(const TMakeRun& run, const ConfigRecordBytes& config);
  void Counts(std::uint16_t measures, std::uint16_t controls);

  // Each measure writer returns the position of its measure.
  int SensorMeasure(std::uint16_t slot, const runfile::MeasureHeader& header, std::uint16_t inputMask,
                    std::uint16_t setting, std::span<const double> coefs);
  int RpmMeasure(std::uint16_t slot, const runfile::MeasureHeader& header, std::uint16_t firing);
  int DrumMeasure(std::uint16_t slot, const runfile::MeasureHeader& header, std::uint16_t drum,
                  const std::array<std::uint8_t, kDrumBlockSize>& block);
  int AnalogMeasure(std::uint16_t slot, const runfile::MeasureHeader& header, int input, bool logging,
                    const AnalogChannel& table);

  // Returns the position of the control.
  int Control(std::span<const std::uint16_t> slots, std::span<const std::uint16_t> measures,
              std::span<const std::uint8_t> body);

  const std::vector<std::uint8_t>& Bytes() const { return w_.Buffer(); }
  std::vector<std::uint8_t> Take() { return w_.Take(); }

 private:
  int MeasureRecord(std::uint16_t slot, std::uint16_t size, std::uint16_t kind, const runfile::MeasureHeader& header);

  ByteWriter w_;
  int measures_ = 0;
  int controls_ = 0;
};

// The name of an analog input's channel: "Analog 1" for input 0.
std::string AnalogName(int input);

}  // namespace runconfig
}  // namespace talmik7
