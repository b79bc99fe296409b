#include "graph/model/RunLoading.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Allocator.h"
#include "Solmet32.h"
#include "WorkerPool.h"

namespace talmik7 {
namespace {

constexpr unsigned kMaxThreads = 8;

// Heap each helper lays out in large pages at start, put in memory by the
// warming thread: a load's arrays take 0.36 MB of heap a run, so this holds
// the twelve runs of a full graph and the file buffer should one thread load
// them all. Fresh memory is costly at its first touch (on a virtual machine
// 25-50 us a 4 KB page, a large page 0.1 ms when the machine has one at
// hand), and a load that finds its thread's heap short pays for it.
constexpr std::size_t kWarmHeapBytes = std::size_t{6} << 20;
// Where the system has no large pages, what each helper writes of its heap
// itself, 4 KB at a time: what six runs hold (a load's first helpers to wake
// take most files), as each further megabyte lengthens the warming.
constexpr std::size_t kWarmSmallPageBytes = std::size_t{3} << 20;
// The same for the thread that starts the warming (the program's main
// thread), which loads what the helpers are slow to take, and every file of
// a load that comes while they are being warmed.
constexpr std::size_t kCallerHeapBytes = std::size_t{6} << 20;

// How long the calling thread leaves a batch's files to the woken helpers
// before it loads what they have not taken: a helper that finds a processor
// takes its first file 0.05-0.3 ms after it is woken. (Loading from the first
// file on instead measured slower on a busy machine, 1.5-2.7 ms against
// 0.9-1.2 ms: the waiting thread's processor goes to a woken helper.)
constexpr std::chrono::microseconds kHelpersFirst{1000};

// The warming puts its rooms in memory this much at a time, and looks
// between pieces whether a load has come: one large page, which a virtual
// machine puts in place in 0.1-1 ms.
constexpr std::size_t kWarmPieceBytes = std::size_t{2} << 20;

// Whether the start-up warming is under way (AwaitRunLoadingWarmed), and
// how many loads are: the warming waits while any is, so that a load that
// comes meanwhile has the processors (on two of them the warming's page
// filling, 40 MB, took the time of several loads from the first one).
struct WarmingState {
  std::mutex lock;
  std::condition_variable ended;
  std::condition_variable loadsEnded;
  bool busy = false;
  int loads = 0;
};
WarmingState& Warmth() {
  static WarmingState state;
  return state;
}

// Counts a load while it runs.
class LoadUnderWay {
 public:
  LoadUnderWay() {
    const std::lock_guard hold(Warmth().lock);
    ++Warmth().loads;
  }
  ~LoadUnderWay() {
    {
      const std::lock_guard hold(Warmth().lock);
      --Warmth().loads;
    }
    Warmth().loadsEnded.notify_all();
  }
  LoadUnderWay(const LoadUnderWay&) = delete;
  LoadUnderWay& operator=(const LoadUnderWay&) = delete;
};

// Puts a room in memory a piece at a time, each piece once no load runs.
void PutInMemoryBetweenLoads(const platform::HeapRoom& room) {
  auto* const start = static_cast<unsigned char*>(room.start);
  for (std::size_t done = 0; done < room.size; done += kWarmPieceBytes) {
    {
      std::unique_lock wait(Warmth().lock);
      Warmth().loadsEnded.wait(wait, [] { return Warmth().loads == 0; });
    }
    platform::PutInMemory({start + done, std::min(kWarmPieceBytes, room.size - done)});
  }
}

// The warming thread, joined as the process ends (before the helpers it
// used and its state go: they were made before it).
class Warming {
 public:
  Warming() {
    KeptWorkers();
    Warmth();
    // The caller's room is laid out here (on its own thread) and put in
    // memory by the warming thread.
    const platform::HeapRoom callerRoom = platform::GrowHeapInLargePages(kCallerHeapBytes);
    {
      const std::lock_guard hold(Warmth().lock);
      Warmth().busy = true;
    }
    thread_ = std::thread([callerRoom] {
      // Every helper a load of a full graph (kMaxRuns runs) uses warms
      // itself once: its heap's room laid out, its time locale and file
      // buffer made. That much is quick, so the helpers are soon free for a
      // load (a load meanwhile runs on its calling thread alone).
      std::mutex roomsLock;
      std::vector<platform::HeapRoom> rooms{callerRoom};
      KeptWorkers().RunOnEach(ThreadsFor(TDllData::kMaxRuns), [&] {
        const platform::HeapRoom room = platform::GrowHeapInLargePages(kWarmHeapBytes);
        WarmLoadingThread(room.size == 0 ? kWarmSmallPageBytes : 0);
        const std::lock_guard hold(roomsLock);
        rooms.push_back(room);
      });
      // Then the rooms are put in memory, the calling thread's first (it
      // loads alone while the helpers are being warmed). This is the
      // warming's long part: a fresh page costs 25-50 us at its first touch
      // on a virtual machine, a large page now and then tens of
      // milliseconds. A load that comes meanwhile waits at most for the
      // piece under way; the loading threads put in place what they touch.
      for (const platform::HeapRoom& room : rooms) PutInMemoryBetweenLoads(room);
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
  const LoadUnderWay counted;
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
    // the calling thread leaves the files to them unless they are slow to
    // take them all (a woken helper may wait several milliseconds for a
    // processor on a loaded machine), then loads what is left. The batch
    // ends when the files are loaded, not when the last helper finds a
    // processor. While the start-up warming has the helpers, the calling
    // thread loads alone at once rather than wait for the warming.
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
