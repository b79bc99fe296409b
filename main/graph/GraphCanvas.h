// The surface the graph draws its curves on, reduced to what plotting needs:
// a current position, a pen and straight lines. The screen pass draws through
// TPainterCanvas; tests record the calls.
#pragma once

#include <QPainter>
#include <QPolygon>

#include "vcl/Colors.h"

namespace talmik7 {

class TGraphCanvas {
 public:
  virtual ~TGraphCanvas() = default;
  virtual void MoveTo(int x, int y) = 0;
  virtual void LineTo(int x, int y) = 0;
  // An outlined square (clear brush) in the current pen.
  virtual void Square(int left, int top, int right, int bottom) = 0;
  // Style: 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot, 5 clear.
  virtual void SetPen(TColor color, int style, int width) = 0;
  virtual int ClipRight() const = 0;
  // Draws whatever is still held back.
  virtual void Flush() {}
};

// Draws nothing: plotting for what it records (cursor crossings) only.
class TNullCanvas final : public TGraphCanvas {
 public:
  void MoveTo(int, int) override {}
  void LineTo(int, int) override {}
  void Square(int, int, int, int) override {}
  void SetPen(TColor, int, int) override {}
  int ClipRight() const override { return 0; }
};

// Draws onto a QPainter without antialiasing. A run of LineTo calls becomes
// one polyline. For a solid pen one pixel wide, points that fall into the
// same pixel column are reduced to where the line enters the column, its
// lowest and highest point and where it leaves: the vertical strokes cover
// the same pixels, so the picture does not change while far fewer segments
// are stroked.
class TPainterCanvas final : public TGraphCanvas {
 public:
  TPainterCanvas(QPainter& p, int clipRight) : p_(p), clipRight_(clipRight) {
    p_.setRenderHint(QPainter::Antialiasing, false);
    p_.setBrush(Qt::NoBrush);
    poly_.reserve(4096);
  }
  ~TPainterCanvas() override { Flush(); }

  void MoveTo(int x, int y) override {
    Flush();
    Start(x, y);
  }
  void LineTo(int x, int y) override {
    if (!open_) {
      // A line from the current position, which a polyline of its own begins.
      Start(curX_, curY_);
    }
    if (!reduce_) {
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
  void Square(int left, int top, int right, int bottom) override {
    Flush();
    if (!clear_) p_.drawPolygon(QPolygon({QPoint(left, top), QPoint(right, top), QPoint(right, bottom), QPoint(left, bottom)}));
    Start(curX_, curY_);
  }
  void SetPen(TColor color, int style, int width) override {
    Flush();
    static constexpr Qt::PenStyle kStyles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                               Qt::DashDotDotLine, Qt::NoPen};
    const Qt::PenStyle s = style >= 0 && style <= 5 ? kStyles[style] : Qt::SolidLine;
    // Square caps: each stroke covers both of its end pixels, whichever way
    // it runs, so the reduced columns cover exactly what the points did.
    p_.setPen(QPen(ToQColor(color), width <= 1 ? 0 : width, s, Qt::SquareCap));
    clear_ = s == Qt::NoPen;
    reduce_ = s == Qt::SolidLine && width <= 1;
  }
  int ClipRight() const override { return clipRight_; }
  void Flush() override {
    if (!open_) return;
    if (reduce_) EmitColumn();
    if (poly_.size() > 1 && !clear_) p_.drawPolyline(poly_);
    poly_.clear();
    open_ = false;
  }

 private:
  void Start(int x, int y) {
    curX_ = x;
    curY_ = y;
    open_ = true;
    poly_.clear();
    if (reduce_) {
      colX_ = x;
      colIn_ = colMin_ = colMax_ = colLast_ = y;
    } else {
      poly_.append(QPoint(x, y));
    }
  }
  void Add(int x, int y) {
    if (poly_.isEmpty() || poly_.constLast() != QPoint(x, y)) poly_.append(QPoint(x, y));
  }
  void EmitColumn() {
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

  QPainter& p_;
  int clipRight_;
  QPolygon poly_;
  bool open_ = false, reduce_ = false, clear_ = false;
  int curX_ = 0, curY_ = 0;
  int colX_ = 0, colIn_ = 0, colMin_ = 0, colMax_ = 0, colLast_ = 0;
};

}  // namespace talmik7
