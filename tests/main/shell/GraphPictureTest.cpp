// The graph drawn onto other devices: an SVG picture of the control's size
// and any painter at any size, each matching what the screen shows.
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <vector>

#include "MainTestSupport.h"
#include "graph/drawing/GraphPage.h"
#include "graph/model/GphData.h"
#include "graph/screen/FileOpenPreview.h"
#include "graph/view/PanelButton.h"
#include "graph/view/RVGraph.h"

namespace talmik7::shell {
namespace {

// Pixels whose colour differs from the reference by more than a few levels, in parts of the whole.
double Differing(const QImage& a, const QImage& b) {
  const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
  if (x.size() != y.size()) return 1.0;
  constexpr int kLevels = 48;
  long long off = 0;
  for (int r = 0; r < x.height(); ++r)
    for (int c = 0; c < x.width(); ++c) {
      const QRgb p = x.pixel(c, r), q = y.pixel(c, r);
      if (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) > kLevels)
        ++off;
    }
  return static_cast<double>(off) / (static_cast<double>(x.width()) * x.height());
}

// Of the dark pixels of `page` (lines, text), the part with no dark pixel of
// the screen within one pixel: what a page drawn out of register shows.
double Misplaced(const QImage& page, const QImage& screen) {
  const auto dark = [](const QImage& img, int c, int r) {
    return c >= 0 && r >= 0 && c < img.width() && r < img.height() && qGray(img.pixel(c, r)) < 100;
  };
  long long darkCount = 0, alone = 0;
  for (int r = 0; r < page.height(); ++r)
    for (int c = 0; c < page.width(); ++c) {
      if (!dark(page, c, r)) continue;
      ++darkCount;
      bool near = false;
      for (int dr = -1; dr <= 1 && !near; ++dr)
        for (int dc = -1; dc <= 1 && !near; ++dc) near = dark(screen, c + dc, r + dr);
      if (!near) ++alone;
    }
  return darkCount == 0 ? 1.0 : static_cast<double>(alone) / static_cast<double>(darkCount);
}

class GraphPictureTest : public MainRunsTest {
 protected:
  // A 600 x 400 graph of a pull recorded on the simulated dyno.
  void SetUp() override {
    MainRunsTest::SetUp();
    run_ = dir_.Path() + "/pull.drf";
    const std::string& run = run_;
    ASSERT_TRUE(QFile::copy(TALMIK7_BIN_DIR "/Samples/Sample_Pull_3rd.drf", QString::fromStdString(run)));
    form_ = std::make_unique<TFOpenPreviewForm>(nullptr);
    form_->resize(600, 400);
    form_->show();
    QApplication::processEvents();
    form_->PreviewFile(run);
    QApplication::processEvents();
    ASSERT_EQ(form_->RVGraph1->GetData()->NumRuns(), 1);
  }
  void TearDown() override {
    form_.reset();
    MainRunsTest::TearDown();
  }
  TRVGraph& Graph() { return *form_->RVGraph1; }
  // A page of the graph's view as it is now.
  TGraphPage Page() {
    view_ = Graph().PageView();
    return TGraphPage(view_, form_->Model());
  }
  std::unique_ptr<TFOpenPreviewForm> form_;
  TGraphPageView view_;
  std::string run_;
};

TEST_F(GraphPictureTest, SvgPictureHasTheControlsSizeAndLooksLikeTheScreen) {
  const QImage screen = Graph().grab().toImage();
  const QByteArray svg = Graph().Metafile();
  QSvgRenderer renderer(svg);
  ASSERT_TRUE(renderer.isValid());
  EXPECT_EQ(renderer.defaultSize(), QSize(600, 400));
  QImage drawn(600, 400, QImage::Format_RGB32);
  drawn.fill(Qt::white);
  QPainter p(&drawn);
  renderer.render(&p);
  p.end();
  EXPECT_LT(Differing(drawn, screen), 0.01);
  // The axis buttons are in the picture where they stand (their captions are text).
  EXPECT_TRUE(svg.contains("Speed"));
  EXPECT_TRUE(svg.contains("Power"));
}

TEST_F(GraphPictureTest, DrawnOntoPagesOfEveryResolutionInRegister) {
  const QImage screen = Graph().grab().toImage();
  for (const int dpi : {96, 300, 600}) {
    SCOPED_TRACE(dpi);
    const double s = dpi / 96.0;
    QImage page(static_cast<int>(600 * s), static_cast<int>(400 * s), QImage::Format_RGB32);
    page.setDotsPerMeterX(static_cast<int>(dpi / 0.0254));
    page.setDotsPerMeterY(static_cast<int>(dpi / 0.0254));
    page.fill(Qt::white);
    QPainter p(&page);
    ASSERT_TRUE(Graph().DrawGraphTo(p, page.rect()));
    p.end();
    const QImage back = page.scaled(600, 400, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (dpi == 96) {
      EXPECT_LT(Differing(back, screen), 0.01);
    }
    EXPECT_LT(Misplaced(back.convertToFormat(QImage::Format_RGB32), screen.convertToFormat(QImage::Format_RGB32)),
              0.02);
  }
  // Into a part of a page: nothing outside it is touched.
  QImage page(800, 800, QImage::Format_RGB32);
  page.fill(Qt::white);
  QPainter p(&page);
  ASSERT_TRUE(Graph().DrawGraphTo(p, QRect(100, 200, 300, 200)));
  p.end();
  for (const QPoint outside : {QPoint(99, 250), QPoint(250, 199), QPoint(400, 250), QPoint(250, 400)})
    EXPECT_EQ(page.pixel(outside), qRgb(255, 255, 255)) << outside.x() << "," << outside.y();
}

// A page of the graph's 600 x 400 at `dpi`, drawn at the page's resolution.
QImage PrintPage(TRVGraph& graph, int dpi) {
  const double s = dpi / 96.0;
  QImage page(static_cast<int>(600 * s), static_cast<int>(400 * s), QImage::Format_RGB32);
  page.setDotsPerMeterX(static_cast<int>(dpi / 0.0254));
  page.setDotsPerMeterY(static_cast<int>(dpi / 0.0254));
  page.fill(Qt::white);
  QPainter p(&page);
  EXPECT_TRUE(graph.DrawGraphTo3(p, page.rect(), std::max(1, dpi / 100)));
  return page;
}

// The thickness of the curve of one colour where it runs flattest: a column's
// run of curve pixels grows with the curve's slope, so the thinnest column
// (the curve's first and last tenth left out, where its ends are cut) is
// the pen's width.
int ThicknessAtFlattest(const QImage& img, QRgb colour) {
  std::vector<int> runs;
  for (int c = 0; c < img.width(); ++c) {
    int best = 0, run = 0;
    for (int r = 0; r < img.height(); ++r) {
      run = img.pixel(c, r) == colour ? run + 1 : 0;
      best = std::max(best, run);
    }
    if (best > 0) runs.push_back(best);
  }
  const std::size_t cut = runs.size() / 10;
  if (runs.size() <= 2 * cut) return 0;
  return *std::min_element(runs.begin() + static_cast<std::ptrdiff_t>(cut),
                           runs.end() - static_cast<std::ptrdiff_t>(cut));
}

// The bounding box of the dark pixels in a band of the page.
QRect DarkBox(const QImage& img, const QRect& band) {
  QRect box;
  for (int r = band.top(); r <= band.bottom(); ++r)
    for (int c = band.left(); c <= band.right(); ++c)
      if (qGray(img.pixel(c, r)) < 100) box |= QRect(c, r, 1, 1);
  return box;
}

TEST_F(GraphPictureTest, PrintedAtThePagesResolutionWithTheSameCurves) {
  Graph().SetDisplayCursor(false);
  const QImage low = PrintPage(Graph(), 96);
  const QImage high = PrintPage(Graph(), 600);
  const QImage mid = PrintPage(Graph(), 300);
  high.save("/tmp/graph-print-600.png");
  low.save("/tmp/graph-print-96.png");
  // The run's curve colour: the most frequent colour that is neither grey nor white.
  const TRunData& run = *Graph().GetData()->Runs[0];
  const QRgb curve = ToQColor(Graph().GetLineColor(static_cast<int>(run.Pens[0].Color), 0)).rgb();
  // Pen widths follow the resolution: one pixel at 96 dpi, six at 600.
  EXPECT_EQ(ThicknessAtFlattest(low, curve), 1);
  EXPECT_EQ(ThicknessAtFlattest(mid, curve), 3);
  EXPECT_EQ(ThicknessAtFlattest(high, curve), 6);
  // The same curves in the same places: every curve pixel of the 96 dpi page
  // has the curve within a pixel of its place on the 600 dpi page.
  const double k = 600.0 / 96.0;
  long long on = 0, near = 0;
  for (int r = 0; r < low.height(); ++r)
    for (int c = 0; c < low.width(); ++c) {
      if (low.pixel(c, r) != curve) continue;
      ++on;
      bool found = false;
      for (int y = static_cast<int>((r - 1) * k); y <= static_cast<int>((r + 2) * k) && !found; ++y)
        for (int x = static_cast<int>((c - 1) * k); x <= static_cast<int>((c + 2) * k) && !found; ++x)
          found = x >= 0 && y >= 0 && x < high.width() && y < high.height() && high.pixel(x, y) == curve;
      if (found) ++near;
    }
  ASSERT_GT(on, 300);
  EXPECT_GT(static_cast<double>(near) / on, 0.97);
  // The Y caption at the left reads upwards: taller than wide.
  const QRect caption = DarkBox(high, QRect(0, 0, 40, high.height()));
  ASSERT_FALSE(caption.isEmpty());
  EXPECT_GT(caption.height(), 3 * caption.width());
  // The page leaves the screen's scaling as it was.
  EXPECT_EQ(Graph().TickMarkLength(), 5);
}

TEST_F(GraphPictureTest, PageScaleAndShares) {
  // Wider than tall scales by width: 1200 for 800 is 1.5.
  Graph().resize(800, 400);
  Graph().DrawGraph();
  EXPECT_FLOAT_EQ(Page().ScaleFor(QRect(0, 0, 1200, 500)), 1.5f);
  // Taller than wide scales by height.
  Graph().resize(300, 600);
  Graph().DrawGraph();
  EXPECT_FLOAT_EQ(Page().ScaleFor(QRect(0, 0, 100, 1200)), 2.0f);
  // A share under a tenth gives back the last accepted shares, on the
  // page only: the view keeps its shares.
  Graph().Scale().Shares = {1, 2, 1, 1, 1, 1};
  EXPECT_FLOAT_EQ(Page().GraphShares(3), 4.0f);
  Graph().Scale().Shares = {1, 2, 0.1f, 1, 2, 1};
  TGraphPage refused = Page();
  EXPECT_FLOAT_EQ(refused.GraphShares(3), 4.0f);
  EXPECT_FLOAT_EQ(refused.Shares()[2], 1.0f);
  EXPECT_FLOAT_EQ(Graph().Scale().Shares[2], 0.1f);
  // Without titles the graphs start at the page's top; two graphs share the
  // height less one scaled gap.
  Graph().SetTitle("");
  Graph().SetSubTitle("");
  Graph().SetBtmTitle("");
  Graph().Scale().Shares = {1, 1, 1, 1, 1, 1};
  QImage page(600, 1200, QImage::Format_RGB32);
  QPainter p(&page);
  std::array<QRect, 3> rects{};
  ASSERT_TRUE(Page().StackRects(p, QRect(0, 10, 600, 1200), rects, 2, 2.0f));
  EXPECT_EQ(rects[0].top(), 10);
  EXPECT_EQ(rects[1].top() - rects[0].bottom() - 1, 20);
  EXPECT_EQ(rects[0].height(), rects[1].height());
  EXPECT_FALSE(Page().StackRects(p, QRect(0, 0, 600, 1200), rects, 4, 2.0f));
  EXPECT_TRUE(rects[0].isNull());
}

// A graph never shown has drawn nothing, yet its page draws the run from the
// data set, with the ranges and ticks the shown graph chose, and draws
// nothing on the graph.
TEST_F(GraphPictureTest, AGraphNeverShownStillGivesThePageOfTheShownOne) {
  TFOpenPreviewForm other(nullptr);
  other.resize(600, 400);
  other.RVGraph1->resize(600, 400);
  other.PreviewFile(run_);
  TRVGraph& never = *other.RVGraph1;
  ASSERT_EQ(never.GetData()->NumRuns(), 1);
  ASSERT_EQ(never.DrawCount(), 0);
  Graph().SetDisplayCursor(false);
  never.SetDisplayCursor(false);
  const TGraphPageView neverView = never.PageView(), shownView = Graph().PageView();
  ASSERT_FALSE(neverView.laidOut);
  ASSERT_TRUE(shownView.laidOut);
  TGraphPage neverPage(neverView, *never.GetData()), shownPage(shownView, form_->Model());
  const auto draw = [](TGraphPage& page) {
    QImage img(600, 400, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    EXPECT_TRUE(page.Draw(p, img.rect(), 1));
    return img;
  };
  const QImage fromNever = draw(neverPage), fromShown = draw(shownPage);
  fromNever.save(ShotFile("graph-page-never-shown"));
  fromShown.save(ShotFile("graph-page-shown"));
  EXPECT_EQ(never.DrawCount(), 0);
  EXPECT_FALSE(never.isVisible());
  for (int a : {0, 1}) {
    SCOPED_TRACE(a);
    EXPECT_FLOAT_EQ(neverPage.Scale().TickStep[static_cast<std::size_t>(a)],
                    shownPage.Scale().TickStep[static_cast<std::size_t>(a)]);
    EXPECT_FLOAT_EQ(neverPage.Scale().PlotMin[static_cast<std::size_t>(a)],
                    shownPage.Scale().PlotMin[static_cast<std::size_t>(a)]);
    EXPECT_FLOAT_EQ(neverPage.Scale().PlotMax[static_cast<std::size_t>(a)],
                    shownPage.Scale().PlotMax[static_cast<std::size_t>(a)]);
  }
  const TRunData& run = *never.GetData()->Runs[0];
  const QRgb curve = ToQColor(never.GetLineColor(static_cast<int>(run.Pens[0].Color), 0)).rgb();
  EXPECT_EQ(ThicknessAtFlattest(fromNever, curve), 1);
  // Lines, ticks and texts in register with the shown graph's page (its
  // correction factor's name, another set's, aside).
  EXPECT_LT(Misplaced(fromNever, fromShown), 0.05);
  // The titles name the set's correction factor without a drawing: the same
  // page as once the graph loaded its texts, as a drawing does.
  never.LoadStrings();
  TGraphPage loadedPage(neverView, *never.GetData());
  const QImage fromLoaded = draw(loadedPage);
  fromLoaded.save(ShotFile("graph-page-never-shown-texts-loaded"));
  EXPECT_EQ(fromLoaded, fromNever) << "the never-drawn page's titles differ from the drawn texts";
}

// The screen's picture needs a graph that drew; a page needs axes and room.
TEST_F(GraphPictureTest, AGraphNeverDrawnGivesNoPictureAndOneWithoutAxesNoPage) {
  TGphData model;
  TRVGraph never(nullptr, model);
  TRVGraph texts(nullptr, model, TRVGraph::TBuild::TextsOnly);
  QImage page(100, 100, QImage::Format_RGB32);
  page.fill(Qt::white);
  QPainter p(&page);
  EXPECT_FALSE(never.DrawGraphTo(p, page.rect()));
  EXPECT_FALSE(texts.DrawGraphTo3(p, page.rect(), 1));
  EXPECT_FALSE(Graph().DrawGraphTo3(p, QRect(0, 0, 0, 50), 1));
  p.end();
  EXPECT_EQ(page.pixel(50, 50), qRgb(255, 255, 255));
  QPainter q(&page);
  EXPECT_TRUE(never.DrawGraphTo3(q, page.rect(), 1));
  EXPECT_EQ(never.DrawCount(), 0);
}

}  // namespace
}  // namespace talmik7::shell
