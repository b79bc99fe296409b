// One fault at a time at each exchange of a pull, from the begin through the
// re-arm, placed by the simulated box's own count of the requests it took: a
// reply late by each delay of a table that straddles every bound of the link
// (its time-outs, the resync's wait for a late reply and budget, the 2 s
// rule for a silent box), one stray byte ahead of each reply and block of
// the save (against a box that empties a block as it hands it out, and one
// that keeps it), and noise of one to three bytes ahead of each reply of the pull
// that the box sends up to 20 ms late. Every pull is either saved whole with the box's exact values
// or told partial (or not kept) with only the box's values in it; the run
// is told "not begun" only while the box does not sample; a box that
// answered within 2 s is never lost.
//
// CI runs the table below. The full sweep (0 to 2,000 ms in steps of 20 ms,
// and 2,100 ms) is the same test over more delays:
//   TALMIK7_FULL_SWEEP=1 build/tests/link_sweep_tests
// (a few hours in one process: run it in shards, as
//   GTEST_TOTAL_SHARDS=8 GTEST_SHARD_INDEX=i build/tests/link_sweep_tests
// for i from 0 to 7 side by side).
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "dyno/ResetRun.h"
#include "dyno/SaveRun.h"
#include "live/LinkFaultFixture.h"

using namespace talmik7;
using namespace talmik7::test;

namespace {

// The delays CI runs: on both sides of the reply time-outs (55-60 ms), the
// resync's wait for a late reply (350 ms) and one quiet gap after it, its
// budget (600 ms) and the window where late replies used to land in the
// save (500-660 ms), and of the 2 s rule.
constexpr int kTableMs[] = {0, 40, 80, 300, 340, 360, 500, 560, 660, 1000, 1500, 1900, 2100};

std::vector<int> Delays() {
  if (!std::getenv("TALMIK7_FULL_SWEEP")) return {std::begin(kTableMs), std::end(kTableMs)};
  std::vector<int> all;
  for (int ms = 0; ms <= 2000; ms += 20) all.push_back(ms);
  all.push_back(2100);
  return all;
}

enum Phase { kBegin, kStop, kSave, kRearm, kPhases };
constexpr const char* kPhaseNames[kPhases] = {"begin", "stop", "save", "re-arm"};

// An exchange of a clean pull: its phase, where it comes among the phase's
// requests, and its letter.
struct Exchange {
  Phase phase;
  std::size_t offset;
  char letter;
  std::uint8_t channel;  // the request's first argument byte, 0 without one
};

bool HasReply(char letter) { return std::string("BEXxo").find(letter) == std::string::npos; }

class LinkSweep : public LinkFaultTest {
 protected:
  void SetUp() override {
    LinkFaultTest::SetUp();
    ScriptKnownPull();
    Connect();
  }

  // One pull from the begin through the re-arm; `before` runs ahead of each
  // phase (to place a fault). The box ends the pull holding the periods
  // above. Checks what the operator would be told and what was saved.
  void Pull(const std::function<void(Phase)>& before, bool wholeExpected) {
    run.SetRunPath(dir.File("Sweep_" + std::to_string(++pulls_) + ".drf"));
    before(kBegin);
    BeginRun(&run);
    const bool notBegun = (run.status & TMakeRun::kStatusNotBegun) != 0;
    EXPECT_EQ(notBegun, !box.Sampling()) << "told " << (notBegun ? "not begun" : "begun");
    if (notBegun) BeginRun(&run);
    ASSERT_TRUE(box.Sampling());
    for (int i = 0; i < 4; ++i) {
      box.Advance(0.25);
      State().dive->Update();
    }
    box.SetTimerBuffer(EngineChannel(box), engine);
    box.SetTimerBuffer(DrumChannel(box), drum);
    before(kStop);
    EXPECT_GE(EndRun(&run), 30u);
    EXPECT_FALSE(box.Sampling());
    before(kSave);
    const std::uint8_t saved = SaveData(&run);
    if (wholeExpected) {
      EXPECT_EQ(saved, saverun::kComplete) << run.saveLacks;
    }
    CheckSaved(saved);
    before(kRearm);
    EXPECT_EQ(ResetRun(&run), 0);
    EXPECT_FALSE(State().dive->cpu().LinkLost());
  }

