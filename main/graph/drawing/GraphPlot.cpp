// Plotting a run's channels for any view (GraphPlot.h).
#include "graph/drawing/GraphPlot.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "graph/drawing/GraphCanvas.h"
#include "graph/drawing/GraphCursor.h"
#include "graph/model/GraphValues.h"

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

int ClampedPixel(double v) { return ToInt(v); }

TColor SlotColor(const TGphData& data, int slot, int side) {
  if (slot < 0 || slot >= TGphData::kSlots || side < 0 || side > 1) return 0;
  return data.LineColors[I(slot)][I(side)];
}

void PlotChannel(TGraphCanvas* canvas, const TPlotFrame& f, int k, int r) {
  if (!canvas || !f.data || !f.scale || k < 0 || k >= TGphData::kSlots || r < 0 || r >= f.data->NumRuns()) return;
  const TRunData& run = *f.data->Runs[I(r)];
  const TPen& pen = run.Pens[I(k % 6)];
  const int style = k >= 6 ? TPen::psDashDotDot : pen.Style;
  canvas->SetPen(SlotColor(*f.data, static_cast<int>(pen.Color), k % 2), style,
                 f.penWidth > 0 ? f.penWidth : pen.Width);
  TChannel* ch = run.Selected[I(k)];
  if (ch && ch->Gears) {
    const TGears& g = *ch->Gears;
    const std::uint32_t i = g.SelectedGear;
    // Segment ends are kept inclusive; plotting takes the end one past them.
    if (i < g.Count && i < g.Start.size() && i < g.End.size())
      PlotGear(canvas, f, ch, ch->LineIndex, static_cast<int>(g.Start[i]), static_cast<int>(g.End[i]) + 1, r);
  }
  canvas->Flush();
}

void PlotGear(TGraphCanvas* canvas, const TPlotFrame& f, TChannel* ch, int a, int first, int end, int r) {
  if (!canvas || !ch || first < 0 || first > end || a < 0 || a >= TGraphScale::kScaleAxes || !f.data || !f.scale ||
      r < 0 || r >= f.data->NumRuns())
    return;
  const TGphData& data = *f.data;
  const TGraphScale& scale = *f.scale;
  const TRunData& run = *data.Runs[I(r)];
  const QRect& client = f.client;
  const double H = client.height();
  double d = 0;
  if (data.XChannelId == ChannelType::Time && f.shift) {
    const float shift = static_cast<float>(f.shift(ch).x());
    if (TGphData::ValidFloat(shift)) d = shift;
  }
  const float* X = ch->XValues;
  const float* Y = ch->Values.empty() ? nullptr : ch->Values.data();
  // Points beyond what the channel holds count as missing.
  const int count =
      static_cast<int>(std::min<std::size_t>(ch->Values.size(), ch->Count ? ch->Count : ch->Values.size()));
  const double minX = scale.PlotMin[0], ppuX = scale.PixelsPerUnit[0], minY = scale.PlotMin[I(a)],
               ppuY = scale.PixelsPerUnit[I(a)];
  const int marks = static_cast<int>(std::min<std::size_t>(run.StepCount, run.StepMid.size()));
  const bool crossings = f.cursor && f.cursor->Placed && a > 0;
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
      const double c = f.cursor->Pos;
      const double x1 = xv + d, y1 = yv;
      const bool prevValid = TGphData::ValidFloat(X[i - 1]) && TGphData::ValidFloat(Y[i - 1]);
      const double x0 = TGphData::ValidFloat(X[i - 1]) ? X[i - 1] + d : x1;
      const double y0 = prevValid ? Y[i - 1] : y1;
      if ((x0 < c && c <= x1) || (x1 <= c && c < x0)) {
        const float yc = static_cast<float>(y0 + (c - x0) / (x1 - x0) * (y1 - y0));
        if (scale.PlotMin[I(a)] < yc && yc < scale.PlotMax[I(a)]) {
          TCursorCrossing k;
          k.x = ToInt((c - scale.PlotMin[0]) * scale.PixelsPerUnit[0] + client.left());
          k.y = ToInt(H - (yc - scale.PlotMin[I(a)]) * scale.PixelsPerUnit[I(a)] + client.top());
          k.colour = SlotColor(data, static_cast<int>(run.Pens[I(a - 1)].Color), (a - 1) % 2);
          k.run = QString::fromStdString(run.FileName);
          const int t = f.axisEntries[I(a)];
          if (t >= 0 && t < static_cast<int>(data.ChannelShortNames.size()))
            k.channel = QString::fromStdString(data.ChannelShortNames[I(t)]);
          k.value = yc;
          f.cursor->AddCrossing(k);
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
  if (f.showBaseline && ch->Id == ChannelType::AirFuel) {
    canvas->SetPen(kBaselineColor, TPen::psDashDot, 1);
    const int y = ToInt((scale.PlotMax[I(a)] - f.baseline) * scale.PixelsPerUnit[I(a)]);
    canvas->MoveTo(1, y);
    canvas->LineTo(canvas->ClipRight() - 1, y);
  }
}

}  // namespace talmik7
