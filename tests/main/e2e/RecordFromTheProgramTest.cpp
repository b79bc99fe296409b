// The program records a run on the simulated dyno: the main window enters
// the make-run screen with com3 mapped to the box, the connect timer
// connects through the real acquisition library, the sampling key starts
// and ends a pull of known physics, the run is saved in the run folder under
// the next run name, the graph window shows it, and the run-data library
// finds its power as the physics gives it.
#include <dlfcn.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFocusEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "CommandWalk.h"
#include "EventWaits.h"
#include "GatedGraphLoader.h"
#include "Makeruninfo.h"
#include "ObdBesideProgram.h"
#include "Registry.h"
#include "Resource.h"
#include "SimulatedDynoFixture.h"
#include "Solmet32.h"
#include "config/ConfigForm.h"
#include "graph/model/GphData.h"
#include "graph/screen/GraphScreen.h"
#include "graph/view/RVGraph.h"
#include "makerun/MakeRunCommands.h"
#include "makerun/MakeRunConnection.h"
#include "makerun/RunLoopGlue.h"
#include "runfiles/ConfigKeys.h"
#include "runfiles/Prnutils.h"
#include "runfiles/QKTreeView.h"
#include "runfiles/RunFileCommands.h"
#include "runloop/RunLoop.h"

namespace talmik7::shell {
namespace {

// Constant acceleration from v0 (ft/s), then constant power.
struct Pull {
  double v0 = 60.0, a = 3.0, t1 = 2.0, end = 6.0;
  double V1() const { return v0 + a * t1; }
  double V(double t) const {
    if (t <= t1) return v0 + a * t;
    return std::sqrt(V1() * V1() + 2.0 * V1() * a * (t - t1));
  }
  double A(double t) const { return t <= t1 ? a : V1() * a / V(t); }
};

constexpr double kStep = 0.001;
constexpr double kRpmPerFps = 100.0;
// The time the graph window is given to paint before it is shot.
constexpr std::chrono::milliseconds kPaintMs{300};
class RecordFromTheProgram : public OnTheSimulatedDyno {
 protected:
  void Configure(DiveConfigRecord& cfg) override {
    cfg.drumDoubles = {0.002, 0.1, 2.0};
    // Torque limit (x 14.005635 gives about 5,000 ft-lb) and power limit (550 x 2,000 hp): the
    // graph clamps the power and torque curves to them.
    cfg.drumFactors = {357.0f, 550.0f * 2000.0f, 0.0f, 0.0f};
  }
  void SetUp() override {
    OnTheSimulatedDyno::SetUp();
    box.SetDrum(0, {pull.v0, 10.0, 32});
    box.SetEngine(kRpmPerFps * pull.v0, 360);
  }
  void TearDown() override {
    set.ClearRuns();
    OnTheSimulatedDyno::TearDown();
  }

  void Drive(double& t, double seconds) {
    for (double until = t + seconds - kStep / 2; t < until; t += kStep) {
      const double v = pull.V(std::max(0.0, t + kStep / 2));
      box.SetDrumSpeed(0, v);
      box.SetEngine(kRpmPerFps * v, 360);
      box.Advance(kStep);
    }
  }

  static double SaeFactor(const TRunData& r) {
    const double p = r.Barometer - r.VaporPressure;
    return 29.235 / p * 1.18 * std::sqrt((r.AirTemp + 273.0) / 298.0) - 0.18;
  }

