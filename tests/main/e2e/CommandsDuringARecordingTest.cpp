// The make-run screen's commands while a pull is recorded on the program's
// own simulated dyno, reached as the operator reaches them. A command that
// ends or moves the connection asks first, as closing the program does:
// Cancel keeps the pull recording, No lets it go, Yes saves it and the
// command goes on once it is saved. The commands that would re-arm the box
// wait until the pull is stopped; every other enabled command leaves the
// recording alone.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "CommandWalk.h"
#include "MainTestSupport.h"
#include "Makeruninfo.h"
#include "Resource.h"
#include "Solmet32.h"
#include "command/CommandTable.h"
#include "makerun/MakeRunCommands.h"
#include "makerun/MakeRunConnection.h"
#include "makerun/RunLoopGlue.h"
#include "makerun/SimulatedDynoCommands.h"
#include "runfiles/SampleRunFolder.h"
#include "runloop/RunLoop.h"

namespace talmik7::shell {
namespace {

namespace fs = std::filesystem;

// The simulator connects, arms and records within this on a loaded machine.
constexpr int kDynoWaitMs = 30000;
// A pull's length: enough samples for a run that is saved.
constexpr int kPullMs = 1500;

class CommandsDuringARecording : public MainRunsTest {
 protected:
  void SetUp() override {
    MainRunsTest::SetUp();
    UseOwnHome();
  }
  void TearDown() override {
    if (main_) {
      main_->ChangeTabSheet(kGraphScreen);
      if (main_->MakeRun().SimulatedDyno()->Running()) main_->MakeRun().SimulatedDyno()->Stop();
    }
    MainRunsTest::TearDown();
    RestoreHome();
  }

  bool RunUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
  }
  runloop::TRunLoop& Loop() { return Main().MakeRun().RunLoopGlue()->Loop(); }
  bool Recording() { return Loop().FRunState == runloop::Sampling; }
  // A menu's item chosen as the operator does: the menu opened (it shows
  // what is available now), the item triggered, the menu closed.
  void Choose(const char* menuName, TCommand c) {
    auto* menu = Main().findChild<QMenu*>(menuName);
    ASSERT_NE(menu, nullptr) << menuName;
    emit menu->aboutToShow();
    QAction* item = Main().Action(c);
    ASSERT_TRUE(item->isEnabled()) << CommandName(c);
    item->trigger();
    emit menu->aboutToHide();
  }
  // A key pressed and let go on the window, which holds the keyboard.
  void Press(int key) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&Main(), &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(&Main(), &up);
  }
  // Tools > Simulated Dyno (when it does not run yet), the make-run screen
  // connected to it, and a pull under way for a second and a half.
  void StartAPull() {
    TMain& main = Main();
    if (!main.isVisible()) {
      main.resize(1024, 700);
      main.show();
    }
    main.MakeRun().Connection()->libraryFile = std::string(TALMIK7_BIN_DIR) + "/libKavrin32.so";
    if (!main.MakeRun().SimulatedDyno()->Running())
      Choose("ToolsMenu", TCommand::SimulatedDyno);
    else
      Press(Qt::Key_F11);
    ASSERT_EQ(main.ActiveScreen(), kMakeRunScreen);
    ASSERT_TRUE(RunUntil([&] { return main.MakeRun().Connection()->Connected(); }, kDynoWaitMs))
        << ::testing::PrintToString(PromptTexts());
    ASSERT_TRUE(RunUntil([&] { return Loop().FRunState == runloop::Armed; }, kDynoWaitMs));
    main.setFocus();
    Press(Qt::Key_Return);
    ASSERT_TRUE(RunUntil([&] { return Recording(); }, kDynoWaitMs)) << ::testing::PrintToString(PromptTexts());
    pull = main.MakeRun().RunLoopGlue()->Run().RunPath();
    RunUntil([] { return false; }, kPullMs);
    ASSERT_TRUE(Recording());
    prompt_->Clear();
  }
  static bool Loads(const std::string& path) {
    TRunData r;
    return LoadFileData(path.c_str(), &r, nullptr) == 0 && r.DrumCount() >= 1;
  }

  std::string pull;  // the file of the pull under way
};

