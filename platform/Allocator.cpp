#include "Allocator.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <mutex>

namespace talmik7::platform {

namespace {

// Freed memory at the top of a heap beyond this goes back to the system.
constexpr int kTrimThreshold = 32 << 20;
// Blocks of this size and larger get mappings of their own.
constexpr int kMmapThreshold = 16 << 20;
// Extra room a heap takes each time it grows, so it grows seldom.
constexpr int kTopPad = 4 << 20;
// The sizes of the system's pages on this machine's processors.
constexpr std::uintptr_t kPage = 4096;
constexpr std::uintptr_t kLargePage = 2u << 20;
// Below this a block is left to the allocator: the heap keeps such blocks
// between uses, already in memory.
constexpr std::size_t kPrepareAtLeast = 1u << 20;
// At most this much of a block is put in place ahead: a block reserved by
// an estimate may be written only in part, and what is put in place is
// memory taken.
constexpr std::size_t kPrepareAtMost = std::size_t{512} << 20;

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

void PrepareForWriting(void* data, std::size_t size) {
  if (size > kPrepareAtMost) size = kPrepareAtMost;
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t pageStart = start & ~(kPage - 1);
  const std::uintptr_t pageEnd = (start + size + kPage - 1) & ~(kPage - 1);
  if (size < kPrepareAtLeast) return;
    // Only advice: a refusal (an older system) leaves the block as it was,
    // to be faulted in as it is written.
#if defined(MADV_HUGEPAGE)
  const std::uintptr_t first = (start + kLargePage - 1) & ~(kLargePage - 1);
  const std::uintptr_t end = (start + size) & ~(kLargePage - 1);
  if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#endif
#if defined(MADV_POPULATE_WRITE)
  ::madvise(reinterpret_cast<void*>(pageStart), pageEnd - pageStart, MADV_POPULATE_WRITE);
#endif
}

}  // namespace talmik7::platform
