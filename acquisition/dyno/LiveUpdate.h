// The live update the make-run screen asks for every 250 ms: the status
// bits its alarms come from, the live values of the channels, the sample and
// load-control buttons, brake requests, the brake temperature watch and one
// step of the load-control loop that drives the brake output.
//
// The brake output is a percentage turned into a DAC count (with a cosine
// law for the eddy-current brakes) and pre-compensated for the brake's lag
// before it is written. Everything runs on the caller's thread.
#pragma once

#include <cstdint>
#include <optional>

#include "AcqContract.h"

namespace talmik7 {

class TMakeRun;
struct BrakeOptions;
struct LiveState;

namespace live {
// Lag model of the brake: the output reaches this fraction of the way per update.
inline constexpr double kLagFactor = 0.527515501996;
inline constexpr double kLagGain = 2.1164715545684087;  // 1 / (1 - kLagFactor)
inline constexpr double kDacFull = 4020.0;
inline constexpr double kDacOffset = 38.0;
inline constexpr int kLoadedUpdatesForLoad = 10;
// The longest wait for the load-control button to be let go.
inline constexpr std::uint32_t kButtonReleaseWaitMs = 3000;
inline constexpr double kOneOver5252 = 0.0001904036557501904;
inline constexpr double kOneOverTwoPi = 0.15915493866300567;
}  // namespace live

// The export's work: 2 when the box does not answer, not even to the resync
// that follows a missed or out-of-step reply; live::kOutOfStep when a reply
// came late or out of step and the resync found the box answering (nothing
// of the update is used); 1 when the sample button was clicked, else 0.
// Every reading of the box is taken first; only when all came in step are
// they acted on.
std::uint16_t LiveUpdateGauges(TMakeRun* run);

// One step of the load-control loop (`loadButton`: the hardware
// load-control button read in this update).
void BrakePidStep(bool loadButton);

// Sets the brake to a percentage (clamped to 0..100); the percentage the
// DAC count gives back.
double SetBrakeOutput(double percent);
double CurrentBrakePercent();
// Writes a DAC count through the lag model.
void WriteBrakeDac(double count);
// The count sent for `count` given the lag model's value (updated).
double LagCompensate(double count, double& model);

// What a brake request does to the brake outputs.
struct BrakeAction {
  bool switchEddy = false;  // the eddy output line is switched...
  bool eddy = false;        // ...to this
  double output = 0.0;      // brake percent
  bool indicator = false;   // the air brake line is set...
  bool airOn = false;       // ...to this
};
// Drum speeds are absent when their measure does not exist.
BrakeAction DecideBrakeRequest(bool on, int brakeConfig, bool advanced, bool twoDrums, float threshold,
                               std::optional<double> drum1, std::optional<double> drum2);
void ApplyBrakeRequest(bool on);

// The sample button, seen at `now`: a press latches its time; a release
// before the hold time (or any release without load control) is a click,
// holding it that long with load control available asks for a toggle.
struct SampleButtonResult {
  bool clicked = false;
  bool toggle = false;
};
SampleButtonResult SampleButtonStep(bool pressedLatched, bool held, bool loadAvailable, std::uint32_t now,
                                    std::uint32_t holdMs, std::uint32_t& pressTime);

// The brake temperature state after reading `t`.
std::int32_t NextTemperatureState(double t, double trip, double maximum, bool line10, std::int32_t state);

// The output of one loop step (both forms); advances the integral window.
double PidOutput(LiveState& live, const BrakeOptions& options, double current, double& error);

// Mean over the last five updates of F / (gear ratio × 60).
float AverageGearFactor(TMakeRun* run, float f);

// Drops everything the live updates latched: the button press, brake
// requests, the loop's memory (the integral window with it).
void ResetLiveState();

}  // namespace talmik7
