#include "graph/RunLoading.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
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
class LoadHelpers {
 public:
  LoadHelpers() = default;
  LoadHelpers(const LoadHelpers&) = delete;
  LoadHelpers& operator=(const LoadHelpers&) = delete;
  ~LoadHelpers() {
    {
      const std::lock_guard g(lock_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  // Calls work() on up to `helpers` of the kept threads and on the calling
  // thread, and returns when every call has returned. One batch at a time.
  void Run(std::size_t helpers, const std::function<void()>& work) {
    const std::lock_guard batch(batchLock_);
    std::unique_lock g(lock_);
    try {
      while (threads_.size() < helpers) {
        const std::size_t index = threads_.size();
        threads_.emplace_back([this, index] { Loop(index); });
      }
    } catch (...) {
      // No more threads to be had: those there are and this one do it all.
    }
    work_ = &work;
    wanted_ = std::min(helpers, threads_.size());
    running_.store(wanted_, std::memory_order_relaxed);
    ++batch_;
    g.unlock();
    wake_.notify_all();
    work();
    // The helpers are on their last load by now: wait for them awake for a
    // while rather than sleep and be woken late, then sleep.
    const auto until = std::chrono::steady_clock::now() + kAwakeWait;
    while (running_.load(std::memory_order_acquire) != 0 && std::chrono::steady_clock::now() < until)
      std::this_thread::yield();
    g.lock();
    done_.wait(g, [this] { return running_.load(std::memory_order_acquire) == 0; });
    work_ = nullptr;
  }

 private:
  void Loop(std::size_t index) {
    std::uint64_t seen = 0;
    std::unique_lock g(lock_);
    for (;;) {
      wake_.wait(g, [&] { return stop_ || batch_ != seen; });
      if (stop_) return;
      seen = batch_;
      if (index >= wanted_) continue;
      const std::function<void()>* work = work_;
      g.unlock();
      (*work)();
      g.lock();
      if (running_.fetch_sub(1, std::memory_order_acq_rel) == 1) done_.notify_one();
    }
  }

  std::mutex batchLock_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::vector<std::thread> threads_;
  const std::function<void()>* work_ = nullptr;
  std::uint64_t batch_ = 0;
  std::size_t wanted_ = 0;
  std::atomic<std::size_t> running_{0};
  bool stop_ = false;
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
