// The make-run gauges on the simulated dyno: on fresh settings the program's
// default template fills the panel, its readouts follow the box through the
// real acquisition library, and the operator makes the speed dial the
// set-point gauge with a click, moves the selection with the arrow keys and
// steps the set point, which reaches the channel the library reads. A click
// at a mark of a dial or bar sets the set point there, the first click as
// every other, and the brake of the simulated dyno holds the car there.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSpinBox>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>

#include "Hwchannel.h"
#include "Makeruninfo.h"
#include "Resource.h"
#include "SimDyno.h"
#include "SimulatedDynoFixture.h"
#include "gaugeedit/GaugeInfo.h"
#include "gaugepanel/GaugeCommands.h"
#include "gaugepanel/MakeRunPanel.h"
#include "gauges/Gauge.h"
#include "gauges/QKBar.h"
#include "gauges/QKLiquidIndicator.h"
#include "gauges/QKTrend.h"
#include "graph/model/GphData.h"
#include "graph/screen/GraphScreen.h"
#include "graph/view/RVGraph.h"
#include "makerun/MakeRunCommands.h"
#include "makerun/MakeRunConnection.h"
#include "makerun/MakeRunStatusPanel.h"
#include "makerun/RunLoopGlue.h"
#include "runloop/RunLoop.h"

