// Talmik7: the dyno operator program.
#include "Allocator.h"
#include "shell/Startup.h"

int main(int argc, char** argv) {
  // Before any thread starts: opened runs reuse the heap memory freed runs leave.
  talmik7::platform::TuneAllocator();
  return talmik7::shell::Talmik7Main(argc, argv);
}
