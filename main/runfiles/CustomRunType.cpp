/*
 * Reads and writes a single text, the custom run type, under one settings key and value name
 * shared by both functions; the read result stays empty unless the callback fills it.
 */
#include "runfiles/CustomRunType.h"

#include "Registry.h"
#include "SettingsWrite.h"
#include "runfiles/ConfigKeys.h"

namespace talmik7 {

std::string ReadCustomRunType() {
  std::string type;
  platform::ReadSettings(configkeys::kMakeRun, [&type](const platform::Registry& reg) {
    type = reg.ReadString(configkeys::kCustomRunType, type);
  });
  return type;
}

bool SaveCustomRunType(const std::string& type) {
  return platform::WriteSettings([&type](platform::Registry& reg) {
    if (reg.OpenKey(configkeys::kMakeRun, true)) reg.WriteString(configkeys::kCustomRunType, type);
  });
}

}  // namespace talmik7
