/*
 * Builds a run in memory by sampling plain functions of time, so a suite can compare calculated
 * channels with figures worked out by hand. The block builders size a block through the run's own
 * Add call, then fill it by index and hand back a reference that still belongs to the run. A suite
 * sets the time base, adds channels and prepares a unit table before it calculates, either over
 * the whole set or one channel at a time through Compute.
 */
#include "SyntheticRun.h"

#include <cmath>

#include "Solmet32.h"

namespace talmik7::test {

namespace {
// Counts both ends of the span: 10 s at 0.01 s gives 1001 records, numbered 0 to 1000.
std::uint32_t RecordsIn(double seconds, double step) {
  return static_cast<std::uint32_t>(std::floor(seconds / step)) + 1;
}
}  // namespace

TDrumData& AddDrum(TRunData& run, double seconds, double recordStep, const TimeFunction& speed, float circumference,
                   std::uint32_t pulsesPerRev) {
  const std::uint32_t n = RecordsIn(seconds, recordStep);
  TDrumData& d = *run.Drums[run.AddDrumData(n)];
  d.TickPeriod = 1e-6;
  d.Circumference = circumference;
  d.PulsesPerRev = pulsesPerRev;
  for (std::uint32_t i = 0; i < n; ++i) {
    d.PulseTimes[i] = i * recordStep;
    d.Ticks[i] = static_cast<std::uint32_t>(std::llround(d.PulseTimes[i] / d.TickPeriod));
    d.Speed[i] = d.SpeedTimes[i] = d.Accel[i] = kNoValue;
    if (i == 0) continue;
    d.SpeedTimes[i] = (i - 0.5) * recordStep;
    d.Speed[i] = speed(d.SpeedTimes[i]);
  }
  // Record 1 is the earliest with a speed, so the slope to the following record is stored from
  // there on. The last record keeps its no-value marker because no later speed exists.
  for (std::uint32_t i = 2; i < n; ++i)
    d.Accel[i - 1] = (d.Speed[i] - d.Speed[i - 1]) / (d.SpeedTimes[i] - d.SpeedTimes[i - 1]);
  return d;
}

TRPMData& AddRPM(TRunData& run, double seconds, double recordStep, const TimeFunction& rpm) {
  const std::uint32_t n = RecordsIn(seconds, recordStep);
  TRPMData& b = *run.RPMs[run.AddRPMData(n)];
  b.TickPeriod = 1e-6;
  for (std::uint32_t i = 0; i < n; ++i) {
    b.Times[i] = i == 0 ? kNoValue : i * recordStep;
    b.RPM[i] = i == 0 ? kNoValue : rpm(i * recordStep);
  }
  return b;
}

TIntData& AddSensor(TRunData& run, std::uint32_t sensorId, double seconds, double recordStep,
                    const TimeFunction& value) {
  const std::uint32_t n = RecordsIn(seconds, recordStep);
  TIntData& s = *run.Sensors[run.AddIntData(n)];
  s.SensorId = sensorId;
  for (std::uint32_t i = 0; i < n; ++i) {
    s.Times[i] = i * recordStep;
    s.Values[i] = value(s.Times[i]);
  }
  return s;
}

void SetTimeBase(TRunData& run, double seconds, double step) {
  run.TimeStep = step;
  // No extra point for the end, unlike the records: 10 s at 0.02 s gives 500 points, the last at
  // 9.98 s.
  run.Points = static_cast<std::uint32_t>(std::floor(seconds / step));
}

TChannel& AddChannelWithId(TRunData& run, ChannelId id, std::int32_t unitType, const char* name) {
  TChannel& c = *run.Channels[run.AddChannel(ChannelType::Of(id), unitType, name)];
  // AddChannel is given only the type, so the full id, instance included, is written afterwards.
  c.Id = id;
  return c;
}

TChannel* ChannelById(TRunData& run, ChannelId id) {
  for (auto& c : run.Channels)
    if (c->Id == id) return c.get();
  return nullptr;
}

std::unique_ptr<TDllData> PlainSet() {
  auto set = std::make_unique<TDllData>();
  for (std::int32_t type = 0; type <= 12; ++type) {
    auto u = std::make_unique<TUnit>();
    // Type and position in the table agree, which SetUnit relies on when it indexes by type.
    u->type = u->id = type;
    set->Units.push_back(std::move(u));
  }
  return set;
}

void SetUnit(TDllData& set, std::int32_t type, double scale, double offset) {
  set.Units[static_cast<std::size_t>(type)]->scale = scale;
  set.Units[static_cast<std::size_t>(type)]->offset = offset;
}

std::vector<float> Compute(TDllData* set, TRunData& run, ChannelId id, std::int32_t unitType, std::uint16_t* result,
                           TChannel* out) {
  TChannel local;
  TChannel& ch = out ? *out : local;
  ch.Values.clear();  // computed afresh, not answered from the cache
  ch.Id = ChannelId(id);
  ch.UnitType = unitType;
  const std::uint16_t r = ::CalcChannel(set, &run, &ch);
  if (result) *result = r;
  return ch.Values;
}

}  // namespace talmik7::test
