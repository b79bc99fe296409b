// Trying the program without a dyno, as `scripts/run` starts it on a fresh
// machine: the first start opens the tree on the run folder with the sample
// runs copied into it; --simulated-dyno starts the simulated dyno, the
// status bar says so and the make-run screen connects to it; the sampling
// key records a pull of the simulated car in real time, and the power in
// the saved run is the car's full-throttle power within 1 %. A real dyno
// configuration keeps the simulator from starting; the Tools menu's command
// stops it and takes its configuration away.
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <thread>

#include "DiveConfigWriter.h"
#include "EventWaits.h"
#include "Graphinfo.h"
#include "MainTestSupport.h"
#include "Makeruninfo.h"
#include "Registry.h"
#include "Resource.h"
#include "SerialPort.h"
#include "SimDyno.h"
#include "SimDynoSetup.h"
#include "Solmet32.h"
#include "WaitUntil.h"
#include "command/CommandTable.h"
#include "gaugepanel/GaugeCommands.h"
#include "gaugepanel/MakeRunPanel.h"
#include "gauges/Gauge.h"
#include "gauges/QKBar.h"
#include "gauges/QKLiquidIndicator.h"
#include "graph/model/GphData.h"
#include "graph/screen/GraphScreen.h"
#include "graph/screen/GraphViewCommands.h"
#include "graph/view/RVGraph.h"
#include "makerun/MakeRunCommands.h"
#include "makerun/MakeRunConnection.h"
#include "makerun/MakeRunGraph.h"
#include "makerun/RunLoopGlue.h"
#include "makerun/SimulatedDynoCommands.h"
#include "runfiles/SampleRunFolder.h"
#include "runfiles/TreeExpansion.h"
#include "runloop/RunLoop.h"
#include "shell/InstanceChannel.h"
#include "shell/Startup.h"
#include "vcl/QKStatusBar.h"

namespace talmik7::shell {
namespace {

namespace fs = std::filesystem;
constexpr double kMph = 3600.0 / 5280.0;  // the speed channel's default unit per ft/s

class SimulatedDynoFromTheStart : public MainRunsTest {
 protected:
  void SetUp() override {
    MainRunsTest::SetUp();
    UseOwnHome();
    // The samples come with the program, as the build puts them beside it.
    fs::copy(std::string(TALMIK7_BIN_DIR) + "/" + sim::kSampleFolderName, ProgramDir() + "/" + sim::kSampleFolderName,
             fs::copy_options::recursive);
    // The default template comes with the program too.
    fs::copy(std::string(TALMIK7_BIN_DIR) + "/Templates", ProgramDir() + "/Templates", fs::copy_options::recursive);
  }
  void TearDown() override {
    if (main_) {
      main_->ChangeTabSheet(kGraphScreen);
      if (main_->MakeRun().SimulatedDyno()->Running()) SimulatedDynoAction()->trigger();
    }
    set_.ClearRuns();
    MainRunsTest::TearDown();
    RestoreHome();
  }

  QAction* SimulatedDynoAction() { return Main().Action(TCommand::SimulatedDyno); }
  QString DynoStatus() { return Main().StatusBar().Panels()[2].Text.trimmed(); }

  double Live(ChannelId id) {
    TMakeRun& run = Main().MakeRun().RunLoopGlue()->Run();
    const std::int32_t at = run.FindChannel(id);
    return at >= 0 ? run.channelIndex[static_cast<std::size_t>(at)]->value : 0.0;
  }

  void ClickAt(QWidget* w, QPoint at) {
    const QPointF p(at), g(w->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, p, p, g, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, p, p, g, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
  }
  // A key as the operator taps it, held long enough for one tick of the run loop to see it.
  void KeyTap(int key) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&Main(), &down);
    test::RunEventsFor(std::chrono::milliseconds(300));
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(&Main(), &up);
  }

