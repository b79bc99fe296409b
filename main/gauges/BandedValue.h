// What the lamp gauge and the digit-cell readout share: a live value that
// falls into one of four bands above a minimum, a colour per band, and the
// averaging of the 20 newest values.
#pragma once

#include <algorithm>
#include <array>

#include "vcl/Colors.h"
#include "vcl/PropertyTable.h"

namespace talmik7 {

// Band edges above a minimum: band 1 up to Range1, band 2 up to Range2,
// band 3 up to Range3, band 4 above. Comparisons are strict, and a band
// whose lower edge does not lie above the edge below it is never chosen.
struct TBandEdges {
  double Minimum = 0;
  std::array<double, 3> Range{};

  // 1..4.
  int BandOf(double v) const;
  // Store edge k (0..2); an edge that falls below an edge beneath it (and,
  // for the first, the edges above it) falls back to the minimum.
  void SetEdge(int k, double x);
};

// The last 20 values, newest first, starting as zeros. A missing reading
// (NaN) is not averaged: it passes through and empties the history, and
// the next reading fills it, so a gauge shows that reading at once.
struct TValueHistory {
  static constexpr int kLength = 20;
  std::array<double, kLength> Values{};
  bool Empty = false;
  // Pushes v and returns the mean of the newest n entries (n held to 1..20).
  double Push(double v, int n);
};

// The published band properties of a gauge D, mixed into its class. Every
// change calls D::BandsChanged() to show the band of the present value.
template <class D>
class TBandedValue {
 public:
  static constexpr int HistoryLength = TValueHistory::kLength;

  double MinimumValue() const { return edges_.Minimum; }
  void SetMinValue(double x) {
    edges_.Minimum = x;
    Changed();
  }
  double Range1() const { return edges_.Range[0]; }
  double Range2() const { return edges_.Range[1]; }
  double Range3() const { return edges_.Range[2]; }
  void SetRng1(double x) { SetEdge(0, x); }
  void SetRng2(double x) { SetEdge(1, x); }
  void SetRng3(double x) { SetEdge(2, x); }
  TColor Color1() const { return colors_[0]; }
  TColor Color2() const { return colors_[1]; }
  TColor Color3() const { return colors_[2]; }
  TColor Color4() const { return colors_[3]; }
  void SetClr1(TColor c) { SetColor(0, c); }
  void SetClr2(TColor c) { SetColor(1, c); }
  void SetClr3(TColor c) { SetColor(2, c); }
  void SetClr4(TColor c) { SetColor(3, c); }
  int Averaging() const { return averaging_; }
  void SetAveraging(int n) {
    if (n == averaging_ || n < 1 || n > HistoryLength) return;
    averaging_ = n;
  }
  bool UseAveraging = false;

  // Streaming: between BeginLoading and Loaded the band edges are taken as
  // stored (a stream holds a state the gauge had; the rule that pushes an
  // edge down made it).
  void BeginLoading() { loading_ = true; }
  void Loaded() { loading_ = false; }

 protected:
  TBandedValue(TColor color1, int averaging) : colors_{color1, clYellow, clRed, clRed}, averaging_(averaging) {}

  // v, or the mean of the newest values with v when averaging is on.
  double Averaged(double v) { return UseAveraging ? history_.Push(v, averaging_) : v; }
  int BandOf(double v) const { return edges_.BandOf(v); }
  TColor BandColor(double v) const { return colors_[static_cast<std::size_t>(BandOf(v) - 1)]; }

  // The rows MinimumValue, Range1..3 and Color1..4 of D's table; Color1
  // starts as color1 and is not stored when green.
  template <class C = D>
  static void AppendBandRows(TPropTable<C>& t, TColor color1) {
    const std::initializer_list<TPropInfo<C>> rows = {
        FloatProp<C>("MinimumValue", 0.0, 0.0, &C::MinimumValue, &C::SetMinValue),
        FloatProp<C>("Range1", 0.0, 0.0, &C::Range1, &C::SetRng1),
        FloatProp<C>("Range2", 0.0, 0.0, &C::Range2, &C::SetRng2),
        FloatProp<C>("Range3", 0.0, 0.0, &C::Range3, &C::SetRng3),
        ColorProp<C>("Color1", color1, clGreen, &C::Color1, &C::SetClr1),
        ColorProp<C>("Color2", clYellow, clYellow, &C::Color2, &C::SetClr2),
        ColorProp<C>("Color3", clRed, clRed, &C::Color3, &C::SetClr3),
        ColorProp<C>("Color4", clRed, clRed, &C::Color4, &C::SetClr4),
    };
    t.insert(t.end(), rows);
  }

  TBandEdges edges_;
  std::array<TColor, 4> colors_;
  int averaging_;
  TValueHistory history_;
  bool loading_ = false;

 private:
  void Changed() { static_cast<D*>(this)->BandsChanged(); }
  void SetEdge(int k, double x) {
    if (loading_)
      edges_.Range[static_cast<std::size_t>(k)] = x;
    else
      edges_.SetEdge(k, x);
    Changed();
  }
  void SetColor(int k, TColor c) {
    colors_[static_cast<std::size_t>(k)] = c;
    Changed();
  }
};

}  // namespace talmik7
