// The reads of settings that have defaults, and the list of settings that
// were there but could not be used.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ProcessHooks.h"
#include "Registry.h"

namespace talmik7::platform {

// More names than a notice can show are of no use to anyone; a hostile
// settings file with thousands of bad values stays cheap.
constexpr std::size_t kMaxNoted = 100;

void Registry::NoteUnusable(const std::string& name) const {
  const std::string full = current_.empty() ? name : current_ + "\\" + name;
  ProcessHooksData& hooks = ProcessHooks();
  std::lock_guard g(hooks.lock);
  std::vector<std::string>& names = hooks.unusableSettings;
  if (names.size() < kMaxNoted && std::find(names.begin(), names.end(), full) == names.end()) names.push_back(full);
}

std::vector<std::string> Registry::TakeUnusableSettings() {
  ProcessHooksData& hooks = ProcessHooks();
  std::lock_guard g(hooks.lock);
  return std::exchange(hooks.unusableSettings, {});
}

namespace {

// The value when the setting has the wanted type; a setting of another type
// is noted as unusable; a missing one, or a hive that cannot be read, gives
// the fallback.
template <typename T, typename Type, typename Read, typename Note>
T ReadOr(T fallback, RegDataType wanted, Type type, Read read, Note note) {
  try {
    const RegDataType found = type();
    if (found == wanted) return read();
    if (found != RegDataType::None) note();
  } catch (const RegistryError&) {
  }
  return fallback;
}

}  // namespace

// The reads with a fallback never throw: an unreadable hive gives the
// fallback too (its writers say why the file cannot be used).
std::int32_t Registry::ReadInteger(const std::string& name, std::int32_t fallback) const {
  return ReadOr(
      fallback, RegDataType::Integer, [&] { return GetDataType(name); }, [&] { return ReadInteger(name); },
      [&] { NoteUnusable(name); });
}

std::int32_t Registry::ReadIntegerIn(const std::string& name, std::int32_t fallback, std::int32_t lo,
                                     std::int32_t hi) const {
  const std::int32_t v = ReadInteger(name, fallback);
  if (v >= lo && v <= hi) return v;
  NoteUnusable(name);
  return fallback;
}

std::string Registry::ReadString(const std::string& name, const std::string& fallback) const {
  return ReadOr(
      fallback, RegDataType::String, [&] { return GetDataType(name); }, [&] { return ReadString(name); },
      [&] { NoteUnusable(name); });
}

bool Registry::ReadBool(const std::string& name, bool fallback) const {
  return ReadOr(
      fallback, RegDataType::Integer, [&] { return GetDataType(name); }, [&] { return ReadBool(name); },
      [&] { NoteUnusable(name); });
}

std::vector<std::uint8_t> Registry::ReadBinary(const std::string& name,
                                               const std::vector<std::uint8_t>& fallback) const {
  return ReadOr(
      fallback, RegDataType::Binary, [&] { return GetDataType(name); }, [&] { return ReadBinary(name); },
      [&] { NoteUnusable(name); });
}

double Registry::ReadFloat(const std::string& name, double fallback) const {
  try {
    if (GetDataSize(name) == 8 && GetDataType(name) == RegDataType::Binary) {
      const double v = ReadFloat(name);
      if (!std::isnan(v)) return v;
    }
    if (ValueExists(name)) NoteUnusable(name);
  } catch (const RegistryError&) {
  }
  return fallback;
}

}  // namespace talmik7::platform
