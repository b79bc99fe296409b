// Helper threads kept for the life of the process, for work on several runs
// at once: a batch wakes them instead of starting threads, and what a task
// keeps per thread (buffers, the time locale) stays made from one batch to
// the next. Each deliverable that compiles this has its own set.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace talmik7 {

class WorkerPool {
 public:
  // A batch wants at most this many helpers.
  static constexpr std::uint32_t kMostHelpers = 63;

  WorkerPool() = default;
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  ~WorkerPool();

  // Calls work() on up to `helpers` kept threads and on the calling thread;
  // work() shares out the tasks itself and must not throw. Returns once the
  // calling thread's call and every helper's call that had begun have
  // returned: a helper not yet on a processor by then is let go (the tasks
  // are all taken), so a loaded machine's late wake-up does not hold the
  // batch. One batch at a time: while another thread's batch runs, or from
  // inside a batch, work() runs on the calling thread alone.
  void Run(std::size_t helpers, const std::function<void()>& work);
  // The same with the calling thread's part apart: `own` runs there when
  // helpers were woken (it may leave the tasks to them for a while, but
  // must see them all taken before it returns); when none could be, `work`
  // runs there alone.
  void Run(std::size_t helpers, const std::function<void()>& work, const std::function<void()>& own);
  // Calls work() once on each of `helpers` kept threads (started if need
  // be) and returns when every call has returned: what each thread makes
  // for itself. Waits for another thread's batch to end; from inside a
  // batch it does nothing and returns false.
  bool RunOnEach(std::size_t helpers, const std::function<void()>& work);

 private:
  static constexpr std::uint32_t kWantedMask = 63;
  static constexpr std::uint32_t kNextBatch = 64;

  void Loop(std::size_t index, std::uint32_t seen);
  // Starts helpers up to `helpers` (as many as can be had); the number there is.
  std::size_t StartHelpers(std::size_t helpers, std::uint32_t seen);
  // Announces a batch to `wanted` helpers, runs `own` here and returns when
  // the batch is done (every helper through it, with `each`).
  void RunBatch(std::uint32_t wanted, const std::function<void()>& work, const std::function<void()>& own, bool each);

  std::mutex batchLock_;  // one batch at a time; threads_ changes under it
  std::vector<std::thread> threads_;
  // A batch is announced in one word, its number and how many helpers it
  // wants, that the helpers wait on: a woken helper goes straight to work
  // without queueing for a lock behind the others.
  std::atomic<std::uint32_t> state_{0};  // batch number * kNextBatch | helpers wanted
  std::atomic<const std::function<void()>*> work_{nullptr};
  // The batch's entry: its number (high half), whether helpers may still
  // join, how many have joined and how many are working. A helper joins by
  // one exchange of this word, so the calling thread closing the batch and
  // a late helper joining it never both succeed.
  std::atomic<std::uint64_t> entry_{0};
  std::atomic<bool> stop_{false};
};

// The deliverable's kept helpers.
WorkerPool& KeptWorkers();

// How many threads, the calling one included, give each thread as many of
// `count` tasks as the others with at most `most` threads (12 tasks on at
// most 8 threads: 6 threads of 2). At least 1.
unsigned EvenThreads(std::size_t count, unsigned most);

}  // namespace talmik7
