// Automatic start and stop as the operator in the car uses it, on the
// simulated box: switched on from the Tools menu, the engine speed passing
// the start value starts a recording and passing the stop value ends and
// saves it; a pull made while the result of the last one is still shown
// (nobody at the screen to close it) is recorded as well: the result gives
// way to it, and the new result follows.
#include <QAction>
#include <QWidget>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "EventWaits.h"
#include "Makeruninfo.h"
#include "SimulatedDynoFixture.h"
#include "makerun/MakeRunCommands.h"
#include "makerun/RunLoopGlue.h"
#include "runloop/RunLoop.h"

namespace talmik7::shell {
namespace {

namespace fs = std::filesystem;

// Engine speed per drum speed in the pull gear (RPM per ft/s).
constexpr double kRpmPerFps = 100.0;
// The box's time between the readings the test sets: the pulse trains
// follow the speed as it changes.
constexpr double kStep = 0.001;
// One ignition pulse every other turn, as the run's plug firing (720
// degrees) counts them.
constexpr int kDegreesPerPulse = 720;
// The loop's tick, in the box's seconds.
constexpr double kTickSeconds = 0.25;
// How far below the start value the car cruises between pulls, and how
// far past the stop value a pull goes (RPM).
constexpr double kBelowStart = 500.0, kPastStop = 500.0;

class AutomaticStartStop : public OnTheSimulatedDyno {
 protected:
  // The car at the engine speed `rpmAt` gives for the time since the call,
  // for `seconds` of the box's time; the loop ticks each quarter second.
  void Drive(const std::function<double(double)>& rpmAt, double seconds) {
    double t = 0.0;
    while (t < seconds - kStep / 2 && !HasFatalFailure()) {
      for (const double until = t + kTickSeconds - kStep / 2; t < until; t += kStep) {
        const double rpm = rpmAt(t);
        box.SetEngine(rpm, kDegreesPerPulse);
        box.SetDrumSpeed(0, rpm / kRpmPerFps);
        box.Advance(kStep);
      }
      Tick();
    }
  }
  // From `from` to `to` RPM at an even rate over `seconds`.
  void Ramp(double from, double to, double seconds) {
    Drive([=](double t) { return from + (to - from) * t / seconds; }, seconds);
  }
  // The car held at `rpm` until `done` holds (bounded only against a hang).
  bool HoldUntil(double rpm, const std::function<bool()>& done) {
    box.SetEngine(rpm, kDegreesPerPulse);
    box.SetDrumSpeed(0, rpm / kRpmPerFps);
    return TickUntil(done, kTickSeconds);
  }
};

TEST_F(AutomaticStartStop, APullMadeWhileTheLastResultIsShownIsRecordedAndShown) {
  TMain& main = ShownOnTheDyno();
  const std::string runs = dir_.Path() + "/auto";
  fs::create_directories(runs);
  main.RunFiles().SaveTreeExpansion(runs, false, "");
  main.ChangeTabSheet(kMakeRunScreen);
  ASSERT_NO_FATAL_FAILURE(WaitConnected());
  runloop::TRunLoop& loop = Loop();
  ASSERT_EQ(Glue().Run().RunPath(), runs + "/RunFile_001.drf");

  // Switched on from the Tools menu: engine speed, its start and stop values
  // as stored (those past the redline lowered to it).
  ChooseFromMenu(main, "ToolsMenu", TCommand::ControlRunAction);
  ASSERT_TRUE(main.Action(TCommand::ControlRunAction)->isChecked());
  ASSERT_EQ(loop.FControlChannel, ChannelId(3));
  const double start = loop.FControlStart, stop = loop.FControlStop;
  ASSERT_LT(start + 1000.0, stop);
  const double cruise = start - kBelowStart;

  // The first pull starts and ends by itself and is saved; its result shows.
  ASSERT_TRUE(HoldUntil(cruise, [&] { return loop.FAutoArmed; }));
  ASSERT_NO_FATAL_FAILURE(Ramp(cruise, stop + kPastStop, 3.0));
  ASSERT_TRUE(HoldUntil(stop + kPastStop, [&] { return loop.FRunState != runloop::Sampling; }));
  ASSERT_EQ(loop.FLastRunPath, runs + "/RunFile_001.drf");
  // Its runs load off the GUI thread; the window shows once they are in.
  ASSERT_TRUE(HoldUntil(cruise, [&] { return Glue().GraphWindowOpen(); }));
  ASSERT_TRUE(test::RunEventsUntil(
      [&] {
        const makerun::TResultWindow* result = Glue().ResultWindow();
        return result && result->Window() && result->Window()->isVisible();
      },
      std::chrono::milliseconds(kResultWaitMs)))
      << "the first pull's result never showed";
  QWidget* firstResult = Glue().ResultWindow()->Window();

  // Nobody closes it. The driver cruises, then pulls again: the result
  // gives way to the pull, which is recorded.
  ASSERT_TRUE(HoldUntil(cruise, [&] { return loop.FAutoArmed; }));
  EXPECT_EQ(loop.FRunState, runloop::ShowingResult);
  ASSERT_NO_FATAL_FAILURE(Ramp(cruise, (start + stop) / 2, 1.5));
  EXPECT_EQ(loop.FRunState, runloop::Sampling) << "the pull made while the result was shown is not recorded";
  EXPECT_FALSE(firstResult->isVisible());
  EXPECT_EQ(MessageBarText(), "Sampling...");
  ASSERT_NO_FATAL_FAILURE(Ramp((start + stop) / 2, stop + kPastStop, 1.5));
  ASSERT_TRUE(HoldUntil(stop + kPastStop, [&] { return loop.FRunState != runloop::Sampling; }));
  EXPECT_EQ(loop.FLastRunPath, runs + "/RunFile_002.drf");
  EXPECT_TRUE(fs::is_regular_file(runs + "/RunFile_002.drf"));

  // Its own result follows, closed here; the screen is armed again.
  CloseTheResultWindow();
  UntilResultClosed();
  EXPECT_EQ(loop.FRunState, runloop::Armed);
  EXPECT_TRUE(PromptTexts().empty()) << PromptTexts()[0];
  ChooseFromMenu(main, "ToolsMenu", TCommand::ControlRunAction);
  EXPECT_FALSE(main.Action(TCommand::ControlRunAction)->isChecked());
  main.ChangeTabSheet(kGraphScreen);
}

}  // namespace
}  // namespace talmik7::shell
