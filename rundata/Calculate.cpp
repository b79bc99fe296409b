#include "rundata/Calculate.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

#include "ExportGuard.h"
#include "Solmet32.h"
#include "rundata/MotionChannels.h"
#include "rundata/Numeric.h"
#include "rundata/PowerChannels.h"
#include "rundata/RunPool.h"
#include "rundata/SensorChannels.h"
#include "rundata/Smoothing.h"
#include "rundata/SolmetOptions.h"
#include "rundata/ValueLoops.h"
#include "rundata/WeatherChannels.h"

namespace talmik7 {

namespace {

// Unit types whose display copies of the weather values CalculateData fills.

using Computation = std::uint16_t (*)(TDllData* ctx, TRunData& run, TChannel& ch);
// The force, power and torque channels, which share what they resample from the drums.
using DrumComputation = std::uint16_t (*)(TDllData* ctx, TRunData& run, TChannel& ch, DrumPointsShare* shared);

struct DispatchEntry {
  ChannelId type;
  Computation compute;
  DrumComputation drumCompute;

  constexpr DispatchEntry(ChannelId t, Computation c) : type(t), compute(c), drumCompute(nullptr) {}
  constexpr DispatchEntry(ChannelId t, DrumComputation c) : type(t), compute(nullptr), drumCompute(c) {}
  std::uint16_t operator()(TDllData* ctx, TRunData& run, TChannel& ch, DrumPointsShare* shared) const {
    return compute ? compute(ctx, run, ch) : drumCompute(ctx, run, ch, shared);
  }
};

// One computation per channel type; any other type computes nothing.
constexpr DispatchEntry kDispatch[] = {
    {ChannelType::Time, CalcTime},
    {ChannelType::Speed, CalcSpeed},
    {ChannelType::RPM, CalcRPM},
    {ChannelType::AirFuel, CalcAirFuel},
    {ChannelType::Gear, CalcGear},
    {ChannelType::AirPressure, CalcAirPressure},
    {ChannelType::Humidity, CalcHumidity},
    {ChannelType::AirTemperature, CalcAirTemperature},
    {ChannelType::Distance, CalcDistance},
    {ChannelType::DrumPower, CalcDrumPower},
    {ChannelType::Power, CalcPower},
    {ChannelType::ClutchPower, CalcClutchPower},
    {ChannelType::DrumTorque, CalcDrumTorque},
    {ChannelType::Torque, CalcTorque},
    {ChannelType::MeasuredTorque, CalcMeasuredTorque},
    {ChannelType::DrumForce, CalcDrumForce},
    {ChannelType::Force, CalcForce},
};

constexpr DispatchEntry kFloatChannel{ChannelType::None, CalcFloatChannel};

const DispatchEntry* FindComputation(ChannelId id) {
  if (ChannelType::IsFloat(id)) return &kFloatChannel;
  const ChannelId type = ChannelType::Of(id);
  for (const DispatchEntry& e : kDispatch)
    if (e.type == type) return &e;
  return nullptr;
}

std::int32_t RoundToInt32(double x) {
  const double r = std::floor(x + 0.5);
  if (!(r >= std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  if (r > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(r);
}

// The display copies of the run's weather values and altitude.
void SetDisplayValues(const TDllData& ctx, TRunData& run) {
  run.HumidityDisplay = run.Humidity;
  if (const TUnit* u = UsableUnit(&ctx, UnitType::Pressure)) {
    run.BarometerDisplay = u->ToDisplay(run.Barometer);
    run.VaporDisplay = u->ToDisplay(run.VaporPressure);
  } else {
    run.BarometerDisplay = run.Barometer;
    run.VaporDisplay = run.VaporPressure;
  }
  if (const TUnit* u = UsableUnit(&ctx, UnitType::Temperature))
    run.AirTempDisplay = u->ToDisplay(run.AirTemp);
  else
    run.AirTempDisplay = run.AirTemp;
  // Rounded to the nearest whole display unit; below sea level the same way.
  if (const TUnit* u = UsableUnit(&ctx, UnitType::Length))
    run.AltitudeDisplay = RoundToInt32(u->ToDisplay(run.Altitude));
  else
    run.AltitudeDisplay = run.Altitude;
}

TChannel* FindChannel(TRunData& run, ChannelId id, bool last) {
  TChannel* found = nullptr;
  for (auto& c : run.Channels) {
    if (!c || c->Id != id) continue;
    found = c.get();
    if (!last) break;
  }
  return found;
}

// The X list: with RPM on the X axis and several drums, the RPM channel of
// each drum that has a selected channel (at most three); otherwise the one
// channel of the X id, or an empty entry when the run has none.
void BuildXList(const TDllData& ctx, TRunData& run) {
  run.XChannels.clear();
  const ChannelId xId = ctx.XChannelId;
  if (xId == ChannelType::RPM && run.DrumCount() > 1) {
    for (std::uint32_t k = 0; k < run.DrumCount() && run.XChannels.size() < kMaxXChannels; ++k) {
      const bool wanted = std::any_of(ctx.SelectedIds.begin(), ctx.SelectedIds.end(), [k](ChannelId id) {
        return id != ChannelType::None && ChannelType::InstanceOf(id) == k;
      });
      if (wanted) run.XChannels.push_back(FindChannel(run, ChannelType::Make(ChannelType::RPM, k), false));
    }
  } else {
    run.XChannels.push_back(FindChannel(run, xId, true));
  }
  for (TChannel* x : run.XChannels) {
    if (!x) continue;
    x->LineIndex = 0;
    x->XValues = nullptr;
  }
}

void ClearXLink(TChannel& ch) {
  ch.XValues = nullptr;
  ch.Gears.reset();
  ch.XMax = -kInf;
  ch.XMin = kInf;
}

// The X channel of a selected channel: with RPM on the X axis and several X
// channels, the RPM channel of the same drum (the first entry when that
// drum's RPM is not listed); otherwise the first entry.
TChannel* XChannelFor(const TDllData& ctx, const TRunData& run, const TChannel& ch) {
  if (run.XChannels.empty()) return nullptr;
  if (ctx.XChannelId == ChannelType::RPM && run.XChannels.size() > 1) {
    const std::uint32_t instance = ChannelType::InstanceOf(ch.Id);
    for (TChannel* x : run.XChannels)
      if (x && ChannelType::InstanceOf(x->Id) == instance) return x;
  }
  return run.XChannels.front();
}

bool Contains(const std::vector<const TChannel*>& done, const TChannel* ch) {
  return std::find(done.begin(), done.end(), ch) != done.end();
}

// Appends the bit pattern of a number.
template <class T>
void AddKey(std::vector<std::uint64_t>& key, T v) {
  if constexpr (std::is_floating_point_v<T>)
    key.push_back(std::bit_cast<std::uint64_t>(static_cast<double>(v)));
  else
    key.push_back(static_cast<std::uint64_t>(v));
}

// What every computation of a run reads besides the run's data blocks: the
// run's scalars and the data set's units and correction factor.
void AddRunInputs(std::vector<std::uint64_t>& key, const TDllData& ctx, const TRunData& run) {
  AddKey(key, run.Points);
  AddKey(key, run.TimeStep);
  AddKey(key, run.CF);
  AddKey(key, run.LoadKind);
  AddKey(key, run.AirTemp);
  AddKey(key, run.Humidity);
  AddKey(key, run.Barometer);
  AddKey(key, run.VaporPressure);
  AddKey(key, run.Altitude);
  AddKey(key, run.DrumCount());
  AddKey(key, run.RPMCount());
  AddKey(key, run.SensorCount());
  AddKey(key, run.FloatCount());
  AddKey(key, ctx.SelectedCF);
  AddKey(key, ctx.Units.size());
  for (const auto& u : ctx.Units) {
    AddKey(key, u ? 1 : 0);
    if (!u) continue;
    AddKey(key, u->scale);
    AddKey(key, u->offset);
  }
}

// Everything a channel's computation reads besides the run's data blocks,
// as bit patterns: the channel, the run's scalars and the data set's units
// and correction factor.
std::vector<std::uint64_t> ComputedKey(const TDllData& ctx, const TRunData& run, const TChannel& ch) {
  std::vector<std::uint64_t> key;
  key.reserve(24 + 3 * ctx.Units.size());
  AddKey(key, ch.Id.Value());
  AddKey(key, ch.UnitType);
  AddRunInputs(key, ctx, run);
  // Clutch power is smoothed before its coast-down loss is added.
  AddKey(key, ChannelType::Of(ch.Id) == ChannelType::ClutchPower ? ctx.Smoothing : 0);
  return key;
}

// Which blocks and arrays a run holds: each block's address and count, and
// each array's address and length.
template <class Block, class... Arrays>
void AddBlocks(std::vector<std::uint64_t>& key, const std::vector<std::unique_ptr<Block>>& blocks, Arrays... arrays) {
  AddKey(key, blocks.size());
  for (const auto& b : blocks) {
    AddKey(key, reinterpret_cast<std::uintptr_t>(b.get()));
    if (!b) continue;
    AddKey(key, b->Count);
    ((AddKey(key, reinterpret_cast<std::uintptr_t>(((*b).*arrays).data())), AddKey(key, ((*b).*arrays).size())), ...);
  }
}

}  // namespace

// The values of a channel as its computation left them, with their inputs.
struct TComputedValues {
  std::vector<std::uint64_t> key;
  std::uint16_t result = 0;
  std::vector<float> values;
  std::uint32_t count = 0;
  float max = 0.0f;
  float min = 0.0f;
  float upperLimit = 0.0f;
  float lowerLimit = 0.0f;
  std::int32_t floatTag = 0;
  std::int32_t unitType = 0;
  // Set by each ComputeChannel: the values above were taken, not computed.
  bool restored = false;
  // The gear detection of these values as the X channel: the values it
  // left and its segments, under these options.
  bool gearsKept = false;
  double minGearTime = 0.0;
  double maxDriftRate = 0.0;
  std::vector<float> valuesAfterGears;
  std::shared_ptr<const TGears> gears;
};

namespace {

void KeepComputed(TComputedValues& c, const TChannel& ch) {
  c.values = ch.Values;
  c.count = ch.Count;
  c.max = ch.Max;
  c.min = ch.Min;
  c.upperLimit = ch.UpperLimit;
  c.lowerLimit = ch.LowerLimit;
  c.floatTag = ch.FloatTag;
  c.unitType = ch.UnitType;
}

// Whether the channel keeps +infinity as the mark of a point without a
// torque-cell reading: one drum's force, power and torque of a run under load.
bool MarksMissingCell(const TRunData* run, const TChannel& ch) {
  const ChannelId type = ChannelType::Of(ch.Id);
  return run && run->LoadKind != 0 &&
         (type == ChannelType::DrumForce || type == ChannelType::DrumPower || type == ChannelType::DrumTorque);
}

void RestoreComputed(const TComputedValues& c, TChannel& ch) {
  ch.Values = c.values;
  ch.Count = c.count;
  ch.Max = c.max;
  ch.Min = c.min;
  ch.UpperLimit = c.upperLimit;
  ch.LowerLimit = c.lowerLimit;
  ch.FloatTag = c.floatTag;
  ch.UnitType = c.unitType;
}

}  // namespace

void ForgetComputedValues(TRunData& run) {
  for (auto& c : run.Channels)
    if (c) c->Computed.reset();
  run.Work.reset();
}

std::vector<std::uint64_t> RunWorkKey(const TDllData& ctx, const TRunData& run) {
  std::vector<std::uint64_t> key;
  key.reserve(24 + 3 * ctx.Units.size() +
              8 * (run.Drums.size() + run.RPMs.size() + run.Sensors.size() + run.Floats.size()));
  AddRunInputs(key, ctx, run);
  AddBlocks(key, run.Drums, &TDrumData::Ticks, &TDrumData::Speed, &TDrumData::SpeedTimes, &TDrumData::Accel,
            &TDrumData::PulseTimes, &TDrumData::LossCoefs);
  AddBlocks(key, run.RPMs, &TRPMData::Ticks, &TRPMData::RPM, &TRPMData::Times);
  AddBlocks(key, run.Sensors, &TIntData::Values, &TIntData::Times, &TIntData::Coefs);
  AddBlocks(key, run.Floats, &TFloatData::Values, &TFloatData::Times);
  return key;
}

// The gear detection of an X channel, taken from the last one when the
// channel's values were just restored and the options are unchanged.
void DetectGearsKept(TDllData& ctx, TRunData& run, TChannel* x, const TSolmetOptions& o) {
  TComputedValues* kept = x ? x->Computed.get() : nullptr;
  if (kept && kept->restored && kept->gearsKept && kept->minGearTime == o.MinGearTime &&
      kept->maxDriftRate == o.MaxDriftRate && kept->valuesAfterGears.size() == x->Values.size()) {
    x->Values = kept->valuesAfterGears;
    // A table of its own, as a new detection gives: the graph marks a segment in it.
    auto gears = std::make_shared<TGears>(*kept->gears);
    gears->SelectedGear = 0;
    x->Gears = std::move(gears);
    return;
  }
  DetectGears(&ctx, &run, x, o);
  if (!kept || !x->Gears) return;
  kept->gearsKept = true;
  kept->minGearTime = o.MinGearTime;
  kept->maxDriftRate = o.MaxDriftRate;
  kept->valuesAfterGears = x->Values;
  kept->gears = std::make_shared<const TGears>(*x->Gears);
}

// ---- helpers ----

const TUnit* UsableUnit(const TDllData* ctx, std::int32_t unitType) {
  if (!ctx || unitType < 0 || static_cast<std::uint32_t>(unitType) >= ctx->UnitCount()) return nullptr;
  return ctx->Units[static_cast<std::size_t>(unitType)].get();
}

float ToUnit(float v, const TUnit& unit) {
  if (!std::isfinite(v)) return v;
  const float scaled = NarrowToFloat(v * unit.scale);
  return NarrowToFloat(scaled + unit.offset);
}

void BeginChannel(TChannel& ch) {
  ch.Values.clear();
  ch.Count = 0;
  ch.Max = -kInf;
  ch.Min = kInf;
}

void StartValues(TChannel& ch, std::uint32_t points) {
  ch.Values.assign(points, -kInf);
  ch.Count = points;
}

std::uint16_t ApplyChannelUnit(const TDllData* ctx, TChannel& ch) {
  const TUnit* unit = UsableUnit(ctx, ch.UnitType);
  if (!unit) return CalcResult::NoUnit;
  for (float& v : ch.Values) v = ToUnit(v, *unit);
  return 0;
}

void KeepValuesFinite(const TRunData* run, TChannel& ch) {
  MakeMarkersUniform(ch.Values.data(), ch.Values.size(), MarksMissingCell(run, ch));
}

std::uint16_t ApplyUnitAndRange(const TDllData* ctx, TChannel& ch) {
  const TUnit* unit = UsableUnit(ctx, ch.UnitType);
  if (!unit) {
    UpdateRange(ch);
    return CalcResult::NoUnit;
  }
  ToUnitAndWiden(ch.Values.data(), ch.Values.size(), unit->scale, unit->offset, ch.Max, ch.Min);
  return 0;
}

void UpdateRange(TChannel& ch) { WidenByFinite(ch.Values.data(), ch.Values.size(), ch.Max, ch.Min); }

void MaskToGears(TChannel& ch) {
  if (!ch.Gears) return;
  const TGears& g = *ch.Gears;
  const std::uint32_t segments = UsableCount(g.Count, g.Start, g.End);
  // Points covered by some segment: +1 where a segment starts, -1 after its end.
  const std::size_t n = ch.Values.size();
  std::vector<std::int32_t> edges(n + 1, 0);
  for (std::uint32_t k = 0; k < segments; ++k) {
    if (g.Start[k] > g.End[k] || g.Start[k] >= n) continue;
    ++edges[g.Start[k]];
    --edges[std::min<std::size_t>(std::size_t{g.End[k]} + 1, n)];
  }
  std::int32_t covering = 0;
  for (std::size_t i = 0; i < n; ++i) {
    covering += edges[i];
    if (covering == 0) ch.Values[i] = -kInf;
  }
}

Resampler::Resampler(const std::vector<double>& times, std::uint32_t count)
    : times_(times.data()), n_(UsableCount(count, times)) {}

const TDrumData* DrumOf(const TRunData& run, ChannelId id) {
  const std::uint32_t k = ChannelType::InstanceOf(id);
  return k < run.DrumCount() ? run.Drums[k].get() : nullptr;
}

const TRPMData* RPMBlockOf(const TRunData& run, ChannelId id) {
  if (run.RPMCount() == 0) return nullptr;
  const std::uint32_t k = ChannelType::InstanceOf(id);
  return k < run.RPMCount() ? run.RPMs[k].get() : run.RPMs[0].get();
}

// ---- the exported operations ----

std::int32_t UpdateGraphableTable(TDllData& ctx) {
  ctx.DistinctIds.clear();
  ctx.DistinctUnits.clear();
  for (auto& flags : ctx.Graphable) flags.clear();

  ctx.DistinctIds.push_back(ChannelType::None);
  ctx.DistinctUnits.push_back(const_cast<TUnit*>(UsableUnit(&ctx, 0)));
  for (const auto& run : ctx.Runs) {
    if (!run) continue;
    for (const auto& c : run->Channels) {
      if (!c) continue;
      if (std::find(ctx.DistinctIds.begin() + 1, ctx.DistinctIds.end(), c->Id) != ctx.DistinctIds.end()) continue;
      ctx.DistinctIds.push_back(c->Id);
      ctx.DistinctUnits.push_back(const_cast<TUnit*>(UsableUnit(&ctx, c->UnitType)));
    }
  }

  const std::size_t n = ctx.DistinctIds.size();
  for (auto& flags : ctx.Graphable) flags.assign(n, 0);
  for (std::size_t k = 0; k < n; ++k) {
    const ChannelId id = ctx.DistinctIds[k];
    const ChannelId t = ChannelType::Of(id);
    // The RPM channel of a second or later drum is never offered.
    if (t == ChannelType::RPM && id != ChannelType::RPM) continue;
    if (t == ChannelType::Time || t == ChannelType::Speed || t == ChannelType::RPM)
      ctx.Graphable[0][k] = 1;
    else if (t == ChannelType::None)
      ctx.Graphable[0][k] = n == 1 ? 1 : 0;
    for (int axis = 1; axis < TDllData::kAxes; ++axis) ctx.Graphable[axis][k] = t == ChannelType::Time ? 0 : 1;
  }
  return 0;
}

namespace {

// Prepares one run (weather display values, X list, selected slots,
// correction factor) and computes its X and selected channels.
std::uint16_t CalculateOneRun(TDllData& ctx, TRunData& run, const TSolmetOptions& options) {
  // Force, power and torque channels computed without the data set share their drum values too.
  DrumPointsShare shared;
  SetDisplayValues(ctx, run);
  run.Selected.fill(nullptr);
  if (ctx.RecalcAll) ForgetComputedValues(run);
  BuildXList(ctx, run);
  for (auto& c : run.Channels) {
    if (!c) continue;
    TChannel& ch = *c;
    ch.LineIndex = -1;
    ch.Values.clear();
    ch.Count = 0;
    ch.PointSpacing = 0.0;
    // The X channel's values are about to go: no channel keeps pointing at them.
    ch.XValues = nullptr;
    for (std::size_t k = 0; k < ctx.SelectedIds.size(); ++k) {
      if (ch.Id != ctx.SelectedIds[k]) continue;
      run.Selected[k] = &ch;
      ch.LineIndex = static_cast<std::int32_t>(k % 6) + 1;
    }
  }
  run.CF = CalcCorrectionFactor(ctx, run);
  return CalculateRun(ctx, run, options, shared);
}

}  // namespace

std::uint16_t CalculateAllRuns(TDllData& ctx, const TSolmetOptions& options) {
  // The runs are independent of one another: each is worked on by one thread.
  std::vector<std::uint16_t> results(ctx.Runs.size(), 0);
  ForEachRun(
      ctx.Runs.size(),
      [&](std::size_t k) {
        if (ctx.Runs[k]) results[k] = CalculateOneRun(ctx, *ctx.Runs[k], options);
      },
      ctx.Threads);
  std::uint16_t result = 0;
  for (std::uint16_t r : results) result |= r;
  ctx.RecalcAll = 0;
  return result;
}

std::uint16_t ComputeChannel(TDllData* ctx, TRunData* run, TChannel* ch, DrumPointsShare* shared) {
  if (!ch || !run) return 0;
  if (ctx && !ch->Values.empty() && ch->Count == run->Points && ch->CFKey == ctx->SelectedCF &&
      ch->SmoothKey == ctx->Smoothing)
    return 0;
  std::uint16_t result = 0;
  if (const DispatchEntry* compute = FindComputation(ch->Id)) {
    if (ctx && ch->Computed && ch->Computed->key == ComputedKey(*ctx, *run, *ch)) {
      // Nothing it is computed from has changed: only what follows is done again.
      RestoreComputed(*ch->Computed, *ch);
      ch->Computed->restored = true;
      result = ch->Computed->result;
    } else {
      result = (*compute)(ctx, *run, *ch, shared);
      KeepValuesFinite(run, *ch);
      if (ctx) {
        ch->Computed = std::make_shared<TComputedValues>();
        ch->Computed->key = ComputedKey(*ctx, *run, *ch);
        ch->Computed->result = result;
        KeepComputed(*ch->Computed, *ch);
      }
    }
  } else {
    KeepValuesFinite(run, *ch);
  }
  if (ctx) {
    ch->SmoothKey = ctx->Smoothing;
    ch->CFKey = ctx->SelectedCF;
  }
  return result;
}

// ---- the steps ----

std::uint16_t CalculateRuns(TDllData& ctx, const TSolmetOptions& options) {
  std::uint16_t result = 0;
  for (auto& up : ctx.Runs) {
    if (!up) continue;
    DrumPointsShare shared;
    result |= CalculateRun(ctx, *up, options, shared);
  }
  return result;
}

std::uint16_t CalculateRun(TDllData& ctx, TRunData& run, const TSolmetOptions& options, DrumPointsShare& shared) {
  std::uint16_t result = 0;
  if (!(run.Flags & TRunData::kFlagKeepStepRanges)) FindStepRanges(run, &shared);

  // A channel that is both the X channel and selected, or selected twice, is
  // computed and post-processed once: its values do not depend on how often
  // it is shown.
  std::vector<const TChannel*> done;
  for (TChannel* x : run.XChannels) {
    result |= ComputeChannel(&ctx, &run, x);
    DetectGearsKept(ctx, run, x, options);
    if (!x) continue;
    if (run.StepCount > 0) {
      AverageSteps(&ctx, run, *x);
      done.push_back(x);
    } else if (x->Id.Value() & 1) {
      result |= PostProcessChannel(&ctx, &run, x);
      done.push_back(x);
    }
  }
  for (TChannel* y : run.Selected) {
    if (!y) continue;
    result |= PrepareYChannel(&ctx, &run, y);
    if (Contains(done, y)) continue;
    if (run.StepCount > 0)
      AverageSteps(&ctx, run, *y);
    else
      result |= PostProcessChannel(&ctx, &run, y);
    done.push_back(y);
  }
  return result;
}

std::uint16_t PrepareYChannel(TDllData* ctx, TRunData* run, TChannel* ch) {
  if (!ch) return 0;
  if (!ctx || !run || run->XChannels.empty()) {
    ClearXLink(*ch);
    return 0;
  }
  const std::uint16_t r = ComputeChannel(ctx, run, ch) & 0xFF;
  if (r == 0) {
    if (const TChannel* x = XChannelFor(*ctx, *run, *ch)) {
      ch->XValues = x->Values.empty() ? nullptr : x->Values.data();
      ch->Gears = x->Gears;
      ch->XMax = x->Max;
      ch->XMin = x->Min;
    } else {
      ClearXLink(*ch);
    }
  }
  if (ch->Gears) MaskToGears(*ch);
  return r;
}

std::uint16_t PostProcessChannel(TDllData* ctx, TRunData* run, TChannel* ch) {
  if (!ctx || !ch) return 0;
  std::int32_t level = ctx->Smoothing;
  if (ChannelType::Of(ch->Id) == ChannelType::MeasuredTorque) level *= 2;
  return PostProcessAtLevel(run, ch, level);
}

std::uint16_t PostProcessAtLevel(TRunData* run, TChannel* ch, std::int32_t level) {
  if (!ch || ch->Values.empty()) return 0;
  MaskToGears(*ch);
  std::uint16_t result = 0;
  const ChannelId type = ChannelType::Of(ch->Id);
  if (type != ChannelType::Time && type != ChannelType::Speed && level > 0)
    result = SmoothData(ch->Values.data(), static_cast<unsigned>(ch->Values.size()), static_cast<std::uint32_t>(level));
  // In one pass: no-value markers made uniform, the clamp, then Max and Min.
  UniformClampAndWiden(ch->Values.data(), ch->Values.size(), MarksMissingCell(run, *ch), ch->UpperLimit, ch->LowerLimit,
                       ch->Max, ch->Min);
  return result;
}

void FindStepRanges(TRunData& run, DrumPointsShare* shared) {
  run.StepStart.clear();
  run.StepMid.clear();
  run.StepEnd.clear();
  run.StepCount = 0;
  const std::uint32_t steps = UsableCount(run.StepTargetCount, run.StepTargets);
  if (steps == 0) return;
  run.StepCount = steps;
  run.StepStart.assign(steps, run.Points);
  run.StepMid.assign(steps, run.Points);
  run.StepEnd.assign(steps, run.Points);

  TChannel controlled;
  controlled.Id = run.StepChannelId;
  controlled.PointSpacing = run.TimeStep;
  if ((ComputeChannel(nullptr, &run, &controlled, shared) & 0xFF) != 0 || controlled.Values.empty()) return;

  // Start times (the first one 0) become durations, once: a second call finds
  // a first entry that is no longer 0.
  const std::uint32_t times = UsableCount(run.StepTimeCount, run.StepTimes);
  if (times > 0 && run.StepTimes[0] == 0.0f) {
    for (std::uint32_t k = 0; k + 1 < times; ++k) run.StepTimes[k] = run.StepTimes[k + 1] - run.StepTimes[k];
    run.StepTimes[times - 1] = 0.0f;
  }

  const std::vector<float>& v = controlled.Values;
  const std::uint32_t n = static_cast<std::uint32_t>(v.size());
  const float tolerance = run.StepTolerance;
  for (std::uint32_t k = 0; k < steps; ++k) {
    const float target = run.StepTargets[k];
    std::uint32_t s = 0;
    if (k > 0 && run.StepMid[k - 1] < run.Points) s = run.StepMid[k - 1] + 1;
    while (s < n && (!std::isfinite(v[s]) || v[s] < target - tolerance)) ++s;
    const double duration = k < times ? run.StepTimes[k] : 0.0;
    std::uint64_t w = 0;
    if (run.TimeStep > 0.0) {
      const double width = std::trunc(duration * 1.1 / run.TimeStep);
      if (width > 0.0) w = width < n ? static_cast<std::uint64_t>(width) : n;
    }
    std::uint32_t e = s;
    for (std::uint64_t m = 0; m < w && s + m < n; ++m) {
      const float x = v[s + m];
      if (!std::isfinite(x) || x < target + tolerance) e = static_cast<std::uint32_t>(s + m);
    }
    if (s < e) {
      run.StepStart[k] = s;
      run.StepMid[k] = s + (e - s) / 2;
      run.StepEnd[k] = e;
    }
  }
}

float MeanStep(const std::vector<float>& values, std::uint32_t start, std::uint32_t end) {
  float mean = 0.0f;
  std::uint32_t n = 0;
  for (std::uint32_t i = start; i <= end && i < values.size(); ++i) {
    const float x = values[i];
    if (!std::isfinite(x)) continue;
    mean = mean * (static_cast<float>(n) / (n + 1)) + x / (n + 1);
    ++n;
  }
  return mean;
}

void AverageSteps(TDllData* ctx, TRunData& run, TChannel& ch) {
  if (ch.Values.empty() || run.StepCount == 0) return;
  std::vector<float>& v = ch.Values;
  const std::uint32_t n = static_cast<std::uint32_t>(v.size());
  const std::uint32_t steps = UsableCount(run.StepCount, run.StepStart, run.StepMid, run.StepEnd);
  auto hasRange = [&](std::uint32_t k) { return k < steps && run.StepMid[k] < run.Points && run.StepMid[k] < n; };

  const bool controlled = ch.Id == run.StepChannelId;
  const TUnit* unit = UsableUnit(ctx, ch.UnitType);
  for (std::uint32_t k = 0; k < steps; ++k) {
    if (!hasRange(k)) continue;
    if (controlled) {
      if (k >= run.StepTargets.size()) continue;
      const float target = run.StepTargets[k];
      v[run.StepMid[k]] = unit ? ToUnit(target, *unit) : target;
    } else if (run.StepStart[k] < n && run.StepEnd[k] < n) {
      v[run.StepMid[k]] = MeanStep(v, run.StepStart[k], run.StepEnd[k]);
    }
  }

  // Only the step means remain, joined by straight lines.
  std::uint32_t first = n, last = 0;
  bool any = false;
  for (std::uint32_t k = 0; k < steps; ++k) {
    if (!hasRange(k)) continue;
    if (!any) first = run.StepMid[k];
    any = true;
    last = run.StepMid[k];
  }
  for (std::uint32_t p = 0; p < first && p < n; ++p) v[p] = -kInf;
  for (std::uint32_t k = 0; k + 1 < steps; ++k) {
    if (!hasRange(k) || !hasRange(k + 1)) continue;
    const std::int64_t m0 = run.StepMid[k], m1 = run.StepMid[k + 1];
    const float a = v[m0], b = v[m1];
    if (m0 == m1 || !std::isfinite(a) || !std::isfinite(b)) continue;
    for (std::int64_t p = std::min(m0, m1) + 1; p < std::max(m0, m1); ++p)
      v[p] = a + (b - a) * (static_cast<float>(p - m0) / static_cast<float>(m1 - m0));
  }
  if (any)
    for (std::uint32_t p = last + 1; p < n; ++p) v[p] = -kInf;
  KeepValuesFinite(&run, ch);
}

}  // namespace talmik7

extern "C" {

std::int32_t UpdateGraphable(talmik7::TDllData* data) {
  if (!data) return 0;
  return talmik7::GuardExport(std::int32_t{0}, [&] { return talmik7::UpdateGraphableTable(*data); });
}

std::uint16_t CalculateData(talmik7::TDllData* data) {
  if (!data) return 0;
  // Out of memory part way: what is missing reads as missing source data.
  return talmik7::GuardExport(talmik7::CalcResult::NoSource, [&] {
    // One copy for the whole call, whatever changes the options meanwhile.
    const talmik7::TSolmetOptions options = talmik7::SolmetOptionsCopy();
    return talmik7::CalculateAllRuns(*data, options);
  });
}

std::uint16_t CalcChannel(talmik7::TDllData* data, talmik7::TRunData* run, talmik7::TChannel* channel) {
  return talmik7::GuardExport(talmik7::CalcResult::NoSource,
                              [&] { return talmik7::ComputeChannel(data, run, channel); });
}

}  // extern "C"
