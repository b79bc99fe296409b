// Search > Find Stack on the simulated dyno through the real window, with a
// silent device on the first port and ports whose devices are not there
// beside the box's. Each port's attempt is held on the acquisition thread
// until the message bar has named the port after it, so the test sees every
// port the search asks, in order, whatever the machine's load; meanwhile a
// timer of the window's own must fire. Escape ends the search, the box
// found on its port connects, the operator is told when none answers, and
// a recording is asked about first.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "DynoInStepFixture.h"
#include "Makeruninfo.h"
#include "PseudoTerminal.h"
#include "SimulatedDynoFixture.h"
#include "Solmet32.h"
#include "UserPrompt.h"
#include "makerun/MakeRunCommands.h"
#include "makerun/MakeRunConnection.h"
#include "makerun/RunLoopGlue.h"
#include "runloop/RunLoop.h"
#include "vcl/QKStatusBar.h"

namespace talmik7::shell {
namespace {

// What the bar says while a port is asked, before the port's name.
constexpr const char* kLooking = "Searching com";

class FindingTheStack : public OnTheDynoInStep {
 protected:
  void SetUp() override {
    OnTheDynoInStep::SetUp();
    // A silent device on com1 (each attempt on it waits for its time-outs);
    // on the ports but the box's, devices that are not there.
    sim::RegisterComPort(1, silent.SlavePath());
    for (int port = 2; port <= 8; ++port)
      if (port != kPort) sim::RegisterComPort(port, dir_.Path() + "/no-device-" + std::to_string(port));
  }
  void TearDown() override {
    OpenTheLine();
    OnTheDynoInStep::TearDown();
  }
  // Search > Find Stack as the operator chooses it.
  void ChooseFindStack() {
    auto* menu = Main().findChild<QMenu*>("SearchMenu");
    ASSERT_NE(menu, nullptr);
    emit menu->aboutToShow();
    QAction* item = Main().Action(TCommand::FindStack);
    ASSERT_TRUE(menu->actions().contains(item));
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    emit menu->aboutToHide();
  }
  // The port the bar says is being asked; 0 when it names none.
  int PortOnTheBar() {
    const std::string text = MessageBarText();
    const std::size_t at = text.find(kLooking);
    if (at == std::string::npos) return 0;
    const std::size_t digit = at + std::string(kLooking).size();
    return digit < text.size() && text[digit] >= '1' && text[digit] <= '8' ? text[digit] - '0' : 0;
  }
  // Holds the acquisition thread after what was asked of it so far, until
  // the next hold opens it (or the test ends; a hang's bound at the most).
  void HoldTheLine() {
    auto gate = std::make_shared<std::promise<void>>();
    Glue().AcqThread().Later([opened = gate->get_future().share()](acqlib::TAcqLibrary&) {
      opened.wait_for(std::chrono::milliseconds(kConnectHangMs));
    });
    OpenTheLine();
    gate_ = gate;
  }
  void OpenTheLine() {
    if (gate_) gate_->set_value();
    gate_.reset();
  }
  // Turns the window's event loop while the search asks the ports, until
  // `done` holds (a hang's bound at the most). Each port the bar names is
  // noted, and the line is held behind its attempt, so the next port is
  // asked only once the test saw this one; a timer of the window's fires
  // while the line is held, and each of its turns is counted for the port
  // then asked.
  void DriveTheSearch(const std::function<bool()>& done) {
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [this] {
      if (!asked.empty() && gate_) ++turns[asked.back()];
    });
    timer.start(0);
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < kConnectHangMs) {
      const int port = PortOnTheBar();
      if (port != 0 && (asked.empty() || asked.back() != port)) {
        asked.push_back(port);
        HoldTheLine();
      }
      QApplication::processEvents(QEventLoop::AllEvents, 10);
      QThread::msleep(kLookMs);
    }
    OpenTheLine();
  }
  bool Told(const std::string& part) {
    const auto told = PromptTexts();
    return std::any_of(told.begin(), told.end(),
                       [&](const std::string& t) { return t.find(part) != std::string::npos; });
  }
  makerun::TMakeRunConnection& Connection() { return *Main().MakeRun().Connection(); }

