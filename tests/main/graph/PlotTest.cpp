// The graph's plotting pass: curves through a recording canvas, the column
// reduction against a plain polyline, the division into stacked graphs, line
// selection, cursor crossings, the curve-layer cache, titles and captions,
// the label boxes, and three runs of known physics plotted and looked at.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPixmap>
#include <QRandomGenerator>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "GraphTestSupport.h"
#include "RVGraphProbe.h"
#include "Resource.h"
#include "RunFileBuilder.h"
#include "Solmet32.h"
#include "TempDir.h"
#include "graph/drawing/GraphCanvas.h"
#include "graph/view/MultiLabel.h"
#include "graph/view/PanelButton.h"
#include "graph/view/RVGraph.h"

namespace talmik7 {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct RecordingCanvas : TGraphCanvas {
  std::vector<std::string> log;
  void MoveTo(int x, int y) override { log.push_back("M" + std::to_string(x) + "," + std::to_string(y)); }
  void LineTo(int x, int y) override { log.push_back("L" + std::to_string(x) + "," + std::to_string(y)); }
  void Square(int l, int t, int r, int b) override {
    log.push_back("S" + std::to_string(l) + "," + std::to_string(t) + "," + std::to_string(r) + "," +
                  std::to_string(b));
  }
  void SetPen(TColor c, int style, int width) override {
    log.push_back("P" + std::to_string(c) + "/" + std::to_string(style) + "/" + std::to_string(width));
  }
  int ClipRight() const override { return 200; }
  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    for (const auto& s : log)
      if (s[0] == 'M' || s[0] == 'L') out.push_back(s);
    return out;
  }
};

// A run whose channel (with an X array of its own) holds the given values.
struct PlotRun {
  std::vector<float> x;
  TChannel* ch = nullptr;
};

PlotRun AddRun(TRVGraph& g, const std::string& name, std::vector<float> xs, std::vector<float> ys,
               ChannelId id = ChannelType::Power, int slot = 0) {
  auto run = std::make_unique<TRunData>();
  run->FileName = name;
  TChannel* ch = run->Channels[run->AddChannel(id, 0, "Power")].get();
  ch->Id = id;
  ch->Values = std::move(ys);
  ch->Count = static_cast<std::uint32_t>(ch->Values.size());
  ch->LineIndex = slot % 6 + 1;
  ch->ResetGears(1);
  ch->Gears->End[0] = ch->Count - 1;
  run->Selected[static_cast<std::size_t>(slot)] = ch;
  EXPECT_TRUE(g.GetData()->AppendRun(std::move(run), &g));
  PlotRun out{std::move(xs), ch};
  return out;
}

class PlotTest : public ::testing::Test {
 protected:
  void SetUp() override { test::EnsureApplication(); }
  // X 10 px per unit from 0; axis 1 1 px per unit from 0 on a 100-px graph.
  static void Scale(TRVGraph& g) {
    TRVGraphProbe::ClientArea(g) = QRect(0, 0, 200, 100);
    g.Scale().PlotMin[0] = 0;
    g.Scale().PixelsPerUnit[0] = 10;
    g.Scale().PlotMin[1] = 0;
    g.Scale().PlotMax[1] = 100;
    g.Scale().PixelsPerUnit[1] = 1;
  }
};

