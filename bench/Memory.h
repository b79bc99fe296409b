// Resident memory of this process, for the benchmarks' memory figures.
#pragma once

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace talmik7::bench {

// Bytes resident now (from /proc/self/statm); 0 when it cannot be read.
inline std::int64_t ResidentBytes() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  long size = 0, resident = 0;
  const int got = std::fscanf(f, "%ld %ld", &size, &resident);
  std::fclose(f);
  return got == 2 ? static_cast<std::int64_t>(resident) * ::sysconf(_SC_PAGESIZE) : 0;
}

// Bytes the heap has handed out and not taken back (small and mapped blocks).
inline std::int64_t HeapBytes() {
  const struct mallinfo2 m = ::mallinfo2();
  return static_cast<std::int64_t>(m.uordblks + m.hblkhd);
}

// The highest resident size of the process so far, in bytes.
inline std::int64_t PeakResidentBytes() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<std::int64_t>(u.ru_maxrss) * 1024;
}

}  // namespace talmik7::bench

namespace talmik7::bench {

// A checksum of the bit patterns of arrays, to compare results across builds.
class BitSum {
 public:
  template <class T>
  void Add(const std::vector<T>& v) {
    const auto* p = reinterpret_cast<const unsigned char*>(v.data());
    for (std::size_t i = 0; i < v.size() * sizeof(T); ++i) h_ = (h_ ^ p[i]) * 16777619u;
    h_ = (h_ ^ static_cast<std::uint32_t>(v.size())) * 16777619u;
  }
  template <class T>
  void AddValue(T x) {
    Add(std::vector<T>{x});
  }
  // Exact in a double counter.
  double Value() const { return static_cast<double>(h_); }

 private:
  std::uint32_t h_ = 2166136261u;
};

}  // namespace talmik7::bench
