// How every view of a run (the graph's conditions line, the printed
// heading, the export, the run information) writes a weather value: its
// number, or kAbsentWeatherText where the run has no reading of it; and
// the correction factor, or why there is none.
#pragma once

#include <cstdint>
#include <string>

#include "ChannelId.h"
#include "Graphinfo.h"
#include "Resource.h"
#include "vcl/Format.h"

namespace talmik7 {

inline constexpr const char* kAbsentWeatherText = "--";

// `value` in `format` (the class library's formatting), or the absent text
// when any of the run's `absent` flags (TRunData::kFlagNo...) is set: a
// value worked out from others lacks when one of them does.
inline std::string WeatherText(const TRunData& run, std::uint32_t absent, const char* format, double value) {
  return (run.Flags & absent) ? std::string(kAbsentWeatherText) : Format(format, value);
}

// The run's correction factor in `format`, or, where the run's weather
// could not give it (TRunData::CFLacks), the absent text followed by the
// weather values it lacks: "-- (no Air Temperature, Humidity)".
inline std::string CorrectionText(const TRunData& run, const char* format) {
  if (run.CFLacks == 0) return Format(format, run.CF);
  std::string lacks;
  for (const auto& [flag, channel] : {std::pair{TRunData::kFlagNoAirTemp, ChannelType::AirTemperature},
                                      {TRunData::kFlagNoBarometer, ChannelType::AirPressure},
                                      {TRunData::kFlagNoHumidity, ChannelType::Humidity}}) {
    if (!(run.CFLacks & flag)) continue;
    lacks += (lacks.empty() ? "" : ", ") + std::string(GetChannelString(channel, 0));
  }
  std::string text = kAbsentWeatherText;
  if (!lacks.empty()) text += " (" + Format(StrId(2497, "no %s").c_str(), lacks.c_str()) + ")";
  return text;
}

}  // namespace talmik7
