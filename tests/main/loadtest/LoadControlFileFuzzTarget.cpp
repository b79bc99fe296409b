// Fuzz target: any bytes as a load-control file. The rows read are at most
// the limit, the three columns as long as the row count, and the speed trace
// made from them has rising times and answers at any time with a number.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "FuzzSupport.h"
#include "loadtest/LoadFileControl.h"

using namespace talmik7::loadtest;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = talmik7::fuzz::PathIn("load-control.csv");
  talmik7::fuzz::WriteBytes(path, data, size);
  TLoadControlFile file;
  if (!ReadLoadControlFile(path, file)) std::abort();
  if (file.rows < 0 || file.rows > kMaxLoadFileRows) std::abort();
  for (const auto& column : file.columns)
    if (column.size() != static_cast<std::size_t>(file.rows)) std::abort();
  for (const TCycleUnit& unit : {TCycleUnit{}, TCycleUnit{0.68181818, 0.0, false}, TCycleUnit{1.0, 32.0, true}}) {
    const TSpeedTrace trace = MakeSpeedTrace(file, unit);
    if (trace.seconds.size() != trace.speed.size() || trace.speed.size() != trace.tolerance.size()) std::abort();
    for (std::size_t i = 1; i < trace.seconds.size(); ++i)
      if (!(trace.seconds[i - 1] < trace.seconds[i])) std::abort();
    for (double t : {-1e300, 0.0, 0.125, 3.0, 1e9, 1e300}) {
      if (!std::isfinite(trace.SpeedAt(t)) && !trace.Empty()) std::abort();
      if (!(trace.ToleranceAt(t) >= 0.0) && !trace.Empty()) std::abort();
    }
  }
  return 0;
}
