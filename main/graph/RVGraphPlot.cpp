// The graph control: plotting a run's channels, the load-test marks, the
// air/fuel baseline and the cursor crossings; line pens and selection; the
// number of stacked graphs and their shares; geometry helpers.
#include <algorithm>
#include <cmath>
#include <vector>

#include "graph/GraphCanvas.h"
#include "graph/GraphValues.h"
#include "graph/MagBox.h"
#include "graph/MultiLabel.h"
#include "graph/RVGraph.h"
#include "vcl/Numbers.h"

namespace talmik7 {

namespace {

// Pixel coordinates are kept within this bound before they become integers,
// so a far zoom never overflows; segments that reach beyond it are cut at it
// in floating point, keeping their slope.
constexpr double kPixelLimit = 1 << 20;

bool Inside(double x, double y) {
  return x >= -kPixelLimit && x <= kPixelLimit && y >= -kPixelLimit && y <= kPixelLimit;
}

// Cuts the segment (x0, y0)-(x1, y1) to the square of kPixelLimit; false when
// nothing of it is inside.
bool ClipSegment(double& x0, double& y0, double& x1, double& y1) {
  return ClipSegmentTo(-kPixelLimit, -kPixelLimit, kPixelLimit, kPixelLimit, x0, y0, x1, y1);
}

int ToInt(double v) { return static_cast<int>(std::trunc(std::clamp(v, -kPixelLimit, kPixelLimit))); }

}  // namespace

TRVGraph::TChannelView& TRVGraph::ChannelView(const TChannel* c) { return channelViews_[c]; }

QPointF TRVGraph::LineShift(const TChannel* c) const {
  const auto it = channelViews_.find(c);
  return it == channelViews_.end() ? QPointF() : QPointF(it->second.XOffset, it->second.YOffset);
}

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

void TRVGraph::Graph_Data(TGraphCanvas* canvas, int k, int r) {
  if (!canvas || k < 0 || k >= kSlots || r < 0 || r >= Data->NumRuns()) return;
  TRunData& run = *Data->Runs[I(r)];
  const TPen& pen = run.Pens[I(k % 6)];
  const int style = k >= 6 ? TPen::psDashDotDot : pen.Style;
  canvas->SetPen(GetLineColor(static_cast<int>(pen.Color), k % 2), style, pen.Width);
  TChannel* ch = run.Selected[I(k)];
  if (ch && ch->Gears) {
    const TGears& g = *ch->Gears;
    const std::uint32_t i = g.SelectedGear;
    // Segment ends are kept inclusive; plotting takes the end one past them.
    if (i < g.Count && i < g.Start.size() && i < g.End.size())
      Graph_Gear(canvas, ch, ch->LineIndex, static_cast<int>(g.Start[i]), static_cast<int>(g.End[i]) + 1, r);
  }
  canvas->Flush();
}

void TRVGraph::Graph_Gear(TGraphCanvas* canvas, TChannel* ch, int a, int first, int end, int r) {
  if (!canvas || !ch || first < 0 || first > end || a < 0 || a >= kAxes || !Data || r < 0 || r >= Data->NumRuns())
    return;
  const TRunData& run = *Data->Runs[I(r)];
  const double H = ClientArea.height();
  double d = 0;
  if (Data->XChannelId == static_cast<int>(ChannelType::Time)) {
    const auto it = channelViews_.find(ch);
    if (it != channelViews_.end() && TGphData::ValidFloat(it->second.XOffset)) d = it->second.XOffset;
  }
  const float* X = ch->XValues;
  const float* Y = ch->Values.empty() ? nullptr : ch->Values.data();
  // Points beyond what the channel holds count as missing.
  const int count =
      static_cast<int>(std::min<std::size_t>(ch->Values.size(), ch->Count ? ch->Count : ch->Values.size()));
  const double minX = scale_.PlotMin[0], ppuX = scale_.PixelsPerUnit[0], minY = scale_.PlotMin[I(a)],
               ppuY = scale_.PixelsPerUnit[I(a)];
  const int marks = static_cast<int>(std::min<std::size_t>(run.StepCount, run.StepMid.size()));
  const bool crossings = cursor_.Placed && a > 0;
  // Each run of points joined by lines goes to the canvas as one polyline.
  static thread_local std::vector<QPoint> line;
  line.clear();
  const auto flush = [canvas] {
    if (!line.empty()) canvas->Polyline(line.data(), static_cast<int>(line.size()));
    line.clear();
  };
  const auto moveTo = [&flush](int x, int y) {
    flush();
    line.emplace_back(x, y);
  };
  int m = 0;
  bool penUp = true;
  double lastX = 0, lastY = 0;  // the previous point, in pixels
  bool lastInside = true;
  // One point, with every case: no value, beyond the pixel bound, load-test
  // mark and cursor crossing.
  const auto point = [&](int i) {
    const float xv = X[i], yv = Y[i];
    if (!std::isfinite(xv) || !std::isfinite(yv)) {
      penUp = true;
      return;
    }
    const double fx = (xv - minX + d) * ppuX;
    const double fy = H - (yv - minY) * ppuY;
    const bool inside = Inside(fx, fy);
    const int px = inside ? static_cast<int>(fx) : ToInt(fx), py = inside ? static_cast<int>(fy) : ToInt(fy);
    if (penUp) {
      moveTo(px, py);
      penUp = false;
    } else if (inside && lastInside) {
      line.emplace_back(px, py);
    } else {
      double x0 = lastX, y0 = lastY, x1 = fx, y1 = fy;
      if (ClipSegment(x0, y0, x1, y1)) {
        if (!lastInside) moveTo(ToInt(x0), ToInt(y0));
        line.emplace_back(ToInt(x1), ToInt(y1));
      }
      if (!inside) moveTo(px, py);
    }
    lastX = fx;
    lastY = fy;
    lastInside = inside;

    if (marks > 0) {
      while (m + 1 < marks && (static_cast<int>(run.StepMid[I(m)]) < i || static_cast<int>(run.StepMid[I(m)]) >= end))
        ++m;
      if (static_cast<int>(run.StepMid[I(m)]) == i) {
        flush();
        canvas->Square(px - 3, py - 3, px + 3, py + 3);
        moveTo(px, py);
      }
    }

    if (crossings) {
      const double c = cursor_.Pos;
      const double x1 = xv + d, y1 = yv;
      const bool prevValid = TGphData::ValidFloat(X[i - 1]) && TGphData::ValidFloat(Y[i - 1]);
      const double x0 = TGphData::ValidFloat(X[i - 1]) ? X[i - 1] + d : x1;
      const double y0 = prevValid ? Y[i - 1] : y1;
      if ((x0 < c && c <= x1) || (x1 <= c && c < x0)) {
        const float yc = static_cast<float>(y0 + (c - x0) / (x1 - x0) * (y1 - y0));
        if (scale_.PlotMin[I(a)] < yc && yc < scale_.PlotMax[I(a)]) {
          TCursorCrossing k;
          k.x = ToInt((c - scale_.PlotMin[0]) * scale_.PixelsPerUnit[0] + ClientArea.left());
          k.y = ToInt(H - (yc - scale_.PlotMin[I(a)]) * scale_.PixelsPerUnit[I(a)] + ClientArea.top());
          k.colour = GetLineColor(static_cast<int>(run.Pens[I(a - 1)].Color), (a - 1) % 2);
          k.run = QString::fromStdString(run.FileName);
          if (AxisButtons[I(a)]) {
            const int t = AxisButtons[I(a)]->Tag();
            if (t >= 0 && t < static_cast<int>(Data->ChannelShortNames.size()))
              k.channel = QString::fromStdString(Data->ChannelShortNames[I(t)]);
          }
          k.value = yc;
          cursor_.AddCrossing(k);
        }
      }
    }
  };
  // Beyond the last point held nothing is drawn.
  const int stop = X && Y ? std::min(end, count) : first + 1;
  constexpr int kBlock = 256;
  for (int i = first + 1; i < stop;) {
    // How far no load-test mark can fall: the mark the scan stands at is the
    // next one that can match, and not before its own point.
    int limit = stop;
    if (marks > 0) {
      while (m + 1 < marks && (static_cast<int>(run.StepMid[I(m)]) < i || static_cast<int>(run.StepMid[I(m)]) >= end))
        ++m;
      const int next = static_cast<int>(run.StepMid[I(m)]);
      if (next >= i && next < end) limit = std::min(limit, next);
    }
    const int n = std::min(kBlock, limit - i);
    if (!crossings && n >= 8 && (penUp || lastInside)) {
      // A block of points that all have values within the pixel bound joins
      // the line in one pass; any other block goes point by point. A block
      // after a break begins a line of its own.
      if (penUp) flush();
      const std::size_t at = line.size();
      line.resize(at + static_cast<std::size_t>(n));
      QPoint* out = line.data() + at;
      const float* xs = X + i;
      const float* ys = Y + i;
      int ok = 1;
      for (int k = 0; k < n; ++k) {
        const double fx = (xs[k] - minX + d) * ppuX;
        const double fy = H - (ys[k] - minY) * ppuY;
        // No value fails both comparisons.
        const bool inX = (fx >= -kPixelLimit) & (fx <= kPixelLimit);
        const bool inY = (fy >= -kPixelLimit) & (fy <= kPixelLimit);
        ok &= inX & inY;
        out[k] = QPoint(static_cast<int>(inX ? fx : 0.0), static_cast<int>(inY ? fy : 0.0));
      }
      if (ok) {
        penUp = false;
        lastX = (xs[n - 1] - minX + d) * ppuX;
        lastY = H - (ys[n - 1] - minY) * ppuY;
        lastInside = true;
        i += n;
        continue;
      }
      line.resize(at);
    }
    const int e = std::max(i + 1, i + n);
    for (; i < e; ++i) point(i);
  }
  flush();
  if (ShowAFRBaseline && ch->Id == ChannelType::AirFuel) {
    canvas->SetPen(kBaselineColor, TPen::psDashDot, 1);
    const int y = ToInt((scale_.PlotMax[I(a)] - AFRBaseline) * scale_.PixelsPerUnit[I(a)]);
    canvas->MoveTo(1, y);
    canvas->LineTo(canvas->ClipRight() - 1, y);
  }
}

// ---- layout settings ----

void TRVGraph::SetNumGraphs(int n) {
  n = std::clamp(n, 0, 3);
  if (n == scale_.NumGraphs) return;
  if (n < scale_.NumGraphs) GetPermissions();
  scale_.NumGraphs = n;
  DoLVIcons();
  update();
  if (QMBox) QMBox->Redraw();
  const QFontMetrics fm(AxisLabelFont.Font);
  scale_.TextWidth = [fm](const QString& t) { return fm.horizontalAdvance(t); };
  scale_.ScaleAllAxes(fm.height());
}

float TRVGraph::GetRatio(int g) const { return g >= 0 && g <= 2 ? Data->GraphRatios[I(g)] : 0.0f; }

void TRVGraph::SetRatio(int g, float v) {
  if (g >= 0 && g <= 2) Data->GraphRatios[I(g)] = v;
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
  pen->Style = style >= kFirstStyle && style <= kLastStyle ? style - 2 : TPen::psSolid;
}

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
    for (int j = 0; j < 2 * scale_.NumGraphs; ++j) {
      TPen& pen = run->Pens[I(j % 6)];
      const bool match =
          run->Selected[I(j)] && GetLineColor(static_cast<int>(pen.Color), j % 2) == colour && j / 2 + 1 == graph;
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
  const QRect& r = scale_.GraphRects[I(std::clamp((axis - 1) / 2, 0, 2))];
  return {ToInt((x - scale_.PlotMin[0]) * static_cast<double>(scale_.PixelsPerUnit[0]) + r.left()),
          ToInt(r.bottom() + 1 - (y - scale_.PlotMin[I(axis)]) * static_cast<double>(scale_.PixelsPerUnit[I(axis)]))};
}

bool TRVGraph::InRect(const QRect& r, int x, int y) {
  return r.left() <= x && x <= r.right() + 1 && r.top() <= y && y <= r.bottom() + 1;
}

}  // namespace talmik7