  TDllData set_;
};

TEST_F(SimulatedDynoFromTheStart, APullRecordedOnTheSimulatedDynoHasTheCarsPower) {
  const TStartOptions options = ParseCommandLine({kSimulatedDynoOption});
  // The command is in the Tools menu.
  EXPECT_TRUE(Main().findChild<QMenu*>("ToolsMenu")->actions().contains(SimulatedDynoAction()));
  EXPECT_TRUE(options.simulatedDyno);
  EXPECT_TRUE(options.files.empty());
  TMain& main = Main();
  // First start: the tree's folder is the run folder, with the samples in it.
  const std::string runs = UserRunFolder();
  EXPECT_EQ(runs, home_ + "/Talmik7 Runs");
  EXPECT_TRUE(fs::is_regular_file(runs + "/Samples/Sample_Pull_3rd.drf"));
  EXPECT_TRUE(fs::is_regular_file(runs + "/Samples/Sample_LoadTest.dsf"));
  EXPECT_FALSE(fs::exists(runs + "/Samples/physics.txt"));
  std::string path, mapName;
  bool mapped = false;
  main.RunFiles().LoadTreeExpansion(path, mapped, mapName);
  EXPECT_EQ(path, runs);
  // The graph shows the pull in third gear.
  const TGphData& shown = *main.GraphView().Screen().Graph->GetData();
  ASSERT_EQ(shown.NumRuns(), 1);
  EXPECT_EQ(shown.Runs[0]->Path, runs + "/Samples/Sample_Pull_3rd.drf");

  main.resize(1024, 700);
  main.show();
  main.MakeRun().Connection()->libraryFile = std::string(TALMIK7_BIN_DIR) + "/libKavrin32.so";
  EXPECT_FALSE(main.Action(TCommand::ShowMakerun)->isVisible());
  ApplyStartOptions(main, options);
  EXPECT_EQ(DynoStatus(), "Simulated dyno");
  EXPECT_TRUE(SimulatedDynoAction()->isChecked());
  EXPECT_TRUE(main.Action(TCommand::ShowMakerun)->isVisible());
  EXPECT_EQ(main.ActiveScreen(), kMakeRunScreen);
  EXPECT_TRUE(fs::is_regular_file(DataDir() + "/data7.cfg"));
  ASSERT_TRUE(
      test::RunEventsUntil([&] { return main.MakeRun().Connection()->Connected(); }, std::chrono::milliseconds(120000)))
      << ::testing::PrintToString(PromptTexts());
  makerun::TRunLoopGlue& glue = *main.MakeRun().RunLoopGlue();
  ASSERT_TRUE(
      test::RunEventsUntil([&] { return glue.Loop().FRunState == runloop::Armed && Live(ChannelType::Speed) > 30.0; }));
  const std::string runPath = glue.Run().RunPath();
  EXPECT_EQ(runPath, runs + "/RunFile_001.drf");
  const sim::SimDynoSetup setup;
  // The default template fills the panel, and its dials follow the drums and the engine.
  gaugepanel::TMakeRunPanel& panel = *main.MakeRun().GaugeCommands()->Panel();
  ASSERT_GT(panel.GaugeCount(), 0) << "the default template is loaded on a fresh start";
  auto* speedDial = qobject_cast<RGauge*>(panel.Control(0));
  auto* rpmDial = qobject_cast<RGauge*>(panel.Control(1));
  ASSERT_NE(speedDial, nullptr);
  ASSERT_NE(rpmDial, nullptr);
  ASSERT_TRUE(test::RunEventsUntil([&] { return speedDial->DisplayValue() > 30.0; })) << speedDial->DisplayValue();
  // From here to the pull the car keeps rolling: no reading of the live
  // update shows a stopped drum (the drum's pulses are never all equal).
  int readings = 0, stopped = 0;
  QTimer watch;
  watch.setInterval(runloop::kRunLoopIntervalMs);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    ++readings;
    if (Live(ChannelType::Speed) <= 0.0) ++stopped;
  });
  watch.start();
  EXPECT_NEAR(speedDial->DisplayValue(), Live(ChannelType::Speed) * kMph, 2.0);
  EXPECT_NEAR(rpmDial->DisplayValue(), Live(ChannelType::RPM) * 0.001, 0.3);

  // The speed dial carries the set point the brake holds: a click low on the dial (at 10 mph)
  // makes it the set-point gauge there, below the cruise speed; L switches load control on and the brake the box
  // receives comes on against the car; a set point stepped above the speed lets the brake go.
  const sim::SimDyno& dyno = *main.MakeRun().SimulatedDyno()->Dyno();
  ClickAt(speedDial, speedDial->PointAt(speedDial->RadiusArc(), speedDial->Value2Angle(10.0)));
  ASSERT_EQ(panel.SetPointGauge(), speedDial);
  TMakeRun& live = glue.Run();
  EXPECT_EQ(live.setPointChannelId, ChannelType::Speed);
  const double low = speedDial->LastClickTic();
  EXPECT_EQ(low, 10.0);
  ASSERT_LT(low, setup.cruiseSpeed * kMph - 5.0);
  EXPECT_EQ(dyno.Now().brake, 0.0);
  KeyTap(Qt::Key_L);
  ASSERT_TRUE(test::RunEventsUntil([&] { return (live.flags & TMakeRun::kFlagLoadControlOn) != 0; }));
  ASSERT_TRUE(test::RunEventsUntil([&] { return dyno.Now().brake > 0.05; })) << dyno.Now().brake;
  // The brake's load cell gives the torque, the engine's torque and power and
  // the brake's share.
  ASSERT_TRUE(test::RunEventsUntil([&] {
    return Live(ChannelType::MeasuredTorque) > 50.0 && Live(ChannelType::SSPower) > 5.0;
  })) << Live(ChannelType::MeasuredTorque)
      << " " << Live(ChannelType::SSPower);
  EXPECT_LE(Live(ChannelType::MeasuredTorque), setup.brakeForce * setup.DrumRadius() * 1.01);
  EXPECT_GT(Live(ChannelType::SSTorque), 20.0);
  EXPECT_GT(Live(ChannelType::Braking), 5.0);
  main.grab().save(
      QString::fromStdString(std::string(TALMIK7_TEST_BIN_DIR) + "/shots/e2e-simulated-dyno-set-point.png"));
  // Page Up steps it by the gauge's step; a click high on the dial puts it above the speed.
  KeyTap(Qt::Key_PageUp);
  EXPECT_DOUBLE_EQ(speedDial->LastClickTic(), low + 1.0);
  ClickAt(speedDial, QPoint(speedDial->width() * 3 / 4, speedDial->height() / 4));
  ASSERT_GT(speedDial->LastClickTic(), setup.cruiseSpeed * kMph + 5.0);
  const std::int32_t at = live.FindChannel(ChannelType::Speed);
  ASSERT_GE(at, 0);
  EXPECT_NEAR(live.channelIndex[static_cast<std::size_t>(at)]->setPoint, speedDial->LastClickTic() / kMph, 1e-6);
  ASSERT_TRUE(test::RunEventsUntil([&] { return dyno.Now().brake < 0.01; })) << dyno.Now().brake;
  KeyTap(Qt::Key_L);
  ASSERT_TRUE(test::RunEventsUntil([&] { return (live.flags & TMakeRun::kFlagLoadControlOn) == 0; }));
  main.grab().save(QString::fromStdString(std::string(TALMIK7_TEST_BIN_DIR) + "/shots/e2e-simulated-dyno.png"));

  // At the cruise the wideband probe, warm by now, reads the closed-loop mixture.
  int airFuelGauge = -1;
  for (int i = 0; i < panel.GaugeCount(); ++i)
    if (panel.Gauge(i).ChannelId == ChannelType::AirFuel) airFuelGauge = i;
  ASSERT_GE(airFuelGauge, 0) << "the default panel shows the air/fuel ratio";
  auto* airFuelBar = qobject_cast<TQKBar*>(panel.Control(airFuelGauge));
  ASSERT_NE(airFuelBar, nullptr);
  ASSERT_TRUE(test::RunEventsUntil([&] {
    return std::fabs(Live(ChannelType::AirFuel) - setup.car.stoichiometric) < 0.3;
  })) << Live(ChannelType::AirFuel);

  // Enough readings to say the car kept rolling, however quickly the steps
  // above went by.
  EXPECT_TRUE(test::RunEventsUntil([&] { return readings > 10; })) << readings;
  watch.stop();
  EXPECT_EQ(stopped, 0) << "of " << readings;

  // The default panel's power readout: the power the pull puts into the drums.
  int powerGauge = -1;
  for (int i = 0; i < panel.GaugeCount(); ++i)
    if (panel.Gauge(i).Kind == gaugeedit::gkDigital && panel.Gauge(i).ChannelId == ChannelType::SummedPower)
      powerGauge = i;
  ASSERT_GE(powerGauge, 0) << "the default panel shows the pull's power";
  auto* powerReadout = qobject_cast<TQKLiquidIndicator*>(panel.Control(powerGauge));
  ASSERT_NE(powerReadout, nullptr);
  struct Shown {
    double speed, power;  // ft/s, hp as the readout shows it
  };
  std::vector<Shown> pullReadouts;
  double lastSpeed = 0.0;

  // The sampling key: the car pulls to its redline and lifts; the key again saves.
  main.Action(TCommand::SampleAction)->trigger();
  ASSERT_TRUE(test::RunEventsUntil([&] { return glue.Loop().FRunState == runloop::Sampling; }));
  // Lifted: the engine speed came near the redline and falls. On the way
  // the mixture is the car's full-load one, on the gauge too.
  double highest = 0.0, richest = 100.0, richestShown = 100.0;
  ASSERT_TRUE(test::RunEventsUntil(
      [&] {
        const double rpmNow = Live(ChannelType::RPM);
        if (Live(ChannelType::Speed) != lastSpeed) {
          if (rpmNow > highest && rpmNow < setup.car.redline - 300.0)
            pullReadouts.push_back({Live(ChannelType::Speed), powerReadout->DisplayValue()});
          lastSpeed = Live(ChannelType::Speed);
        }
        highest = std::max(highest, Live(ChannelType::RPM));
        if (Live(ChannelType::AirFuel) > 0.0) richest = std::min(richest, Live(ChannelType::AirFuel));
        if (airFuelBar->DisplayValue() > 0.0) richestShown = std::min(richestShown, airFuelBar->DisplayValue());
        return highest >= setup.car.redline - 300.0 && Live(ChannelType::RPM) < highest - 50.0;
      },
      std::chrono::milliseconds(60000)))
      << highest;
  EXPECT_NEAR(richest, setup.car.fullLoadAirFuel, 0.3);
  EXPECT_NEAR(richestShown, setup.car.fullLoadAirFuel, 0.3);
  CloseWhenShown<makerun::TMakeRunGraph>();
  main.Action(TCommand::SampleAction)->trigger();
  // The save comes off the simulated line as the loop's timer ticks; only a
  // hang takes a minute.
  ASSERT_TRUE(
      test::RunEventsUntil([&] { return glue.Loop().FRunState == runloop::Armed; }, std::chrono::milliseconds(60000)))
      << glue.Loop().FRunState << " " << ::testing::PrintToString(PromptTexts());
  ASSERT_EQ(glue.Loop().FLastRunPath, runPath);
  ASSERT_TRUE(fs::is_regular_file(runPath)) << runPath;

  // Every point of the full-throttle part has the car's power (SAE corrected).
  LoadDefaultUnits(set_.Units);
  LoadCFs(set_.CFs);
  set_.SelectedCF = 1;
  auto loaded = std::make_unique<TRunData>();
  ASSERT_EQ(LoadFileData(runPath.c_str(), loaded.get(), &set_.Units), 0);
  set_.Runs.push_back(std::move(loaded));
  set_.XChannelId = ChannelType::Time;
  CalculateData(&set_);
  TRunData& r = *set_.Runs.back();
  auto channel = [&](ChannelId id) {
    TChannel ch;
    ch.Id = id;
    const TChannelTypeInfo* info = FindChannelType(ChannelType::Of(ch.Id));
    ch.UnitType = info ? info->unitType : 0;
    EXPECT_EQ(::CalcChannel(&set_, &r, &ch), 0);
    return ch.Values;
  };
  const std::vector<float> speed = channel(ChannelType::Speed), power = channel(ChannelType::Power);
  ASSERT_EQ(speed.size(), power.size());
  const std::size_t top = static_cast<std::size_t>(std::max_element(speed.begin(), speed.end()) - speed.begin());
  const double topSpeed = setup.car.SpeedAtRpm(setup.car.redline, setup.car.pullGear);
  EXPECT_NEAR(speed[top] / kMph, topSpeed, 0.02 * topSpeed);
  // The box counts pulse times in whole microseconds: at the top of the pull a pulse period
  // changes by a fifth of a tick from one pulse to the next, so single points scatter by a few
  // tenths of a percent about a curve within 0.6 % of the car's (seen up to 1.1 % in 40 pulls);
  // the pull as a whole lies on it.
  constexpr double kPointTolerance = 0.015, kMeanTolerance = 0.003;
  std::size_t compared = 0;
  double ratioSum = 0.0;
  for (std::size_t i = 0; i < top; ++i) {
    const double v = speed[i] / kMph;
    if (!std::isfinite(power[i]) || v < setup.cruiseSpeed + 3.0 || v > topSpeed - 3.0) continue;
    const double hp = setup.PullPower(v) * r.CF;
    ASSERT_NEAR(power[i], hp, kPointTolerance * hp) << "at " << v << " ft/s";
    ratioSum += power[i] / hp;
    ++compared;
  }
  ASSERT_GT(compared, 50u);
  EXPECT_NEAR(ratioSum / static_cast<double>(compared), 1.0, kMeanTolerance);
  // The readout showed the pull's power as it went: at the speed shown with
  // it, within 4 % of the saved run's power there (the readout is
  // uncorrected: it is compared times the run's correction factor). The
  // readout takes the acceleration across the last two updates by the PC's
  // clock, the run by the box's: an update a starved process makes 100 ms
  // late moves that one reading by a fifth, and one more than a second after
  // the last is taken as steady (no acceleration: seen on two busy cores, a
  // reading of 3 hp in a pull of 185). So the middle reading is held to the
  // run, which no few late updates move.
  constexpr double kReadoutMedianTolerance = 0.04;
  std::vector<double> readoutRatios;
  for (const Shown& at : pullReadouts) {
    // From the third update of the pull: the acceleration's window lies in it.
    if (at.speed < setup.cruiseSpeed + 12.0 || at.speed > topSpeed - 3.0) continue;
    std::size_t i = 0;
    while (i + 1 < top && !(speed[i] / kMph <= at.speed && at.speed < speed[i + 1] / kMph)) ++i;
    if (i + 1 >= top || !std::isfinite(power[i]) || !std::isfinite(power[i + 1])) continue;
    const double saved = 0.5 * (power[i] + power[i + 1]);
    readoutRatios.push_back(at.power * r.CF / saved);
  }
  // A pull of seconds gives a dozen updates; a starved process makes fewer.
  ASSERT_GE(readoutRatios.size(), 3u) << "of " << pullReadouts.size() << " readings during the pull";
  std::nth_element(readoutRatios.begin(), readoutRatios.begin() + static_cast<std::ptrdiff_t>(readoutRatios.size() / 2),
                   readoutRatios.end());
  EXPECT_NEAR(readoutRatios[readoutRatios.size() / 2], 1.0, kReadoutMedianTolerance)
      << ::testing::PrintToString(readoutRatios);

  // The run holds the measured air/fuel: the full-load mixture at full throttle.
  const std::vector<float> airFuel = channel(ChannelType::AirFuel);
  ASSERT_EQ(airFuel.size(), speed.size());
  std::size_t rich = 0;
  for (std::size_t i = 0; i < top; ++i)
    if (speed[i] / kMph > setup.cruiseSpeed + 10.0 && std::fabs(airFuel[i] - setup.car.fullLoadAirFuel) < 0.3) ++rich;
  EXPECT_GT(rich, compared / 2) << "full-throttle points at the full-load mixture";

  // The command again stops it: back on the graph screen, its configuration gone.
  SimulatedDynoAction()->trigger();
  EXPECT_FALSE(main.MakeRun().SimulatedDyno()->Running());
  EXPECT_EQ(main.ActiveScreen(), kGraphScreen);
  EXPECT_FALSE(fs::exists(DataDir() + "/data7.cfg"));
  EXPECT_FALSE(main.Action(TCommand::ShowMakerun)->isVisible());
  EXPECT_EQ(DynoStatus(), "");
}

