/*
 * Holds the single state object that the acquisition library's calls share, along with the helpers
 * that clear parts of it and read its brake options from the registry. Reading starts from the
 * in-memory defaults, overlays what the registry key holds, and only then writes defaults back, so
 * a value of the wrong type is seen before it is replaced. An empty program name gives an empty
 * key, and the brake options then stay at their defaults with nothing stored.
 */
#include "dyno/LibraryState.h"

#include <cstdlib>
#include <filesystem>

#include "Paths.h"
#include "ProgramFolder.h"
#include "Registry.h"
#include "SettingsWrite.h"
#include "dyno/Dive.h"

namespace talmik7 {

// Clearing the two lists also drops the control and measure positions kept in their entries. The
// other measure positions stay until ResetRunPositions.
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
  // The entries keep their slot and kind, which come from the hardware and outlive a run
  // configuration.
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
  // Destroying the object lets controls and measures finish with their modules before the link
  // closes. Module and run positions are left as they were.
  s.dive.reset();
  s.connected = 0;
}

void ReadBrakeOptions(BrakeOptions& o) {
  o = BrakeOptions{};
  const std::string key = GetLibraryRegKey();
  if (key.empty()) return;
  const BrakeOptions d;
  // Stored whole: a missing threshold reads as the whole default, one of
  // another type leaves the in-memory default.
  o.brakingThreshold = static_cast<float>(BrakeOptions::kBrakingThresholdStored);
  platform::ReadSettings(key, [&](const platform::Registry& reg) {
    o.advancedBraking = reg.ReadBool("Advanced Braking", d.advancedBraking);
    // A stored integer 35 gives 35.0, a missing value 29.0, and a value of another type 29.4.
    o.brakingThreshold =
        StoredNotAsInteger(reg, "BrakingThresholdI")
            ? d.brakingThreshold
            : static_cast<float>(reg.ReadInteger("BrakingThresholdI", BrakeOptions::kBrakingThresholdStored));
    o.integralCount = reg.ReadInteger("Integral Count", d.integralCount);
    o.sampleButtonHoldMs = reg.ReadInteger("Sample Button Hold", d.sampleButtonHoldMs);
    o.pidType = reg.ReadInteger("PID Type", d.pidType);
    o.ibLimit = reg.ReadInteger("IB Limit", d.ibLimit);
  });
  // Must follow the read: a threshold of another type gives 29.4 this time, is overwritten with 29
  // here, and reads as 29.0 next time.
  StoreOptionDefaults(key, {{"Advanced Braking", d.advancedBraking},
                            {"BrakingThresholdI", BrakeOptions::kBrakingThresholdStored,
                             OptionDefault::Store::WhenMissingOrOfAnotherType},
                            {"Integral Count", d.integralCount},
                            {"Sample Button Hold", d.sampleButtonHoldMs},
                            {"PID Type", d.pidType},
                            {"IB Limit", d.ibLimit}});
}

void StoreOptionDefaults(const std::string& key, std::initializer_list<OptionDefault> defaults) {
  platform::WriteSettings([&](platform::Registry& reg) {
    if (!reg.OpenKey(key, true)) return;
    for (const OptionDefault& option : defaults) {
      using Store = OptionDefault::Store;
      const bool wrongType = std::holds_alternative<double>(option.value) ? StoredNotAsFloat(reg, option.name)
                                                                          : StoredNotAsInteger(reg, option.name);
      // With WhenMissing, an existing value is kept even if its type is wrong.
      const bool store = option.when == Store::Always || !reg.ValueExists(option.name) ||
                         (option.when == Store::WhenMissingOrOfAnotherType && wrongType);
      if (!store) continue;
      if (const bool* b = std::get_if<bool>(&option.value))
        reg.WriteBool(option.name, *b);
      else if (const std::int32_t* i = std::get_if<std::int32_t>(&option.value))
        reg.WriteInteger(option.name, *i);
      else
        reg.WriteFloat(option.name, std::get<double>(option.value));
    }
  });
}

bool StoredNotAsInteger(const platform::Registry& reg, const std::string& name) {
  // An absent value gives false, so callers handle it as missing rather than mistyped.
  return reg.ValueExists(name) && reg.GetDataType(name) != platform::RegDataType::Integer;
}

bool StoredNotAsFloat(const platform::Registry& reg, const std::string& name) {
  // The reader's own rule: two fallbacks differ only when the value is not used.
  return reg.ValueExists(name) && reg.ReadFloat(name, 0.0) != reg.ReadFloat(name, 1.0);
}

std::string GetLibraryRegKey() {
  const std::string name = platform::ProgramName();
  if (name.empty()) return {};
  return "\\Software\\Quendal Research Inc.\\" + name + "\\Kavrin32";
}

std::string DataFilePath(const std::string& name) { return platform::FindDataFile(name); }

}  // namespace talmik7
