#include "rundata/MotionChannels.h"

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "ExportGuard.h"
#include "Solmet32.h"
#include "rundata/Calculate.h"
#include "rundata/Numeric.h"

namespace talmik7 {

namespace {

// Slowest road speed (ft/s) at which a gear ratio means anything.
constexpr double kStandstillSpeed = 0.1;
// Gear detection works on the gear channel smoothed at this level.
constexpr std::int32_t kGearSmoothing = 2;
// Segments whose ratios differ by less than this fraction are one gear.
constexpr float kSameGear = 0.1f;
// Unit type of the gear ratio.
// Air density (slug per cubic foot).
constexpr double kAirDensity = 0.0023310748;

std::uint16_t Finish(TDllData* ctx, TChannel& ch) {
  const std::uint16_t r = ApplyUnitAndRange(ctx, ch);
  return r;
}

// One segment over every point: nothing is masked.
void OneFullSegment(TChannel& x) {
  x.Gears.reset();
  x.ResetGears(1);
  x.Gears->Start[0] = 0;
  x.Gears->End[0] = x.Count - 1;  // all points, whatever the count
}

struct Segment {
  std::uint32_t start;
  std::uint32_t end;
};

// The step from g[k-1] to g[k] is steady while a segment is being looked for.
bool SteadyStart(const std::vector<float>& g, std::uint32_t k, float drift) {
  const float a = g[k - 1], b = g[k];
  if (!std::isfinite(a) || !std::isfinite(b) || a == 0.0f) return false;
  return std::fabs(1.0f - b / a) < drift;
}

// The step from g[k-1] to g[k] keeps a segment going.
bool SteadyEnd(const std::vector<float>& g, std::uint32_t k, float drift) {
  const float a = g[k - 1], b = g[k];
  if (a == b) return true;
  return !(std::fabs(1.0f - b / a) > drift);
}

std::vector<Segment> FindSegments(const std::vector<float>& g, std::uint32_t minPoints, float drift,
                                  std::uint32_t capacity) {
  std::vector<Segment> found;
  const std::uint32_t n = static_cast<std::uint32_t>(g.size());
  std::uint32_t i = 0;
  while (i < n && found.size() < capacity) {
    // Looking for a start: the ratio holds for minPoints + 1 steps.
    bool steady = std::isfinite(g[i]);
    for (std::uint64_t k = std::uint64_t{i} + 1; steady && k <= std::uint64_t{i} + minPoints + 1; ++k)
      steady = k < n && SteadyStart(g, static_cast<std::uint32_t>(k), drift);
    if (!steady) {
      ++i;
      continue;
    }
    const std::uint32_t start = i;
    // Looking for its end.
    std::uint64_t k = std::uint64_t{i} + minPoints + 3 + 1;
    while (k < n && SteadyEnd(g, static_cast<std::uint32_t>(k), drift)) ++k;
    if (k < n) {
      found.push_back({start, static_cast<std::uint32_t>(k - 1)});
      i = static_cast<std::uint32_t>(k);
    } else {
      found.push_back({start, n - 2});
      i = n;
    }
  }
  return found;
}

// A channel resampled onto the run's time base: at each point every source
// seeks the point's time, then `value` gives the point's value, or nothing
// to leave the point without one; the values then take the channel's unit.
template <class Value, class... Sources>
std::uint16_t Resampled(TDllData* ctx, const TRunData& run, TChannel& ch, Value value, Sources... sources) {
  StartValues(ch, run.Points);
  for (std::uint32_t i = 0; i < run.Points; ++i) {
    const double t = i * run.TimeStep;
    (sources.Seek(t), ...);
    if (const std::optional<double> v = value(t, sources...)) ch.Values[i] = NarrowToFloat(*v);
  }
  return Finish(ctx, ch);
}

}  // namespace

std::uint16_t CalcTime(TDllData* ctx, TRunData& run, TChannel& ch) {
  BeginChannel(ch);
  StartValues(ch, run.Points);
  for (std::uint32_t i = 0; i < run.Points; ++i) ch.Values[i] = NarrowToFloat(i * run.TimeStep);
  return Finish(ctx, ch);
}

std::uint16_t CalcSpeed(TDllData* ctx, TRunData& run, TChannel& ch) {
  BeginChannel(ch);
  const TDrumData* d = DrumOf(run, ch.Id);
  if (!d) return CalcResult::NoSource;
  auto speed = [d](double t, const Resampler& r) -> std::optional<double> {
    if (!r.Inside() || !HasValue(d->Speed[r.Index() - 1])) return std::nullopt;
    return r.Interpolate(d->Speed, t);
  };
  return Resampled(ctx, run, ch, speed, Resampler(d->SpeedTimes, UsableCount(d->Count, d->Speed, d->SpeedTimes)));
}

std::uint16_t CalcDistance(TDllData* ctx, TRunData& run, TChannel& ch) {
  BeginChannel(ch);
  const TDrumData* d = DrumOf(run, ch.Id);
  if (!d) return CalcResult::NoSource;
  // Each record is one counter interval: a revolution is PulsesPerRev records.
  const double perRecord = static_cast<double>(d->Circumference) / (d->PulsesPerRev > 0 ? d->PulsesPerRev : 1);
  const std::vector<double>& st = d->SpeedTimes;
  auto distance = [&st, perRecord](double t, const Resampler& r) -> std::optional<double> {
    const std::uint32_t j = r.Index();
    if (j == 0 || j >= r.Count()) return std::nullopt;
    if (st[j - 1] <= kLowestFloat) return 0.0;
    const double fraction = (t - st[j - 1]) / (st[j] - st[j - 1]);
    return fraction * perRecord + (j - 1) * perRecord;
  };
  return Resampled(ctx, run, ch, distance, Resampler(st, UsableCount(d->Count, st)));
}

std::uint16_t CalcRPM(TDllData* ctx, TRunData& run, TChannel& ch) {
  BeginChannel(ch);
  const TRPMData* b = RPMBlockOf(run, ch.Id);
  if (!b) return CalcResult::NoSource;
  auto rpm = [b](double t, const Resampler& r) -> std::optional<double> {
    const std::uint32_t j = r.Index();
    if (!r.Inside()) return std::nullopt;
    if (!HasValue(b->RPM[j - 1]) || !HasValue(b->RPM[j]) || !HasValue(b->Times[j - 1]) || !HasValue(b->Times[j]))
      return std::nullopt;
    return r.Interpolate(b->RPM, t) * 0.001;
  };
  return Resampled(ctx, run, ch, rpm, Resampler(b->Times, UsableCount(b->Count, b->RPM, b->Times)));
}

std::uint16_t CalcGear(TDllData* ctx, TRunData& run, TChannel& ch) {
  BeginChannel(ch);
  const TDrumData* d = DrumOf(run, ch.Id);
  const TRPMData* b = RPMBlockOf(run, ch.Id);
  if (!d || !b) return CalcResult::NoSource;
  auto ratio = [d, b](double t, const Resampler& rd, const Resampler& rr) -> std::optional<double> {
    const std::uint32_t jd = rd.Index();
    const std::uint32_t jr = rr.Index();
    if (!rd.Inside() || !HasValue(d->Speed[jd - 1])) return std::nullopt;
    if (!rr.Inside() || !HasValue(b->RPM[jr - 1]) || !HasValue(b->RPM[jr])) return std::nullopt;
    const double v = rd.Interpolate(d->Speed, t);
    if (!std::isfinite(v) || !(v > kStandstillSpeed)) return std::nullopt;
    return rr.Interpolate(b->RPM, t) / v;
  };
  return Resampled(ctx, run, ch, ratio, Resampler(d->SpeedTimes, UsableCount(d->Count, d->Speed, d->SpeedTimes)),
                   Resampler(b->Times, UsableCount(b->Count, b->RPM, b->Times)));
}

std::uint16_t DetectGears(TDllData* ctx, TRunData* run, TChannel* x, const TSolmetOptions& options) {
  if (!x) return 0;
  if (!ctx || !run || ChannelType::Of(x->Id) != ChannelType::RPM) {
    OneFullSegment(*x);
    return 0;
  }
  TChannel gear;
  gear.Id = ChannelType::Make(ChannelType::Gear, ChannelType::InstanceOf(x->Id));
  gear.UnitType = UnitType::GearRatio;
  std::uint16_t r = CalcGear(ctx, *run, gear);
  if (r == 0) r = PostProcessAtLevel(run, &gear, kGearSmoothing);
  const float minGearTime = static_cast<float>(options.MinGearTime);
  const double points = run->TimeStep > 0.0 ? std::trunc(minGearTime / run->TimeStep) : 0.0;
  if (r != 0 || !(points >= 1.0)) {
    OneFullSegment(*x);
    return 0;
  }
  const std::vector<float>& g = gear.Values;
  const std::uint32_t n = static_cast<std::uint32_t>(g.size());
  if (n == 0) {
    OneFullSegment(*x);
    return 0;
  }
  const std::uint32_t minPoints = points < n ? static_cast<std::uint32_t>(points) : n;
  const float drift = static_cast<float>(options.MaxDriftRate);
  const std::vector<Segment> found = FindSegments(g, minPoints, drift, n / minPoints);

  // Segments of the same gear merge; the values between them go.
  std::vector<Segment> kept;
  for (const Segment& s : found) {
    if (kept.empty()) {
      kept.push_back(s);
      continue;
    }
    if (s.start >= n || s.end >= n) continue;
    Segment& last = kept.back();
    if (std::fabs(1.0f - g[last.end] / g[s.start]) < kSameGear) {
      for (std::uint32_t p = last.end + 1; p < s.start && p < x->Values.size(); ++p) x->Values[p] = -kInf;
      last.end = s.end;
    } else {
      kept.push_back(s);
    }
  }

  x->Gears.reset();
  if (kept.empty()) {
    // One segment that holds no point: everything is masked.
    x->ResetGears(1);
    x->Gears->Start[0] = 1;
    x->Gears->End[0] = 0;
    return 0;
  }
  x->ResetGears(static_cast<std::uint32_t>(kept.size()));
  TGears& gears = *x->Gears;
  for (std::size_t k = 0; k < kept.size(); ++k) {
    gears.Start[k] = kept[k].start;
    gears.End[k] = kept[k].end;
    float mean = 0.0f;
    std::uint32_t m = 0;
    for (std::uint32_t p = kept[k].start; p <= kept[k].end && p < n; ++p) {
      if (!(g[p] > std::numeric_limits<double>::lowest())) continue;
      mean = g[p] / (m + 1) + (static_cast<float>(m) / (m + 1)) * mean;
      ++m;
    }
    gears.Ratio[k] = mean;
  }
  return 0;
}

std::uint16_t AdjustDrumTicks(TRunData& run, std::uint32_t drum, float weight, float f2, float f3) {
  if (drum >= run.DrumCount() || !run.Drums[drum]) return 1;
  TChannel force;
  force.Id = ChannelType::Force;
  if ((ComputeChannel(nullptr, &run, &force) & 0xFF) != 0) return 1;

  TDrumData& d = *run.Drums[drum];
  const std::uint32_t n = UsableCount(d.Count, d.Ticks);
  // Each record is one counter interval: a revolution is PulsesPerRev records.
  const double perRecord = static_cast<double>(d.Circumference) / (d.PulsesPerRev > 0 ? d.PulsesPerRev : 1);
  std::uint32_t p = n > 0 ? d.Ticks[0] : 0;
  const double t0 = p * d.TickPeriod;
  double previousTime = t0;
  double previousSpeed = 0.0;
  double v = 0.0;
  for (std::uint32_t i = 1; i < n; ++i) {
    const std::uint32_t dt = d.Ticks[i] - p;  // the counter may have wrapped
    const double tm = (p + dt * 0.5) * d.TickPeriod;
    if (tm != previousTime) {
      v = perRecord / (dt * d.TickPeriod);
      const double a = (v - previousSpeed) / (tm - previousTime);
      const double q = run.TimeStep > 0.0 ? std::trunc((t0 + tm) / run.TimeStep) : -1.0;
      if (q >= 0.0 && q < force.Values.size() && std::isfinite(force.Values[static_cast<std::size_t>(q)])) {
        float& fq = force.Values[static_cast<std::size_t>(q)];
        const double f = fq - 0.5 * kAirDensity * v * v * f3 * f2 * 0.1;
        fq = NarrowToFloat(f);
        const double roadAccel = f / (weight * kSlugsPerPound);
        // A tick count the counter cannot hold (no speed change, no weight) leaves the record as it was.
        const double tick = std::trunc(p + dt * (a / roadAccel));
        if (tick >= 0.0 && tick <= std::numeric_limits<std::uint32_t>::max())
          d.Ticks[i] = static_cast<std::uint32_t>(tick);
      }
    }
    p = d.Ticks[i];
    previousTime = tm;
    previousSpeed = v;
  }
  return 0;
}

}  // namespace talmik7

extern "C" {

std::uint16_t AdjustDrumTimes(talmik7::TRunData* run, std::uint32_t drum, float weight, float f2, float f3) {
  if (!run) return 1;
  return talmik7::GuardExport(std::uint16_t{1}, [&] { return talmik7::AdjustDrumTicks(*run, drum, weight, f2, f3); });
}

std::uint16_t ReloadDrumData(talmik7::TRunData* /*run*/, std::uint32_t /*drum*/) { return 0; }

}  // extern "C"
