// The base of the two tuning-module links (III USB and BMW): the module's
// channel list with live values, the sample lists that carry samples from
// the link's sampling thread into a run, the recording window, the blocks
// read from the module and the value of each kind of channel.
//
// Threads: the sampling thread is the add-on sources' polling base; it
// polls the module under the device lock and delivers a sample of every
// channel per poll; the owner's thread takes them over (Update) for the live
// values and reads the recording from the base. The channel list (types and live values) has a
// lock of its own, so a re-initialisation inside the thread's poll can
// replace it while the owner reads values. Lock order: device, channels.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "framework/PolledSource.h"
#include "hid/HIDDevice.h"
#include "tunevex/TunevexBlocks.h"

namespace talmik7::tunevex {

class TunevexTable;
class TunevexMap;

struct TunevexChannel {
  std::int16_t type = 0;  // kind in the low byte, instance in the high byte
  float value = std::numeric_limits<float>::infinity();
};

struct TunevexSample {
  std::int16_t type = 0;
  std::uint32_t tick = 0;  // ms; from the start of the recording once recorded
  float value = 0.0f;      // +inf for a failed poll
};

struct OutputEntry {
  std::int16_t kind = 0;
  std::uint8_t configuration = 0;
  float trim = 0.0f;
  bool hasTrim = false;
};

// (line count, current line)
using FlashProgress = std::function<void(int lines, int line)>;

class Tunevex : public PolledSource {
 public:
  static constexpr double kNoValue = std::numeric_limits<double>::infinity();
  static constexpr double kBelowRange = -std::numeric_limits<double>::infinity();
  // Engine speeds below this are not running.
  static constexpr std::uint16_t kLowestRpm = 573;
  static constexpr int kFailuresEndSampling = 6;
  // The longest the samples of a finished recording wait for the poll that
  // began inside it: a good poll takes tens of milliseconds, a few hundred
  // on a loaded machine; one still going after this waits on a module that
  // does not answer, and its samples would only say so.
  static constexpr std::uint32_t kWindowPollWaitMs = 1000;
  static constexpr std::uint16_t kFirstRowRpm = 500;
  static constexpr int kRows = 79;

  Tunevex();
  virtual ~Tunevex();
  Tunevex(const Tunevex&) = delete;
  Tunevex& operator=(const Tunevex&) = delete;

  // Live data.
  virtual std::uint16_t StartSampling();
  virtual std::uint16_t StopSampling();
  virtual std::uint16_t BeginRecording();
  virtual std::uint16_t EndRecording();
  virtual std::uint16_t Open(const std::string& path) = 0;
  virtual std::uint16_t Update() = 0;
  // Stops sampling and closes the link. What a recording holds stays until
  // ClearRecorded (the owner's next reset): a run keeps a module lost or
  // given up inside it.
  virtual std::uint16_t Close() = 0;
  virtual std::uint16_t Initialize() { return 0; }

  // Maps, calibration and maintenance; 26 where the link has none.
  virtual std::uint16_t WriteTable(int map, TunevexTable& table) = 0;
  virtual std::uint16_t ReadTable(int map, TunevexTable& table) = 0;
  virtual std::uint16_t ReadMap(int map, TunevexMap& out) = 0;
  virtual std::uint16_t WriteMap(int map, TunevexMap& in) = 0;
  virtual std::uint16_t GetThrottleCalibration(int* open, int* closed) = 0;
  virtual std::uint16_t SetThrottleCalibration(int open, int closed) = 0;
  virtual std::uint16_t LoadFirmwareFile(const std::string&, const FlashProgress&) { return Result::kNotSupported; }
  virtual std::uint16_t FlashFirmware(const std::vector<std::string>&, const FlashProgress&) {
    return Result::kNotSupported;
  }
  virtual std::uint16_t WriteInfoBlock(int block, const std::uint8_t* bytes) = 0;
  virtual std::uint16_t ReadInfoBlock(int block, std::uint8_t* bytes) = 0;
  virtual std::uint16_t SelectMap(int map) = 0;
  virtual std::uint16_t ResetOutputs(int mapCount) = 0;
  virtual std::uint16_t ApplyOutputTrims() = 0;
  virtual std::uint16_t GetInputState(int* state) = 0;
  virtual std::uint16_t GetAdjustments(int* a, int* b, int* c) = 0;
  virtual std::uint16_t SetAdjustments(int a, int b, int c) = 0;
  virtual std::uint16_t ReadMapName(int map, std::string* name) = 0;
  virtual std::uint16_t WriteMapName(int map, const std::string& name) = 0;
  virtual std::uint16_t GetPercentSetting(double*, int*, int*) { return Result::kNotSupported; }
  virtual std::uint16_t SetPercentSetting(double, int, int) { return Result::kNotSupported; }
  virtual std::uint16_t GetSettingPair(int*, int*) { return Result::kNotSupported; }
  virtual std::uint16_t SetSettingPair(int, int) { return Result::kNotSupported; }
  virtual std::uint16_t SetFlagBit1(bool) { return Result::kNotSupported; }
  virtual std::uint16_t ResetOutputsSingle() { return Result::kNotSupported; }
  virtual std::uint16_t ReadBlock88(std::uint8_t*, std::size_t) { return Result::kNotSupported; }
  virtual std::uint16_t WriteBlock89(const std::uint8_t*, std::size_t) { return Result::kNotSupported; }
  virtual std::uint16_t ReadBankInfo(int, std::uint8_t*) { return Result::kNotSupported; }

