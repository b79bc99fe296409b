// The add-on sources' polling base on a scripted source: the failure budget,
// and a recording that keeps its samples across a lost link with the gap
// between marked as no value.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

#include "framework/PolledSource.h"

namespace talmik7 {
namespace {

bool WaitFor(const std::function<bool()>& condition, int ms = 20000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// One channel that reads 5 while `answering`, else fails the poll.
class ScriptedSource : public PolledSource {
 public:
  explicit ScriptedSource(std::uint32_t rejoinPauseMs = 0) : PolledSource(Timing{3, 5, 1000, rejoinPauseMs}) {}
  ~ScriptedSource() override { StopPolling(); }
  std::atomic<bool> answering{true};

 protected:
  PollResult PollOnce(std::uint32_t tick, std::vector<SourceSample>& out) override {
    const bool ok = answering.load();
    out.push_back(SourceSample{7, tick, ok ? 5.0f : std::numeric_limits<float>::infinity()});
    return ok ? PollResult::Good : PollResult::Failed;
  }
};

TEST(PolledSource, ALinkLostAndFoundInsideARecordingLeavesAGapOfNoValue) {
  ScriptedSource source;
  ASSERT_TRUE(source.StartPolling());
  source.BeginRecording();
  // Counted from the recording's start: the thread may have polled before it.
  const std::uint32_t atStart = source.PollCount();
  ASSERT_TRUE(WaitFor([&] { return source.PollCount() >= atStart + 10; }));
  source.answering = false;
  ASSERT_TRUE(WaitFor([&] { return !source.IsPolling(); })) << "three failed polls end the thread";
  EXPECT_TRUE(source.LinkLost());
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  source.answering = true;
  ASSERT_TRUE(source.StartPolling());  // found again
  const std::uint32_t polls = source.PollCount();
  ASSERT_TRUE(WaitFor([&] { return source.PollCount() >= polls + 10; }));
  source.EndRecording();
  const std::vector<TimedSample> samples = source.RecordedSamples(7);
  ASSERT_GT(samples.size(), 20u);
  for (std::size_t i = 1; i < samples.size(); ++i) EXPECT_GE(samples[i].ms, samples[i - 1].ms);
  // Values, then no value from the loss on, then values again.
  std::size_t k = 0;
  while (k < samples.size() && std::isfinite(samples[k].value)) ++k;
  const std::size_t gapFrom = k;
  while (k < samples.size() && !std::isfinite(samples[k].value)) ++k;
  EXPECT_GE(gapFrom, 9u);
  EXPECT_GE(k - gapFrom, 3u);
  EXPECT_GE(samples.size() - k, 9u);
  for (; k < samples.size(); ++k) EXPECT_EQ(samples[k].value, 5.0f);
  EXPECT_TRUE(source.RecordedSamples(8).empty());
}

// With a rejoin pause the budget spent takes the source as lost without
// ending its thread: it is polled on and taken back at its first good
// poll, time and again, and the recording reads no value only while lost.
TEST(PolledSource, ASourceThatAnswersAgainIsTakenBack) {
  ScriptedSource source(5);
  ASSERT_TRUE(source.StartPolling());
  source.BeginRecording();
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(WaitFor([&] { return source.PollCount() >= 10u * (round + 1); }));
    source.answering = false;
    ASSERT_TRUE(WaitFor([&] { return source.LinkLost(); })) << round;
    EXPECT_TRUE(source.IsPolling()) << "polled on while lost";
    source.answering = true;
    ASSERT_TRUE(WaitFor([&] { return !source.LinkLost(); })) << "taken back, round " << round;
  }
  const std::uint32_t polls = source.PollCount();
  ASSERT_TRUE(WaitFor([&] { return source.PollCount() >= polls + 5; }));
  source.EndRecording();
  const std::vector<TimedSample> samples = source.RecordedSamples(7);
  ASSERT_FALSE(samples.empty());
  EXPECT_EQ(samples.back().value, 5.0f) << "values again at the end";
  std::size_t gaps = 0;
  for (std::size_t i = 1; i < samples.size(); ++i)
    gaps += std::isfinite(samples[i - 1].value) && !std::isfinite(samples[i].value) ? 1 : 0;
  EXPECT_EQ(gaps, 3u);
}

// A source whose failed polls each wait long for an answer is taken as lost
// once they have failed for its time, well before its budget of polls, and
// taken back at its first good poll.
TEST(PolledSource, ASourceWhosePollsFailSlowlyIsLostAfterItsTime) {
  class SlowSource : public PolledSource {
   public:
    SlowSource() : PolledSource(Timing{6, 0, 1000, 5, 400}) {}
    ~SlowSource() override { StopPolling(); }
    std::atomic<bool> answering{true};
    std::atomic<int> failed{0};

   protected:
    PollResult PollOnce(std::uint32_t tick, std::vector<SourceSample>& out) override {
      if (answering.load()) {
        out.push_back(SourceSample{7, tick, 5.0f});
        return PollResult::Good;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(150));  // waited for an answer
      ++failed;
      out.push_back(SourceSample{7, tick, std::numeric_limits<float>::infinity()});
      return PollResult::Failed;
    }
  } source;
  ASSERT_TRUE(source.StartPolling());
  ASSERT_TRUE(WaitFor([&] { return source.PollCount() >= 5; }));
  source.answering = false;
  ASSERT_TRUE(WaitFor([&] { return source.LinkLost(); }));
  EXPECT_LE(source.failed.load(), 4) << "lost after 400 ms of failed polls, not six of them";
  EXPECT_TRUE(source.IsPolling());
  source.answering = true;
  ASSERT_TRUE(WaitFor([&] { return !source.LinkLost(); })) << "taken back";
}

TEST(PolledSource, ARecordingEndedAfterTheLossReadsNoValueToItsEnd) {
  ScriptedSource source;
  ASSERT_TRUE(source.StartPolling());
  source.BeginRecording();
  const std::uint32_t atStart = source.PollCount();
  ASSERT_TRUE(WaitFor([&] { return source.PollCount() >= atStart + 5; }));
  source.StopPolling();  // the device closed under the recording
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  source.EndRecording();
  const std::vector<TimedSample> samples = source.RecordedSamples(7);
  ASSERT_GE(samples.size(), 5u);
  EXPECT_TRUE(std::isinf(samples.back().value));
  EXPECT_GE(samples.back().ms - samples[samples.size() - 2].ms, 80u) << "the mark is at the recording's end";
  const ResampledChannel grid = ResampleSamples(samples);
  ASSERT_FALSE(grid.points.empty());
  EXPECT_TRUE(std::isinf(grid.points.back()));
}

}  // namespace
}  // namespace talmik7
