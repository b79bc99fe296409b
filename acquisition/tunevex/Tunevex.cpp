/*
 * Turns the blocks polled from a tuning module into channel values. On the sampling thread
 * PollOnce lets the derived link refresh the blocks, then values each listed channel through a
 * table keyed by the low byte of its type. The samples wait in the polling base until TakeSamples
 * copies them into the live values that GetValue returns. Plus infinity stands for no value, minus
 * infinity for a reading below range or without a usable output. The block readers take no lock
 * themselves, so their callers must hold the device lock while polling runs.
 */
#include "tunevex/Tunevex.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Clock.h"

namespace talmik7::tunevex {

// With gain 20 and offset 100, cell byte 120 gives (120 - 100) / (20 * 0.05) = 20. StoredByte is
// the inverse and turns 20 back into 120.
double CellValue(int cellByte, const std::uint8_t* configuration) {
  const std::uint16_t gain = U16(configuration, kConfGain);
  if (gain == 0) return 0.0;
  return (cellByte - S16(configuration, kConfOffset)) / (gain * 0.05);
}

// The result is rounded to the nearest whole number and held to 1..254, so 0 and 255 are never
// produced.
int StoredByte(double value, const std::uint8_t* configuration) {
  const double stored = value * U16(configuration, kConfGain) * 0.05 + S16(configuration, kConfOffset);
  if (!(stored < 254.0)) return 254;  // a value that is not a number is stored at the top too
  if (stored < 1.0) return 1;
  return static_cast<int>(stored + 0.5) > 254 ? 254 : static_cast<int>(stored + 0.5);
}

namespace {

using ValueRule = double (*)(const Tunevex& link, int instance);

struct KindValue {
  int kind;
  ValueRule rule;
};

}  // namespace

// The value table needs the link's blocks; its rules live in a friend-free
// form as members reached through this accessor class.
class TunevexValues {
 public:
  // Scales linearly between the first and last calibration points: with 200 and 800, raw 350 gives
  // 25 percent. Equal end points would divide by zero and give no value, as do a raw 0 and a
  // reading above the maximum.
  static double Throttle(const Tunevex& t, std::uint16_t raw) {
    const std::uint16_t at0 = U16(t.calibration_.data(), 0);
    const std::uint16_t at100 = U16(t.calibration_.data(), 2 * (kCalibrationPoints - 1));
    if (raw == 0 || raw > t.maxThrottle_ || at0 == at100) return Tunevex::kNoValue;
    const double percent = (static_cast<double>(raw) - at0) / (static_cast<double>(at100) - at0) * 100.0;
    return std::clamp(percent, 0.0, 100.0);
  }
  static double Tp(const Tunevex& t, int) { return Throttle(t, U16(t.status_.data(), kStatusThrottle)); }
  // The speed comes from the first output that has a kind at all, whichever kind that is.
  static double Rpm(const Tunevex& t, int) {
    for (int o = 0; o < kBanks * 8; ++o)
      if (t.Descriptor(o)[kDescKind] != 0) {
        const std::uint16_t rpm = U16(t.LiveRecord(o), kLiveRpm);
        return rpm < Tunevex::kLowestRpm ? Tunevex::kBelowRange : rpm;
      }
    return Tunevex::kBelowRange;
  }
  // A gain of 0 ends here as kBelowRange, because ConfigurationOf returns null for it; the 0.0 of
  // CellValue is not reached.
  static double ThroughConfiguration(const Tunevex& t, int kind, int n) {
    const int o = t.NthOutput(kind, n);
    if (o < 0) return Tunevex::kBelowRange;
    const std::uint8_t* conf = t.ConfigurationOf(o);
    if (conf == nullptr) return Tunevex::kBelowRange;
    return CellValue(t.LiveRecord(o)[kLiveCell], conf);
  }
  static double FuelChange(const Tunevex& t, int n) { return ThroughConfiguration(t, kKindFuel, n); }
  static double IgnitionChange(const Tunevex& t, int n) { return ThroughConfiguration(t, kKindIgnition, n); }
  // The word at 6 is taken as a share of the word at 8, so 300 of 1200 gives 25 percent. The
  // result is capped at 100.
  static double Duty(const Tunevex& t, int n) {
    const int o = t.NthOutput(kKindFuel, n);
    if (o < 0) return Tunevex::kBelowRange;
    const std::uint16_t period = U16(t.LiveRecord(o), 8);
    if (period == 0) return Tunevex::kBelowRange;
    return std::min(100.0, static_cast<double>(U16(t.LiveRecord(o), 6)) / period * 100.0);
  }
  static double LiveWord(const Tunevex& t, int kind, int n, std::size_t at, double scale) {
    const int o = t.NthOutput(kind, n);
    if (o < 0) return Tunevex::kBelowRange;
    return U16(t.LiveRecord(o), at) * scale;
  }
  static double TimingIn(const Tunevex& t, int n) { return LiveWord(t, kKindIgnition, n, 4, 0.01); }
  static double TimingOut(const Tunevex& t, int n) { return LiveWord(t, kKindIgnition, n, 6, 0.01); }
  static double MapNumber(const Tunevex& t, int) { return t.status_[kStatusActiveMap] + 1.0; }
  static double Gear(const Tunevex& t, int) { return t.expansion_[kExpansionGear]; }
  static double Pressure(const Tunevex& t, int) { return t.expansion_[kExpansionPressure] * 5.0 / 63.0; }
  static double Speed(const Tunevex& t, int) { return U16(t.expansion_.data(), kExpansionSpeed); }
  static double RawThrottle(const Tunevex& t, int) { return U16(t.status_.data(), kStatusThrottle); }
  static double Raw4(const Tunevex& t, int n) { return LiveWord(t, kKindFuel, n, 4, 1.0); }
  static double Raw6(const Tunevex& t, int n) { return LiveWord(t, kKindFuel, n, 6, 1.0); }
  static double Raw8(const Tunevex& t, int n) { return LiveWord(t, kKindFuel, n, 8, 1.0); }
};

namespace {

// Kind 5 ("Boost") and every kind not listed has no value (+inf).
constexpr KindValue kKindValues[] = {
    {1, &TunevexValues::Tp},        {2, &TunevexValues::Rpm},        {3, &TunevexValues::FuelChange},
    {4, &TunevexValues::Duty},      {6, &TunevexValues::MapNumber},  {7, &TunevexValues::Gear},
    {8, &TunevexValues::Pressure},  {9, &TunevexValues::Speed},      {16, &TunevexValues::IgnitionChange},
    {17, &TunevexValues::TimingIn}, {18, &TunevexValues::TimingOut}, {241, &TunevexValues::RawThrottle},
    {242, &TunevexValues::Raw4},    {243, &TunevexValues::Raw6},     {244, &TunevexValues::Raw8},
};

}  // namespace

// Only the byte points behind the calibration words get defaults. The words stay 0, so Throttle
// finds equal end points and gives no value until a calibration is filled in.
Tunevex::Tunevex() : PolledSource(Timing{kFailuresEndSampling, 0, kWindowPollWaitMs}) {
  for (int i = 0; i < kCalibrationPoints; ++i) calibration_[2 * kCalibrationPoints + i] = kDefaultCalibrationPoints[i];
}

// A derived link's members and its Poll are already gone here, so a link has to stop polling in
// its own destructor; this call covers the base's members.
Tunevex::~Tunevex() { StopPolling(); }

// Type 0x0103 splits into kind 3 and instance 1, which is the fuel change of the second fuel
// output.
double Tunevex::ComputeValue(std::int16_t type) const {
  if (!connected_.load()) return kNoValue;
  const int kind = type & 0xFF;
  const int instance = (type >> 8) & 0xFF;
  for (const KindValue& k : kKindValues)
    if (k.kind == kind) return k.rule(*this, instance);
  return kNoValue;
}

int Tunevex::NthOutput(int kind, int n) const {
  int seen = 0;
  // The count moves on only when the kind matches, so n is zero-based among outputs of that kind.
  for (int o = 0; o < kBanks * 8; ++o)
    if (Descriptor(o)[kDescKind] == kind && seen++ == n) return o;
  return -1;
}

int Tunevex::MapCount() const { return settings_[kSettingsMapCount]; }
int Tunevex::ActiveMap() const { return status_[kStatusActiveMap]; }

const std::uint8_t* Tunevex::ConfigurationOf(int output) const {
  int index = Descriptor(output)[kDescConfiguration];
  const int maps = MapCount();
  // The eight slots are shared out evenly among the maps: with 2 maps and map 1 active, index 3
  // becomes 3 + 4 = 7. An index pushed past the last slot gives null.
  if (maps > 1) index += (8 / maps) * ActiveMap();
  if (index >= 8) return nullptr;
  const std::uint8_t* conf = configs_[output / 8][index].data();
  return U16(conf, kConfGain) == 0 ? nullptr : conf;
}

// Reads the stored live value under the channel lock alone, so it does not wait for a poll in
// progress.
double Tunevex::GetValue(std::int16_t type) {
  std::lock_guard lock(channelMutex_);
  for (const TunevexChannel& c : channels_)
    if (c.type == type) return c.value;
  return kNoValue;
}

std::string Tunevex::GetIdentityText(int bank) const {
  if (bank < 0 || bank >= kBanks) return {};
  const std::uint8_t* block = info_.data() + bank * kInfoBlockSize;
  std::string text;
  // The text may fill all six bytes without a terminator, hence the counted copy. Text ABC with
  // words 2 and 123 gives three blanks and then ABC200123.
  for (int i = 0; i < 6 && block[i] != 0; ++i) text += static_cast<char>(block[i]);
  if (text.empty()) return {};
  char out[32];
  std::snprintf(out, sizeof out, "%6.6s%1.1d%5.5d", text.c_str(), U16(block, 8), U16(block, 6));
  return out;
}

int Tunevex::ChannelCount() const {
  std::lock_guard lock(channelMutex_);
  return static_cast<int>(channels_.size());
}

std::int16_t Tunevex::GetChannelType(int index) const {
  std::lock_guard lock(channelMutex_);
  return index >= 0 && index < static_cast<int>(channels_.size()) ? channels_[index].type : 0;
}

std::vector<TunevexChannel> Tunevex::Channels() const {
  std::lock_guard lock(channelMutex_);
  return channels_;
}

void Tunevex::SetChannels(std::vector<TunevexChannel> channels) {
  std::lock_guard lock(channelMutex_);
  channels_ = std::move(channels);
}

void Tunevex::SetLiveValuesFromBlocks() {
  std::lock_guard device(deviceMutex_);
  std::lock_guard lock(channelMutex_);
  for (TunevexChannel& c : channels_) c.value = static_cast<float>(SampleValue(c.type));
}

// The status, settings, calibration and information blocks are kept, and so is the channel list.
void Tunevex::ClearRecords() {
  configs_ = {};
  descriptors_ = {};
  live_ = {};
  bankInfo_ = {};
  bankPresent_ = {};
  for (auto& list : outputLists_) list.clear();
}

void Tunevex::RebuildOutputLists(bool fuelTrims) {
  for (auto& list : outputLists_) list.clear();
  for (int o = 0; o < kBanks * 8; ++o) {
    const std::uint8_t* d = Descriptor(o);
    const int kind = d[kDescKind];
    // The kind indexes outputLists_, so anything outside 1..kOutputKinds - 1 must be left out
    // before the push.
    if (kind <= 0 || kind >= kOutputKinds) continue;
    OutputEntry e;
    e.kind = static_cast<std::int16_t>(kind);
    e.configuration = d[kDescConfiguration];
    if (fuelTrims && kind == kKindFuel) {
      // The trim byte is centred on 128 in half steps: 138 gives +5.0 and 118 gives -5.0.
      e.trim = static_cast<float>((d[kDescTrim] - 128) * 0.5);
      e.hasTrim = true;
    }
    outputLists_[kind].push_back(e);
  }
}

// ---- sampling ----

std::uint16_t Tunevex::StartSampling() {
  StopPolling();
  return StartPolling() ? Result::kOk : Result::kNoThread;
}

std::uint16_t Tunevex::StopSampling() {
  StopPolling();
  return Result::kOk;
}

PolledSource::PollResult Tunevex::PollOnce(std::uint32_t tick, std::vector<SourceSample>& out) {
  std::lock_guard device(deviceMutex_);
  const bool ok = Poll() == Result::kOk;
  // The list is fetched after the poll because the poll may replace it. It is a copy, so the
  // channel lock is free while the values are computed. A failed poll still delivers one sample
  // per channel, at +inf.
  for (const TunevexChannel& c : Channels())
    out.push_back(SourceSample{static_cast<std::uint16_t>(c.type), tick,
                               ok ? static_cast<float>(SampleValue(c.type)) : static_cast<float>(kNoValue)});
  return ok ? PollResult::Good : PollResult::Failed;
}

void Tunevex::TakeSamples() {
  const std::vector<SourceSample> taken = PolledSource::TakeSamples();
  std::lock_guard lock(channelMutex_);
  // Later samples overwrite earlier ones, so the last one delivered for a type stays. Samples of a
  // type no longer listed are dropped.
  for (const SourceSample& s : taken)
    for (TunevexChannel& c : channels_)
      if (static_cast<std::uint16_t>(c.type) == s.channel) c.value = s.value;
}

std::uint16_t Tunevex::BeginRecording() {
  if (!IsPolling()) return Result::kNotSampling;
  // The base must be named here; an unqualified call would come back to this method without end.
  PolledSource::BeginRecording();
  return Result::kOk;
}

std::uint16_t Tunevex::EndRecording() {
  if (!IsRecording()) return Result::kNotRecording;
  PolledSource::EndRecording();
  return Result::kOk;
}

std::vector<TunevexSample> Tunevex::GetSamples(std::int16_t type) {
  std::vector<TunevexSample> out;
  // The cast matches the one in PollOnce, so types that are negative as 16-bit numbers still find
  // their samples.
  for (const TimedSample& s : RecordedSamples(static_cast<std::uint16_t>(type)))
    out.push_back(TunevexSample{type, s.ms, s.value});
  return out;
}

}  // namespace talmik7::tunevex
