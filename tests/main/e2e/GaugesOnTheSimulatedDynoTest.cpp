// The make-run gauges on the simulated dyno: on fresh settings the program's
// default template fills the panel, its readouts follow the box through the
// real acquisition library, and the operator makes the speed dial the
// set-point gauge with a click, moves the selection with the arrow keys and
// steps the set point, which reaches the channel the library reads.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSpinBox>

#include <filesystem>

#include "DiveConfigWriter.h"
#include "Hwchannel.h"
#include "MainTestSupport.h"
#include "Makeruninfo.h"
#include "SimCpuBox.h"
#include "gauges/Gauge.h"
#include "gauges/QKLiquidIndicator.h"
#include "makerun/GaugeCommands.h"
#include "makerun/MakeRunConnection.h"
#include "makerun/MakeRunPanel.h"
#include "makerun/MakeRunStatusPanel.h"
#include "makerun/RunLoop.h"
#include "makerun/RunLoopGlue.h"

namespace talmik7::shell {
namespace {

constexpr std::uint8_t kDrumModule = 1, kWeatherModule = 2, kRpmModule = 3;
// An update on the simulated line takes tens of milliseconds; a loaded machine
// may stretch it, but never to this.
constexpr int kUpdateWaitMs = 5000;
constexpr double kMphPerFps = 0.68181818;

class GaugesOnTheSimulatedDyno : public MainRunsTest {
 protected:
  void SetUp() override {
    MainRunsTest::SetUp();
    ASSERT_EQ(box.RegisterAsComPort(3), "com3");
    box.AddModule(1, kWeatherModule, 1);
    box.AddModule(2, kRpmModule, 1);
    box.AddModule(3, kDrumModule, 2);
    DiveConfigRecord cfg = test::SampleDiveConfig();
    cfg.tabs = 32;
    cfg.drumDoubles = {0.002, 0.1, 2.0};
    cfg.drumFactors = {357.0f, 550.0f * 2000.0f, 0.0f, 0.0f};
    ASSERT_TRUE(test::WriteDiveConfigFile(ProgramDir() + "/data7.cfg", cfg));
    using Sim = sim::SimCpuBox;
    box.SetScale(Sim::kHumidity, {0.0, 100.0});
    box.SetScale(Sim::kAirTemperature, {-25.803, 97.172});
    box.SetScale(Sim::kPressure, {19.36, 13.055});
    box.SetQuantity(Sim::kHumidity, 40.0);
    box.SetQuantity(Sim::kAirTemperature, 25.0);
    box.SetQuantity(Sim::kPressure, 29.5);
    for (std::uint8_t ch = 0; ch < 16; ++ch) box.SetTickLength(ch, 1);
    box.SetDrum(0, {30.0, 10.0, 32});
    box.SetEngine(3000.0, 360);
    // The program's own default template, beside the program as it ships.
    std::filesystem::create_directories(ProgramDir() + "/Templates");
    std::filesystem::copy_file(std::string(TALMIK7_BIN_DIR) + "/Templates/Default.tem",
                               ProgramDir() + "/Templates/Default.tem");
  }
  void Shot(QWidget* w, const std::string& name) {
    const std::string dirPath = std::string(TALMIK7_TEST_BIN_DIR) + "/shots";
    std::filesystem::create_directories(dirPath);
    EXPECT_TRUE(w->grab().toImage().save(QString::fromStdString(dirPath + "/gauges-e2e-" + name + ".png")));
  }
  void Tick() {
    ASSERT_TRUE(Main().RunLoopGlue->AcqThread().WaitForUpdate(kUpdateWaitMs));
    Main().RunLoopGlue->Loop().RunLoop();
  }
  void Run(double seconds, double fps) {
    for (double t = 0; t < seconds; t += 0.25) {
      for (int i = 0; i < 25; ++i) {
        box.SetDrumSpeed(0, fps);
        box.SetEngine(fps * 100.0, 360);
        box.Advance(0.01);
      }
      Tick();
    }
  }
  void Click(QWidget* w, QPoint at) {
    const QPointF p(at);
    const QPointF g(w->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, p, p, g, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, p, p, g, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
  }
  void Key(int key) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&Main(), &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(&Main(), &up);
  }

