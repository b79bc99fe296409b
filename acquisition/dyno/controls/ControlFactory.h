// Controls by the kind the run configuration names.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace talmik7 {

class Control;
class pMeasure;
class pModule;

enum ControlKind : std::uint16_t {
  kLedControl = 0,
  kDynControl = 1,
  kRpmControl = 2,
  kAfrControl = 3,
  kTrqControl = 4,
  kHrTrqControl = 5,
};

// A new control on the modules and measures (borrowed: they must outlive
// it), reading its parameters from the open run configuration; null for a
// kind outside 0 to 5 or without a module.
std::unique_ptr<Control> ControlFactory(std::uint16_t kind, std::span<pModule* const> modules,
                                        std::span<pMeasure* const> measures);

}  // namespace talmik7
