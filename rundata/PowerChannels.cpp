#include "rundata/PowerChannels.h"

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

#include "DrumForce.h"
#include "rundata/Calculate.h"
#include "rundata/Numeric.h"
#include "rundata/SensorChannels.h"
#include "rundata/Smoothing.h"

namespace talmik7 {
namespace {

using drum::kTwoPi;
constexpr double kLargest = std::numeric_limits<double>::max();
// The coast-down power near the matched time may change by no more than this
// fraction within two points.
constexpr float kMaxCoastChange = 0.6f;

// Speed changes smaller than this (feet per second) are not an acceleration or a coast-down.
constexpr float kMinSpeedChange = 5.0f;
// A deceleration must last longer than this many records.
constexpr std::size_t kMinCoastRecords = 5;

float Mean(const std::vector<double>& v, std::size_t i) { return NarrowToFloat((v[i] + v[i + 1]) / 2.0); }

// The acceleration and speed of a drum at the points of the run.
class DrumTerms {
 public:
  explicit DrumTerms(const TDrumData& d)
      : d_(d),
        accel_(d.PulseTimes, UsableCount(d.Count, d.Accel, d.PulseTimes)),
        speed_(d.SpeedTimes, UsableCount(d.Count, d.Speed, d.SpeedTimes)) {}

  // Moves to time t: true when the acceleration and the speed can be formed there.
  bool At(double t) {
    const std::uint32_t ja = accel_.Seek(t);
    const std::uint32_t jv = speed_.Seek(t);
    if (!accel_.Inside() || !speed_.Inside() || !HasValue(d_.Accel[ja - 1]) || !HasValue(d_.Speed[jv - 1]))
      return false;
    a = accel_.Interpolate(d_.Accel, t);
    v = speed_.Interpolate(d_.Speed, t);
    return true;
  }
  // The records after the point are present too.
  bool NextRecordsPresent() const { return HasValue(d_.Accel[accel_.Index()]) && HasValue(d_.Speed[speed_.Index()]); }

  double a = 0.0;
  double v = 0.0;

 private:
  const TDrumData& d_;
  Resampler accel_;
  Resampler speed_;
};

// The engine speed (RPM) at the points of the run.
class EngineTerms {
 public:
  explicit EngineTerms(const TRPMData& b) : b_(b), r_(b.Times, UsableCount(b.Count, b.RPM, b.Times)) {}
  // Both records around the point are needed, as for the RPM channel: the
  // spike filter leaves the last records of a block without a value.
  bool At(double t) {
    const std::uint32_t j = r_.Seek(t);
    if (!r_.Inside() || !HasValue(b_.RPM[j - 1]) || !HasValue(b_.RPM[j])) return false;
    n = r_.Interpolate(b_.RPM, t);
    return true;
  }
  double n = 0.0;

 private:
  const TRPMData& b_;
  Resampler r_;
};

// The torque-cell readings of a drum (ft-lb) when the run was made under
// load and the drum has a cell; otherwise the load terms stay out.
struct CellTorque {
  bool load = false;
  std::vector<float> values;

  CellTorque(TRunData& run, std::uint32_t drum) {
    if (run.LoadKind == 0) return;
    TChannel cell;
    cell.Id = ChannelType::Make(ChannelType::MeasuredTorque, drum);
    if (CalcMeasuredTorque(nullptr, run, cell) != 0) return;
    load = true;
    values = std::move(cell.Values);
  }
  double At(std::uint32_t i) const { return i < values.size() ? values[i] : -std::numeric_limits<double>::infinity(); }
};

// A drum's acceleration and speed resampled at every point of the run, with
// whether they can be formed there and whether the records after the point
// are present too; the same for every force, power and torque channel.
struct DrumPoints {
  std::vector<std::uint8_t> at;
  std::vector<std::uint8_t> next;
  std::vector<double> a;
  std::vector<double> v;

  DrumPoints(const TRunData& run, const TDrumData& d) : at(run.Points), next(run.Points), a(run.Points), v(run.Points) {
    DrumTerms terms(d);
    for (std::uint32_t i = 0; i < run.Points; ++i) {
      const double t = i * run.TimeStep;
      if (!terms.At(t)) continue;
      at[i] = 1;
      next[i] = terms.NextRecordsPresent() ? 1 : 0;
      a[i] = terms.a;
      v[i] = terms.v;
    }
  }
};

// The engine speed of an RPM block at every point, where it can be formed.
struct EnginePoints {
  std::vector<std::uint8_t> at;
  std::vector<double> n;