  sim::PseudoTerminal silent;
  // The ports the bar named, in order, and the window's turns while each was asked.
  std::vector<int> asked;
  int turns[9] = {};

 private:
  std::shared_ptr<std::promise<void>> gate_;
};

// Connected to the box on com3, the operator searches again: the menu item
// returns at once, the bar names com1, com2 and com3 as each is asked (the
// silent device keeps its attempt waiting for its time-outs) and the window
// turns meanwhile; the box connects on com3 and the operator is
// told so; the screen goes on with it.
TEST_F(FindingTheStack, EachPortIsNamedWhileTheWindowGoesOnAndTheBoxFoundConnects) {
  Connect();
  prompt_->Clear();
  ChooseFindStack();
  EXPECT_EQ(PortOnTheBar(), 1) << "the search is under way when the item returns: " << MessageBarText();
  EXPECT_TRUE(PromptTexts().empty()) << ::testing::PrintToString(PromptTexts());
  EXPECT_FALSE(Main().Action(TCommand::FindStack)->isEnabled()) << "one search at a time";
  Shot(&Main(), "find-stack-searching");
  DriveTheSearch([this] { return !PromptTexts().empty(); });
  EXPECT_EQ(asked, (std::vector<int>{1, 2, 3}));
  for (int port : asked) EXPECT_GT(turns[port], 0) << "the window stood still while com" << port << " was asked";
  EXPECT_EQ(PromptTexts(), std::vector<std::string>{"Dive Electronics found on com port 3"});
  ASSERT_TRUE(Connection().Connected());
  EXPECT_EQ(Connection().FComPort, kPort);
  EXPECT_TRUE(Main().Action(TCommand::Com3)->isChecked());
  EXPECT_FALSE(Main().Action(TCommand::Com1)->isChecked());
  EXPECT_TRUE(Main().Action(TCommand::FindStack)->isEnabled());
  TakeBoxJobs();
  for (int i = 0; i < 8 && Loop().FRunState != runloop::Armed; ++i) Tick();
  EXPECT_EQ(Loop().FRunState, runloop::Armed);
  ASSERT_NO_FATAL_FAILURE(StartPull(2));
}

// Escape while a silent device is asked: the search ends at once, without
// a box, the next port is never asked, and the screen polls its own port,
// where the box connects again. The press is the search's: the screen,
// armed again, stays.
TEST_F(FindingTheStack, EscapeEndsTheSearch) {
  Connect();
  prompt_->Clear();
  ChooseFindStack();
  DriveTheSearch([this] { return !asked.empty(); });
  ASSERT_EQ(asked, std::vector<int>{1}) << MessageBarText();
  Main().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Main()));
  QTest::keyClick(Main().windowHandle(), Qt::Key_Escape);
  EXPECT_EQ(MessageBarText(), "Search ended.");
  EXPECT_TRUE(Main().Action(TCommand::FindStack)->isEnabled());
  EXPECT_FALSE(Connection().Connected());
  // The silent device's answer is dropped; the box on the screen's port
  // answers the polling. A port asked still would be named on the bar.
  OpenTheLine();
  DriveTheSearch([this] { return Connection().Connected(); });
  ASSERT_TRUE(Connection().Connected()) << MessageBarText();
  EXPECT_EQ(asked, std::vector<int>{1}) << "no port asked after Escape";
  EXPECT_TRUE(PromptTexts().empty()) << ::testing::PrintToString(PromptTexts());
  Glue().SetRunLoopTimerEnabled(false);
  TakeBoxJobs();
  for (int i = 0; i < 8; ++i) Tick();
  EXPECT_EQ(Loop().FRunState, runloop::Armed);
  EXPECT_EQ(Main().ActiveScreen(), kMakeRunScreen);
}

