// The graph control: drawing the axes of a stacked graph (frame, dotted grid,
// tick marks, tick labels) and the axis buttons with their channel menus.
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "graph/drawing/GraphCanvas.h"
#include "graph/model/GraphValues.h"
#include "graph/view/PanelButton.h"
#include "graph/view/RVGraph.h"
#include "vcl/Format.h"
#include "vcl/Numbers.h"

namespace talmik7 {

namespace {

// A pixel coordinate from a value: clamped first, so a far zoom never
// overflows an int.
int Px(double v) {
  // NaN fails the comparison and so goes to the negative limit; clamp alone would let it through
  // to Round.
  if (!std::isfinite(v)) return v > 0 ? 1000000 : -1000000;
  return Round(std::clamp(v, -1.0e6, 1.0e6));
}

}  // namespace

// Graph g owns Y axes 2g+1 (left) and 2g+2 (right), so graph 1 uses axes 3 and 4, while axis 0 is
// the X axis shared by all graphs. The frame and grid go into the graph's bitmap, whereas tick
// marks and labels go straight to p. PixelsPerUnit is written last, so the early returns leave it
// unchanged.
void TRVGraph::Draw_Axes(QPainter& p, int g) {
  const int L = 2 * g + 1, R = 2 * g + 2;
  const bool drawR = Data->IsAxisUsed(R);
  // With neither axis in use the left one is still drawn, so G is always an axis that is drawn,
  // and its steps place the horizontal grid lines.
  const bool drawL = Data->IsAxisUsed(L) || !drawR;
  const int G = drawL ? L : R;
  const QRect ca = ClientArea;
  const int W = ca.width(), H = ca.height();
  if (W < 1 || H < 1) return;
  const auto range = [this](int a) { return scale_.PlotMax[I(a)] - scale_.PlotMin[I(a)]; };
  // The ranges are divisors further down. L is tested even when only the right axis is drawn,
  // because its PixelsPerUnit is computed in either case.
  if (range(G) == 0 || range(0) == 0 || range(L) == 0 || (drawR && range(R) == 0)) ResetScale();

  QImage& bmp = GraphBitmaps[I(g)];
  if (bmp.size() != QSize(W, H)) bmp = QImage(W, H, QImage::Format_RGB32);
  // The curve layer of the last pass is still right: it already holds the grid.
  if (!reuseLayer_) bmp.fill(ToQColor(ColorGraph));
  QPainter gp(&bmp);
  // Step counts below one are raised to one, because they are used as divisors and loop limits.
  const double sc0 = std::max(1.0f, scale_.StepCount[0]), scG = std::max(1.0f, scale_.StepCount[I(G)]);
  if (!reuseLayer_) {
    gp.setPen(ToQColor(ColorGrid));
    gp.setBrush(Qt::NoBrush);
    // The half-pixel inset centres the one-pixel frame line on the outermost pixels of the bitmap.
    gp.drawRoundedRect(QRectF(0.5, 0.5, W - 1, H - 1), Radius / 2.0, Radius / 2.0);

    // The dotted grid: 4-pixel dashes, stroked together.
    static thread_local std::vector<QLine> dashes;
    // The vector outlives the call to keep its memory, so it must start empty.
    dashes.clear();
    const auto hDash = [](int x, int y) { dashes.emplace_back(x - 2, y, x + 1, y); };
    const auto vDash = [](int x, int y) { dashes.emplace_back(x, y - 2, x, y + 1); };
    const auto strokeDashes = [&gp] {
      StrokeLines(gp, dashes.data(), static_cast<int>(dashes.size()));
      dashes.clear();
    };
    // With snapping, the area is split into equal steps from edge to edge and FirstTick plays no
    // part. Otherwise the lines start at FirstTick and are TickStep apart.
    if (scale_.SnapToScale) {
      // Dashes per X step, so that they fall about TickLength apart: W = 600, 6 steps and a
      // TickLength of 10 give 10 dashes per step.
      const int n = std::max(1, Round(W / sc0 / TickLength));
      for (int i = 0; i < static_cast<int>(scG); ++i) {
        const int y = Round(H * i / scG);
        // A dash reaches one pixel right of its x, so W - 2 is the last position that fits in the
        // bitmap.
        for (int j = 1; j <= n * static_cast<int>(sc0) - 1; ++j) hDash(std::min(Round(W * j / sc0 / n), W - 2), y);
      }
      const int m = std::max(1, Round(H / scG / TickLength));
      for (int i = 0; i < static_cast<int>(sc0); ++i) {
        const int x = Round(i / sc0 * W);
        for (int j = m * static_cast<int>(scG); j >= 1; --j) vDash(x, Round(H * j / scG / m));
      }
    } else {
      // If a range is still zero here, 100 stands in for it, the same as in the PixelsPerUnit
      // fallback at the end.
      const double rY = range(G) != 0 ? range(G) : 100, rX = range(0) != 0 ? range(0) : 100;
      // Pixel distance from the start of the plot to the first tick. With H = 400, a range of 100
      // and a first tick 10 above PlotMin, offY is 40.
      const double offY = H * (scale_.FirstTick[I(G)] - scale_.PlotMin[I(G)]) / rY,
                   offX = W * (scale_.FirstTick[0] - scale_.PlotMin[0]) / rX;
      const double stepY = H * scale_.TickStep[I(G)] / rY, stepX = W * scale_.TickStep[0] / rX;
      double d = stepX / std::max(1, Round(W / sc0 / TickLength));
      // The negated test also catches NaN. The dash loops below advance by d and would never end
      // with a zero or NaN spacing.
      if (d < Data->MinSpan || !(d > 0)) {
        // Too dense: back to automatic scaling once this pass has ended.
        pendingAutoScale_ = true;
        strokeDashes();
        return;
      }
      // Starts the dashes near the left edge but in line with the first tick: offX = 47 and d = 10
      // give a phase of 7, and 7, 17, 27, 37 leads to 47.
      double phase = std::fmod(offX, d);
      for (int i = 0; i <= static_cast<int>(scale_.InnerTicks[I(G)]); ++i) {
        // Values grow upwards while pixel rows grow downwards, so the position is taken from the
        // bottom.
        const int y = Px(H - i * stepY - offY);
        if (y <= 0 || y >= H) continue;
        for (int j = 0;; ++j) {
          const double x = j * d + phase;
          if (x > W - d) break;
          hDash(Px(x), y);
        }
      }
      d = stepY / std::max(1, Round(H / scG / TickLength));
      if (d < Data->MinSpan || !(d > 0)) {
        // The horizontal lines are already collected at this point, so they are still stroked
        // before leaving.
        pendingAutoScale_ = true;
        strokeDashes();
        return;
      }
      phase = std::fmod(offY, d);
      for (int i = 0; i <= static_cast<int>(scale_.InnerTicks[0]); ++i) {
        const int x = Px(i * stepX + offX);
        if (x < 0 || x >= W) continue;
        for (int j = 0;; ++j) {
          const double y = H - j * d - phase;
          if (y < d) break;
          vDash(x, static_cast<int>(y));
        }
      }
    }
    strokeDashes();
  }
  // The bitmap is finished here; everything after this is painted through p.
  gp.end();

  p.setFont(AxisLabelFont.Font);
  const QFontMetrics fm(AxisLabelFont.Font);
  const int half = fm.height() / 2;
  const int r2 = Radius / 2;
  const auto label = [&](int a, float v) {
    return QString::fromStdString(
        Format(TGraphScale::kAxisLabelFormats[I(std::clamp(scale_.ScaleIndex[I(a)], 0, TGraphScale::kSteps - 1))], v));
  };
  // Takes the top left corner of the text, while drawText wants the baseline, hence the added
  // ascent. It also changes the pen to the label colour, so tick mark code has to set its own pen
  // again.
  const auto text = [&](int x, int y, const QString& t) {
    p.setPen(ToQColor(AxisLabelFont.Color));
    p.drawText(x, y + fm.ascent(), t);
    TickLabelRects.push_back(QRect(x, y, fm.horizontalAdvance(t), fm.height()));
  };
  // A graph with another above it keeps its top label below its own top edge,
  // clear of the bottom label of the graph above.
  const int labelTop = g > 0 ? ca.top() : std::numeric_limits<int>::min();
  const auto yText = [&](int x, int y, const QString& t) { text(x, std::max(y, labelTop), t); };
  const auto yAxis = [&](int a, bool left) {
    // Minor ticks split a step into one more part than their number: 4 minor ticks make 5 parts.
    const int k = TGraphScale::kMinorTicks[I(std::clamp(scale_.ScaleIndex[I(a)], 0, TGraphScale::kSteps - 1))] + 1;
    const double sc = std::max(1.0f, scale_.StepCount[I(a)]);
    p.setPen(ToQColor(ColorTickMarks));
    // QRect::right() is the last pixel inside the area, so one is added to get the outer edge;
    // bottom is handled alike.
    const int edge = left ? ca.left() : ca.right() + 1;
    const int t0 = left ? edge - Round(TickLength * 0.5) : edge - TickLength / 2;
    const int t1 = left ? edge + Round(TickLength * 0.5 + 1) : edge + TickLength / 2 + 1;
    const int bottom = ca.bottom() + 1;
    if (scale_.SnapToScale) {
      if (ShowTickarks)
        for (int i = 0; i < Round(k * sc); ++i) {
          const int y = Round(H * i / sc / k + ca.top());
          // Leaves out marks that would fall on the rounded corners or at the ends of the axis.
          if (y > ca.top() + r2 && y < bottom - r2) p.drawLine(t0, y, t1 - 1, y);
        }
      float v = scale_.PlotMin[I(a)];
      // Counts i down because the smallest value belongs at the bottom. With PlotMin 0, TickStep
      // 20, 5 steps and H = 400, i = 5 puts 0 at 400 and i = 4 puts 20 at 320, measured from the
      // top of the area.
      for (int i = static_cast<int>(sc); i >= 0; --i, v += scale_.TickStep[I(a)]) {
        const QString t = label(a, v);
        const int x = left ? edge - fm.horizontalAdvance(t) - 5 : edge + 2 + (ShowShadow ? 4 : 0);
        yText(x, Round(H * i / sc + ca.top()) - half, t);
      }
    } else {
      const double rY = range(a) != 0 ? range(a) : 100;
      const int off = static_cast<int>(H * (scale_.FirstTick[I(a)] - scale_.PlotMin[I(a)]) / rY);
      const double s = H * scale_.TickStep[I(a)] / rY, ms = s / k;
      // The lower limit on the spacing avoids a solid bar of marks and also guarantees that the
      // loop moves on and ends.
      if (ShowTickarks && ms > 0.5) {
        const double phase = left ? std::fmod(off, ms) : Round(std::fmod(off, ms));
        for (int i = 0;; ++i) {
          const int y = Px(bottom - i * ms - phase);
          if (y < ca.top() + ms + r2) break;
          if (y < bottom - r2) p.drawLine(t0, y, t1 - 1, y);
        }
      }
      float v = scale_.FirstTick[I(a)];
      for (int i = 0; i <= static_cast<int>(scale_.InnerTicks[I(a)]); ++i, v += scale_.TickStep[I(a)]) {
        const QString t = label(a, v);
        const int x = left ? edge - fm.horizontalAdvance(t) - 5 : edge + 2 + (ShowShadow ? 4 : 0);
        yText(x, Px(bottom - i * s) - off - half, t);
      }
    }
  };
  if (drawL) yAxis(L, true);
  if (drawR) yAxis(R, false);

  // The X axis is shared, so only the bottom graph draws its marks and labels.
  if (g == scale_.NumGraphs - 1) {
    const int k = TGraphScale::kMinorTicks[I(std::clamp(scale_.ScaleIndex[0], 0, TGraphScale::kSteps - 1))] + 1;
    const int y0 = ca.bottom() + 1;
    const int right = ca.right() + 1;
    // Below the shadow and below the bottom Y labels, which reach half a line
    // under the graph.
    const int ly = std::max(y0 + (ShowShadow ? 5 : 0), y0 - half + fm.height() + 1);
    // Centred with the width of the value at the decimals its step needs.
    int decimals = 0;
    // The small addend absorbs float rounding: a step of 0.01 may be stored just below that value
    // and would otherwise count a third decimal. With it, 0.01001 grows to 0.1001 and then 1.001,
    // which gives 2.
    for (double st = std::abs(scale_.TickStep[0]) + 0.00001; st < 1 && decimals < 9; st *= 10) ++decimals;
    const auto centre = [&](float v) {
      return fm.horizontalAdvance(QString::fromStdString(FormatC("%.*f", decimals, v))) / 2;
    };
    p.setPen(ToQColor(ColorTickMarks));
    if (scale_.SnapToScale) {
      if (ShowTickarks)
        for (int i = 0; i < Round(k * sc0); ++i) {
          const int x = Round(W * i / sc0 / k + ca.left());
          if (x > ca.left() + r2 && x < right - r2) p.drawLine(x, y0 - TickLength / 2, x, y0 + TickLength / 2);
        }
      float v = scale_.PlotMin[0];
      for (int i = 0; i <= static_cast<int>(sc0); ++i, v += scale_.TickStep[0])
        text(Round(W * i / sc0 + ca.left()) - centre(v), ly, label(0, v));
    } else {
      const double rX = range(0) != 0 ? range(0) : 100;
      const int off = static_cast<int>(W * (scale_.FirstTick[0] - scale_.PlotMin[0]) / rX);
      const double s = W * scale_.TickStep[0] / rX, ms = s / k;
      if (ShowTickarks && ms > 0.5)
        for (int i = 0;; ++i) {
          // The remainder of the offset aligns the minor marks with the first tick while starting
          // them at the left edge.
          const int x = Px(i * ms + ca.left()) + Round(std::fmod(off, ms));
          if (x > right - ms - r2) break;
          if (x > ca.left() + r2) p.drawLine(x, y0 - TickLength / 2, x, y0 + TickLength / 2);
        }
      float v = scale_.FirstTick[0];
      for (int i = 0; i <= static_cast<int>(scale_.InnerTicks[0]); ++i, v += scale_.TickStep[0])
        text(Px(i * s + ca.left()) + off - centre(v), ly, label(0, v));
    }
  }

  // Pixels per axis unit: 400 pixels over a range of 50 give 8. An empty range is treated as 100
  // units.
  const auto ppu = [&](int a, int size) {
    const float r = range(a);
    scale_.PixelsPerUnit[I(a)] = r != 0 ? size / r : size * 0.01f;
  };
  ppu(0, W);
  ppu(L, H);
  if (drawR) ppu(R, H);
}

// ---- axis buttons and channels ----

void TRVGraph::SetAxisChannels(const ChannelId* ids, int count) {
  // Axes past count keep their present channel, and ids past kAxes are ignored.
  auto channels = Data->AxisChannels;
  for (int i = 0; i < std::min(count, kAxes); ++i) channels[I(i)] = ids[i];
  Data->SetAxisChannels(channels, this);
}

// A graph needs an X channel and at least one channel on the six Y axes.
bool TRVGraph::ValidAxes() const {
  if (Data->XChannelId == ChannelType::None) return false;
  for (int j = 0; j < 6; ++j)
    if (Data->SelectedIds[I(j)] != ChannelType::None) return true;
  return false;
}

// A button's tag is an index into DistinctIds, which the caption and menu code also use for the
// channel names. SelectedIds has no X entry, so its entry j belongs to button j + 1. A button
// whose channel is not found keeps its old tag.
void TRVGraph::SetAxisBtnTags() {
  for (std::size_t i = 0; i < Data->DistinctIds.size(); ++i) {
    const ChannelId id = Data->DistinctIds[i];
    if (id == Data->XChannelId) AxisButtons[0]->SetTag(static_cast<int>(i));
    for (int j = 0; j < 6; ++j)
      if (id == Data->SelectedIds[I(j)]) AxisButtons[I(j + 1)]->SetTag(static_cast<int>(i));
  }
}

// Captions the button from its tag, so the tag must be set before the call. It also detaches the
// channels that were linked to this Y axis, and linking a new one is not done here.
void TRVGraph::SetAxisCaption(int axis) {
  if (axis < 0 || axis >= kAxes || !AxisButtons[I(axis)]) return;
  TPanelButton* b = AxisButtons[I(axis)];
  const int count = static_cast<int>(Data->DistinctIds.size());
  // An out-of-range tag falls back to 0, which never indexes DistinctIds below, so an empty list
  // is fine too.
  if (b->Tag() < 0 || b->Tag() >= count) b->SetTag(0);
  if (axis > 0)
    for (const auto& run : Data->Runs)
      for (TChannel* ch : run->Selected)
        if (ch && ch->LineIndex == axis) ch->LineIndex = -1;
  const int tag = b->Tag();
  const auto shortName = [&](int i) {
    return i >= 0 && i < static_cast<int>(Data->ChannelShortNames.size())
               ? QString::fromStdString(Data->ChannelShortNames[I(i)])
               : (i == 0 ? GetGraphString(14) : QString());
  };
  if (tag > 0) {
    QString caption = " " + shortName(tag);
    // Instances count from zero but are shown from one, so instance 1 reads " - 2 " and instance 0
    // gets no suffix.
    const std::uint32_t high = ChannelType::InstanceOf(Data->DistinctIds[I(tag)]);
    if (high != 0) caption += QStringLiteral(" - %1 ").arg(high + 1);
    b->SetCaption(caption);
  } else {
    b->SetCaption(" " + shortName(0) + " ");
    // Entry 0 gets a fixed 0 to 100 scale, which also keeps the axis range from being zero.
    scale_.PlotMin[I(axis)] = scale_.ScaleMin[I(axis)] = 0;
    scale_.PlotMax[I(axis)] = scale_.ScaleMax[I(axis)] = 100;
  }
}

void TRVGraph::AxisBtnClick(QObject* Sender) {
  // AxisButton still names the previously clicked axis here, so its scale must be saved before the
  // loop below moves it to the sender. The X axis, 0, is skipped because it has no entry in
  // Selected.
  if (AxisButton >= 1 && AxisButton <= 6) {
    // The leaving channel keeps the scale it was shown with.
    for (const auto& run : Data->Runs) {
      TChannel* ch = run->Selected[I(AxisButton - 1)];
      if (!ch) continue;
      SavedMax(*ch) = scale_.ScaleMax[I(AxisButton)];
      SavedMin(*ch) = scale_.ScaleMin[I(AxisButton)];
      SavedXMax(*ch) = scale_.ScaleMax[0];
      SavedXMin(*ch) = scale_.ScaleMin[0];
    }
  }
  for (int a = 0; a < kAxes; ++a)
    if (AxisButtons[I(a)] == Sender) AxisButton = a;
  initAxisMenus();
}

void TRVGraph::initAxisMenus() {
  // Deleting the menu also deletes the actions it created, so the list of pointers to them has to
  // be emptied with it.
  delete AxisMenu;
  AxisMenuItems.clear();
  AxisMenu = new QMenu(this);
  // Each axis has its own flags for which channels it can show.
  const auto& graphable = Data->Graphable[I(std::clamp(AxisButton, 0, kAxes - 1))];
  for (std::size_t i = 0; i < Data->DistinctIds.size(); ++i) {
    QString caption = i < Data->ChannelNames.size() ? QString::fromStdString(Data->ChannelNames[i]) : QString();
    const std::uint32_t high = ChannelType::InstanceOf(Data->DistinctIds[i]);
    if (high != 0) caption += QStringLiteral(" - %1").arg(high + 1);
    QAction* item = AxisMenu->addAction(caption);
    item->setData(static_cast<int>(i));
    // Unsuitable channels are hidden rather than left out, so positions in AxisMenuItems stay
    // equal to indexes in DistinctIds.
    item->setVisible(i < graphable.size() && graphable[i] != 0);
    QObject::connect(item, &QAction::triggered, this, [this, i] { SelectChannel(static_cast<int>(i)); });
    AxisMenuItems.push_back(item);
  }
  if (TPanelButton* b = AxisButtons[I(std::clamp(AxisButton, 0, kAxes - 1))]) b->DropdownMenu = AxisMenu;
}

}  // namespace talmik7
