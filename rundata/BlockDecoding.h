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

// 0, or 4 when the full scale is 0. Logged sensors become a TIntData; a
// burst (rate 0 or at most six samples) only sets the weather value.
std::uint16_t ReadSensorBlock(TRunData& run, ByteReader& file);
// 0; 0x10 when the plug-fire degrees are 0 (the block stays, without values).
std::uint16_t ReadRPMBlock(TRunData& run, ByteReader& file);
// 0. A drum block of three intervals or fewer is added empty.
std::uint16_t ReadDrumBlock(TRunData& run, ByteReader& file);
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

// While open on a thread, the drum blocks decoded there take "Drum Tab
// Window" as the first of them read it: a load reads the setting once,
// however many drum blocks its file holds. Without a scope each block reads
// it. An inner scope uses the outer one's value.
class DrumTabWindowScope {
 public:
  DrumTabWindowScope();
  // The value read already (for a batch of loads), negative: read when needed.
  explicit DrumTabWindowScope(std::int32_t value);
  ~DrumTabWindowScope();
  DrumTabWindowScope(const DrumTabWindowScope&) = delete;
  DrumTabWindowScope& operator=(const DrumTabWindowScope&) = delete;

 private:
  bool outermost_ = false;
};

}  // namespace talmik7
