// TQKStatusBar: a status bar of panels side by side, one of which can be
// told to take all the width the others leave (RightAlignIndex), with a hint
// event that lets the owner rewrite a hint before it shows, panels that the
// owner draws, and room for child controls (LEDs sit on one of the bars).
#pragma once

#include <QColor>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class QPainter;
class QSizeGrip;

namespace talmik7::shell {

struct TStatusPanel {
  int Width = 50;
  QString Text;
  Qt::Alignment Alignment = Qt::AlignLeft;
  bool OwnerDraw = false;  // drawn by OnDrawPanel instead of the bar
  // The width the panel was given: a panel the bar draws grows past it to
  // show its whole text in the bar's font, and shrinks back to it.
  int MinWidth = 50;
};

class TQKStatusBar : public QWidget {
  Q_OBJECT

 public:
  explicit TQKStatusBar(QWidget* owner = nullptr);

  std::vector<TStatusPanel>& Panels() { return panels_; }
  const std::vector<TStatusPanel>& Panels() const { return panels_; }
  TStatusPanel& AddPanel(int width, bool ownerDraw = false);
  // A panel the bar draws (not the stretched one) takes the width its text needs.
  void SetPanelText(int index, const QString& text);

  int RightAlignIndex() const { return rightAlignIndex_; }
  // Stores a new index, realigns with the bar's width and repaints.
  void SetRightAlignIndex(int index);
  // The stretched panel gets `width` minus the widths of all other panels;
  // nothing changes when RightAlignIndex lies beyond the last panel.
  void SetPanelAlignment(int width);
  // A panel's rectangle in the bar; empty before the bar has a window or
  // for an index that names no panel.
  QRect GetPanelRect(int index) const;

  bool SizeGrip() const { return sizeGrip_; }
  void SetSizeGrip(bool on);
  // Width that a size grip takes from the last panel's text.
  static constexpr int kSizeGripWidth = 20;

  // Colour of the panel texts.
  QColor FontColor;
  bool ShowHint = true;

  // Draws an owner-drawn panel: bar, panel index, rectangle, painter.
  std::function<void(TQKStatusBar&, int, const QRect&, QPainter&)> OnDrawPanel;
  // Called before a hint shows: the hint text (may be changed) and CanShow.
  std::function<void(QString& hintStr, bool& canShow)> OnPanelHint;

  QSize sizeHint() const override;

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;

  void CMHintShow(QEvent* e);
  void WMPaint(QPainter& painter);

 private:
  QRect PanelRect(int index) const;
  void FitPanel(int index);
  void PlaceGrip();

  std::vector<TStatusPanel> panels_;
  int rightAlignIndex_ = -1;
  bool sizeGrip_ = true;
  QSizeGrip* grip_ = nullptr;
};

}  // namespace talmik7::shell
