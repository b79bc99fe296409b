#include "framework/PolledSource.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <system_error>

#include "Clock.h"

namespace talmik7 {

namespace {

// Wrap-safe order of two ticks of the 32-bit millisecond counter.
bool After(std::uint32_t tick, std::uint32_t reference) { return static_cast<std::int32_t>(tick - reference) > 0; }

constexpr float kNoSample = std::numeric_limits<float>::infinity();
// Samples waiting to be taken as live values: minutes of the fastest source.
constexpr std::size_t kQueueLimit = 1u << 16;

}  // namespace

PolledSource::PolledSource(Timing timing) : timing_(timing) {}

PolledSource::~PolledSource() {
  // A source stops its thread in its own destructor; this one only joins
  // a thread that is already ending.
  StopPolling();
}

std::uint32_t PolledSource::Now() const { return platform::GetTickCount(); }

bool PolledSource::StartPolling() {
  std::lock_guard guard(threadLock_);
  if (polling_.load()) return true;
  if (thread_.joinable()) thread_.join();  // a thread that ended by itself
  {
    std::lock_guard lock(mutex_);
    lost_ = false;
  }
  stop_.store(false);
  polling_.store(true);
  try {
    thread_ = std::thread([this] { Loop(); });
  } catch (const std::system_error&) {
    polling_.store(false);
    return false;
  }
  return true;
}

void PolledSource::StopPolling() {
  std::lock_guard guard(threadLock_);
  stop_.store(true);
  // The thread looks at the flag after every poll and pause: a device
  // exchange is never cut in half, so the wait is for the poll in progress.
  if (thread_.joinable()) thread_.join();
  polling_.store(false);
}

bool PolledSource::LinkLost() const {
  std::lock_guard lock(mutex_);
  return lost_;
}

void PolledSource::Loop() {
  int failures = 0;
  std::uint32_t firstFailure = 0;
  std::vector<SourceSample> batch;
  bool ended = false;  // by the budget or the link, not by a stop
  bool lost = false;   // taken as lost, polled on to be taken back (with a rejoin pause)
  while (!stop_.load()) {
    if (!LinkAlive()) {
      ended = true;
      if (failures == 0) firstFailure = Now();
      break;
    }
    const std::uint32_t tick = Now();
    {
      std::lock_guard lock(mutex_);
      pollInFlight_ = true;
      pollTick_ = tick;
    }
    batch.clear();
    PollResult result = PollResult::Failed;
    try {
      result = PollOnce(tick, batch);
    } catch (const std::exception&) {
      result = PollResult::Failed;  // a fault in one poll counts against the budget
    }
    {
      std::lock_guard lock(mutex_);
      // Nobody took the live values for a long while: only the newest matter.
      if (queue_.size() + batch.size() > kQueueLimit) queue_.erase(queue_.begin(), queue_.begin() + queue_.size() / 2);
      for (const SourceSample& s : batch) {
        queue_.push_back(s);
        if (InWindow(s.tick)) recorded_.push_back(s);
      }
      pollInFlight_ = false;
    }
    polls_.fetch_add(1);
    delivered_.notify_all();
    if (result == PollResult::Good) {
      if (lost) {
        std::lock_guard lock(mutex_);
        lost_ = false;  // answers again: taken back
        lost = false;
      }
      failures = 0;
    } else if (result == PollResult::Failed && failures++ == 0) {
      firstFailure = tick;
    }
    const bool spent = failures >= timing_.failureBudget ||
                       (failures > 0 && timing_.lostAfterMs > 0 && Now() - firstFailure >= timing_.lostAfterMs);
    if (spent && !lost) {
      if (timing_.rejoinPauseMs == 0) {
        ended = true;
        break;
      }
      std::lock_guard lock(mutex_);
      MarkLost(firstFailure);
      lost = true;
    }
    if (lost) {
      if (!stop_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(timing_.rejoinPauseMs));
      continue;
    }
    if (timing_.pauseMs > 0 && !stop_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(timing_.pauseMs));
  }
  if (ended) {
    std::lock_guard lock(mutex_);
    MarkLost(firstFailure);
  }
  polling_.store(false);
  delivered_.notify_all();
}

void PolledSource::MarkLost(std::uint32_t firstFailure) {
  lost_ = true;
  lostTick_ = firstFailure;
  // From the loss on, every channel of the recording reads no value until
  // the link delivers again.
  if (InWindow(lostTick_)) {
    std::set<std::uint32_t> seen;
    for (const SourceSample& s : recorded_) seen.insert(s.channel);
    for (std::uint32_t channel : seen) recorded_.push_back(SourceSample{channel, lostTick_, kNoSample});
  }
}

bool PolledSource::InWindow(std::uint32_t tick) const {
  // Strictly inside: a sample at the start or end tick belongs to neither side.
  return (recording_ || recordingEnded_) && After(tick, startTick_) && (recording_ || After(endTick_, tick));
}

bool PolledSource::WindowPollRunning() const {
  return pollInFlight_ && !recording_ && recordingEnded_ && After(pollTick_, startTick_) && After(endTick_, pollTick_);
}

void PolledSource::BeginRecording() {
  std::lock_guard lock(mutex_);
  recorded_.clear();
  startTick_ = Now();
  recording_ = true;
  recordingEnded_ = false;
}

void PolledSource::EndRecording() {
  std::lock_guard lock(mutex_);
  if (!recording_) return;
  endTick_ = Now();
  recording_ = false;
  recordingEnded_ = true;
  // The link is gone: its channels read no value to the end of the recording.
  if (!polling_.load()) {
    std::set<std::uint32_t> seen;
    for (const SourceSample& s : recorded_) seen.insert(s.channel);
    const std::uint32_t last = endTick_ - 1;  // strictly inside the window
    for (std::uint32_t channel : seen) recorded_.push_back(SourceSample{channel, last, kNoSample});
  }
}

bool PolledSource::IsRecording() const {
  std::lock_guard lock(mutex_);
  return recording_;
}

bool PolledSource::HasRecording() const {
  std::lock_guard lock(mutex_);
  return recordingEnded_;
}

void PolledSource::ClearRecorded() {
  std::lock_guard lock(mutex_);
  recorded_.clear();
  recordingEnded_ = false;
}

void PolledSource::ClearQueue() {
  std::lock_guard lock(mutex_);
  queue_.clear();
}

std::vector<SourceSample> PolledSource::TakeSamples() {
  std::vector<SourceSample> out;
  std::lock_guard lock(mutex_);
  out.swap(queue_);
  return out;
}

std::vector<TimedSample> PolledSource::RecordedSamples(std::uint32_t channel) {
  std::unique_lock lock(mutex_);
  if (!recording_ && !recordingEnded_) return {};
  if (!recording_)
    delivered_.wait_for(lock, std::chrono::milliseconds(timing_.windowPollWaitMs),
                        [this] { return !WindowPollRunning(); });
  std::vector<TimedSample> out;
  for (const SourceSample& s : recorded_)
    if (s.channel == channel && InWindow(s.tick)) out.push_back(TimedSample{s.tick - startTick_, s.value});
  // Samples delivered out of order (a loss marker after a late poll) in time order.
  std::stable_sort(out.begin(), out.end(), [](const TimedSample& a, const TimedSample& b) { return a.ms < b.ms; });
  return out;
}

}  // namespace talmik7
