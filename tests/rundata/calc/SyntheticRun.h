// Runs built in memory for the calculation suites: data blocks filled from
// functions of time, as the block decoders would fill them, and a data set
// with a plain unit table.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Graphinfo.h"

namespace talmik7::test {

using TimeFunction = std::function<double(double)>;

// A drum block of `seconds` with one record every `recordStep` seconds:
// pulse i at i * recordStep, speed record i (from 1 on) at the middle of the
// interval before it with speed(t); record 0 has no speed, as decoded.
TDrumData& AddDrum(TRunData& run, double seconds, double recordStep, const TimeFunction& speed,
                   float circumference = 10.0f, std::uint32_t pulsesPerRev = 1);
// An RPM block with a value every `recordStep` seconds (record 0 has none).
TRPMData& AddRPM(TRunData& run, double seconds, double recordStep, const TimeFunction& rpm);
// A sensor block of a sensor id with samples every `recordStep` seconds.
TIntData& AddSensor(TRunData& run, std::uint32_t sensorId, double seconds, double recordStep,
                    const TimeFunction& value);
// The common time base: 0.02 s steps over `seconds`.
void SetTimeBase(TRunData& run, double seconds, double step = 0.02);
// Adds a channel with its id as given (type and instance) and returns it.
TChannel& AddChannelWithId(TRunData& run, ChannelId id, std::int32_t unitType, const char* name);
TChannel* ChannelById(TRunData& run, ChannelId id);
// The values of channel `id` computed afresh over `run` with the data set
// `set`; the library's answer in `result`, the channel itself in `out`.
std::vector<float> Compute(TDllData* set, TRunData& run, ChannelId id, std::int32_t unitType,
                           std::uint16_t* result = nullptr, TChannel* out = nullptr);

// A data set with one unit per type 0..12, each scale 1 and offset 0.
std::unique_ptr<TDllData> PlainSet();
void SetUnit(TDllData& set, std::int32_t type, double scale, double offset = 0.0);

}  // namespace talmik7::test
