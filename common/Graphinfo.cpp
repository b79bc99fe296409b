/*
 * Builds up, resizes and empties the run-data records, and looks up the fixed table of channel
 * types. New channels and data blocks go to the end of their list and are known by their index
 * there. The X list and the selected slots of a run only borrow channels, so they are emptied
 * before the channels are destroyed.
 */
#include "Graphinfo.h"

#include <algorithm>

namespace talmik7 {
namespace {

// Adds a block with arrays of n entries and returns its index, which holds until an earlier block
// of the list is removed.
template <class T>
std::uint32_t Append(std::vector<std::unique_ptr<T>>& list, std::uint32_t n) {
  auto item = std::make_unique<T>();
  item->Resize(n);
  list.push_back(std::move(item));
  return static_cast<std::uint32_t>(list.size() - 1);
}

template <class T>
bool RemoveAt(std::vector<std::unique_ptr<T>>& list, std::uint32_t index) {
  if (index >= list.size()) return false;
  // Later blocks move down by one, so indexes kept for them no longer fit.
  list.erase(list.begin() + index);
  return true;
}

constexpr TChannelTypeInfo kChannelTypes[] = {
    {ChannelType::None, "", -1, "None"},
    {ChannelType::Time, "Time", UnitType::Time, "Time"},
    {ChannelType::Speed, "Speed", UnitType::Speed, "Speed"},
    {ChannelType::RPM, "RPM", UnitType::EngineSpeed, "Engine Speed"},
    {ChannelType::AirFuel, "Air/Fuel", UnitType::AirFuel, "Air/Fuel Ratio"},
    {ChannelType::Gear, "Gear", UnitType::GearRatio, "Gear Ratio"},
    {ChannelType::AirPressure, "Air Pressure", UnitType::Pressure, "Pressure"},
    {ChannelType::Humidity, "Humidity", UnitType::None, "Humidity"},
    {ChannelType::AirTemperature, "Air Temperature", UnitType::Temperature, "Air Temperature"},
    {ChannelType::Braking, "", -1, "% Braking"},
    {ChannelType::Temperature, "", -1, "Temperature"},
    {ChannelType::Distance, "Distance", UnitType::Length, ""},
    {ChannelType::DrumPower, "Drum Power", UnitType::Power, "Drum Power"},
    {ChannelType::Power, "Power", UnitType::Power, "Power"},
    {ChannelType::SSPower, "", -1, "SS Power"},
    {ChannelType::SummedPower, "", -1, "Summed Power"},
    {ChannelType::ClutchPower, "Clutch Power", UnitType::Power, "Clutch Power"},
    {ChannelType::TotalClutchPower, "", -1, "Total Clutch Power"},
    {ChannelType::SummedClutchPower, "", -1, "Summed Clutch Power"},
    {ChannelType::DrumTorque, "Drum Torque", UnitType::Torque, "Drum Torque"},
    {ChannelType::Torque, "Torque", UnitType::Torque, "Torque"},
    {ChannelType::MeasuredTorque, "Measured Torque", UnitType::Torque, "Cell Torque"},
    {ChannelType::SummedTorque, "", -1, "Summed Torque"},
    {ChannelType::SSTorque, "", -1, "SS Torque"},
    {ChannelType::DrumForce, "Drum Force", UnitType::Force, "Drum Force"},
    {ChannelType::Force, "Force", UnitType::Force, "Force"},
    {ChannelType::SummedForce, "", -1, "Summed Force"},
    {ChannelType::Analog, "", -1, "Analog"},
};

}  // namespace

// Compares the whole id, not just its type half: the second drum's speed, 0x00010002, finds no row
// unless it goes through ChannelType::Of first. The row belongs to a constant table and must not
// be freed.
const TChannelTypeInfo* FindChannelType(ChannelId type) {
  for (const auto& t : kChannelTypes)
    if (t.type == type) return &t;
  return nullptr;
}

void TChannel::ResetGears(std::uint32_t count) {
  // An existing table is reset in place, so every channel that shares it sees the new segments;
  // SelectedGear keeps its value.
  if (!Gears) Gears = std::make_shared<TGears>();
  TGears& g = *Gears;
  g.Count = count;
  g.Ratio.assign(count, 1.0f);
  g.Start.assign(count, 0);
  g.End.assign(count, 0);
  g.Gear.assign(count, 0);
}

// Uses assign rather than resize, so that values from an earlier use do not survive in the entries
// kept.
void TDrumData::Resize(std::uint32_t n) {
  Count = n;
  Ticks.assign(n, 0);
  Speed.assign(n, 0.0);
  SpeedTimes.assign(n, 0.0);
  Accel.assign(n, 0.0);
  PulseTimes.assign(n, 0.0);
}

void TRPMData::Resize(std::uint32_t n) {
  Count = n;
  Ticks.assign(n, 0);
  RPM.assign(n, 0.0);
  Times.assign(n, 0.0);
}

void TIntData::Resize(std::uint32_t n) {
  Count = n;
  Values.assign(n, 0.0);
  Times.assign(n, 0.0);
}

void TFloatData::Resize(std::uint32_t n) {
  Count = n;
  Values.assign(n, 0.0f);
  Times.assign(n, 0.0);
}

TRunData::TRunData() = default;

TRunData::~TRunData() = default;

std::uint32_t TRunData::AddChannel(ChannelId type, std::int32_t unitType, const std::string& name) {
  // The instance is the number of channels of this type already in the run: with one Speed channel
  // (0x00000002) present, the next gets Make(Speed, 1), 0x00010002. The type passed in must have
  // its high 16 bits 0, or the comparison would never match and Make would mix those bits into the
  // instance.
  std::uint32_t same = 0;
  for (const auto& c : Channels)
    if (ChannelType::Of(c->Id) == type) ++same;
  auto c = std::make_unique<TChannel>();
  c->Id = ChannelType::Make(type, same);
  c->UnitType = unitType;
  c->Name = name;
  Channels.push_back(std::move(c));
  return static_cast<std::uint32_t>(Channels.size() - 1);
}

std::uint32_t TRunData::AddNumberedChannel(ChannelId type, std::int32_t unitType, std::uint8_t numbered,
                                           const std::string& name) {
  std::uint32_t index = AddChannel(type, unitType, name);
  Channels[index]->Numbered = numbered;
  return index;
}

void TRunData::SetChannelCount(std::uint32_t n) {
  // Borrowed pointers go first, as the channels they point to are destroyed next.
  XChannels.clear();
  Selected.fill(nullptr);
  Channels.clear();
  Channels.reserve(n);
  // These channels have no type yet: their Id is 0 until the caller fills them in.
  for (std::uint32_t i = 0; i < n; ++i) Channels.push_back(std::make_unique<TChannel>());
}

std::uint32_t TRunData::AddDrumData(std::uint32_t n) { return Append(Drums, n); }
std::uint32_t TRunData::AddRPMData(std::uint32_t n) { return Append(RPMs, n); }
std::uint32_t TRunData::AddIntData(std::uint32_t n) { return Append(Sensors, n); }
std::uint32_t TRunData::AddFloatData(std::uint32_t n) { return Append(Floats, n); }

bool TRunData::RemoveDrumData(std::uint32_t index) { return RemoveAt(Drums, index); }
bool TRunData::RemoveFloatData(std::uint32_t index) { return RemoveAt(Floats, index); }

// Counts only the blocks of the wanted type. With types A, B, A and k = 1 the first A raises seen
// to 1, B is skipped, and the third block is removed. It returns at once, since the removal shifts
// the indexes the loop runs on.
bool TRunData::RemoveFloatDataOfType(ChannelId type, std::uint32_t k) {
  std::uint32_t seen = 0;
  for (std::uint32_t i = 0; i < Floats.size(); ++i) {
    if (ChannelType::Of(Floats[i]->Id) != type) continue;
    if (seen++ == k) return RemoveFloatData(i);
  }
  return false;
}

// Empties lists and texts only. Numbers such as the weather values, Flags, CF and the step block
// keep their contents, so a run that is to be filled again needs them set anew, the step block by
// ClearStepBlock.
void TRunData::Clear() {
  // The X list and the selected slots point into the channel list.
  XChannels.clear();
  Selected.fill(nullptr);
  Channels.clear();
  Drums.clear();
  RPMs.clear();
  Sensors.clear();
  Floats.clear();
  // Formed from the data blocks just dropped, so it would no longer match the run.
  Work.reset();
  FileName.clear();
  Path.clear();
  TagLine.clear();
  Title.clear();
  DateText.clear();
  Code.clear();
  ExtraText1.clear();
  ExtraText2.clear();
  Notes.clear();
}

// Resets the block as stored in the file; LoadKind and the step ranges found by the calculations
// (StepCount, StepStart, StepMid, StepEnd) are left alone.
void TRunData::ClearStepBlock() {
  StepKind = 0;
  StepTargetCount = 0;
  StepTimeCount = 0;
  StepOption = 0;
  StepReserved1 = 0;
  StepChannelId = {};
  StepTolerance = 0.0f;
  StepSetting = 0.0f;
  StepReserved2 = 0;
  StepTargets.clear();
  StepTimes.clear();
}

TDllData::~TDllData() = default;

// The units, correction factors and settings of the set stay, ready for the next runs.
void TDllData::ClearRuns() {
  Runs.clear();
  // The distinct table describes the runs that were loaded: it goes with them.
  DistinctIds.clear();
  // Drops only borrowed pointers; the units themselves belong to Units.
  DistinctUnits.clear();
  // Empties the flags of each axis but keeps the seven lists.
  for (auto& g : Graphable) g.clear();
}

}  // namespace talmik7
