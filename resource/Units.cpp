// Display units: the catalogue, the default set and the stored selection.
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <optional>

#include "ByteIO.h"
#include "ExportGuard.h"
#include "FileOps.h"
#include "Registry.h"
#include "Resource.h"
#include "UnitRecords.h"

namespace talmik7 {

namespace {

constexpr std::size_t kNameSize = 32;  // stored with a terminating zero
constexpr const char* kNumUnitsValue = "Num Units";
constexpr const char* kUnitDataValue = "Unit Data";

struct KnownUnit {
  std::int32_t type;
  const char* name;
  double scale;
  double offset;
};

// The catalogue, in id order; ids 0 to 12 are the default units (id = type).
// Internal units: seconds, feet per second, feet, thousands of RPM, RPM per
// foot per second, pounds, horsepower, foot-pounds, degrees Celsius, inches
// of mercury.
constexpr KnownUnit kKnownUnits[] = {
    {0, "NONE", 1.0, 0.0},
    {1, "Time in secs", 1.0, 0.0},
    {2, "Speed in MPH", 0.68181818, 0.0},
    {3, "Length in ft", 1.0, 0.0},
    {4, "Length in mi", 1.0 / 5280.0, 0.0},  // feet to miles
    {5, "RPM", 1.0, 0.0},
    {6, "Air/Fuel", 1.0, 0.0},
    {7, "Gear Ratio in RPM/MPH", 1.4666667, 0.0},
    {8, "Force in lbs", 1.0, 0.0},
    {9, "Power in HP", 1.0, 0.0},
    {10, "Torque in ft-lbs", 1.0, 0.0},
    {11, "Temp in F", 1.8, 32.0},
    {12, "Pressure in In.Hg.", 1.0, 0.0},
    {1, "Time in hours", 1.0 / 3600.0, 0.0},  // seconds to hours
    {2, "Speed in ft/sec", 1.0, 0.0},
    {2, "Speed in km/hr", 1.09728, 0.0},
    {2, "Speed in m/sec", 0.3048, 0.0},
    {3, "Length in m", 0.3048, 0.0},
    {4, "Length in km", 0.0003048, 0.0},  // feet to kilometres, like miles above
    {5, "RPM x100", 10.0, 0.0},
    {5, "RPM x10", 100.0, 0.0},
    {5, "RPM x1", 1000.0, 0.0},
    {5, "Revolutions per Second", 1000.0 / 60.0, 0.0},  // thousands of RPM to revolutions per second
    {7, "Gear Ratio in RPM/kph", 0.91134, 0.0},
    {8, "Force in Newtons", 4.44822, 0.0},
    {9, "Power in kWatts", 0.7457, 0.0},
    {10, "Torque in N-M", 1.35582, 0.0},
    {11, "Temp in C", 1.0, 0.0},
    {11, "Temp in K", 1.0, 273.15},
    {12, "Pressure in mbars", 33.8638833, 0.0},
    {9, "Pferdestarke (PS)", 1.01387005, 0.0},
    {10, "Torque in Kg-M", 0.138255, 0.0},
};
constexpr std::size_t kDefaultUnitCount = 13;

// A unit with empty text names; the key name keeps at most 31 characters.
std::unique_ptr<TUnit> MakeUnit(std::int32_t type, std::string_view name, double offset, double scale,
                                std::int32_t id) {
  auto unit = std::make_unique<TUnit>();
  unit->type = type;
  unit->id = id;
  unit->scale = scale;
  unit->offset = offset;
  unit->name = std::string(name.substr(0, kNameSize - 1));
  return unit;
}

void LoadCatalogue(TUnitList& units, std::size_t count) {
  units.clear();
  units.reserve(count);
  for (std::size_t id = 0; id < count; ++id) {
    const KnownUnit& k = kKnownUnits[id];
    units.push_back(MakeUnit(k.type, k.name, k.offset, k.scale, static_cast<std::int32_t>(id)));
  }
}

std::vector<std::uint8_t> EncodeUnits(const TUnitList& units, std::uint32_t& count) {
  ByteWriter w(units.size() * kUnitRecordSize);
  count = 0;
  for (const auto& unit : units) {
    if (!unit) continue;
    w.I32(unit->type);
    w.I32(unit->id);
    w.F64(unit->scale);
    w.F64(unit->offset);
    w.TextZ(unit->name, kNameSize);
    ++count;
  }
  return w.Take();
}

// Decodes `count` records; nothing when the records are not a valid list.
std::optional<TUnitList> DecodeUnits(ByteReader& r, std::uint32_t count) {
  if (count > kMaxStoredUnits) return std::nullopt;
  if (!r.CanRead(static_cast<std::size_t>(count) * kUnitRecordSize)) return std::nullopt;
  TUnitList units;
  units.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::int32_t type = r.I32();
    std::int32_t id = r.I32();
    double scale = r.F64();
    double offset = r.F64();
    std::string name = r.Text(kNameSize);
    if (type < 0 || type > UnitType::Last) return std::nullopt;
    units.push_back(MakeUnit(type, name, offset, scale, id));
  }
  return units;
}

const char* OrDefault(const char* value, const char* fallback) {
  return value != nullptr && *value != '\0' ? value : fallback;
}

}  // namespace

