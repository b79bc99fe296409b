// The graph control: plotting a run's channels, the load-test marks, the
// air/fuel baseline and the cursor crossings; line pens and selection; the
// number of stacked graphs and their shares; geometry helpers.
#include <algorithm>
#include <cmath>
#include <vector>

#include "graph/drawing/GraphCanvas.h"
#include "graph/drawing/GraphPlot.h"
#include "graph/model/GraphValues.h"
#include "graph/view/MagBox.h"
#include "graph/view/MultiLabel.h"
#include "graph/view/RVGraph.h"
#include "vcl/Numbers.h"

namespace talmik7 {

// Creates an entry on first use, so it is meant for writing; LineShift looks up without adding one
// and takes a missing entry as no shift.
TRVGraph::TChannelView& TRVGraph::ChannelView(const TChannel* c) { return channelViews_[c]; }

QPointF TRVGraph::LineShift(const TChannel* c) const {
  const auto it = channelViews_.find(c);
  return it == channelViews_.end() ? QPointF() : QPointF(it->second.XOffset, it->second.YOffset);
}

// The entries are keyed by the channel's address, so they must go while the run still exists;
// otherwise a new channel at the same address would inherit an old shift. A null run forgets all
// of them.
void TRVGraph::ForgetChannelViews(const TRunData* run) {
  area_.Forget(run);
  if (!run) {
    channelViews_.clear();
    return;
  }
  for (const auto& ch : run->Channels) channelViews_.erase(ch.get());
}

TCursorLook TRVGraph::CursorLook() const {
  TCursorLook look{CursorFont.Font, CursorFont.Color, CursorPen, crsrTypes, crsrTitles, {}};
  for (const TMultiLabel* box : MultiLabels)
    if (box && box->isVisible()) look.labelBoxes.push_back(box->geometry());
  return look;
}

// The frame points to this control's scale and cursor, and its shift function captures the
// control, so it must not outlive the control. An axis without a button gets entry -1.
TPlotFrame TRVGraph::PlotFrame() {
  TPlotFrame f;
  f.data = Data;
  f.scale = &scale_;
  f.client = ClientArea;
  f.shift = [this](const TChannel* c) { return LineShift(c); };
  f.cursor = &cursor_;
  for (int a = 0; a < kAxes; ++a) f.axisEntries[I(a)] = AxisButtons[I(a)] ? AxisButtons[I(a)]->Tag() : -1;
  f.showBaseline = ShowAFRBaseline;
  f.baseline = AFRBaseline;
  return f;
}

// A fresh frame for each call lets PickLine swap the client area and the cursor state just before
// plotting.
void TRVGraph::Graph_Data(TGraphCanvas* canvas, int k, int r) { PlotChannel(canvas, PlotFrame(), k, r); }

void TRVGraph::Graph_Gear(TGraphCanvas* canvas, TChannel* ch, int a, int first, int end, int r) {
  PlotGear(canvas, PlotFrame(), ch, a, first, end, r);
}

// ---- layout settings ----

void TRVGraph::SetNumGraphs(int n) {
  n = std::clamp(n, 0, 3);
  if (n == scale_.NumGraphs) return;
  // Permissions are asked for again only when graphs are taken away, and before the new number is
  // stored.
  if (n < scale_.NumGraphs) GetPermissions();
  scale_.NumGraphs = n;
  DoLVIcons();
  update();
  if (QMBox) QMBox->Redraw();
  const QFontMetrics fm(AxisLabelFont.Font);
  // The metrics are captured by copy, since the function stays in scale_ after this method
  // returns.
  scale_.TextWidth = [fm](const QString& t) { return fm.horizontalAdvance(t); };
  scale_.ScaleAllAxes(fm.height());
}

float TRVGraph::GetRatio(int g) const { return g >= 0 && g <= 2 ? scale_.Shares[I(g)] : 0.0f; }

void TRVGraph::SetRatio(int g, float v) {
  if (g >= 0 && g <= 2) scale_.Shares[I(g)] = v;
}

void TRVGraph::SetAFRBaseline(float v) {
  if (v == AFRBaseline) return;
  AFRBaseline = v;
  ReInit();
}

void TRVGraph::SetShowAFRBaseline(bool b) {
  if (Assign(ShowAFRBaseline, b)) ViewChanged(TViewChange::ReInit);
}

// ---- pens ----

TPen* TRVGraph::GetDataPen(int run, int p) {
  if (run < 0 || run >= kSlots || run >= Data->NumRuns() || p < 0 || p > 5) return nullptr;
  return &Data->Runs[I(run)]->Pens[I(p)];
}

void TRVGraph::SetDataPen(int n, int p, const TPen* pen) {
  if (!pen) return;
  if (n >= 0 && n < Data->NumRuns() && p >= 0 && p <= 5) Data->Runs[I(n)]->Pens[I(p)] = *pen;
  // The colour and style are also kept per slot, whether or not a run fills it, but only for pens
  // 0 and 1. DipPen reads them back.
  if (n >= 0 && n < kSlots && (p == 0 || p == 1)) {
    Data->LineColors[I(n)][I(p)] = static_cast<TColor>(pen->Color);
    Data->LineStyles[I(n)][I(p)] = static_cast<std::uint8_t>(pen->Style);
  }
}

void TRVGraph::SetPenState(int run, int k, int style) {
  TPen* pen = GetDataPen(run, k);
  if (!pen) return;
  // Styles 3..8 stand for the pen styles 1..6 (dash .. inside frame).
  constexpr int kFirstStyle = 3, kLastStyle = TPen::psInsideFrame + 2;
  // Style 3 becomes 1 and 8 becomes 6; a value outside 3 to 8 gives a solid line.
  pen->Style = style >= kFirstStyle && style <= kLastStyle ? style - 2 : TPen::psSolid;
}

// Fills in colour and style only; the pen's width stays as the caller set it.
bool TRVGraph::DipPen(int slot, int side, TPen* pen) const {
  if (!pen || slot < 0 || slot >= kSlots || side < 0 || side > 1) return false;
  pen->Color = static_cast<std::uint32_t>(Data->LineColors[I(slot)][I(side)]);
  pen->Style = Data->LineStyles[I(slot)][I(side)];
  return true;
}

// ---- selection ----

bool TRVGraph::Select(TColor colour, int graph, bool others) {
  if (colour == kBaselineColor) return false;
  for (const auto& run : Data->Runs) {
    // Even slots are left and odd ones right, and the graph number counts from 1: slot 3 is the
    // right side of graph 2.
    for (int j = 0; j < 2 * scale_.NumGraphs; ++j) {
      TPen& pen = run->Pens[I(j % 6)];
      const bool match =
          run->Selected[I(j)] && GetLineColor(static_cast<int>(pen.Color), j % 2) == colour && j / 2 + 1 == graph;
      // The width holds the selection: 1 is unselected, 2 selected. A second click on a line
      // therefore deselects it, and with others set the remaining lines go back to 1.
      if (match)
        pen.Width = pen.Width == 1 ? 2 : 1;
      else if (others)
        pen.Width = 1;
    }
  }
  return true;
}

bool TRVGraph::SelectLine(TColor colour, int graph) { return Select(colour, graph, true); }
bool TRVGraph::CtrlSelectLine(TColor colour, int graph) { return Select(colour, graph, false); }

void TRVGraph::UnselectAll() {
  for (const auto& run : Data->Runs)
    for (TPen& pen : run->Pens) pen.Width = 1;
}

// ---- geometry ----

QPoint TRVGraph::Graph2Screen(int axis, float y, float x) const {
  if (axis < 0 || axis >= kAxes) return {};
  // The inverse of Position. For axis 0 the division (0 - 1) / 2 truncates to 0, so the first
  // graph is used.
  const QRect& r = scale_.GraphRects[I(std::clamp((axis - 1) / 2, 0, 2))];
  // With the left edge at 100, a plot minimum of 0 and 5 pixels per unit, x = 20 lands on pixel
  // 200.
  return {ClampedPixel((x - scale_.PlotMin[0]) * static_cast<double>(scale_.PixelsPerUnit[0]) + r.left()),
          ClampedPixel(r.bottom() + 1 -
                       (y - scale_.PlotMin[I(axis)]) * static_cast<double>(scale_.PixelsPerUnit[I(axis)]))};
}

bool TRVGraph::InRect(const QRect& r, int x, int y) {
  // The edge one pixel past the right and bottom counts as inside: a rectangle at 10 with width 5
  // accepts 10 to 15.
  return r.left() <= x && x <= r.right() + 1 && r.top() <= y && y <= r.bottom() + 1;
}

}  // namespace talmik7
