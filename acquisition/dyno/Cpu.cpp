#include "dyno/Cpu.h"

#include <algorithm>
#include <cstring>

#include "ByteIO.h"
#include "Clock.h"
#include "UserPrompt.h"

namespace talmik7 {

Cpu::Cpu(const std::string& portName, StreamLink::Timing timing) : link(port, timing) {
  // The box's line format, output flow by CTS, DTR on, RTS handshake.
  platform::BuildSerialSettings(kLineFormat, serialSettings);
  serialSettings.outxCtsFlow = true;
  serialSettings.outxDsrFlow = false;
  serialSettings.dtrControl = platform::DtrControl::Enable;
  serialSettings.dsrSensitivity = false;
  serialSettings.outX = false;
  serialSettings.inX = false;
  serialSettings.rtsControl = platform::RtsControl::Handshake;
  serialSettings.abortOnError = false;
  timeouts = {0, timing.byteMs, timing.totalMs, timing.byteMs, timing.totalMs};
  // Ten bits a character on the line (8N1).
  const auto tail = std::chrono::microseconds(kReplyTailCharacters * 10 * 1'000'000LL /
                                              std::max<std::uint32_t>(serialSettings.baudRate, 1));
  replyTail_ = std::max<std::chrono::steady_clock::duration>(tail, kReplyTailFloor);

  if (!port.Open(portName, true)) {
    connected = 0;
    status = kStatusPortNotOpened;
    return;
  }
  // Nothing of an earlier session stays on the line.
  port.SetSettings(serialSettings);
  port.SetTimeouts(timeouts);
  port.Purge(platform::PURGE_RXCLEAR);
  port.Purge(platform::PURGE_TXCLEAR);
  // Block reads keep to the pace of the slowest line a box is run on (ten
  // bits a byte, 8N1): a slow line still delivers its blocks, a box that
  // trickles slower than that is cut off.
  link.SetLinePace(10000.0 / std::min<std::uint32_t>(serialSettings.baudRate, kSlowestLineBaud));

  // The first ping's answer is waited for up to the link's bound: a box
  // that answers late gives its answer to this ping, not to the request
  // after it. A box that did not answer gets one resync before the second
  // ping, which goes out whatever the resync found.
  bool answered = false;
  {
    const SavingRun patient(*this);
    answered = Ping();
  }
  if (!answered && !Resync()) lineUnsettled_ = false;
  if (!Ping()) {
    connected = 0;
    status = kStatusNoAnswer;
    return;
  }

  // The box answers: its information block. A reply that comes late is
  // asked for again: an old firmware is never taken from a late answer.
  connected = 1;
  status = 0;
  const std::uint8_t zero = 0;
  if (!Exchange('I', &zero, 1, infoBlock.data(), infoBlock.size(), kConnectTries)) {
    infoBlock.fill(0);
    connected = 0;
    status = kStatusNoAnswer;
    return;
  }

  // An old box stays usable; the operator is told once.
  if (FirmwareVersion() < kFirstCurrentFirmware) {
    status = kStatusObsoleteFirmware;
    platform::MessageBox("Obsolete Firmware Version", "Quendal Research",
                         platform::MB_OK | platform::MB_ICONWARNING | platform::MB_TASKMODAL);
  }

  // The module bytes size the slot table; a box that does not tell them is
  // no box that answers.
  std::uint8_t modules[2] = {0, 0};
  if (!Exchange('?', nullptr, 0, modules, sizeof modules, kConnectTries)) {
    connected = 0;
    status = static_cast<std::uint16_t>(status | kStatusNoAnswer);
    return;
  }
  firstModuleByte = modules[0];
  highestSlot = modules[1];
  slotTable.assign(static_cast<std::size_t>(highestSlot) + 1, SlotEntry{});
  if (firstModuleByte == 0 && highestSlot == 0) status |= kStatusNoModules;
}

Cpu::~Cpu() {
  if (!port.IsOpen()) return;
  platform::BuildSerialSettings(kClosingLineFormat, serialSettings);
  port.SetSettings(serialSettings);
  port.Close();
}

// ---- exchanges ----

bool Cpu::Send(const void* bytes, std::size_t count) {
  if (linkLost_) return false;
  if (link.Send(bytes, count)) return true;
  // A request that did not go out whole has no reply to trust, and none
  // comes: the box may never have seen it.
  replyMissed_ = true;
  LinkFailed();
  return false;
}

void Cpu::Fault() {
  ++faults_;
  outOfStep_ = true;
  lineUnsettled_ = true;
}

void Cpu::LinkFailed() {
  Fault();
  // A port that hung up (the adapter unplugged, the line closed) will not
  // answer a resync either: nothing waits on it any more.
  if (link.DeviceFailed() && connected) {
    linkLost_ = true;
    connected = 0;
  }
}

std::chrono::steady_clock::time_point Cpu::ReplyBound() const {
  return lastRequest_ + std::chrono::milliseconds(kSilentBeforeLostMs);
}

bool Cpu::Receive(void* buffer, std::size_t count) {
  if (linkLost_) return false;
  if (!(patient_ ? link.Receive(buffer, count, ReplyBound()) : link.Receive(buffer, count))) {
    replyMissed_ = true;
    LinkFailed();
    return false;
  }
  if (count > 0) lastReply_ = std::chrono::steady_clock::now();
  // A reply of two bytes or more that came whole, its bytes together as the
  // box sends a reply, is the box answering, late or out of step as it may
  // be; a single byte is one only as a ping's answer (Ping): a noisy line
  // brings single bytes.
  if (count >= 2) Answered();
  // A whole reply leaves nothing behind it: more bytes mean the reply
  // taken was not this request's. While a run is begun, stopped or saved,
  // the line must also stay quiet for as long as the reply's next byte
  // could take: noise ahead of a reply leaves the reply's rest coming.
  if (count > 0 && (port.BytesWaiting() > 0 || (patient_ && !link.StaysQuiet(replyTail_)))) Fault();
  return true;
}

bool Cpu::Start(char letter) {
  if (linkLost_) return false;
  // Bytes waiting on a settled line are a stray: the exchange before it is
  // suspect. On a line a failed exchange left unsettled they are that
  // exchange's late reply, which the recovery below lets in and drops: the
  // request after it is in step, whether the reply came before it or not.
  if (!lineUnsettled_ && port.BytesWaiting() > 0) Fault();
  // Bytes of an exchange that failed may still come: the request waits
  // for the line to be cleared, and a box found silent gets none.
  if (lineUnsettled_ && !Recover()) {
    // Refused: the caller's reading is reported out of step, not taken.
    replyMissed_ = true;
    Fault();
    return false;
  }
  lastRequest_ = std::chrono::steady_clock::now();
  // A reset or a new run empties the box's buffers.
  if (letter == 'R' || letter == 'B') {
    LetGoHandedOut();
    for (auto* told : {&toldTimer_, &toldAnalog_}) told->fill(std::nullopt);
    stopMissed_ = false;
    boxKeeps_.reset();
    for (auto& readings : livePeriods_) readings.clear();
    pendingLive_.clear();
    recording_ = letter == 'B';
    beginAt_ = platform::GetTickCount();
  }
  if (letter == 'E') recording_ = false;
  const auto b = static_cast<std::uint8_t>(letter);
  return Send(&b, 1);
}

std::uint16_t Cpu::Reply16() {
  std::uint8_t b[2] = {0, 0};
  return Receive(b, sizeof b) ? GetU16(b) : 0;
}

std::uint32_t Cpu::Reply32() {
  std::uint8_t b[4] = {0, 0, 0, 0};
  return Receive(b, sizeof b) ? GetU32(b) : 0;
}

bool Cpu::Ping() {
  std::uint8_t reply = 0;
  const std::uint32_t faults = faults_;
  if (!Start('P') || !Receive(&reply, 1)) return false;
  if (reply != kAlive) {
    Fault();
    return false;
  }
  // The box answered what it was asked: it is there.
  if (faults_ == faults) Answered();
  return true;
}

void Cpu::Answered() { lastAnswer_ = std::max(lastAnswer_, std::chrono::steady_clock::now()); }

bool Cpu::Resync() {
  if (linkLost_) return false;
  // A reply still on its way is let in and dropped first; a box that
  // answered since the last request has none on its way.
  const auto quietUntil = lastReply_ >= lastRequest_ ? std::chrono::steady_clock::time_point{}
                                                     : lastRequest_ + std::chrono::milliseconds(kLateReplyMs);
  if (link.Resync('P', kAlive, kResyncPings, quietUntil) == StreamLink::Resynced::Answered) {
    Answered();
    lastReply_ = lastAnswer_;
    lineUnsettled_ = false;
    resyncUnanswered_ = false;
    return true;
  }
  // One rule for every exchange: the box is lost once it has not answered
  // for the bound, not because one resync went unanswered. Only answers
  // count (a ping's, a reply of the box): the lone bytes of a noisy line
  // come from a dead box as well.
  resyncUnanswered_ = true;
  lineUnsettled_ = true;
  // Bytes that came together meanwhile are a reply late past its exchange
  // (Receive's rule), not noise.
  lastAnswer_ = std::max(lastAnswer_, link.LastRunAt());
  const auto now = std::chrono::steady_clock::now();
  if (link.DeviceFailed() || now - lastAnswer_ >= std::chrono::milliseconds(kSilentBeforeLostMs)) {
    if (connected) linkLost_ = true;
    connected = 0;
  }
  return false;
}

bool Cpu::Recover() {
  if (linkLost_) return false;
  if (!lineUnsettled_) return true;
  if (resyncUnanswered_) return false;
  return Resync();
}

bool Cpu::AwaitBox() {
  while (!linkLost_)
    if (Resync()) return true;
  return false;
}

bool Cpu::Request(char letter, std::uint8_t channel) { return Start(letter) && Send(&channel, 1); }

bool Cpu::Exchange(char letter, const std::uint8_t* args, std::size_t argCount, void* reply, std::size_t size,
                   int tries) {
  for (int i = 0; i < tries && !linkLost_; ++i) {
    if (Start(letter)) {
      // Only a reply in step is this request's: one with bytes behind it
      // may be another's, shifted.
      const std::uint32_t faults = faults_;
      if (Send(args, argCount) && Receive(reply, size) && faults_ == faults) return true;
    }
    // The next try starts on a line cleared of the late reply; a box found
    // silent gets no further try.
    if (!Recover()) return false;
  }
  return false;
}

bool Cpu::Proven(std::uint32_t faults) {
  if (faults_ != faults || lineUnsettled_) return false;
  // Bytes waiting before the ping goes out, or an answer other than the
  // ping's, put the exchange out of step (Start, Ping); the ping answered
  // in step is the box's answer (Ping).
  return Ping() && faults_ == faults;
}

std::optional<std::uint16_t> Cpu::CountReply(char letter, std::uint8_t boxChannel) {
  std::uint8_t b[2] = {0, 0};
  const std::uint32_t faults = faults_;
  if (!Request(letter, boxChannel) || !Receive(b, sizeof b)) return std::nullopt;
  const std::uint16_t count = GetU16(b);
  // More than the box can hold: the count came garbled, out of step.
  if (count > kMaxBufferedValues) Fault();
  if (!Proven(faults)) return std::nullopt;
  return count;
}

std::optional<std::uint16_t> Cpu::AgreedCount(char letter, std::uint8_t boxChannel) {
  const char fetch = letter == 'G' ? 'F' : 'f';
  BoxBlock& block = Block(fetch, boxChannel);
  std::optional<std::uint16_t>& told = Told(fetch, boxChannel);
  if (block.changed) return std::nullopt;
  // The count settled on: what the box holds of the block now. The first
  // one since it began is the pull's length, unless the box did not take
  // the stop (it may still be sampling).
  // Readings heard since the count was last settled: those of an ask
  // that ended unproven count too.
  std::vector<std::uint16_t>& heard = block.heard;
  const auto settle = [&](std::uint16_t count) {
    told = count;
    if (!stopMissed_ && !block.told) {
      block.announced = count;
      block.told = true;
      block.doubted = std::any_of(heard.begin(), heard.end(), [&](std::uint16_t h) { return h != count; });
    }
    if (block.sentOut && !stopMissed_) LearnKeeping(block, count);
    heard.clear();
    return count;
  };
  // No single reading decides: a proven reading equal to the count told
  // before stands, and so do two proven readings that agree with each
  // other. Two that agree on a count other than the one told mean the
  // box's buffer changed (a box still sampling, after a stop it did not
  // take, counts on: its latest stands); a reading that differs once (a
  // byte corrupted on the line, or one read from noise) is asked again.
  // Where no count was told before, a length settled on after readings
  // that disagreed is doubted (BoxBlock::doubted).
  for (int i = 0; i < kCountReadings; ++i) {
    const std::uint32_t faults = faults_;
    const std::optional<std::uint16_t> count = CountReply(letter, boxChannel);
    if (!count) {
      if (faults_ == faults) Fault();
      return std::nullopt;
    }
    if (told && *count == *told) return settle(*count);
    const bool again = std::find(heard.begin(), heard.end(), *count) != heard.end();
    if (stopMissed_ && !heard.empty()) return settle(*count);
    if (again && told) {
      block.changed = true;
      return std::nullopt;
    }
    if (again) return settle(*count);
    heard.push_back(*count);
  }
  // Readings that never agreed: the block's count is unknown, not another
  // recording's; it is asked again on a clear line.
  Fault();
  return std::nullopt;
}

void Cpu::LearnKeeping(const BoxBlock& block, std::uint16_t count) {
  // After the box sent values of a block, its count tells how it keeps
  // what it hands out: all of the pull still (it keeps its blocks), or
  // less (it empties them). The first such count decides.
  if (boxKeeps_.has_value() || !block.told || block.announced == 0) return;
  boxKeeps_ = count == block.announced;
}

std::optional<std::uint16_t>& Cpu::Told(char fetchLetter, std::uint8_t boxChannel) {
  return (fetchLetter == 'F' ? toldTimer_ : toldAnalog_)[boxChannel];
}

bool Cpu::RecordedSince() const {
  const auto changed = [](const BoxBlock& b) { return b.changed; };
  return recordedSince_ || std::any_of(timerBlocks_.begin(), timerBlocks_.end(), changed) ||
         std::any_of(analogBlocks_.begin(), analogBlocks_.end(), changed);
}

Cpu::BoxBlock& Cpu::Block(char fetchLetter, std::uint8_t boxChannel) {
  return (fetchLetter == 'F' ? timerBlocks_ : analogBlocks_)[boxChannel];
}

// ---- slots and channels ----

std::uint16_t Cpu::QueryModule(std::uint8_t slot, std::uint8_t query) {
  if (!(query & 0x80)) return 0;
  if (!Start('Q') || !Send(&slot, 1) || !Send(&query, 1)) return 0;
  return Reply16();
}

std::optional<std::uint16_t> Cpu::AskModule(std::uint8_t slot, std::uint8_t query) {
  if (!(query & 0x80)) return 0;
  const std::uint8_t args[2] = {slot, query};
  std::uint8_t b[2] = {0, 0};
  if (!Exchange('Q', args, sizeof args, b, sizeof b, kConnectTries)) return std::nullopt;
  return GetU16(b);
}

void Cpu::AddSlotChannels(std::uint8_t slot, std::uint8_t analog, std::uint8_t timer, std::uint8_t bus) {
  if (slot >= highestSlot || static_cast<std::size_t>(slot) + 1 >= slotTable.size()) return;
  const SlotEntry& from = slotTable[slot];
  slotTable[slot + 1] = {static_cast<std::uint8_t>(from.firstAnalog + analog),
                         static_cast<std::uint8_t>(from.firstTimer + timer),
                         static_cast<std::uint8_t>(from.firstBus + bus)};
}

Cpu::SlotEntry Cpu::Slot(std::uint8_t slot) const { return slot < slotTable.size() ? slotTable[slot] : SlotEntry{}; }

std::uint8_t Cpu::AnalogChannel(std::uint8_t slot, std::uint8_t channel) const {
  return static_cast<std::uint8_t>(Slot(slot).firstAnalog + channel);
}

std::uint8_t Cpu::TimerChannel(std::uint8_t slot, std::uint8_t channel) const {
  return static_cast<std::uint8_t>(Slot(slot).firstTimer + channel);
}

void Cpu::EnableAnalog(std::uint8_t slot, std::uint8_t channel) {
  std::uint8_t ch = AnalogChannel(slot, channel);
  if (ch < kMaskChannels) analogEnableMask = static_cast<std::uint16_t>(analogEnableMask | (1u << ch));
}

void Cpu::EnableTimer(std::uint8_t slot, std::uint8_t channel) {
  std::uint8_t ch = TimerChannel(slot, channel);
  if (ch < kMaskChannels) timerEnableMask = static_cast<std::uint16_t>(timerEnableMask | (1u << ch));
}

void Cpu::ClearEnables() {
  timerEnableMask = 0;
  analogEnableMask = 0;
}

// ---- acquisition ----

void Cpu::Reset() {
  // The reply to "R" is waited for: after a slow save the box may answer
  // it late, and the masks after it must not meet that answer.
  const SavingRun patient(*this);
  std::uint8_t ignored = 0;
  if (Start('R')) Receive(&ignored, 1);
  std::uint8_t mask[2];
  PutU16(mask, timerEnableMask);
  if (Start('X')) Send(mask, 2);
  PutU16(mask, analogEnableMask);
  if (Start('x')) Send(mask, 2);
}

bool Cpu::Begin() {
  // Without its "B" the box records nothing of the pull, and the operator
  // would drive it for nothing; a second "B" to a box that took the first
  // would restart its run. The ping's answer is waited for up to the link's
  // bound: a box that answers, however late, was listening when the begin
  // came.
  const SavingRun patient(*this);
  for (int i = 0; i < kBeginTries && !linkLost_; ++i) {
    replyMissed_ = false;
    const std::uint32_t faults = faults_;
    const bool sent = Start('B');
    if (sent && Ping() && faults_ == faults) return true;
    // The begin went out and something answered out of step: the box is
    // there (its answer may follow the noise late), and a ping on a clear
    // line confirms it once it answers again.
    if (sent && !replyMissed_) return AwaitBox() && Ping();
    // The begin never went out (its write found no room: the box held the
    // line), or nothing answered the ping after it within the bound: a box
    // that answers a resync now did not hear the begin.
    if (i + 1 == kBeginTries || !Resync()) break;
  }
  return false;
}

bool Cpu::End() {
  // A box that missed the stop still samples, and its counts would not be
  // the pull's: the stop is sent again once the box answers. The ping's
  // answer is waited for up to the link's bound.
  const SavingRun patient(*this);
  stopMissed_ = !UntilAnswered([&] { return Start('E') && Ping(); });
  return !stopMissed_;
}

template <class Attempt>
bool Cpu::UntilAnswered(Attempt attempt) {
  for (int i = 0; i < kStopTries && !linkLost_; ++i) {
    const std::uint32_t faults = faults_;
    if (attempt() && faults_ == faults) return true;
    // Nothing came, or it came out of step: asked again on a clear line
    // once the box answers; a box silent past the link's bound is lost.
    if (i + 1 == kStopTries || !AwaitBox()) break;
  }
  return false;
}

std::optional<std::uint16_t> Cpu::CountUntilAnswered(char letter, std::uint8_t boxChannel) {
  std::optional<std::uint16_t> count;
  const BoxBlock& block = Block(letter == 'G' ? 'F' : 'f', boxChannel);
  // A block whose buffer changed has no count of the pull: it is not
  // asked again.
  UntilAnswered([&] { return (count = AgreedCount(letter, boxChannel)).has_value() || block.changed; });
  return count;
}

std::uint16_t Cpu::RunCount(char letter, std::uint8_t boxChannel) {
  // The answer is waited for up to the link's bound, so a late one is
  // never read by the next request.
  const SavingRun patient(*this);
  if (const std::optional<std::uint16_t> count = CountUntilAnswered(letter, boxChannel)) return *count;
  // No answer is no count: the caller learns it from CountsUnknown.
  ++countsUnknown_;
  return 0;
}

bool Cpu::Check() {
  std::uint8_t reply = 0;
  if (!Start('C') || !Receive(&reply, 1)) return false;
  return reply != 0;
}

bool Cpu::ReadClock(std::uint8_t* buffer, std::size_t count) {
  return buffer && Exchange('D', nullptr, 0, buffer, count, kConnectTries);
}

std::uint16_t Cpu::ReadAnalog(std::uint8_t slot, std::uint8_t channel) {
  return Request('A', AnalogChannel(slot, channel)) ? Reply16() : 0;
}

std::uint16_t Cpu::ReadFullScale(std::uint8_t slot, std::uint8_t channel) {
  const std::uint8_t box = AnalogChannel(slot, channel);
  std::uint8_t bits = 0;
  const std::uint32_t faults = faults_;
  // A reply that does not come reads as 0 (and leaves the link out of step).
  const bool answered = Request('n', box) && Receive(&bits, 1);
  const std::uint16_t fullScale = !answered ? 0 : bits >= 16 ? 0xFFFF : static_cast<std::uint16_t>((1u << bits) - 1);
  if (answered && Proven(faults)) {
    fullScales_[box] = fullScale;
    return fullScale;
  }
  // In a save, the readings of an input are kept with the full scale the
  // box told in step before, whatever the line did since.
  return patient_ ? fullScales_[box] : fullScale;
}

std::uint16_t Cpu::ReadAnalogCount(std::uint8_t slot, std::uint8_t channel) {
  return RunCount('g', AnalogChannel(slot, channel));
}

std::size_t Cpu::ReadValues(std::size_t count, std::size_t size, void* store, std::size_t capacity) {
  auto* out = static_cast<std::uint8_t*>(store);
  const std::size_t room = out ? capacity : 0;
  std::size_t kept = 0;
  // Values past the caller's room are read and dropped, keeping the line
  // in step; the read ends when the box stops sending.
  const std::size_t arrived = link.ReceiveValues(count, size, [&](std::uint32_t v, const std::uint8_t*) {
    if (kept >= room) return;
    if (size == 2) {
      const auto v16 = static_cast<std::uint16_t>(v);
      std::memcpy(out + kept * size, &v16, size);
    } else {
      std::memcpy(out + kept * size, &v, size);
    }
    ++kept;
  });
  if (arrived > 0) lastReply_ = std::chrono::steady_clock::now();
  if (arrived < count) replyMissed_ = true;
  LineQuietAfterBlock();
  return kept;
}

bool Cpu::LineQuietAfterBlock(std::vector<std::uint8_t>* extra) {
  if (linkLost_) return false;
  if (link.FellBehind()) {
    // A box that trickles its data (a slow line, a busy box) is not read
    // in step: the line is cleared, and the box counts as lost only when
    // it does not answer the resync either. No further block of the save
    // under way is asked for, so a slow line does not hold the save.
    Fault();
    blockFellBehind_ = true;
    Resync();
    return false;
  }
  // Values beyond the announced count: the count came garbled. They are
  // taken off the line so the next reply is the next request's.
  if (link.DrainUntilQuiet(kAfterBlockDrainMs, extra) == 0) return !link.FellBehind();
  Fault();
  return false;
}

std::size_t Cpu::ReadAnalogBlock(std::uint8_t slot, std::uint8_t channel, std::uint16_t* buffer, std::size_t capacity) {
  const std::uint8_t box = AnalogChannel(slot, channel);
  const std::optional<std::uint16_t> count = CountReply('g', box);
  if (!count || *count > kMaxBufferedValues || !Request('f', box)) return 0;
  Block('f', box) = BoxBlock{};  // handed out to the caller
  Told('f', box).reset();
  return ReadValues(*count, sizeof(std::uint16_t), buffer, capacity);
}

void Cpu::ReadAnalogBurst(std::uint8_t slot, std::uint8_t channel, std::array<std::uint16_t, kBurstReadings>& buffer) {
  for (auto& v : buffer) v = ReadAnalog(slot, channel);
}

std::uint32_t Cpu::ReadPeriod(std::uint8_t slot, std::uint8_t channel) {
  const std::uint8_t box = TimerChannel(slot, channel);
  if (!Request('T', box)) return 0;
  const std::uint32_t ticks = Reply32();
  // While the box records, the periods read live are what its blocks must
  // agree with (kept once their group of exchanges came in step).
  if (recording_ && ticks > 0) pendingLive_.push_back({box, {(platform::GetTickCount() - beginAt_) / 1000.0, ticks}});
  return ticks;
}

std::uint32_t Cpu::ReadPulseCount(std::uint8_t slot, std::uint8_t channel) {
  return Request('O', TimerChannel(slot, channel)) ? Reply32() : 0;
}

void Cpu::ClearPulseCount(std::uint8_t slot, std::uint8_t channel) { Request('o', TimerChannel(slot, channel)); }

double Cpu::ReadTickLength(std::uint8_t slot, std::uint8_t channel) {
  const std::uint8_t box = TimerChannel(slot, channel);
  std::uint8_t b[4] = {0, 0, 0, 0};
  const std::uint32_t faults = faults_;
  // As the full scale: a reply that does not come reads as 0, and in a
  // save one that does not come in step as what the box told before.
  const bool answered = Request('N', box) && Receive(b, sizeof b);
  if (answered && Proven(faults)) {
    tickSteps_[box] = GetU32(b);
    return tickSteps_[box] * kTickStepSeconds;
  }
  if (patient_) return tickSteps_[box] * kTickStepSeconds;
  return answered ? GetU32(b) * kTickStepSeconds : 0.0;
}

std::uint16_t Cpu::ReadTimerCount(std::uint8_t slot, std::uint8_t channel) {
  return RunCount('G', TimerChannel(slot, channel));
}

std::size_t Cpu::ReadTimerBlock(std::uint8_t slot, std::uint8_t channel, std::uint32_t* buffer, std::size_t capacity) {
  const std::uint8_t box = TimerChannel(slot, channel);
  const std::optional<std::uint16_t> count = CountReply('G', box);
  if (!count || *count > kMaxBufferedValues || !Request('F', box)) return 0;
  Block('F', box) = BoxBlock{};  // handed out to the caller
  Told('F', box).reset();
  return ReadValues(*count, sizeof(std::uint32_t), buffer, capacity);
}

bool Cpu::ModuleCommand(std::uint8_t slot, std::uint8_t address, std::uint8_t command, std::uint16_t length,
                        std::uint8_t* buffer) {
  if (length > 0 && !buffer) return false;
  const std::uint8_t sent = (address & 0x80) ? static_cast<std::uint8_t>(address & 0x0F)
                                             : static_cast<std::uint8_t>(address + Slot(slot).firstBus);
  std::uint8_t size[2];
  PutU16(size, length);
  if (!Start('M') || !Send(&sent, 1) || !Send(&command, 1) || !Send(size, 2)) return false;
  if (length > 0 && !Send(buffer, length)) return false;
  if (length == 0 || Receive(buffer, length)) return true;
  // The line is cleared for the next request; the packet has no reply.
  Recover();
  return false;
}

// ---- fields ----

std::uint16_t Cpu::SerialNumber() const { return GetU16(&infoBlock[kSerialNumberOffset]); }

std::string Cpu::BuildDate() const {
  const char* text = reinterpret_cast<const char*>(&infoBlock[kBuildDateOffset]);
  return std::string(text, strnlen(text, kBuildDateSize));
}

std::uint16_t Cpu::FirmwareVersion() const { return GetU16(&infoBlock[kFirmwareOffset]); }

}  // namespace talmik7
