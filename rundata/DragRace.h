// Drag-race figures of a run made on a two-drum dyno: each drum is a lane,
// timed from its first pulse, with its elapsed time and trap speed at the
// distance marks the caller asks for, and its name and description taken
// from tags in the run's notes ("<Name1>...</Name1>", "<Desc2>...</Desc2>").
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "Export.h"
#include "Graphinfo.h"

namespace talmik7 {

// One distance mark of a lane.
struct TDragRaceItem {
  float Time = 0.0f;      // elapsed time, seconds (out)
  float Speed = 0.0f;     // trap speed, mph (out); negative infinity when the drum had no speed there
  float Distance = 0.0f;  // feet (in)

  void Set(float time, float speed) {
    Time = time;
    Speed = speed;
  }
};

// One lane; the caller owns it with its marks. Header-only, so that a caller
// in another deliverable needs nothing of the library but the calculation.
class TDragRaceData {
 public:
  // The mark at `index`; null when the index is negative or not below Count.
  TDragRaceItem* Item(std::int32_t index) {
    if (index < 0 || index >= Count || static_cast<std::size_t>(index) >= Items.size()) return nullptr;
    return &Items[static_cast<std::size_t>(index)];
  }
  // Makes room for n marks (Count = n).
  void Resize(std::int32_t n) {
    Count = n > 0 ? n : 0;
    Items.resize(static_cast<std::size_t>(Count));
  }

  std::int32_t Count = 0;
  std::vector<TDragRaceItem> Items;
  float Spare = 0.0f;  // set to positive infinity by each calculation; nothing reads it
  std::array<std::uint8_t, 12> Reserved1{};
  double RunTime = 0.0;  // the run file's write time
  std::array<std::uint8_t, 4> Reserved2{};
  std::string Name;
  std::string Description;
};

// Elapsed time at the mark with the start correction of the drag strip:
// below 3.5 s, + (1 - t / 3.5) x 0.8; below 8 s, + (1 - t / 8) x 0.3.
float CorrectedElapsedTime(float t);

// The figures of lane s (0 or 1) from drum s of the run. Returns false when
// the run has no such drum; the lane is then not touched.
bool CalcDragRaceLane(const TRunData& run, std::uint32_t s, TDragRaceData& lane);

}  // namespace talmik7

extern "C" {
// Fills the two lanes (an array of two pointers; a lane whose drum the run
// lacks, or a null pointer, is left alone). The data set is not used. Returns 0.
TALMIK7_EXPORT std::uint16_t CalcDragRaceData(talmik7::TDllData* data, talmik7::TRunData* run,
                                              talmik7::TDragRaceData** lanes);
}
