// The make-run screen on the simulated dyno under faults of the line: an
// update that comes out of step starts no run, puts no load on the brake
// and does not cost the connection; pulls saved into a folder whose newest run is not its highest and
// a save the box cuts short are all kept, each under a free name, and the
// operator is told where each went. A stop key is never lost to what
// follows it before the next tick.
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <system_error>
#include <utility>

#include "EventWaits.h"
#include "FileOps.h"
#include "Graphinfo.h"
#include "Makeruninfo.h"
#include "RunFileBuilder.h"
#include "RunFileFormat.h"
#include "SimulatedDynoFixture.h"
#include "Solmet32.h"
#include "TimeBudget.h"
#include "graph/model/GphData.h"
#include "graph/screen/GraphScreen.h"
#include "graph/screen/GraphViewCommands.h"
#include "graph/view/RVGraph.h"
#include "makerun/MakeRunCommands.h"
#include "makerun/MakeRunConnection.h"
#include "makerun/RunLoopGlue.h"
#include "runfiles/QKTreeView.h"
#include "runfiles/RunFileCommands.h"
#include "runloop/RunLoop.h"
#include "vcl/QKStatusBar.h"

namespace talmik7::shell {
namespace {

constexpr std::uint8_t kDacRegister = 6;
constexpr std::uint8_t kWriteRegister16 = 0xE9;
constexpr std::uint16_t kReleased = 4058;  // the DAC count of a released brake
constexpr std::uint8_t kEngineSlot = 2;
constexpr std::uint8_t kAirFuelSlot = 4;
// Past every reply's time-out and one resync, short of the link's 2 s rule.
constexpr int kSilenceMs = 1100;
// The times the link asks a block of the save when it comes out of step.
constexpr int kSaveTries = 3;
// The stop asks each count twice: a count stands only when a second answer
// agrees with it.
constexpr int kStopCountAsks = 2;
// Requests the box misses in a fault meant as missed, not lost: the
// request and the ping after it. The resync that follows finds the box, well
// inside the link's 2 s rule however slowly a loaded machine sends them.
constexpr int kMissed = 2;
constexpr const char* kNotBegunText =
    "Error starting run!  The dyno electronics did not answer the start: nothing is being recorded.";

// The engine's pulse times since the begin, as the periods the box handed
// out give them: its first value, the second left out when it is the full
// period of the pulse before the begin, then each period summed.
std::vector<std::uint32_t> PulseTimes(const std::vector<std::uint32_t>& sent) {
  std::vector<std::uint32_t> times{sent[0]};
  for (std::size_t i = sent[1] >= sent[0] ? 2 : 1; i < sent.size(); ++i) times.push_back(times.back() + sent[i]);
  return times;
}

class PullsNeverLost : public OnTheSimulatedDyno {
 protected:
  void SetUp() override {
    OnTheSimulatedDyno::SetUp();
    runs = dir_.Path() + "/runs";
    std::filesystem::create_directories(runs);
    // Every window the loop shows is read and closed, as the operator would.
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [this] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        ++windowsClosed;
        for (QLabel* label : modal->findChildren<QLabel*>()) {
          const std::string text = label->text().toStdString();
          if (text.empty()) continue;
          shown.push_back(text);
        }
        modal->close();
      }
    });
    closer.start();
  }
  void TearDown() override {
    closer.stop();
    // A test that failed says what the windows it closed showed.
    if (HasFailure() && !shown.empty()) ADD_FAILURE() << "windows closed: " << ::testing::PrintToString(shown);
    OnTheSimulatedDyno::TearDown();
  }

  // Enters the make-run screen and waits for the connect timer to connect.
  void ConnectScreen() {
    if (!Main().isVisible()) {
      Main().RunFiles().SaveTreeExpansion(runs, false, "");
      EnterMakeRunScreen();
    }
    WaitConnected();
  }
  void WaitConnected() {
    OnTheSimulatedDyno::WaitConnected();
    for (int i = 0; i < 6; ++i) Tick();
  }
  // The box's time moves on by one tick first.
  void Tick() {
    box.Advance(0.25);
    OnTheSimulatedDyno::Tick();
    QApplication::processEvents();
  }
  // One pull by the sampling key: the drum speeds up for `seconds`;
  // `beforeEnd` runs just before the key ends it.
  void Pull(double seconds, const std::function<void()>& beforeEnd = {}) {
    ASSERT_NO_FATAL_FAILURE(StartSampling());
    Drive(seconds);
    if (beforeEnd) beforeEnd();
    ASSERT_NO_FATAL_FAILURE(StopSampling());
  }
  // Ticks until the loop is armed again (messages and graphs closed).
  void UntilArmed() {
    for (int i = 0; i < kHangTicks && Loop().FRunState != runloop::Armed && !HasFatalFailure(); ++i) {
      Tick();
      if (Loop().FRunState == runloop::ShowingResult) UntilResultClosed();
    }
    ASSERT_EQ(Loop().FRunState, runloop::Armed);
  }
  // The run saved at `path`, loaded whole with its drum and one engine:
  // the engine times it kept, and the pulse times the periods of the
  // engine's timer channel `engine` the box handed out give.
  void EngineTimes(const std::string& path, std::uint8_t engine, std::vector<std::uint32_t>& kept,
                   std::vector<std::uint32_t>& times) {
    TRunData r;
    ASSERT_EQ(LoadFileData(path.c_str(), &r, nullptr), 0) << path;
    EXPECT_EQ(r.DrumCount(), 1u);
    ASSERT_EQ(r.RPMs.size(), 1u);
    const std::vector<std::uint32_t> sent = box.HandedOut('F', engine);
    ASSERT_GT(sent.size(), 10u);
    times = PulseTimes(sent);
    kept = r.RPMs[0]->Ticks;
  }
  std::vector<std::uint16_t> BrakeWrites() const {
    std::vector<std::uint16_t> out;
    for (const auto& p : box.BusPackets())
      if (p.slot == kDrumSlot && p.code == kWriteRegister16 && p.args.size() >= 3 && p.args[0] == kDacRegister)
        out.push_back(static_cast<std::uint16_t>(p.args[1] | p.args[2] << 8));
    return out;
  }
  static bool Loads(const std::string& path) {
    TRunData r;
    return LoadFileData(path.c_str(), &r, nullptr) == 0 && r.DrumCount() == 1;
  }
  // A pull by the keys: Enter starts it, the drum speeds up for `seconds`,
  // `beforeEnd` runs, Enter ends it and the tick after takes its save.
  // The message bar's text once the save was taken.
  std::string PullByKeys(double seconds, const std::function<void()>& beforeEnd) {
    UntilArmed();
    PressOnTheWindow(Qt::Key_Return);
    TickUntil([this] { return Loop().FRunState != runloop::Armed; }, 0.25);
    EXPECT_EQ(Loop().FRunState, runloop::Sampling);
    Drive(seconds);
    beforeEnd();
    PressOnTheWindow(Qt::Key_Return);
    TickUntil([this] { return Loop().FRunState != runloop::Sampling; }, 0.25);
    return MessageBarText();
  }
  // The drum speeds up for `seconds` while the loop ticks.
  void Drive(double seconds) {
    double v = 60.0;
    for (double t = 0.0; t < seconds; t += 0.25) {
      for (int k = 0; k < 25; ++k) {
        v += 0.03;
        box.SetDrumSpeed(0, v);
        box.SetEngine(50.0 * v, 360);
        box.Advance(0.01);
      }
      ASSERT_TRUE(Glue().AcqThread().WaitForUpdate(kUpdateWaitMs));
      Loop().RunLoop();
    }
  }
  // The run files in a folder.
  static std::size_t RunFilesIn(const std::string& folder) {
    std::size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      if (entry.path().extension() == ".drf") ++n;
    return n;
  }
  // True when a window closed or a box asked showed `text`.
  bool ShownAnywhere(const std::string& text) {
    std::vector<std::string> all = shown;
    for (const std::string& t : PromptTexts()) all.push_back(t);
    return std::any_of(all.begin(), all.end(), [&](const std::string& t) { return t.find(text) != std::string::npos; });
  }
  // The run of that path in the main graph (where the result window leaves
  // the runs it showed), or null.
  const TRunData* InTheGraph(const std::string& path) {
    const TGphData& data = *Main().GraphView().Screen().Graph->GetData();
    for (const auto& r : data.Runs)
      if (r->Path == path) return r.get();
    return nullptr;
  }

  std::string runs;
  QTimer closer;
  int windowsClosed = 0;
  std::vector<std::string> shown;  // texts of the windows closed
};

