// The graph control under the mouse and the keys, on hand-set scales: the
// zoom history, the drag and box thresholds, zooming by a dragged scale,
// stepping the cursor, picking a line where it is drawn, the area under a
// curve.
#include <gtest/gtest.h>

#include <QEvent>
#include <QPainter>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "GraphTestSupport.h"
#include "RVGraphProbe.h"
#include "graph/drawing/CursorLabels.h"
#include "graph/view/MagBox.h"
#include "graph/view/RVGraph.h"
#include "vcl/Format.h"

namespace talmik7 {
namespace {

std::size_t I(int a) { return static_cast<std::size_t>(a); }

// A run with one channel on Y axis `slot` + 1, its X values held alongside.
struct Line {
  std::vector<float> x;
  TChannel* ch = nullptr;
};

Line AddLine(TRVGraph& g, const std::string& name, std::vector<float> xs, std::vector<float> ys, int slot = 0) {
  auto run = std::make_unique<TRunData>();
  run->FileName = name;
  TChannel* ch = run->Channels[run->AddChannel(ChannelType::Power, 0, "Power")].get();
  ch->Id = ChannelType::Power;
  ch->Values = std::move(ys);
  ch->Count = static_cast<std::uint32_t>(ch->Values.size());
  ch->LineIndex = slot % 6 + 1;
  ch->ResetGears(1);
  ch->Gears->End[0] = ch->Count - 1;
  run->Selected[I(slot)] = ch;
  EXPECT_TRUE(g.GetData()->AppendRun(std::move(run), &g));
  Line out{std::move(xs), ch};
  out.ch->XValues = out.x.data();
  return out;
}

class GraphMouseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::EnsureApplication();
    g_ = std::make_unique<TRVGraph>(nullptr, model_);
    TRVGraph& g = *g_;
    g.resize(400, 300);
    g.Scale().NumGraphs = 1;
    // One graph at (50, 50), 200 x 100 pixels: X 0..20, Y 0..100.
    g.Scale().GraphRects[0] = QRect(50, 50, 200, 100);
    g.Scale().PlotArea = QRect(0, 0, 400, 200);
    g.Scale().PlotMin[0] = 0;
    g.Scale().PlotMax[0] = 20;
    g.Scale().PlotMin[1] = 0;
    g.Scale().PlotMax[1] = 100;
    g.Scale().PixelsPerUnit[0] = 10;
    g.Scale().PixelsPerUnit[1] = 1;
    g.SetScreenSize(QSize(1000, 800));
    g.ZoomHistory().Update();
  }
  TRVGraph& G() { return *g_; }
  void Press(QPoint p) { test::Mouse(g_.get(), QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton); }
  void Drag(QPoint p) { test::Mouse(g_.get(), QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton); }
  void Release(QPoint p, Qt::KeyboardModifiers m = Qt::NoModifier) {
    test::Mouse(g_.get(), QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, m);
  }

  TGphData model_;
  std::unique_ptr<TRVGraph> g_;
};

TEST_F(GraphMouseTest, SixZoomsKeepTheLastFiveViews) {
  TRVGraph& g = G();
  for (int i = 1; i <= 6; ++i) {
    g.Scale().PlotMin[0] = static_cast<float>(i);
    g.Scale().PlotMax[0] = static_cast<float>(100 + i);
    g.ZoomHistory().Update();
  }
  EXPECT_EQ(g.ZoomHistory().Level(), 4);
  EXPECT_EQ(g.ZoomHistory().Top(), 4);
  EXPECT_EQ(g.ZoomHistory().Min(0)[0], 2.0f) << "the first two views went";
  // The same view again records nothing.
  g.ZoomHistory().Update();
  EXPECT_EQ(g.ZoomHistory().Level(), 4);

  for (int i = 0; i < 5; ++i) g.ZoomHistory().Unzoom();
  EXPECT_EQ(g.ZoomHistory().Level(), 0);
  EXPECT_FALSE(g.Scale().AutoScaling);
  EXPECT_EQ(g.Scale().ScaleMin[0], 2.0f);
  EXPECT_EQ(g.Scale().ScaleMax[0], 102.0f);
  for (int i = 0; i < 6; ++i) g.ZoomHistory().Rezoom();
  EXPECT_EQ(g.ZoomHistory().Level(), 4);
  EXPECT_EQ(g.Scale().ScaleMin[0], 6.0f);
}

