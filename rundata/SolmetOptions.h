// The options of the run data library, read from the current user's
// registry when the library starts and kept for the life of the process.
#pragma once

#include <cstdint>
#include <string>

namespace talmik7 {

// Key A holds the calculation options, key B two switches of the channel list.
inline constexpr const char* kSolmetKeyA = "\\Software\\Quendal Research Inc.\\Talmik7\\Solmet32";
inline constexpr const char* kSolmetKeyB = "\\Software\\Quendal Research Inc.\\Solmet32";

struct TSolmetOptions {
  // The values the options keep when a key cannot be opened.
  double MaxDriftRate = 1.0 * 0.01;  // the stored value times 0.01
  double MinGearTime = 0.5;          // seconds
  double MaxRPMFillTime = 0.25;      // seconds
  bool ShowCompleteList = false;     // per-drum power, torque and force channels
  bool ClutchPower = false;
  bool ShowInternalChannels = false; // Force, Drum Force, Distance, Measured Torque
};

// The process-wide options.
TSolmetOptions& SolmetOptions();

// Reads both keys (creating them) and writes the defaults of the three
// calculation values when they are missing.
void ReadSolmetOptions();
// Reads "Show Complete List" again when it exists (each load does).
void ReadShowCompleteList();
// "Drum Tab Window" of key A, written as 0 when missing; a negative or
// unreadable value counts as 0.
std::int32_t ReadDrumTabWindow();

}  // namespace talmik7
