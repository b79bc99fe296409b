#include "PowerChannels.h"

#include <cmath>

#include "Numeric.h"

namespace talmik7 {
namespace {

// Speed changes smaller than this (feet per second) are not an acceleration or a coast-down.
constexpr float kMinSpeedChange = 5.0f;
// A deceleration must last longer than this many records.
constexpr std::size_t kMinCoastRecords = 5;

float Mean(const std::vector<double>& v, std::size_t i) { return NarrowToFloat((v[i] + v[i + 1]) / 2.0); }

}  // namespace

bool DetectClutch(const TRunData& run) {
  if (run.DrumCount() != 1) return false;
  const TDrumData& d = *run.Drums[0];
  const std::size_t n = d.Count;
  const std::vector<double>& a = d.Accel;
  const std::vector<double>& v = d.Speed;
  if (a.size() < n || v.size() < n || n < 2) return false;

  // The longest stretch of acceleration (the first among equals).
  std::size_t b = 0, length = 0;
  for (std::size_t s = 1; s < n; ++s) {
    std::size_t l = 0;
    while (s + l < n && a[s + l] > 0.0) ++l;
    if (l > length) {
      length = l;
      b = s;
    }
  }
  // The speed after the stretch is needed too: a stretch that runs to the end cannot be judged.
  if (length == 0 || b + length >= n) return false;
  const float v1 = Mean(v, b);
  const float v2 = Mean(v, b + length - 1);
  if (std::fabs(v2 - v1) < kMinSpeedChange) return false;

  std::size_t p = b + length;
  for (;;) {
    while (p < n - 1 && (a[p] >= 0.0 || !HasValue(a[p]))) ++p;
    std::size_t m = 0;
    while (p + m < n - 1 && HasValue(a[p + m]) && a[p + m] < 0.0) ++m;
    if (m <= kMinCoastRecords) {
      if (p + 2 * m >= n - 1) return false;
      p += m;
      continue;
    }
    const float v3 = Mean(v, p);
    const float v4 = Mean(v, p + m - 1);
    if (std::fabs(v4 - v3) < kMinSpeedChange) return false;
    if (v3 > v1 || v4 < v2) return true;
    p += m;
    if (p >= n - 1) return false;
  }
}

}  // namespace talmik7