void LoadDefaultUnits(TUnitList& units) noexcept {
  GuardExport([&] { LoadCatalogue(units, kDefaultUnitCount); });
}

void LoadKnownUnits(TUnitList& units) noexcept {
  GuardExport([&] { LoadCatalogue(units, std::size(kKnownUnits)); });
}

bool SaveUnitsToReg(const char* key, const TUnitList& units) noexcept {
  return GuardExport(false, [&] {
    std::uint32_t count = 0;
    std::vector<std::uint8_t> data = EncodeUnits(units, count);
    // Count and records are stored together or not at all: a count that
    // disagrees with the records makes the whole selection unreadable.
    platform::Registry reg(platform::Hive::CurrentUser);
    platform::RegistryTransaction transaction(reg);
    if (!reg.OpenKey(OrDefault(key, kUnitsKey), true)) return false;
    reg.WriteInteger(kNumUnitsValue, static_cast<std::int32_t>(count));
    reg.WriteBinaryData(kUnitDataValue, data.data(), data.size());
    transaction.Commit();
    return true;
  });
}

bool LoadUnitsFromReg(const char* key, TUnitList& units) noexcept {
  return GuardExport(false, [&] {
    platform::Registry reg(platform::Hive::CurrentUser);
    if (!reg.OpenKeyReadOnly(OrDefault(key, kUnitsKey)) || !reg.ValueExists(kNumUnitsValue) ||
        !reg.ValueExists(kUnitDataValue)) {
      units.clear();
      return false;
    }
    std::int32_t count = reg.ReadInteger(kNumUnitsValue);
    std::vector<std::uint8_t> data = reg.ReadBinary(kUnitDataValue);
    if (count < 0 || data.size() != static_cast<std::size_t>(count) * kUnitRecordSize) return false;
    ByteReader r(data);
    std::optional<TUnitList> loaded = DecodeUnits(r, static_cast<std::uint32_t>(count));
    if (!loaded) return false;
    units = std::move(*loaded);
    return true;
  });
}

bool SaveUnitsToFile(const char* path, const TUnitList& units) noexcept {
  return GuardExport(false, [&] {
    std::uint32_t count = 0;
    std::vector<std::uint8_t> records = EncodeUnits(units, count);
    ByteWriter w(4 + records.size());
    w.U32(count);
    w.Bytes(records);
    // The old file stays whole until the complete new one replaces it; only
    // a regular file is ever replaced (never a folder or a device).
    const char* target = OrDefault(path, kUnitsFile);
    struct stat st {};
    if (::stat(target, &st) == 0 && !S_ISREG(st.st_mode)) return false;
    const std::vector<std::uint8_t>& bytes = w.Buffer();
    return platform::ReplaceFile(target, bytes.data(), bytes.size(), 0644) == 0;
  });
}

bool LoadUnitsFromFile(const char* path, TUnitList& units) noexcept {
  return GuardExport(false, [&] {
    std::FILE* f = std::fopen(OrDefault(path, kUnitsFile), "rb");
    if (f == nullptr) return false;
    // At most the count and kMaxStoredUnits records are ever needed.
    std::vector<std::uint8_t> data(4 + kMaxStoredUnits * kUnitRecordSize);
    std::size_t n = std::fread(data.data(), 1, data.size(), f);
    std::fclose(f);
    data.resize(n);
    ByteReader r(data);
    if (!r.CanRead(4)) return false;
    std::optional<TUnitList> loaded = DecodeUnits(r, r.U32());
    if (!loaded) return false;
    units = std::move(*loaded);
    return true;
  });
}

}  // namespace talmik7
