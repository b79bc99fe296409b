// Drag-race figures of a run made on a two-drum dyno: each drum is a lane,
// timed from its first pulse, with its elapsed time and trap speed at the
// distance marks the caller asks for, and its name and description taken
// from tags in the run's notes ("<Name1>...</Name1>", "<Desc2>...</Desc2>").
#pragma once

#include <cstdint>

#include "Graphinfo.h"
#include "Solmet32.h"

namespace talmik7 {

// Elapsed time at the mark with the start correction of the drag strip:
// below 3.5 s, + (1 - t / 3.5) x 0.8; below 8 s, + (1 - t / 8) x 0.3.
float CorrectedElapsedTime(float t);

// The figures of lane s (0 or 1) from drum s of the run. Returns false when
// the run has no such drum; the lane is then not touched.
bool CalcDragRaceLane(const TRunData& run, std::uint32_t s, TDragRaceData& lane);

}  // namespace talmik7
