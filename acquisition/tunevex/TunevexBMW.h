// The BMW tuning module over USB HID at 9600 baud: one bank with two
// outputs, one map of two tables, a fixed channel list and three channels
// of its own (air/fuel ratio, closed-loop status, oxygen-sensor output).
// Its protocol: one-byte commands without an answer, four-byte commands
// answered with the command's complement, checked blocks whose last byte is
// the ones' complement of the 8-bit sum of the others; words on the wire are
// big-endian.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tunevex/Tunevex.h"

namespace talmik7::tunevex {

namespace BmwCmd {
inline constexpr std::uint8_t kReadTable = 0;   // 0..5: table slot
inline constexpr std::uint8_t kWriteTable = 6;  // 6..11: table slot + 6
inline constexpr std::uint8_t kWriteConfiguration = 66;
inline constexpr std::uint8_t kModuleInfo = 73;
inline constexpr std::uint8_t kLiveBlock = 82;
inline constexpr std::uint8_t kWriteBlock24 = 83;
inline constexpr std::uint8_t kWriteInfoRecord = 84;
inline constexpr std::uint8_t kReadConfiguration = 98;
inline constexpr std::uint8_t kReadBlock24 = 115;
inline constexpr std::uint8_t kReadInfoRecord = 116;
inline constexpr std::uint8_t kIdentity = 170;
inline constexpr std::uint8_t kLoaderStep = 171;
inline constexpr std::uint8_t kEnterLoader = 173;
}  // namespace BmwCmd

class TunevexBMW : public Tunevex {
 public:
  static constexpr std::uint32_t kBaudRate = 9600;
  static constexpr std::size_t kLiveSize = 14, kConfigSize = 16, kBlock24Size = 24, kModuleInfoSize = 16,
                               kInfoRecordSize = 12, kIdentitySize = 10, kTableSize = 288;
  static constexpr int kTableColumns = 32;  // engine speeds 16000 down to 500
  static constexpr int kTableSlots = 6;
  static constexpr int kTopRpm = 16000;
  static constexpr int kColumnRpm = 500;
  static constexpr std::uint32_t kByteCommandMs = 50;
  static constexpr std::uint32_t kReadBackMs = 10;
  static constexpr std::uint32_t kTableReadBackMs = 80;
  static constexpr std::uint32_t kTableRereadMs = 20;
  static constexpr std::uint32_t kModuleInfoAgainMs = 20;
  static constexpr std::uint8_t kConfigurationOffset = 128;
  static constexpr std::uint32_t kEnterLoaderMs = 10;
  static constexpr int kRecordSends = 3;  // a firmware record is sent up to this often
  static constexpr int kAnswerReads = 4;  // one-byte reads of the loader's answer per send

  TunevexBMW();
  ~TunevexBMW() override;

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
  std::uint16_t SelectMap(int) override { return Result::kNotSupported; }
  std::uint16_t ResetOutputs(int) override { return Result::kNotSupported; }
  std::uint16_t ApplyOutputTrims() override { return Result::kOk; }
  std::uint16_t GetInputState(int* state) override {
    *state = 0;
    return Result::kOk;
  }
  std::uint16_t GetAdjustments(int*, int*, int*) override { return Result::kNotSupported; }
  std::uint16_t SetAdjustments(int, int, int) override { return Result::kNotSupported; }
  std::uint16_t ReadMapName(int, std::string*) override { return Result::kNotSupported; }
  std::uint16_t WriteMapName(int, const std::string&) override { return Result::kNotSupported; }
  std::uint16_t ReadBankInfo(int bank, std::uint8_t* bytes) override;

  // Kinds 32 to 34 from the live block; the others as the base computes them.
  double SampleValue(std::int16_t type) const override;

  static std::uint8_t Checksum(const std::uint8_t* bytes, std::size_t count);
  // 0, 19 (no complemented answer) or the HID error.
  std::uint16_t SendCommand(std::uint8_t cmd, std::uint8_t a1, std::uint8_t a2);
  std::uint16_t SendByteCommand(std::uint8_t cmd);
  // The live block by the four-byte command (with its closing byte).
  std::uint16_t ReadBlock82(std::uint8_t argument, std::uint8_t* block);
  std::uint16_t ReadIdentity(std::uint8_t* identity);
  // A table write without the read-back.
  std::uint16_t WriteTableRaw(int map, TunevexTable& table);
  std::uint16_t Poll() override;

  bool IsInitialised() const { return initialised_; }
  // The live output record of output 0 or 1 from the link's live block.
  void FillOutputRecord(int output);

 private:
  std::uint16_t ReadBlock(std::uint8_t cmd, std::uint8_t* out, std::size_t size, bool checked);
  std::uint16_t WriteBytes(const std::uint8_t* bytes, std::size_t size);
  std::uint16_t WriteChecked(std::uint8_t writeCmd, std::uint8_t readCmd, std::uint8_t* block, std::size_t size);
  std::uint16_t InitializeLocked();
  void TakeLiveBlock(const std::array<std::uint8_t, kLiveSize>& block);
  void MakeRecords();
  // The table slot of a table kind word on a map; false for a kind the module has not.
  bool TableSlot(int map, std::int16_t kind, int* slot) const;
  std::uint16_t WriteTableBlock(int map, TunevexTable& table, bool readBack);
  // Command 173 with the guard value of the identity, and its pause.
  std::uint16_t EnterLoader(const std::uint8_t* identity);

  bool initialised_ = false;
  std::array<std::uint8_t, kLiveSize> liveBlock_{};
  std::array<std::uint8_t, kConfigSize> configBlock_{};
  std::array<std::uint8_t, kBlock24Size> block24_{};
  std::array<std::uint8_t, kModuleInfoSize> moduleInfo_{};
};

}  // namespace talmik7::tunevex
