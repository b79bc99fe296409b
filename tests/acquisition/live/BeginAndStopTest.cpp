// The begin, the stop and the pull's counts of a run meet a box silent for
// a moment (0.3, 0.6 or 1.1 s, short of the link's 2 s rule) or for good:
// each reply is waited for up to the link's bound, then the request is
// made again once the box answers; a count is the box's, never a missed
// reply read as 0; the record says the box did not begin exactly when it
// records nothing; a box lost at the stop is no pull too short to keep. A
// begin whose write fails is sent again or the start refused.
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "Solmet32.h"
#include "TimeBudget.h"
#include "acqlib/LiveUpdates.h"
#include "dyno/LiveUpdate.h"
#include "dyno/ResetRun.h"
#include "dyno/SaveRun.h"
#include "live/LinkFaultFixture.h"

using namespace talmik7;
using namespace talmik7::test;

namespace {

// ---- the begin, the stop and the pull's counts met by silence ----

// The stop, or the engine's or the drum's count after it, meets a box
// silent for 0.3, 0.6 or 1.1 s: its answer is waited for up to the link's
// bound, and it is asked again once the box answers,
// so the box ends the pull, EndRun gives the samples the box holds (a count
// is 0 only from the box's answer), and the pull is saved whole.
TEST_F(LinkFaultTest, AStopOrACountMetBySilenceIsAskedAgainAndThePullSaved) {
  struct Case {
    const char* what;
    char letter;
    std::function<int(sim::SimCpuBox&)> channel;  // -1: any
  };
  const Case cases[] = {
      {"stop", 'E', [](sim::SimCpuBox&) { return -1; }},
      {"engine count", 'G', [](sim::SimCpuBox& b) { return EngineChannel(b); }},
      {"drum count", 'G', [](sim::SimCpuBox& b) { return DrumChannel(b); }},
  };
  Connect();
  int n = 0;
  for (const Case& c : cases)
    for (int ms : {300, 600, 1100}) {
      SCOPED_TRACE(std::string(c.what) + " silent " + std::to_string(ms) + " ms");
      run.SetRunPath(dir.File("Stop_" + std::to_string(++n) + ".drf"));
      ASSERT_EQ(ResetRun(&run), 0);
      BeginRun(&run);
      ASSERT_FALSE(run.status & TMakeRun::kStatusNotBegun);
      for (int i = 0; i < 8; ++i) {
        box.Advance(0.25);
        State().dive->Update();
      }
      const std::size_t held = box.BufferedPeriods(EngineChannel(box)) + box.BufferedPeriods(DrumChannel(box));
      ASSERT_GE(held, 30u);
      box.ClearLog();
      box.SilenceFor(c.letter, ms, c.channel(box));
      const auto start = std::chrono::steady_clock::now();
      EXPECT_EQ(EndRun(&run), held);
      EXPECT_LT(MsSince(start), talmik7::test::BudgetMs(Cpu::kSilentBeforeLostMs + 1000));
      EXPECT_FALSE(box.Sampling());
      // The silence met the request, which went out again.
      EXPECT_GE(box.Requests(c.letter).size(), c.letter == 'E' ? 2u : 3u);
      ASSERT_EQ(SaveData(&run), saverun::kComplete);
      TRunData data;
      EXPECT_EQ(LoadFileData(run.RunPath().c_str(), &data, nullptr), 0);
      EXPECT_EQ(data.DrumCount(), 1u);
      EXPECT_FALSE(State().dive->cpu().LinkLost());
    }
}

// The begin meets a box silent for 0.3, 0.6 or 1.1 s (it hears neither
// the begin nor the ping after it), or for 3 s: the ping's answer is waited
// for up to the link's bound, and a box that answers the resync then is
// sent the begin again and records the pull, which is saved whole; one
// still silent is lost, and the record says it did not begin. Either way
// BeginRun comes back within the bound and a resync, and the record says
// the box did not begin exactly when the box records nothing.
TEST_F(LinkFaultTest, ABeginMetBySilenceSaysWhetherTheBoxBegan) {
  constexpr int kLongerThanTheBoundMs = 3000;
  Connect();
  int n = 0;
  for (int ms : {300, 600, 1100, kLongerThanTheBoundMs}) {
    SCOPED_TRACE("silent " + std::to_string(ms) + " ms");
    run.SetRunPath(dir.File("Begin_" + std::to_string(++n) + ".drf"));
    ASSERT_EQ(ResetRun(&run), 0);
    box.SilenceFor('B', ms);
    const auto start = std::chrono::steady_clock::now();
    BeginRun(&run);
    EXPECT_LT(MsSince(start), talmik7::test::BudgetMs(Cpu::kSilentBeforeLostMs + StreamLink::kResyncBudgetMs + 500));
    const bool began = !(run.status & TMakeRun::kStatusNotBegun);
    EXPECT_EQ(began, box.Sampling());
    EXPECT_EQ(began, ms != kLongerThanTheBoundMs);
    if (!began) {
      // Lost: the screen connects again once the box answers, and the
      // operator's next start records the pull.
      EXPECT_TRUE(State().dive->cpu().LinkLost());
      std::this_thread::sleep_until(start + std::chrono::milliseconds(ms + 50));
      Connect();
      BeginRun(&run);
      EXPECT_FALSE(run.status & TMakeRun::kStatusNotBegun);
      EXPECT_TRUE(box.Sampling());
    }
    for (int i = 0; i < 8; ++i) {
      box.Advance(0.25);
      State().dive->Update();
    }
    EXPECT_GE(EndRun(&run), 30u);
    ASSERT_EQ(SaveData(&run), saverun::kComplete);
    TRunData data;
    EXPECT_EQ(LoadFileData(run.RunPath().c_str(), &data, nullptr), 0);
    EXPECT_EQ(data.DrumCount(), 1u);
  }
}

// The box holds CTS as the begin goes out, so the begin's write finds no
// room and times out. Released while the link resyncs after it, the box is
// sent the begin again and records the pull; held past the begin, the start
// is refused and the record says so. The record says the box began exactly
// when it samples. A release that came before the write, or after the
// resync gave up, met another case: that pull is made again (bounded).
TEST_F(LinkFaultTest, ABeginWhoseWriteFailsIsSentAgainOrRefused) {
  // Past the begin's write time-out (55 ms), well inside the resync after
  // it (350 ms for a late reply, then its pings).
  constexpr int kReleaseAfterMs = 150;
  constexpr int kPullsForACase = 5;
  Connect();
  int n = 0;
  for (const bool released : {true, false}) {
    SCOPED_TRACE(released ? "CTS released during the resync" : "CTS held past the begin");
    bool met = false;
    for (int pull = 0; pull < kPullsForACase && !met && !HasFatalFailure(); ++pull) {
      run.SetRunPath(dir.File("Held_" + std::to_string(++n) + ".drf"));
      ASSERT_EQ(ResetRun(&run), 0);
      box.ClearLog();
      const std::uint32_t faults = State().dive->cpu().FaultCount();
      ASSERT_TRUE(box.HoldClearToSend(true));
      std::thread release;
      if (released)
        release = std::thread([&] {
          std::this_thread::sleep_for(std::chrono::milliseconds(kReleaseAfterMs));
          box.HoldClearToSend(false);
        });
      BeginRun(&run);
      if (release.joinable()) release.join();
      box.HoldClearToSend(false);
      const bool began = !(run.status & TMakeRun::kStatusNotBegun);
      EXPECT_EQ(began, box.Sampling());
      EXPECT_LE(box.Requests('B').size(), 1u);
      EXPECT_FALSE(State().dive->cpu().LinkLost());
      // The hold met the begin's write, and the release came as the case
      // means it.
      met = State().dive->cpu().FaultCount() != faults && began == released;
      if (!began) continue;
      for (int i = 0; i < 8; ++i) {
        box.Advance(0.25);
        State().dive->Update();
      }
      EXPECT_GE(EndRun(&run), 30u);
      ASSERT_EQ(SaveData(&run), saverun::kComplete);
    }
    EXPECT_TRUE(met);
  }
}

// The program's view of the exports (its end-of-run job calls them so).
class ExportsAsTheProgram final : public acqlib::TAcqLibrary {
 public:
  std::uint16_t CardCheck(TMakeRun* run) override { return ::CardCheck(run); }
  std::uint16_t ResetRun(TMakeRun* run) override { return ::ResetRun(run); }
  void BeginRun(TMakeRun* run) override { ::BeginRun(run); }
  std::uint16_t UpdateGauges(TMakeRun* run) override { return ::UpdateGauges(run); }
  std::uint32_t EndRun(TMakeRun* run) override {
    const std::uint32_t samples = ::EndRun(run);
    if (afterEnd) afterEnd();
    return samples;
  }
  std::uint8_t SaveData(TMakeRun* run) override { return ::SaveData(run); }
  double Calibrate(std::uint32_t operation, double value, std::int32_t module) override {
    return ::Calibrate(operation, value, module);
  }
  std::uint16_t SetStrCallBack(TStrCallBack callback) override { return ::SetStrCallBack(callback); }
  std::int32_t Detach() override { return ::Detach(); }