  // Whole: the box's exact values. Partial: only the box's values, and what
  // it lacks named. Not kept: no file, and what it lacks named.
  void CheckSaved(std::uint8_t saved) {
    ASSERT_EQ(std::filesystem::exists(run.RunPath()), saved != saverun::kFailed);
    EXPECT_EQ(run.saveLacks.empty(), saved == saverun::kComplete) << run.saveLacks;
    if (saved == saverun::kFailed) return;
    const SavedBlocks blocks = ReadBlocks(run.RunPath());
    const auto fromTheBox = [](const std::vector<std::uint32_t>& kept, const std::vector<std::uint32_t>& sent) {
      return kept.size() <= sent.size() && std::equal(kept.begin(), kept.end(), sent.begin());
    };
    const std::vector<std::uint32_t> sentEngine = box.HandedOut('F', EngineChannel(box));
    const std::vector<std::uint32_t> sentDrum = box.HandedOut('F', DrumChannel(box));
    for (const auto& b : blocks.rpm) EXPECT_TRUE(fromTheBox(b, sentEngine)) << ::testing::PrintToString(b);
    for (const auto& b : blocks.drum) EXPECT_TRUE(fromTheBox(b, sentDrum)) << ::testing::PrintToString(b);
    using Sim = sim::SimCpuBox;
    const Sim::Quantity weather[] = {Sim::kHumidity, Sim::kAirTemperature, Sim::kPressure};
    for (std::size_t i = 0; i < blocks.sensors.size() && i < 3; ++i) {
      EXPECT_EQ(blocks.sensors[i].fullScale, 1023) << i;
      for (std::uint16_t v : blocks.sensors[i].samples) EXPECT_EQ(v, box.Reading(weather[i], WeatherChannel(box))) << i;
    }
    if (saved != saverun::kComplete) return;
    ASSERT_EQ(blocks.rpm.size(), 1u);
    EXPECT_EQ(blocks.rpm[0], engine);
    ASSERT_EQ(blocks.drum.size(), 1u);
    EXPECT_EQ(blocks.drum[0], drum);
    EXPECT_EQ(blocks.sensors.size(), 3u);
  }

  // The exchanges of a clean pull, by the box's count of requests.
  std::vector<Exchange> Exchanges() {
    std::size_t starts[kPhases + 1] = {};
    box.ClearLog();
    const std::size_t first = box.RequestsSeen();
    Pull([&](Phase p) { starts[p] = box.RequestsSeen() - first; }, true);
    const std::vector<sim::SimCpuBox::Request> log = box.Requests();
    std::vector<Exchange> out;
    const auto add = [&](Phase p, std::size_t from, std::size_t to) {
      for (std::size_t i = from; i < to && i < log.size(); ++i)
        if (HasReply(log[i].Letter()))
          out.push_back({p, i - from, log[i].Letter(), log[i].bytes.size() > 1 ? log[i].bytes[1] : std::uint8_t{0}});
    };
    add(kBegin, starts[kBegin], starts[kBegin] + 2);  // "B" and its ping
    add(kStop, starts[kStop], starts[kSave]);
    add(kSave, starts[kSave], starts[kRearm]);
    // The re-arm's "R", after what it asks of the modules first.
    std::size_t reset = starts[kRearm];
    while (reset < log.size() && log[reset].Letter() != 'R') ++reset;
    if (reset < log.size()) out.push_back({kRearm, reset - starts[kRearm], 'R', 0});
    EXPECT_EQ(out.back().letter, 'R');
    std::string letters[kPhases];
    for (const Exchange& e : out) letters[e.phase] += e.letter;
    for (int p = 0; p < kPhases; ++p) std::printf("%s: %s\n", kPhaseNames[p], letters[p].c_str());
    return out;
  }

