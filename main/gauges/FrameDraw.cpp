/*
 * Lets a panel be moved and sized with the mouse while its content is drawn by a callback.
 * paintEvent recomputes the grip rectangles through updateRects when it draws the grips, and
 * resolveHitTest later reads those stored rectangles, so hit testing follows the last grip
 * painting. A left press that NcHitTest places on a grip or the caption runs BeginDrag, mouse
 * moves run DragTo, and the release runs EndDrag. A nonzero dragCode_ marks a running drag and
 * keeps its mouse moves from the ordinary handlers.
 */
#include "gauges/FrameDraw.h"

#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace talmik7 {

namespace {

// A rectangle by its edges; the hit test includes all four.
QRect Edges(int l, int t, int r, int b) {
  // Edges(0, 0, 5, 5) has right() 5 and so a width() of 6, while FillArea of it covers 5 by 5
  // pixels.
  QRect q;
  q.setCoords(l, t, r, b);
  return q;
}

// The area a fill of the edges covers: without the right column and bottom row.
QRect FillArea(const QRect& e) { return QRect(e.left(), e.top(), e.right() - e.left(), e.bottom() - e.top()); }

Qt::CursorShape CursorOf(int code) {
  switch (code) {
    case HTTOPLEFT:
    case HTBOTTOMRIGHT:
      return Qt::SizeFDiagCursor;
    case HTTOPRIGHT:
    case HTBOTTOMLEFT:
      return Qt::SizeBDiagCursor;
    case HTTOP:
    case HTBOTTOM:
      return Qt::SizeVerCursor;
    case HTLEFT:
    case HTRIGHT:
      return Qt::SizeHorCursor;
    case HTCAPTION:
      return Qt::SizeAllCursor;
    default:
      return Qt::ArrowCursor;
  }
}

}  // namespace

TShiftState ShiftOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
  TShiftState s = 0;
  if (mods & Qt::ShiftModifier) s |= ssShift;
  if (mods & Qt::ControlModifier) s |= ssCtrl;
  if (mods & Qt::AltModifier) s |= ssAlt;
  if (buttons & Qt::LeftButton) s |= ssLeft;
  if (buttons & Qt::RightButton) s |= ssRight;
  if (buttons & Qt::MiddleButton) s |= ssMiddle;
  return s;
}

TFrameDrawBase::TFrameDrawBase(QWidget* owner) : QWidget(owner) {
  // Until the grips are first painted, the stored rectangles contain just the point (0, 0).
  gripRects_.fill(Edges(0, 0, 0, 0));
  captionRect_ = Edges(0, 0, 0, 0);
  resize(75, 75);
  setMouseTracking(true);  // the cursor tells what a press would do
}

void TFrameDrawBase::setGripColor(TColor c) {
  gripColor_ = c;
  update();
}

void TFrameDrawBase::SetTransparent(bool b) {
  if (b == transparent_) return;
  transparent_ = b;
  update();
}

// A negative width is stored as 0. The client is laid out at once, but the grip rectangles wait
// for the next grip painting.
void TFrameDrawBase::SetBorderWidth(int bw) {
  if (bw == borderWidth_) return;
  borderWidth_ = std::max(0, bw);
  LayoutClient();
  update();
}

// ParentColor is switched off here because paintEvent would otherwise go on using the parent's
// background.
void TFrameDrawBase::SetColor(TColor c) {
  color_ = c;
  parentColor_ = false;
  update();
}

void TFrameDrawBase::SetParentColor(bool b) {
  parentColor_ = b;
  update();
}

void TFrameDrawBase::SetDesigning(bool d) {
  designing_ = d;
  update();
}

// The parent is set first because the geometry is relative to it, and show is needed because
// setParent hides the widget. Null ends the layout link but leaves the former child inside the
// frame at its last size.
void TFrameDrawBase::AlignClient(QWidget* child) {
  client_ = child;
  if (child) {
    child->setParent(this);
    LayoutClient();
    child->show();
  }
}

