// The light strip chart: the trend chart with at most 10 lines of 2,000
// samples, every value, limit and time held in single precision. It draws
// as the trend chart does but for a paler band tint, lines clipped one pixel
// further right and down, and a plot left empty when its labels leave it no
// width; ReInit also starts a new series at time 0.
#pragma once

#include "gauges/QKTrend.h"

namespace talmik7 {

class TQKTrendLite : public TQKTrend {
  Q_OBJECT

 public:
  static constexpr int kMaxLines = 10;
  static constexpr int kMaxSamples = 2000;
  // The band tint: each of red, green and blue times this.
  static constexpr double kBandShade = 0.67;

  explicit TQKTrendLite(QWidget* owner = nullptr);

  static TColor Darken(TColor c) { return Shade(c, kBandShade); }

  // The trend chart's rows for the first ten lines.
  static const TPropTable<TQKTrendLite>& Properties();
};

}  // namespace talmik7
