// Framing a run: beginning and ending the sampling, and saving the run file
// with its kind (plain, load applied, load test), its step block and its
// CRC.
//
// A run file is built whole, sealed with its CRC, and stored under a
// temporary name in its folder, synced and only then given its name; an
// existing file of that name is never replaced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "AcqContract.h"

namespace talmik7 {

class TMakeRun;

namespace saverun {
inline constexpr std::uint16_t kLoadTestKind = 1;
inline constexpr std::uint16_t kLoadAppliedKind = 2;
}  // namespace saverun

// Begins sampling; TMakeRun::kStatusNotBegun in the record tells whether
// the box took the begin.
void StartRun(TMakeRun* run);
// The samples recorded, as the export EndRun gives them; the record's stop
// bits (TMakeRun::kStatusCountsUnknown, kStatusLostAtStop) say what the box
// did not answer.
std::uint32_t StopRun(TMakeRun* run);
// kComplete when the run file was written completely, sealed and named;
// kPartial when the save failed but what came was kept, whole and sealed,
// under the run's name; kFailed when nothing was kept.
std::uint8_t SaveRunData(TMakeRun* run);

// Replaces the extension of the path's file name (the text after its last
// '.') with `ext`; a file name without one gets "." + ext.
std::string ReplaceRunExtension(const std::string& path, const std::string& ext);

}  // namespace talmik7
