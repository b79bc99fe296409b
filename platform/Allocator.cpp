#include "Allocator.h"

#include <malloc.h>

#include <mutex>

namespace talmik7::platform {

namespace {

// Freed memory at the top of a heap beyond this goes back to the system.
constexpr int kTrimThreshold = 32 << 20;
// Blocks of this size and larger get mappings of their own.
constexpr int kMmapThreshold = 16 << 20;
// Extra room a heap takes each time it grows, so it grows seldom.
constexpr int kTopPad = 4 << 20;

}  // namespace

void TuneAllocator() {
  static std::once_flag once;
  std::call_once(once, [] {
#if defined(__GLIBC__)
    ::mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
    ::mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
    ::mallopt(M_TOP_PAD, kTopPad);
#endif
  });
}

}  // namespace talmik7::platform
