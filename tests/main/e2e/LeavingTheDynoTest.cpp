// The ways an operator leaves the dyno while it works, on the simulated
// dyno through the real window: Search > Find Stack while connected and
// pulling (every call still on the acquisition thread), the graph screen
// right after a stop, and closing the window idle, connected, while a pull
// is recorded (asked first, one question at a time, and prompt) or saved
// (waited for, its progress shown).
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>

#include "DynoInStepFixture.h"
#include "EventWaits.h"
#include "HeldLine.h"
#include "Makeruninfo.h"
#include "SimulatedDynoFixture.h"
#include "Solmet32.h"
#include "UserPrompt.h"
#include "config/ConfigForm.h"
#include "makerun/MakeRunCommands.h"
#include "makerun/MakeRunConnection.h"
#include "makerun/MakeRunSettings.h"
#include "makerun/RunLoopGlue.h"
#include "runfiles/RunFileCommands.h"
#include "runloop/RunLoop.h"
#include "vcl/QKStatusBar.h"

namespace talmik7::shell {
namespace {

// A close that waits on nothing takes well under a second; only a hang
// takes this on a loaded machine.
constexpr qint64 kCloseHangMs = 20000;
// A pull held on the line while the test looks at the screen: several
// seconds for its blocks at five times the slowest pace the link takes, so
// that only a hang outlasts it; the test lets the rest go (rate 0) once it
// saw what it waits for.
constexpr int kHeldLineRate = 300;  // bytes a second

class LeavingTheDyno : public OnTheDynoInStep {
 protected:
  std::vector<std::string> RunsSaved() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(runs)) names.push_back(e.path().filename().string());
    return names;
  }
  // Closes the window as the operator does and, when it closed, lets it go;
  // the milliseconds it took.
  qint64 CloseWindow(bool& closed) {
    QElapsedTimer t;
    t.start();
    closed = Main().close();
    if (closed) main_.reset();
    return t.elapsed();
  }
  // Turns the loop and the event loop as the screen does until the window
  // that waits for a save has closed; then lets it go.
  bool UntilClosed() {
    QElapsedTimer waited;
    waited.start();
    while (Main().isVisible() && waited.elapsed() < kResultWaitMs) {
      Glue().AcqThread().WaitRunEnd();
      Loop().RunLoop();
      QApplication::processEvents(QEventLoop::AllEvents, 10);
      QThread::msleep(kLookMs);
    }
    const bool closed = !Main().isVisible();
    if (closed) main_.reset();
    return closed;
  }
  // A key as the window system hands it on, to the window that holds the keyboard.
  void Press(Qt::Key key) {
    Main().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Main()));
    QTest::keyClick(Main().windowHandle(), key);
  }
  // The first panel of the main window's own status bar (the graph screen's),
  // without the blanks it is set off by.
  std::string GraphBar() {
    const std::string text = Main().findChild<TQKStatusBar*>("QKStatusBar")->Panels()[0].Text.toStdString();
    return text.substr(std::min(text.find_first_not_of(' '), text.size()));
  }
  // Turns the loop and the event loop as the screen does (the loop's timer
  // is the test's) until `done`, a bound only a hang reaches; counts the
  // turns the window thread made while the end of the run was on the
  // acquisition thread.
  bool TurnUntil(const std::function<bool()>& done) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < kResultWaitMs) {
      if (Glue().AcqThread().RunEndPending()) ++turnsWhileSaving;
      Loop().RunLoop();
      QApplication::processEvents(QEventLoop::AllEvents, 10);
      QThread::msleep(kLookMs);
    }
    return done();
  }
  bool Left() { return !Loop().End().Leaving() && !Main().MakeRun().Connection()->Connected(); }
  int turnsWhileSaving = 0;
};