// The commands that end or move the connection, each asked about with
// Cancel first (the pull goes on, nothing changes), then with No (the pull
// is let go and the command acts at once) or Yes (the pull is saved and
// the command acts once it is).
TEST_F(CommandsDuringARecording, ACommandThatEndsTheConnectionAsksFirst) {
  const struct {
    const char* what;
    std::function<void()> command;
    int answer;  // after Cancel
    bool simulatorStops;
  } cases[] = {
      {"Display > Graph Screen (F10)", [this] { Press(Qt::Key_F10); }, platform::IDYES, false},
      {"Tools > Simulated Dyno", [this] { Choose("ToolsMenu", TCommand::SimulatedDyno); }, platform::IDNO, true},
      {"Tools > Com Port > Com 2", [this] { Choose("ComPortMenu", TCommand::Com2); }, platform::IDYES, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StartAPull();
    if (HasFatalFailure()) return;
    TMain& main = Main();
    const int port = main.MakeRun().ComPort();

    prompt_->Answer(platform::IDCANCEL);
    c.command();
    ASSERT_EQ(PromptTexts().size(), 1u) << ::testing::PrintToString(PromptTexts());
    EXPECT_NE(PromptTexts()[0].find("A run is being recorded."), std::string::npos) << PromptTexts()[0];
    EXPECT_NE(PromptTexts()[0].find("Save the run first?"), std::string::npos) << PromptTexts()[0];
    RunUntil([] { return false; }, 500);
    EXPECT_TRUE(Recording()) << "Cancel: the pull goes on";
    EXPECT_EQ(main.ActiveScreen(), kMakeRunScreen);
    EXPECT_TRUE(main.MakeRun().SimulatedDyno()->Running());
    EXPECT_TRUE(main.Action(TCommand::SimulatedDyno)->isChecked());
    EXPECT_TRUE(main.Action(ComCommand(port))->isChecked());
    EXPECT_TRUE(main.Action(TCommand::ShowMakerun)->isChecked());

    prompt_->Clear();
    prompt_->Answer(c.answer);
    c.command();
    ASSERT_EQ(PromptTexts().size(), 1u) << ::testing::PrintToString(PromptTexts());
    ASSERT_TRUE(RunUntil([&] { return main.ActiveScreen() == kGraphScreen; }, kDynoWaitMs))
        << "the command acts once the pull is dealt with";
    EXPECT_EQ(PromptTexts().size(), 1u) << ::testing::PrintToString(PromptTexts());
    EXPECT_EQ(main.MakeRun().SimulatedDyno()->Running(), !c.simulatorStops);
    if (c.answer == platform::IDYES)
      EXPECT_TRUE(Loads(pull)) << pull;
    else
      EXPECT_FALSE(fs::exists(pull)) << pull;
  }
  EXPECT_TRUE(Main().Action(TCommand::Com2)->isChecked());
  EXPECT_EQ(Main().MakeRun().ComPort(), 2);
}

// Enter stops the pull and, while it is saved, a command that ends the
// connection is chosen (on the make-run screen, or on the graph screen after
// F10): nothing is asked, the simulator keeps the pull's line until the pull
// is saved whole, the window turning meanwhile, and the command acts then.
TEST_F(CommandsDuringARecording, ACommandWhileThePullIsSavedWaitsForTheSave) {
  const struct {
    const char* what;
    bool graphScreenFirst;
    std::function<void()> command;
    int port;  // the port chosen once the command acted
  } cases[] = {
      {"Tools > Simulated Dyno", false, [this] { Choose("ToolsMenu", TCommand::SimulatedDyno); }, 0},
      {"F10, then Tools > Simulated Dyno", true, [this] { Choose("ToolsMenu", TCommand::SimulatedDyno); }, 0},
      {"Tools > Com Port > Com 2", false, [this] { Choose("ComPortMenu", TCommand::Com2); }, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StartAPull();
    if (HasFatalFailure()) return;
    TMain& main = Main();
    const int port = main.MakeRun().ComPort();
    Press(Qt::Key_Return);
    if (c.graphScreenFirst) Press(Qt::Key_F10);
    c.command();
    EXPECT_TRUE(PromptTexts().empty()) << ::testing::PrintToString(PromptTexts());
    EXPECT_TRUE(main.MakeRun().SimulatedDyno()->Running()) << "the pull's line is kept while it is saved";
    EXPECT_TRUE(main.Action(TCommand::SimulatedDyno)->isChecked());
    EXPECT_TRUE(main.Action(ComCommand(port))->isChecked());
    int turns = 0;
    ASSERT_TRUE(RunUntil(
        [&] {
          turns += main.MakeRun().SimulatedDyno()->Running() ? 1 : 0;
          return !main.MakeRun().SimulatedDyno()->Running();
        },
        kDynoWaitMs))
        << "the command acts once the pull is saved";
    EXPECT_GT(turns, 1) << "the window turned while the pull was saved";
    EXPECT_EQ(main.ActiveScreen(), kGraphScreen);
    EXPECT_TRUE(Loads(pull)) << pull;
    EXPECT_TRUE(PromptTexts().empty()) << ::testing::PrintToString(PromptTexts());
    EXPECT_FALSE(main.Action(TCommand::SimulatedDyno)->isChecked());
    if (c.port != 0) {
      EXPECT_EQ(main.MakeRun().ComPort(), c.port);
    }
  }
}

// What each enabled item of the make-run screen's menus and tool bars does
// to a pull under way. Items not named here leave it alone.
enum class TDuringAPull {
  Asks,          // ends or moves the connection: asked first (the test above)
  StopsIt,       // the pull's own stop keys, and the close that asks as above
  BetweenPulls,  // would re-arm the box: disabled until the pull is stopped
};

TEST_F(CommandsDuringARecording, EveryEnabledCommandIsOneThatLeavesThePullAloneOrAsks) {
  using enum TCommand;
  const std::map<TCommand, TDuringAPull> kinds = {
      {ShowGraph, TDuringAPull::Asks},
      {SimulatedDyno, TDuringAPull::Asks},
      {Com1, TDuringAPull::Asks},
      {Com2, TDuringAPull::Asks},
      {Com3, TDuringAPull::Asks},
      {Com4, TDuringAPull::Asks},
      {Com5, TDuringAPull::Asks},
      {Com6, TDuringAPull::Asks},
      {Com7, TDuringAPull::Asks},
      {Com8, TDuringAPull::Asks},
      {FindStack, TDuringAPull::Asks},
      {SampleAction, TDuringAPull::StopsIt},
      {ActionEndRun, TDuringAPull::StopsIt},
      {Exit, TDuringAPull::StopsIt},
      {ConfigRun, TDuringAPull::BetweenPulls},
      {AnalogConfigAction, TDuringAPull::BetweenPulls},
      {TorqueCalibAction, TDuringAPull::BetweenPulls},
      {EditMode, TDuringAPull::BetweenPulls},
  };
  StartAPull();
  if (HasFatalFailure()) return;
  TMain& main = Main();
  std::set<TCommand> asking;
  for (const TReachedItem& item : ReachableItems(main)) {
    if (!item.action->isEnabled() || item.action->menu() != nullptr) continue;
    const std::optional<TCommand> c = CommandByName(item.action->objectName().toStdString());
    const auto kind = c ? kinds.find(*c) : kinds.end();
    if (kind == kinds.end()) continue;
    EXPECT_NE(kind->second, TDuringAPull::BetweenPulls) << item.path.toStdString() << " is enabled during a pull";
    if (kind->second == TDuringAPull::Asks) asking.insert(*c);
  }
  EXPECT_EQ(asking.size(), 11u)
      << "Graph Screen, Simulated Dyno, the eight ports and Find Stack are the operator's to choose";
  EXPECT_TRUE(Recording());
  // The set-up commands are back once the pull is stopped.
  RunUntil([] { return false; }, 100);
  Press(Qt::Key_Escape);
  ASSERT_TRUE(RunUntil([&] { return Loop().FRunState == runloop::Armed; }, kDynoWaitMs));
  emit main.findChild<QMenu*>("ToolsMenu")->aboutToShow();
  EXPECT_TRUE(main.Action(ConfigRun)->isEnabled());
  EXPECT_TRUE(main.Action(AnalogConfigAction)->isEnabled());
  emit main.findChild<QMenu*>("ToolsMenu")->aboutToHide();
}

}  // namespace
}  // namespace talmik7::shell