TEST_F(PlotTest, GearRangesBreakAtMissingValuesAndSkipTheirFirstPoint) {
  TGphData model;
  TRVGraph g(nullptr, model);
  Scale(g);
  PlotRun r = AddRun(g, "a.drf", {0, 1, 2, 3, 4, 5}, {0, 1, kNaN, 3, 4, 5});
  r.ch->XValues = r.x.data();
  RecordingCanvas c;
  g.Graph_Gear(&c, r.ch, 1, 0, 5, 0);
  EXPECT_EQ(c.Lines(), (std::vector<std::string>{"M10,99", "M30,97", "L40,96"}));

  std::vector<float> xs(25), ys(25, 50.0f);
  for (int i = 0; i < 25; ++i) xs[static_cast<std::size_t>(i)] = static_cast<float>(i);
  PlotRun r2 = AddRun(g, "b.drf", xs, ys);
  r2.ch->XValues = r2.x.data();
  RecordingCanvas c2;
  g.Graph_Gear(&c2, r2.ch, 1, 10, 20, 1);
  const auto lines = c2.Lines();
  ASSERT_EQ(lines.size(), 9u);  // points 11..19
  EXPECT_EQ(lines.front(), "M110,50");
  EXPECT_EQ(lines.back(), "L190,50");
  // Refused ranges and axes draw nothing.
  RecordingCanvas none;
  g.Graph_Gear(&none, r2.ch, 7, 0, 5, 1);
  g.Graph_Gear(&none, r2.ch, 1, 6, 5, 1);
  g.Graph_Gear(&none, r2.ch, 1, 0, 5, 9);
  EXPECT_TRUE(none.log.empty());

  // Through Graph_Data the selected gear's inclusive end is drawn; a second
  // channel slot of the same axis takes the dash-dot-dot style.
  TRunData& run = *g.GetData()->Runs[1];
  run.Selected[6] = run.Selected[0];
  RecordingCanvas viaData;
  g.Graph_Data(&viaData, 6, 1);
  EXPECT_EQ(viaData.log.front(), "P" + std::to_string(g.GetLineColor(1, 0)) + "/4/1");
  EXPECT_EQ(viaData.Lines().size(), 24u);  // points 1..24
}

// Long stretches of valid points are mapped in blocks; a placed cursor takes
// every point on its own. Gaps, points beyond the pixel bound and load-test
// marks on and around block edges must come out the same either way.
TEST_F(PlotTest, BlocksOfPointsDrawWhatPointByPointDraws) {
  TGphData model;
  TRVGraph g(nullptr, model);
  Scale(g);
  constexpr int n = 2400;
  std::vector<float> xs(n), ys(n);
  for (int i = 0; i < n; ++i) {
    xs[static_cast<std::size_t>(i)] = static_cast<float>(i) * 0.05f;
    ys[static_cast<std::size_t>(i)] = static_cast<float>(50 + 40 * std::sin(i * 0.07));
  }
  ys[100] = kNaN;
  xs[700] = kNaN;
  ys[856] = kNaN;  // a break just before a block
  for (int i = 1100; i < 1110; ++i) ys[static_cast<std::size_t>(i)] = kNaN;
  ys[1500] = 1e9f;
  ys[1501] = -1e9f;
  xs[1900] = std::numeric_limits<float>::infinity();
  ys[2200] = 1e9f;
  PlotRun r = AddRun(g, "a.drf", xs, ys);
  r.ch->XValues = r.x.data();
  TRunData& run = *g.GetData()->Runs[0];
  run.StepCount = 5;
  run.StepMid = {257, 258, 600, 5000, 1700};
  for (const auto& [first, end] :
       {std::pair{0, n}, std::pair{5, 1333}, std::pair{120, 300}, std::pair{256, 1025}, std::pair{1490, 1520}}) {
    RecordingCanvas blocks, points;
    g.Cursor().Placed = false;
    g.Graph_Gear(&blocks, r.ch, 1, first, end, 0);
    g.Cursor().Placed = true;
    g.Cursor().Pos = -100;  // crosses nothing
    g.Graph_Gear(&points, r.ch, 1, first, end, 0);
    EXPECT_EQ(blocks.log, points.log) << first << ".." << end;
    EXPECT_GT(blocks.log.size(), static_cast<std::size_t>(end - first) / 2) << first << ".." << end;
  }
}

