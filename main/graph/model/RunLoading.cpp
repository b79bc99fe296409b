#include "graph/model/RunLoading.h"

#include <algorithm>
#include <atomic>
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

// Heap each loading thread grows and puts in memory ahead: about what two
// runs of 60 s take while they load (0.4 MB each held, the file image and
// the decoding's scratch arrays grown on the way). The allocator keeps it
// once freed. Fresh memory is costly at its first touch (on a virtual
// machine several times a load's whole time), so a load that finds its
// thread's heap short pays for it.
constexpr std::size_t kWarmHeapBytes = std::size_t{2} << 20;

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
      const std::thread::id self = std::this_thread::get_id();
      const std::function<void()> work = [self] {
        if (std::this_thread::get_id() != self) WarmLoadingThread(kWarmHeapBytes);
      };
      KeptWorkers().Run(ThreadsFor(TDllData::kMaxRuns), work);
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
  // The export never throws: a load that fails says so in its result.
  const std::function<void()> work = [&] {
    for (std::size_t k; (k = next.fetch_add(1, std::memory_order_relaxed)) < count;)
      results[k] = LoadFileDataWith(paths[k].c_str(), runs[k].get(), units, haveSettings ? &settings : nullptr);
  };
  const std::size_t threads = ThreadsFor(count, most);
  if (threads <= 1) {
    work();
  } else {
    // The kept helpers load (their heaps and time locales made at start);
    // the calling thread, whose heap the window's work churns, waits for
    // them, then loads what none took (another batch had the helpers).
    const std::thread::id caller = std::this_thread::get_id();
    const std::function<void()> helpers = [&] {
      if (std::this_thread::get_id() != caller) work();
    };
    KeptWorkers().Run(threads, helpers);
    work();
  }
  return results;
}

}  // namespace talmik7
