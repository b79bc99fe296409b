// The make-run screen's commands while a pull is recorded on the program's
// own simulated dyno, reached as the operator reaches them. A command that
// ends or moves the connection asks first, as closing the program does:
// Cancel keeps the pull recording, No lets it go, Yes saves it and the
// command goes on once it is saved. The commands that would re-arm the box
// wait until the pull is stopped; every other enabled command leaves the
// recording alone.
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "CommandWalk.h"
#include "EventWaits.h"
#include "MainTestSupport.h"
#include "Makeruninfo.h"
#include "Resource.h"
#include "Solmet32.h"
#include "WaitUntil.h"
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

// A pull's length: enough samples for a run that is saved.
constexpr std::chrono::milliseconds kPullMs{1500};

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
    SetLangOffsetLangId(1033);
  }

  runloop::TRunLoop& Loop() { return Main().MakeRun().RunLoopGlue()->Loop(); }
  bool Recording() { return Loop().FRunState == runloop::Sampling; }
  void Choose(const char* menuName, TCommand c) { ChooseFromMenu(Main(), menuName, c); }
  // A key pressed and let go on the window, which holds the keyboard (the
  // window made active again: a dialog closed before may have left none).
  void Press(int key) {
    Main().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Main()));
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
    ASSERT_TRUE(test::RunEventsUntil([&] { return main.MakeRun().Connection()->Connected(); }))
        << ::testing::PrintToString(PromptTexts());
    ASSERT_TRUE(test::RunEventsUntil([&] { return Loop().FRunState == runloop::Armed; }));
    main.setFocus();
    Press(Qt::Key_Return);
    ASSERT_TRUE(test::RunEventsUntil([&] { return Recording(); })) << ::testing::PrintToString(PromptTexts());
    pull = main.MakeRun().RunLoopGlue()->Run().RunPath();
    test::RunEventsFor(kPullMs);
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
    test::RunEventsFor(std::chrono::milliseconds(500));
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
    ASSERT_TRUE(test::RunEventsUntil([&] { return main.ActiveScreen() == kGraphScreen; }))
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
    ASSERT_TRUE(test::RunEventsUntil([&] {
      turns += main.MakeRun().SimulatedDyno()->Running() ? 1 : 0;
      return !main.MakeRun().SimulatedDyno()->Running();
    })) << "the command acts once the pull is saved";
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

// Answers each box with the button that changes nothing (Cancel, else No,
// else OK) and keeps what it was asked.
class TCancellingPrompt : public platform::UserPromptHandler {
 public:
  int Show(const std::string& text, const std::string& caption, unsigned flags) override {
    static_cast<void>(caption);
    std::lock_guard g(lock_);
    asked_.push_back(text);
    // By the box's buttons: OK, OK/Cancel, Abort/Retry/Ignore, Yes/No/Cancel,
    // Yes/No, Retry/Cancel.
    static constexpr int kChangesNothing[] = {platform::IDOK,     platform::IDCANCEL, platform::IDABORT,
                                              platform::IDCANCEL, platform::IDNO,     platform::IDCANCEL};
    const unsigned buttons = flags & 0xF;
    return buttons < std::size(kChangesNothing) ? kChangesNothing[buttons] : platform::IDOK;
  }
  std::vector<std::string> Asked() {
    std::lock_guard g(lock_);
    return asked_;
  }
  void Clear() {
    std::lock_guard g(lock_);
    asked_.clear();
  }

 private:
  std::mutex lock_;
  std::vector<std::string> asked_;
};

