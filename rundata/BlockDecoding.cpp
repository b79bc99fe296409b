#include "rundata/BlockDecoding.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "RunFileFormat.h"
#include "Solmet32.h"
#include "rundata/GenericIDList.h"
#include "rundata/Numeric.h"
#include "rundata/SolmetOptions.h"

namespace talmik7 {

using namespace runfile;

namespace {

constexpr std::size_t kSpikeWindow = 9;
constexpr double kSpikeThreshold = 0.05;
constexpr std::uint32_t kMinRPMIntervals = 10;
constexpr std::uint32_t kMinDrumIntervals = 4;
constexpr std::size_t kMinLoggedSamples = 7;

constexpr std::uint32_t kSensorAirTemp = 256;
constexpr std::uint32_t kSensorHumidity = 257;
constexpr std::uint32_t kSensorBarometer = 258;

double Polynomial(const std::vector<double>& c, double x) {
  double v = 0.0;
  double power = 1.0;
  for (double k : c) {
    v += k * power;
    power *= x;
  }
  return v;
}

// The run's flag of a weather sensor; 0 for other sensors.
std::uint32_t WeatherFlag(std::uint32_t sensorId) {
  switch (sensorId) {
    case kSensorAirTemp:
      return TRunData::kFlagNoAirTemp;
    case kSensorHumidity:
      return TRunData::kFlagNoHumidity;
    case kSensorBarometer:
      return TRunData::kFlagNoBarometer;
    default:
      return 0;
  }
}

double* WeatherValue(TRunData& run, std::uint32_t flag) {
  if (flag == TRunData::kFlagNoAirTemp) return &run.AirTemp;
  if (flag == TRunData::kFlagNoHumidity) return &run.Humidity;
  if (flag == TRunData::kFlagNoBarometer) return &run.Barometer;
  return nullptr;
}

// A block's weather value, or none (nullopt) when it gave no reading: the
// later block of a sensor stands, a reading or not.
void SetWeather(TRunData& run, std::uint32_t sensorId, std::optional<double> value, std::uint32_t* named) {
  const std::uint32_t flag = WeatherFlag(sensorId);
  double* into = WeatherValue(run, flag);
  if (!into) return;
  if (named) *named |= flag;
  if (value && std::isfinite(*value)) {
    *into = *value;
    run.Flags &= ~flag;
  } else {
    *into = 0.0;
    run.Flags |= flag;
  }
}

// NaN first, so that sorting a window is always well defined.
bool Below(double a, double b) {
  if (std::isnan(a)) return !std::isnan(b);
  if (std::isnan(b)) return false;
  return a < b;
}

// Puts a and b in order (a the smaller) without a branch.
inline void Order(double& a, double& b) {
  const double lo = std::min(a, b);
  b = std::max(a, b);
  a = lo;
}

// The median of nine values without NaN, by a network of 19 exchanges.
double MedianOfNine(double p[9]) {
  Order(p[1], p[2]);
  Order(p[4], p[5]);
  Order(p[7], p[8]);
  Order(p[0], p[1]);
  Order(p[3], p[4]);
  Order(p[6], p[7]);
  Order(p[1], p[2]);
  Order(p[4], p[5]);
  Order(p[7], p[8]);
  Order(p[0], p[3]);
  Order(p[5], p[8]);
  Order(p[4], p[7]);
  Order(p[3], p[6]);
  Order(p[1], p[4]);
  Order(p[2], p[5]);
  Order(p[4], p[7]);
  Order(p[4], p[2]);
  Order(p[6], p[4]);
  Order(p[4], p[2]);
  return p[4];
}

// The 9-point median filter over engine speed; true when it replaced a point.
bool FilterSpikes(std::vector<double>& rpm) {
  bool changed = false;
  const std::size_t n = rpm.size();
  const std::size_t half = kSpikeWindow / 2;
  for (std::size_t i = half; i + half < n; ++i) {
    double w[kSpikeWindow];
    std::copy(rpm.begin() + static_cast<std::ptrdiff_t>(i - half),
              rpm.begin() + static_cast<std::ptrdiff_t>(i + half + 1), w);
    const double v = rpm[i];
    // Most points are no spike: a median that is a number other than zero
    // (whose bits the values alone fix) settles that without sorting.
    bool nan = false;
    for (double x : w) nan |= std::isnan(x);
    if (!nan) {
      double m[kSpikeWindow];
      std::copy(w, w + kSpikeWindow, m);
      const double median = MedianOfNine(m);
      if (median != 0.0) {
        if (!std::isfinite(v) || !std::isfinite(median)) continue;
        if (!(std::fabs(1.0 - v / median) > kSpikeThreshold)) continue;
      }
    }
    std::sort(w, w + kSpikeWindow, [](double a, double b) { return Below(a, b); });
    double median = w[half];
    if (!std::isfinite(v) || !std::isfinite(median)) continue;
    if (std::fabs(1.0 - v / median) > kSpikeThreshold && (v <= w[1] || v >= w[kSpikeWindow - 2])) {
      rpm[i] = median;
      changed = true;
    }
  }
  for (std::size_t i = n >= half ? n - half : 0; i < n; ++i) rpm[i] = kNoValue;
  return changed;
}

// Sums groups of `size` intervals (the counter arithmetic wraps as the hardware's does).
std::vector<std::uint32_t> MergeIntervals(const std::vector<std::uint32_t>& ticks, std::size_t size) {
  std::vector<std::uint32_t> merged(ticks.size() / size);
  const std::uint32_t* from = ticks.data();
  std::uint32_t* to = merged.data();
  const std::size_t n = merged.size();
  // Each sum formed in a local and stored once (the arrays could overlap as
  // far as the compiler knows); pairs, the common case, in a loop of their own.
  if (size == 2) {
    for (std::size_t i = 0; i < n; ++i) to[i] = from[2 * i] + from[2 * i + 1];
    return merged;
  }
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t sum = 0;
    for (std::size_t k = 0; k < size; ++k) sum += from[i * size + k];
    to[i] = sum;
  }
  return merged;
}

void MakeCumulative(std::vector<std::uint32_t>& ticks) {
  for (std::size_t i = 1; i < ticks.size(); ++i) ticks[i] += ticks[i - 1];
}

// Speed over each span of k pulses ending at points from..count-1, placed at
// the middle of the span; no value where the span has no length.
void SpeedPass(const double* pulseTimes, std::uint32_t k, std::uint32_t from, std::uint32_t count, double distance,
               double* speed, double* speedTimes) {
  std::uint32_t i = from;
#ifdef __SSE2__
  const __m128d none = _mm_set1_pd(kNoValue);
  const __m128d dist = _mm_set1_pd(distance);
  const __m128d halfOf = _mm_set1_pd(0.5);
  for (; i + 2 <= count; i += 2) {
    const __m128d end = _mm_loadu_pd(pulseTimes + i);
    const __m128d start = _mm_loadu_pd(pulseTimes + i - k);
    const __m128d same = _mm_cmpeq_pd(end, start);
    const __m128d span = _mm_sub_pd(end, start);
    const __m128d v = _mm_div_pd(dist, span);
    const __m128d t = _mm_add_pd(start, _mm_mul_pd(span, halfOf));
    _mm_storeu_pd(speed + i, _mm_or_pd(_mm_and_pd(same, none), _mm_andnot_pd(same, v)));
    _mm_storeu_pd(speedTimes + i, _mm_or_pd(_mm_and_pd(same, none), _mm_andnot_pd(same, t)));
  }
#endif
  for (; i < count; ++i) {
    if (pulseTimes[i] == pulseTimes[i - k]) {
      speed[i] = kNoValue;
      speedTimes[i] = kNoValue;
    } else {
      const double span = pulseTimes[i] - pulseTimes[i - k];
      speed[i] = distance / span;
      speedTimes[i] = pulseTimes[i - k] + span * 0.5;
    }
  }
}

// Acceleration between the speeds of points i and i+1, placed at i, for i in
// from..to-1; no value where either speed or time is not above zero.
void AccelPass(const double* speed, const double* speedTimes, std::uint32_t from, std::uint32_t to, double* accel) {
  std::uint32_t i = from;
#ifdef __SSE2__
  const __m128d none = _mm_set1_pd(kNoValue);
  const __m128d zero = _mm_setzero_pd();
  for (; i + 2 <= to; i += 2) {
    const __m128d v0 = _mm_loadu_pd(speed + i);
    const __m128d v1 = _mm_loadu_pd(speed + i + 1);
    const __m128d t0 = _mm_loadu_pd(speedTimes + i);
    const __m128d t1 = _mm_loadu_pd(speedTimes + i + 1);
    const __m128d bad = _mm_or_pd(_mm_or_pd(_mm_cmple_pd(v0, zero), _mm_cmple_pd(v1, zero)),
                                  _mm_or_pd(_mm_cmple_pd(t0, zero), _mm_cmple_pd(t1, zero)));
    const __m128d a = _mm_div_pd(_mm_sub_pd(v1, v0), _mm_sub_pd(t1, t0));
    _mm_storeu_pd(accel + i, _mm_or_pd(_mm_and_pd(bad, none), _mm_andnot_pd(bad, a)));
  }
#endif
  for (; i < to; ++i) {
    const double v0 = speed[i], v1 = speed[i + 1];
    const double t0 = speedTimes[i], t1 = speedTimes[i + 1];
    accel[i] = (v0 <= 0.0 || v1 <= 0.0 || t0 <= 0.0 || t1 <= 0.0) ? kNoValue : (v1 - v0) / (t1 - t0);
  }
}

}  // namespace

