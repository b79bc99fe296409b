/*
 * Finds the band a value falls in, keeps the band edges in rising order as they are set, and
 * averages the newest readings.
 */
#include "gauges/BandedValue.h"

#include <cmath>

namespace talmik7 {

// Tested from the top down, skipping unused edges: with minimum 0 and edges 50, 0, 0, a value of
// 60 gives band 2.
int TBandEdges::BandOf(double v) const {
  if (Range[2] > Range[1] && v > Range[2]) return 4;
  if (Range[1] > Range[0] && v > Range[1]) return 3;
  if (Range[0] > Minimum && v > Range[0]) return 2;
  return 1;
}

// With minimum 0 and edges 10, 20, 30, setting the first to 25 leaves 25, 0, 0.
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
  if (std::isnan(v)) {
    Empty = true;
    return v;
  }
  if (Empty) {
    Values.fill(v);
    Empty = false;
  }
  std::copy_backward(Values.begin(), Values.end() - 1, Values.end());
  Values[0] = v;
  n = std::clamp(n, 1, kLength);
  double sum = 0;
  for (int i = 0; i < n; ++i) sum += Values[static_cast<std::size_t>(i)];
  return sum / n;
}

}  // namespace talmik7