TEST_F(PlotTest, LoadTestMarksAirFuelBaselineAndFarZoom) {
  TGphData model;
  TRVGraph g(nullptr, model);
  Scale(g);
  PlotRun r = AddRun(g, "a.drf", {0, 1, 2, 3, 4}, {10, 12, 14, 16, 18}, ChannelType::AirFuel);
  r.ch->XValues = r.x.data();
  TRunData& run = *g.GetData()->Runs[0];
  run.StepCount = 2;
  run.StepMid = {2, 3};
  g.Scale().PlotMin[1] = 10;
  g.Scale().PlotMax[1] = 20;
  g.Scale().PixelsPerUnit[1] = 20;
  g.SetShowAFRBaseline(true);
  RecordingCanvas c;
  g.Graph_Gear(&c, r.ch, 1, 0, 5, 0);
  // Marks: 3-pixel squares around points 2 and 3.
  EXPECT_NE(std::find(c.log.begin(), c.log.end(), "S17,17,23,23"), c.log.end());
  EXPECT_NE(std::find(c.log.begin(), c.log.end(), "S27,-23,33,-17"), c.log.end());
  // The baseline: colour 254, dash-dot, 140 px below the top for 13 on 10..20.
  const auto at = std::find(c.log.begin(), c.log.end(), "P254/3/1");
  ASSERT_NE(at, c.log.end());
  EXPECT_EQ(*(at + 1), "M1,140");
  EXPECT_EQ(*(at + 2), "L199,140");
  // Not for a second drum's air/fuel channel.
  r.ch->Id = ChannelType::Make(ChannelType::AirFuel, 1);
  RecordingCanvas c2;
  g.Graph_Gear(&c2, r.ch, 1, 0, 5, 0);
  EXPECT_EQ(std::find(c2.log.begin(), c2.log.end(), "P254/3/1"), c2.log.end());

  // A far zoom: coordinates stay in range and the cut segment keeps its slope.
  g.Scale().PixelsPerUnit[0] = 1e9f;
  g.SetShowAFRBaseline(false);
  run.StepCount = 0;
  RecordingCanvas far;
  g.Graph_Gear(&far, r.ch, 1, 0, 5, 0);
  for (const auto& s : far.Lines()) {
    const long long x = std::stoll(s.substr(1, s.find(',') - 1));
    EXPECT_LE(std::llabs(x), 1 << 20) << s;
  }
}

TEST_F(PlotTest, CursorCrossingsAreRecordedInARing) {
  TGphData model;
  TRVGraph g(nullptr, model);
  Scale(g);
  g.Scale().PlotMax[1] = 200;
  g.Cursor().Placed = true;
  g.Cursor().Pos = 3000;
  PlotRun r = AddRun(g, "a.drf", {2980, 2990, 3010, 3000, 3000}, {90, 100, 120, 50, 60});
  r.ch->XValues = r.x.data();
  RecordingCanvas c;
  g.Graph_Gear(&c, r.ch, 1, 0, 5, 0);
  // Crossings: 2990..3010 at 110, and 3010 -> 3000 (ending on the cursor) at 50;
  // the segment standing on X = 3000 crosses nothing.
  ASSERT_EQ(g.Cursor().CrossingCount(), 2);
  EXPECT_FLOAT_EQ(g.Cursor().Crossing(0).value, 110.0f);
  EXPECT_EQ(g.Cursor().Crossing(0).run, "a.drf");
  EXPECT_EQ(g.Cursor().Crossing(0).colour, g.GetLineColor(0, 0));
  EXPECT_EQ(g.Cursor().Crossing(0).x, 30000);
  EXPECT_EQ(g.Cursor().Crossing(0).y, 100 - 110);

  // 105 crossings: the ring keeps the last 100, the count wraps to 5.
  std::vector<float> xs, ys;
  for (int i = 0; i < 106; ++i) {
    xs.push_back(i % 2 ? 3001.0f : 2999.0f);
    ys.push_back(static_cast<float>(i));
  }
  PlotRun z = AddRun(g, "b.drf", xs, ys);
  z.ch->XValues = z.x.data();
  g.Cursor().ClearCrossings();
  g.Graph_Gear(&c, z.ch, 1, 0, 106, 1);
  EXPECT_EQ(g.Cursor().CrossingCount(), 5);
  EXPECT_FLOAT_EQ(g.Cursor().Crossing(4).value, 104.5f);
}