TEST_F(SimulatedDynoFromTheStart, ARealDynoConfigurationKeepsTheSimulatorFromStarting) {
  WriteDiveConfig();  // a dyno's own file beside the program
  TMain& main = Main();
  main.show();
  ApplyStartOptions(main, ParseCommandLine({kSimulatedDynoOption}));
  EXPECT_FALSE(main.MakeRun().SimulatedDyno()->Running());
  EXPECT_TRUE(DynoStatus().startsWith("A dyno is configured (the dyno configuration " +
                                      QString::fromStdString(ProgramDir()) + "/data7.cfg)"))
      << DynoStatus().toStdString();
  // From the menu the same is explained in a box; the file is kept.
  SimulatedDynoAction()->trigger();
  EXPECT_FALSE(SimulatedDynoAction()->isChecked());
  ASSERT_EQ(PromptTexts().size(), 1u);
  EXPECT_NE(PromptTexts()[0].find("the simulated dyno is not started"), std::string::npos);
  EXPECT_TRUE(fs::is_regular_file(ProgramDir() + "/data7.cfg"));
  EXPECT_FALSE(fs::exists(DataDir() + "/data7.cfg"));
}

// In a German window the bar and the box say why the simulated dyno does not
// start in German, the dyno configuration or the port mapping named in it.
TEST_F(SimulatedDynoFromTheStart, WhyTheSimulatorDoesNotStartIsToldInTheWindowsLanguage) {
  TMain& main = Main();
  main.show();
  ChooseLanguage(main, 1031);
  const std::string file = ProgramDir() + "/data7.cfg";
  const struct {
    const char* what;
    std::function<void()> configure, undo;
    std::string said;
  } cases[] = {
      {"a dyno configuration", [&] { WriteDiveConfig(); }, [&] { fs::remove(file); },
       "Ein Prüfstand ist eingerichtet (die Prüfstandskonfiguration " + file +
           "): Der simulierte Prüfstand wird nicht gestartet."},
      {"a port mapping",
       [] {
         platform::Registry reg;
         ASSERT_TRUE(reg.OpenKey(platform::kPortsKey, true));
         reg.WriteString("COM1", "/dev/ttyS0");
       },
       [] {
         platform::Registry reg;
         ASSERT_TRUE(reg.OpenKey(platform::kPortsKey, true));
         reg.DeleteValue("COM1");
       },
       "Ein Prüfstand ist eingerichtet (die Zuordnung von com1 zu /dev/ttyS0): Der simulierte Prüfstand wird nicht "
       "gestartet."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    prompt_->Clear();
    c.configure();
    ApplyStartOptions(main, ParseCommandLine({kSimulatedDynoOption}));
    EXPECT_FALSE(main.MakeRun().SimulatedDyno()->Running());
    EXPECT_EQ(DynoStatus().toStdString(), c.said);
    SimulatedDynoAction()->trigger();
    ASSERT_EQ(PromptTexts().size(), 1u);
    EXPECT_EQ(PromptTexts()[0], c.said);
    c.undo();
  }
  LeaveInEnglishOffTheDyno();
}

// The plain start, as from the desktop menu: where no dyno is configured it
// starts the simulated dyno as the option does; where one is, the make-run
// screen is the real dyno's and nothing is said.
TEST_F(SimulatedDynoFromTheStart, APlainStartStartsTheSimulatorOnlyWhereNoDynoIsConfigured) {
  TMain& main = Main();
  main.show();
  main.MakeRun().Connection()->libraryFile = std::string(TALMIK7_BIN_DIR) + "/libKavrin32.so";
  const TStartOptions plain = ParseCommandLine({});
  EXPECT_FALSE(plain.simulatedDyno);
  ApplyStartOptions(main, plain);
  EXPECT_TRUE(main.MakeRun().SimulatedDyno()->Running());
  EXPECT_EQ(DynoStatus(), "Simulated dyno");
  EXPECT_EQ(main.ActiveScreen(), kMakeRunScreen);
  SimulatedDynoAction()->trigger();
  ASSERT_FALSE(main.MakeRun().SimulatedDyno()->Running());

  WriteDiveConfig();  // a dyno's own file beside the program
  ApplyStartOptions(main, plain);
  EXPECT_FALSE(main.MakeRun().SimulatedDyno()->Running());
  EXPECT_EQ(DynoStatus(), "");
  EXPECT_TRUE(PromptTexts().empty());
  EXPECT_TRUE(fs::is_regular_file(ProgramDir() + "/data7.cfg"));
}

// The program as the file manager starts it: the run files it was given
// open on the graph screen, drawn and listed, with the graph screen's
// commands; the simulated dyno waits one F11 away. A second start that hands
// over a file while the make-run screen is connected brings the graph screen
// back with it, but not while a run is being recorded. A plain start still
// opens on the connected make-run screen.
TEST_F(SimulatedDynoFromTheStart, RunFilesGivenAtTheStartOpenOnTheGraphScreen) {
  for (const char* lib : {"libSolmet32.so", "libResource.so"}) test::WriteFile(ProgramDir() + "/" + lib, std::string());
  std::vector<std::string> runs;
  for (const char* name : {"Sample_Pull_3rd.drf", "Sample_Pull_4th.drf", "Sample_AWD_TwoDrums.drf"}) {
    runs.push_back(dir_.Path() + "/" + name);
    fs::copy_file(ProgramDir() + "/" + sim::kSampleFolderName + "/" + name, runs.back());
  }
  const std::string handed = WriteRunFile("handed.drf"), during = WriteRunFile("during.drf");

  // The program's own loop: the options of the command line, then the checks.
  class Start : public TFirstInstanceLoop {
   public:
    Start(const TStartOptions& options, std::function<void(TMain&)> check)
        : options_(options), check_(std::move(check)) {}
    void Run(TMain& main) override {
      main.resize(1024, 700);
      main.MakeRun().Connection()->libraryFile = std::string(TALMIK7_BIN_DIR) + "/libKavrin32.so";
      ApplyStartOptions(main, options_);
      check_(main);
      // The simulator stops before the window goes.
      if (main.MakeRun().SimulatedDyno()->Running()) main.Action(TCommand::SimulatedDyno)->trigger();
    }

   private:
    TStartOptions options_;
    std::function<void(TMain&)> check_;
  };
  const auto status = [](TMain& main) { return main.StatusBar().Panels()[2].Text.trimmed(); };

  // As the desktop entry starts it: the files and nothing else.
  Start withFiles(ParseCommandLine(runs), [&](TMain& main) {
    QApplication::processEvents();
    EXPECT_EQ(main.ActiveScreen(), kGraphScreen);
    EXPECT_EQ(main.GraphView().LoadedRuns(), runs);
    EXPECT_EQ(main.GraphView().Screen().ListView1->topLevelItemCount(), 3);
    EXPECT_EQ(main.GraphView().Screen().Graph->GetData()->NumRuns(), 3);
    for (TCommand c : {TCommand::CloseAll, TCommand::PrintPreview, TCommand::ExportData, TCommand::ExportGraph,
                       TCommand::OpenFile}) {
      QAction* item = FileMenuItem(main, c);
      ASSERT_NE(item, nullptr) << CommandName(c);
      EXPECT_TRUE(item->isEnabled()) << CommandName(c);
    }
    EXPECT_TRUE(main.MakeRun().SimulatedDyno()->Running());
    EXPECT_EQ(status(main), "Simulated dyno");
    EXPECT_TRUE(main.Action(TCommand::ShowMakerun)->isVisible());
    EXPECT_TRUE(main.grab().save(ShotFile("e2e-started-with-three-runs")));

    // F11: the make-run screen connects to the simulator.
    main.Action(TCommand::ShowMakerun)->trigger();
    ASSERT_EQ(main.ActiveScreen(), kMakeRunScreen);
    ASSERT_TRUE(test::RunEventsUntil([&] { return main.MakeRun().Connection()->Connected(); },
                                     std::chrono::milliseconds(120000)))
        << ::testing::PrintToString(PromptTexts());
    // The file manager opens more: a second start hands each over.
    const auto handOver = [&](const std::string& path) {
      std::atomic<bool> done = false;
      THandOverResult sent;
      std::thread second([&] {
        sent = SendToRunningInstance({path});
        done = true;
      });
      test::RunEventsUntil([&] { return done.load(); });
      second.join();
      EXPECT_TRUE(sent.Complete()) << sent.Error();
    };
    // While a run is recorded the screen stays; the run waits on the graph.
    makerun::TRunLoopGlue& glue = *main.MakeRun().RunLoopGlue();
    ASSERT_TRUE(test::RunEventsUntil([&] { return glue.Loop().FRunState == runloop::Armed; }));
    main.Action(TCommand::SampleAction)->trigger();
    ASSERT_TRUE(test::RunEventsUntil([&] { return glue.Loop().FRunState == runloop::Sampling; }));
    handOver(during);
    EXPECT_EQ(main.ActiveScreen(), kMakeRunScreen);
    EXPECT_EQ(glue.Loop().FRunState, runloop::Sampling);
    EXPECT_EQ(main.GraphView().LoadedRunCount(), 4);
    // Escape ends the recording without saving it.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&main, &escape);
    test::RunEventsFor(std::chrono::milliseconds(300));
    QKeyEvent released(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&main, &released);
    ASSERT_TRUE(test::RunEventsUntil([&] { return glue.Loop().FRunState != runloop::Sampling; }));
    ASSERT_EQ(main.ActiveScreen(), kMakeRunScreen);
    // Connected and waiting: the next file brings the graph screen.
    handOver(handed);
    EXPECT_EQ(main.ActiveScreen(), kGraphScreen);
    EXPECT_EQ(main.GraphView().Screen().ListView1->topLevelItemCount(), 5);
    EXPECT_TRUE(FileMenuItem(main, TCommand::CloseAll)->isEnabled());
  });
  EXPECT_TRUE(RunFirstInstance(runs, withFiles));

  // A file that is no run among them: the runs open, and one message names it.
  const std::string notes = dir_.Path() + "/notes.txt";
  test::WriteFile(notes, std::string("no run"));
  const std::vector<std::string> mixed = {runs[0], notes};
  prompt_->Clear();
  Start withNotes(ParseCommandLine(mixed), [&](TMain& main) {
    EXPECT_EQ(main.ActiveScreen(), kGraphScreen);
    EXPECT_EQ(main.GraphView().LoadedRuns(), std::vector<std::string>{runs[0]});
  });
  EXPECT_TRUE(RunFirstInstance(mixed, withNotes));
  ASSERT_EQ(PromptTexts().size(), 1u) << ::testing::PrintToString(PromptTexts());
  EXPECT_NE(PromptTexts()[0].find(notes), std::string::npos) << PromptTexts()[0];

  // From the desktop menu: no files, the connected make-run screen.
  Start plain(ParseCommandLine({}), [&](TMain& main) {
    EXPECT_EQ(main.ActiveScreen(), kMakeRunScreen);
    EXPECT_TRUE(test::RunEventsUntil([&] { return main.MakeRun().Connection()->Connected(); },
                                     std::chrono::milliseconds(120000)))
        << ::testing::PrintToString(PromptTexts());
    EXPECT_EQ(status(main), "Simulated dyno");
  });
  EXPECT_TRUE(RunFirstInstance({}, plain));
}

}  // namespace
}  // namespace talmik7::shell
