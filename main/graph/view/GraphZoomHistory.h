// The graph's zoom history: the last five views the operator zoomed or
// panned to, each as the shown range of every axis, with the one shown now
// and the newest one that zooming forward again reaches.
#pragma once

#include <array>

#include "graph/drawing/GraphScale.h"

namespace talmik7 {

// Where a view of the history is shown.
class TZoomViewHost {
 public:
  using TRanges = std::array<float, TGraphScale::kScaleAxes>;
  virtual ~TZoomViewHost() = default;
  // Shows these ranges (axis 0 X, 1..6 Y) with manual scaling.
  virtual void ShowZoomView(const TRanges& max, const TRanges& min) = 0;
};

class TGraphZoomHistory {
 public:
  static constexpr int kLevels = 5;
  using TRanges = TZoomViewHost::TRanges;

  // The history of the views of `scale`, shown through `host`; both outlive it.
  TGraphZoomHistory(const TGraphScale& scale, TZoomViewHost& host) : scale_(scale), host_(host) {}

  // Records the view the scale shows now as the newest level, unless the
  // current level holds it already (the X axis and the shown graphs' axes
  // compared). Views zoomed back from are forgotten; with five levels held
  // the oldest goes.
  void Update();
  // One view back or forward (scaling turns manual); nothing at either end.
  void Unzoom();
  void Rezoom();

  // The level shown (-1 before the first view) and the newest one.
  int Level() const { return level_; }
  int Top() const { return top_; }
  // The ranges of a level (0..kLevels - 1).
  const TRanges& Max(int level) const { return max_[Index(level)]; }
  const TRanges& Min(int level) const { return min_[Index(level)]; }
  // The shown level's ranges; the first level's before any was recorded.
  const TRanges& CurrentMax() const { return Max(level_); }
  const TRanges& CurrentMin() const { return Min(level_); }

 private:
  static std::size_t Index(int level);
  void Show();

  const TGraphScale& scale_;
  TZoomViewHost& host_;
  int level_ = -1, top_ = -1;
  std::array<TRanges, kLevels> max_{}, min_{};
};

}  // namespace talmik7