  std::function<void()> afterEnd;
};

// A stop whose counts the box did not give, or that found the box silent
// for good (past the link's bound), ends a pull the box may hold whole:
// EndRun's result keeps it for a caller that reads the documented signed
// 32-bit count, for one that keeps the low 16 bits (signed or not), and for
// the program; the record's status bits say what went wrong. A box that
// answers has its pull saved whole; a box lost is asked nothing more (it
// never heard the stop, and still holds the pull).
TEST_F(LinkFaultTest, AStopWithoutTheBoxsCountsKeepsThePullForEveryCaller) {
  struct Case {
    const char* what;
    bool lost;
  };
  // The lost box last: it stays lost.
  for (const Case c : {Case{"counts unanswered", false}, Case{"box lost at the stop", true}}) {
    SCOPED_TRACE(c.what);
    Connect();
    for (const bool asTheProgram : {false, true}) {
      if (c.lost && !asTheProgram) continue;  // one stop only: the box is lost after it
      SCOPED_TRACE(asTheProgram ? "the program" : "the export");
      run.SetRunPath(dir.File(std::string(c.lost ? "Lost" : "Unknown") + (asTheProgram ? "_P" : "_E") + ".drf"));
      ASSERT_EQ(ResetRun(&run), 0);
      BeginRun(&run);
      ASSERT_FALSE(run.status & TMakeRun::kStatusNotBegun);
      for (int i = 0; i < 8; ++i) {
        box.Advance(0.25);
        State().dive->Update();
      }
      if (c.lost) {
        box.SilenceFor('E', 60000);
      } else {
        box.SetUnanswered('G', true);
      }
      // The box answers every count again once the stop is over.
      ExportsAsTheProgram program;
      program.afterEnd = [&] { box.SetUnanswered('G', false); };
      acqlib::TRunEndResult job;
      std::uint32_t samples = 0;
      if (asTheProgram) {
        job = acqlib::RunEndJob(program, run,
                                acqlib::TRunEnd{.end = true, .save = true, .minSamples = 30, .reset = true});
        samples = job.samples;
      } else {
        samples = program.EndRun(&run);
      }
      EXPECT_GE(static_cast<std::int32_t>(samples), 30) << samples;
      EXPECT_GE(static_cast<std::uint16_t>(samples), 30) << samples;
      EXPECT_GE(static_cast<std::int16_t>(samples), 30) << samples;
      EXPECT_TRUE(run.status & TMakeRun::kStatusCountsUnknown);
      EXPECT_EQ((run.status & TMakeRun::kStatusLostAtStop) != 0, c.lost);
      if (c.lost) {
        EXPECT_TRUE(job.lostAtStop);
        EXPECT_FALSE(job.saveTried);
        EXPECT_FALSE(job.rearmed);
        EXPECT_EQ(UpdateGauges(&run), live::kNoAnswer);
        EXPECT_TRUE(box.Sampling());  // it never heard the stop, and holds the pull
        continue;
      }
      EXPECT_FALSE(box.Sampling());
      if (asTheProgram) {
        EXPECT_TRUE(job.saveTried);
        EXPECT_EQ(job.saved, saverun::kComplete);
        EXPECT_TRUE(job.rearmed);
      } else {
        ASSERT_EQ(SaveData(&run), saverun::kComplete);
      }
      TRunData data;
      EXPECT_EQ(LoadFileData(run.RunPath().c_str(), &data, nullptr), 0);
      EXPECT_EQ(data.DrumCount(), 1u);
      // The next begin clears the stop's bits, and a stop the box answers
      // whole leaves them clear.
      BeginRun(&run);
      EXPECT_FALSE(run.status & (TMakeRun::kStatusCountsUnknown | TMakeRun::kStatusLostAtStop));
      run.status |= TMakeRun::kStatusCountsUnknown;
      EndRun(&run);
      EXPECT_FALSE(run.status & (TMakeRun::kStatusCountsUnknown | TMakeRun::kStatusLostAtStop));
    }
  }
}

}  // namespace
