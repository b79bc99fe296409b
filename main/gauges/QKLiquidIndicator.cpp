#include "gauges/QKLiquidIndicator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "vcl/Format.h"
#include "vcl/Numbers.h"

namespace talmik7 {

namespace {

constexpr double kOverflow = 2147483648.0;  // 2^31

// The shortest fixed-point text of r with at most 15 significant digits,
// with a period.
std::string FixedText(double r) {
  const double mag = std::fabs(r);
  // Counts the digits before the point: 12.3 has a log10 of about 1.09, which gives 2 and leaves
  // 13 decimals. Below 1, the leading zero counts as one digit.
  const int intDigits = mag >= 1 ? static_cast<int>(std::floor(std::log10(mag))) + 1 : 1;
  const int decimals = std::max(0, 15 - intDigits);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, r);
  std::string s = buf;
  // Only text with a point is stripped; a whole number such as 100 must keep its zeros.
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return s;
}

}  // namespace

TQKLiquidIndicator::TQKLiquidIndicator(QWidget* owner) : TDigitCells(owner), TBandedValue(clLime, 0) {
  SetBackColor(clBlack);
  SetNumberForeColor(clLime);
  SetNumberBackColor(0x323738);
  SetOuterBevel(bkNone);
  SetPrecision(1);
  SetSignNumber(5);
  SetSignNumberAuto(false);
  SetSignNumberAutoMin(3);
  // The kind is still dkValue here, so the dashes are only stored, to appear on a switch to
  // dkString.
  SetDisplayString("----");
  SetAveraging(1);
}

void TQKLiquidIndicator::PanelSetUp(const std::function<void(TQKLiquidIndicator&)>& readStream) {
  SetPrecision(0);
  SetDisplayKind(dkValue);
  SetSignNumberAuto(true);
  SetSignNumberAutoMin(3);
  // Runs after the panel's defaults so that stored properties override them, but before averaging
  // and the minimum size, which therefore hold whatever was stored.
  if (readStream) readStream(*this);
  UseAveraging = true;
  setMinimumSize(60, 30);
}

double TQKLiquidIndicator::RoundNumber(double step, double value) { return RoundNearest(value, step); }

std::string TQKLiquidIndicator::CreateDisplayString(double x) {
  const int P = precision_;
  const double r0 = RoundNumber(1 / std::pow(10.0, P), x);
  const double r = r0 == 0 ? 0.0 : r0;  // no negative zero
  std::string text;
  int n = 0;
  if (std::isnan(r)) {
    // Taking the present cell count as n fills the row with marks and gives the automatic sizing
    // below nothing to change.
    n = SignNumber();
    text.assign(static_cast<std::size_t>(n), '-');
  } else if (!(std::fabs(r) < kOverflow)) {
    n = SignNumber();
    text.assign(static_cast<std::size_t>(n), r < 0 ? '_' : '~');
  } else if (P == 0) {
    text = std::to_string(static_cast<long long>(r));
    n = static_cast<int>(text.size());
  } else {
    const std::string T = FixedText(r);
    const std::size_t dot = T.find('.');
    const std::string I = T.substr(0, dot);
    std::string F = dot == std::string::npos ? std::string() : T.substr(dot + 1, static_cast<std::size_t>(P));
    // FixedText drops trailing zeros, so 2.5 at precision 3 arrives as "5" and is padded to "500".
    F.resize(static_cast<std::size_t>(P), '0');
    text = I + FormatSettings().DecimalSeparator + F;
    // The separator is not counted but a minus sign is: -12.3 at precision 1 needs 3 + 1 = 4
    // cells.
    n = static_cast<int>(I.size()) + P;
  }
  // With a minimum of 3, a text needing 5 cells gets 5 and one needing 2 gets 3.
  if (auto_ && n != SignNumber()) SetSignNumber(n > autoMin_ ? n : autoMin_);
  return text;
}

void TQKLiquidIndicator::ShowValue() { SetIndicatorstring(CreateDisplayString(value_)); }

void TQKLiquidIndicator::Draw7seg() {
  ++colourUpdates_;
  SetNumberForeColor(BandColor(value_));
}

void TQKLiquidIndicator::SetCurValue(double value) {
  value_ = Averaged(value);
  // With a fixed text showing, the value is still stored, so a later switch to dkValue shows the
  // latest one.
  if (kind_ != dkValue) return;
  ShowValue();
  Draw7seg();
}

void TQKLiquidIndicator::SetPrecision(int p) {
  precision_ = std::clamp(p, 0, kMaxCells);
  if (kind_ != dkValue) return;
  ShowValue();
  Draw7seg();
}

void TQKLiquidIndicator::SetDisplayKind(TDisplayKind k) {
  if (k == kind_) return;
  kind_ = k;
  if (k == dkString)
    SetIndicatorstring(string_);
  else
    ShowValue();
  Draw7seg();
}

void TQKLiquidIndicator::SetDisplayString(const std::string& s) {
  if (s == string_) return;
  string_ = s;
  if (kind_ == dkString) SetIndicatorstring(s);
  Draw7seg();
}

void TQKLiquidIndicator::SetSignNumberAuto(bool b) {
  if (b == auto_) return;
  auto_ = b;
  if (kind_ == dkValue) CreateDisplayString(value_);  // for its cell count only
  Draw7seg();
}

void TQKLiquidIndicator::SetSignNumberAutoMin(int n) {
  if (n == autoMin_) return;
  autoMin_ = n;
  // Only widens the row at once; a lowered minimum takes effect when the next value text is built.
  if (kind_ == dkValue && auto_ && SignNumber() < n) SetSignNumber(n);
}

const TPropTable<TQKLiquidIndicator>& TQKLiquidIndicator::Properties() {
  using C = TQKLiquidIndicator;
  static const TPropTable<C> table = [] {
    TPropTable<C> t;
    // The cells' own properties first, as the base class declares them.
    AppendInherited(t, TDigitCells::Properties());
    // Keeps the listed default in step with the bevel the constructor sets.
    SetInitial(t, "OuterBevel", std::int32_t{bkNone});
    const std::initializer_list<TPropInfo<C>> head = {
        IntProp<C>("Precision", 1, 0, &C::Precision, &C::SetPrecision),
        FloatProp<C>("DisplayValue", 0.0, 0.0, &C::DisplayValue, &C::SetCurValue),
    };
    t.insert(t.end(), head);
    AppendBandRows(t, clLime);
    const std::initializer_list<TPropInfo<C>> own = {
        BoolProp<C>("SignNumberAuto", false, false, &C::SignNumberAuto, &C::SetSignNumberAuto),
        IntProp<C>("SignNumberAutoMin", 3, 0, &C::SignNumberAutoMin, &C::SetSignNumberAutoMin),
    };
    t.insert(t.end(), own);
    t.push_back(EnumProp<C>("DisplayKind", dkValue, {"dkValue", "dkString"}, &C::DisplayKind, &C::SetDisplayKind));
    t.push_back(StringProp<C>("DisplayString", "----", &C::DisplayString, &C::SetDisplayString));
    t.push_back(IntProp<C>("Averaging", 1, 0, &C::Averaging, &C::SetAveraging));
    t.push_back(FieldBoolProp<C>("UseAveraging", false, false, &C::UseAveraging));
    return t;
  }();
  return table;
}

}  // namespace talmik7