std::int32_t TDrumTabWindow::Get() {
  if (value_ < 0) value_ = ReadDrumTabWindow();
  return value_;
}

void ApplyEndMarker(std::vector<std::uint32_t>& ticks) {
  const std::uint32_t* p = ticks.data();
  const std::size_t n = ticks.size();
  std::size_t i = 0;
#ifdef __SSE2__
  // Four intervals compared at a time until a group holds the marker.
  const __m128i marker = _mm_set1_epi32(static_cast<int>(kTickEndMarker));
  for (; i + 4 <= n; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(v, marker)) != 0) break;
  }
#endif
  for (; i < n; ++i)
    if (p[i] == kTickEndMarker) {
      ticks.erase(ticks.begin() + static_cast<std::ptrdiff_t>(i) + 1, ticks.end());
      return;
    }
}

void FoldFirstIntervals(std::vector<std::uint32_t>& ticks) {
  if (ticks.size() < 2) return;
  if (ticks[1] < ticks[0])
    ticks[0] -= ticks[1];
  else
    ticks.erase(ticks.begin() + 1);
}

void BeginWeather(TRunData& run) { run.Flags |= TRunData::kFlagsNoWeather; }

void EndWeather(TRunData& run, std::uint32_t named, bool moduleNamed) {
  // Neither the trailer nor a block names the module: the dyno had no
  // weather module, and nothing is missing.
  if (named == 0 && !moduleNamed) run.Flags &= ~TRunData::kFlagsNoWeather;
  ForgetUnreadWeather(run);
}

