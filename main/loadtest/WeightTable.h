// Weight simulation of a wind-drag load test: the extra brake torque that
// makes the drums behave like the simulated vehicle's mass, taken from the
// force a baseline run (made without load) measured at each speed, and the
// dyno's drum record that gives the drums' own mass and radius.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace talmik7::loadtest {

class CycleTest;

// The drum mass and radius (ft) of a configuration record file; false when
// the file cannot be read or its check value does not match.
bool ReadDrumRecord(const std::string& path, double& drumRadius, double& drumMass);

struct TWeightTable {
  std::vector<double> speed;   // ft/s, in the order of the samples
  std::vector<double> torque;  // ft·lb
};

// The table from a baseline's force (lb) and speed (ft/s) samples: the
// acceleration phase around the force peak, bounded where the force changes
// by 2 % or more from one sample to the next, each usable sample giving
// (1 - drumMass / dragWeight) × force × drumRadius at its speed.
TWeightTable WeightTableFrom(std::span<const float> force, std::span<const float> speed, double drumMass,
                             double dragWeight, double drumRadius);

// Rebuilds the test's drag table from the baseline run file at `path`. A
// path that names no run file leaves the table as it was; a run that does
// not load or whose channels cannot be computed leaves it empty.
void BuildWeightTable(CycleTest& test, const std::string& path, double drumMass, double dragWeight, double drumRadius);

}  // namespace talmik7::loadtest
