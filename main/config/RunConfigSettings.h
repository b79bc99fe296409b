// The run configuration dialog's stored settings: read once when the dialog
// opens, each change stored at once (the acquisition library and the load
// test read several of them while the dialog is still open). The dialog and
// its pages read and write them only through this record.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ChannelId.h"
#include "loadtest/LoadProfile.h"

namespace talmik7 {

class TRunConfigSettings {
 public:
  // What the Run Options page stores together on OK.
  struct RunOptions {
    std::int32_t maxRuns = 1;
    bool graphData = true, holdBaseLine = true, configGauges = true;
    std::string defaultRunName;
    std::int32_t defaultAltitude = 0, defaultRedline = 0;
    bool speedDiffWarning = true;
    std::int32_t speedDifferential = 0;
  };
  // The load-testing group's values with the defaults the dialog starts
  // from; stored again whole when the dialog is cancelled.
  struct LoadGroup {
    std::int32_t cycleTest = 0;
    ChannelId stepChannel = ChannelType::Speed;
    double sweepValue = 10.0;
    double frontalArea = loadtest::kDefaultFrontalArea, dragCoef = loadtest::kDefaultDragCoef,
           dragWeight = loadtest::kDefaultDragWeight;
    bool useWeight = false;
    std::string dragBaseline;
    double rpmStart = 3000.0, rpmSize = 500.0, rpmHold = 5.0;
    double speedStart = loadtest::kDefaultSpeedStepStart, speedSize = loadtest::kDefaultSpeedStepSize, speedHold = 5.0;
    bool cycleLoadOff = false;
  };

  // Reads the settings; `readable` is false when the settings file could not
  // be read (everything then stands at its default).
  static TRunConfigSettings Load();
  bool Readable() const { return readable_; }

  // Run Options. A missing value is empty; a value of another type reads as
  // missing, except "MaxRuns" (then 1, as the dialog always showed it).
  std::optional<std::int32_t> maxRuns;
  bool graphData = true, holdBaseLine = true;
  bool speedDiffWarning = true;
  // Stored at all; of another type it is empty and the dialog shows its own.
  bool speedDifferentialPresent = false;
  std::optional<std::int32_t> speedDifferential;
  // The start and stop of a controlled run, by channel id.
  std::map<ChannelId, double> controlStart, controlStop;

  // The load-testing group.
  std::optional<std::int32_t> cycleTest;
  std::optional<ChannelId> stepChannel;
  bool testWindDrag = false;
  std::map<ChannelId, double> stepStart, stepSize, holdTime;
  std::optional<double> sweepValue, frontalArea, dragCoef, dragWeight;
  std::optional<bool> useWeight, cycleLoadOff;
  std::optional<std::string> dragBaseline;
  std::optional<ChannelId> customControlChannel, customTargetChannel;

  // The group with the dialog's defaults for what is missing.
  LoadGroup LoadGroupValues() const;

  // Each store writes at once and returns whether it reached the settings
  // file (a failure was shown to the operator; the record then keeps what
  // the file holds).
  bool StoreRunOptions(const RunOptions& options);
  bool StoreControlRange(ChannelId channel, double start, double stop);
  bool StoreCycleTest(std::int32_t index);
  bool StoreStepChannel(ChannelId id);
  bool StoreStepStart(ChannelId id, double value);
  bool StoreStepSize(ChannelId id, double value);
  bool StoreHoldTime(ChannelId id, double seconds);
  bool StoreSweepValue(double value);
  bool StoreFrontalArea(double value);
  bool StoreDragCoef(double value);
  bool StoreDragWeight(double value);
  bool StoreUseWeight(bool on);
  bool StoreDragBaseline(const std::string& path);
  bool StoreCycleLoadOff(bool on);
  bool StoreCustomChannels(std::optional<ChannelId> control, std::optional<ChannelId> target);
  bool StoreLoadGroup(const LoadGroup& group);
  // The chosen fuel (its 1-based number and ratios) and the acquisition
  // systems chosen by type code, for the acquisition library.
  bool StoreFuel(std::int32_t number, double minAirFuel, double maxAirFuel, double stoic);
  bool StoreCheckedSystems(const std::vector<std::pair<std::int32_t, bool>>& byTypeCode);
  // The folder of the next run while the dialog is open ("" when it closes).
  bool StoreNextRunFolder(const std::string& folder);

 private:
  bool readable_ = true;
};

}  // namespace talmik7
