// The trend chart: the step rule, the axes it gives, the scrolling window,
// the series restart, averaging, and what the image shows (lines, bands,
// readout formats) at two sizes.
#include <gtest/gtest.h>

#include <QApplication>
#include <cmath>
#include <limits>
#include <memory>

#include "GaugeTestSupport.h"
#include "gauges/QKTrend.h"
#include "gauges/QKTrendLite.h"

namespace talmik7 {
namespace {

class QKTrendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::EnsureApplication();
    trend = std::make_unique<TQKTrend>();
    trend->resize(480, 320);
    trend->ReInit();
  }
  // One tick as the gauge panel feeds it.
  void Tick(double t, std::initializer_list<double> values) {
    trend->BeginUpdate();
    int j = 0;
    for (double v : values) trend->SetCurValue(j++, v);
    trend->SetTimeIndex(t);
    trend->EndUpdate();
  }
  QRgb At(QPoint p) const { return trend->Image().pixel(p) & 0xFFFFFF; }
  // Whether a pixel next to p (inside the plot) has that colour.
  bool NearColor(QPoint p, QRgb c) const {
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy) {
        const QPoint q = p + QPoint(dx, dy);
        if (q.x() < trend->PlotRight() && At(q) == c) return true;
      }
    return false;
  }
  std::unique_ptr<TQKTrend> trend;
};

TEST_F(QKTrendTest, StepRule) {
  struct Case {
    double low, high, step;
    int above, below;
  };
  const Case cases[] = {
      {0, 8, 2, 4, 0},         {0, 100, 20, 5, 0},  {0, 45, 10, 5, 0},   {0, 3, 0.5, 6, 0},
      {0, 60, 10, 6, 0},       {-13, -5, 2, -2, 7}, {0, 0.5, 0.1, 5, 0}, {0, 1000, 200, 5, 0},
      {12.5, 72.5, 10, 8, -1}, {0, 0, 2, 0, 0},     {0, -10, 20, 0, 0},
  };
  for (const Case& c : cases) {
    int above = -99, below = -99;
    EXPECT_DOUBLE_EQ(trend->Scale_Line(above, below, c.low, c.high), c.step) << c.low << ".." << c.high;
    EXPECT_EQ(above, c.above) << c.low << ".." << c.high;
    EXPECT_EQ(below, c.below) << c.low << ".." << c.high;
    EXPECT_EQ(trend->StepMinor(), 1);
  }
  // Spans no step can cut end the search and give no steps; nothing loops.
  int above = 0, below = 0;
  trend->Scale_Line(above, below, 1e300, std::numeric_limits<double>::infinity());
  EXPECT_EQ(above + below, 0);
  trend->Scale_Line(above, below, 0, 1e-300);
  trend->Scale_Line(above, below, 1e15, 1e15 + 8);
  EXPECT_EQ(above, 0);
}