TEST_F(PullsNeverLost, AnUpdateOutOfStepStartsNoRunAndNeverBrakes) {
  ConnectScreen();
  ASSERT_EQ(Loop().FRunState, runloop::Armed);
  for (int fault = 0; fault < 2; ++fault) {
    SCOPED_TRACE(fault == 0 ? "late bus reply" : "stray bytes");
    const std::size_t writesBefore = BrakeWrites().size();
    // The fault meets the update the next tick starts, and the tick after
    // acts on it.
    ASSERT_TRUE(Glue().AcqThread().WaitForUpdate(kUpdateWaitMs));
    if (fault == 0) {
      box.DelayReplyOnce('M', 90);
    } else {
      box.SendUnasked({'.', 0x01, 0x40});
      ASSERT_TRUE(box.WaitForUnread(3, 20000));
    }
    Tick();
    Tick();
    // The box answers the resync: the link stays, nothing of the update is
    // acted on, and no run began.
    EXPECT_TRUE(Main().MakeRun().Connection()->Connected());
    EXPECT_NE(Loop().FRunState, runloop::Sampling);
    EXPECT_FALSE(box.Sampling());
    for (const std::string& text : shown) EXPECT_EQ(text.find("not responding"), std::string::npos) << text;
    WaitConnected();
    EXPECT_EQ(Loop().FRunState, runloop::Armed);
    EXPECT_FALSE(box.Sampling());
    const auto writes = BrakeWrites();
    for (std::size_t i = writesBefore; i < writes.size(); ++i) EXPECT_EQ(writes[i], kReleased) << i;
  }
}

