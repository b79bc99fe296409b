// Proving a block of the save: the ping right after it answered exactly in
// step, or else what the block holds (the periods read live during the
// pull, the values a box that keeps its blocks gave before), with the
// bytes put back in step where the block's tail came ahead of the ping's
// answer.
#include <algorithm>
#include <chrono>
#include <cstring>

#include "ByteIO.h"
#include "dyno/Cpu.h"

namespace talmik7 {

void Cpu::KeepLiveReadings() {
  if (!outOfStep_)
    for (const auto& [box, reading] : pendingLive_) livePeriods_[box].push_back(reading);
  pendingLive_.clear();
}

bool Cpu::PingAfterBlock(std::vector<std::uint8_t>& tail, bool& answered) {
  tail.clear();
  answered = false;
  if (linkLost_) return false;
  const std::uint32_t faults = faults_;
  // Bytes already waiting came after the block's announced length: its
  // own tail (noise ran ahead of it), or noise behind it.
  std::uint8_t waiting[64];
  for (std::size_t n; (n = link.ReceiveAvailable(waiting, sizeof waiting)) > 0;)
    tail.insert(tail.end(), waiting, waiting + n);
  lastRequest_ = std::chrono::steady_clock::now();
  if (!link.SendByte('P')) {
    replyMissed_ = true;
    LinkFailed();
    return false;
  }
  // Everything up to the ping's answer: its '.' counts as the answer only
  // with the line quiet after it (a byte of the block may be a '.').
  const auto firstBy = patient_ ? ReplyBound() : std::chrono::steady_clock::time_point{};
  for (bool first = true;; first = false) {
    std::uint8_t b = 0;
    const bool got = first ? link.Receive(&b, 1, firstBy) : link.Receive(&b, 1);
    if (!got) break;
    lastReply_ = std::chrono::steady_clock::now();
    if (b == kAlive && port.BytesWaiting() == 0 && link.StaysQuiet(replyTail_)) {
      answered = true;
      break;
    }
    tail.push_back(b);
    if (tail.size() > kMostTailBytes) break;
  }
  const bool exact = answered && tail.empty() && faults_ == faults;
  if (answered) Answered();
  if (!exact) {
    if (!answered) replyMissed_ = true;
    Fault();
  }
  if (!answered) tail.clear();
  return exact;
}

std::optional<std::vector<std::uint8_t>> Cpu::PutBackInStep(
    const std::vector<std::uint8_t>& came, const std::vector<std::uint8_t>& tail, std::size_t length,
    const std::function<bool(const std::vector<std::uint8_t>&)>& proves) {
  // The block's bytes are `length` in a row of what came and the bytes
  // ahead of the ping's answer: as they came, or shifted by as many bytes
  // of noise as ran ahead of them. One reading alone may be proven.
  std::vector<std::uint8_t> all(came);
  all.insert(all.end(), tail.begin(), tail.end());
  std::optional<std::vector<std::uint8_t>> found;
  for (std::size_t shift = 0; shift + length <= all.size(); ++shift) {
    std::vector<std::uint8_t> candidate(all.begin() + static_cast<std::ptrdiff_t>(shift),
                                        all.begin() + static_cast<std::ptrdiff_t>(shift + length));
    if (!proves(candidate)) continue;
    if (found && *found != candidate) return std::nullopt;
    found = std::move(candidate);
  }
  return found;
}

Cpu::Live Cpu::AgreesWithLive(std::uint8_t boxChannel, const std::vector<std::uint8_t>& bytes) const {
  const std::vector<LiveReading>& live = livePeriods_[boxChannel];
  const double tick = tickSteps_[boxChannel] * kTickStepSeconds;
  constexpr std::size_t kSize = sizeof(std::uint32_t);
  const std::size_t values = bytes.size() / kSize;
  if (live.size() < kFewestLiveReadings || tick <= 0.0 || values < 2) return Live::Unknown;
  // The block's pulses after the begin: the first value is the time to the
  // first pulse, each value after it the period that ends at a pulse (the
  // second the one ending at the first).
  std::vector<double> at(values, 0.0);
  at[1] = GetU32(&bytes[0]) * tick;
  for (std::size_t i = 2; i < values; ++i) at[i] = at[i - 1] + GetU32(&bytes[i * kSize]) * tick;
  std::size_t compared = 0, agreeing = 0;
  for (const LiveReading& r : live) {
    // The period the box had last measured when the live update read it
    // (before the block's first pulse, the one that pulse ends: a period
    // changes little from one to the next).
    const auto after = std::upper_bound(at.begin() + 1, at.end(), r.at);
    const std::size_t pulse = std::max<std::size_t>(static_cast<std::size_t>(after - at.begin()) - 1, 1);
    const double period = GetU32(&bytes[pulse * kSize]);
    ++compared;
    const double ratio = period > r.ticks ? period / r.ticks : r.ticks / std::max(period, 1.0);
    if (ratio <= kLiveAgreement) ++agreeing;
  }
  if (compared < kFewestLiveReadings) return Live::Unknown;
  return agreeing * 4 >= compared * 3 ? Live::Agrees : Live::Differs;
}

Cpu::Live Cpu::LiveWithinBlock(std::uint8_t boxChannel, const std::vector<std::uint8_t>& bytes) const {
  const std::vector<LiveReading>& live = livePeriods_[boxChannel];
  constexpr std::size_t kSize = sizeof(std::uint32_t);
  const std::size_t values = bytes.size() / kSize;
  if (live.size() < kFewestLiveReadingsToRefuse || values < 2) return Live::Unknown;
  // The periods after the first (the time to the first pulse).
  double low = GetU32(&bytes[kSize]), high = low;
  for (std::size_t i = 2; i < values; ++i) {
    const double period = GetU32(&bytes[i * kSize]);
    low = std::min(low, period);
    high = std::max(high, period);
  }
  low /= kLiveAgreement;
  high *= kLiveAgreement;
  const auto within =
      std::count_if(live.begin(), live.end(), [&](const LiveReading& r) { return r.ticks >= low && r.ticks <= high; });
  return static_cast<std::size_t>(within) * 4 >= live.size() * 3 ? Live::Agrees : Live::Differs;
}

bool Cpu::ShortBlockStands(char letter, std::uint8_t boxChannel, const std::vector<std::uint8_t>& came,
                           bool boxAnswered) const {
  const std::vector<LiveReading>& live = livePeriods_[boxChannel];
  const std::size_t size = letter == 'F' ? sizeof(std::uint32_t) : sizeof(std::uint16_t);
  if (letter != 'F' || live.size() < kFewestLiveReadings) return !boxAnswered || came.size() % size == 0;
  const auto [least, most] = std::minmax_element(
      live.begin(), live.end(), [](const LiveReading& a, const LiveReading& b) { return a.ticks < b.ticks; });
  const double low = least->ticks / kLiveRangeFactor, high = most->ticks * kLiveRangeFactor;
  for (std::size_t i = 1; i < came.size() / size; ++i) {
    const double period = GetU32(&came[i * size]);
    if (period < low || period > high) return false;
  }
  return true;
}

}  // namespace talmik7