TEST_F(QKTrendTest, ANewChartAndItsAxes) {
  EXPECT_EQ(trend->AxisHigh(), 8);
  EXPECT_EQ(trend->AxisLow(), 0);
  EXPECT_EQ(trend->ValueStep(), 2);
  EXPECT_EQ(trend->TickTimes(), (std::vector<double>{0, 10, 20, 30, 40, 50, 60}));
  EXPECT_EQ(trend->GetClrLines(0), clYellow);
  EXPECT_EQ(trend->GetClrLines(13), TQKTrend::Darken(0x008080));
  EXPECT_EQ(trend->GetClrLines(19), 0x404000);
  EXPECT_EQ(TQKTrend::Darken(clWhite), 0x7F7F7F);

  // A maximum below the minimum moves the minimum by the old span.
  trend->SetMaxValue(-5);
  EXPECT_EQ(trend->MinimumValue(), -13);
  EXPECT_EQ(trend->AxisLow(), -14);
  EXPECT_EQ(trend->AxisHigh(), -4);
  EXPECT_EQ(trend->ValueStep(), 2);
  // A span below 1 collapses to a range of no steps: an empty chart, no fault.
  trend->SetMinValue(0);
  trend->SetMaxValue(0.5);
  trend->SetMaxValue(0);
  EXPECT_EQ(trend->MinimumValue(), 0);
  EXPECT_EQ(trend->ValueStepsAbove() + trend->ValueStepsBelow(), 0);
  Tick(1, {0.3});
  Tick(2, {0.3});
  EXPECT_EQ(trend->LastDrawnSamples(), 0);
  EXPECT_TRUE(trend->TickTimes().empty());

  // The window rounds up to whole steps.
  trend->SetSeconds(45);
  EXPECT_EQ(trend->Seconds(), 50);
  trend->SetSeconds(3);
  EXPECT_EQ(trend->Seconds(), 3);
  EXPECT_EQ(trend->TimeStep(), 0.5);
  trend->SetSeconds(0);
  EXPECT_EQ(trend->Seconds(), 0);
  trend->SetSeconds(-10);
  EXPECT_EQ(trend->Seconds(), 0);
  trend->ReInit();  // no division by a window of no seconds
  EXPECT_TRUE(trend->TickTimes().empty());
}

TEST_F(QKTrendTest, BandEdgesStayOrdered) {
  trend->SetMinValue(-3);  // axis -4..8
  trend->SetRng2(3);
  trend->SetRng3(6);
  trend->SetRng1(5);
  EXPECT_EQ(trend->Range2(), -4);
  EXPECT_EQ(trend->Range3(), -4);
  trend->SetRng2(7);
  trend->SetRng3(6);
  EXPECT_EQ(trend->Range3(), -4);
  trend->SetRng2(2);
  EXPECT_EQ(trend->Range2(), -4);
}

TEST_F(QKTrendTest, TheWindowScrollsWithTheSamples) {
  struct Case {
    double padding, until, start;
    std::vector<double> ticks;
  };
  const Case cases[] = {
      {0, 60, 0, {0, 10, 20, 30, 40, 50, 60}},
      {0, 70, 10, {10, 20, 30, 40, 50, 60, 70}},
      {10, 70, 20, {20, 30, 40, 50, 60, 70, 80}},
      {0, 72.5, 12.5, {20, 30, 40, 50, 60, 70}},
  };
  for (const Case& c : cases) {
    trend->SetPadding(c.padding);
    trend->SetTimeIndex(0);
    for (double t = 0.25; t <= c.until; t += 0.25) Tick(t, {t / 10});
    EXPECT_EQ(trend->WindowStart(), c.start) << c.until;
    EXPECT_EQ(trend->TickTimes(), c.ticks) << c.until;
    const int newest = trend->SampleCount() - 1;
    const QPoint p = trend->SamplePoint(0, newest);
    const double secondsShort = c.start + trend->Seconds() - c.until;
    EXPECT_NEAR(trend->PlotRight() - p.x(), secondsShort / trend->Seconds() * (trend->PlotRight() - trend->PlotLeft()),
                1);
    // The newest point is drawn in the line's colour; the one before the window
    // is not visited again once the window has passed it.
    EXPECT_TRUE(NearColor(p, ToQColor(clYellow).rgb() & 0xFFFFFF)) << c.until;
    EXPECT_LE(trend->LastDrawnSamples(), static_cast<int>(trend->Seconds() / 0.25) + 2);
  }
  test::SavePng(trend->Image(), "trend_scrolled_480x320");
}

