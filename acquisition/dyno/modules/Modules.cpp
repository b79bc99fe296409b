/*
 * Answers the modules' channel operations, mostly by passing the call with the module's slot to
 * the Cpu link, and gives 0 or false where there is no link. The weather modules first select an
 * input through a register and then read channel 0. Logged modules keep their own readings:
 * EnableAnalog sets the rate, BeginRun starts the log, ReadAnalog feeds it and SaveAnalog writes
 * it out, so they must be called in that order.
 */
#include "dyno/modules/Modules.h"

#include <algorithm>
#include <cmath>

#include "ByteIO.h"
#include "Clock.h"
#include "RunFileFormat.h"
#include "dyno/Cpu.h"
#include "dyno/measures/Measure.h"
#include "dyno/measures/MeasureFactory.h"

namespace talmik7 {

// ---- ModZero ----

ModZero::ModZero(Cpu* cpu, std::uint8_t slot) : Module(cpu, slot, kModZero) {}

std::uint16_t ModZero::GetFullScale(std::uint8_t ch) { return cpu_ ? cpu_->ReadFullScale(slot_, ch) : 0; }
double ModZero::GetTickLength(std::uint8_t ch) { return cpu_ ? cpu_->ReadTickLength(slot_, ch) : 0.0; }
// The rate divider is not used here, and only the low four bits of the channel reach the link:
// 0x12 enables channel 2.
void ModZero::EnableAnalog(std::uint8_t ch, std::uint16_t) {
  if (cpu_) cpu_->EnableAnalog(slot_, static_cast<std::uint8_t>(ch & 0x0F));
}
void ModZero::EnableTimer(std::uint8_t ch) {
  if (cpu_) cpu_->EnableTimer(slot_, ch);
}
std::uint16_t ModZero::ReadAnalog(std::uint8_t ch) { return cpu_ ? cpu_->ReadAnalog(slot_, ch) : 0; }
std::uint32_t ModZero::ReadPeriod(std::uint8_t ch) { return cpu_ ? cpu_->ReadPeriod(slot_, ch) : 0; }
std::uint32_t ModZero::ReadPulseCount(std::uint8_t ch) { return cpu_ ? cpu_->ReadPulseCount(slot_, ch) : 0; }
void ModZero::ClearPulseCount(std::uint8_t ch) {
  if (cpu_) cpu_->ClearPulseCount(slot_, ch);
}
std::uint16_t ModZero::GetAnalogCount(std::uint8_t ch) { return cpu_ ? cpu_->ReadAnalogCount(slot_, ch) : 0; }
std::uint16_t ModZero::GetTimerCount(std::uint8_t ch) { return cpu_ ? cpu_->ReadTimerCount(slot_, ch) : 0; }
std::size_t ModZero::ReadAnalogBlock(std::uint8_t ch, std::uint16_t* buffer, std::size_t capacity) {
  return cpu_ ? cpu_->ReadAnalogBlock(slot_, ch, buffer, capacity) : 0;
}
std::size_t ModZero::ReadTimerBlock(std::uint8_t ch, std::uint32_t* buffer, std::size_t capacity) {
  return cpu_ ? cpu_->ReadTimerBlock(slot_, ch, buffer, capacity) : 0;
}
bool ModZero::SaveAnalog(std::uint8_t ch) { return cpu_ && cpu_->SaveAnalogBlock(slot_, ch); }
bool ModZero::SaveTimer(std::uint8_t ch) { return cpu_ && cpu_->SaveTimerBlock(slot_, ch); }

// ---- pulse timers ----

TimerModule::TimerModule(Cpu* cpu, std::uint8_t slot, std::uint8_t typeId, std::uint8_t channels)
    : QuietModule(cpu, slot, typeId), channels_(channels) {}

// Serves is asked before the link is used, so a channel it refuses costs no exchange; the other
// timer operations follow the same pattern.
double TimerModule::GetTickLength(std::uint8_t ch) {
  return Serves(ch) && cpu_ ? cpu_->ReadTickLength(slot_, ch) : 0.0;
}
void TimerModule::EnableTimer(std::uint8_t ch) {
  if (Serves(ch) && cpu_) cpu_->EnableTimer(slot_, ch);
}
std::uint32_t TimerModule::ReadPeriod(std::uint8_t ch) { return Serves(ch) && cpu_ ? cpu_->ReadPeriod(slot_, ch) : 0; }
std::uint32_t TimerModule::ReadPulseCount(std::uint8_t ch) {
  return Serves(ch) && cpu_ ? cpu_->ReadPulseCount(slot_, ch) : 0;
}
void TimerModule::ClearPulseCount(std::uint8_t ch) {
  if (Serves(ch) && cpu_) cpu_->ClearPulseCount(slot_, ch);
}
std::uint16_t TimerModule::GetTimerCount(std::uint8_t ch) {
  return Serves(ch) && cpu_ ? cpu_->ReadTimerCount(slot_, ch) : 0;
}
std::size_t TimerModule::ReadTimerBlock(std::uint8_t ch, std::uint32_t* buffer, std::size_t capacity) {
  return Serves(ch) && cpu_ ? cpu_->ReadTimerBlock(slot_, ch, buffer, capacity) : 0;
}
bool TimerModule::SaveTimer(std::uint8_t ch) { return Serves(ch) && cpu_ && cpu_->SaveTimerBlock(slot_, ch); }

// The channel counts 4 and 1 equal the timer counts in kModuleProfiles, which Module's constructor
// registers with the link; change both together.
Drum::Drum(Cpu* cpu, std::uint8_t slot) : TimerModule(cpu, slot, kDrum, 4) {}
Rpm::Rpm(Cpu* cpu, std::uint8_t slot) : TimerModule(cpu, slot, kRpm, 1) {}

// ---- weather inputs ----

Atmo::Atmo(Cpu* cpu, std::uint8_t slot) : Atmo(cpu, slot, kAtmo) {}
Etp::Etp(Cpu* cpu, std::uint8_t slot) : Atmo(cpu, slot, kEtp) {}

Atmo::Atmo(Cpu* cpu, std::uint8_t slot, std::uint8_t typeId) : QuietModule(cpu, slot, typeId) {
  selected_ = 0;
  WriteRegister(kSelectRegister, 0);
}

// Selecting the current input again costs no exchange. The result is true only if the input was
// already selected or the write succeeded.
bool Atmo::Select(std::uint8_t input) {
  if (input == selected_) return true;
  // A write that got no answer leaves the input unknown: it is written
  // again before the next reading.
  selected_ = WriteRegister(kSelectRegister, input) ? input : kUnknownInput;
  return selected_ == input;
}

// All inputs share analog channel 0, so its full scale holds for each of them and nothing needs
// selecting.
std::uint16_t Atmo::GetFullScale(std::uint8_t ch) { return ch < kInputs && cpu_ ? cpu_->ReadFullScale(slot_, 0) : 0; }

// The input number goes to the select register and not to the analog read: for input 2, 2 is
// written and then channel 0 is read.
std::uint16_t Atmo::ReadAnalog(std::uint8_t ch) {
  if (ch >= kInputs || !cpu_) return 0;
  Select(ch);
  return cpu_->ReadAnalog(slot_, 0);
}

std::uint16_t Atmo::GetAnalogCount(std::uint8_t ch) { return ch < kInputs ? kBufferedReadings : 0; }

std::size_t Atmo::ReadAnalogBlock(std::uint8_t ch, std::uint16_t* buffer, std::size_t capacity) {
  if (ch >= kInputs || !cpu_) return 0;
  Select(ch);
  std::array<std::uint16_t, Cpu::kBurstReadings> burst{};
  cpu_->ReadAnalogBurst(slot_, 0, burst);
  // A null buffer makes n 0, so the copy below touches nothing; otherwise a capacity larger than
  // the burst is cut to its size.
  const std::size_t n = buffer ? std::min(capacity, burst.size()) : 0;
  std::copy_n(burst.begin(), n, buffer);
  return n;
}

bool Atmo::SaveAnalog(std::uint8_t ch) {
  if (ch >= kInputs || !cpu_) return false;
  // A box that fell silent at the selection is waited for, as for the
  // readings themselves; a selection written once it answers again leaves
  // the save in step.
  const bool earlier = cpu_->OutOfStep();
  // The chain runs only as far as needed: a good first Select skips the rest, and the second is
  // tried only after AwaitBox succeeds. An out-of-step mark that was there on entry is kept, as it
  // belongs to an earlier exchange.
  if (!Select(ch) && cpu_->AwaitBox() && Select(ch) && !earlier) cpu_->ClearOutOfStep();
  return cpu_->SaveAnalogBurst(slot_, 0);
}

// ---- Pir ----

Pir::Pir(Cpu* cpu, std::uint8_t slot) : QuietModule(cpu, slot, kPir) {}
// The measure is given the module passed in `on`, not this object; the caller owns the result. The
// other Create routines work alike.
std::unique_ptr<pMeasure> Pir::CreateFreq(pModule* on) { return CreateMeasure(kFreqMeasure, on); }
std::unique_ptr<pMeasure> Pir::CreateIntADC(pModule* on) { return CreateMeasure(kIntADCMeasure, on); }
std::unique_ptr<pMeasure> Pir::CreateTach(pModule* on) { return CreateMeasure(kTachMeasure, on); }
std::unique_ptr<pMeasure> Pir::CreateInert(pModule* on) { return CreateMeasure(kInertMeasure, on); }
std::unique_ptr<pMeasure> Pir::CreateFloatData(pModule* on) { return CreateMeasure(kFloatDataMeasure, on); }

// ---- the reading log ----

void ReadingLog::Enable(std::uint16_t divider) {
  loggingOn_ = true;
  // A divider of 0 counts as 1, which avoids a division by zero. The period is cut to whole
  // milliseconds: a rate of 30 gives 33.
  rate_ = kBaseRate / std::max<std::uint16_t>(divider, 1);
  period_ = static_cast<std::uint32_t>(1000.0 / rate_);
}

// The rate and the enabled state survive, so another run can begin without a new Enable.
void ReadingLog::Reset() {
  count_ = 0;
  running_ = false;
}

// With logging on, entry 0 holds the starting reading and the next grid time is one period later:
// a start at 1000 with period 20 puts entry 1 at 1020.
void ReadingLog::Begin(std::uint16_t reading, std::uint32_t now) {
  if (loggingOn_) {
    current_ = reading;
    readings_[0] = reading;
    count_ = 1;
  }
  currentTime_ = now;
  nextGrid_ = now + period_;
  running_ = true;
}

// Polls come at uneven times, so values for the fixed grid are interpolated between the last two
// readings. With 100 at 1000, 200 at 1050, period 20 and the next grid time 1020, the slope is 2:
// 140 and 180 are stored for 1020 and 1040, and 1060 waits for a later call.
void ReadingLog::Add(std::uint16_t reading, std::uint32_t now) {
  previousTime_ = currentTime_;
  previous_ = current_;
  currentTime_ = now;
  current_ = reading;
  const std::int64_t span = static_cast<std::int32_t>(currentTime_ - previousTime_);
  // Two readings in the same tick have a span of 0, which must not be divided by.
  const double slope = span == 0 ? 0.0 : (static_cast<double>(current_) - previous_) / static_cast<double>(span);
  // Tick counts wrap: times compare by their difference.
  while (static_cast<std::int32_t>(nextGrid_ - currentTime_) <= 0 && count_ < kCapacity) {
    const double at = static_cast<std::int32_t>(nextGrid_ - previousTime_);
    // The clamp keeps the value within 16 bits, since converting an out-of-range double is
    // undefined; the fraction is dropped.
    const double v = std::clamp(previous_ + slope * at, 0.0, 65535.0);
    readings_[count_++] = static_cast<std::uint16_t>(v);
    nextGrid_ += period_;
    // A zero period never moves the grid on; without this break one call would fill the log.
    if (period_ == 0) break;
  }
}

// ---- logged modules ----

void LoggingModule::BeginRun() {
  // The reading is taken before the clock is read, and without retries.
  const std::uint16_t reading = log_.On() ? TakeReading(false) : 0;
  log_.Begin(reading, platform::GetTickCount());
}

void LoggingModule::EnableAnalog(std::uint8_t ch, std::uint16_t rateDivider) {
  if (ch == 0) log_.Enable(rateDivider);
}

// The log grows only through these calls, so the module must be polled during a run. Revision 0,
// which a slot without an identity reply also has, gives 0 without an exchange.
std::uint16_t LoggingModule::ReadAnalog(std::uint8_t ch) {
  if (ch != 0 || revision_ == 0) return 0;
  const std::uint16_t reading = TakeReading(true);
  if (log_.Active()) log_.Add(reading, platform::GetTickCount());
  return reading;
}

std::uint16_t LoggingModule::GetAnalogCount(std::uint8_t ch) { return ch == 0 ? log_.count() : 0; }

// Copies from the log without emptying it, so a repeated call starts again at the first entry.
std::size_t LoggingModule::ReadAnalogBlock(std::uint8_t ch, std::uint16_t* buffer, std::size_t capacity) {
  if (ch != 0 || !buffer) return 0;
  const std::size_t n = std::min<std::size_t>(capacity, log_.count());
  std::copy_n(log_.readings().begin(), n, buffer);
  return n;
}

bool LoggingModule::SaveAnalog(std::uint8_t ch) {
  if (ch != 0) return false;
  // Room for 12 bytes of head and two per reading: 100 readings make 212. An empty log still
  // writes its head, with count 0.
  ByteWriter w(12 + 2 * log_.count());
  runfile::WriteAnalogHead(w, GetFullScale(0), log_.rate(), log_.count());
  for (std::size_t i = 0; i < log_.count(); ++i) w.U16(log_.readings()[i]);
  return WriteBytes(w.Size(), w.Buffer().data());
}

Afr::Afr(Cpu* cpu, std::uint8_t slot) : Afr(cpu, slot, kAfr) {}
Afr::Afr(Cpu* cpu, std::uint8_t slot, std::uint8_t typeId) : LoggingModule(cpu, slot, typeId) {}
Trq::Trq(Cpu* cpu, std::uint8_t slot) : Afr(cpu, slot, kTrq) {}

std::uint16_t Afr::GetFullScale(std::uint8_t ch) { return ch == 0 && cpu_ ? cpu_->ReadFullScale(slot_, 0) : 0; }
// The retry flag has no effect here; one link read gives the result.
std::uint16_t Afr::TakeReading(bool) { return cpu_ ? cpu_->ReadAnalog(slot_, 0) : 0; }

HrTrq::HrTrq(Cpu* cpu, std::uint8_t slot) : LoggingModule(cpu, slot, kHrTrq) {}

// Starting at kBusy lets the loop run at least once. It ends at the first other value, after one
// read without retry or at most kRetries + 1 with it.
std::uint16_t ReadHrTrqWord(pModule& module, bool retry) {
  std::uint16_t value = HrTrq::kBusy;
  for (int i = 0; i <= (retry ? HrTrq::kRetries : 0) && value == HrTrq::kBusy; ++i) {
    std::uint8_t bytes[2] = {0, 0};
    module.ReadMemory(HrTrq::kReadingAddress, sizeof bytes, bytes);
    value = GetU16(bytes);
  }
  // Still kBusy if the last read gave that, so callers can receive it.
  return value;
}

// ---- auxiliary inputs ----

Auxiliary::Auxiliary(Cpu* cpu, std::uint8_t slot) : QuietModule(cpu, slot, kAuxiliary) {}

// The limit of 4 matches the analog channels registered for this class in kModuleProfiles.
std::uint16_t Auxiliary::GetFullScale(std::uint8_t ch) { return ch < 4 && cpu_ ? cpu_->ReadFullScale(slot_, ch) : 0; }

std::uint16_t Auxiliary::ReadAnalog(std::uint8_t ch) {
  return ch < 4 && revision_ > 0 && cpu_ ? cpu_->ReadAnalog(slot_, ch) : 0;
}

}  // namespace talmik7
