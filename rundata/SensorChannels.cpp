/*
 * Computes channels from a run's sensor and float blocks by interpolating their samples onto the
 * run's even time grid, Points values spaced TimeStep apart. Each calculation resets the channel,
 * finds its block or returns NoSource, resamples, and converts to the display unit where one
 * applies. The range update comes last because it has to see the converted values. Grid points
 * without a usable sample on both sides keep what StartValues gave them.
 */
#include "rundata/SensorChannels.h"

#include <cmath>
#include <limits>

#include "RunFileFormat.h"
#include "rundata/Calculate.h"
#include "rundata/Numeric.h"

namespace talmik7 {

namespace {

// Sensor and float-channel samples at or below the lowest float are missing.
// The sensors answer late by these many seconds.
constexpr double kAirFuelLag = 0.175;
constexpr double kTorqueCellLag = 0.15;
// The clamp range of an air/fuel channel whose block carries no display limits.
constexpr float kAirFuelHigh = 18.0f;
constexpr float kAirFuelLow = 10.0f;

// The instance fills the upper 16 bits and the sensor kind the lower ones: instance 2 of kind 5
// gives 0x20005.
std::uint32_t WithInstance(ChannelId id, std::uint32_t sensor) { return (ChannelType::InstanceOf(id) << 16) + sensor; }

}  // namespace

// When several blocks carry the id, the last one wins. The run keeps ownership of the block; null
// means none matched.
const TIntData* LastSensor(const TRunData& run, std::uint32_t sensorId) {
  const TIntData* found = nullptr;
  for (const auto& s : run.Sensors)
    if (s && s->SensorId == sensorId) found = s.get();
  return found;
}

// The lag is added to the time looked up: with 0.15 s, the point at 2.00 s takes the value
// recorded at 2.15 s.
void ResampleSensor(const TRunData& run, const TIntData& s, double lag, TChannel& ch) {
  StartValues(ch, run.Points);
  const std::vector<double>& v = s.Values;
  Resampler r(s.Times, UsableCount(s.Count, s.Values, s.Times));
  for (std::uint32_t i = 0; i < run.Points; ++i) {
    const double t = i * run.TimeStep + lag;
    const std::uint32_t j = r.Seek(t);
    // Both neighbours must be real samples, since interpolating towards a missing one would give a
    // huge negative value.
    if (r.Inside() && v[j - 1] > kLowestFloat && v[j] > kLowestFloat) ch.Values[i] = NarrowToFloat(r.Interpolate(v, t));
  }
}

std::uint16_t CalcAirFuel(TDllData* ctx, TRunData& run, TChannel& ch) {
  BeginChannel(ch);
  const TIntData* s = LastSensor(run, WithInstance(ch.Id, kAirFuelSensor));
  if (!s) s = LastSensor(run, WithInstance(ch.Id, kAirFuelSensor2));
  if (!s) return CalcResult::NoSource;
  ResampleSensor(run, *s, kAirFuelLag, ch);
  const std::uint16_t result = ApplyChannelUnit(ctx, ch);

  const runfile::MeasureHeader header(s->Header);
  const TUnit* unit = UsableUnit(ctx, ch.UnitType);
  auto display = [unit](float v) { return unit ? ToUnit(v, *unit) : v; };
  float upper, lower;
  // A zero in either limit discards both, so a block with 0 and 20 also gets the default range.
  if (header.UpperDisplayLimit() == 0.0 || header.LowerDisplayLimit() == 0.0) {
    // The ratio is held to 10..18; in a display unit the same range in that unit.
    upper = display(kAirFuelHigh);
    lower = display(kAirFuelLow);
    ch.FloatTag = 0;
  } else {
    upper = display(NarrowToFloat(header.UpperDisplayLimit()));
    lower = display(NarrowToFloat(header.LowerDisplayLimit()));
    ch.FloatTag = header.ChannelValue();
  }
  ch.UpperLimit = upper;
  ch.LowerLimit = lower;
  ch.LimitPairs[0] = {upper, lower};
  ch.LimitPairs[2] = {lower, upper};
  UpdateRange(ch);
  return result;
}

std::uint16_t CalcMeasuredTorque(TDllData* ctx, TRunData& run, TChannel& ch) {
  BeginChannel(ch);
  // The k-th torque cell belongs to drum k.
  const TIntData* s = nullptr;
  std::uint32_t position = 0;
  for (const auto& b : run.Sensors) {
    if (!b || (b->SensorId & 0xFFFF) != kTorqueCellSensor) continue;
    // Only torque cells advance the position, so instance 1 takes the second torque cell in block
    // order, whatever the upper half of its id holds.
    if (position++ == ChannelType::InstanceOf(ch.Id)) {
      s = b.get();
      break;
    }
  }
  if (!s) return CalcResult::NoSource;
  ResampleSensor(run, *s, kTorqueCellLag, ch);
  const std::uint16_t result = ctx ? ApplyChannelUnit(ctx, ch) : 0;
  UpdateRange(ch);
  return result;
}

std::uint16_t CalcFloatChannel(TDllData* ctx, TRunData& run, TChannel& ch) {
  BeginChannel(ch);
  const TFloatData* f = nullptr;
  for (const auto& b : run.Floats)
    if (b && b->Id == ch.Id) f = b.get();
  if (!f) return CalcResult::NoSource;

  const runfile::MeasureHeader header(f->Header);
  ch.FloatTag = header.ChannelValue();
  ch.UnitType = header.UnitType();
  // A limit that is zero or not finite as a float is stored as minus infinity.
  auto limit = [](double v) {
    const float x = NarrowToFloat(v);
    return std::isfinite(x) && x != 0.0f ? x : -std::numeric_limits<float>::infinity();
  };
  ch.LimitPairs[2] = {limit(header.LowerDisplayLimit()), limit(header.UpperDisplayLimit())};

  StartValues(ch, run.Points);
  const std::vector<float>& v = f->Values;
  const std::vector<double>& times = f->Times;
  Resampler r(times, UsableCount(f->Count, f->Values, f->Times));
  for (std::uint32_t i = 0; i < run.Points; ++i) {
    const double t = i * run.TimeStep;
    const std::uint32_t j = r.Seek(t);
    // The negated comparisons also skip NaN samples.
    if (!r.Inside() || !(v[j - 1] > kLowestFloat) || !(v[j] > kLowestFloat)) continue;
    const float a = v[j - 1], b = v[j];
    // For samples 10 and 20 at 1.0 s and 1.5 s, the time 1.25 s gives the fraction 0.5 and the
    // value 15.
    const float fraction = static_cast<float>((t - times[j - 1]) / (times[j] - times[j - 1]));
    ch.Values[i] = a + (b - a) * fraction;
  }
  // Unit type 0 means none; no result bit either way.
  if (ctx && ch.UnitType > 0 && static_cast<std::uint32_t>(ch.UnitType) < ctx->UnitCount()) ApplyChannelUnit(ctx, ch);
  UpdateRange(ch);
  return 0;
}

}  // namespace talmik7
