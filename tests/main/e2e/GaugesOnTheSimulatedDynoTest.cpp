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

#include "Hwchannel.h"
#include "Makeruninfo.h"
#include "SimulatedDynoFixture.h"
#include "gaugepanel/GaugeCommands.h"
#include "gaugepanel/MakeRunPanel.h"
#include "gauges/Gauge.h"
#include "gauges/QKLiquidIndicator.h"
#include "makerun/MakeRunCommands.h"
#include "makerun/MakeRunConnection.h"
#include "makerun/MakeRunStatusPanel.h"
#include "makerun/RunLoopGlue.h"
#include "runloop/RunLoop.h"

namespace talmik7::shell {
namespace {

constexpr double kMphPerFps = 0.68181818;

class GaugesOnTheSimulatedDyno : public OnTheSimulatedDyno {
 protected:
  void Configure(DiveConfigRecord& cfg) override {
    cfg.drumDoubles = {0.002, 0.1, 2.0};
    cfg.drumFactors = {357.0f, 550.0f * 2000.0f, 0.0f, 0.0f};
  }
  void SetUp() override {
    OnTheSimulatedDyno::SetUp();
    box.SetDrum(0, {30.0, 10.0, 32});
    // The program's own default template, beside the program as it ships.
    std::filesystem::create_directories(ProgramDir() + "/Templates");
    std::filesystem::copy_file(std::string(TALMIK7_BIN_DIR) + "/Templates/Default.tem",
                               ProgramDir() + "/Templates/Default.tem");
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
};

TEST_F(GaugesOnTheSimulatedDyno, TheDefaultPanelFollowsTheDynoAndCarriesTheSetPoint) {
  TMain& main = Main();
  main.resize(1100, 760);
  main.show();
  QApplication::setActiveWindow(&main);
  EnterMakeRunScreen();
  makerun::TMakeRunPanel* panel = main.MakeRun().GaugeCommands()->Panel();
  ASSERT_EQ(panel->GaugeCount(), 15) << "the default template is loaded at first start";
  WaitConnected();
  makerun::TRunLoopGlue& glue = Glue();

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
  Shot(&main, "gauges-e2e-1-connected");
  box.SetQuantity(sim::SimCpuBox::kHumidity, 70.0);
  Run(6.0, 60.0);
  EXPECT_NEAR(readout->DisplayValue(), 70.0, 1.0);
  Shot(&main, "gauges-e2e-2-humidity-up");

  // A click on the speed dial makes it the set-point gauge at the clicked value.
  TMakeRun& run = glue.Run();
  Click(speed, QPoint(speed->width() / 2, speed->height() / 5));
  ASSERT_EQ(panel->SetPointGauge(), speed);
  EXPECT_EQ(run.setPointChannelId, 2);
  const std::int32_t n = run.FindChannel(2);
  ASSERT_GE(n, 0);
  THWChannel& channel = *run.channelIndex[static_cast<std::size_t>(n)];
  EXPECT_NEAR(channel.setPoint, speed->LastClickTic() / kMphPerFps, 1e-6);
  EXPECT_TRUE(main.MakeRun().StatusPanel()->SetPointUpDown->isEnabled());

  // The set-point arrows step it by the gauge's step, in display units.
  const double before = speed->LastClickTic();
  main.MakeRun().StatusPanel()->SetPointUpDown->stepUp();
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
  Shot(&main, "gauges-e2e-3-set-point");
  main.ChangeTabSheet(kGraphScreen);
}

}  // namespace
}  // namespace talmik7::shell