  Pull pull;
  TDllData set;
};

TEST_F(RecordFromTheProgram, APullSavedFromTheMakeRunScreenHasThePhysicsPower) {
  TMain& main = ShownOnTheDyno();
  // The tree's folder holds runs up to 004: the next one is 005.
  const std::string runs = dir_.Path() + "/runs";
  std::filesystem::create_directories(runs);
  WriteRunFile("runs/DYNORUN_004.drf");
  // The tree shows the folder open on the runs before this one.
  ASSERT_NE(Node(runs + "/DYNORUN_004.drf"), nullptr);
  main.RunFiles().SaveTreeExpansion(runs, false, "");

  // The make-run screen binds the library; its connect timer connects.
  main.ChangeTabSheet(kMakeRunScreen);
  ASSERT_TRUE(main.MakeRun().Connection()->Bound());
  Shot(&main, "e2e-1-makerun-screen");
  WaitConnected();
  makerun::TRunLoopGlue& glue = *main.MakeRun().RunLoopGlue();
  TMakeRun& run = glue.Run();
  EXPECT_EQ(run.ComPort(), "com3");
  const std::string runPath = run.RunPath();
  ASSERT_EQ(runPath, runs + "/DYNORUN_005.drf");
  for (int i = 0; i < 6; ++i) {
    box.Advance(0.25);
    Tick();
  }
  Shot(&main, "e2e-2-connected");
  ASSERT_EQ(glue.Loop().FRunState, runloop::Armed);

  // The sampling key starts the run; the box samples from the request on.
  ASSERT_NO_FATAL_FAILURE(StartSampling());
  double t = 0.0;
  while (t < pull.end - 1e-9) {
    Drive(t, 0.25);
    Tick();
  }
  Shot(&main, "e2e-3-sampling");

  // The key again ends it; the run is saved and the next name is set up.
  ASSERT_NO_FATAL_FAILURE(StopSampling());
  ASSERT_EQ(glue.Loop().FLastRunPath, runPath);
  ASSERT_TRUE(std::filesystem::is_regular_file(runPath)) << runPath;
  EXPECT_EQ(run.RunPath(), GetNextRunNameAfter(runPath));
  // The tree lists the saved run at once, with no refresh asked for, and keeps its folder focused.
  main.RunFiles().Tree()->WaitForListings(5000);
  EXPECT_NE(main.RunFiles().Tree()->GetNodeAtPath(runPath), nullptr);
  ASSERT_NE(main.RunFiles().Tree()->Selected(), nullptr);
  EXPECT_EQ(main.RunFiles().Tree()->Selected()->Data.Path, runs);
  EXPECT_EQ(glue.Loop().FRunState, runloop::ShowingResult);

  // The next pass shows the saved run in the graph window. Its runs load
  // off the GUI thread: held back here, the event loop keeps turning and the
  // loop keeps ticking in the result state; let go, the window opens.
  test::GatedGraphLoader gate;
  glue.SetGraphLoader(gate);
  bool shown = false;
  float graphPeak = 0.0f;
  WhenModalShows([&](QWidget* w) {
    shown = true;
    test::RunEventsFor(kPaintMs);
    Shot(w, "e2e-4-graph-window");
    // The window borrows the run list: the saved run is in it.
    bool listed = false;
    for (QTreeWidget* list : w->findChildren<QTreeWidget*>())
      for (int i = 0; i < list->topLevelItemCount(); ++i)
        listed = listed || list->topLevelItem(i)->text(0) == "DYNORUN_005.drf";
    EXPECT_TRUE(listed);
    // The window draws the run's power curve: the highest smoothed power is near the pull's peak.
    float drawnMax = -1.0f;
    for (const auto& r : main.GraphView().Screen().Graph->GetData()->Runs)
      for (const auto& c : r->Channels)
        if (c->Id == ChannelType::Power && c->LineIndex > 0) drawnMax = std::max(drawnMax, c->Max);
    graphPeak = drawnMax;
    w->close();
  });
  ASSERT_TRUE(TickUntil([&glue] { return glue.GraphWindowOpen(); }));
  {
    EXPECT_TRUE(test::TurnsWhileTheLoadIsHeld(gate));
    EXPECT_EQ(gate.Entered(), 1);
    EXPECT_FALSE(shown);
    EXPECT_EQ(glue.Loop().FRunState, runloop::ShowingResult);
    box.Advance(0.25);
    Tick();  // the loop ticks on and does not open a second window
    EXPECT_EQ(glue.Loop().FRunState, runloop::ShowingResult);
  }
  gate.Open();
  EXPECT_TRUE(test::RunEventsUntil([&shown] { return shown; }));
  EXPECT_EQ(gate.Entered(), 1);
  EXPECT_EQ(glue.Loop().FRunState, runloop::Armed);  // armed again as the window closed

  // The run-data library finds the physics' power in the saved run.
  LoadDefaultUnits(set.Units);
  LoadCFs(set.CFs);
  set.SelectedCF = 1;  // SAE
  auto loaded = std::make_unique<TRunData>();
  ASSERT_EQ(LoadFileData(runPath.c_str(), loaded.get(), &set.Units), 0);
  set.Runs.push_back(std::move(loaded));
  set.XChannelId = ChannelType::Time;
  CalculateData(&set);
  TRunData& r = *set.Runs.back();
  ASSERT_EQ(r.DrumCount(), 1u);
  const auto& drum = *r.Drums[0];
  const double inertia = drum.Inertia1 + drum.Inertia2;
  const double cf = SaeFactor(r);
  auto loss = [&](double v) { return drum.LossCoefs[0] * v * v + drum.LossCoefs[1] * v + drum.LossCoefs[2]; };
  TChannel power;
  power.Id = ChannelType::Power;
  const TChannelTypeInfo* info = FindChannelType(ChannelType::Of(power.Id));
  power.UnitType = info ? info->unitType : 0;
  ASSERT_EQ(::CalcChannel(&set, &r, &power), 0);
  std::size_t finite = 0;
  double peak = 0.0;
  for (std::size_t i = 0; i < power.Values.size(); ++i) {
    const double at = static_cast<double>(i) * r.TimeStep;
    if (!std::isfinite(power.Values[i]) || at > pull.end) continue;
    ++finite;
    const double hp = (inertia * pull.A(at) + loss(pull.V(at))) * cf * pull.V(at) / 550.0;
    ASSERT_NEAR(power.Values[i], hp, hp * 0.01) << "power at " << at << " s";
    peak = std::max(peak, hp);
  }
  EXPECT_GE(static_cast<double>(finite), 0.9 * pull.end / r.TimeStep);
  // Smoothing rounds the curve's top a little; it never lifts it.
  EXPECT_GT(graphPeak, 0.95 * peak);
  EXPECT_LT(graphPeak, 1.01 * peak);
  // Back on the graph screen (F10) the graph the window borrowed is drawn
  // at its own size in its place, not at the window's.
  main.Action(TCommand::ShowGraph)->trigger();
  QApplication::processEvents();
  TRVGraph& graph = *main.GraphView().Screen().Graph;
  EXPECT_TRUE(graph.isVisible());
  EXPECT_TRUE(graph.parentWidget()->rect().contains(graph.geometry()));
  EXPECT_EQ(graph.Picture().size(), graph.size());
  Shot(&main, "e2e-5-graph-screen-after-pull");
}

// Connected to the simulated dyno, the make-run screen's commands all have
// handlers, and Escape while armed goes back to the graph screen.
TEST_F(RecordFromTheProgram, ConnectedEveryEnabledItemHasAHandlerAndEscapeShowsTheGraph) {
  TMain& main = Main();
  main.resize(1024, 700);
  main.show();
  main.MakeRun().Connection()->libraryFile = std::string(TALMIK7_BIN_DIR) + "/libKavrin32.so";
  main.Action(TCommand::ShowMakerun)->trigger();
  ASSERT_TRUE(main.MakeRun().Connection()->Bound());
  // The operator picks the box's port from Tools > Com Port on this screen.
  emit main.findChild<QMenu*>("ToolsMenu")->aboutToShow();
  ASSERT_TRUE(main.Action(TCommand::Com3)->isEnabled());
  main.Action(TCommand::Com3)->trigger();
  emit main.findChild<QMenu*>("ToolsMenu")->aboutToHide();
  WaitConnected();
  EXPECT_EQ(EnabledWithoutHandler(main), std::vector<std::string>{});
  // The port items are there to read, but not to change while connected.
  EXPECT_FALSE(main.Action(TCommand::Com3)->isEnabled());
  EXPECT_TRUE(main.Action(TCommand::Com3)->isChecked());

  main.activateWindow();
  QApplication::setActiveWindow(&main);
  main.setFocus();
  QApplication::processEvents();
  ASSERT_EQ(main.MakeRun().RunLoopGlue()->Loop().FRunState, runloop::Armed);
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&main, &press);
  TickUntil([&main] { return main.ActiveScreen() == kGraphScreen; });
  EXPECT_EQ(main.ActiveScreen(), kGraphScreen);
}

// A saved pull is news that any number of listeners hear: the run-file
// tree, which the window connects, and one more connected here.
TEST_F(RecordFromTheProgram, ASavedPullIsHeardByEveryListener) {
  TMain& main = ShownOnTheDyno();
  const std::string runs = dir_.Path() + "/heard";
  std::filesystem::create_directories(runs);
  WriteRunFile("heard/DYNORUN_004.drf");
  ASSERT_NE(Node(runs + "/DYNORUN_004.drf"), nullptr);
  main.RunFiles().SaveTreeExpansion(runs, false, "");
  std::vector<std::string> heard;
  QObject::connect(&main.MakeRun().News(), &runloop::TRunNews::RunSaved,
                   [&heard](const std::string& path) { heard.push_back(path); });
  main.ChangeTabSheet(kMakeRunScreen);
  WaitConnected();
  makerun::TRunLoopGlue& glue = *main.MakeRun().RunLoopGlue();
  const std::string runPath = glue.Run().RunPath();
  for (int i = 0; i < 6 && glue.Loop().FRunState != runloop::Armed; ++i) {
    box.Advance(0.25);
    Tick();
  }
  ASSERT_EQ(glue.Loop().FRunState, runloop::Armed);
  pull.end = 1.5;
  ASSERT_NO_FATAL_FAILURE(StartSampling());
  double t = 0.0;
  while (t < pull.end - 1e-9) {
    Drive(t, 0.25);
    Tick();
  }
  CloseTheResultWindow();
  ASSERT_NO_FATAL_FAILURE(StopSampling());
  ASSERT_EQ(glue.Loop().FLastRunPath, runPath);
  ASSERT_TRUE(std::filesystem::is_regular_file(runPath)) << runPath;
  EXPECT_EQ(heard, std::vector<std::string>{runPath});
  main.RunFiles().Tree()->WaitForListings(5000);
  EXPECT_NE(main.RunFiles().Tree()->GetNodeAtPath(runPath), nullptr);
  // The result window shows once its run is loaded and is closed (its
  // closer is not left to a later test's window); the loop arms as it closes.
  UntilResultClosed();
  EXPECT_EQ(glue.Loop().FRunState, runloop::Armed);
  main.ChangeTabSheet(kGraphScreen);
}

// Three pulls in a row continue one series: the folder's stray file of
// another name does not start it, and each saved run names the next.
TEST_F(RecordFromTheProgram, ThreePullsInARowAreNumberedInSeries) {
  TMain& main = ShownOnTheDyno();
  const std::string runs = dir_.Path() + "/series";
  std::filesystem::create_directories(runs);
  test::WriteFile(runs + "/Other_001.drf", std::string("not a run\n"));
  main.RunFiles().SaveTreeExpansion(runs, false, "");
  main.ChangeTabSheet(kMakeRunScreen);
  WaitConnected();
  makerun::TRunLoopGlue& glue = *main.MakeRun().RunLoopGlue();
  TMakeRun& run = glue.Run();
  ASSERT_EQ(run.RunPath(), runs + "/RunFile_001.drf");
  for (int i = 0; i < 6; ++i) {
    box.Advance(0.25);
    Tick();
  }
  pull.end = 1.5;
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    ASSERT_EQ(glue.Loop().FRunState, runloop::Armed);
    const std::string expected = runs + "/RunFile_00" + std::to_string(n) + ".drf";
    ASSERT_EQ(run.RunPath(), expected);
    ASSERT_NO_FATAL_FAILURE(StartSampling());
    box.SetDrum(0, {pull.v0, 10.0, 32});
    double t = 0.0;
    while (t < pull.end - 1e-9) {
      Drive(t, 0.25);
      Tick();
    }
    CloseTheResultWindow();
    ASSERT_NO_FATAL_FAILURE(StopSampling());
    ASSERT_EQ(glue.Loop().FLastRunPath, expected);
    ASSERT_TRUE(std::filesystem::is_regular_file(expected));
    EXPECT_EQ(CheckForRunFile(expected.c_str()), 0);
    // The result window shows once its runs are loaded and is closed; the
    // loop is armed again as it closes.
    UntilResultClosed();
  }
  EXPECT_EQ(run.RunPath(), runs + "/RunFile_004.drf");
  EXPECT_EQ(test::ReadText(runs + "/Other_001.drf"), "not a run\n");
  main.ChangeTabSheet(kGraphScreen);
}

