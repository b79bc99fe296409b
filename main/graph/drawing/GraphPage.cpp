// The graph on a page (GraphPage.h).
#include "graph/drawing/GraphPage.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "graph/drawing/GraphCanvas.h"
#include "graph/drawing/GraphPlot.h"
#include "graph/model/GphData.h"
#include "graph/model/GraphValues.h"
#include "vcl/Format.h"
#include "vcl/LanguageText.h"
#include "vcl/Numbers.h"

namespace talmik7 {

namespace {

// Window-system rectangles: right and bottom one past the last pixel.
struct TEdges {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  // A width or height below zero counts as empty too; it arises when margins larger than the graph
  // are taken off its sides.
  bool Empty() const { return Width() < 1 || Height() < 1; }
  // Negative sizes become zero here, so a QRect made from crossed edges is empty rather than
  // inverted.
  QRect Rect() const { return QRect(left, top, std::max(0, Width()), std::max(0, Height())); }
};

// QRect's right() and bottom() are the last pixels inside, so 1 is added: a rectangle at 0 that is
// 100 wide has right() 99 and the edge 100. Rect() undoes this exactly for sizes that are not
// negative.
TEdges EdgesOf(const QRect& r) { return {r.left(), r.top(), r.right() + 1, r.bottom() + 1}; }

// The graph's fonts are sized in pixels at this many dots per inch (vcl/Fonts.h).
constexpr float kFontDpi = 96.0f;

}  // namespace

QFont TGraphPage::Font(const QFont& font, float s) {
  // The screen's pixel height of the font, scaled; in device pixels, so a
  // printer does not enlarge it once more by its own resolution.
  QFont f = font;
  // QFontInfo reports the pixel size in use even for a font that was set in points. A height of 12
  // at scale 2.5 becomes 30; the lower bound of 1 is there because Qt takes only sizes above zero.
  const int px = QFontInfo(font).pixelSize();
  f.setPixelSize(std::max(1, Round(px * static_cast<double>(s))));
  return f;
}

TGraphPage::TGraphPage(const TGraphPageView& view, TGphData& model)
    : v_(view),
      data_(model),
      scale_(view.scale),
      labels_(model.LabelTexts()),
      tick_(view.tickLength),
      cursor_(view.cursor),
      drawW_(static_cast<float>(view.size.width())),
      drawH_(static_cast<float>(view.size.height())) {}

// The view's longer side decides the scale, with width winning for a square. A view of 800 by 600
// on a destination 1600 wide gives 2, whatever the destination's height. Draw checks that both
// view sizes are above zero before this divides by them.
float TGraphPage::ScaleFor(const QRect& dest) const {
  if (drawH_ > drawW_) return static_cast<float>(dest.height()) / drawH_;
  return static_cast<float>(dest.width()) / drawW_;
}

float TGraphPage::GraphShares(int count) { return scale_.AcceptShares(count); }

// Divides dest among the graphs from top to bottom. Room for the titles, axis texts, shadow and
// gaps comes off the height first, and the rest is split by the shares. On false all rectangles
// are left null. DrawTitles, DrawAxisCaptions and DrawTickLabels use this room later, so the
// factors here have to stay in step with where they put their text.
bool TGraphPage::StackRects(QPainter& p, const QRect& dest, std::array<QRect, 3>& rects, int count, float text) {
  rects = {};
  if (count < 1 || count > 3) return false;
  const float sum = GraphShares(count);
  // Written as a negation so that a sum that is not a number is refused along with zero and
  // negative ones.
  if (!(sum > 0)) return false;
  const QPaintDevice* dev = p.device();
  const auto height = [&](const QFont& f) { return QFontMetrics(Font(f, text), dev).height(); };
  const TEdges d = EdgesOf(dest);
  int avail = d.Height();
  int top = d.top;
  if (!v_.look.MainTitle.isEmpty()) {
    const int h = height(v_.look.MainTitleFont.Font);
    // Titles above the graphs move the top down and shrink the height by the same amount. The
    // texts below the graphs only shrink the height.
    top = Trunc(top + 1.5 * h);
    avail = Trunc(avail - 1.5 * h);
  }
  if (!v_.look.SubTitle.isEmpty()) {
    const int h = height(v_.look.SubTitleFont.Font);
    top = Trunc(top + 1.5 * h);
    avail = Trunc(avail - 1.5 * h);
  }
  avail = Trunc(avail - 1.1 * height(v_.look.AxisBtnFont.Font));
  avail = Trunc(avail - 1.1 * height(v_.look.AxisLabelFont.Font));
  if (!v_.look.BottomTitle.isEmpty()) avail = Trunc(avail - 1.5 * height(v_.look.BottomTitleFont.Font));
  // The shadow pushes the X labels down by its depth.
  if (v_.look.ShowShadow) avail -= Trunc(std::floor(5.0 * dest.height() / drawH_));
  // Ten view pixels between graphs, scaled by height alone: 20 for a destination 1200 high and a
  // view 600 high.
  const int gap = Round(dest.height() / drawH_ * 10);
  avail -= (count - 1) * gap;
  int bottom = 0;
  for (int i = 0; i < count; ++i) {
    const int t = i == 0 ? top : bottom + gap;
    // With 600 pixels available and shares of 1 and 2, the graphs get 200 and 400. Each top starts
    // from the bottom before it, so rounding never makes two graphs overlap.
    bottom = t + Round(avail * scale_.Shares[I(i)] / sum);
    rects[I(i)] = TEdges{d.left, t, d.right, bottom}.Rect();
  }
  return true;
}

// Entry 0, a negative entry or one beyond the known channels means no caption, which callers see
// as an empty string. The name lists may be shorter than the channel list, so each lookup checks
// its own length.
QString TGraphPage::AxisCaption(int axis, const QFontMetrics& fm, int graphHeight) const {
  const int t = v_.axisEntries[I(axis)];
  if (t < 1 || t >= static_cast<int>(data_.DistinctIds.size())) return {};
  const auto name = [&](const std::vector<std::string>& names) {
    return t < static_cast<int>(names.size()) ? QString::fromStdString(names[I(t)]) : QString();
  };
  const std::uint32_t high = ChannelType::InstanceOf(data_.DistinctIds[I(t)]);
  // Instances count from 0 in the identifier and from 1 in the text: 0 adds nothing and 1 adds " -
  // 2".
  const QString instance = high == 0 ? QString() : QStringLiteral(" - %1").arg(high + 1);
  // The same names as the screen's buttons; the short one when the long one
  // does not fit the graph's height.
  QString c = " " + name(data_.ChannelUnitNames) + instance + " ";
  // The text needs a fifth more than its width: one 100 pixels wide keeps the long name down to a
  // graph height of 116. The short name is used without a further check.
  if (1.2 * fm.horizontalAdvance(c) > graphHeight + 4) c = " " + name(data_.ChannelShortNames) + instance + " ";
  return c;
}

// Works in two passes. The first draws the captions at the outer edges and notes the widest band
// needed on each side; the second takes those bands off every graph. Using one band for all
// graphs, even those without a caption, keeps their frames aligned so that they share one X axis.
void TGraphPage::DrawAxisCaptions(QPainter& p, std::array<QRect, 3>& rects, int count, float text) {
  if (data_.NumRuns() == 0) return;
  const QFont font = Font(v_.look.AxisBtnFont.Font, text);
  const QFontMetrics fm(font, p.device());
  p.setFont(font);
  p.setPen(ToQColor(v_.look.AxisBtnFont.Color));
  p.setBrush(Qt::NoBrush);
  int leftBand = 0, rightBand = 0;
  for (int g = 0; g < count; ++g) {
    const TEdges r = EdgesOf(rects[I(g)]);
    for (int side = 0; side < 2; ++side) {
      // Axis 0 is the X axis; graph g has axis 2g + 1 on its left and 2g + 2 on its right, so
      // graph 1 has axes 3 and 4.
      const QString t = AxisCaption(2 * g + 1 + side, fm, r.Height());
      if (t.isEmpty()) continue;
      const int w = fm.horizontalAdvance(t);
      p.save();
      if (side == 0) {
        // Reads upwards along the left edge.
        p.translate(r.left, r.top + r.Height() / 2 + w / 2);
        p.rotate(-90);
        leftBand = std::max(leftBand, Trunc(1.5 * fm.height()));
      } else {
        // Reads downwards along the right edge.
        p.translate(r.right, r.top + r.Height() / 2 - w / 2);
        p.rotate(90);
        rightBand = std::max(rightBand, Trunc(1.5 * fm.height()));
      }
      // After either rotation the text's downward direction points into the graph, so the caption
      // lies inside the rectangle, in the band that is cut off below. The restore undoes the turn
      // before the next caption is placed.
      p.drawText(0, fm.ascent(), t);
      p.restore();
    }
  }
  if (leftBand < 1 && rightBand < 1) return;
  for (int g = 0; g < count; ++g) {
    TEdges r = EdgesOf(rects[I(g)]);
    r.left += leftBand;
    r.right -= rightBand;
    rects[I(g)] = r.Rect();
  }
}

// Narrows the rectangles once more, for the tick labels, and then draws shadow, frame, grid, tick
// marks and labels graph by graph. The narrowed rectangles are what the curves, the cursor and the
// label boxes are placed in afterwards. It can stop early: when a graph has no room left, or when
// the grid is too dense, which sets tooDense_ and keeps DrawCurves from plotting.
void TGraphPage::DrawTickLabels(QPainter& p, const QRect& dest, std::array<QRect, 3>& rects, int count, int pen,
                                float s, float textScale) {
  const QFont font = Font(v_.look.AxisLabelFont.Font, textScale);
  const QFontMetrics fm(font, p.device());
  p.setFont(font);
  p.setBrush(Qt::NoBrush);
  const int labelH = fm.height();
  const auto label = [&](int a, float v) {
    return QString::fromStdString(
        Format(TGraphScale::kAxisLabelFormats[I(std::clamp(scale_.ScaleIndex[I(a)], 0, TGraphScale::kSteps - 1))], v));
  };
  int leftW = 0, rightW = 0;
  for (int g = 0; g < count; ++g) {
    for (int side = 0; side < 2; ++side) {
      const int a = 2 * g + 1 + side;
      if (!data_.IsAxisUsed(a)) continue;
      // Only the two ends of the range are measured, and the widest label of all graphs sets the
      // margin on its side, so the frames stay aligned.
      const int w = std::max(fm.horizontalAdvance(label(a, scale_.PlotMax[I(a)])),
                             fm.horizontalAdvance(label(a, scale_.PlotMin[I(a)])));
      (side == 0 ? leftW : rightW) = std::max(side == 0 ? leftW : rightW, w);
    }
  }
  // The last X label is centred on the right edge: room for its half.
  rightW = std::max(rightW, fm.horizontalAdvance(label(0, scale_.PlotMax[0])) / 2 + 1);
  // The labels stand a tick's length off the frame.
  if (leftW > 0) leftW += tick_;
  if (rightW > 0) rightW += tick_ + (v_.look.ShowShadow ? Trunc(4.0 * dest.height() / drawH_) : 0);
  const double hf = dest.height() / static_cast<double>(drawH_);
  const QPen linePen(ToQColor(v_.look.ColorTickMarks), pen);
  const auto range = [this](int a) { return scale_.PlotMax[I(a)] - scale_.PlotMin[I(a)]; };
  for (int g = 0; g < count; ++g) {
    TEdges r = EdgesOf(rects[I(g)]);
    r.left += leftW;
    r.right -= rightW;
    rects[I(g)] = r.Rect();
    if (r.Empty()) {
      // This graph and those after it become null rectangles, which DrawCurves and DrawLabelBoxes
      // pass over.
      for (int k = g; k < count; ++k) rects[I(k)] = QRect();
      return;
    }
    const int L = 2 * g + 1, R = 2 * g + 2;
    const bool drawR = data_.IsAxisUsed(R);
    // A graph with neither axis in use still gets a left scale. G is the axis whose steps set the
    // horizontal grid lines: the left one whenever it is drawn.
    const bool drawL = data_.IsAxisUsed(L) || !drawR;
    const int G = drawL ? L : R;
    // The ranges are divisors further down, so one of zero is reset before anything is placed. The
    // fallbacks of 100 below cover a range that is still zero after that.
    if (range(G) == 0 || range(0) == 0 || range(L) == 0 || (drawR && range(R) == 0)) scale_.ResetScaleRanges();
    const int W = r.Width(), H = r.Height();
    const int radius = Trunc(v_.look.Radius * hf);
    // The shadow goes first because the filled frame has to cover all but its offset of 4 view
    // pixels to the right and 5 down.
    if (v_.look.ShowShadow) {
      p.setPen(QPen(ToQColor(v_.look.ColorShadow), pen));
      p.setBrush(ToQColor(v_.look.ColorShadow));
      const QRect sh =
          TEdges{Trunc(r.left + 4 * hf), Trunc(r.top + 5 * hf), Trunc(r.right + 4 * hf), Trunc(r.bottom + 5 * hf)}
              .Rect();
      p.drawRoundedRect(sh, radius / 2.0, radius / 2.0);
    }
    p.setPen(linePen);
    p.setBrush(ToQColor(v_.look.ColorGraph));
    p.drawRoundedRect(r.Rect(), radius / 2.0, radius / 2.0);
    p.setBrush(Qt::NoBrush);

    // The dotted grid, dashes as long as the screen's, scaled.
    const int dash = std::max(1, Round(2 * s));
    const double sc0 = std::max(1.0f, scale_.StepCount[0]), scG = std::max(1.0f, scale_.StepCount[I(G)]);
    const auto hDash = [&](int x, int y) { p.drawLine(x - dash, y, x + dash - 1, y); };
    const auto vDash = [&](int x, int y) { p.drawLine(x, y - dash, x, y + dash - 1); };
    if (scale_.SnapToScale) {
      // The number of dashes per step is chosen so that they stand about tick_ apart and still
      // divide the step evenly. With W 500, 5 steps and tick_ 10 there are 10 per step. Lines that
      // would fall on the frame itself are left out.
      const int n = std::max(1, Round(W / sc0 / tick_));
      for (int i = 1; i < static_cast<int>(scG); ++i) {
        const int y = r.top + Trunc(H * i / scG);
        for (int j = 1; j <= n * static_cast<int>(sc0) - 1; ++j)
          hDash(r.left + std::min(Round(W * j / sc0 / n), W - 2), y);
      }
      const int m = std::max(1, Round(H / scG / tick_));
      for (int i = 1; i < static_cast<int>(sc0); ++i) {
        const int x = r.left + Round(i / sc0 * W);
        for (int j = m * static_cast<int>(scG) - 1; j >= 1; --j) vDash(x, r.top + Round(H * j / scG / m));
      }
    } else {
      const double rY = range(G) != 0 ? range(G) : 100, rX = range(0) != 0 ? range(0) : 100;
      // Without snapping, ticks need not start at the frame. The offsets are the pixels from the
      // axis minimum to the first tick, measured rightwards for X and upwards for Y.
      const double offY = H * (scale_.FirstTick[I(G)] - scale_.PlotMin[I(G)]) / rY,
                   offX = W * (scale_.FirstTick[0] - scale_.PlotMin[0]) / rX;
      const double stepY = H * scale_.TickStep[I(G)] / rY, stepX = W * scale_.TickStep[0] / rX;
      const double dx = stepX / std::max(1, Round(W / sc0 / tick_));
      const double dy = stepY / std::max(1, Round(H / scG / tick_));
      // A spacing that is zero, negative or not a number is refused here as well; the loops below
      // advance by dx and dy and would not end with such a step.
      if (!(dx > 0) || !(dy > 0) || dx < data_.MinSpan * s || dy < data_.MinSpan * s) {
        // Too dense a grid: the graph goes back to automatic scaling.
        tooDense_ = true;
        return;
      }
      // The remainder lines the dashes up with the vertical grid lines: an offset of 37 with
      // dashes 10 apart starts them at 7. For a negative offset fmod gives a negative remainder,
      // so the loop tests against the left edge.
      const double phaseX = std::fmod(offX, dx);
      for (int i = 0; i <= static_cast<int>(scale_.InnerTicks[I(G)]); ++i) {
        const int y = Trunc(r.bottom - i * stepY - offY);
        if (y <= r.top || y >= r.bottom) continue;
        for (double x = r.left + phaseX; x <= r.right - dx; x += dx)
          if (x > r.left) hDash(Trunc(x), y);
      }
      const double phaseY = std::fmod(offY, dy);
      for (int i = 0; i <= static_cast<int>(scale_.InnerTicks[0]); ++i) {
        const int x = Trunc(r.left + i * stepX + offX);
        if (x <= r.left || x >= r.right) continue;
        for (double y = r.bottom - phaseY; y >= r.top + dy; y -= dy) vDash(x, Trunc(y));
      }
    }

    const int r2 = v_.look.Radius / 2;
    // Puts the line pen back after each text, because the tick marks drawn between and after
    // labels rely on it.
    const auto text = [&](int x, int y, const QString& t) {
      p.setPen(ToQColor(v_.look.AxisLabelFont.Color));
      p.drawText(x, y + fm.ascent(), t);
      p.setPen(linePen);
    };
    const auto yAxis = [&](int a, bool left) {
      // k is the number of minor intervals in one major step, one more than the number of minor
      // ticks between two major ones.
      const int k = TGraphScale::kMinorTicks[I(std::clamp(scale_.ScaleIndex[I(a)], 0, TGraphScale::kSteps - 1))] + 1;
      const double sc = std::max(1.0f, scale_.StepCount[I(a)]);
      const int edge = left ? r.left : r.right;
      const int t0 = edge - tick_ / 2, t1 = edge + tick_ / 2;
      const auto labelAt = [&](int y, float v) {
        const QString t = label(a, v);
        const int x =
            left ? edge - fm.horizontalAdvance(t) - tick_ : edge + (v_.look.ShowShadow ? Trunc(4 * hf) : 0) + tick_;
        text(x, y - labelH / 2, t);
      };
      if (scale_.SnapToScale) {
        if (v_.look.ShowTickarks)
          for (int i = 1; i < Round(k * sc); ++i) {
            const int y = Round(H * i / sc / k + r.top);
            // Marks within half the corner radius of either end are skipped, since the frame is
            // rounded there.
            if (y > r.top + r2 && y < r.bottom - r2) p.drawLine(t0, y, t1, y);
          }
        float v = scale_.PlotMin[I(a)];
        // i runs down while v runs up, because pixel rows grow downwards. With 4 steps on a height
        // of 200, PlotMin stands at 200 below the top and the value four steps higher at the top.
        for (int i = static_cast<int>(sc); i >= 0; --i, v += scale_.TickStep[I(a)])
          labelAt(Round(H * i / sc + r.top), v);
      } else {
        const double rY = range(a) != 0 ? range(a) : 100;
        const double off = H * (scale_.FirstTick[I(a)] - scale_.PlotMin[I(a)]) / rY;
        const double st = H * scale_.TickStep[I(a)] / rY, ms = st / k;
        // Marks half a pixel apart or closer are dropped. The test also keeps out a step of zero
        // or less, with which the loop would not end.
        if (v_.look.ShowTickarks && ms > 0.5)
          for (double y = r.bottom - std::fmod(off, ms); y >= r.top + r2; y -= ms)
            if (y < r.bottom - r2) p.drawLine(t0, Trunc(y), t1, Trunc(y));
        float v = scale_.FirstTick[I(a)];
        for (int i = 0; i <= static_cast<int>(scale_.InnerTicks[I(a)]); ++i, v += scale_.TickStep[I(a)]) {
          const int y = Trunc(r.bottom - i * st - off);
          if (y >= r.top && y <= r.bottom) labelAt(y, v);
        }
      }
    };
    if (drawL) yAxis(L, true);
    if (drawR) yAxis(R, false);

    // The graphs share one X axis, so its marks, labels and caption are drawn only under the
    // lowest one, below the shadow if there is one.
    if (g == count - 1) {
      const int k = TGraphScale::kMinorTicks[I(std::clamp(scale_.ScaleIndex[0], 0, TGraphScale::kSteps - 1))] + 1;
      const int ly = Trunc(std::floor(5 * (v_.look.ShowShadow ? 1 : 0) * hf) + r.bottom);
      const auto xLabel = [&](int x, float v) {
        const QString t = label(0, v);
        text(x - fm.horizontalAdvance(t) / 2, ly, t);
      };
      if (scale_.SnapToScale) {
        if (v_.look.ShowTickarks)
          for (int i = 1; i < Round(k * sc0); ++i) {
            const int x = Round(W * i / sc0 / k + r.left);
            if (x > r.left + r2 && x < r.right - r2) p.drawLine(x, r.bottom - tick_ / 2, x, r.bottom + tick_ / 2);
          }
        float v = scale_.PlotMin[0];
        for (int i = 0; i <= static_cast<int>(sc0); ++i, v += scale_.TickStep[0])
          xLabel(Round(W * i / sc0 + r.left), v);
      } else {
        const double rX = range(0) != 0 ? range(0) : 100;
        const double off = W * (scale_.FirstTick[0] - scale_.PlotMin[0]) / rX;
        const double st = W * scale_.TickStep[0] / rX, ms = st / k;
        if (v_.look.ShowTickarks && ms > 0.5)
          for (double x = r.left + std::fmod(off, ms); x <= r.right - r2; x += ms)
            if (x > r.left + r2) p.drawLine(Trunc(x), r.bottom - tick_ / 2, Trunc(x), r.bottom + tick_ / 2);
        float v = scale_.FirstTick[0];
        for (int i = 0; i <= static_cast<int>(scale_.InnerTicks[0]); ++i, v += scale_.TickStep[0]) {
          const int x = Trunc(r.left + i * st + off);
          if (x >= r.left && x <= r.right) xLabel(x, v);
        }
      }
      // The X axis's caption under its labels, centred on the graphs.
      if (data_.NumRuns() > 0) {
        const QFont bf = Font(v_.look.AxisBtnFont.Font, textScale);
        const QFontMetrics bm(bf, p.device());
        const QString c = v_.xCaption.trimmed();
        p.setFont(bf);
        p.setPen(ToQColor(v_.look.AxisBtnFont.Color));
        const TEdges g0 = EdgesOf(rects[0]);
        p.drawText((g0.left + g0.right - bm.horizontalAdvance(c)) / 2, ly + labelH + bm.ascent(), c);
        p.setFont(font);
        p.setPen(linePen);
      }
    }
  }
}

void TGraphPage::DrawTitles(QPainter& p, const QRect& dest, float text) {
  const TEdges d = EdgesOf(dest);
  const int half = d.Width() / 2;
  const QPaintDevice* dev = p.device();
  p.setBrush(Qt::NoBrush);
  // Stays 0 without a main title, which moves the subtitle up into its place, just as StackRects
  // then reserves no room for it.
  int h1 = 0;
  QFont last = Font(v_.look.MainTitleFont.Font, text);
  if (!v_.look.MainTitle.isEmpty()) {
    const QFontMetrics fm(last, dev);
    h1 = fm.height();
    p.setFont(last);
    p.setPen(ToQColor(v_.look.ColorMainTitle));
    p.drawText(d.left + half - fm.horizontalAdvance(v_.look.MainTitle) / 2, Trunc(d.top + 0.25 * h1) + fm.ascent(),
               v_.look.MainTitle);
  }
  if ((v_.look.DisplayCorrectionFactor || v_.look.DisplaySmoothing) && data_.NumRuns() > 0) {
    const QString cf = v_.look.DisplayCorrectionFactor ? Labelled(LabelString(18)) + LabelString(0) : QString();
    const QString sm =
        v_.look.DisplaySmoothing ? Labelled(LabelString(19)) + QString::number(data_.Smoothing) : QString();
    const QFontMetrics fm(last, dev);
    const int lowest = d.left + half + fm.horizontalAdvance(LabelString(1)) / 2 + 10;
    // Right-aligned 10 pixels from the edge, but kept clear of the middle by half the width of
    // label text 1 and 10 more. On a narrow destination the text runs over the right edge instead
    // of moving further left.
    const int x = std::max(d.right - fm.horizontalAdvance(sm + "  " + cf) - 10, lowest);
    p.setFont(last);
    p.setPen(ToQColor(v_.look.MainTitleFont.Color));
    p.drawText(x, d.top + fm.ascent(), cf + "  " + sm);
  }
  if (!v_.look.SubTitle.isEmpty()) {
    const QFont f = Font(v_.look.SubTitleFont.Font, text);
    const QFontMetrics fm(f, dev);
    p.setFont(f);
    p.setPen(ToQColor(v_.look.ColorSubTitle));
    p.drawText(d.left + half - fm.horizontalAdvance(v_.look.SubTitle) / 2,
               Trunc(d.top + 1.25 * h1 + 0.25 * fm.height()) + fm.ascent(), v_.look.SubTitle);
  }
  if (!v_.look.BottomTitle.isEmpty()) {
    const QFont f = Font(v_.look.BottomTitleFont.Font, text);
    const QFontMetrics fm(f, dev);
    p.setFont(f);
    p.setPen(ToQColor(v_.look.ColorBottomTitle));
    p.drawText(d.left + half - fm.horizontalAdvance(v_.look.BottomTitle) / 2, d.bottom - fm.height() + fm.ascent(),
               v_.look.BottomTitle);
  }
}

// Needs the tooDense_ flag and the final rectangles from DrawTickLabels, so it has to run after
// it. Graph g takes slots 2g and 2g + 1 and the same two 6 further on: graph 1 draws slots 2, 8, 3
// and 9 of each run, in that order.
void TGraphPage::DrawCurves(QPainter& p, const std::array<QRect, 3>& rects, int count, int pen) {
  if (!ValidAxes() || tooDense_) return;
  for (int g = 0; g < count; ++g) {
    const QRect r = rects[I(g)];
    if (r.isEmpty()) continue;
    for (int run = 0; run < data_.NumRuns(); ++run)
      for (int k = 2 * g; k <= 2 * g + 1; ++k) {
        const TRunData& rd = *data_.Runs[I(run)];
        if (rd.Selected[I(k)]) DrawCurve(p, k, run, r, pen);
        if (rd.Selected[I(k + 6)]) DrawCurve(p, k + 6, run, r, pen);
      }
  }
}

void TGraphPage::DrawCurve(QPainter& p, int k, int run, const QRect& r, int pen) {
  if (k < 0 || k >= TGphData::kSlots || run < 0 || run >= data_.NumRuns()) return;
  TChannel* ch = data_.Runs[I(run)]->Selected[I(k)];
  if (!ch) return;
  const int a = std::clamp(ch->LineIndex, 0, TGraphScale::kScaleAxes - 1);
  const double rX = scale_.PlotMax[0] - scale_.PlotMin[0], rA = scale_.PlotMax[I(a)] - scale_.PlotMin[I(a)];
  // The screen's plotting, on this rectangle at this scale; what lies
  // outside the plotted ranges is cut at the frame.
  scale_.PixelsPerUnit[0] = static_cast<float>(r.width() / (rX != 0 ? rX : 0.01));
  scale_.PixelsPerUnit[I(a)] = static_cast<float>(r.height() / (rA != 0 ? rA : 0.01));
  TPlotFrame frame;
  frame.data = &data_;
  frame.scale = &scale_;
  frame.client = r;
  frame.shift = [this](const TChannel* c) {
    const auto it = v_.lineShifts.find(c);
    return it == v_.lineShifts.end() ? QPointF() : it->second;
  };
  frame.cursor = &cursor_;
  frame.axisEntries = v_.axisEntries;
  frame.showBaseline = v_.look.ShowAFRBaseline;
  frame.baseline = v_.afrBaseline;
  frame.penWidth = pen;
  p.save();
  // The clip is set before the origin moves, while r is still in page coordinates. After the move
  // the canvas counts from the graph's top left corner, so its right limit is the width alone.
  p.setClipRect(r);
  p.translate(r.topLeft());
  p.setRenderHint(QPainter::Antialiasing, false);
  {
    // The canvas holds lines back and flushes them when it is destroyed. The inner block makes
    // that happen before restore takes away the clip and the moved origin.
    TPainterCanvas canvas(p, r.width());
    PlotChannel(&canvas, frame, k, run);
  }
  p.restore();
}

void TGraphPage::DrawCursor(QPainter& p, float text, const std::array<QRect, 3>& rects, int pen, int count) {
  const double c = cursor_.Pos;
  // The first comparison also guards the division by the range below. When the cursor is not
  // shown, the crossings gathered with the curves are dropped, so none are left over for a later
  // drawing.
  const bool inRange = scale_.PlotMax[0] > scale_.PlotMin[0] && c > scale_.PlotMin[0] && c < scale_.PlotMax[0];
  if (!v_.look.DisplayCursor || !inRange || count <= 0) {
    cursor_.ClearCrossings();
    return;
  }
  // The screen's cursor with the page's rectangles, font and pen.
  TGraphScale frame = scale_;
  // The changes go into a local copy, so the page's own scale keeps its rectangles and its pixels
  // per unit.
  frame.GraphRects = rects;
  frame.NumGraphs = count;
  const QRect& low = rects[I(count - 1)];
  frame.PixelsPerUnit[0] = static_cast<float>(low.width() / (scale_.PlotMax[0] - scale_.PlotMin[0]));
  TCursorLook look = v_.cursorLook;
  look.font = Font(look.font, text);
  look.pen.Width = pen;
  look.pen.Color = clBlack;
  look.labelBoxes = LabelBoxRects(p, rects, count, text);
  cursor_.Draw(p, c, frame, low.left(), look);
  cursor_.ClearCrossings();
}

// Gives the areas DrawLabelBoxes will cover, so that the cursor's labels can keep off them before
// the boxes are drawn. Both methods work out position, icon size and row height in the same way
// and have to be changed together.
std::vector<QRect> TGraphPage::LabelBoxRects(QPainter& p, const std::array<QRect, 3>& rects, int count,
                                             float text) const {
  std::vector<QRect> boxes;
  for (const TGraphPageBox& box : v_.labelBoxes) {
    if (box.graph < 0 || box.graph >= count) continue;
    const QRect g = rects[I(box.graph)];
    if (g.isEmpty() || box.rows.empty()) continue;
    const QFontMetrics fm(Font(box.font, text), p.device());
    const int fh = fm.height();
    // About three quarters of the text height. At a height of 16 the icon is 12 and the row's text
    // begins 15 to the right of the box, which is why 1.25 icons are added to the text width.
    const int icon = std::abs(fh - fh / 4);
    int width = 0;
    for (const TGraphPageBox::TRow& row : box.rows)
      width = std::max(width, Trunc(1.25 * icon) + fm.horizontalAdvance(row.text));
    boxes.emplace_back(Trunc(g.width() * box.xPercent * 0.01 + g.left()),
                       Trunc(g.height() * box.yPercent * 0.01 + g.top()), width,
                       static_cast<int>(box.rows.size()) * fh);
  }
  return boxes;
}

void TGraphPage::DrawLabelBoxes(QPainter& p, const std::array<QRect, 3>& rects, int count, float text) {
  for (const TGraphPageBox& box : v_.labelBoxes) {
    if (box.graph < 0 || box.graph >= count) continue;
    const QRect g = rects[I(box.graph)];
    if (g.isEmpty()) continue;
    const QFont f = Font(box.font, text);
    const QFontMetrics fm(f, p.device());
    const int fh = fm.height();
    const int icon = std::abs(fh - fh / 4);
    // The position is a percentage of the graph, so boxes keep their place at any scale: 25
    // percent in a graph 400 wide that starts at 50 gives 150.
    const int x = Trunc(g.width() * box.xPercent * 0.01 + g.left());
    const int y0 = Trunc(g.height() * box.yPercent * 0.01 + g.top());
    p.setFont(f);
    p.setBrush(Qt::NoBrush);
    int y = y0;
    for (const TGraphPageBox::TRow& row : box.rows) {
      if (!row.icon.isNull()) p.drawImage(QRect(x, y, icon, icon), row.icon);
      p.setPen(row.colour);
      p.drawText(Trunc(x + 1.25 * icon), y + fm.ascent(), row.text);
      y += fh;
    }
  }
}

// Curves need an X channel and at least one selected channel among the six checked here.
bool TGraphPage::ValidAxes() const {
  if (data_.XChannelId == ChannelType::None) return false;
  for (int j = 0; j < 6; ++j)
    if (data_.SelectedIds[I(j)] != ChannelType::None) return true;
  return false;
}

QString TGraphPage::LabelString(int n) const { return n >= 0 && n < labels_.size() ? labels_.at(n) : QString(); }

void TGraphPage::LayOut(QPainter& p) {
  // The screen's own scaling pass (CalculateAxes) on the page's scale, for
  // stacked graphs laid out at the view's size: the ticks are chosen for
  // the graphs' size in screen pixels and their labels measured in the
  // screen's font.
  scale_.ScaleSource = &data_;
  if (scale_.AutoScaling) data_.CalcAxisRanges();
  const QRect area(0, 0, Round(drawW_), Round(drawH_));
  std::array<QRect, 3> rects{};
  // Text scale 1 and an area of the view's size give the gaps and text heights of the view. If no
  // stack can be made, the rectangles already in the scale stay.
  if (StackRects(p, area, rects, std::clamp(scale_.NumGraphs, 1, 3), 1.0f)) scale_.GraphRects = rects;
  scale_.PlotArea = area;
  scale_.LayOutAxes(data_, v_.look.AxisLabelFont.Font);
}

float TGraphPage::TextScaleFor(const QRect& dest, int dotsPerInch) const {
  // Text grows with the graph only up to its nominal size at the output's resolution. A graph
  // enlarged 5 times at 300 dots per inch gets text enlarged 3.125 times, not 5.
  return std::min(ScaleFor(dest), static_cast<float>(dotsPerInch) / kFontDpi);
}

// Returns false only when it has painted nothing for lack of axes or of a usable size. True does
// not promise curves: a refused stack or a grid that is too dense also ends in true.
bool TGraphPage::Draw(QPainter& p, const QRect& dest, int penWidth, int dotsPerInch) {
  tooDense_ = false;
  if (!v_.hasAxes || drawH_ <= 0 || drawW_ <= 0 || dest.width() <= 0 || dest.height() <= 0) return false;
  if (!v_.laidOut) LayOut(p);
  const float s = ScaleFor(dest);
  const float text = TextScaleFor(dest, dotsPerInch > 0 ? dotsPerInch : p.device()->logicalDpiY());
  const int pen = std::max(1, penWidth);
  // Worked out from the view's length each time, so repeated drawings do not scale it twice. It
  // must be at least 1 because the dash counts divide by it.
  tick_ = std::max(1, Trunc(v_.tickLength * s));
  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  const int count = std::clamp(scale_.NumGraphs, 1, 3);
  std::array<QRect, 3> rects{};
  // The order matters: the captions and then the tick labels each narrow the rectangles, and all
  // that follows is placed in what remains. The curves come before the cursor, which needs their
  // crossings, and the label boxes come last so that they lie on top.
  if (StackRects(p, dest, rects, count, text)) {
    DrawAxisCaptions(p, rects, count, text);
    DrawTickLabels(p, dest, rects, count, pen, s, text);
    DrawTitles(p, dest, text);
    // Crossings of the cursor are gathered while the curves are drawn.
    cursor_.Placed = v_.look.DisplayCursor;
    cursor_.ClearCrossings();
    DrawCurves(p, rects, count, pen);
    DrawCursor(p, text, rects, pen, count);
    DrawLabelBoxes(p, rects, count, text);
  }
  p.restore();
  return true;
}

}  // namespace talmik7
