/*
 * Hands out run indexes from one shared counter, so a thread that finishes a short run takes the
 * next one instead of waiting on a fixed share.
 */
#include "rundata/RunPool.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

#include "WorkerPool.h"

namespace talmik7 {
namespace {

constexpr unsigned kMaxThreads = 4;

}  // namespace

unsigned RunThreads(unsigned chosen) {
  if (chosen > 0) return chosen;
  const unsigned cores = std::thread::hardware_concurrency();
  // The processor count may be reported as 0 when unknown; the lower bound turns that into one
  // thread.
  return std::clamp(cores, 1u, kMaxThreads);
}

void ForEachRun(std::size_t count, const std::function<void(std::size_t)>& task, unsigned most) {
  // As few threads as give each the same number of runs: one more would only wait.
  const std::size_t threads = EvenThreads(count, RunThreads(most));
  if (threads <= 1) {
    for (std::size_t k = 0; k < count; ++k) task(k);
    return;
  }
  std::atomic<std::size_t> next{0};
  std::mutex failedLock;
  std::exception_ptr failed;
  const std::function<void()> work = [&] {
    for (std::size_t k; (k = next.fetch_add(1, std::memory_order_relaxed)) < count;) {
      try {
        task(k);
      } catch (...) {
        // Only the first exception is kept, and the loop goes on, so one failing run does not stop
        // the others.
        const std::lock_guard g(failedLock);
        if (!failed) failed = std::current_exception();
      }
    }
  };
  KeptWorkers().Run(threads - 1, work);
  if (failed) std::rethrow_exception(failed);
}

}  // namespace talmik7