// A solid one-pixel line keeps the picture a plain polyline of every point
// draws. On an image the columns are written straight into the pixels; on
// other devices the reduced points are stroked by the painter.
TEST_F(PlotTest, ColumnReductionDrawsTheSamePixelsAsAPlainPolyline) {
  QRandomGenerator rng(7);
  for (const bool onImage : {true, false})
    for (const int points : {50, 3000, 40000}) {
      SCOPED_TRACE(testing::Message() << points << " points, " << (onImage ? "image" : "pixmap"));
      QPolygon all;
      double y = 100;
      for (int i = 0; i < points; ++i) {
        y = std::clamp(y + rng.bounded(21) - 10, -20.0, 220.0);
        all.append(QPoint(i * 400 / points, static_cast<int>(y)));
      }
      QImage plain(400, 200, QImage::Format_RGB32);
      plain.fill(Qt::white);
      {
        QPainter p(&plain);
        p.setPen(QPen(Qt::blue, 0));
        p.drawPolyline(all);
      }
      QImage reduced(400, 200, QImage::Format_RGB32);
      QPixmap pixmap(400, 200);
      reduced.fill(Qt::white);
      pixmap.fill(Qt::white);
      {
        QPainter p;
        if (onImage)
          p.begin(&reduced);
        else
          p.begin(&pixmap);
        TPainterCanvas c(p, 400);
        c.SetPen(0xFF0000, 0, 1);
        if (points == 3000) {
          // Point by point, as a caller without a polyline draws.
          c.MoveTo(all[0].x(), all[0].y());
          for (int i = 1; i < all.size(); ++i) c.LineTo(all[i].x(), all[i].y());
        } else {
          c.Polyline(all.constData(), static_cast<int>(all.size()));
        }
      }
      if (!onImage) reduced = pixmap.toImage().convertToFormat(QImage::Format_RGB32);
      const auto set = [](const QImage& img, int x, int y) {
        return x >= 0 && y >= 0 && x < img.width() && y < img.height() && img.pixel(x, y) != 0xFFFFFFFF;
      };
      int differ = 0, line = 0, stray = 0;
      for (int yy = 0; yy < 200; ++yy)
        for (int xx = 0; xx < 400; ++xx) {
          line += set(plain, xx, yy);
          if (set(plain, xx, yy) == set(reduced, xx, yy)) continue;
          ++differ;
          // A differing pixel is a joint pixel: it touches the line both draw.
          bool touches = false;
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
              touches = touches || (set(plain, xx + dx, yy + dy) && set(reduced, xx + dx, yy + dy));
          stray += !touches;
        }
      EXPECT_EQ(stray, 0);
      // The stroker picks joint pixels of a dense line by the stroke's
      // direction; the column spans take every pixel each segment covers, so
      // a few joint pixels differ while the line stays where it was.
      if (points == 50) {
        EXPECT_EQ(differ, 0);
      }
      EXPECT_LE(differ, onImage ? line / 100 : 10) << "of " << line;
    }
}

// Dense data far beyond the image and a line that only stays in one spot:
// the spans are cut at the image's edges and a spot alone draws nothing.
TEST_F(PlotTest, ColumnSpansStayInsideTheImage) {
  QImage img(20, 10, QImage::Format_RGB32);
  img.fill(Qt::white);
  {
    QPainter p(&img);
    TPainterCanvas c(p, 20);
    c.SetPen(0xFF0000, 0, 1);
    const QPoint far[] = {{-5, -1000000}, {-5, 1000000}, {5, -1000000}, {5, 1000000}, {6, 3}, {6, 3}, {25, 1 << 20}};
    c.Polyline(far, 7);
    const QPoint spot[] = {{12, 4}, {12, 4}, {12, 4}};
    c.Polyline(spot, 3);
  }
  int blue = 0;
  for (int y = 0; y < 10; ++y) {
    EXPECT_EQ(img.pixel(5, y), qRgb(0, 0, 255)) << y;
    blue += img.pixel(12, y) != 0xFFFFFFFF;
  }
  EXPECT_EQ(img.pixel(6, 3), qRgb(0, 0, 255));
  EXPECT_EQ(blue, 0);
}

