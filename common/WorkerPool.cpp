#include "WorkerPool.h"

#include <algorithm>
#include <chrono>

namespace talmik7 {
namespace {

// How long the calling thread waits awake for the helpers' last tasks.
constexpr std::chrono::microseconds kAwakeWait{2000};

// Set while the thread works for a batch: a batch started from inside one
// runs on that thread alone.
thread_local bool inBatch = false;

class BatchMark {
 public:
  BatchMark() { inBatch = true; }
  ~BatchMark() { inBatch = false; }
  BatchMark(const BatchMark&) = delete;
  BatchMark& operator=(const BatchMark&) = delete;
};

}  // namespace

WorkerPool::~WorkerPool() {
  stop_.store(true, std::memory_order_relaxed);
  state_.fetch_add(kNextBatch, std::memory_order_release);
  state_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void WorkerPool::Run(std::size_t helpers, const std::function<void()>& work) {
  std::unique_lock batch(batchLock_, std::defer_lock);
  if (helpers == 0 || inBatch || !batch.try_lock()) {
    work();
    return;
  }
  const BatchMark mark;
  helpers = std::min<std::size_t>(helpers, kMostHelpers);
  const std::uint32_t before = state_.load(std::memory_order_relaxed);
  try {
    while (threads_.size() < helpers) {
      const std::size_t index = threads_.size();
      threads_.emplace_back([this, index, before] { Loop(index, before); });
    }
  } catch (...) {
    // No more threads to be had: those there are and this one do it all.
  }
  const auto wanted = static_cast<std::uint32_t>(std::min(helpers, threads_.size()));
  work_.store(&work, std::memory_order_relaxed);
  running_.store(wanted, std::memory_order_relaxed);
  state_.store(((before & ~kWantedMask) + kNextBatch) | wanted, std::memory_order_release);
  state_.notify_all();
  work();
  // The helpers are on their last task by now: wait for them awake for a
  // while rather than sleep and be woken late, then sleep.
  const auto until = std::chrono::steady_clock::now() + kAwakeWait;
  while (running_.load(std::memory_order_acquire) != 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::yield();
  for (std::uint32_t left; (left = running_.load(std::memory_order_acquire)) != 0;)
    running_.wait(left, std::memory_order_acquire);
}

void WorkerPool::Loop(std::size_t index, std::uint32_t seen) {
  const BatchMark mark;
  for (;;) {
    state_.wait(seen, std::memory_order_acquire);
    const std::uint32_t now = state_.load(std::memory_order_acquire);
    if (now == seen) continue;
    seen = now;
    if (stop_.load(std::memory_order_relaxed)) return;
    // A batch that does not want this helper may end, and the next one
    // start, without it: it touches nothing of that batch.
    if (index >= (now & kWantedMask)) continue;
    // A batch that wants it cannot end before it is done here.
    (*work_.load(std::memory_order_relaxed))();
    if (running_.fetch_sub(1, std::memory_order_acq_rel) == 1) running_.notify_one();
  }
}

WorkerPool& KeptWorkers() {
  static WorkerPool workers;
  return workers;
}

unsigned EvenThreads(std::size_t count, unsigned most) {
  if (count == 0 || most <= 1) return 1;
  const std::size_t rounds = (count + most - 1) / most;
  return static_cast<unsigned>((count + rounds - 1) / rounds);
}

}  // namespace talmik7
