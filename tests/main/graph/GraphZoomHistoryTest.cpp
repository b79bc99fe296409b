// The zoom history on its own, over a bare scale: what counts as a new view
// and what zooming back and then to a new view keeps.
#include <gtest/gtest.h>

#include <vector>

#include "graph/view/GraphZoomHistory.h"

namespace talmik7 {
namespace {

struct ShownViews final : TZoomViewHost {
  void ShowZoomView(const TRanges& max, const TRanges& min) override { shown.push_back({max[0], min[0]}); }
  std::vector<std::pair<float, float>> shown;  // X max and min of each view shown
};

TEST(GraphZoomHistoryTest, OnlyTheShownGraphsAxesMakeANewView) {
  TGraphScale scale;
  ShownViews host;
  TGraphZoomHistory history(scale, host);
  EXPECT_EQ(history.Level(), -1);
  scale.NumGraphs = 1;
  scale.PlotMax[0] = 10;
  history.Update();
  scale.PlotMax[0] = 20;
  history.Update();
  ASSERT_EQ(history.Level(), 1);
  // Axes 3..6 belong to graphs not shown: the view is the same.
  scale.PlotMax[3] = 5;
  scale.PlotMin[6] = -5;
  history.Update();
  EXPECT_EQ(history.Level(), 1);
  // The right axis of the one graph shown does count.
  scale.PlotMax[2] = 7;
  history.Update();
  EXPECT_EQ(history.Level(), 2);
  EXPECT_EQ(history.Max(2)[2], 7.0f);
}

TEST(GraphZoomHistoryTest, ANewViewAfterZoomingBackDropsTheViewsAhead) {
  TGraphScale scale;
  ShownViews host;
  TGraphZoomHistory history(scale, host);
  for (float x : {10.0f, 20.0f, 30.0f}) {
    scale.PlotMax[0] = x;
    history.Update();
  }
  history.Unzoom();
  history.Unzoom();
  ASSERT_EQ(history.Level(), 0);
  ASSERT_EQ(host.shown.size(), 2u);
  EXPECT_EQ(host.shown.back().first, 10.0f);
  EXPECT_EQ(history.CurrentMax()[0], 10.0f);
  scale.PlotMax[0] = 15;
  history.Update();
  EXPECT_EQ(history.Level(), 1);
  EXPECT_EQ(history.Top(), 1);
  history.Rezoom();
  EXPECT_EQ(history.Level(), 1) << "nothing ahead to go to";
  EXPECT_EQ(host.shown.size(), 2u);
}

}  // namespace
}  // namespace talmik7
