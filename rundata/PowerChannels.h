// Power, torque and force channels of a run.
#pragma once

#include "Graphinfo.h"

namespace talmik7 {

// Whether the run has a coast-down after its main acceleration (only a run
// with exactly one drum can have one): the clutch power channel exists then.
bool DetectClutch(const TRunData& run);

}  // namespace talmik7
