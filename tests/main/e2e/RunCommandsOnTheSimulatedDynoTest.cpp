// Which of the make-run screen's commands the operator is offered follows
// the link to the dyno and the run being recorded, read where the operator
// reads it: in the menu that holds the command as it opens, and on the
// make-run tool bar's buttons. Opening a menu re-evaluates every command's
// condition, so a command the run has switched off must stay off then.
#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <chrono>
#include <string>
#include <thread>

#include "SimulatedDynoFixture.h"
#include "makerun/MakeRunCommands.h"
#include "makerun/MakeRunConnection.h"
#include "runloop/RunLoop.h"

namespace talmik7::shell {
namespace {

class RunCommandsOnTheDyno : public OnTheSimulatedDyno {
 protected:
  // The command as its menu shows it while open, or as its tool button shows it.
  static bool Offered(TMain& main, TCommand c, const char* place) {
    QAction* a = main.Action(c);
    if (auto* bar = main.findChild<QToolBar*>(place)) {
      QWidget* button = bar->widgetForAction(a);
      EXPECT_NE(button, nullptr) << CommandName(c) << " on " << place;
      return button != nullptr && button->isEnabled();
    }
    auto* menu = main.findChild<QMenu*>(place);
    EXPECT_NE(menu, nullptr) << place;
    if (menu == nullptr) return false;
    emit menu->aboutToShow();
    const bool offered = menu->actions().contains(a) && a->isEnabled();
    emit menu->aboutToHide();
    return offered;
  }

  struct Row {
    TCommand command;
    const char* place;
    bool bound, connected, sampling;
  };
  void Check(TMain& main, const char* state, bool Row::*expected) {
    static constexpr Row kRows[] = {
        {TCommand::SampleAction, "MakeRunToolBar", false, true, true},
        {TCommand::EBrakeAction, "MakeRunToolBar", false, true, true},
        {TCommand::ActionMakeRun, "MakeRunToolBar", true, true, false},
        {TCommand::ActionEndRun, "MakeRunToolBar", false, false, true},
        {TCommand::ConfigRun, "ToolsMenu", false, true, false},
        {TCommand::EditMode, "ToolsMenu", true, true, false},
        {TCommand::LoadModeAction, "ToolsMenu", false, true, true},
        // Load Control From File follows the link alone, also while sampling.
        {TCommand::LoadFileAction, "ToolsMenu", false, true, true},
        {TCommand::ControlRunAction, "ToolsMenu", false, true, true},
        {TCommand::CycleTestAction, "ToolsMenu", false, true, true},
        {TCommand::ChangePIDs, "ToolsMenu", false, true, true},
        {TCommand::StackInfoAction, "ToolsMenu", false, true, true},
        // Its OK re-arms the box, which would drop the pull: it waits for the stop.
        {TCommand::AnalogConfigAction, "ToolsMenu", false, true, false},
        // The box has no torque cell.
        {TCommand::TorqueCalibAction, "ToolsMenu", false, false, false},
        {TCommand::FindStack, "SearchMenu", true, true, true},
    };
    for (const Row& row : kRows)
      EXPECT_EQ(Offered(main, row.command, row.place), row.*expected) << state << ": " << CommandName(row.command);
  }
};

TEST_F(RunCommandsOnTheDyno, TheRunCommandsFollowTheLinkAndTheRecordingThroughEveryMenu) {
  TMain& main = ShownOnTheDyno();
  main.Options().ApplyUserLevel(1);  // advanced: the hardware set-up commands are shown
  EnterMakeRunScreen();
  ASSERT_TRUE(main.MakeRun().Connection()->Bound());
  Check(main, "library bound, no dyno yet", &Row::bound);

  WaitConnected();
  for (int i = 0; i < 4; ++i) {
    box.Advance(0.25);
    Tick();
  }
  ASSERT_EQ(Loop().FRunState, runloop::Armed);
  Check(main, "connected and armed", &Row::connected);

  // The tool bar's Sample button starts the recording.
  const auto sample = [&main] {
    auto* bar = main.findChild<QToolBar*>("MakeRunToolBar");
    auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(main.Action(TCommand::SampleAction)));
    ASSERT_NE(button, nullptr);
    button->click();
  };
  sample();
  TickUntil([this] { return Loop().FRunState != runloop::Armed; });
  ASSERT_EQ(Loop().FRunState, runloop::Sampling);
  Check(main, "sampling", &Row::sampling);
  // Opening the menus again changes nothing of it.
  Check(main, "sampling, the menus opened again", &Row::sampling);

  // The button again ends and saves it; once the result is closed and the
  // loop armed, the commands are as they were between runs.
  CloseTheResultWindow();
  sample();
  for (int i = 0; i < kHangTicks && Loop().FRunState != runloop::Armed && !HasFatalFailure(); ++i) {
    box.Advance(0.25);
    Tick();
    if (Loop().FRunState == runloop::ShowingResult) UntilResultClosed();
  }
  ASSERT_EQ(Loop().FRunState, runloop::Armed);
  Check(main, "after the run", &Row::connected);

  // The graph screen offers none of them (Sample and the like are on the
  // make-run tool bar, which the graph screen hides).
  main.Action(TCommand::ShowGraph)->trigger();
  for (TCommand c : {TCommand::ConfigRun, TCommand::EditMode, TCommand::LoadFileAction, TCommand::ChangePIDs})
    EXPECT_FALSE(Offered(main, c, "ToolsMenu")) << "graph screen: " << CommandName(c);
  EXPECT_FALSE(Offered(main, TCommand::FindStack, "SearchMenu")) << "graph screen";
}

}  // namespace
}  // namespace talmik7::shell