TEST_F(PlotTest, DivideRectRatiosAndLayoutSettings) {
  TGphData model;
  TRVGraph g(nullptr, model);
  std::array<QRect, 3> rects;
  g.Scale().DivideStack(QRect(QPoint(0, 40), QPoint(99, 299)), rects, 1);
  EXPECT_EQ(rects[0].top(), 40);
  EXPECT_EQ(rects[0].bottom() + 1, 165);
  EXPECT_EQ(rects[1].top(), 175);
  EXPECT_EQ(rects[1].bottom() + 1, 300);
  g.Scale().Shares = {1, 1, 0.2f, 1, 1, 1};
  g.Scale().DivideStack(QRect(0, 0, 100, 300), rects, 2);
  EXPECT_EQ(g.Scale().Shares[2], 1.0f) << "a share below a tenth is refused";
  g.Scale().Shares[2] = 0.25f;
  g.Scale().DivideStack(QRect(0, 0, 100, 300), rects, 2);
  EXPECT_EQ(g.Scale().Shares[5], 0.25f);
  EXPECT_EQ(g.GetRatio(3), 0.0f);
  g.SetRatio(3, 9);
  g.SetRatio(1, 2);
  EXPECT_EQ(g.GetRatio(1), 2.0f);
  g.SetNumGraphs(7);
  EXPECT_EQ(g.Scale().NumGraphs, 3);
  g.SetNumGraphs(-1);
  EXPECT_EQ(g.Scale().NumGraphs, 0);
  EXPECT_TRUE(TRVGraph::InRect(QRect(0, 0, 10, 10), 10, 10));
  EXPECT_FALSE(TRVGraph::InRect(QRect(0, 0, 10, 10), 11, 0));
}

TEST_F(PlotTest, SelectionTogglesByColourAndGraph) {
  TGphData model;
  TRVGraph g(nullptr, model);
  g.Scale().NumGraphs = 1;
  AddRun(g, "a.drf", {}, {});
  AddRun(g, "b.drf", {}, {});
  AddRun(g, "c.drf", {}, {}, ChannelType::Power, 1);  // graph 0's right axis
  auto width = [&](int run, int pen) { return g.GetDataPen(run, pen)->Width; };
  const TColor a = g.GetLineColor(0, 0), b = g.GetLineColor(1, 0), c = g.GetLineColor(2, 1);
  EXPECT_FALSE(g.SelectLine(TRVGraph::kBaselineColor, 1));
  EXPECT_TRUE(g.SelectLine(a, 1));
  EXPECT_EQ(width(0, 0), 2);
  EXPECT_EQ(width(1, 0), 1);
  EXPECT_TRUE(g.CtrlSelectLine(b, 1));
  EXPECT_EQ(width(0, 0), 2) << "a ctrl-click keeps the others";
  EXPECT_EQ(width(1, 0), 2);
  EXPECT_TRUE(g.SelectLine(c, 1));
  EXPECT_EQ(width(2, 1), 2);
  EXPECT_EQ(width(0, 0), 1) << "a plain click deselects the others";
  EXPECT_TRUE(g.SelectLine(c, 1));
  EXPECT_EQ(width(2, 1), 1) << "a second click deselects";
  EXPECT_TRUE(g.SelectLine(a, 2));
  EXPECT_EQ(width(0, 0), 1) << "wrong graph";
  g.CtrlSelectLine(a, 1);
  g.UnselectAll();
  EXPECT_EQ(width(0, 0), 1);
  EXPECT_EQ(g.GetDataPen(3, 0), nullptr);

  TPen pen{0x123456, TPen::psDot, 1, TPen::pmCopy};
  g.SetDataPen(2, 4, &pen);
  EXPECT_EQ(g.GetDataPen(2, 4)->Color, 0x123456u);
  EXPECT_NE(g.GetLineColor(2, 0), 0x123456);
  g.SetDataPen(2, 1, &pen);
  EXPECT_EQ(g.GetLineColor(2, 1), 0x123456);
  TPen dipped;
  EXPECT_TRUE(g.DipPen(2, 1, &dipped));
  EXPECT_EQ(dipped.Style, TPen::psDot);
  EXPECT_FALSE(g.DipPen(12, 0, &dipped));
}

