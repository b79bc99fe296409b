#include "rundata/SolmetOptions.h"

#include <mutex>

#include "Registry.h"

namespace talmik7 {

using platform::Hive;
using platform::Registry;
using platform::RegDataType;

namespace {

constexpr const char* kMaxDriftRate = "Max Drift Rate";
constexpr const char* kMinGearTime = "Min Gear Time";
constexpr const char* kMaxRPMFillTime = "Max RPM Fill Time";
constexpr const char* kShowCompleteList = "Show Complete List";
constexpr const char* kDrumTabWindow = "Drum Tab Window";
constexpr const char* kClutchPower = "Clutch Power";
constexpr const char* kShowInternalChannels = "Show Internal Channels";

// Writes the default when the value is missing, then reads it. A stored
// value of another type is left alone and the default is used.
double FloatWithDefault(Registry& reg, const char* name, double fallback) {
  if (!reg.ValueExists(name)) reg.WriteFloat(name, fallback);
  return reg.ReadFloat(name, fallback);
}

// A switch stored as an integer; values of another type count as off.
bool Switch(const Registry& reg, const char* name) {
  return reg.GetDataType(name) == RegDataType::Integer && reg.ReadInteger(name) != 0;
}

std::mutex& OptionsLock() {
  static std::mutex lock;
  return lock;
}

thread_local const TSolmetOptions* activeOptions = nullptr;

}  // namespace

TSolmetOptions& SolmetOptions() {
  static TSolmetOptions options;
  return options;
}

TSolmetOptions SolmetOptionsCopy() {
  std::lock_guard g(OptionsLock());
  return SolmetOptions();
}

OptionsScope::OptionsScope() {
  if (activeOptions) return;
  copy_ = SolmetOptionsCopy();
  activeOptions = &copy_;
  outermost_ = true;
}

OptionsScope::~OptionsScope() {
  if (outermost_) activeOptions = nullptr;
}

const TSolmetOptions& CallOptions() {
  if (activeOptions) return *activeOptions;
  thread_local TSolmetOptions now;
  now = SolmetOptionsCopy();
  return now;
}

void ReadSolmetOptions() {
  // The registry is read into a copy; the object changes in one step.
  TSolmetOptions o = SolmetOptionsCopy();
  try {
    Registry a(Hive::CurrentUser);
    if (a.OpenKey(kSolmetKeyA, true)) {
      o.MaxDriftRate = FloatWithDefault(a, kMaxDriftRate, 0.75) * 0.01;
      o.MinGearTime = FloatWithDefault(a, kMinGearTime, 0.75);
      o.MaxRPMFillTime = FloatWithDefault(a, kMaxRPMFillTime, 0.125);
      if (a.ValueExists(kShowCompleteList)) o.ShowCompleteList = Switch(a, kShowCompleteList);
    }
  } catch (const platform::RegistryError&) {
    // The settings cannot be written: the options keep what they hold.
  }
  try {
    Registry b(Hive::CurrentUser);
    if (b.OpenKey(kSolmetKeyB, true)) {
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
    if (a.OpenKey(kSolmetKeyA, true) && a.ValueExists(kShowCompleteList)) {
      const bool on = Switch(a, kShowCompleteList);
      std::lock_guard g(OptionsLock());
      SolmetOptions().ShowCompleteList = on;
    }
  } catch (const platform::RegistryError&) {
  }
}

std::int32_t ReadDrumTabWindow() {
  try {
    Registry a(Hive::CurrentUser);
    if (!a.OpenKey(kSolmetKeyA, true)) return 0;
    if (!a.ValueExists(kDrumTabWindow)) a.WriteInteger(kDrumTabWindow, 0);
    std::int32_t q = a.ReadInteger(kDrumTabWindow, 0);
    return q < 0 ? 0 : q;
  } catch (const platform::RegistryError&) {
    return 0;
  }
}

}  // namespace talmik7
