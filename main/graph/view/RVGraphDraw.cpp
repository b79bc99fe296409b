// The graph control: the drawing pass and its drawing helpers: background,
// titles, axis captions, the division into stacked graphs, axes, the curve
// layer of each graph (cached while nothing it shows changes), the rounded
// compositing, the label boxes and the bevel.
#include <QPainter>
#include <QTimer>
#include <cmath>
#include <cstring>

#include "graph/drawing/GraphCanvas.h"
#include "graph/view/MagBox.h"
#include "graph/view/MultiLabel.h"
#include "graph/view/PanelButton.h"
#include "graph/view/RVGraph.h"
#include "vcl/LanguageText.h"
#include "vcl/Numbers.h"

namespace talmik7 {

void TRVGraph::DrawGraph() {
  if (!isVisible()) {
    missed_ = std::max(missed_, TMissedDrawing::Draw);
    return;
  }
  ++drawCount_;
  TickLabelRects.clear();
  DrawHeight = static_cast<float>(height());
  DrawWidth = static_cast<float>(width());
  if (ScreenImage.size() != size()) {
    ScreenImage = QImage(size(), QImage::Format_RGB32);
    covered_ = QRegion();
  }
  if (ScreenImage.isNull()) return;
  // What the graphs' composites overwrite needs no background under it; in
  // picture mode the composite reads the screen there, so all of it is drawn.
  const QRegion skipped = EggMode || !AxisButtons[0] ? QRegion() : covered_;
  covered_ = QRegion();
  FillBackground(skipped);
  QPainter p(&ScreenImage);
  p.setRenderHint(QPainter::Antialiasing, false);
  const QRect client = rect();
  if (AxisButtons[0]) {
    ClientArea = client;
    scale_.PlotArea = client;
    scale_.AxisLabelHeight = QFontMetrics(AxisLabelFont.Font).height();
    const std::array<QRect, 3> before = scale_.GraphRects;
    // Titles, banner and header: what is drawn over the background before
    // the graphs are laid out.
    const auto drawTop = [&] {
      DrawTitles(p);
      DrawBanner(p);
    };
    drawTop();
    for (int a = 2 * scale_.NumGraphs + 1; a < kAxes; ++a) AxisButtons[static_cast<std::size_t>(a)]->hide();
    DrawHorzAxisLabel();

    scale_.LayoutChanged = false;
    scale_.DivideStack(ClientArea, scale_.GraphRects, scale_.NumGraphs - 1);
    if (scale_.GraphRects != before) scale_.LayoutChanged = true;
    p.setFont(AxisLabelFont.Font);
    scale_.AxisLabelHeight = QFontMetrics(AxisLabelFont.Font).height();
    DrawHeader(p);
    for (int g = 0; g < scale_.NumGraphs; ++g) DrawVertAxisLabel(g);

    CalculateAxes(p);
    if (scale_.AutoScaling) zoom_.Update();
    covered_ = EggMode ? QRegion() : CoveredByGraphs();
    if (!(skipped - covered_).isEmpty()) {
      // The graphs left ground that was given no background: the whole of it
      // once more, and what was drawn over it, in the layout it was drawn in.
      const std::array<QRect, 3> rects = scale_.GraphRects;
      const QRect client0 = ClientArea, plot0 = scale_.PlotArea;
      FillBackground(QRegion());
      scale_.GraphRects = before;
      ClientArea = client;
      scale_.PlotArea = client;
      drawTop();
      scale_.GraphRects = rects;
      p.setFont(AxisLabelFont.Font);
      DrawHeader(p);
      ClientArea = client0;
      scale_.PlotArea = plot0;
    }
    bool allCached = scale_.NumGraphs > 0;
    for (int g = 0; g < scale_.NumGraphs; ++g) {
      const auto gi = static_cast<std::size_t>(g);
      const QRect r = scale_.GraphRects[gi];
      if (r.bottom() <= r.top() || r.right() <= r.left()) continue;
      ClientArea = r;
      if (ShowShadow) {
        p.setPen(ToQColor(ColorShadow));
        p.setBrush(ToQColor(ColorShadow));
        const QRect shadow(QPoint(r.left() + 4, r.top() + 4), QPoint(r.right() + 5, r.bottom() + 5));
        // Only what the graph's composite leaves in view is filled (the
        // outline's pen reaches a pixel past the rectangle).
        if (!EggMode) p.setClipRegion(QRegion(shadow.adjusted(-2, -2, 2, 2)) - covered_);
        p.drawRoundedRect(shadow, Radius / 2.0, Radius / 2.0);
        p.setClipping(false);
      }
      // The curve layer is drawn again only when something it shows changed;
      // a pass for the cursor or the read-out alone re-composites it.
      const QByteArray key = CurveKey(g);
      reuseLayer_ = !key.isEmpty() && key == curveKeys_[gi] && GraphBitmaps[gi].size() == r.size();
      Draw_Axes(p, g);
      if (!reuseLayer_) {
        curveKeys_[gi].clear();
        if (ValidAxes() && !pendingAutoScale_) {
          QPainter gp(&GraphBitmaps[gi]);
          TPainterCanvas canvas(gp, r.width());
          for (int run = 0; run < Data->NumRuns(); ++run)
            for (int k = 2 * g; k <= 2 * g + 1; ++k) {
              const TRunData& rd = *Data->Runs[static_cast<std::size_t>(run)];
              if (rd.Selected[static_cast<std::size_t>(k)]) Graph_Data(&canvas, k, run);
              if (rd.Selected[static_cast<std::size_t>(k + 6)]) Graph_Data(&canvas, k + 6, run);
            }
          canvas.Flush();
        }
        curveKeys_[gi] = key;
        allCached = false;
      } else if (cursor_.Placed && ValidAxes()) {
        // Only the cursor moved: its crossings without drawing.
        TNullCanvas none;
        for (int run = 0; run < Data->NumRuns(); ++run)
          for (int k = 2 * g; k <= 2 * g + 1; ++k)
            for (int kk : {k, k + 6}) Graph_Data(&none, kk, run);
      }
      reuseLayer_ = false;
      const TMaskKey maskKey{r.size(), Radius, EggMode, EggMode ? BackImage.cacheKey() : 0};
      if (maskKey != maskKeys_[gi] || GraphMasks[gi].size() != r.size()) {
        maskKeys_[gi] = maskKey;
        if (EggMode) {
          GraphMasks[gi] = BackImage.scaled(r.size()).convertToFormat(QImage::Format_RGB32);
        } else {
          GraphMasks[gi] = QImage(r.size(), QImage::Format_RGB32);
          GraphMasks[gi].fill(Qt::white);
          QPainter mp(&GraphMasks[gi]);
          mp.setPen(Qt::black);
          mp.setBrush(Qt::black);
          mp.drawRoundedRect(QRectF(0.5, 0.5, r.width() - 1, r.height() - 1), Radius / 2.0, Radius / 2.0);
        }
      }
      Composite(p, g);
    }
    if (allCached) ++cachedPasses_;
    if (area_.Shown) area_.Draw(p, CursorFont.Font, ColorGraph);
    const bool cursorShown = cursor_.Placed && DisplayCursor;
    if (cursorShown) cursor_.Draw(p, cursor_.Pos, scale_, ClientArea.left(), CursorLook());
    // The magnifier shows around a shown cursor.
    magnifier_.Draw(p, cursorShown && Magnifyer && scale_.RunsShown > 0);
    if (cursorShown) MouseGraph = -1;
    cursor_.ClearCrossings();
    // The quick-move box draws itself while it is to be shown, else hides.
    if (QMBox) QMBox->Draw();
    AxisLabelRects = QRect(
        QPoint(scale_.PlotArea.left() + scale_.AxisLabelHeight, scale_.GraphRects[0].top()),
        QPoint(static_cast<int>(std::trunc(DrawWidth - 3 * scale_.AxisLabelHeight)) - 1, scale_.PlotArea.bottom()));
    if (MultiLabels.size() >= kLabelBoxes) DrawLabels();
  }
  DrawBevel(p, client);
  p.end();
  update();
  if (pendingAutoScale_) {
    // A grid too dense for the data's smallest span: automatic scaling again,
    // redrawn after this pass so that drawing never recurses.
    pendingAutoScale_ = false;
    SetAutoScale(true);
    ResetScale();
    QTimer::singleShot(0, this, [this] { ReInit(); });
  }
}

QByteArray TRVGraph::CurveKey(int g) const {
  QByteArray k;
  const auto add = [&k](const auto& v) { k.append(reinterpret_cast<const char*>(&v), sizeof(v)); };
  const QRect r = scale_.GraphRects[static_cast<std::size_t>(g)];
  add(r);
  add(scale_.PlotMin);
  add(scale_.PlotMax);
  add(scale_.StepCount);
  add(scale_.FirstTick);
  add(scale_.TickStep);
  add(scale_.InnerTicks);
  add(scale_.SnapToScale);
  add(Data->LineColors);
  add(Data->LineStyles);
  add(ShowAFRBaseline);
  add(AFRBaseline);
  add(ColorGrid);
  add(ColorGraph);
  add(Radius);
  add(TickLength);
  add(Data->XChannelId);
  add(drawGeneration_);
  for (const auto& run : Data->Runs) {
    add(run.get());
    add(run->Pens);
    add(run->StepCount);
    for (int k : {2 * g, 2 * g + 1, 2 * g + 6, 2 * g + 7}) {
      const TChannel* ch = run->Selected[static_cast<std::size_t>(k)];
      add(ch);
      if (!ch) continue;
      add(ch->Values.data());
      add(ch->XValues);
      add(ch->Count);
      add(ch->LineIndex);
      add(ch->Id);
      if (ch->Gears) {
        add(ch->Gears->SelectedGear);
        add(ch->Gears->Count);
      }
      if (const auto it = channelViews_.find(ch); it != channelViews_.end()) add(it->second.XOffset);
    }
  }
  return k;
}

void TRVGraph::Composite(QPainter& p, int g) {
  const auto gi = static_cast<std::size_t>(g);
  const QRect ca = ClientArea;
  QImage& bmp = GraphBitmaps[gi];
  const QImage& mask = GraphMasks[gi];
  if (EggMode) {
    // The picture decides what shows: screen OR NOT mask, then AND graph;
    // the graph bitmap takes OR mask.
    p.setCompositionMode(QPainter::RasterOp_NotSourceOrDestination);
    p.drawImage(ca.topLeft(), mask);
    p.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
    p.drawImage(ca.topLeft(), bmp);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    QPainter gp(&bmp);
    gp.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
    gp.drawImage(0, 0, mask);
    // The layer now holds the mask as well: the next pass draws it anew
    // rather than compositing this one a second time.
    curveKeys_[gi].clear();
    return;
  }
  // The mask is white only in the corners outside the rounded frame: there
  // the screen keeps what lies under the graph and the graph bitmap turns white.
  const int c = std::min({Radius + 1, ca.width(), ca.height()});
  std::array<QImage, 4> saved;
  const std::array<QPoint, 4> corners = {QPoint(0, 0), QPoint(ca.width() - c, 0), QPoint(0, ca.height() - c),
                                         QPoint(ca.width() - c, ca.height() - c)};
  for (std::size_t i = 0; i < 4; ++i) saved[i] = ScreenImage.copy(QRect(ca.topLeft() + corners[i], QSize(c, c)));
  p.drawImage(ca.topLeft(), bmp);
  p.end();
  for (std::size_t i = 0; i < 4; ++i)
    for (int y = 0; y < c; ++y)
      for (int x = 0; x < c; ++x) {
        const QPoint at = corners[i] + QPoint(x, y);
        if ((mask.pixel(at) & 0xFFFFFF) != 0xFFFFFF) continue;
        ScreenImage.setPixel(ca.topLeft() + at, saved[i].pixel(x, y));
        bmp.setPixel(at, 0xFFFFFFFF);
      }
  p.begin(&ScreenImage);
  p.setRenderHint(QPainter::Antialiasing, false);
}

void TRVGraph::DrawHeader(QPainter& p) {
  if (!DisplayCorrectionFactor && !DisplaySmoothing) return;
  const QString cf = DisplayCorrectionFactor ? Labelled(GetGraphString(18)) + GetGraphString(0) : QString();
  const QString sm = DisplaySmoothing ? Labelled(GetGraphString(19)) + QString::number(Data->Smoothing) : QString();
  const QFontMetrics fm(MainTitleFont.Font);
  const int lowest = fm.horizontalAdvance(GetGraphString(1)) / 2 + width() / 2 + 10;
  const int x = std::max(width() - fm.horizontalAdvance(sm + "  " + cf) - 10, lowest);
  p.setFont(MainTitleFont.Font);
  p.setPen(ToQColor(MainTitleFont.Color));
  p.drawText(x, scale_.AxisLabelHeight / 4 + fm.ascent(), cf + "  " + sm);
  p.setFont(AxisLabelFont.Font);
}

QRegion TRVGraph::CoveredByGraphs() const {
  QRegion covered;
  for (int g = 0; g < scale_.NumGraphs; ++g) {
    const QRect r = scale_.GraphRects[static_cast<std::size_t>(g)];
    if (r.bottom() <= r.top() || r.right() <= r.left()) continue;
    // The corner squares as Composite restores them.
    const int c = std::min({Radius + 1, r.width(), r.height()});
    QRegion inside(r);
    for (const QPoint& at : {r.topLeft(), QPoint(r.right() + 1 - c, r.top()), QPoint(r.left(), r.bottom() + 1 - c),
                             QPoint(r.right() + 1 - c, r.bottom() + 1 - c)})
      inside -= QRect(at, QSize(c, c));
    covered += inside;
  }
  return covered;
}

void TRVGraph::FillBackground(const QRegion& skip) {
  const int w = ScreenImage.width();
  if (gradLine_.width() != w || gradFrom_ != ColorBackground || gradTo_ != ColorFade) {
    // The gradient runs across: one line of it, drawn as the whole would be.
    gradLine_ = QImage(w, 1, QImage::Format_RGB32);
    QPainter lp(&gradLine_);
    DrawHorzGrad(lp, gradLine_.rect(), ColorBackground, ColorFade);
    lp.end();
    gradFrom_ = ColorBackground;
    gradTo_ = ColorFade;
  }
  const QRegion fill = QRegion(ScreenImage.rect()) - skip;
  const auto* line = reinterpret_cast<const std::uint32_t*>(gradLine_.constBits());
  for (const QRect& r : fill) {
    const auto bytes = static_cast<std::size_t>(r.width()) * 4;
    for (int y = r.top(); y <= r.bottom(); ++y)
      std::memcpy(reinterpret_cast<std::uint32_t*>(ScreenImage.scanLine(y)) + r.left(), line + r.left(), bytes);
  }
}

void TRVGraph::DrawHorzGrad(QPainter& p, const QRect& rect, TColor from, TColor to) {
  const QColor a = ToQColor(from), b = ToQColor(to);
  const int r1 = a.red(), g1 = a.green(), b1 = a.blue();
  const int r2 = b.red(), g2 = b.green(), b2 = b.blue();
  const int steps = std::max({std::abs(r2 - r1), std::abs(g2 - g1), std::abs(b2 - b1)});
  if (steps == 0) {
    p.fillRect(rect, a);
    return;
  }
  const double w = static_cast<double>(rect.width()) / steps;
  for (int i = 0; i < steps; ++i) {
    const auto mix = [&](int c1, int c2) {
      return static_cast<int>(std::trunc(c1 + static_cast<double>(i) * (c2 - c1) / steps + 0.5)) & 0xFF;
    };
    const int x0 = static_cast<int>(std::trunc(i * w + 0.5));
    const int x1 = static_cast<int>(std::trunc((i + 1) * w + 0.5));
    p.fillRect(QRect(x0, rect.top(), x1 - x0, rect.height()), QColor(mix(r1, r2), mix(g1, g2), mix(b1, b2)));
  }
}

void TRVGraph::DrawBevel(QPainter& p, const QRect& rect) {
  const QColor shadow = ToQColor(clBtnShadow), light = ToQColor(clBtnHighlight);
  QRect r = rect;
  for (int i = 0; i < 2 && r.width() > 1 && r.height() > 1; ++i) {
    p.fillRect(QRect(r.left(), r.top(), r.width(), 1), shadow);
    p.fillRect(QRect(r.left(), r.top(), 1, r.height()), shadow);
    p.fillRect(QRect(r.right(), r.top() + 1, 1, r.height() - 1), light);
    p.fillRect(QRect(r.left() + 1, r.bottom(), r.width() - 1, 1), light);
    r.adjust(1, 1, -1, -1);
  }
}

// ---- routines the axes and zoom fill in ----

void TRVGraph::CalculateAxes(QPainter&) { scale_.LayOutAxes(*Data, AxisLabelFont.Font); }

}  // namespace talmik7

