/*
 * Turns test calls into bytes on the line: test threads queue text or switch the stream on under
 * mutex_, and the peer thread's tick, OnIdle, does the sending. A tick first empties the queue and
 * then sends at most one streamed reading, so queued characters never land inside a streamed
 * reading. The mutex is released around each send, and the counters and the queue are updated once
 * it is held again.
 */
#include "SimTorqueConverter.h"

#include <chrono>
#include <cstdio>

namespace talmik7::sim {

namespace {

std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace

SimTorqueConverter::SimTorqueConverter() { Start(); }

// The peer thread's callbacks use mutex_ and queue_, so it has to be stopped here, before those
// members are destroyed.
SimTorqueConverter::~SimTorqueConverter() { Stop(); }

// Pads with leading zeros because, with no separators, four digits are what marks a reading: 418
// gives "01A2".
std::string SimTorqueConverter::Reading(std::uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value));
  return text;
}

void SimTorqueConverter::SetTorque(std::uint16_t counts) {
  std::lock_guard lock(mutex_);
  torque_ = counts;
}

void SimTorqueConverter::StartStreaming(int periodMs) {
  std::lock_guard lock(mutex_);
  streaming_ = true;
  periodMs_ = periodMs > 0 ? periodMs : kReadingPeriodMs;
  nextReading_ = std::chrono::steady_clock::now();
}

void SimTorqueConverter::StopStreaming() {
  std::lock_guard lock(mutex_);
  streaming_ = false;
}

void SimTorqueConverter::SendReadings(const std::vector<std::uint16_t>& values) {
  std::string chars;
  for (std::uint16_t v : values) chars += Reading(v);
  std::lock_guard lock(mutex_);
  queue_.push_back(Chunk{std::move(chars), values.size()});
}

void SimTorqueConverter::SendRaw(const std::string& chars) {
  std::lock_guard lock(mutex_);
  // Counts as no readings, even when the characters happen to form whole ones.
  queue_.push_back(Chunk{chars, 0});
}

bool SimTorqueConverter::WaitSent(int timeoutMs) {
  std::unique_lock lock(mutex_);
  return sent_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return queue_.empty(); });
}

std::size_t SimTorqueConverter::ReadingsSent() const {
  std::lock_guard lock(mutex_);
  return readingsSent_;
}

// Runs the tick so that steady input, during which the idle call does not come, cannot hold back
// the queue or the stream.
void SimTorqueConverter::OnReceived(const std::uint8_t*, std::size_t, TimePoint now) { OnIdle(now); }

void SimTorqueConverter::OnIdle(TimePoint now) {
  std::unique_lock lock(mutex_);
  // Queued characters first, in order; the lock is not held while sending
  // so tests can queue more meanwhile.
  while (!queue_.empty()) {
    const Chunk chunk = queue_.front();
    lock.unlock();
    const bool ok = SendBytes(Bytes(chunk.chars));
    lock.lock();
    // Removed after the send, not before, so WaitSent cannot see an empty queue while the
    // characters are still going out. Other threads just append, so the front is still this chunk.
    queue_.pop_front();
    if (ok) readingsSent_ += chunk.readings;
  }
  sent_.notify_all();
  if (streaming_ && now >= nextReading_) {
    const std::string reading = Reading(torque_);
    nextReading_ += std::chrono::milliseconds(periodMs_);
    // Keeps to the fixed grid unless a whole period was missed. With 28 ms and a reading due at
    // 1000, a tick at 1010 sets 1028, while one at 1100 sets 1128 and sends no burst to catch up.
    if (nextReading_ < now) nextReading_ = now + std::chrono::milliseconds(periodMs_);
    lock.unlock();
    const bool ok = SendBytes(Bytes(reading));
    lock.lock();
    if (ok) ++readingsSent_;
  }
}

}  // namespace talmik7::sim
