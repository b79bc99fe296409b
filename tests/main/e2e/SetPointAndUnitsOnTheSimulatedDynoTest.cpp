// The set point on the make-run screen of the simulated dyno, through the
// real window: a change of the display units (F4 > Default Units, or Restore
// Default Settings) takes effect on the screen at once, titles and scales in
// the new units, the set point the same speed, which load control then
// holds, and the trend's lines continuous; a right click on a dial or bar
// outside Edit Mode sets the set point under the pointer.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QWindow>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>

#include "Hwchannel.h"
#include "Makeruninfo.h"
#include "SimDyno.h"
#include "SimulatedDynoFixture.h"
#include "UserPrompt.h"
#include "gaugeedit/GaugeInfo.h"
#include "gaugepanel/GaugeCommands.h"
#include "gaugepanel/MakeRunPanel.h"
#include "gauges/Gauge.h"
#include "gauges/QKBar.h"
#include "gauges/QKTrend.h"
#include "graph/model/GphData.h"
#include "graph/screen/GraphScreen.h"
#include "makerun/MakeRunCommands.h"
#include "makerun/MakeRunStatusPanel.h"
#include "makerun/RunLoopGlue.h"
#include "runloop/RunLoop.h"
#include "shell/EnvOptions.h"

namespace talmik7::shell {
namespace {

constexpr double kKmhPerMph = 1.609344;

class SetPointOnTheSimulatedDyno : public OnTheSimulatedDyno {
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
  void Drive() {
    dyno.Step(0.25);
    Tick();
  }
  // Drives until the drum's speed in mph has stayed within `band` of
  // `mph` for a second and a half, for at most `limit` seconds.
  bool HoldsMph(double mph, double band, double limit) {
    double held = 0.0;
    for (double t = 0; t < limit && held < 1.5 && !HasFatalFailure(); t += 0.25) {
      Drive();
      held = std::fabs(dyno.Now().speed * kMphPerFps - mph) < band ? held + 0.25 : 0.0;
    }
    return held >= 1.5;
  }
  // The make-run screen connected, the car cruising and read.
  gaugepanel::TMakeRunPanel& Cruising() {
    TMain& main = ShownOnTheDyno();
    main.resize(1100, 760);
    QApplication::setActiveWindow(&main);
    EnterMakeRunScreen();
    WaitConnected();
    const TMakeRun& run = Glue().Run();
    const THWChannel& speed = Channel(ChannelType::Speed);
    for (int i = 0; i < 40 && std::isnan(speed.value) && !HasFatalFailure(); ++i) Drive();
    EXPECT_FALSE(std::isnan(speed.value));
    EXPECT_GE(run.FindChannel(ChannelType::Speed), 0);
    return *main.MakeRun().GaugeCommands()->Panel();
  }
  THWChannel& Channel(ChannelId id) {
    TMakeRun& run = Glue().Run();
    const std::int32_t n = run.FindChannel(id);
    EXPECT_GE(n, 0);
    return *run.channelIndex[static_cast<std::size_t>(std::max(n, 0))];
  }
  static int Record(gaugepanel::TMakeRunPanel& panel, ChannelId id) {
    for (int i = 0; i < panel.GaugeCount(); ++i)
      if (panel.Gauge(i).ChannelId == id && gaugeedit::IsSetPointKind(panel.Gauge(i).Kind)) return i;
    return -1;
  }
  // A click through the window system at a point of `w`.
  void Click(QWidget* w, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    QWindow* window = Main().windowHandle();
    QTest::mouseClick(window, button, {}, window->mapFromGlobal(w->mapToGlobal(at)));
  }
  static QPoint MarkOf(QWidget* gauge, double v) {
    auto* g = qobject_cast<RGauge*>(gauge);
    return g->PointAt((g->RadiusBegin() + g->RadiusArc()) / 2.0, g->Value2Angle(v));
  }
  // The unit a gauge's title names: a dial's lower title, a bar's second, a label's text.
  static std::string TitleOf(QWidget* c) {
    if (auto* g = qobject_cast<RGauge*>(c)) return g->TitleLower();
    if (auto* b = qobject_cast<TQKBar*>(c)) return b->Title2();
    if (auto* l = qobject_cast<QLabel*>(c)) return l->text().toStdString();
    return {};
  }
  // The gauges whose title names another unit than their channel's in
  // `units`, as "title, not (unit)".
  std::vector<std::string> TitlesNotIn(gaugepanel::TMakeRunPanel& panel, const TUnitList& units) {
    std::vector<std::string> wrong;
    const TMakeRun& run = Glue().Run();
    for (int i = 0; i < panel.GaugeCount(); ++i) {
      const std::int32_t n = run.FindChannel(panel.Gauge(i).ChannelId);
      const std::string title = TitleOf(panel.Control(i));
      if (n < 0 || title.find('(') == std::string::npos) continue;
      const std::uint32_t type = run.channelIndex[static_cast<std::size_t>(n)]->unitType;
      if (type == 0 || type >= units.size() || !units[type] || units[type]->shortName.empty()) continue;
      const std::string unit = "(" + units[type]->shortName + ")";
      if (title.find(unit) == std::string::npos) wrong.push_back(title + ", not " + unit);
    }
    return wrong;
  }

