// The graph as the operator works it in the program's main window: channels
// chosen from an axis caption's menu, the zoom history.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimer>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ConstantPowerPull.h"
#include "GraphTestSupport.h"
#include "Registry.h"
#include "Solmet32.h"
#include "TempDir.h"
#include "UserPrompt.h"
#include "graph/screen/GraphScreen.h"
#include "graph/screen/LineStyleForm.h"
#include "graph/view/MagBox.h"
#include "graph/view/MultiLabel.h"
#include "graph/view/PanelButton.h"
#include "graph/view/RVGraph.h"
#include "shell/EnvOptions.h"
#include "shell/Main.h"
#include "vcl/QKStatusBar.h"

namespace talmik7 {
namespace {

using platform::Registry;

class GraphInteractionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::EnsureApplication();
    InitSolmet32();
    prompt_ = std::make_unique<platform::ScriptedPrompt>();
  }
  void TearDown() override {
    main_.reset();
    prompt_.reset();
    FreeSolmet32();
  }
  // The program started on three pulls of 150, 200 and 250 hp, power over
  // engine speed on the left axis and nothing on the right.
  TRVGraph& StartWithThreeRuns(const std::vector<std::pair<const char*, int>>& settings = {}) {
    std::vector<std::string> paths;
    const double hp[] = {150, 200, 250};
    for (int i = 0; i < 3; ++i) {
      test::ConstantPowerPull pull;
      pull.hp = hp[i];
      const std::string name = std::string(1, static_cast<char>('a' + i)) + ".drf";
      paths.push_back(pull.Builder("Pull " + name).WriteTo(dir_.File(name)));
    }
    return StartWith(paths, settings);
  }
  TRVGraph& StartWith(const std::vector<std::string>& paths, const std::vector<std::pair<const char*, int>>& settings) {
    {
      Registry reg;
      EXPECT_TRUE(reg.OpenKey(TGraphScreen::kGraphKey, true));
      reg.WriteInteger("Axis0ChannelID", ChannelType::RPM.Stored());
      reg.WriteInteger("Axis1ChannelID", ChannelType::Power.Stored());
      reg.WriteInteger("LabelType", 1);
      for (const auto& [name, value] : settings) reg.WriteInteger(name, value);
      reg.CloseKey();
    }
    main_ = std::make_unique<shell::TMain>(paths);
    main_->resize(1200, 800);
    main_->show();
    test::Pump(50);
    return *main_->GraphView().Screen().Graph;
  }
  // Clicks an axis caption and then the named item of the menu it drops.
  static void ChooseFromAxisMenu(TRVGraph& g, int axis, const QString& item) {
    TPanelButton* button = g.AxisButtonAt(static_cast<std::size_t>(axis));
    ASSERT_TRUE(button->isVisible());
    const QPoint mid(button->width() / 2, button->height() / 2);
    test::Mouse(button, QEvent::MouseButtonPress, mid, Qt::LeftButton, Qt::LeftButton);
    test::Mouse(button, QEvent::MouseButtonRelease, mid, Qt::LeftButton, Qt::NoButton);
    QMenu* menu = button->DropdownMenu;
    ASSERT_NE(menu, nullptr);
    test::Pump(20);
    ASSERT_TRUE(menu->isVisible());
    QAction* chosen = nullptr;
    for (QAction* a : menu->actions())
      if (a->text() == item && a->isVisible()) chosen = a;
    ASSERT_NE(chosen, nullptr) << item.toStdString();
    const QPoint at = menu->actionGeometry(chosen).center();
    test::Mouse(menu, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
    test::Mouse(menu, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    test::Mouse(menu, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    test::Pump(20);
  }
  static double ValueAfterEquals(const QString& text) {
    return text.section('=', 1).trimmed().replace(',', '.').toDouble();
  }

  test::TempDir dir_;
  std::unique_ptr<platform::ScriptedPrompt> prompt_;
  std::unique_ptr<shell::TMain> main_;
};

TEST_F(GraphInteractionTest, TorqueChosenForTheRightAxisIsDrawnWithItsMaximum) {
  TRVGraph& g = StartWithThreeRuns();
  TGphData& d = *g.GetData();
  ASSERT_EQ(d.NumRuns(), 3);
  EXPECT_FALSE(d.IsAxisUsed(2));

  ChooseFromAxisMenu(g, 2, QStringLiteral("Torque"));

  EXPECT_EQ(d.SelectedIds[1], ChannelType::Torque);
  EXPECT_TRUE(d.IsAxisUsed(2));
  EXPECT_TRUE(g.AxisButtonAt(2)->Caption().contains("Torque")) << g.AxisButtonAt(2)->Caption().toStdString();
  const TMultiLabel* box = g.LabelBoxes()[0];
  ASSERT_EQ(box->FCount, 3);
  for (int r = 0; r < 3; ++r) {
    const TRunData& run = *d.Runs[static_cast<std::size_t>(r)];
    const TChannel* torque = run.Selected[1];
    ASSERT_NE(torque, nullptr);
    EXPECT_EQ(torque->Id, ChannelType::Torque);
    // Torque is highest at the lowest engine speed of the pull: P / (2 pi RPM / 60).
    const double hp = (150 + 50 * r) * run.CF;
    const TChannel* x = run.XChannels.at(0);
    const double rpm = 1000.0 * torque->XMin / d.Units.at(static_cast<std::size_t>(x->UnitType))->scale;
    const double expected = hp * 550.0 * 60.0 / (2 * 3.14159265358979 * rpm);
    const QString text = box->ValueLabel(r)->text();
    SCOPED_TRACE(text.toStdString());
    ASSERT_TRUE(text.contains("Max Torque"));
    EXPECT_NEAR(ValueAfterEquals(text), expected, expected * 0.01);
  }
  // The torque curves are drawn in the runs' right-side colours.
  const QImage img = g.grab().toImage().convertToFormat(QImage::Format_RGB32);
  test::SavePng(img, "torque_on_right_axis");
  const QRect area = g.Scale().GraphRects[0];
  for (int r = 0; r < 3; ++r) {
    const QRgb colour = ToQColor(g.GetLineColor(r, 1)).rgb() & 0xFFFFFF;
    int hits = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) hits += (img.pixel(x, y) & 0xFFFFFF) == colour;
    EXPECT_GT(hits, area.width() / 4) << "run " << r;
  }
}

TEST_F(GraphInteractionTest, AChannelMovedToAnotherAxisLeavesTheFirstOneEmpty) {
  TRVGraph& g = StartWithThreeRuns();
  TGphData& d = *g.GetData();
  ChooseFromAxisMenu(g, 2, QStringLiteral("Torque"));
  ASSERT_TRUE(d.IsAxisUsed(2));
  const int draws = g.DrawCount();
  // The same channel again changes nothing.
  ChooseFromAxisMenu(g, 2, QStringLiteral("Torque"));
  EXPECT_EQ(g.DrawCount(), draws);
  // Power moved from the left axis to the right one: the left one is empty.
  ChooseFromAxisMenu(g, 2, QStringLiteral("Power"));
  EXPECT_EQ(d.SelectedIds[1], ChannelType::Power);
  EXPECT_EQ(d.SelectedIds[0], ChannelId(0));
  EXPECT_FALSE(d.IsAxisUsed(1));
  EXPECT_TRUE(d.IsAxisUsed(2));
  EXPECT_EQ(g.AxisButtonAt(1)->Tag(), 0);
}

// The operator zooms into the top run's power by a box, switches the cursor
// on, places it and steps it with the arrow keys, reads the value in the
// cursor label and the magnifier, and unzooms.
TEST_F(GraphInteractionTest, ZoomIntoThePowerReadItAtTheCursorAndUnzoom) {
  TRVGraph& g = StartWithThreeRuns();
  TGphData& d = *g.GetData();
  shell::TMain& m = *main_;
  const auto trigger = [&](TCommand c) {
    QAction* a = m.Action(c);
    ASSERT_NE(a, nullptr) << CommandName(c);
    ASSERT_TRUE(a->isEnabled()) << CommandName(c);
    a->trigger();
    test::Pump(10);
  };
  const TRunData& top = *d.Runs[2];
  const TChannel& power = *top.Selected[0];
  const float xMid = (power.XMin + power.XMax) / 2;
  const float level = power.Max;
  const float fullX = g.Scale().PlotMax[0] - g.Scale().PlotMin[0];
  const QPoint centre = g.Graph2Screen(1, level, xMid);
  test::SavePng(g.grab().toImage(), "operator_1_before");

  // A box 80 pixels wide around the line.
  const auto move = [&](QPoint p, Qt::MouseButtons b) { test::Mouse(&g, QEvent::MouseMove, p, Qt::NoButton, b); };
  move(centre - QPoint(40, 30), Qt::NoButton);
  test::Mouse(&g, QEvent::MouseButtonPress, centre - QPoint(40, 30), Qt::LeftButton, Qt::LeftButton);
  move(centre - QPoint(20, 10), Qt::LeftButton);
  move(centre + QPoint(40, 30), Qt::LeftButton);
  EXPECT_EQ(g.DragState(), 1);
  test::Mouse(&g, QEvent::MouseButtonRelease, centre + QPoint(40, 30), Qt::LeftButton, Qt::NoButton);
  test::Pump(10);
  EXPECT_FALSE(g.Scale().AutoScaling);
  EXPECT_LT(g.Scale().PlotMax[0] - g.Scale().PlotMin[0], fullX / 3);
  EXPECT_LT(g.Scale().PlotMin[1], level);
  EXPECT_GT(g.Scale().PlotMax[1], level);
  const int zoomed = g.ZoomHistory().Level();
  test::SavePng(g.grab().toImage(), "operator_2_zoomed");

  // The cursor on, placed by a click on the middle of the graph.
  trigger(TCommand::Cursor);
  EXPECT_TRUE(g.View().DisplayCursor);
  const QRect r = g.Scale().GraphRects[0];
  const QPoint click(r.center().x(), r.bottom() - 5);
  move(click, Qt::NoButton);
  test::Mouse(&g, QEvent::MouseButtonPress, click, Qt::LeftButton, Qt::LeftButton);
  test::Mouse(&g, QEvent::MouseButtonRelease, click, Qt::LeftButton, Qt::NoButton);
  EXPECT_TRUE(g.Cursor().Placed);
  const double placed = g.Cursor().Pos;
  QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
  QApplication::sendEvent(&g, &right);
  EXPECT_GT(g.Cursor().Pos, placed);
  EXPECT_LT(g.Cursor().Pos - placed, g.Scale().TickStep[0] * 1.01);
  test::Pump(10);
  // The label of the top run's line reads its power at the cursor.
  bool found = false;
  for (const QString& label : g.Cursor().Labels()) {
    const double v = label.trimmed().toDouble();
    if (std::abs(v - level) < level * 0.01) found = true;
  }
  EXPECT_TRUE(found) << g.Cursor().Labels().join('|').toStdString();
  EXPECT_TRUE(g.Cursor().XText().contains("X = "));

  // The magnifier follows run 0's power line at the cursor.
  trigger(TCommand::MagBox);
  EXPECT_TRUE(g.View().Magnifyer);
  ASSERT_NE(g.Magnifier().Box(), nullptr);
  EXPECT_TRUE(g.Magnifier().Box()->isVisible());
  const TChannel& first = *d.Runs[0]->Selected[0];
  EXPECT_NEAR(g.Magnifier().Box()->FCrossingY, first.Max, first.Max * 0.01);
  test::SavePng(m.grab().toImage(), "operator_3_cursor_and_magnifier");

  trigger(TCommand::Unzoom);
  EXPECT_EQ(g.ZoomHistory().Level(), zoomed - 1);
  EXPECT_GT(g.Scale().PlotMax[0] - g.Scale().PlotMin[0], fullX * 0.9);
  test::SavePng(g.grab().toImage(), "operator_4_unzoomed");
  trigger(TCommand::Rezoom);
  EXPECT_EQ(g.ZoomHistory().Level(), zoomed);
}

// Zoomed and unzoomed, the graph keeps its axis numbers by hand; metric
// units chosen in Tools > Environment Options scale it anew, so the curves
// in kilowatts sit on an axis in kilowatts.
TEST_F(GraphInteractionTest, AChangeOfUnitsAfterAZoomRescales) {
  TRVGraph& g = StartWithThreeRuns();
  TGphData& d = *g.GetData();
  shell::TMain& m = *main_;
  const QRect r = g.Scale().GraphRects[0];
  const auto move = [&](QPoint p, Qt::MouseButtons b) { test::Mouse(&g, QEvent::MouseMove, p, Qt::NoButton, b); };
  move(r.center() - QPoint(60, 40), Qt::NoButton);
  test::Mouse(&g, QEvent::MouseButtonPress, r.center() - QPoint(60, 40), Qt::LeftButton, Qt::LeftButton);
  move(r.center(), Qt::LeftButton);
  move(r.center() + QPoint(60, 40), Qt::LeftButton);
  test::Mouse(&g, QEvent::MouseButtonRelease, r.center() + QPoint(60, 40), Qt::LeftButton, Qt::NoButton);
  test::Pump(10);
  ASSERT_FALSE(g.Scale().AutoScaling);
  m.Action(TCommand::Unzoom)->trigger();
  test::Pump(10);
  ASSERT_FALSE(g.Scale().AutoScaling);
  const float hpTop = d.Runs[2]->Selected[0]->Max;

  bool shown = false;
  QTimer::singleShot(0, [&] {
    auto* form = dynamic_cast<shell::TEnvOptionsForm*>(QApplication::activeModalWidget());
    ASSERT_NE(form, nullptr);
    shown = true;
    form->MetricUnitsRadio->click();
    form->ButtonOK->click();
  });
  QAction* options = m.Action(TCommand::EnvironmentOptions);
  ASSERT_TRUE(options->isEnabled());
  options->trigger();
  test::Pump(50);
  ASSERT_TRUE(shown);
  EXPECT_TRUE(g.Scale().AutoScaling);
  EXPECT_EQ(m.StatusBar().Panels()[1].Text.trimmed().toStdString(), "Auto Scale Mode");
  // The top run's power, now in kW, fills the left axis as it filled it in hp.
  const float kwTop = d.Runs[2]->Selected[0]->Max;
  EXPECT_NEAR(kwTop, hpTop * 0.7457f, hpTop * 0.01f);
  EXPECT_GE(g.Scale().PlotMax[1], kwTop);
  EXPECT_LT(g.Scale().PlotMax[1], kwTop * 1.3f);
  test::SavePng(g.grab().toImage(), "units_changed_after_unzoom");
}

// Change Line Style from the menu: the first run's left colour chosen green
// and its right line dotted; OK keeps them in the graph and the settings,
// Cancel puts everything back.
TEST_F(GraphInteractionTest, LineStyleCommandRecolorsARunAndCancelPutsItBack) {
  TRVGraph& g = StartWithThreeRuns();
  QAction* command = main_->Action(TCommand::LineStyleAction);
  ASSERT_TRUE(command->isEnabled());
  const TColor green = FromQColor(QColor(0, 160, 0));
  const auto before = g.GetData()->LineColors;
  for (const bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    QTimer::singleShot(0, [ok] {
      auto* form = qobject_cast<TLineStyleForm*>(QApplication::activeModalWidget());
      ASSERT_NE(form, nullptr);
      EXPECT_EQ(form->RunCombo->currentIndex(), 0);
      EXPECT_TRUE(form->RunCombo->currentText().endsWith("a.drf"));
      QTimer::singleShot(0, [] {
        auto* d = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        d->setCurrentColor(QColor(0, 160, 0));
        d->accept();
      });
      form->LeftColorBtn->click();
      form->StyleItemClick(TPen::psDot, 1);
      test::SavePng(form->grab().toImage(), "line_style_from_the_menu");
      (ok ? form->OKBtn : form->CancelBtn)->click();
    });
    command->trigger();
    test::Pump(20);
    if (!ok) {
      EXPECT_EQ(g.GetData()->LineColors, before);
      continue;
    }
    EXPECT_EQ(g.GetData()->LineColors[0][0], green);
    EXPECT_EQ(g.GetData()->LineStyles[0][1], TPen::psDot);
    EXPECT_EQ(g.GetData()->Runs[0]->Pens[1].Style, TPen::psDot);
    Registry reg;
    ASSERT_TRUE(reg.OpenKey(TGraphScreen::kGraphKey, false));
    EXPECT_EQ(reg.ReadString("DColor0-1", ""), ColorToString(green));
    EXPECT_EQ(reg.ReadInteger("DStyle0-2", -1), TPen::psDot);
    reg.CloseKey();
    // The run's power line is drawn green.
    const QImage img = g.grab().toImage().convertToFormat(QImage::Format_RGB32);
    int hits = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) hits += (img.pixel(x, y) & 0xFFFFFF) == (ToQColor(green).rgb() & 0xFFFFFF);
    EXPECT_GT(hits, 50);
  }
}

// With the quick-move box switched on in the settings: it shows the whole
// runs once the graph is zoomed, a band drawn in it zooms the graph there,
// in pan mode a press moves the view's centre under the pointer, and its
// close mark switches it off.
TEST_F(GraphInteractionTest, TheQuickMoveBoxZoomsAndMovesTheView) {
  TRVGraph& g = StartWithThreeRuns({{"Quickmove", 1}});
  ASSERT_TRUE(g.View().QuickMove);
  ASSERT_NE(g.QuickMoveBox(), nullptr);
  TQMBox& box = *g.QuickMoveBox();
  // Scaled automatically: no box.
  EXPECT_FALSE(box.isVisible());
  const auto move = [&](QWidget* w, QPoint p, Qt::MouseButtons b) {
    test::Mouse(w, QEvent::MouseMove, p, Qt::NoButton, b);
  };
  // The operator zooms into the middle of the graph by a box.
  const QRect r = g.Scale().GraphRects[0];
  const QPoint a = r.center() - QPoint(60, 40), b = r.center() + QPoint(60, 40);
  move(&g, a, Qt::NoButton);
  test::Mouse(&g, QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton);
  move(&g, a + QPoint(20, 20), Qt::LeftButton);
  move(&g, b, Qt::LeftButton);
  test::Mouse(&g, QEvent::MouseButtonRelease, b, Qt::LeftButton, Qt::NoButton);
  test::Pump(10);
  ASSERT_FALSE(g.Scale().AutoScaling);
  ASSERT_TRUE(box.isVisible());
  EXPECT_EQ(box.width(), g.width() / 5);
  // The overview spans the whole runs, wider than the zoomed view.
  EXPECT_LE(box.FMin[0], g.GetData()->GetAxisMin(0));
  EXPECT_GE(box.FMax[0], g.GetData()->GetAxisMax(0));
  EXPECT_LT(g.Scale().PlotMax[0] - g.Scale().PlotMin[0], (box.FMax[0] - box.FMin[0]) / 2);
  // The runs' power lines are drawn in their colours.
  const QImage overview = box.FOverview.convertToFormat(QImage::Format_RGB32);
  for (int run = 0; run < 3; ++run) {
    const QRgb colour = ToQColor(g.GetLineColor(run, 0)).rgb() & 0xFFFFFF;
    int hits = 0;
    for (int y = 0; y < overview.height(); ++y)
      for (int x = 0; x < overview.width(); ++x) hits += (overview.pixel(x, y) & 0xFFFFFF) == colour;
    EXPECT_GT(hits, overview.width() / 3) << "run " << run;
  }
  test::SavePng(main_->grab().toImage(), "quick_move_1_zoomed");

  // A band over the left half of the overview: the graph shows that part.
  const int th = box.FTitleHeight;
  const QRect area = box.FAreas[0];
  const QPoint from(area.left() + 4, th + area.top() + 4), to(area.center().x(), th + area.bottom() - 4);
  move(&box, from, Qt::NoButton);
  test::Mouse(&box, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  move(&box, from + QPoint(10, 10), Qt::LeftButton);
  move(&box, to, Qt::LeftButton);
  EXPECT_EQ(box.FBandEnd, to - QPoint(0, th));
  const int level = g.ZoomHistory().Level();
  test::Mouse(&box, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  test::Pump(10);
  EXPECT_NEAR(g.Scale().ScaleMin[0], box.Position(0, from.x()), 1e-3);
  EXPECT_NEAR(g.Scale().ScaleMax[0], box.Position(0, to.x()), 1e-3);
  EXPECT_NEAR(g.Scale().ScaleMax[1], box.Position(1, from.y() - th), 1e-3);
  EXPECT_EQ(g.ZoomHistory().Level(), level + 1);
  EXPECT_EQ(box.FBandEnd, QPoint(-1, -1));
  test::SavePng(main_->grab().toImage(), "quick_move_2_band_zoomed");

  // A band of 14 pixels (width plus height) does not zoom.
  const auto scaleBefore = g.Scale().ScaleMax;
  test::Mouse(&box, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  move(&box, from + QPoint(7, 7), Qt::LeftButton);
  test::Mouse(&box, QEvent::MouseButtonRelease, from + QPoint(7, 7), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(g.Scale().ScaleMax, scaleBefore);

  // In pan mode a press centres the view on the point, keeping its width.
  g.SetZoomMode(zmPan);
  const double width = g.Scale().ScaleMax[0] - g.Scale().ScaleMin[0];
  const QPoint at(area.center().x() + area.width() / 4, th + area.center().y());
  move(&box, at, Qt::NoButton);
  test::Mouse(&box, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
  test::Mouse(&box, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
  test::Pump(10);
  EXPECT_NEAR((g.Scale().ScaleMax[0] + g.Scale().ScaleMin[0]) / 2, box.Position(0, at.x()), 1e-2);
  EXPECT_NEAR(g.Scale().ScaleMax[0] - g.Scale().ScaleMin[0], width, 1e-2);

  // The close mark switches the box off.
  const QPoint close = box.CloseMark().center();
  test::Mouse(&box, QEvent::MouseButtonPress, close, Qt::LeftButton, Qt::LeftButton);
  test::Mouse(&box, QEvent::MouseButtonRelease, close, Qt::LeftButton, Qt::NoButton);
  test::Pump(10);
  EXPECT_FALSE(g.View().QuickMove);
  EXPECT_FALSE(box.isVisible());
}

// Area Under Curve from the graph options menu: two clicks set the limits,
// every run's power is filled between them and its area written in the
// graph; a further click clears the area.
TEST_F(GraphInteractionTest, AreaUnderCurveBetweenTwoClicks) {
  TRVGraph& g = StartWithThreeRuns();
  QAction* command = main_->Action(TCommand::AreaUnderCurve);
  ASSERT_TRUE(command->isEnabled());
  command->trigger();
  EXPECT_TRUE(g.AreaUnderCurve().Picking);
  const QRect r = g.Scale().GraphRects[0];
  const auto click = [&](QPoint p) {
    test::Mouse(&g, QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton);
    test::Mouse(&g, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
    test::Mouse(&g, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
    test::Pump(10);
  };
  const QPoint from(r.left() + r.width() / 3, r.bottom() - 10), to(r.left() + 2 * r.width() / 3, r.bottom() - 10);
  click(from);
  click(to);
  ASSERT_TRUE(g.AreaUnderCurve().Shown);
  const double start = g.AreaUnderCurve().Start, end = g.AreaUnderCurve().End;
  EXPECT_NEAR(start, g.Position(0, from.x()), 1e-3);
  EXPECT_NEAR(end, g.Position(0, to.x()), 1e-3);
  const QImage img = g.grab().toImage().convertToFormat(QImage::Format_RGB32);
  test::SavePng(img, "area_under_curve");
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    // Constant power: the area is the power times the width.
    const TChannel& power = *g.GetData()->Runs[static_cast<std::size_t>(run)]->Selected[0];
    const double level = (power.Max + power.Min) / 2;
    const TCurveArea& v = g.AreaUnderCurve().Of(&power);
    // The part of the limits the pull covers.
    const double width = std::min<double>(end, power.XMax) - std::max<double>(start, power.XMin);
    ASSERT_GT(width, 0);
    EXPECT_NEAR(v.Width, width, (end - start) * 0.02);
    EXPECT_NEAR(v.Area, level * v.Width, level * v.Width * 0.01);
    // Its text in the graph names the run.
    EXPECT_TRUE(g.AreaUnderCurve().Text(run, &power).startsWith(QString("%1.drf Power: area ").arg(QChar('a' + run))))
        << g.AreaUnderCurve().Text(run, &power).toStdString();
  }
  // Filled below the top run's line, between the limits only.
  const QPoint inside = g.Graph2Screen(1, g.Scale().PlotMin[1] + (g.Scale().PlotMax[1] - g.Scale().PlotMin[1]) * 0.05f,
                                       static_cast<float>((start + end) / 2));
  const QRgb ground = ToQColor(g.View().ColorGraph).rgb() & 0xFFFFFF;
  const auto groundShare = [&](int x0, int x1) {
    int n = 0;
    for (int x = x0; x < x1; ++x) n += (img.pixel(x, inside.y()) & 0xFFFFFF) == ground;
    return static_cast<double>(n) / (x1 - x0);
  };
  EXPECT_LT(groundShare(from.x() + 5, to.x() - 5), 0.1);
  EXPECT_GT(groundShare(r.left() + 5, from.x() - 5), 0.7);

  // In another language the channel is named as its axis names it.
  const auto language = [&](int id) {
    for (QAction* item : main_->findChild<QMenu*>("ChangeStrings")->actions())
      if (item->data().toInt() == id) item->trigger();
    test::Pump(10);
  };
  language(1031);
  const TChannel& power = *g.GetData()->Runs[0]->Selected[0];
  EXPECT_EQ(g.AreaUnderCurve().Text(0, &power).left(22), QString::fromUtf8("a.drf Leistung: Fläche"))
      << g.AreaUnderCurve().Text(0, &power).toStdString();
  language(1033);

  click(r.center());
  EXPECT_FALSE(g.AreaUnderCurve().Shown);
  EXPECT_FALSE(g.AreaUnderCurve().Picking);
}

// A pull whose file lacks the barometer's block, beside one that holds it:
// the conditions line shows the pressure as absent, never as 0.
TEST_F(GraphInteractionTest, TheConditionsLineShowsAPressureTheFileLacksAsAbsent) {
  test::ConstantPowerPull pull;
  fixtures::RunFileBuilder whole = pull.Builder("Whole"), lacking = pull.Builder("No pressure");
  lacking.blocks.erase(lacking.blocks.begin());  // the barometer's, the pull's first
  TRVGraph& g = StartWith({whole.WriteTo(dir_.File("a.drf")), lacking.WriteTo(dir_.File("b.drf"))}, {{"LabelType", 2}});
  const TMultiLabel* box = g.LabelBoxes().at(3);
  ASSERT_EQ(box->FCount, 2);
  const QString held = box->NameLabel(0)->text(), lacked = box->NameLabel(1)->text();
  test::SavePng(g.grab().toImage(), "conditions_without_pressure");
  SCOPED_TRACE((held + " | " + lacked).toStdString());
  EXPECT_FALSE(held.contains("--"));
  // Name and air temperature, pressure, humidity, correction factor: the
  // temperature and humidity read as the whole pull's.
  const auto part = [](const QString& line, int k) { return line.section(", ", k, k); };
  EXPECT_EQ(part(held, 1), "29.00 in-Hg");
  EXPECT_EQ(part(lacked, 1), "-- in-Hg");
  EXPECT_EQ(part(lacked, 0).mid(1), part(held, 0).mid(1));
  EXPECT_EQ(part(lacked, 2), part(held, 2));
}

// A pull whose air temperature was never read, beside one whose weather
// is whole, under SAE (the graph's first correction): its conditions line
// shows the temperature absent and the factor not computed, naming the
// input it lacks, never a factor taken from 0 degrees.
TEST_F(GraphInteractionTest, TheConditionsLineNamesTheInputACorrectionLacks) {
  test::ConstantPowerPull pull;
  fixtures::RunFileBuilder whole = pull.Builder("Whole"), lacking = pull.Builder("No air temperature");
  lacking.blocks.erase(lacking.blocks.begin() + 1);  // the air temperature's, the pull's second
  TRVGraph& g = StartWith({whole.WriteTo(dir_.File("a.drf")), lacking.WriteTo(dir_.File("b.drf"))}, {{"LabelType", 2}});
  const TMultiLabel* box = g.LabelBoxes().at(3);
  ASSERT_EQ(box->FCount, 2);
  const QString held = box->NameLabel(0)->text(), lacked = box->NameLabel(1)->text();
  test::SavePng(g.grab().toImage(), "conditions_without_air_temperature");
  SCOPED_TRACE((held + " | " + lacked).toStdString());
  EXPECT_FALSE(held.contains("--"));
  EXPECT_TRUE(held.contains(QRegularExpression("SAE: [0-9]\\.[0-9]{2}$")));
  EXPECT_TRUE(lacked.contains(": -- "));
  EXPECT_TRUE(lacked.endsWith("SAE: -- (no Air Temperature)"));
}

}  // namespace
}  // namespace talmik7
