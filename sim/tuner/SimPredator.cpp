/*
 * Plays a tuner that takes command frames from the line, acknowledges them and then streams data
 * frames laid out by the slots it was given. OnReceived collects bytes in pending_, cuts out whole
 * frames and passes them to Handle, which changes the state and appends to the answer. OnIdle asks
 * StreamFrames for a period's frames once nextFrame_ has come, and NextDue tells the peer thread
 * when that is. State shared with test threads is under mutex_, which Handle and StreamFrames
 * expect to be held already; sending happens after it is released.
 */
#include "SimPredator.h"

#include <algorithm>

namespace talmik7::sim {

namespace {
constexpr std::uint8_t kStop = 0x44, kPrepare = 0x11, kQuerySize = 0x66, kStreamList = 0x22, kStreamSlot = 0x33;
constexpr std::uint8_t kSlotLast = 2;
constexpr std::uint8_t kWrongSpeedByte = 0xF0;
constexpr std::uint8_t kGarbage[] = {0x00, 0x55, 0xFE, 0x13};  // a false start byte among them
}  // namespace

SimPredator::SimPredator() { Start(); }

// Stops the peer thread while the members its callbacks use still exist.
SimPredator::~SimPredator() { Stop(); }

void SimPredator::SetPid(std::uint16_t pid, std::uint8_t byteSize, std::uint32_t raw) {
  std::lock_guard lock(mutex_);
  pids_[pid] = Pid{byteSize, raw};
}

void SimPredator::SetRaw(std::uint16_t pid, std::uint32_t raw) {
  std::lock_guard lock(mutex_);
  // A PID not set before is created with size 0, so the size query still answers 0 for it.
  pids_[pid].raw = raw;
}

void SimPredator::SetSilent(bool silent) {
  std::lock_guard lock(mutex_);
  silent_ = silent;
}

void SimPredator::SetWrongAck(std::uint8_t command, bool on) {
  std::lock_guard lock(mutex_);
  wrongAck_[command] = on;
}

void SimPredator::SetAnswerOnlyAt(std::uint32_t baud) {
  std::lock_guard lock(mutex_);
  onlyAt_ = baud;
}

void SimPredator::SetGarbage(bool on) {
  std::lock_guard lock(mutex_);
  garbage_ = on;
}

void SimPredator::SetSplitFrames(bool on) {
  std::lock_guard lock(mutex_);
  split_ = on;
}

void SimPredator::SetBadChecksums(bool on) {
  std::lock_guard lock(mutex_);
  badChecksums_ = on;
}

void SimPredator::StopStreaming() {
  std::lock_guard lock(mutex_);
  streaming_ = false;
}

// Returns a copy, so a test can look through it while the peer thread goes on recording.
std::vector<SimPredator::Command> SimPredator::Commands() const {
  std::lock_guard lock(mutex_);
  return commands_;
}

std::vector<SimPredator::Slot> SimPredator::Slots() const {
  std::lock_guard lock(mutex_);
  return slots_;
}

std::vector<std::uint16_t> SimPredator::StreamList() const {
  std::lock_guard lock(mutex_);
  return streamList_;
}

bool SimPredator::Streaming() const {
  std::lock_guard lock(mutex_);
  return streaming_;
}

std::size_t SimPredator::FramesSent() const {
  std::lock_guard lock(mutex_);
  return framesSent_;
}

// The sum starts from the length and leaves out the start byte: data 01 02 03 gives 55 03 01 02 03
// 09. The length is one byte, so data may hold at most 255 bytes.
std::vector<std::uint8_t> SimPredator::DataFrame(const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> frame{0x55, static_cast<std::uint8_t>(data.size())};
  std::uint8_t sum = frame[1];
  for (std::uint8_t b : data) {
    frame.push_back(b);
    sum = static_cast<std::uint8_t>(sum + b);
  }
  frame.push_back(sum);
  return frame;
}

void SimPredator::OnReceived(const std::uint8_t* bytes, std::size_t count, TimePoint now) {
  std::vector<std::uint8_t> answer;
  {
    std::lock_guard lock(mutex_);
    // A frame may arrive in pieces, so an incomplete one stays here until the next chunk. A frame
    // with two payload bytes is whole at five.
    pending_.insert(pending_.end(), bytes, bytes + count);
    // Whole command frames: command, length, payload, checksum.
    while (pending_.size() >= 3 && pending_.size() >= std::size_t{pending_[1]} + 3u) {
      const std::size_t n = pending_[1];
      Command command{pending_[0], std::vector<std::uint8_t>(pending_.begin() + 2, pending_.begin() + 2 + n)};
      std::uint8_t sum = static_cast<std::uint8_t>(n);
      for (std::uint8_t b : command.payload) sum = static_cast<std::uint8_t>(sum + b);
      // The checksum covers the length and the payload but not the command byte: payload 01 0C
      // gives 02 + 01 + 0C = 0F.
      const bool good = sum == pending_[2 + n];
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n + 3));
      if (!good) {
        pending_.clear();  // out of step: what follows is dropped as the tuner does
        break;
      }
      // The frame has already been taken out of pending_, so a silent device drops it without
      // recording it or acting on it. The wrong-speed case below likewise leaves no trace in
      // Commands().
      if (silent_) continue;
      if (onlyAt_ != 0 && LineFormat().baud != onlyAt_) {
        answer.push_back(kWrongSpeedByte);  // what a line at the wrong speed makes of the answer
        continue;
      }
      commands_.push_back(command);
      Handle(command, answer);
    }
  }
  // The answers to all commands in this chunk go out in one write, in the order the commands came.
  if (!answer.empty()) SendBytes(answer);
  OnIdle(now);
}

