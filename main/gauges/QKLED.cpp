#include "gauges/QKLED.h"

namespace talmik7 {

int TBandEdges::BandOf(double v) const {
  if (Range[2] > Range[1] && v > Range[2]) return 4;
  if (Range[1] > Range[0] && v > Range[1]) return 3;
  if (Range[0] > Minimum && v > Range[0]) return 2;
  return 1;
}

void TBandEdges::SetEdge(int k, double x) {
  Range[static_cast<std::size_t>(k)] = x;
  switch (k) {
    case 0:
      if (Range[1] < Range[0]) Range[1] = Range[2] = Minimum;
      break;
    case 1:
      if (Range[1] < Range[0]) Range[1] = Minimum;
      if (Range[2] < Range[1]) Range[2] = Minimum;
      break;
    default:
      if (Range[2] < Range[0] || Range[2] < Range[1]) Range[2] = Minimum;
      break;
  }
}

double TValueHistory::Push(double v, int n) {
  std::copy_backward(Values.begin(), Values.end() - 1, Values.end());
  Values[0] = v;
  double sum = 0;
  for (int i = 0; i < n; ++i) sum += Values[static_cast<std::size_t>(i)];
  return sum / n;
}

TQKLED::TQKLED(QWidget* owner) : TLedLamp(owner) {
  setMinimumSize(10, 10);
  SetGaloIntensity(10);
}

void TQKLED::SetCurValue(double value) {
  if (UseAveraging) value = history_.Push(value, averaging_);
  value_ = value;
  DrawLED();
}

void TQKLED::SetMinValue(double x) {
  edges_.Minimum = x;
  DrawLED();
}

void TQKLED::SetEdge(int k, double x) {
  edges_.SetEdge(k, x);
  DrawLED();
}

void TQKLED::SetColor(int k, TColor c) {
  colors_[static_cast<std::size_t>(k)] = c;
  DrawLED();
}

void TQKLED::SetLit(int k, bool b) {
  lit_[static_cast<std::size_t>(k)] = b;
  DrawLED();
}

void TQKLED::SetAveraging(int n) {
  if (n == averaging_ || n < 1 || n > HistoryLength) return;
  averaging_ = n;
}

void TQKLED::DrawLED() {
  const auto b = static_cast<std::size_t>(Band() - 1);
  if (colors_[b] == LedPlasticColor() && lit_[b] == LedOn()) return;
  SetLedPlasticColor(colors_[b]);
  SetLedOn(lit_[b]);
  InvalidateParent();
}

void TQKLED::InvalidateParent() {
  QWidget* parent = parentWidget();
  if (!parent || !parent->parentWidget()) return;
  const int grow = 2 * GaloSize();
  parent->parentWidget()->update(parent->geometry().adjusted(-grow, -grow, grow, grow));
  ++parentInvalidations_;
}

const TPropTable<TQKLED>& TQKLED::Properties() {
  using C = TQKLED;
  static const TPropTable<C> table = [] {
    TPropTable<C> t;
    // The lamp's own properties come first, as the base class declares them.
    for (const auto& r : TLedLamp::Properties()) {
      TPropInfo<C> o;
      o.Name = r.Name;
      o.Type = r.Type;
      o.Initial = r.Initial;
      o.Default = r.Default;
      o.EnumNames = r.EnumNames;
      o.Get = r.Get;
      o.Set = r.Set;
      t.push_back(std::move(o));
    }
    t.front().Initial = std::int32_t{ialcRound};
    for (auto& r : t)
      if (r.Name == "GaloIntensity") r.Initial = std::int32_t{10};
    TPropInfo<C> value = FloatProp<C>("DisplayValue", 0.0, 0.0, &C::DisplayValue, &C::SetCurValue);
    const std::initializer_list<TPropInfo<C>> own = {
        value,
        FloatProp<C>("MinimumValue", 0.0, 0.0, &C::MinimumValue, &C::SetMinValue),
        FloatProp<C>("Range1", 0.0, 0.0, &C::Range1, &C::SetRng1),
        FloatProp<C>("Range2", 0.0, 0.0, &C::Range2, &C::SetRng2),
        FloatProp<C>("Range3", 0.0, 0.0, &C::Range3, &C::SetRng3),
        ColorProp<C>("Color1", clGreen, clGreen, &C::Color1, &C::SetClr1),
        ColorProp<C>("Color2", clYellow, clYellow, &C::Color2, &C::SetClr2),
        ColorProp<C>("Color3", clRed, clRed, &C::Color3, &C::SetClr3),
        ColorProp<C>("Color4", clRed, clRed, &C::Color4, &C::SetClr4),
        BoolProp<C>("Halo1On", false, false, &C::Halo1On, &C::SetHalo1On),
        BoolProp<C>("Halo2On", false, false, &C::Halo2On, &C::SetHalo2On),
        BoolProp<C>("Halo3On", false, false, &C::Halo3On, &C::SetHalo3On),
        BoolProp<C>("Halo4On", false, false, &C::Halo4On, &C::SetHalo4On),
        IntProp<C>("Height", 14, 14, &C::GetHeight, &C::SetHeight),
        IntProp<C>("Width", 24, 24, &C::GetWidth, &C::SetWidth),
        IntProp<C>("Averaging", 1, 0, &C::Averaging, &C::SetAveraging),
    };
    t.insert(t.end(), own);
    TPropInfo<C> use;
    use.Name = "UseAveraging";
    use.Type = TPropType::Bool;
    use.Initial = false;
    use.Default = TPropValue(false);
    use.Get = [](const C& c) { return TPropValue(c.UseAveraging); };
    use.Set = [](C& c, const TPropValue& v) { c.UseAveraging = std::get<bool>(v); };
    t.push_back(std::move(use));
    return t;
  }();
  return table;
}

}  // namespace talmik7
