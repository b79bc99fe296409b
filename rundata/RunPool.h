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
void ForEachRun(std::size_t count, const std::function<void(std::size_t)>& task);

// Threads ForEachRun uses at most, the calling thread included: by default
// the processor count, at most 4. 0 restores the default; 1 works on one
// thread only.
void SetRunThreads(unsigned threads);
unsigned RunThreads();

}  // namespace talmik7