// Late answers in the middle of a pull (a busy PC) cost neither the link
// nor the pull: the pull goes on and is saved whole.
TEST_F(PullsNeverLost, APullGoesOnThroughLateAnswers) {
  ConnectScreen();
  ASSERT_NO_FATAL_FAILURE(StartSampling());
  double v = 60.0;
  for (int t = 0; t < 12; ++t) {
    if (t == 3) box.AnswerPingLate(15);
    if (t == 7) box.DelayReplyOnce('M', 90);
    for (int k = 0; k < 25; ++k) {
      v += 0.03;
      box.SetDrumSpeed(0, v);
      box.SetEngine(50.0 * v, 360);
      box.Advance(0.01);
    }
    ASSERT_TRUE(Glue().AcqThread().WaitForUpdate(kUpdateWaitMs));
    Loop().RunLoop();
    ASSERT_EQ(Loop().FRunState, runloop::Sampling) << t;
    ASSERT_TRUE(Main().MakeRun().Connection()->Connected()) << t;
  }
  ASSERT_NO_FATAL_FAILURE(StopSampling());
  UntilArmed();
  EXPECT_TRUE(Loads(Loop().FLastRunPath)) << Loop().FLastRunPath;
  for (const std::string& text : shown) EXPECT_EQ(text.find("not responding"), std::string::npos) << text;
}

TEST_F(PullsNeverLost, ThreePullsAreAllSavedUnderFreeNames) {
  // The newest run of the folder is not its highest: the name after it is taken.
  const std::string high = WriteRunFile("runs/DYNORUN_004.drf");
  std::filesystem::last_write_time(high, std::filesystem::file_time_type::clock::now() - std::chrono::hours(24));
  WriteRunFile("runs/DYNORUN_003.drf");
  ConnectScreen();

  // First pull: saved under the first free name.
  Pull(1.0);
  UntilArmed();
  EXPECT_TRUE(Loads(runs + "/DYNORUN_005.drf"));
  EXPECT_EQ(Loop().FLastRunPath, runs + "/DYNORUN_005.drf");
  Shot(&Main(), "e2e-saved-under-a-free-name");

  // Second pull: the box hangs up inside the drum block. The part that came
  // is kept, the operator is told where, and the screen connects again.
  box.HangUpInBlock('F', box.TimerChannelOf(kDrumSlot, 0), 12);
  Pull(1.0);
  const std::string partial = runs + "/DYNORUN_006.drf";
  EXPECT_TRUE(Loads(partial));
  const auto told = PromptTexts();
  EXPECT_TRUE(std::any_of(told.begin(), told.end(), [&](const std::string& t) {
    return t.find("Error saving run!  Part of the run was kept in " + partial) != std::string::npos;
  })) << ::testing::PrintToString(told);
  box.SetSilent(false);
  TickUntil([this] { return !Main().MakeRun().Connection()->Connected(); }, 0.25);
  WaitConnected();
  UntilArmed();

  // Third pull: under the next free name again.
  Pull(1.0);
  UntilArmed();
  EXPECT_TRUE(Loads(runs + "/DYNORUN_007.drf"));
  // Nothing was written over: the folder's runs are all there.
  for (const char* name : {"DYNORUN_003.drf", "DYNORUN_004.drf"})
    EXPECT_TRUE(std::filesystem::is_regular_file(runs + "/" + name)) << name;
  EXPECT_GT(windowsClosed, 0);
  Main().ChangeTabSheet(kGraphScreen);
}

