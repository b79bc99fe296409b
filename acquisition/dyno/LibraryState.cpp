#include "dyno/LibraryState.h"

#include <cstdlib>
#include <filesystem>

#include "Paths.h"
#include "ProgramFolder.h"
#include "Registry.h"
#include "dyno/Dive.h"

namespace talmik7 {

void KavrinState::ResetModuleIndexes() {
  weatherModule = drumModule = afrModule = auxModule = -1;
  rpmList.clear();
  torqueList.clear();
  brakeControl = afrControl = -1;
}

void KavrinState::ResetRunPositions() {
  humidityMeasure = airTempMeasure = pressureMeasure = -1;
  drumMeasure = {-1, -1};
  afrMeasure = firstAnalogMeasure = -1;
  brakeControl = afrControl = -1;
  for (auto* list : {&rpmList, &torqueList})
    for (ModuleEntry& e : *list) e.control = e.measure = -1;
}

KavrinState& State() {
  // Destroyed when the library is unloaded (or the process ends), so a
  // program that loads and frees the library again and again keeps no stale
  // state. The exports end the dyno object before that: `Detach` does the
  // hardware work and disconnects.
  static KavrinState state;
  return state;
}

void Disconnect() {
  KavrinState& s = State();
  s.dive.reset();
  s.connected = 0;
}

void ReadBrakeOptions(BrakeOptions& o) {
  o = BrakeOptions{};
  const std::string key = GetLibraryRegKey();
  if (key.empty()) return;
  platform::Registry reg(platform::Hive::CurrentUser);
  if (!reg.OpenKey(key, true)) return;
  auto integer = [&](const char* name, std::int32_t byDefault) {
    if (!reg.ValueExists(name)) reg.WriteInteger(name, byDefault);
    return reg.ReadInteger(name, byDefault);
  };
  if (!reg.ValueExists("Advanced Braking")) reg.WriteBool("Advanced Braking", false);
  o.advancedBraking = reg.ReadBool("Advanced Braking", false);
  try {
    if (!reg.ValueExists("BrakingThresholdI")) reg.WriteInteger("BrakingThresholdI", BrakeOptions::kBrakingThresholdStored);
    o.brakingThreshold = static_cast<float>(reg.ReadInteger("BrakingThresholdI"));
  } catch (const platform::RegistryError&) {
    reg.WriteInteger("BrakingThresholdI", BrakeOptions::kBrakingThresholdStored);
  }
  o.integralCount = integer("Integral Count", o.integralCount);
  o.sampleButtonHoldMs = integer("Sample Button Hold", o.sampleButtonHoldMs);
  o.pidType = integer("PID Type", o.pidType);
  o.ibLimit = integer("IB Limit", o.ibLimit);
  reg.CloseKey();
}

std::string GetLibraryRegKey() {
  const std::string name = platform::ProgramName();
  if (name.empty()) return {};
  return "\\Software\\Quendal Research Inc.\\" + name + "\\Kavrin32";
}

std::string DataFilePath(const std::string& name) { return platform::FindDataFile(name); }

}  // namespace talmik7
