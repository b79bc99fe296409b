#include "graph/model/RunLoading.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "Solmet32.h"
#include "WorkerPool.h"

namespace talmik7 {
namespace {

constexpr unsigned kMaxThreads = 8;

// Heap each loading thread grows and puts in memory ahead: what six or seven
// runs of 60 s hold (0.38 MB each), as the first helpers to wake take the
// files the late ones leave (a fresh process's twelve runs often went to two
// helpers, six each); the file image and the decoding's
// scratch arrays are warmed apart. The allocator keeps it once freed. Fresh
// memory is costly at its first touch (on a virtual machine 35-50 us a
// page), so a load that finds its thread's heap short pays for it; each
// further megabyte lengthens the start-up warming a load may wait for.
constexpr std::size_t kWarmHeapBytes = std::size_t{3} << 20;

// How long the calling thread leaves a batch's files to the woken helpers
// before it loads what they have not taken: a helper that finds a processor
// takes its first file 0.05-0.3 ms after it is woken.
constexpr std::chrono::microseconds kHelpersFirst{1000};

// Whether the start-up warming is under way; a load waits for its end.
struct WarmingState {
  std::mutex lock;
  std::condition_variable ended;
  bool busy = false;
};
WarmingState& Warmth() {
  static WarmingState state;
  return state;
}

// The warming thread, joined as the process ends (before the helpers it
// used and its state go: they were made before it).
class Warming {
 public:
  Warming() {
    KeptWorkers();
    Warmth();
    {
      const std::lock_guard hold(Warmth().lock);
      Warmth().busy = true;
    }
    thread_ = std::thread([] {
      // Every helper a load of a full graph (kMaxRuns runs) uses warms
      // itself once; this thread, which loads nothing, does not.
      KeptWorkers().RunOnEach(ThreadsFor(TDllData::kMaxRuns), [] { WarmLoadingThread(kWarmHeapBytes); });
      const std::lock_guard hold(Warmth().lock);
      Warmth().busy = false;
      Warmth().ended.notify_all();
    });
  }
  ~Warming() {
    if (thread_.joinable()) thread_.join();
  }
  Warming(const Warming&) = delete;
  Warming& operator=(const Warming&) = delete;

 private:
  std::thread thread_;
};

}  // namespace

void WarmRunLoading() { static Warming warming; }

void AwaitRunLoadingWarmed() {
  std::unique_lock wait(Warmth().lock);
  Warmth().ended.wait(wait, [] { return !Warmth().busy; });
}

unsigned RunLoadThreads(unsigned chosen) {
  if (chosen > 0) return chosen;
  return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
}

unsigned ThreadsFor(std::size_t count, unsigned chosen) { return EvenThreads(count, RunLoadThreads(chosen)); }

std::vector<std::uint16_t> LoadRunFiles(const std::vector<std::string>& paths,
                                        const std::vector<std::unique_ptr<TRunData>>& runs, TUnitList* units,
                                        unsigned most) {
  const std::size_t count = std::min(paths.size(), runs.size());
  std::vector<std::uint16_t> results(count, 0);
  if (count == 0) return results;
  // The start-up warming, if it is still under way, ends first.
  AwaitRunLoadingWarmed();
  // The settings every load reads, read once here rather than by each load
  // on its thread.
  TLoadSettings settings;
  const bool haveSettings = ReadLoadSettings(&settings) == 0;
  std::atomic<std::size_t> next{0};
  // Told when the last file is taken.
  std::mutex takenLock;
  std::condition_variable allTaken;
  // The export never throws: a load that fails says so in its result.
  const std::function<void()> work = [&] {
    for (std::size_t k; (k = next.fetch_add(1, std::memory_order_relaxed)) < count;) {
      if (k + 1 == count) {
        { const std::lock_guard told(takenLock); }
        allTaken.notify_one();
      }
      results[k] = LoadFileDataWith(paths[k].c_str(), runs[k].get(), units, haveSettings ? &settings : nullptr);
    }
  };
  const std::size_t threads = ThreadsFor(count, most);
  if (threads <= 1) {
    work();
  } else {
    // The kept helpers load (their heaps and time locales made at start);
    // the calling thread, whose heap the window's work churns, leaves the
    // files to them unless they are slow to take them all (a woken helper
    // may wait several milliseconds for a processor on a loaded machine),
    // then loads what is left. The batch ends when the files are loaded,
    // not when the last helper finds a processor.
    const std::function<void()> own = [&] {
      {
        std::unique_lock wait(takenLock);
        allTaken.wait_for(wait, kHelpersFirst, [&] { return next.load(std::memory_order_relaxed) >= count; });
      }
      work();
    };
    KeptWorkers().Run(threads, work, own);
  }
  return results;
}

}  // namespace talmik7