// Enter to start, Enter to stop, and then within the same tick a menu
// opened from the menu bar, the window's focus lost and found, or another
// key: the stop is taken as it was pressed, the bar says the run is being
// saved at once, and the run saved is as long as the pull.
TEST_F(PullsNeverLost, TheStopKeyIsTakenWhateverFollowsIt) {
  ConnectScreen();
  TMain& main = Main();
  QMenu* display = main.findChild<QMenu*>("DisplayMenu");
  ASSERT_NE(display, nullptr);
  auto* bar = main.findChild<TQKStatusBar*>("MessageQKStatusBar");
  ASSERT_NE(bar, nullptr);
  const auto press = [&](Qt::Key key) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&main, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(&main, &up);
  };
  struct Case {
    const char* what;
    std::function<void()> after;  // what follows the stop before the next tick
  };
  const Case cases[] = {
      {"a menu opened and a tick while it is open",
       [&] {
         display->popup(main.mapToGlobal(QPoint(40, 40)));
         QApplication::processEvents();
         ASSERT_TRUE(Loop().FInMenu);
         Tick();
         display->close();
         QApplication::processEvents();
       }},
      {"a menu opened and closed before the tick",
       [&] {
         display->popup(main.mapToGlobal(QPoint(40, 40)));
         QApplication::processEvents();
         display->close();
         QApplication::processEvents();
         ASSERT_FALSE(Loop().FInMenu);
       }},
      {"the focus lost and found",
       [&] {
         QFocusEvent out(QEvent::FocusOut);
         QApplication::sendEvent(&main, &out);
         QFocusEvent in(QEvent::FocusIn);
         QApplication::sendEvent(&main, &in);
       }},
      {"Escape after it", [&] { press(Qt::Key_Escape); }},
  };
  constexpr double kPullSeconds = 3.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UntilArmed();
    main.activateWindow();
    QApplication::setActiveWindow(&main);
    main.setFocus();
    QApplication::processEvents();
    press(Qt::Key_Return);
    TickUntil([this] { return Loop().FRunState != runloop::Armed; }, 0.25);
    ASSERT_EQ(Loop().FRunState, runloop::Sampling);
    ASSERT_NO_FATAL_FAILURE(Drive(kPullSeconds));
    const std::string path = Glue().Run().RunPath();
    press(Qt::Key_Return);
    EXPECT_EQ(bar->Panels()[0].Text.toStdString(), "Saving the run...");
    c.after();
    // The coast after the stop is not recorded.
    TickUntil([this] { return Loop().FRunState != runloop::Sampling; }, 0.25);
    EXPECT_NE(Loop().FRunState, runloop::Sampling);
    EXPECT_FALSE(box.Sampling());
    UntilArmed();
    ASSERT_EQ(Loop().FLastRunPath, path);
    TRunData r;
    ASSERT_EQ(LoadFileData(path.c_str(), &r, nullptr), 0) << path;
    const double seconds = static_cast<double>(r.Points) * r.TimeStep;
    EXPECT_NEAR(seconds, kPullSeconds, 0.5) << path;
  }
  Main().ChangeTabSheet(kGraphScreen);
}

// The disk at the end of a pull, as the shop meets it: a folder that takes
// no file (read-only), then a full disk that gets room again. The operator
// is told which folder and why at once, and what he answers holds: No lets
// the run go; Yes, after room was made, saves the pull whole, though the box
// had handed its blocks out at the first attempt.
TEST_F(PullsNeverLost, ASaveTheFolderRefusesSaysWhyAndTheRetryWritesThePullItHeld) {
  // Fails the next `left` calls of one kind (the save's own: armed just
  // before the pull ends).
  struct Refusing : platform::FileOpHook {
    std::atomic<platform::FileOp> op{platform::FileOp::Open};
    std::atomic<int> error{0};
    std::atomic<int> left{0};
    int Before(platform::FileOp call, std::size_t&) override {
      return call == op.load() && left.fetch_sub(1) > 0 ? error.load() : 0;
    }
  } folder;
  platform::SetFileOpHook(&folder);
  struct Unhook {
    ~Unhook() { platform::SetFileOpHook(nullptr); }
  } unhook;
  ConnectScreen();

  // Read-only: the temporary cannot be made. Asked once, with the reason; No.
  prompt_->Clear();
  prompt_->Answer(platform::IDNO);
  Pull(1.0, [&] {
    folder.op = platform::FileOp::Open;
    folder.error = EACCES;
    folder.left = 1;
  });
  UntilArmed();
  const std::string why =
      "The run could not be written to the folder " + runs + ": " + std::system_category().message(EACCES) + ".";
  std::vector<std::string> asked = PromptTexts();
  ASSERT_EQ(asked.size(), 1u) << ::testing::PrintToString(asked);
  EXPECT_NE(asked[0].find("Error saving run!  " + why), std::string::npos) << asked[0];
  EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const std::string& t) {
    return t.find("Error saving run!  " + why) != std::string::npos;
  })) << ::testing::PrintToString(shown);

  // A full disk: two attempts find no room, the third finds what was freed.
  prompt_->Clear();
  prompt_->Answer(platform::IDYES);
  prompt_->Answer(platform::IDYES);
  Pull(1.0, [&] {
    folder.op = platform::FileOp::Write;
    folder.error = ENOSPC;
    folder.left = 2;
  });
  UntilArmed();
  asked = PromptTexts();
  ASSERT_EQ(asked.size(), 2u) << ::testing::PrintToString(asked);
  EXPECT_NE(asked[1].find(std::system_category().message(ENOSPC)), std::string::npos) << asked[1];
  EXPECT_TRUE(Loads(Loop().FLastRunPath)) << Loop().FLastRunPath;
  EXPECT_EQ(std::filesystem::path(Loop().FLastRunPath).parent_path().string(), runs);
}

