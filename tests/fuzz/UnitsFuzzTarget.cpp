// Fuzz target: any bytes as a stored unit selection, read from a file or
// from the registry ("Num Units" and "Unit Data"). A selection that loads is
// saved again, in the same form, and must load back to the same records.
//
// Input: one byte chooses the form (even: file, odd: registry); for the
// registry the next four bytes are the count (little-endian), the rest the data.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "Resource.h"

using namespace talmik7;
using talmik7::fuzz::Input;

namespace {

constexpr const char* kKeyA = "\\Software\\Fuzz\\UnitsA";
constexpr const char* kKeyB = "\\Software\\Fuzz\\UnitsB";

// The stored form of a list, for comparing two lists byte by byte.
std::string Stored(const TUnitList& units) {
  const std::string path = fuzz::PathIn("compare.units");
  if (!SaveUnitsToFile(path.c_str(), units)) std::abort();
  return fuzz::ReadBytes(path);
}

void FromFile(std::string_view bytes) {
  const std::string path = fuzz::PathIn("in.units");
  fuzz::WriteBytes(path, bytes.data(), bytes.size());
  TUnitList units;
  if (!LoadUnitsFromFile(path.c_str(), units)) return;
  const std::string again = fuzz::PathIn("again.units");
  if (!SaveUnitsToFile(again.c_str(), units)) std::abort();
  TUnitList reloaded;
  if (!LoadUnitsFromFile(again.c_str(), reloaded)) std::abort();
  if (reloaded.size() != units.size() || Stored(reloaded) != Stored(units)) std::abort();
}

void FromRegistry(Input& in) {
  std::uint32_t count = in.U16();
  count |= static_cast<std::uint32_t>(in.U16()) << 16;
  const std::string_view data = in.Rest();
  {
    platform::Registry reg(platform::Hive::CurrentUser);
    platform::RegistryTransaction t(reg);
    reg.DeleteKey(kKeyA);
    reg.DeleteKey(kKeyB);
    if (!reg.OpenKey(kKeyA, true)) std::abort();
    reg.WriteInteger("Num Units", static_cast<std::int32_t>(count));
    reg.WriteBinaryData("Unit Data", data.data(), data.size());
    t.Commit();
  }
  TUnitList units;
  if (!LoadUnitsFromReg(kKeyA, units)) return;
  if (!SaveUnitsToReg(kKeyB, units)) std::abort();
  TUnitList reloaded;
  if (!LoadUnitsFromReg(kKeyB, reloaded)) std::abort();
  if (reloaded.size() != units.size() || Stored(reloaded) != Stored(units)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::PrivateFolder();
  Input in{data, size};
  if (in.Byte() & 1)
    FromRegistry(in);
  else
    FromFile(in.Rest());
  return 0;
}
