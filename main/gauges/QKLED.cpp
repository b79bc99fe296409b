/*
 * Turns a live value into the look of a lamp: the value goes through Averaged, falls into a band,
 * and that band's colour and lit flag are passed to the lamp base. New values, changed lit flags
 * and changed bands all end in DrawLED, which touches the lamp only when its look would differ and
 * then asks for a repaint around it. The property table extends the lamp's own rows.
 */
#include "gauges/QKLED.h"

#include <algorithm>
#include <cmath>

namespace talmik7 {

TQKLED::TQKLED(QWidget* owner) : TLedLamp(owner), TBandedValue(clGreen, 1) {
  setMinimumSize(10, 10);
  SetGaloIntensity(10);
}

void TQKLED::SetCurValue(double value) {
  value_ = Averaged(value);
  DrawLED();
}

void TQKLED::SetLit(int k, bool b) {
  lit_[static_cast<std::size_t>(k)] = b;
  DrawLED();
}

void TQKLED::DrawLED() {
  // Bands count from 1 and the arrays from 0, so band 3 reads lit_[2] and colors_[2].
  const auto b = static_cast<std::size_t>(Band() - 1);
  const bool on = lit_[b] && !std::isnan(value_);  // no reading: the lamp stays dark
  if (colors_[b] == LedPlasticColor() && on == LedOn()) return;
  SetLedPlasticColor(colors_[b]);
  SetLedOn(on);
  InvalidateParent();
}

void TQKLED::InvalidateParent() {
  // The repaint goes to the grandparent because geometry() is in its coordinates; without one,
  // nothing is repainted or counted.
  QWidget* parent = parentWidget();
  if (!parent || !parent->parentWidget()) return;
  // A glow is no larger than the largest gauge (and twice it stays an int).
  const int grow = 2 * std::min(GaloSize(), kMaxGaugePixels);
  parent->parentWidget()->update(parent->geometry().adjusted(-grow, -grow, grow, grow));
  ++parentInvalidations_;
}

const TPropTable<TQKLED>& TQKLED::Properties() {
  using C = TQKLED;
  static const TPropTable<C> table = [] {
    TPropTable<C> t;
    // The lamp's own properties come first, as the base class declares them.
    AppendInherited(t, TLedLamp::Properties());
    // Goes by position: if the lamp listed another row first, that row would get this default.
    t.front().Initial = std::int32_t{ialcRound};
    for (auto& r : t)
      if (r.Name == "GaloIntensity") r.Initial = std::int32_t{10};
    const std::initializer_list<TPropInfo<C>> head = {
        FloatProp<C>("DisplayValue", 0.0, 0.0, &C::DisplayValue, &C::SetCurValue),
    };
    t.insert(t.end(), head);
    AppendBandRows(t, clGreen);
    const std::initializer_list<TPropInfo<C>> own = {
        BoolProp<C>("Halo1On", false, false, &C::Halo1On, &C::SetHalo1On),
        BoolProp<C>("Halo2On", false, false, &C::Halo2On, &C::SetHalo2On),
        BoolProp<C>("Halo3On", false, false, &C::Halo3On, &C::SetHalo3On),
        BoolProp<C>("Halo4On", false, false, &C::Halo4On, &C::SetHalo4On),
        IntProp<C>("Height", 14, 14, &C::GetHeight, &C::SetHeight),
        IntProp<C>("Width", 24, 24, &C::GetWidth, &C::SetWidth),
        IntProp<C>("Averaging", 1, 0, &C::Averaging, &C::SetAveraging),
    };
    t.insert(t.end(), own);
    t.push_back(FieldBoolProp<C>("UseAveraging", false, false, &C::UseAveraging));
    return t;
  }();
  return table;
}

}  // namespace talmik7
