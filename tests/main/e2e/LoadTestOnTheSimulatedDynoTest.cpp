// Load tests on the simulated dyno, as the operator runs them: Tools > Cycle
// Testing on a connected make-run screen makes the step test of the stored
// settings, the speed dial shows each target as its set point, the brake
// holds the car at full throttle at each step from 50 mph up, the test moves
// on after each hold, and the run saved at the end is a load-test run whose
// step block lists the steps gone through. A sweep holds the brake at the
// level of the "% Braking" gauge while the car pulls to its redline.
// Automatic start and stop record and save the pull the simulated driver
// makes, and a port chosen from Tools > Com Port while the simulator runs is
// kept for the dyno about to be connected.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <vector>

#include "EventWaits.h"
#include "FileDialogName.h"
#include "Graphinfo.h"
#include "MainTestSupport.h"
#include "Makeruninfo.h"
#include "Registry.h"
#include "Resource.h"
#include "SimDyno.h"
#include "Solmet32.h"
#include "TimeBudget.h"
#include "WaitUntil.h"
#include "command/CommandTable.h"
#include "config/ConfigForm.h"
#include "gaugepanel/GaugeCommands.h"
#include "gaugepanel/MakeRunPanel.h"
#include "gauges/Gauge.h"
#include "loadtest/LoadCycle.h"
#include "loadtest/LoadFileControl.h"
#include "loadtest/LoadTesting.h"
#include "makerun/MakeRunCommands.h"
#include "makerun/MakeRunConnection.h"
#include "makerun/MakeRunGraph.h"
#include "makerun/MakeRunStatusPanel.h"
#include "makerun/RunLoopGlue.h"
#include "makerun/SimulatedDynoCommands.h"
#include "runfiles/ConfigKeys.h"
#include "runloop/RunLoop.h"
#include "shell/Startup.h"

namespace talmik7::shell {
namespace {

namespace fs = std::filesystem;
constexpr double kMphPerFtS = 0.68181818;  // the speed channel's default unit (mph) per ft/s
// The test: from 50 mph (73 ft/s) up in steps of 15 ft/s (about 10 mph),
// each held a second and a half at full throttle.
constexpr double kStartMph = 73.0, kStepMph = 15.0, kHoldSeconds = 1.5;
// The speed test's tolerance (3 mph).
constexpr double kSpeedTolerance = 4.400000011733333;
// A save or a re-arm on the simulated line takes seconds at most on a loaded
// machine; only a hang takes this.
constexpr std::chrono::milliseconds kHang{60000};

class LoadTestOnTheSimulatedDyno : public MainRunsTest {
 protected:
  void SetUp() override {
    MainRunsTest::SetUp();
    UseOwnHome();
    fs::copy(std::string(TALMIK7_BIN_DIR) + "/Templates", ProgramDir() + "/Templates", fs::copy_options::recursive);
    // The load-test settings as the run configuration stores them.
    platform::Registry reg;
    ASSERT_TRUE(reg.OpenKey(configkeys::kMakeRun, true));
    reg.WriteInteger("CycleTest", 0);
    reg.WriteInteger("StepChannel", ChannelType::Speed.Stored());
    reg.WriteFloat("2StepStart", kStartMph);
    reg.WriteFloat("2StepSize", kStepMph);
    reg.WriteFloat("2HoldTime", kHoldSeconds);
  }
  void TearDown() override {
    if (main_) {
      main_->ChangeTabSheet(kGraphScreen);
      if (main_->MakeRun().SimulatedDyno()->Running()) main_->Action(TCommand::SimulatedDyno)->trigger();
    }
    MainRunsTest::TearDown();
    RestoreHome();
  }
  // The main window shown at a working size, its acquisition library the built one.
  TMain& ShownMain() {
    TMain& main = Main();
    main.resize(1100, 760);
    main.show();
    main.MakeRun().Connection()->libraryFile = std::string(TALMIK7_BIN_DIR) + "/libKavrin32.so";
    return main;
  }
  // Starts the simulated dyno as the command line does and waits for the armed make-run screen.
  void ConnectAndArm(TMain& main) {
    ApplyStartOptions(main, ParseCommandLine({kSimulatedDynoOption}));
    ASSERT_TRUE(test::RunEventsUntil([&] { return main.MakeRun().Connection()->Connected(); },
                                     std::chrono::milliseconds(120000)))
        << ::testing::PrintToString(PromptTexts());
    ASSERT_TRUE(test::RunEventsUntil([&] { return main.MakeRun().RunLoopGlue()->Loop().FRunState == runloop::Armed; }));
  }

