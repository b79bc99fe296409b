#include "graph/drawing/CursorLabels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "vcl/Numbers.h"

namespace talmik7 {

namespace {

// A label's dot sits this far beside its crossing; its text one pixel further
// and a third of a text height clear of the dot.
constexpr double kAnchorGap = 20;
constexpr double kTextGap = 21;
constexpr double kDotShare = 0.33;

}  // namespace

bool CursorLabelSide(bool left, double x, int width, int h, int graphLeft, int graphRight) {
  const double need = kTextGap + width + kDotShare * h;
  if (graphLeft >= x - need) left = false;
  if (!(graphRight > x + need)) left = true;
  return left;
}

TCursorLabel PlaceCursorLabel(bool left, double x, double y, int width, int h) {
  TCursorLabel l;
  l.left = left;
  l.anchorX = Trunc(left ? x - kAnchorGap : x + kAnchorGap);
  l.textX = Trunc(left ? x - kTextGap - width - kDotShare * h : x + kTextGap + kDotShare * h);
  l.labelY = Trunc(y);
  l.textY = Trunc(y - h / 2);
  return l;
}

std::vector<TCursorLabel> LayoutCursorLabels(const std::vector<TCursorHit>& hits, int h, int graphLeft, int graphRight,
                                             bool& side) {
  std::vector<TCursorLabel> labels;
  labels.reserve(hits.size());
  for (const TCursorHit& hit : hits) {
    side = CursorLabelSide(side, hit.x, hit.width, h, graphLeft, graphRight);
    labels.push_back(PlaceCursorLabel(side, hit.x, hit.y, hit.width, h));
    side = !side;
  }
  // Labels beside one another on the same side are pushed apart, the one of
  // the higher crossing upwards, until a sweep moves none. Each move widens
  // a pair's distance, and a bound on the sweeps keeps a pathological set
  // from running on.
  const std::size_t n = labels.size();
  for (std::size_t sweep = 0; sweep < 4 * n + 4; ++sweep) {
    bool moved = false;
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = i + 1; j < n; ++j) {
        TCursorLabel& a = labels[i];
        TCursorLabel& b = labels[j];
        const int d = a.labelY - b.labelY;
        if (a.anchorX != b.anchorX || std::abs(d) > h) continue;
        const int s = (h - std::abs(d)) / 2 + 1;
        const bool aHigher = hits[i].y < hits[j].y;
        TCursorLabel& up = aHigher ? a : b;
        TCursorLabel& down = aHigher ? b : a;
        up.labelY -= s;
        up.textY -= s;
        down.labelY += s;
        down.textY += s;
        moved = true;
      }
    if (!moved) break;
  }
  return labels;
}

void KeepCursorLabelsClear(std::vector<TCursorLabel>& labels, const std::vector<TCursorHit>& hits, int h,
                           const std::vector<QRect>& boxes) {
  for (std::size_t i = 0; i < labels.size() && i < hits.size(); ++i) {
    TCursorLabel& l = labels[i];
    // Each move goes below a box, so a label passes each box at most once.
    for (std::size_t moves = 0; moves <= boxes.size(); ++moves) {
      const QRect text(l.textX, l.textY, std::max(1, hits[i].width), std::max(1, h));
      const QRect* on = nullptr;
      for (const QRect& box : boxes)
        if (box.intersects(text)) on = &box;
      if (on == nullptr) break;
      const int down = on->bottom() + 1 - l.textY;
      l.textY += down;
      l.labelY += down;
    }
  }
}

}  // namespace talmik7