// A save killed between writing a pull's temporary and naming it left the
// whole pull there: the next save in the folder names it again and says so,
// and the new pull takes the next free name. A temporary cut short stays.
TEST_F(PullsNeverLost, APullAKilledSaveLeftAsideIsRecoveredNotDeleted) {
  pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ::waitpid(dead, nullptr, 0);
  const std::string whole = runs + "/DYNORUN_001.drf.tmp-" + std::to_string(dead) + "-0";
  const std::string cut = runs + "/DYNORUN_001.drf.tmp-" + std::to_string(dead) + "-1";
  std::vector<std::uint8_t> bytes = fixtures::RunFileBuilder().Build();
  ASSERT_TRUE(runfile::PatchCrc(bytes));
  test::WriteFile(whole, bytes);
  test::WriteFile(cut, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2));
  ConnectScreen();
  ASSERT_EQ(Main().MakeRun().RunLoopGlue()->Run().RunPath(), runs + "/DYNORUN_001.drf");

  Pull(1.0);
  UntilArmed();
  const std::string recovered = runs + "/DYNORUN_001.drf";
  EXPECT_EQ(test::ReadFile(recovered), bytes);
  EXPECT_FALSE(std::filesystem::exists(whole));
  EXPECT_TRUE(std::filesystem::exists(cut));
  EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const std::string& t) {
    return t.find(recovered + " was recovered") != std::string::npos;
  })) << ::testing::PrintToString(shown);
  EXPECT_EQ(Loop().FLastRunPath, runs + "/DYNORUN_002.drf");
  EXPECT_TRUE(Loads(Loop().FLastRunPath));
}