TEST_F(QKTrendTest, ATickLooksOnlyAtTheWindow) {
  // 39 minutes at 4 Hz: each tick visits the window's samples and a step or
  // two of the search, however long the series has grown.
  trend->SetTimeIndex(0);
  int worstScan = 0, worstDrawn = 0;
  for (int k = 1; k < 9400; ++k) {
    Tick(k * 0.25, {std::sin(k * 0.01) * 3 + 4});
    if (k > 300) {
      worstScan = std::max(worstScan, trend->LastScanSteps());
      worstDrawn = std::max(worstDrawn, trend->LastDrawnSamples());
    }
  }
  EXPECT_LE(worstScan, 4);
  EXPECT_LE(worstDrawn, 242);
  // A longer window moves the window back: the search walks back to it.
  trend->SetSeconds(120);
  EXPECT_EQ(trend->LastDrawnSamples(), 482);
  EXPECT_EQ(trend->SampleTime(trend->SampleCount() - trend->LastDrawnSamples() + 1), trend->WindowStart());
}

TEST_F(QKTrendTest, TheSeriesRestarts) {
  for (int k = 0; k < TQKTrend::kMaxSamples; ++k) trend->SetTimeIndex(k + 1);
  EXPECT_EQ(trend->SampleCount(), 10000);
  trend->SetTimeIndex(10001);
  EXPECT_EQ(trend->SampleCount(), 1);
  EXPECT_EQ(trend->SampleTime(0), 10001);
  EXPECT_EQ(trend->LastDrawnSamples(), 0) << "no line until the next sample";
  trend->SetTimeIndex(10002);
  EXPECT_EQ(trend->LastDrawnSamples(), 2);
  trend->SetTimeIndex(0);
  EXPECT_EQ(trend->SampleCount(), 1);
  EXPECT_EQ(trend->LastDrawnSamples(), 0);
}

// New line titles handed over for later (a re-arm retitles every chart):
// nothing is drawn in the call, the next paint draws once whatever came
// before it, and draws what drawing at once would have; a sample drawn
// before the paint settles the drawing owed. The light chart restarts its
// series at once, as ReInit does.
TEST_F(QKTrendTest, RetitledChartIsDrawnOnceByTheNextPaint) {
  trend->show();
  QApplication::processEvents();
  trend->SetNumLines(2);
  Tick(1, {2, 3});
  const QImage before = trend->Image();
  const int draws = trend->Draws();
  trend->RetitleLater({"Power", "Torque"});
  trend->RetitleLater({"Power (hp)", "Torque (lb-ft)"});
  EXPECT_TRUE(trend->DrawPending());
  EXPECT_EQ(trend->Draws(), draws);
  EXPECT_EQ(trend->Image(), before);
  trend->repaint();
  EXPECT_FALSE(trend->DrawPending());
  EXPECT_EQ(trend->Draws(), draws + 1);
  const QImage painted = trend->Image();
  EXPECT_NE(painted, before);
  trend->ReInit();
  EXPECT_EQ(trend->Image(), painted) << "the paint drew what drawing at once draws";
  EXPECT_EQ(trend->SampleCount(), 1) << "the full chart keeps its series";

  trend->RetitleLater({"Power", "Torque"});
  Tick(2, {2, 3});
  const int afterTick = trend->Draws();
  EXPECT_FALSE(trend->DrawPending());
  trend->repaint();
  EXPECT_EQ(trend->Draws(), afterTick) << "the sample's drawing had the titles";

  TQKTrendLite lite;
  lite.resize(480, 320);
  lite.SetTimeIndex(5);
  lite.RetitleLater({"Oil"});
  EXPECT_EQ(lite.SampleCount(), 0);
  EXPECT_EQ(lite.TimeIndex(), 0);
}