  int pulls_ = 0;
};

std::string Describe(const Exchange& e) {
  return std::string(kPhaseNames[e.phase]) + " request " + std::to_string(e.offset) + " '" + e.letter + "'";
}

class LateReply : public LinkSweep, public ::testing::WithParamInterface<int> {};

TEST_P(LateReply, AtEachExchangeOfAPullKeepsOnlyTheBoxsValues) {
  const int lateMs = GetParam();
  const std::vector<Exchange> exchanges = Exchanges();
  // A reply inside the link's bound is waited for: the pull is whole.
  const bool whole = lateMs + 100 < static_cast<int>(Cpu::kSilentBeforeLostMs);
  for (const Exchange& e : exchanges) {
    SCOPED_TRACE(Describe(e) + " late by " + std::to_string(lateMs) + " ms");
    Pull(
        [&](Phase p) {
          if (p == e.phase) box.DelayReplyTo(box.RequestsSeen() + e.offset, lateMs);
        },
        whole);
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Delays, LateReply, ::testing::ValuesIn(Delays()),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "late_by_" + std::to_string(info.param) + "ms";
                         });

// One byte of noise ahead of a reply or a block of the save: a reply out of
// step is asked again on a clear line and the pull saved whole; a block
// whose values came shifted is not kept, and the channel is named.
TEST_F(LinkSweep, AStrayByteBeforeEachReplyOfTheSaveKeepsOnlyTheBoxsValues) {
  const std::vector<Exchange> exchanges = Exchanges();
  for (const Exchange& e : exchanges) {
    if (e.phase != kSave) continue;
    SCOPED_TRACE(Describe(e));
    const bool block = e.letter == 'F' || e.letter == 'f';
    Pull(
        [&](Phase p) {
          if (p == kSave) box.StrayByteBefore(box.RequestsSeen() + e.offset);
        },
        !block);
    if (HasFatalFailure()) return;
  }
}

// Noise of one to three bytes, or one byte that reads as a ping's answer,
// just ahead of a reply that the box, busy, sends up to 20 ms late, at each
// exchange from the begin through the re-arm, on a line at full speed and
// on one carrying 57,600 baud: a count, a tick length, a full scale or a
// reading taken from the noise is asked again on a clear line, never read
// into a block. Only a block the box emptied on sending it with the noise
// ahead is lost, and told.
//
// One pull an exchange on each line, the noise and the delay going round
// by the exchange, so that every kind of noise meets every delay and every
// exchange meets two kinds.
const std::vector<std::uint8_t> kNoises[] = {{0xA5}, {0xFF, 0x0F}, {0x5A, 0x00, 0x3C}, {Cpu::kAlive}};
// How late the reply follows the noise: at once, within one byte's time on
// the slower line, and late enough for no exchange's own wait to see it.
constexpr int kNoiseLateMs[] = {0, 2, 15, 20};
constexpr int kLineBauds[] = {0, 57600};

class NoiseAhead : public LinkSweep, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(NoiseAhead, OfAReplyAtEachExchangeOfAPullKeepsOnlyTheBoxsValues) {
  const std::size_t line = GetParam();
  box.SetLineRate(kLineBauds[line]);
  const std::vector<Exchange> exchanges = Exchanges();
  constexpr std::size_t kinds = std::size(kNoises);
  for (std::size_t i = 0; i < exchanges.size(); ++i) {
    const Exchange& e = exchanges[i];
    const std::vector<std::uint8_t>& noise = kNoises[(i + 2 * line) % kinds];
    const int lateMs = kNoiseLateMs[(i / kinds + line) % std::size(kNoiseLateMs)];
    SCOPED_TRACE(Describe(e) + ", " + std::to_string(noise.size()) + " noise byte(s) " +
                 ::testing::PrintToString(noise) + " ahead, late by " + std::to_string(lateMs) + " ms");
    const bool block = e.letter == 'F' || e.letter == 'f';
    Pull(
        [&](Phase p) {
          if (p != e.phase) return;
          box.NoiseAheadOf(box.RequestsSeen() + e.offset, noise);
          box.DelayReplyTo(box.RequestsSeen() + e.offset, lateMs);
        },
        !block);
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, NoiseAhead, ::testing::Range<std::size_t>(0, std::size(kLineBauds)),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           const int baud = kLineBauds[info.param];
                           return baud == 0 ? std::string("unpaced") : "at_" + std::to_string(baud) + "_baud";
                         });

// The same byte of noise ahead of each block of the save, against a box
// that keeps a block it hands out: the block that came shifted is asked
// for again, and the pull is saved whole, each value once.
TEST_F(LinkSweep, ABlockThatCameShiftedIsAskedAgainOfABoxThatKeepsIt) {
  const std::vector<Exchange> exchanges = Exchanges();
  box.SetKeepsBlocks(true);
  for (const Exchange& e : exchanges) {
    if (e.phase != kSave || (e.letter != 'F' && e.letter != 'f')) continue;
    SCOPED_TRACE(Describe(e));
    Pull(
        [&](Phase p) {
          if (p == kSave) box.StrayByteBefore(box.RequestsSeen() + e.offset);
        },
        true);
    if (HasFatalFailure()) return;
  }
}

// A box that answers every request of the stop 1.5 or 1.9 s late, never
// silent for 2 s, is waited for: not lost, its counts its own, the pull
// saved whole.
TEST_F(LinkSweep, ABoxLateWithEveryReplyOfTheStopIsNotLost) {
  for (int lateMs : {1500, 1900}) {
    SCOPED_TRACE(lateMs);
    Pull([&](Phase p) { box.SetReplyDelay(p == kStop ? lateMs : 0); }, true);
  }
}

// The `n`th exchange (from 0) of a phase with this letter and channel.
const Exchange& Nth(const std::vector<Exchange>& exchanges, Phase phase, char letter, std::uint8_t channel, int n = 0) {
  for (const Exchange& e : exchanges)
    if (e.phase == phase && e.letter == letter && e.channel == channel && n-- == 0) return e;
  ADD_FAILURE() << kPhaseNames[phase] << " has no such '" << letter << "' exchange";
  return exchanges.front();
}

// The same two noise bytes ahead of the stop's first count reply of a
// channel, which the box sends late, and again ahead of the save's count
// reply of that channel: neither is taken for a count (the ping after each
// shows the line out of step), the block is fetched by the box's own count
// and the pull saved whole with its exact values. Against either kind of
// box, on a line at full speed and at 57,600 baud.
TEST_F(LinkSweep, NoiseReadAsACountIsNeverTakenNorFetchedBy) {
  struct Case {
    const char* what;
    std::uint8_t (*channel)(sim::SimCpuBox&);
    int lateMs;
    bool keepsBlocks;
    int baud;
  };
  const Case cases[] = {
      {"engine, 15 ms late", EngineChannel, 15, false, 0},
      {"drum, 15 ms late, paced, a box that keeps its blocks", DrumChannel, 15, true, 57600},
      {"drum, 1,500 ms late, a box that keeps its blocks", DrumChannel, 1500, true, 0},
  };
  const std::vector<Exchange> exchanges = Exchanges();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    box.SetKeepsBlocks(c.keepsBlocks);
    box.SetLineRate(c.baud);
    const std::uint8_t channel = c.channel(box);
    const Exchange& atStop = Nth(exchanges, kStop, 'G', channel);
    const Exchange& atSave = Nth(exchanges, kSave, 'G', channel);
    Pull(
        [&](Phase p) {
          for (const Exchange* e : {&atStop, &atSave})
            if (p == e->phase) {
              box.NoiseAheadOf(box.RequestsSeen() + e->offset, {0xFF, 0x0F});
              box.DelayReplyTo(box.RequestsSeen() + e->offset, c.lateMs);
            }
        },
        true);
    if (HasFatalFailure()) return;
  }
}