// The operator opens Run Config from the make-run screen's tool bar, changes
// the title and folder and cancels: nothing changes. From the Tools menu he
// then picks another folder in the borrowed tree, names the run, fills in
// its information, switches the result graph off and confirms: the next pull
// is saved under that name in that folder with that information, and no
// graph window follows it.
TEST_F(RecordFromTheProgram, RunConfigNamesAndDescribesTheNextPull) {
  TMain& main = ShownOnTheDyno();
  const std::string runs = dir_.Path() + "/runs", other = dir_.Path() + "/other";
  std::filesystem::create_directories(runs);
  std::filesystem::create_directories(other);
  WriteRunFile("runs/DYNORUN_004.drf");
  main.RunFiles().SaveTreeExpansion(runs, false, "");
  QAction* config = main.Action(TCommand::ConfigRun);
  EXPECT_FALSE(config->isEnabled());  // not connected yet
  main.ChangeTabSheet(kMakeRunScreen);
  WaitConnected();
  makerun::TRunLoopGlue& glue = *main.MakeRun().RunLoopGlue();
  TMakeRun& run = glue.Run();
  for (int i = 0; i < 6; ++i) {
    box.Advance(0.25);
    Tick();
  }
  ASSERT_EQ(run.RunPath(), runs + "/DYNORUN_005.drf");
  const std::string titleBefore = run.title;
  const auto storedFolder = [&main] {
    std::string path, name;
    bool mapped = false;
    main.RunFiles().LoadTreeExpansion(path, mapped, name);
    return path;
  };
  const auto pickFolder = [&main](TConfigForm* form, const std::string& folder) {
    main.RunFiles().Tree()->Select(main.RunFiles().Tree()->GetNodeAtPath(folder));
    main.RunFiles().Tree()->WaitForListings(5000);
    QApplication::processEvents();
    EXPECT_EQ(form->Dir->toolTip().toStdString(), folder + "/");
  };
  // Typing into a field; leaving it runs its handler.
  const auto type = [](QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->setText(text);
    edit->setModified(true);
  };
  const auto leave = [](QWidget* field) {
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(field, &out);
  };

  // From the tool bar: changes, then Cancel.
  auto* button = qobject_cast<QToolButton*>(main.findChild<QToolBar*>("MakeRunToolBar")->widgetForAction(config));
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->isEnabled());
  bool shown = false;
  WhenModalShows([&](QWidget* w) {
    auto* form = qobject_cast<TConfigForm*>(w);
    ASSERT_NE(form, nullptr);
    shown = true;
    EXPECT_EQ(main.RunFiles().Tree()->parentWidget(), form->TreeViewPanel);
    pickFolder(form, other);
    type(form->Title, "Never kept");
    form->CancelBtn->click();
  });
  button->click();
  ASSERT_TRUE(shown);
  EXPECT_EQ(run.RunPath(), runs + "/DYNORUN_005.drf");
  EXPECT_EQ(run.title, titleBefore);
  EXPECT_EQ(storedFolder(), runs);
  EXPECT_EQ(main.RunFiles().Tree()->parentWidget(), main.RunFiles().TreePanel());

  // From the Tools menu: the next run named and described, then OK.
  emit main.findChild<QMenu*>("ToolsMenu")->aboutToShow();
  ASSERT_TRUE(main.findChild<QMenu*>("ToolsMenu")->actions().contains(config));
  ASSERT_TRUE(config->isEnabled());
  shown = false;
  WhenModalShows([&](QWidget* w) {
    auto* form = qobject_cast<TConfigForm*>(w);
    ASSERT_NE(form, nullptr);
    shown = true;
    EXPECT_EQ(form->Filename->text(), "DYNORUN_005");
    EXPECT_TRUE(form->PCConfig->isTabEnabled(form->PCConfig->indexOf(form->AcqSysTabSheet)));
    QApplication::processEvents();
    Shot(form, "e2e-5-run-config-information");
    form->PCConfig->setCurrentWidget(form->RunOptionsTabSheet);
    QApplication::processEvents();
    Shot(form, "e2e-6-run-config-options");
    form->GraphDataCheckBox->click();
    form->PCConfig->setCurrentWidget(form->RunInfoTabSheet);
    pickFolder(form, other);
    type(form->Filename, "Mustang_5");
    leave(form->Filename);
    type(form->Altitude, "1200");
    leave(form->Altitude);
    type(form->Type->lineEdit(), "ag");
    leave(form->Type->lineEdit());
    form->Notes->setFocus();
    form->Notes->setPlainText("New intake");
    leave(form->Notes);
    // The title typed last is stored by OK itself.
    type(form->Title, "Tuned");
    form->OKBtn->click();
  });
  config->trigger();
  emit main.findChild<QMenu*>("ToolsMenu")->aboutToHide();
  ASSERT_TRUE(shown);
  EXPECT_EQ(run.RunPath(), other + "/Mustang_005.drf");
  EXPECT_EQ(run.title, "Tuned");
  EXPECT_EQ(storedFolder(), other);
  EXPECT_EQ(main.RunFiles().Tree()->parentWidget(), main.RunFiles().TreePanel());
  {
    platform::Registry reg;
    ASSERT_TRUE(reg.OpenKey(configkeys::kMakeRun, false));
    EXPECT_FALSE(reg.ReadBool(configkeys::kGraphData, true));
  }

  pull.end = 1.5;
  ASSERT_NO_FATAL_FAILURE(StartSampling());
  EXPECT_FALSE(config->isEnabled());  // not while the pull is recorded
  double t = 0.0;
  while (t < pull.end - 1e-9) {
    Drive(t, 0.25);
    Tick();
  }
  // Were a result window shown, the test would fail with its text.
  CloseTheResultWindow();
  ASSERT_NO_FATAL_FAILURE(StopSampling());
  const std::string saved = glue.Loop().FLastRunPath;
  ASSERT_EQ(saved, other + "/Mustang_005.drf") << ::testing::PrintToString(PromptTexts());
  ASSERT_TRUE(std::filesystem::is_regular_file(saved));
  auto info = std::make_unique<TRunData>();
  ASSERT_EQ(LoadFileInfo(saved.c_str(), info.get()) & 0xFF, 0);
  EXPECT_EQ(info->Title, "Tuned");
  EXPECT_EQ(info->Notes, "New intake");
  EXPECT_EQ(std::string(info->Code).substr(0, 2), "AG");
  EXPECT_EQ(info->Altitude, 1200);
  EXPECT_EQ(run.RunPath(), other + "/Mustang_006.drf");
  // The result graph is off: the loop arms again with no window.
  TickUntil([&] { return glue.Loop().FRunState == runloop::Armed; });
  EXPECT_EQ(glue.Loop().FRunState, runloop::Armed);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_TRUE(config->isEnabled());
  main.ChangeTabSheet(kGraphScreen);
}

