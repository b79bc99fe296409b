// The window never waits on the line for an answer it does not need at
// once: connecting, F5 and a run ended without a save each hand the box's
// work (the re-arm, the end of the run) to the acquisition thread and return
// while the box is still answering; a later tick takes the result. The line
// is paced slowly, so a step that waited on the box would return only after
// the box had sent its whole answer: what the box has sent when the step
// returns tells, whatever the machine's load.
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "EventWaits.h"
#include "HeldLine.h"
#include "SimulatedDynoFixture.h"
#include "config/ConfigForm.h"
#include "makerun/MakeRunCommands.h"
#include "makerun/MakeRunConnection.h"
#include "makerun/RunLoopGlue.h"
#include "runloop/RunLoop.h"
#include "vcl/QKStatusBar.h"

namespace talmik7::shell {
namespace {

// A slow line: a re-arm (some hundred bytes each way) takes well over a
// quarter of a second on it.
constexpr int kSlowBaud = 4800;
constexpr double kBitsPerByte = 10.0;
// Connecting over the slow line (the check and the re-arm's answers at 4800
// baud) on a loaded machine: past the usual hang bound, reached only by a hang.
constexpr std::chrono::seconds kSlowConnectBound{60};

class NeverWaitsOnTheLine : public OnTheSimulatedDyno {
 protected:
  // Milliseconds the line takes to carry what crossed it since `received`
  // and `sent` (the box's counts).
  double WireMs(std::uint64_t received, std::uint64_t sent) const {
    const double bytes = static_cast<double>(box.BytesReceived() - received + box.BytesSent() - sent);
    return bytes * kBitsPerByte * 1000.0 / kSlowBaud;
  }
  // Bytes that crossed the line both ways since the box was made.
  std::uint64_t Crossed() const { return box.BytesReceived() + box.BytesSent(); }
  // Ticks until `acted` holds, each on its update (a tick on an update that
  // came out of step acts on no key); the bytes that had crossed the line
  // before the tick that acted and when it returned.
  struct Acting {
    std::uint64_t received = 0, sent = 0, atReturn = 0;
  };
  Acting TickUntilActed(const std::function<bool()>& acted) {
    Acting a;
    for (int i = 0; i < kHangTicks && !acted(); ++i) {
      EXPECT_TRUE(Glue().AcqThread().WaitForUpdate(kUpdateWaitMs));
      a.received = box.BytesReceived();
      a.sent = box.BytesSent();
      Loop().RunLoop();
      a.atReturn = Crossed();
    }
    EXPECT_TRUE(acted()) << "no tick acted";
    return a;
  }
  // The step that acted returned with less than half of the box's work on
  // the line crossed: it did not wait for the box's answer.
  void ReturnedBeforeTheBox(const Acting& a, const std::string& what) {
    const std::uint64_t before = a.received + a.sent, whole = Crossed() - before;
    EXPECT_GT(WireMs(a.received, a.sent), 100.0) << what << ": the box's work crossed the line";
    EXPECT_LT(a.atReturn - before, whole / 2)
        << what << " returned with " << a.atReturn - before << " of " << whole << " bytes crossed";
  }
};

// The connect timer's answer arrives on the event loop: the screen is
// connected and set up while the box is still being re-armed, with the
// re-arm's bytes still to cross the line.
TEST_F(NeverWaitsOnTheLine, ConnectingReturnsBeforeTheBoxIsRearmed) {
  box.SetLineRate(kSlowBaud);
  EnterMakeRunScreen();
  makerun::TMakeRunConnection& connection = *Main().MakeRun().Connection();
  ASSERT_TRUE(test::RunEventsUntil([&connection] { return connection.Connected(); }, kSlowConnectBound))
      << ::testing::PrintToString(PromptTexts());
  // The pass that connected came back with the re-arm still on the line.
  EXPECT_TRUE(Loop().Rearming());
  // Until the set-up is on the box, nothing starts a run or a load test:
  // the loop is not armed and the run's commands are off.
  const auto runCommandsOn = [this] {
    std::vector<std::string> on;
    for (TCommand c : {TCommand::SampleAction, TCommand::CycleTestAction, TCommand::LoadModeAction,
                       TCommand::LoadFileAction, TCommand::ControlRunAction, TCommand::ConfigRun}) {
      if (Main().Action(c)->isEnabled()) on.push_back(Main().Action(c)->objectName().toStdString());
    }
    return on;
  };
  EXPECT_NE(Loop().FRunState, runloop::Armed);
  EXPECT_EQ(runCommandsOn(), std::vector<std::string>{});
  // A menu opened meanwhile enables nothing either.
  emit Main().findChild<QMenu*>("ToolsMenu")->aboutToShow();
  EXPECT_EQ(runCommandsOn(), std::vector<std::string>{});
  const std::uint64_t received = box.BytesReceived(), sent = box.BytesSent();
  // The ticks take the re-arm when it has come, and the screen is armed.
  ASSERT_TRUE(test::RunEventsUntil([this] { return !Loop().Rearming(); }));
  const double wire = WireMs(received, sent);
  EXPECT_GT(wire, 50.0) << "the re-arm's bytes still to cross after the connecting pass";
  EXPECT_TRUE(connection.FMakeRunReady);
  EXPECT_EQ(Loop().FRunState, runloop::Armed);
  EXPECT_EQ(runCommandsOn().size(), 6u);
}

// F5 re-arms the box: the tick that reads the key returns at once, and a
// later tick takes the re-arm.
TEST_F(NeverWaitsOnTheLine, TheResetKeyReturnsBeforeTheBoxIsRearmed) {
  EnterMakeRunScreen();
  WaitConnected();
  TakeBoxJobs();
  Tick();
  box.SetLineRate(kSlowBaud);
  Tick();
  ASSERT_FALSE(Loop().Rearming());
  PressOnTheWindow(Qt::Key_F5);
  const Acting tick = TickUntilActed([this] { return Loop().Rearming(); });
  ASSERT_TRUE(Loop().Rearming());
  TakeBoxJobs();
  ASSERT_FALSE(Loop().Rearming());
  ReturnedBeforeTheBox(tick, "the F5 tick");
  EXPECT_EQ(Loop().FRunState, runloop::Armed);
  Tick();
  EXPECT_TRUE(Loop().Connected());
}

// Escape while sampling ends the run without a save: the tick returns with
// the end on the line; the loop is armed again once a later tick took it
// (the pull is too short to be a run: "Error ending run!" is queued).
TEST_F(NeverWaitsOnTheLine, EndingARunWithoutSaveReturnsBeforeTheBoxAnswers) {
  EnterMakeRunScreen();
  WaitConnected();
  TakeBoxJobs();
  Tick();
  ASSERT_NO_FATAL_FAILURE(StartSampling());
  for (int i = 0; i < 4; ++i) {
    box.Advance(0.25);
    Tick();
  }
  box.SetLineRate(kSlowBaud);
  Tick();
  PressOnTheWindow(Qt::Key_Escape);
  const Acting tick = TickUntilActed([this] { return Loop().FRunState != runloop::Sampling; });
  EXPECT_EQ(Loop().FRunState, runloop::Saving);
  TakeBoxJobs();
  EXPECT_FALSE(box.Sampling());
  ReturnedBeforeTheBox(tick, "the Escape tick");
  EXPECT_NE(Loop().FRunState, runloop::Saving);
  EXPECT_NE(Loop().FRunState, runloop::Sampling);
  EXPECT_FALSE(Loop().Rearming());
}

// Leaving the screen for the graph screen: the box's Detach (its outputs
// switched off, the port closed) runs on the acquisition thread after the
// update under way, which is not waited for; the switch returns before
// either has crossed the line.
TEST_F(NeverWaitsOnTheLine, LeavingTheScreenReturnsBeforeTheBoxIsDetached) {
  EnterMakeRunScreen();
  WaitConnected();
  Tick();
  box.SetLineRate(kSlowBaud);
  Tick();
  // An update under way, as at any moment on the armed screen.
  Glue().AcqThread().StartUpdate(Glue().Run());
  Acting leave{box.BytesReceived(), box.BytesSent(), 0};
  Main().ChangeTabSheet(kGraphScreen);
  leave.atReturn = Crossed();
  EXPECT_EQ(Main().ActiveScreen(), kGraphScreen);
  EXPECT_FALSE(Main().MakeRun().Connection()->Connected());
  // The Detach comes after the update on the line.
  Glue().AcqThread().Drain();
  ReturnedBeforeTheBox(leave, "leaving");
  // Back on the screen, the library is bound anew and connects again.
  box.SetLineRate(0);
  EnterMakeRunScreen();
  WaitConnected();
  Tick();
  EXPECT_EQ(Loop().FRunState, runloop::Armed);
}

// A start while the box's side is busy: the tick that starts the pull
// returns with the begin still waiting, the window turns meanwhile and the
// bar says what it waits for; a later tick takes the box's answer and the
// pull is recorded.
TEST_F(NeverWaitsOnTheLine, AStartReturnsBeforeTheBoxAnswersTheBegin) {
  EnterMakeRunScreen();
  WaitConnected();
  Tick();
  Main().Action(TCommand::SampleAction)->trigger();
  ASSERT_TRUE(Glue().AcqThread().WaitForUpdate(kUpdateWaitMs));
  HeldLine line(Glue().AcqThread());
  Loop().RunLoop();
  EXPECT_TRUE(line.TurnedWhileHeld()) << "the start waited for the box";
  EXPECT_EQ(Loop().FRunState, runloop::Starting);
  EXPECT_FALSE(box.Sampling());
  EXPECT_EQ(MessageBarText(), "Starting the run...");
  Shot(&Main(), "make-run-screen-starting-the-run");
  line.Open();
  for (int i = 0; i < 4 && Loop().FRunState == runloop::Starting; ++i) Tick();
  EXPECT_EQ(Loop().FRunState, runloop::Sampling);
  EXPECT_TRUE(box.Sampling());
  EXPECT_EQ(MessageBarText(), "Sampling...");
  EXPECT_TRUE(PromptTexts().empty()) << ::testing::PrintToString(PromptTexts());
}

// Run Config's OK while the box's side is busy: the dialog closes and the
// window turns with the re-arm from what it stored still waiting, the bar
// saying so; a later tick takes the re-arm and the screen is armed again.
TEST_F(NeverWaitsOnTheLine, RunConfigsOkReturnsBeforeTheBoxIsRearmed) {
  EnterMakeRunScreen();
  WaitConnected();
  Tick();
  std::unique_ptr<HeldLine> line;
  bool shown = false;
  WhenModalShows([&](QWidget* w) {
    auto* form = qobject_cast<TConfigForm*>(w);
    ASSERT_NE(form, nullptr);
    shown = true;
    line = std::make_unique<HeldLine>(Glue().AcqThread());
    form->OKBtn->click();
  });
  ASSERT_NO_FATAL_FAILURE(ChooseRunConfig());
  ASSERT_TRUE(shown);
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(line->TurnedWhileHeld()) << "the OK waited for the box";
  EXPECT_TRUE(Loop().Rearming());
  EXPECT_EQ(MessageBarText(), "Setting up the dyno electronics for the run...");
  line->Open();
  TakeBoxJobs();
  EXPECT_FALSE(Loop().Rearming());
  Tick();
  EXPECT_EQ(Loop().FRunState, runloop::Armed);
  EXPECT_TRUE(Loop().Connected());
}

}  // namespace
}  // namespace talmik7::shell
