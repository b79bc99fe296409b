// The load test's preview graph: its scale, its grid step, strokes broken at
// points that are no numbers, and the picture drawn into a page rectangle.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <limits>

#include "TestApplication.h"
#include "loadtest/CycleGraph.h"

namespace talmik7::loadtest {
namespace {

class CycleGraphTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::EnsureApplication(); }
  // The graph painted once at this size, white inside, nothing around.
  static void Paint(TCycleGraph& g, int w, int h) {
    g.resize(w, h);
    g.Border = 10;
    g.Radius = 0;
    g.BackgroundColor = Qt::white;
    g.MajorGridColor = Qt::white;  // no grid lines in the picture
    g.grab();
  }
  // Red pixels in a column of a picture.
  static int RedIn(const QImage& img, int x) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y) {
      const QColor c = img.pixelColor(x, y);
      if (c.red() > 200 && c.green() < 80 && c.blue() < 80) ++n;
    }
    return n;
  }
};

TEST_F(CycleGraphTest, TheScaleTakesTheDataInItsWindowWithATenthMore) {
  struct Case {
    const char* what;
    std::vector<double> x, y;
    double xmin, xmax, ymin, ymax;
  } const cases[] = {
      {"margin", {0, 10}, {100, 200}, -1, 11, 90, 210},
      {"single point", {5}, {7}, 4, 6, 6, 8},
      {"outside the window left out", {0, 10, 30000}, {0, 10, 5}, -1, 11, -1, 11},
      {"no data: reversed", {}, {}, 30000, -30000, 30000, -30000},
  };
  for (const Case& c : cases) {
    TCycleGraph g;
    g.AddData(c.x.data(), c.y.data(), static_cast<int>(c.x.size()), Qt::blue, 1, false);
    g.SetScale(false);
    EXPECT_DOUBLE_EQ(g.XMin(), c.xmin) << c.what;
    EXPECT_DOUBLE_EQ(g.XMax(), c.xmax) << c.what;
    EXPECT_DOUBLE_EQ(g.YMin(), c.ymin) << c.what;
    EXPECT_DOUBLE_EQ(g.YMax(), c.ymax) << c.what;
  }
}

TEST_F(CycleGraphTest, TheGridStepIsTheLastWhoseLinesStayWithinTheSpacing) {
  struct Case {
    int pixels;
    double span, minSpacing, step;
  } const cases[] = {
      {300, 0.6, 75, 0.1},                            // x 0 to 0.5 after the margin
      {300, 60, 75, 10},      {300, 6000, 75, 1000},  // beyond the table: its largest
      {300, 0.0, 75, 1000},                           // a span of 0: every step one pixel
      {300, 0.001, 75, 0.01},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(
        TCycleGraph::kSteps[static_cast<std::size_t>(TCycleGraph::StepIndex(c.pixels, c.span, c.minSpacing))], c.step)
        << c.pixels << " px for " << c.span;
  EXPECT_DOUBLE_EQ(TCycleGraph::MinSpacing(QRect(0, 0, 300, 300)), 75.0);
  EXPECT_DOUBLE_EQ(TCycleGraph::MinSpacing(QRect(0, 0, 1000, 300)), 170.0);
}

TEST_F(CycleGraphTest, APointThatIsNoNumberSplitsTheStroke) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double x[] = {0, 1, 2, 3, 4, 5, 6};
  const double whole[] = {5, 5, 5, 5, 5, 5, 5};
  const double broken[] = {5, 5, 5, nan, 5, 5, 5};
  for (const double* y : {whole, broken}) {
    TCycleGraph g;
    g.AddData(x, whole, 7, Qt::white, 1, false);  // sets the scale
    g.SetScale(false);
    g.ClearData();
    g.AddData(x, y, 7, Qt::red, 1, false);
    Paint(g, 220, 120);
    const QImage img = g.grab().toImage();
    // Point 3 lies at the grid's middle: x = 10 + (3 - -0.6) / 7.2 * 200 = 110.
    const int red = RedIn(img, 110);
    if (y == whole)
      EXPECT_GT(red, 0);
    else
      EXPECT_EQ(red, 0);
    EXPECT_GT(RedIn(img, 40), 0);
    EXPECT_GT(RedIn(img, 180), 0);
  }
}

TEST_F(CycleGraphTest, ThePrintedGraphScalesItsBorderAndMarkersAndNeedsAPaintedGraph) {
  TCycleGraph g;
  const double x[] = {0, 10}, y[] = {0, 10};
  g.AddData(x, y, 2, Qt::red, 1, false);
  g.AddMarkers(x, y, 2, Qt::red, 1, false);
  g.SetScale(false);
  QImage page(1000, 800, QImage::Format_RGB32);
  page.fill(Qt::white);
  {
    QPainter p(&page);
    g.DrawGraphToPrint(p, QRect(0, 0, 1000, 800), 3);  // never painted: nothing
  }
  EXPECT_EQ(page.pixelColor(500, 400), QColor(Qt::white));
  g.resize(250, 200);
  g.Border = 25;
  g.GraphColor = QColor(0, 255, 0);
  g.grab();  // grid 200 wide
  {
    QPainter p(&page);
    g.DrawGraphToPrint(p, QRect(0, 0, 1000, 800), 3);
  }
  // Border 25 of 200 becomes 125 of 1000: the grid's green starts past it.
  EXPECT_EQ(page.pixelColor(110, 400), QColor(Qt::white));
  EXPECT_EQ(page.pixelColor(140, 400).green(), 255);
  // A graph narrower than its border has no grid to scale by: nothing.
  g.resize(40, 200);
  g.grab();
  page.fill(Qt::white);
  {
    QPainter p(&page);
    g.DrawGraphToPrint(p, QRect(0, 0, 1000, 800), 1);
  }
  EXPECT_EQ(page.pixelColor(500, 400), QColor(Qt::white));
}

}  // namespace
}  // namespace talmik7::loadtest
