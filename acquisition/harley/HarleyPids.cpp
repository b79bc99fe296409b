/*
 * Holds the table of engine parameters, each with its scaling, range, unit, latest value and
 * whether it is chosen for logging. The constructor fills it from fixed rows and then adds
 * numbered entries for the ids 15 to 33; the table keeps that order and size afterwards. Other
 * methods reach an entry by id through a linear search, and ids that are not found are ignored by
 * setters and answered with a fixed value by getters. The choice alone is kept on disk, written by
 * SaveSelection and read back by LoadSelection.
 */
#include "harley/HarleyPids.h"

#include <sys/stat.h>

#include <bit>
#include <charconv>

#include "FileOps.h"
#include "Paths.h"

namespace talmik7::harley {

namespace {

// Where a decimal is not exact in a 32-bit float, the table gives its bits.
const float kMapScale = std::bit_cast<float>(0x3DDC5F98u);   // 0.107604206
const float kMapOffset = std::bit_cast<float>(0x4050AA03u);  // 3.26037669
const float kTpsScale = std::bit_cast<float>(0x3EE8BA2Fu);   // 0.454545468

// scale and offset turn a raw number into the shown unit: value = raw * scale + offset. A row that
// is not available is left out of logging even if it is selected.
struct Row {
  std::int32_t id;
  const char* abbreviation;
  const char* name;
  float scale, offset, rangeMin, rangeMax;
  std::int32_t unitType;
  bool available;
};

const Row kRows[] = {
    {0, "Temp", "Engine Temperature", 1.0f, -15.0f, 0, 255, UnitType::Temperature, true},
    {1, "Volt", "Battery Voltage", 0.1f, 0, 0, 20, UnitType::None, true},
    {kPidMap, "MAP", "Manifold Absolute Pressure", kMapScale, kMapOffset, 0, 30, UnitType::Pressure, true},
    {kPidMrp, "MRP", "Manifold Relative Pressure", 1, 0, -30, 30, UnitType::Pressure, true},
    {3, "TPS %", "Throttle Position (%)", kTpsScale, 0, 0, 100, UnitType::None, true},
    {4, "TPS V", "Throttle Position (Volt)", 0.02f, 0, 0, 5, UnitType::None, true},
    {5, "ADV F", "Timing Advance Front", 0.5f, 0, 0, 128, UnitType::None, true},
    {6, "ADV R", "Timing Advance Rear", 0.5f, 0, 0, 128, UnitType::None, true},
    {7, "IAC", "Idle Air Control", 1, 0, 0, 255, UnitType::None, true},
    {8, "PW F", "Fuel Pulse Width Front", 0.125f, 0, 0, 35, UnitType::None, true},
    {9, "PW R", "Fuel Pulse Width Rear", 0.125f, 0, 0, 35, UnitType::None, true},
    {kPidAfr, "AFR", "Air Fuel Ratio", 0.1f, 0, 10, 18, UnitType::AirFuel, true},
    // Engine speed is kept in thousands of revolutions per minute.
    {kPidRpm, "RPM", "RPM", 0.001f, 0, 0, 6, UnitType::EngineSpeed, true},
    {kPidSpeed, "SPEED", "Speed", 1, 0, 0, 9000, UnitType::None, false},
    {kPidMilage, "MILAGE", "Milage", 1, 0, 0, 9000, UnitType::None, false},
    {12, "IDLE RPM", "IDLE RPM", 1, 0, 0, 9000, UnitType::None, false},
    {13, "RPM LOW", "RPM Low Resolution", 1, 0, 0, 9000, UnitType::None, false},
    {14, "RPM HIGH", "RPM High Resolution", 1, 0, 0, 9000, UnitType::None, false},
    {kPidBmp, "BMP", "Base Manifold/Atmospheric Pressure", 1, 0, 0, 30, UnitType::Pressure, false},
};
constexpr std::int32_t kFirstUnknown = 15, kLastUnknown = 33;
constexpr mode_t kFileMode = 0644;

}  // namespace

std::string SelectionFilePath() { return platform::UserDataFolder() + "/" + kSelectionFileName; }

// The table gets its final size first, 19 fixed rows and 33 - 15 + 1 = 19 numbered entries, 38 in
// all, and is then filled by position. New rows are counted by std::size, but a wider range of
// unknown ids must not repeat an id of a row, since lookups stop at the first match.
HarleyPIDS::HarleyPIDS() : entries_(std::size(kRows) + static_cast<std::size_t>(kLastUnknown - kFirstUnknown + 1)) {
  std::size_t at = 0;
  for (const Row& row : kRows) {
    HRLYPID& e = entries_[at++];
    e.id = row.id;
    e.abbreviation = row.abbreviation;
    e.name = row.name;
    e.scale = row.scale;
    e.offset = row.offset;
    e.rangeMin = row.rangeMin;
    e.rangeMax = row.rangeMax;
    e.unitType = row.unitType;
    e.available = row.available;
    // Every available row starts selected, so until a selection is loaded all of them are logged.
    e.selected = row.available;
  }
  for (std::int32_t id = kFirstUnknown; id <= kLastUnknown; ++id) {
    HRLYPID& e = entries_[at++];
    e.id = id;
    e.abbreviation = "Unk" + std::to_string(id);
    e.name = "Unknown" + std::to_string(id);
    e.rangeMax = 255;
  }
}

// Takes a position in the table, not an id; together with GetCount it lets a caller walk all
// entries. Outside the table the answer is -1.
std::int32_t HarleyPIDS::GetId(int position) const {
  return position >= 0 && position < GetCount() ? entries_[static_cast<std::size_t>(position)].id : -1;
}

int HarleyPIDS::IndexOf(std::int32_t id) const {
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].id == id) return static_cast<int>(i);
  return -1;
}

