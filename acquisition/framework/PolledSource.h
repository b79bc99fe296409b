// The one polling engine of the add-on sources (wideband, motorcycle module,
// tuning modules, handheld tuner, OBD-II). A source says how to make one
// poll; this base owns the thread that repeats it, the stop, the budget of
// failed polls in a row, and the time-stamped samples: the queue the live
// values are taken from and the samples of the recording, all under one
// mutex.
//
// A poll that began strictly inside the recording belongs to it, whenever
// it delivers. The samples of a recording survive the link: when the thread
// ends by itself (the device unplugged, gone quiet, or failing every poll)
// inside a recording, the recording keeps what came before and its channels
// read no value from the loss to the recording's end.
//
// Threads: the polling thread runs PollOnce and delivers; the owner's thread
// starts, stops, records and takes samples. PollOnce never runs under the base's
// mutex, so a source may take its own device lock in it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/SampleResampling.h"

namespace talmik7 {

struct SourceSample {
  std::uint32_t channel = 0;                             // the source's own channel key
  std::uint32_t tick = 0;                                // when the poll began (ms on the platform clock)
  float value = std::numeric_limits<float>::infinity();  // +infinity: no value
};

class PolledSource {
 public:
  struct Timing {
    // Polls failed in a row that end the thread: the link is taken as lost.
    int failureBudget = 6;
    // The pause after each poll (0: the poll's own waits pace the thread).
    std::uint32_t pauseMs = 0;
    // The longest the samples of a finished recording wait for the poll
    // that began inside it: a good poll takes tens of milliseconds, a few
    // hundred on a loaded machine; one still going after this waits on a
    // device that does not answer, and its samples would only say so.
    std::uint32_t windowPollWaitMs = 1000;
    // 0: the thread ends when the budget is spent. Otherwise the source is
    // taken as lost there (its channels read no value from the first failure
    // on) but polled on, with this pause after each poll, and taken back at
    // its first good poll: a device that answers late now and then is not
    // dropped for good.
    std::uint32_t rejoinPauseMs = 0;
    // 0: the budget alone counts. Otherwise the source is also taken as lost
    // (or its thread ends, as above) once its polls have failed in a row for
    // this long, however few they were: a source whose poll waits long for a
    // late answer fails seldom, yet its silence must be told within this.
    std::uint32_t lostAfterMs = 0;
  };

  // What one poll came to: Good resets the failure count, Failed adds one,
  // Idle (nothing to read yet, nothing wrong) leaves it.
  enum class PollResult { Good, Failed, Idle };

  explicit PolledSource(Timing timing);
  virtual ~PolledSource();
  PolledSource(const PolledSource&) = delete;
  PolledSource& operator=(const PolledSource&) = delete;

  // Starts the polling thread (a thread that ended by itself is joined
  // first); false when no thread could be made.
  bool StartPolling();
  // Asks the thread to stop and waits for the poll in progress.
  void StopPolling();
  bool IsPolling() const { return polling_.load(); }
  // Polls finished since the source was made, good or failed.
  std::uint32_t PollCount() const { return polls_.load(); }
  // The thread ended by itself (failure budget or lost link) since it was
  // started, or (with a rejoin pause) the budget is spent and no poll has
  // been good since.
  bool LinkLost() const;

  // The recording window, on the platform clock.
  void BeginRecording();
  void EndRecording();
  bool IsRecording() const;
  // A recording was begun and ended since the last clear.
  bool HasRecording() const;
  void ClearRecorded();
  // Drops the samples not yet taken.
  void ClearQueue();

  // The samples delivered since the last call, in order (the live values).
  std::vector<SourceSample> TakeSamples();
  // The samples of one channel over the last recording (so far, while it
  // goes on), in time order, times from its start; empty without a
  // recording or a sample of the channel. A poll that began inside the finished recording and is still
  // going is waited for (up to windowPollWaitMs). After a loss of the link
  // inside the recording, the channel reads no value from the loss to the
  // recording's end.
  std::vector<TimedSample> RecordedSamples(std::uint32_t channel);

 protected:
  // One poll made at `tick`: appends the samples it read to `out`. Runs on
  // the polling thread only.
  virtual PollResult PollOnce(std::uint32_t tick, std::vector<SourceSample>& out) = 0;
  // The thread ends when this turns false (an unplugged device's reader).
  virtual bool LinkAlive() const { return true; }
  // The clock samples are stamped with.
  virtual std::uint32_t Now() const;
  // The polling thread is asked to stop: a poll waiting on its device may give up.
  bool StopRequested() const { return stop_.load() && polling_.load(); }
  // A source's destructor calls StopPolling before its members go: PollOnce is
  // its own.

 private:
  void Loop();
  // A poll that began strictly inside the finished recording and has not
  // delivered; under mutex_.
  bool WindowPollRunning() const;
  bool InWindow(std::uint32_t tick) const;
  // The link is taken as lost from `firstFailure` on; under mutex_.
  void MarkLost(std::uint32_t firstFailure);

  const Timing timing_;
  mutable std::mutex mutex_;
  std::condition_variable delivered_;
  std::vector<SourceSample> queue_;
  std::vector<SourceSample> recorded_;  // ticks as delivered
  bool recording_ = false;
  bool recordingEnded_ = false;
  std::uint32_t startTick_ = 0, endTick_ = 0;
  bool pollInFlight_ = false;
  std::uint32_t pollTick_ = 0;
  bool lost_ = false;
  std::uint32_t lostTick_ = 0;

  std::mutex threadLock_;  // starting and stopping, from any thread
  std::thread thread_;
  std::atomic<bool> polling_{false};
  std::atomic<bool> stop_{false};
  std::atomic<std::uint32_t> polls_{0};
};

}  // namespace talmik7
