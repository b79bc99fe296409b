// The box's jobs the run loop hands to the acquisition side and takes at a
// later tick: the begin, and the end of a run when the box goes silent at
// the stop or the operator leaves the screen while it is saved.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "RunLoopTestSupport.h"

namespace talmik7::test {
namespace {

// The box lost at the stop while the operator leaves the screen (the pull
// stopped with Enter, or its save under way) or closes the program: the
// outcome is told where the operator lands, once, with the box that names
// the pull not saved and why (shown there, not by the loop); the bar never
// says "saved".
TEST(RunLoop, ABoxLostAtTheStopIsToldInABoxWhenLeavingOrClosing) {
  const std::string why = "The run was not saved: the dyno electronics stopped answering at its end.";
  for (const char* how : {"leaving after Enter", "leaving during the save", "closing"}) {
    SCOPED_TRACE(how);
    const std::string way = how;
    RunLoopRig rig;
    rig.lib.samples = endrun::kFewestKept;
    rig.lib.endStatus = TMakeRun::kStatusLostAtStop | TMakeRun::kStatusCountsUnknown;
    rig.StartRun();
    rig.ends.hold = true;
    bool left = false;
    if (way == "leaving after Enter") {
      rig.loop.KeyPressed(TKey::Enter);
      ASSERT_TRUE(rig.loop.End().Leave([&] { left = true; }));
    } else {
      rig.keys.Press(TKey::Enter);
      rig.Tick();
      ASSERT_EQ(rig.loop.FRunState, Saving);
      if (way == "closing") {
        rig.loop.HoldForClose(true);
        ASSERT_FALSE(rig.loop.End().Then(TLanding::Close, [&] { left = true; }));
      } else {
        ASSERT_TRUE(rig.loop.End().Leave([&] { left = true; }));
      }
    }
    EXPECT_FALSE(left) << "the save is still under way";
    EXPECT_TRUE(rig.host.errorBoxes.empty());
    rig.ends.hold = false;
    rig.Tick();
    EXPECT_TRUE(left);
    rig.Tick();
    ASSERT_EQ(rig.told.told.size(), 1u) << "told once";
    const auto& [landing, told] = rig.told.told[0];
    EXPECT_EQ(landing, way == "closing" ? TLanding::Close : TLanding::Command);
    EXPECT_EQ(told.kind, TRunOutcome::NotSaved);
    EXPECT_EQ(told.text, why);
    EXPECT_EQ(told.boxText, "RunFile_012: " + why);
    EXPECT_TRUE(rig.host.errorBoxes.empty());
    EXPECT_EQ(rig.lib.saves, 0);
    EXPECT_EQ(rig.lib.resets, 0);
    for (const std::string& text : rig.host.messageBarTexts) EXPECT_EQ(text.find("saved."), std::string::npos) << text;
  }
}

// The begin is answered on the acquisition side: until a tick takes the
// box's answer the loop is Starting, the lamp off and the bar saying what
// it waits for; a stop pressed meanwhile stands. A box that took the begin
// is recorded; one that did not is told, and nothing is recorded.
TEST(RunLoop, TheBeginIsTakenByALaterTick) {
  for (const bool begins : {true, false}) {
    SCOPED_TRACE(begins ? "begins" : "does not begin");
    RunLoopRig rig;
    rig.lib.begins = begins;
    rig.ends.hold = rig.ends.holdBegins = true;
    rig.keys.Press(TKey::Enter);
    rig.Tick();
    ASSERT_EQ(rig.loop.FRunState, Starting);
    EXPECT_EQ(rig.lib.beginRuns, 1);
    EXPECT_FALSE(rig.host.lamps[TRunLamp::Sampling]);
    EXPECT_EQ(rig.host.bars[kMessageBar].text, "Starting the run...");
    const int polls = rig.lib.polls;
    rig.Tick();
    EXPECT_EQ(rig.loop.FRunState, Starting);
    EXPECT_EQ(rig.lib.polls, polls) << "no update while the begin is out";
    rig.loop.KeyPressed(TKey::Enter);
    rig.keys.Press(TKey::Enter);
    rig.ends.hold = rig.ends.holdBegins = false;
    rig.Tick();
    if (begins) {
      EXPECT_EQ(rig.loop.FRunState, Sampling);
      EXPECT_TRUE(rig.host.lamps[TRunLamp::Sampling]);
      rig.Tick();
      EXPECT_EQ(rig.lib.saves, 1) << "the Enter pressed while starting stopped the pull";
    } else {
      EXPECT_EQ(rig.loop.FRunState, ShowingMessages);
      EXPECT_EQ(rig.host.bars[kMessageBar].text, "Error starting run!");
      EXPECT_FALSE(rig.host.lamps[TRunLamp::Sampling]);
      EXPECT_FALSE(rig.host.checked[TRunAction::Sample]);
      rig.Tick();
      EXPECT_EQ(rig.lib.saves, 0);
    }
  }
}

// The screen left while a pull is saved: the save goes on and no window of
// the loop opens meanwhile; once it is over the screen is let go and the
// pull goes into the graph by the one call (no result window made), and
// what became of it is told on the next screen. Back on the screen before
// that, the loop goes on as if never left (its result window shows, its
// bar tells the save).
TEST(RunLoop, LeavingDuringTheSaveLetsItEndThenGraphsThePull) {
  for (const bool comeBack : {false, true}) {
    SCOPED_TRACE(comeBack ? "came back" : "left");
    RunLoopRig rig;
    rig.StartRun();
    rig.ends.hold = true;
    rig.keys.Press(TKey::Enter);
    rig.Tick();
    ASSERT_EQ(rig.loop.FRunState, Saving);
    bool left = false;
    ASSERT_TRUE(rig.loop.End().Leave([&] {
      left = true;
      rig.loop.StopRunLoop();
    }));
    rig.Tick();
    EXPECT_EQ(rig.loop.FRunState, Saving) << "the save is still under way";
    if (comeBack) rig.loop.End().Stay();
    rig.ends.hold = false;
    for (int i = 0; i < 3; ++i) rig.Tick();
    EXPECT_EQ(rig.lib.saves, 1);
    EXPECT_EQ(rig.host.savedFiles, std::vector<std::string>{"/runs/RunFile_012.drf"});
    EXPECT_EQ(left, !comeBack);
    EXPECT_EQ(rig.host.graphsShown.size(), comeBack ? 1u : 0u);
    EXPECT_EQ(rig.host.graphedRuns.size(), comeBack ? 0u : 1u);
    const std::vector<std::string>& bar = rig.host.messageBarTexts;
    EXPECT_NE(std::find(bar.begin(), bar.end(), "RunFile_012.drf has been saved."), bar.end());
    ASSERT_EQ(rig.told.told.size(), comeBack ? 0u : 1u);
    if (!comeBack) {
      EXPECT_EQ(rig.told.told[0].first, TLanding::Command);
      EXPECT_EQ(rig.told.told[0].second.text, "RunFile_012.drf has been saved.");
    }
    EXPECT_TRUE(rig.host.errorBoxes.empty());
    EXPECT_EQ(rig.loop.FRunState, comeBack ? Armed : Stopped);
  }
}

}  // namespace
}  // namespace talmik7::test