void ForgetUnreadWeather(TRunData& run) {
  for (std::uint32_t flag : {TRunData::kFlagNoAirTemp, TRunData::kFlagNoHumidity, TRunData::kFlagNoBarometer}) {
    double& v = *WeatherValue(run, flag);
    if (!std::isfinite(v)) run.Flags |= flag;
    if (run.Flags & flag) v = 0.0;
  }
  // Worked out from the air's temperature and humidity: with either absent
  // it is none, never the pressure of 0 degrees or of no humidity.
  if ((run.Flags & (TRunData::kFlagNoAirTemp | TRunData::kFlagNoHumidity)) || !std::isfinite(run.VaporPressure))
    run.VaporPressure = 0.0;
}

std::uint16_t ReadSensorBlock(TRunData& run, ByteReader& file) { return ReadSensorBlockNaming(run, file, nullptr); }

std::uint16_t ReadSensorBlockNaming(TRunData& run, ByteReader& file, std::uint32_t* named) {
  SensorBlock b = SensorBlock::Read(file);
  const std::size_t m = b.samples.size();
  const double fullScale = b.fullScale;
  const std::uint32_t sensorId = b.header.SensorId();
  if (m >= kMinLoggedSamples && b.rate != 0.0 && b.Readable()) {
    TIntData& d = *run.Sensors[run.AddIntData(0)];
    d.Count = static_cast<std::uint32_t>(m);
    d.Values.reserve(m);
    d.Times.reserve(m);
    d.SensorId = sensorId;
    d.Coefs = b.coefs;
    d.CoefCount = static_cast<std::uint32_t>(b.coefs.size());
    d.Header = b.header.bytes;
    const double interval = 1.0 / b.rate;
    bool read = false;
    for (std::size_t i = 0; i < m; ++i) {
      // A sample over full scale, or one the coefficients make no number
      // of, has no value.
      const double v = b.samples[i] <= b.fullScale ? Polynomial(b.coefs, b.samples[i] / fullScale) : kNoValue;
      d.Values.push_back(std::isfinite(v) ? v : kNoValue);
      read = read || d.Values.back() > kNoValue;
      d.Times.push_back(static_cast<double>(i) * interval);
      if (i > 0) LowerTimeStep(run, d.Times[i] - d.Times[i - 1]);
    }
    SetWeather(run, sensorId,
               read ? std::optional<double>(RunningMean(d.Values.data(), d.Values.size())) : std::nullopt, named);
    return 0;
  }
  if (b.Readable()) {
    // The mean of the samples within full scale; with none there is no
    // reading (a block the box sent no sample of, or only samples over
    // the scale), never the value at 0.
    std::uint64_t sum = 0;
    std::size_t within = 0;
    for (std::uint16_t s : b.samples)
      if (s <= b.fullScale) {
        sum += s;
        ++within;
      }
    SetWeather(run, sensorId,
               within == 0 ? std::nullopt
                           : std::optional<double>(Polynomial(
                                 b.coefs, static_cast<double>(sum) / (static_cast<double>(within) * fullScale))),
               named);
    return 0;
  }
  return SolmetResult::EndsInside;
}

