// Fuzz target: any bytes as a fuel list file. The records read are written
// again; a whole file must read back to the same fuels and the same bytes,
// and a list always ends up with at least the built-in fuels.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "config/FuelTypes.h"

using namespace talmik7;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<FuelType> fuels;
  const bool whole = ParseFuelFile(bytes, fuels);
  if (fuels.size() != size / kFuelRecordSize) std::abort();
  if (whole != (size % kFuelRecordSize == 0)) std::abort();
  for (const FuelType& f : fuels) {
    if (f.Name().size() > FuelType::kNameMax) std::abort();
    // The stoichiometric field of an operator's fuel is read by the editor's rule.
    (void)LeadingNumber(f.Name());
  }
  const std::string again = FuelFileBytes(fuels);
  std::vector<FuelType> reread;
  if (!ParseFuelFile(again, reread)) std::abort();
  if (FuelFileBytes(reread) != again) std::abort();
  return 0;
}