  sim::SimCpuBox box;
};

TEST_F(GaugesOnTheSimulatedDyno, TheDefaultPanelFollowsTheDynoAndCarriesTheSetPoint) {
  TMain& main = Main();
  main.resize(1100, 760);
  main.show();
  QApplication::setActiveWindow(&main);
  main.Connection->libraryFile = std::string(TALMIK7_BIN_DIR) + "/libKavrin32.so";
  main.Connection->FComPort = 3;
  main.ChangeTabSheet(kMakeRunScreen);
  makerun::TMakeRunPanel* panel = main.GaugeCommands->Panel();
  ASSERT_EQ(panel->GaugeCount(), 14) << "the default template is loaded at first start";

  QElapsedTimer waited;
  waited.start();
  while (!main.Connection->Connected() && waited.elapsed() < 30000) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    box.Advance(0.01);
  }
  ASSERT_TRUE(main.Connection->Connected()) << ::testing::PrintToString(PromptTexts());
  makerun::TRunLoopGlue& glue = *main.RunLoopGlue;
  glue.SetRunLoopTimerEnabled(false);

  // The readouts follow the dyno: the humidity readout (the third of the weather row) shows
  // the box's humidity, and follows it when it changes.
  auto* speed = qobject_cast<RGauge*>(panel->Control(0));
  auto* rpm = qobject_cast<RGauge*>(panel->Control(1));
  ASSERT_NE(speed, nullptr);
  ASSERT_NE(rpm, nullptr);
  ASSERT_EQ(panel->Gauge(0).ChannelId, 2u);
  EXPECT_EQ(speed->TitleUpper(), "Speed") << "titles come from the channels";
  int humidity = -1;
  for (int i = 0; i < panel->GaugeCount(); ++i)
    if (panel->Gauge(i).Kind == makerun::gkDigital && panel->Gauge(i).ChannelId == 7u) humidity = i;
  ASSERT_GE(humidity, 0);
  auto* readout = qobject_cast<TQKLiquidIndicator*>(panel->Control(humidity));
  Run(2.5, 60.0);
  EXPECT_NEAR(readout->DisplayValue(), 40.0, 1.0);
  Shot(&main, "1-connected");
  box.SetQuantity(sim::SimCpuBox::kHumidity, 70.0);
  Run(6.0, 60.0);
  EXPECT_NEAR(readout->DisplayValue(), 70.0, 1.0);
  Shot(&main, "2-humidity-up");

  // A click on the speed dial makes it the set-point gauge at the clicked value.
  TMakeRun& run = glue.Run();
  Click(speed, QPoint(speed->width() / 2, speed->height() / 5));
  ASSERT_EQ(panel->SetPointGauge(), speed);
  EXPECT_EQ(run.setPointChannelId, 2);
  const std::int32_t n = run.FindChannel(2);
  ASSERT_GE(n, 0);
  THWChannel& channel = *run.channelIndex[static_cast<std::size_t>(n)];
  EXPECT_NEAR(channel.setPoint, speed->LastClickTic() / kMphPerFps, 1e-6);
  EXPECT_TRUE(main.MakeRunStatusPanel->SetPointUpDown->isEnabled());

  // The set-point arrows step it by the gauge's step, in display units.
  const double before = speed->LastClickTic();
  main.MakeRunStatusPanel->SetPointUpDown->stepUp();
  EXPECT_DOUBLE_EQ(speed->LastClickTic(), std::min(before + 1.0, speed->MaximumValue()));
  EXPECT_NEAR(channel.setPoint, speed->LastClickTic() / kMphPerFps, 1e-6);
  // Page Down through the run loop's keys.
  main.setFocus();
  Key(Qt::Key_PageDown);
  Run(0.25, 90.0);
  EXPECT_DOUBLE_EQ(speed->LastClickTic(), before);
  EXPECT_NEAR(channel.setPoint, before / kMphPerFps, 1e-6);
  // The right arrow moves the set point to the next eligible gauge: the RPM dial.
  Key(Qt::Key_Right);
  Run(0.25, 90.0);
  EXPECT_EQ(panel->SetPointGauge(), rpm);
  EXPECT_EQ(run.setPointChannelId, 3);
  Run(0.5, 90.0);
  Shot(&main, "3-set-point");
  main.ChangeTabSheet(kGraphScreen);
}

}  // namespace
}  // namespace talmik7::shell
