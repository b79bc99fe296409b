/*
 * Turns raw timer and analog readings into engineering values and writes them out as run file
 * blocks. Each constructor consumes its part of the configuration in sequence, base class first,
 * so the order of the reads is the layout of the data. Compute takes a reading from the module,
 * converts it and leaves it in the shared value with its fresh mark, which GetValue then uses up.
 * WriteBlock sends a head built from the parameters kept since construction, followed by samples
 * streamed by the module or, for the table-based measure, by values logged here.
 */
#include "dyno/measures/Measures.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ByteIO.h"
#include "Clock.h"
#include "dyno/modules/Module.h"

namespace talmik7 {

namespace {

constexpr std::size_t kEnabledSize = 1;
constexpr std::size_t kMaskSize = 2;
// Sensor table points a configuration may carry.
constexpr std::int32_t kMaxTablePoints = 0xFFFF;

}  // namespace

// ---- Measure ----

Measure::Measure(pModule* module) : module_(module) { Read(header_.bytes.data(), header_.bytes.size()); }

// Each call continues where the last one stopped, so adding, dropping or reordering a read shifts
// all the fields after it. Without a module the target keeps its initial value.
void Measure::Read(void* into, std::size_t count) {
  if (module_) module_->ReadBytes(count, into);
}

// Mask 0x0014 has bits 2 and 4 set and gives channel 2.
std::uint8_t Measure::LowestChannel(std::uint16_t mask) {
  for (std::uint8_t bit = 0; bit < 16; ++bit)
    if (mask & (1u << bit)) return bit;
  return 16;
}

double Measure::GetValue() {
  // A value computed beforehand is handed out once; a second call in a row finds the mark cleared
  // and takes a new reading.
  if (!fresh_) Compute();
  fresh_ = 0;
  return value_;
}

// ---- Freq ----

Freq::Freq(pModule* module) : Measure(module) {
  std::uint8_t b[kMaskSize] = {0, 0};
  Read(b, sizeof b);
  mask_ = GetU16(b);
  channel_ = LowestChannel(mask_);
  // The timer is enabled just for a measure that is saved, and before its tick length is asked
  // for.
  if (IsSaved() && module_) module_->EnableTimer(channel_);
  tickLength_ = module_ ? module_->GetTickLength(channel_) : 0.0;
}

void Freq::ResetRun() {
  if (!IsLive()) return;
  // Makes the next readings wait for two new pulses, so that a period spanning the reset is not
  // used.
  firstRead_ = 1;
  if (module_) module_->ClearPulseCount(channel_);
}

std::uint16_t Freq::GetSampleCount() { return module_ ? module_->GetTimerCount(channel_) : 0; }

double Freq::Frequency() {
  if (!IsLive() || !module_) return 0.0;
  std::uint32_t p = 0;
  if (firstRead_) {
    // A period means something only once two pulses came after the reset.
    if (module_->ReadPulseCount(channel_) >= 2) {
      p = module_->ReadPeriod(channel_);
      firstRead_ = 0;
    }
  } else {
    p = module_->ReadPeriod(channel_);
  }
  // Zeros from the waiting phase enter the ring too, so every call moves it by one place.
  recent_[next_] = p;
  next_ = (next_ + 1) % kRecentPeriods;
  // The box repeats the last period once the pulses stop: eight equal ones
  // in a row mean standstill.
  const bool stopped = std::all_of(recent_.begin(), recent_.end(), [&](std::uint32_t v) { return v == recent_[0]; });
  if (p == 0 || stopped || tickLength_ <= 0.0) return 0.0;
  // The period is in ticks: 2000 ticks of 0.00001 s last 0.02 s, which gives 50 Hz.
  return 1.0 / (p * tickLength_);
}

double Freq::Compute() { return Store(Frequency()); }

// SaveTimer stands before ok in the condition, so the timer data are still written after a failed
// head, and the failure is reported all the same.
bool Freq::WriteTimerData(bool ok) { return module_ && module_->SaveTimer(channel_) && ok; }

bool Freq::WriteBlock() {
  if (!IsSaved()) return true;
  if (!module_) return false;
  ByteWriter w;
  w.U8(runfile::kFrequencyBlock);
  header_.Write(w);
  w.U16(mask_);
  return WriteTimerData(module_->WriteBytes(w.Size(), w.Buffer().data()));
}

// ---- Tach ----

Tach::Tach(pModule* module) : Freq(module) { Read(engine_.data(), engine_.size()); }

std::uint16_t Tach::DegreesBetweenPulses() const { return GetU16(engine_.data()); }

// Pulses per second times degrees per pulse, over 360, are turns per second. At 50 Hz, pulses 180
// degrees apart give 1500 rpm.
double Tach::Compute() { return Store(Frequency() * 60.0 * DegreesBetweenPulses() / 360.0); }

bool Tach::WriteBlock() {
  if (!IsSaved()) return true;
  if (!module_) return false;
  runfile::RPMBlock block;
  block.header = header_;
  block.measureWord = mask_;
  block.pickup = engine_;
  ByteWriter w;
  block.WriteHead(w);
  return WriteTimerData(module_->WriteBytes(w.Size(), w.Buffer().data()));
}

// ---- Inert ----

Inert::Inert(pModule* module) : Freq(module) { Read(drum_.data(), drum_.size()); }

double Inert::Compute() {
  const double f = Frequency();
  const std::uint16_t pulses = GetU16(&drum_[kPulsesOffset]);
  ByteReader r(drum_.data(), drum_.size());
  const double distance = r.F64At(kDistanceOffset);
  // Frequency over pulses per turn is turns per second: 100 Hz with 50 pulses and a distance of 2
  // per turn gives 4 per second. A configuration without pulses gives 0 instead of a division by
  // zero.
  return Store(pulses == 0 ? 0.0 : f * distance / pulses);
}

bool Inert::WriteBlock() {
  if (!IsSaved()) return true;
  if (!module_) return false;
  ByteReader r(drum_.data(), drum_.size());
  runfile::DrumBlock block;
  block.header = header_;
  block.measureWord1 = mask_;
  block.record = runfile::DrumRecord::Read(r);
  ByteWriter w;
  block.WriteHead(w);
  bool ok = WriteTimerData(module_->WriteBytes(w.Size(), w.Buffer().data()));
  // The drum record once more after the timer data.
  ByteWriter again;
  block.record.Write(again);
  // The write comes before ok so that the second copy goes out even when an earlier part failed.
  return module_->WriteBytes(again.Size(), again.Buffer().data()) && ok;
}

// ---- IntADC ----

IntADC::IntADC(pModule* module) : Measure(module) {
  std::uint8_t record[6] = {};
  Read(record, sizeof record);
  mask_ = GetU16(record);
  rateDivider_ = GetU16(record + 2);
  coefCount_ = GetU16(record + 4);
  // The coefficients start at 0, and so does each read buffer, so a configuration that ends early
  // leaves the missing terms without effect.
  coefs_.assign(coefCount_, 0.0);
  for (auto& c : coefs_) {
    std::uint8_t b[8] = {};
    Read(b, sizeof b);
    c = ByteReader(b, sizeof b).F64();
  }
  channel_ = LowestChannel(mask_);
  if (IsSaved() && module_) module_->EnableAnalog(channel_, rateDivider_);
  fullScale_ = module_ ? module_->GetFullScale(channel_) : 0;
}

std::uint16_t IntADC::GetSampleCount() { return module_ ? module_->GetAnalogCount(channel_) : 0; }

bool IntADC::HasSource() { return module_ && module_->IsAnalog(); }

double IntADC::Compute() {
  // A zero full scale would divide by zero below, so it reads as 0, as does a measure without
  // coefficients.
  if (!IsLive() || coefCount_ == 0 || fullScale_ == 0 || !module_) return Store(0.0);
  const double x = static_cast<double>(module_->ReadAnalog(channel_)) / fullScale_;
  double v = 0.0;
  double power = 1.0;
  // Coefficients run from the constant term upwards: 1, 2 and 3 at x = 0.5 give 1 + 1 + 0.75 =
  // 2.75.
  for (double c : coefs_) {
    v += c * power;
    power *= x;
  }
  return Store(v);
}

bool IntADC::WriteBlock() {
  if (!IsSaved()) return true;
  if (!module_) return false;
  runfile::SensorBlock block;
  block.header = header_;
  block.channelMask = mask_;
  block.channelSetting = rateDivider_;
  block.coefs = coefs_;
  ByteWriter w;
  block.WriteHead(w);
  const bool head = module_->WriteBytes(w.Size(), w.Buffer().data());
  return module_->SaveAnalog(channel_) && head;
}

// ---- FloatData ----

FloatData::FloatData(pModule* module) : Measure(module) {
  Read(floatHeader_.data(), floatHeader_.size());
  Read(&enabled_, kEnabledSize);
  std::uint8_t b[4] = {};
  Read(b, kMaskSize);
  channel_ = LowestChannel(GetU16(b));
  // The mask's bytes must not remain in the buffer, or a count that fails to arrive would be read
  // as the mask.
  std::fill(std::begin(b), std::end(b), 0);
  Read(b, sizeof b);
  const auto points = static_cast<std::int32_t>(GetU32(b));
  // The count is signed, so a negative one takes the default table along with zero.
  if (points >= 1) {
    // A table longer than a configuration can hold is cut; what the file
    // does not hold reads as 0.
    const auto n = static_cast<std::size_t>(std::min(points, kMaxTablePoints));
    std::vector<float> volts(n), values(n);
    for (auto* list : {&volts, &values})
      for (auto& v : *list) {
        std::uint8_t f[4] = {};
        Read(f, sizeof f);
        v = ByteReader(f, sizeof f).F32();
      }
    table_.SetTable(static_cast<std::uint16_t>(n), volts.data(), values.data());
  } else {
    const float volts[2] = {0.0f, 5.0f};
    const float values[2] = {0.0f, 5.0f};
    table_.SetTable(2, volts, values);
  }
  const double rate = ByteReader(floatHeader_.data(), floatHeader_.size()).F64At(72);
  const double ms = rate > 0.0 ? 1000.0 / rate : 0.0;
  // The fraction is dropped: a rate of 3 gives 333 ms, and a rate above 1000 gives 0. The range
  // check comes first because converting a double that does not fit the integer is undefined.
  period_ = std::isfinite(ms) && ms < 4294967295.0 ? static_cast<std::uint32_t>(ms) : 0;
  fullScale_ = module_ ? module_->GetFullScale(channel_) : 0;
}

void FloatData::ResetRun() {
  // Old values stay in the array; the zero count makes the next logged value start over at index 0
  // and set a new grid.
  count_ = 0;
  running_ = 0;
}

std::uint16_t FloatData::GetSampleCount() { return module_ ? module_->GetAnalogCount(channel_) : 0; }

bool FloatData::HasSource() { return module_ && module_->IsAnalog(); }

double FloatData::Compute() {
  if (!IsLive() || !module_) return Store(0.0);
  const double reading = module_->ReadAnalog(channel_);
  // Half of full scale gives 0.5 * 4.53 + 0.235 = 2.5 volts. With no full scale the offset alone
  // goes into the table.
  const double volts = (fullScale_ ? reading / fullScale_ : 0.0) * kVoltsSpan + kVoltsOffset;
  const float v = table_.Convert(static_cast<float>(volts));
  Store(v);
  if (running_ && IsSaved()) Log(v, platform::GetTickCount());
  return value_;
}

void FloatData::Log(float v, std::uint32_t now) {
  if (count_ == 0) {
    values_[0] = v;
    count_ = 1;
    current_ = v;
    currentTime_ = now;
    nextGrid_ = now + period_;
    return;
  }
  previousTime_ = currentTime_;
  previous_ = current_;
  currentTime_ = now;
  current_ = v;
  // The unsigned difference read as signed stays right when the tick counter wraps between two
  // readings. Two readings within one tick have span 0 and take slope 0.
  const std::int64_t span = static_cast<std::int32_t>(currentTime_ - previousTime_);
  const double slope = span == 0 ? 0.0 : (static_cast<double>(current_) - previous_) / static_cast<double>(span);
  // A late reading fills all the grid points it has passed; once the array is full, further points
  // are dropped.
  while (static_cast<std::int32_t>(nextGrid_ - currentTime_) <= 0 && count_ < kCapacity) {
    const double at = static_cast<std::int32_t>(nextGrid_ - previousTime_);
    values_[count_++] = static_cast<float>(previous_ + slope * at);
    nextGrid_ += period_;
    // A zero period never moves the grid forward, so without this exit one reading would fill the
    // array.
    if (period_ == 0) break;
  }
}

bool FloatData::WriteBlock() {
  if (!IsSaved()) return true;
  if (!module_) return false;
  ByteReader r(floatHeader_.data(), floatHeader_.size());
  runfile::FloatBlock block;
  block.head = runfile::FloatHeader::Read(r);
  block.values.assign(values_.begin(), values_.begin() + count_);
  ByteWriter w;
  block.Write(w);
  return module_->WriteBytes(w.Size(), w.Buffer().data());
}

}  // namespace talmik7
