// The light strip chart: its limits (10 lines, 2,000 samples), single
// precision, the series that ReInit restarts, its paler band tint, the plot
// left empty without width, its property table, and that it draws the same
// points as the trend chart at the same settings.
#include <gtest/gtest.h>

#include <QApplication>
#include <cmath>
#include <memory>

#include "GaugeTestSupport.h"
#include "gauges/QKTrendLite.h"
#include "vcl/ComponentStream.h"

namespace talmik7 {
namespace {

class QKTrendLiteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::EnsureApplication();
    lite = std::make_unique<TQKTrendLite>();
    lite->resize(480, 320);
    lite->ReInit();
  }
  template <class T>
  static void Tick(T& chart, double t, std::initializer_list<double> values) {
    chart.BeginUpdate();
    int j = 0;
    for (double v : values) chart.SetCurValue(j++, v);
    chart.SetTimeIndex(t);
    chart.EndUpdate();
  }
  std::unique_ptr<TQKTrendLite> lite;
};

TEST_F(QKTrendLiteTest, TenLinesInSinglePrecision) {
  EXPECT_EQ(lite->MaxLines(), 10);
  EXPECT_EQ(lite->MaxSamples(), 2000);
  lite->SetNumLines(15);
  EXPECT_EQ(lite->NumLines(), 10);
  // A line past the tenth changes nothing, not even an averaging history.
  lite->UseAveraging = true;
  lite->SetAveraging(2);
  lite->SetCurValue(12, 99);
  lite->SetCurValue(10, 99);
  EXPECT_EQ(lite->GetCurValue(12), 0.0);
  EXPECT_EQ(lite->GetCurValue(10), 0.0);
  lite->SetClrLines(10, clWhite);
  EXPECT_EQ(lite->GetClrLines(10), 0);
  EXPECT_EQ(lite->GetClrLines(9), TQKTrend::DefaultLineColor(9));
  // Averaging follows Averaging as on the trend chart: 20, 20 over two.
  lite->SetCurValue(1, 20);
  EXPECT_EQ(lite->GetCurValue(1), 10.0);
  lite->SetCurValue(1, 20);
  EXPECT_EQ(lite->GetCurValue(1), 20.0);
  lite->UseAveraging = false;
  // Values, limits and times are held as floats.
  lite->SetCurValue(0, 0.1);
  EXPECT_EQ(lite->GetCurValue(0), static_cast<double>(0.1f));
  lite->SetMaxValue(8.3);
  EXPECT_EQ(lite->MaximumValue(), static_cast<double>(8.3f));
  lite->SetTimeIndex(0.1);
  EXPECT_EQ(lite->TimeIndex(), static_cast<double>(0.1f));
  // The band tint keeps two thirds of each colour: 255 x 0.67 = 170.85 gives 170.
  EXPECT_EQ(TQKTrendLite::Darken(0x0000FF), 0x0000AAu);
  EXPECT_EQ(TQKTrend::Darken(0x0000FF), 0x00007Fu);
}

TEST_F(QKTrendLiteTest, TheSeriesRestartsAfter2000SamplesAndWithReInit) {
  for (int k = 1; k <= TQKTrendLite::kMaxSamples; ++k) lite->SetTimeIndex(k * 0.25);
  EXPECT_EQ(lite->SampleCount(), 2000);
  lite->SetTimeIndex(2001 * 0.25);
  EXPECT_EQ(lite->SampleCount(), 1) << "the 2,001st sample starts a new series";
  lite->SetTimeIndex(600);
  lite->ReInit();
  EXPECT_EQ(lite->SampleCount(), 0);
  EXPECT_EQ(lite->TimeIndex(), 0.0);
  EXPECT_EQ(lite->WindowStart(), 0.0) << "the window is back at 0..Seconds";
  // The trend chart's ReInit only redraws.
  TQKTrend trend;
  trend.SetTimeIndex(5);
  trend.ReInit();
  EXPECT_EQ(trend.SampleCount(), 1);
}

TEST_F(QKTrendLiteTest, DrawsTheTrendChartsPointsAndNothingWithoutPlotWidth) {
  TQKTrend trend;
  trend.resize(480, 320);
  for (TQKTrend* c : {static_cast<TQKTrend*>(lite.get()), &trend}) {
    c->SetNumLines(3);
    c->SetShwRanges(false);
    c->SetMaxValue(100);
    c->SetSeconds(20);
  }
  for (int k = 1; k <= 60; ++k) {
    const std::initializer_list<double> v = {50 + 30 * std::sin(k * 0.2), 20.0 + k, 90.0 - k};
    Tick(*lite, k * 0.25, v);
    Tick(trend, k * 0.25, v);
  }
  test::SavePng(lite->Image(), "trend_lite");
  ASSERT_GT(lite->LastDrawnSamples(), 0);
  EXPECT_EQ(lite->LastDrawnSamples(), trend.LastDrawnSamples());
  for (int j = 0; j < 3; ++j)
    for (int k = 0; k < lite->SampleCount(); ++k) EXPECT_EQ(lite->SamplePoint(j, k), trend.SamplePoint(j, k));
  EXPECT_EQ(lite->Image(), trend.Image()) << "the same settings draw the same picture";

  // Labels wider than the chart: the light chart leaves its plot empty,
  // where the trend chart swaps the plot's sides.
  for (TQKTrend* c : {static_cast<TQKTrend*>(lite.get()), &trend}) {
    c->resize(40, 320);
    c->SetMaxValue(123456789);
    c->ReInit();
  }
  EXPECT_TRUE(lite->TickTimes().empty());
  EXPECT_EQ(lite->LastDrawnSamples(), 0);
  EXPECT_FALSE(trend.TickTimes().empty());
}

TEST_F(QKTrendLiteTest, PropertyTableCarriesTheFirstTenLines) {
  const auto& table = TQKTrendLite::Properties();
  EXPECT_NE(FindProp(table, "ColorLines9"), nullptr);
  EXPECT_EQ(FindProp(table, "ColorLines10"), nullptr);
  const TQKTrendLite fresh;
  for (const auto& row : table) EXPECT_EQ(row.Get(fresh), row.Initial) << row.Name;
  // Written and read back through a component stream.
  lite->SetMaxValue(250.5);
  lite->SetRng2(120);
  lite->SetClrLines(3, clWhite);
  lite->SetTitle2({"Oil", "Water"});
  ByteWriter out;
  WriteComponent(out, "TQKTrendLite", "Trend1", *lite, table);
  ByteReader in(out.Buffer());
  const TStreamComponent comp = ReadComponentStream(in);
  TQKTrendLite back;
  EXPECT_GT(ApplyComponent(comp, back, table), 0);
  EXPECT_EQ(back.MaximumValue(), 250.5);
  EXPECT_EQ(back.Range2(), 120.0);
  EXPECT_EQ(back.GetClrLines(3), clWhite);
  EXPECT_EQ(back.TitleSecondary(), (std::vector<std::string>{"Oil", "Water"}));
}

}  // namespace
}  // namespace talmik7
