// The wideband module's values, settings and poll thread against the
// simulated module behind the HID backend.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <thread>

#include "Clock.h"
#include "Paths.h"
#include "SimWidebandModule.h"
#include "TempDir.h"
#include "acquisition/hid/HidFixture.h"
#include "wideband/WidebandModule.h"

namespace talmik7 {
namespace {

using namespace wideband;
using sim::SimWidebandModule;
constexpr float kInf = std::numeric_limits<float>::infinity();

Settings TypicalSettings() {
  const SimWidebandModule::State s = SimWidebandModule::TypicalState();
  Settings settings;
  settings.live = s.live;
  settings.configA = s.configA;
  settings.configB = s.configB;
  settings.valid = true;
  return settings;
}

TEST(WidebandValues, FromTheLiveBlockAndTheConfiguration) {
  struct Case {
    const char* what;
    std::uint16_t code;
    std::uint16_t ratio = 1470, period = 800, k = 1000;
    std::uint8_t status = 0x08, divisor = 4;
    float expected;
  };
  const Case cases[] = {
      {"ratio inside its range", kAirFuel, 0x05DC, 800, 1000, 0x08, 4, 15.0f},
      {"ratio above the maximum", kAirFuel, 0x0960, 800, 1000, 0x08, 4, 20.0f},
      {"ratio below the minimum", kAirFuel, 0x0100, 800, 1000, 0x08, 4, 10.0f},
      {"only the low 12 bits count", kAirFuel, 0xF5DC, 800, 1000, 0x08, 4, 15.0f},
      {"ratio not valid", kAirFuel, 0x05DC, 800, 1000, 0x00, 4, kInf},
      {"engine speed", kEngineSpeed, 1470, 2000, 1000, 0x08, 4, 120.0f},
      {"no period", kEngineSpeed, 1470, 0xFFFF, 1000, 0x08, 4, kInf},
      {"period 0", kEngineSpeed, 1470, 0, 1000, 0x08, 4, kInf},
      {"no pulse divisor", kEngineSpeed, 1470, 2000, 1000, 0x08, 0, kInf},
      {"relay on", kRelay, 1470, 800, 1000, 0x09, 4, 1.0f},
      {"relay off", kRelay, 1470, 800, 1000, 0x0A, 4, 0.0f},
      {"warning on", kWarning, 1470, 800, 1000, 0x0A, 4, 1.0f},
      {"another kind", 0x0700, 1470, 800, 1000, 0x08, 4, kInf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Settings s = TypicalSettings();
    SimWidebandModule::PutWord(&s.live[12], c.ratio);
    SimWidebandModule::PutWord(&s.live[14], c.period);
    SimWidebandModule::PutWord(&s.configA[10], c.k);
    s.live[17] = c.status;
    s.configB[6] = c.divisor;
    EXPECT_FLOAT_EQ(s.ComputeValue(c.code), c.expected);
  }
  Settings s = TypicalSettings();
  EXPECT_DOUBLE_EQ(s.AirFuelMinimum(), 10.0);
  EXPECT_DOUBLE_EQ(s.AirFuelMaximum(), 20.0);
  s.valid = false;
  EXPECT_EQ(s.ComputeValue(kAirFuel), kInf);
  EXPECT_EQ(s.AirFuelMinimum(), -std::numeric_limits<double>::infinity());
}

TEST(WidebandValues, AnalogInputsThroughTheModulesTables) {
  Settings s = TypicalSettings();
  // Table 1: 0 V -> -10.0, 5 V -> 90.0; table 2 absent.
  std::uint8_t tables[22] = {1, 255, 2, 0, 0, 0x9C, 0xFF, 255, 0x84, 0x03};
  std::uint8_t names[32] = {};
  std::memcpy(names, "Boost", 5);
  std::memcpy(names + 16, "Unused", 6);
  TakeModuleTables(s, tables, names);
  EXPECT_EQ(s.tableInUse[0], 1);
  EXPECT_EQ(s.tableInUse[1], 0);
  EXPECT_EQ(ChannelName(kAnalog1, s), "LBX-Boost");
  s.live[1] = 255;
  EXPECT_FLOAT_EQ(s.ComputeValue(kAnalog1), 90.0f);  // 255 is 5.0 V
  s.live[1] = 0;
  EXPECT_FLOAT_EQ(s.ComputeValue(kAnalog1), -10.0f);  // 0 is 0 V
  EXPECT_EQ(s.ComputeValue(kAnalog2), kInf);
  EXPECT_EQ(ChannelName(kAirFuel | 2, s), "LBX-AFR 2");
  EXPECT_EQ(ChannelName(0x0900, s), "Type 900");
}

TEST(WidebandAnswers, AcknowledgementCheckAndEndByte) {
  std::uint8_t data[3] = {};
  const std::uint8_t good[] = {0x7F, 1, 2, 3, static_cast<std::uint8_t>(~6), 0xFF};
  EXPECT_EQ(ParseAnswer(0x80, good, sizeof good, data, 3), 0);
  EXPECT_EQ(data[2], 3);
  std::uint8_t bad[sizeof good];
  std::memcpy(bad, good, sizeof good);
  bad[0] = 0x80;
  EXPECT_EQ(ParseAnswer(0x80, bad, sizeof bad, data, 3), kBadAck);
  std::memcpy(bad, good, sizeof good);
  bad[4] ^= 1;
  EXPECT_EQ(ParseAnswer(0x80, bad, sizeof bad, data, 3), kBadCheck);
  std::memcpy(bad, good, sizeof good);
  bad[5] = 0xFE;
  EXPECT_EQ(ParseAnswer(0x80, bad, sizeof bad, data, 3), kBadCheck);
  EXPECT_EQ(ParseAnswer(0x80, good, 4, data, 3), kBadCheck);  // cut short
}

class WidebandModuleTest : public test::HidFixture {
 protected:
  void SetUp() override {
    setenv("XDG_DATA_HOME", dir_.Path().c_str(), 1);
    backend.Add(module_);
  }
  void TearDown() override { unsetenv("XDG_DATA_HOME"); }

  test::TempDir dir_;
  std::shared_ptr<SimWidebandModule> module_ = std::make_shared<SimWidebandModule>();
};

TEST_F(WidebandModuleTest, OpensReadsTheSettingsAndPollsSixChannels) {
  WidebandModule m;
  ASSERT_EQ(m.OpenModule(module_->Path()), 0);
  EXPECT_TRUE(m.SettingsValid());
  EXPECT_EQ(module_->Commands(), (std::vector<std::uint8_t>{0x80, 0x88, 0x82, 0x84}));
  EXPECT_EQ(m.ChannelCodes(), (std::vector<std::uint16_t>{0x100, 0x200, 0x300, 0x400, 0x500, 0x600}));
  EXPECT_EQ(m.Update(), 0);  // no thread: one poll
  EXPECT_FLOAT_EQ(m.LastValue(kAirFuel), 14.7f);
  EXPECT_FLOAT_EQ(m.LastValue(kEngineSpeed), 3000.0f);  // 1000 x 960 / (80 x 4)
  EXPECT_EQ(m.LastValue(kAnalog1), kInf);               // no table file
  EXPECT_EQ(m.LastValue(0x900), kInf);
}

TEST_F(WidebandModuleTest, AnalogTablesFromTheUsersDataFolderOrFromTheModule) {
  std::filesystem::create_directories(platform::UserDataFolder());
  AnalogChannel file;
  file.name = "Oil";
  const float volts[] = {0.0f, 5.0f}, values[] = {0.0f, 100.0f};
  file.SetTable(2, volts, values);
  ASSERT_TRUE(file.SaveToFile(platform::UserDataFolder() + "/Analog1.ana"));
  {
    WidebandModule m;
    ASSERT_EQ(m.OpenModule(module_->Path()), 0);
    EXPECT_EQ(ChannelName(kAnalog1, m.CurrentSettings()), "LBX-Oil");
    ASSERT_EQ(m.Update(), 0);
    EXPECT_FLOAT_EQ(m.LastValue(kAnalog1), 20.0f);  // 51 counts: 1 V
  }
  // Tables on the module: read from it, and the six channels still made.
  module_->Set([](SimWidebandModule::State& s) {
    s.configA[1] = 16;
    s.tables = {255, 2, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xE8, 0x03, 255, 0xD0, 0x07};
    std::memcpy(s.names.data() + 16, "EGT", 3);
  });
  WidebandModule m;
  ASSERT_EQ(m.OpenModule(module_->Path()), 0);
  EXPECT_EQ(m.ChannelCount(), 6u);
  ASSERT_EQ(m.Update(), 0);
  EXPECT_EQ(m.LastValue(kAnalog1), kInf);
  EXPECT_FLOAT_EQ(m.LastValue(kAnalog2), 200.0f);  // 5 V on a 0 V -> 100, 5 V -> 200 table
  EXPECT_EQ(ChannelName(kAnalog2, m.CurrentSettings()), "LBX-EGT");
}

TEST_F(WidebandModuleTest, ASettingsReadThatFailsLeavesTheModuleOpenAndIsRepeatedByTheNextPoll) {
  module_->Set([](SimWidebandModule::State& s) { s.badCheck = true; });
  WidebandModule m;
  ASSERT_EQ(m.OpenModule(module_->Path()), 0);
  EXPECT_FALSE(m.SettingsValid());
  EXPECT_EQ(m.ChannelCount(), 6u);
  EXPECT_EQ(m.Update(), kPollFailed);
  module_->Set([](SimWidebandModule::State& s) { s.badCheck = false; });
  EXPECT_EQ(m.Poll(), 0);  // reads the settings again
  EXPECT_TRUE(m.SettingsValid());
  module_->Set([](SimWidebandModule::State& s) { s.badAck = true; });
  EXPECT_EQ(m.Poll(), kBadAck);
}

// Six failed polls in a row (answers that fail their check, at once) or
// unanswered polls for a second (each waiting for a late answer) take the
// module as lost: its channels record no value from the first failure on.
// It is asked on and taken back once it answers.
TEST_F(WidebandModuleTest, FailedPollsTakeTheModuleAsLostAndRecordNoValues) {
  struct Case {
    const char* what;
    void (*fail)(SimWidebandModule::State&, bool);
    std::size_t failedAtLeast;
  };
  const Case cases[] = {
      {"six answers that fail their check", [](SimWidebandModule::State& s, bool on) { s.badCheck = on; }, 6},
      {"a second unanswered", [](SimWidebandModule::State& s, bool on) { s.silent = on; }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WidebandModule m;
    ASSERT_EQ(m.OpenModule(module_->Path()), 0);
    ASSERT_EQ(m.StartPolling(), 0);
    ASSERT_EQ(m.BeginRecording(), 0);
    // Good polls inside the recording. Counting the polls sent is not enough:
    // the simulated module answers in microseconds, so in a warm process
    // dozens of polls can fall in the millisecond the recording began, which
    // belongs to neither side of it.
    const auto recordedGood = [&] {
      const std::vector<WidebandSample> s = m.GetSamples(kAirFuel);
      return std::count_if(s.begin(), s.end(), [](const WidebandSample& w) { return w.value == 14.7f; });
    };
    ASSERT_TRUE(WaitFor([&] { return recordedGood() >= 5; }));
    module_->Set([&](SimWidebandModule::State& s) { c.fail(s, true); });
    ASSERT_TRUE(WaitFor([&] { return m.LinkLost(); }));
    EXPECT_TRUE(m.IsPolling()) << "asked on, to be taken back when it answers";
    ASSERT_EQ(m.EndRecording(), 0);
    const std::vector<WidebandSample> samples = m.GetSamples(kAirFuel);
    // Values while it answered (a poll that came back too late on a busy
    // machine records no value too, but not every one did), then none.
    const auto failedFrom =
        std::find_if(samples.rbegin(), samples.rend(), [](const WidebandSample& w) { return w.value == 14.7f; }).base();
    ASSERT_NE(failedFrom, samples.begin());
    EXPECT_GE(static_cast<std::size_t>(samples.end() - failedFrom), c.failedAtLeast);
    for (const WidebandSample& w : samples) EXPECT_TRUE(w.value == 14.7f || w.value == kInf) << w.value;
    for (std::size_t i = 1; i < samples.size(); ++i) EXPECT_GE(samples[i].tick, samples[i - 1].tick);
    EXPECT_EQ(m.EndRecording(), kNotRecording);
    module_->Set([&](SimWidebandModule::State& s) { c.fail(s, false); });
    ASSERT_TRUE(WaitFor([&] { return !m.LinkLost(); })) << "answers again: taken back";
    m.StopPolling();
    EXPECT_EQ(m.BeginRecording(), kNotPolling);
  }
}

// The module under a line that fails for a number of its polls, polled and
// recorded throughout. Each live block carries the number of the command it
// answers (or follows), so a recorded value names the command it came from:
// every value kept answers a command sent after its poll began, never an
// earlier poll's. A module that answers late (inside a poll's wait) is not
// lost; one whose answers come after the next command is sent, or that is
// silent, is lost, and taken back at its first answered poll; a module that
// follows each answer with a second frame has neither frame kept. The faults
// last a number of the module's polls, so a late thread only makes them longer.
TEST_F(WidebandModuleTest, EachAnswerIsKeptAsItsOwnPollsAndAModuleThatAnswersAgainIsTakenBack) {
  using sim::LineFault;
  struct Case {
    const char* what;
    void (*fault)(SimWidebandModule&, bool on);
    int rounds;         // the fault on, then off, this many times
    std::size_t polls;  // for this many of the module's commands each time
    bool lost;          // taken as lost by then
  };
  const Case cases[] = {
      {"400 ms late on and off, inside a poll's wait",
       [](SimWidebandModule& p, bool on) { p.SetLineFault(on ? LineFault::Late : LineFault::None, 400); }, 3, 2, false},
      // Lost once its polls failed for a second: two unanswered waits.
      {"silent", [](SimWidebandModule& p, bool on) { p.Set([on](auto& s) { s.silent = on; }); }, 1, 3, true},
      // Answers later than a poll waits come after the next command: that
      // command's answer follows them, and neither is kept.
      {"1500 ms late, longer than a poll waits",
       [](SimWidebandModule& p, bool on) { p.SetLineFault(on ? LineFault::Late : LineFault::None, 1500); }, 1, 3, true},
      // Lost after six failed polls in a row: every poll after the first
      // meets the frame that trails the answer before.
      {"a second frame after each answer",
       [](SimWidebandModule& p, bool on) { p.Set([on](auto& s) { s.secondFrame = on; }); }, 1, 8, true},
  };
  // The number in a live block: far fewer commands than this in a case.
  constexpr std::size_t kNumbers = 0x1000;
  // A poll begins at least a command pause after the one before it began.
  constexpr std::uint32_t kTickSlackMs = kCommandPauseMs / 2;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto peer = std::make_shared<SimWidebandModule>("/dev/hidraw-sim-wideband-" + std::to_string(++n));
    peer->Set([](SimWidebandModule::State& s) {
      SimWidebandModule::PutWord(&s.configA[4], 0x0FFF);  // every ratio code in range
      SimWidebandModule::PutWord(&s.configA[6], 0);
    });
    // An answer carries twice its command's number, a second frame one more.
    peer->SetRatioSource([](std::size_t command, bool second) {
      return static_cast<std::uint16_t>((2 * command + (second ? 1 : 0)) % kNumbers);
    });
    backend.Add(peer);
    WidebandModule m;
    ASSERT_EQ(m.OpenModule(peer->Path()), 0);
    ASSERT_EQ(m.StartPolling(), 0);
    const std::uint32_t begin = platform::GetTickCount();
    ASSERT_EQ(m.BeginRecording(), 0);
    // Looked at after each condition met: a loss that came before it is seen.
    bool lost = false;
    const auto until = [&](const std::function<bool()>& condition) {
      return WaitFor([&] {
        const bool met = condition();
        lost = lost || m.LinkLost();
        return met;
      });
    };
    const auto keptSince = [&](std::uint32_t from) {
      const std::vector<WidebandSample> s = m.GetSamples(kAirFuel);
      return std::count_if(s.begin(), s.end(),
                           [&](const WidebandSample& w) { return w.tick >= from && std::isfinite(w.value); });
    };
    ASSERT_TRUE(until([&] { return keptSince(0) >= 5; }));
    std::uint32_t answering = 0;  // since the fault's last end, from the recording's start
    for (int round = 0; round < c.rounds; ++round) {
      const std::size_t sent = peer->Commands().size();
      c.fault(*peer, true);
      ASSERT_TRUE(until([&] { return peer->Commands().size() >= sent + c.polls; }));
      c.fault(*peer, false);
      answering = platform::GetTickCount() - begin;
      const std::size_t off = peer->Commands().size();
      if (round + 1 < c.rounds) {
        ASSERT_TRUE(until([&] { return peer->Commands().size() >= off + c.polls; }));
      }
    }
    ASSERT_TRUE(until([&] { return keptSince(answering) >= 10; })) << "taken back";
    ASSERT_EQ(m.EndRecording(), 0);
    EXPECT_EQ(lost, c.lost);
    EXPECT_FALSE(m.LinkLost());

    const std::vector<std::uint32_t> received = peer->CommandTicks();
    ASSERT_LT(2 * received.size(), kNumbers);
    const std::vector<WidebandSample> samples = m.GetSamples(kAirFuel);
    std::size_t kept = 0, notOwn = 0, second = 0;
    for (const WidebandSample& w : samples) {
      if (!std::isfinite(w.value)) continue;
      ++kept;
      const auto number = static_cast<std::size_t>(std::lround(w.value * 100.0f));
      ASSERT_LT(number / 2, received.size()) << w.value;
      second += number % 2;
      if (received[number / 2] + kTickSlackMs < begin + w.tick) ++notOwn;
    }
    EXPECT_EQ(notOwn, 0u) << "answers kept as a later poll's, of " << kept;
    EXPECT_EQ(second, 0u) << "second frames kept, of " << kept;
    // Taken back at its first answered poll: only the polls the fault's
    // leftovers reached (answers still held, or a second frame still due)
    // fail after it ended.
    const auto firstBack = std::find_if(samples.begin(), samples.end(), [&](const WidebandSample& w) {
      return w.tick >= answering && std::isfinite(w.value);
    });
    ASSERT_NE(firstBack, samples.end());
    const auto failedAfter =
        std::count_if(samples.begin(), firstBack, [&](const WidebandSample& w) { return w.tick >= answering; });
    EXPECT_LE(failedAfter, 3) << "failed polls after the module answered again";
    // Every poll is kept while the module answers.
    std::size_t answered = 0, keptAnswered = 0;
    for (auto w = c.lost ? firstBack : samples.begin(); w != samples.end(); ++w) {
      ++answered;
      keptAnswered += std::isfinite(w->value) ? 1 : 0;
    }
    EXPECT_GE(keptAnswered, answered * 9 / 10) << keptAnswered << " of " << answered << " polls";
  }
}

}  // namespace
}  // namespace talmik7
