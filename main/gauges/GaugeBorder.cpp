// The round gauge's border ring with its four grips, the window clipped to
// the ring, hover, moving by the ring, square sizing from the grips and the
// value under the pointer at a left-button release.
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>

#include "gauges/Gauge.h"
#include "vcl/Numbers.h"

namespace talmik7 {

namespace {

// A rectangle from its left/top and its exclusive right/bottom edges.
QRect InnerEdges(int l, int t, int r, int b) { return QRect(QPoint(l, t), QPoint(r - 1, b - 1)); }

// The left button is the only button or key held.
bool LeftOnly(const QMouseEvent* e) { return e->buttons() == Qt::LeftButton && e->modifiers() == Qt::NoModifier; }

}  // namespace

QRegion RGauge::BorderRgn(double x) const {
  const int r = Trunc(x * D_ * 0.5 + 1.5);
  QRegion rgn(cx_ - r, cy_ - r, 2 * r + 2, 2 * r + 2, QRegion::Ellipse);
  if (mode_ == gmHalf) {
    rgn -= QRegion(InnerEdges(0, cy_, width(), height()));
    rgn += QRegion(InnerEdges(cx_ - r, cy_, cx_ + r + 1, Trunc(cy_ + h_ - (1 - x) * D_ * 0.5)));
  }
  return rgn;
}

void RGauge::LayOutBorder() {
  borderDrawn_ = dragGrip_ != ggNone || moving_ || showBorder_;
  if (!borderDrawn_ || D_ == 0) {
    borderFrac_ = D_ != 0 ? GetResizeArea() * diamAlm_ / D_ : 0;
    return;
  }
  const int B = borderSize_;
  borderFrac_ = 2.0 * (Trunc(GetResizeArea() * diamAlm_ * 0.5 + 0.5) + B) / D_;
  ringRgn_ = BorderRgn(borderFrac_) - BorderRgn(borderFrac_ - 2.0 * B / D_);
  const int g = Trunc(borderFrac_ * D_ * 0.5);
  const int x0 = Trunc(cx_ - 1.5 * B), x1 = Trunc(cx_ + 1.5 * B);
  const int y0 = Trunc(cy_ - 1.5 * B), y1 = Trunc(cy_ + 1.5 * B);
  const int bottom = mode_ == gmFull ? cy_ + g : Trunc(cy_ + h_ - (1 - diamAlm_) * D_ * 0.5);
  const std::array<std::pair<TGaugeGrip, QRect>, 4> grips = {{
      {ggTop, InnerEdges(x0, cy_ - g - B, x1, cy_ - g + B)},
      {ggLeft, InnerEdges(cx_ - g - B, y0, cx_ - g + B, y1)},
      {ggRight, InnerEdges(cx_ + g - B, y0, cx_ + g + B, y1)},
      {ggBottom, InnerEdges(x0, bottom - B, x1, bottom + B)},
  }};
  for (const auto& [which, rect] : grips) {
    QRegion& r = gripRgn_[static_cast<std::size_t>(which)];
    r = ringRgn_ & QRegion(rect);
    ringRgn_ -= r;
  }
}

void RGauge::DrawBorder(QPainter& p) const {
  if (!borderDrawn_ || D_ == 0) return;
  // The alarm ring, select ring and face drawn over it leave a ring of
  // width B in the caption colour.
  p.setPen(QPen(ToQColor(clrCaption_), 0));
  p.setBrush(ToQColor(clrCaption_));
  DrawShape(p, Trunc(D_ * borderFrac_ * 0.5 + 0.5), Trunc(cy_ + h_ - (D_ - D_ * borderFrac_) * 0.5));
  const QColor grip = ToQColor(clrGrip_);
  for (TGaugeGrip which : {ggTop, ggLeft, ggRight, ggBottom})
    for (const QRect& part : gripRgn_[static_cast<std::size_t>(which)]) p.fillRect(part, grip);
}

void RGauge::SetWindowRegion() { setMask(BorderRgn(borderFrac_)); }

int RGauge::ResolveHitTest(QPoint c) const {
  if (!borderDrawn_) return HTCLIENT;
  if (gripRgn_[ggTop].contains(c)) return HTTOP;
  if (gripRgn_[ggBottom].contains(c)) return HTBOTTOM;
  if (gripRgn_[ggLeft].contains(c)) return HTLEFT;
  if (gripRgn_[ggRight].contains(c)) return HTRIGHT;
  if (ringRgn_.contains(c)) return HTCAPTION;
  return HTCLIENT;
}

double RGauge::ClickAngle(QPoint c) const {
  const double dx = std::abs(c.x() - cx_), dy = std::abs(c.y() - cy_);
  const double a = dy == 0 ? 90 : std::atan(dx / dy) * 180 / std::numbers::pi;
  if (c.x() > cx_) return c.y() > cy_ ? 360 - a : 180 + a;
  return c.y() <= cy_ ? 180 - a : a;
}

double RGauge::SnapToMinorTick(double v) const {
  const double m = MinorStep();
  const double q = (v - scaleStart_) / m;
  double whole = std::trunc(q);
  if (q - whole > 0.5) whole += 1;
  return scaleStart_ + whole * m;
}

double RGauge::ScaleValueAt(QPoint client) const {
  return std::clamp(Angle2Value(ClickAngle(client)), std::min(scaleStart_, scaleEnd_),
                    std::max(scaleStart_, scaleEnd_));
}

QPoint RGauge::ToParent(QPoint global) const { return parentWidget() ? parentWidget()->mapFromGlobal(global) : global; }

// ---------------------------------------------------------------------------
// Mouse

void RGauge::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    // The ring moves the gauge as a caption would: the press is the
    // window's, not the client's.
    if (ResolveHitTest(e->position().toPoint()) == HTCAPTION) {
      dragGrip_ = ggNone;
      moving_ = true;
      moveFrom_ = e->globalPosition().toPoint();
      start_ = pos();
      return;
    }
    WMLButtonDown(e);
  }
  if (OnMouseDown)
    OnMouseDown(this, e->button(), ShiftOf(e->buttons(), e->modifiers()), e->position().toPoint().x(),
                e->position().toPoint().y());
}

