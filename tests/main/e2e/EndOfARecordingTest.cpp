// Where the end of a pull is told. Every way a recording on the program's own
// simulated dyno ends, reached through the real window as the operator
// reaches it: its own stop (Enter, the Sample button), a command chosen while
// it records (asked first: Yes, No or Cancel) or right after Enter stopped it
// (the end under way), closing the window, and the box lost during the pull;
// with the box answering, silent from the stop on, or falling silent during
// the save. What became of the pull is told once, truthfully, where the
// operator lands: the make-run screen's bar, the graph screen's bar, the
// search's box, or (the window closed) a box when the dyno's silence cost it.
// Two commands chosen during one end (each, then each other) both wait for
// it and run, or are not offered; the end is told once where they left the
// operator, with the command that could not run named there.
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QString>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "EventWaits.h"
#include "MainTestSupport.h"
#include "SimDyno.h"
#include "SimDynoSetup.h"
#include "Solmet32.h"
#include "makerun/MakeRunCommands.h"
#include "makerun/MakeRunConnection.h"
#include "makerun/RunLoopGlue.h"
#include "makerun/SimulatedDynoCommands.h"
#include "runloop/RunLoop.h"
#include "vcl/QKStatusBar.h"

namespace talmik7::shell {
namespace {

namespace fs = std::filesystem;

// A pull's length: enough samples for a run that is saved.
constexpr std::chrono::milliseconds kPullMs{1500};
// A search of the eight ports past a silent box, on a loaded machine, takes
// well under this; only a hang takes it all.
constexpr std::chrono::milliseconds kToldHangMs{120000};
// The box hangs up after this many values of the drum's periods in the save.
constexpr std::size_t kValuesBeforeTheHangUp = 12;

enum class TPath { Enter, Sample, F10, DisplayGraph, SimulatedDyno, Com2, FindStack, Close, BoxLost };

// The commands that end the connection, and closing the window.
constexpr struct {
  TPath path;
  const char* name;
} kEndingCommands[] = {{TPath::F10, "F10"},
                       {TPath::DisplayGraph, "DisplayGraphScreen"},
                       {TPath::SimulatedDyno, "SimulatedDyno"},
                       {TPath::Com2, "Com2"},
                       {TPath::FindStack, "FindStack"},
                       {TPath::Close, "Close"}};
// The command chosen while the pull records (and asked about), or right
// after Enter stopped it, before any tick acted on the key.
enum class TWhen { Recording, AfterEnter };
enum class TBox { Answering, SilentFromTheStop, SilentInTheSave };
// Where the operator is once the end is over.
enum class TPlace { MakeRunBar, GraphBar, SearchBox, Closed };

struct TCase {
  std::string name;
  TPath path;
  TWhen when;
  TBox box;
  int answer;  // to the question about the pull (0: none asked)
};

// The case's name where a failure prints it.
void PrintTo(const TCase& c, std::ostream* os) { *os << c.name; }

constexpr struct {
  TPath path;
  TPlace place;
} kPlaces[] = {
    {TPath::Enter, TPlace::MakeRunBar},      {TPath::Sample, TPlace::MakeRunBar},
    {TPath::BoxLost, TPlace::MakeRunBar},    {TPath::F10, TPlace::GraphBar},
    {TPath::DisplayGraph, TPlace::GraphBar}, {TPath::SimulatedDyno, TPlace::GraphBar},
    {TPath::Com2, TPlace::GraphBar},         {TPath::FindStack, TPlace::SearchBox},
    {TPath::Close, TPlace::Closed},
};

TPlace PlaceOf(TPath path) {
  for (const auto& row : kPlaces)
    if (row.path == path) return row.place;
  return TPlace::MakeRunBar;
}

class EndOfARecordingBase : public MainRunsTest {
 protected:
  void SetUp() override {
    MainRunsTest::SetUp();
    UseOwnHome();
    // Every window of the loop's own (the result window, its messages) is
    // read and closed, as the operator would.
    closer_.setInterval(10);
    QObject::connect(&closer_, &QTimer::timeout, [this] {
      if (main_ && main_->MakeRun().RunLoopGlue()->GraphWindowOpen())
        main_->MakeRun().RunLoopGlue()->CloseGraphWindow();
      if (QWidget* modal = QApplication::activeModalWidget()) {
        for (QLabel* label : modal->findChildren<QLabel*>()) windows_.push_back(label->text().toStdString());
        modal->close();
      }
    });
    closer_.start();
  }
  void TearDown() override {
    closer_.stop();
    if (HasFailure())
      ADD_FAILURE() << "boxes: " << ::testing::PrintToString(PromptTexts())
                    << " windows: " << ::testing::PrintToString(windows_);
    if (main_) {
      main_->ChangeTabSheet(kGraphScreen);
      if (main_->MakeRun().SimulatedDyno()->Running()) main_->MakeRun().SimulatedDyno()->Stop();
    }
    MainRunsTest::TearDown();
    RestoreHome();
  }

