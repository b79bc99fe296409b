// The device base: the value of each kind of channel from the blocks, the
// sampling thread's end after six failed polls, the recording window, and
// the map table's break-point insertion.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <deque>
#include <limits>
#include <thread>

#include "Clock.h"
#include "NoValue.h"
#include "tunevex/Tunevex.h"
#include "tunevex/TunevexTable.h"

namespace talmik7::tunevex {
namespace {

// A link whose blocks a test writes and whose polls answer from a script;
// its HID reader is never open, so the sampling thread is told it runs.
class ScriptedLink : public Tunevex {
 public:
  std::uint16_t Open(const std::string&) override { return 0; }
  std::uint16_t Update() override {
    TakeSamples();
    return 0;
  }
  std::uint16_t Close() override { return 0; }
  std::uint16_t WriteTable(int, TunevexTable&) override { return Result::kNotSupported; }
  std::uint16_t ReadTable(int, TunevexTable&) override { return Result::kNotSupported; }
  std::uint16_t ReadMap(int, TunevexMap&) override { return Result::kNotSupported; }
  std::uint16_t WriteMap(int, TunevexMap&) override { return Result::kNotSupported; }
  std::uint16_t GetThrottleCalibration(int*, int*) override { return Result::kNotSupported; }
  std::uint16_t SetThrottleCalibration(int, int) override { return Result::kNotSupported; }
  std::uint16_t WriteInfoBlock(int, const std::uint8_t*) override { return Result::kNotSupported; }
  std::uint16_t ReadInfoBlock(int, std::uint8_t*) override { return Result::kNotSupported; }
  std::uint16_t SelectMap(int) override { return Result::kNotSupported; }
  std::uint16_t ResetOutputs(int) override { return Result::kNotSupported; }
  std::uint16_t ApplyOutputTrims() override { return 0; }
  std::uint16_t GetInputState(int*) override { return 0; }
  std::uint16_t GetAdjustments(int*, int*, int*) override { return Result::kNotSupported; }
  std::uint16_t SetAdjustments(int, int, int) override { return Result::kNotSupported; }
  std::uint16_t ReadMapName(int, std::string*) override { return Result::kNotSupported; }
  std::uint16_t WriteMapName(int, const std::string&) override { return Result::kNotSupported; }

  void Connect(bool on) { connected_.store(on); }
  std::uint8_t* Status() { return status_.data(); }
  std::uint8_t* Settings() { return settings_.data(); }
  std::uint8_t* Calibration() { return calibration_.data(); }
  std::uint8_t* Expansion() { return expansion_.data(); }
  std::uint8_t* Desc(int o) { return Descriptor(o); }
  std::uint8_t* Live(int o) { return LiveRecord(o); }
  std::uint8_t* Conf(int bank, int slot) { return Configuration(bank, slot); }
  void UseChannels(std::vector<std::int16_t> types) {
    std::vector<TunevexChannel> list;
    for (auto t : types) list.push_back({t, 0.0f});
    SetChannels(list);
  }
  // Poll results, in order; an empty script succeeds.
  void Script(std::deque<std::uint16_t> results) {
    std::lock_guard lock(scriptMutex_);
    script_ = std::move(results);
  }
  std::atomic<int> polls{0};
  // Polls from this one on (counted from 0) wait until it is raised.
  std::atomic<int> gate{std::numeric_limits<int>::max()};