std::uint16_t ReadRPMBlock(TRunData& run, ByteReader& file) {
  RPMBlock b = RPMBlock::Read(file);
  std::vector<std::uint32_t> ticks = std::move(b.ticks);
  if (ticks.size() < kMinRPMIntervals) return 0;
  ApplyEndMarker(ticks);

  TRPMData& d = *run.RPMs[run.AddRPMData(0)];
  d.TickPeriod = b.tickPeriod;
  const std::uint16_t plugDegrees = b.PlugDegrees();
  if (plugDegrees == 0) {
    d.Count = static_cast<std::uint32_t>(ticks.size());
    d.RPM.assign(ticks.size(), kNoValue);
    d.Times.assign(ticks.size(), kNoValue);
    d.Ticks = std::move(ticks);
    return SolmetResult::BadBlock;
  }
  double s = 720.0 / plugDegrees;
  std::uint32_t multiplier = b.multiplier;

  FoldFirstIntervals(ticks);
  if (s > 1.0 && 720 % plugDegrees == 0) {
    ticks = MergeIntervals(ticks, 720 / plugDegrees);
    s = 1.0;
  }
  if (multiplier % 2 == 1) {
    ticks = MergeIntervals(ticks, 2);
    multiplier *= 2;
  }
  MakeCumulative(ticks);

  const std::uint32_t count = static_cast<std::uint32_t>(ticks.size());
  d.Count = count;
  d.Ticks = std::move(ticks);
  d.RPM.assign(count, kNoValue);
  d.Times.assign(count, kNoValue);
  const std::vector<std::uint32_t>& counter = d.Ticks;
  // The factor over each interval's length, formed once (the same operations in the same order).
  const double factor = multiplier * 120.0 / s;
  const bool rpmFormed = s >= 0.1;
  std::uint32_t wraps = 0;
  // Held in locals: the arrays written here cannot change them.
  const double tickPeriod = d.TickPeriod;
  double* times = d.Times.data();
  double* rpm = d.RPM.data();
  double step = run.TimeStep;
  for (std::uint32_t i = 1; i < count; ++i) {
    const std::uint32_t before = wraps;
    if (counter[i] < counter[i - 1]) ++wraps;
    const double c = counter[i] + wraps * kCounterWrap;
    const double cPrev = counter[i - 1] + before * kCounterWrap;
    times[i] = (c + cPrev) * 0.5 * tickPeriod;
    if (rpmFormed && counter[i] > counter[i - 1]) rpm[i] = factor / ((c - cPrev) * tickPeriod);
    const double interval = 2.0 * (times[i] - times[i - 1]);
    if (interval < step) step = interval;
  }
  run.TimeStep = step;

  if (run.CleanRPM != 0 && count >= kMinRPMIntervals) {
    run.CleanRPM = FilterSpikes(d.RPM) ? 1 : 0;
  }
  return 0;
}

