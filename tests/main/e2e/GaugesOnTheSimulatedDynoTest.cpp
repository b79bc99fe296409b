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
#include <cmath>
#include <filesystem>

#include "Hwchannel.h"
#include "Makeruninfo.h"
#include "SimulatedDynoFixture.h"
#include "gaugepanel/GaugeCommands.h"
#include "gaugepanel/MakeRunPanel.h"
#include "gauges/Gauge.h"
#include "gauges/QKBar.h"
#include "gauges/QKLiquidIndicator.h"
#include "gauges/QKTrend.h"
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

// What a gauge of the panel shows: a number (a needle, a bar, digits) or
// none (an empty dial, an empty bar, dashes); labels show none.
bool ShowsNumber(QWidget* c) {
  if (auto* g = qobject_cast<RGauge*>(c)) return !std::isnan(g->DisplayValue());
  if (auto* b = qobject_cast<TQKBar*>(c)) return !std::isnan(b->DisplayValue());
  if (auto* d = qobject_cast<TQKLiquidIndicator*>(c))
    return d->Indicatorstring().find_first_of("0123456789") != std::string::npos;
  if (auto* t = qobject_cast<TQKTrend*>(c)) {
    for (int j = 0; j < t->NumLines(); ++j)
      if (!std::isnan(t->GetCurValue(j))) return true;
  }
  return false;
}

// The default panel on connecting: until the first live update has read the
// box, no gauge shows a number (the air temperature is not 32 °F, the speed
// not 0); with it, every gauge whose channel the dyno has shows one.
TEST_F(GaugesOnTheSimulatedDyno, NoGaugeShowsANumberBeforeTheFirstReading) {
  TMain& main = Main();
  main.resize(1100, 760);
  main.show();
  EnterMakeRunScreen();
  gaugepanel::TMakeRunPanel* panel = main.MakeRun().GaugeCommands()->Panel();
  ASSERT_EQ(panel->GaugeCount(), 15);
  for (int i = 0; i < panel->GaugeCount(); ++i)
    EXPECT_FALSE(ShowsNumber(panel->Control(i))) << "gauge " << i << " before connecting";
  WaitConnected();
  QApplication::processEvents();
  for (int i = 0; i < panel->GaugeCount(); ++i)
    EXPECT_FALSE(ShowsNumber(panel->Control(i))) << "gauge " << i << " on connecting";
  Shot(&main, "gauges-e2e-0-no-reading");

  // The first updates after connecting let the box settle and read
  // nothing: the gauges stay without a number until the first reading.
  const TMakeRun& run = Glue().Run();
  auto speedRead = [&] {
    const std::int32_t n = run.FindChannel(ChannelId(2));
    return n >= 0 && !std::isnan(run.channelIndex[static_cast<std::size_t>(n)]->value);
  };
  for (int tick = 0; tick < 20 && !speedRead(); ++tick) {
    for (int i = 0; i < panel->GaugeCount(); ++i)
      EXPECT_FALSE(ShowsNumber(panel->Control(i))) << "gauge " << i << " before the first reading";
    Tick();
  }
  ASSERT_TRUE(speedRead());
  int fed = 0;
  for (int i = 0; i < panel->GaugeCount(); ++i) {
    const gaugeedit::GAUGE_INFO& rec = panel->Gauge(i);
    if (rec.Kind == gaugeedit::gkLabel) continue;
    const ChannelId id = rec.Kind == gaugeedit::gkTrend ? rec.LineIds[0] : rec.ChannelId;
    if (run.FindChannel(id) < 0) continue;  // not on this dyno: nothing to read
    EXPECT_TRUE(ShowsNumber(panel->Control(i)))
        << "gauge " << i << " (channel " << id.Value() << ") after the first update";
    ++fed;
  }
  EXPECT_GE(fed, 9) << "dials, readouts, the braking bar and the trend";
  Shot(&main, "gauges-e2e-0-first-reading");
  main.ChangeTabSheet(kGraphScreen);
}

TEST_F(GaugesOnTheSimulatedDyno, TheDefaultPanelFollowsTheDynoAndCarriesTheSetPoint) {
  TMain& main = Main();
  main.resize(1100, 760);
  main.show();
  QApplication::setActiveWindow(&main);
  EnterMakeRunScreen();
  gaugepanel::TMakeRunPanel* panel = main.MakeRun().GaugeCommands()->Panel();
  ASSERT_EQ(panel->GaugeCount(), 15) << "the default template is loaded at first start";
  WaitConnected();
  makerun::TRunLoopGlue& glue = Glue();

  // The readouts follow the dyno: the humidity readout (the third of the weather row) shows
  // the box's humidity, and follows it when it changes.
  auto* speed = qobject_cast<RGauge*>(panel->Control(0));
  auto* rpm = qobject_cast<RGauge*>(panel->Control(1));
  ASSERT_NE(speed, nullptr);
  ASSERT_NE(rpm, nullptr);
  ASSERT_EQ(panel->Gauge(0).ChannelId, ChannelType::Speed);
  EXPECT_EQ(speed->TitleUpper(), "Speed") << "titles come from the channels";
  int humidity = -1;
  for (int i = 0; i < panel->GaugeCount(); ++i)
    if (panel->Gauge(i).Kind == gaugeedit::gkDigital && panel->Gauge(i).ChannelId == ChannelType::Humidity)
      humidity = i;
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
  EXPECT_EQ(run.setPointChannelId, ChannelId(2));
  const std::int32_t n = run.FindChannel(ChannelId(2));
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
  EXPECT_EQ(run.setPointChannelId, ChannelId(3));
  Run(0.5, 90.0);
  Shot(&main, "gauges-e2e-3-set-point");
  main.ChangeTabSheet(kGraphScreen);
}

}  // namespace
}  // namespace talmik7::shell
