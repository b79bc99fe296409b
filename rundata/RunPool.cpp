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

std::atomic<unsigned> chosenThreads{0};

}  // namespace

void SetRunThreads(unsigned threads) { chosenThreads.store(threads, std::memory_order_relaxed); }

unsigned RunThreads() {
  const unsigned chosen = chosenThreads.load(std::memory_order_relaxed);
  if (chosen > 0) return chosen;
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(cores, 1u, kMaxThreads);
}

void ForEachRun(std::size_t count, const std::function<void(std::size_t)>& task) {
  // As few threads as give each the same number of runs: one more would only wait.
  const std::size_t threads = EvenThreads(count, RunThreads());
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
        const std::lock_guard g(failedLock);
        if (!failed) failed = std::current_exception();
      }
    }
  };
  KeptWorkers().Run(threads - 1, work);
  if (failed) std::rethrow_exception(failed);
}

}  // namespace talmik7
