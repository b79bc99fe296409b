// Fuzz target: any bytes as the handheld tuner's stream. The first byte sets
// how many bytes each read brings (1 to 256); the rest goes through the
// read thread's frame reader read by read. Every frame taken starts with
// 0x55, is 3 to 255 bytes long as its length byte says and checks; the
// reader never holds more than its buffer; every frame is offered to PIDs
// of each size and slot, and a value taken is a number.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tuner/PredatorWire.h"

using namespace talmik7;
using namespace talmik7::tuner;

namespace {

void CheckFrame(const FrameRecord& record) {
  const std::vector<std::uint8_t>& f = record.bytes;
  if (f.size() < 3 || f.size() > kMaxPayload + 3 || f[0] != TPIDControl::kFrameStart) std::abort();
  if (f.size() != std::size_t{f[1]} + 3u) std::abort();
  std::uint8_t sum = f[1];
  for (std::size_t i = 2; i + 1 < f.size(); ++i) sum = static_cast<std::uint8_t>(sum + f[i]);
  if (sum != f.back()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t chunk = std::size_t{data[0]} + 1;
  ++data;
  --size;
  static const char* const kFormats[] = {"P,0C,,,,,,,\"4,W,S\"", "P,0C,,,,,,,\"0,D,U\"", "P,0C,5",
                                         "P,0C,,,,,,,\",B,S\""};
  std::vector<TPIDControl> pids;
  for (std::uint8_t byteSize : {1, 2, 4, 7})
    for (std::uint8_t offset : {0, 3, 250}) {
      TPIDControl pid(kFormats[pids.size() % 4]);
      pid.byteSize = byteSize;
      pid.frameNumber = static_cast<std::uint8_t>(1 + pids.size() % 3);
      pid.frameOffset = offset;
      pids.push_back(pid);
    }
  FrameReader reader;
  std::vector<FrameRecord> records;
  std::uint32_t tick = 0;
  while (size > 0) {
    const std::size_t n = std::min(chunk, size);
    reader.Feed(data, n, tick++, records);
    if (reader.Fill() >= kReceiveBufferSize) std::abort();
    data += n;
    size -= n;
    for (const FrameRecord& r : records) {
      CheckFrame(r);
      for (TPIDControl& pid : pids)
        if (pid.TakeFrame(r) && std::isnan(pid.value)) std::abort();
    }
    records.clear();
  }
  return 0;
}