// The OBD-II source beside the dyno, switched on in the settings, with four
// parameters chosen in its user file: a pull saved from the make-run screen
// holds them as float channels with the simulated vehicle's values.
// The vehicle library and the simulated interface driver beside the program,
// a simulated CAN vehicle answering four parameters, and a user file that
// chooses them. The driver stays loaded until the test ends.
class RecordWithTheObdSource : public RecordFromTheProgram {
 protected:
  void SetUp() override {
    RecordFromTheProgram::SetUp();
    namespace fs = std::filesystem;
    ::setenv("XDG_CONFIG_HOME", (dir_.Path() + "/config").c_str(), 1);
    ASSERT_NO_FATAL_FAILURE(
        obd_.Load(ProgramDir(),
                  "device dev1 1 1\nvehicle CAN11\necu E8 latency 2\nanswer 01 00 = 41 00 BE 3F B8 13\n"
                  "answer 01 0C = 41 0C 1A 0B\nanswer 01 0D = 41 0D 50\nanswer 01 05 = 41 05 64\n"
                  "answer 01 11 = 41 11 80\n"));
    fs::create_directories(DataDir());
    test::WriteFile(DataDir() + "/Obrix-OBDII.xml",
                    std::string("<Header Type=\"QK\" Version=\"1.0\"><User Name=\"User\"><Chan ParamID=\"1012\"/>"
                                "<Chan ParamID=\"1013\"/><Chan ParamID=\"1005\"/><Chan ParamID=\"1017\"/></User>"
                                "</Header>"));
  }
  void TearDown() override {
    RecordFromTheProgram::TearDown();
    ::unsetenv("XDG_CONFIG_HOME");
  }

