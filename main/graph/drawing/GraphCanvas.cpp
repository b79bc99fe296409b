// The painter canvas of the graph's curves: the column spans written straight
// into an image, and the column reduction for other devices.
#include "graph/drawing/GraphCanvas.h"

#include <QImage>
#include <algorithm>

namespace talmik7 {

bool ClipSegmentTo(double left, double top, double right, double bottom, double& x0, double& y0, double& x1,
                   double& y1) {
  // Liang-Barsky: the segment's parameter range inside each edge in turn.
  double t0 = 0, t1 = 1;
  const double dx = x1 - x0, dy = y1 - y0;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x0 - left, right - x0, y0 - top, bottom - y0};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0)
      t0 = std::max(t0, t);
    else
      t1 = std::min(t1, t);
    if (t0 > t1) return false;
  }
  const double ax = x0 + t0 * dx, ay = y0 + t0 * dy, bx = x0 + t1 * dx, by = y0 + t1 * dy;
  x0 = ax;
  y0 = ay;
  x1 = bx;
  y1 = by;
  return true;
}

namespace {

int Sign(int v) { return (v > 0) - (v < 0); }

// The pixels of an RGB image the painter paints on, when nothing between the
// drawing calls and the pixels changes where they land.
struct Pixels {
  std::uint8_t* bits = nullptr;
  qsizetype stride = 0;
  int width = 0, height = 0;
};

Pixels DirectPixels(QPainter& p) {
  QPaintDevice* device = p.device();
  if (!device || device->devType() != QInternal::Image || !p.isActive() || p.hasClipping() ||
      !p.deviceTransform().isIdentity() || p.compositionMode() != QPainter::CompositionMode_SourceOver)
    return {};
  auto* image = static_cast<QImage*>(device);
  const QImage::Format f = image->format();
  if ((f != QImage::Format_RGB32 && f != QImage::Format_ARGB32 && f != QImage::Format_ARGB32_Premultiplied) ||
      image->devicePixelRatio() != 1.0)
    return {};
  // The painter detached the image when it began: these are the pixels it paints.
  return {image->bits(), image->bytesPerLine(), image->width(), image->height()};
}

}  // namespace

void StrokeLines(QPainter& p, const QLine* lines, int n) {
  if (n <= 0) return;
  const QPen pen = p.pen();
  const Pixels px = pen.style() == Qt::SolidLine && pen.widthF() <= 1 && pen.color().alpha() == 255 &&
                            !p.testRenderHint(QPainter::Antialiasing)
                        ? DirectPixels(p)
                        : Pixels{};
  if (!px.bits) {
    p.drawLines(lines, n);
    return;
  }
  const std::uint32_t value = pen.color().rgba();
  for (int i = 0; i < n; ++i) {
    const QLine& l = lines[i];
    if (l.y1() == l.y2() && l.x1() != l.x2()) {
      const int y = l.y1();
      if (y < 0 || y >= px.height) continue;
      const int x0 = std::max(std::min(l.x1(), l.x2()), 0), x1 = std::min(std::max(l.x1(), l.x2()), px.width - 1);
      auto* row = reinterpret_cast<std::uint32_t*>(px.bits + y * px.stride);
      for (int x = x0; x <= x1; ++x) row[x] = value;
    } else if (l.x1() == l.x2() && l.y1() != l.y2()) {
      const int x = l.x1();
      if (x < 0 || x >= px.width) continue;
      const int y0 = std::max(std::min(l.y1(), l.y2()), 0), y1 = std::min(std::max(l.y1(), l.y2()), px.height - 1);
      std::uint8_t* at = px.bits + y0 * px.stride + static_cast<qsizetype>(x) * 4;
      for (int y = y0; y <= y1; ++y, at += px.stride) *reinterpret_cast<std::uint32_t*>(at) = value;
    } else {
      p.drawLine(l);
    }
  }
}

TPainterCanvas::TPainterCanvas(QPainter& p, int clipRight) : p_(p), clipRight_(clipRight) {
  p_.setRenderHint(QPainter::Antialiasing, false);
  p_.setBrush(Qt::NoBrush);
  poly_.reserve(4096);
  const Pixels px = DirectPixels(p_);
  bits_ = px.bits;
  stride_ = px.stride;
  width_ = px.width;
  height_ = px.height;
}

void TPainterCanvas::MoveTo(int x, int y) {
  Flush();
  Start(x, y);
}

void TPainterCanvas::LineTo(int x, int y) {
  if (!open_) {
    // A line from the current position, which a polyline of its own begins.
    Start(curX_, curY_);
  }
  if (!reduce_ || direct_) {
    poly_.append(QPoint(x, y));
  } else if (x == colX_) {
    if (y < colMin_) colMin_ = y;
    if (y > colMax_) colMax_ = y;
    colLast_ = y;
  } else {
    EmitColumn();
    colX_ = x;
    colIn_ = colMin_ = colMax_ = colLast_ = y;
  }
  curX_ = x;
  curY_ = y;
}

