// The graph's small conversions: a drawing index as a container index, and
// whether a stored float is a value at all (or at least finite).
#pragma once

#include <cmath>
#include <cstddef>

#include "graph/model/GphData.h"

namespace talmik7 {

inline std::size_t I(int a) { return static_cast<std::size_t>(a); }
inline bool Valid(float v) { return TGphData::ValidFloat(v); }
inline bool Finite(float v) { return std::isfinite(v); }

}  // namespace talmik7