namespace talmik7::shell {
namespace {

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
  for (int tick = 0; tick < kHangTicks && !speedRead() && !HasFatalFailure(); ++tick) {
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

// ---------------------------------------------------------------------------
// A click at a mark: the set point, the marker and the brake.

// One gauge of the default panel clicked twice at marks of its scale: its
// channel, the unit the operator shows it in (the unit's key name; empty:
// the program's default), the two marks in that unit, and how near the
// mark the brake holds what it measures on the simulated dyno.
struct MarkClicks {
  const char* name;
  ChannelId channel;
  const char* unit;
  double first, second;
  double band;
};

void PrintTo(const MarkClicks& c, std::ostream* os) { *os << c.name; }

class ClickAtAMark : public OnTheSimulatedDyno, public ::testing::WithParamInterface<MarkClicks> {
 protected:
  void SetUp() override {
    OnTheSimulatedDyno::SetUp();
    // The program talks to the simulated dyno's box; its physics runs in
    // step with the test.
    ASSERT_EQ(dyno.Box().RegisterAsComPort(kPort), "com" + std::to_string(kPort));
    ASSERT_EQ(dyno.WriteConfigFiles(ProgramDir()), 0);
    std::filesystem::create_directories(ProgramDir() + "/Templates");
    std::filesystem::copy_file(std::string(TALMIK7_BIN_DIR) + "/Templates/Default.tem",
                               ProgramDir() + "/Templates/Default.tem");
  }
  void AdvanceBox(double seconds) override { dyno.Step(seconds); }
  // A quarter second of the dyno, then a tick of the loop.
  void Drive() {
    dyno.Step(0.25);
    Tick();
  }
  // Drives until `measure` has stayed within `band` of `target` for a second
  // and a half, for at most `limit` seconds of the dyno.
  bool Holds(const std::function<double()>& measure, double target, double band, double limit) {
    double held = 0.0;
    for (double t = 0; t < limit && held < 1.5 && !HasFatalFailure(); t += 0.25) {
      Drive();
      held = std::fabs(measure() - target) < band ? held + 0.25 : 0.0;
    }
    return held >= 1.5;
  }
  // A left click through the window system at a point of `w`: the window
  // gives it to whatever is shown there.
  void Click(QWidget* w, QPoint at) {
    QWindow* window = Main().windowHandle();
    QTest::mouseClick(window, Qt::LeftButton, {}, window->mapFromGlobal(w->mapToGlobal(at)));
  }
  // The pixel of value `v` on a gauge's scale: a dial's major tick, the
  // middle of a bar at the value.
  static QPoint MarkOf(QWidget* gauge, double v) {
    if (auto* g = qobject_cast<RGauge*>(gauge))
      return g->PointAt((g->RadiusBegin() + g->RadiusArc()) / 2.0, g->Value2Angle(v));
    auto* b = qobject_cast<TQKBar*>(gauge);
    return {b->ValuePixel(v), b->height() / 2};
  }
  // Whether a dial's picture shows the set-point marker at value `v`: the
  // marker is a white sector between the scale's arc and the select ring.
  // The tick at the value is a line one pixel wide on the value's ray, so
  // the sector is looked for two pixels to either side of it.
  static bool MarkerShownAt(const QImage& picture, const RGauge& g, double v) {
    const double ring = g.GetResizeArea() * g.SizeSelectRing() / 2.1;
    const double r = g.RadiusArc() + 0.8 * (ring - g.RadiusArc());
    const double t = g.Value2Angle(v) * std::numbers::pi / 180.0;
    // The ray runs from the centre along (-sin t, cos t); across it is (cos t, sin t).
    for (int side : {-2, 2}) {
      const QPoint p(static_cast<int>(std::lround(g.Center().x() - r * std::sin(t) + side * std::cos(t))),
                     static_cast<int>(std::lround(g.Center().y() + r * std::cos(t) + side * std::sin(t))));
      const QColor c = picture.pixelColor(p);
      if (c.red() < 200 || c.green() < 200 || c.blue() < 200) return false;
    }
    return true;
  }

  sim::SimDyno dyno;
};

TEST_P(ClickAtAMark, SetsTheSetPointThereTheFirstTimeAsEveryTimeAndTheBrakeHoldsIt) {
  const MarkClicks& c = GetParam();
  if (*c.unit) {
    // The operator's unit selection, as the program keeps it.
    TUnitList chosen, known;
    LoadDefaultUnits(chosen);
    LoadKnownUnits(known);
    const auto it = std::find_if(known.begin(), known.end(), [&](const auto& u) { return u->name == c.unit; });
    ASSERT_NE(it, known.end()) << c.unit;
    const std::int32_t type = (*it)->type;
    chosen[static_cast<std::size_t>(type)] = std::move(*it);
    ASSERT_TRUE(SaveUnitsToReg(nullptr, chosen));
  }
  TMain& main = ShownOnTheDyno();
  main.resize(1100, 760);
  QApplication::setActiveWindow(&main);
  const TUnitList& units = main.GraphView().GraphData().Units;
  EnterMakeRunScreen();
  gaugepanel::TMakeRunPanel* panel = main.MakeRun().GaugeCommands()->Panel();
  WaitConnected();
  TMakeRun& run = Glue().Run();
  const std::int32_t n = run.FindChannel(c.channel);
  ASSERT_GE(n, 0);
  const THWChannel& channel = *run.channelIndex[static_cast<std::size_t>(n)];
  // The car cruises; the gauges show it once the box is read.
  const THWChannel& speed = *run.channelIndex[static_cast<std::size_t>(run.FindChannel(ChannelType::Speed))];
  for (int i = 0; i < 40 && std::isnan(speed.value) && !HasFatalFailure(); ++i) Drive();
  ASSERT_FALSE(std::isnan(speed.value));
  ASSERT_EQ(panel->SetPointGauge(), nullptr) << "no set-point gauge chosen yet";
  int record = -1;
  for (int i = 0; i < panel->GaugeCount() && record < 0; ++i)
    if (panel->Gauge(i).ChannelId == c.channel && gaugeedit::IsSetPointKind(panel->Gauge(i).Kind)) record = i;
  ASSERT_GE(record, 0);
  QWidget* gauge = panel->Control(record);
  const TUnit& unit = *units[static_cast<std::size_t>(channel.unitType)];
  // Engine speed is shown in thousands.
  const double shownPerInternal = unit.scale * (channel.unitType == UnitType::EngineSpeed ? 0.001 : 1.0);
  const sim::SimDynoSetup& setup = dyno.Setup();
  // What the brake holds, in the gauge's unit: the drum's speed, the
  // engine's, or the brake's share of its force.
  const std::function<double()> held = [&]() -> double {
    const sim::SimDyno::State now = dyno.Now();
    if (c.channel == ChannelType::Braking)
      return 100.0 * setup.BrakeForce(setup.cruiseSpeed, now.brake) / setup.brakeForce;
    return (c.channel == ChannelType::RPM ? now.rpm : now.speed) * shownPerInternal;
  };

  bool loadControl = false;
  for (const double mark : {c.first, c.second}) {
    SCOPED_TRACE(::testing::Message() << c.name << " clicked at " << mark);
    Click(gauge, MarkOf(gauge, mark));
    ASSERT_EQ(panel->SetPointGauge(), gauge);
    EXPECT_EQ(run.setPointChannelId, c.channel);
    EXPECT_NEAR(panel->SetPointOf(record), mark, 1e-9);
    EXPECT_NEAR(panel->MarkerOf(record), mark, 1e-9);
    EXPECT_NEAR(channel.setPoint * shownPerInternal, mark, 1e-6) << "the channel's set point";
    EXPECT_EQ(main.MakeRun().StatusPanel()->SetPointEdit->text().toDouble(), mark);
    QApplication::processEvents();
    const QImage shot = panel->grab().toImage();
    Shot(panel, std::string("set-point-click-") + c.name + "-" + std::to_string(static_cast<int>(mark)));
    if (auto* g = qobject_cast<RGauge*>(gauge)) {
      EXPECT_TRUE(MarkerShownAt(shot.copy(QRect(g->mapTo(panel, QPoint(0, 0)), g->size())), *g, mark));
    }

    if (!loadControl) {
      // L: load control on; the driver pulls at full throttle against the brake.
      main.setFocus();
      QTest::keyClick(main.windowHandle(), Qt::Key_L);
      for (int i = 0; i < kHangTicks && !(run.flags & TMakeRun::kFlagLoadControlOn) && !HasFatalFailure(); ++i) Drive();
      ASSERT_TRUE(run.flags & TMakeRun::kFlagLoadControlOn) << "L turns load control on";
      dyno.SetDriverPulls(true);
      loadControl = true;
    }
    EXPECT_TRUE(Holds(held, mark, c.band, 30.0))
        << "held at " << held() << " (" << dyno.Now().speed << " ft/s, " << dyno.Now().rpm << " RPM, throttle "
        << dyno.Now().throttle << ", brake " << dyno.Now().brake << ")";
  }
  main.ChangeTabSheet(kGraphScreen);
}

// The speed dial at "60" and "100" mph and at "100" and "60" km/h, the
// engine-speed dial at "4" and "5" thousand RPM, the "% Braking" bar at 50
// and 30 %.
INSTANTIATE_TEST_SUITE_P(DialsAndBars, ClickAtAMark,
                         ::testing::Values(MarkClicks{"SpeedMph", ChannelType::Speed, "", 60, 100, 3.0},
                                           MarkClicks{"SpeedKmh", ChannelType::Speed, "Speed in km/hr", 100, 60, 5.0},
                                           MarkClicks{"EngineSpeed", ChannelType::RPM, "", 4, 5, 0.15},
                                           MarkClicks{"Braking", ChannelType::Braking, "", 50, 30, 3.0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace talmik7::shell
