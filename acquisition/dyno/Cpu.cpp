#include "dyno/Cpu.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "ByteIO.h"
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
  if (count > 0) lastAnswer_ = std::chrono::steady_clock::now();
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
    for (auto* told : {&toldTimer_, &toldAnalog_})
      for (auto& counts : *told) counts.clear();
    stopMissed_ = false;
  }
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
  if (!Start('P') || !Receive(&reply, 1)) return false;
  if (reply != kAlive) {
    Fault();
    return false;
  }
  return true;
}

bool Cpu::Resync() {
  if (linkLost_) return false;
  // A reply still on its way is let in and dropped first; a box that
  // answered since the last request has none on its way.
  const auto quietUntil = lastAnswer_ >= lastRequest_ ? std::chrono::steady_clock::time_point{}
                                                      : lastRequest_ + std::chrono::milliseconds(kLateReplyMs);
  if (link.Resync('P', kAlive, kResyncPings, quietUntil) == StreamLink::Resynced::Answered) {
    lastAnswer_ = std::chrono::steady_clock::now();
    lineUnsettled_ = false;
    resyncUnanswered_ = false;
    return true;
  }
  // One rule for every exchange: the box is lost once it has not answered
  // for the bound, not because one resync went unanswered.
  resyncUnanswered_ = true;
  lineUnsettled_ = true;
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

std::optional<std::uint16_t> Cpu::CountReply(char letter, std::uint8_t boxChannel) {
  std::uint8_t b[2] = {0, 0};
  const std::uint32_t faults = faults_;
  if (!Request(letter, boxChannel) || !Receive(b, sizeof b)) return std::nullopt;
  const std::uint16_t count = GetU16(b);
  // More than the box can hold: the count came garbled, out of step.
  if (count > kMaxBufferedValues) Fault();
  std::vector<std::uint16_t>& told = Told(letter == 'G' ? 'F' : 'f', boxChannel);
  if (faults_ == faults && std::find(told.begin(), told.end(), count) == told.end()) told.push_back(count);
  return count;
}

std::optional<std::uint16_t> Cpu::AgreedCount(char letter, std::uint8_t boxChannel) {
  const char fetch = letter == 'G' ? 'F' : 'f';
  const std::vector<std::uint16_t> before = Told(fetch, boxChannel);
  const auto ask = [&]() -> std::optional<std::uint16_t> {
    const std::uint32_t faults = faults_;
    const std::optional<std::uint16_t> count = CountReply(letter, boxChannel);
    return faults_ == faults ? count : std::nullopt;
  };
  const std::optional<std::uint16_t> count = ask();
  if (!count) return std::nullopt;
  // A count the box told before; with none told, the same count asked
  // again at once (noise read ahead of the reply leaves the reply itself
  // to answer the second request, and the two differ).
  const bool agrees =
      std::find(before.begin(), before.end(), *count) != before.end() || (before.empty() && ask() == count);
  if (!agrees) {
    // Noise ahead of the reply, or a box that no longer holds what it
    // told: out of step until a count asked on a clear line agrees.
    Fault();
    return std::nullopt;
  }
  // The first count agreed on is the pull's length, unless the box did not
  // take the stop (it may still be sampling): a count read from noise never
  // is.
  if (!stopMissed_) {
    BoxBlock& block = Block(fetch, boxChannel);
    if (!block.told) {
      block.announced = *count;
      block.told = true;
    }
  }
  return count;
}

std::vector<std::uint16_t>& Cpu::Told(char fetchLetter, std::uint8_t boxChannel) {
  return (fetchLetter == 'F' ? toldTimer_ : toldAnalog_)[boxChannel];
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
    // there, and a ping on a clear line confirms it.
    if (sent && !replyMissed_) return Recover() && Ping();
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

std::uint16_t Cpu::RunCount(char letter, std::uint8_t boxChannel) {
  // The answer is waited for up to the link's bound, so a late one is
  // never read by the next request.
  const SavingRun patient(*this);
  std::optional<std::uint16_t> count;
  if (UntilAnswered([&] { return (count = AgreedCount(letter, boxChannel)).has_value(); })) return *count;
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
  if (answered && faults_ == faults) {
    fullScales_[box] = fullScale;
    return fullScale;
  }
  // In a save, the readings of an input are kept with its full scale
  // whatever the line did since the box told it.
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
  if (arrived > 0) lastAnswer_ = std::chrono::steady_clock::now();
  if (arrived < count) replyMissed_ = true;
  LineQuietAfterBlock();
  return kept;
}

bool Cpu::LineQuietAfterBlock() {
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
  if (link.DrainUntilQuiet(kAfterBlockDrainMs) == 0) return !link.FellBehind();
  Fault();
  return false;
}

std::size_t Cpu::ReadAnalogBlock(std::uint8_t slot, std::uint8_t channel, std::uint16_t* buffer, std::size_t capacity) {
  const std::uint8_t box = AnalogChannel(slot, channel);
  const std::optional<std::uint16_t> count = CountReply('g', box);
  if (!count || *count > kMaxBufferedValues || !Request('f', box)) return 0;
  Block('f', box) = BoxBlock{};  // handed out to the caller
  Told('f', box).clear();
  return ReadValues(*count, sizeof(std::uint16_t), buffer, capacity);
}

void Cpu::ReadAnalogBurst(std::uint8_t slot, std::uint8_t channel, std::array<std::uint16_t, kBurstReadings>& buffer) {
  for (auto& v : buffer) v = ReadAnalog(slot, channel);
}

std::uint32_t Cpu::ReadPeriod(std::uint8_t slot, std::uint8_t channel) {
  return Request('T', TimerChannel(slot, channel)) ? Reply32() : 0;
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
  if (answered && faults_ == faults) {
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
  Told('F', box).clear();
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

// ---- streaming into the run file ----

void Cpu::BeginRunFile(const std::string& path) {
  blockFellBehind_ = false;
  runFile_.Begin(path, infoBlock.data(), infoBlock.size());
}

bool Cpu::StreamBlock(const ByteWriter& head, char letter, std::uint8_t boxChannel, std::uint16_t count,
                      std::size_t size, bool countKnown) {
  BoxBlock& block = Block(letter, boxChannel);
  // Where the count lies is kept in case fewer values come.
  const std::size_t countAt = runFile_.Position() + head.Size() - sizeof count;
  bool ok = runFile_.Write(head.Buffer().data(), head.Size());
  // A block an earlier save of this run fetched whole is written from what
  // it kept: the box is not asked for it.
  const bool keptWhole = KeptWhole(block, size);
  // A count whose reply did not come whole is no count: the block is
  // written without the box's values and the save fails.
  bool fetch = !keptWhole && countKnown && !blockFellBehind_ && count <= kMaxBufferedValues;
  // Values the box holds now are the pull's only when they add up with
  // what it handed out before to the pull's length.
  const BoxHolds holds = fetch ? Holds(block, count, size) : BoxHolds::Rest;
  // Nothing of the pull is lost: the block is read afresh, what was kept
  // of it set aside.
  std::vector<std::uint8_t> earlier;
  const bool earlierSpoiled = block.spoiled;
  if (holds == BoxHolds::Whole) {
    earlier = std::exchange(block.kept, {});
    block.spoiled = false;
  }
  // A count above the pull's, with nothing kept, may be the pull's count
  // garbled on the line as well as a longer recording: the block is asked
  // for, and its values are the pull's only when as many come as the pull
  // holds.
  const bool claimsMore = holds == BoxHolds::Other && block.kept.empty() && count > block.announced;
  fetch = fetch && (holds != BoxHolds::Other || claimsMore);
  // What the box handed out of the block before heads it.
  const std::size_t keptValues = block.kept.size() / size;
  if (!block.kept.empty()) ok = runFile_.Write(block.kept.data(), block.kept.size()) && ok;
  std::uint16_t written = 0;
  bool inStep = true;
  if (fetch) {
    // Bytes on the line before the block is asked for: the exchanges
    // before it were out of step, and the box keeps the block for a
    // request on a clear line.
    if (port.BytesWaiting() > 0) {
      Fault();
      inStep = false;
    } else if (Request(letter, boxChannel)) {
      handedOut_ = true;
      // What the box holds of the block from here on is to be told anew.
      Told(letter, boxChannel).clear();
      const std::size_t valuesAt = runFile_.Position();
      std::vector<std::uint8_t> came;
      came.reserve(static_cast<std::size_t>(count) * size);
      // Each value is written as it arrives; a box that stops sending ends
      // the block after one quiet gap, one that trickles once it falls
      // behind the line's pace. While a run file is written, a box late
      // with the block, or quiet in the middle of it, is waited for up to
      // the link's bound: it hands the block out only once.
      const auto bound = std::chrono::milliseconds(kSilentBeforeLostMs);
      link.ReceiveValues(
          count, size,
          [&](std::uint32_t, const std::uint8_t* raw) {
            ok &= runFile_.Write(raw, size);
            came.insert(came.end(), raw, raw + size);
            ++written;
          },
          patient_ ? ReplyBound() : std::chrono::steady_clock::time_point{},
          patient_ ? bound : std::chrono::milliseconds(0));
      if (written > 0) lastAnswer_ = link.LastBytesAt();
      if (written < count) {
        replyMissed_ = true;
        // Quiet for the bound after the block's last byte: the next request
        // first resyncs, and a box that does not answer it is lost.
        if (patient_ && written > 0 && std::chrono::steady_clock::now() - lastAnswer_ >= bound) Fault();
      }
      const bool behind = link.FellBehind();
      inStep = LineQuietAfterBlock();
      if (!inStep && !behind) {
        // More bytes than the block's length: a byte nobody sent for it
        // came among them, and every value may be shifted. None is kept.
        runFile_.Truncate(valuesAt);
        written = 0;
        block.spoiled = fetchSpoiled_ = true;
      } else if (claimsMore && written != block.announced) {
        // Values of another recording: none is the pull's.
        runFile_.Truncate(valuesAt);
        written = 0;
      } else {
        block.kept.insert(block.kept.end(), came.begin(), came.end());
      }
      fetched_ = written;
    }
  }
  if (earlier.size() > block.kept.size()) {
    // Read afresh, less came than was kept of the block before: the
    // earlier values stay, and the block misses its rest.
    runFile_.Truncate(countAt + sizeof count);
    ok = runFile_.Write(earlier.data(), earlier.size()) && ok;
    written = static_cast<std::uint16_t>(earlier.size() / size);
    block.kept = std::move(earlier);
    block.spoiled = earlierSpoiled;
  }
  const std::size_t held = keptValues + written;
  lastBlockValues_ = static_cast<std::uint16_t>(std::min<std::size_t>(held, 0xFFFF));
  // Fewer values than the pull holds, or the box holds values of another
  // recording: the rest are lost.
  const bool lost = block.spoiled || held < block.announced || (holds == BoxHolds::Other && held != block.announced);
  if (held != count) runFile_.Patch16(countAt, lastBlockValues_);
  if (keptWhole) return ok;
  return ok && countKnown && handedOut_ && inStep && written == count && !lost;
}

bool Cpu::KeptWhole(const BoxBlock& block, std::size_t size) {
  return block.told && !block.spoiled && block.announced > 0 && block.kept.size() / size == block.announced;
}

Cpu::BoxHolds Cpu::Holds(BoxBlock& block, std::uint16_t count, std::size_t size) {
  // No count of the pull came at its stop: the first one its save fetches
  // by is the pull's length.
  if (!block.told) {
    block.told = true;
    block.announced = static_cast<std::uint16_t>(std::min<std::size_t>(block.kept.size() / size + count, 0xFFFF));
  }
  // A box that keeps a block it handed out (or never handed it out) holds
  // all of it still; one that empties it as it hands it out holds the rest.
  // Any other count is of a recording the box made since (switched off and
  // on, it recorded on its own), or the box lost values: none of them is
  // the pull's.
  if (count == block.announced) return BoxHolds::Whole;
  if (block.kept.size() / size + count == block.announced) return BoxHolds::Rest;
  return BoxHolds::Other;
}

void Cpu::AfterBlock(bool earlier) {
  // A block out of step leaves the line in an unknown state: it is cleared
  // before the next block, and a box that no longer answers counts as lost,
  // so the blocks after it do not each wait out their time-outs.
  if (outOfStep_) Recover();
  outOfStep_ = outOfStep_ || earlier;
}

template <class Attempt>
bool Cpu::SaveBlock(Attempt attempt) {
  const bool earlier = std::exchange(outOfStep_, false);
  const std::size_t start = runFile_.Position();
  bool ok = false;
  for (int i = 0; i < kBlockTries; ++i) {
    replyMissed_ = handedOut_ = fetchSpoiled_ = false;
    fetched_ = 0;
    lastBlockValues_ = 0;
    const std::uint32_t faults = faults_;
    ok = attempt();
    if (ok || blockFellBehind_ || linkLost_) break;
    // Not handed out yet, the box still holds the block: asked again once
    // the line is clear when an exchange before the fetch came out of step
    // or met a silence. Handed out, a fetch of which nothing came because
    // the box fell silent (the box may never have seen it) or whose values
    // came out of step is asked again: the box's count then tells whether
    // it still holds the block (a box that keeps what it hands out, or one
    // that never saw the fetch) or no longer does. What came in step is
    // kept.
    const bool again =
        handedOut_ ? fetchSpoiled_ || (fetched_ == 0 && replyMissed_) : faults_ != faults || replyMissed_;
    // The link's rule for a silent box decides how long the wait may take.
    if (!again || i + 1 == kBlockTries || !AwaitBox()) break;
    runFile_.Truncate(start);
    outOfStep_ = false;
  }
  AfterBlock(earlier);
  return ok;
}

bool Cpu::SaveTimerBlock(std::uint8_t slot, std::uint8_t channel) {
  return SaveBlock([&] {
    // After a block that fell behind the line's pace the box is asked
    // nothing more for this run: each block after it is written empty.
    const bool skip = blockFellBehind_;
    double tick = 0.0;
    std::optional<std::uint16_t> count;
    if (!skip) {
      tick = ReadTickLength(slot, channel);
      if (!outOfStep_ && !KeptWhole(Block('F', TimerChannel(slot, channel)), sizeof(std::uint32_t)))
        count = AgreedCount('G', TimerChannel(slot, channel));
    }
    ByteWriter head;
    runfile::WriteTimerHead(head, 1, tick, count.value_or(0));
    const bool ok = StreamBlock(head, 'F', TimerChannel(slot, channel), count.value_or(0), sizeof(std::uint32_t),
                                count.has_value() && !outOfStep_);
    return ok && !skip;
  });
}

bool Cpu::SaveAnalogBlock(std::uint8_t slot, std::uint8_t channel) {
  return SaveBlock([&] {
    const bool skip = blockFellBehind_;
    std::uint16_t fullScale = 0;
    std::optional<std::uint16_t> count;
    if (!skip) {
      fullScale = ReadFullScale(slot, channel);
      if (!outOfStep_ && !KeptWhole(Block('f', AnalogChannel(slot, channel)), sizeof(std::uint16_t)))
        count = AgreedCount('g', AnalogChannel(slot, channel));
    }
    ByteWriter head;
    runfile::WriteAnalogHead(head, fullScale, 0.0, count.value_or(0));
    const bool ok = StreamBlock(head, 'f', AnalogChannel(slot, channel), count.value_or(0), sizeof(std::uint16_t),
                                count.has_value() && !outOfStep_);
    return ok && !skip;
  });
}

bool Cpu::SaveAnalogBurst(std::uint8_t slot, std::uint8_t channel) {
  if (blockFellBehind_) {
    ByteWriter head;
    runfile::WriteAnalogHead(head, 0, 0.0, 0);
    runFile_.Write(head.Buffer().data(), head.Size());
    return false;
  }
  return SaveBlock([&] {
    ByteWriter head;
    // Out of step, the full scale is the one the box gave before.
    const std::uint16_t fullScale = ReadFullScale(slot, channel);
    runfile::WriteAnalogHead(head, fullScale, 0.0, kBurstReadings);
    const std::size_t countAt = runFile_.Position() + head.Size() - 2;
    bool ok = runFile_.Write(head.Buffer().data(), head.Size());
    // Each reading is its own request, written as its reply arrives; one
    // that comes out of step ends the burst, to be asked again.
    std::uint16_t written = 0;
    std::uint8_t value[2];
    if (!outOfStep_)
      for (; written < kBurstReadings; ++written) {
        const std::uint32_t faults = faults_;
        if (!Request('A', AnalogChannel(slot, channel)) || !Receive(value, sizeof value) || faults_ != faults) break;
        ok &= runFile_.Write(value, sizeof value);
      }
    // A reading read from noise that ran ahead of its reply leaves the
    // reply to answer the request after it: each reading holds only once
    // the exchange after it came in step, the last once a ping did.
    if (written == kBurstReadings) {
      const std::uint32_t faults = faults_;
      if (Ping() && faults_ == faults) {
        lastBlockValues_ = written;
        return ok;
      }
    }
    if (written > 0) {
      --written;
      runFile_.Truncate(runFile_.Position() - sizeof value);
    }
    lastBlockValues_ = written;
    runFile_.Patch16(countAt, written);
    return false;
  });
}

// ---- fields ----

std::uint16_t Cpu::SerialNumber() const { return GetU16(&infoBlock[kSerialNumberOffset]); }

std::string Cpu::BuildDate() const {
  const char* text = reinterpret_cast<const char*>(&infoBlock[kBuildDateOffset]);
  return std::string(text, strnlen(text, kBuildDateSize));
}

std::uint16_t Cpu::FirmwareVersion() const { return GetU16(&infoBlock[kFirmwareOffset]); }

}  // namespace talmik7