  // F4 > Default Units > a preset > OK, as the operator does.
  void ChooseUnits(QRadioButton* TEnvOptionsForm::*preset) {
    TMain& main = Main();
    bool shown = false;
    WhenModalMatches([](QWidget* w) { return dynamic_cast<TEnvOptionsForm*>(w) != nullptr; },
                     [&](QWidget* w) {
                       auto* form = dynamic_cast<TEnvOptionsForm*>(w);
                       shown = true;
                       form->PageControl1->setCurrentWidget(form->UnitsTab);
                       (form->*preset)->click();
                       EXPECT_TRUE((form->*preset)->isChecked());
                       form->ButtonOK->click();
                     });
    QApplication::setActiveWindow(&main);
    main.setFocus();
    QTest::keyClick(main.windowHandle(), Qt::Key_F4);
    ASSERT_TRUE(shown);
  }
  // Tools > Restore Default Settings, answered Yes.
  void RestoreDefaultSettings() {
    TMain& main = Main();
    prompt_->Answer(platform::IDYES);
    auto* tools = main.findChild<QMenu*>("ToolsMenu");
    ASSERT_NE(tools, nullptr);
    emit tools->aboutToShow();
    QAction* item = main.Action(TCommand::RestoreAllDefaults);
    ASSERT_TRUE(tools->actions().contains(item));
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    emit tools->aboutToHide();
  }

