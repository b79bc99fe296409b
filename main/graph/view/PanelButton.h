// A flat button drawn as a panel. Its look follows the mouse: flat while the
// pointer is elsewhere, raised while the pointer is over it, sunk while it is
// pressed or held down. The caption can be rotated by any angle (tenths of a
// degree), the button can be transparent so that what lies under it shows
// through, and a disabled opaque button shows a diagonal hatch.
//
// Style selects the behaviour: push button, check button (each click toggles
// Down), drop-down button (a click pops DropdownMenu up), draggable box (the
// box follows the mouse until the button is released and then reports its
// parent and new position through OnEndDrag), and a button whose look after a
// click is left to its click handler.
//
// The graph's axis buttons, floating boxes and label boxes and the colour
// buttons of the dialogs are made of it.
#pragma once

#include <QFont>
#include <QPoint>
#include <QString>
#include <QWidget>
#include <functional>

#include "vcl/Colors.h"

class QMenu;
class QPainter;

namespace talmik7 {

enum TBevelCut : int { bvNone = 0, bvLowered, bvRaised, bvSpace };

enum TPanelButtonStyle : unsigned char {
  pbsButton = 0,
  pbsCheck = 1,
  pbsDropDown = 2,
  pbsDrag = 3,
  pbsCodeControl = 4
};

class TPanelButton : public QWidget {
  Q_OBJECT

 public:
  using TNotifyEvent = std::function<void(QObject* Sender)>;
  using TStartDragEvent = std::function<void(QObject* Sender, QObject** DragObject)>;
  using TEndDragEvent = std::function<void(QObject* Sender, QObject* Target, int X, int Y)>;

  // Key flags of a mouse message.
  static constexpr int MK_RBUTTON = 0x2;
  static constexpr int MK_SHIFT = 0x4;
  static constexpr int MK_CONTROL = 0x8;
  static constexpr int MK_MBUTTON = 0x10;

  explicit TPanelButton(QWidget* owner = nullptr);
  ~TPanelButton() override;

  // Completes a button whose properties were set before it was shown.
  virtual void Loaded();

  // Panel properties.
  TBevelCut BevelOuter() const { return bevelOuter_; }
  void SetBevelOuter(TBevelCut b);
  TBevelCut BevelInner() const { return bevelInner_; }
  void SetBevelInner(TBevelCut b);
  int BevelWidth() const { return bevelWidth_; }
  void SetBevelWidth(int w);
  int BorderWidth() const { return borderWidth_; }
  void SetBorderWidth(int w);
  TColor Color() const { return color_; }
  void SetColor(TColor c);
  QString Caption() const { return caption_; }
  void SetCaption(const QString& c);
  QMenu* PopupMenu() const { return popupMenu_; }
  void SetPopupMenu(QMenu* m) { popupMenu_ = m; }
  int Tag() const { return tag_; }
  void SetTag(int t) { tag_ = t; }

  // Own properties.
  bool Down() const { return down_; }
  void SetDown(bool value);
  int Orientation() const { return orientation_; }
  void SetOrientation(int value);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool value);
  TPanelButtonStyle Style = pbsButton;
  QMenu* DropdownMenu = nullptr;
  // The font the caption is drawn with; it carries the rotation.
  QFont GetFont() const { return canvasFont_; }
  void SetFont(const QFont& font);
  // The colour of that font.
  TColor FontColor() const { return fontColor_; }
  void SetFontColor(TColor c);

  TNotifyEvent OnClick;
  TNotifyEvent OnCtrlClick;
  TNotifyEvent OnRightClick;
  TNotifyEvent OnMove;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseExit;
  TStartDragEvent OnStartDrag;
  TEndDragEvent OnEndDrag;

  // Makes the parent repaint what lies under a transparent button.
  void ReDisplay();
  // (red + green + blue) / 3 of the three low bytes of a colour value; a
  // system colour is not resolved first.
  static int GrayScale(TColor color);
  // Size of the rotated caption.
  int CaptionWidth() const;
  int CaptionHeight() const;
  // Draws the button onto another surface at its bounds in its parent.
  void PaintToCanvas(QPainter* canvas);

  // Mouse handling in client coordinates; the Qt events end up here.
  void WMMouseMove(int x, int y);
  void WMLButtonDown(int x, int y);
  void WMLButtonUp(int x, int y, int keys);
  void WMRButtonUp(int x, int y);
  void WMMove();

  bool MouseInside() const { return mouseInside_; }
  bool Pressed() const { return pressed_; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void changeEvent(QEvent* e) override;

  // The steps of painting shared by the screen and other surfaces: frames,
  // background and caption inside `r` (already offset), the caption centred
  // on the whole button placed at `origin`.
  void PaintSteps(QPainter& p, QRect r, QPoint origin, bool clipBeforeBackground);

 private:
  void Frame3D(QPainter& p, QRect& r, TBevelCut kind, int width) const;
  void Popup(QMenu* menu);

  TBevelCut bevelOuter_ = bvRaised;
  TBevelCut bevelInner_ = bvNone;
  int bevelWidth_ = 1;
  int borderWidth_ = 0;
  TColor color_ = clBtnFace;
  QString caption_;
  QMenu* popupMenu_ = nullptr;
  int tag_ = 0;

  int orientation_ = 0;
  bool down_ = false;
  bool mouseInside_ = false;
  bool pressed_ = false;
  bool transparent_ = false;
  QFont canvasFont_;
  TColor fontColor_ = clWindowText;

  // Our own move loop of the draggable style: where the press was taken, in
  // the parent's coordinates, and the button's position then.
  bool dragging_ = false;
  QPoint dragStartGlobal_;
  QPoint dragStartPos_;
};

}  // namespace talmik7
