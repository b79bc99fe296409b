#include "graph/RunLoading.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "Solmet32.h"

namespace talmik7 {
namespace {

constexpr unsigned kMaxThreads = 8;

std::atomic<unsigned> chosenThreads{0};

// How long the calling thread waits awake for the helpers' last loads.
constexpr std::chrono::microseconds kAwakeWait{2000};

// Helper threads kept for the life of the process: a batch of loads wakes
// them instead of starting threads, and what a load keeps per thread (its
// file buffer, the time locale) stays made from one batch to the next.
//
// A batch is announced in one word, its number and how many helpers it
// wants, that the helpers wait on: a woken helper goes straight to work
// without queueing for a lock behind the others.
class LoadHelpers {
 public:
  // A batch wants at most this many helpers.
  static constexpr std::uint32_t kMostHelpers = 63;

  LoadHelpers() = default;
  LoadHelpers(const LoadHelpers&) = delete;
  LoadHelpers& operator=(const LoadHelpers&) = delete;
  ~LoadHelpers() {
    stop_.store(true, std::memory_order_relaxed);
    state_.fetch_add(kNextBatch, std::memory_order_release);
    state_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  // Calls work() on up to `helpers` of the kept threads and on the calling
  // thread, and returns when every call has returned. One batch at a time.
  void Run(std::size_t helpers, const std::function<void()>& work) {
    const std::lock_guard batch(batchLock_);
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
    // The helpers are on their last load by now: wait for them awake for a
    // while rather than sleep and be woken late, then sleep.
    const auto until = std::chrono::steady_clock::now() + kAwakeWait;
    while (running_.load(std::memory_order_acquire) != 0 && std::chrono::steady_clock::now() < until)
      std::this_thread::yield();
    for (std::uint32_t left; (left = running_.load(std::memory_order_acquire)) != 0;)
      running_.wait(left, std::memory_order_acquire);
  }

 private:
  static constexpr std::uint32_t kWantedMask = 63;
  static constexpr std::uint32_t kNextBatch = 64;

  void Loop(std::size_t index, std::uint32_t seen) {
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

  std::mutex batchLock_;  // one batch at a time; threads_ changes under it
  std::vector<std::thread> threads_;
  std::atomic<std::uint32_t> state_{0};  // batch number * kNextBatch | helpers wanted
  std::atomic<const std::function<void()>*> work_{nullptr};
  std::atomic<std::uint32_t> running_{0};
  std::atomic<bool> stop_{false};
};

LoadHelpers& Helpers() {
  static LoadHelpers helpers;
  return helpers;
}

}  // namespace

void SetRunLoadThreads(unsigned threads) { chosenThreads.store(threads, std::memory_order_relaxed); }

unsigned RunLoadThreads() {
  const unsigned chosen = chosenThreads.load(std::memory_order_relaxed);
  if (chosen > 0) return chosen;
  return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
}

unsigned ThreadsFor(std::size_t count) {
  if (count == 0) return 1;
  // As few threads as give the same number of rounds, so that each thread
  // loads as many files as the others (12 files on 8 threads: 6 threads of 2).
  const std::size_t most = RunLoadThreads();
  const std::size_t rounds = (count + most - 1) / most;
  return static_cast<unsigned>((count + rounds - 1) / rounds);
}

std::vector<std::uint16_t> LoadRunFiles(const std::vector<std::string>& paths,
                                        const std::vector<std::unique_ptr<TRunData>>& runs, TUnitList* units) {
  const std::size_t count = std::min(paths.size(), runs.size());
  std::vector<std::uint16_t> results(count, 0);
  if (count == 0) return results;
  // The settings every load reads, read once here rather than by each load
  // on its thread.
  TLoadSettings settings;
  const bool haveSettings = ReadLoadSettings(&settings) == 0;
  std::atomic<std::size_t> next{0};
  // The export never throws: a load that fails says so in its result.
  const std::function<void()> work = [&] {
    for (std::size_t k; (k = next.fetch_add(1, std::memory_order_relaxed)) < count;)
      results[k] = LoadFileDataWith(paths[k].c_str(), runs[k].get(), units, haveSettings ? &settings : nullptr);
  };
  const std::size_t threads = ThreadsFor(count);
  if (threads <= 1)
    work();
  else
    Helpers().Run(threads - 1, work);
  return results;
}

}  // namespace talmik7
