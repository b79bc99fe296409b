// The physical side of the simulated box: module channels, pulses made by
// turning drums and a running engine, sensor readings, and the bus modules
// behind "M".
#include <algorithm>
#include <cmath>

#include "SimCpuBox.h"

namespace talmik7::sim {

namespace {

// Channels each module type registers (analog, timer), as the library's
// module classes do; index = type id.
constexpr std::uint8_t kAnalogCount[10] = {0, 0, 1, 0, 0, 1, 1, 1, 4, 4};
constexpr std::uint8_t kTimerCount[10] = {0, 4, 0, 1, 0, 0, 0, 0, 0, 0};
constexpr std::uint8_t kDrumType = 1, kAtmoType = 2, kRpmType = 3, kAfrType = 5, kTrqType = 6, kEtpType = 7,
                       kHrTrqType = 8, kAuxType = 9;
constexpr double kTickStep = 50e-9;  // "N" counts 50 ns steps
constexpr std::uint8_t kHrTrqAddress = 8;

}  // namespace

// ---- set-up ----

void SimCpuBox::AddModule(std::uint8_t slot, std::uint8_t type, std::uint8_t revision) {
  SetModule(slot, type, revision);
  std::lock_guard g(lock_);
  moduleTypes_[slot] = type;
  highestSlot_ = std::max(highestSlot_, slot);
  if (firstModuleByte_ == 0) firstModuleByte_ = 1;
}

// Running totals: entry s holds the first box channel of slot s, for analog and for timer. With a
// drum module in slot 2 and an Rpm module in slot 3, entry 3 has timer 4, so the drums are box
// channels 0 to 3 and the engine pickup is 4. Reads moduleTypes_ without locking, so the caller
// must hold lock_.
std::vector<SimCpuBox::SlotChannels> SimCpuBox::SlotTable() const {
  std::vector<SlotChannels> table(static_cast<std::size_t>(highestSlot_) + 1);
  for (std::size_t s = 0; s + 1 < table.size(); ++s) {
    auto it = moduleTypes_.find(static_cast<std::uint8_t>(s));
    // An empty slot or a type above 9 counts as type 0, which has no channels; this also keeps the
    // index inside the two count tables.
    const std::uint8_t type = it == moduleTypes_.end() || it->second > 9 ? 0 : it->second;
    table[s + 1].analog = static_cast<std::uint8_t>(table[s].analog + kAnalogCount[type]);
    table[s + 1].timer = static_cast<std::uint8_t>(table[s].timer + kTimerCount[type]);
  }
  return table;
}

std::uint8_t SimCpuBox::AnalogChannelOf(std::uint8_t slot, std::uint8_t channel) const {
  std::lock_guard g(lock_);
  auto table = SlotTable();
  // A slot above the highest one added has no entry, so its base is 0 and the channel comes back
  // unchanged.
  return static_cast<std::uint8_t>((slot < table.size() ? table[slot].analog : 0) + channel);
}

std::uint8_t SimCpuBox::TimerChannelOf(std::uint8_t slot, std::uint8_t channel) const {
  std::lock_guard g(lock_);
  auto table = SlotTable();
  return static_cast<std::uint8_t>((slot < table.size() ? table[slot].timer : 0) + channel);
}

bool SimCpuBox::OutputOn(std::uint8_t slot, std::uint8_t line) const {
  std::lock_guard g(lock_);
  const auto it = busModules_.find(slot);
  return it != busModules_.end() && (it->second.outputs & (1u << (line & 15))) != 0;
}

void SimCpuBox::SetOutputLine(std::uint8_t slot, std::uint8_t line, bool on) {
  std::lock_guard g(lock_);
  // Indexing creates the slot's bus state on first use, while OutputOn, being const, looks it up
  // and reads a missing slot as off.
  BusModule& m = busModules_[slot];
  const auto bit = static_cast<std::uint16_t>(1u << (line & 15));
  m.outputs = static_cast<std::uint16_t>(on ? (m.outputs | bit) : (m.outputs & ~bit));
}

std::uint32_t SimCpuBox::LastPeriod(std::uint8_t boxChannel) const {
  std::lock_guard g(lock_);
  const auto it = period_.find(boxChannel);
  // 0 also stands for a channel that has had only one pulse, since Pulse needs two to form a
  // period.
  return it == period_.end() ? 0 : it->second;
}

void SimCpuBox::SetDrum(int drum, DrumState state) {
  std::lock_guard g(lock_);
  if (drum >= 0 && drum < 4) drums_[static_cast<std::size_t>(drum)] = state;
}

void SimCpuBox::SetDrumSpeed(int drum, double feetPerSecond) {
  std::lock_guard g(lock_);
  // Only the speed changes; circumference and pulses per turn stay as SetDrum left them, and
  // Advance makes no pulses while the circumference is 0.
  if (drum >= 0 && drum < 4) drums_[static_cast<std::size_t>(drum)].speed = feetPerSecond;
}

void SimCpuBox::SetEngine(double rpm, int degreesBetweenPulses) {
  std::lock_guard g(lock_);
  engineRpm_ = rpm;
  engineDegrees_ = degreesBetweenPulses;
}

void SimCpuBox::SetQuantity(Quantity q, double value) {
  std::lock_guard g(lock_);
  quantities_[q] = value;
}

void SimCpuBox::SetScale(Quantity q, Scale scale) {
  std::lock_guard g(lock_);
  scales_[q] = scale;
}

void SimCpuBox::SetBrakeTemperature(int which, double degreesCelsius) {
  std::lock_guard g(lock_);
  if (which == 0 || which == 1) brakeTemps_[static_cast<std::size_t>(which)] = degreesCelsius;
}

double SimCpuBox::SimTime() const {
  std::lock_guard g(lock_);
  return simTime_;
}

SimCpuBox::BusModule SimCpuBox::Bus(std::uint8_t slot) const {
  std::lock_guard g(lock_);
  auto it = busModules_.find(slot);
  return it == busModules_.end() ? BusModule{} : it->second;
}

void SimCpuBox::SetInputLine(std::uint8_t slot, std::uint8_t line, bool on) {
  std::lock_guard g(lock_);
  BusModule& m = busModules_[slot];
  const auto bit = static_cast<std::uint16_t>(1u << (line & 15));
  // Only a change from off to on sets the latch. It outlives the line going off again and is
  // cleared when the 0x70 command reads it, so a short press between two polls is still seen.
  if (on && !(m.inputs & bit)) m.latches |= bit;
  m.inputs = static_cast<std::uint16_t>(on ? (m.inputs | bit) : (m.inputs & ~bit));
}

void SimCpuBox::SetInputWord(std::uint8_t slot, std::uint8_t n, std::uint16_t word) {
  std::lock_guard g(lock_);
  busModules_[slot].words[n & 7] = word;
}

void SimCpuBox::SetRegister(std::uint8_t slot, std::uint8_t r, std::uint8_t v) {
  std::lock_guard g(lock_);
  busModules_[slot].registers[r] = v;
}

void SimCpuBox::SetRegister16(std::uint8_t slot, std::uint8_t r, std::uint16_t v) {
  std::lock_guard g(lock_);
  busModules_[slot].registers16[r] = v;
}

std::uint16_t SimCpuBox::Reading(Quantity q, std::uint8_t boxChannel) const {
  std::lock_guard g(lock_);
  // Counts does no locking, because Advance calls it with lock_ already held; this is the locked
  // way in for other callers.
  return Counts(q, boxChannel);
}

void SimCpuBox::SetBusyReads(std::uint8_t slot, int count) {
  std::lock_guard g(lock_);
  busModules_[slot].busyReads = count;
}

void SimCpuBox::SetCalibrationReads(std::uint8_t slot, int count, std::uint8_t zero) {
  std::lock_guard g(lock_);
  busModules_[slot].calibrationReads = count;
  busModules_[slot].calibrationZero = zero;
}

std::vector<SimCpuBox::BusPacket> SimCpuBox::BusPackets() const {
  std::lock_guard g(lock_);
  return busPackets_;
}

std::vector<std::uint8_t> SimCpuBox::RegisterWrites(std::uint8_t slot, std::uint8_t r) const {
  std::lock_guard g(lock_);
  std::vector<std::uint8_t> out;
  // Rebuilt from the packet log, so the values come in the order written, repeats included. Only
  // 0xE3 writes count; 16-bit writes (0xE9) are left out.
  for (const auto& p : busPackets_)
    if (p.slot == slot && p.code == 0xE3 && p.args.size() >= 2 && p.args[0] == r) out.push_back(p.args[1]);
  return out;
}

void SimCpuBox::AnswerPingLate(int gapMs) {
  std::lock_guard g(lock_);
  latePing_ = true;
  lateGapMs_ = gapMs;
}

// ---- readings ----

bool SimCpuBox::OwnerOfAnalog(std::uint8_t box, std::uint8_t& slot, std::uint8_t& type, std::uint8_t& ch) const {
  // The reverse of AnalogChannelOf: with an air/fuel module in slot 1 and an aux module in slot 2,
  // box channel 3 gives slot 2, channel 2. The outputs are written only when an owner is found.
  // The caller must hold lock_.
  auto table = SlotTable();
  for (std::size_t s = 1; s < table.size(); ++s) {
    auto it = moduleTypes_.find(static_cast<std::uint8_t>(s));
    if (it == moduleTypes_.end() || it->second > 9) continue;
    const std::uint8_t first = table[s].analog;
    if (box >= first && box < first + kAnalogCount[it->second]) {
      slot = static_cast<std::uint8_t>(s);
      type = it->second;
      ch = static_cast<std::uint8_t>(box - first);
      return true;
    }
  }
  return false;
}

std::uint16_t SimCpuBox::Counts(Quantity q, std::uint8_t box) const {
  auto bitsIt = analogBits_.find(box);
  const int bits = bitsIt == analogBits_.end() ? 10 : std::min<int>(bitsIt->second, 16);
  const double full = bits >= 16 ? 65535.0 : static_cast<double>((1u << bits) - 1);
  const Scale& sc = scales_[q];
  // The value's share of its range, limited to 0..1 below and then spread over the channel's full
  // count. With offset 0, span 100 and the default 10 bits, 50 gives 511.5, rounded to 512. A zero
  // span reads as 0 instead of dividing by it.
  const double x = sc.span == 0.0 ? 0.0 : (quantities_[q] - sc.offset) / sc.span;
  return static_cast<std::uint16_t>(std::lround(std::clamp(x, 0.0, 1.0) * full));
}

bool SimCpuBox::PhysicalAnalog(std::uint8_t box, std::uint16_t& reading) {
  std::uint8_t slot = 0, type = 0, ch = 0;
  if (!OwnerOfAnalog(box, slot, type, ch)) return false;
  switch (type) {
    case kAtmoType:
    case kEtpType:
      // Register 3 selects the weather input.
      reading = Counts(static_cast<Quantity>(kHumidity + (busModules_[slot].registers[3] & 3)), box);
      return true;
    case kAfrType:
      reading = Counts(kAirFuel, box);
      return true;
    case kTrqType:
      reading = Counts(kTorque, box);
      return true;
    case kAuxType:
      reading = Counts(static_cast<Quantity>(kAux0 + ch), box);
      return true;
    // kHrTrqType ends here too: its channels take up numbers in the slot table, but its torque is
    // read through module memory in AnswerBus.
    default:
      return false;
  }
}

// ---- time and pulses ----

void SimCpuBox::StartSampling() {
  beginTime_ = simTime_;
  nextAnalogSample_ = simTime_;
  // lastPulse is kept, because the first pulse after the start still needs the one before it to
  // give a full period.
  for (auto& [box, source] : sources_) {
    source.firstAfterBegin = true;
    timerBuffer_[box].clear();
  }
}

void SimCpuBox::ClearBuffers() {
  for (auto& [box, buffer] : timerBuffer_) buffer.clear();
  for (auto& [box, buffer] : analogBuffer_) buffer.clear();
}

void SimCpuBox::RecordOnItsOwn(double seconds) {
  {
    std::lock_guard g(lock_);
    // Switched off, the box lost what it held; its own run starts now.
    ClearBuffers();
    StartSampling();
    sampling_ = true;
  }
  // Advance takes lock_ itself, so the block above has to release it first. The recorded values
  // stay in the buffers after sampling_ goes off.
  Advance(seconds);
  std::lock_guard g(lock_);
  sampling_ = false;
}

void SimCpuBox::Pulse(std::uint8_t box, double t) {
  TimerSource& src = sources_[box];
  auto tickIt = tickLength_.find(box);
  // The default of 20 steps of 50 ns makes a tick of 1 microsecond.
  const double tick = (tickIt == tickLength_.end() ? 20 : tickIt->second) * kTickStep;
  // Times are cut to whole ticks before they are subtracted, so rounding does not pile up: pulses
  // at 1.4, 2.6 and 4.1 ticks stamp as 1, 2 and 4 and give periods 1 and 2, which add up to the
  // whole span of 3.
  auto stamp = [&](double seconds) { return static_cast<std::uint64_t>(std::floor(seconds / tick)); };
  const std::uint64_t now = stamp(t);
  // A negative lastPulse means the channel has had no pulse yet, so there is no period to store.
  if (src.lastPulse >= 0.0) period_[box] = static_cast<std::uint32_t>(now - stamp(src.lastPulse));
  ++pulses_[box];
  const bool enabled = box < 16 && (timerMask_ & (1u << box));
  if (sampling_ && enabled) {
    auto& buffer = timerBuffer_[box];
    auto push = [&](std::uint64_t v) {
      // A full buffer keeps its earliest values and drops the new ones.
      if (buffer.size() < kBufferCapacity) buffer.push_back(static_cast<std::uint32_t>(v));
    };
    // The first pulse of a run stores two values: the time since the start, then the full period
    // reaching back before it. With the start at tick 1000, the last pulse at 900 and this one at
    // 1300, they are 300 and 400. Without an earlier pulse the first value is stored twice.
    if (src.firstAfterBegin) {
      const std::uint64_t sinceBegin = now - stamp(beginTime_);
      push(sinceBegin);
      push(src.lastPulse >= 0.0 ? now - stamp(src.lastPulse) : sinceBegin);
      src.firstAfterBegin = false;
    } else {
      push(now - stamp(src.lastPulse));
    }
  }
  src.lastPulse = t;
}

// Works out each source's rate, gathers the pulses of the step, plays them in order, then takes
// the analog samples. Drum speeds, engine speed and quantities are held for the whole step, so a
// caller who wants them to change smoothly must advance in small steps.
void SimCpuBox::Advance(double seconds) {
  std::lock_guard g(lock_);
  const double start = simTime_;
  const double end = start + seconds;
  auto table = SlotTable();
  // Pulse sources: every drum input of a Drum module, the engine pickup of an Rpm module.
  struct Running {
    std::uint8_t box;
    double rate;  // pulses per second
  };
  std::vector<Running> running;
  for (const auto& [slot, type] : moduleTypes_) {
    if (slot >= table.size()) continue;
    if (type == kDrumType)
      for (int d = 0; d < 4; ++d) {
        const DrumState& drum = drums_[static_cast<std::size_t>(d)];
        // At 66 ft/s, a circumference of 11 ft and 2 pulses per turn this gives 12 pulses a
        // second.
        const double rate = drum.circumference > 0 ? drum.speed / drum.circumference * drum.pulsesPerRev : 0.0;
        running.push_back({static_cast<std::uint8_t>(table[slot].timer + d), rate});
      }
    if (type == kRpmType && engineDegrees_ > 0)
      running.push_back({table[slot].timer, engineRpm_ / 60.0 * 360.0 / engineDegrees_});
  }
  // Pulses of all sources in time order, so buffers fill as on the box.
  std::vector<std::pair<double, std::uint8_t>> pulses;
  for (const Running& r : running) {
    // Looked up before the rate is checked, so a drum standing still also has an entry that
    // StartSampling can prepare.
    TimerSource& src = sources_[r.box];
    if (r.rate <= 0.0) continue;
    // The phase is the part of a period already gone since the last pulse, carried over so that
    // spacing does not depend on step length. With phase 0.75, 10 pulses a second and a step of
    // 0.1 s, the total is 1.75: one pulse falls 0.025 s into the step and 0.75 is carried on.
    double phase = src.phase;
    const double total = phase + r.rate * seconds;
    for (double k = 1.0; k <= total; k += 1.0) pulses.emplace_back(start + (k - phase) / r.rate, r.box);
    src.phase = total - std::floor(total);
  }
  std::sort(pulses.begin(), pulses.end());
  for (const auto& [t, box] : pulses) Pulse(box, t);
  // Analog samples of enabled channels while sampling.
  if (sampling_) {
    // A sample due exactly at the end is left to the next call, so adjoining steps neither repeat
    // nor skip one.
    for (; nextAnalogSample_ < end; nextAnalogSample_ += 1.0 / kAnalogSampleRate) {
      if (nextAnalogSample_ < start) continue;
      for (std::uint8_t box = 0; box < 16; ++box) {
        if (!(analogMask_ & (1u << box))) continue;
        std::uint16_t v = 0;
        if (PhysicalAnalog(box, v) && analogBuffer_[box].size() < kBufferCapacity) analogBuffer_[box].push_back(v);
      }
    }
  }
  // Moved last, since the pulse and sample times above are all reckoned from the old time.
  simTime_ = end;
}

// ---- bus modules ----

std::vector<std::uint8_t> SimCpuBox::AnswerBus(const std::vector<std::uint8_t>& payload) {
  // The reply is the request with answers written over it, so it is always as long as the payload.
  // Byte 1 is the slot, byte 2 the command, and arguments start at byte 3; anything shorter comes
  // back untouched.
  std::vector<std::uint8_t> out = payload;
  if (payload.size() < 3) return out;
  const std::uint8_t slot = payload[1];
  const std::uint8_t code = payload[2];
  busPackets_.push_back({slot, code, std::vector<std::uint8_t>(payload.begin() + 3, payload.end())});
  BusModule& m = busModules_[slot];
  auto type = moduleTypes_.count(slot) ? moduleTypes_[slot] : 0;
  auto set = [&](std::size_t at, std::uint8_t v) {
    // Answer bytes that do not fit in the payload are dropped; likewise arg reads a missing
    // argument as 0.
    if (at < out.size()) out[at] = v;
  };
  auto arg = [&](std::size_t i) -> std::uint8_t { return 3 + i < payload.size() ? payload[3 + i] : 0; };
  const std::uint8_t n = code & 0x0F;
  const auto bit = static_cast<std::uint16_t>(1u << n);
  if (code < 0x80) {
    switch (code & 0xF0) {
      case 0x00:
        // 1 starts a torque calibration, 2 stops it.
        if (n == 1) {
          m.calibrating = true;
          m.calibrationLeft = m.calibrationReads;
          if (type == kHrTrqType) m.registers[16] = 1;
        } else if (n == 2) {
          m.calibrating = false;
        }
        break;
      case 0x10:
        set(3, (m.outputs & bit) ? 1 : 0);
        break;
      case 0x20:
        m.outputs = static_cast<std::uint16_t>(m.outputs & ~bit);
        break;
      case 0x30:
        m.outputs |= bit;
        break;
      case 0x40: {
        // A torque module's line 3 tells a calibration in progress.
        const bool calibration = type == kTrqType && n == 3;
        // The count is tested before it is lowered: with calibrationReads 2, two polls answer 1
        // and the third answers 0 and stores the zero. A negative count never runs out, so only
        // command 2 ends that calibration.
        if (calibration && m.calibrating && m.calibrationLeft >= 0 && m.calibrationLeft-- == 0) {
          m.calibrating = false;
          m.registers[3] = m.calibrationZero;
        }
        const bool level = calibration ? m.calibrating : (m.inputs & bit) != 0;
        set(3, level ? 1 : 0);
        break;
      }
      case 0x50:
        m.indicators.emplace_back(n, 'T');
        break;
      case 0x60:
        m.indicators.emplace_back(n, 'R');
        break;
      case 0x70:
        set(3, (m.latches & bit) ? 1 : 0);
        // Reading clears the latch, so each press is reported once.
        m.latches = static_cast<std::uint16_t>(m.latches & ~bit);
        break;
    }
    return out;
  }
  if ((code & 0xF8) == 0xC0) {
    const std::uint16_t w = m.words[code & 7];
    set(3, static_cast<std::uint8_t>(w));
    set(4, static_cast<std::uint8_t>(w >> 8));
    return out;
  }
  switch (code) {
    case 0xE0: {
      const std::uint8_t r = arg(0);
      std::uint8_t v = m.registers[r];
      // These two registers show the brake temperatures in place of stored values, 0..500 degrees
      // over 0..255: 60 degrees gives 30.6, sent as 31.
      if (r == 10 || r == 11) {
        const double t = std::clamp(brakeTemps_[r - 10u], 0.0, 500.0);
        v = static_cast<std::uint8_t>(std::lround(t * 255.0 / 500.0));
      }
      set(4, v);
      break;
    }
    case 0xE3:
      m.registers[arg(0)] = arg(1);
      break;
    case 0xE9:
      m.registers16[arg(0)] = static_cast<std::uint16_t>(arg(1) | arg(2) << 8);
      break;
    case 0xEC:
    case 0xFC: {
      const bool wide = code == 0xFC;
      const std::size_t address = wide ? (arg(0) | arg(1) << 8) : arg(0);
      const std::size_t length = wide ? arg(2) : arg(1);
      // The data follows the echoed arguments: address and length take two bytes in the short
      // form, three in the wide one, whose address is 16 bits, low byte first.
      const std::size_t from = wide ? 6 : 5;
      if (type == kHrTrqType && address == kHrTrqAddress) {
        // The module's reading: torque over the 16-bit range, or busy.
        std::uint16_t v = 65535;
        if (m.busyReads > 0) {
          --m.busyReads;
        } else {
          const Scale& sc = scales_[kTorque];
          const double x = sc.span == 0.0 ? 0.0 : (quantities_[kTorque] - sc.offset) / sc.span;
          // Scaled to 65534, not 65535, so full torque cannot be mistaken for the busy value. Half
          // of the range gives 32767.
          v = static_cast<std::uint16_t>(std::lround(std::clamp(x, 0.0, 1.0) * 65534.0));
        }
        m.memory[address] = static_cast<std::uint8_t>(v);
        m.memory[address + 1] = static_cast<std::uint8_t>(v >> 8);
      }
      // Addresses wrap at the end of the module's memory, so a long read starting near the end
      // goes on from its beginning.
      for (std::size_t i = 0; i < length; ++i) set(from + i, m.memory[(address + i) % m.memory.size()]);
      break;
    }
    default:
      break;  // acknowledged: the reply is the payload
  }
  return out;
}

}  // namespace talmik7::sim