// The box falls silent too: every port is asked in turn, and the operator
// is told that none answered and what each port said.
TEST_F(FindingTheStack, NoneAnswersAndTheOperatorIsToldWhatEachPortSaid) {
  Connect();
  box.SetSilent(true);
  prompt_->Clear();
  ChooseFindStack();
  DriveTheSearch([this] { return !PromptTexts().empty(); });
  EXPECT_EQ(asked, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
  for (int port : asked) EXPECT_GT(turns[port], 0) << "the window stood still while com" << port << " was asked";
  ASSERT_EQ(prompt_->Prompts().size(), 1u) << ::testing::PrintToString(PromptTexts());
  const platform::ScriptedPrompt::Asked& box = prompt_->Prompts()[0];
  EXPECT_EQ(box.caption, "Failure");
  EXPECT_EQ(box.text.rfind("Dive Electronics not found.", 0), 0u) << box.text;
  for (int port = 1; port <= 8; ++port) {
    const bool silentThere = port == 1 || port == kPort;
    const std::string said = silentThere ? ": Dive Electronics not found." : ": Could not open port.";
    EXPECT_NE(box.text.find("com" + std::to_string(port) + said), std::string::npos) << box.text;
  }
  EXPECT_FALSE(Connection().Connected());
  EXPECT_TRUE(Main().Action(TCommand::FindStack)->isEnabled());
}

// During a pull the operator is asked first, as by the other commands that
// end the connection: Cancel keeps the pull recording and searches nothing;
// Yes saves the pull while the window goes on, then the search runs, and
// what became of the pull is told with it.
TEST_F(FindingTheStack, ARecordingIsAskedAboutFirst) {
  Connect();
  ASSERT_NO_FATAL_FAILURE(StartPull(8));
  const std::string pull = Glue().Run().RunPath();
  prompt_->Clear();
  prompt_->Answer(platform::IDCANCEL);
  ChooseFindStack();
  ASSERT_EQ(PromptTexts().size(), 1u) << ::testing::PrintToString(PromptTexts());
  EXPECT_NE(PromptTexts()[0].find("A run is being recorded."), std::string::npos) << PromptTexts()[0];
  EXPECT_NE(PromptTexts()[0].find("Find Stack ends the connection"), std::string::npos) << PromptTexts()[0];
  EXPECT_EQ(Loop().FRunState, runloop::Sampling);
  EXPECT_TRUE(box.Sampling());
  EXPECT_EQ(PortOnTheBar(), 0) << MessageBarText();
  ASSERT_NO_FATAL_FAILURE(Record(2));
  EXPECT_EQ(Loop().FRunState, runloop::Sampling) << "the pull goes on";
  EXPECT_TRUE(Connection().Connected());

  prompt_->Clear();
  prompt_->Answer(platform::IDYES);
  ChooseFindStack();
  ASSERT_EQ(PromptTexts().size(), 1u) << ::testing::PrintToString(PromptTexts());
  // The loop's ticks take the save (the window goes on); the search
  // follows it. No tick is made once it asks a port.
  QElapsedTimer waited;
  waited.start();
  while (PortOnTheBar() == 0) {
    ASSERT_LT(waited.elapsed(), kConnectHangMs) << MessageBarText();
    Glue().AcqThread().WaitRunEnd();
    Loop().RunLoop();
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  const std::string saved = std::filesystem::path(pull).filename().string() + " has been saved.";
  EXPECT_EQ(MessageBarText().rfind(saved, 0), 0u) << MessageBarText();
  DriveTheSearch([this] { return PromptTexts().size() > 1; });
  EXPECT_EQ(asked, (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(Loads(pull)) << pull;
  ASSERT_EQ(PromptTexts().size(), 2u);
  EXPECT_EQ(PromptTexts()[1], saved + "\n\nDive Electronics found on com port 3");
  EXPECT_TRUE(Connection().Connected());
}

}  // namespace
}  // namespace talmik7::shell
