// Force, power and torque at the drums, per drum and summed over all drums,
// and the clutch power (drum power plus the losses of the coast-down).
//
// The force at a drum is its equivalent mass times its acceleration plus its
// losses (a quadratic in speed); the run's correction factor scales it where
// it drives. A run made with the brake loading the drums adds the brake's
// reaction, measured by the drum's torque cell.
#pragma once

#include <cstdint>
#include <memory>

#include "Graphinfo.h"

namespace talmik7 {

class DrumPointsStore;

// The drum, engine and torque-cell values that force, power and torque
// channels resample, formed once per run and drum and shared by the channels
// computed with it, for channels computed without a data set (with one, the
// run keeps them). Made for one calculation pass, during which the runs' data
// does not change, and used on one thread; dropped with it.
class DrumPointsShare {
 public:
  DrumPointsShare();
  ~DrumPointsShare();
  DrumPointsShare(const DrumPointsShare&) = delete;
  DrumPointsShare& operator=(const DrumPointsShare&) = delete;
  DrumPointsStore& Store() { return *store_; }

 private:
  std::unique_ptr<DrumPointsStore> store_;
};

// Channel computations (result mask of CalcChannel). Without a data set, the
// values resampled from the drums come from `shared` when one is given.
std::uint16_t CalcForce(TDllData* ctx, TRunData& run, TChannel& ch, DrumPointsShare* shared);      // pounds, all drums
std::uint16_t CalcDrumForce(TDllData* ctx, TRunData& run, TChannel& ch, DrumPointsShare* shared);  // pounds, one drum
std::uint16_t CalcPower(TDllData* ctx, TRunData& run, TChannel& ch, DrumPointsShare* shared);  // horsepower, all drums
std::uint16_t CalcDrumPower(TDllData* ctx, TRunData& run, TChannel& ch,
                            DrumPointsShare* shared);  // horsepower, one drum
std::uint16_t CalcClutchPower(TDllData* ctx, TRunData& run, TChannel& ch,
                              DrumPointsShare* shared);  // horsepower, one drum
std::uint16_t CalcTorque(TDllData* ctx, TRunData& run, TChannel& ch,
                         DrumPointsShare* shared);  // foot-pounds at the engine
std::uint16_t CalcDrumTorque(TDllData* ctx, TRunData& run, TChannel& ch,
                             DrumPointsShare* shared);  // foot-pounds, one drum

// Whether the run has a coast-down after its main acceleration (only a run
// with exactly one drum can have one): the clutch power channel exists then.
bool DetectClutch(const TRunData& run);

}  // namespace talmik7
