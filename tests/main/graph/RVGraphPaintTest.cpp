// The graph control's picture: what it paints with loaded runs, stacked
// graphs, picture mode, the axis menus, and the tick labels kept apart.
#include <gtest/gtest.h>

#include <QAction>
#include <QHBoxLayout>
#include <QImage>
#include <QMenu>
#include <vector>

#include "RVGraphFixture.h"
#include "Resource.h"
#include "RunFileBuilder.h"
#include "Solmet32.h"
#include "TempDir.h"
#include "graph/view/PanelButton.h"
#include "graph/view/RunListView.h"

namespace talmik7 {
namespace {

using test::KeySink;
using test::kKey;
using test::MakeRun;
using test::RVGraphTest;

// Where the pixels of a colour lie in an image.
QRect PixelsOf(const QImage& img, QRgb rgb) {
  // A null rectangle united with another gives that other one, so no match returns an empty
  // rectangle and several matches return their common bounds. One stray pixel of the colour is
  // enough to widen the result. The mask drops alpha.
  QRect r;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if ((img.pixel(x, y) & 0xFFFFFF) == (rgb & 0xFFFFFF)) r = r.united(QRect(x, y, 1, 1));
  return r;
}

TEST_F(RVGraphTest, PaintsBackgroundFrameAndBottomTitleWithTwoLoadedRuns) {
  InitSolmet32();
  test::TempDir dir;
  KeySink sink;
  // The sink and the model are declared before the page because locals are destroyed in reverse:
  // the page deletes the graph first, while the model it works on and the sink it stores through
  // still exist.
  TGphData model;
  QWidget page;
  auto* list = new TRunListView(&page);
  list->setHeaderLabels({"Run", "Title", "Date", "Type", "Location", "Ratio"});
  auto* g = new TRVGraph(&page, model);
  QVBoxLayout lay(&page);
  lay.addWidget(list, 1);
  lay.addWidget(g, 3);
  g->SetListView(list);
  g->UseSettings(TRVGraphSettings::Read(kKey), sink);
  g->Loaded();
  page.resize(800, 600);
  page.show();
  for (int n = 1; n <= 2; ++n) {
    fixtures::RunFileBuilder b = fixtures::TypicalRun(2.0);
    b.title = "Pull " + std::to_string(n);
    const std::string path = b.WriteTo(dir.File("pull_00" + std::to_string(n) + ".drf"));
    // The low byte of the result is zero when the load succeeded; the assertion stops the test
    // here, since the row checks below need both runs.
    ASSERT_EQ(g->GetData()->LoadAndAppendRun(path, g) & 0xFF, 0);
  }
  g->SetBtmTitle("Chassis dyno - two pulls");
  g->SetClrBottomTitle(clRed);
  g->ReInit();
  test::Pump(50);
  const QImage whole = page.grab().toImage();
  test::SavePng(whole, "graph_two_runs");
  const QImage img = g->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(list->RowCount(), 2);
  EXPECT_EQ(list->Row(1)->text(0), "pull_002.drf");

  // The bottom title: centred, its line starting at DrawHeight - 1.5 line heights.
  const QFontMetrics fm(g->View().BottomTitleFont.Font);
  // The text's advance is halved as an integer, then taken from the middle: a 780-pixel control
  // and a 151-pixel title give 390 - 75 = 315.
  const int x = static_cast<int>(g->width() / 2.0f - fm.horizontalAdvance(g->View().BottomTitle) / 2);
  const int y = static_cast<int>(g->height() - fm.height() * 1.5);
  // The title was set to pure red, so its bounds can be found by colour. This holds only while
  // nothing else in the control is painted in that same red.
  const QRect title = PixelsOf(img, qRgb(255, 0, 0));
  ASSERT_FALSE(title.isEmpty());
  EXPECT_NEAR(title.left(), x, 2);
  EXPECT_GE(title.top(), y);
  EXPECT_LE(title.bottom(), y + fm.height());
  EXPECT_NEAR(title.center().x(), g->width() / 2, 3);
  // The sunken bevel, the background at the left edge, the plot area's frame.
  EXPECT_EQ(img.pixel(0, 10) & 0xFFFFFF, ToQColor(clBtnShadow).rgb() & 0xFFFFFF);
  EXPECT_EQ(img.pixel(g->width() - 1, 10) & 0xFFFFFF, ToQColor(clBtnHighlight).rgb() & 0xFFFFFF);
  EXPECT_EQ(img.pixel(3, 5) & 0xFFFFFF, 0xFFFFFFu);
  const QRect plot = g->Scale().GraphRects[0];
  EXPECT_EQ(img.pixel(plot.center().x(), plot.top()) & 0xFFFFFF, 0u);
  // The centre must show bare background, so a curve or grid line crossing this pixel would fail
  // the check.
  EXPECT_EQ(img.pixel(plot.center()) & 0xFFFFFF, 0xFFFFFFu);
  // An empty bottom title draws nothing.
  g->SetBtmTitle("");
  g->DrawGraph();
  EXPECT_TRUE(PixelsOf(g->grab().toImage().convertToFormat(QImage::Format_RGB32), qRgb(255, 0, 0)).isEmpty());
  g->GetData()->ClearRuns();
  FreeSolmet32();
}

TEST_F(RVGraphTest, StackedGraphsShareTheHeightWithTenPixelGaps) {
  TGphData model;
  QWidget page;
  auto* g = new TRVGraph(&page, model);
  g->Loaded();
  g->resize(600, 400);
  page.show();
  g->Scale().NumGraphs = 3;
  g->Scale().Shares[1] = 2.0f;
  g->DrawGraph();
  const auto& r = g->Scale().GraphRects;
  // QRect::bottom() is the last row inside the rectangle, hence the extra 1: a graph ending at row
  // 99 and the next starting at row 110 leave the ten rows 100 to 109 between them.
  EXPECT_EQ(r[1].top() - r[0].bottom() - 1, 10);
  EXPECT_EQ(r[2].top() - r[1].bottom() - 1, 10);
  // Shares 1 : 2 : 1 of the height, each graph giving up 5 pixels per gap side.
  const int h = r[2].bottom() + 1 - r[0].top();
  // Of the shares 1 + 2 + 1 = 4 the first graph has a quarter and the second a half. At a height
  // of 360 that makes 90 - 5 = 85 and 180 - 5 = 175 pixels.
  EXPECT_EQ(r[0].height(), std::lround(h * 0.25 - 5));
  EXPECT_EQ(r[1].height(), std::lround(h * 0.5 - 5));
  // A share below a tenth is refused: the last accepted shares stay.
  g->Scale().Shares[0] = 0.1f;
  g->DrawGraph();
  EXPECT_EQ(g->Scale().Shares[0], 1.0f);
  test::SavePng(g->grab().toImage(), "graph_three_stacked");
}

TEST_F(RVGraphTest, PictureModeAndTheTextsOnlyConstructor) {
  TGphData model;
  QWidget page;
  auto* g = new TRVGraph(&page, model);
  g->Loaded();
  page.show();
  g->GetData()->Smoothing = 3;
  g->SetEggMode(true);
  EXPECT_EQ(g->Background().size(), g->size());

  // Built with texts only over the same model: shown and destroyed without
  // harm, and without taking the model's notifications from the full graph.
  // The texts are the model's, so it reads the full graph's.
  auto* bare = new TRVGraph(&page, model, TRVGraph::TBuild::TextsOnly);
  EXPECT_EQ(bare->GetGraphString(1), g->GetGraphString(1));
  EXPECT_FALSE(bare->GetGraphString(1).isEmpty());
  bare->resize(100, 100);
  bare->show();
  bare->ReInit();
  bare->DrawGraph();
  const QImage img = bare->grab().toImage();
  EXPECT_EQ(img.size(), QSize(100, 100));
  // Deleting the second view must leave the full graph attached to the shared model; the run
  // appended next proves it, because the full graph's count of shown runs goes up to 1.
  delete bare;
  ASSERT_TRUE(model.AppendRun(MakeRun("kept.drf"), this));
  EXPECT_EQ(g->Scale().RunsShown, 1);

  // The model outlives its graph and no longer calls it.
  delete g;
  // With no graph left, appending must still succeed; a pointer to the deleted graph kept in the
  // model would be used here.
  EXPECT_TRUE(model.AppendRun(MakeRun("after.drf"), this));
  EXPECT_EQ(model.NumRuns(), 2);
}

TEST_F(RVGraphTest, AxisMenusCaptionsAndReadOnly) {
  TGphData model;
  TRVGraph g(nullptr, model);
  TGphData& d = *g.GetData();
  // The tables run in parallel: one index names the same channel in all three, in the flags for an
  // axis, in the menu entries and in a button's tag.
  d.DistinctIds = {ChannelType::None, ChannelType::Speed, ChannelType::Make(ChannelType::Speed, 1), ChannelType::Power};
  d.ChannelNames = {"None", "Speed", "Speed", "Power"};
  d.ChannelShortNames = {"None", "mph", "mph", "hp"};
  d.Graphable[1] = {1, 1, 1, 0};
  Add(g, "a.drf");
  TChannel* ch = d.Runs[0]->Channels[d.Runs[0]->AddChannel(ChannelType::Speed, 0, "Speed")].get();
  // Selected starts at the first Y axis, so entry 0 belongs to axis 1. This is the channel that
  // must receive the 10..90 set by hand for that axis.
  d.Runs[0]->Selected[0] = ch;
  g.manScale(1, 10, 90);
  g.manScale(0, 0, 5);
  g.AxisBtnClick(g.AxisButtonAt(3));  // leaving axis 1: its channel keeps 10..90
  EXPECT_EQ(SavedMax(*ch), 90);
  EXPECT_EQ(SavedMin(*ch), 10);
  EXPECT_EQ(SavedXMax(*ch), 5);
  EXPECT_EQ(g.MenuAxis(), 3);
  g.SetMenuAxis(1);
  g.initAxisMenus();
  ASSERT_EQ(g.AxisMenuActions().size(), 4u);
  // Entries 1 and 2 have the same name, so the second instance, numbered 1 in its identifier, is
  // told apart by a suffix counted from one.
  EXPECT_EQ(g.AxisMenuActions()[2]->text(), "Speed - 2");
  EXPECT_EQ(g.AxisMenuActions()[1]->text(), "Speed");
  // The flag for entry 3 is 0 on axis 1, so its action exists but stays hidden, which keeps action
  // indexes equal to table indexes.
  EXPECT_FALSE(g.AxisMenuActions()[3]->isVisible());
  EXPECT_TRUE(g.AxisMenuActions()[0]->isVisible());
  EXPECT_EQ(g.AxisButtonAt(1)->DropdownMenu, g.AxisChannelMenu());
  g.AxisButtonAt(2)->SetTag(2);
  g.SetAxisCaption(2);
  EXPECT_EQ(g.AxisButtonAt(2)->Caption(), " mph - 2 ");
  g.AxisButtonAt(4)->SetTag(9);  // outside the table: None, default range
  g.Scale().PlotMax[4] = 7;
  g.SetAxisCaption(4);
  EXPECT_EQ(g.AxisButtonAt(4)->Tag(), 0);
  EXPECT_EQ(g.AxisButtonAt(4)->Caption(), " None ");
  EXPECT_EQ(g.Scale().PlotMax[4], 100);
  // The five identifiers not listed are value-initialised, so the call gets a full set of seven
  // axes.
  const ChannelId ids[7] = {ChannelType::Time, ChannelType::Power};
  g.SetAxisChannels(ids, 7);
  EXPECT_TRUE(g.ValidAxes());
  EXPECT_EQ(d.SelectedIds[0], ChannelId(13));
  g.SetReadOnly(true);
  for (int a = 0; a < TRVGraph::kAxes; ++a) EXPECT_FALSE(g.AxisButtonAt(a)->isEnabled());
}

// Every tick label lies inside the control, clear of every other tick label,
// of the inside of every graph and of every shown axis button.
void ExpectNoOverlap(const TRVGraph& g, const QString& what) {
  // A fatal assertion in a helper leaves only the helper, not the calling test. It also keeps the
  // loops below from passing because there are no labels to compare.
  const auto& labels = g.TickLabelPlaces();
  ASSERT_GT(labels.size(), 4u) << what.toStdString();
  std::vector<QRect> buttons;
  // isVisible() is true only when the parents are shown too, so the caller has to show the page
  // first or no button is checked.
  for (int a = 0; a < TRVGraph::kAxes; ++a)
    if (const TPanelButton* b = g.AxisButtonAt(a); b && b->isVisible()) buttons.push_back(b->geometry());
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const QRect& a = labels[i];
    EXPECT_TRUE(g.rect().contains(a)) << what.toStdString() << " label " << i << " leaves the control";
    for (std::size_t j = i + 1; j < labels.size(); ++j)
      EXPECT_FALSE(a.intersects(labels[j]))
          << what.toStdString() << ": labels " << i << " (" << a.x() << "," << a.y() << ") and " << j << " ("
          << labels[j].x() << "," << labels[j].y() << ") overlap";
    for (int k = 0; k < g.Scale().NumGraphs; ++k) {
      // The rectangle shrinks by one pixel on each side, so a label may touch the frame line but
      // not the area within it.
      const QRect inside = g.Scale().GraphRects[static_cast<std::size_t>(k)].adjusted(1, 1, -1, -1);
      EXPECT_FALSE(a.intersects(inside)) << what.toStdString() << ": label " << i << " inside graph " << k;
    }
    for (const QRect& b : buttons)
      EXPECT_FALSE(a.intersects(b)) << what.toStdString() << ": label " << i << " under an axis button";
  }
}

TEST_F(RVGraphTest, AxesOfTwoComputedRunsAtTwoSizes) {
  InitSolmet32();
  test::TempDir dir;
  TGphData model;
  QWidget page;
  auto* g = new TRVGraph(&page, model);
  g->Loaded();
  LoadDefaultUnits(g->GetData()->Units);
  const ChannelId ids[7] = {ChannelType::Time, ChannelType::Speed, ChannelType::RPM};
  g->SetAxisChannels(ids, 7);
  // Set before the runs are loaded, because the graph asks for data as runs arrive. Channels are
  // computed first, since the graphable flags and each run's ranges are worked out from them.
  g->SetOnRequestData([g](QObject*) {
    TGphData& d = *g->GetData();
    CalculateData(&d);
    UpdateGraphable(&d);
    for (int r = 0; r < d.NumRuns(); ++r) d.CalcRunRanges(r);
  });
  page.show();
  for (int n = 1; n <= 2; ++n) {
    fixtures::RunFileBuilder b = fixtures::TypicalRun(2.0 + n);
    const std::string path = b.WriteTo(dir.File("pull_00" + std::to_string(n) + ".drf"));
    ASSERT_EQ(g->GetData()->LoadAndAppendRun(path, g) & 0xFF, 0);
  }
  for (const QSize size : {QSize(600, 400), QSize(1920, 1080)})
    for (int graphs = 1; graphs <= 3; ++graphs) {
      page.resize(size);
      // The page has no layout here, so resizing it does not resize the graph; the graph gets its
      // size explicitly.
      g->setGeometry(0, 0, size.width(), size.height());
      g->Scale().NumGraphs = graphs;
      // The number of graphs was written straight into the scale, so the control has to be laid
      // out again before its picture and rectangles are read.
      g->ReInit();
      const QImage img = g->grab().toImage();
      test::SavePng(img, QString("graph_axes_%1x%2_%3").arg(size.width()).arg(size.height()).arg(graphs));
      // The tick labels fit between the control's edge and the plot.
      EXPECT_GE(g->Scale().GraphRects[0].left(), g->Scale().TickLabelWidth[1]) << graphs;
      EXPECT_GT(g->Scale().StepCount[1], 1) << graphs;
      EXPECT_GT(g->Scale().PixelsPerUnit[0], 0) << graphs;
      EXPECT_LE(g->Scale().GraphRects[static_cast<std::size_t>(graphs - 1)].bottom(), size.height()) << graphs;
      ExpectNoOverlap(*g, QString("%1x%2, %3 graphs").arg(size.width()).arg(size.height()).arg(graphs));
    }
  g->GetData()->ClearRuns();
  FreeSolmet32();
}

}  // namespace
}  // namespace talmik7
