#include "SimulatedDynoFixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <filesystem>

#include "EventWaits.h"
#include "config/ConfigForm.h"
#include "makerun/MakeRunCommands.h"
#include "makerun/MakeRunConnection.h"
#include "makerun/MakeRunGraph.h"
#include "makerun/RunLoopGlue.h"
#include "runloop/RunLoop.h"
#include "vcl/QKStatusBar.h"

namespace talmik7::shell {

void OnTheSimulatedDyno::SetUp() {
  MainRunsTest::SetUp();
  ASSERT_EQ(box.RegisterAsComPort(kPort), "com" + std::to_string(kPort));
  box.AddModule(1, kWeatherModule, 1);
  box.AddModule(2, kRpmModule, 1);
  box.AddModule(kDrumSlot, kDrumModule, 2);
  DiveConfigRecord cfg = test::SampleDiveConfig();
  cfg.tabs = 32;
  Configure(cfg);
  ASSERT_TRUE(test::WriteDiveConfigFile(ProgramDir() + "/data7.cfg", cfg));
  // Weather as the run configuration reads it (a cold dyno would raise an alarm).
  using Sim = sim::SimCpuBox;
  box.SetScale(Sim::kHumidity, {0.0, 100.0});
  box.SetScale(Sim::kAirTemperature, {-25.803, 97.172});
  box.SetScale(Sim::kPressure, {19.36, 13.055});
  box.SetQuantity(Sim::kHumidity, 40.0);
  box.SetQuantity(Sim::kAirTemperature, 25.0);
  box.SetQuantity(Sim::kPressure, 29.5);
  for (std::uint8_t ch = 0; ch < 16; ++ch) box.SetTickLength(ch, 1);
  box.SetDrum(0, {60.0, 10.0, 32});
  box.SetEngine(3000.0, 360);
}

TMain& OnTheSimulatedDyno::ShownOnTheDyno() {
  TMain& main = Main();
  if (!main.isVisible()) {
    main.resize(1024, 700);
    main.show();
  }
  main.MakeRun().Connection()->libraryFile = std::string(TALMIK7_BIN_DIR) + "/libKavrin32.so";
  main.MakeRun().Connection()->FComPort = kPort;
  return main;
}

std::string OnTheSimulatedDyno::MessageBarText() {
  const auto* bar = Main().findChild<TQKStatusBar*>("MessageQKStatusBar");
  return bar ? bar->Panels()[0].Text.toStdString() : std::string();
}

void OnTheSimulatedDyno::EnterMakeRunScreen() {
  ShownOnTheDyno().ChangeTabSheet(kMakeRunScreen);
  WaitForTheEntry();
}

void OnTheSimulatedDyno::WaitForTheEntry() {
  const makerun::TMakeRunConnection& connection = *Main().MakeRun().Connection();
  ASSERT_TRUE(test::RunEventsUntil([&] { return !connection.EntryWaits(); }))
      << "the library was never bound after what the last visit left on the line";
}

void OnTheSimulatedDyno::WaitConnected() {
  ASSERT_NO_FATAL_FAILURE(WaitForTheEntry());
  TMain& main = Main();
  makerun::TMakeRunConnection& connection = *main.MakeRun().Connection();
  // The connect timer polls once a second from the screen's entry: its
  // first poll is made now, as the timer would make it a second on (it
  // goes on polling as before should the box not answer).
  if (!connection.Connected() && connection.ConnectTimer->isActive()) connection.ConnectTimerTimer();
  QElapsedTimer waited;
  waited.start();
  while (!connection.Connected() && waited.elapsed() < kConnectHangMs) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    AdvanceBox(0.01);
    // The answer comes from the acquisition thread: the test sleeps
    // between looks rather than spin beside it.
    QThread::msleep(kLookMs);
  }
  ASSERT_TRUE(main.MakeRun().Connection()->Connected()) << ::testing::PrintToString(PromptTexts());
  Glue().SetRunLoopTimerEnabled(false);
  // Connected and set up: the run's set-up follows the connection's re-arm,
  // and the screen's part of the re-arms (the gauge titles, in stretches of
  // their own) follows as on screen.
  TakeBoxJobs();
  for (int i = 0; i < 100 && !Loop().ScreenSettled(); ++i)
    QCoreApplication::sendPostedEvents(&Glue(), QEvent::MetaCall);
}

void OnTheSimulatedDyno::Tick() {
  // The box's jobs come first (a re-arm after connecting or F5, the end of
  // a run): the ticks take them before an update, as on screen.
  TakeBoxJobs();
  ASSERT_TRUE(Glue().AcqThread().WaitForUpdate(kUpdateWaitMs));
  // A run being saved comes off the box in well under a tick's worth of
  // ticks on the unpaced line; the test waits for it as for an update.
  Glue().AcqThread().WaitRunEnd();
  Loop().RunLoop();
  // A tick that ended a pull started its save: the test goes on once the
  // next tick has taken it, as a tick a quarter second later would.
  TakeBoxJobs();
  // What the tick handed to the event loop (after a save: the tree, the next
  // run's name, the re-arm) runs before the next tick, as on screen.
  for (int i = 0; i < 100 && !Loop().ScreenSettled(); ++i)
    QCoreApplication::sendPostedEvents(&Glue(), QEvent::MetaCall);
  ASSERT_TRUE(Loop().ScreenSettled());
}