  runloop::TRunLoop& Loop() { return Main().MakeRun().RunLoopGlue()->Loop(); }
  bool Recording() { return Loop().FRunState == runloop::Sampling; }
  // The simulator's box, where the test places the line's faults.
  sim::SimCpuBox& Box() { return const_cast<sim::SimDyno*>(Main().MakeRun().SimulatedDyno()->Dyno())->Box(); }
  void Choose(const char* menuName, TCommand c) { ChooseFromMenu(Main(), menuName, c); }
  // A key pressed and let go on the window, which holds the keyboard.
  void Press(int key) {
    Main().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Main()));
    QTest::keyClick(Main().windowHandle(), static_cast<Qt::Key>(key));
  }
  // The tool button of a command, clicked.
  void Click(TCommand c) {
    QWidget* button = nullptr;
    for (QToolBar* bar : Main().findChildren<QToolBar*>())
      if (QWidget* w = bar->widgetForAction(Main().Action(c)); w != nullptr && w->isVisible()) button = w;
    ASSERT_NE(button, nullptr) << CommandName(c);
    QTest::mouseClick(button, Qt::LeftButton);
  }
  std::string MessageBar() {
    const auto* bar = Main().findChild<TQKStatusBar*>("MessageQKStatusBar");
    return bar ? bar->Panels()[0].Text.toStdString() : std::string();
  }
  std::string GraphBar() {
    const std::string text = Main().findChild<TQKStatusBar*>("QKStatusBar")->Panels()[0].Text.toStdString();
    return text.substr(std::min(text.find_first_not_of(' '), text.size()));
  }
  // Tools > Simulated Dyno, the make-run screen connected to it, and a pull
  // under way for a second and a half.
  void StartAPull() {
    TMain& main = Main();
    main.resize(1024, 700);
    main.show();
    main.MakeRun().Connection()->libraryFile = std::string(TALMIK7_BIN_DIR) + "/libKavrin32.so";
    Choose("ToolsMenu", TCommand::SimulatedDyno);
    ASSERT_EQ(main.ActiveScreen(), kMakeRunScreen);
    ASSERT_TRUE(test::RunEventsUntil([&] { return main.MakeRun().Connection()->Connected(); }));
    ASSERT_TRUE(test::RunEventsUntil([&] { return Loop().FRunState == runloop::Armed; }));
    main.setFocus();
    Press(Qt::Key_Return);
    ASSERT_TRUE(test::RunEventsUntil([&] { return Recording(); }));
    pull = main.MakeRun().RunLoopGlue()->Run().RunPath();
    test::RunEventsFor(kPullMs);
    ASSERT_TRUE(Recording());
  }
  void PlaceFault(TBox box) {
    if (box == TBox::SilentFromTheStop) Box().SilenceFor('E', 600000);  // for good
    if (box == TBox::SilentInTheSave)
      Box().HangUpInBlock('F', Box().TimerChannelOf(sim::kDrumSlot, 0), kValuesBeforeTheHangUp);
  }
  void Act(TPath path) {
    switch (path) {
      case TPath::Enter:
        Press(Qt::Key_Return);
        break;
      case TPath::Sample:
        Click(TCommand::SampleAction);
        break;
      case TPath::F10:
        Press(Qt::Key_F10);
        break;
      case TPath::DisplayGraph:
        Choose("DisplayMenu", TCommand::ShowGraph);
        break;
      case TPath::SimulatedDyno:
        Choose("ToolsMenu", TCommand::SimulatedDyno);
        break;
      case TPath::Com2:
        Choose("ComPortMenu", TCommand::Com2);
        break;
      case TPath::FindStack:
        Choose("SearchMenu", TCommand::FindStack);
        break;
      case TPath::Close:
        if (Main().close()) closed_ = true;
        break;
      case TPath::BoxLost:
        Box().SetSilent(true);
        break;
    }
  }
  // The search's last box: what it found, after what became of the pull.
  std::string SearchBox() {
    for (const std::string& text : PromptTexts())
      if (text.find("Dive Electronics found on com port") != std::string::npos ||
          text.find("Dive Electronics not found.") != std::string::npos)
        return text;
    return {};
  }
  bool Closed() { return closed_ || !Main().isVisible(); }
  // Waits (bounded only against a hang) for the end to be told where the
  // operator landed: `text` at `place`, or the window closed.
  ::testing::AssertionResult EndTold(TPlace place, const std::string& text) {
    if (place == TPlace::Closed)
      return test::RunEventsUntil([&] { return Closed(); }, kToldHangMs)
                 ? ::testing::AssertionSuccess()
                 : ::testing::AssertionFailure() << "closes once the end is over";
    if (test::RunEventsUntil([&] { return ToldAt(place).find(text) != std::string::npos; }, kToldHangMs))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "told: " << ToldAt(place) << " | make-run bar: " << MessageBar()
                                         << " | graph bar: " << GraphBar();
  }
  // The text where the operator landed.
  std::string ToldAt(TPlace place) {
    switch (place) {
      case TPlace::MakeRunBar:
        return Main().ActiveScreen() == kMakeRunScreen ? MessageBar() : std::string();
      case TPlace::GraphBar:
        return Main().ActiveScreen() == kGraphScreen && !Main().MakeRun().Connection()->Connected() ? GraphBar()
                                                                                                    : std::string();
      case TPlace::SearchBox:
        return SearchBox();
      case TPlace::Closed:
        break;
    }
    return {};
  }

