// The graph's two floating boxes: the quick-move box (a small overview of the
// whole run on which the operator moves the zoomed view) and the magnifier box
// (an enlarged view under the cursor). Both are panel buttons with a title.
// The graph creates them hidden and gives them their titles; their drawing
// comes with the magnifier and quick-move work.
#pragma once

#include <QString>

#include "graph/PanelButton.h"

namespace talmik7 {

class TGraphBox : public TPanelButton {
  Q_OBJECT

 public:
  explicit TGraphBox(QWidget* owner = nullptr) : TPanelButton(owner) {}
  QString Title() const { return title_; }
  void SetTitle(const QString& t) {
    title_ = t;
    update();
  }
  // Redraws the box's contents from the graph.
  virtual void Redraw() { update(); }

 private:
  QString title_;
};

class TQMBox : public TGraphBox {
  Q_OBJECT

 public:
  using TGraphBox::TGraphBox;
};

class TMagBox : public TGraphBox {
  Q_OBJECT

 public:
  using TGraphBox::TGraphBox;

  // What the box shows: a run, a Y axis (1..6), whether it follows the
  // data under the cursor, and its magnification.
  int CurrentRun = 0;
  int CurrentChannel = 0;
  bool FollowData = false;
  float XMag = 2.0f, YMag = 2.0f;

  // The box's popup menu items: a run item, an axis item (their data is the
  // run index or the axis) and the follow-data toggle.
  void RunChanged(int run) {
    CurrentRun = run;
    Redraw();
  }
  void ChannelChanged(int axis) {
    CurrentChannel = axis;
    Redraw();
  }
  void SetFollowData() {
    FollowData = !FollowData;
    Redraw();
  }
};

}  // namespace talmik7