TEST_F(PlotTest, TickTextsAndLabelTypes) {
  struct Case {
    float value, step;
    const char* text;
  };
  for (const Case& c : {Case{12.345f, 0.05f, "12.35"}, Case{12.345f, 5, "12"}, Case{12.345f, 0.3f, "12.3"},
                        Case{12.345f, 0, "12"}, Case{-3.5f, -0.5f, "-3.5"}})
    EXPECT_EQ(TRVGraph::Lbl2Str(c.value, c.step), c.text) << c.step;

  TGphData model;
  QWidget page;
  auto* g = new TRVGraph(&page, model);
  g->Loaded();
  page.show();
  TGphData& d = *g->GetData();
  d.DistinctIds = {ChannelType::None, ChannelType::Power, ChannelType::AirFuel};
  d.ChannelNames = {"None", "Power", "Air/Fuel"};
  PlotRun a = AddRun(*g, "a%s.drf", {}, {});
  a.ch->Max = 100.5f;
  TChannel* af = d.Runs[0]->Channels[d.Runs[0]->AddChannel(ChannelType::AirFuel, 0, "Air/Fuel")].get();
  af->Id = ChannelType::AirFuel;
  af->LineIndex = 2;
  d.Runs[0]->Selected[1] = af;
  auto second = std::make_unique<TRunData>();
  second->FileName = "b.drf";
  ASSERT_TRUE(d.AppendRun(std::move(second), g));
  d.SelectedIds[0] = ChannelType::Power;
  d.SelectedIds[1] = ChannelType::AirFuel;
  g->AxisButtonAt(1)->SetTag(1);
  g->AxisButtonAt(2)->SetTag(2);
  g->SetLabelType(1);  // redraws: the hand-made layout goes after
  g->Scale().GraphRects[0] = QRect(40, 20, 300, 200);
  g->DrawLabels();
  TMultiLabel* box = g->LabelBoxes()[0];
  ASSERT_EQ(box->FCount, 2);
  // Names are texts, never formats; air/fuel is left out; a run without the
  // channel shows N/A.
  EXPECT_EQ(box->NameLabel(0)->text(), "a%s.drf Max Power = 100.50 ");
  EXPECT_EQ(box->ValueLabel(0)->text(), "");
  EXPECT_EQ(box->NameLabel(1)->text(), "b.drf Max Power = N/A ");
  EXPECT_EQ(box->ValueLabel(1)->text(), "");
  EXPECT_FALSE(box->isHidden());
  EXPECT_EQ(box->pos(), QPoint(40 + 15, 20 + 10));  // 5 % of the graph
  const QSize laidOut = box->size();
  g->DrawLabels();
  EXPECT_EQ(box->size(), laidOut);

  g->SetLabelType(3);
  g->DrawLabels();
  EXPECT_TRUE(box->isHidden());
  EXPECT_EQ(g->LabelBoxes()[4]->NameLabel(1)->text(), "b.drf");
  const int before = g->DrawCount();
  g->SetLabelType(3);
  EXPECT_EQ(g->DrawCount(), before);
  g->SetLabelType(7);
  EXPECT_EQ(g->View().LabelType, 0);
  EXPECT_TRUE(g->LabelBoxes()[4]->isHidden());

  // A box dragged below graph 0 goes to graph 1 with percentages of it.
  g->Scale().NumGraphs = 2;
  g->Scale().GraphRects[0] = QRect(QPoint(10, 10), QPoint(209, 109));
  g->Scale().GraphRects[1] = QRect(QPoint(10, 120), QPoint(209, 219));
  box->move(60, 150);
  g->LabelMoved(box, g, 60, 150);
  EXPECT_EQ(box->FGraphIndex, 1);
  EXPECT_FLOAT_EQ(box->FXPercent, 25.0f);
  EXPECT_FLOAT_EQ(box->FYPercent, 30.0f);
  EXPECT_EQ(box->pos(), QPoint(60, 150));
}

