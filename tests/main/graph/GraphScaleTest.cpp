// The graph's scaling without a widget: step choice at 96 dpi, snapping,
// axis pairing, the buffer and the negative clamp, label space, reset.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "graph/drawing/GraphScale.h"
#include "graph/model/GphData.h"

namespace talmik7 {
namespace {

class GraphScaleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s.ScaleSource = &data;
    s.TextWidth = [](const QString& t) { return 7 * static_cast<int>(t.size()); };
    s.PixelsPerInch = 96;
    s.PlotArea = QRect(0, 0, 800, 800);
    SetGraph(400, 400);
    data.MinSpan = 0.01f;
    s.ScaleIndex.fill(12);
  }
  // Graph 0 with a plot of w x h pixels.
  void SetGraph(int w, int h) { s.GraphRects[0] = QRect(50, 20, w, h); }
  // A run whose channels sit on the given axes with the given ranges.
  void AddRun(std::initializer_list<std::tuple<int, float, float>> channels) {
    auto run = std::make_unique<TRunData>();
    for (const auto& [axis, lo, hi] : channels) {
      TChannel* c = run->Channels[run->AddChannel(ChannelType::Power, 0, "Ch")].get();
      c->LineIndex = axis;
      c->Min = lo;
      c->Max = hi;
      c->XMin = 0;
      c->XMax = 10;
      data.AxisMax[static_cast<std::size_t>(axis)] = hi;
      data.AxisMin[static_cast<std::size_t>(axis)] = lo;
    }
    data.Runs.push_back(std::move(run));
    s.RunsShown = data.NumRuns();
  }
  // The step a raw step of `raw` takes on axis 1 (96 dpi).
  float StepFor(double raw, bool fixed = false) {
    data.Runs.clear();
    data.FixedRange.fill(false);
    SetGraph(400, 576);  // three quarters of an inch is an eighth of the height
    AddRun({{1, 0, static_cast<float>(raw * 8)}});
    data.FixedRange[1] = fixed;
    int hi = 0, lo = 0;
    s.Scale_Axis(1, hi, lo);
    return s.TickStep[1];
  }

  TGphData data;
  TGraphScale s;
};

