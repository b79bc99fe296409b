// The wideband air/fuel module on USB: a HID byte-stream device that answers
// framed commands with its live block (air/fuel ratio, engine-speed period,
// two analog inputs, relay and warning), its configuration and its analog
// tables. A poll thread asks for the live block as fast as the device
// answers (each answer followed by the command pause) and keeps every
// channel's value of each poll as a sample; the samples of a recording are
// kept for the run file.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "AnalogChannel.h"
#include "UnitRecords.h"
#include "framework/PolledSource.h"
#include "hid/HIDDevice.h"

namespace talmik7 {

namespace wideband {

// Results of the module on top of the HID layer's.
inline constexpr std::uint16_t kNoPollThread = 4;
inline constexpr std::uint16_t kNotReading = 17;  // not open, or its reader stopped
inline constexpr std::uint16_t kPollFailed = 18;
inline constexpr std::uint16_t kBadAck = 19;
inline constexpr std::uint16_t kBadCheck = 20;  // data check byte or end byte
inline constexpr std::uint16_t kNotRecording = 33;
inline constexpr std::uint16_t kNotPolling = 34;
inline constexpr std::uint16_t kNoModule = 36;

inline constexpr std::uint32_t kBaudRate = 19200;

// Commands and the data bytes each answer holds.
struct Command {
  std::uint8_t code;
  std::size_t length;
};
inline constexpr Command kLive{0x80, 24};
inline constexpr Command kConfigA{0x82, 16};
inline constexpr Command kConfigB{0x84, 16};
inline constexpr Command kConfig88{0x88, 10};
inline constexpr Command kTables{0x96, 22};
inline constexpr Command kTableNames{0x86, 32};
inline constexpr std::uint8_t kEndByte = 0xFF;

// Channel codes: the kind in the high byte.
inline constexpr std::uint16_t kAnalog1 = 0x100, kAnalog2 = 0x200, kEngineSpeed = 0x300, kAirFuel = 0x400,
                               kRelay = 0x500, kWarning = 0x600;
inline constexpr std::array<std::uint16_t, 6> kChannelCodes{kAnalog1, kAnalog2, kEngineSpeed,
                                                            kAirFuel, kRelay,   kWarning};
// Configuration A byte 1 at or above this: the analog tables are on the module.
inline constexpr std::uint8_t kTablesOnModule = 16;
inline constexpr std::uint8_t kNoTable = 255;
// The pause after each command's answer. A byte that comes in it shows the
// line out of step: the answer taken may be an earlier command's (a late
// answer, or a second frame the module sent after it) with this command's
// own behind it, or this answer may be followed by another. Either way
// neither is kept: the command fails and the line is drained until it has
// been quiet for this long, so the next command starts on a clear line.
inline constexpr std::uint32_t kCommandPauseMs = 10;
// How long a command waits for the module to begin its answer. A module busy
// with its own work answers a few hundred milliseconds late (400 ms seen, and
// a loaded machine takes it in later still); its late answer is the answer to
// that command, and no other command is sent meanwhile, so none is taken as
// the answer to a later one. A module that began answering and stops midway
// fails at the HID layer's time-out.
inline constexpr std::uint32_t kAnswerWaitMs = 600;
// After this many failed polls in a row, or failed polls for this long (two
// unanswered commands), the module is taken as lost (its channels read no
// value) ...
inline constexpr int kMaxFailedPolls = 6;
inline constexpr std::uint32_t kLostAfterMs = 1000;
// ... and asked again after this pause each time, until it answers and is
// taken back: a module that answers late on and off, or is silent a while,
// stays in the run. Each try waits for its answer already; the pause keeps a
// module that fails at once from holding the thread. Recording again takes
// at most the wait, the pause and a settings read: within a second of the
// module answering again. Only its unplugging ends the poll thread.
inline constexpr std::uint32_t kRejoinPauseMs = 20;
// The analog tables of a module whose tables are not on it, in the user's data folder.
inline constexpr const char* kTableFiles[2] = {"Analog1.ana", "Analog2.ana"};
// The live block, the configuration and the tables, as read from the module.
struct Settings {
  std::array<std::uint8_t, 24> live{};
  std::array<std::uint8_t, 16> configA{};
  std::array<std::uint8_t, 16> configB{};
  std::array<std::uint8_t, 10> config88{};
  std::array<AnalogChannel, 2> tables;
  std::array<std::uint8_t, 2> tableInUse{};
  bool valid = false;

