/*
 * Turns a baseline run file into the drag table of a cycle test. BuildWeightTable loads the run,
 * computes its speed and force channels in internal units and passes both to WeightTableFrom,
 * which cuts out the stretch around the force peak and scales each force to a torque.
 * ReadDrumRecord is separate: it supplies the drum radius and mass that callers pass in. Failures
 * show only as a false result or an unfilled table.
 */
#include "loadtest/WeightTable.h"

#include <cmath>
#include <limits>
#include <memory>

#include "CryptData.h"
#include "Graphinfo.h"
#include "Resource.h"
#include "Solmet32.h"
#include "loadtest/LoadCycle.h"

namespace talmik7::loadtest {

namespace {

// Neighbouring samples whose force differs by this many percent of the
// first bound the acceleration phase.
constexpr double kJumpPercent = 2.0;
// What CalcChannel reports without a data set: the values stay in internal units.
constexpr std::uint16_t kNoUnitApplied = 0x0100;

}  // namespace

bool ReadDrumRecord(const std::string& path, double& drumRadius, double& drumMass) {
  ConfigRecordBytes plain{};
  if (!ReadConfigRecord(path, plain)) return false;
  const DiveConfigRecord record = DiveConfigRecord::FromPlain(plain);
  // The record holds the circumference, so a drum of 6.2832 ft gives a radius of 1 ft.
  drumRadius = record.drumCircumference / (2.0 * M_PI);
  drumMass = record.drumMass;
  return true;
}

TWeightTable WeightTableFrom(std::span<const float> force, std::span<const float> speed, double drumMass,
                             double dragWeight, double drumRadius) {
  TWeightTable out;
  const int n = static_cast<int>(std::min(force.size(), speed.size()));
  const auto F = [&](int k) { return static_cast<double>(force[static_cast<std::size_t>(k)]); };
  const auto usable = [&](int k) {
    return std::isfinite(force[static_cast<std::size_t>(k)]) && std::isfinite(speed[static_cast<std::size_t>(k)]);
  };
  // 0/0 is no jump; x/0 with x nonzero is one.
  const auto jump = [&](int a, int b) {
    // A NaN, infinite or negative force is not a jump, so such samples do not bound the phase.
    if (!usable(a) || !usable(b) || F(a) < 0.0 || F(b) < 0.0) return false;
    const double q = std::fabs((F(a) - F(b)) / F(a)) * 100.0;
    return q >= kJumpPercent;
  };
  // Stays 0 when no sample after the first has a positive force; the forward search then starts at
  // 1, because it reads j - 1.
  int peak = 0;
  double best = 0.0;
  for (int k = 1; k < n; ++k) {
    if (usable(k) && F(k) > best) {
      best = F(k);
      peak = k;
    }
  }
  // With forces 10, 20, 100, 101, 100.5, 50 the peak is index 3. Forward, 50 against 100.5 jumps,
  // so e = 4; backward, 20 against 100 jumps, so s = 2, and samples 2 to 4 are kept.
  int e = n - 1;
  for (int j = peak == 0 ? 1 : peak; j < n; ++j) {
    if (jump(j, j - 1)) {
      e = j - 1;
      break;
    }
  }
  int s = 0;
  // A peak on the last sample has no right neighbour, so the search starts one earlier to keep i +
  // 1 in range.
  for (int i = peak == n - 1 ? n - 2 : peak; i >= 1; --i) {
    if (jump(i, i + 1)) {
      s = i + 1;
      break;
    }
  }
  // A lone spike jumps on both sides: a peak at 3 gives e = 2 and s = 4. No phase is left between
  // them, so the whole run is used.
  if (e < s) {
    s = 0;
    e = n - 1;
  }
  // Drums of 1000 against a vehicle of 3000 leave a factor of 2/3, so 300 lb at a radius of 2 ft
  // becomes 400 ft·lb. Equal masses give 0, heavier drums a negative torque.
  const double factor = 1.0 - drumMass / dragWeight;
  for (int k = s; k <= e; ++k) {
    if (!usable(k)) continue;
    out.speed.push_back(speed[static_cast<std::size_t>(k)]);
    out.torque.push_back(factor * F(k) * drumRadius);
  }
  return out;
}

void BuildWeightTable(CycleTest& test, const std::string& path, double drumMass, double dragWeight, double drumRadius) {
  if (CheckForRunFile(path.c_str()) != 0) return;
  // Cleared only once the path has passed as a run file; the returns below therefore leave an
  // empty table, not the old one.
  test.ClearDragTable();
  TUnitList units;
  LoadDefaultUnits(units);
  auto run = std::make_unique<TRunData>();
  run->CleanRPM = 0;
  if (LoadFileData(path.c_str(), run.get(), &units) != 0) return;
  TChannel force, speed;
  force.Id = ChannelType::Force;
  speed.Id = ChannelType::Speed;
  // Both channels take the run's own time step, so equal indexes mean the same moment.
  force.PointSpacing = speed.PointSpacing = run->TimeStep;
  // Internal units are what the table wants.
  const auto failed = [](std::uint16_t result) { return (result & ~kNoUnitApplied) != 0; };
  // The no-unit bit alone counts as success: 0x0100 passes, 0x0102 fails.
  if (failed(CalcChannel(nullptr, run.get(), &speed)) || failed(CalcChannel(nullptr, run.get(), &force))) return;
  if (speed.Values.empty() || force.Values.empty()) return;
  // The run's point count is a 16-bit number in the file.
  const std::size_t n = std::min<std::size_t>(static_cast<std::uint16_t>(run->Points),
                                              std::min(speed.Values.size(), force.Values.size()));
  const TWeightTable table =
      WeightTableFrom(std::span<const float>(force.Values.data(), n), std::span<const float>(speed.Values.data(), n),
                      drumMass, dragWeight, drumRadius);
  const std::size_t count = std::min<std::size_t>(table.speed.size(), std::numeric_limits<std::uint16_t>::max());
  test.SetDragTable(table.speed.data(), table.torque.data(), static_cast<std::uint16_t>(count));
}

}  // namespace talmik7::loadtest