TEST_F(GraphScaleTest, StepTableChoice) {
  AddRun({{1, 0, 1000}});
  int hi = 0, lo = 0;
  s.Scale_Axis(1, hi, lo);
  EXPECT_EQ(s.TickStep[1], 250);
  EXPECT_EQ(s.ScaleIndex[1], 20);
  EXPECT_EQ(hi, 4);
  EXPECT_EQ(lo, 0);
  struct Case {
    double raw;
    bool fixed;
    float step;
  };
  const Case cases[] = {
      {7, false, 5},         {8, false, 10},    {7.5, false, 10}, {0.3, false, 0.5f},
      {20000, false, 10000}, {180, false, 250}, {50, true, 2},    {0.3, true, 0.25f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(StepFor(c.raw, c.fixed), c.step) << c.raw << " fixed " << c.fixed;
  // No plot height or an empty range: step 10, index unchanged.
  s.ScaleIndex[1] = 7;
  SetGraph(400, 0);
  data.Runs.clear();
  AddRun({{1, 0, 1000}});
  s.Scale_Axis(1, hi, lo);
  EXPECT_EQ(s.TickStep[1], 10);
  EXPECT_EQ(s.ScaleIndex[1], 7);
}

TEST_F(GraphScaleTest, SnappedAndUnsnappedTicks) {
  SetGraph(400, 700);  // raw step 9.65: step 10
  s.AutoScaling = false;
  s.ForceScale = false;
  AddRun({{1, 3.2f, 97}});
  s.ScaleMin[1] = 3.2f;
  s.ScaleMax[1] = 97;
  s.ScaleAllAxes(12);
  EXPECT_EQ(s.TickStep[1], 10);
  EXPECT_FLOAT_EQ(s.PlotMin[1], 0);
  EXPECT_FLOAT_EQ(s.PlotMax[1], 100);
  EXPECT_FLOAT_EQ(s.ScaleMax[1], 100);
  EXPECT_EQ(s.StepCount[1], 10);

  s.SnapToScale = false;
  s.ScaleMin[1] = 3.2f;
  s.ScaleMax[1] = 97;
  s.ScaleAllAxes(12);
  EXPECT_FLOAT_EQ(s.PlotMin[1], 3.2f);
  EXPECT_FLOAT_EQ(s.PlotMax[1], 97);
  EXPECT_FLOAT_EQ(s.FirstTick[1], 10);
  EXPECT_FLOAT_EQ(s.LastTick[1], 90);
  EXPECT_EQ(s.InnerTicks[1], 8);
}

TEST_F(GraphScaleTest, PairingBufferAndNegativeClamp) {
  AddRun({{1, 0, 80}, {2, 10, 300}});
  float hi = 0, lo = 0;
  s.SelectScale(1, hi, lo);
  EXPECT_EQ(hi, 300);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(s.ScaleMax[2], 300);
  EXPECT_EQ(s.ScaleMin[2], 0);
  // A fixed-range axis keeps its own range, and so does its partner.
  data.FixedRange[2] = true;
  s.SelectScale(1, hi, lo);
  EXPECT_EQ(hi, 80);
  s.SelectScale(2, hi, lo);
  EXPECT_EQ(hi, 300);
  EXPECT_EQ(lo, 10);
  data.FixedRange[2] = false;

  // The buffer widens both ends by its share of the range but never carries
  // an end across 0: data that never goes below 0 keeps its axis from 0, on
  // X as on Y, whether negatives are shown or not. Data below 0 gets the
  // buffer there too, and loses it on Y without negatives.
  s.Buffer = 5;
  const struct {
    float lo, hi;
    bool negative;
    float xLo, xHi, yLo, yHi;
  } buffered[] = {
      {0, 100, false, 0, 105, 0, 105},   {0, 100, true, 0, 105, 0, 105},           {2, 122, true, 0, 128, 0, 128},
      {50, 150, true, 45, 155, 45, 155}, {-20, 80, true, -25, 85, -25, 85},        {-20, 80, false, -25, 85, 0, 85},
      {-100, 0, true, -105, 0, -105, 0}, {-100, -2, true, -104.9f, 0, -104.9f, 0},
  };
  for (const auto& c : buffered) {
    SCOPED_TRACE(testing::Message() << c.lo << ".." << c.hi << (c.negative ? " with negatives" : ""));
    data.Runs.clear();
    AddRun({{1, c.lo, c.hi}});
    data.AxisMin[0] = c.lo;
    data.AxisMax[0] = c.hi;
    s.ShowNegative = c.negative;
    s.SelectScale(0, hi, lo);
    EXPECT_FLOAT_EQ(hi, c.xHi);
    EXPECT_FLOAT_EQ(lo, c.xLo);
    s.SelectScale(1, hi, lo);
    EXPECT_FLOAT_EQ(hi, c.yHi);
    EXPECT_FLOAT_EQ(lo, c.yLo);
  }

  // A range narrower than the minimum span is widened about its middle.
  data.AxisMin[1] = data.AxisMax[1] = 50;
  s.Buffer = 0;
  s.SelectScale(1, hi, lo);
  EXPECT_FLOAT_EQ(hi, 50.005f);
  EXPECT_FLOAT_EQ(lo, 49.995f);
}

TEST_F(GraphScaleTest, WithoutRunsEveryAxisSpansTheDefault) {
  float hi = 0, lo = 0;
  s.SelectScale(3, hi, lo);
  EXPECT_EQ(hi, 100);
  EXPECT_EQ(lo, 0);
  s.AutoScaling = false;
  s.ScaleMax[3] = 40;
  s.ScaleMin[3] = std::numeric_limits<float>::quiet_NaN();
  s.SelectScale(3, hi, lo);
  EXPECT_EQ(hi, 40);
  EXPECT_EQ(lo, 0);
}

TEST_F(GraphScaleTest, OnlyARightAxisAndTheLabelSpace) {
  AddRun({{2, 0, 1000}});
  data.AxisMin[0] = 0;
  data.AxisMax[0] = 10;
  s.TickLabelWidth[1] = 99;
  s.ScaleAllAxes(12);
  EXPECT_EQ(s.TickLabelWidth[1], 0);
  EXPECT_EQ(s.TickLabelWidth[2], 7 * 4);  // "1000"
  EXPECT_GT(s.TickLabelWidth[0], 0);
  EXPECT_EQ(s.PlotMax[2], 1000);
  // Left edge: plot left + label height + no labels, less 5; right edge mirrored.
  EXPECT_EQ(s.GraphRects[0].left(), 0 + 12 + 0 - 5);
  EXPECT_EQ(s.GraphRects[0].right() + 1, 800 - 12 - 28 + 5);
  EXPECT_TRUE(s.LayoutChanged);

  // A graph with no channel still scales its left axis with the defaults.
  data.Runs.clear();
  s.RunsShown = 0;
  s.ScaleAllAxes(12);
  EXPECT_EQ(s.PlotMax[1], 100);
  EXPECT_GT(s.TickLabelWidth[1], 0);
}

TEST_F(GraphScaleTest, ResetScaleTakesTheChannelRanges) {
  AddRun({{1, -20, 80}, {4, 5, 6}});
  s.Buffer = 10;
  s.ShowNegative = false;
  s.ResetScaleRanges();
  EXPECT_EQ(s.PlotMin[1], 0);
  EXPECT_EQ(s.PlotMax[1], 80);
  EXPECT_EQ(s.PlotMax[4], 6);
  EXPECT_EQ(s.PlotMax[3], 100);
  EXPECT_EQ(s.ScaleMax[0], 10);
  EXPECT_FLOAT_EQ(s.PlotMax[0], 11);
  // X of 0..10: the buffer stops at 0.
  EXPECT_FLOAT_EQ(s.PlotMin[0], 0);
}

TEST_F(GraphScaleTest, AFarZoomKeepsTheCountsInRange) {
  s.AutoScaling = false;
  s.ForceScale = false;
  AddRun({{1, 0, 1}});
  s.ScaleMin[1] = -3e38f;
  s.ScaleMax[1] = 3e38f;
  int hi = 0, lo = 0;
  s.Scale_Axis(1, hi, lo);
  EXPECT_GT(hi, 0);
  EXPECT_LT(lo, 0);
}

}  // namespace
}  // namespace talmik7
