// The page orientation the operator chose last in the printer set-up, kept
// as "Orientation" (1 landscape) under the print settings' key.
#pragma once

#include <string>

class QPrinter;

namespace talmik7::print {

// Turns the printer to the stored orientation; without one (or with one
// that cannot be used) it stays as it is.
void ApplyStoredOrientation(const std::string& key, QPrinter& printer);
// Stores the printer's orientation; false when it was not stored (the
// operator is told why).
bool StoreOrientation(const std::string& key, const QPrinter& printer);

}  // namespace talmik7::print
