// The begin, the stop and the pull's counts of a run meet a box silent for
// a moment (0.3, 0.6 or 1.1 s, short of the link's 2 s rule) or for good:
// a count is the box's, never a missed reply read as 0; the operator is
// told at once of a begin the box missed; a box lost at the stop is no
// pull too short to keep.
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "Solmet32.h"
#include "TimeBudget.h"
#include "dyno/LiveUpdate.h"
#include "dyno/ResetRun.h"
#include "dyno/SaveRun.h"
#include "live/LinkFaultFixture.h"

using namespace talmik7;
using namespace talmik7::test;

namespace {

// ---- the begin, the stop and the pull's counts met by silence ----

// The stop, or the engine's or the drum's count after it, meets a box
// silent for 0.3, 0.6 or 1.1 s: each is asked again once the box answers,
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
      EXPECT_LT(MsSince(start), talmik7::test::BudgetMs(ms + 1000));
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

// The begin meets a box silent for 0.3, 0.6 or 1.1 s: BeginRun comes back
// within a second, and the record says the box did not begin exactly when
// the box records nothing (0.3 s is over by the begin's one resync, 1.1 s
// is not). A begin the box missed is taken by the next one once the box
// answers again, and that pull is saved whole.
TEST_F(LinkFaultTest, ABeginMetBySilenceSaysWhetherTheBoxBegan) {
  Connect();
  int n = 0;
  for (int ms : {300, 600, 1100}) {
    SCOPED_TRACE("silent " + std::to_string(ms) + " ms");
    run.SetRunPath(dir.File("Begin_" + std::to_string(++n) + ".drf"));
    ASSERT_EQ(ResetRun(&run), 0);
    box.SilenceFor('B', ms);
    const auto start = std::chrono::steady_clock::now();
    BeginRun(&run);
    EXPECT_LT(MsSince(start), talmik7::test::BudgetMs(1000));
    const bool began = !(run.status & TMakeRun::kStatusNotBegun);
    EXPECT_EQ(began, box.Sampling());
    if (ms == 300) {
      EXPECT_TRUE(began);
    }
    if (ms == 1100) {
      EXPECT_FALSE(began);
    }
    if (!began) {
      // The operator's next start, once the box answers again.
      std::this_thread::sleep_until(start + std::chrono::milliseconds(ms + 50));
      int result = live::kNoAnswer;
      for (int i = 0; i < 3 && result != 0; ++i) result = Update();
      ASSERT_EQ(result, 0);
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

// A box silent for good from the stop: once it has not answered for the
// link's bound, EndRun says the link is lost (not a count of 0, which
// would let the pull go as too short), the live update reports the box
// lost, and nothing went out to the box that would let the pull go.
TEST_F(LinkFaultTest, ABoxLostAtTheStopIsNoShortPull) {
  Connect();
  ASSERT_EQ(ResetRun(&run), 0);
  BeginRun(&run);
  for (int i = 0; i < 4; ++i) {
    box.Advance(0.25);
    State().dive->Update();
  }
  box.SilenceFor('E', 60000);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(EndRun(&run), endrun::kLinkLost);
  EXPECT_GE(MsSince(start), static_cast<long>(Cpu::kSilentBeforeLostMs) - 300);
  EXPECT_LT(MsSince(start), talmik7::test::BudgetMs(Cpu::kSilentBeforeLostMs + 1500));
  EXPECT_EQ(UpdateGauges(&run), live::kNoAnswer);
  EXPECT_TRUE(box.Sampling());  // it never heard the stop, and holds the pull
}

}  // namespace
