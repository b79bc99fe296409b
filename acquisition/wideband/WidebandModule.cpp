/*
 * Talks to the wideband module in command and answer frames, turns its live block into channel
 * values and feeds these to the polling base class. OpenModule reads the settings and builds the
 * channel list; polling then goes through PollOnce, Poll and ExchangeAlone, and Update moves the
 * samples into the list that LastValue reads. io_ admits one settings read or poll at a time,
 * while lock_ guards the settings and the channel list. Where both are needed io_ comes first, and
 * lock_ is not held during an exchange. A failed poll makes the next one read all settings again.
 */
#include "wideband/WidebandModule.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <system_error>

#include "Clock.h"
#include "Paths.h"

namespace talmik7 {

namespace wideband {

namespace {
constexpr float kNoReading = std::numeric_limits<float>::infinity();
constexpr double kVoltsPerCount = 5.0 / 255.0;
// Engine speed: K x 8 x 60 x 2 / (period x pulse divisor).
constexpr double kEngineSpeedFactor = 8.0 * 60.0 * 2.0;
constexpr std::uint16_t kNoPeriod = 0xFFFF;
constexpr std::uint16_t kRatioMask = 0x0FFF;  // the ratio x 100 in the low 12 bits
// Live block offsets.
constexpr std::size_t kLiveAnalog1 = 1, kLiveAnalog2 = 2, kLiveRatio = 12, kLivePeriod = 14, kLiveStatus = 17;
constexpr std::uint8_t kStatusRelay = 0x01, kStatusWarning = 0x02, kStatusRatioValid = 0x08;
// Configuration A and B offsets.
constexpr std::size_t kConfigRatioMax = 4, kConfigRatioMin = 6, kConfigK = 10, kConfigPulseDivisor = 6;
// The 0x96 block: codes at 0 and 1, point counts at 2 and 3, three points of 3 bytes per table from 4.
constexpr std::size_t kMaxTablePoints = 3, kTablePointsAt = 4, kPointSize = 3;
constexpr std::size_t kTableNameSize = 16;

template <std::size_t N>
std::uint16_t WordBE(const std::array<std::uint8_t, N>& block, std::size_t at) {
  return static_cast<std::uint16_t>(block[at] << 8 | block[at + 1]);
}
}  // namespace

float Settings::ComputeValue(std::uint16_t code) const {
  if (!valid) return kNoReading;
  const std::uint8_t status = live[kLiveStatus];
  switch (code & 0xFF00) {
    case kAnalog1:
    case kAnalog2: {
      const int k = (code & 0xFF00) == kAnalog1 ? 0 : 1;
      if (tableInUse[static_cast<std::size_t>(k)] == 0) return kNoReading;
      // Count 51 is 1 V and 255 the full 5 V; the input's table turns volts into the value.
      const std::uint8_t raw = live[k == 0 ? kLiveAnalog1 : kLiveAnalog2];
      return tables[static_cast<std::size_t>(k)].Convert(static_cast<float>(raw * kVoltsPerCount));
    }
    case kEngineSpeed: {
      const std::uint16_t period = WordBE(live, kLivePeriod);
      const std::uint8_t divisor = configB[kConfigPulseDivisor];
      // A zero period or divisor would divide by zero, so it counts as no reading. With K 10000,
      // period 3200 and divisor 1 the speed is 9600000 / 3200 = 3000.
      if (period == 0 || period == kNoPeriod || divisor == 0) return kNoReading;
      return static_cast<float>(WordBE(configA, kConfigK) * kEngineSpeedFactor /
                                (static_cast<double>(period) * divisor));
    }
    case kAirFuel: {
      if ((status & kStatusRatioValid) == 0) return kNoReading;
      const std::uint16_t r = WordBE(live, kLiveRatio) & kRatioMask;
      const std::uint16_t hi = WordBE(configA, kConfigRatioMax) & kRatioMask;
      const std::uint16_t lo = WordBE(configA, kConfigRatioMin) & kRatioMask;
      // Held within the configured range: with limits 1000 and 2000, a reading of 1470 gives 14.7
      // and one of 2100 gives 20.0.
      const std::uint16_t v = r > hi ? hi : (r < lo ? lo : r);
      return static_cast<float>(0.01 * v);
    }
    case kRelay:
      return (status & kStatusRelay) != 0 ? 1.0f : 0.0f;
    case kWarning:
      return (status & kStatusWarning) != 0 ? 1.0f : 0.0f;
    default:
      return kNoReading;
  }
}

double Settings::AirFuelMinimum() const {
  return valid ? WordBE(configA, kConfigRatioMin) * 0.01 : -std::numeric_limits<double>::infinity();
}

double Settings::AirFuelMaximum() const {
  return valid ? WordBE(configA, kConfigRatioMax) * 0.01 : std::numeric_limits<double>::infinity();
}

std::string ChannelName(std::uint16_t code, const Settings& settings) {
  std::string name;
  switch (code & 0xFF00) {
    case kAnalog1:
      name = "LBX-" + settings.tables[0].name;
      break;
    case kAnalog2:
      name = "LBX-" + settings.tables[1].name;
      break;
    case kEngineSpeed:
      name = "LBX-RPM";
      break;
    case kAirFuel:
      name = "LBX-AFR";
      break;
    case kRelay:
      name = "LBX-RELAY";
      break;
    case kWarning:
      name = "LBX-WARN";
      break;
    default: {
      char text[16];
      std::snprintf(text, sizeof text, "Type %X", code & 0xFF00);
      name = text;
    }
  }
  // The low byte numbers channels of one type: 2 turns LBX-AFR into LBX-AFR 2, and 0 adds nothing.
  if ((code & 0xFF) != 0) name += " " + std::to_string(code & 0xFF);
  return name;
}

std::uint16_t ChannelUnitType(std::uint16_t code) {
  switch (code & 0xFF00) {
    case kEngineSpeed:
      return UnitType::EngineSpeed;
    case kAirFuel:
      return UnitType::AirFuel;
    default:
      return 0;
  }
}

// A whole answer is the inverted command byte, length data bytes, the inverted low byte of their
// sum and kEndByte, hence length + 3. Data bytes 0x10 and 0xF5 add up to 0x105, so their check
// byte is 0xFA. The target is written only after every test has passed.
std::uint16_t ParseAnswer(std::uint8_t command, const std::uint8_t* bytes, std::size_t count, std::uint8_t* data,
                          std::size_t length) {
  if (count < 1 || bytes[0] != static_cast<std::uint8_t>(~command)) return kBadAck;
  if (count < length + 3) return kBadCheck;
  std::uint8_t sum = 0;
  for (std::size_t i = 0; i < length; ++i) sum = static_cast<std::uint8_t>(sum + bytes[1 + i]);
  if (bytes[1 + length] != static_cast<std::uint8_t>(~sum) || bytes[2 + length] != kEndByte) return kBadCheck;
  std::copy(bytes + 1, bytes + 1 + length, data);
  return 0;
}

void TakeModuleTables(Settings& settings, const std::uint8_t* tables, const std::uint8_t* names) {
  for (std::size_t k = 0; k < 2; ++k) {
    const std::uint8_t code = tables[k];
    AnalogChannel& table = settings.tables[k];
    if (code == kNoTable) {
      settings.tableInUse[k] = 0;
      table.SetTable(0, nullptr, nullptr);
      continue;
    }
    settings.tableInUse[k] = code;
    // The count comes from the module, while the two arrays below hold three points, so a larger
    // one is cut.
    const std::size_t n = std::min<std::size_t>(tables[2 + k], kMaxTablePoints);
    float volts[kMaxTablePoints], values[kMaxTablePoints];
    for (std::size_t p = 0; p < n; ++p) {
      // The second table's points follow all three slots of the first, used or not: its last one
      // starts at 4 + 5 * 3 = 19. Bytes 51, 0x64 and 0xFF read as 1 V and -156 / 10 = -15.6.
      const std::uint8_t* point = tables + kTablePointsAt + (k * kMaxTablePoints + p) * kPointSize;
      volts[p] = static_cast<float>(point[0] * kVoltsPerCount);
      // Little-endian, signed, ten times the value.
      values[p] = static_cast<float>(static_cast<std::int16_t>(point[1] | point[2] << 8) / 10.0);
    }
    table.SetTable(static_cast<std::uint16_t>(n), volts, values);
    const char* name = reinterpret_cast<const char*>(names + k * kTableNameSize);
    // A name that fills all 16 bytes has no terminator, hence the bounded length.
    table.name.assign(name, strnlen(name, kTableNameSize));
  }
}

}  // namespace wideband

using namespace wideband;

WidebandModule::WidebandModule() : PolledSource(Timing{kMaxFailedPolls, 0, 1000, kRejoinPauseMs, kLostAfterMs}) {}

WidebandModule::~WidebandModule() {
  // Polling has to end here, while the device is open and the members PollOnce uses still exist.
  StopPolling();
  Close();
}

std::uint16_t WidebandModule::Exchange(const Command& command, std::uint8_t* data) {
  // Steps through all 256 byte values before repeating, so successive live and configuration
  // commands carry different argument bytes.
  argument_ = static_cast<std::uint8_t>(argument_ * 5 + 1);
  const bool tableCommand = command.code == kTables.code || command.code == kTableNames.code;
  const std::uint8_t a1 = tableCommand ? 0 : argument_;
  const std::uint8_t a2 = tableCommand ? 0 : static_cast<std::uint8_t>(argument_ ^ 0xA5);
  // The last byte is a check byte: a sum of 0x1C3 keeps 0xC3 and is sent as 0x3C.
  const std::uint8_t frame[4] = {command.code, a1, a2, static_cast<std::uint8_t>(~(command.code + a1 + a2))};
  Purge();
  if (const std::uint16_t r = Write(frame, sizeof frame)) return r;
  std::vector<std::uint8_t> answer(command.length + 3);
  if (!AnswerBegan()) return ComResult::kReadFailed;
  if (const std::uint16_t r = Read(answer.data(), 1)) return r;
  if (answer[0] != static_cast<std::uint8_t>(~command.code)) return kBadAck;
  if (const std::uint16_t r = Read(answer.data() + 1, command.length + 2)) return r;
  return ParseAnswer(command.code, answer.data(), answer.size(), data, command.length);
}

// Accepts an answer only when the line stays quiet after it. A late answer to an earlier command
// can pass as this one's, but the true answer then follows, and those extra bytes turn the result
// into kBadAck. The data may have been written by then, so callers have to go by the result.
std::uint16_t WidebandModule::ExchangeAlone(const Command& command, std::uint8_t* data) {
  std::uint16_t result = Exchange(command, data);
  if (!IsRunning()) return result;  // unplugged: nothing more can come
  HidSleepMs(kCommandPauseMs);
  if (result == 0 && BytesAvailable() > 0) {
    result = kBadAck;
    DrainLine();
  }
  return result;
}

void WidebandModule::DrainLine() {
  // Bytes still under way can arrive after a purge, so the line is checked again after a pause.
  // The deadline bounds this when a module keeps sending.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerWaitMs);
  do {
    Purge();
    HidSleepMs(kCommandPauseMs);
  } while (BytesAvailable() > 0 && std::chrono::steady_clock::now() < until && IsRunning() && !StopRequested());
}

bool WidebandModule::AnswerBegan() {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerWaitMs);
  // Short sleeps let an unplugged module or a stop request end the wait early. A byte already
  // there counts even past the deadline.
  while (BytesAvailable() < 1) {
    if (std::chrono::steady_clock::now() >= until || !IsRunning() || StopRequested()) return false;
    HidSleepMs(kReadPollMs);
  }
  return true;
}