 protected:
  // No HID reader stands behind the script.
  bool LinkAlive() const override { return true; }
  std::uint16_t Poll() override {
    const int poll = polls++;
    while (poll >= gate.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::lock_guard lock(scriptMutex_);
    if (script_.empty()) return 0;
    const std::uint16_t r = script_.front();
    script_.pop_front();
    return r;
  }

 private:
  std::mutex scriptMutex_;
  std::deque<std::uint16_t> script_;
};

// The standard fixture: two fuel outputs (configurations 0 and 1, the
// second with gain 0), one ignition output, calibration 100 closed, 1000 open.
class TunevexBase : public ::testing::Test {
 protected:
  void SetUp() override {
    link.Connect(true);
    PutU16(link.Calibration(), 0, 100);
    PutU16(link.Calibration(), 16, 1000);
    const int kinds[3] = {1, 1, 2};
    for (int o = 0; o < 3; ++o) {
      link.Desc(o)[kDescKind] = static_cast<std::uint8_t>(kinds[o]);
      link.Desc(o)[kDescConfiguration] = static_cast<std::uint8_t>(o);
      link.Live(o)[kLiveKind] = static_cast<std::uint8_t>(kinds[o]);
    }
    PutU16(link.Conf(0, 0), kConfGain, 40);  // gain 2.0
    PutU16(link.Conf(0, 0), kConfOffset, 100);
    PutU16(link.Conf(0, 2), kConfGain, 20);
    PutU16(link.Conf(0, 2), kConfOffset, 128);
    link.Settings()[kSettingsMapCount] = 1;
  }
  ScriptedLink link;
};

TEST_F(TunevexBase, EachKindOfChannelTakesItsValueFromTheBlocks) {
  PutU16(link.Status(), kStatusThrottle, 550);
  link.Status()[kStatusActiveMap] = 1;
  link.Live(0)[kLiveCell] = 120;
  PutU16(link.Live(0), kLiveRpm, 4000);
  PutU16(link.Live(0), 6, 500);
  PutU16(link.Live(0), 8, 2000);
  PutU16(link.Live(1), 6, 3000);
  PutU16(link.Live(1), 8, 2000);
  link.Live(2)[kLiveCell] = 118;
  PutU16(link.Live(2), 4, 2550);
  PutU16(link.Live(2), 6, 2400);
  link.Expansion()[kExpansionGear] = 4;
  link.Expansion()[kExpansionPressure] = 126;
  PutU16(link.Expansion(), kExpansionSpeed, 77);

  const struct {
    std::int16_t type;
    double value;
  } cases[] = {
      {1, 50.0},                    // (550 - 100) / (1000 - 100)
      {2, 4000.0},                  // first output with a kind
      {3, 10.0},                    // (120 - 100) / 2.0
      {0x103, -kInf},               // second fuel output: its configuration's gain is 0
      {0x203, -kInf},               // no third fuel output
      {4, 25.0},                    // 500 / 2000
      {0x104, 100.0},               // 3000 / 2000, at most 100
      {5, kInf},                    // boost has no value
      {6, 2.0},                     // active map 1
      {7, 4.0},       {8, 10.0},    // 126 x 5 / 63
      {9, 77.0},      {16, -10.0},  // (118 - 128) / 1.0
      {17, 25.5},     {18, 24.0},  {241, 550.0}, {243, 500.0}, {0x55, kInf},  // a kind without a value
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(link.ComputeValue(c.type), c.value) << "type " << std::hex << c.type;
  link.Connect(false);
  EXPECT_EQ(link.ComputeValue(2), kInf);
}

TEST_F(TunevexBase, ThrottleAndEngineSpeedAtTheEdgesOfTheirRanges) {
  const struct {
    std::uint16_t raw;
    double value;
  } throttle[] = {{0, kInf}, {50, 0.0}, {100, 0.0}, {1000, 100.0}, {2000, 100.0}};
  for (const auto& t : throttle) {
    PutU16(link.Status(), kStatusThrottle, t.raw);
    EXPECT_DOUBLE_EQ(link.ComputeValue(1), t.value) << t.raw;
  }
  PutU16(link.Calibration(), 0, 0);  // a reading of 0 is no value even when 0 % reads 0
  PutU16(link.Status(), kStatusThrottle, 0);
  EXPECT_EQ(link.ComputeValue(1), kInf);
  PutU16(link.Calibration(), 16, 0);  // equal calibration readings
  PutU16(link.Status(), kStatusThrottle, 10);
  EXPECT_EQ(link.ComputeValue(1), kInf);

  PutU16(link.Live(0), kLiveRpm, 572);
  EXPECT_EQ(link.ComputeValue(2), -kInf);
  PutU16(link.Live(0), kLiveRpm, 573);
  EXPECT_EQ(link.ComputeValue(2), 573.0);
}

TEST_F(TunevexBase, TwoMapsMoveTheConfigurationIntoTheActiveMapsRange) {
  link.Settings()[kSettingsMapCount] = 2;
  link.Status()[kStatusActiveMap] = 1;
  link.Live(0)[kLiveCell] = 140;
  PutU16(link.Conf(0, 4), kConfGain, 20);
  PutU16(link.Conf(0, 4), kConfOffset, 100);
  EXPECT_DOUBLE_EQ(link.ComputeValue(3), 40.0);  // configuration 0 + 4
}

bool WaitUntil(const std::function<bool()>& condition) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST_F(TunevexBase, SixFailedPollsInARowEndSamplingFiveDoNot) {
  link.UseChannels({1, 2});
  link.Script({7, 7, 7, 7, 7, 0, 7, 7, 7, 7, 7, 7});
  ASSERT_EQ(link.StartSampling(), 0);
  ASSERT_TRUE(WaitUntil([&] { return !link.IsSampling(); }));
  EXPECT_EQ(link.polls.load(), 12);  // five failures, a success, then six failures
  link.Update();
  // Failed polls are +inf samples for every channel.
  EXPECT_EQ(link.GetValue(1), kInf);
  EXPECT_EQ(link.BeginRecording(), Result::kNotSampling);
  EXPECT_EQ(link.EndRecording(), Result::kNotRecording);
}

TEST_F(TunevexBase, OnlySamplesStrictlyInsideTheRecordingWindowAreRecorded) {
  platform::ManualClock clock(1000);
  platform::SetClock(&clock);
  link.UseChannels({2});
  PutU16(link.Live(0), kLiveRpm, 3000);
  link.Script({});
  ASSERT_EQ(link.StartSampling(), 0);
  ASSERT_TRUE(WaitUntil([&] { return link.polls.load() > 0; }));
  link.StopSampling();  // the samples so far are all at tick 1000
  link.Update();
  // Sampling must run for a recording to begin; run it again, paused by the clock.
  ASSERT_EQ(link.StartSampling(), 0);
  ASSERT_EQ(link.BeginRecording(), 0);  // start tick 1000: samples at 1000 are outside
  clock.Advance(10);
  const int before = link.polls.load();
  ASSERT_TRUE(WaitUntil([&] { return link.polls.load() > before + 2; }));
  clock.Advance(10);
  ASSERT_EQ(link.EndRecording(), 0);  // end tick 1020: later samples are outside
  const int atEnd = link.polls.load();
  ASSERT_TRUE(WaitUntil([&] { return link.polls.load() > atEnd + 2; }));
  link.StopSampling();
  platform::SetClock(nullptr);
  const auto samples = link.GetSamples(2);
  ASSERT_FALSE(samples.empty());
  for (const auto& s : samples) {
    EXPECT_GT(s.tick, 0u);
    EXPECT_LT(s.tick, 20u);
    EXPECT_EQ(s.value, 3000.0f);
  }
  EXPECT_TRUE(link.GetSamples(1).empty());
}

TEST_F(TunevexBase, APollThatBeganInsideTheRecordingKeepsItsSampleWhenItEndsAfterIt) {
  platform::ManualClock clock(1000);
  platform::SetClock(&clock);
  link.UseChannels({2});
  PutU16(link.Live(0), kLiveRpm, 3000);
  link.Script({});
  link.gate = 0;
  ASSERT_EQ(link.StartSampling(), 0);
  ASSERT_TRUE(WaitUntil([&] { return link.polls.load() == 1; }));  // the poll of tick 1000 waits
  ASSERT_EQ(link.BeginRecording(), 0);                             // start tick 1000: that poll is outside
  clock.Advance(10);
  link.gate = 1;
  ASSERT_TRUE(WaitUntil([&] { return link.polls.load() == 2; }));  // the poll of tick 1010 waits
  clock.Advance(10);
  ASSERT_EQ(link.EndRecording(), 0);  // end tick 1020
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    link.gate = std::numeric_limits<int>::max();
  });
  const auto samples = link.GetSamples(2);
  release.join();
  link.StopSampling();
  platform::SetClock(nullptr);
  ASSERT_EQ(samples.size(), 1u);
  EXPECT_EQ(samples[0].tick, 10u);
  EXPECT_EQ(samples[0].value, 3000.0f);
}

TEST(TunevexTable, InsertingABreakPointFillsItsColumn) {
  TunevexTable table(1);
  EXPECT_TRUE(table.InsertBreakPoint(1000));
  for (int r = 0; r < table.RowCount(); ++r) EXPECT_EQ(table.Cell(r, 0), 0);
  table.SetAll(10);
  ASSERT_TRUE(table.InsertBreakPoint(2000));
  table.SetCell(0, 1, 21);
  const struct {
    int x;
    int column;
    int cell;
  } cases[] = {
      {1500, 1, 15},  // 10 + 11 x 0.5 = 15.5, truncated
      {500, 0, 10},   // before the first: copies it
      {3000, 4, 21},  // after the last: copies it
      {1750, 3, 18},  // 15 + 6 x 0.5
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(table.InsertBreakPoint(c.x)) << c.x;
    EXPECT_EQ(table.Cell(0, c.column), c.cell) << c.x;
  }
  EXPECT_EQ(table.breakPoints, (std::vector<int>{500, 1000, 1500, 1750, 2000, 3000}));
  EXPECT_EQ(table.flags.size(), 6u);
  const auto before = table.cells;
  EXPECT_FALSE(table.InsertBreakPoint(1500));
  EXPECT_EQ(table.cells, before);

  TunevexTable filled;
  filled.InsertBreakPoint(500);
  filled.InsertBreakPoint(2000);
  filled.FillBreakPoints(500);
  EXPECT_EQ(filled.breakPoints, (std::vector<int>{500, 1000, 1500, 2000}));
}

TEST(TunevexMap, TablesAreKeptByKindAndIndexedKindByKind) {
  TunevexMap map;
  EXPECT_EQ(map.AddTable(0), nullptr);
  EXPECT_EQ(map.AddTable(8), nullptr);
  TunevexTable* ignition = map.AddTable(2);
  TunevexTable* fuel = map.AddTable(1);
  TunevexTable* fuel2 = map.AddTable(0x101);
  ASSERT_TRUE(ignition && fuel && fuel2);
  EXPECT_EQ(map.all, (std::vector<TunevexTable*>{fuel, fuel2, ignition}));
  EXPECT_EQ(map.total, 3);
  EXPECT_EQ(map.counts[0], 2);
  EXPECT_EQ(fuel->lowest, -99.0f);
  EXPECT_EQ(ignition->highest, 10.0f);
  map.matchState = 0;
  map.Clear();
  EXPECT_EQ(map.total, 0);
  EXPECT_EQ(map.matchState, 2);
}

}  // namespace
}  // namespace talmik7::tunevex
