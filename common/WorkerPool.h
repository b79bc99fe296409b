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

  // Calls work() on up to `helpers` kept threads and on the calling thread,
  // and returns when every call has returned; work() shares out the tasks
  // itself and must not throw. One batch at a time: while another thread's batch runs, or from
  // inside a batch, work() runs on the calling thread alone.
  void Run(std::size_t helpers, const std::function<void()>& work);

 private:
  static constexpr std::uint32_t kWantedMask = 63;
  static constexpr std::uint32_t kNextBatch = 64;

  void Loop(std::size_t index, std::uint32_t seen);

  std::mutex batchLock_;  // one batch at a time; threads_ changes under it
  std::vector<std::thread> threads_;
  // A batch is announced in one word, its number and how many helpers it
  // wants, that the helpers wait on: a woken helper goes straight to work
  // without queueing for a lock behind the others.
  std::atomic<std::uint32_t> state_{0};  // batch number * kNextBatch | helpers wanted
  std::atomic<const std::function<void()>*> work_{nullptr};
  std::atomic<std::uint32_t> running_{0};
  std::atomic<bool> stop_{false};
};

// The deliverable's kept helpers.
WorkerPool& KeptWorkers();

// How many threads, the calling one included, give each thread as many of
// `count` tasks as the others with at most `most` threads (12 tasks on at
// most 8 threads: 6 threads of 2). At least 1.
unsigned EvenThreads(std::size_t count, unsigned most);

}  // namespace talmik7
