/*
 * Turns a kind number into a new measure through a table of constructors, so the order of the
 * table ties number and class together.
 */
#include "dyno/measures/MeasureFactory.h"

#include <array>

#include "dyno/measures/Measures.h"

namespace talmik7 {

namespace {

template <class T>
std::unique_ptr<pMeasure> Make(pModule* module) {
  return std::make_unique<T>(module);
}

// Indexed by the kind of the run configuration.
constexpr std::array<std::unique_ptr<pMeasure> (*)(pModule*), 5> kMeasureMakers = {
    &Make<Freq>, &Make<IntADC>, &Make<Tach>, &Make<Inert>, &Make<FloatData>};

}  // namespace

std::unique_ptr<pMeasure> CreateMeasure(std::uint16_t kind, pModule* module) {
  // Kind 2 gives a Tach; kind 5 is past the table.
  return kind < kMeasureMakers.size() ? kMeasureMakers[kind](module) : nullptr;
}

}  // namespace talmik7
