// The correction factors: the constants of each standard's formula
//   CF = (refPressure / P)^pressureExponent * k * ((T + 273) / refTemperature)^tempExponent - m + add
#include <memory>

#include "ExportGuard.h"
#include "Resource.h"

namespace talmik7 {

namespace {

struct FactorConstants {
  const char* name;
  double refPressure;     // inHg
  double refTemperature;  // kelvin
  double k;
  double m;
  double tempExponent;
  double pressureExponent;
  double add;
  std::uint8_t dry;  // 1: barometer minus vapour pressure
};

// A row's position becomes its id, so a row put in the middle renumbers those after it.
// "Uncorrected" has both exponents 0, so the formula gives 1 at any pressure and temperature. SAE
// at its reference point (29.235 inHg, 25 degrees Celsius) gives 1.18 - 0.18 = 1.
constexpr FactorConstants kFactors[] = {
    {"Uncorrected", 1.0, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1}, {"SAE", 29.235, 298.0, 1.18, 0.18, 0.5, 1.0, 0.0, 1},
    {"DIN", 29.9139, 293.0, 1.0, 0.0, 0.5, 1.0, 0.0, 0},   {"EEC", 29.235, 298.0, 1.0, 0.0, 0.6, 1.2, 0.0, 1},
    {"STD", 29.92, 298.0, 1.0, 0.0, 0.5, 1.0, 0.0, 1},     {"JIS", 29.31, 298.0, 1.0, 0.0, 0.6, 1.2, 0.0, 1},
};

}  // namespace

// Replaces whatever the list held, so pointers to its former entries are no longer valid. Ids run
// from 0 (Uncorrected) to 5 (JIS) in table order.
void LoadCFs(TCFList& cfs) noexcept {
  GuardExport([&] {
    cfs.clear();
    cfs.reserve(std::size(kFactors));
    std::int32_t id = 0;
    for (const FactorConstants& f : kFactors) {
      auto cf = std::make_unique<TCorrectionFactor>();
      cf->id = id++;
      cf->refPressure = f.refPressure;
      cf->refTemperature = f.refTemperature;
      cf->k = f.k;
      cf->m = f.m;
      cf->tempExponent = f.tempExponent;
      cf->pressureExponent = f.pressureExponent;
      cf->add = f.add;
      cf->dry = f.dry;
      cf->name = f.name;
      cfs.push_back(std::move(cf));
    }
  });
}

}  // namespace talmik7