std::uint16_t ReadDrumBlock(TRunData& run, ByteReader& file, TDrumTabWindow& window) {
  const std::int32_t q = window.Get();
  DrumBlock b = DrumBlock::Read(file);
  std::vector<std::uint32_t> raw = std::move(b.ticks);
  if (raw.size() < kMinDrumIntervals) {
    run.AddDrumData(0);
    return 0;
  }
  ApplyEndMarker(raw);
  FoldFirstIntervals(raw);

  std::vector<std::uint32_t> ticks;
  std::uint32_t pulsesPerRev;
  if (q >= 1) {
    ticks = MergeIntervals(raw, static_cast<std::size_t>(q));
    pulsesPerRev = b.record.pulsesPerRev / static_cast<std::uint32_t>(q);
  } else {
    ticks = std::move(raw);
    pulsesPerRev = b.record.pulsesPerRev;
  }
  const std::uint32_t count = static_cast<std::uint32_t>(ticks.size());
  TDrumData& d = *run.Drums[run.AddDrumData(0)];
  d.PulsesPerRev = pulsesPerRev;
  d.ReactionTime = b.header.ReactionTime();
  d.Inertia1 = NarrowToFloat(b.record.inertia1);
  d.Inertia2 = NarrowToFloat(b.record.inertia2);
  d.Circumference = NarrowToFloat(b.record.circumference);
  d.LossCoefs.assign(b.record.lossCoefs.begin(), b.record.lossCoefs.end());
  d.PowerLimit = NarrowToFloat(b.record.powerLimit / kPowerLimitDivisor);
  d.TorqueLimit = NarrowToFloat(b.record.torqueLimit * kTorqueLimitFactor);
  d.SerialText = std::to_string(b.record.serial);
  d.TickPeriod = b.tickPeriod;

  MakeCumulative(ticks);
  d.Count = count;
  d.Ticks = std::move(ticks);
  d.PulseTimes.resize(count);
  d.Speed.resize(count);
  d.SpeedTimes.resize(count);
  d.Accel.assign(count, kNoValue);
  const std::uint32_t* counter = d.Ticks.data();
  double* pulseTimes = d.PulseTimes.data();
  double* speed = d.Speed.data();
  double* speedTimes = d.SpeedTimes.data();
  double* accel = d.Accel.data();

  const bool merged = q >= 1;
  const std::uint32_t k = merged ? 1 : pulsesPerRev;
  const double distance = merged ? static_cast<double>(d.Circumference) / pulsesPerRev : d.Circumference;
  const double tickPeriod = d.TickPeriod;
  const std::uint32_t accelFrom = merged ? 1u : 2u;
  // The pulse times carry the counter's wraps, so they are formed in order;
  // the speeds and accelerations that follow read only pulse times and
  // speeds and are formed in separate passes, two points at a time.
  std::uint32_t wraps = 0;
  double step = run.TimeStep;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (i > 0 && counter[i] < counter[i - 1]) ++wraps;
    pulseTimes[i] = (wraps * kCounterWrap + counter[i]) * tickPeriod;
    if (i >= accelFrom && pulseTimes[i] - pulseTimes[i - 1] < step) step = pulseTimes[i] - pulseTimes[i - 1];
  }
  run.TimeStep = step;
  // The first point with a speed: one after the first span of k intervals.
  const std::uint64_t first = std::min<std::uint64_t>(merged ? 1 : std::uint64_t{k} + 1, count);
  for (std::uint32_t i = 0; i < first; ++i) {
    speed[i] = kNoValue;
    speedTimes[i] = kNoValue;
  }
  if (tickPeriod == 0.0) {
    for (std::uint64_t i = first; i < count; ++i) {
      speed[i] = kNoValue;
      speedTimes[i] =
          pulseTimes[i] == pulseTimes[i - k] ? kNoValue : pulseTimes[i - k] + (pulseTimes[i] - pulseTimes[i - k]) * 0.5;
    }
  } else {
    SpeedPass(pulseTimes, k, static_cast<std::uint32_t>(first), count, distance, speed, speedTimes);
  }
  if (count > accelFrom) AccelPass(speed, speedTimes, accelFrom - 1, count - 1, accel);
  return 0;
}