TEST_F(QKTrendTest, ValuesAveragingAndLines) {
  trend->UseAveraging = true;
  trend->SetAveraging(4);
  trend->SetAveraging(0);
  trend->SetAveraging(21);
  EXPECT_EQ(trend->Averaging(), 4);
  std::vector<double> stored;
  for (double v : {0, 0, 0, 0, 10, 10, 10, 10}) {
    trend->SetCurValue(0, v);
    trend->SetTimeIndex(trend->TimeIndex() + 1);
    stored.push_back(trend->SampleValue(0, trend->SampleCount() - 1));
  }
  EXPECT_EQ(std::vector<double>(stored.begin() + 4, stored.end()), (std::vector<double>{2.5, 5, 7.5, 10}));
  trend->SetCurValue(25, 3);
  trend->SetCurValue(-1, 3);
  EXPECT_EQ(trend->DisplayValue(25), 0);
  EXPECT_EQ(trend->GetClrLines(25), 0);
  trend->SetClrLines(25, clRed);

  trend->SetNumLines(25);
  EXPECT_EQ(trend->NumLines(), 20);
  trend->SetNumLines(2);
  trend->SetCurValue(2, 6);
  trend->SetTimeIndex(trend->TimeIndex() + 1);
  EXPECT_EQ(trend->SampleValue(2, trend->SampleCount() - 1), 0) << "line 2 is not sampled";
  trend->SetNumLines(-3);
  trend->ReInit();  // no lines, no readouts, no fault
}

TEST_F(QKTrendTest, ReadoutFormatsFollowTheRange) {
  struct Case {
    double max;
    const char* format;
  };
  for (const Case& c : {Case{150, "#0"}, Case{0.5, ".000"}, Case{50, "#0.0"}}) {
    trend->SetMaxValue(c.max);
    EXPECT_EQ(trend->LineReadout(0).FormatStr(), c.format) << c.max;
  }
  trend->SetMaxValue(8);
  // The template readout's colours and height go to every line readout.
  trend->DigitalDisplay().SetDigitClr(clRed);
  trend->DigitalDisplay().SetFFracHeight(0.15);
  EXPECT_EQ(trend->LineReadout(7).ColorDigit(), clRed);
  EXPECT_EQ(trend->LineReadout(7).Height(), 0.15);
}

TEST_F(QKTrendTest, BandsTintThePlotAndTheMarkerPoints) {
  trend->SetShwDashes(false);
  trend->SetRng1(2);
  trend->SetRng2(4);
  trend->SetRng3(6);
  trend->SetClrInside(clWhite);
  trend->SetMrkerOn(true);
  trend->SetMrkerVal(5);
  const int x = (trend->PlotLeft() + trend->PlotRight()) / 2;
  auto yOf = [&](double v) {
    return trend->PlotTop() + static_cast<int>((8 - v) / 8 * (trend->PlotBottom() - trend->PlotTop()));
  };
  // On a white inside the AND leaves each band's darkened colour.
  EXPECT_EQ(At({x, yOf(1)}), static_cast<QRgb>(ToQColor(TQKTrend::Darken(clGreen)).rgb() & 0xFFFFFF));
  EXPECT_EQ(At({x, yOf(3)}), static_cast<QRgb>(ToQColor(TQKTrend::Darken(clYellow)).rgb() & 0xFFFFFF));
  EXPECT_EQ(At({x, yOf(7)}), static_cast<QRgb>(ToQColor(TQKTrend::Darken(clRed)).rgb() & 0xFFFFFF));
  EXPECT_EQ(At({trend->PlotRight() - 2, yOf(5)}), 0xFFFFFFu) << "the marker, in MarkerColor";
  // The marker stays within the requested range.
  trend->SetMrkerVal(20);
  EXPECT_EQ(trend->MarkerValue(), 8);
}

