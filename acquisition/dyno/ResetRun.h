// The run preparation: re-reads the options and the dyno configuration,
// describes the run's measures and controls in a run configuration, has the
// dyno object rebuild them from it, and brings the brake, the air/fuel
// heater and the load-control state of the record up to date.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AcqContract.h"
#include "ChannelId.h"
#include "SettingsKeys.h"

namespace talmik7 {

class CtlDyn;
class TMakeRun;
struct KavrinState;
struct TorqueCalibration;

namespace resetrun {
inline constexpr std::int32_t kSettleUpdates = 5;
// How long the weather measures may take to find their source.
inline constexpr int kSourceWaitMs = 2000;
// A preparation the box did not answer whole is made this many times in
// all while the box answers again (a silent box is lost by the link's rule
// long before).
inline constexpr int kPrepareTries = 3;
// The air/fuel sensor's polynomial for a ratio of 1; scaled by "Stoic".
inline constexpr double kAfrPolynomial[6] = {0.680350544,   1.1286246156,   -5.3047699341,
                                             18.0422684054, -28.1360193233, 16.6145455041};
// The machine-wide key of the torque-cell calibration.
inline constexpr const char* kCalibrationKey = settingskeys::kKavrinKey;
}  // namespace resetrun

// The preparation itself; may throw (the export catches).
std::uint16_t PrepareRun(TMakeRun* run);

// The run configuration for the modules the hardware check found; records
// the positions of measures and controls in the state as it goes.
std::vector<std::uint8_t> BuildRunConfig(KavrinState& s, TMakeRun& run);

// Hands the run configuration to the dyno object through a private
// temporary file, removed at once. False when the object could not read it.
bool LoadRunConfig(const std::vector<std::uint8_t>& bytes);

void ReadTorqueCalibration(TorqueCalibration& calibration, ChannelId id);
bool UpdateSetPointFlags(TMakeRun* run);
// Brake configuration 0 to 3, -1 for an unknown one; sets the brake's
// temperature limits and the cosine law.
int ReadBrakeConfiguration();
void ReadBrakeTemperatureLimits(double& trip, double& maximum);

// The brake control of the current run configuration, or null.
CtlDyn* BrakeControl();

}  // namespace talmik7