bool OnTheSimulatedDyno::TickUntil(const std::function<bool()>& done, double boxSeconds) {
  for (int i = 0; i < kHangTicks && !done() && !HasFatalFailure(); ++i) {
    if (boxSeconds > 0.0) box.Advance(boxSeconds);
    Tick();
  }
  return done();
}

void OnTheSimulatedDyno::StartSampling() {
  ASSERT_EQ(Loop().FRunState, runloop::Armed);
  Main().Action(TCommand::SampleAction)->trigger();
  ASSERT_TRUE(TickUntil([this] { return Loop().FRunState != runloop::Armed; })) << "the start was never acted on";
  ASSERT_EQ(Loop().FRunState, runloop::Sampling) << ::testing::PrintToString(PromptTexts());
  // The box has taken the begin before the library answers it.
  ASSERT_TRUE(box.Sampling());
}

void OnTheSimulatedDyno::StopSampling() {
  ASSERT_EQ(Loop().FRunState, runloop::Sampling);
  Main().Action(TCommand::SampleAction)->trigger();
  ASSERT_TRUE(TickUntil([this] { return Loop().FRunState != runloop::Sampling; })) << "the stop was never acted on";
}

void OnTheSimulatedDyno::CloseTheResultWindow() { CloseWhenShown<makerun::TMakeRunGraph>(); }

void OnTheSimulatedDyno::UntilResultClosed() {
  TickUntil([this] { return Loop().FRunState != runloop::ShowingResult || Glue().GraphWindowOpen(); });
  test::RunEventsUntil([this] { return Loop().FRunState != runloop::ShowingResult; },
                       std::chrono::milliseconds(kResultWaitMs));
}

void OnTheSimulatedDyno::TakeBoxJobs() {
  for (int i = 0;
       i < 10 && (Loop().FRunState == runloop::Saving || Loop().FRunState == runloop::Starting || Loop().Rearming());
       ++i) {
    // The connection's look through the run folder comes back through the
    // event loop.
    test::RunEventsUntil([this] { return !Loop().SetUpHeld(); });
    Glue().AcqThread().WaitRunEnd();
    Loop().RunLoop();
  }
}

makerun::TRunLoopGlue& OnTheSimulatedDyno::Glue() { return *Main().MakeRun().RunLoopGlue(); }
runloop::TRunLoop& OnTheSimulatedDyno::Loop() { return Glue().Loop(); }

void OnTheSimulatedDyno::ChooseRunConfig() {
  auto* menu = Main().findChild<QMenu*>("ToolsMenu");
  ASSERT_NE(menu, nullptr);
  emit menu->aboutToShow();
  ASSERT_TRUE(Main().Action(TCommand::ConfigRun)->isEnabled());
  Main().Action(TCommand::ConfigRun)->trigger();
  emit menu->aboutToHide();
}

void OnTheSimulatedDyno::PressOnTheWindow(int key) {
  TMain& main = Main();
  main.activateWindow();
  QApplication::setActiveWindow(&main);
  main.setFocus();
  QApplication::processEvents();
  QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(&main, &down);
  QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(&main, &up);
}

void OnTheSimulatedDyno::Shot(QWidget* w, const std::string& name) {
  const std::string dirPath = std::string(TALMIK7_TEST_BIN_DIR) + "/shots";
  std::filesystem::create_directories(dirPath);
  EXPECT_TRUE(w->grab().toImage().save(QString::fromStdString(dirPath + "/" + name + ".png")));
}

void OnExpansionSystemsRow(TMain& main, const QString& name,
                           const std::function<void(TConfigForm&, QCheckBox*, QPushButton*)>& act) {
  emit main.findChild<QMenu*>("ToolsMenu")->aboutToShow();
  QAction* config = main.Action(TCommand::ConfigRun);
  ASSERT_TRUE(main.findChild<QMenu*>("ToolsMenu")->actions().contains(config));
  ASSERT_TRUE(config->isEnabled());
  bool shown = false;
  WhenModalShows([&](QWidget* w) {
    auto* form = qobject_cast<TConfigForm*>(w);
    ASSERT_NE(form, nullptr);
    shown = true;
    form->PCConfig->setCurrentWidget(form->AcqSysTabSheet);
    QApplication::processEvents();
    for (std::size_t i = 0; i < form->SystemCheckBoxes.size(); ++i)
      if (form->SystemCheckBoxes[i] != nullptr && form->SystemCheckBoxes[i]->text() == name) {
        act(*form, form->SystemCheckBoxes[i], form->SystemButtons[i]);
        return;
      }
    ADD_FAILURE() << "no row for " << name.toStdString();
    form->CancelBtn->click();
  });
  config->trigger();
  emit main.findChild<QMenu*>("ToolsMenu")->aboutToHide();
  EXPECT_TRUE(shown);
}

}  // namespace talmik7::shell