  test::ObdBesideProgram obd_;
};

// Waits in the event loop until the modal window on top is the one named
// `objectName`, then acts on it; other windows on the way (a status popup)
// are left alone.
void WhenModalNamedShows(const QString& objectName, const std::function<void(QWidget*)>& act) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, objectName, act] {
    QWidget* w = QApplication::activeModalWidget();
    if (w == nullptr || w->objectName() != objectName) return;
    timer->stop();
    timer->deleteLater();
    act(w);
  });
  timer->start();
}

// The operator switches the OBD-II source on in Tools > Run Config > Expansion
// Systems and opens its settings from the row's Configure button; after OK
// the dyno re-arms with the vehicle's parameters live.
TEST_F(RecordWithTheObdSource, TheSourceIsSwitchedOnAndConfiguredFromTheExpansionSystemsPage) {
  TMain& main = Main();
  EnterMakeRunScreen();
  ASSERT_TRUE(main.MakeRun().Connection()->Bound());
  ASSERT_NO_FATAL_FAILURE(WaitConnected());
  for (int i = 0; i < 4; ++i) {
    box.Advance(0.25);
    Tick();
  }

  const QString name = "Quendal Obrix - OBDII";  // the source's name on its row
  const auto onThePage = [&](const std::function<void(TConfigForm&, QCheckBox*, QPushButton*)>& act) {
    OnExpansionSystemsRow(main, name, act);
  };

  onThePage([&](TConfigForm& form, QCheckBox* row, QPushButton*) {
    EXPECT_FALSE(row->isChecked());
    row->click();
    form.OKBtn->click();
  });
  {
    platform::Registry reg;
    ASSERT_TRUE(reg.OpenKey(configkeys::kKavrin, false));
    EXPECT_TRUE(reg.ReadBool("Checked10"));
  }
  for (int i = 0; i < 4; ++i) {
    box.Advance(0.25);
    Tick();
  }

  bool settingsShown = false;
  onThePage([&](TConfigForm& form, QCheckBox* row, QPushButton* configure) {
    EXPECT_TRUE(row->isChecked());
    ASSERT_TRUE(configure->isEnabled());
    EXPECT_EQ(configure->text(), "Configure");
    // The source's own settings window, from the library loaded beside the program.
    WhenModalNamedShows("FormLinqordvConfig", [&](QWidget* settings) {
      settingsShown = true;
      auto* pages = settings->findChild<QTabWidget*>("PCConfig");
      ASSERT_NE(pages, nullptr);
      EXPECT_EQ(pages->count(), 3);
      Shot(settings, "obd-settings-from-expansion-systems");
      auto* close = settings->findChild<QPushButton*>("BtnClose");
      ASSERT_NE(close, nullptr);
      close->click();
    });
    configure->click();
    form.OKBtn->click();
  });
  EXPECT_TRUE(settingsShown);
  main.ChangeTabSheet(kGraphScreen);
}

