// Fuzz target: hostile tuning-module blocks. Whatever a module sends as its
// status, settings, calibration, bank information, output descriptors,
// configurations, live records and expansion block becomes channel values
// without a crash, an index outside the module's records or a NaN; a cell
// value of any kind is stored as a byte from 1 to 254; break-points taken
// from the input keep a table in order.
//
// Input: the blocks in that order (a short input leaves the rest zero), then
// pairs of bytes: 16-bit break-points, the first pair the fill step.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tunevex/Tunevex3Usb.h"
#include "tunevex/TunevexTable.h"

using namespace talmik7::tunevex;

namespace {

class Blocks : public Tunevex3Usb {
 public:
  // Copies the input into the blocks; returns the bytes used.
  std::size_t Load(const std::uint8_t* data, std::size_t size) {
    std::size_t at = 0;
    auto take = [&](std::uint8_t* to, std::size_t n) {
      const std::size_t k = at < size ? std::min(n, size - at) : 0;
      if (k > 0) std::memcpy(to, data + at, k);
      at += n;
    };
    take(status_.data(), status_.size());
    take(settings_.data(), settings_.size());
    take(calibration_.data(), calibration_.size());
    take(bankInfo_[0].data(), bankInfo_[0].size());
    for (int o = 0; o < kBanks * 8; ++o) take(Descriptor(o), kDescriptorSize);
    for (int b = 0; b < kBanks; ++b)
      for (int s = 0; s < 8; ++s) take(Configuration(b, s), kConfigurationSize);
    for (int o = 0; o < kBanks * 8; ++o) take(LiveRecord(o), kLiveRecordSize);
    take(expansion_.data(), expansion_.size());
    connected_.store(true);
    return std::min(at, size);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Blocks link;
  const std::size_t used = link.Load(data, size);
  for (int instance = 0; instance < 4; ++instance)
    for (int kind = 0; kind < 256; ++kind)
      if (std::isnan(link.ComputeValue(static_cast<std::int16_t>(kind | (instance << 8))))) std::abort();

  std::uint8_t conf[kConfigurationSize] = {};
  TunevexTable table(1);
  int step = 0;
  for (std::size_t at = used; at + 1 < size; at += 2) {
    const std::int16_t word = static_cast<std::int16_t>(data[at] | (data[at + 1] << 8));
    if (at == used) {
      step = word;
      continue;
    }
    // The same bytes as a configuration's gain and offset and as a value.
    PutU16(conf, kConfGain, static_cast<std::uint16_t>(word));
    PutU16(conf, kConfOffset, data[at]);
    double value = word;
    if (at + sizeof value <= size) std::memcpy(&value, data + at, sizeof value);  // NaN and infinities too
    const int stored = StoredByte(word * 0.37, conf);
    if (stored < 1 || stored > 254) std::abort();
    if (StoredByte(value, conf) < 1) std::abort();
    table.InsertBreakPoint(word);
    table.SetCell(static_cast<int>(static_cast<unsigned>(word) % 9), table.BreakPointCount() - 1, word);
  }
  if (step > 0 && table.BreakPointCount() < 2000) table.FillBreakPoints(step);
  for (int i = 1; i < table.BreakPointCount(); ++i)
    if (table.breakPoints[i - 1] >= table.breakPoints[i]) std::abort();
  for (int r = 0; r < table.RowCount(); ++r)
    if (static_cast<int>(table.cells[r].size()) != table.BreakPointCount()) std::abort();
  return 0;
}
