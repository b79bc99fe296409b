// The records of the OBD-II source: one vehicle parameter as a channel (a
// definition in the binding's lists, a live channel with its latest value,
// or one kept sample of a run), the list that holds them, and one entry of
// the UID table that gives every enabled parameter a small, stable number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace talmik7::obd {

// Support of a parameter by the connected vehicle.
enum Support : std::uint16_t { kSupportUnknown = 0, kSupported = 1, kUnsupported = 2 };

struct ChannelBase {
  std::int32_t uid = 0;       // 0: holds no UID
  std::uint32_t chanId = 0;   // the vehicle library's channel id
  std::int32_t paramId = 0;   // the vehicle library's parameter id
  std::uint8_t enhanced = 0;  // 1 maker-enhanced, 0 generic
  std::string name;           // the parameter's description
  std::string abbreviation;   // its acronym
  double time = 0.0;          // milliseconds of the device clock
  std::int32_t unit = 0;      // the system's unit type after conversion (0 none)
  std::int32_t libraryUnit = 0;
  std::uint8_t reachedStop = 0;
  std::uint8_t inWindow = 0;
  float value = 0.0f;
  std::uint8_t visible = 0;
  std::uint8_t enabled = 0;
  std::uint16_t supported = kSupportUnknown;

  // The report line: name, abbreviation, enhanced, enabled, supported, UID,
  // ChanID, ParamID, unit, library unit, visible, joined by ", ".
  std::string ToText() const;
};

// The value in the system's units of a sample in the library's unit, and the
// unit type it then has.
struct Converted {
  float value;
  std::int32_t unit;
};
Converted ConvertUnits(std::int32_t libraryUnit, double value);

class ChannelList {
 public:
  std::size_t Count() const { return items_.size(); }
  ChannelBase* At(std::size_t index) const { return index < items_.size() ? items_[index].get() : nullptr; }
  // Takes ownership; a null record is ignored.
  void Add(std::unique_ptr<ChannelBase> record);
  ChannelBase& Add(const ChannelBase& copy);
  void Clear() { items_.clear(); }
  ChannelBase* FindByUID(std::int32_t uid) const;
  ChannelBase* FindByParamID(std::int32_t paramId) const;

  // dest := copies of the records of source that carry `uid`, sorted by time
  // (times less than 1 ms apart count as equal), each time made relative to
  // `start`.
  static void SelectByUID(ChannelList& dest, const ChannelList& source, std::int32_t uid, double start);

  // The grid of a run-file block over the records in their order: a period
  // at least twice as fine as the closest pair of samples, never finer than
  // minimumMs, at least one point a second, a whole number of points a
  // second. Sets period (ms) and rate (points a second).
  void CalcRate(std::uint32_t minimumMs);

  std::uint32_t period = 0;
  double rate = 0.0;

  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  std::vector<std::unique_ptr<ChannelBase>> items_;
};

// One entry of the UID table.
struct UIDStruct {
  std::uint8_t id = 0;     // the UID the entry hands out
  std::int32_t param = 0;  // the parameter that last held it (0 free)
  double date = 0.0;       // day count of its last use; 0 never used
};
using UIDTable = std::vector<UIDStruct>;

// The table entries of the UID table.
inline constexpr int kUIDCount = 255;

// The entry whose Param is paramId, with its position; null and -1 when none.
UIDStruct* FindUID(UIDTable& table, std::int32_t paramId, int* index = nullptr);
// The first entry never used; else the least recently used (the first of
// equals); null for an empty table. Entries of parameters in `busy` are
// never handed out.
UIDStruct* FindOldestUID(UIDTable& table, const std::vector<std::int32_t>& busy = {});

// The decimal digits at the start of the text as a number; 0 when none.
std::int32_t ParseLeadingNumber(const std::string& text);

// Pins the parameter of line k of the hard-channel list to the table's entry
// at position k, moving the parameter that held it to the least recently
// used entry.
void PinUIDs(UIDTable& table, const std::vector<std::string>& lines, double now);

}  // namespace talmik7::obd