TEST_F(RecordWithTheObdSource, APullSavedWithTheObdSourceHoldsTheVehiclesParameters) {
  {
    platform::Registry reg;
    ASSERT_TRUE(reg.OpenKey(configkeys::kKavrin, true));
    reg.WriteBool("Checked10", true);
  }
  TMain& main = Main();
  EnterMakeRunScreen();
  ASSERT_TRUE(main.MakeRun().Connection()->Bound());
  ASSERT_NO_FATAL_FAILURE(WaitConnected());
  makerun::TRunLoopGlue& glue = *main.MakeRun().RunLoopGlue();
  TMakeRun& run = glue.Run();
  const std::string runPath = run.RunPath();
  for (int i = 0; i < 6; ++i) {
    box.Advance(0.25);
    Tick();
  }
  ASSERT_NO_FATAL_FAILURE(StartSampling());
  double t = 0.0;
  while (t < pull.end - 1e-9) {
    Drive(t, 0.25);
    // The vehicle's samples come in real time.
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    Tick();
  }
  Shot(&main, "obd-sampling");
  CloseTheResultWindow();
  ASSERT_NO_FATAL_FAILURE(StopSampling());
  ASSERT_EQ(glue.Loop().FLastRunPath, runPath) << ::testing::PrintToString(PromptTexts());
  ASSERT_TRUE(std::filesystem::is_regular_file(runPath)) << runPath;
  UntilResultClosed();

  LoadDefaultUnits(set.Units);
  auto loaded = std::make_unique<TRunData>();
  ASSERT_EQ(LoadFileData(runPath.c_str(), loaded.get(), &set.Units), 0);
  const TRunData& r = *loaded;
  const struct {
    const char* name;
    double value, step;
  } expected[] = {{"*OBD-RPM", 0x1A0B / 4.0 / 1000.0, 0.25 / 1000.0},
                  {"*OBD-VSS", 80 * 0.911344415, 0.911344415},
                  {"*OBD-ECT", 60.0, 1.0},
                  {"*OBD-TP", 128 * 100.0 / 255.0, 100.0 / 255.0}};
  ASSERT_EQ(r.FloatCount(), 4u);
  for (const auto& e : expected) {
    const TFloatData* f = nullptr;
    for (const auto& candidate : r.Floats)
      if (candidate->Name == e.name) f = candidate.get();
    ASSERT_NE(f, nullptr) << e.name;
    std::size_t finite = 0;
    for (float v : f->Values)
      if (std::isfinite(v)) {
        ++finite;
        ASSERT_NEAR(v, e.value, e.step) << e.name;
      }
    EXPECT_GE(finite, 5u) << e.name;
  }
  main.ChangeTabSheet(kGraphScreen);
}

}  // namespace
}  // namespace talmik7::shell
