/*
 * Reads the run dialog's settings from two settings groups into one record and writes changes
 * back. Load fills the plain fields, the optional ones and the per-channel maps, and
 * LoadGroupValues lays the dialog's defaults under whatever is missing. A Store method writes
 * first and touches its fields only once the write succeeded, so a failed write leaves the record
 * as it was. StoreFuel, StoreCheckedSystems and StoreNextRunFolder keep nothing in the record.
 */
#include "config/RunConfigSettings.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <type_traits>

#include "Graphinfo.h"
#include "Registry.h"
#include "SettingsWrite.h"
#include "config/ConfigLoadGroup.h"
#include "runfiles/ConfigKeys.h"

namespace talmik7 {

namespace key = configkeys;

namespace {

// A value named after a channel id in decimal ("2StepStart").
std::string UnsignedIdName(ChannelId id, const char* what) { return std::to_string(id.Value()) + what; }
std::string SweepName() { return UnsignedIdName(ChannelType::Braking, "SweepValue"); }

// The type is tested before the read, so a stored 0 comes back as 0 while an absent value, or one
// stored as text, comes back empty. The fallback of 0 alone could not tell these apart.
std::optional<std::int32_t> Integer(const platform::Registry& reg, const std::string& name) {
  if (reg.GetDataType(name) != platform::RegDataType::Integer) return std::nullopt;
  return reg.ReadInteger(name, 0);
}
// A channel id, kept as a signed integer.
std::optional<ChannelId> Channel(const platform::Registry& reg, const std::string& name) {
  // The value holds the signed form that WriteChannel stores, while the ids inside value names are
  // unsigned decimals; the two forms must not be mixed.
  if (const auto v = Integer(reg, name)) return ChannelId::FromStored(*v);
  return std::nullopt;
}
void WriteChannel(platform::Registry& reg, const std::string& name, ChannelId id) {
  reg.WriteInteger(name, id.Stored());
}
std::optional<bool> Bool(const platform::Registry& reg, const std::string& name) {
  if (const auto v = Integer(reg, name)) return *v != 0;
  return std::nullopt;
}
// No setting of a test (a speed, a time, an area, a step) lies this far
// from zero; a stored value beyond it, or one that is no finite number, is
// hand-edited or damaged and reads as missing.
constexpr double kFarthestSetting = 1e9;

// NaN is the fallback because the finite test then drops a missing value together with a stored
// infinity. The limit itself still passes: 1e9 is kept, -2e9 reads as empty.
std::optional<double> Float(const platform::Registry& reg, const std::string& name) {
  const double v = reg.ReadFloat(name, std::nan(""));
  if (!std::isfinite(v) || std::abs(v) > kFarthestSetting) return std::nullopt;
  return v;
}
std::optional<std::string> String(const platform::Registry& reg, const std::string& name) {
  if (reg.GetDataType(name) != platform::RegDataType::String) return std::nullopt;
  return reg.ReadString(name, "");
}

// Every "<id><what>" float of the key, by id.
std::map<ChannelId, double> ById(const platform::Registry& reg, const std::vector<std::string>& names,
                                 const std::string& what) {
  std::map<ChannelId, double> out;
  for (const std::string& name : names) {
    // A bare suffix has no id and is passed over. With the suffix "StepStart", the name
    // "2StepStart" has 10 characters against 9, which leaves "2" and so id 2; "xStepStart" fails
    // the digit test.
    if (name.size() <= what.size() || !name.ends_with(what)) continue;
    const std::string digits = name.substr(0, name.size() - what.size());
    if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
    // Names hold the unsigned id, which can go up to 4294967295; a signed 32-bit parse could not
    // take the upper half.
    const ChannelId id{static_cast<std::uint32_t>(std::strtoull(digits.c_str(), nullptr, 10))};
    if (const auto v = Float(reg, name)) out[id] = *v;
  }
  return out;
}

// Runs the write inside one settings group. The callback returns nothing, so a group that could
// not be opened is reported through the captured flag; success needs both that flag and the
// outcome of WriteSettings.
bool Store(const char* group, const std::function<void(platform::Registry&)>& write) {
  bool opened = false;
  const bool stored = platform::WriteSettings([&](platform::Registry& reg) {
    opened = reg.OpenKey(group, true);
    if (opened) write(reg);
  });
  return stored && opened;
}

}  // namespace

TRunConfigSettings TRunConfigSettings::Load() {
  TRunConfigSettings s;
  s.readable_ = platform::ReadSettings(key::kMakeRun, [&s](const platform::Registry& reg) {
    if (reg.ValueExists(key::kMaxRuns)) s.maxRuns = reg.ReadInteger(key::kMaxRuns, 1);
    s.graphData = reg.ReadBool(key::kGraphData, s.graphData);
    s.holdBaseLine = reg.ReadBool(key::kHoldBaseLine, s.holdBaseLine);
    // The names are listed once for the five ById scans, because the stored channel ids can only
    // be found from the names.
    const std::vector<std::string> names = reg.GetValueNames();
    s.controlStart = ById(reg, names, key::kControlStart);
    s.controlStop = ById(reg, names, key::kControlStop);
    s.cycleTest = Integer(reg, key::kCycleTest);
    s.stepChannel = Channel(reg, key::kStepChannel);
    s.testWindDrag = reg.ReadBool(key::kTestWindDrag, false);
    s.stepStart = ById(reg, names, key::kStepStart);
    s.stepSize = ById(reg, names, key::kStepSize);
    s.holdTime = ById(reg, names, key::kHoldTime);
    s.sweepValue = Float(reg, SweepName());
    s.frontalArea = Float(reg, key::kFrontalArea);
    s.dragCoef = Float(reg, key::kDragCoef);
    s.dragWeight = Float(reg, key::kDragWeight);
    s.useWeight = Bool(reg, key::kUseWeight);
    s.dragBaseline = String(reg, key::kDragBaseline);
    s.cycleLoadOff = Bool(reg, key::kCycleLoadOff);
    s.customControlChannel = Channel(reg, key::kCustomControlChannel);
    s.customTargetChannel = Channel(reg, key::kCustomTargetChannel);
  });
  // The read has to stand left of the &&: with readable_ first, a failure of the first group would
  // skip this one and leave its fields at their defaults. The result is true only when both groups
  // were read.
  s.readable_ = platform::ReadSettings(key::kKavrin,
                                       [&s](const platform::Registry& reg) {
                                         s.speedDiffWarning = reg.ReadBool(key::kSpeedDiffWarning, s.speedDiffWarning);
                                         // Presence is noted apart from the value: a differential
                                         // stored as text gives true here and an empty number on
                                         // the next line.
                                         s.speedDifferentialPresent = reg.ValueExists(key::kSpeedDifferential);
                                         s.speedDifferential = Integer(reg, key::kSpeedDifferential);
                                       }) &&
                s.readable_;
  return s;
}

// Starts from a LoadGroup whose initialisers are the defaults and overlays what the record holds.
// Without a stored step start for RPM, rpmStart stays 3000; a stored 0 counts as a value and
// replaces it. The record itself is not changed.
TRunConfigSettings::LoadGroup TRunConfigSettings::LoadGroupValues() const {
  LoadGroup g;
  const auto at = [](const std::map<ChannelId, double>& m, ChannelId id, double byDefault) {
    const auto it = m.find(id);
    return it != m.end() ? it->second : byDefault;
  };
  g.cycleTest = cycleTest.value_or(g.cycleTest);
  g.stepChannel = stepChannel.value_or(g.stepChannel);
  g.sweepValue = sweepValue.value_or(g.sweepValue);
  g.frontalArea = frontalArea.value_or(g.frontalArea);
  g.dragCoef = dragCoef.value_or(g.dragCoef);
  g.dragWeight = dragWeight.value_or(g.dragWeight);
  g.useWeight = useWeight.value_or(g.useWeight);
  g.dragBaseline = dragBaseline.value_or(g.dragBaseline);
  g.rpmStart = at(stepStart, ChannelType::RPM, g.rpmStart);
  g.rpmSize = at(stepSize, ChannelType::RPM, g.rpmSize);
  g.rpmHold = at(holdTime, ChannelType::RPM, g.rpmHold);
  g.speedStart = at(stepStart, ChannelType::Speed, g.speedStart);
  g.speedSize = at(stepSize, ChannelType::Speed, g.speedSize);
  g.speedHold = at(holdTime, ChannelType::Speed, g.speedHold);
  g.cycleLoadOff = cycleLoadOff.value_or(g.cycleLoadOff);
  return g;
}

// Covers two settings groups in one WriteSettings call, so it does not go through Store, which
// opens a single group. The gauge choice and the default name, altitude and redline are written
// too, but the record has no fields for them.
bool TRunConfigSettings::StoreRunOptions(const RunOptions& o) {
  const bool stored = platform::WriteSettings([&o](platform::Registry& reg) {
    if (reg.OpenKey(key::kMakeRun, true)) {
      reg.WriteInteger(key::kMaxRuns, o.maxRuns);
      reg.WriteBool(key::kGraphData, o.graphData);
      reg.WriteBool(key::kHoldBaseLine, o.holdBaseLine);
      reg.WriteBool(key::kConfigGauges, o.configGauges);
      reg.WriteString(key::kDefaultRunName, o.defaultRunName);
      reg.WriteInteger(key::kDefaultRunAltitude, o.defaultAltitude);
      reg.WriteInteger(key::kDefaultRedline, o.defaultRedline);
    }
    if (reg.OpenKey(key::kKavrin, true)) {
      reg.WriteBool(key::kSpeedDiffWarning, o.speedDiffWarning);
      reg.WriteInteger(key::kSpeedDifferential, o.speedDifferential);
    }
  });
  if (stored) {
    maxRuns = o.maxRuns;
    graphData = o.graphData;
    holdBaseLine = o.holdBaseLine;
    speedDiffWarning = o.speedDiffWarning;
    speedDifferential = o.speedDifferential;
    speedDifferentialPresent = true;
  }
  return stored;
}

// The limits are named after the channel, so those of other channels stay as they are. The chosen
// channel is written along with them but not kept in the record.
bool TRunConfigSettings::StoreControlRange(ChannelId channel, double start, double stop) {
  if (!Store(key::kMakeRun, [&](platform::Registry& reg) {
        WriteChannel(reg, key::kControlRunChannel, channel);
        reg.WriteFloat(UnsignedIdName(channel, key::kControlStart), start);
        reg.WriteFloat(UnsignedIdName(channel, key::kControlStop), stop);
      }))
    return false;
  controlStart[channel] = start;
  controlStop[channel] = stop;
  return true;
}

namespace {
// Stores one value of the load-testing group.
template <typename T>
bool StoreValue(const std::string& name, const T& value) {
  return Store(key::kMakeRun, [&](platform::Registry& reg) {
    // T alone decides the stored type, and Load checks types when reading, so an index must arrive
    // as std::int32_t and a flag as bool. What matches none of the four tests goes to WriteString.
    if constexpr (std::is_same_v<T, bool>)
      reg.WriteBool(name, value);
    else if constexpr (std::is_same_v<T, std::int32_t>)
      reg.WriteInteger(name, value);
    else if constexpr (std::is_same_v<T, ChannelId>)
      WriteChannel(reg, name, value);
    else if constexpr (std::is_same_v<T, double>)
      reg.WriteFloat(name, value);
    else
      reg.WriteString(name, value);
  });
}
// Stores the value and, once stored, keeps it in the record's field.
template <typename T, typename Field>
bool StoreKept(Field& field, const std::string& name, const T& value) {
  if (!StoreValue(name, value)) return false;
  field = value;
  return true;
}
// The per-channel form uses one id for both the value's name and the map key. For id 2 and
// "StepStart", 3500 goes to "2StepStart" and then into the map under id 2, where ById would put it
// on the next Load.
template <typename T>
bool StoreKept(std::map<ChannelId, T>& byId, ChannelId id, const char* what, const T& value) {
  if (!StoreValue(UnsignedIdName(id, what), value)) return false;
  byId[id] = value;
  return true;
}
}  // namespace

bool TRunConfigSettings::StoreCycleTest(std::int32_t index) { return StoreKept(cycleTest, key::kCycleTest, index); }
bool TRunConfigSettings::StoreStepChannel(ChannelId id) { return StoreKept(stepChannel, key::kStepChannel, id); }
bool TRunConfigSettings::StoreStepStart(ChannelId id, double v) { return StoreKept(stepStart, id, key::kStepStart, v); }
bool TRunConfigSettings::StoreStepSize(ChannelId id, double v) { return StoreKept(stepSize, id, key::kStepSize, v); }
bool TRunConfigSettings::StoreHoldTime(ChannelId id, double seconds) {
  return StoreKept(holdTime, id, key::kHoldTime, seconds);
}
bool TRunConfigSettings::StoreSweepValue(double v) { return StoreKept(sweepValue, SweepName(), v); }
bool TRunConfigSettings::StoreFrontalArea(double v) { return StoreKept(frontalArea, key::kFrontalArea, v); }
bool TRunConfigSettings::StoreDragCoef(double v) { return StoreKept(dragCoef, key::kDragCoef, v); }
bool TRunConfigSettings::StoreDragWeight(double v) { return StoreKept(dragWeight, key::kDragWeight, v); }
bool TRunConfigSettings::StoreUseWeight(bool on) { return StoreKept(useWeight, key::kUseWeight, on); }
bool TRunConfigSettings::StoreDragBaseline(const std::string& path) {
  return StoreKept(dragBaseline, key::kDragBaseline, path);
}
bool TRunConfigSettings::StoreCycleLoadOff(bool on) { return StoreKept(cycleLoadOff, key::kCycleLoadOff, on); }

// An empty argument means leave alone, not erase: neither the stored value nor the field changes
// for it. With both empty the group is still opened, and the result tells only whether that
// worked.
bool TRunConfigSettings::StoreCustomChannels(std::optional<ChannelId> control, std::optional<ChannelId> target) {
  if (!Store(key::kMakeRun, [&](platform::Registry& reg) {
        if (control) WriteChannel(reg, key::kCustomControlChannel, *control);
        if (target) WriteChannel(reg, key::kCustomTargetChannel, *target);
      }))
    return false;
  if (control) customControlChannel = control;
  if (target) customTargetChannel = target;
  return true;
}

// Writes the RPM and the Speed steps, whichever of them stepChannel names. Fields that were empty
// are filled afterwards, so a default taken from LoadGroupValues counts as a stored value from
// then on. A value added to LoadGroup has to be added here and there alike, or a restore would
// miss it.
bool TRunConfigSettings::StoreLoadGroup(const LoadGroup& g) {
  if (!Store(key::kMakeRun, [&g](platform::Registry& reg) {
        reg.WriteInteger(key::kCycleTest, g.cycleTest);
        WriteChannel(reg, key::kStepChannel, g.stepChannel);
        reg.WriteFloat(UnsignedIdName(ChannelType::RPM, key::kStepStart), g.rpmStart);
        reg.WriteFloat(UnsignedIdName(ChannelType::RPM, key::kStepSize), g.rpmSize);
        reg.WriteFloat(UnsignedIdName(ChannelType::RPM, key::kHoldTime), g.rpmHold);
        reg.WriteFloat(UnsignedIdName(ChannelType::Speed, key::kStepStart), g.speedStart);
        reg.WriteFloat(UnsignedIdName(ChannelType::Speed, key::kStepSize), g.speedSize);
        reg.WriteFloat(UnsignedIdName(ChannelType::Speed, key::kHoldTime), g.speedHold);
        reg.WriteFloat(SweepName(), g.sweepValue);
        reg.WriteFloat(key::kFrontalArea, g.frontalArea);
        reg.WriteFloat(key::kDragCoef, g.dragCoef);
        reg.WriteFloat(key::kDragWeight, g.dragWeight);
        reg.WriteBool(key::kUseWeight, g.useWeight);
        reg.WriteString(key::kDragBaseline, g.dragBaseline);
        reg.WriteBool(key::kCycleLoadOff, g.cycleLoadOff);
      }))
    return false;
  cycleTest = g.cycleTest;
  stepChannel = g.stepChannel;
  stepStart[ChannelType::RPM] = g.rpmStart;
  stepSize[ChannelType::RPM] = g.rpmSize;
  holdTime[ChannelType::RPM] = g.rpmHold;
  stepStart[ChannelType::Speed] = g.speedStart;
  stepSize[ChannelType::Speed] = g.speedSize;
  holdTime[ChannelType::Speed] = g.speedHold;
  sweepValue = g.sweepValue;
  frontalArea = g.frontalArea;
  dragCoef = g.dragCoef;
  dragWeight = g.dragWeight;
  useWeight = g.useWeight;
  dragBaseline = g.dragBaseline;
  cycleLoadOff = g.cycleLoadOff;
  return true;
}

// The ratios go in beside the number, so a reader of this group needs no fuel list to get them.
// They are stored as passed; the caller must see that they belong to that number.
bool TRunConfigSettings::StoreFuel(std::int32_t number, double minAirFuel, double maxAirFuel, double stoic) {
  return Store(key::kKavrin, [&](platform::Registry& reg) {
    reg.WriteInteger(key::kAirFuelType, number);
    reg.WriteFloat(key::kMinAirFuel, minAirFuel);
    reg.WriteFloat(key::kMaxAirFuel, maxAirFuel);
    reg.WriteFloat(key::kStoic, stoic);
  });
}

// One flag is written per pair, false ones included. Codes that are not in the list keep what was
// stored before, so switching a system off takes its code with false.
bool TRunConfigSettings::StoreCheckedSystems(const std::vector<std::pair<std::int32_t, bool>>& byTypeCode) {
  return Store(key::kKavrin, [&](platform::Registry& reg) {
    // The acquisition library's name for the choice: "Checked6".
    for (const auto& [code, on] : byTypeCode) reg.WriteBool(key::kCheckedPrefix + std::to_string(code), on);
  });
}

// The folder goes to a third settings group, which Load does not read.
bool TRunConfigSettings::StoreNextRunFolder(const std::string& folder) {
  return Store(key::kTree, [&](platform::Registry& reg) { reg.WriteString(key::kExpansionPathTmp, folder); });
}

}  // namespace talmik7
