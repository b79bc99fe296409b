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

// Channel computations (result mask of CalcChannel).
std::uint16_t CalcForce(TDllData* ctx, TRunData& run, TChannel& ch);         // pounds, all drums
std::uint16_t CalcDrumForce(TDllData* ctx, TRunData& run, TChannel& ch);     // pounds, one drum
std::uint16_t CalcPower(TDllData* ctx, TRunData& run, TChannel& ch);         // horsepower, all drums
std::uint16_t CalcDrumPower(TDllData* ctx, TRunData& run, TChannel& ch);     // horsepower, one drum
std::uint16_t CalcClutchPower(TDllData* ctx, TRunData& run, TChannel& ch);   // horsepower, one drum
std::uint16_t CalcTorque(TDllData* ctx, TRunData& run, TChannel& ch);        // foot-pounds at the engine
std::uint16_t CalcDrumTorque(TDllData* ctx, TRunData& run, TChannel& ch);    // foot-pounds, one drum

class DrumPointsStore;

// While open on a thread, the drum, engine and torque-cell values that force,
// power and torque channels resample are formed once per run and drum and
// shared by them; closed, they are dropped. Open for one calculation pass,
// during which the runs' data does not change. An inner scope uses the outer one's store.
class DrumPointsScope {
 public:
  DrumPointsScope();
  ~DrumPointsScope();
  DrumPointsScope(const DrumPointsScope&) = delete;
  DrumPointsScope& operator=(const DrumPointsScope&) = delete;

 private:
  std::unique_ptr<DrumPointsStore> store_;
};

// Whether the run has a coast-down after its main acceleration (only a run
// with exactly one drum can have one): the clutch power channel exists then.
bool DetectClutch(const TRunData& run);

}  // namespace talmik7
