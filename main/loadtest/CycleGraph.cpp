/*
 * Draws curves and square markers over a labelled grid, on screen or on a printer. Data and
 * markers are stored as copies, and SetScale then fits the axis limits to them; adding data does
 * not move the limits, so SetScale comes after it. Drawing, hit tests and panning convert between
 * values and pixels with these limits. Painting the widget also stores the grid rectangle that the
 * mouse methods and the print scaling use. Screen and print share one drawing routine.
 */
#include "loadtest/CycleGraph.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "vcl/Numbers.h"

namespace talmik7::loadtest {

namespace {

bool Valid(double v) { return std::isfinite(v); }

// Edges of a grid as the drawing measures them: right and bottom exclusive.
struct TEdges {
  // QRect::right() is left + width - 1, so the edges are computed from the width instead: left 10
  // and width 100 give right 110, and the difference of the edges is the true width.
  explicit TEdges(const QRect& r)
      : left(r.left()), top(r.top()), right(r.left() + r.width()), bottom(r.top() + r.height()) {}
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  int left, top, right, bottom;
};

QString Label(double t, int decimals) { return QString::number(t, 'f', decimals); }

}  // namespace

TCycleGraph::TCycleGraph(QWidget* parent) : QWidget(parent) { resize(250, 200); }

void TCycleGraph::SetAxisFont(const QFont& font) {
  axisFont_ = font;
  update();
}

void TCycleGraph::SetTitle(const QString& title) {
  if (title == title_) return;
  title_ = title;
  update();
}

// Neither clear method asks for a repaint or resets the limits; the old picture stays until the
// next update.
void TCycleGraph::ClearData() { series_.clear(); }
void TCycleGraph::ClearMarkers() { markers_.clear(); }

// Copies the arrays, so the caller may release them afterwards. A null pointer or a count of zero
// or less still adds an empty series. The count passed in is returned, not an index.
int TCycleGraph::AddData(const double* x, const double* y, int count, const QColor& color, int width, bool redraw) {
  TSeries s;
  s.color = color;
  s.width = width;
  if (count > 0 && x && y) {
    s.x.assign(x, x + count);
    s.y.assign(y, y + count);
  }
  series_.push_back(std::move(s));
  if (redraw) update();
  return count;
}

// Each call adds one set, even an empty one, and its position is the set number that SelectMarker
// expects. New markers start unselected.
int TCycleGraph::AddMarkers(const double* x, const double* y, int count, const QColor& color, int width, bool redraw) {
  std::vector<TMarker> set;
  for (int i = 0; i < count && x && y; ++i) set.push_back({x[i], y[i], color, width, false});
  markers_.push_back(std::move(set));
  if (redraw) update();
  return count;
}

// Numbers out of range change nothing, but a requested redraw still happens.
void TCycleGraph::SelectMarker(int set, int marker, bool selected, bool redraw) {
  if (set >= 0 && set < static_cast<int>(markers_.size()) && marker >= 0 &&
      marker < static_cast<int>(markers_[static_cast<std::size_t>(set)].size())) {
    markers_[static_cast<std::size_t>(set)][static_cast<std::size_t>(marker)].selected = selected;
  }
  if (redraw) update();
}

void TCycleGraph::SetScale(bool redraw) {
  // The limits start reversed, so the first accepted point sets both ends of both axes.
  double x0 = kScaleWindow, y0 = kScaleWindow, x1 = -kScaleWindow, y1 = -kScaleWindow;
  const auto widen = [&](double x, double y) {
    // Written as a negated range test so that NaN is refused too, since its comparisons are false.
    // One bad coordinate drops the whole point.
    if (!(x > -kScaleWindow && x < kScaleWindow && y > -kScaleWindow && y < kScaleWindow)) return;
    x0 = std::min(x0, x);
    x1 = std::max(x1, x);
    y0 = std::min(y0, y);
    y1 = std::max(y1, y);
  };
  for (const TSeries& s : series_)
    for (std::size_t i = 0; i < s.x.size(); ++i) widen(s.x[i], s.y[i]);
  for (const auto& set : markers_)
    for (const TMarker& m : set) widen(m.x, m.y);
  // Leaves a margin of a tenth of the span on each side: data from 0 to 50 gives limits of -5 and
  // 55.
  const double dx = (x1 - x0) * 0.1, dy = (y1 - y0) * 0.1;
  x1 += dx;
  x0 -= dx;
  y1 += dy;
  y0 -= dy;
  // A single value has no span, and the drawing divides by the span. A lone 7 therefore becomes 6
  // to 8.
  if (x0 == x1) {
    x0 -= 1.0;
    x1 += 1.0;
  }
  if (y0 == y1) {
    y0 -= 1.0;
    y1 += 1.0;
  }
  xmin_ = Valid(x0) ? x0 : 0.0;
  xmax_ = Valid(x1) ? x1 : 0.0;
  ymin_ = Valid(y0) ? y0 : 0.0;
  ymax_ = Valid(y1) ? y1 : 0.0;
  if (redraw) update();
}

// The right and bottom edges count as inside here, although they lie one pixel beyond the grid
// rectangle.
bool TCycleGraph::InGrid(int x, int y) const {
  const TEdges g(grid_);
  return x >= g.left && x <= g.right && y >= g.top && y <= g.bottom;
}

// Turns a pixel position into axis values in place. With the grid from 20 to 220 and limits of 0
// to 100, x = 70 becomes 25. Y is measured up from the bottom edge. The grid must have a size,
// which painting gives it.
void TCycleGraph::ConvertToPoint(double& x, double& y) const {
  const TEdges g(grid_);
  x = xmin_ + (x - g.left) / (g.right - g.left) * (xmax_ - xmin_);
  y = ymin_ + (g.bottom - y) / (g.bottom - g.top) * (ymax_ - ymin_);
}

// Expresses MarkerRange, a distance in pixels, in axis units: 100 units across 200 pixels turn a
// range of 4 into 2.
void TCycleGraph::GetMarkerRange(double& dx, double& dy) const {
  const TEdges g(grid_);
  dx = (xmax_ - xmin_) * MarkerRange / g.Width();
  dy = (ymax_ - ymin_) * MarkerRange / g.Height();
}

double TCycleGraph::MinSpacing(const QRect& grid) {
  const TEdges g(grid);
  // Takes 17 percent of the longer side but at least 75 pixels: 600 gives 102, while 300 would
  // give 51 and is raised to 75.
  return std::max(75.0, 0.17 * std::max(g.Width(), g.Height()));
}

// Returns the entry before the first one, counted from index 1, whose lines would stand more than
// minSpacing apart, or the last entry if there is none. At 500 pixels, a span of 10 and a spacing
// of 85, a step of 2 gives 100 pixels, so the entry before it is taken. A zero span is not divided
// by.
int TCycleGraph::StepIndex(int pixels, double span, double minSpacing) {
  const auto spacing = [&](std::size_t i) { return span == 0.0 ? 1.0 : pixels * kSteps[i] / span; };
  for (std::size_t i = 1; i < kSteps.size(); ++i) {
    if (spacing(i) > minSpacing) return static_cast<int>(i - 1);
  }
  return static_cast<int>(kSteps.size() - 1);
}

void TCycleGraph::DrawGrid(QPainter& p, const QRect& grid) const {
  if (series_.empty()) return;
  const TEdges g(grid);
  const double m = MinSpacing(grid);
  QPen pen(MajorGridColor, 1, Qt::DotLine);
  p.setBrush(Qt::NoBrush);
  const auto lines = [&](double lo, double hi, int pixels, auto draw) {
    const double step = kSteps[static_cast<std::size_t>(StepIndex(pixels, hi - lo, m))];
    // Equal or reversed limits draw nothing.
    if (!(hi > lo)) return;
    // Lines fall on whole multiples of the step. Truncation goes towards zero, so limits from 2.5
    // with step 1 start at 2, and the pixel test in the caller drops that line. Multiplying k
    // keeps rounding errors from adding up.
    for (long long k = static_cast<long long>(std::trunc(lo / step));; ++k) {
      const double t = static_cast<double>(k) * step;
      if (!(t < hi)) break;
      // The line through zero is drawn two pixels wide.
      pen.setWidth(k == 0 ? 2 : 1);
      p.setPen(pen);
      draw(t);
    }
  };
  lines(ymin_, ymax_, g.Height(), [&](double t) {
    const double y = g.bottom - (t - ymin_) / (ymax_ - ymin_) * g.Height();
    if (y > g.top && y < g.bottom) p.drawLine(QPointF(g.left, y), QPointF(g.right, y));
  });
  lines(xmin_, xmax_, g.Width(), [&](double t) {
    const double x = g.left + (t - xmin_) / (xmax_ - xmin_) * g.Width();
    if (x > g.left && x < g.right) p.drawLine(QPointF(x, g.top), QPointF(x, g.bottom));
  });
}

void TCycleGraph::DrawLabels(QPainter& p, const QRect& grid) const {
  if (series_.empty()) return;
  const TEdges g(grid);
  const double m = MinSpacing(grid);
  p.setFont(axisFont_);
  p.setPen(MajorGridColor);
  const QFontMetrics fm(axisFont_);
  const auto labels = [&](double lo, double hi, int pixels, auto draw) {
    // The same arguments as in DrawGrid give the same step, so labels and lines match. The index
    // also picks the number of decimals, so kSteps and kDecimals must stay in the same order.
    const int i = StepIndex(pixels, hi - lo, m);
    const double step = kSteps[static_cast<std::size_t>(i)];
    if (!(hi > lo)) return;
    for (long long k = static_cast<long long>(std::trunc(lo / step));; ++k) {
      const double t = static_cast<double>(k) * step;
      if (!(t < hi)) break;
      draw(t, Label(t, kDecimals[static_cast<std::size_t>(i)]));
    }
  };
  labels(ymin_, ymax_, g.Height(), [&](double t, const QString& text) {
    const double y = g.bottom - (t - ymin_) / (ymax_ - ymin_) * g.Height();
    if (!(y > g.top && y < g.bottom)) return;
    // Text is placed by its baseline, so the ascent is added to centre it on the line. It ends 5
    // pixels left of the grid.
    p.drawText(QPointF(g.left - fm.horizontalAdvance(text) - 5, y - fm.height() / 2.0 + fm.ascent()), text);
  });
  labels(xmin_, xmax_, g.Width(), [&](double t, const QString& text) {
    const double x = g.left + (t - xmin_) / (xmax_ - xmin_) * g.Width();
    if (!(x > g.left && x < g.right)) return;
    p.drawText(QPointF(x - fm.horizontalAdvance(text) / 2.0, g.bottom + 5 + fm.ascent()), text);
  });
}

void TCycleGraph::DrawTitles(QPainter& p, const QRect& band) const {
  if (title_.isEmpty()) return;
  p.setFont(axisFont_);
  p.setPen(MajorGridColor);
  const QFontMetrics fm(axisFont_);
  const int x = band.left() + band.width() / 2 - fm.horizontalAdvance(title_) / 2;
  const int y = band.top() + band.height() / 2 - fm.height() / 2;
  p.drawText(QPoint(x, y + fm.ascent()), title_);
}

void TCycleGraph::DrawData(QPainter& p, const QRect& grid) const {
  const TEdges g(grid);
  for (const TSeries& s : series_) {
    p.setPen(QPen(s.color, s.width, Qt::SolidLine));
    QPolygon stroke;
    // A curve is collected as a run of points and drawn when it breaks off. A lone point draws
    // nothing.
    const auto flush = [&] {
      if (stroke.size() > 1) p.drawPolyline(stroke);
      stroke.clear();
    };
    for (std::size_t i = 0; i < s.x.size(); ++i) {
      const double x = s.x[i], y = s.y[i];
      // A point that is not finite, or is on or beyond a limit, breaks the curve, so no line
      // bridges the gap.
      if (!(Valid(x) && Valid(y) && x > xmin_ && x < xmax_ && y > ymin_ && y < ymax_)) {
        flush();
        continue;
      }
      stroke << QPoint(Round(g.left + (x - xmin_) / (xmax_ - xmin_) * g.Width()),
                       Round(g.bottom - (y - ymin_) / (ymax_ - ymin_) * g.Height()));
    }
    flush();
  }
}

void TCycleGraph::DrawMarkers(QPainter& p, const QRect& grid, int half, int width) const {
  const TEdges g(grid);
  p.setBrush(Qt::NoBrush);
  for (const auto& set : markers_) {
    for (const TMarker& m : set) {
      if (!(Valid(m.x) && Valid(m.y) && m.x > xmin_ && m.x < xmax_ && m.y > ymin_ && m.y < ymax_)) continue;
      const int x = Round(g.left + (m.x - xmin_) / (xmax_ - xmin_) * g.Width());
      const int y = Round(g.bottom - (m.y - ymin_) / (ymax_ - ymin_) * g.Height());
      // A negative width means the marker's own width is used. Selection adds one to either.
      const int w = (width < 0 ? m.width : width) + (m.selected ? 1 : 0);
      p.setPen(QPen(m.color, w, Qt::SolidLine));
      // The fifth point repeats the first to close the square.
      const QPoint square[5] = {
          {x - half, y - half}, {x + half, y - half}, {x + half, y + half}, {x - half, y + half}, {x - half, y - half}};
      p.drawPolyline(square, 5);
    }
  }
}

void TCycleGraph::DrawAll(QPainter& p, const QRect& whole, const TFrame& f) const {
  QPainterPath frame;
  frame.addRoundedRect(QRectF(f.grid), f.radius, f.radius);
  p.setPen(QPen(MajorGridColor, 1));
  p.setBrush(GraphColor);
  p.drawPath(frame);
  // The grid lines end at the rounded frame.
  p.save();
  p.setClipPath(frame);
  DrawGrid(p, f.grid);
  p.restore();
  // The grid lines have run over the frame, so it is drawn again, without a brush so as not to
  // fill over them. Labels come after the clip is lifted because they lie outside the frame.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(MajorGridColor, 1));
  p.drawPath(frame);
  DrawLabels(p, f.grid);
  DrawTitles(p, QRect(whole.left(), whole.top(), whole.width(), f.grid.top() - whole.top()));
  DrawData(p, f.grid);
  DrawMarkers(p, f.grid, f.markerHalf, f.markerWidth);
}

void TCycleGraph::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect whole = rect();
  // Worked out anew at each paint, so it follows the widget's size.
  grid_ = whole.adjusted(Border, Border, -Border, -Border);
  if (!Transparent) p.fillRect(whole, BackgroundColor);
  TFrame f;
  f.grid = grid_;
  f.radius = Radius;
  // The drawn square reaches as far from its centre as the distance GetMarkerRange reports.
  f.markerHalf = MarkerRange;
  DrawAll(p, whole, f);
}

