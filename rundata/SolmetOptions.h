// The options of the run data library, read from the current user's
// registry when the library starts and kept for the life of the process.
#pragma once

#include <cstdint>
#include <string>

#include "SettingsKeys.h"
#include "Solmet32.h"

namespace talmik7 {

// Key A holds the calculation options, key B two switches of the channel list.
inline constexpr const char* kSolmetKeyA = settingskeys::kSolmetKey;
inline constexpr const char* kSolmetKeyB = "\\Software\\Quendal Research Inc.\\Solmet32";

// Threads: the options are one object per process, read by loads and
// calculations that may run on several threads while a load re-reads
// "Show Complete List". The library changes the object only under its lock
// and never reads it in place: each load or calculation takes one copy when
// it starts and hands it down to everything it calls, so a run is never
// built from a mix of old and new values.

// The process-wide object itself, for setting options up while no load or
// calculation runs (start-up, tests).
TSolmetOptions& SolmetOptions();
// A copy taken under the lock.
TSolmetOptions SolmetOptionsCopy();

// Creates both keys and writes the defaults of the three calculation values
// that are missing (the library's start-up does this once).
void SeedSolmetDefaults();
// Reads both keys; a missing key or value gives the default. Reads never
// write the registry.
void ReadSolmetOptions();
// Reads "Show Complete List" again when it exists (each load does).
void ReadShowCompleteList();
// "Drum Tab Window" of key A; a missing, negative or unreadable value
// counts as 0.
std::int32_t ReadDrumTabWindow();

}  // namespace talmik7