std::uint16_t ReadFloatBlock(TRunData& run, ByteReader& file) {
  FloatBlock b = FloatBlock::Read(file);
  const std::uint32_t m = b.head.count;
  if (m == 0) return 0;
  TFloatData& d = *run.Floats[run.AddFloatData(0)];
  d.Count = m;
  d.Values = std::move(b.values);
  std::vector<std::uint8_t> nameBytes(b.head.name.begin(), b.head.name.end());
  d.Name = "*" + StoredText(nameBytes);
  d.Id = ChannelType::Of(ChannelId(LibraryIDList().FindOrAdd(d.Name)));
  d.Header = b.head.header.bytes;
  const double rate = b.head.samplesPerSecond;
  // Sized first and written through a pointer: a loop the compiler can
  // run several points at a time.
  d.Times.resize(m);
  double* times = d.Times.data();
  if (rate == 0.0) {
    std::fill_n(times, m, kNoValue);
  } else {
    const double interval = 1.0 / rate;
    for (std::uint32_t i = 0; i < m; ++i) times[i] = i * interval;
  }
  return 0;
}

double SaturationPressure(float airTemp) {
  static constexpr double a[10] = {10.4592,    -0.00404897, -4.1752e-05, 3.6851e-07,  -1.0152e-09,
                                   8.6531e-13, 9.03668e-16, -1.9969e-18, 7.79287e-22, 1.91482e-25};
  constexpr double b = -3968.06;
  constexpr double c = 39.5735;
  // megapascals to inches of mercury
  constexpr double kInHgPerMPa = 295.2997144451761;
  const double t = static_cast<double>(airTemp) + 273.16;
  double lnp = b / (t - c);
  double power = 1.0;
  for (double k : a) {
    lnp += k * power;
    power *= t;
  }
  return std::exp(lnp) * kInHgPerMPa;
}

double RunningMean(const double* values, std::size_t count) {
  float mean = 0.0f;
  std::size_t k = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const double v = values[i];
    if (!std::isfinite(v) || !(v > kNoValue)) continue;
    const double n = static_cast<double>(k + 1);
    mean = NarrowToFloat(v / n + static_cast<double>(k) / n * mean);
    ++k;
  }
  return mean;
}

}  // namespace talmik7
