// The heap allocator's settings for this program, made once at start-up.
#pragma once

#include <cstddef>

namespace talmik7::platform {

// Keeps freed heap memory with the process instead of handing it back to the
// system at once, and serves large blocks from the heap rather than from
// fresh mappings. Opening runs allocates and frees a few megabytes on several
// threads each time; returned pages would fault in again, zero-filled, on
// the next load. Call before other threads start; later calls do nothing.
void TuneAllocator();

// Readies a large block about to be written whole (a text of hundreds of
// megabytes fresh from the system): its pages are put in place in one call,
// in 2 MB pages where the system keeps them, rather than faulted in one 4 KB
// page at a time as the first writes reach them; at most its first 512 MB.
// Blocks under 1 MB and systems without these calls are left as they are.
void PrepareForWriting(void* data, std::size_t size);

// Room at the end of a thread's heap whose pages come in 2 MB pages where
// the system keeps them (GrowHeapInLargePages).
struct HeapRoom {
  void* start = nullptr;
  std::size_t size = 0;
};

// Grows the calling thread's heap by `bytes` (whole 2 MB pages, at most
// 8 MB: below the size the allocator maps apart), so that the blocks this
// thread allocates next and its heap has no free room for take their memory
// there, in 2 MB pages once PutInMemory has put it in place: on a virtual
// machine a fresh 4 KB page costs 25-50 us at its first touch, a whole 2 MB
// page mostly about as much as a few of them (now and then tens of
// milliseconds). The heap's blocks before the room end short of a 2 MB
// boundary; the stretch up to it is held (never written, so never in
// memory) until the thread ends. Returns an empty room, the heap as it was,
// when the system gives no large pages or the allocator has no such layout.
HeapRoom GrowHeapInLargePages(std::size_t bytes);

// Puts a stretch of a room (2 MB-aligned, or the whole room) in memory, in
// 2 MB pages where nothing of them is in memory yet, without changing what
// it holds, from any thread, while the heap's own thread may already be
// using it; until then the thread's touches take small pages, only those it
// touches. Does nothing on a system without the call.
void PutInMemory(const HeapRoom& room);

}  // namespace talmik7::platform