  // The speed channel's set point, looked up each time: when the link to
  // the box is lost and made again, the channels are made anew.
  static double SpeedSetPoint(const TMakeRun& live) {
    const std::int32_t at = live.FindChannel(ChannelType::Speed);
    return at < 0 ? std::nan("") : live.channelIndex[static_cast<std::size_t>(at)]->setPoint;
  }
};

TEST_F(LoadTestOnTheSimulatedDyno, AStepTestOnSpeedRunsThroughItsStepsAndIsSavedWithThem) {
  TMain& main = ShownMain();
  QAction* cycleTesting = main.Action(TCommand::CycleTestAction);
  EXPECT_TRUE(main.findChild<QMenu*>("ToolsMenu")->actions().contains(cycleTesting));
  EXPECT_FALSE(cycleTesting->isEnabled()) << "not before the dyno is connected";
  ASSERT_NO_FATAL_FAILURE(ConnectAndArm(main));
  makerun::TRunLoopGlue& glue = *main.MakeRun().RunLoopGlue();
  TMakeRun& live = glue.Run();
  const sim::SimDyno& dyno = *main.MakeRun().SimulatedDyno()->Dyno();
  gaugepanel::TMakeRunPanel& panel = *main.MakeRun().GaugeCommands()->Panel();
  auto* speedDial = qobject_cast<RGauge*>(panel.Control(0));
  ASSERT_NE(speedDial, nullptr);
  ASSERT_EQ(panel.Gauge(0).ChannelId, ChannelType::Speed);

  ASSERT_TRUE(cycleTesting->isEnabled());
  cycleTesting->trigger();
  ASSERT_TRUE(PromptTexts().empty()) << PromptTexts()[0];
  EXPECT_TRUE(cycleTesting->isChecked());
  EXPECT_TRUE(live.flags & TMakeRun::kFlagLoadTest);
  // The first step is the speed dial's set point and the speed channel's.
  EXPECT_EQ(panel.SetPointGauge(), speedDial);
  EXPECT_NEAR(speedDial->LastClickTic(), kStartMph * kMphPerFtS, 1e-6);
  const std::int32_t at = live.FindChannel(ChannelType::Speed);
  ASSERT_GE(at, 0);
  EXPECT_NEAR(SpeedSetPoint(live), kStartMph, 1e-9);
  EXPECT_EQ(live.setPointChannelId, ChannelType::Speed);
  // Load control comes on for the test, and stays on when the run starts.
  ASSERT_TRUE(test::RunEventsUntil([&] { return (live.flags & TMakeRun::kFlagLoadControlOn) != 0; }));
  EXPECT_FALSE(glue.ActionChecked(runloop::TRunAction::LoadControlOff));
  // Armed, the test waits at its first step.
  test::RunEventsFor(std::chrono::milliseconds(1500));
  EXPECT_NEAR(SpeedSetPoint(live), kStartMph, 1e-9);

  const std::string runPath = live.RunPath();
  main.Action(TCommand::SampleAction)->trigger();
  ASSERT_TRUE(test::RunEventsUntil([&] { return glue.Loop().FRunState == runloop::Sampling; }));
  // The car pulls at full throttle; the brake holds it at each target in
  // turn (the test's time runs only while the speed is within tolerance).
  std::set<double> targets, heldAtFullThrottle;
  std::vector<double> seenInTurn;  // the set points as they changed
  double strongestBrake = 0.0;
  ASSERT_TRUE(test::RunEventsUntil(
      [&] {
        const double v = SpeedSetPoint(live);
        if (!std::isnan(v)) {
          const double target = std::round(v * 1000.0) / 1000.0;
          targets.insert(target);
          if (seenInTurn.empty() || seenInTurn.back() != target) seenInTurn.push_back(target);
        }
        const sim::SimDyno::State now = dyno.Now();
        strongestBrake = std::max(strongestBrake, now.brake);
        if (!std::isnan(v) && now.throttle >= 0.999 && now.brake > 0.05 && std::fabs(now.speed - v) < kSpeedTolerance)
          heldAtFullThrottle.insert(std::round(v * 1000.0) / 1000.0);
        return v >= kStartMph + 3 * kStepMph - 1e-9;
      },
      std::chrono::milliseconds(60000)))
      << SpeedSetPoint(live) << " at " << dyno.Now().speed << " ft/s, brake " << dyno.Now().brake;
  EXPECT_GT(strongestBrake, 0.05) << "the box received the brake";
  // A tick a starved process makes late counts the time held meanwhile at
  // once, and may pass a step the screen never showed: the steps seen rise
  // in order, each one of the test's, and the first and another are held.
  EXPECT_TRUE(heldAtFullThrottle.count(kStartMph)) << "50 mph held against full throttle";
  EXPECT_GE(heldAtFullThrottle.size(), 2u);
  for (double t : targets) {
    const double step = (t - kStartMph) / kStepMph;
    EXPECT_NEAR(step, std::round(step), 1e-6) << "every set point is one of the test's steps: " << t;
  }
  EXPECT_TRUE(std::is_sorted(seenInTurn.begin(), seenInTurn.end())) << ::testing::PrintToString(seenInTurn);
  EXPECT_GE(targets.size(), 2u);
  EXPECT_NEAR(speedDial->LastClickTic(), SpeedSetPoint(live) * kMphPerFtS, 1e-6);
  main.grab().save(QString::fromStdString(std::string(TALMIK7_TEST_BIN_DIR) + "/shots/e2e-load-test.png"));
  const double elapsed = glue.Loop().FCycleElapsed;
  EXPECT_GE(elapsed, 3 * kHoldSeconds);

  CloseWhenShown<makerun::TMakeRunGraph>();
  main.Action(TCommand::SampleAction)->trigger();
  ASSERT_TRUE(test::RunEventsUntil([&] { return glue.Loop().FRunState == runloop::Armed; }, kHang))
      << glue.Loop().FRunState << " " << ::testing::PrintToString(PromptTexts());
  const std::string saved = glue.Loop().FLastRunPath;
  EXPECT_EQ(saved, fs::path(runPath).replace_extension(".dsf").string());

  TUnitList units;
  LoadDefaultUnits(units);
  auto run = std::make_unique<TRunData>();
  ASSERT_EQ(LoadFileData(saved.c_str(), run.get(), &units), 0);
  EXPECT_EQ(run->StepKind, 1);
  EXPECT_EQ(run->StepChannelId, ChannelType::Speed);
  EXPECT_FLOAT_EQ(run->StepTolerance, static_cast<float>(kSpeedTolerance));
  ASSERT_GE(run->StepTargets.size(), 3u);
  EXPECT_EQ(run->StepTargets.size(), run->StepTimes.size());
  // No more steps than the recording had time for (the test's time runs
  // only while the speed is held).
  const double recorded = static_cast<double>(run->Points) * run->TimeStep;
  EXPECT_LE(run->StepTargets.size(), static_cast<std::size_t>(recorded / kHoldSeconds) + 1) << recorded << " s";
  for (std::size_t i = 0; i < run->StepTargets.size(); ++i) {
    EXPECT_FLOAT_EQ(run->StepTargets[i], static_cast<float>(kStartMph + kStepMph * static_cast<double>(i)));
    EXPECT_FLOAT_EQ(run->StepTimes[i], static_cast<float>(kHoldSeconds));
  }

  // Off again: the run-start setting is given back.
  cycleTesting->trigger();
  EXPECT_FALSE(cycleTesting->isChecked());
  EXPECT_TRUE(glue.ActionChecked(runloop::TRunAction::LoadControlOff));
  EXPECT_FALSE(live.flags & TMakeRun::kFlagLoadTest);

  // The set point typed into the box under the panel, kept to thousandths.
  QLineEdit* entry = main.MakeRun().StatusPanel()->SetPointEdit;
  ASSERT_TRUE(entry->isEnabled());
  QApplication::setActiveWindow(&main);
  entry->setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(entry->hasFocus());
  entry->setText("45.1234");
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(entry, &enter);
  QApplication::processEvents();
  EXPECT_FALSE(entry->hasFocus());
  EXPECT_DOUBLE_EQ(speedDial->LastClickTic(), 45.123);
  EXPECT_NEAR(SpeedSetPoint(live), 45.123 / kMphPerFtS, 1e-6);

  // Load control mode from the Tools menu: off, the dyno is not asked for load control.
  QAction* mode = main.Action(TCommand::LoadModeAction);
  EXPECT_TRUE(main.findChild<QMenu*>("ToolsMenu")->actions().contains(mode));
  ASSERT_TRUE(mode->isEnabled());
  const bool modeWas = mode->isChecked();
  mode->trigger();
  EXPECT_NE(mode->isChecked(), modeWas);
  EXPECT_EQ((live.flags & TMakeRun::kFlagLoadControlAvailable) != 0, !modeWas);
  mode->trigger();
  EXPECT_EQ(mode->isChecked(), modeWas);

  // Automatic start/stop on engine speed, its stop value above the redline lowered to it.
  glue.Loop().FControlChannel = ChannelType::RPM;
  glue.Loop().FControlStart = 3000;
  glue.Loop().FControlStop = live.redline + 5000;
  QAction* autoRun = main.Action(TCommand::ControlRunAction);
  ASSERT_TRUE(autoRun->isEnabled());
  autoRun->trigger();
  EXPECT_TRUE(autoRun->isChecked());
  EXPECT_EQ(glue.Loop().FControlStop, live.redline);
  autoRun->trigger();
  EXPECT_FALSE(autoRun->isChecked());
}

TEST_F(LoadTestOnTheSimulatedDyno, ASweepHoldsTheBrakeAtItsLevelWhileTheCarPullsToItsRedline) {
  // The sweep of the stored settings, at 20 % braking.
  constexpr double kLevel = 20.0;
  {
    platform::Registry reg;
    ASSERT_TRUE(reg.OpenKey(configkeys::kMakeRun, true));
    reg.WriteInteger("CycleTest", loadtest::kSweepTest);
    reg.WriteFloat("9SweepValue", kLevel);
  }
  TMain& main = ShownMain();
  ASSERT_NO_FATAL_FAILURE(ConnectAndArm(main));
  makerun::TRunLoopGlue& glue = *main.MakeRun().RunLoopGlue();
  TMakeRun& live = glue.Run();
  const sim::SimDyno& dyno = *main.MakeRun().SimulatedDyno()->Dyno();
  const sim::SimDynoSetup& setup = dyno.Setup();
  const std::string runPath = live.RunPath();

  QAction* cycleTesting = main.Action(TCommand::CycleTestAction);
  cycleTesting->trigger();
  ASSERT_TRUE(PromptTexts().empty()) << PromptTexts()[0];
  ASSERT_TRUE(cycleTesting->isChecked());
  const loadtest::CycleTest* test = main.MakeRun().LoadTesting()->Test();
  ASSERT_NE(test, nullptr);
  EXPECT_EQ(test->Map->Table->TestKind, loadtest::kSweepTest);
  // The default panel's "% Braking" gauge carries the level.
  EXPECT_EQ(live.setPointChannelId, ChannelType::Braking);
  const std::int32_t braking = live.FindChannel(ChannelType::Braking);
  ASSERT_GE(braking, 0);
  EXPECT_NEAR(live.channelIndex[static_cast<std::size_t>(braking)]->setPoint, kLevel, 1e-9);
  ASSERT_TRUE(test::RunEventsUntil([&] { return (live.flags & TMakeRun::kFlagLoadControlOn) != 0; }));

  main.Action(TCommand::SampleAction)->trigger();
  ASSERT_TRUE(test::RunEventsUntil([&] { return glue.Loop().FRunState == runloop::Sampling; }));
  // Full throttle against the brake at its level (its share of the brake's
  // force), up to the redline.
  double brakeSum = 0.0;
  int brakeCount = 0;
  ASSERT_TRUE(test::RunEventsUntil(
      [&] {
        const sim::SimDyno::State now = dyno.Now();
        if (now.throttle >= 0.999 && now.speed > setup.cruiseSpeed + 15.0) {
          brakeSum += setup.BrakeForce(now.speed, now.brake) / setup.brakeForce;
          ++brakeCount;
        }
        return now.rpm >= setup.car.redline - 100.0;
      },
      std::chrono::milliseconds(60000)))
      << dyno.Now().rpm << " rpm, brake " << dyno.Now().brake;
  ASSERT_GT(brakeCount, 10);
  EXPECT_NEAR(brakeSum / brakeCount, kLevel / 100.0, 0.05) << "the brake held at the sweep's level";
  main.grab().save(QString::fromStdString(std::string(TALMIK7_TEST_BIN_DIR) + "/shots/e2e-sweep-test.png"));
  CloseWhenShown<makerun::TMakeRunGraph>();
  main.Action(TCommand::SampleAction)->trigger();
  // Saved under the run's name (the type of run it holds names its extension).
  ASSERT_TRUE(test::RunEventsUntil([&] { return !glue.Loop().FLastRunPath.empty(); })) << runPath;
  EXPECT_EQ(fs::path(glue.Loop().FLastRunPath).stem(), fs::path(runPath).stem());
  EXPECT_TRUE(fs::is_regular_file(glue.Loop().FLastRunPath));
  test::RunEventsUntil([&] { return glue.Loop().FRunState == runloop::Armed; });
  cycleTesting->trigger();
  EXPECT_FALSE(cycleTesting->isChecked());
}

TEST_F(LoadTestOnTheSimulatedDyno, AutomaticStartAndStopRecordAndSaveThePullTheDriverMakes) {
  TMain& main = ShownMain();
  ASSERT_NO_FATAL_FAILURE(ConnectAndArm(main));
  makerun::TRunLoopGlue& glue = *main.MakeRun().RunLoopGlue();
  const sim::SimDynoSetup& setup = main.MakeRun().SimulatedDyno()->Dyno()->Setup();
  // On fresh settings: engine speed, from 3,000 to 6,000 RPM.
  EXPECT_EQ(glue.Loop().FControlChannel, ChannelId(3));
  const double start = glue.Loop().FControlStart, stop = glue.Loop().FControlStop;
  EXPECT_EQ(start, 3000.0);
  EXPECT_EQ(stop, 6000.0);
  const std::string runPath = glue.Run().RunPath();

  QAction* autoRun = main.Action(TCommand::ControlRunAction);
  EXPECT_TRUE(main.findChild<QMenu*>("ToolsMenu")->actions().contains(autoRun));
  ASSERT_TRUE(autoRun->isEnabled());
  autoRun->trigger();
  ASSERT_TRUE(autoRun->isChecked());
  // The driver settles at his cruise speed, then pulls: the recording starts
  // by itself, ends by itself and is saved.
  CloseWhenShown<makerun::TMakeRunGraph>();
  ASSERT_TRUE(test::RunEventsUntil([&] { return glue.Loop().FRunState == runloop::Sampling; },
                                   std::chrono::milliseconds(60000)));
  ASSERT_TRUE(test::RunEventsUntil([&] { return !glue.Loop().FLastRunPath.empty(); }, std::chrono::milliseconds(60000)))
      << ::testing::PrintToString(PromptTexts());
  ASSERT_EQ(glue.Loop().FLastRunPath, runPath);
  test::RunEventsUntil([&] { return glue.Loop().FRunState == runloop::Armed; }, kHang);
  EXPECT_TRUE(PromptTexts().empty()) << PromptTexts()[0];

  // The saved pull runs from the start value to the stop value.
  TDllData set;
  LoadDefaultUnits(set.Units);
  LoadCFs(set.CFs);
  auto loaded = std::make_unique<TRunData>();
  ASSERT_EQ(LoadFileData(runPath.c_str(), loaded.get(), &set.Units), 0);
  set.Runs.push_back(std::move(loaded));
  set.XChannelId = ChannelType::Time;
  CalculateData(&set);
  TChannel speed;
  speed.Id = ChannelType::Speed;
  speed.UnitType = FindChannelType(ChannelType::Speed)->unitType;
  ASSERT_EQ(::CalcChannel(&set, set.Runs.back().get(), &speed), 0);
  double low = INFINITY, high = -INFINITY;
  for (float v : speed.Values)
    if (std::isfinite(v)) {
      low = std::min(low, v / kMphPerFtS);
      high = std::max(high, v / kMphPerFtS);
    }
  const int gear = setup.car.pullGear;
  // It starts at the tick after the start value. Where the cores are shared
  // that tick may come late while the car pulls on: still short of the stop.
  const double startSlack =
      test::CoresShared() ? setup.car.SpeedAtRpm(stop, gear) - setup.car.SpeedAtRpm(start, gear) : 15.0;
  EXPECT_GT(low, setup.car.SpeedAtRpm(start, gear) - 2.0);
  EXPECT_LT(low, setup.car.SpeedAtRpm(start, gear) + startSlack);
  // It ends at the tick after the stop value, short of the redline.
  EXPECT_GT(high, setup.car.SpeedAtRpm(stop, gear) - 2.0);
  EXPECT_LT(high, setup.car.SpeedAtRpm(setup.car.redline, gear));
  set.ClearRuns();
  autoRun->trigger();
  EXPECT_FALSE(autoRun->isChecked());
}

TEST_F(LoadTestOnTheSimulatedDyno, APortChosenWhileTheSimulatedDynoRunsIsKeptForTheDyno) {
  TMain& main = ShownMain();
  ASSERT_NO_FATAL_FAILURE(ConnectAndArm(main));
  QMenu* comMenu = main.findChild<QMenu*>("ComPortMenu");
  ASSERT_NE(comMenu, nullptr);
  emit main.findChild<QMenu*>("ToolsMenu")->aboutToShow();
  emit comMenu->aboutToShow();
  EXPECT_TRUE(comMenu->menuAction()->isEnabled());
  const int simulatorPort = main.MakeRun().SimulatedDyno()->Port();
  const int other = simulatorPort == 5 ? 6 : 5;
  QAction* same = main.Action(ComCommand(simulatorPort));
  QAction* chosen = main.Action(ComCommand(other));
  ASSERT_TRUE(chosen->isEnabled());
  // The simulator's own port changes nothing.
  same->trigger();
  EXPECT_TRUE(main.MakeRun().SimulatedDyno()->Running());
  EXPECT_TRUE(same->isChecked());
  // Another: the simulator makes way, and the port is the dyno's.
  chosen->trigger();
  EXPECT_FALSE(main.MakeRun().SimulatedDyno()->Running());
  EXPECT_TRUE(chosen->isChecked());
  EXPECT_FALSE(same->isChecked());
  EXPECT_EQ(main.MakeRun().ComPort(), other);
  EXPECT_EQ(main.ActiveScreen(), kGraphScreen);
  EXPECT_TRUE(PromptTexts().empty()) << PromptTexts()[0];
}

// Answers the file dialog that is about to open with `path`; `then` runs once it is gone.
void AnswerFileDialog(const std::string& path, std::function<void()> then = {}) {
  QTimer::singleShot(0, [path, then] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    test::NameInFileDialog(dialog, path);
    if (then) QTimer::singleShot(0, then);
    QMetaObject::invokeMethod(dialog, "accept");
  });
}

TEST_F(LoadTestOnTheSimulatedDyno, ACustomTestShapedInTheRunConfigurationIsSavedReopenedAndRun) {
  TMain& main = ShownMain();
  ASSERT_NO_FATAL_FAILURE(ConnectAndArm(main));
  makerun::TRunLoopGlue& glue = *main.MakeRun().RunLoopGlue();
  TMakeRun& live = glue.Run();
  const std::string cyc = dir_.Path() + "/climb.cyc";

  // Tools > Run Config: a custom test on time, 45 mph then rising to 60 mph
  // over two seconds, saved, cleared, opened again, and load testing on.
  const std::string speedName = live.channelIndex[static_cast<std::size_t>(live.FindChannel(ChannelType::Speed))]->name;
  bool shaped = false;
  WhenModalShows([&](QWidget* w) {
    auto* f = qobject_cast<TConfigForm*>(w);
    ASSERT_NE(f, nullptr);
    f->PCConfig->setCurrentWidget(f->RunOptionsTabSheet);
    const auto choose = [](QComboBox* box, const char* text) {
      const int i = box->findText(QString::fromLatin1(text));
      ASSERT_GE(i, 0) << text;
      box->setCurrentIndex(i);
      emit box->activated(i);
    };
    choose(f->TestComboBox, "Custom");
    choose(f->ControlChannelComboBox, "Time");
    choose(f->TargetChannelComboBox, speedName.c_str());
    f->StringGrid1->setRowCount(3);
    const char* cells[2][2] = {{"0", "42.3"}, {"2", "55"}};
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 2; ++c) f->StringGrid1->setItem(r + 1, c, new QTableWidgetItem(cells[r][c]));
    f->grab().save(QString::fromStdString(std::string(TALMIK7_TEST_BIN_DIR) + "/shots/e2e-custom-load-test.png"));
    AnswerFileDialog(cyc, [f, cyc, &shaped] {
      f->CycleClear->trigger();
      AnswerFileDialog(cyc, [f, &shaped] {
        f->CycleCheckBox->setChecked(true);
        shaped = f->TestMap->Table->Count() == 2;
        f->OKBtn->click();
      });
      f->CycleOpen->trigger();
    });
    f->CycleSaveAs->trigger();
  });
  main.Action(TCommand::ConfigRun)->trigger();
  ASSERT_TRUE(shaped);
  ASSERT_TRUE(fs::is_regular_file(cyc));
  EXPECT_TRUE(PromptTexts().empty()) << PromptTexts()[0];

