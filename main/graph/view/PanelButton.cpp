#include "graph/view/PanelButton.h"

#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "vcl/Fonts.h"

namespace talmik7 {

namespace {

// Measuring and centring use whole degrees and this factor for the radian.
constexpr double kDegToRad = 0.01745;

TColor BevelTop(TBevelCut kind) { return kind == bvLowered ? clBtnShadow : static_cast<TColor>(0xF0F0F0); }
TColor BevelBottom(TBevelCut kind) { return kind == bvLowered ? clBtnHighlight : clBtnShadow; }

int KeyFlags(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons) {
  int k = 0;
  if (mods & Qt::ShiftModifier) k |= TPanelButton::MK_SHIFT;
  if (mods & Qt::ControlModifier) k |= TPanelButton::MK_CONTROL;
  // Ctrl must be the only key: Alt or the Windows key held as well make the
  // release a plain click.
  if (mods & (Qt::AltModifier | Qt::MetaModifier)) k |= 0x10000;
  if (buttons & Qt::RightButton) k |= TPanelButton::MK_RBUTTON;
  if (buttons & Qt::MiddleButton) k |= TPanelButton::MK_MBUTTON;
  return k;
}

}  // namespace

TPanelButton::TPanelButton(QWidget* owner) : QWidget(owner) {
  setMouseTracking(true);
  canvasFont_ = MakeFontPt("MS Sans Serif", 8);
  SetDown(false);
  mouseInside_ = false;
  pressed_ = false;
  SetOrientation(0);
  transparent_ = true;  // so that the call below takes effect
  SetTransparent(false);
}

TPanelButton::~TPanelButton() = default;

void TPanelButton::Loaded() { SetBevelOuter(down_ ? bvLowered : bvNone); }

void TPanelButton::SetBevelOuter(TBevelCut b) {
  if (b == bevelOuter_) return;
  bevelOuter_ = b;
  update();
}
void TPanelButton::SetBevelInner(TBevelCut b) {
  if (b == bevelInner_) return;
  bevelInner_ = b;
  update();
}
void TPanelButton::SetBevelWidth(int w) {
  if (w == bevelWidth_ || w < 1) return;
  bevelWidth_ = w;
  update();
}
void TPanelButton::SetBorderWidth(int w) {
  if (w == borderWidth_ || w < 0) return;
  borderWidth_ = w;
  update();
}
void TPanelButton::SetColor(TColor c) {
  if (c == color_) return;
  color_ = c;
  update();
}
void TPanelButton::SetCaption(const QString& c) {
  if (c == caption_) return;
  caption_ = c;
  update();
}

void TPanelButton::SetDown(bool value) {
  down_ = value;
  if (down_)
    SetBevelOuter(bvLowered);
  else if (mouseInside_ || pressed_)
    SetBevelOuter(bvRaised);
  else
    SetBevelOuter(bvNone);
}

void TPanelButton::SetOrientation(int value) {
  orientation_ = value;
  update();
}

void TPanelButton::SetTransparent(bool value) {
  if (value == transparent_) return;
  transparent_ = value;
  // An opaque button covers its whole area; a transparent one paints only its
  // frames and caption over what lies under it.
  setAttribute(Qt::WA_OpaquePaintEvent, !value);
  setAttribute(Qt::WA_NoSystemBackground, value);
  update();
}

void TPanelButton::SetFont(const QFont& font) {
  // The rotation lives in the painting, so the new font is drawn turned by
  // the current Orientation when that is positive, and upright otherwise.
  canvasFont_ = font;
  if (orientation_ > 0) SetOrientation(orientation_);
  update();
}

void TPanelButton::SetFontColor(TColor c) {
  if (c == fontColor_) return;
  fontColor_ = c;
  update();
}

void TPanelButton::ReDisplay() {
  if (QWidget* p = parentWidget()) p->update(geometry());
  update();
}

int TPanelButton::GrayScale(TColor color) {
  const auto v = static_cast<std::uint32_t>(color);
  return static_cast<int>(((v & 0xFF) + ((v >> 8) & 0xFF) + ((v >> 16) & 0xFF)) / 3);
}

int TPanelButton::CaptionWidth() const {
  const QFontMetrics fm(canvasFont_);
  const double w = fm.horizontalAdvance(caption_);
  const double h = fm.height();
  const double a = (orientation_ / 10) * kDegToRad;
  return std::abs(static_cast<int>(std::trunc(w * std::cos(a) + h * std::sin(a))));
}

int TPanelButton::CaptionHeight() const {
  const QFontMetrics fm(canvasFont_);
  const double w = fm.horizontalAdvance(caption_);
  const double h = fm.height();
  const double a = (orientation_ / 10) * kDegToRad;
  return std::abs(static_cast<int>(std::trunc(w * std::sin(a) + h * std::cos(a))));
}

// A three-dimensional frame `width` pixels wide just inside r, which shrinks
// by the frame.
void TPanelButton::Frame3D(QPainter& p, QRect& r, TBevelCut kind, int width) const {
  const QColor top = ToQColor(BevelTop(kind));
  const QColor bottom = ToQColor(BevelBottom(kind));
  for (int i = 0; i < width && r.width() > 0 && r.height() > 0; ++i) {
    const int l = r.left(), t = r.top(), rr = r.right(), b = r.bottom();
    p.fillRect(QRect(l, t, rr - l, 1), top);         // top row
    p.fillRect(QRect(l, t, 1, b - t + 1), top);      // left column
    p.fillRect(QRect(rr, t, 1, b - t + 1), bottom);  // right column
    p.fillRect(QRect(l, b, rr - l + 1, 1), bottom);  // bottom row
    r.adjust(1, 1, -1, -1);
  }
}

void TPanelButton::PaintSteps(QPainter& p, QRect r, QPoint origin, bool clipBeforeBackground) {
  if (bevelOuter_ != bvNone) Frame3D(p, r, bevelOuter_, bevelWidth_);
  if (borderWidth_ > 0) {
    const QColor c = ToQColor(color_);
    for (int i = 0; i < borderWidth_ && r.width() > 0 && r.height() > 0; ++i) {
      p.fillRect(QRect(r.left(), r.top(), r.width(), 1), c);
      p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), c);
      p.fillRect(QRect(r.left(), r.top(), 1, r.height()), c);
      p.fillRect(QRect(r.right(), r.top(), 1, r.height()), c);
      r.adjust(1, 1, -1, -1);
    }
  }
  if (bevelInner_ != bvNone) Frame3D(p, r, bevelInner_, bevelWidth_);
  if (clipBeforeBackground) p.setClipRect(r);

  if (!transparent_) {
    p.fillRect(r, ToQColor(color_));
    if (!isEnabled() && r.width() > 0 && r.height() > 0) {
      // Only the hatch lines show: a dark hatch on light buttons.
      const QColor hatch = GrayScale(color_) > 127 ? QColor(10, 10, 10) : QColor(255, 255, 255);
      p.save();
      p.setBrushOrigin(r.topLeft());
      p.setBackgroundMode(Qt::TransparentMode);
      p.fillRect(r, QBrush(hatch, Qt::DiagCrossPattern));
      p.restore();
    }
  }

  if (caption_.isEmpty()) return;
  p.setClipRect(r);
  p.setFont(canvasFont_);
  const QFontMetrics fm(canvasFont_);
  const double w = fm.horizontalAdvance(caption_);
  const double h = fm.height();
  const double a = (orientation_ / 10) * kDegToRad;
  const int x = static_cast<int>(std::trunc((width() - (w * std::cos(a) + h * std::sin(a))) * 0.5));
  const int y = static_cast<int>(std::trunc((w * std::sin(a) - h * std::cos(a) + height()) * 0.5));
  p.save();
  p.translate(origin.x() + x, origin.y() + y);
  // The font turns by the exact angle, tenths of a degree included.
  p.rotate(-orientation_ / 10.0);
  p.setPen(ToQColor(fontColor_));
  p.drawText(0, fm.ascent(), caption_);
  p.restore();
}

void TPanelButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  PaintSteps(p, rect(), QPoint(0, 0), false);
}

void TPanelButton::PaintToCanvas(QPainter* canvas) {
  if (!canvas) return;
  // The clip stays on the target: the graph draws its buttons last.
  PaintSteps(*canvas, geometry(), pos(), true);
}

void TPanelButton::WMMouseMove(int x, int y) {
  if (!isEnabled()) return;
  raise();
  if (!mouseInside_) {
    mouseInside_ = true;
    if (!down_) SetBevelOuter(bvRaised);
    if (OnMouseEnter) OnMouseEnter(this);
  }
  // The right and bottom edge lines still count as inside here.
  const bool outside = x < 0 || y < 0 || x > width() || y > height();
  if (outside && !pressed_) {
    mouseInside_ = false;
    if (!down_) SetBevelOuter(bvNone);
    if (transparent_) ReDisplay();
    if (OnMouseExit) OnMouseExit(this);
  } else if (outside) {
    if (!down_) SetBevelOuter(bvRaised);
  } else if (pressed_ && !down_) {
    SetBevelOuter(bvLowered);
  }
}

void TPanelButton::WMLButtonDown(int, int) {
  if (!isEnabled()) return;
  if (Style == pbsDrag) {
    QObject* dragObject = nullptr;
    if (OnStartDrag) OnStartDrag(this, &dragObject);
    mouseInside_ = false;
    dragging_ = true;
    dragStartGlobal_ = QCursor::pos();
    dragStartPos_ = pos();
    return;
  }
  pressed_ = true;
  SetBevelOuter(bvLowered);
}