void TPainterCanvas::Polyline(const QPoint* points, int n) {
  if (n <= 0) return;
  if (!direct_) {
    TGraphCanvas::Polyline(points, n);
    return;
  }
  Flush();
  if (!clear_) Raster(points, n);
  curX_ = points[n - 1].x();
  curY_ = points[n - 1].y();
}

void TPainterCanvas::Square(int left, int top, int right, int bottom) {
  Flush();
  if (!clear_)
    p_.drawPolygon(QPolygon({QPoint(left, top), QPoint(right, top), QPoint(right, bottom), QPoint(left, bottom)}));
  Start(curX_, curY_);
}

void TPainterCanvas::SetPen(TColor color, int style, int width) {
  Flush();
  static constexpr Qt::PenStyle kStyles[] = {Qt::SolidLine,   Qt::DashLine,       Qt::DotLine,
                                             Qt::DashDotLine, Qt::DashDotDotLine, Qt::NoPen};
  const Qt::PenStyle s = style >= 0 && style <= 5 ? kStyles[style] : Qt::SolidLine;
  const QColor c = ToQColor(color);
  // Square caps: each stroke covers both of its end pixels, whichever way
  // it runs, so the reduced columns cover exactly what the points did.
  p_.setPen(QPen(c, width <= 1 ? 0 : width, s, Qt::SquareCap));
  clear_ = s == Qt::NoPen;
  reduce_ = s == Qt::SolidLine && width <= 1;
  direct_ = reduce_ && bits_ && c.alpha() == 255;
  pixel_ = c.rgba();
}

void TPainterCanvas::Flush() {
  if (!open_) return;
  if (direct_) {
    if (!clear_) Raster(poly_.constData(), static_cast<int>(poly_.size()));
  } else {
    if (reduce_) EmitColumn();
    if (poly_.size() > 1 && !clear_) p_.drawPolyline(poly_);
  }
  poly_.clear();
  open_ = false;
}

void TPainterCanvas::Start(int x, int y) {
  curX_ = x;
  curY_ = y;
  open_ = true;
  poly_.clear();
  if (reduce_ && !direct_) {
    colX_ = x;
    colIn_ = colMin_ = colMax_ = colLast_ = y;
  } else {
    poly_.append(QPoint(x, y));
  }
}

void TPainterCanvas::EmitColumn() {
  Add(colX_, colIn_);
  if (colMin_ != colIn_ || colMax_ != colIn_) {
    // Towards the far end first, so the strokes stay within min..max.
    if (colLast_ - colMin_ >= colMax_ - colLast_) {
      Add(colX_, colMin_);
      Add(colX_, colMax_);
    } else {
      Add(colX_, colMax_);
      Add(colX_, colMin_);
    }
  }
  Add(colX_, colLast_);
}

void TPainterCanvas::Raster(const QPoint* points, int n) {
  if (n < 2) return;
  int cx = points[0].x(), cy = points[0].y();
  int lo = cy, hi = cy;
  // Whether the span of the current column holds pixels of steps within or
  // to a neighbouring column; a column only touched by longer steps is left
  // to the painter's stroke of them.
  bool own = false;
  for (int i = 1; i < n; ++i) {
    const int x = points[i].x(), y = points[i].y();
    const int dx = x - cx;
    if (dx == 0) {
      lo = std::min(lo, y);
      hi = std::max(hi, y);
      own = own || y != cy;
    } else if (dx == 1) {
      // The step's run down to (or up to) one short of y stays in this column.
      const int t = y - Sign(y - cy);
      Span(cx, std::min(lo, t), std::max(hi, t));
      lo = hi = y;
      own = true;
    } else if (dx == -1) {
      // The new column is the left one: it takes the run back towards cy.
      Span(cx, lo, hi);
      const int t = cy - Sign(cy - y);
      lo = std::min(y, t);
      hi = std::max(y, t);
      own = true;
    } else {
      // Longer steps go to the painter, joined where they follow each other.
      if (own) Span(cx, lo, hi);
      if (long_.isEmpty() || long_.constLast() != QPoint(cx, cy)) {
        StrokeLong();
        long_.append(QPoint(cx, cy));
      }
      long_.append(QPoint(x, y));
      lo = hi = y;
      own = false;
    }
    cx = x;
    cy = y;
  }
  if (own) Span(cx, lo, hi);
  StrokeLong();
}

void TPainterCanvas::StrokeLong() {
  if (long_.size() > 1) p_.drawPolyline(long_);
  long_.clear();
}

void TPainterCanvas::Span(int x, int lo, int hi) {
  if (x < 0 || x >= width_) return;
  lo = std::max(lo, 0);
  hi = std::min(hi, height_ - 1);
  if (lo > hi) return;
  std::uint8_t* at = bits_ + lo * stride_ + static_cast<qsizetype>(x) * 4;
  for (int y = lo; y <= hi; ++y, at += stride_) *reinterpret_cast<std::uint32_t*>(at) = pixel_;
}

}  // namespace talmik7
