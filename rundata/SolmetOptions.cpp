#include "rundata/SolmetOptions.h"

#include <mutex>
#include <utility>

#include "Registry.h"

namespace talmik7 {

using platform::Hive;
using platform::RegDataType;
using platform::Registry;
using platform::RegistryTransaction;
using settingskeys::kShowCompleteListValue;

namespace {

constexpr const char* kMaxDriftRate = "Max Drift Rate";
constexpr const char* kMinGearTime = "Min Gear Time";
constexpr const char* kMaxRPMFillTime = "Max RPM Fill Time";
constexpr const char* kDrumTabWindow = "Drum Tab Window";
constexpr const char* kClutchPower = "Clutch Power";
constexpr const char* kShowInternalChannels = "Show Internal Channels";

// A float option; a missing value or one of another type gives the default.
double FloatOrDefault(const Registry& reg, const char* name, double fallback) {
  return reg.ValueExists(name) ? reg.ReadFloat(name, fallback) : fallback;
}

// A switch stored as an integer; values of another type count as off.
bool Switch(const Registry& reg, const char* name) {
  return reg.GetDataType(name) == RegDataType::Integer && reg.ReadInteger(name) != 0;
}

std::mutex& OptionsLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

TSolmetOptions& SolmetOptions() {
  static TSolmetOptions options;
  return options;
}

TSolmetOptions SolmetOptionsCopy() {
  std::lock_guard g(OptionsLock());
  return SolmetOptions();
}

void SeedSolmetDefaults() {
  // Both keys exist afterwards, and key A holds every calculation value, so
  // the user finds them to edit. One transaction: the hive is written once.
  try {
    Registry reg(Hive::CurrentUser);
    RegistryTransaction batch(reg);
    if (reg.OpenKey(kSolmetKeyA, true)) {
      for (const auto& [name, fallback] :
           {std::pair{kMaxDriftRate, 0.75}, std::pair{kMinGearTime, 0.75}, std::pair{kMaxRPMFillTime, 0.125}})
        if (!reg.ValueExists(name)) reg.WriteFloat(name, fallback);
    }
    reg.OpenKey(kSolmetKeyB, true);
    batch.Commit();
  } catch (const platform::RegistryError&) {
    // The settings cannot be written: the reads below fall back to the defaults.
  }
}

void ReadSolmetOptions() {
  // The registry is read into a copy; the object changes in one step.
  TSolmetOptions o = SolmetOptionsCopy();
  try {
    Registry a(Hive::CurrentUser);
    if (a.OpenKeyReadOnly(kSolmetKeyA)) {
      o.MaxDriftRate = FloatOrDefault(a, kMaxDriftRate, 0.75) * 0.01;
      o.MinGearTime = FloatOrDefault(a, kMinGearTime, 0.75);
      o.MaxRPMFillTime = FloatOrDefault(a, kMaxRPMFillTime, 0.125);
      if (a.ValueExists(kShowCompleteListValue)) o.ShowCompleteList = Switch(a, kShowCompleteListValue);
    }
  } catch (const platform::RegistryError&) {
    // The settings cannot be read: the options keep what they hold.
  }
  try {
    Registry b(Hive::CurrentUser);
    if (b.OpenKeyReadOnly(kSolmetKeyB)) {
      if (b.ValueExists(kClutchPower))
        o.ClutchPower = b.GetDataType(kClutchPower) == RegDataType::Integer && b.ReadInteger(kClutchPower) == 1;
      if (b.ValueExists(kShowInternalChannels)) o.ShowInternalChannels = Switch(b, kShowInternalChannels);
    }
  } catch (const platform::RegistryError&) {
  }
  std::lock_guard g(OptionsLock());
  SolmetOptions() = o;
}

void ReadShowCompleteList() {
  try {
    Registry a(Hive::CurrentUser);
    if (a.OpenKeyReadOnly(kSolmetKeyA) && a.ValueExists(kShowCompleteListValue)) {
      const bool on = Switch(a, kShowCompleteListValue);
      std::lock_guard g(OptionsLock());
      SolmetOptions().ShowCompleteList = on;
    }
  } catch (const platform::RegistryError&) {
  }
}

std::int32_t ReadDrumTabWindow() {
  try {
    Registry a(Hive::CurrentUser);
    if (!a.OpenKeyReadOnly(kSolmetKeyA) || !a.ValueExists(kDrumTabWindow)) return 0;
    const std::int32_t q = a.ReadInteger(kDrumTabWindow, 0);
    return q < 0 ? 0 : q;
  } catch (const platform::RegistryError&) {
    return 0;
  }
}

}  // namespace talmik7
