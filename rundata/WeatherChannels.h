// The weather of a run as channels, and its atmospheric correction factor.
#pragma once

#include <cstdint>

#include "Graphinfo.h"

namespace talmik7 {

// The correction factor of the selected formula for the run's weather; sets
// the run's flag 0x100 when it applies and clears it when the run's air
// pressure (19 inHg or less) or the formula does not allow it. Without a
// selected formula: 1.0, the flag as it was.
double CalcCorrectionFactor(const TDllData& ctx, TRunData& run);

// Channel computations (result mask of CalcChannel).
std::uint16_t CalcAirTemperature(TDllData* ctx, TRunData& run, TChannel& ch);  // degrees Celsius
std::uint16_t CalcAirPressure(TDllData* ctx, TRunData& run, TChannel& ch);     // inches of mercury
std::uint16_t CalcHumidity(TDllData* ctx, TRunData& run, TChannel& ch);        // percent

}  // namespace talmik7