  std::string pull;  // the file of the pull under way
  bool closed_ = false;
  QTimer closer_;
  std::vector<std::string> windows_;
};

class EndOfARecording : public EndOfARecordingBase, public ::testing::WithParamInterface<TCase> {};

// What became of the pull, as told, and how many boxes name it (besides
// the search's, which carries what the search found).
struct TTold {
  std::string text;
  int boxes;
};

TTold Expected(const TCase& c, const std::string& name) {
  const bool keep = c.answer == platform::IDYES || c.answer == 0;
  const TPlace place = PlaceOf(c.path);
  if (c.path == TPath::BoxLost)
    return {
        "Dive Electronics is not responding.  The run was not saved: the dyno electronics stopped answering "
        "during it.",
        0};
  if (!keep) return {"Run ended without save!", 0};
  switch (c.box) {
    case TBox::Answering:
      return {name + " has been saved.", 0};
    case TBox::SilentFromTheStop:
      // In a box too where the operator is not on the make-run screen (or
      // reads the search's).
      return {"The run was not saved: the dyno electronics stopped answering at its end.",
              place == TPlace::GraphBar || place == TPlace::Closed ? 1 : 0};
    case TBox::SilentInTheSave:
      // A box says where and what it lacks, once: the search's carries it
      // where the operator searched.
      return {"Part of the run was kept in " + name + ".", place == TPlace::SearchBox ? 0 : 1};
  }
  return {};
}

