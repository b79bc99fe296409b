#include "Allocator.h"

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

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
// The most a heap grows by in large pages at once: with the large page that
// aligns it, under kMmapThreshold, so it comes from the thread's heap.
constexpr std::size_t kRoomAtMost = std::size_t{8} << 20;
// What the allocator puts before a block (its size and the one before): the
// held stretch ends this much short of the boundary, so that the next block's
// header lies in the held stretch's last page and its bytes from the boundary.
constexpr std::uintptr_t kBlockHeader = 64;

// The stretches GrowHeapInLargePages holds on this thread, let go as it ends.
class HeldStretches {
 public:
  ~HeldStretches() {
    for (void* p : held_) std::free(p);
  }
  void Hold(void* p) { held_.push_back(p); }

 private:
  std::vector<void*> held_;
};
thread_local HeldStretches held;

// Whether the system gives 2 MB pages to memory marked for them: its
// setting names the chosen mode in brackets, "always" or "madvise" (not
// "never").
bool LargePagesOnRequest() {
  static const bool on = [] {
    std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    std::getline(setting, modes);
    return modes.find("[always]") != std::string::npos || modes.find("[madvise]") != std::string::npos;
  }();
  return on;
}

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

HeapRoom GrowHeapInLargePages(std::size_t bytes) {
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
  bytes = (std::min(bytes, kRoomAtMost) + kLargePage - 1) & ~(kLargePage - 1);
  if (bytes == 0 || !LargePagesOnRequest()) return {};
  // One block from the end of the heap, a large page longer than the room so
  // that the room's ends fall on large pages. Nothing of it is written yet,
  // nor marked for large pages: PutInMemory marks each stretch as it puts it
  // in place. What the thread touches before that comes in small pages, only
  // the pages it touches (a large page's first touch puts all of it in
  // place, on a virtual machine whose memory is fresh up to 10 ms).
  void* const block = std::malloc(bytes + kLargePage);
  if (!block) return {};
  const auto start = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t first = (start + kLargePage - 1) & ~(kLargePage - 1);
  const std::uintptr_t end = (start + bytes + kLargePage) & ~(kLargePage - 1);
  // The head, up to the first large page, stays allocated; the rest goes
  // back to the end of the heap, where the thread's next blocks start. A
  // block shrunk in place keeps its address; one that moved (another
  // allocator) is let go and no room laid out.
  if (first - start <= kBlockHeader) {
    // Already on a boundary: the whole block is the room.
    std::free(block);
    return {reinterpret_cast<void*>(first), end - first};
  }
  void* const head = std::realloc(block, first - start - kBlockHeader);
  if (head != block) {
    std::free(head);
    return {};
  }
  held.Hold(head);
  return {reinterpret_cast<void*>(first), end - first};
#else
  (void)bytes;
  return {};
#endif
}

void PutInMemory(const HeapRoom& room) {
#if defined(MADV_POPULATE_WRITE)
  if (room.size == 0) return;
#if defined(MADV_HUGEPAGE)
  ::madvise(room.start, room.size, MADV_HUGEPAGE);
#endif
  ::madvise(room.start, room.size, MADV_POPULATE_WRITE);
#else
  (void)room;
#endif
}

}  // namespace talmik7::platform
