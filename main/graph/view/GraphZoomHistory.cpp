/*
 * Keeps up to five zoom views as a list with a current position: Update adds the scale's present
 * ranges after it and drops the newer ones, while Unzoom and Rezoom only move the position and
 * have the host show that level.
 */
#include "graph/view/GraphZoomHistory.h"

#include <algorithm>

namespace talmik7 {

// The clamp lets level -1 read the first level, whose ranges are all zero until a view is
// recorded.
std::size_t TGraphZoomHistory::Index(int level) { return static_cast<std::size_t>(std::clamp(level, 0, kLevels - 1)); }

void TGraphZoomHistory::Update() {
  if (level_ > 0) {
    bool same = true;
    for (int a = 0; a <= 2 * scale_.NumGraphs && a < TGraphScale::kScaleAxes; ++a) {
      const auto i = static_cast<std::size_t>(a);
      same = same && scale_.PlotMin[i] == min_[Index(level_)][i] && scale_.PlotMax[i] == max_[Index(level_)][i];
    }
    if (same) return;
  }
  ++level_;
  if (level_ >= kLevels) {
    // The oldest view goes; the others move down one level.
    std::move(max_.begin() + 1, max_.end(), max_.begin());
    std::move(min_.begin() + 1, min_.end(), min_.begin());
    level_ = kLevels - 1;
  }
  top_ = level_;
  max_[Index(level_)] = scale_.PlotMax;
  min_[Index(level_)] = scale_.PlotMin;
}

void TGraphZoomHistory::Show() { host_.ShowZoomView(CurrentMax(), CurrentMin()); }

void TGraphZoomHistory::Unzoom() {
  if (level_ <= 0) return;
  --level_;
  Show();
}

void TGraphZoomHistory::Rezoom() {
  if (level_ >= top_) return;
  ++level_;
  Show();
}

}  // namespace talmik7