TEST_P(EndOfARecording, IsToldOnceWhereTheOperatorLands) {
  const TCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartAPull());
  const std::string name = fs::path(pull).filename().string();
  if (c.answer != platform::IDCANCEL) PlaceFault(c.box);
  prompt_->Clear();
  if (c.answer != 0) prompt_->Answer(c.answer);
  if (c.when == TWhen::AfterEnter) Press(Qt::Key_Return);
  ASSERT_NO_FATAL_FAILURE(Act(c.path));
  const std::vector<std::string> asked = PromptTexts();
  if (c.answer != 0) {
    ASSERT_FALSE(asked.empty());
    EXPECT_NE(asked[0].find("A run is being recorded."), std::string::npos) << asked[0];
  }
  if (c.answer == platform::IDCANCEL) {
    // The pull goes on, nothing said; the operator stops it himself.
    EXPECT_TRUE(Recording());
    Press(Qt::Key_Return);
    ASSERT_TRUE(test::RunEventsUntil([&] { return MessageBar() == name + " has been saved."; })) << MessageBar();
    EXPECT_EQ(PromptTexts().size(), 1u);
    EXPECT_EQ(Main().ActiveScreen(), kMakeRunScreen);
    return;
  }
  const TPlace place = PlaceOf(c.path);
  const TTold expected = Expected(c, name);
  ASSERT_TRUE(EndTold(place, expected.text));
  // Nothing more comes once the end has settled. On the make-run screen the
  // loop goes on meanwhile once the result window is read (its idle text),
  // or finds the box that hung up in the save gone: news of the dyno, not of
  // the pull, however late a loaded machine settles.
  constexpr const char* kLoopGoesOn[] = {"Clear Area Behind Dive!", "Dive Electronics is not responding."};
  if (!Closed()) {
    ASSERT_TRUE(test::RunEventsUntil([&] { return !Loop().End().Ending() && Loop().ScreenSettled(); }));
    const std::string now = ToldAt(place);
    const bool goesOn = place == TPlace::MakeRunBar &&
                        std::find(std::begin(kLoopGoesOn), std::end(kLoopGoesOn), now) != std::end(kLoopGoesOn);
    EXPECT_TRUE(now.find(expected.text) != std::string::npos || goesOn) << now;
    // The screen as the operator finds it after Enter, then Simulated Dyno.
    if (c.when == TWhen::AfterEnter && c.path == TPath::SimulatedDyno) {
      EXPECT_TRUE(Main().grab().save(ShotFile(QString::fromStdString("end-of-a-recording-" + c.name))));
    }
  }
  std::vector<std::string> boxes = PromptTexts();
  boxes.erase(boxes.begin(), boxes.begin() + static_cast<std::ptrdiff_t>(c.answer != 0 ? 1 : 0));
  const auto naming = std::count_if(boxes.begin(), boxes.end(), [&](const std::string& t) {
    return t != SearchBox() && (t.find(name) != std::string::npos || t.find(expected.text) != std::string::npos);
  });
  EXPECT_EQ(naming, expected.boxes) << ::testing::PrintToString(boxes);
  // The file is as told.
  const bool whole = expected.text == name + " has been saved.";
  const bool part = expected.text.rfind("Part of the run", 0) == 0;
  EXPECT_EQ(fs::exists(pull), whole || part) << pull;
  if (whole) {
    TRunData r;
    EXPECT_EQ(LoadFileData(pull.c_str(), &r, nullptr), 0) << pull;
  }
  if (Closed()) main_.reset();
}

