// The heap allocator's settings for this program, made once at start-up.
#pragma once

namespace talmik7::platform {

// Keeps freed heap memory with the process instead of handing it back to the
// system at once, and serves large blocks from the heap rather than from
// fresh mappings. Opening runs allocates and frees a few megabytes on several
// threads each time; returned pages would fault in again, zero-filled, on
// the next load. Call before other threads start; later calls do nothing.
void TuneAllocator();

}  // namespace talmik7::platform