TEST_F(PlotTest, MultiLabelRowsLayoutAndPosition) {
  QWidget parent;
  parent.resize(400, 300);
  auto* box = new TMultiLabel(&parent);
  box->SetNumLabels(-3);
  EXPECT_EQ(box->FCount, 0);
  box->CheckLabels();
  EXPECT_EQ(box->size(), QSize(0, 2));
  box->SetNumLabels(5);
  QImage icon(16, 16, QImage::Format_RGB32);
  icon.fill(Qt::red);
  for (int i = 0; i < 5; ++i) {
    box->NameLabel(i)->setText(QString("row %1").arg(i));
    TMultiLabel::FitLabel(box->NameLabel(i));
  }
  box->SetIconImage(&icon, 1);
  box->SetNumLabels(2);
  ASSERT_EQ(box->FCount, 2);
  EXPECT_EQ(box->NameLabel(1)->text(), "row 1");
  EXPECT_NE(box->GetIconImage(1), nullptr);
  EXPECT_EQ(box->GetIconImage(2), nullptr);
  box->CheckLabels();
  const int h = box->NameLabel(0)->height();
  EXPECT_EQ(box->NameLabel(0)->pos(), QPoint(2, 2));
  EXPECT_EQ(box->NameLabel(1)->pos(), QPoint(16 + 4, 2 + h + 2));
  EXPECT_EQ(box->height(), 2 + 2 * (h + 2) + 1);
  EXPECT_EQ(box->width(), 16 + box->NameLabel(1)->width() + 6);

  box->SetRect(100, 50, 300, 250);
  EXPECT_EQ(box->pos(), QPoint(110, 60));
  box->move(150, 90);
  box->AfterDrag();
  EXPECT_FLOAT_EQ(box->FXPercent, 25.0f);
  EXPECT_FLOAT_EQ(box->FYPercent, 20.0f);
}