std::uint16_t WidebandModule::OpenModule(const std::string& path) {
  const std::uint16_t result = Open(path, kBaudRate);
  if (result != 0) return result;
  // The result is dropped: a module whose settings could not be read stays open, since the next
  // poll reads them again.
  ReadSettings();
  return result;
}

std::uint16_t WidebandModule::ReadSettings() {
  std::lock_guard io(io_);
  return ReadSettingsLocked();
}

// Expects io_ to be held. Everything is gathered in a local copy, so a failure half way leaves the
// former tables and names in place and only clears valid.
std::uint16_t WidebandModule::ReadSettingsLocked() {
  Settings read;
  std::uint16_t error = 0;
  // The settings are read after a failed command, whose answer may still
  // come: taken by the first command here, it is followed by that command's
  // own answer, and the read fails rather than keep an earlier answer.
  for (const auto& [command, into] :
       {std::pair{kLive, read.live.data()}, std::pair{kConfig88, read.config88.data()},
        std::pair{kConfigA, read.configA.data()}, std::pair{kConfigB, read.configB.data()}}) {
    error = ExchangeAlone(command, into);
    if (error != 0) break;
  }
  if (error == 0 && read.TableSource() >= kTablesOnModule) {
    std::uint8_t tables[kTables.length] = {}, names[kTableNames.length] = {};
    error = ExchangeAlone(kTables, tables);
    if (error == 0) error = ExchangeAlone(kTableNames, names);
    if (error == 0) TakeModuleTables(read, tables, names);
  } else if (error == 0) {
    for (std::size_t k = 0; k < 2; ++k) {
      bool loaded = false;
      try {
        loaded = read.tables[k].LoadFromFileEx(platform::UserDataFolder() + "/" + kTableFiles[k]);
      } catch (const std::system_error&) {
        loaded = false;  // no table file: that input has no value
      }
      // An input counts as used only when its file loads with at least one point.
      read.tableInUse[k] = loaded && read.tables[k].GetCount() > 0 ? 1 : 0;
    }
  }
  read.valid = error == 0;
  std::lock_guard lock(lock_);
  if (error == 0)
    settings_ = std::move(read);
  else
    settings_.valid = false;
  // The six channels, whatever the tables' source; no value until a poll.
  table_.clear();
  // The list is emptied and refilled under one lock, so a reader never sees it half built. The
  // fixed order of codes lets callers match channels by position.
  for (std::uint16_t code : kChannelCodes) table_.push_back(Entry{code, std::numeric_limits<float>::infinity()});
  return error;
}

