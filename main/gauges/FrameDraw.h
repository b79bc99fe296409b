// Frame panels: panels the operator moves and sizes with the mouse on a page
// of other controls. The content is drawn through OnPaint; while the grips
// are shown the frame draws a border band (FullBorder) or a caption strip and
// small square grips on top, and a press on the band, strip or a grip moves
// or sizes the frame until the button is released. Which part of the frame a
// point is on is answered by resolveHitTest with the window-system hit codes
// below, in a fixed order.
//
// TFrameDraw (gauge panel) and TFrameDraw2 (print preview) share this one
// implementation; each user has a class name of its own.
#pragma once

#include <QMenu>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <array>
#include <functional>

#include "vcl/Colors.h"
#include "vcl/PropertyTable.h"

class QPainter;

namespace talmik7 {

// Hit-test codes.
inline constexpr int HTCLIENT = 1;
inline constexpr int HTCAPTION = 2;
inline constexpr int HTLEFT = 10;
inline constexpr int HTRIGHT = 11;
inline constexpr int HTTOP = 12;
inline constexpr int HTTOPLEFT = 13;
inline constexpr int HTTOPRIGHT = 14;
inline constexpr int HTBOTTOM = 15;
inline constexpr int HTBOTTOMLEFT = 16;
inline constexpr int HTBOTTOMRIGHT = 17;

// Shift state of a mouse event, as bits.
using TShiftState = int;
inline constexpr TShiftState ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32;
// The shift state of the buttons and keys held.
TShiftState ShiftOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods);

class TFrameDrawBase : public QWidget {
  Q_OBJECT

 public:
  enum Grip { gTopLeft, gTop, gTopRight, gRight, gBottomRight, gBottom, gBottomLeft, gLeft };

  using TNotifyEvent = std::function<void(QObject* Sender)>;
  using TMouseEvent = std::function<void(QObject* Sender, Qt::MouseButton Button, TShiftState Shift, int X, int Y)>;
  using TMouseMoveEvent = std::function<void(QObject* Sender, TShiftState Shift, int X, int Y)>;

  explicit TFrameDrawBase(QWidget* owner = nullptr);

  // Published.
  TColor CaptionColor() const { return captionColor_; }
  void SetCaptionColor(TColor c) { captionColor_ = c; }
  TColor GripColor() const { return gripColor_; }
  void setGripColor(TColor c);
  TColor FrameColor() const { return frameColor_; }
  void SetFrameColor(TColor c) { frameColor_ = c; }
  bool FullCaption() const { return fullCaption_; }
  void SetFullCaption(bool b) { fullCaption_ = b; }
  bool FullBorder() const { return fullBorder_; }
  void SetFullBorder(bool b) { fullBorder_ = b; }
  bool ShowGrips() const { return showGrips_; }
  void SetShowGrips(bool b) { showGrips_ = b; }
  bool Active() const { return active_; }
  void SetActive(bool b) { active_ = b; }
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool b);
  int BorderWidth() const { return borderWidth_; }
  void SetBorderWidth(int bw);
  TColor Color() const { return color_; }
  void SetColor(TColor c);
  bool ParentColor() const { return parentColor_; }
  void SetParentColor(bool b);
  void SetPopupMenu(QMenu* menu) { popup_ = menu; }

  // The grip and caption rectangles for the current size.
  void updateRects();
  static bool PointInRect(QPoint p, QRect r);
  // The hit code of a point in screen coordinates, against the rectangles
  // of the last painting of the grips.
  int resolveHitTest(int x, int y) const;
  // What the frame answers for a point in screen coordinates: the hit code
  // while it is Active or shows its grips, else client area.
  int NcHitTest(QPoint global) const;

  // Makes the child fill the area inside the border band.
  void AlignClient(QWidget* child);
  // Design mode: grips always painted, no hit test answered.
  void SetDesigning(bool d);
  bool Designing() const { return designing_; }

  const std::array<QRect, 8>& GripRects() const { return gripRects_; }
  QRect CaptionRect() const { return captionRect_; }
  // The painter of the current painting, for OnPaint.
  QPainter* Canvas() const { return canvas_; }
  bool Dragging() const { return dragCode_ != 0; }
  // The frame's bounds when the running (or last) move or size began.
  QRect DragStartGeometry() const { return dragStart_; }

  TNotifyEvent OnMove, OnExitSizeMove, OnPaint, OnResize;
  TMouseEvent OnMouseDown, OnMouseUp;
  TMouseMoveEvent OnMouseMove;

  static const TPropTable<TFrameDrawBase>& Properties();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;

 private:
  void BeginDrag(int code, QPoint global);
  void DragTo(QPoint global);
  void EndDrag();
  void LayoutClient();

  TColor captionColor_ = clBackground;
  TColor gripColor_ = clWhite;
  TColor frameColor_ = clWhite;
  std::array<QRect, 8> gripRects_{};
  QRect captionRect_{};
  bool showGrips_ = false;
  bool active_ = false;
  bool transparent_ = false;
  bool fullBorder_ = false;
  bool fullCaption_ = false;
  int borderWidth_ = 5;
  TColor color_ = clSilver;
  bool parentColor_ = true;
  bool designing_ = false;
  QPointer<QWidget> client_;
  QPointer<QMenu> popup_;
  QPainter* canvas_ = nullptr;

  int dragCode_ = 0;  // hit code of the running move or resize
  QPoint pressAt_;    // where the left button went down in the client area
  QPoint dragAnchor_;
  QRect dragStart_;
};

// Frames of the gauge panel.
class TFrameDraw : public TFrameDrawBase {
  Q_OBJECT
 public:
  using TFrameDrawBase::TFrameDrawBase;
};

// Frames of the print preview.
class TFrameDraw2 : public TFrameDrawBase {
  Q_OBJECT
 public:
  using TFrameDrawBase::TFrameDrawBase;
};

}  // namespace talmik7
