// Talmik7: the dyno operator program.
#include "Allocator.h"
#include "graph/model/RunLoading.h"
#include "shell/Startup.h"

int main(int argc, char** argv) {
  // Before any thread starts: opened runs reuse the heap memory freed runs leave.
  talmik7::platform::TuneAllocator();
  // While the window is made: a run opened with the program (from the file
  // manager) loads as fast as one opened later.
  talmik7::WarmRunLoading();
  return talmik7::shell::Talmik7Main(argc, argv);
}
