// The layout of one view of the graph: how it chooses, for each of its seven
// axes, the range it spans, the tick step, the first and last labelled tick
// and the width of the tick labels; the shares of its stacked graphs; and how
// those set the stacked graphs' rectangles. Each view (the screen's graph, the
// make-run window's, a page) keeps one of its own; the data set it reads is
// the document they share. It knows no widget: the data set, the text measure
// and the screen's dots per inch are handed in, so the scaling is tested on
// its own. Every view accepts its shares (AcceptShares) and scales its axes
// (LayOutAxes) by the same routines; the screen divides its stack with
// DivideStack, a page by the page's own measures (GraphPage.h).
//
// Axes: 0 is X, 1..6 are Y; stacked graph g has left axis 2g+1 and right axis
// 2g+2, and those two form a pair.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <array>
#include <functional>

namespace talmik7 {

class TGphData;

class TGraphScale {
 public:
  static constexpr int kScaleAxes = 7;
  static constexpr int kSteps = 26;
  // The step table: steps (single-precision values, widened), minor ticks per
  // step, tick-label formats and cursor read-out formats.
  static const std::array<double, kSteps> kStepTable;
  static const std::array<int, kSteps> kMinorTicks;
  static const std::array<const char*, kSteps> kAxisLabelFormats;
  static const std::array<const char*, kSteps> kCursorFormats;

  // Every axis at 0..100 with the step table's middle step.
  TGraphScale();
  virtual ~TGraphScale() = default;

  // ---- what the scaling reads ----
  const TGphData* ScaleSource = nullptr;
  // Width in pixels of a text in the tick-label font.
  std::function<int(const QString&)> TextWidth;
  int PixelsPerInch = 96;
  bool Designing = false;

  // ---- per-axis state ----
  std::array<float, kScaleAxes> ScaleMax{}, ScaleMin{}, PlotMax{}, PlotMin{};
  std::array<float, kScaleAxes> TickStep{}, StepCount{}, InnerTicks{}, FirstTick{}, LastTick{};
  std::array<int, kScaleAxes> ScaleIndex{};
  std::array<int, kScaleAxes> TickLabelWidth{};
  std::array<float, kScaleAxes> PixelsPerUnit{};

  // ---- settings and layout ----
  bool AutoScaling = true;
  bool SnapToScale = true;
  bool ForceScale = true;
  bool ShowNegative = true;
  int Buffer = 0;  // percent of the range added beyond both ends
  int RunsShown = 0;
  int NumGraphs = 1;
  int AxisLabelHeight = 0;
  // Rectangles are QRects: the window system's right and bottom edges (one
  // past the last pixel) are right() + 1 and bottom() + 1.
  QRect PlotArea;
  std::array<QRect, 3> GraphRects;
  bool LayoutChanged = true;
  // The shares of the stacked graphs' heights (the operator drags them):
  // 0..2 as asked, 3..5 the last ones accepted.
  std::array<float, 6> Shares{1, 1, 1, 1, 1, 1};

  // The range axis a asks for, by the automatic or manual rules.
  void SelectScale(int a, float& hi, float& lo);
  // The step of axis a and the tick counts of its ends.
  void Scale_Axis(int a, int& hiCount, int& loCount);
  // Scales every axis in play and sets the graphs' left and right edges;
  // `labelHeight` is the text height of the tick-label font.
  void ScaleAllAxes(int labelHeight);
  // Every axis back to the ranges of the channels on it.
  void ResetScaleRanges();
  int GetMin_Plt(int a) const { return static_cast<int>(PlotMin[static_cast<std::size_t>(a)]); }
  // Widens hi..lo by `percent` of its span at both ends, but never carries an
  // end across 0: an axis whose data never goes below 0 (a drum that coasted
  // down to a standstill, an engine speed, a power) still starts at 0, and
  // one whose data never goes above 0 still ends there.
  template <class T>
  static void AddBuffer(int percent, T& hi, T& lo) {
    const T d = hi - lo;
    const T add = static_cast<T>(percent * 0.01 * d);
    const bool fromZeroUp = lo >= 0, fromZeroDown = hi <= 0;
    hi += add;
    lo -= add;
    if (fromZeroUp && lo < 0) lo = 0;
    if (fromZeroDown && hi > 0) hi = 0;
  }

  // ---- the layout pass every view runs ----
  // The shares of the first `count` stacked graphs: when one would get under
  // a tenth of their sum (or they sum to nothing), the last accepted ones come
  // back; otherwise they become the accepted ones. Their sum.
  float AcceptShares(int count);
  // Divides `area` into stacked graphs 0..last by the accepted shares, 10
  // pixels apart (the screen's division).
  void DivideStack(const QRect& area, std::array<QRect, 3>& rects, int last);
  // Scales every axis for `source` with tick labels measured in `labelFont`:
  // the set's data ranges are brought up to date first under automatic
  // scaling.
  void LayOutAxes(TGphData& source, const QFont& labelFont);

 private:
  bool Used(int a) const;
  bool Fixed(int a) const;
};

}  // namespace talmik7