TEST_F(LeavingTheDyno, FindStackWhilePullingSavesThePullAndFindsTheBoxAgain) {
  Connect();
  StartPull(8);
  prompt_->Clear();
  prompt_->Answer(platform::IDYES);
  Main().Action(TCommand::FindStack)->trigger();
  // Asked first; the pull is saved in the loop's ticks, then the ports are
  // searched on the acquisition thread.
  ASSERT_TRUE(TurnUntil([this] { return PromptTexts().size() == 2; })) << ::testing::PrintToString(PromptTexts());
  EXPECT_NE(PromptTexts()[0].find("A run is being recorded."), std::string::npos) << PromptTexts()[0];
  ASSERT_FALSE(Loop().FLastRunPath.empty());
  EXPECT_TRUE(Loads(Loop().FLastRunPath)) << Loop().FLastRunPath;
  EXPECT_TRUE(Main().MakeRun().Connection()->Connected());
  EXPECT_EQ(Main().MakeRun().Connection()->FComPort, kPort);
  EXPECT_NE(PromptTexts()[1].find("found on com port " + std::to_string(kPort)), std::string::npos) << PromptTexts()[1];
  // The screen goes on with the box it found.
  for (int i = 0; i < 8; ++i) Tick();
  EXPECT_EQ(Loop().FRunState, runloop::Armed);
  StartPull(4);
  prompt_->Clear();
  prompt_->Answer(platform::IDYES);
  Main().Action(TCommand::FindStack)->trigger();
  ASSERT_TRUE(TurnUntil([this] { return PromptTexts().size() == 2; })) << ::testing::PrintToString(PromptTexts());
  EXPECT_TRUE(Main().MakeRun().Connection()->Connected());
  EXPECT_EQ(RunsSaved().size(), 2u);
}

// Closing during a pull asks first: Cancel keeps the program open and the
// pull going; then No lets the pull go and the program closes at once.
TEST_F(LeavingTheDyno, ClosingDuringAPullAsksFirstAndDiscardsOnNo) {
  Connect();
  StartPull(6);
  prompt_->Clear();
  prompt_->Answer(platform::IDCANCEL);
  bool closed = true;
  CloseWindow(closed);
  EXPECT_FALSE(closed);
  ASSERT_EQ(PromptTexts().size(), 1u);
  EXPECT_NE(PromptTexts()[0].find("A run is being recorded."), std::string::npos) << PromptTexts()[0];
  EXPECT_EQ(Loop().FRunState, runloop::Sampling);
  EXPECT_TRUE(box.Sampling());
  Tick();
  EXPECT_EQ(Loop().FRunState, runloop::Sampling) << "the pull goes on";

  prompt_->Clear();
  prompt_->Answer(platform::IDNO);
  const std::size_t blocks = box.Requests('F').size() + box.Requests('f').size();
  const qint64 ms = CloseWindow(closed);
  EXPECT_TRUE(closed);
  EXPECT_LT(ms, kCloseHangMs);
  // The pull let go is not fetched from the box.
  EXPECT_EQ(box.Requests('F').size() + box.Requests('f').size(), blocks);
  EXPECT_TRUE(RunsSaved().empty());
  EXPECT_FALSE(box.Sampling());
  // One question, no box after it.
  EXPECT_EQ(prompt_->Prompts().size(), 1u);
}

// Yes saves the pull: the window waits for the save, then closes.
TEST_F(LeavingTheDyno, ClosingDuringAPullSavesItOnYes) {
  Connect();
  StartPull(8);
  prompt_->Clear();
  prompt_->Answer(platform::IDYES);
  bool closed = true;
  CloseWindow(closed);
  EXPECT_FALSE(closed) << "closes once the pull is saved";
  EXPECT_TRUE(UntilClosed());
  const auto saved = RunsSaved();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_TRUE(Loads(runs + "/" + saved[0]));
  EXPECT_EQ(prompt_->Prompts().size(), 1u) << "no box after the question";
}