TEST_F(QKTrendTest, LookAtTwoSizes) {
  trend->SetTitle1("Trend");
  trend->SetNumLines(3);
  trend->SetTitle2({"RPM", "AFR", "Boost"});
  trend->SetMaxValue(100);
  trend->SetRng1(60);
  trend->SetRng2(80);
  trend->SetRng3(90);
  trend->SetMrkerOn(true);
  trend->SetMrkerVal(70);
  trend->SetTimeIndex(0);
  for (int k = 1; k < 300; ++k)
    Tick(k * 0.25, {50 + 40 * std::sin(k * 0.03), 30 + 10 * std::cos(k * 0.05), 10 + k * 0.2});
  trend->show();
  const QImage big = trend->grab().toImage();
  test::SavePng(big, "trend_480x320");
  trend->resize(300, 180);
  QApplication::processEvents();
  const QImage small = trend->grab().toImage();
  test::SavePng(small, "trend_300x180");
  EXPECT_EQ(small.size(), QSize(300, 180));
  EXPECT_EQ(trend->LabelValueFont().Height, static_cast<int>(180 * 30.0 / 320 + 0.5));
  // The plot keeps clear of the readout row and the title.
  EXPECT_GT(trend->PlotTop(), trend->TitleFont().Height / 2);
  EXPECT_LT(trend->PlotBottom(), 180 - trend->LineReadout(0).PixelHeight());
}

// The readout row: each line's readout, then its title. Where the titles
// are too long for the chart's width they are shortened, never drawn under
// the next readout or past the edge; where they fit they are whole.
TEST_F(QKTrendTest, TheReadoutRowNeverOverlapsItself) {
  const QString power = "(hp) Summed Power", torque = "(ft-lbs) Summed Torque";
  trend->SetNumLines(2);
  trend->SetTitle2({power.toStdString(), torque.toStdString()});
  for (int width : {900, 300, 180}) {
    SCOPED_TRACE(width);
    trend->resize(width, 180);
    trend->show();
    trend->grab();
    const auto& rects = trend->LegendRects();
    ASSERT_EQ(rects.size(), 4u) << "two readouts and two titles";
    for (std::size_t i = 0; i < rects.size(); ++i) {
      EXPECT_GE(rects[i].left(), 0);
      EXPECT_LE(rects[i].right(), width);
      if (i > 0) {
        EXPECT_GT(rects[i].left(), rects[i - 1].right()) << "item " << i << " starts over the one before";
      }
    }
    const QFontMetrics fm(trend->TitleQFont());
    if (width == 900) {
      EXPECT_EQ(rects[1].width(), fm.horizontalAdvance(power)) << "titles that fit are drawn whole";
      EXPECT_EQ(rects[3].width(), fm.horizontalAdvance(torque));
    }
  }
}

TEST_F(QKTrendTest, PropertyTable) {
  const auto& table = TQKTrend::Properties();
  const auto* c5 = FindProp(table, "ColorLines5");
  ASSERT_NE(c5, nullptr);
  EXPECT_FALSE(IsStored(*c5, *trend)) << "a default line colour is not stored";
  c5->Set(*trend, TPropValue(std::int32_t{clWhite}));
  EXPECT_EQ(trend->GetClrLines(5), clWhite);
  EXPECT_EQ(trend->GetClrLines(4), TQKTrend::DefaultLineColor(4));
  EXPECT_TRUE(IsStored(*c5, *trend));
  // The select ring's teal, the chart's own colour, is left out of a
  // template; gray (which the bar gauges leave out) is stored and comes back.
  const auto* selectOff = FindProp(table, "ColorSelectOff");
  EXPECT_FALSE(IsStored(*selectOff, *trend));
  selectOff->Set(*trend, TPropValue(std::int32_t{clGray}));
  EXPECT_TRUE(IsStored(*selectOff, *trend));
  FindProp(table, "TitleSecondary.Strings")->Set(*trend, TPropValue(std::string("A\n\nC")));
  EXPECT_EQ(trend->TitleSecondary(), (std::vector<std::string>{"A", "", "C"}));
  EXPECT_EQ(std::get<std::string>(FindProp(table, "TitleSecondary.Strings")->Get(*trend)), "A\n\nC");
  const TQKTrend fresh;
  for (const auto& row : table)  // a new chart holds each row's initial value
    EXPECT_EQ(row.Get(fresh), row.Initial) << row.Name;
}

}  // namespace
}  // namespace talmik7
