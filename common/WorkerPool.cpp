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

namespace {

// The batch's entry word (WorkerPool::entry_).
constexpr std::uint64_t kWorkingOne = 1;
constexpr std::uint64_t kWorkingMask = 0xFF;
constexpr std::uint64_t kJoinedOne = std::uint64_t{1} << 8;
constexpr unsigned kJoinedShift = 8;
constexpr std::uint64_t kOpen = std::uint64_t{1} << 16;
constexpr unsigned kBatchShift = 32;

std::uint64_t EntryOf(std::uint32_t state) { return static_cast<std::uint64_t>(state >> 6) << kBatchShift; }

}  // namespace

std::size_t WorkerPool::StartHelpers(std::size_t helpers, std::uint32_t seen) {
  helpers = std::min<std::size_t>(helpers, kMostHelpers);
  try {
    while (threads_.size() < helpers) {
      const std::size_t index = threads_.size();
      threads_.emplace_back([this, index, seen] { Loop(index, seen); });
    }
  } catch (...) {
    // No more threads to be had: those there are and this one do it all.
  }
  return std::min(helpers, threads_.size());
}

void WorkerPool::RunBatch(std::uint32_t wanted, const std::function<void()>& work, const std::function<void()>& own,
                          bool each) {
  static_assert(kMostHelpers <= kWorkingMask && kMostHelpers <= kWantedMask);
  const std::uint32_t before = state_.load(std::memory_order_relaxed);
  const std::uint32_t next = ((before & ~kWantedMask) + kNextBatch) | wanted;
  work_.store(&work, std::memory_order_relaxed);
  entry_.store(EntryOf(next) | kOpen, std::memory_order_release);
  state_.store(next, std::memory_order_release);
  state_.notify_all();
  own();
  // Every task is taken: helpers that have not joined yet need not.
  if (!each) entry_.fetch_and(~kOpen, std::memory_order_acq_rel);
  const auto done = [wanted, each](std::uint64_t e) {
    return (e & kWorkingMask) == 0 && (!each || ((e >> kJoinedShift) & kWorkingMask) == wanted);
  };
  // The helpers are on their last task by now: wait for them awake for a
  // while rather than sleep and be woken late, then sleep.
  const auto until = std::chrono::steady_clock::now() + kAwakeWait;
  while (!done(entry_.load(std::memory_order_acquire)) && std::chrono::steady_clock::now() < until)
    std::this_thread::yield();
  for (std::uint64_t e; !done(e = entry_.load(std::memory_order_acquire));) entry_.wait(e, std::memory_order_acquire);
  if (each) entry_.fetch_and(~kOpen, std::memory_order_acq_rel);
}

void WorkerPool::Run(std::size_t helpers, const std::function<void()>& work) { Run(helpers, work, work); }

void WorkerPool::Run(std::size_t helpers, const std::function<void()>& work, const std::function<void()>& own) {
  std::unique_lock batch(batchLock_, std::defer_lock);
  if (helpers == 0 || inBatch || !batch.try_lock()) {
    work();
    return;
  }
  const BatchMark mark;
  const std::size_t there = StartHelpers(helpers, state_.load(std::memory_order_relaxed));
  if (there == 0) {
    work();
    return;
  }
  RunBatch(static_cast<std::uint32_t>(there), work, own, false);
}

bool WorkerPool::RunOnEach(std::size_t helpers, const std::function<void()>& work) {
  if (inBatch) return false;
  if (helpers == 0) return true;
  const std::lock_guard batch(batchLock_);
  const BatchMark mark;
  const std::size_t there = StartHelpers(helpers, state_.load(std::memory_order_relaxed));
  if (there < std::min<std::size_t>(helpers, kMostHelpers)) return false;
  RunBatch(
      static_cast<std::uint32_t>(there), work, [] {}, true);
  return true;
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
    // Join the batch unless it has closed (or a later one is announced):
    // once joined, the batch cannot end before this helper is done.
    std::uint64_t e = entry_.load(std::memory_order_acquire);
    bool joined = false;
    while ((e >> kBatchShift) == (EntryOf(now) >> kBatchShift) && (e & kOpen) != 0) {
      if (entry_.compare_exchange_weak(e, e + kJoinedOne + kWorkingOne, std::memory_order_acq_rel,
                                       std::memory_order_acquire)) {
        joined = true;
        break;
      }
    }
    if (!joined) continue;
    (*work_.load(std::memory_order_relaxed))();
    entry_.fetch_sub(kWorkingOne, std::memory_order_acq_rel);
    entry_.notify_all();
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