  std::uint8_t TableSource() const { return configA[1]; }
  std::uint8_t AirFuelHeaderByte() const { return configA[8]; }
  // The channel's value from the live block; +infinity while not valid.
  float ComputeValue(std::uint16_t code) const;
  // The air/fuel ratio's range; -/+infinity while not valid.
  double AirFuelMinimum() const;
  double AirFuelMaximum() const;
};

// The name a channel code is shown with (without the leading "*").
std::string ChannelName(std::uint16_t code, const Settings& settings);
std::uint16_t ChannelUnitType(std::uint16_t code);

// Reads the module's answer to one command from the bytes the device sent
// (the acknowledgement, the data, the check byte and the end byte): 0 or
// kBadAck / kBadCheck. Fuzzed with any bytes.
std::uint16_t ParseAnswer(std::uint8_t command, const std::uint8_t* bytes, std::size_t count, std::uint8_t* data,
                          std::size_t length);
// Fills the analog tables from the 0x96 and 0x86 blocks.
void TakeModuleTables(Settings& settings, const std::uint8_t* tables, const std::uint8_t* names);

}  // namespace wideband

struct WidebandSample {
  std::uint16_t code = 0;
  std::uint32_t tick = 0;  // relative to the begin tick once recorded
  float value = 0.0f;      // +infinity for a failed poll
};

// Polls through the add-on sources' one polling base: a sample of every
// channel per poll (no value for a failed one); after six failures in a row
// the module counts as lost until a poll is good again.
class WidebandModule : public HIDDevice, public PolledSource {
 public:
  WidebandModule();
  ~WidebandModule() override;

  // Opens the device at 19200 baud and reads the settings; the open's
  // result even when the settings could not be read.
  std::uint16_t OpenModule(const std::string& path);
  std::uint16_t ReadSettings();
  std::uint16_t Poll();
  std::uint16_t Update();

  std::uint16_t StartPolling();
  std::uint16_t BeginRecording();
  std::uint16_t EndRecording();

  // The recorded samples of one channel, in time order.
  std::vector<WidebandSample> GetSamples(std::uint16_t code);

  // The channel table (codes in order) and the last values; the settings
  // as last read. All under the module's lock.
  std::vector<std::uint16_t> ChannelCodes() const;
  std::size_t ChannelCount() const;
  float LastValue(std::uint16_t code) const;
  wideband::Settings CurrentSettings() const;
  bool SettingsValid() const;

 private:
  std::uint16_t Exchange(const wideband::Command& command, std::uint8_t* data);
  // The exchange, then the pause after it: the answer is kept only when no
  // byte followed it (else kBadAck, with the line drained).
  std::uint16_t ExchangeAlone(const wideband::Command& command, std::uint8_t* data);
  // Drops what comes until the line has been quiet for the command pause,
  // for at most an answer's wait.
  void DrainLine();
  // Waits up to kAnswerWaitMs for the first byte of an answer (less when the
  // poll thread is asked to stop or the device goes): true when one came.
  bool AnswerBegan();
  std::uint16_t ReadSettingsLocked();
  std::uint16_t PollLocked();
  PollResult PollOnce(std::uint32_t tick, std::vector<SourceSample>& out) override;
  bool LinkAlive() const override { return IsRunning(); }

  mutable std::mutex lock_;  // settings, channel table
  wideband::Settings settings_;
  struct Entry {
    std::uint16_t code;
    float value;
  };
  std::vector<Entry> table_;

  std::mutex io_;                 // one exchange at a time
  std::uint8_t argument_ = 0x5A;  // two changing argument bytes per command
};

}  // namespace talmik7
