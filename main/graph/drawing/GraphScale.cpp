/*
 * Turns data ranges or stored limits into the tick step, tick positions and plotted range of the X
 * axis and the paired Y axes, and shares out the room of the stacked graphs. LayOutAxes takes the
 * source and label font, then ScaleAllAxes goes through the axes: for each one it scales,
 * Scale_Axis gets limits from SelectScale and picks a step. Steps depend on pixel sizes, so
 * GraphRects, PlotArea and NumGraphs must be set before. ScaleMin and ScaleMax are both input and
 * output: without AutoScaling, the limits one pass leaves are where the next starts.
 */
#include "graph/drawing/GraphScale.h"

#include <QFontMetrics>
#include <algorithm>
#include <cmath>
#include <limits>

#include "graph/model/GphData.h"
#include "graph/model/GraphValues.h"
#include "vcl/Format.h"
#include "vcl/Numbers.h"

namespace talmik7 {

TGraphScale::TGraphScale() {
  // Index 12 is step 1 in kStepTable, with labels without decimals, so there is a usable format
  // even while Scale_Axis has not chosen an index.
  constexpr int kMiddleStep = 12;
  ScaleIndex.fill(kMiddleStep);
  PlotMax.fill(100);
  ScaleMax.fill(100);
}

// Entries 0..2 of Shares are the current shares and 3..5 the last accepted ones, so count must not
// exceed 3. The result is the sum of whichever set ends up in force.
float TGraphScale::AcceptShares(int count) {
  const auto at = [](int i) { return static_cast<std::size_t>(i); };
  float sum = 0;
  for (int i = 0; i < count; ++i) sum += Shares[at(i)];
  // Written as a negation so that a NaN sum is refused as well as zero or a negative one.
  bool refuse = !(sum > 0);
  for (int i = 0; i < count && !refuse; ++i)
    if (Shares[at(i)] / sum < 0.1f) refuse = true;
  if (refuse) {
    sum = 0;
    for (int i = 0; i < count; ++i) {
      Shares[at(i)] = Shares[at(3 + i)];
      sum += Shares[at(i)];
    }
  } else {
    for (int i = 0; i < count; ++i) Shares[at(3 + i)] = Shares[at(i)];
  }
  return sum;
}

// `last` is the index of the lowest graph, not a count. Graphs lie 10 pixels apart, and the lowest
// takes what is left: a height of 300 from top 0 with three equal shares gives 0..95, 105..200 and
// 210..300, ends exclusive.
void TGraphScale::DivideStack(const QRect& area, std::array<QRect, 3>& rects, int last) {
  if (last < 0 || last > 2) return;
  // Edges as the window system keeps them: right and bottom lie one past the
  // last pixel (a QRect's right() + 1 and bottom() + 1).
  const int h = area.height();
  const float sum = AcceptShares(last + 1);
  std::array<int, 3> top{}, bottom{};
  top[0] = area.top();
  bottom[static_cast<std::size_t>(last)] = area.bottom() + 1;
  for (int i = 0; i <= last; ++i) {
    const auto k = static_cast<std::size_t>(i);
    if (i > 0) top[k] = bottom[k - 1] + 10;
    if (i < last && sum > 0) bottom[k] = Round(h * Shares[k] / sum - 5 + top[k]);
  }
  for (int i = 0; i <= last; ++i) {
    const auto k = static_cast<std::size_t>(i);
    rects[k] = QRect(QPoint(area.left(), top[k]), QPoint(area.right(), bottom[k] - 1));
  }
}

// Only the address of source is kept, and Used, Fixed and SelectScale read through it later, so
// source must outlive that use.
void TGraphScale::LayOutAxes(TGphData& source, const QFont& labelFont) {
  ScaleSource = &source;
  if (AutoScaling) source.CalcAxisRanges();
  const QFontMetrics fm(labelFont);
  // The metrics are captured by value because TextWidth is kept after this call returns.
  TextWidth = [fm](const QString& t) { return fm.horizontalAdvance(t); };
  ScaleAllAxes(fm.height());
}

bool TGraphScale::Used(int a) const { return a >= 0 && ScaleSource && ScaleSource->IsAxisUsed(a); }

bool TGraphScale::Fixed(int a) const {
  return a > 0 && a < kScaleAxes && ScaleSource && ScaleSource->FixedRange[static_cast<std::size_t>(a)];
}

// Must stay in ascending order, since Scale_Axis stops at the first step above its target. The
// fractions are floats widened to double, so storing one in the float TickStep loses nothing.
const std::array<double, TGraphScale::kSteps> TGraphScale::kStepTable = {double(0.0000001f),
                                                                         double(0.000001f),
                                                                         double(0.00001f),
                                                                         double(0.0001f),
                                                                         double(0.001f),
                                                                         double(0.002f),
                                                                         double(0.01f),
                                                                         double(0.025f),
                                                                         double(0.05f),
                                                                         double(0.1f),
                                                                         double(0.25f),
                                                                         double(0.5f),
                                                                         1,
                                                                         2,
                                                                         5,
                                                                         10,
                                                                         20,
                                                                         25,
                                                                         50,
                                                                         100,
                                                                         250,
                                                                         500,
                                                                         1000,
                                                                         2500,
                                                                         5000,
                                                                         10000};
const std::array<int, TGraphScale::kSteps> TGraphScale::kMinorTicks = {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,
                                                                       3, 4, 4, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4};
// Indexed by ScaleIndex, in step with kStepTable: each format has just the decimals its step
// needs, such as three for 0.025 but two for 0.05.
const std::array<const char*, TGraphScale::kSteps> TGraphScale::kAxisLabelFormats = {
    "%.7f", "%.6f", "%.5f", "%.4f", "%.3f", "%.3f", "%.2f", "%.3f", "%.2f", "%.1f", "%.2f", "%.1f", "%.0f",
    "%.0f", "%.0f", "%.0f", "%.0f", "%.0f", "%.0f", "%.0f", "%.0f", "%.0f", "%.0f", "%.0f", "%.0f", "%.0f"};
const std::array<const char*, TGraphScale::kSteps> TGraphScale::kCursorFormats = {
    "%.8f", "%.7f", "%.6f", "%.5f", "%.4f", "%.3f", "%.3f", "%.4f", "%.3f", "%.2f", "%.3f", "%.3f", "%.1f",
    "%.2f", "%.1f", "%.1f", "%.1f", "%.0f", "%.0f", "%.0f", "%.0f", "%.0f", "%.0f", "%.0f", "%.0f", "%.0f"};

namespace {}  // namespace

void TGraphScale::SelectScale(int a, float& hi, float& lo) {
  // Y axes pair up as 1-2, 3-4 and 5-6, o being the odd one and e the even. For the X axis o would
  // be -1, which the a > 0 test keeps from being used.
  const int e = 2 * ((a + 1) / 2);
  const int o = e - 1;
  const bool pairUsed = a > 0 && Used(o) && Used(e) && !Fixed(o) && !Fixed(e);
  if (RunsShown < 1 || !Used(a)) {
    if (AutoScaling) {
      hi = 100;
      lo = 0;
    } else {
      hi = Finite(ScaleMax[I(a)]) ? ScaleMax[I(a)] : 100;
      lo = Finite(ScaleMin[I(a)]) ? ScaleMin[I(a)] : 0;
    }
  } else if (AutoScaling) {
    if (ForceScale && pairUsed) {
      hi = std::max(ScaleSource->GetAxisMax(o), ScaleSource->GetAxisMax(e));
      lo = std::min(ScaleSource->GetAxisMin(o), ScaleSource->GetAxisMin(e));
    } else {
      hi = ScaleSource->GetAxisMax(a);
      lo = ScaleSource->GetAxisMin(a);
    }
    if (a == 0 || !Fixed(a)) AddBuffer(Buffer, hi, lo);
    // Comes after AddBuffer, so a lower limit that the buffer took below zero is cut too.
    if (!ShowNegative && a > 0 && lo < 0) lo = 0;
  } else if (ForceScale && pairUsed) {
    hi = std::max(ScaleMax[I(o)], ScaleMax[I(e)]);
    lo = std::min(ScaleMin[I(o)], ScaleMin[I(e)]);
  } else {
    hi = ScaleMax[I(a)];
    lo = ScaleMin[I(a)];
  }
  const float minSpan = ScaleSource ? ScaleSource->MinSpan : 0.0f;
  // Also catches limits in reverse order: hi 10 and lo 20 with a MinSpan of 2 become 14..16 around
  // the same middle.
  if (!(hi - lo >= minSpan)) {
    const float m = (hi + lo) * 0.5f;
    hi = m + minSpan * 0.5f;
    lo = m - minSpan * 0.5f;
  }
  ScaleMax[I(a)] = hi;
  ScaleMin[I(a)] = lo;
  // The partner takes the limits even when it is not in use, unless either axis of the pair is
  // fixed.
  if (ForceScale && a > 0) {
    const int partner = a % 2 ? a + 1 : a - 1;
    if (!Fixed(a) && !Fixed(partner)) {
      ScaleMax[I(partner)] = hi;
      ScaleMin[I(partner)] = lo;
    }
  }
}

void TGraphScale::Scale_Axis(int a, int& hiCount, int& loCount) {
  float hi = 0, lo = 0;
  SelectScale(a, hi, lo);
  const double r = static_cast<double>(hi) - lo;
  int p = 0;
  if (a == 0) {
    p = GraphRects[0].width();
  } else {
    const QRect& g = GraphRects[I((a - 1) / 2)];
    if (g.width() > 0) p = g.height();
  }
  // The target is the data span of three quarters of an inch: a range of 100 over 720 pixels at 96
  // per inch gives 100 * 72 / 720 = 10. No room or no range gives 0, which selects step 10 and
  // leaves ScaleIndex as it was.
  const double raw = (p <= 0 || !(r > 0)) ? 0.0 : r * (PixelsPerInch * 0.75 / p);
  if (raw == 0.0 || !std::isfinite(raw)) {
    TickStep[I(a)] = 10;
  } else {
    // Starts at 1 so that entry k - 1 exists for the comparison below.
    int k = 1;
    while (k < kSteps && !(kStepTable[I(k)] > raw)) ++k;
    if (k >= kSteps) {
      k = kSteps - 1;
    } else if (std::abs(std::trunc(kStepTable[I(k)] - raw)) > std::abs(std::trunc(kStepTable[I(k - 1)] - raw))) {
      // The distances are compared by their whole parts, and a tie keeps the larger step. A target
      // of 7 lies 3 from 10 and 2 from 5, so 5 is taken; for 0.3 both parts are 0 and 0.5 stays.
      --k;
    }
    // A fixed axis goes one step finer, and no coarser than index 13, which is step 2.
    if (RunsShown > 0 && a > 0 && Fixed(a)) k = std::min(k - 1, 13);
    k = std::max(k, 0);
    TickStep[I(a)] = static_cast<float>(kStepTable[I(k)]);
    ScaleIndex[I(a)] = k;
  }
  if (Designing) TickStep[I(a)] = 10;
  const double step = TickStep[I(a)];
  // Counts are bounded so that a range far beyond the step table cannot
  // overflow an int.
  constexpr double kMaxCount = 1e9;
  // Counts are whole steps from zero, outward: 3..95 with step 10 gives 0 and 10. Rounding the
  // quotient first stops float noise from adding a step, as 0.3f / 0.1f comes out just above 3.
  hiCount = Finite(hi) ? static_cast<int>(std::clamp(std::ceil(RoundNumber(hi / step, 0.0001)), -kMaxCount, kMaxCount))
                       : Round(100 / step);
  loCount =
      Finite(lo) ? static_cast<int>(std::clamp(std::floor(RoundNumber(lo / step, 0.0001)), -kMaxCount, kMaxCount)) : 0;
}

void TGraphScale::ScaleAllAxes(int labelHeight) {
  AxisLabelHeight = labelHeight;
  const int last = std::clamp(2 * NumGraphs, 0, kScaleAxes - 1);
  for (int i = 0; i <= last; ++i) {
    // The left axis of a pair is scaled even when neither axis is in use, so an empty graph still
    // has a scale.
    const bool leftOfUnusedPair = i % 2 == 1 && !Used(i + 1);
    if (i > 0 && !Used(i) && !leftOfUnusedPair) {
      TickLabelWidth[I(i)] = 0;
      continue;
    }
    int hiCount = 0, loCount = 0;
    Scale_Axis(i, hiCount, loCount);
    const float step = TickStep[I(i)];
    StepCount[I(i)] = static_cast<float>(hiCount - loCount);
    FirstTick[I(i)] = static_cast<float>(loCount * static_cast<double>(step));
    LastTick[I(i)] = static_cast<float>(hiCount * static_cast<double>(step));
    if (SnapToScale) {
      PlotMin[I(i)] = ScaleMin[I(i)] = FirstTick[I(i)];
      PlotMax[I(i)] = ScaleMax[I(i)] = LastTick[I(i)];
    } else {
      PlotMin[I(i)] = ScaleMin[I(i)];
      PlotMax[I(i)] = ScaleMax[I(i)];
      // The range stays as chosen and the end ticks move inside it: for 3..95 with step 10, the
      // ticks 0 and 100 become 10 and 90, and InnerTicks drops from 10 to 8 intervals.
      InnerTicks[I(i)] = StepCount[I(i)];
      if (FirstTick[I(i)] < PlotMin[I(i)]) {
        FirstTick[I(i)] += step;
        InnerTicks[I(i)] -= 1;
      }
      if (LastTick[I(i)] > PlotMax[I(i)]) {
        LastTick[I(i)] -= step;
        InnerTicks[I(i)] -= 1;
      }
    }
    const char* fmt = kAxisLabelFormats[I(std::clamp(ScaleIndex[I(i)], 0, kSteps - 1))];
    const auto width = [&](float v) { return TextWidth ? TextWidth(QString::fromStdString(Format(fmt, v))) : 0; };
    TickLabelWidth[I(i)] = std::max(width(FirstTick[I(i)]), width(LastTick[I(i)]));
    // A flat range lying on a tick, such as 50..50, gives equal counts and so no steps.
    if (StepCount[I(i)] == 0) StepCount[I(i)] = 1;
    if (TickStep[I(i)] == 0) TickStep[I(i)] = 1;
  }
  // The widest labels on each side set common edges, so the stacked graphs line up. Widths of
  // graphs that are not shown are left out, since the loop above does not refresh them.
  int leftW = TickLabelWidth[1], rightW = TickLabelWidth[2];
  if (NumGraphs >= 2) {
    leftW = std::max(leftW, TickLabelWidth[3]);
    rightW = std::max(rightW, TickLabelWidth[4]);
  }
  if (NumGraphs >= 3) {
    leftW = std::max(leftW, TickLabelWidth[5]);
    rightW = std::max(rightW, TickLabelWidth[6]);
  }
  // Window-system edges: right is one past the last pixel.
  const int l = PlotArea.left() + AxisLabelHeight + leftW;
  const int r = PlotArea.right() + 1 - AxisLabelHeight - rightW;
  for (int g = 0; g < std::min(NumGraphs, 3); ++g) {
    QRect& rect = GraphRects[I(g)];
    if (l != rect.left()) {
      rect.setLeft(l - 5);
      LayoutChanged = true;
    }
    if (r != rect.right() + 1) {
      rect.setRight(r + 5 - 1);
      LayoutChanged = true;
    }
  }
}

void TGraphScale::ResetScaleRanges() {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  // Reversed infinities let the first finite value win, and an axis that meets none is still
  // infinite afterwards and falls back to 0..100.
  PlotMax.fill(-kInf);
  PlotMin.fill(kInf);
  if (ScaleSource) {
    for (const auto& run : ScaleSource->Runs) {
      if (!run) continue;
      for (const auto& ch : run->Channels) {
        const int a = ch->LineIndex;
        if (a < 1 || a > 6) continue;
        if (Finite(ch->Max)) PlotMax[I(a)] = std::max(PlotMax[I(a)], ch->Max);
        if (Finite(ch->Min)) PlotMin[I(a)] = std::min(PlotMin[I(a)], ch->Min);
        if (Finite(ch->XMax)) PlotMax[0] = std::max(PlotMax[0], ch->XMax);
        if (Finite(ch->XMin)) PlotMin[0] = std::min(PlotMin[0], ch->XMin);
      }
    }
  }
  for (int c = 0; c < kScaleAxes; ++c) {
    if (!Finite(PlotMax[I(c)])) {
      PlotMax[I(c)] = 100;
      if (!AutoScaling) ScaleMax[I(c)] = 100;
    }
    if (!Finite(PlotMin[I(c)])) {
      PlotMin[I(c)] = 0;
      if (!AutoScaling) ScaleMin[I(c)] = 0;
    }
  }
  for (int c = 0; c < kScaleAxes; ++c) {
    if (c > 0 && !Fixed(c) && !ShowNegative && PlotMin[I(c)] < 0) PlotMin[I(c)] = 0;
    ScaleMin[I(c)] = PlotMin[I(c)];
    ScaleMax[I(c)] = PlotMax[I(c)];
  }
  // Done after the copy above, so only the plotted X range gets the buffer, while ScaleMin[0] and
  // ScaleMax[0] keep the bare range.
  AddBuffer(Buffer, PlotMax[0], PlotMin[0]);
}

}  // namespace talmik7
