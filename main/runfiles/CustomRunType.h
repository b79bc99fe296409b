// The operator's own run type: one two-letter type beside the standard
// ones, kept for the run information and the run configuration dialogs.
#pragma once

#include <string>

namespace talmik7 {

// "" when none is stored (or the stored one is unusable).
std::string ReadCustomRunType();
// Returns whether it was stored (a failure is shown to the operator).
bool SaveCustomRunType(const std::string& type);

}  // namespace talmik7