void RGauge::WMLButtonDown(QMouseEvent* e) {
  if (!(showBorder_ || LeftOnly(e))) return;
  dragGrip_ = ggNone;
  moving_ = false;
  // Grips are live only while they are drawn.
  if (borderDrawn_) {
    const QPoint c = e->position().toPoint();
    for (TGaugeGrip g : {ggTop, ggRight, ggBottom, ggLeft})
      if (gripRgn_[static_cast<std::size_t>(g)].contains(c)) dragGrip_ = g;
  }
  start_ = ToParent(e->globalPosition().toPoint());
  R0_ = rAlarm_;
  K0_ = Trunc(h_ - (1 - diamAlm_) * D_ * 0.5);
  Cx_ = x() + cx_ + 1;
  Cy_ = y() + cy_ + 1;
}

void RGauge::mouseMoveEvent(QMouseEvent* e) {
  if (moving_) {
    if (e->buttons() & Qt::LeftButton) {
      move(start_ + e->globalPosition().toPoint() - moveFrom_);
      if (parentWidget()) parentWidget()->update();
    }
    return;
  }
  WMMouseMove(e);
}

void RGauge::WMMouseMove(QMouseEvent* e) {
  if (dragGrip_ != ggNone) {
    if (LeftOnly(e)) SizeFromGrip(ToParent(e->globalPosition().toPoint()));
    return;
  }
  if (!(borderActive_ || showBorder_) || e->buttons() != Qt::NoButton) return;
  switch (ResolveHitTest(e->position().toPoint())) {
    case HTTOP:
    case HTBOTTOM:
      setCursor(Qt::SizeVerCursor);
      break;
    case HTLEFT:
    case HTRIGHT:
      setCursor(Qt::SizeHorCursor);
      break;
    case HTCAPTION:
      break;
    default:
      setCursor(Qt::ArrowCursor);
  }
}

