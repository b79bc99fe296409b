// A loaded module's thread-local block that starts 16 bytes into a page,
// with made-up words in the 16 bytes in front of it: the layout this
// compiler's thread checker takes for an old C library's header, whose
// "start" and "size" it then resets its shadow for. Run with the options
// scripts/test gives the checker, the program ends normally; without
// intercept_tls_get_addr=0 the checker dies asking for an impossible shadow.
// argv[1]: the module (ModuleThreadLocalBlock.cpp).
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {
constexpr std::size_t kBlockBytes = 40;     // the module's thread-local block
constexpr std::uintptr_t kPageOffset = 16;  // where the checker guesses a header
constexpr std::uintptr_t kPageMask = 4096 - 1;
constexpr int kMostChunks = 100000;  // bound on the search; a 48-byte chunk
                                     // lands at that offset once in 256
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s MODULE\n", argv[0]);
    return 2;
  }
  void* module = dlopen(argv[1], RTLD_NOW);
  if (!module) {
    std::fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
    return 2;
  }
  auto touch = reinterpret_cast<char* (*)()>(dlsym(module, "talmik7_touch_module_block"));
  if (!touch) {
    std::fprintf(stderr, "%s has no talmik7_touch_module_block\n", argv[1]);
    return 2;
  }
  int status = 1;
  // A thread of its own: its block of the module is made on its first use.
  std::thread user([&] {
    std::vector<char*> held;
    char* placed = nullptr;
    for (int i = 0; i < kMostChunks && !placed; ++i) {
      auto* chunk = static_cast<char*>(std::malloc(kBlockBytes));
      held.push_back(chunk);
      if ((reinterpret_cast<std::uintptr_t>(chunk) & kPageMask) == kPageOffset) placed = chunk;
    }
    if (!placed) {
      std::printf("no chunk started %zu bytes into a page\n", std::size_t{kPageOffset});
      return;
    }
    // The chunk before it ends with what the checker would read as the
    // header: a size as large as a heap address, a start low in memory.
    // Volatile: stores in front of a chunk about to be freed are otherwise
    // dropped by the optimiser.
    auto* words = reinterpret_cast<volatile std::uintptr_t*>(placed) - 2;
    words[0] = 0x7b9c00004c00;
    words[1] = 0x3800000000;
    std::free(placed);  // the next chunk of this size this thread is given
    char* block = touch();
    if (block != placed) {
      std::printf("the module's block is at %p, not in the prepared chunk %p\n", static_cast<void*>(block),
                  static_cast<void*>(placed));
      return;
    }
    std::printf("the module's block took the prepared chunk\n");
    status = 0;
    for (char* chunk : held)
      if (chunk != placed) std::free(chunk);
  });
  user.join();
  if (status == 0) std::printf("ended normally\n");
  return status;
}
