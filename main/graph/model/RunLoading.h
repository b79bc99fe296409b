// Several run files loaded at once: each file into its own run, on a few
// helper threads kept for the next batch while the calling thread waits. The run-data library's loads may
// run side by side, and each depends on its file alone, so every run comes
// out as when the files are loaded one by one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Graphinfo.h"

namespace talmik7 {

// Loads paths[k] into runs[k] (LoadFileData with `units`, read only) for
// every k and returns each load's result. The runs must exist. At most
// `threads` threads load (1: the calling thread only; 0: RunLoadThreads()):
// from 2 on they are kept helpers, and the calling thread loads only what
// none of them took (their set busy with another caller's batch or the
// start-up warming, or slow to find a processor).
std::vector<std::uint16_t> LoadRunFiles(const std::vector<std::string>& paths,
                                        const std::vector<std::unique_ptr<TRunData>>& runs, TUnitList* units,
                                        unsigned threads = 0);

// Makes ready, on a thread of its own, what the first load of a fresh
// process would otherwise pay for: the kept helper threads started, each
// with its heap grown and in memory, its file buffer, the time zone and its
// time locale made, and the calling thread's heap grown for its share of a
// load. Called once on the program's main thread as it starts (later calls
// do nothing); a load asked for meanwhile does not wait for it. Ends before
// the process does.
void WarmRunLoading();
// Waits until the warming WarmRunLoading started has ended (at once when
// none was started).
void AwaitRunLoadingWarmed();

// The threads LoadRunFiles uses at most for `chosen`: `chosen` itself, or
// for 0 the processor count, at most 8.
unsigned RunLoadThreads(unsigned chosen = 0);
// Threads LoadRunFiles loads `count` files on: at most
// RunLoadThreads(chosen), and no more than give each thread as many files
// as the others.
unsigned ThreadsFor(std::size_t count, unsigned chosen = 0);

}  // namespace talmik7
