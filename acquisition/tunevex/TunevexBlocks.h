// The data blocks both tuning-module links share, their sizes and fields,
// and the result codes of the links. Multi-byte fields of the blocks as the
// links keep them are little-endian (the BMW link swaps its wire words into
// this form).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace talmik7::tunevex {

// Result codes of the links (0 success; the HID layer's codes pass through).
namespace Result {
inline constexpr std::uint16_t kOk = 0;
inline constexpr std::uint16_t kNoThread = 4;
inline constexpr std::uint16_t kFileMissing = 11;
inline constexpr std::uint16_t kLinkClosed = 17;  // the USB device is not open or its reader stopped
inline constexpr std::uint16_t kNotConnected = 18;
inline constexpr std::uint16_t kNoEcho = 19;  // no echo or no 0xFF after a command
inline constexpr std::uint16_t kNoDone = 20;  // no 0xFF after a data phase; a read-back differs
inline constexpr std::uint16_t kNoConfiguration = 21;
inline constexpr std::uint16_t kNoExpansion = 23;
inline constexpr std::uint16_t kNoSuchMap = 24;
inline constexpr std::uint16_t kWrongLength = 25;
inline constexpr std::uint16_t kNotSupported = 26;
inline constexpr std::uint16_t kMapDoesNotFit = 30;
inline constexpr std::uint16_t kNotInitialised = 31;
inline constexpr std::uint16_t kMapStateNotZero = 32;
inline constexpr std::uint16_t kNoRowStep = 34;
inline constexpr std::uint16_t kChecksum = 39;
inline constexpr std::uint16_t kNotSampling = 40;
inline constexpr std::uint16_t kNotRecording = 41;
inline constexpr std::uint16_t kNoModule = 38;             // no module of the family attached
inline constexpr std::uint16_t kNoLoader = 42;             // the loader did not answer or did not identify itself
inline constexpr std::uint16_t kLineRefused = 43;          // a firmware line was not acknowledged
inline constexpr std::uint16_t kFirmwareUnreadable = 258;  // a firmware file that does not decipher into lines
}  // namespace Result

inline constexpr int kBanks = 4;
inline constexpr int kOutputsPerBank = 8;
inline constexpr int kConfigurationsPerBank = 8;
inline constexpr int kOutputKinds = 8;  // 0 none, 1 fuel, 2 ignition, ... 7

inline constexpr std::size_t kStatusSize = 12;
inline constexpr std::size_t kSettingsSize = 18;
inline constexpr std::size_t kCalibrationSize = 28;
inline constexpr std::size_t kBankInfoSize = 40;
inline constexpr std::size_t kInfoBlockSize = 128;
inline constexpr std::size_t kInfoAreaSize = kBanks * kInfoBlockSize;
inline constexpr std::size_t kDescriptorSize = 16;
inline constexpr std::size_t kConfigurationSize = 38;
inline constexpr std::size_t kLiveRecordSize = 10;
inline constexpr std::size_t kExpansionBlockSize = 16;

inline constexpr int kCalibrationPoints = 9;
inline constexpr std::array<std::uint8_t, kCalibrationPoints> kDefaultCalibrationPoints{0,  2,  5,  10, 20,
                                                                                        40, 60, 80, 100};

// Output kinds.
inline constexpr int kKindFuel = 1;
inline constexpr int kKindIgnition = 2;

// Fields.
inline constexpr std::size_t kStatusThrottle = 0;  // u16
inline constexpr std::size_t kStatusActiveMap = 2;
inline constexpr std::size_t kStatusMapByte3 = 3;
inline constexpr std::size_t kStatusInputs = 4;
inline constexpr std::size_t kStatusAdjustments = 6;  // three bytes, value + 100
inline constexpr std::size_t kStatusFlags = 9;
inline constexpr std::uint8_t kStatusReinitialise = 0x10;
inline constexpr std::size_t kSettingsMapCount = 0;
inline constexpr std::size_t kSettingsRowStep = 6;  // u16
inline constexpr std::size_t kSettingsFlags = 16;   // u16
inline constexpr std::size_t kBankPresence = 4;     // bytes 4..35 of bank 0's block
inline constexpr std::size_t kInfoModelCode = 14;   // u16
inline constexpr std::size_t kInfoHighestRpm = 68;  // u16
inline constexpr std::size_t kInfoLowLimits = 76;   // 8 x u16, value x 10 by kind
inline constexpr std::size_t kInfoHighLimits = 92;  // 8 x u16
inline constexpr std::size_t kInfoCheckWord = 108;  // u16
inline constexpr std::size_t kDescKind = 0;
inline constexpr std::size_t kDescConfiguration = 1;
inline constexpr std::size_t kDescTrim = 2;
inline constexpr std::size_t kConfKind = 0;
inline constexpr std::size_t kConfLowest = 1;
inline constexpr std::size_t kConfHighest = 2;
inline constexpr std::size_t kConfSetting = 3;
inline constexpr std::size_t kConfGain = 4;    // u16, gain x 20
inline constexpr std::size_t kConfOffset = 6;  // s16
inline constexpr std::size_t kConfMask = 8;    // 10 bytes of break-point rows
inline constexpr std::size_t kConfMaskBytes = 10;
inline constexpr std::size_t kLiveKind = 0;
inline constexpr std::size_t kLiveCell = 1;
inline constexpr std::size_t kLiveRpm = 2;  // u16
inline constexpr std::size_t kExpansionPressure = 4;
inline constexpr std::size_t kExpansionSpeed = 8;  // u16
inline constexpr std::size_t kExpansionGear = 10;

inline std::uint16_t U16(const std::uint8_t* p, std::size_t at) {
  return static_cast<std::uint16_t>(p[at] | (p[at + 1] << 8));
}
inline std::int16_t S16(const std::uint8_t* p, std::size_t at) { return static_cast<std::int16_t>(U16(p, at)); }
inline void PutU16(std::uint8_t* p, std::size_t at, std::uint32_t v) {
  p[at] = static_cast<std::uint8_t>(v & 0xFF);
  p[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

// The information block's check word: ones' complement of the 16-bit sum of
// the sixteen limit words.
inline std::uint16_t InfoCheckWord(const std::uint8_t* block) {
  std::uint32_t sum = 0;
  for (std::size_t at = kInfoLowLimits; at < kInfoCheckWord; at += 2) sum += U16(block, at);
  return static_cast<std::uint16_t>(~sum);
}

// The value a cell byte stands for through a configuration, and the byte
// that stores a value (limited to 1..254, a value below 1 gives 1).
double CellValue(int cellByte, const std::uint8_t* configuration);
int StoredByte(double value, const std::uint8_t* configuration);

}  // namespace talmik7::tunevex
