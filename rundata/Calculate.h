// Channel calculations of loaded runs: the distinct-channel table, the X list,
// the per-call cache and the one dispatch through which every channel is
// computed, with the helpers that every channel computation shares.
//
// Every computation puts its channel on the run's common time base (point i
// at time i * TimeStep), in the display unit of its UnitType when a data set
// is given, and returns a result mask:
//   0x0001  the channel's source block is missing (no values)
//   0x0100  no unit could be applied (values in internal units)
//   0x1000  a stretch was too long to smooth and stays unsmoothed
#pragma once

#include <cstdint>
#include <vector>

#include "Graphinfo.h"
#include "Solmet32.h"

namespace talmik7 {

class DrumPointsShare;

namespace CalcResult {
inline constexpr std::uint16_t NoSource = 0x0001;
inline constexpr std::uint16_t NoUnit = 0x0100;
inline constexpr std::uint16_t TooLongToSmooth = 0x1000;
}  // namespace CalcResult

// At most this many RPM channels serve as X channels of one run.
inline constexpr std::size_t kMaxXChannels = 3;

// ---- the exported operations, behind their guards ----

// Rebuilds the distinct-channel table and the graphable flags. Returns 0.
std::int32_t UpdateGraphableTable(TDllData& ctx);
// Prepares every run (weather display values, X list, selected slots,
// correction factor) and computes all X and selected channels under the
// given options; several runs at once on a few threads (ForEachRun), with
// the results of one thread.
std::uint16_t CalculateAllRuns(TDllData& ctx, const TSolmetOptions& options);
// Computes one channel. Without a data set nothing is cached and no unit is
// applied; the drum values are then taken from `shared` when one is given.
std::uint16_t ComputeChannel(TDllData* ctx, TRunData* run, TChannel* ch, DrumPointsShare* shared = nullptr);

// Forgets the values kept for recalculation by every channel of the run and
// the run's shared work: for changes to its data that the channels' inputs
// do not show.
void ForgetComputedValues(TRunData& run);

// What a run's shared work (TRunData::Work) is formed from, as bit
// patterns: the run's scalars, the data set's units and correction factor,
// and which data blocks and arrays the run holds. The work is used while
// this stays the same and formed again once it changes; a change to the
// values inside the arrays is announced as for the channels' kept values
// (RecalcAll, ForgetComputedValues).
std::vector<std::uint64_t> RunWorkKey(const TDllData& ctx, const TRunData& run);

// ---- the steps of a calculation ----

std::uint16_t CalculateRuns(TDllData& ctx, const TSolmetOptions& options);
// The X and selected channels of one run; what the pass computes without the
// data set shares its drum values through `shared`.
std::uint16_t CalculateRun(TDllData& ctx, TRunData& run, const TSolmetOptions& options, DrumPointsShare& shared);
// Computes a selected channel and links it to its X channel and gear segments.
std::uint16_t PrepareYChannel(TDllData* ctx, TRunData* run, TChannel* ch);
// Masks to the gear segments, smooths at the selected level, clamps and widens Max/Min.
std::uint16_t PostProcessChannel(TDllData* ctx, TRunData* run, TChannel* ch);
// The same at a given smoothing level.
std::uint16_t PostProcessAtLevel(TRunData* run, TChannel* ch, std::int32_t level);
// Finds the point ranges of the load-test steps from the controlled channel.
void FindStepRanges(TRunData& run, DrumPointsShare* shared = nullptr);
// Replaces a channel by one mean per step, joined by straight lines.
void AverageSteps(TDllData* ctx, TRunData& run, TChannel& ch);
// Mean of the finite values from start to end inclusive; 0 when there is none.
float MeanStep(const std::vector<float>& values, std::uint32_t start, std::uint32_t end);

// ---- helpers shared by the channel computations ----

// The unit of a unit type, or null without a data set or for a type outside the table.
const TUnit* UsableUnit(const TDllData* ctx, std::int32_t unitType);
// One value in a display unit: x scale, then + offset, each kept as a float.
// Non-finite values (the no-value markers) stay as they are.
float ToUnit(float v, const TUnit& unit);
// Drops the old values: Count 0, Max -infinity, Min +infinity.
void BeginChannel(TChannel& ch);
// Gives the channel `points` values, all -infinity.
void StartValues(TChannel& ch, std::uint32_t points);
// Converts every value to the unit of the channel's UnitType; 0x0100 when
// there is none.
std::uint16_t ApplyChannelUnit(const TDllData* ctx, TChannel& ch);
// A channel's values are numbers or the no-value marker: NaN and +infinity
// (an overflow) become -infinity. Only one drum's force, power and torque of
// a run under load keep +infinity, which marks a point without a torque-cell
// reading.
void KeepValuesFinite(const TRunData* run, TChannel& ch);
// Max and Min over the finite values.
void UpdateRange(TChannel& ch);
// ApplyChannelUnit and UpdateRange in one pass over the values.
std::uint16_t ApplyUnitAndRange(const TDllData* ctx, TChannel& ch);
// Sets every point that lies in no gear segment to -infinity.
void MaskToGears(TChannel& ch);

// Resampling onto the common time base: a source index that only moves
// forward over the times of a block.
class Resampler {
 public:
  Resampler(const std::vector<double>& times, std::uint32_t count);

  // Moves the index forward while the record's time lies before t.
  std::uint32_t Seek(double t) {
    while (j_ < n_ && times_[j_] < t) ++j_;
    return j_;
  }
  std::uint32_t Index() const { return j_; }
  std::uint32_t Count() const { return n_; }
  // Both neighbours and one more record on each side exist: 2 <= j <= n - 2.
  bool Inside() const { return j_ >= 2 && j_ + 2 <= n_; }
  // Records j-1 and j of v, interpolated at t (needs j >= 1 and j < n).
  template <class T>
  double Interpolate(const std::vector<T>& v, double t) const {
    const double a = v[j_ - 1];
    const double b = v[j_];
    return a + (b - a) * (t - times_[j_ - 1]) / (times_[j_] - times_[j_ - 1]);
  }

 private:
  const double* times_;
  std::uint32_t n_;
  std::uint32_t j_ = 0;
};

// The number of records of a block that all of its arrays hold.
template <class... V>
std::uint32_t UsableCount(std::uint32_t count, const V&... arrays) {
  std::uint32_t n = count;
  ((n = arrays.size() < n ? static_cast<std::uint32_t>(arrays.size()) : n), ...);
  return n;
}

// The drum of a channel's instance, or null.
const TDrumData* DrumOf(const TRunData& run, ChannelId id);
// The RPM block of a channel's instance: the block with that index, or the
// first one when there are fewer; null when the run has none.
const TRPMData* RPMBlockOf(const TRunData& run, ChannelId id);

}  // namespace talmik7