  // Testing follows the dialog once a tick has taken the box's re-arm from
  // what it stored.
  QAction* cycleTesting = main.Action(TCommand::CycleTestAction);
  EXPECT_TRUE(test::RunEventsUntil([&] { return cycleTesting->isChecked(); }));
  const loadtest::CycleTest* test = main.MakeRun().LoadTesting()->Test();
  ASSERT_NE(test, nullptr);
  EXPECT_EQ(test->Map->Table->TestKind, loadtest::kCustomTest);
  const std::int32_t at = live.FindChannel(ChannelType::Speed);
  ASSERT_GE(at, 0);
  EXPECT_NEAR(SpeedSetPoint(live), 42.3 / kMphPerFtS, 1e-3);

  // Recording: the brake is asked for the curve's target at the time held so far.
  main.Action(TCommand::SampleAction)->trigger();
  ASSERT_TRUE(test::RunEventsUntil([&] { return glue.Loop().FRunState == runloop::Sampling; }));
  EXPECT_TRUE(test::RunEventsUntil([&] { return main.MakeRun().SimulatedDyno()->Dyno()->Now().brake > 0.05; }))
      << "the box received the brake";
  EXPECT_NEAR(SpeedSetPoint(live), test->Map->Table->GetValue(glue.Loop().FCycleElapsed), 0.5);
  CloseWhenShown<makerun::TMakeRunGraph>();
  main.Action(TCommand::SampleAction)->trigger();
  ASSERT_TRUE(test::RunEventsUntil([&] { return glue.Loop().FRunState == runloop::Armed; }, kHang));
  cycleTesting->trigger();
  EXPECT_FALSE(cycleTesting->isChecked());
}