std::vector<TCase> Cases() {
  std::vector<TCase> cases;
  const auto add = [&](std::string name, TPath path, TWhen when, TBox box, int answer) {
    cases.push_back({std::move(name), path, when, box, answer});
  };
  constexpr TBox kBoxes[] = {TBox::Answering, TBox::SilentFromTheStop, TBox::SilentInTheSave};
  constexpr const char* kBoxNames[] = {"Answering", "SilentFromTheStop", "SilentInTheSave"};
  // The loop's own stops.
  constexpr struct {
    TPath path;
    const char* name;
  } kOwn[] = {{TPath::Enter, "Enter"}, {TPath::Sample, "Sample"}};
  for (const auto& own : kOwn)
    for (std::size_t b = 0; b < std::size(kBoxes); ++b)
      add(std::string(own.name) + "_" + kBoxNames[b], own.path, TWhen::Recording, kBoxes[b], 0);
  for (const auto& command : kEndingCommands) {
    // The graph screen's menu item is the command F10 gives: reached from
    // the menu, the box answering.
    const std::size_t boxes = command.path == TPath::DisplayGraph ? 1 : std::size(kBoxes);
    for (std::size_t b = 0; b < boxes; ++b) {
      add(std::string("EnterThen") + command.name + "_" + kBoxNames[b], command.path, TWhen::AfterEnter, kBoxes[b], 0);
      add(std::string(command.name) + "Yes_" + kBoxNames[b], command.path, TWhen::Recording, kBoxes[b],
          platform::IDYES);
    }
    // A pull let go keeps nothing to lose in the save; the box silent at its
    // end where the command waits for the box (or shows the graph at once).
    add(std::string(command.name) + "No_Answering", command.path, TWhen::Recording, TBox::Answering, platform::IDNO);
    if (command.path == TPath::F10 || command.path == TPath::SimulatedDyno)
      add(std::string(command.name) + "No_SilentFromTheStop", command.path, TWhen::Recording, TBox::SilentFromTheStop,
          platform::IDNO);
    add(std::string(command.name) + "Cancel", command.path, TWhen::Recording, TBox::Answering, platform::IDCANCEL);
  }
  add("BoxLostDuringThePull", TPath::BoxLost, TWhen::Recording, TBox::Answering, 0);
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Paths, EndOfARecording, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<TCase>& info) { return info.param.name; });

// Two commands chosen one after the other while the end of one pull (stopped
// with Enter) is under way.
struct TPair {
  std::string name;
  TPath first, second;
  TBox box;
};

void PrintTo(const TPair& c, std::ostream* os) { *os << c.name; }

class TwoCommandsDuringOneEnd : public EndOfARecordingBase, public ::testing::WithParamInterface<TPair> {
 protected:
  static bool Either(const TPair& c, TPath path) { return c.first == path || c.second == path; }
  static bool Graph(TPath path) { return path == TPath::F10 || path == TPath::DisplayGraph; }
  // The second command is offered where the first left the operator: Find
  // Stack searches from the make-run screen (not from the graph screen
  // shown while the screen waits to be left), and the ports are the
  // search's while one waits.
  static bool Offered(const TPair& c) {
    return !(Graph(c.first) && c.second == TPath::FindStack) &&
           !(c.first == TPath::FindStack && c.second == TPath::Com2);
  }
  // Whether the command's item is available as its menu opens.
  bool OfferedInItsMenu(TPath path) {
    constexpr struct {
      TPath path;
      const char* menu;
      TCommand command;
    } kItems[] = {{TPath::DisplayGraph, "DisplayMenu", TCommand::ShowGraph},
                  {TPath::SimulatedDyno, "ToolsMenu", TCommand::SimulatedDyno},
                  {TPath::Com2, "ComPortMenu", TCommand::Com2},
                  {TPath::FindStack, "SearchMenu", TCommand::FindStack}};
    for (const auto& item : kItems) {
      if (item.path != path) continue;
      auto* menu = Main().findChild<QMenu*>(item.menu);
      if (menu == nullptr) break;
      emit menu->aboutToShow();
      const bool enabled = Main().Action(item.command)->isEnabled();
      emit menu->aboutToHide();
      EXPECT_TRUE(test::RunEventsUntil([&] { return !Loop().FInMenu; }));
      return enabled;
    }
    return true;
  }
};

