// What the export dialog remembers between uses (headers, delimiter, the X
// step per X channel kind): one record, read and written here only. The
// dialog reads no settings itself: its owner hands it a store.
#pragma once

#include <optional>
#include <string>

namespace talmik7 {

struct TExportSettings {
  bool DisplayHeader = true, DisplayRunInfo = true, DisplayConditions = true, DisplayColumnHeaders = true,
       DisplayColumnStats = true, DisplayTime = true, FormatForPrinting = true;
  std::string Delimiter = "\t";
  int StepIndex = 1;                     // 1..5 the choices, 6 the custom step
  std::optional<double> CustomStepSize;  // none: not stored

  // The key's values; `prefix` (the X channel id, empty: none) leads the step
  // values' names. False when the settings file cannot be read (a key never
  // stored reads as the defaults).
  bool Read(const std::string& prefix);
  // False when they were not stored (the operator is told why).
  bool Write(const std::string& prefix) const;
};

// Where the dialog's options come from as it opens and go back to as it closes.
class TExportSettingsStore {
 public:
  virtual ~TExportSettingsStore() = default;
  // The options kept for the X channel kind `prefix` names (empty: none);
  // none when the settings cannot be read (the dialog keeps what it shows).
  virtual std::optional<TExportSettings> Load(const std::string& prefix) = 0;
  // A failure is shown to the operator.
  virtual void Store(const TExportSettings& settings, const std::string& prefix) = 0;
};

// The store in the program's settings (the data export key).
class TExportSettingsFile final : public TExportSettingsStore {
 public:
  std::optional<TExportSettings> Load(const std::string& prefix) override;
  void Store(const TExportSettings& settings, const std::string& prefix) override;
};

}  // namespace talmik7