namespace talmik7 {

// ---- scaling settings ----

void TRVGraph::SetAutoScale(bool v) {
  if (v == scale_.AutoScaling) return;
  scale_.AutoScaling = v;
  if (v) SetSnapToScale(true);
  if (OnAutoScalingChange) OnAutoScalingChange(this);
}

void TRVGraph::SetSnapToScale(bool v) {
  if (v == scale_.SnapToScale) return;
  scale_.SnapToScale = v;
  if (QMBox) QMBox->Redraw();
  if (OnSnapToScaleChange) OnSnapToScaleChange(this);
}

void TRVGraph::SetForceScl(bool v) {
  if (v == scale_.ForceScale) return;
  scale_.ForceScale = v;
  if (QMBox) QMBox->Redraw();
  if (OnForceScaleChange) OnForceScaleChange(this);
}

void TRVGraph::SetNegative(bool v) {
  if (v == scale_.ShowNegative) return;
  scale_.ShowNegative = v;
  for (int r = 0; r < scale_.RunsShown && r < Data->NumRuns(); ++r) Data->CalcRunRanges(r, scale_.ShowNegative);
}

void TRVGraph::manScale(int axis, float min, float max) {
  if (axis < 0 || axis >= kAxes) return;
  const auto a = static_cast<std::size_t>(axis);
  scale_.ScaleMin[a] = min;
  scale_.ScaleMax[a] = max;
  if (!scale_.AutoScaling) {
    scale_.PlotMin[a] = min;
    scale_.PlotMax[a] = max;
  }
  zoom_.Update();
}

void TRVGraph::ResetScale() {
  scale_.ResetScaleRanges();
  zoom_.Update();
}

void TRVGraph::SetReadOnly(bool v) {
  if (!Assign(ReadOnly, v)) return;
  for (TPanelButton* b : AxisButtons)
    if (b) b->setEnabled(!v);
}

}  // namespace talmik7