TEST_P(TwoCommandsDuringOneEnd, BothRunOrAreNotOfferedAndTheEndIsToldOnce) {
  const TPair& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartAPull());
  const std::string name = fs::path(pull).filename().string();
  PlaceFault(c.box);
  // The box answers the stop late: the end is still under way when the
  // second command comes.
  if (c.box == TBox::Answering) Box().DelayReplyOnce('E', 1500);
  prompt_->Clear();
  Press(Qt::Key_Return);
  ASSERT_NO_FATAL_FAILURE(Act(c.first));
  ASSERT_TRUE(Loop().End().Ending()) << "the first command met the end under way";
  const bool offered = Offered(c);
  EXPECT_EQ(OfferedInItsMenu(c.second), offered);
  if (offered) {
    ASSERT_NO_FATAL_FAILURE(Act(c.second));
  }
  EXPECT_TRUE(PromptTexts().empty()) << "nothing was asked: the pull was stopped";

  // Where the commands that ran leave the operator: the closed program, the
  // search (Find Stack alone ran), or the graph screen.
  const TPath landing = Either(c, TPath::Close)                   ? TPath::Close
                        : !offered && c.first == TPath::FindStack ? TPath::FindStack
                                                                  : TPath::F10;
  const TPlace place = PlaceOf(landing);
  const TTold expected = Expected(TCase{c.name, landing, TWhen::AfterEnter, c.box, 0}, name);
  // A search that waited and could not begin is named where the end is told.
  const bool searchDropped = offered && Either(c, TPath::FindStack);
  const std::string dropped = Either(c, TPath::Close) ? "Find Stack did not run: the program closes."
                                                      : "Find Stack did not run: the make-run screen was left.";
  ASSERT_TRUE(EndTold(place, expected.text));
  if (place != TPlace::Closed) {
    ASSERT_TRUE(test::RunEventsUntil([&] { return !Loop().End().Ending() && Loop().ScreenSettled(); }));
    // Told once, and nothing more came.
    const std::string told = ToldAt(place);
    EXPECT_EQ(told.find(expected.text), told.rfind(expected.text)) << told;
    EXPECT_EQ(told.find(dropped) != std::string::npos, searchDropped) << told;
    // What each command was chosen for is done.
    const bool dynoStopped = Either(c, TPath::SimulatedDyno) || (Either(c, TPath::Com2) && offered);
    EXPECT_EQ(Main().MakeRun().SimulatedDyno()->Running(), !dynoStopped);
    if (Either(c, TPath::Com2) && offered) {
      EXPECT_EQ(Main().MakeRun().ComPort(), 2);
      EXPECT_TRUE(Main().Action(TCommand::Com2)->isChecked());
    }
    if (c.first == TPath::SimulatedDyno && c.second == TPath::FindStack) {
      EXPECT_TRUE(Main().grab().save(ShotFile(QString::fromStdString("two-commands-during-one-end-" + c.name))));
    }
  }
  const std::vector<std::string> boxes = PromptTexts();
  const auto naming = std::count_if(boxes.begin(), boxes.end(), [&](const std::string& t) {
    return t != SearchBox() && (t.find(name) != std::string::npos || t.find(expected.text) != std::string::npos);
  });
  EXPECT_EQ(naming, expected.boxes) << ::testing::PrintToString(boxes);
  // Closing, the search that could not begin is said in the box the close leaves.
  const auto droppedBoxes = std::count_if(boxes.begin(), boxes.end(),
                                          [&](const std::string& t) { return t.find(dropped) != std::string::npos; });
  EXPECT_EQ(droppedBoxes, searchDropped && Either(c, TPath::Close) ? 1 : 0) << ::testing::PrintToString(boxes);
  const bool whole = expected.text == name + " has been saved.";
  EXPECT_EQ(fs::exists(pull), whole) << pull;
  if (Closed()) main_.reset();
}

std::vector<TPair> Pairs() {
  constexpr TBox kBoxes[] = {TBox::Answering, TBox::SilentFromTheStop};
  constexpr const char* kBoxNames[] = {"Answering", "Silent"};
  std::vector<TPair> pairs;
  // The graph screen is reached by F10 first and from the Display menu second.
  const auto graph = [](TPath p) { return p == TPath::F10 || p == TPath::DisplayGraph; };
  for (const auto& first : kEndingCommands)
    for (const auto& second : kEndingCommands) {
      if (first.path == TPath::DisplayGraph || second.path == TPath::F10) continue;
      if (first.path == second.path || (graph(first.path) && graph(second.path))) continue;
      for (std::size_t b = 0; b < std::size(kBoxes); ++b)
        pairs.push_back(
            {std::string(first.name) + "Then" + second.name + "_" + kBoxNames[b], first.path, second.path, kBoxes[b]});
    }
  return pairs;
}

INSTANTIATE_TEST_SUITE_P(Pairs, TwoCommandsDuringOneEnd, ::testing::ValuesIn(Pairs()),
                         [](const ::testing::TestParamInfo<TPair>& info) { return info.param.name; });

}  // namespace
}  // namespace talmik7::shell