void TFrameDrawBase::LayoutClient() {
  if (client_)
    client_->setGeometry(borderWidth_, borderWidth_, std::max(0, width() - 2 * borderWidth_),
                         std::max(0, height() - 2 * borderWidth_));
}

// At 75 by 75 with border 5, a is 5 and the top grip spans x 35 to 40; with FullBorder a is 10 and
// it spans 32 to 42.
void TFrameDrawBase::updateRects() {
  const int W = width(), H = height(), BW = borderWidth_;
  const int a = fullBorder_ ? 2 * BW : BW;
  const int cx = W / 2 - a / 2;
  const int cy = H / 2 - a / 2;
  gripRects_[gTopLeft] = Edges(0, 0, a, a);
  gripRects_[gTop] = Edges(cx, 0, cx + a, a);
  gripRects_[gTopRight] = Edges(W - a, 0, W, a);
  gripRects_[gRight] = Edges(W - a, cy, W, cy + a);
  gripRects_[gBottomRight] = Edges(W - a, H - a, W, H);
  gripRects_[gBottom] = Edges(cx, H - a, cx + a, H);
  gripRects_[gBottomLeft] = Edges(0, H - a, a, H);
  gripRects_[gLeft] = Edges(0, cy, a, cy + a);
  // With FullBorder this is the area inside the band, not the caption itself, so resolveHitTest
  // negates its test there.
  captionRect_ = fullBorder_ ? Edges(BW, BW, W - BW, H - BW) : Edges(0, 0, W, BW);
}

bool TFrameDrawBase::PointInRect(QPoint p, QRect r) {
  return r.left() <= p.x() && p.x() <= r.right() && r.top() <= p.y() && p.y() <= r.bottom();
}

int TFrameDrawBase::resolveHitTest(int x, int y) const {
  const QPoint p = mapFromGlobal(QPoint(x, y));
  // Corners come first, so they win where a small frame makes corner and side grips overlap.
  if (PointInRect(p, gripRects_[gTopLeft])) return HTTOPLEFT;
  if (PointInRect(p, gripRects_[gTopRight])) return HTTOPRIGHT;
  if (PointInRect(p, gripRects_[gBottomRight])) return HTBOTTOMRIGHT;
  if (PointInRect(p, gripRects_[gBottomLeft])) return HTBOTTOMLEFT;
  if (fullBorder_) {
    // A point outside the widget is also outside captionRect_, and without this check it would
    // count as caption.
    if (!rect().contains(p)) return HTCLIENT;
    if (!PointInRect(p, captionRect_)) return HTCAPTION;
    return HTCLIENT;
  }
  // Side grips go before the caption strip because the top one lies within it. At 75 by 75 with
  // border 5, (37, 3) is HTTOP and (20, 3) is HTCAPTION.
  if (PointInRect(p, gripRects_[gTop])) return HTTOP;
  if (PointInRect(p, gripRects_[gRight])) return HTRIGHT;
  if (PointInRect(p, gripRects_[gBottom])) return HTBOTTOM;
  if (PointInRect(p, gripRects_[gLeft])) return HTLEFT;
  if (PointInRect(p, captionRect_)) return HTCAPTION;
  return HTCLIENT;
}

int TFrameDrawBase::NcHitTest(QPoint global) const {
  if (designing_ || !(active_ || showGrips_)) return HTCLIENT;
  return resolveHitTest(global.x(), global.y());
}

