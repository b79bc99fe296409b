// Where the labels of the graph cursor's crossings go: each beside its
// crossing, alternating sides where there is room, then pushed apart until no
// two on the same side overlap. Pure geometry, so it is tested on its own.
#pragma once

#include <QRect>
#include <vector>

namespace talmik7 {

struct TCursorHit {
  double x = 0, y = 0;  // the crossing on the screen
  int width = 0;        // width of its label text
};

struct TCursorLabel {
  int anchorX = 0;  // where the leader line ends and the dot sits
  int textX = 0;
  int labelY = 0;  // the dot's height
  int textY = 0;
  bool left = true;
};

// The side a label at x takes: `left` unless the graphs' left edge leaves no
// room there; left again when the right edge leaves no room either.
bool CursorLabelSide(bool left, double x, int width, int h, int graphLeft, int graphRight);
// The label of a text of `width` placed on its side of x at height y.
TCursorLabel PlaceCursorLabel(bool left, double x, double y, int width, int h);

// Lays out the labels of the hits in order; `side` is the side of the first
// (true: left) and comes back as the side of the label after the last.
// `h` is the text height.
std::vector<TCursorLabel> LayoutCursorLabels(const std::vector<TCursorHit>& hits, int h, int graphLeft, int graphRight,
                                             bool& side);

// Moves each label whose text (its hit's width, `h` high) would lie on one of
// `boxes` (the graph's label boxes) to just below that box, so the cursor's
// values never print over the boxes' texts.
void KeepCursorLabelsClear(std::vector<TCursorLabel>& labels, const std::vector<TCursorHit>& hits, int h,
                           const std::vector<QRect>& boxes);

}  // namespace talmik7
