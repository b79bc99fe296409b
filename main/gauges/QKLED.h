// The lamp gauge: a live value selects one of four bands, and each band
// gives the lamp its colour and whether it is lit. The band rule, the rule
// that keeps the band edges ordered and the averaging history are shared
// with the liquid-crystal readout.
#pragma once

#include <algorithm>
#include <array>

#include "gauges/LedLamp.h"
#include "gauges/PropertyTable.h"
#include "vcl/Colors.h"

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

// The last 20 values, newest first, starting as zeros.
struct TValueHistory {
  static constexpr int kLength = 20;
  std::array<double, kLength> Values{};
  // Pushes v and returns the mean of the newest n entries.
  double Push(double v, int n);
};

class TQKLED : public TLedLamp {
  Q_OBJECT

 public:
  static constexpr int HistoryLength = TValueHistory::kLength;

  explicit TQKLED(QWidget* owner = nullptr);

  double DisplayValue() const { return value_; }
  void SetCurValue(double value);
  double MinimumValue() const { return edges_.Minimum; }
  void SetMinValue(double x);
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
  bool Halo1On() const { return lit_[0]; }
  bool Halo2On() const { return lit_[1]; }
  bool Halo3On() const { return lit_[2]; }
  bool Halo4On() const { return lit_[3]; }
  void SetHalo1On(bool b) { SetLit(0, b); }
  void SetHalo2On(bool b) { SetLit(1, b); }
  void SetHalo3On(bool b) { SetLit(2, b); }
  void SetHalo4On(bool b) { SetLit(3, b); }
  int Averaging() const { return averaging_; }
  void SetAveraging(int n);
  bool UseAveraging = false;

  // At least 10 pixels: the minimum size holds the control there.
  int GetWidth() const { return std::max(10, width()); }
  int GetHeight() const { return std::max(10, height()); }
  void SetWidth(int w) { resize(std::max(10, w), height()); }
  void SetHeight(int h) { resize(width(), std::max(10, h)); }

  // The band the lamp shows, 1..4.
  int Band() const { return edges_.BandOf(value_); }
  // Applies the band of DisplayValue to the lamp.
  void DrawLED();
  // Repaints the grandparent around the parent, glow included.
  void InvalidateParent();
  int ParentInvalidations() const { return parentInvalidations_; }

  static const TPropTable<TQKLED>& Properties();

 private:
  void SetEdge(int k, double x);
  void SetColor(int k, TColor c);
  void SetLit(int k, bool b);

  double value_ = 0;
  TBandEdges edges_;
  std::array<TColor, 4> colors_ = {clGreen, clYellow, clRed, clRed};
  std::array<bool, 4> lit_{};
  int averaging_ = 1;
  TValueHistory history_;
  int parentInvalidations_ = 0;
};

}  // namespace talmik7
