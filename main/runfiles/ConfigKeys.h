// Where the run configuration dialog keeps its settings: the keys and value
// names it reads and writes, in one place. They live here, below config/,
// because the run-file side (the operator's own run type) and the make-run
// screen read them too.
#pragma once

#include "Graphinfo.h"
#include "SettingsKeys.h"

namespace talmik7::configkeys {

inline constexpr const char* kMakeRun = settingskeys::kMakeRunKey;
inline constexpr const char* kKavrin = settingskeys::kKavrinKey;
inline constexpr const char* kTree = settingskeys::kTreeKey;

// MakeRun
inline constexpr const char* kCustomRunType = "CustomRunType";
inline constexpr const char* kMaxRuns = "MaxRuns";
inline constexpr const char* kGraphData = "GraphData";
inline constexpr const char* kHoldBaseLine = "HoldBaseLine";
inline constexpr const char* kConfigGauges = "ConfigGauges";
inline constexpr const char* kDefaultRunName = "DefaultRunName";
inline constexpr const char* kDefaultRunAltitude = "DefaultRunAltitude";
inline constexpr const char* kDefaultRedline = "DefaultRedline";
inline constexpr const char* kControlRunChannel = "ControlRunChannel";
// Prefixed with the channel id in decimal ("3ControlStart").
inline constexpr const char* kControlStart = "ControlStart";
inline constexpr const char* kControlStop = "ControlStop";

// Where a controlled run starts and stops on a channel that has no stored
// values: engine speed in RPM, drum speed in ft/s (30 and 60 mph); any other
// channel from 0 to 0.
struct ControlLimits {
  double start = 0.0;
  double stop = 0.0;
};
inline constexpr ControlLimits DefaultControlLimits(ChannelId channel) {
  if (channel == ChannelType::RPM) return {3000.0, 6000.0};
  if (channel == ChannelType::Speed) return {44.0, 88.0};
  return {};
}

// MakeRun: the load-testing group
inline constexpr const char* kCycleTest = "CycleTest";
inline constexpr const char* kTestWindDrag = "TestWindDrag";
inline constexpr const char* kStepChannel = "StepChannel";
// Prefixed with the step channel's id in decimal ("2StepStart").
inline constexpr const char* kStepStart = "StepStart";
inline constexpr const char* kStepSize = "StepSize";
inline constexpr const char* kHoldTime = "HoldTime";
inline constexpr const char* kFrontalArea = "FrontalArea";
inline constexpr const char* kDragCoef = "DragCoef";
inline constexpr const char* kDragWeight = "DragWeight";
inline constexpr const char* kUseWeight = "UseWeight";
inline constexpr const char* kDragBaseline = "DragBaseline";
inline constexpr const char* kCycleLoadOff = "CycleLoadOff";
// The custom test's x and y channels.
inline constexpr const char* kCustomControlChannel = "ControlChannel";
inline constexpr const char* kCustomTargetChannel = "TargetChannel";

// Kavrin32
inline constexpr const char* kSpeedDiffWarning = "Speed Diff Warning";
inline constexpr const char* kSpeedDifferential = "Speed Differential";
// The chosen fuel: its 1-based number and ratios, read by the acquisition library.
inline constexpr const char* kAirFuelType = "AirFuelType";
inline constexpr const char* kMinAirFuel = "MinAirFuel";
inline constexpr const char* kMaxAirFuel = "MaxAirFuel";
inline constexpr const char* kStoic = "Stoic";
// An acquisition system's choice: this followed by the decimal type code ("Checked6").
inline constexpr const char* kCheckedPrefix = "Checked";

// QKTreeView: the folder of the next run while the dialog is open.
inline constexpr const char* kExpansionPathTmp = "ExpansionPathTmp";

}  // namespace talmik7::configkeys
