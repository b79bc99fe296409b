// What a channel or a reading holds where it has no value.
#pragma once

#include <limits>

inline constexpr float kInf = std::numeric_limits<float>::infinity();