void TFrameDrawBase::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), parentColor_ && parentWidget() ? parentWidget()->palette().color(parentWidget()->backgroundRole())
                                                    : ToQColor(color_));
  canvas_ = &p;
  if (OnPaint) OnPaint(this);
  // The painter is local to this call, so Canvas() must not outlive the callback.
  canvas_ = nullptr;
  if (!showGrips_ && !designing_) return;
  updateRects();
  const int W = width(), H = height(), BW = borderWidth_;
  // OnPaint used this same painter, so its hint and brush are reset. A transform or clip it sets
  // must be undone by the callback, or it also applies to the grips.
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setBrush(Qt::NoBrush);
  const QColor caption = ToQColor(captionColor_);
  if (fullBorder_) {
    for (const QRect& band : {Edges(0, 0, BW, H), Edges(0, 0, W, BW), Edges(W - BW, 0, W, H), Edges(0, H - BW, W, H)})
      p.fillRect(FillArea(band), caption);
  } else {
    // Qt outlines one pixel beyond a rectangle's right and bottom, hence the - 1 below: with W 75
    // and BW 5 the vertical lines are at x 2 and 73.
    p.setPen(QPen(ToQColor(frameColor_), 1));
    // A one-pixel frame around (BW div 2, BW div 2, W - BW div 2, H - BW div 2).
    p.drawRect(QRect(QPoint(BW / 2, BW / 2), QPoint(W - BW / 2 - 1, H - BW / 2 - 1)));
    p.fillRect(FillArea(captionRect_), caption);
  }
  const QColor grip = ToQColor(gripColor_);
  for (int g = 0; g < 8; ++g) {
    const bool corner = g == gTopLeft || g == gTopRight || g == gBottomRight || g == gBottomLeft;
    // With FullBorder the side grips are left out, matching resolveHitTest, which then offers
    // corners alone for sizing.
    if (corner || !fullBorder_) p.fillRect(FillArea(gripRects_[static_cast<std::size_t>(g)]), grip);
  }
}

void TFrameDrawBase::moveEvent(QMoveEvent* e) {
  QWidget::moveEvent(e);
  if (OnMove) OnMove(this);
}

void TFrameDrawBase::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // The client is resized before OnResize, so the handler finds it at its new size.
  LayoutClient();
  if (OnResize) OnResize(this);
}

void TFrameDrawBase::mousePressEvent(QMouseEvent* e) {
  const QPoint global = e->globalPosition().toPoint();
  if (e->button() == Qt::LeftButton) {
    const int code = NcHitTest(global);
    if (code != HTCLIENT) {
      BeginDrag(code, global);
      return;
    }
    pressAt_ = global;
  }
  if (OnMouseDown)
    OnMouseDown(this, e->button(), ShiftOf(e->buttons(), e->modifiers()), e->position().toPoint().x(),
                e->position().toPoint().y());
}

void TFrameDrawBase::mouseMoveEvent(QMouseEvent* e) {
  const QPoint global = e->globalPosition().toPoint();
  if (dragCode_) {
    DragTo(global);
    return;
  }
  // A FullCaption drag starts on the first move, so a press without movement stays a click.
  // OnMouseDown has already run by then, but the release ends the drag without calling OnMouseUp.
  if (showGrips_ && fullCaption_ && !designing_ && (e->buttons() & Qt::LeftButton)) {
    // Dragging inside moves the frame from where the button went down.
    BeginDrag(HTCAPTION, pressAt_);
    DragTo(global);
  } else if (!(e->buttons() & Qt::LeftButton))
    setCursor(CursorOf(NcHitTest(global)));
  if (OnMouseMove)
    OnMouseMove(this, ShiftOf(e->buttons(), e->modifiers()), e->position().toPoint().x(), e->position().toPoint().y());
}

void TFrameDrawBase::mouseReleaseEvent(QMouseEvent* e) {
  if (dragCode_ && e->button() == Qt::LeftButton) {
    DragTo(e->globalPosition().toPoint());
    EndDrag();
    return;
  }
  if (OnMouseUp)
    OnMouseUp(this, e->button(), ShiftOf(e->buttons(), e->modifiers()), e->position().toPoint().x(),
              e->position().toPoint().y());
}

void TFrameDrawBase::enterEvent(QEnterEvent* e) {
  QWidget::enterEvent(e);
  if (active_ && !designing_) {
    showGrips_ = true;
    update();
  }
}

void TFrameDrawBase::leaveEvent(QEvent* e) {
  QWidget::leaveEvent(e);
  // The mouse can leave the frame during a drag; the grips then stay until EndDrag hides them.
  if (active_ && !designing_ && !dragCode_) {
    showGrips_ = false;
    update();
  }
}

void TFrameDrawBase::contextMenuEvent(QContextMenuEvent* e) {
  if (popup_)
    popup_->popup(e->globalPos());
  else
    QWidget::contextMenuEvent(e);
}

