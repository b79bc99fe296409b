// Work on several runs at once: one task per run, on the calling thread and
// a few of the library's kept helper threads. Each run is worked on by one
// thread only, and what a task computes depends on its run alone, so the
// results are the same bits whatever the number of threads.
#pragma once

#include <cstddef>
#include <functional>

namespace talmik7 {

// Calls task(k) once for each k in [0, count) and returns when every call
// has ended. The calling thread takes part; helpers are woken only for more
// than one task. What a task works from (the calculation's options) it
// takes from its caller, never from the thread it runs on. The first exception a task throws is thrown again
// on the calling thread once the other tasks have ended.
// `threads` is the most threads used, the calling thread included (1: the
// calling thread only; 0: RunThreads()).
void ForEachRun(std::size_t count, const std::function<void(std::size_t)>& task, unsigned threads = 0);

// The threads ForEachRun uses at most for `chosen`: `chosen` itself, or for
// 0 the processor count, at most 4.
unsigned RunThreads(unsigned chosen = 0);

}  // namespace talmik7
