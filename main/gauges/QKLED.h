// The lamp gauge: a live value selects one of four bands, and each band
// gives the lamp its colour and whether it is lit.
#pragma once

#include <algorithm>
#include <array>

#include "gauges/BandedValue.h"
#include "gauges/GaugeLimits.h"
#include "gauges/LedLamp.h"
#include "vcl/Colors.h"
#include "vcl/PropertyTable.h"

namespace talmik7 {

class TQKLED : public TLedLamp, public TBandedValue<TQKLED> {
  Q_OBJECT

 public:
  explicit TQKLED(QWidget* owner = nullptr);

  double DisplayValue() const { return value_; }
  void SetCurValue(double value);
  bool Halo1On() const { return lit_[0]; }
  bool Halo2On() const { return lit_[1]; }
  bool Halo3On() const { return lit_[2]; }
  bool Halo4On() const { return lit_[3]; }
  void SetHalo1On(bool b) { SetLit(0, b); }
  void SetHalo2On(bool b) { SetLit(1, b); }
  void SetHalo3On(bool b) { SetLit(2, b); }
  void SetHalo4On(bool b) { SetLit(3, b); }
  // At least 10 pixels: the minimum size holds the control there.
  int GetWidth() const { return std::max(10, width()); }
  int GetHeight() const { return std::max(10, height()); }
  void SetWidth(int w) { resize(std::clamp(w, 10, kMaxGaugePixels), height()); }
  void SetHeight(int h) { resize(width(), std::clamp(h, 10, kMaxGaugePixels)); }

  // The band the lamp shows, 1..4.
  int Band() const { return BandOf(value_); }
  // Applies the band of DisplayValue to the lamp.
  void DrawLED();
  // Repaints the grandparent around the parent, glow included.
  void InvalidateParent();
  int ParentInvalidations() const { return parentInvalidations_; }

  static const TPropTable<TQKLED>& Properties();

 private:
  friend class TBandedValue<TQKLED>;
  void BandsChanged() { DrawLED(); }
  void SetLit(int k, bool b);

  double value_ = 0;
  std::array<bool, 4> lit_{};
  int parentInvalidations_ = 0;
};

}  // namespace talmik7
