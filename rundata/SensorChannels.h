// Channels of the analog sensors and the add-on data sources: air/fuel ratio,
// the brake's torque cell and the float channels.
#pragma once

#include <cstdint>

#include "Graphinfo.h"

namespace talmik7 {

// Sensor numbers (low 16 bits of a sensor block's id; the high 16 bits count
// the instance).
inline constexpr std::uint32_t kAirTemperatureSensor = 256;
inline constexpr std::uint32_t kHumiditySensor = 257;
inline constexpr std::uint32_t kBarometerSensor = 258;
inline constexpr std::uint32_t kAirFuelSensor = 260;
inline constexpr std::uint32_t kAirFuelSensor2 = 1028;
inline constexpr std::uint32_t kTorqueCellSensor = 261;

// Channel computations (result mask of CalcChannel).
std::uint16_t CalcAirFuel(TDllData* ctx, TRunData& run, TChannel& ch);
// The torque cell of the channel's instance, ft-lb; without a data set no
// unit and no result bit.
std::uint16_t CalcMeasuredTorque(TDllData* ctx, TRunData& run, TChannel& ch);
std::uint16_t CalcFloatChannel(TDllData* ctx, TRunData& run, TChannel& ch);

// Resamples a sensor block onto the run's time base, `lag` seconds late: a
// point is valid with two samples on each side, the two around it present.
void ResampleSensor(const TRunData& run, const TIntData& s, double lag, TChannel& ch);
// The last sensor block with exactly this id, or null.
const TIntData* LastSensor(const TRunData& run, std::uint32_t sensorId);

}  // namespace talmik7