  sim::SimDyno dyno;
};

// F4 > Default Units > Metric > OK with the set point at 40 mph: at once
// every title names its metric unit, the speed dial's scale is in km/h
// (the dyno's top speed, as before in mph) and the set point is 40 mph in
// km/h; L then holds the car at 40 mph.
TEST_F(SetPointOnTheSimulatedDyno, AUnitChangeTakesEffectAtOnceAndTheSetPointKeepsItsSpeed) {
  gaugepanel::TMakeRunPanel& panel = Cruising();
  ASSERT_FALSE(HasFatalFailure());
  TMain& main = Main();
  const int speed = Record(panel, ChannelType::Speed);
  ASSERT_GE(speed, 0);
  QWidget* dial = panel.Control(speed);
  Click(dial, MarkOf(dial, 40.0));
  ASSERT_EQ(panel.SetPointGauge(), dial);
  ASSERT_NEAR(panel.SetPointOf(speed), 40.0, 1e-9);
  const THWChannel& channel = Channel(ChannelType::Speed);
  const double internal = channel.setPoint;
  const double top = panel.MaximumOf(speed);
  const TUnitList& units = main.GraphView().GraphData().Units;
  EXPECT_EQ(TitlesNotIn(panel, units), std::vector<std::string>{});
  EXPECT_EQ(qobject_cast<RGauge*>(dial)->TitleLower(), "(mph)");

  ChooseUnits(&TEnvOptionsForm::MetricUnitsRadio);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(units[UnitType::Speed]->shortName, "km/hr");

  // At once: no tick of the loop in between.
  EXPECT_EQ(TitlesNotIn(panel, units), std::vector<std::string>{});
  EXPECT_EQ(qobject_cast<RGauge*>(dial)->TitleLower(), "(km/hr)");
  EXPECT_NEAR(panel.MaximumOf(speed), top * kKmhPerMph, 1.0) << "the dyno's top speed in km/h";
  EXPECT_NEAR(panel.SetPointOf(speed), 40.0 * kKmhPerMph, 1e-6);
  EXPECT_NEAR(panel.MarkerOf(speed), 40.0 * kKmhPerMph, 1e-6);
  EXPECT_EQ(panel.SetPointGauge(), dial);
  EXPECT_NEAR(channel.setPoint, internal, 1e-9) << "the channel's set point";
  EXPECT_NEAR(main.MakeRun().StatusPanel()->SetPointEdit->text().toDouble(), 40.0 * kKmhPerMph, 1e-3);
  Drive();
  Shot(&main, "units-metric-on-the-make-run-screen");

  // L: load control holds the car at the speed the operator set.
  QApplication::setActiveWindow(&main);
  main.setFocus();
  QTest::keyClick(main.windowHandle(), Qt::Key_L);
  TMakeRun& run = Glue().Run();
  for (int i = 0; i < 8 && !(run.flags & TMakeRun::kFlagLoadControlOn); ++i) Drive();
  ASSERT_TRUE(run.flags & TMakeRun::kFlagLoadControlOn) << "L turns load control on";
  dyno.SetDriverPulls(true);
  EXPECT_TRUE(HoldsMph(40.0, 3.0, 30.0)) << "held at " << dyno.Now().speed * kMphPerFps << " mph";
  main.ChangeTabSheet(kGraphScreen);
}

// A right click outside Edit Mode on a dial or bar whose channel load
// control can hold makes it the set-point gauge with the value under the
// pointer, as the left click takes it, and shows no menu: as the first
// click, on the set-point gauge, and on another gauge.
TEST_F(SetPointOnTheSimulatedDyno, ARightClickOutsideEditModeSetsTheValueUnderThePointer) {
  gaugepanel::TMakeRunPanel& panel = Cruising();
  ASSERT_FALSE(HasFatalFailure());
  TMain& main = Main();
  const int speed = Record(panel, ChannelType::Speed), braking = Record(panel, ChannelType::Braking);
  ASSERT_GE(speed, 0);
  ASSERT_GE(braking, 0);
  QWidget* dial = panel.Control(speed);
  QMenu* popup = main.MakeRun().GaugeCommands()->GaugePopupMenu();
  ASSERT_NE(popup, nullptr);
  const TMakeRun& run = Glue().Run();
  const auto box = [&] { return main.MakeRun().StatusPanel()->SetPointEdit->text().toDouble(); };

  for (const double mph : {60.0, 100.0}) {
    SCOPED_TRACE(mph == 60.0 ? "the first click, a right one" : "on the set-point gauge");
    Click(dial, MarkOf(dial, mph), Qt::RightButton);
    EXPECT_EQ(panel.SetPointGauge(), dial);
    EXPECT_NEAR(panel.SetPointOf(speed), mph, 1e-9);
    EXPECT_NEAR(panel.MarkerOf(speed), mph, 1e-9);
    EXPECT_EQ(run.setPointChannelId, ChannelType::Speed);
    EXPECT_NEAR(Channel(ChannelType::Speed).setPoint * kMphPerFps, mph, 1e-5);
    EXPECT_NEAR(box(), mph, 1e-3);
    EXPECT_FALSE(popup->isVisible());
  }

  // The braking bar, at a quarter of its length from the top: the value a
  // left click there takes.
  QWidget* bar = panel.Control(braking);
  const bool vertical = panel.Gauge(braking).Kind == gaugeedit::gkVBar;
  const QPoint at =
      vertical ? QPoint(bar->width() / 2, bar->height() / 4) : QPoint(bar->width() * 3 / 4, bar->height() / 2);
  Click(bar, at, Qt::RightButton);
  EXPECT_EQ(panel.SetPointGauge(), bar);
  EXPECT_EQ(run.setPointChannelId, ChannelType::Braking);
  const double taken = panel.SetPointOf(braking);
  EXPECT_GT(taken, panel.MinimumOf(braking));
  EXPECT_NEAR(panel.MarkerOf(braking), taken, 1e-9);
  EXPECT_NEAR(box(), taken, 1e-3);
  EXPECT_FALSE(popup->isVisible());
  EXPECT_NEAR(Channel(ChannelType::Speed).setPoint * kMphPerFps, 100.0, 1e-5) << "the speed keeps its own";
  Click(bar, at);
  EXPECT_NEAR(panel.SetPointOf(braking), taken, 1e-9) << "the left button takes the same value there";
  main.ChangeTabSheet(kGraphScreen);
}

// With the units metric and the set point at 40 mph (64.37 km/h), Tools >
// Restore Default Settings brings the units back to mph: the set point, its
// marker and the set-point box read 40 again and the brake's set point is
// the same speed.
TEST_F(SetPointOnTheSimulatedDyno, RestoringTheDefaultSettingsKeepsTheSetPointsSpeed) {
  gaugepanel::TMakeRunPanel& panel = Cruising();
  ASSERT_FALSE(HasFatalFailure());
  TMain& main = Main();
  const int speed = Record(panel, ChannelType::Speed);
  ASSERT_GE(speed, 0);
  QWidget* dial = panel.Control(speed);
  Click(dial, MarkOf(dial, 40.0));
  ASSERT_NEAR(panel.SetPointOf(speed), 40.0, 1e-9);
  const THWChannel& channel = Channel(ChannelType::Speed);
  const double internal = channel.setPoint;
  const TUnitList& units = main.GraphView().GraphData().Units;
  ChooseUnits(&TEnvOptionsForm::MetricUnitsRadio);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(units[UnitType::Speed]->shortName, "km/hr");
  ASSERT_NEAR(panel.SetPointOf(speed), 40.0 * kKmhPerMph, 1e-6);

  RestoreDefaultSettings();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(units[UnitType::Speed]->shortName, "mph");
  EXPECT_EQ(qobject_cast<RGauge*>(dial)->TitleLower(), "(mph)");
  EXPECT_EQ(panel.SetPointGauge(), dial);
  EXPECT_NEAR(panel.SetPointOf(speed), 40.0, 1e-6);
  EXPECT_NEAR(panel.MarkerOf(speed), 40.0, 1e-6);
  EXPECT_NEAR(main.MakeRun().StatusPanel()->SetPointEdit->text().toDouble(), 40.0, 1e-3);
  EXPECT_NEAR(channel.setPoint, internal, 1e-9);
  Drive();
  EXPECT_NEAR(channel.setPoint, internal, 1e-9) << "a tick of the loop later";
  main.ChangeTabSheet(kGraphScreen);
}

// The default panel's trend (power and torque) across F4 > Metric: every
// line's samples are taken into its new unit, the same quantities, so that
// each line goes on from where it was instead of jumping.
TEST_F(SetPointOnTheSimulatedDyno, TheTrendsLinesGoOnAcrossAUnitChange) {
  gaugepanel::TMakeRunPanel& panel = Cruising();
  ASSERT_FALSE(HasFatalFailure());
  TMain& main = Main();
  int record = -1;
  for (int i = 0; i < panel.GaugeCount(); ++i)
    if (panel.Gauge(i).Kind == gaugeedit::gkTrend) record = i;
  ASSERT_GE(record, 0);
  auto* trend = qobject_cast<TQKTrend*>(panel.Control(record));
  ASSERT_NE(trend, nullptr);
  for (int i = 0; i < 8; ++i) Drive();
  const int n = trend->SampleCount();
  ASSERT_GE(n, 8);
  const TMakeRun& run = Glue().Run();
  const TUnitList& units = main.GraphView().GraphData().Units;
  struct Line {
    int line;
    double scale;  // display per internal unit before the change
    std::vector<double> samples;
  };
  std::vector<Line> lines;
  for (int j = 0; j < trend->NumLines(); ++j) {
    const std::int32_t c = run.FindChannel(panel.Gauge(record).LineIds[static_cast<std::size_t>(j)]);
    if (c < 0) continue;
    const TUnit& unit = *units[run.channelIndex[static_cast<std::size_t>(c)]->unitType];
    Line l{j, unit.scale, {}};
    for (int k = 0; k < n; ++k) l.samples.push_back(trend->SampleValue(j, k));
    lines.push_back(std::move(l));
  }
  ASSERT_FALSE(lines.empty());

  ChooseUnits(&TEnvOptionsForm::MetricUnitsRadio);
  ASSERT_FALSE(HasFatalFailure());
  int changed = 0;
  for (const Line& l : lines) {
    const std::int32_t c = run.FindChannel(panel.Gauge(record).LineIds[static_cast<std::size_t>(l.line)]);
    const TUnit& unit = *units[run.channelIndex[static_cast<std::size_t>(c)]->unitType];
    const double factor = unit.scale / l.scale;
    changed += std::fabs(factor - 1.0) > 0.01;
    for (int k = 0; k < n; ++k) {
      if (std::isnan(l.samples[static_cast<std::size_t>(k)])) continue;
      EXPECT_NEAR(trend->SampleValue(l.line, k), l.samples[static_cast<std::size_t>(k)] * factor,
                  1e-9 + 1e-9 * std::fabs(l.samples[static_cast<std::size_t>(k)]))
          << "line " << l.line << " sample " << k;
    }
  }
  EXPECT_GE(changed, 1) << "a line whose unit the change changed";
  main.ChangeTabSheet(kGraphScreen);
}

// A set point typed into the box and taken with Enter, however the operator
// typed it (a select-all with Ctrl+A first, the text taken back with
// Backspace): the digits go into the box, and then the screen's keys act as
// before: L switches load control on and off, B the brake, Page Up steps the
// set point.
TEST_F(SetPointOnTheSimulatedDyno, TheScreensKeysActAfterASetPointIsTyped) {
  gaugepanel::TMakeRunPanel& panel = Cruising();
  ASSERT_FALSE(HasFatalFailure());
  TMain& main = Main();
  const int speed = Record(panel, ChannelType::Speed);
  ASSERT_GE(speed, 0);
  QWidget* dial = panel.Control(speed);
  QLineEdit* edit = main.MakeRun().StatusPanel()->SetPointEdit;
  QWindow* window = main.windowHandle();
  TMakeRun& run = Glue().Run();
  // Ticks until `flag` of the run is `on` (true), a few at most.
  const auto until = [&](std::uint16_t flag, bool on) {
    for (int i = 0; i < 8 && ((run.flags & flag) != 0) != on && !HasFatalFailure(); ++i) Drive();
    return ((run.flags & flag) != 0) == on;
  };
  const struct {
    const char* how;
    std::function<void()> clear;
  } ways[] = {
      {"Ctrl+A, then the digits", [&] { QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier); }},
      {"Backspace, then the digits",
       [&] {
         edit->end(false);
         for (int i = edit->text().size(); i > 0; --i) QTest::keyClick(window, Qt::Key_Backspace);
       }},
  };
  double typed = 50.0;
  for (const auto& way : ways) {
    SCOPED_TRACE(way.how);
    Click(dial, MarkOf(dial, 40.0));
    ASSERT_EQ(panel.SetPointGauge(), dial);
    Click(edit, QPoint(edit->width() / 2, edit->height() / 2));
    ASSERT_TRUE(edit->hasFocus());
    way.clear();
    for (const QChar c : QString::number(typed)) QTest::keyClick(window, static_cast<Qt::Key>(c.unicode()));
    EXPECT_EQ(edit->text(), QString::number(typed)) << "the digits go into the box";
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_FALSE(edit->hasFocus());
    EXPECT_NEAR(panel.SetPointOf(speed), typed, 1e-9);
    Drive();

    QTest::keyClick(window, Qt::Key_L);
    EXPECT_TRUE(until(TMakeRun::kFlagLoadControlOn, true)) << "L turns load control on";
    QTest::keyClick(window, Qt::Key_L);
    EXPECT_TRUE(until(TMakeRun::kFlagLoadControlOn, false)) << "L turns it off again";
    QTest::keyClick(window, Qt::Key_B);
    EXPECT_TRUE(until(TMakeRun::kFlagEBrakeRequest, true)) << "B asks for the brake";
    QTest::keyClick(window, Qt::Key_B);
    EXPECT_TRUE(until(TMakeRun::kFlagEBrakeRequest, false)) << "B lets it go";
    QTest::keyClick(window, Qt::Key_PageUp);
    for (int i = 0; i < 8 && panel.SetPointOf(speed) <= typed && !HasFatalFailure(); ++i) Drive();
    EXPECT_GT(panel.SetPointOf(speed), typed) << "Page Up steps the set point";
    typed += 10.0;
  }
  main.ChangeTabSheet(kGraphScreen);
}

}  // namespace
}  // namespace talmik7::shell
