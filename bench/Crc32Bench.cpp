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

// The floor: one pass over the same bytes summing 64-bit words, which the
// compiler vectorises. CRC's bytes_per_second over this one is the ratio.
static void BM_MemoryPass(benchmark::State& state) {
  std::vector<std::uint64_t> buf(static_cast<std::size_t>(state.range(0)) / sizeof(std::uint64_t));
  for (std::size_t i = 0; i < buf.size(); ++i) buf[i] = i * 0x9E3779B97F4A7C15ull;
  for (auto _ : state) {
    std::uint64_t sum = 0;
    for (std::uint64_t w : buf) sum += w;
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_MemoryPass)->Arg(4096)->Arg(1 << 20);