// Appends the acknowledgement first, then any result. A wrong acknowledgement does not stop the
// command from being carried out.
void SimPredator::Handle(const Command& command, std::vector<std::uint8_t>& answer) {
  const auto wrong = wrongAck_.find(command.code);
  const bool badAck = wrong != wrongAck_.end() && wrong->second;
  // The right answer to 0x66 is 0x99; with the fault set, 0x66 itself comes back.
  answer.push_back(static_cast<std::uint8_t>(badAck ? command.code : ~command.code));
  const auto pidAt = [&](std::size_t i) {
    // High byte first: 01 0C is PID 0x010C. Callers check that both bytes are there.
    return static_cast<std::uint16_t>(command.payload[i] << 8 | command.payload[i + 1]);
  };
  switch (command.code) {
    case kStop:
      streaming_ = false;
      break;
    case kPrepare:
      break;
    case kQuerySize: {
      if (command.payload.size() < 2) break;
      const auto found = pids_.find(pidAt(0));
      answer.push_back(found == pids_.end() ? 0 : found->second.size);
      break;
    }
    case kStreamList:
      streamList_.clear();
      // The slots describe the old list, so they go with it; otherwise the new ones would be added
      // to the old layout.
      slots_.clear();
      // Pairs start after the first payload byte, and a last byte without a partner is left out.
      for (std::size_t i = 1; i + 1 < command.payload.size(); i += 2) streamList_.push_back(pidAt(i));
      break;
    case kStreamSlot:
      if (command.payload.size() < 5) break;
      // The third payload byte packs the size in bits 0 to 2 and the offset plus one in bits 3 to
      // 5: 0x1A is 3 and 2, so offset 2, size 2.
      slots_.push_back(Slot{command.payload[1], static_cast<std::uint8_t>(((command.payload[2] >> 3) & 0x07) - 1),
                            static_cast<std::uint8_t>(command.payload[2] & 0x07), pidAt(3)});
      if (command.payload[0] == kSlotLast) {
        streaming_ = true;
        nextFrame_ = std::chrono::steady_clock::now();
      }
      break;
    default:
      break;
  }
}

// Builds one frame for each frame number in use, in ascending order as the map keeps them. The
// first data byte is the frame number, so offsets count from the byte after it. A two-byte value
// 0x1234 at offset 2 puts 0x12 in d[3] and 0x34 in d[4].
std::vector<std::vector<std::uint8_t>> SimPredator::StreamFrames() {
  std::map<std::uint8_t, std::vector<std::uint8_t>> data;
  for (const Slot& s : slots_) {
    std::vector<std::uint8_t>& d = data[s.frame];
    if (d.empty()) d.push_back(s.frame);
    // Slots may come in any order, so the data grows when needed and never shrinks; bytes no slot
    // covers stay zero.
    if (d.size() < 1u + s.offset + s.size) d.resize(1u + s.offset + s.size);
    const auto found = pids_.find(s.pid);
    const std::uint32_t raw = found == pids_.end() ? 0 : found->second.raw;
    for (std::uint8_t i = 0; i < s.size; ++i)
      d[1u + s.offset + i] = static_cast<std::uint8_t>(raw >> (8 * (s.size - 1 - i)));
  }
  std::vector<std::vector<std::uint8_t>> frames;
  for (const auto& [frame, d] : data) {
    std::vector<std::uint8_t> f = DataFrame(d);
    // Goes by the running count of frames built, so the second, fourth and so on since the start
    // are damaged when the fault is on throughout.
    if (badChecksums_ && framesSent_ % 2 == 1) f.back() = static_cast<std::uint8_t>(f.back() + 1);
    ++framesSent_;
    frames.push_back(std::move(f));
  }
  return frames;
}

SerialPeer::TimePoint SimPredator::NextDue() const {
  std::lock_guard lock(mutex_);
  // The maximum time means there is no frame to wake up for.
  return streaming_ && !silent_ ? nextFrame_ : TimePoint::max();
}

void SimPredator::OnIdle(TimePoint now) {
  std::vector<std::vector<std::uint8_t>> writes;
  {
    std::lock_guard lock(mutex_);
    if (!streaming_ || silent_ || now < nextFrame_) return;
    nextFrame_ += std::chrono::milliseconds(kStreamPeriodMs);
    // After a delay longer than a period the schedule restarts from now, rather than sending the
    // missed frames in a burst.
    if (nextFrame_ < now) nextFrame_ = now + std::chrono::milliseconds(kStreamPeriodMs);
    for (std::vector<std::uint8_t>& f : StreamFrames()) {
      if (garbage_) writes.emplace_back(std::begin(kGarbage), std::end(kGarbage));
      if (split_ && f.size() > 2) {
        // A frame of five bytes is cut into two and three.
        const auto half = f.begin() + static_cast<std::ptrdiff_t>(f.size() / 2);
        writes.emplace_back(f.begin(), half);
        writes.emplace_back(half, f.end());
      } else {
        writes.push_back(std::move(f));
      }
    }
  }
  for (const auto& w : writes) {
    // A failed send gives up the rest of this period's writes; the next period starts afresh.
    if (!SendBytes(w)) return;
    // The pause makes it likely that the program reads the two halves separately.
    if (split_) SleepMs(2);
  }
}

}  // namespace talmik7::sim
