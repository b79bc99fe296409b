/*
 * Turns a kind of test and a few start, end and step numbers into the points of a cycle table.
 * MakeDefaultLoadTest begins with the default step map, lets one of the SetUp functions overwrite
 * kind, channels, steps and profile from the run and the stored settings, and then calls
 * BuildLoadProfile, which clears the table and generates the points. The SetUp functions have to
 * run first, because the generator takes the kind and the steps from the table and the range and
 * levels from the profile. AirDensity stands apart and works from the run's readings.
 */
#include "loadtest/LoadProfile.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "Graphinfo.h"
#include "Hwchannel.h"
#include "Makeruninfo.h"
#include "loadtest/LoadTesting.h"

namespace talmik7::loadtest {

namespace {

// Kinds of test the run configuration offers (Wind Drag only on request).
constexpr int kOfferedKinds = 3;

// Points a generated test holds: at most kMaxSweepPoints, none for a count below 1 or no number.
int Count(double n) { return !(n >= 1.0) ? 0 : n > kMaxSweepPoints ? kMaxSweepPoints : static_cast<int>(n); }

// A stored value by channel id, or `fallback`.
double ById(const std::map<ChannelId, double>& values, ChannelId id, double fallback) {
  const auto it = values.find(id);
  return it != values.end() ? it->second : fallback;
}

// Settles the channel first, since the defaults and the stored numbers both depend on it. With
// neither speed nor RPM in the run, start, step and hold are 0 unless stored under that id, and a
// hold of 0 makes BuildLoadProfile set a single point.
void SetUpStep(CycleTable& t, TLoadProfile& p, const TMakeRun& run, const TLoadTestStored& stored) {
  t.SetMode(kModeStep);
  t.TestKind = kStepTest;
  t.XChannelId = ChannelType::Time;
  t.AuxSetting = kDefaultAuxSetting;
  // The step channel: the stored one when it is active, else the first of speed and RPM.
  ChannelId id;
  const ChannelId storedId = stored.stepChannel.value_or(ChannelType::None);
  if ((storedId == ChannelType::Speed || storedId == ChannelType::RPM) && run.FindChannel(storedId) >= 0) {
    id = storedId;
  } else if (run.FindChannel(ChannelType::Speed) >= 0) {
    id = ChannelType::Speed;
  } else if (run.FindChannel(ChannelType::RPM) >= 0) {
    id = ChannelType::RPM;
  }
  double step = 0.0, hold = 0.0;
  if (id == ChannelType::Speed) {
    // ProfileEnd limits the points that are generated, while ProfileMaxY only moves the index
    // BuildLoadProfile returns. A tire rating below the run's top speed therefore takes no points
    // out of the table.
    p.ProfileMaxY = run.tireSpeedRating;
    p.ProfileStart = kDefaultSpeedStepStart;
    p.ProfileEnd = run.maxSpeed;
    step = kDefaultSpeedStepSize;
    hold = kDefaultHoldSeconds;
    t.Tolerance = kDefaultSpeedTolerance;
  } else if (id == ChannelType::RPM) {
    p.ProfileMaxY = run.redline;
    p.ProfileStart = kDefaultRpmStepStart;
    p.ProfileEnd = kDefaultRpmProfileEnd;
    step = kDefaultRpmStepSize;
    hold = kDefaultHoldSeconds;
    t.Tolerance = kDefaultRpmTolerance;
  } else {
    p.ProfileStart = p.ProfileEnd = 0.0;
    t.Tolerance = 0.0;
  }
  t.YChannelId = id;
  // Looked up under the channel chosen above, so a start or step stored for RPM cannot end up in a
  // speed test.
  p.ProfileStart = ById(stored.stepStart, id, p.ProfileStart);
  step = ById(stored.stepSize, id, step);
  hold = ById(stored.holdTime, id, hold);
  t.YStep = step;
  // x is time in a step test: the hold time is the distance between points, and YStep is the rise
  // of the target from one to the next.
  t.XStep = hold;
}

void SetUpSweep(CycleTable& t, TLoadProfile& p, const TMakeRun& run, const TLoadTestStored& stored) {
  t.SetMode(kModeLinear);
  t.TestKind = kSweepTest;
  t.XChannelId = ChannelType::Speed;
  t.AuxSetting = kDefaultAuxSetting;
  t.Tolerance = 0.0;
  t.YStep = 0.0;
  t.XStep = kDefaultSweepStep;
  t.YChannelId = ChannelType::Braking;
  for (std::uint32_t i = 0; i < run.channelCount(); ++i) {
    // Only the low byte is compared, so a braking channel with other high bits matches too. Its
    // full id is kept, because later lookups of channel and gauge go by that id; the plain type
    // stays when none matches.
    if (const THWChannel* ch = run.channelIndex[i]; ch && (ch->id.Value() & 0xFF) == ChannelType::Braking.Value()) {
      t.YChannelId = ch->id;
      break;
    }
  }
  p.ProfileStart = 0.0;
  p.ProfileEnd = run.maxSpeed;
  p.ProfileMaxY = 100.0;
  p.SweepLevel = stored.sweepLevel.value_or(kDefaultSweepLevel);
}

void SetUpCustom(CycleTable& t, TLoadProfile& p, const TMakeRun& run, const TLoadTestStored& stored) {
  t.SetMode(kModeLinear);
  t.TestKind = kCustomTest;
  t.AuxSetting = kDefaultAuxSetting;
  t.YStep = t.XStep = 0.0;
  p.ProfileStart = p.ProfileEnd = 0.0;
  const auto active = [&run](ChannelId id) { return id != ChannelType::None && run.FindChannel(id) >= 0; };
  const ChannelId x = stored.controlChannel.value_or(ChannelType::Time);
  // Anything but an active speed or RPM channel falls back to time, which needs no channel in the
  // run.
  t.XChannelId = (x == ChannelType::Speed || x == ChannelType::RPM) && active(x) ? x : ChannelType::Time;
  ChannelId y = stored.targetChannel.value_or(ChannelType::None);
  if (!active(y)) {
    y = ChannelType::None;
    // Stops at the first match, so the run's channel order decides and not the order of the types
    // in the condition.
    for (std::uint32_t i = 0; i < run.channelCount() && y == ChannelType::None; ++i) {
      const ChannelId id = run.channelIndex[i]->id;
      if (id == ChannelType::RPM || id == ChannelType::Speed || id == ChannelType::SSTorque ||
          id == ChannelType::MeasuredTorque)
        y = id;
    }
  }
  t.YChannelId = y;
  // The points are typed in the run configuration's grid: none are stored.
  t.Clear();
}

}  // namespace

double AirDensity(const TMakeRun* run) {
  if (run == nullptr) return kStandardAirDensity;
  const std::int32_t pi = run->FindChannel(ChannelType::AirPressure),
                     ti = run->FindChannel(ChannelType::AirTemperature);
  // Both readings are needed: one alone is not mixed with a standard value for the other.
  if (pi < 0 || ti < 0) return kStandardAirDensity;
  const double p = run->channelIndex[static_cast<std::size_t>(pi)]->value;
  const double t = run->channelIndex[static_cast<std::size_t>(ti)]->value;
  if (std::isnan(p) || std::isnan(t)) return kStandardAirDensity;  // no reading yet
  // The gas law in pounds per cubic foot with the stored single-precision
  // constants (old tests computed with them), then in slugs.
  constexpr double kGas = static_cast<double>(1.325f), kF = static_cast<double>(1.8f);
  constexpr double kZeroF = static_cast<double>(32.0f), kRankine = static_cast<double>(459.67f);
  // For 29.92 inHg and 15 °C the divisor is 27 + 32 + 459.67 = 518.67, which gives about 0.0764
  // pounds per cubic foot before the change to slugs.
  return kGas * p / (t * kF + kZeroF + kRankine) * kSlugsPerPound;
}

int BuildLoadProfile(CycleTable& t, TLoadProfile& p) {
  int last = 0;
  if (t.TestKind == kStepTest) {
    t.Clear();
    // Without a hold time the points would all fall on x = 0, where a table keeps only the first,
    // so just one is set.
    if (t.XStep == 0.0) {
      t.SetPoint(0.0, p.ProfileStart);
      last = 1;
    } else if (t.YStep == 0.0) {
      // A step of 0 is a constant load. It is handled apart because the count below divides by
      // YStep.
      for (int i = 0; i < 10; ++i) t.SetPoint(i * t.XStep, p.ProfileStart);
      last = 10;
    } else {
      // The 1 adds the starting point and the fraction is cut off: 3000 to 5200 in steps of 500
      // gives 5.4, so 5 points ending at 5000. With a positive step, an end below the start leaves
      // the table empty.
      const int n = Count((p.ProfileEnd - p.ProfileStart) / t.YStep + 1.0);
      for (int i = 0; i < n; ++i) {
        const double y = i * t.YStep + p.ProfileStart;
        t.SetPoint(i * t.XStep, y);
        // Points above ProfileMaxY stay in the table; only the returned index stops before them.
        // From 3000 in steps of 500 with a ceiling of 6000 it ends at 6.
        if (!(y > p.ProfileMaxY)) last = i;
      }
    }
  } else if (t.TestKind == kSweepTest) {
    t.Clear();
    if (t.XStep == 0.0) {
      t.SetPoint(p.ProfileStart, p.SweepLevel);
    } else {
      // The last point does not pass ProfileEnd: 0 to 100 in steps of 29.33 gives 4 points, the
      // last at 88.
      const int n = Count((p.ProfileEnd - p.ProfileStart) / t.XStep + 1.0);
      for (int i = 0; i < n; ++i) t.SetPoint(i * t.XStep + p.ProfileStart, p.SweepLevel);
    }
    last = t.Count();
  } else if (t.TestKind == kCustomTest) {
    t.Clear();
    // Recomputed from the typed points, so a ceiling left from an earlier build does not survive;
    // targets that are all negative leave 0.
    p.ProfileMaxY = 0.0;
    for (const auto& [x, y] : p.CustomPoints) {
      p.ProfileMaxY = std::max(p.ProfileMaxY, y);
      t.SetPoint(x, y);  // a repeated x keeps the first point
    }
    last = t.Count();
  } else if (t.TestKind == kWindDragTest) {
    // Drag force ½·ρ·Cd·A·v² at the drum's surface, as brake torque.
    CyclePoly drag;
    // The factor of v², times the radius to make torque of force. The default area, coefficient,
    // density and a 1 ft radius give 0.5 * 0.5 * 6 * 0.002331 = 0.0035, or about 35 ft·lb at 100
    // ft/s. It does not depend on v, so every point gets the same polynomial.
    drag.SetRow(0.5 * p.DragCoef * p.FrontalArea * p.AirDensity * p.DrumRadius, 2);
    t.Clear();
    if (t.XStep == 0.0) {
      t.SetPointPoly(p.ProfileStart, drag);
    } else {
      const int n = Count((p.ProfileEnd - p.ProfileStart) / t.XStep + 1.0);
      for (int i = 0; i < n; ++i) t.SetPointPoly(i * t.XStep + p.ProfileStart, drag);
    }
    last = t.Count();
  }
  return last;
}

std::unique_ptr<CycleMap> MakeDefaultMap(const std::string& fileName) {
  auto map = std::make_unique<CycleMap>();
  map->FileName = fileName;
  map->Version = kCycleFileVersion;
  map->Table = std::make_unique<CycleTable>();
  CycleTable& t = *map->Table;
  t.SetMode(kModeStep);
  t.XChannelId = ChannelType::Time;
  t.YChannelId = ChannelType::Speed;
  t.Tolerance = kDefaultSpeedTolerance;
  t.AuxSetting = kDefaultAuxSetting;
  t.TestKind = kStepTest;
  t.XStep = kDefaultHoldSeconds;
  t.YStep = kDefaultSpeedStepSize;
  // Ten points: 0 to 45 s on x and 30 to 75 mph on y.
  for (int i = 0; i < 10; ++i) t.SetPoint(i * t.XStep, i * t.YStep + kDefaultMapStart);
  return map;
}

std::unique_ptr<CycleTest> MakeDefaultLoadTest(const TMakeRun& run, const std::string& fileName,
                                               const TLoadTestStored& stored) {
  auto test = std::make_unique<CycleTest>();
  // Supplies file name, version and an allocated table. Its ten points do not last, as
  // BuildLoadProfile clears them for each kind that can be chosen here.
  test->Map = MakeDefaultMap(fileName);
  CycleTable& t = *test->Map->Table;
  int kind = stored.cycleTest.value_or(kStepTest);
  // A stored number outside 0 to 2 becomes a step test, so a wind-drag test does not come from the
  // settings.
  if (kind < 0 || kind >= kOfferedKinds) kind = kStepTest;
  TLoadProfile profile;
  if (kind == kSweepTest) {
    SetUpSweep(t, profile, run, stored);
  } else if (kind == kCustomTest) {
    SetUpCustom(t, profile, run, stored);
  } else {
    SetUpStep(t, profile, run, stored);
  }
  BuildLoadProfile(t, profile);
  return test;
}

}  // namespace talmik7::loadtest
