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

}  // namespace talmik7::platform
