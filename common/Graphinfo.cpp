#include "Graphinfo.h"

#include <algorithm>

namespace talmik7 {
namespace {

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
  list.erase(list.begin() + index);
  return true;
}

constexpr TChannelTypeInfo kChannelTypes[] = {
    {0, "", -1, "None"},
    {1, "Time", UnitType::Time, "Time"},
    {2, "Speed", UnitType::Speed, "Speed"},
    {3, "RPM", UnitType::EngineSpeed, "Engine Speed"},
    {4, "Air/Fuel", UnitType::AirFuel, "Air/Fuel Ratio"},
    {5, "Gear", UnitType::GearRatio, "Gear Ratio"},
    {6, "Air Pressure", UnitType::Pressure, "Pressure"},
    {7, "Humidity", UnitType::None, "Humidity"},
    {8, "Air Temperature", UnitType::Temperature, "Air Temperature"},
    {9, "", -1, "% Braking"},
    {10, "", -1, "Temperature"},
    {11, "Distance", UnitType::Length, ""},
    {12, "Drum Power", UnitType::Power, "Drum Power"},
    {13, "Power", UnitType::Power, "Power"},
    {14, "", -1, "SS Power"},
    {15, "", -1, "Summed Power"},
    {16, "Clutch Power", UnitType::Power, "Clutch Power"},
    {17, "", -1, "Total Clutch Power"},
    {18, "", -1, "Summed Clutch Power"},
    {20, "Drum Torque", UnitType::Torque, "Drum Torque"},
    {21, "Torque", UnitType::Torque, "Torque"},
    {22, "Measured Torque", UnitType::Torque, "Cell Torque"},
    {23, "", -1, "Summed Torque"},
    {24, "", -1, "SS Torque"},
    {30, "Drum Force", UnitType::Force, "Drum Force"},
    {31, "Force", UnitType::Force, "Force"},
    {32, "", -1, "Summed Force"},
    {33, "", -1, "Analog"},
};

}  // namespace

const TChannelTypeInfo* FindChannelType(std::uint32_t type) {
  for (const auto& t : kChannelTypes)
    if (t.type == type) return &t;
  return nullptr;
}

void TChannel::ResetGears(std::uint32_t count) {
  if (!Gears) Gears = std::make_shared<TGears>();
  TGears& g = *Gears;
  g.Count = count;
  g.Ratio.assign(count, 1.0f);
  g.Start.assign(count, 0);
  g.End.assign(count, 0);
  g.Gear.assign(count, 0);
}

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

std::uint32_t TRunData::AddChannel(std::uint32_t type, std::int32_t unitType, const std::string& name) {
  std::uint32_t same = 0;
  for (const auto& c : Channels)
    if ((c->Id & 0xFFFF) == type) ++same;
  auto c = std::make_unique<TChannel>();
  c->Id = (same << 16) + type;
  c->UnitType = unitType;
  c->Name = name;
  Channels.push_back(std::move(c));
  return static_cast<std::uint32_t>(Channels.size() - 1);
}

std::uint32_t TRunData::AddNumberedChannel(std::uint32_t type, std::int32_t unitType, std::uint8_t numbered,
                                           const std::string& name) {
  std::uint32_t index = AddChannel(type, unitType, name);
  Channels[index]->Numbered = numbered;
  return index;
}

void TRunData::SetChannelCount(std::uint32_t n) {
  XChannels.clear();
  Selected.fill(nullptr);
  Channels.clear();
  Channels.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) Channels.push_back(std::make_unique<TChannel>());
}

std::uint32_t TRunData::AddDrumData(std::uint32_t n) { return Append(Drums, n); }
std::uint32_t TRunData::AddRPMData(std::uint32_t n) { return Append(RPMs, n); }
std::uint32_t TRunData::AddIntData(std::uint32_t n) { return Append(Sensors, n); }
std::uint32_t TRunData::AddFloatData(std::uint32_t n) { return Append(Floats, n); }

bool TRunData::RemoveDrumData(std::uint32_t index) { return RemoveAt(Drums, index); }
bool TRunData::RemoveFloatData(std::uint32_t index) { return RemoveAt(Floats, index); }

bool TRunData::RemoveFloatDataOfType(std::uint32_t type, std::uint32_t k) {
  std::uint32_t seen = 0;
  for (std::uint32_t i = 0; i < Floats.size(); ++i) {
    if ((Floats[i]->Id & 0xFFFF) != type) continue;
    if (seen++ == k) return RemoveFloatData(i);
  }
  return false;
}

void TRunData::Clear() {
  // The X list and the selected slots point into the channel list.
  XChannels.clear();
  Selected.fill(nullptr);
  Channels.clear();
  Drums.clear();
  RPMs.clear();
  Sensors.clear();
  Floats.clear();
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

void TRunData::ClearStepBlock() {
  StepKind = 0;
  StepTargetCount = 0;
  StepTimeCount = 0;
  StepOption = 0;
  StepReserved1 = 0;
  StepChannelId = 0;
  StepTolerance = 0.0f;
  StepSetting = 0.0f;
  StepReserved2 = 0;
  StepTargets.clear();
  StepTimes.clear();
}

TDllData::~TDllData() = default;

void TDllData::ClearRuns() {
  Runs.clear();
  // The distinct table describes the runs that were loaded: it goes with them.
  DistinctIds.clear();
  DistinctUnits.clear();
  for (auto& g : Graphable) g.clear();
}

}  // namespace talmik7
