// Fuzz target: any bytes handed straight to the readers of the two older
// run-file versions (the M301 and MH100 header and data passes, and the M301
// signal block on its own), without the version check in front of them.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "FuzzSupport.h"
#include "Resource.h"
#include "Solmet32.h"
#include "rundata/OldRunFiles.h"
#include "rundata/TextScanner.h"

using namespace talmik7;

namespace {

template <class V>
bool Holds(const V& v, std::uint32_t count) {
  return v.empty() || v.size() == count;
}

// The blocks a data pass made hold as many records as they say (or none).
void CheckBlocks(const TRunData& run) {
  for (const auto& d : run.Drums)
    if (!Holds(d->Ticks, d->Count) || !Holds(d->PulseTimes, d->Count) || !Holds(d->Speed, d->Count)) std::abort();
  for (const auto& r : run.RPMs)
    if (!Holds(r->RPM, r->Count) || !Holds(r->Times, r->Count)) std::abort();
  for (const auto& f : run.Floats)
    if (!Holds(f->Values, f->Count) || !Holds(f->Times, f->Count)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TUnitList* units = [] {
    fuzz::PrivateFolder();
    InitSolmet32();
    auto* u = new TUnitList;
    LoadDefaultUnits(*u);
    return u;
  }();
  const std::span<const std::uint8_t> image(data, size);
  {
    TRunData run;
    run.TagLine = "M301\r\n";
    LoadRunHeaderM301(image, run);
    LoadRunDataM301(image, run, (size & 1) ? units : nullptr);
    CheckBlocks(run);
  }
  {
    TRunData run;
    run.TagLine = "MH100\r\n";
    LoadRunHeaderMH100(image, run);
    LoadRunDataMH100(image, run);
    CheckBlocks(run);
  }
  {
    TRunData run;
    TextScanner text(image);
    ReadSignalBlock(text, run);
    CheckBlocks(run);
  }
  FreeSolmet32();
  return 0;
}