// One fault on the request after the drum block of the save, after both
// blocks came exact (noise ahead of its reply, a stray byte, a reply 300
// ms late): no value is missing, and the pull is saved whole.
TEST_F(LinkSweep, AFaultOnTheRequestAfterTheDrumBlockCostsNoValue) {
  const std::vector<Exchange> exchanges = Exchanges();
  const std::size_t after = Nth(exchanges, kSave, 'F', DrumChannel(box)).offset + 1;
  const std::function<void(std::size_t)> faults[] = {
      [&](std::size_t at) {
        box.NoiseAheadOf(at, {0xFF, 0x0F});
        box.DelayReplyTo(at, 15);
      },
      [&](std::size_t at) { box.StrayByteBefore(at); },
      [&](std::size_t at) { box.DelayReplyTo(at, 300); },
  };
  int n = 0;
  for (const auto& fault : faults) {
    SCOPED_TRACE(n++);
    Pull(
        [&](Phase p) {
          if (p == kSave) fault(box.RequestsSeen() + after);
        },
        true);
    if (HasFatalFailure()) return;
  }
}

// The box's buffer replaced between the stop's first count ask of the
// drum and its confirming ask: the counts the box told in step differ, and
// the one it tells again may be the pull's length as well as another
// recording's (a count corrupted once on the line looks the same). What it
// holds is fetched by it, and its periods, unlike those the live updates
// read in the pull, show it another recording's: nothing of it is saved,
// the drum is named as lacking and the operator told that the box
// recorded again.
TEST_F(LinkSweep, ABufferRewrittenBetweenTwoCountsIsNeverSavedAsThePulls) {
  const std::vector<Exchange> exchanges = Exchanges();
  const std::size_t confirming = Nth(exchanges, kStop, 'G', DrumChannel(box), 1).offset;
  const std::vector<std::uint32_t> other(30, 99000);
  Pull(
      [&](Phase p) {
        if (p == kStop) box.RewriteTimerBufferAt(box.RequestsSeen() + confirming, DrumChannel(box), other);
      },
      false);
  EXPECT_NE(run.saveLacks.find(saverun::kLacksRecordedSince), std::string::npos) << run.saveLacks;
  EXPECT_NE(run.saveLacks.find(saverun::kLacksChannel + std::to_string(ChannelType::Speed.Value())), std::string::npos)
      << run.saveLacks;
  EXPECT_FALSE(std::filesystem::exists(run.RunPath()));
}

