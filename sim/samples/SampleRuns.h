// The sample runs shipped with the program: pulls recorded on the simulated
// dyno through the real acquisition library, so an operator has runs to open
// before a dyno is attached. One table says what each sample is; the maker
// and the tests that check the samples against the physics both read it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "SimDynoSetup.h"

namespace talmik7::sim {

struct SampleRun {
  std::string name;   // file name without extension; the library adds it
  std::string title;  // the run's title
  SimDynoSetup setup;
  // Load control holding "% Braking" at this set point through the pull
  // (a loaded run, saved as a load test); 0 for a free pull.
  double brakePercent = 0.0;
};

const std::vector<SampleRun>& SampleRuns();

// The file beside the samples that lists what the simulator saw on each
// (name, then the highest power into the drums while sampling, uncorrected hp).
inline constexpr const char* kSamplePhysicsFile = "physics.txt";

// Records one sample into `folder` through the acquisition library, with the
// box on a pseudo-terminal mapped as com1. The caller has pointed the
// registry, the data and runtime folders at scratch space. Returns the saved
// file's path, or an empty string with `error` set; `peakDrumPower` gets the
// simulator's highest power into the drums while sampling.
std::string RecordSampleRun(const SampleRun& sample, const std::string& folder, double& peakDrumPower,
                            std::string& error);

}  // namespace talmik7::sim
