// Decoding of the data blocks of MH70x run files into the data-block
// records of a run: sensor, engine RPM, drum and float-channel blocks.
//
// Each decoder reads exactly its block from a reader positioned just after
// the kind byte and may lower the run's TimeStep to the shortest sample
// interval it meets. A block that ends inside the data throws EndsInside
// before anything is added to the run.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ByteIO.h"
#include "Graphinfo.h"

namespace talmik7 {

// Each wrap of the 32-bit tick counter adds 2^32 - 1 ticks to the pulse times.
inline constexpr double kCounterWrap = 4294967295.0;

// A run's time step is the smallest step any of its blocks has.
inline void LowerTimeStep(TRunData& run, double step) {
  if (step < run.TimeStep) run.TimeStep = step;
}

// "Drum Tab Window" as one load sees it: given for a batch of loads, or read
// from the settings when the first drum block of the load needs it, so a load
// reads the setting once however many drum blocks its file holds.
class TDrumTabWindow {
 public:
  // Read when first needed.
  TDrumTabWindow() = default;
  // The value read already; negative: read when needed.
  explicit TDrumTabWindow(std::int32_t value) : value_(value < 0 ? -1 : value) {}
  std::int32_t Get();

 private:
  std::int32_t value_ = -1;
};

// Around the walk of a current (MH70x) file's data blocks: the weather
// values of the module that the file holds no reading of are marked absent
// (TRunData::kFlagsNoWeather) when the module is named, by the trailer's
// identities (`moduleNamed`) or by a block of another of its values
// (`named`, the flags of the values whose blocks ReadSensorBlock met). A
// file that names no weather module marks nothing.
void BeginWeather(TRunData& run);
void EndWeather(TRunData& run, std::uint32_t named, bool moduleNamed);
// After the data of any version: a weather value that is no finite number
// is absent, and an absent value reads 0, as does the vapour pressure
// without the air's temperature or humidity.
void ForgetUnreadWeather(TRunData& run);
// 0, or 4 when the full scale is 0. Logged sensors become a TIntData; a
// burst (rate 0 or at most six samples) only sets the weather value. A
// weather block with no sample within full scale, or whose value is no
// finite number, marks its value absent. `named` (when not null) gains the
// flag of a weather value whose block this is.
std::uint16_t ReadSensorBlock(TRunData& run, ByteReader& file);
std::uint16_t ReadSensorBlockNaming(TRunData& run, ByteReader& file, std::uint32_t* named);
// 0; 0x10 when the plug-fire degrees are 0 (the block stays, without values).
std::uint16_t ReadRPMBlock(TRunData& run, ByteReader& file);
// 0. A drum block of three intervals or fewer is added empty. Intervals are
// merged in groups of the load's drum tab window when it is 1 or more.
std::uint16_t ReadDrumBlock(TRunData& run, ByteReader& file, TDrumTabWindow& window);
// 0. A block without values adds nothing.
std::uint16_t ReadFloatBlock(TRunData& run, ByteReader& file);

// Saturation vapour pressure of water at an air temperature in degrees
// Celsius, in inches of mercury.
double SaturationPressure(float airTemp);
// The mean of the entries that are finite and above the no-value marker,
// accumulated in single precision; 0 when there is none.
double RunningMean(const double* values, std::size_t count);

// The first-intervals rule applied to raw tick intervals: when the second
// is below the first it is taken off the first, otherwise it is dropped.
void FoldFirstIntervals(std::vector<std::uint32_t>& ticks);
// Cuts the intervals after the first end marker (the marker stays as the last one).
void ApplyEndMarker(std::vector<std::uint32_t>& ticks);

}  // namespace talmik7