void TPanelButton::WMLButtonUp(int x, int y, int keys) {
  if (!isEnabled()) return;
  mouseInside_ = false;
  const bool inside = x > 0 && x < width() && y > 0 && y < height();
  auto click = [&] {
    if (keys == MK_CONTROL && OnCtrlClick)
      OnCtrlClick(this);
    else if (OnClick)
      OnClick(this);
  };
  if (inside) {
    click();
    if (Style == pbsCheck) SetDown(!down_);
    if (Style != pbsCheck && Style != pbsCodeControl) SetBevelOuter(bvNone);
    if (Style == pbsDropDown && DropdownMenu) Popup(DropdownMenu);
  } else if (!down_) {
    // A press dragged off the button and released there is no click.
    SetBevelOuter(bvNone);
  }
  if (transparent_) ReDisplay();
  pressed_ = false;
}

void TPanelButton::WMRButtonUp(int, int) {
  if (!isEnabled()) return;
  if (OnRightClick) OnRightClick(this);
  if (!popupMenu_) return;
  mouseInside_ = false;
  if (!down_) SetBevelOuter(bvNone);
  Popup(popupMenu_);
}

void TPanelButton::WMMove() {
  if (!transparent_ || Style != pbsDrag) return;
  ReDisplay();
  if (OnMove) OnMove(this);
}

void TPanelButton::Popup(QMenu* menu) { menu->popup(QCursor::pos()); }

void TPanelButton::mouseMoveEvent(QMouseEvent* e) {
  if (dragging_) {
    const QPoint delta = e->globalPosition().toPoint() - dragStartGlobal_;
    move(dragStartPos_ + delta);
    return;
  }
  WMMouseMove(static_cast<qint16>(e->position().toPoint().x()), static_cast<qint16>(e->position().toPoint().y()));
}

void TPanelButton::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  WMLButtonDown(e->position().toPoint().x(), e->position().toPoint().y());
  if (dragging_) dragStartGlobal_ = e->globalPosition().toPoint();
}

void TPanelButton::mouseReleaseEvent(QMouseEvent* e) {
  const QPoint pt = e->position().toPoint();
  if (e->button() == Qt::LeftButton) {
    if (dragging_) {
      dragging_ = false;
      mouseInside_ = true;
      if (OnEndDrag) OnEndDrag(this, parent(), x(), y());
      return;
    }
    WMLButtonUp(pt.x(), pt.y(), KeyFlags(e->modifiers(), e->buttons()));
  } else if (e->button() == Qt::RightButton) {
    WMRButtonUp(pt.x(), pt.y());
  }
}

void TPanelButton::leaveEvent(QEvent*) {
  // Without a held button the window system stops sending moves once the
  // pointer is gone: take the leave as a move outside.
  if (mouseInside_ && !pressed_ && !dragging_) WMMouseMove(-1, -1);
}

void TPanelButton::moveEvent(QMoveEvent*) { WMMove(); }

void TPanelButton::changeEvent(QEvent* e) {
  if (e->type() == QEvent::EnabledChange) update();
  QWidget::changeEvent(e);
}

}  // namespace talmik7
