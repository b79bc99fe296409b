// The graph control: the drawing pass and its drawing helpers. The axes,
// titles, labels and curves are drawn by the routines the pass calls; until
// those are filled in, a graph shows its background, its plot areas with
// their shadows, axes and grids, the bottom title and the control's bevel.
#include <QPainter>
#include <QTimer>
#include <cmath>

#include "graph/MagBox.h"
#include "graph/PanelButton.h"
#include "graph/RVGraph.h"
#include "vcl/Numbers.h"

namespace talmik7 {

void TRVGraph::DrawGraph() {
  if (!isVisible() || !Data) return;
  ++drawCount_;
  DrawHeight = static_cast<float>(height());
  DrawWidth = static_cast<float>(width());
  if (ScreenImage.size() != size()) ScreenImage = QImage(size(), QImage::Format_RGB32);
  if (ScreenImage.isNull()) return;
  QPainter p(&ScreenImage);
  const QRect client = rect();
  DrawHorzGrad(p, client, ColorBackground, ColorFade);
  if (AxisButtons[0]) {
    DrawTitles(p);
    for (int a = 2 * NumGraphs + 1; a < kAxes; ++a)
      if (a >= 1) AxisButtons[static_cast<std::size_t>(a)]->hide();

    const std::array<QRect, 3> before = GraphRects;
    LayoutChanged = false;
    DivideRect(ClientArea, GraphRects, NumGraphs - 1);
    if (GraphRects != before) LayoutChanged = true;
    AxisLabelHeight = QFontMetrics(AxisLabelFont.Font).height();

    CalculateAxes(p);
    if (AutoScaling) UpdateZoom();
    for (int g = 0; g < NumGraphs; ++g) {
      const QRect r = GraphRects[static_cast<std::size_t>(g)];
      if (r.bottom() <= r.top() || r.right() <= r.left()) continue;
      if (ShowShadow) {
        p.setPen(ToQColor(ColorShadow));
        p.setBrush(ToQColor(ColorShadow));
        p.drawRoundedRect(QRect(QPoint(r.left() + 4, r.top() + 4), QPoint(r.right() + 5, r.bottom() + 5)),
                          Radius / 2.0, Radius / 2.0);
      }
      ClientArea = r;
      Draw_Axes(p, g);
    }
    DrawLabels(p);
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

void TRVGraph::DivideRect(const QRect& area, std::array<QRect, 3>& rects, int last) const {
  if (last < 0 || last > 2) return;
  auto& ratios = const_cast<std::array<float, 6>&>(GraphRatios);
  // Edges as the window system keeps them: right and bottom lie one past the
  // last pixel (a QRect's right() + 1 and bottom() + 1).
  const int h = area.height();
  float sum = 0;
  for (int i = 0; i <= last; ++i) sum += ratios[static_cast<std::size_t>(i)];
  bool refuse = sum <= 0;
  for (int i = 0; i <= last && !refuse; ++i)
    if (ratios[static_cast<std::size_t>(i)] / sum < 0.1f) refuse = true;
  if (refuse) {
    sum = 0;
    for (int i = 0; i <= last; ++i) {
      ratios[static_cast<std::size_t>(i)] = ratios[static_cast<std::size_t>(3 + i)];
      sum += ratios[static_cast<std::size_t>(i)];
    }
  } else {
    for (int i = 0; i <= last; ++i) ratios[static_cast<std::size_t>(3 + i)] = ratios[static_cast<std::size_t>(i)];
  }
  std::array<int, 3> top{}, bottom{};
  top[0] = area.top();
  bottom[static_cast<std::size_t>(last)] = area.bottom() + 1;
  for (int i = 0; i <= last; ++i) {
    const auto k = static_cast<std::size_t>(i);
    if (i > 0) top[k] = bottom[k - 1] + 10;
    if (i < last && sum > 0) bottom[k] = Round(h * ratios[k] / sum - 5 + top[k]);
  }
  for (int i = 0; i <= last; ++i) {
    const auto k = static_cast<std::size_t>(i);
    rects[k] = QRect(QPoint(area.left(), top[k]), QPoint(area.right(), bottom[k] - 1));
  }
}

void TRVGraph::DrawHorzGrad(QPainter& p, const QRect& rect, TColor from, TColor to) const {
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

void TRVGraph::DrawBevel(QPainter& p, const QRect& rect) const {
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

// ---- routines the titles, axes, labels and zoom fill in ----

void TRVGraph::DrawTitles(QPainter&) {
  // Without titles the graphs take the whole plot area, above the bottom
  // title's line, with room for the top tick label and the X tick labels.
  const int bottomTitle = BottomTitle.isEmpty() ? 0 : QFontMetrics(BottomTitleFont.Font).height() * 2;
  const int label = QFontMetrics(AxisLabelFont.Font).height();
  PlotArea = QRect(QPoint(1, 1), QPoint(width() - 2, height() - 2));
  ClientArea = QRect(QPoint(PlotArea.left() + 10, PlotArea.top() + label),
                     QPoint(PlotArea.right() - 15, PlotArea.bottom() - 10 - label - bottomTitle));
}

void TRVGraph::CalculateAxes(QPainter&) {
  if (AutoScaling) Data->CalcAxisRanges();
  const QFontMetrics fm(AxisLabelFont.Font);
  TextWidth = [fm](const QString& t) { return fm.horizontalAdvance(t); };
  ScaleAllAxes(fm.height());
}

void TRVGraph::DrawLabels(QPainter&) {}

void TRVGraph::UpdateZoom() {}

}  // namespace talmik7

namespace talmik7 {

// ---- scaling settings ----

void TRVGraph::SetAutoScale(bool v) {
  if (v == AutoScaling) return;
  AutoScaling = v;
  if (v) SetSnapToScale(true);
  if (OnAutoScalingChange) OnAutoScalingChange(this);
}

void TRVGraph::SetSnapToScale(bool v) {
  if (v == SnapToScale) return;
  SnapToScale = v;
  if (QMBox) QMBox->Redraw();
  if (OnSnapToScaleChange) OnSnapToScaleChange(this);
}

void TRVGraph::SetForceScl(bool v) {
  if (v == ForceScale) return;
  ForceScale = v;
  if (QMBox) QMBox->Redraw();
  if (OnForceScaleChange) OnForceScaleChange(this);
}

void TRVGraph::SetNegative(bool v) {
  if (v == ShowNegative) return;
  ShowNegative = v;
  for (int r = 0; r < RunsShown && r < Data->NumRuns(); ++r) Data->CalcRunRanges(r, ShowNegative);
}

void TRVGraph::manScale(int axis, float min, float max) {
  if (axis < 0 || axis >= kAxes) return;
  const auto a = static_cast<std::size_t>(axis);
  ScaleMin[a] = min;
  ScaleMax[a] = max;
  if (!AutoScaling) {
    PlotMin[a] = min;
    PlotMax[a] = max;
  }
  UpdateZoom();
}

void TRVGraph::ResetScale() {
  ResetScaleRanges();
  UpdateZoom();
}

void TRVGraph::SetReadOnly(bool v) {
  if (v == ReadOnly) return;
  ReadOnly = v;
  for (TPanelButton* b : AxisButtons)
    if (b) b->setEnabled(!v);
}

}  // namespace talmik7
