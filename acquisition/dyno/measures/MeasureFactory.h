// Measures by the kind the run configuration names.
#pragma once

#include <cstdint>
#include <memory>

namespace talmik7 {

class pMeasure;
class pModule;

enum MeasureKind : std::uint16_t {
  kFreqMeasure = 0,
  kIntADCMeasure = 1,
  kTachMeasure = 2,
  kInertMeasure = 3,
  kFloatDataMeasure = 4,
};

// A new measure on the module, reading its parameters from the open run
// configuration; null for a kind outside 0 to 4.
std::unique_ptr<pMeasure> CreateMeasure(std::uint16_t kind, pModule* module);

}  // namespace talmik7