  // The live value of the first channel of exactly this type; +inf without one.
  virtual double GetValue(std::int16_t type);
  // The identity of a bank's module: "%6.6s%1.1d%5.5d" of its information
  // block's text and words at 8 and 6; empty without a text.
  std::string GetIdentityText(int bank) const;

  // The value of a channel type from the blocks read (the value table).
  double ComputeValue(std::int16_t type) const;
  // The value a sample of this type records; ComputeValue unless the link
  // has kinds of its own.
  virtual double SampleValue(std::int16_t type) const { return ComputeValue(type); }

  int ChannelCount() const;
  std::int16_t GetChannelType(int index) const;  // 0 beyond the end
  std::vector<TunevexChannel> Channels() const;

  // The recorded samples of exactly this type, in time order (ticks from the
  // start of the recording; so far, while recording). A poll that began
  // inside the recording and is still going on is waited for (up to
  // kWindowPollWaitMs), so the recording keeps its last samples; a module
  // lost inside the recording leaves no value from the loss to its end.
  std::vector<TunevexSample> GetSamples(std::int16_t type);
  void ClearSampled() { ClearQueue(); }
  void StopThread() { StopPolling(); }

  bool IsSampling() const { return IsPolling(); }
  bool IsConnected() const { return connected_.load(); }
  int MapCount() const;
  int ActiveMap() const;
  std::uint16_t ModelCode() const { return modelCode_; }
  std::uint16_t RowStep() const { return rowStep_; }
  std::uint16_t HighestRpm() const { return highestRpm_; }
  const HIDDevice& Hid() const { return hid_; }

 protected:
  // One live-data poll (the sampling thread's body); under the device lock.
  virtual std::uint16_t Poll() = 0;
  // The sampling thread stops when the HID reader has.
  bool LinkAlive() const override { return hid_.IsRunning(); }
  // Sample intake: sets the live values from the samples delivered since.
  void TakeSamples();
  void SetChannels(std::vector<TunevexChannel> channels);
  void SetLiveValuesFromBlocks();
  void ClearRecords();
  void RebuildOutputLists(bool fuelTrims);
  // n-th output (bank x 8 + output) whose descriptor has this kind; -1 none.
  int NthOutput(int kind, int n) const;
  // The configuration record an output's cell byte goes through, null when
  // its index is out of range or its gain is 0.
  const std::uint8_t* ConfigurationOf(int output) const;
  std::uint8_t* Descriptor(int output) { return descriptors_[output / 8][output % 8].data(); }
  const std::uint8_t* Descriptor(int output) const { return descriptors_[output / 8][output % 8].data(); }
  std::uint8_t* LiveRecord(int output) { return live_[output / 8][output % 8].data(); }
  const std::uint8_t* LiveRecord(int output) const { return live_[output / 8][output % 8].data(); }
  std::uint8_t* Configuration(int bank, int slot) { return configs_[bank][slot].data(); }
  bool OutputPresent(int bank, int output) const { return bankInfo_[0][kBankPresence + bank * 8 + output] != 0; }
  std::uint8_t* InfoBlock(int block) { return info_.data() + block * kInfoBlockSize; }

  HIDDevice hid_;
  mutable std::recursive_mutex deviceMutex_;  // one exchange at a time; the blocks
  std::atomic<bool> connected_{false};

  std::array<std::vector<OutputEntry>, kOutputKinds> outputLists_;
  std::array<std::uint8_t, kExpansionBlockSize> expansion_{};
  std::uint16_t rowStep_ = 500, firstRow_ = kFirstRowRpm, lastRow_ = kFirstRowRpm + kRows * 500;
  std::uint16_t highestRpm_ = 0;
  std::uint16_t maxThrottle_ = 0xFFFF;
  std::uint16_t modelCode_ = 0;
  int configurationMode_ = 0;
  std::array<bool, kBanks> bankPresent_{};
  std::array<std::uint8_t, kCalibrationSize> calibration_{};
  std::array<std::array<std::uint8_t, kBankInfoSize>, kBanks> bankInfo_{};
  std::array<std::array<std::array<std::uint8_t, kConfigurationSize>, 8>, kBanks> configs_{};
  std::array<std::array<std::array<std::uint8_t, kDescriptorSize>, 8>, kBanks> descriptors_{};
  std::array<std::array<std::array<std::uint8_t, kLiveRecordSize>, 8>, kBanks> live_{};
  std::array<std::uint8_t, kStatusSize> status_{};
  std::array<std::uint8_t, kSettingsSize> settings_{};
  std::array<std::uint8_t, kInfoAreaSize> info_{};

 private:
  friend class TunevexValues;
  PollResult PollOnce(std::uint32_t tick, std::vector<SourceSample>& out) override;

  mutable std::mutex channelMutex_;
  std::vector<TunevexChannel> channels_;
};

}  // namespace talmik7::tunevex
