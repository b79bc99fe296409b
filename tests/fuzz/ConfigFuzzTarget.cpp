// Fuzz target: any bytes as the dyno configuration files of a folder
// ("data7.cfg" and "data7-2.cfg"), read as the system reads them, with the
// values derived from a record. A record's named fields survive being laid
// out again.
//
// Input: two bytes give the length of the first file, the rest is the second.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "CryptData.h"
#include "FuzzSupport.h"

using namespace talmik7;
using talmik7::fuzz::Input;

namespace {

bool SameBits(const void* a, const void* b, std::size_t n) { return std::memcmp(a, b, n) == 0; }

void Check(const ConfigRecordBytes& plain) {
  const DiveConfigRecord r = DiveConfigRecord::FromPlain(plain);
  r.TooColdThreshold();
  r.BreakoutDrumSetting();
  if (r.model.size() >= DiveConfigRecord::kModelSize) std::abort();
  const DiveConfigRecord again = DiveConfigRecord::FromPlain(r.ToPlain());
  if (again.serialNumber != r.serialNumber || again.options != r.options || again.tabs != r.tabs ||
      again.model != r.model || again.check != r.check || !SameBits(&again.drumMass, &r.drumMass, sizeof r.drumMass) ||
      !SameBits(again.drumFactors.data(), r.drumFactors.data(), sizeof r.drumFactors) ||
      !SameBits(again.drumDoubles.data(), r.drumDoubles.data(), sizeof r.drumDoubles))
    std::abort();
  // Scrambling is a permutation: undone exactly.
  ConfigRecordBytes copy = plain;
  CryptData c;
  c.Encode(copy);
  c.Decode(copy);
  if (copy != plain) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& folder = fuzz::PrivateFolder();
  Input in{data, size};
  const std::string_view first = in.Take(in.U16());
  const std::string_view second = in.Rest();
  fuzz::WriteBytes(folder + "/" + DiveConfigFileName(1), first.data(), first.size());
  fuzz::WriteBytes(folder + "/" + DiveConfigFileName(2), second.data(), second.size());

  ConfigRecordBytes record{};
  const bool valid = ReadConfigRecord(folder + "/" + DiveConfigFileName(1), record);
  // A file shorter than a record is invalid whatever its bytes.
  if (first.size() < kConfigRecordSize ? valid : valid != IsValidConfigRecord(record)) std::abort();
  Check(record);
  const DiveConfigPair pair = ReadDiveConfigPair(folder);
  if (pair.firstValid != valid) std::abort();
  if (!valid && pair.secondValid) std::abort();
  if (pair.firstValid) Check(pair.first);
  if (pair.secondValid) Check(pair.second);
  return 0;
}
