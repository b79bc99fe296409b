/*
 * Turns a kind number and the borrowed module and measure lists into the matching control, whose
 * constructor reads its parameters while it is built.
 */
#include "dyno/controls/ControlFactory.h"

#include <array>

#include "dyno/controls/Controls.h"

namespace talmik7 {

namespace {

template <class T>
std::unique_ptr<Control> Make(std::span<pModule* const> modules, std::span<pMeasure* const> measures) {
  return std::make_unique<T>(modules, measures);
}

// Indexed by the kind of the run configuration.
constexpr std::array<std::unique_ptr<Control> (*)(std::span<pModule* const>, std::span<pMeasure* const>), 6>
    kControlMakers = {&Make<CtlLed>, &Make<CtlDyn>, &Make<CtlRpm>, &Make<CtlAfr>, &Make<CtlTrq>, &Make<CtlHrTrq>};

}  // namespace

std::unique_ptr<Control> ControlFactory(std::uint16_t kind, std::span<pModule* const> modules,
                                        std::span<pMeasure* const> measures) {
  // The range check must come before the table lookup. The controls read their configuration
  // through the first module, so an empty list gives null.
  if (kind >= kControlMakers.size() || modules.empty()) return nullptr;
  return kControlMakers[kind](modules, measures);
}

}  // namespace talmik7
