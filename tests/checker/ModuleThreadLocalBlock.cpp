// A module with a thread-local of its own: loaded at run time, so the C
// library gives each thread its block of it with malloc on first use.
namespace {
thread_local char block[40];  // 40 bytes: the allocator's 48-byte chunks
}

extern "C" __attribute__((visibility("default"))) char* talmik7_touch_module_block() {
  block[0] = 1;
  return block;
}
