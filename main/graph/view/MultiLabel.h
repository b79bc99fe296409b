// A small floating box of text rows that the graph places over its plot. The
// graph keeps eight of them, lets the operator drag each one and remembers
// where each sits as percentages of the plot area of its stacked graph.
//
// Each row has an optional icon (the run's colour swatch), a name label and a
// value label. The box lays the rows out in a column with 2 pixels above each
// row and at the left, and is just wide enough for its widest row.
#pragma once

#include <QImage>
#include <QRect>
#include <vector>

#include "graph/view/PanelButton.h"

class QLabel;
class QPainter;

namespace talmik7 {

class TMultiLabel : public TPanelButton {
  Q_OBJECT

 public:
  struct TLabelRow {
    QLabel* Name = nullptr;
    QLabel* Value = nullptr;
  };

  explicit TMultiLabel(QWidget* owner = nullptr);
  ~TMultiLabel() override;

  // Number of rows; a negative count means none. Shrinking frees the surplus
  // rows and their icons; growing adds rows with empty labels.
  void SetNumLabels(int n);
  // Lays the rows out and sizes the box.
  void CheckLabels();
  // The area the percentages refer to (window-system edges: right and bottom
  // one past the last pixel); moves the box there when its place changed.
  void SetRect(int left, int top, int right, int bottom);
  void SetRect(const QRect& r) { SetRect(r.left(), r.top(), r.right() + 1, r.bottom() + 1); }
  // A copy of the image becomes the row's icon; null removes it.
  void SetIconImage(const QImage* image, int index);
  // The row's icon, or null.
  const QImage* GetIconImage(int index) const;
  QLabel* NameLabel(int i) const;
  QLabel* ValueLabel(int i) const;
  // Sizes a row label to its text in its font (width 0 for an empty text).
  static void FitLabel(QLabel* label);
  // Takes the percentages from where a drag left the box.
  void AfterDrag();
  // Draws the box, its rows and icons onto another surface at (x, y).
  void PaintTo(QPainter& p, int x, int y);

  int FCount = 0;
  QRect FArea{0, 0, 5, 5};
  int FGraphIndex = 0;         // stacked graph 0..2
  float FXPercent = 5.0f;      // left edge, percent of FArea's width
  float FYPercent = 5.0f;      // top edge, percent of FArea's height
  std::vector<QImage> FIcons;  // a null image: no icon
  std::vector<TLabelRow> FRows;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
};

}  // namespace talmik7