TEST_F(GraphMouseTest, DragsAndBoxesStartOnlyBeyondTheirThresholds) {
  TRVGraph& g = G();
  g.SetZoomMode(zmZoom);
  Press({100, 100});
  Drag({101, 101});
  Drag({105, 105});
  EXPECT_EQ(g.DragState(), 0) << "10 pixels start nothing";
  Drag({105, 106});
  EXPECT_EQ(g.DragState(), 1) << "11 pixels start the zoom box";
  EXPECT_TRUE(g.ButtonDown());
  Release({105, 106});
  EXPECT_EQ(g.DragState(), 0);

  // Width plus height 14 only redraws; 15 zooms into the box.
  TRVGraphProbe::DownGraph(g) = 0;
  g.BoxZoom(100, 100, 110, 104);
  EXPECT_TRUE(g.Scale().AutoScaling);
  const int level = g.ZoomHistory().Level();
  g.BoxZoom(100, 100, 110, 105);
  EXPECT_FALSE(g.Scale().AutoScaling);
  EXPECT_FALSE(g.Scale().SnapToScale);
  EXPECT_FLOAT_EQ(g.Scale().ScaleMin[0], 5.0f);
  EXPECT_FLOAT_EQ(g.Scale().ScaleMax[0], 6.0f);
  EXPECT_FLOAT_EQ(g.Scale().ScaleMax[1], 50.0f);
  EXPECT_FLOAT_EQ(g.Scale().ScaleMin[1], 45.0f);
  EXPECT_EQ(g.ZoomHistory().Level(), level + 1);
}

TEST_F(GraphMouseTest, DraggingTheXScaleByHalfTheScreenZoomsByOneAndAHalf) {
  TRVGraph& g = G();
  g.Scale().PlotMin[0] = 0;
  g.Scale().PlotMax[0] = 100;
  g.ZoomHistory().Update();
  TRVGraphProbe::DownPoint(g) = QPoint(600, 0);
  g.Zoom(0, g.fullScreenPosition(0, 100));  // 500 pixels left
  EXPECT_NEAR(g.Scale().ScaleMin[0], 50 - 50 / 1.5, 1e-3);
  EXPECT_NEAR(g.Scale().ScaleMax[0], 50 + 50 / 1.5, 1e-3);
  g.Zoom(0, g.fullScreenPosition(0, 1100));  // 500 pixels right
  EXPECT_NEAR(g.Scale().ScaleMin[0], -25, 1e-3);
  EXPECT_NEAR(g.Scale().ScaleMax[0], 125, 1e-3);
  // A zero span is not zoomed.
  g.Scale().PlotMax[0] = g.Scale().PlotMin[0];
  g.Scale().ScaleMin[0] = 7;
  g.Zoom(0, 0);
  EXPECT_EQ(g.Scale().ScaleMin[0], 7.0f);
}