// Square sizing: the new alarm-ring radius follows the pointer, and the
// ring's edge opposite the grip (for a half dial, the skirt's bottom or the
// ring's top) stays where it was.
void RGauge::SizeFromGrip(QPoint at) {
  const double X = at.x(), Y = at.y(), X0 = start_.x(), Y0 = start_.y();
  const double B = borderSize_;
  // A ring without size or a half dial without a skirt ratio cannot be sized.
  if (diamAlm_ <= 0 || R0_ <= 0) return;
  const bool half = mode_ == gmHalf;
  double r = 0;
  switch (dragGrip_) {
    case ggLeft:
      r = Trunc((X0 - X + 2 * R0_) / 2);
      break;
    case ggRight:
      r = Trunc((X - X0 + 2 * R0_) / 2);
      break;
    case ggTop:
      r = half ? (Y0 - Y + R0_ + K0_) / (K0_ / R0_ + 1) : Trunc((Y0 - Y + 2 * R0_) / 2);
      break;
    case ggBottom:
      r = half ? (Y - Y0 + R0_ + K0_) / (K0_ / R0_ + 1) : Trunc((Y - Y0 + 2 * R0_) / 2);
      break;
    case ggNone:
      return;
  }
  double D = 2 * r / diamAlm_ + 2 * B;
  // Never below the constraints, nor below the control's own least size.
  const double least = std::max(minSize_, 20);
  if (D < least) {
    D = least;
    if (!(half && dragGrip_ == ggTop)) r = (D - 2 * B) * diamAlm_ * 0.5;
  }
  double left = 0, top = 0;
  switch (dragGrip_) {
    case ggLeft:
      left = Cx_ + R0_ - r - D / 2;
      top = Cy_ - D / 2;
      break;
    case ggRight:
      left = Cx_ - R0_ + r - D / 2;
      top = Cy_ - D / 2;
      break;
    case ggTop:
      left = Cx_ - D / 2;
      if (half) {
        const int h = Trunc(D * hhMult_);
        top = Cy_ + K0_ - (h - (1 - diamAlm_) * D * 0.5) - D / 2;
      } else {
        top = Cy_ + R0_ - r - D / 2;
      }
      break;
    case ggBottom:
      left = Cx_ - D / 2;
      top = Cy_ - R0_ + r - D / 2;
      break;
    case ggNone:
      return;
  }
  setGeometry(Trunc(left), Trunc(top), Trunc(D), Trunc(D));
  if (parentWidget()) parentWidget()->update();
}

void RGauge::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) {
    if (OnMouseUp)
      OnMouseUp(this, e->button(), ShiftOf(e->buttons(), e->modifiers()), e->position().toPoint().x(),
                e->position().toPoint().y());
    return;
  }
  WMMouseUp(e);
}

void RGauge::WMMouseUp(QMouseEvent* e) {
  // A release that ends a move or a resize is not a click on the dial: it
  // leaves the set point alone.
  if (moving_ || dragGrip_ != ggNone) {
    moving_ = false;
    dragGrip_ = ggNone;
    if (borderActive_ && !underMouse()) showBorder_ = false;
    RedrawGauge();
    WMExitSizeMove();
    return;
  }
  lastClickVal_ = ScaleValueAt(e->position().toPoint());
  lastClickTic_ = SnapToMinorTick(lastClickVal_);
  if (OnMouseUp)
    OnMouseUp(this, e->button(), ShiftOf(e->buttons(), e->modifiers()), e->position().toPoint().x(),
              e->position().toPoint().y());
  if (OnClick) OnClick(this);
  RedrawGauge();
}

void RGauge::WMExitSizeMove() {
  if (OnExitSizeMove) OnExitSizeMove(this);
}

void RGauge::mouseDoubleClickEvent(QMouseEvent* e) {
  QWidget::mouseDoubleClickEvent(e);
  if (e->button() == Qt::LeftButton && OnDblClick) OnDblClick(this);
}

void RGauge::enterEvent(QEnterEvent* e) {
  QWidget::enterEvent(e);
  if (borderActive_) SetShowBorder(true);
}

void RGauge::leaveEvent(QEvent* e) {
  QWidget::leaveEvent(e);
  if (!(borderActive_ || showBorder_)) return;
  if (dragGrip_ == ggNone && !moving_) unsetCursor();
  // While a drag runs the border stays; its end hides it.
  if (borderActive_ && dragGrip_ == ggNone && !moving_) SetShowBorder(false);
}

}  // namespace talmik7
