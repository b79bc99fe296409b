// Channels that follow the motion of the drums and the engine: Time, Speed,
// Distance, engine RPM and the gear ratio, the gear segments of an RPM X
// channel, and two operations on a drum's raw records.
#pragma once

#include <cstdint>

#include "Graphinfo.h"
#include "Solmet32.h"

namespace talmik7 {

// Channel computations (result mask of CalcChannel).
std::uint16_t CalcTime(TDllData* ctx, TRunData& run, TChannel& ch);      // seconds
std::uint16_t CalcSpeed(TDllData* ctx, TRunData& run, TChannel& ch);     // feet per second
std::uint16_t CalcDistance(TDllData* ctx, TRunData& run, TChannel& ch);  // feet from the first record
std::uint16_t CalcRPM(TDllData* ctx, TRunData& run, TChannel& ch);       // thousands of RPM
std::uint16_t CalcGear(TDllData* ctx, TRunData& run, TChannel& ch);      // RPM per foot per second

// Gives the X channel its gear segments: for an RPM channel the stretches in
// which the gear ratio held steady, merged where one gear was interrupted by a
// glitch; for any other X channel (or when nothing can be found out) one
// segment over all points. The calculation's options give the shortest time
// a gear is held and the drift allowed within it. Always 0.
std::uint16_t DetectGears(TDllData* ctx, TRunData* run, TChannel* x, const TSolmetOptions& options);

// Road-load correction of a drum's tick counts (air drag from the two drag
// factors, vehicle weight in pounds). 0 done, 1 no such drum or no force.
std::uint16_t AdjustDrumTicks(TRunData& run, std::uint32_t drum, float weight, float f2, float f3);

}  // namespace talmik7