TEST_F(LoadTestOnTheSimulatedDyno, TheBrakeFollowsASpeedTraceFromAFileChosenInTheToolsMenu) {
  TMain& main = ShownMain();
  QAction* fromFile = main.Action(TCommand::LoadFileAction);
  EXPECT_TRUE(main.findChild<QMenu*>("ToolsMenu")->actions().contains(fromFile));
  EXPECT_FALSE(fromFile->isEnabled()) << "not before the dyno is connected";
  ASSERT_NO_FATAL_FAILURE(ConnectAndArm(main));
  makerun::TRunLoopGlue& glue = *main.MakeRun().RunLoopGlue();
  TMakeRun& live = glue.Run();
  gaugepanel::TMakeRunPanel& panel = *main.MakeRun().GaugeCommands()->Panel();
  auto* speedDial = qobject_cast<RGauge*>(panel.Control(0));
  ASSERT_NE(speedDial, nullptr);
  const std::int32_t at = live.FindChannel(ChannelType::Speed);
  ASSERT_GE(at, 0);
  emit main.findChild<QMenu*>("ToolsMenu")->aboutToShow();
  ASSERT_TRUE(fromFile->isEnabled());

  // A file without rows is named and nothing changes.
  const std::string bad = dir_.Path() + "/notes.txt";
  std::ofstream(bad) << "these are notes, not a trace\n";
  AnswerFileDialog(bad);
  fromFile->trigger();
  ASSERT_EQ(PromptTexts().size(), 1u);
  EXPECT_NE(PromptTexts()[0].find("Error opening load control file. " + bad), std::string::npos) << PromptTexts()[0];
  EXPECT_FALSE(fromFile->isChecked());

  // The trace: 40 mph, rising to 50 mph over four seconds of the recording
  // whatever the speed (band 0), then held within 5 mph.
  const std::string trace = dir_.Path() + "/trace.csv";
  std::ofstream(trace) << "Time,Speed,Band\r\n3,,\r\n0,40,0\r\n2,45,0\r\n4,50,5\r\n";
  QString dialogTitle;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialogTitle = dialog->windowTitle();
    test::NameInFileDialog(dialog, trace);
    dialog->grab().save(
        QString::fromStdString(std::string(TALMIK7_TEST_BIN_DIR) + "/shots/e2e-load-control-file-dialog.png"));
    QMetaObject::invokeMethod(dialog, "accept");
  });
  fromFile->trigger();
  EXPECT_EQ(dialogTitle, "Load Control From File");
  ASSERT_EQ(PromptTexts().size(), 1u) << PromptTexts().back();
  ASSERT_TRUE(fromFile->isChecked());
  EXPECT_EQ(main.MakeRun().LoadFileControl()->FilePath(), trace);
  EXPECT_EQ(panel.SetPointGauge(), speedDial);
  EXPECT_NEAR(speedDial->LastClickTic(), 40.0, 1e-3);
  EXPECT_NEAR(SpeedSetPoint(live), 40.0 / kMphPerFtS, 1e-3);
  ASSERT_TRUE(test::RunEventsUntil([&] { return (live.flags & TMakeRun::kFlagLoadControlOn) != 0; }));
  EXPECT_FALSE(glue.ActionChecked(runloop::TRunAction::LoadControlOff));
  // Armed, the trace waits at its first row.
  test::RunEventsFor(std::chrono::milliseconds(1000));
  EXPECT_NEAR(SpeedSetPoint(live), 40.0 / kMphPerFtS, 1e-3);

  main.Action(TCommand::SampleAction)->trigger();
  ASSERT_TRUE(test::RunEventsUntil([&] { return glue.Loop().FRunState == runloop::Sampling; }));
  // The free rows run on the clock: the band of the row after them does not
  // reach back into them, and the trace's time runs while the car is still
  // short of it (below 45 mph).
  const double belowTheBand = 44.0 / kMphPerFtS;
  double lastTrace = 0.0, strongestBrake = 0.0;
  bool ranBelowTheBand = false;
  ASSERT_TRUE(test::RunEventsUntil([&] {
    strongestBrake = std::max(strongestBrake, main.MakeRun().SimulatedDyno()->Dyno()->Now().brake);
    const double trace = main.MakeRun().LoadFileControl()->TraceSeconds();
    if (trace > lastTrace && main.MakeRun().SimulatedDyno()->Dyno()->Now().speed < belowTheBand) ranBelowTheBand = true;
    lastTrace = trace;
    return trace >= 3.5;
  }));
  EXPECT_TRUE(ranBelowTheBand);
  ASSERT_TRUE(test::RunEventsUntil([&] {
    strongestBrake = std::max(strongestBrake, main.MakeRun().SimulatedDyno()->Dyno()->Now().brake);
    return main.MakeRun().LoadFileControl()->TraceSeconds() >= 4.5;
  }));
  EXPECT_NEAR(SpeedSetPoint(live), 50.0 / kMphPerFtS, 1e-3) << "the last row's speed is held";
  EXPECT_GT(strongestBrake, 0.05) << "the box received the brake";
  main.grab().save(QString::fromStdString(std::string(TALMIK7_TEST_BIN_DIR) + "/shots/e2e-load-from-file.png"));
  CloseWhenShown<makerun::TMakeRunGraph>();
  main.Action(TCommand::SampleAction)->trigger();
  ASSERT_TRUE(test::RunEventsUntil([&] { return glue.Loop().FRunState == runloop::Armed; }, kHang));
  ASSERT_TRUE(test::RunEventsUntil([&] { return std::fabs(SpeedSetPoint(live) - 40.0 / kMphPerFtS) < 1e-3; }, kHang))
      << "the next recording starts the trace again";

  // Cycle Testing takes the brake over; the trace stops.
  QAction* cycleTesting = main.Action(TCommand::CycleTestAction);
  cycleTesting->trigger();
  EXPECT_TRUE(cycleTesting->isChecked());
  EXPECT_FALSE(fromFile->isChecked());
  cycleTesting->trigger();
  EXPECT_TRUE(glue.ActionChecked(runloop::TRunAction::LoadControlOff)) << "the run-start setting is back";

  // On again and off from the menu: the run-start setting is given back.
  AnswerFileDialog(trace);
  fromFile->trigger();
  ASSERT_TRUE(fromFile->isChecked());
  EXPECT_FALSE(glue.ActionChecked(runloop::TRunAction::LoadControlOff));
  fromFile->trigger();
  EXPECT_FALSE(fromFile->isChecked());
  EXPECT_TRUE(glue.ActionChecked(runloop::TRunAction::LoadControlOff));
  EXPECT_EQ(PromptTexts().size(), 1u);
}

}  // namespace
}  // namespace talmik7::shell