  EnginePoints(const TRunData& run, const TRPMData& b) : at(run.Points), n(run.Points) {
    EngineTerms engine(b);
    for (std::uint32_t i = 0; i < run.Points; ++i) {
      if (!engine.At(i * run.TimeStep)) continue;
      at[i] = 1;
      n[i] = engine.n;
    }
  }
};

// What is resampled once per run and shared between its channels: drum
// terms, engine speeds and cell torques. Kept with the run (TRunWork) while
// what it was formed from stands, or by the DrumPointsShare a calculation
// pass hands to computations without a data set.
}  // namespace

class DrumPointsStore {
 public:
  const DrumPoints& Drum(const TRunData& run, std::uint32_t drum) {
    return Find(drums_, Key{&run, drum, nullptr, run.Points, run.TimeStep},
                [&] { return DrumPoints(run, *run.Drums[drum]); });
  }
  const EnginePoints& Engine(const TRunData& run, const TRPMData& b) {
    return Find(engines_, Key{&run, 0, &b, run.Points, run.TimeStep}, [&] { return EnginePoints(run, b); });
  }
  const CellTorque& Cell(TRunData& run, std::uint32_t drum) {
    return Find(cells_, Key{&run, drum, nullptr, run.Points, run.TimeStep}, [&] { return CellTorque(run, drum); });
  }

 private:
  struct Key {
    const TRunData* run;
    std::uint32_t drum;
    const void* block;
    std::uint32_t points;
    double timeStep;
    bool operator==(const Key&) const = default;
  };
  template <class T>
  using Entries = std::vector<std::pair<Key, std::unique_ptr<T>>>;

  template <class T, class Make>
  static const T& Find(Entries<T>& entries, const Key& key, Make make) {
    for (const auto& e : entries)
      if (e.first == key) return *e.second;
    entries.emplace_back(key, std::make_unique<T>(make()));
    return *entries.back().second;
  }

  Entries<DrumPoints> drums_;
  Entries<EnginePoints> engines_;
  Entries<CellTorque> cells_;
};

}  // namespace talmik7

// The run's shared work with its key (see RunWorkKey).
struct talmik7::TRunWork {
  std::vector<std::uint64_t> key;
  DrumPointsStore store;
};

namespace talmik7 {
namespace {

// The store of the run's kept work, formed anew when its key changed.
DrumPointsStore& KeptWork(const TDllData& ctx, TRunData& run) {
  std::vector<std::uint64_t> key = RunWorkKey(ctx, run);
  if (!run.Work || run.Work->key != key) {
    run.Work = std::make_shared<TRunWork>();
    run.Work->key = std::move(key);
  }
  return run.Work->store;
}

}  // namespace

namespace {

bool Finite(double x) { return std::isfinite(x); }
// A contribution that can be added to a summed point.
bool Addable(double x) { return x > -kLargest && x < kLargest; }

// A channel summed over the drums point by point, in internal units until the
// display unit is applied once to each sum.
class DrumSum {
 public:
  explicit DrumSum(std::uint32_t points) : total_(points, 0.0), has_(points, 0) {}
  void Add(std::uint32_t i, double d) {
    if (!Addable(d)) return;
    total_[i] = has_[i] ? total_[i] + d : d;
    has_[i] = 1;
  }
  std::uint16_t Store(const TDllData* ctx, TChannel& ch) const {
    const TUnit* unit = UsableUnit(ctx, ch.UnitType);
    for (std::size_t i = 0; i < total_.size(); ++i)
      if (has_[i]) ch.Values[i] = NarrowToFloat(unit ? unit->ToDisplay(total_[i]) : total_[i]);
    return unit ? 0 : CalcResult::NoUnit;
  }

