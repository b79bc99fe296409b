/*
 * Moves one record of export options between memory and the data export key, using the same value
 * names in both directions, so a name changed in Read must change in Write too. The general
 * options are shared by all X channel kinds, while the two step values are kept per prefix.
 */
#include "export/ExportSettings.h"

#include <cmath>

#include "Registry.h"
#include "SettingsKeys.h"
#include "SettingsWrite.h"

namespace talmik7 {

using settingskeys::kDataExportKey;

// Each field's current value is passed as the fallback for a missing name.
bool TExportSettings::Read(const std::string& prefix) {
  return platform::ReadSettings(kDataExportKey, [this, &prefix](const platform::Registry& reg) {
    DisplayHeader = reg.ReadBool("DisplayHeader", DisplayHeader);
    DisplayRunInfo = reg.ReadBool("DisplayRunInfo", DisplayRunInfo);
    DisplayConditions = reg.ReadBool("DisplayConditions", DisplayConditions);
    DisplayColumnHeaders = reg.ReadBool("DisplayColumnHeaders", DisplayColumnHeaders);
    DisplayColumnStats = reg.ReadBool("DisplayColumnStats", DisplayColumnStats);
    DisplayTime = reg.ReadBool("DisplayTime", DisplayTime);
    FormatForPrinting = reg.ReadBool("FormatForPrinting", FormatForPrinting);
    Delimiter = reg.ReadString("Delimiter", Delimiter);
    // Without a prefix the step fields keep what they held. With prefix "7" the names are
    // "7StepIndex" and "7CustomStepSize".
    if (prefix.empty()) return;
    StepIndex = reg.ReadInteger(prefix + "StepIndex", StepIndex);
    const std::string custom = prefix + "CustomStepSize";
    // Cleared first so that a custom step held from another prefix does not survive when this one
    // has none.
    CustomStepSize.reset();
    if (reg.ValueExists(custom)) CustomStepSize = reg.ReadFloat(custom, NAN);  // NaN: stored but unreadable
  });
}

bool TExportSettings::Write(const std::string& prefix) const {
  return platform::WriteSettings([this, &prefix](platform::Registry& reg) {
    if (!reg.OpenKey(kDataExportKey, true)) return;
    reg.WriteBool("DisplayHeader", DisplayHeader);
    reg.WriteBool("DisplayRunInfo", DisplayRunInfo);
    reg.WriteBool("DisplayConditions", DisplayConditions);
    reg.WriteBool("DisplayColumnHeaders", DisplayColumnHeaders);
    reg.WriteBool("DisplayColumnStats", DisplayColumnStats);
    reg.WriteBool("DisplayTime", DisplayTime);
    reg.WriteBool("FormatForPrinting", FormatForPrinting);
    reg.WriteString("Delimiter", Delimiter);
    if (prefix.empty()) return;
    reg.WriteInteger(prefix + "StepIndex", StepIndex);
    // With no custom step, nothing is written or deleted under its name here.
    if (CustomStepSize) reg.WriteFloat(prefix + "CustomStepSize", *CustomStepSize);
  });
}

// Starts from a fresh record, so missing values come out as the defaults.
std::optional<TExportSettings> TExportSettingsFile::Load(const std::string& prefix) {
  TExportSettings s;
  if (!s.Read(prefix)) return std::nullopt;
  return s;
}

void TExportSettingsFile::Store(const TExportSettings& settings, const std::string& prefix) { settings.Write(prefix); }

}  // namespace talmik7