// Scales border, corner radius and markers by the ratio of the target's width to the screen
// grid's. With a grid of 500, a border of 50 and a target of 2000, the border becomes 200. Nothing
// is drawn while the screen grid has no width.
void TCycleGraph::DrawGraphToPrint(QPainter& p, const QRect& r, int width) const {
  const int screen = TEdges(grid_).Width();
  if (screen <= 0) return;
  // The product is formed in 64 bits, as a printer's width times the border could be too large for
  // an int.
  const int border = static_cast<int>(static_cast<long long>(r.width()) * Border / screen);
  if (r.width() <= 2 * border || r.height() <= 2 * border) return;
  TFrame f;
  f.grid = r.adjusted(border, border, -border, -border);
  f.radius = static_cast<int>(static_cast<long long>(r.width()) * Radius / screen);
  // Markers keep a half size of at least 4 device units.
  f.markerHalf = std::max(4, static_cast<int>(static_cast<long long>(r.width()) * MarkerRange / screen));
  f.markerWidth = width;
  p.save();
  DrawAll(p, r, f);
  p.restore();
}

void TCycleGraph::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    press_ = event->position().toPoint();
    // The limits at the press are kept, and each move is measured from them, so rounding does not
    // build up during a drag.
    pressLimits_[0] = xmin_;
    pressLimits_[1] = xmax_;
    pressLimits_[2] = ymin_;
    pressLimits_[3] = ymax_;
    panning_ = true;
  }
  QWidget::mousePressEvent(event);
}

void TCycleGraph::mouseMoveEvent(QMouseEvent* event) {
  if (PanGraph && panning_ && !series_.empty()) {
    const TEdges g(grid_);
    const QPoint at = event->position().toPoint();
    if (g.Width() > 0 && g.Height() > 0) {
      // Dragging 50 pixels right on a grid 500 wide with limits of 0 to 100 gives dx = -10, so the
      // axis shows -10 to 90 and the curve follows the pointer.
      const double dx = (press_.x() - at.x()) * (pressLimits_[1] - pressLimits_[0]) / (g.right - g.left);
      // The divisor is negative because pixels count downwards: dragging down raises the limits.
      // Both limits move by the same amount, so the span is kept.
      const double dy = (press_.y() - at.y()) * (pressLimits_[3] - pressLimits_[2]) / (g.top - g.bottom);
      xmin_ = pressLimits_[0] + dx;
      xmax_ = pressLimits_[1] + dx;
      ymin_ = pressLimits_[2] + dy;
      ymax_ = pressLimits_[3] + dy;
      update();
    }
  }
  QWidget::mouseMoveEvent(event);
}

void TCycleGraph::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) panning_ = false;
  QWidget::mouseReleaseEvent(event);
}

}  // namespace talmik7::loadtest