std::uint16_t WidebandModule::Poll() {
  std::lock_guard io(io_);
  return PollLocked();
}

std::uint16_t WidebandModule::PollLocked() {
  bool valid = false;
  {
    std::lock_guard lock(lock_);
    valid = settings_.valid;
  }
  // The settings read fetches the live block too, so this poll still yields values.
  if (!valid) return ReadSettingsLocked();
  // Each poll keeps only its own answer, as the settings read does: a module
  // that follows its answers with a second frame is never read one poll late.
  std::array<std::uint8_t, kLive.length> live{};
  const std::uint16_t result = ExchangeAlone(kLive, live.data());
  std::lock_guard lock(lock_);
  if (result == 0) settings_.live = live;
  settings_.valid = result == 0;
  return result;
}

std::uint16_t WidebandModule::StartPolling() { return PolledSource::StartPolling() ? 0 : kNoPollThread; }

PolledSource::PollResult WidebandModule::PollOnce(std::uint32_t tick, std::vector<SourceSample>& out) {
  const std::uint16_t result = Poll();
  std::lock_guard lock(lock_);
  // A failed poll adds samples as well, each without a reading, so the gap is passed on with its
  // tick.
  for (const Entry& e : table_)
    out.push_back(SourceSample{e.code, tick, result == 0 ? settings_.ComputeValue(e.code) : kNoReading});
  return result == 0 ? PollResult::Good : PollResult::Failed;
}

