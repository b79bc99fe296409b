// The weather of a run as channels, and its atmospheric correction factor.
#pragma once

#include <cstdint>

#include "Graphinfo.h"

namespace talmik7 {

// The correction factor of the selected formula for the run's weather; sets
// the run's flag 0x100 when it applies and clears it when the run's air
// pressure (19 inHg or less) or the formula does not allow it. Without a
// selected formula: 1.0, the flag as it was. A weather value the formula
// needs that the run lacks (TRunData::kFlagNo...), or weather that gives
// the formula no number above 0, leaves it uncomputed: 1.0, the flag clear
// and the reason in the run's CFLacks.
double CalcCorrectionFactor(const TDllData& ctx, TRunData& run);
// The weather values (TRunData::kFlagNo... bits) a formula reads: the
// barometer for a pressure term, with the air's temperature and humidity
// when it takes the vapour off; the temperature for a temperature term.
std::uint32_t CorrectionInputs(const TCorrectionFactor& f);

// Channel computations (result mask of CalcChannel).
std::uint16_t CalcAirTemperature(TDllData* ctx, TRunData& run, TChannel& ch);  // degrees Celsius
std::uint16_t CalcAirPressure(TDllData* ctx, TRunData& run, TChannel& ch);     // inches of mercury
std::uint16_t CalcHumidity(TDllData* ctx, TRunData& run, TChannel& ch);        // percent

}  // namespace talmik7
