#include "rundata/BlockDecoding.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "rundata/GenericIDList.h"
#include "rundata/Numeric.h"
#include "rundata/SolmetOptions.h"
#include "RunFileFormat.h"
#include "Solmet32.h"

namespace talmik7 {

using namespace runfile;

namespace {

// Each wrap of the 32-bit tick counter adds 2^32 - 1 ticks to the pulse times.
constexpr double kCounterWrap = 4294967295.0;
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

void SetWeather(TRunData& run, std::uint32_t sensorId, double value) {
  switch (sensorId) {
    case kSensorAirTemp: run.AirTemp = value; break;
    case kSensorHumidity: run.Humidity = value; break;
    case kSensorBarometer: run.Barometer = value; break;
    default: break;
  }
}

void LowerTimeStep(TRunData& run, double step) {
  if (step < run.TimeStep) run.TimeStep = step;
}

// NaN first, so that sorting a window is always well defined.
bool Below(double a, double b) {
  if (std::isnan(a)) return !std::isnan(b);
  if (std::isnan(b)) return false;
  return a < b;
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
    std::sort(w, w + kSpikeWindow, [](double a, double b) { return Below(a, b); });
    double median = w[half];
    double v = rpm[i];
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
  std::vector<std::uint32_t> merged(ticks.size() / size, 0);
  for (std::size_t i = 0; i < merged.size(); ++i)
    for (std::size_t k = 0; k < size; ++k) merged[i] += ticks[i * size + k];
  return merged;
}

void MakeCumulative(std::vector<std::uint32_t>& ticks) {
  for (std::size_t i = 1; i < ticks.size(); ++i) ticks[i] += ticks[i - 1];
}

}  // namespace

void ApplyEndMarker(std::vector<std::uint32_t>& ticks) {
  auto it = std::find(ticks.begin(), ticks.end(), kTickEndMarker);
  if (it != ticks.end()) ticks.erase(it + 1, ticks.end());
}

void FoldFirstIntervals(std::vector<std::uint32_t>& ticks) {
  if (ticks.size() < 2) return;
  if (ticks[1] < ticks[0])
    ticks[0] -= ticks[1];
  else
    ticks.erase(ticks.begin() + 1);
}

std::uint16_t ReadSensorBlock(TRunData& run, ByteReader& file) {
  SensorBlock b = SensorBlock::Read(file);
  const std::size_t m = b.samples.size();
  const double fullScale = b.fullScale;
  const std::uint32_t sensorId = b.header.SensorId();
  if (m >= kMinLoggedSamples && b.rate != 0.0 && b.fullScale != 0) {
    TIntData& d = *run.Sensors[run.AddIntData(0)];
    d.Count = static_cast<std::uint32_t>(m);
    d.Values.reserve(m);
    d.Times.reserve(m);
    d.SensorId = sensorId;
    d.Coefs = b.coefs;
    d.CoefCount = static_cast<std::uint32_t>(b.coefs.size());
    d.Header = b.header.bytes;
    const double interval = 1.0 / b.rate;
    for (std::size_t i = 0; i < m; ++i) {
      d.Values.push_back(b.samples[i] <= b.fullScale ? Polynomial(b.coefs, b.samples[i] / fullScale) : kNoValue);
      d.Times.push_back(static_cast<double>(i) * interval);
      if (i > 0) LowerTimeStep(run, d.Times[i] - d.Times[i - 1]);
    }
    SetWeather(run, sensorId, RunningMean(d.Values.data(), d.Values.size()));
    return 0;
  }
  if (b.fullScale != 0) {
    std::uint64_t sum = 0;
    for (std::uint16_t s : b.samples) sum += s;
    const double x = m == 0 ? 0.0 : static_cast<double>(sum) / (static_cast<double>(m) * fullScale);
    SetWeather(run, sensorId, Polynomial(b.coefs, x));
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
  std::uint32_t wraps = 0;
  for (std::uint32_t i = 1; i < count; ++i) {
    const std::uint32_t before = wraps;
    if (counter[i] < counter[i - 1]) ++wraps;
    const double c = counter[i] + wraps * kCounterWrap;
    const double cPrev = counter[i - 1] + before * kCounterWrap;
    d.Times[i] = (c + cPrev) * 0.5 * d.TickPeriod;
    if (s >= 0.1 && counter[i] > counter[i - 1]) d.RPM[i] = multiplier * 120.0 / s / ((c - cPrev) * d.TickPeriod);
    LowerTimeStep(run, 2.0 * (d.Times[i] - d.Times[i - 1]));
  }

  if (run.CleanRPM != 0 && count >= kMinRPMIntervals) {
    run.CleanRPM = FilterSpikes(d.RPM) ? 1 : 0;
  }
  return 0;
}

std::uint16_t ReadDrumBlock(TRunData& run, ByteReader& file) {
  const std::int32_t q = ReadDrumTabWindow();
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
  std::uint32_t wraps = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (i > 0 && counter[i] < counter[i - 1]) ++wraps;
    pulseTimes[i] = (wraps * kCounterWrap + counter[i]) * tickPeriod;
    const bool tooEarly = merged ? i == 0 : i < std::uint64_t{k} + 1;
    if (tooEarly || pulseTimes[i] == pulseTimes[i - k]) {
      speed[i] = kNoValue;
      speedTimes[i] = kNoValue;
    } else {
      const double span = pulseTimes[i] - pulseTimes[i - k];
      speed[i] = tickPeriod == 0.0 ? kNoValue : distance / span;
      speedTimes[i] = pulseTimes[i - k] + span * 0.5;
    }
    if (i >= (merged ? 1u : 2u)) {
      const double v0 = speed[i - 1], v1 = speed[i];
      const double t0 = speedTimes[i - 1], t1 = speedTimes[i];
      accel[i - 1] = (v0 <= 0.0 || v1 <= 0.0 || t0 <= 0.0 || t1 <= 0.0) ? kNoValue : (v1 - v0) / (t1 - t0);
      LowerTimeStep(run, pulseTimes[i] - pulseTimes[i - 1]);
    }
  }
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
  d.Id = LibraryIDList().FindOrAdd(d.Name) & 0xFFFF;
  d.Header = b.head.header.bytes;
  const double rate = b.head.samplesPerSecond;
  d.Times.reserve(m);
  for (std::uint32_t i = 0; i < m; ++i) d.Times.push_back(rate == 0.0 ? kNoValue : i * (1.0 / rate));
  return 0;
}

double SaturationPressure(float airTemp) {
  static constexpr double a[10] = {10.4592,     -0.00404897, -4.1752e-05, 3.6851e-07,  -1.0152e-09,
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