// Screen coordinates are used because the frame itself moves under the mouse. DragTo works from
// this start geometry, not the last step, so clamped steps do not add up.
void TFrameDrawBase::BeginDrag(int code, QPoint global) {
  dragCode_ = code;
  dragAnchor_ = global;
  dragStart_ = geometry();
}

void TFrameDrawBase::DragTo(QPoint global) {
  const QPoint d = global - dragAnchor_;
  if (dragCode_ == HTCAPTION) {
    move(dragStart_.topLeft() + d);
    return;
  }
  // Sizing: the dragged edges follow the mouse, the opposite ones stay put,
  // and the size keeps within the frame's minimum and maximum.
  int l = dragStart_.left(), t = dragStart_.top();
  int r = l + dragStart_.width(), b = t + dragStart_.height();
  const bool left = dragCode_ == HTLEFT || dragCode_ == HTTOPLEFT || dragCode_ == HTBOTTOMLEFT;
  const bool right = dragCode_ == HTRIGHT || dragCode_ == HTTOPRIGHT || dragCode_ == HTBOTTOMRIGHT;
  const bool top = dragCode_ == HTTOP || dragCode_ == HTTOPLEFT || dragCode_ == HTTOPRIGHT;
  const bool bottom = dragCode_ == HTBOTTOM || dragCode_ == HTBOTTOMLEFT || dragCode_ == HTBOTTOMRIGHT;
  // std::clamp needs its lower limit not above the upper one, so a maximum below the minimum is
  // raised to it.
  auto clampW = [&](int w) { return std::clamp(w, minimumWidth(), std::max(minimumWidth(), maximumWidth())); };
  auto clampH = [&](int h) { return std::clamp(h, minimumHeight(), std::max(minimumHeight(), maximumHeight())); };
  // For a frame at x 100, 75 wide with minimum 40, dragging the left edge by 60 asks for width 15,
  // gets 40, and puts l at 135 while r stays 175.
  if (left) l = r - clampW(r - (l + d.x()));
  if (right) r = l + clampW(r + d.x() - l);
  if (top) t = b - clampH(b - (t + d.y()));
  if (bottom) b = t + clampH(b + d.y() - t);
  setGeometry(l, t, r - l, b - t);
}

// The code is cleared first, so Dragging() is already false in OnExitSizeMove. That callback also
// runs after a grip press without movement; comparing with DragStartGeometry() tells whether
// anything changed.
void TFrameDrawBase::EndDrag() {
  dragCode_ = 0;
  if (active_ && !designing_ && !underMouse()) {
    showGrips_ = false;
    update();
  }
  if (OnExitSizeMove) OnExitSizeMove(this);
}

// Both derived frame classes inherit this one table, built on the first call.
const TPropTable<TFrameDrawBase>& TFrameDrawBase::Properties() {
  using C = TFrameDrawBase;
  static const TPropTable<C> table = {
      ColorProp<C>("CaptionColor", clBackground, std::nullopt, &C::CaptionColor, &C::SetCaptionColor),
      ColorProp<C>("GripColor", clWhite, std::nullopt, &C::GripColor, &C::setGripColor),
      ColorProp<C>("FrameColor", clWhite, std::nullopt, &C::FrameColor, &C::SetFrameColor),
      BoolProp<C>("FullCaption", false, std::nullopt, &C::FullCaption, &C::SetFullCaption),
      BoolProp<C>("FullBorder", false, std::nullopt, &C::FullBorder, &C::SetFullBorder),
      BoolProp<C>("ShowGrips", false, std::nullopt, &C::ShowGrips, &C::SetShowGrips),
      BoolProp<C>("Active", false, std::nullopt, &C::Active, &C::SetActive),
      BoolProp<C>("Transparent", false, std::nullopt, &C::Transparent, &C::SetTransparent),
      IntProp<C>("BorderWidth", 5, 0, &C::BorderWidth, &C::SetBorderWidth),
      BoolProp<C>("ParentColor", true, true, &C::ParentColor, &C::SetParentColor),
  };
  return table;
}

}  // namespace talmik7
