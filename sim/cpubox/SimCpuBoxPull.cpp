// The simulated box's part in many faults placed in one pull: a buffer
// rewritten between two asks of its count, and what the box told cleanly.
#include <algorithm>
#include <chrono>
#include <utility>

#include "SimCpuBox.h"

namespace talmik7::sim {

void SimCpuBox::RewriteBufferBeforeCount(std::uint8_t channel, std::size_t fromRequest,
                                         std::vector<std::uint32_t> periods) {
  std::lock_guard g(lock_);
  countRewrites_[channel] = {fromRequest, std::move(periods)};
}

std::optional<std::size_t> SimCpuBox::BufferRewrittenAt(std::uint8_t channel) const {
  std::lock_guard g(lock_);
  const auto it = rewrittenAt_.find(channel);
  return it == rewrittenAt_.end() ? std::nullopt : std::optional<std::size_t>(it->second);
}

bool SimCpuBox::CountToldCleanly(std::uint8_t channel) const {
  std::lock_guard g(lock_);
  return countsToldCleanly_.count(channel) > 0;
}

void SimCpuBox::FaultReplyTo(std::size_t request, ReplyFault fault) {
  std::lock_guard g(lock_);
  replyFaults_[request] = fault;
}

std::vector<std::pair<char, std::uint8_t>> SimCpuBox::CorruptedReplies() const {
  std::lock_guard g(lock_);
  return corrupted_;
}

void SimCpuBox::DeadFrom(std::size_t request, int ms, int noiseMs) {
  std::lock_guard g(lock_);
  deadFrom_[request] = {ms, noiseMs};
}

int SimCpuBox::ApplyReplyFault(std::size_t seen, char letter, std::uint8_t channel, std::vector<std::uint8_t>& reply,
                               std::size_t& pauseAt) {
  const auto it = replyFaults_.find(seen);
  if (it == replyFaults_.end()) return 0;
  const ReplyFault f = it->second;
  replyFaults_.erase(it);
  if (reply.empty()) return 0;
  const std::size_t at = f.byte % reply.size();
  if (f.flip != 0) {
    reply[at] ^= f.flip;
    corrupted_.emplace_back(letter, channel);
  }
  if (f.drop) reply.erase(reply.begin() + static_cast<std::ptrdiff_t>(at));
  if (f.cut) reply.resize(at);
  if (f.pauseMs <= 0 || reply.empty()) return 0;
  pauseAt = reply.size() > 1 ? std::max<std::size_t>(at, 1) % reply.size() : 0;
  return f.pauseMs;
}

bool SimCpuBox::ExchangeFaulted(std::size_t request, char letter, std::uint8_t channel) const {
  if (strayBytes_.count(request) || noiseAhead_.count(request) || lateReplies_.count(request)) return true;
  if (replyFaults_.count(request) || std::chrono::steady_clock::now() < silentUntil_) return true;
  if (delayMs_ > 0 || short_ || garbage_ || holdingPing_ || delayOnce_.count(letter)) return true;
  if (const auto aside = delayAside_.find(letter);
      aside != delayAside_.end() && (aside->second.channel < 0 || aside->second.channel == channel))
    return true;
  return std::chrono::steady_clock::now() - lateSentAt_ < std::chrono::milliseconds(kQueuedBehindLateMs);
}

void SimCpuBox::BeforeAnswer(std::size_t seen, char letter, std::uint8_t channel, bool clean) {
  if (letter == 'B') {
    countsToldCleanly_.clear();
    countToProve_.reset();
    return;
  }
  const auto due = countRewrites_.find(channel);
  // The pull's count was told cleanly before, or the last reply was a clean
  // count of the channel, which this clean one proves.
  const bool heard = countsToldCleanly_.count(channel) > 0 || countToProve_ == channel;
  if (letter != 'G' || due == countRewrites_.end() || seen < due->second.from || !clean || !heard) return;
  // The exchanges that would prove the new count meet no fault either.
  for (std::size_t next = seen + 1; next <= seen + 2; ++next)
    if (ExchangeFaulted(next, '\0', channel)) return;
  timerBuffer_[channel].assign(due->second.periods.begin(), due->second.periods.end());
  lastTimerCount_.erase(channel);
  rewrittenAt_[channel] = seen;
  countRewrites_.erase(due);
}

void SimCpuBox::AfterAnswer(char letter, std::uint8_t channel, bool replies, bool clean) {
  if (!replies) return;
  // A count reply is told cleanly once the reply after it is clean too.
  if (const std::optional<std::uint8_t> told = std::exchange(countToProve_, std::nullopt); told && clean)
    countsToldCleanly_.insert(*told);
  if (letter == 'G' && clean) countToProve_ = channel;
}

}  // namespace talmik7::sim
