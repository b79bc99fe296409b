// The engine parameters the motorcycle engine module reports, one entry per
// parameter: names, conversion from the raw value, display range and unit
// type, whether the operator may log it and whether he chose to, and the
// latest value. The operator's choice is kept in "HarleyPID.cfg", one
// decimal parameter id per line.
//
// Threads: the module's polling thread writes values while the GUI reads
// them and changes the choice; each value and flag is one atomic store.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "UnitRecords.h"

namespace talmik7::harley {

// Parameter ids the link computes or fills itself.
inline constexpr std::int32_t kPidMap = 2, kPidAfr = 10, kPidRpm = 11, kPidBmp = 34, kPidMrp = 35, kPidSpeed = 36,
                              kPidMilage = 37;

inline constexpr const char* kSelectionFileName = "HarleyPID.cfg";

struct HRLYPID {
  std::int32_t id = 0;
  float scale = 1.0f;  // converted value = raw x scale + offset
  float offset = 0.0f;
  std::string name;
  std::string abbreviation;
  std::atomic<float> value{0.0f};
  std::atomic<std::int32_t> raw{0};
  bool available = false;
  std::atomic<bool> selected{false};
  float rangeMin = 0.0f;
  float rangeMax = 0.0f;
  std::int32_t unitType = UnitType::None;
};

class HarleyPIDS {
 public:
  HarleyPIDS();
  HarleyPIDS(const HarleyPIDS&) = delete;
  HarleyPIDS& operator=(const HarleyPIDS&) = delete;

  int GetCount() const { return static_cast<int>(entries_.size()); }
  // -1 outside the table.
  std::int32_t GetId(int position) const;
  // -1 when no entry has the id.
  int IndexOf(std::int32_t id) const;
  std::string GetName(std::int32_t id) const;
  std::string GetAbbreviation(std::int32_t id) const;
  std::int32_t GetUnitType(std::int32_t id) const;
  const HRLYPID* Entry(std::int32_t id) const;

  // Convert set: raw = the value truncated to an integer, value = raw (as
  // unsigned) x scale + offset. Convert clear: the value as given, raw kept.
  void SetValue(float value, std::int32_t id, bool convert);
  // -1.0 when the id is not in the table.
  float GetValue(std::int32_t id) const;
  void SetSelected(std::int32_t id, bool selected);
  bool IsSelected(std::int32_t id) const;
  bool IsAvailable(std::int32_t id) const;
  // Available and selected.
  bool IsLogged(std::int32_t id) const;
  int LoggedCount() const;
  // The logged ids in table order.
  std::vector<std::int32_t> LoggedIds() const;
  void SetAllSelected(bool selected);

  // Writes the logged ids in table order, one per line with CR LF, replacing
  // the file whole. 0, or the errno of the failing file call.
  int SaveSelection(const std::string& fileName) const;
  // Clears the choice, then selects every id the file lists (a line that is
  // no decimal number, or an id not in the table, is skipped). A missing
  // file leaves nothing selected and writes no file.
  void LoadSelection(const std::string& fileName);

  // Set while the settings dialog is open: the live channels keep their values.
  std::atomic<bool> paused{false};

 private:
  std::vector<HRLYPID> entries_;
};

// "HarleyPID.cfg" in the user's data folder.
std::string SelectionFilePath();

}  // namespace talmik7::harley
