// The window never waits on the line for an answer it does not need at
// once: connecting, F5 and a run ended without a save each hand the box's
// work (the re-arm, the end of the run) to the acquisition thread and return
// while the box is still answering; a later tick takes the result. The line
// is paced slowly, so a step that waited on the box would take longer than
// the box's whole answer.
#include <QApplication>
#include <QElapsedTimer>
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
#include <thread>
#include <vector>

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

class NeverWaitsOnTheLine : public OnTheSimulatedDyno {
 protected:
  // Holds the acquisition thread (what the box is asked waits behind it)
  // until Open, or for a bound only a hang reaches; counts the turns of the
  // window thread's own timer while it holds.
  struct HeldLine {
    struct Gate {
      std::promise<void> open;
      std::atomic<bool> held{true};
    };
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    int turns = 0;
    QTimer timer;
    explicit HeldLine(acqlib::TAcqThread& thread) {
      thread.Later([gate = gate, opened = gate->open.get_future().share()](acqlib::TAcqLibrary&) {
        opened.wait_for(std::chrono::seconds(10));
        gate->held = false;
      });
      QObject::connect(&timer, &QTimer::timeout, [this] { turns += gate->held ? 1 : 0; });
      timer.start(0);
    }
    ~HeldLine() { Open(); }
    // Turns the event loop until the window's timer has fired with the line held.
    bool TurnedWhileHeld() {
      while (turns == 0 && gate->held) QApplication::processEvents(QEventLoop::AllEvents, 10);
      return turns > 0;
    }
    void Open() {
      if (!std::exchange(opened_, true)) gate->open.set_value();
      timer.stop();
    }

   private:
    bool opened_ = false;
  };
  // Milliseconds the line takes to carry what crossed it since `sent` and
  // `received` (the box's counts).
  double WireMs(std::uint64_t received, std::uint64_t sent) const {
    const double bytes = static_cast<double>(box.BytesReceived() - received + box.BytesSent() - sent);
    return bytes * kBitsPerByte * 1000.0 / kSlowBaud;
  }
  std::string MessageBarText() {
    return Main().findChild<TQKStatusBar*>("MessageQKStatusBar")->Panels()[0].Text.toStdString();
  }
  // One tick of the loop, timed (milliseconds).
  double TimedTick() {
    EXPECT_TRUE(Glue().AcqThread().WaitForUpdate(kUpdateWaitMs));
    QElapsedTimer timer;
    timer.start();
    Loop().RunLoop();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
  }
};

// The connect timer's answer arrives on the event loop: the screen is
// connected and set up while the box is still being re-armed, and the
// longest pass of the event loop stays well inside the re-arm's wire time.
TEST_F(NeverWaitsOnTheLine, ConnectingReturnsBeforeTheBoxIsRearmed) {
  box.SetLineRate(kSlowBaud);
  EnterMakeRunScreen();
  makerun::TMakeRunConnection& connection = *Main().MakeRun().Connection();
  QElapsedTimer waited;
  waited.start();
  double longest = 0.0;
  while (!connection.Connected() && waited.elapsed() < 60000) {
    QElapsedTimer pass;
    pass.start();
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!connection.Connected()) continue;
    longest = static_cast<double>(pass.nsecsElapsed()) / 1e6;
  }
  ASSERT_TRUE(connection.Connected()) << ::testing::PrintToString(PromptTexts());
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
  QElapsedTimer rearm;
  rearm.start();
  while (Loop().Rearming() && rearm.elapsed() < 30000) QApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_FALSE(Loop().Rearming());
  const double wire = WireMs(received, sent);
  EXPECT_GT(wire, 50.0) << "the re-arm's bytes still to cross after the connecting pass";
  EXPECT_LT(longest, static_cast<double>(rearm.elapsed()))
      << "the connecting pass took " << longest << " ms, the rest of the re-arm " << rearm.elapsed() << " ms";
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
  const std::uint64_t received = box.BytesReceived(), sent = box.BytesSent();
  const double tick = TimedTick();
  EXPECT_TRUE(Loop().Rearming());
  TakeBoxJobs();
  ASSERT_FALSE(Loop().Rearming());
  const double wire = WireMs(received, sent);
  EXPECT_LT(tick, wire / 2) << "the F5 tick took " << tick << " ms against " << wire << " ms of wire";
  EXPECT_EQ(Loop().FRunState, runloop::Armed);
  Tick();
  EXPECT_TRUE(Loop().FConnected);
}

// Escape while sampling ends the run without a save: the tick returns with
// the end on the line; the loop is armed again once a later tick took it
// (the pull is too short to be a run: "Error ending run!" is queued).
TEST_F(NeverWaitsOnTheLine, EndingARunWithoutSaveReturnsBeforeTheBoxAnswers) {
  EnterMakeRunScreen();
  WaitConnected();
  TakeBoxJobs();
  Tick();
  Main().Action(TCommand::SampleAction)->trigger();
  Tick();
  for (int i = 0; i < 500 && !box.Sampling(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_TRUE(box.Sampling());
  ASSERT_EQ(Loop().FRunState, runloop::Sampling);
  for (int i = 0; i < 4; ++i) {
    box.Advance(0.25);
    Tick();
  }
  box.SetLineRate(kSlowBaud);
  Tick();
  PressOnTheWindow(Qt::Key_Escape);
  const std::uint64_t received = box.BytesReceived(), sent = box.BytesSent();
  const double tick = TimedTick();
  EXPECT_EQ(Loop().FRunState, runloop::Saving);
  TakeBoxJobs();
  EXPECT_FALSE(box.Sampling());
  const double wire = WireMs(received, sent);
  EXPECT_LT(tick, wire / 2) << "the Escape tick took " << tick << " ms against " << wire << " ms of wire";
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
  const std::uint64_t received = box.BytesReceived(), sent = box.BytesSent();
  QElapsedTimer timer;
  timer.start();
  Main().ChangeTabSheet(kGraphScreen);
  const double leave = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  EXPECT_EQ(Main().ActiveScreen(), kGraphScreen);
  EXPECT_FALSE(Main().MakeRun().Connection()->Connected());
  // The Detach comes after the update on the line.
  Glue().AcqThread().Drain();
  const double wire = WireMs(received, sent);
  EXPECT_LT(leave, wire / 2) << "leaving took " << leave << " ms against " << wire << " ms of wire";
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
  emit Main().findChild<QMenu*>("ToolsMenu")->aboutToShow();
  ASSERT_TRUE(Main().Action(TCommand::ConfigRun)->isEnabled());
  Main().Action(TCommand::ConfigRun)->trigger();
  emit Main().findChild<QMenu*>("ToolsMenu")->aboutToHide();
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
  EXPECT_TRUE(Loop().FConnected);
}

}  // namespace
}  // namespace talmik7::shell
