#include <benchmark/benchmark.h>

#include <vector>

#include "Crc32.h"

// CRC of a run file held in memory, as a run load checks it.
static void BM_BufferCrc32(benchmark::State& state) {
  std::vector<std::uint8_t> buf(static_cast<std::size_t>(state.range(0)));
  for (std::size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<std::uint8_t>(i * 31);
  talmik7::CCrc32Dynamic crc;
  std::uint32_t c = 0;
  for (auto _ : state) {
    crc.BufferCrc32(buf.data(), buf.size(), c);
    benchmark::DoNotOptimize(c);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_BufferCrc32)->Arg(4096)->Arg(1 << 20);