// The box answers a block of the end-of-pull save late while it answers
// the requests after it at once: the engine's periods 300 ms late, then the
// drum's a second late. Enter to start, Enter to stop: the pull is saved
// whole, the bar says so, no error is shown, and the result window shows a
// run with its engine speed and its drum.
TEST_F(PullsNeverLost, ALateBlockAtTheSaveIsWaitedForAndThePullSavedWhole) {
  ConnectScreen();
  struct Case {
    const char* what;
    std::uint8_t slot;
    int lateMs;
  };
  const Case cases[] = {{"engine periods 300 ms late", kEngineSlot, 300},
                        {"drum periods a second late", kDrumSlot, 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    prompt_->Clear();
    const std::string path = Glue().Run().RunPath();
    const std::string bar = PullByKeys(1.5, [&] { box.DelayReplyAside('F', c.lateMs, box.TimerChannelOf(c.slot, 0)); });
    EXPECT_EQ(bar, std::filesystem::path(path).filename().string() + " has been saved.");
    EXPECT_EQ(Loop().FLastRunPath, path);
    EXPECT_TRUE(PromptTexts().empty()) << ::testing::PrintToString(PromptTexts());
    UntilResultClosed();
    const TRunData* shownRun = InTheGraph(path);
    ASSERT_NE(shownRun, nullptr) << path;
    EXPECT_EQ(shownRun->RPMs.size(), 1u);
    EXPECT_EQ(shownRun->DrumCount(), 1u);
  }
  Main().ChangeTabSheet(kGraphScreen);
}

// A save that cannot keep a channel whole says which, in a box at once and
// on the bar, which never says "saved" for it: the engine's periods
// handed out but lost on the line (asked again, the box has none left) are
// named missing; with an air/fuel module on the box, the line cut inside the
// drum's block keeps a run that loads, air/fuel record and all, with the
// drum named as kept in part.
TEST_F(PullsNeverLost, APartialSaveNamesTheChannelsItLacksAndLoads) {
  box.AddModule(kAirFuelSlot, kAirFuelModule, 1);
  box.SetScale(sim::SimCpuBox::kAirFuel, {0.0, 20.0});
  box.SetQuantity(sim::SimCpuBox::kAirFuel, 13.2);
  ConnectScreen();
  struct Case {
    const char* what;
    std::function<void()> fault;
    const char* lacks;
  };
  const Case cases[] = {
      {"engine periods lost", [&] { box.LoseReply('F', box.TimerChannelOf(kEngineSlot, 0)); }, "Engine Speed"},
      {"line cut inside the drum periods", [&] { box.HangUpInBlock('F', box.TimerChannelOf(kDrumSlot, 0), 12, 2); },
       "Speed (in part)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    prompt_->Clear();
    const std::string path = Glue().Run().RunPath();
    const std::string bar = PullByKeys(1.5, c.fault);
    // The bar never says "saved" for it: it says what the file lacks.
    EXPECT_EQ(bar, "Part of the run was kept in " + std::filesystem::path(path).filename().string() + ".  It lacks " +
                       c.lacks + ".");
    if (&c == &cases[0]) Shot(&Main(), "e2e-a-pull-kept-in-part");
    const auto told = PromptTexts();
    const std::string expected =
        "Error saving run!  Part of the run was kept in " + path + "  It lacks " + c.lacks + ".";
    EXPECT_TRUE(std::any_of(told.begin(), told.end(), [&](const std::string& t) {
      return t.find(expected) != std::string::npos;
    })) << ::testing::PrintToString(told);
    TRunData loaded;
    ASSERT_EQ(LoadFileData(path.c_str(), &loaded, nullptr), 0) << path;
    EXPECT_EQ(loaded.DrumCount(), 1u);
  }
}

// The drum's count garbled at every try of the save: nothing of the run can
// be kept, and the operator is asked whether to try again under the next
// free name. No lets the run go; Yes saves it whole, with the engine's
// periods the first attempt fetched (the box hands a block out once) as the
// box sent them.
TEST_F(PullsNeverLost, ASaveTriedAgainKeepsWhatTheFirstAttemptFetched) {
  ConnectScreen();
  const std::uint8_t drum = box.TimerChannelOf(kDrumSlot, 0), engine = box.TimerChannelOf(kEngineSlot, 0);
  for (int answer : {platform::IDNO, platform::IDYES}) {
    SCOPED_TRACE(answer == platform::IDYES ? "Yes" : "No");
    UntilArmed();
    prompt_->Clear();
    prompt_->Answer(answer);
    const std::string path = Glue().Run().RunPath();
    // The stop's own counts of the drum go through; every try of the
    // save's is garbled.
    PullByKeys(1.5, [&] { box.GarbleCountTimes('G', drum, 40000, kSaveTries, kStopCountAsks); });
    UntilArmed();
    const std::vector<std::string> asked = PromptTexts();
    ASSERT_EQ(asked.size(), 1u) << ::testing::PrintToString(asked);
    EXPECT_NE(asked[0].find("Error saving run!  Nothing of the run could be kept: it lacks Speed."), std::string::npos)
        << asked[0];
    if (answer == platform::IDNO) {
      EXPECT_FALSE(std::filesystem::exists(path));
      continue;
    }
    // Saved under the next free name (the first attempt left none).
    const std::string again = Loop().FLastRunPath;
    EXPECT_EQ(std::filesystem::path(again).parent_path().string(), runs);
    // The run's engine times are among the pulse times the box's periods
    // give, up to the end of the block.
    std::vector<std::uint32_t> kept, times;
    ASSERT_NO_FATAL_FAILURE(EngineTimes(again, engine, kept, times));
    ASSERT_GT(kept.size(), times.size() / 3);
    EXPECT_TRUE(std::includes(times.begin(), times.end(), kept.begin(), kept.end()));
    EXPECT_GE(kept.back(), times[times.size() - 2]);
    EXPECT_FALSE(ShownAnywhere("It lacks"));
  }
  Main().ChangeTabSheet(kGraphScreen);
}

// The operator's prompts, answered from a queue as the scripted ones are;
// the first question runs `beforeAnswer` first (what happens to the box
// while the question is on the screen).
class PromptWithAnEvent : public platform::ScriptedPrompt {
 public:
  int Show(const std::string& text, const std::string& caption, unsigned flags) override {
    if (auto event = std::exchange(beforeAnswer, {})) event();
    return ScriptedPrompt::Show(text, caption, flags);
  }
  std::function<void()> beforeAnswer;
};

// As above, the operator answers Yes, against a box that keeps a block it
// handed out (asked again, it sends it again), and against one switched off
// and on while the question was on the screen, that recorded on its own
// (the drum at 8 ft/s). The first is saved whole with each of the engine's
// periods once; the second is never called saved: nothing of the run can be
// kept without the drum, and the operator is asked again, told that the box
// recorded since.
TEST_F(PullsNeverLost, ASaveTriedAgainNeverMixesTwoRecordings) {
  ConnectScreen();
  const std::uint8_t drum = box.TimerChannelOf(kDrumSlot, 0), engine = box.TimerChannelOf(kEngineSlot, 0);
  const std::string lacksSpeed = "Error saving run!  Nothing of the run could be kept: it lacks Speed";
  for (const bool recordedAgain : {false, true}) {
    SCOPED_TRACE(recordedAgain ? "the box recorded again on its own" : "the box keeps its blocks");
    box.SetKeepsBlocks(!recordedAgain);
    UntilArmed();
    shown.clear();
    prompt_.reset();
    auto* prompt = new PromptWithAnEvent;
    prompt_.reset(prompt);
    prompt->Answer(platform::IDYES);
    prompt->Answer(platform::IDNO);
    if (recordedAgain)
      prompt->beforeAnswer = [&] {
        box.SetDrumSpeed(0, 8.0);
        box.RecordOnItsOwn(1.0);
      };
    const std::size_t runsBefore = RunFilesIn(runs);
    PullByKeys(1.5, [&] { box.GarbleCountTimes('G', drum, 40000, kSaveTries, kStopCountAsks); });
    UntilArmed();
    const std::vector<std::string> asked = PromptTexts();
    ASSERT_EQ(asked.size(), recordedAgain ? 2u : 1u) << ::testing::PrintToString(asked);
    for (const std::string& text : asked) EXPECT_NE(text.find(lacksSpeed), std::string::npos) << text;
    if (recordedAgain) {
      EXPECT_NE(asked.back().find("recorded again since"), std::string::npos) << asked.back();
      EXPECT_EQ(RunFilesIn(runs), runsBefore);
      EXPECT_EQ(MessageBarText().find("has been saved"), std::string::npos) << MessageBarText();
      EXPECT_FALSE(ShownAnywhere("has been saved"));
      continue;
    }
    const std::string again = Loop().FLastRunPath;
    // The engine's block went out once, and the run's engine times are
    // among the pulse times it gives, never past them.
    std::vector<std::uint32_t> kept, times;
    ASSERT_NO_FATAL_FAILURE(EngineTimes(again, engine, kept, times));
    EXPECT_LE(kept.size(), times.size());
    EXPECT_TRUE(std::includes(times.begin(), times.end(), kept.begin(), kept.end()));
    EXPECT_FALSE(ShownAnywhere("It lacks"));
  }
  box.SetKeepsBlocks(false);
  box.SetDrumSpeed(0, 60.0);
  Main().ChangeTabSheet(kGraphScreen);
}

// Enter to begin and Enter to stop, the box deaf to the stop, the engine's
// count or the drum's count after it and to the ping that follows: the box is
// asked again once it answers, the bar says the run has been saved (never
// "Error ending run!"), and the run is in the tree and loads.
TEST_F(PullsNeverLost, ASilenceAtTheStopOrAtACountLosesNoPull) {
  ConnectScreen();
  // The tree shows the runs' folder open, as the operator keeps it.
  ASSERT_NE(Node(runs), nullptr);
  bool mapped = false;
  Main().RunFiles().Tree()->SetExpansionState(runs, mapped, "");
  ASSERT_TRUE(Main().RunFiles().Tree()->WaitForListings(5000));
  struct Case {
    const char* what;
    char letter;
    int channel;  // -1: any
  };
  const Case cases[] = {
      {"the stop", 'E', -1},
      {"the engine's count", 'G', box.TimerChannelOf(kEngineSlot, 0)},
      {"the drum's count", 'G', box.TimerChannelOf(kDrumSlot, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UntilArmed();
    const std::string path = Glue().Run().RunPath();
    const std::string bar = PullByKeys(2.0, [&] { box.DeafFor(c.letter, kMissed, c.channel); });
    EXPECT_FALSE(box.Sampling());
    EXPECT_EQ(Loop().FRunState, runloop::ShowingResult);
    EXPECT_EQ(bar, std::filesystem::path(path).filename().string() + " has been saved.");
    Main().RunFiles().Tree()->WaitForListings(5000);
    EXPECT_NE(Main().RunFiles().Tree()->GetNodeAtPath(path), nullptr) << path;
    EXPECT_TRUE(Loads(Loop().FLastRunPath)) << Loop().FLastRunPath;
    UntilArmed();
  }
  EXPECT_FALSE(ShownAnywhere("Error ending run!"));
  Main().ChangeTabSheet(kGraphScreen);
}

// Enter to begin with the box silent from the begin for 0.3 or 1.1 s (it
// hears neither the begin nor the ping after it), or for 3 s: the ping's
// answer is waited for up to the link's 2 s bound, and a box that answers
// the resync then is sent the begin again: the bar says "Sampling..." with
// the box sampling, and nothing says that nothing is recorded. A box silent
// past the bound (and the resync after it) did not begin (and is lost): the operator reads at once
// that the start failed; the next Enter, once the box is connected again,
// records the pull, which is saved.
TEST_F(PullsNeverLost, ABeginTheBoxMissedIsToldAtOnce) {
  // The link's 2 s bound, its resync's budget and room for a loaded machine.
  constexpr int kPastTheBoundMs = 4000;
  ConnectScreen();
  for (int ms : {300, kSilenceMs, kPastTheBoundMs}) {
    SCOPED_TRACE(ms);
    UntilArmed();
    // The box answered just before the key, as on the screen's own ticks: a
    // result window the test let the event loop show for seconds had no
    // updates, and the link's bound counts from the last answer.
    Tick();
    const std::string path = Glue().Run().RunPath();
    box.SilenceFor('B', ms);
    PressOnTheWindow(Qt::Key_Return);
    box.Advance(0.25);
    ASSERT_TRUE(Glue().AcqThread().WaitForUpdate(kUpdateWaitMs));
    QElapsedTimer told;
    told.start();
    Loop().RunLoop();
    // The window does not wait on the begin (bounded only against a hang);
    // the box's answer, up to the link's bound and a begin again, is taken
    // by the ticks after.
    EXPECT_LT(told.elapsed(), talmik7::test::BudgetMs(3500));
    TakeBoxJobs();
    const bool began = box.Sampling();
    EXPECT_EQ(began, ms != kPastTheBoundMs);
    if (began) {
      EXPECT_EQ(Loop().FRunState, runloop::Sampling);
      EXPECT_EQ(MessageBarText(), "Sampling...");
    } else {
      EXPECT_NE(Loop().FRunState, runloop::Sampling);
      EXPECT_EQ(MessageBarText(), "Error starting run!");
      EXPECT_FALSE(Main().Action(TCommand::SampleAction)->isChecked());
      Shot(&Main(), "e2e-a-start-the-box-did-not-take");
      // The screen is armed for the next Enter once the box is connected
      // again.
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      for (int i = 0; i < 20 && Main().MakeRun().Connection()->Connected(); ++i) Tick();
      WaitConnected();
      UntilArmed();
      PressOnTheWindow(Qt::Key_Return);
      TickUntil([this] { return Loop().FRunState != runloop::Armed; }, 0.25);
      TakeBoxJobs();
      ASSERT_EQ(Loop().FRunState, runloop::Sampling);
      EXPECT_EQ(MessageBarText(), "Sampling...");
    }
    ASSERT_TRUE(box.Sampling());
    Drive(1.5);
    PressOnTheWindow(Qt::Key_Return);
    Tick();
    UntilArmed();
    EXPECT_TRUE(Loads(Loop().FLastRunPath)) << Loop().FLastRunPath;
    if (!began) continue;
    EXPECT_EQ(Loop().FLastRunPath, path);
    for (const std::string& text : shown) EXPECT_EQ(text.find(kNotBegunText), std::string::npos) << text;
  }
  Main().ChangeTabSheet(kGraphScreen);
}

// Enter begins a pull: the bar says "Sampling..." as soon as the box has
// answered the begin, with no tick of the loop after the one that asked it
// (the next would come up to a quarter second later), and the pull's first
// update is under way; answered late (0.3 s), the same once the answer came.
TEST_F(PullsNeverLost, SamplingIsShownAsTheBoxAnswersTheBegin) {
  ConnectScreen();
  for (int lateMs : {0, 300}) {
    SCOPED_TRACE(lateMs);
    UntilArmed();
    Tick();
    if (lateMs > 0) box.SilenceFor('B', lateMs);
    PressOnTheWindow(Qt::Key_Return);
    box.Advance(0.25);
    ASSERT_TRUE(Glue().AcqThread().WaitForUpdate(kUpdateWaitMs));
    Loop().RunLoop();
    ASSERT_EQ(Loop().FRunState, runloop::Starting);
    // Only the event loop turns from here: no tick.
    test::RunEventsUntil([&] { return MessageBarText() == "Sampling..."; }, std::chrono::milliseconds(kUpdateWaitMs));
    EXPECT_EQ(MessageBarText(), "Sampling...");
    EXPECT_EQ(Loop().FRunState, runloop::Sampling);
    EXPECT_TRUE(box.Sampling());
    EXPECT_TRUE(Glue().AcqThread().UpdatePending()) << "the pull's first update is under way";
    Drive(1.5);
    PressOnTheWindow(Qt::Key_Return);
    Tick();
    UntilArmed();
    EXPECT_TRUE(Loads(Loop().FLastRunPath)) << Loop().FLastRunPath;
  }
  Main().ChangeTabSheet(kGraphScreen);
}

// The box silent for good from the stop: the operator reads that the dyno
// electronics are not responding and that the run was not saved, and why
// (not "Error ending run!", the text of a run too short); no run file is
// written, and nothing re-arms the box, which still holds the pull.
TEST_F(PullsNeverLost, ABoxLostAtTheStopIsToldAsSuch) {
  ConnectScreen();
  const std::string path = Glue().Run().RunPath();
  std::size_t rearms = 0;
  const std::string bar = PullByKeys(1.5, [&] {
    box.SilenceFor('E', 60000);
    rearms = box.Requests('R').size();
  });
  EXPECT_FALSE(Main().MakeRun().Connection()->Connected());
  EXPECT_EQ(bar,
            "Dive Electronics is not responding.  The run was not saved: the dyno electronics stopped answering at "
            "its end.");
  Shot(&Main(), "e2e-the-box-lost-at-the-stop");
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(box.Requests('R').size(), rearms);
  EXPECT_TRUE(box.Sampling());
  EXPECT_FALSE(ShownAnywhere("Error ending run!"));
  Main().ChangeTabSheet(kGraphScreen);
}

}  // namespace
}  // namespace talmik7::shell