 private:
  std::vector<double> total_;
  std::vector<std::uint8_t> has_;
};

// The clamp range +-limit in the channel's unit.
void SetClampRange(const TDllData* ctx, TChannel& ch, float limit) {
  const TUnit* unit = UsableUnit(ctx, ch.UnitType);
  ch.UpperLimit = unit ? ToUnit(limit, *unit) : limit;
  ch.LowerLimit = unit ? ToUnit(-limit, *unit) : -limit;
}

enum class Quantity { Force, Power, Torque };

// The channel over all drums and the channel of one drum come from the same
// pass over a drum's points; they differ only in these rules.
struct ChannelRules {
  // Under load, a point whose cell torque or computed value is not finite
  // shows +infinity on the drum's own channel; the sum leaves the drum out.
  bool markMissingCell;
  // Torque under load: the sum corrects only a driving inertial force and
  // never the losses; one drum's torque corrects its positive road force.
  bool correctOnlyDrivingInertia;
  // Drum Power needs the drum records after the point (Clutch Power does not).
  bool needNextRecords;
};
constexpr ChannelRules kSummedChannel{false, true, false};
constexpr ChannelRules kDrumChannel{true, false, false};
constexpr ChannelRules kDrumPowerChannel{true, false, true};

// One drum's force (lb), power (hp) or torque (ft-lb) at every point of the
// run where it can be formed, in internal units, handed to put(i, value);
// +infinity for the points the rules mark.
template <class Put>
void DrumPass(const TDllData* ctx, DrumPointsShare* shared, TRunData& run, std::uint32_t drum, Quantity q,
              const ChannelRules& rules, Put put) {
  // Shared with the run's other channels: kept with the run for a data set,
  // else by the pass's share when there is one.
  std::optional<CellTorque> ownCell;
  std::optional<DrumPoints> ownDrum;
  std::optional<EnginePoints> ownEngine;
  DrumPointsStore* store = ctx ? &KeptWork(*ctx, run) : shared ? &shared->Store() : nullptr;
  const CellTorque& cell = store ? store->Cell(run, drum) : ownCell.emplace(run, drum);
  const DrumPoints& points = store ? store->Drum(run, drum) : ownDrum.emplace(run, *run.Drums[drum]);
  const EnginePoints* engine = nullptr;
  if (q == Quantity::Torque) {
    const TRPMData& b = *RPMBlockOf(run, ChannelType::Make(ChannelType::Torque, drum));
    engine = store ? &store->Engine(run, b) : &ownEngine.emplace(run, b);
  }
  const TDrumData& d = *run.Drums[drum];
  const double inertia = static_cast<double>(d.Inertia1) + d.Inertia2;
  const double ratio = inertia / d.Inertia1;
  const double circumference = d.Circumference;
  double loss[3] = {0.0, 0.0, 0.0};
  for (std::size_t k = 0; k < 3 && k < d.LossCoefs.size(); ++k) loss[k] = d.LossCoefs[k];
  const double cf = run.CF;
  const bool onlyInertia = rules.correctOnlyDrivingInertia && q == Quantity::Torque && run.LoadKind != 0;
  for (std::uint32_t i = 0; i < run.Points; ++i) {
    if (engine && !engine->at[i]) continue;
    if (!points.at[i]) continue;
    if (rules.needNextRecords && !points.next[i]) continue;
    const double a = points.a[i];
    const double v = points.v[i];
    const double lossForce = drum::LossForce(loss, v);
    const double fi = inertia * a;
    const double f = onlyInertia ? lossForce + (fi > 0.0 ? fi * cf : fi) : drum::RoadForce(fi, lossForce, cf);
    double value = f;
    if (q == Quantity::Power) value = drum::Power(f, v);
    if (q == Quantity::Torque) value = drum::EngineTorque(f, v, engine->n[i]);
    if (cell.load) {
      const double tc = cell.At(i);
      if (!Finite(tc) || !Finite(value)) {
        if (rules.markMissingCell) put(i, std::numeric_limits<double>::infinity());
        continue;
      }
      // Only a torque cell that reads a load, on a drum with a circumference, adds the brake.
      if (tc > 0.0 && circumference != 0.0) {
        if (q == Quantity::Force) value += tc * ratio * cf / (circumference / kTwoPi);
        if (q == Quantity::Power) value += drum::BrakePower(tc, ratio, cf, v, circumference);
        if (q == Quantity::Torque) value += drum::BrakeEngineTorque(tc, ratio, cf, v, circumference, engine->n[i]);
      }
    }
    put(i, value);
  }
}

// The sum over the drums, with the display unit applied once to each sum.
std::uint16_t SummedChannel(TDllData* ctx, DrumPointsShare* shared, TRunData& run, TChannel& ch, Quantity q) {
  DrumSum sum(run.Points);
  for (std::uint32_t k = 0; k < run.DrumCount(); ++k)
    DrumPass(ctx, shared, run, k, q, kSummedChannel, [&](std::uint32_t i, double v) { sum.Add(i, v); });
  return sum.Store(ctx, ch);
}

// One drum's values, in internal units.
void DrumValues(const TDllData* ctx, DrumPointsShare* shared, TRunData& run, std::uint32_t drum, Quantity q,
                const ChannelRules& rules, TChannel& ch) {
  DrumPass(ctx, shared, run, drum, q, rules, [&](std::uint32_t i, double v) { ch.Values[i] = NarrowToFloat(v); });
}

}  // namespace

DrumPointsShare::DrumPointsShare() : store_(std::make_unique<DrumPointsStore>()) {}

DrumPointsShare::~DrumPointsShare() = default;

bool DetectClutch(const TRunData& run) {
  if (run.DrumCount() != 1) return false;
  const TDrumData& d = *run.Drums[0];
  const std::size_t n = d.Count;
  const std::vector<double>& a = d.Accel;
  const std::vector<double>& v = d.Speed;
  if (a.size() < n || v.size() < n || n < 2) return false;

  // The longest stretch of acceleration (the first among equals).
  std::size_t b = 0, length = 0;
  // A stretch is measured from its first entry only: later starts inside it
  // are shorter, so the scan goes on after its end.
  for (std::size_t s = 1; s < n;) {
    std::size_t l = 0;
    while (s + l < n && a[s + l] > 0.0) ++l;
    if (l > length) {
      length = l;
      b = s;
    }
    s += l > 0 ? l : 1;
  }
  // The speed after the stretch is needed too: a stretch that runs to the end cannot be judged.
  if (length == 0 || b + length >= n) return false;
  const float v1 = Mean(v, b);
  const float v2 = Mean(v, b + length - 1);
  if (std::fabs(v2 - v1) < kMinSpeedChange) return false;

  std::size_t p = b + length;
  for (;;) {
    while (p < n - 1 && (a[p] >= 0.0 || !HasValue(a[p]))) ++p;
    std::size_t m = 0;
    while (p + m < n - 1 && HasValue(a[p + m]) && a[p + m] < 0.0) ++m;
    if (m <= kMinCoastRecords) {
      if (p + 2 * m >= n - 1) return false;
      p += m;
      continue;
    }
    const float v3 = Mean(v, p);
    const float v4 = Mean(v, p + m - 1);
    if (std::fabs(v4 - v3) < kMinSpeedChange) return false;
    if (v3 > v1 || v4 < v2) return true;
    p += m;
    if (p >= n - 1) return false;
  }
}

std::uint16_t CalcForce(TDllData* ctx, TRunData& run, TChannel& ch, DrumPointsShare* shared) {
  BeginChannel(ch);
  StartValues(ch, run.Points);
  const std::uint16_t result = SummedChannel(ctx, shared, run, ch, Quantity::Force);
  UpdateRange(ch);
  return result;
}

std::uint16_t CalcDrumForce(TDllData* ctx, TRunData& run, TChannel& ch, DrumPointsShare* shared) {
  BeginChannel(ch);
  if (!DrumOf(run, ch.Id)) return CalcResult::NoSource;
  StartValues(ch, run.Points);
  DrumValues(ctx, shared, run, ChannelType::InstanceOf(ch.Id), Quantity::Force, kDrumChannel, ch);
  const std::uint16_t result = ApplyUnitAndRange(ctx, ch);
  return result;
}

std::uint16_t CalcPower(TDllData* ctx, TRunData& run, TChannel& ch, DrumPointsShare* shared) {
  BeginChannel(ch);
  StartValues(ch, run.Points);
  const std::uint16_t result = SummedChannel(ctx, shared, run, ch, Quantity::Power);
  if (run.DrumCount() > 0) SetClampRange(ctx, ch, run.Drums.back()->PowerLimit);
  UpdateRange(ch);
  return result;
}

std::uint16_t CalcDrumPower(TDllData* ctx, TRunData& run, TChannel& ch, DrumPointsShare* shared) {
  BeginChannel(ch);
  const TDrumData* d = DrumOf(run, ch.Id);
  if (!d) return CalcResult::NoSource;
  StartValues(ch, run.Points);
  DrumValues(ctx, shared, run, ChannelType::InstanceOf(ch.Id), Quantity::Power, kDrumPowerChannel, ch);
  const std::uint16_t result = ApplyUnitAndRange(ctx, ch);
  SetClampRange(ctx, ch, d->PowerLimit);
  return result;
}

std::uint16_t CalcClutchPower(TDllData* ctx, TRunData& run, TChannel& ch, DrumPointsShare* shared) {
  if (!DetectClutch(run)) return 0;
  BeginChannel(ch);
  const TDrumData* d = DrumOf(run, ch.Id);
  if (!d) return CalcResult::NoSource;
  StartValues(ch, run.Points);
  DrumValues(ctx, shared, run, ChannelType::InstanceOf(ch.Id), Quantity::Power, kDrumChannel, ch);
  const std::uint16_t result = ApplyChannelUnit(ctx, ch);
  if (ctx && ctx->Smoothing > 0)
    SmoothData(ch.Values.data(), static_cast<unsigned>(ch.Values.size()), static_cast<std::uint32_t>(ctx->Smoothing));

  // Add the loss that the coast-down shows at the same speed.
  std::vector<float>& p = ch.Values;
  const std::uint32_t count = static_cast<std::uint32_t>(p.size());
  const std::vector<double>& speed = d->Speed;
  const std::vector<double>& times = d->SpeedTimes;
  const std::uint32_t n = UsableCount(d->Count, speed, times);
  Resampler r(times, n);
  std::int64_t k = static_cast<std::int64_t>(n) - 1;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (!std::isfinite(p[i]) || p[i] <= 0.0f) {
      p[i] = -kInf;
      continue;
    }
    const double t = i * run.TimeStep;
    const std::uint32_t j = r.Seek(t);
    if (!r.Inside() || !HasValue(speed[j - 1])) {
      p[i] = -kInf;
      continue;
    }
    const float v = NarrowToFloat(r.Interpolate(speed, t));
    while (k >= 0 && speed[static_cast<std::size_t>(k)] < v) --k;
    if (k < 2 || k + 2 > n || !HasValue(speed[static_cast<std::size_t>(k - 1)])) {
      p[i] = -kInf;
      continue;
    }
    const auto kk = static_cast<std::size_t>(k);
    // The time at which the coast-down passes the same speed.
    const double tc = times[kk] + (times[kk + 1] - times[kk]) * (v - speed[kk]) / (speed[kk + 1] - speed[kk]);
    const double qd = run.TimeStep > 0.0 ? std::trunc(tc / run.TimeStep) : -1.0;
    if (!(qd >= 0.0) || qd + 1 >= count) {
      p[i] = -kInf;
      continue;
    }
    const auto q = static_cast<std::uint32_t>(qd);
    if (!(p[q] > -kLargest) || !(p[q + 1] > -kLargest)) {
      p[i] = -kInf;
      continue;
    }
    const float loss = NarrowToFloat(p[q] + (p[q + 1] - p[q]) * (tc - q * run.TimeStep) / run.TimeStep);
    bool spike = false;
    if (q > 2 && q + 3 < count && std::isfinite(p[q - 2]) && std::isfinite(p[q]) && std::isfinite(p[q + 1]) &&
        std::isfinite(p[q + 3]))
      spike = std::fabs(1.0f - p[q] / p[q - 2]) > kMaxCoastChange ||
              std::fabs(1.0f - p[q + 3] / p[q + 1]) > kMaxCoastChange;
    p[i] = loss < 0.0f && !spike ? p[i] - loss : -kInf;
  }
  UpdateRange(ch);
  return result;
}

std::uint16_t CalcTorque(TDllData* ctx, TRunData& run, TChannel& ch, DrumPointsShare* shared) {
  BeginChannel(ch);
  StartValues(ch, run.Points);
  if (run.DrumCount() == 0 || run.RPMCount() == 0) return CalcResult::NoSource;
  const std::uint16_t result = SummedChannel(ctx, shared, run, ch, Quantity::Torque);
  SetClampRange(ctx, ch, run.Drums.back()->TorqueLimit);
  UpdateRange(ch);
  return result;
}

std::uint16_t CalcDrumTorque(TDllData* ctx, TRunData& run, TChannel& ch, DrumPointsShare* shared) {
  BeginChannel(ch);
  const TDrumData* d = DrumOf(run, ch.Id);
  const TRPMData* b = RPMBlockOf(run, ch.Id);
  if (!d || !b) return CalcResult::NoSource;
  StartValues(ch, run.Points);
  DrumValues(ctx, shared, run, ChannelType::InstanceOf(ch.Id), Quantity::Torque, kDrumChannel, ch);
  const std::uint16_t result = ApplyUnitAndRange(ctx, ch);
  SetClampRange(ctx, ch, d->TorqueLimit);
  return result;
}

}  // namespace talmik7