// Every enabled item of the make-run screen's menus and tool bars, chosen
// during a pull with every box it opens answered by Cancel (or No) and
// every dialog closed: the pull goes on recording into its file, or the
// item asked about it first and Cancel kept it, or the item is the pull's
// own stop and the pull is saved whole. No item loses a pull unasked.
TEST_F(CommandsDuringARecording, EveryEnabledCommandIsOneThatLeavesThePullAloneOrAsks) {
  StartAPull();
  if (HasFatalFailure()) return;
  TMain& main = Main();
  // The set-up commands would re-arm the box: they wait until the pull is stopped.
  for (const TReachedItem& item : ReachableItems(main)) {
    for (TCommand c :
         {TCommand::ConfigRun, TCommand::AnalogConfigAction, TCommand::TorqueCalibAction, TCommand::EditMode}) {
      if (item.action == main.Action(c)) {
        EXPECT_FALSE(item.action->isEnabled()) << item.path.toStdString();
      }
    }
  }

  TCancellingPrompt prompt;
  platform::SetUserPromptHandler(&prompt);
  ModalCloser closer;
  UrlCatcher urls;
  int ticks = 0;
  const QMetaObject::Connection counting =
      QObject::connect(main.MakeRun().RunLoopGlue()->RunLoopTimer(), &QTimer::timeout, [&ticks] { ++ticks; });
  // The items as the walk meets them, then the tool bars' switches, the
  // user levels and the languages last: a switch hides the items of its
  // bar, a user level can hide the items after it, and a language makes the
  // user-level items anew.
  QMenu* levels = main.findChild<QMenu*>("UserLevelMenu");
  QMenu* languages = main.findChild<QMenu*>("ChangeStrings");
  QMenu* barSwitches = main.findChild<QMenu*>("ToolBarsMenu");
  ASSERT_NE(barSwitches, nullptr);
  const auto rank = [&](QAction* a) {
    if (languages->actions().contains(a)) return 3;
    if (levels->actions().contains(a)) return 2;
    return barSwitches->actions().contains(a) ? 1 : 0;
  };
  std::vector<std::pair<int, QPointer<QAction>>> items;
  std::map<QAction*, std::string> paths;
  for (const TReachedItem& item : ReachableItems(main)) {
    items.emplace_back(rank(item.action), item.action);
    paths[item.action] = item.path.toStdString();
  }
  std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  int level = 0;
  for (QAction* a : levels->actions()) level = a->isChecked() ? static_cast<int>(levels->actions().indexOf(a)) : level;
  int chosen = 0, asking = 0, stopping = 0;
  for (const auto& [unused, action] : items) {
    // Still offered as the walk comes to it (an item before may have
    // changed what the menus show).
    bool offered = false;
    for (const TReachedItem& now : ReachableItems(main))
      offered = offered || (now.action == action && action->isEnabled() && action->menu() == nullptr);
    if (!offered) continue;
    SCOPED_TRACE(paths[action]);
    if (!Recording()) {
      platform::SetUserPromptHandler(prompt_.get());
      StartAPull();
      platform::SetUserPromptHandler(&prompt);
      if (HasFatalFailure()) break;
    }
    const std::string file = pull;
    prompt.Clear();
    ++chosen;
    action->trigger();
    // The loop acts on a command in its next tick at the latest (a command
    // that leaves the dyno stops the loop's timer).
    ticks = 0;
    QTimer* timer = main.MakeRun().RunLoopGlue()->RunLoopTimer();
    ASSERT_TRUE(test::RunEventsUntil([&] { return ticks >= 2 || !timer->isActive(); }));
    const std::string recording = StrId(2466, "A run is being recorded.");
    const std::vector<std::string> asked = prompt.Asked();
    const bool askedFirst = std::any_of(asked.begin(), asked.end(),
                                        [&](const std::string& t) { return t.find(recording) != std::string::npos; });
    asking += askedFirst ? 1 : 0;
    if (Recording() && main.MakeRun().RunLoopGlue()->Run().RunPath() == file) continue;  // the pull goes on
    // The pull ended: only its own stop ends it, unasked, and saves it whole.
    EXPECT_FALSE(askedFirst) << "Cancel did not keep the pull: " << ::testing::PrintToString(asked);
    ++stopping;
    makerun::TRunLoopGlue& glue = *main.MakeRun().RunLoopGlue();
    ASSERT_TRUE(test::RunEventsUntil([&] {
      if (glue.GraphWindowOpen()) glue.CloseGraphWindow();
      return Loop().FRunState != runloop::Sampling && Loop().FRunState != runloop::Saving &&
             Loop().FRunState != runloop::ShowingResult;
    }));
    EXPECT_TRUE(Loads(file)) << file << " " << ::testing::PrintToString(asked);
    // The emergency brake stays applied until it is released: the next pull
    // needs it off.
    QAction* brake = main.Action(TCommand::EBrakeAction);
    if (action == brake && brake->isChecked()) {
      brake->trigger();
      ASSERT_TRUE(test::RunEventsUntil([&] { return !brake->isChecked(); }));
    }
  }
  QObject::disconnect(counting);
  platform::SetUserPromptHandler(prompt_.get());
  // The operator's language and user level again.
  main.Action(TCommand::LangEnglish)->trigger();
  levels->actions()[level]->trigger();
  EXPECT_GT(chosen, 20) << "the walk reached the make-run screen's items";
  EXPECT_GE(asking, 10) << "Graph Screen, Simulated Dyno and the eight ports ask first";
  EXPECT_GE(stopping, 1) << "the pull's own stop is on the menus";

  // The set-up commands are back once the pull is stopped.
  if (!Recording()) StartAPull();
  if (HasFatalFailure()) return;
  Press(Qt::Key_Escape);
  ASSERT_TRUE(test::RunEventsUntil([&] { return Loop().FRunState == runloop::Armed; }));
  emit main.findChild<QMenu*>("ToolsMenu")->aboutToShow();
  EXPECT_TRUE(main.Action(TCommand::ConfigRun)->isEnabled());
  EXPECT_TRUE(main.Action(TCommand::AnalogConfigAction)->isEnabled());
  emit main.findChild<QMenu*>("ToolsMenu")->aboutToHide();
}

}  // namespace
}  // namespace talmik7::shell
