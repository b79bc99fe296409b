// Whatever size, height or count a gauge is given (a damaged template, a
// value typed into a dialog), what it keeps for drawing is no larger than a
// panel shows, and its drawing takes no more turns than it has pixels.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <cmath>
#include <limits>

#include "GaugeTestSupport.h"
#include "TimeBudget.h"
#include "gauges/FrameDraw.h"
#include "gauges/G7SegDisp.h"
#include "gauges/Gauge.h"
#include "gauges/GaugeLimits.h"
#include "gauges/QKBar.h"
#include "gauges/QKLED.h"
#include "gauges/QKLiquidIndicator.h"
#include "gauges/QKTrend.h"

namespace talmik7 {
namespace {

constexpr int kHuge = std::numeric_limits<int>::max();

// A readout 20 or 100 times as tall as its gauge made digit images of
// gigabytes on the window thread; it is drawn no taller than its gauge, and
// no wider than the largest gauge however many digits its range has.
TEST(GaugeLimitsTest, AReadoutIsNoTallerThanItsGaugeNorWiderThanTheLargestGauge) {
  test::EnsureApplication();
  struct Case {
    double height, size, largest;
    int pixelHeight;
  };
  const Case cases[] = {
      {0.1, 300, 99.9, 30},    // as the dialogs make it
      {20, 300, 99.9, 300},    // a damaged template's: no taller than its gauge
      {100, 300, 99.9, 300},   // likewise
      {1, 5000, 99.9, 1024},   // a gauge beyond the largest
      {0.5, 400, 1e300, 200},  // a range of 301 digits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.height << " of " << c.size);
    TG7SegDisp r;
    r.OnChange = [](TG7SegDisp* s) { s->Draw7Seg(); };
    r.SetMaxVal(c.largest);
    r.SetSize(c.size);
    QElapsedTimer held;
    held.start();
    r.SetFFracHeight(c.height);
    r.SetDispVal(12.5);
    EXPECT_LT(held.elapsed(), talmik7::test::BudgetMs(2000));
    EXPECT_EQ(r.PixelHeight(), c.pixelHeight);
    EXPECT_LE(r.PixelWidth(), kMaxGaugePixels);
    EXPECT_EQ(r.Bitmap().size(), QSize(r.PixelWidth(), r.PixelHeight()));
    ASSERT_NE(r.Glyphs(), nullptr);
    EXPECT_LE(r.Glyphs()->DigitImage(8).height(), c.pixelHeight);
  }
}

TEST(GaugeLimitsTest, SizesCountsAndNeedlesStayInsideWhatAPanelShows) {
  test::EnsureApplication();
  // Sizes: no gauge is larger than the largest a panel holds.
  RGauge round;
  round.SetWidth(kHuge);
  round.SetHeight(kHuge);
  EXPECT_EQ(round.size(), QSize(kMaxGaugePixels, kMaxGaugePixels));
  TQKTrend trend;
  trend.SetWidth(kHuge);
  EXPECT_EQ(trend.width(), kMaxGaugePixels);
  TQKLED lamp;
  lamp.SetHeight(kHuge);
  EXPECT_EQ(lamp.height(), kMaxGaugePixels);

  // A needle of two billion lines, one a pixel: drawn as the bar is long.
  TQKBar bar;
  bar.SetWidth(kHuge);
  EXPECT_EQ(bar.width(), kMaxGaugePixels);
  bar.resize(120, 300);
  bar.SetNdlSize(kHuge);
  bar.SetValue(4);
  QElapsedTimer drawn;
  drawn.start();
  bar.ReInit();
  EXPECT_LT(drawn.elapsed(), talmik7::test::BudgetMs(2000));
  EXPECT_EQ(bar.NeedleSize(), kHuge) << "stored as given";

  // Cells and digits: the text is built a cell at a time.
  TQKLiquidIndicator cells;
  cells.SetSignNumber(kHuge);
  EXPECT_EQ(cells.SignNumber(), TDigitCells::kMaxCells);
  cells.SetPrecision(kHuge);
  EXPECT_EQ(cells.Precision(), TDigitCells::kMaxCells);
  cells.SetCurValue(std::numeric_limits<double>::quiet_NaN());
  EXPECT_LE(cells.Indicatorstring().size(), static_cast<std::size_t>(TDigitCells::kMaxCells));
  cells.SetSignNumberAuto(true);
  cells.SetSignNumberAutoMin(kHuge);
  EXPECT_EQ(cells.SignNumber(), TDigitCells::kMaxCells);
  cells.grab();

  // Rings twenty times as wide as the chart: the band tint covers the chart.
  trend.resize(200, 150);
  trend.SetRng1(4);
  trend.SetSizeAlm(20);
  trend.ReInit();
  EXPECT_LE(trend.BandImageSize().width(), trend.Image().width());
  EXPECT_LE(trend.BandImageSize().height(), trend.Image().height());

  // A glow of two billion pixels repaints the panel around its lamp (twice
  // the glow, which stays an int).
  QWidget panel;
  TFrameDraw frame(&panel);
  auto* led = new TQKLED(&frame);
  led->SetGaloSize(kHuge);
  led->SetRng1(1);
  led->SetHalo2On(true);
  led->SetCurValue(5);
  EXPECT_GT(led->ParentInvalidations(), 0);
}

}  // namespace
}  // namespace talmik7