// Noise ahead of the answer to the begin's ping, which the box sends 0.7
// to 1.9 s late: the box took the begin and samples, and is told so once
// it answers again; the pull is saved whole.
TEST_F(LinkSweep, NoiseAheadOfTheBeginsLatePingLeavesThePullBegun) {
  for (int lateMs : {700, 1200, 1900}) {
    SCOPED_TRACE(lateMs);
    Pull(
        [&](Phase p) {
          if (p != kBegin) return;
          box.NoiseAheadOf(box.RequestsSeen() + 1, {0xE5});
          box.DelayReplyTo(box.RequestsSeen() + 1, lateMs);
        },
        true);
    EXPECT_FALSE(run.status & TMakeRun::kStatusNotBegun);
    if (HasFatalFailure()) return;
  }
}

// Noise ahead of a block of the save that the box sends about a second
// late on a line at 57,600 baud: the noise starts the block's pace early,
// and the block falls behind it. Nothing read of it is kept (its values
// may be the noise's bytes out of step): the drum is named as lacking.
TEST_F(LinkSweep, ABlockThatFellBehindAfterNoiseKeepsNothing) {
  const std::vector<Exchange> exchanges = Exchanges();
  const std::size_t fetch = Nth(exchanges, kSave, 'F', DrumChannel(box)).offset;
  box.SetLineRate(57600);
  for (const bool keeps : {true, false}) {
    SCOPED_TRACE(keeps ? "a box that keeps its blocks" : "a box that empties them");
    box.SetKeepsBlocks(keeps);
    Pull(
        [&](Phase p) {
          if (p != kSave) return;
          box.NoiseAheadOf(box.RequestsSeen() + fetch, {0xD3});
          box.DelayReplyTo(box.RequestsSeen() + fetch, 1157);
        },
        false);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