// Three runs of one drum accelerating evenly from 10 to 150 ft/s in 4, 5 and
// 6 seconds: the drum's force is inertia times acceleration, so power at a
// given speed goes as 1 / time and the peak powers stand 1.5 : 1.2 : 1.
TEST_F(PlotTest, ThreeRunsOfKnownPhysicsAsPowerAndTorqueOverRpm) {
  InitSolmet32();
  test::TempDir dir;
  TGphData model;
  QWidget page;
  auto* g = new TRVGraph(&page, model);
  g->Loaded();
  TGphData& d = *g->GetData();
  LoadDefaultUnits(d.Units);
  const ChannelId ids[7] = {ChannelType::RPM, ChannelType::Power, ChannelType::None, ChannelType::Torque};
  g->SetAxisChannels(ids, 7);
  g->SetOnRequestData([g](QObject*) {
    TGphData& data = *g->GetData();
    CalculateData(&data);
    UpdateGraphable(&data);
    LoadUnitsStrings(&data);
    LoadChannelStrings(&data);
    for (int r = 0; r < data.NumRuns(); ++r) data.CalcRunRanges(r);
  });
  g->SetTitle("Three pulls");
  g->SetSubTitle("Power and torque over engine speed");
  g->Scale().NumGraphs = 2;
  g->SetLabelType(1);
  page.resize(1000, 700);
  g->setGeometry(0, 0, 1000, 700);
  page.show();
  for (const double seconds : {4.0, 5.0, 6.0}) {
    fixtures::RunFileBuilder b = fixtures::TypicalRun(seconds);
    const std::string path = b.WriteTo(dir.File("pull_" + std::to_string(static_cast<int>(seconds)) + "s.drf"));
    ASSERT_EQ(d.LoadAndAppendRun(path, g) & 0xFF, 0);
  }
  g->ReInit();
  test::Pump(30);
  const QImage img = g->grab().toImage().convertToFormat(QImage::Format_RGB32);
  test::SavePng(img, "graph_three_pulls_power_torque");

  ASSERT_EQ(d.NumRuns(), 3);
  std::array<float, 3> peak{};
  for (int r = 0; r < 3; ++r) {
    const TChannel* power = d.Runs[static_cast<std::size_t>(r)]->Selected[0];
    ASSERT_NE(power, nullptr);
    ASSERT_NE(d.Runs[static_cast<std::size_t>(r)]->Selected[2], nullptr);
    peak[static_cast<std::size_t>(r)] = power->Max;
  }
  EXPECT_NEAR(peak[0] / peak[2], 1.5, 0.08);
  EXPECT_NEAR(peak[1] / peak[2], 1.2, 0.06);
  // Each run's colour is on both graphs; the captions name the channels.
  for (int r = 0; r < 3; ++r) {
    const QRgb colour = ToQColor(g->GetLineColor(r, 0)).rgb() & 0xFFFFFF;
    for (int graph = 0; graph < 2; ++graph) {
      const QRect area = g->Scale().GraphRects[static_cast<std::size_t>(graph)];
      int hits = 0;
      for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) hits += (img.pixel(x, y) & 0xFFFFFF) == colour;
      EXPECT_GT(hits, area.width() / 4) << "run " << r << " graph " << graph;
    }
  }
  EXPECT_TRUE(g->AxisButtonAt(1)->Caption().contains("Power"));
  EXPECT_TRUE(g->AxisButtonAt(3)->Caption().contains("Torque"));
  EXPECT_TRUE(g->AxisButtonAt(0)->Caption().contains("RPM"));
  EXPECT_TRUE(g->AxisButtonAt(0)->isVisible());
  // Maximum-value boxes on both graphs, one row per run.
  for (int graph = 0; graph < 2; ++graph) {
    TMultiLabel* box = g->LabelBoxes()[static_cast<std::size_t>(graph)];
    EXPECT_TRUE(box->isVisible());
    ASSERT_EQ(box->FCount, 3);
    EXPECT_TRUE(box->NameLabel(0)->text().startsWith("pull_4s.drf Max ")) << box->NameLabel(0)->text().toStdString();
    EXPECT_TRUE(g->Scale().GraphRects[static_cast<std::size_t>(graph)].contains(box->pos()));
  }
  // The tick labels keep clear of each other and of the buttons.
  for (std::size_t i = 0; i < g->TickLabelPlaces().size(); ++i) {
    for (std::size_t j = i + 1; j < g->TickLabelPlaces().size(); ++j)
      EXPECT_FALSE(g->TickLabelPlaces()[i].intersects(g->TickLabelPlaces()[j])) << i << " " << j;
    for (int a = 0; a < TRVGraph::kAxes; ++a)
      if (const TPanelButton* b = g->AxisButtonAt(a); b->isVisible()) {
        EXPECT_FALSE(g->TickLabelPlaces()[i].intersects(b->geometry())) << i;
      }
  }

  // Nothing changed: the next pass re-composites the cached curve layers
  // into the same picture; a selection draws them anew.
  const int cached = g->CachedPasses();
  const QImage screen = g->Picture().copy();
  g->DrawGraph();
  EXPECT_EQ(g->CachedPasses(), cached + 1);
  EXPECT_TRUE(g->Picture() == screen);
  g->SelectLine(g->GetLineColor(0, 0), 1);
  g->DrawGraph();
  EXPECT_EQ(g->CachedPasses(), cached + 1);
  EXPECT_FALSE(g->Picture() == screen);
  d.ClearRuns();
  FreeSolmet32();
}

}  // namespace
}  // namespace talmik7
