// What each kind of bus module is: its type id, names and the channels it
// registers with the link, and the routine that makes its object. The
// factory and the identity warnings read this table instead of switching
// on type ids.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

namespace talmik7 {

class Cpu;
class pModule;

enum ModuleType : std::uint8_t {
  kModZero = 0,
  kDrum = 1,
  kAtmo = 2,
  kRpm = 3,
  kPir = 4,
  kAfr = 5,
  kTrq = 6,
  kEtp = 7,
  kHrTrq = 8,
  kAuxiliary = 9,
};
inline constexpr int kModuleTypes = 10;

struct ModuleProfile {
  ModuleType type;
  std::string_view className;
  std::string_view displayName;  // shown when a module is not of its slot's class
  // Channels the class registers for its slot: analog, timer, bus.
  std::uint8_t analog;
  std::uint8_t timer;
  std::uint8_t bus;
  std::unique_ptr<pModule> (*make)(Cpu* cpu, std::uint8_t slot);
};

// Indexed by type id.
extern const std::array<ModuleProfile, kModuleTypes> kModuleProfiles;
const ModuleProfile& ProfileOf(std::uint8_t typeId);  // an unknown id gives ModZero's

// The creation routines by type id; the caller owns the object. A type id
// above 9 makes a ModZero.
std::unique_ptr<pModule> ModuleFactory(std::uint8_t typeId, Cpu* cpu, std::uint8_t slot);

}  // namespace talmik7