// Enter stops a pull and the operator leaves for the graph screen at once:
// by F10 before the next tick has acted on the stop, or by the tool bar's
// Graph Screen button with the save under way on a slow line. The switch
// returns with the save still on the acquisition thread, the window thread
// turning (a timer of its own fires) and the graph screen's bar saying what
// it waits for; the pull is then saved whole, listed in the tree and in the
// graph's run list, and the bar says where it went.
TEST_F(LeavingTheDyno, StoppedWithEnterThenTheGraphScreenThePullReachesTheGraph) {
  const struct {
    const char* what;
    bool saveUnderWay;
  } cases[] = {{"F10 before the tick acts on the stop", false},
               {"the Graph Screen button with the save under way", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Connect();
    StartPull(8);
    const std::string path = Glue().Run().RunPath();
    box.SetBlockRate(kHeldLineRate);
    Main().setFocus();
    Press(Qt::Key_Return);
    if (c.saveUnderWay) {
      ASSERT_TRUE(Glue().AcqThread().WaitForUpdate(kUpdateWaitMs));
      Loop().RunLoop();
      ASSERT_EQ(Loop().FRunState, runloop::Saving);
      QWidget* button = Main().findChild<QToolBar*>("ToolBar1")->widgetForAction(Main().Action(TCommand::ShowGraph));
      ASSERT_NE(button, nullptr);
      QTest::mouseClick(button, Qt::LeftButton);
    } else {
      Press(Qt::Key_F10);
    }
    ASSERT_EQ(Main().ActiveScreen(), kGraphScreen);
    // The window came back with the pull still on the line.
    ASSERT_TRUE(Glue().AcqThread().RunEndPending());
    EXPECT_EQ(GraphBar(), "Saving the run...");
    int fired = 0;
    QTimer windowTimer;
    QObject::connect(&windowTimer, &QTimer::timeout, [&] {
      if (!Glue().AcqThread().RunEndPending()) return;
      // Grabbed at the window's first turn, not before it: a grab that takes
      // the save's whole time on a busy machine leaves no turn to show.
      if (fired++ > 0) return;
      if (c.saveUnderWay) Shot(&Main(), "graph-screen-while-the-pull-is-saved");
      box.SetBlockRate(0);  // seen: the rest of the pull goes at once
    });
    windowTimer.start(5);
    turnsWhileSaving = 0;
    ASSERT_TRUE(TurnUntil([&] { return Left(); }));
    windowTimer.stop();
    EXPECT_GT(fired, 0) << "the window's timer fired while the pull was saved";
    EXPECT_GT(turnsWhileSaving, 0);
    box.SetBlockRate(0);
    ASSERT_TRUE(Loads(path)) << path;
    EXPECT_EQ(GraphBar(), std::filesystem::path(path).filename().string() + " has been saved.");
    EXPECT_NE(Node(path), nullptr) << "listed in the tree";
    const auto inGraph = [&] {
      for (const auto& run : Main().GraphView().GraphData().Runs)
        if (run && run->Path == path) return true;
      return false;
    };
    EXPECT_TRUE(TurnUntil(inGraph)) << "in the graph's run list";
    EXPECT_EQ(Glue().ResultWindow(), nullptr) << "no result window was made";
    EXPECT_TRUE(PromptTexts().empty()) << ::testing::PrintToString(PromptTexts());
  }
}

class LeavingWithTheBoxSilent : public LeavingTheDyno {
 protected:
  void LeaveWithTheBoxSilentFromTheStop(const std::string& way) {
    const char* const notSaved = "was not saved: the dyno electronics stopped answering at its end.";
    Connect();
    StartPull(8);
    const std::string name = std::filesystem::path(Glue().Run().RunPath()).filename().string();
    prompt_->Clear();
    box.SilenceFor('E', 600000);  // for good
    if (way == "close") {
      prompt_->Answer(platform::IDYES);
      bool closed = true;
      CloseWindow(closed);
      EXPECT_FALSE(closed) << "closes once the end of the pull is over";
      ASSERT_TRUE(UntilClosed());
    } else {
      Main().setFocus();
      Press(Qt::Key_Return);
      if (way == "F10") {
        Press(Qt::Key_F10);
      } else {
        QWidget* button = Main().findChild<QToolBar*>("ToolBar1")->widgetForAction(Main().Action(TCommand::ShowGraph));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
      }
      ASSERT_EQ(Main().ActiveScreen(), kGraphScreen);
      ASSERT_TRUE(TurnUntil([&] { return Left(); }));
      EXPECT_NE(GraphBar().find(notSaved), std::string::npos) << GraphBar();
      if (way == "F10") Shot(&Main(), "graph-screen-after-a-pull-not-saved");
      EXPECT_EQ(MessageBarText().find("saved."), std::string::npos) << MessageBarText();
    }
    const auto told = PromptTexts();
    const auto toldNotSaved = std::count_if(told.begin(), told.end(), [&](const std::string& t) {
      return t.find(name) != std::string::npos && t.find(notSaved) != std::string::npos;
    });
    EXPECT_EQ(toldNotSaved, 1) << ::testing::PrintToString(told);
    EXPECT_TRUE(RunsSaved().empty());
  }
};

// The question a command that ends the connection asks during a pull,
// answered Yes, the box silent from the stop on or from while the question
// shows (the loop turns under it, as under a shown box, and finds the link
// lost): the graph screen shows, or the program closes, and the operator
// is told once in a box which pull was not saved and why; the graph
// screen's bar says so too, never "saved".
class YesToSavingWithTheBoxSilent : public LeavingTheDyno {
 protected:
  enum class Way { F10, DisplayMenu, Close };
  void YesThenSilent(Way way, bool whileAsked) {
    const char* const notSaved = "The run was not saved: the dyno electronics stopped answering";
    Connect();
    StartPull(8);
    const std::string name = std::filesystem::path(Glue().Run().RunPath()).filename().string();
    if (!whileAsked) box.SilenceFor('E', 600000);  // for good
    std::vector<std::string> told;
    struct Answering : platform::UserPromptHandler {
      std::function<int(const std::string&)> show;
      int Show(const std::string& text, const std::string&, unsigned) override { return show(text); }
    } answering;
    answering.show = [&](const std::string& text) {
      told.push_back(text);
      if (text.find("A run is being recorded.") == std::string::npos) return platform::IDOK;
      if (whileAsked) {
        box.SetSilent(true);
        EXPECT_TRUE(TurnUntil([&] { return !Main().MakeRun().Connection()->Connected(); }));
      }
      return platform::IDYES;
    };
    platform::SetUserPromptHandler(&answering);
    struct Restore {
      platform::UserPromptHandler* before;
      ~Restore() { platform::SetUserPromptHandler(before); }
    } restore{prompt_.get()};
    if (way == Way::Close) {
      bool closed = true;
      CloseWindow(closed);
      if (!closed) {
        EXPECT_TRUE(UntilClosed());
      }
    } else {
      if (way == Way::F10) {
        Main().setFocus();
        Press(Qt::Key_F10);
      } else {
        auto* display = Main().findChild<QMenu*>("DisplayMenu");
        ASSERT_NE(display, nullptr);
        emit display->aboutToShow();
        ASSERT_TRUE(display->actions().contains(Main().Action(TCommand::ShowGraph)));
        Main().Action(TCommand::ShowGraph)->trigger();
        emit display->aboutToHide();
      }
      // Told as the graph screen shows (in the event loop's next turn).
      EXPECT_TRUE(TurnUntil([&] {
        return Main().ActiveScreen() == kGraphScreen && Left() && GraphBar().find(notSaved) != std::string::npos;
      })) << GraphBar();
      EXPECT_EQ(GraphBar().find("has been saved"), std::string::npos) << GraphBar();
      if (way == Way::DisplayMenu) Shot(&Main(), "graph-screen-after-yes-and-the-box-silent");
    }
    const auto toldNotSaved = std::count_if(told.begin(), told.end(), [&](const std::string& t) {
      return t.find(name) != std::string::npos && t.find(notSaved) != std::string::npos;
    });
    EXPECT_EQ(toldNotSaved, 1) << ::testing::PrintToString(told);
    EXPECT_TRUE(RunsSaved().empty());
  }
};

TEST_F(YesToSavingWithTheBoxSilent, F10SilentFromTheStop) { YesThenSilent(Way::F10, false); }
TEST_F(YesToSavingWithTheBoxSilent, DisplayGraphScreenSilentWhileAsked) { YesThenSilent(Way::DisplayMenu, true); }
TEST_F(YesToSavingWithTheBoxSilent, ClosingSilentWhileAsked) { YesThenSilent(Way::Close, true); }

// The box silent from the stop: Enter, then F10 or the Graph Screen button,
// or closing the program with Yes to saving the pull. Nothing can be saved;
// before the screen goes (or the program closes) a box names the pull not
// saved and why, the graph screen's bar says so too, and the screen's bar
// never says "saved" for it.
TEST_F(LeavingWithTheBoxSilent, EnterThenF10TellsThePullNotSaved) { LeaveWithTheBoxSilentFromTheStop("F10"); }
TEST_F(LeavingWithTheBoxSilent, EnterThenGraphScreenTellsThePullNotSaved) {
  LeaveWithTheBoxSilentFromTheStop("Graph Screen");
}
TEST_F(LeavingWithTheBoxSilent, ClosingWithYesTellsThePullNotSaved) { LeaveWithTheBoxSilentFromTheStop("close"); }

// The program asked to close as a pull is saved: right after Enter stopped
// it, or while its save runs on a slow line. Nothing is asked about the
// pull; the window stays with the save's progress shown and closes once the
// pull is saved whole. With the template changed, its question is asked
// once, and while it is up (the loop turning, as under a shown box) the save
// ends without a window of the loop over the question.
TEST_F(LeavingTheDyno, ClosingAsAPullIsSavedWaitsForTheSaveAndCloses) {
  const struct {
    const char* what;
    bool slowLine;
    bool templateChanged;
  } cases[] = {{"right after Enter stopped the pull", false, false},
               {"while the save runs on a slow line", true, false},
               {"right after the stop, the template changed", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : std::filesystem::directory_iterator(runs)) std::filesystem::remove(e.path());
    Connect();
    StartPull(8);
    Main().MakeRun().SetTemplateChanged(c.templateChanged);
    box.SetBlockRate(c.slowLine ? kHeldLineRate : 0);
    Main().setFocus();
    Press(Qt::Key_Return);
    if (c.slowLine) {
      ASSERT_TRUE(Glue().AcqThread().WaitForUpdate(kUpdateWaitMs));
      Loop().RunLoop();
      ASSERT_EQ(Loop().FRunState, runloop::Saving);
    }
    // A shown question turns the loop; a window of the loop made meanwhile covers it.
    bool covered = false;
    std::vector<std::string> asked;
    struct TurningQuestion : platform::UserPromptHandler {
      std::function<int(const std::string&)> show;
      int Show(const std::string& text, const std::string&, unsigned) override { return show(text); }
    } question;
    question.show = [&](const std::string& text) {
      asked.push_back(text);
      for (int i = 0; i < 8; ++i) {
        box.Advance(0.25);
        Glue().AcqThread().WaitRunEnd();
        Glue().AcqThread().WaitForUpdate(kUpdateWaitMs);
        Loop().RunLoop();
        QApplication::processEvents();
        covered = covered || Glue().GraphWindowOpen() || Glue().MessageForm() != nullptr;
      }
      return platform::IDNO;
    };
    platform::SetUserPromptHandler(&question);
    bool closed = true;
    CloseWindow(closed);
    // Under the template's question the save may have ended already.
    if (!c.templateChanged) {
      EXPECT_FALSE(closed) << "closes once the pull is saved";
    }
    if (c.slowLine) {
      Loop().RunLoop();
      EXPECT_EQ(MessageBarText().rfind("Saving before closing... ", 0), 0u) << MessageBarText();
      Shot(&Main(), "closing-waits-for-the-save");
      box.SetBlockRate(0);
    }
    if (!closed) {
      EXPECT_TRUE(UntilClosed());
    }
    platform::SetUserPromptHandler(prompt_.get());
    EXPECT_EQ(asked.size(), c.templateChanged ? 1u : 0u) << ::testing::PrintToString(asked);
    EXPECT_FALSE(covered);
    const auto saved = RunsSaved();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_TRUE(Loads(runs + "/" + saved[0]));
  }
}

// Back on the make-run screen (F11) while what the last visit left is still
// on the box's side (its connection attempt and the Detach, behind the held
// line): the screen shows at once, the window turning, and connects once the
// line is let go.
TEST_F(LeavingTheDyno, ReturningWhileTheLastVisitIsOnTheLineShowsAtOnce) {
  Main().RunFiles().SaveTreeExpansion(runs, false, "");
  EnterMakeRunScreen();
  makerun::TMakeRunConnection& connection = *Main().MakeRun().Connection();
  ASSERT_FALSE(connection.Connected());
  auto line = std::make_unique<HeldLine>(Glue().AcqThread());
  connection.ConnectTimerTimer();  // the poll's attempt waits behind the held line
  Press(Qt::Key_F10);
  ASSERT_EQ(Main().ActiveScreen(), kGraphScreen);
  QElapsedTimer took;
  took.start();
  Press(Qt::Key_F11);
  std::printf("[          ] the make-run screen showed in %lld ms\n", static_cast<long long>(took.elapsed()));
  EXPECT_TRUE(line->Held()) << "returned only once the box's side was let go";
  EXPECT_EQ(Main().ActiveScreen(), kMakeRunScreen);
  EXPECT_TRUE(line->TurnedWhileHeld());
  EXPECT_EQ(MessageBarText(), "Not Connected");
  Shot(&Main(), "make-run-screen-while-the-last-visit-is-on-the-line");
  // The port picked meanwhile (Com menu) is the one polled once the library
  // is bound; nothing is told of a library not bound.
  ASSERT_TRUE(connection.EntryWaits());
  QAction* port = Main().Action(ComCommand(kPort));
  ASSERT_TRUE(port->isEnabled());
  port->trigger();
  EXPECT_TRUE(port->isChecked());
  line->Open();
  WaitConnected();
  EXPECT_TRUE(PromptTexts().empty()) << ::testing::PrintToString(PromptTexts());
  for (int i = 0; i < 6; ++i) Tick();
  EXPECT_EQ(Loop().FRunState, runloop::Armed);
}

TEST_F(LeavingTheDyno, ClosingIdleOrConnectedIsPrompt) {
  Connect();
  bool closed = false;
  const qint64 ms = CloseWindow(closed);
  EXPECT_TRUE(closed);
  EXPECT_LT(ms, kCloseHangMs);
  EXPECT_TRUE(prompt_->Prompts().empty());
}

// The box's side busy (the acquisition thread held, as by a box that does
// not answer): leaving for the graph screen or closing the program returns
// while the line is still held, the window thread turning; what was under
// way (a connection attempt, the begin of a pull, the end of one) ends on
// the acquisition thread once the line is let go, and the graph screen's bar
// says what became of the pull.
TEST_F(LeavingTheDyno, LeavingOrClosingWithTheBoxBusyReturnsAtOnce) {
  enum class TBusy { Connecting, Beginning, Sampling };
  const struct {
    const char* what;
    TBusy busy;
    bool enterFirst;  // Enter stopped the pull before the operator left
    bool close;       // the program closed, else F10
    int answer;       // to the question about the pull (0: none asked)
    const char* graphBar;
  } cases[] = {
      {"F10 during a connection attempt", TBusy::Connecting, false, false, 0, ""},
      {"close during a connection attempt", TBusy::Connecting, false, true, 0, ""},
      {"Enter as the pull begins, then F10", TBusy::Beginning, true, false, 0, ""},
      {"F10 as the pull begins, Yes", TBusy::Beginning, false, false, platform::IDYES, ""},
      {"F10 as the pull begins, No", TBusy::Beginning, false, false, platform::IDNO, ""},
      {"close as the pull begins, Yes", TBusy::Beginning, false, true, platform::IDYES, ""},
      {"close as the pull begins, No", TBusy::Beginning, false, true, platform::IDNO, ""},
      {"F10 during a pull, No", TBusy::Sampling, false, false, platform::IDNO, "Run ended without save!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<HeldLine> line;
    if (c.busy == TBusy::Connecting) {
      Main().RunFiles().SaveTreeExpansion(runs, false, "");
      EnterMakeRunScreen();
      ASSERT_FALSE(Main().MakeRun().Connection()->Connected());
      line = std::make_unique<HeldLine>(Glue().AcqThread());
      // The poll's attempt waits behind the held line.
      Main().MakeRun().Connection()->ConnectTimerTimer();
      ASSERT_TRUE(Main().MakeRun().Connection()->HardwareMutexHeld());
    } else {
      Connect();
      if (c.busy == TBusy::Sampling) {
        StartPull(6);
        line = std::make_unique<HeldLine>(Glue().AcqThread());
      } else {
        Main().Action(TCommand::SampleAction)->trigger();
        ASSERT_TRUE(Glue().AcqThread().WaitForUpdate(kUpdateWaitMs));
        line = std::make_unique<HeldLine>(Glue().AcqThread());
        Loop().RunLoop();
        ASSERT_EQ(Loop().FRunState, runloop::Starting);
      }
    }
    if (c.enterFirst) {
      Main().setFocus();
      Press(Qt::Key_Return);
    }
    prompt_->Clear();
    if (c.answer != 0) prompt_->Answer(c.answer);
    bool closed = false;
    QElapsedTimer took;
    took.start();
    if (c.close) {
      closed = Main().close();
    } else {
      Press(Qt::Key_F10);
    }
    const qint64 ms = took.elapsed();
    EXPECT_TRUE(line->Held()) << "returned only once the box's side was let go";
    std::printf("[          ] %s: the window came back in %lld ms\n", c.what, static_cast<long long>(ms));
    EXPECT_EQ(PromptTexts().size(), c.answer != 0 ? 1u : 0u) << ::testing::PrintToString(PromptTexts());
    if (!closed) {
      EXPECT_TRUE(line->TurnedWhileHeld());
      // F10 shows the graph screen at once, but after Yes, which waits for
      // the save on the make-run screen.
      if (!c.close && c.answer != platform::IDYES) {
        EXPECT_EQ(Main().ActiveScreen(), kGraphScreen);
      }
    }
    line->Open();
    if (c.close) {
      // Closed at once, or once the pull is ended.
      if (closed) {
        main_.reset();
      } else {
        EXPECT_TRUE(UntilClosed());
      }
      EXPECT_EQ(PromptTexts().size(), c.answer != 0 ? 1u : 0u) << ::testing::PrintToString(PromptTexts());
      continue;
    }
    ASSERT_TRUE(TurnUntil([&] {
      return Main().ActiveScreen() == kGraphScreen && Left() && !Main().MakeRun().Connection()->HardwareMutexHeld();
    }));
    if (*c.graphBar != 0) {
      EXPECT_EQ(GraphBar(), c.graphBar);
    }
    EXPECT_EQ(GraphBar().find("Saving the run..."), std::string::npos) << GraphBar();
    EXPECT_EQ(PromptTexts().size(), c.answer != 0 ? 1u : 0u) << ::testing::PrintToString(PromptTexts());
    EXPECT_FALSE(box.Sampling());
    EXPECT_TRUE(RunsSaved().empty());
  }
}

// Run Config's OK with another air/fuel type, then the screen left (or the
// program closed) while the box is still being re-armed from what the
// dialog stored: the leave does not wait for the re-arm, and the type the
// operator confirmed is kept.
TEST_F(LeavingTheDyno, RunConfigsOkKeepsTheAirFuelTypeWhateverEndsTheRearm) {
  constexpr std::uint8_t kAirFuelSlot = 4;
  box.AddModule(kAirFuelSlot, kAirFuelModule, 1);
  box.SetScale(sim::SimCpuBox::kAirFuel, {0.0, 20.0});
  box.SetQuantity(sim::SimCpuBox::kAirFuel, 13.2);
  for (const bool close : {false, true}) {
    SCOPED_TRACE(close ? "closed" : "F10");
    Connect();
    std::unique_ptr<HeldLine> line;
    const int before = makerun::ReadAirFuelType();
    int chosen = 0;
    WhenModalShows([&](QWidget* w) {
      auto* form = qobject_cast<TConfigForm*>(w);
      ASSERT_NE(form, nullptr);
      QComboBox* types = form->AFTypeComboBox;
      ASSERT_GT(types->count(), 1);
      const int other = before % types->count();  // the index of another type than the one stored
      types->setCurrentIndex(other);
      emit types->activated(other);
      chosen = other + 1;
      line = std::make_unique<HeldLine>(Glue().AcqThread());
      form->OKBtn->click();
    });
    ASSERT_NO_FATAL_FAILURE(ChooseRunConfig());
    ASSERT_NE(line, nullptr);
    ASSERT_NE(chosen, before);
    ASSERT_TRUE(Loop().Rearming());
    if (close) {
      EXPECT_TRUE(Main().close());
    } else {
      Press(Qt::Key_F10);
      EXPECT_EQ(Main().ActiveScreen(), kGraphScreen);
    }
    EXPECT_TRUE(line->Held()) << "returned only once the box was re-armed";
    EXPECT_EQ(makerun::ReadAirFuelType(), chosen);
    line->Open();
    if (close) {
      main_.reset();
    } else {
      EXPECT_TRUE(TurnUntil([&] { return Left(); }));
    }
    EXPECT_EQ(makerun::ReadAirFuelType(), chosen);
  }
}

}  // namespace
}  // namespace talmik7::shell