TEST_F(GraphMouseTest, ArrowKeysStepTheCursorByMinorTicksOrOnePixel) {
  TRVGraph& g = G();
  g.SetDisplayCursor(true);
  int index = -1;
  for (int i = 0; i < TGraphScale::kSteps; ++i)
    if (TGraphScale::kStepTable[I(i)] == 100.0 && TGraphScale::kMinorTicks[I(i)] == 4) index = i;
  ASSERT_GE(index, 0);
  g.Scale().ScaleIndex[0] = index;
  g.Scale().TickStep[0] = 100;
  g.Scale().PixelsPerUnit[0] = 0.5f;
  struct Case {
    int key;
    Qt::KeyboardModifiers mods;
    double from, to;
  };
  const Case cases[] = {
      {Qt::Key_Left, Qt::NoModifier, 1040, 1020},       {Qt::Key_Left, Qt::ControlModifier, 1040, 1038},
      {Qt::Key_Right, Qt::NoModifier, 1040, 1060},      {Qt::Key_Right, Qt::NoModifier, 1030, 1040},
      {Qt::Key_Right, Qt::ControlModifier, 1040, 1042}, {Qt::Key_Up, Qt::NoModifier, 1040, 1100},
      {Qt::Key_Up, Qt::ControlModifier, 1040, 1050},    {Qt::Key_Down, Qt::NoModifier, 1040, 1000},
      {Qt::Key_Down, Qt::ControlModifier, 1040, 1030},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << " " << c.mods.toInt() << " from " << c.from);
    g.Cursor().Pos = c.from;
    int key = c.key;
    g.KeyDown(key, c.mods);
    EXPECT_EQ(key, 0);
    EXPECT_NEAR(g.Cursor().Pos, c.to, 1e-6);
  }
  // Without the cursor shown the keys are left alone.
  g.SetDisplayCursor(false);
  int key = Qt::Key_Left;
  g.KeyDown(key, Qt::NoModifier);
  EXPECT_EQ(key, Qt::Key_Left);
}

TEST_F(GraphMouseTest, AClickPicksTheOneLineDrawnThereAndNoneAtACrossing) {
  TRVGraph& g = G();
  g.GetData()->XChannelId = ChannelType::RPM;
  g.GetData()->SelectedIds[0] = ChannelType::Power;
  // Rising and falling lines crossing at X 10, value 50 (a curve is drawn
  // from its second point).
  const Line a = AddLine(g, "a.drf", {0, 0, 20}, {0, 0, 100});
  const Line b = AddLine(g, "b.drf", {0, 0, 20}, {100, 100, 0});
  const auto width = [&](int run) { return g.GetDataPen(run, 0)->Width; };
  EXPECT_FALSE(g.PickLine({150, 100}, 0, false)) << "both lines pass the crossing";
  EXPECT_EQ(width(0), 1);
  EXPECT_EQ(width(1), 1);
  // On run a's line at X 5 (value 25), two pixels off.
  EXPECT_TRUE(g.PickLine({100 + 2, 150 - 25}, 0, false));
  EXPECT_EQ(width(0), 2);
  EXPECT_EQ(width(1), 1);
  // Far from both lines: nothing.
  EXPECT_FALSE(g.PickLine({60, 60}, 0, false));
  // Ctrl adds run b's line.
  EXPECT_TRUE(g.PickLine({100, 50 + 25}, 0, true));
  EXPECT_EQ(width(0), 2);
  EXPECT_EQ(width(1), 2);
  // A white line is picked as well as a coloured one.
  g.GetData()->LineColors[0][0] = clWhite;
  EXPECT_TRUE(g.PickLine({100, 150 - 25}, 0, false));
  EXPECT_EQ(width(0), 1);
}

TEST_F(GraphMouseTest, AreaUnderACurveCountsSegmentsOnItsLimits) {
  TRVGraph& g = G();
  Line line = AddLine(g, "a.drf", {0, 10}, {0, 10});
  TGraphAreaUnderCurve& area = g.AreaUnderCurve();
  area.Start = 2;
  area.End = 4;
  area.Calculate();
  EXPECT_FLOAT_EQ(area.Of(line.ch).Area, 6.0f);
  EXPECT_FLOAT_EQ(area.Of(line.ch).Width, 2.0f);

  // Limits on sample points: the segments from 2 to 4 count whole.
  Line steps = AddLine(g, "b.drf", {0, 2, 3, 4, 6}, {1, 1, 3, 3, 9});
  area.Calculate();
  EXPECT_FLOAT_EQ(area.Of(steps.ch).Area, 2.0f + 3.0f);
  EXPECT_FLOAT_EQ(area.Of(steps.ch).Width, 2.0f);

  // Two clicks in area mode set the limits, smaller first.
  area.BeginPicking();
  EXPECT_TRUE(area.Picking);
  for (const int x : {130, 70}) {
    test::Mouse(g_.get(), QEvent::MouseMove, {x, 100}, Qt::NoButton, Qt::NoButton);
    Press({x, 100});
    Release({x, 100});
  }
  EXPECT_FLOAT_EQ(area.Start, 2.0f);
  EXPECT_FLOAT_EQ(area.End, 8.0f);
}

