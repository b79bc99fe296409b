// A small floating box of text rows that the graph places over its plot. The
// graph keeps eight of them, lets the operator drag each one and remembers
// where each sits as percentages of the plot area of its stacked graph.
//
// Only what the graph persists is here so far: the stacked graph the box
// belongs to, its position percentages and the area they refer to. Its rows
// and drawing come with the graph's labels.
#pragma once

#include <QRect>

#include "graph/PanelButton.h"

namespace talmik7 {

class TMultiLabel : public TPanelButton {
  Q_OBJECT

 public:
  explicit TMultiLabel(QWidget* owner = nullptr) : TPanelButton(owner) {}

  int FCount = 0;
  QRect FArea{0, 0, 5, 5};
  int FGraphIndex = 0;   // stacked graph 0..2
  float FXPercent = 5.0f;  // left edge, percent of FArea's width
  float FYPercent = 5.0f;  // top edge, percent of FArea's height
};

}  // namespace talmik7
