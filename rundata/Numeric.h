// Small numeric helpers of the run data library.
#pragma once

#include <limits>

namespace talmik7 {

inline constexpr float kInf = std::numeric_limits<float>::infinity();
// Float samples at or below this (the lowest finite float) count as missing.
inline constexpr double kLowestFloat = -3.4028234663852886e38;

// A double as float; values beyond the float range become infinities
// instead of an undefined conversion.
inline float NarrowToFloat(double v) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (v > kMax) return std::numeric_limits<float>::infinity();
  if (v < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

}  // namespace talmik7
