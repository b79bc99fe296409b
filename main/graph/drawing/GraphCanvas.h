// The surface the graph draws its curves on, reduced to what plotting needs:
// a current position, a pen and straight lines. The screen pass draws through
// TPainterCanvas; tests record the calls.
#pragma once

#include <QLine>
#include <QPainter>
#include <QPolygon>
#include <cstdint>

#include "vcl/Colors.h"

namespace talmik7 {

class TGraphCanvas {
 public:
  virtual ~TGraphCanvas() = default;
  virtual void MoveTo(int x, int y) = 0;
  virtual void LineTo(int x, int y) = 0;
  // A move to the first of n points and lines through the rest.
  virtual void Polyline(const QPoint* points, int n) {
    if (n <= 0) return;
    MoveTo(points[0].x(), points[0].y());
    for (int i = 1; i < n; ++i) LineTo(points[i].x(), points[i].y());
  }
  // An outlined square (clear brush) in the current pen.
  virtual void Square(int left, int top, int right, int bottom) = 0;
  // Style: 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot, 5 clear.
  virtual void SetPen(TColor color, int style, int width) = 0;
  virtual int ClipRight() const = 0;
  // Draws whatever is still held back.
  virtual void Flush() {}
};

// Cuts the segment (x0, y0)-(x1, y1) to the rectangle from (left, top) to
// (right, bottom), both edges included; false when nothing of it is inside.
bool ClipSegmentTo(double left, double top, double right, double bottom, double& x0, double& y0, double& x1,
                   double& y1);

// Strokes lines in the painter's pen. With a solid pen one pixel wide on an
// RGB image painted without transform or clip, lines along an axis are written
// straight into the pixels, both ends included, as the painter draws them.
void StrokeLines(QPainter& p, const QLine* lines, int n);

// Draws nothing: plotting for what it records (cursor crossings) only.
class TNullCanvas final : public TGraphCanvas {
 public:
  void MoveTo(int, int) override {}
  void LineTo(int, int) override {}
  void Polyline(const QPoint*, int) override {}
  void Square(int, int, int, int) override {}
  void SetPen(TColor, int, int) override {}
  int ClipRight() const override { return 0; }
};

// Draws onto a QPainter without antialiasing; a run of LineTo calls becomes
// one polyline.
//
// A solid pen one pixel wide covers, in each pixel column, one unbroken span
// of pixels. On an RGB image painted without transform or clip, such a line
// is written straight into the pixels, one span per column visit, with the
// pixels the painter's one-pixel stroke would set: a step to the next column
// leaves its vertical run in the left column and only its end pixel in the
// right one. Segments longer than a column step are stroked by the painter.
// Elsewhere (other devices), points that fall into the same pixel column are
// reduced to where the line enters the column, its lowest and highest point
// and where it leaves before the painter strokes them. Either way dense data
// costs about one span per column, and the picture stays the same.
class TPainterCanvas final : public TGraphCanvas {
 public:
  TPainterCanvas(QPainter& p, int clipRight);
  ~TPainterCanvas() override { Flush(); }

  void MoveTo(int x, int y) override;
  void LineTo(int x, int y) override;
  void Polyline(const QPoint* points, int n) override;
  void Square(int left, int top, int right, int bottom) override;
  void SetPen(TColor color, int style, int width) override;
  int ClipRight() const override { return clipRight_; }
  void Flush() override;

 private:
  void Start(int x, int y);
  void Add(int x, int y) {
    if (poly_.isEmpty() || poly_.constLast() != QPoint(x, y)) poly_.append(QPoint(x, y));
  }
  void EmitColumn();
  void Raster(const QPoint* points, int n);
  void Span(int x, int lo, int hi);
  void StrokeLong();

  QPainter& p_;
  int clipRight_;
  QPolygon poly_;
  bool open_ = false, reduce_ = false, clear_ = false;
  int curX_ = 0, curY_ = 0;
  int colX_ = 0, colIn_ = 0, colMin_ = 0, colMax_ = 0, colLast_ = 0;
  // Straight into the pixels: the image's first line, its stride and size,
  // and the pen's pixel value; direct_ while the current pen allows it.
  std::uint8_t* bits_ = nullptr;
  qsizetype stride_ = 0;
  int width_ = 0, height_ = 0;
  std::uint32_t pixel_ = 0;
  bool direct_ = false;
  QPolygon long_;
};

}  // namespace talmik7
