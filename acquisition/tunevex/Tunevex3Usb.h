// The III USB tuning module over USB HID at 57600 baud: its command
// exchange (command, arguments and check byte; echo and 0xFF), the block
// commands with their attempts and pauses, opening and initialising the
// module, the live-data poll, and the map and maintenance operations.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <string>

#include "tunevex/Tunevex.h"

namespace talmik7::tunevex {

// One block command: its code, block size and direction, and how often and
// how far apart the whole exchange is tried.
struct BlockCommand {
  std::uint8_t code;
  std::uint16_t size;
  bool toModule;
  std::uint8_t attempts;
  std::uint16_t pauseMs;       // between attempts
  std::uint16_t afterMs;       // after success
  std::uint16_t beforeDoneMs;  // before the closing byte is read
};

namespace Cmd {
inline constexpr BlockCommand kExpansionList{4, 24, false, 1, 0, 0, 0};
inline constexpr BlockCommand kStatusA{32, kStatusSize, false, 3, 5, 0, 0};
inline constexpr BlockCommand kStatusB{36, kStatusSize, false, 3, 5, 0, 0};
inline constexpr BlockCommand kLiveRecord{34, kLiveRecordSize, false, 3, 50, 0, 0};
inline constexpr BlockCommand kBankInfo{48, kBankInfoSize, false, 5, 5, 0, 0};
inline constexpr BlockCommand kCalibration{50, kCalibrationSize, false, 5, 5, 0, 0};
inline constexpr BlockCommand kConfiguration{52, kConfigurationSize, false, 5, 10, 0, 0};
inline constexpr BlockCommand kDescriptor{54, kDescriptorSize, false, 5, 10, 0, 0};
inline constexpr BlockCommand kReadSettings{56, kSettingsSize, false, 4, 1000, 0, 0};
inline constexpr BlockCommand kWriteSettings{57, kSettingsSize, true, 4, 1000, 0, 0};
inline constexpr BlockCommand kReadInfo{58, kInfoBlockSize, false, 1, 0, 0, 0};
inline constexpr BlockCommand kBlock60{60, 128, false, 5, 10, 0, 0};
inline constexpr BlockCommand kExpansionBlock{66, kExpansionBlockSize, false, 1, 0, 10, 0};
inline constexpr BlockCommand kExpansionIdentity{68, 14, false, 1, 0, 0, 0};
// Maps and maintenance.
inline constexpr std::uint16_t kTableBlockSize = 711;  // 79 rows x 9 throttle columns
inline constexpr std::uint16_t kMapNameAreaSize = 768;
inline constexpr std::uint16_t kBlock172Size = 172;
inline constexpr BlockCommand kReadTableBlock{16, kTableBlockSize, false, 1, 0, 0, 0};
inline constexpr BlockCommand kWriteTableBlock{17, kTableBlockSize, true, 3, 1000, 0, 0};
inline constexpr BlockCommand kReadTableRow{18, 9, false, 5, 5, 0, 0};
inline constexpr BlockCommand kReadMapNames{20, kMapNameAreaSize, false, 5, 5, 0, 0};
inline constexpr BlockCommand kWriteMapNames{21, kMapNameAreaSize, true, 1, 0, 0, 10};
inline constexpr BlockCommand kWriteStatus{33, kStatusSize, true, 1, 0, 0, 0};
inline constexpr BlockCommand kWriteCalibration{51, kCalibrationSize, true, 1, 0, 0, 0};
inline constexpr BlockCommand kWriteConfiguration{53, kConfigurationSize, true, 4, 1000, 0, 1};
inline constexpr BlockCommand kReadBlock172{64, kBlock172Size, false, 1, 0, 0, 0};
inline constexpr BlockCommand kWriteBlock172{65, kBlock172Size, true, 1, 0, 0, 0};
inline constexpr BlockCommand kWriteDescriptor{55, kDescriptorSize, true, 4, 1000, 0, 0};
inline constexpr BlockCommand kWriteInfo{59, kInfoBlockSize, true, 1, 0, 100, 0};
inline constexpr BlockCommand kReadBlock88{88, 128, false, 1, 0, 0, 0};
inline constexpr BlockCommand kWriteBlock89{89, 128, true, 1, 0, 0, 0};
}  // namespace Cmd

class Tunevex3Usb : public Tunevex {
 public:
  static constexpr std::uint32_t kBaudRate = 57600;
  static constexpr std::uint8_t kDone = 0xFF;
  static constexpr int kEchoAttempts = 5;
  static constexpr std::uint32_t kAfterCommandMs = 1;
  static constexpr std::uint32_t kBankWriteSettleMs = 10;
  static constexpr std::uint32_t kExpansionRetryMs = 50;
  static constexpr int kExpansionKind = 4;
  static constexpr int kDescriptorPicks = 11;
  // Model codes that change behaviour.
  static constexpr std::uint16_t kModel108 = 108, kModel118 = 118, kModel125 = 125;

  Tunevex3Usb() = default;
  ~Tunevex3Usb() override;

  std::uint16_t Open(const std::string& path) override;
  std::uint16_t Update() override;
  std::uint16_t Close() override;
  std::uint16_t Initialize() override;