const HRLYPID* HarleyPIDS::Entry(std::int32_t id) const {
  const int at = IndexOf(id);
  return at < 0 ? nullptr : &entries_[static_cast<std::size_t>(at)];
}

std::string HarleyPIDS::GetName(std::int32_t id) const {
  const HRLYPID* e = Entry(id);
  return e ? e->name : std::string();
}

std::string HarleyPIDS::GetAbbreviation(std::int32_t id) const {
  const HRLYPID* e = Entry(id);
  return e ? e->abbreviation : std::string();
}

std::int32_t HarleyPIDS::GetUnitType(std::int32_t id) const {
  const HRLYPID* e = Entry(id);
  return e ? e->unitType : -1;
}

// With convert the value is a raw number from the bus and is scaled; without it the value is
// stored as given and the raw number keeps its old content. An unknown id changes nothing.
void HarleyPIDS::SetValue(float value, std::int32_t id, bool convert) {
  // The cast only lets Entry serve both const and non-const methods; this method is not const and
  // may change the entry.
  auto* e = const_cast<HRLYPID*>(Entry(id));
  if (e == nullptr) return;
  if (!convert) {
    e->value.store(value);
    return;
  }
  // The raw value is a whole number; values outside 32 bits are not raw values.
  const double whole = static_cast<double>(value);
  // The range test comes before the cast, because converting a float outside the integer's range
  // is undefined; such values, and NaN, become 0. Fractions are cut off toward zero.
  const std::int32_t raw = whole > -2147483648.0 && whole < 2147483648.0 ? static_cast<std::int32_t>(whole) : 0;
  e->raw.store(raw);
  // Battery voltage 126 becomes 126 * 0.1 + 0 = 12.6, and temperature 100 becomes 100 * 1 - 15 =
  // 85. raw and value are two separate stores, so a reader on another thread can see the new raw
  // number beside the old value.
  e->value.store(static_cast<float>(static_cast<std::uint32_t>(raw)) * e->scale + e->offset);
}

float HarleyPIDS::GetValue(std::int32_t id) const {
  const HRLYPID* e = Entry(id);
  return e ? e->value.load() : -1.0f;
}

// Does not ask whether the parameter is available. That is why IsLogged and LoggedIds test both
// conditions.
void HarleyPIDS::SetSelected(std::int32_t id, bool selected) {
  if (auto* e = const_cast<HRLYPID*>(Entry(id))) e->selected.store(selected);
}

bool HarleyPIDS::IsSelected(std::int32_t id) const {
  const HRLYPID* e = Entry(id);
  return e && e->selected.load();
}

bool HarleyPIDS::IsAvailable(std::int32_t id) const {
  const HRLYPID* e = Entry(id);
  return e && e->available;
}

bool HarleyPIDS::IsLogged(std::int32_t id) const {
  const HRLYPID* e = Entry(id);
  return e && e->available && e->selected.load();
}

int HarleyPIDS::LoggedCount() const { return static_cast<int>(LoggedIds().size()); }

std::vector<std::int32_t> HarleyPIDS::LoggedIds() const {
  std::vector<std::int32_t> ids;
  for (const HRLYPID& e : entries_)
    if (e.available && e.selected.load()) ids.push_back(e.id);
  return ids;
}

void HarleyPIDS::SetAllSelected(bool selected) {
  for (HRLYPID& e : entries_)
    if (e.available) e.selected.store(selected);
}

// Writes one id per line in table order. With nothing selected the file is empty, and loading it
// selects nothing.
int HarleyPIDS::SaveSelection(const std::string& fileName) const {
  std::string text;
  for (std::int32_t id : LoggedIds()) text += std::to_string(id) + "\r\n";
  return platform::ReplaceFile(fileName, text.data(), text.size(), kFileMode);
}

// The file replaces the selection instead of adding to it: available entries are cleared first. If
// the file cannot be read, they stay cleared and the caller is not told.
void HarleyPIDS::LoadSelection(const std::string& fileName) {
  for (HRLYPID& e : entries_)
    if (e.available) e.selected.store(false);
  std::string text;
  if (platform::ReadWholeFile(fileName, text) != 0) return;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find('\n', from);
    // A last line without a line break is still read; from then passes the end of the text and the
    // loop stops.
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + from, end - from);
    from = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    std::int32_t id = 0;
    const auto [end2, error] = std::from_chars(line.data(), line.data() + line.size(), id);
    // The whole trimmed line must be one number that fits: " 12 " selects 12, while "12a", "+5"
    // and blank lines are skipped and reading goes on with the next line.
    if (line.empty() || error != std::errc() || end2 != line.data() + line.size()) continue;
    SetSelected(id, true);
  }
}

}  // namespace talmik7::harley
