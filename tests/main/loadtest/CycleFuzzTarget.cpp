// Fuzz target: any bytes as a cycle file. A file that is accepted is written
// again; those bytes read back must give the same bytes once more, and the
// curve must answer at any x without trapping.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "loadtest/Cyclemapclasses.h"

using namespace talmik7::loadtest;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CycleMap map;
  if (map.ParseFileBytes(std::span(data, size)) != kCycleOk) {
    if (map.Table || map.Version != 0) std::abort();
    return 0;
  }
  if (!map.Table) std::abort();
  const std::vector<std::uint8_t> first = map.FileBytes();
  CycleMap again;
  if (again.ParseFileBytes(first) != kCycleOk) std::abort();
  if (again.FileBytes() != first) std::abort();
  const CycleTable& t = *map.Table;
  for (double x : {-1e300, -1.0, 0.0, 0.5, 7.0, 1e6, 1e300}) (void)t.GetValue(x);
  if (t.Count() > 0) (void)t.GetValue(t.Point(t.Count() - 1).x);
  return 0;
}