TEST_F(GraphMouseTest, TheMagnifierFollowsTheDataOrKeepsItsHeight) {
  TRVGraph& g = G();
  // Value 5 x at X; the box's own graph at 10 px per X unit, 1 px per value.
  const Line line = AddLine(g, "a.drf", {0, 0, 10, 20}, {0, 0, 50, 100});
  TMagBox box(&g);
  g.SetMagnifyer(true);
  g.SetMinZoomMult(0);
  g.Cursor().Pos = 5;
  box.Draw();
  EXPECT_EQ(box.width(), 80);
  EXPECT_EQ(box.height(), static_cast<int>(80 * 2.0 / 3 + box.FTitleHeight));
  EXPECT_FLOAT_EQ(box.FCrossingY, 25);
  // Four times magnified: 80 pixels show 2 X units around the cursor.
  EXPECT_DOUBLE_EQ(box.FXMin, 4);
  EXPECT_DOUBLE_EQ(box.FXMax, 6);
  g.Cursor().Pos = 15;
  box.Draw();
  EXPECT_FLOAT_EQ(box.FCrossingY, 75) << "following the data";
  box.SetFollowData();
  EXPECT_FALSE(box.followData);
  g.Cursor().Pos = 12;
  box.Draw();
  EXPECT_FLOAT_EQ(box.FCrossingY, 75) << "the height stays";
  EXPECT_DOUBLE_EQ(box.FXMin, 11);
  box.RunChanged(0);
  box.Draw();
  EXPECT_FLOAT_EQ(box.FCrossingY, 60) << "centred again once";
  // Beyond the last sample there is no crossing: the height stays.
  box.SetFollowData();
  g.Cursor().Pos = 30;
  box.Draw();
  EXPECT_FLOAT_EQ(box.FCrossingY, 60);
  // A magnification of 0 counts as 1; a span below the smallest is widened.
  box.ZoomX = 0;
  box.Draw();
  EXPECT_DOUBLE_EQ(box.ZoomX, 1.0);
  EXPECT_DOUBLE_EQ(box.FXMax - box.FXMin, 8);
  g.GetData()->MinSpan = 5;
  g.SetMinZoomMult(4);
  box.Draw();
  EXPECT_DOUBLE_EQ(box.FXMax - box.FXMin, 20);
  EXPECT_DOUBLE_EQ(box.FYMax - box.FYMin, 20);
  // Off, or without runs, the box hides.
  g.SetMagnifyer(false);
  box.Draw();
  EXPECT_FALSE(box.isVisible());
}