std::uint16_t WidebandModule::Update() {
  if (open == 0 || !IsRunning()) return kNotReading;
  if (IsPolling()) {
    // With several samples of one code, the last in the list stays. The 0 returned below says
    // nothing of failed polls; those show as values without a reading.
    const std::vector<SourceSample> taken = TakeSamples();
    std::lock_guard lock(lock_);
    for (const SourceSample& s : taken)
      for (Entry& e : table_)
        if (e.code == s.channel) e.value = s.value;
    return 0;
  }
  // No thread: one poll of our own for the live values.
  if (Poll() != 0) return kPollFailed;
  std::lock_guard lock(lock_);
  for (Entry& e : table_) e.value = settings_.ComputeValue(e.code);
  return 0;
}

std::uint16_t WidebandModule::BeginRecording() {
  if (!IsPolling()) return kNotPolling;
  PolledSource::BeginRecording();
  return 0;
}

std::uint16_t WidebandModule::EndRecording() {
  if (!IsRecording()) return kNotRecording;
  PolledSource::EndRecording();
  return 0;
}

std::vector<WidebandSample> WidebandModule::GetSamples(std::uint16_t code) {
  std::vector<WidebandSample> out;
  for (const TimedSample& s : RecordedSamples(code)) out.push_back(WidebandSample{code, s.ms, s.value});
  return out;
}

std::vector<std::uint16_t> WidebandModule::ChannelCodes() const {
  std::lock_guard lock(lock_);
  std::vector<std::uint16_t> codes;
  for (const Entry& e : table_) codes.push_back(e.code);
  return codes;
}

std::size_t WidebandModule::ChannelCount() const {
  std::lock_guard lock(lock_);
  return table_.size();
}

float WidebandModule::LastValue(std::uint16_t code) const {
  std::lock_guard lock(lock_);
  for (const Entry& e : table_)
    if (e.code == code) return e.value;
  // An unknown code looks the same as a channel without a reading.
  return std::numeric_limits<float>::infinity();
}

// Returned as a copy, so a caller can work through it without lock_ while polls go on.
Settings WidebandModule::CurrentSettings() const {
  std::lock_guard lock(lock_);
  return settings_;
}

bool WidebandModule::SettingsValid() const {
  std::lock_guard lock(lock_);
  return settings_.valid;
}

}  // namespace talmik7
