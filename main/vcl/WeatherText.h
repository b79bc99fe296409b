// How every view of a run (the graph's conditions line, the printed
// heading, the export, the run information) writes a weather value: its
// number, or kAbsentWeatherText where the run's file does not hold it.
#pragma once

#include <cstdint>
#include <string>

#include "Graphinfo.h"
#include "vcl/Format.h"

namespace talmik7 {

inline constexpr const char* kAbsentWeatherText = "--";

// `value` in `format` (the class library's formatting), or the absent text
// when any of the run's `absent` flags (TRunData::kFlagNo...) is set: a
// value worked out from others lacks when one of them does.
inline std::string WeatherText(const TRunData& run, std::uint32_t absent, const char* format, double value) {
  return (run.Flags & absent) ? std::string(kAbsentWeatherText) : Format(format, value);
}

}  // namespace talmik7