TEST_F(GraphMouseTest, CursorLabelsOfOneHeightArePushedApart) {
  constexpr int h = 12;
  // Three crossings at one height on a wide graph: they alternate sides, and
  // the two on the left are pushed at least a label height apart.
  std::vector<TCursorHit> hits(3, TCursorHit{300, 100, 40});
  bool side = true;
  std::vector<TCursorLabel> labels = LayoutCursorLabels(hits, h, 50, 600, side);
  ASSERT_EQ(labels.size(), 3u);
  EXPECT_TRUE(labels[0].left);
  EXPECT_FALSE(labels[1].left);
  EXPECT_TRUE(labels[2].left);
  EXPECT_GE(std::abs(labels[0].labelY - labels[2].labelY), h + 1);
  EXPECT_EQ(labels[1].labelY, 100) << "a label on the other side never moves";
  EXPECT_EQ(labels[0].anchorX, 280);
  EXPECT_EQ(labels[1].anchorX, 320);
  // Four on one side (no room on the right) all end up apart.
  hits.assign(4, TCursorHit{560, 100, 40});
  side = true;
  labels = LayoutCursorLabels(hits, h, 50, 600, side);
  for (std::size_t i = 0; i < labels.size(); ++i) {
    EXPECT_TRUE(labels[i].left);
    for (std::size_t j = i + 1; j < labels.size(); ++j)
      EXPECT_GT(std::abs(labels[i].labelY - labels[j].labelY), h) << i << j;
  }
  // No room on the left: the label goes right.
  side = true;
  labels = LayoutCursorLabels({TCursorHit{60, 100, 40}}, h, 50, 600, side);
  EXPECT_FALSE(labels[0].left);

  // A label box where a label would go: the label moves below it, clear of
  // every box; a label beside the boxes stays.
  hits = {TCursorHit{300, 100, 40}, TCursorHit{300, 300, 40}};
  side = true;
  labels = LayoutCursorLabels(hits, h, 50, 600, side);
  const std::vector<QRect> boxes = {QRect(200, 90, 80, 24), QRect(200, 114, 80, 24)};
  const TCursorLabel beside = labels[1];
  KeepCursorLabelsClear(labels, hits, h, boxes);
  const QRect text(labels[0].textX, labels[0].textY, 40, h);
  for (const QRect& box : boxes) EXPECT_FALSE(box.intersects(text));
  EXPECT_EQ(labels[0].textY, 138);
  EXPECT_EQ(labels[1].textY, beside.textY);
}

TEST_F(GraphMouseTest, CursorLabelTextsAndTheCursorAtThePlotsEnds) {
  TRVGraph& g = G();
  TGraphCursor& cursor = g.Cursor();
  cursor.Crossing(0).value = 12.5f;
  cursor.Crossing(0).run = "100%_pull.drf";
  cursor.Crossing(0).channel = "hp %s";
  // Written as the label boxes write their values: two decimals, the user's separator.
  EXPECT_EQ(cursor.LabelText(0, g.CursorLook()), " 12.50 ");
  g.SetCrsrTypes(true);
  g.SetCrsrTitles(true);
  EXPECT_EQ(cursor.LabelText(0, g.CursorLook()), " 12.50 hp %s 100%_pull.drf");
  {
    const TFormatSettingsScope comma({",", "."});
    EXPECT_EQ(cursor.LabelText(0, g.CursorLook()), " 12,50 hp %s 100%_pull.drf");
  }
  // At either end of the shown X range nothing is drawn; the crossings go.
  QImage img(400, 300, QImage::Format_RGB32);
  for (const double at : {0.0, 20.0}) {
    img.fill(Qt::white);
    cursor.SetCrossingCount(1);
    QPainter p(&img);
    cursor.Draw(p, at, g.Scale(), TRVGraphProbe::ClientArea(g).left(), g.CursorLook());
    p.end();
    EXPECT_EQ(cursor.CrossingCount(), 0);
    EXPECT_TRUE(cursor.Labels().isEmpty());
    bool blank = true;
    for (int y = 0; y < img.height() && blank; ++y)
      for (int x = 0; x < img.width() && blank; ++x) blank = img.pixel(x, y) == QColor(Qt::white).rgb();
    EXPECT_TRUE(blank) << at;
  }
  // Inside, the line crosses every graph and the label is drawn.
  img.fill(Qt::white);
  cursor.SetCrossingCount(1);
  cursor.Crossing(0).x = 150;
  cursor.Crossing(0).y = 100;
  cursor.Crossing(0).colour = clRed;
  QPainter p(&img);
  cursor.Draw(p, 10, g.Scale(), TRVGraphProbe::ClientArea(g).left(), g.CursorLook());
  p.end();
  ASSERT_EQ(cursor.Labels().size(), 1);
  EXPECT_EQ(img.pixel(150, 60), QColor(Qt::black).rgb()) << "the cursor line at X 10";
  EXPECT_TRUE(cursor.XText().startsWith(" X = "));
}

}  // namespace
}  // namespace talmik7
