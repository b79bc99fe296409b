/*
 * Sets up the trend chart as its light variant and derives that variant's property table from the
 * trend chart's own, so a row added there also appears here.
 */
#include "gauges/QKTrendLite.h"

#include <string>

namespace talmik7 {

// Inside this class kMaxLines and kMaxSamples mean its own 10 and 2,000, which hide the base's 20
// and 10,000.
TQKTrendLite::TQKTrendLite(QWidget* owner)
    : TQKTrend(Variant{.Lines = kMaxLines,
                       .Samples = kMaxSamples,
                       .BandShade = kBandShade,
                       .SinglePrecision = true,
                       .ReInitRestarts = true,
                       .LineClipExtra = 1,
                       .NoSwap = true},
               owner) {
  // The sizes start as the trend chart's, held in single precision.
  SetSizeAlm(SizeAlarm());
  SetSizeSel(SizeSelect());
  SetSizeMrk(SizeMarker());
}

const TPropTable<TQKTrendLite>& TQKTrendLite::Properties() {
  using C = TQKTrendLite;
  static const TPropTable<C> table = [] {
    TPropTable<C> t;
    for (const TPropInfo<TQKTrend>& row : TQKTrend::Properties()) {
      // The number after the ten letters of the prefix decides: ColorLines9 stays, ColorLines10 is
      // dropped.
      if (row.Name.rfind("ColorLines", 0) == 0 && std::stoi(row.Name.substr(10)) >= kMaxLines) continue;
      TPropInfo<C> r;
      r.Name = row.Name;
      r.Type = row.Type;
      r.Initial = row.Initial;
      r.Default = row.Default;
      r.EnumNames = row.EnumNames;
      // A light chart is a TQKTrend, so the base row's function takes it as it is.
      r.Get = [get = row.Get](const C& c) { return get(c); };
      r.Set = [set = row.Set](C& c, const TPropValue& v) { set(c, v); };
      // The chart's own floating values are held in single precision.
      if (r.Type == TPropType::Float && r.Name.find('.') == std::string::npos) {
        // Rounded as Held rounds, so that 0.03 here equals the 0.03 a chart holds.
        if (const double* d = std::get_if<double>(&r.Initial)) r.Initial = static_cast<double>(static_cast<float>(*d));
        if (r.Default)
          if (const double* d = std::get_if<double>(&*r.Default))
            r.Default = static_cast<double>(static_cast<float>(*d));
      }
      t.push_back(std::move(r));
    }
    return t;
  }();
  return table;
}

}  // namespace talmik7