  std::uint16_t WriteTable(int map, TunevexTable& table) override;
  std::uint16_t ReadTable(int map, TunevexTable& table) override;
  std::uint16_t ReadMap(int map, TunevexMap& out) override;
  std::uint16_t WriteMap(int map, TunevexMap& in) override;
  std::uint16_t GetThrottleCalibration(int* open, int* closed) override;
  std::uint16_t SetThrottleCalibration(int open, int closed) override;
  std::uint16_t LoadFirmwareFile(const std::string& path, const FlashProgress& progress) override;
  std::uint16_t FlashFirmware(const std::vector<std::string>& lines, const FlashProgress& progress) override;
  std::uint16_t WriteInfoBlock(int block, const std::uint8_t* bytes) override;
  std::uint16_t ReadInfoBlock(int block, std::uint8_t* bytes) override;
  std::uint16_t SelectMap(int map) override;
  std::uint16_t ResetOutputs(int mapCount) override;
  std::uint16_t ApplyOutputTrims() override;
  std::uint16_t GetInputState(int* state) override;
  std::uint16_t GetAdjustments(int* a, int* b, int* c) override;
  std::uint16_t SetAdjustments(int a, int b, int c) override;
  std::uint16_t ReadMapName(int map, std::string* name) override;
  std::uint16_t WriteMapName(int map, const std::string& name) override;
  std::uint16_t GetPercentSetting(double* percent, int* byte, int* signedByte) override;
  std::uint16_t SetPercentSetting(double percent, int byte, int signedByte) override;
  std::uint16_t GetSettingPair(int* first, int* second) override;
  std::uint16_t SetSettingPair(int first, int second) override;
  std::uint16_t SetFlagBit1(bool on) override;
  std::uint16_t ResetOutputsSingle() override { return ResetOutputs(1); }
  std::uint16_t ReadBlock88(std::uint8_t* bytes, std::size_t length) override;
  std::uint16_t WriteBlock89(const std::uint8_t* bytes, std::size_t length) override;
  std::uint16_t ReadBankInfo(int bank, std::uint8_t* bytes) override;

  std::uint16_t GetSetting362() const { return U16(settings_.data(), 2); }
  std::uint16_t GetSetting364() const { return U16(settings_.data(), 4); }
  bool IsFlagBit2() const { return (U16(settings_.data(), kSettingsFlags) & 0x04) != 0; }
  bool IsFlagBit1() const { return (U16(settings_.data(), kSettingsFlags) & 0x02) != 0; }
  std::string GetDeviceText() const { return hid_.DeviceName(); }

  // The exchange: 0, 19 (no echo or no 0xFF), or the HID read error.
  std::uint16_t Command(std::uint8_t cmd, std::uint8_t a1, std::uint8_t a2);
  // The closing 0xFF after a data phase: 0 or 20.
  std::uint16_t WaitDone();
  // A block command with its attempts and pauses.
  std::uint16_t Exchange(const BlockCommand& command, std::uint8_t a1, std::uint8_t a2, std::uint8_t* data);
  std::uint16_t ReadStatus();
  std::uint16_t Poll() override;

  // The per-kind output lists whose trims ApplyOutputTrims writes: the
  // entries of a kind in bank and output order. Setting a trim marks it.
  std::vector<OutputEntry> OutputList(int kind) const;
  std::uint16_t SetOutputTrim(int kind, int index, float trim);
  // The output descriptor kept for an output (bank x 8 + output).
  std::array<std::uint8_t, kDescriptorSize> KeptDescriptor(int output) const;

  bool IsInitialised() const { return initialised_; }
  bool ExpansionPresent() const { return expansionPresent_; }
  int ConfigurationMode() const { return configurationMode_; }
  std::uint8_t LastStatusCommand() const { return statusCommand_; }

 private:
  std::uint16_t InitializeLocked();
  std::uint16_t ReadExpansionIdentity();
  void BuildChannelList();
  void FindConfigurationMode();
  // The (bank, slot) of a table's kind word in the map's range, or false.
  bool FindConfiguration(int map, std::int16_t kind, int* bank, int* slot) const;
  std::uint16_t EnsureInitialised();
  std::uint16_t ReadSettings(int bank, std::uint8_t* settings);
  std::uint16_t WriteSettings(int bank, std::uint8_t* settings);
  // A bank's settings read, changed and written back: `change` alters the
  // block as read and says whether it is to be written. A failed read is
  // returned with nothing written, else the write's result (0 when nothing
  // was to be written).
  std::uint16_t ChangeSettings(int bank, const std::function<bool(std::uint8_t*)>& change);
  // The status read again, changed and written back.
  std::uint16_t ChangeStatus(const std::function<void(std::uint8_t*)>& change);
  std::uint16_t WriteConfiguration(int bank, int slot);
  // Command 55 with its guard; the descriptor is kept on success.
  std::uint16_t WriteDescriptor(int output, const std::uint8_t* descriptor);
  std::uint16_t WriteInfoBlockLocked(int block, const std::uint8_t* bytes);
  std::uint16_t RewriteModel118Words();
  std::uint16_t ReadTableAt(int bank, int slot, TunevexTable& table);
  std::uint16_t WriteTableAt(int bank, int slot, TunevexTable& table);

  std::minstd_rand picks_;  // which descriptor a poll checks
  std::uint8_t statusCommand_ = Cmd::kStatusA.code;
  bool initialised_ = false;
  bool expansionPresent_ = false;
  std::array<std::uint8_t, 512> block60_{};
  std::array<std::uint8_t, 14> expansionIdentity_{};
};

}  // namespace talmik7::tunevex
