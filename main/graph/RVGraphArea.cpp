// The graph control: the area under each drawn curve between two X limits
// the operator clicks, and the drawing of the limits and the filled areas.
#include <QPainter>
#include <algorithm>
#include <vector>

#include "graph/RVGraph.h"
#include "vcl/Colors.h"

namespace talmik7 {

namespace {

std::size_t I(int a) { return static_cast<std::size_t>(a); }
bool Valid(float v) { return TGphData::ValidFloat(v); }

}  // namespace

void TRVGraph::GetAreaUnderCurve() {
  // Arms the picking of new limits and drops the old pair, so limits from an earlier pick are
  // never mixed with new ones.
  AreaPicking = true;
  AreaMode = false;
  AreaStart = AreaEnd = kNotSet;
}

// Linear interpolation along the segment: from (2, 10) to (4, 20), x = 3 gives y = 15. The two
// ends must differ in X, which CalcArea ensures before calling.
QPointF TRVGraph::PointBetween(double x, QPointF right, QPointF left) {
  return {x, left.y() + (x - left.x()) * (right.y() - left.y()) / (right.x() - left.x())};
}

// Adds one trapezoid to the channel's running sums; the right point comes first, and swapping the
// two would make the width negative. From (2, 10) to (4, 20) the width is 2 and the mean 15, so
// Area grows by 30. AreaHeight gathers the mean's pixel height above the axis minimum, weighted by
// width.
void TRVGraph::AddArea(TChannel* ch, QPointF right, QPointF left) {
  TChannelView& v = ChannelView(ch);
  const double w = right.x() - left.x();
  const double mean = (right.y() + left.y()) / 2;
  const int a = std::clamp(ch->LineIndex, 0, kAxes - 1);
  v.Area += static_cast<float>(w * mean);
  v.AreaHeight += static_cast<float>(w * (mean - PlotMin[I(a)]) * PixelsPerUnit[I(a)]);
  v.AreaWidth += static_cast<float>(w);
}

void TRVGraph::CalcArea(TChannel* ch, int start, int end) {
  if (!ch || !ch->XValues) return;
  const int n = std::min(end, static_cast<int>(ch->Values.size()));
  const double S = AreaStart, E = AreaEnd;
  const float* X = ch->XValues;
  const std::vector<float>& Y = ch->Values;
  // Each p closes the segment from p - 1, hence start + 1; `end` is exclusive. A missing value
  // drops both segments that touch it, without bridging the gap.
  for (int p = start + 1; p < n; ++p) {
    if (p < 1 || !Valid(X[p]) || !Valid(Y[I(p)]) || !Valid(X[p - 1]) || !Valid(Y[I(p - 1)])) continue;
    const QPointF left(X[p - 1], Y[I(p - 1)]), right(X[p], Y[I(p)]);
    const double x0 = left.x(), x1 = right.x();
    // Skips segments that stand still or run back in X, which also keeps PointBetween from
    // dividing by zero.
    if (x0 >= x1) continue;
    // The limits are inclusive: a segment that starts at S or ends at E counts.
    if (x0 < S && S < x1 && x1 <= E) AddArea(ch, right, PointBetween(S, right, left));
    else if (S <= x0 && x1 <= E) AddArea(ch, right, left);
    else if (S <= x0 && x0 < E && E < x1) AddArea(ch, PointBetween(E, right, left), left);
    else if (x0 < S && E < x1) AddArea(ch, PointBetween(E, right, left), PointBetween(S, right, left));
  }
}

void TRVGraph::CalcAreaUnderCurve() {
  for (const auto& run : Data->Runs) {
    for (const auto& ch : run->Channels) {
      if (ch->LineIndex < 1 || ch->LineIndex > 2 * NumGraphs) continue;
      TChannelView& v = ChannelView(ch.get());
      // AddArea only accumulates, so the sums must be cleared before each calculation.
      v.Area = v.AreaHeight = v.AreaWidth = 0;
      if (ch->Gears && ch->Gears->SelectedGear < ch->Gears->Count && ch->Gears->SelectedGear < ch->Gears->End.size()) {
        const std::uint32_t g = ch->Gears->SelectedGear;
        // Segment ends are kept inclusive.
        CalcArea(ch.get(), static_cast<int>(ch->Gears->Start[g]), static_cast<int>(ch->Gears->End[g]) + 1);
      } else {
        CalcArea(ch.get(), 0, static_cast<int>(ch->Values.size()));
      }
      // Turns the weighted sum into the mean height in pixels; the width stays 0 when no segment
      // fell between the limits.
      if (v.AreaWidth > 0) v.AreaHeight /= v.AreaWidth;
    }
  }
}

void TRVGraph::DrawAreaEnds(QPainter& p) {
  p.setPen(Qt::black);
  const double range = PlotMax[0] - PlotMin[0];
  if (range <= 0) return;
  for (int g = 0; g < NumGraphs; ++g) {
    const QRect& r = GraphRects[I(g)];
    for (float limit : {AreaStart, AreaEnd}) {
      // A limit exactly on the plot's edge is not drawn either.
      if (!Valid(limit) || limit <= PlotMin[0] || limit >= PlotMax[0]) continue;
      const int x = static_cast<int>((limit - PlotMin[0]) * r.width() / range + r.left());
      p.drawLine(x, r.top(), x, r.bottom());
    }
  }
}

}  // namespace talmik7
