// The faults the simulated box can be told to make: silence, late and lost
// replies, noise, garbled counts, a cut or paused block, a flipped bit, a
// buffer rewritten (the seeded schedule of many faults places them by
// request: SimCpuBoxPull.cpp).
#include <utility>

#include "SimCpuBox.h"

namespace talmik7::sim {

namespace {

// Where `values` values and `bytes` bytes more end inside an "f" or "F" block.
std::size_t BlockOffset(char letter, std::size_t values, std::size_t bytes) {
  // Four bytes a value for "F" and two for any other letter: ('F', 3, 1) gives 13, ('f', 3, 1)
  // gives 7.
  return values * (letter == 'F' ? 4u : 2u) + bytes;
}

}  // namespace

void SimCpuBox::SetSilent(bool silent) {
  std::lock_guard g(lock_);
  silent_ = silent;
}

bool SimCpuBox::Silent() const {
  std::lock_guard g(lock_);
  return silent_;
}

void SimCpuBox::SetReplyDelay(int ms) {
  std::lock_guard g(lock_);
  delayMs_ = ms;
}

void SimCpuBox::SetShortReplies(bool on) {
  std::lock_guard g(lock_);
  short_ = on;
}

void SimCpuBox::SetGarbage(bool on) {
  std::lock_guard g(lock_);
  garbage_ = on;
}

// Replaces what is left of an earlier count and does not add to it.
void SimCpuBox::IgnorePings(int count) {
  std::lock_guard g(lock_);
  pingsToIgnore_ = count;
}

void SimCpuBox::SetUnanswered(char letter, bool on) {
  std::lock_guard g(lock_);
  if (on)
    unanswered_.insert(letter);
  else
    unanswered_.erase(letter);
}

// Acts at once on the caller's thread, where the setters around it only leave a state for later
// answers, and takes no lock_ of its own.
void SimCpuBox::SendUnasked(const std::vector<std::uint8_t>& bytes) {
  // The peer thread may be answering at the same moment; the bytes of the
  // two writes can interleave, as they would on a noisy line.
  SendBytes(bytes, Sent::Noise);
}

// Holds one delay per letter, so a second call before the first is used replaces it. While the
// entry stands, ExchangeFaulted counts any exchange of that letter as faulted.
void SimCpuBox::DelayReplyOnce(char letter, int ms) {
  std::lock_guard g(lock_);
  delayOnce_[letter] = ms;
}

// There is a single slot for this fault: a second call replaces the first even when it names
// another letter.
void SimCpuBox::SilenceFor(char letter, int ms, int channel) {
  std::lock_guard g(lock_);
  silenceLetter_ = letter;
  silenceChannel_ = channel;
  silenceMs_ = ms;
}

void SimCpuBox::DeafFor(char letter, int requests, int channel) {
  std::lock_guard g(lock_);
  deafLetter_ = letter;
  deafChannel_ = channel;
  deafFor_ = requests;
}

void SimCpuBox::HearAgain() {
  std::lock_guard g(lock_);
  // Letter and remaining count are both cleared; deafFor_ and deafChannel_ keep their values until
  // the next DeafFor overwrites them.
  deafLetter_ = 0;
  deafLeft_ = 0;
}

// A negative channel means every channel, which is how ExchangeFaulted matches the entry;
// otherwise only the named one is held up.
void SimCpuBox::DelayReplyAside(char letter, int ms, int channel) {
  std::lock_guard g(lock_);
  delayAside_[letter] = {ms, channel};
}

void SimCpuBox::GarbleCount(char letter, std::uint8_t channel, std::uint16_t shown) {
  std::lock_guard g(lock_);
  garbledCounts_[{letter, channel}] = shown;
}

// The three maps share one key and are filled under one lock, so the peer thread cannot see the
// false count without its limits.
void SimCpuBox::GarbleCountTimes(char letter, std::uint8_t channel, std::uint16_t shown, int times, int after) {
  std::lock_guard g(lock_);
  garbledCounts_[{letter, channel}] = shown;
  garbledTimes_[{letter, channel}] = times;
  garbledAfter_[{letter, channel}] = after;
}

// Keyed by request number, the same numbering ExchangeFaulted looks ahead in when it decides
// whether a buffer may be rewritten.
void SimCpuBox::DelayReplyTo(std::size_t request, int ms) {
  std::lock_guard g(lock_);
  lateReplies_[request] = ms;
}

void SimCpuBox::StrayByteBefore(std::size_t request, std::uint8_t noise) {
  std::lock_guard g(lock_);
  strayBytes_[request] = noise;
}

void SimCpuBox::NoiseAheadOf(std::size_t request, std::vector<std::uint8_t> noise) {
  std::lock_guard g(lock_);
  noiseAhead_[request] = std::move(noise);
}

void SimCpuBox::NoiseAheadOfNext(char letter, std::vector<std::uint8_t> noise, int lateMs, std::size_t fromRequest,
                                 int channel) {
  std::lock_guard g(lock_);
  // Appended to a list, not stored under a key, so several noises can wait for the same letter,
  // each with its own starting request and channel.
  noiseAheadOfLetter_.push_back({letter, std::move(noise), lateMs, fromRequest, channel});
}

void SimCpuBox::RewriteTimerBufferAt(std::size_t request, std::uint8_t channel, std::vector<std::uint32_t> periods) {
  std::lock_guard g(lock_);
  rewrites_[request] = {channel, std::move(periods)};
}

void SimCpuBox::GoSilentAt(char letter, std::uint8_t channel) {
  std::lock_guard g(lock_);
  silentAt_ = letter;
  silentChannel_ = channel;
}

void SimCpuBox::HangUpInBlock(char letter, std::uint8_t channel, std::size_t values, std::size_t bytes) {
  std::lock_guard g(lock_);
  hangUpLetter_ = letter;
  hangUpChannel_ = channel;
  // The place is turned into a byte offset here, so whatever uses it needs no knowledge of how
  // wide a value of that letter is.
  hangUpBytes_ = BlockOffset(letter, values, bytes);
}

void SimCpuBox::PauseInBlock(char letter, std::uint8_t channel, std::size_t values, std::size_t bytes, int ms) {
  std::lock_guard g(lock_);
  pause_ = {letter, channel, BlockOffset(letter, values, bytes), ms};
}

void SimCpuBox::FlipBitOnce(char letter, std::size_t byte, int bit, int channel) {
  std::lock_guard g(lock_);
  flip_ = {letter, channel, byte, bit};
}

void SimCpuBox::NoiseEvery(int ms, std::uint8_t noise) {
  std::lock_guard g(lock_);
  noiseEveryMs_ = ms;
  noiseByte_ = noise;
  // The first noise is due one whole interval from now, not at once. Setting it under the same
  // lock keeps a new interval from being paired with an old due time.
  nextNoise_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
}

void SimCpuBox::LoseReply(char letter, std::uint8_t channel) {
  std::lock_guard g(lock_);
  // One channel is kept per letter: a second call for the same letter moves the loss to the new
  // channel.
  lostReplies_[letter] = channel;
}

void SimCpuBox::SetBlockRate(int bytesPerSecond) {
  std::lock_guard g(lock_);
  blockRate_ = bytesPerSecond;
}

}  // namespace talmik7::sim
