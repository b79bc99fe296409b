#include "graph/RunLoading.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

#include "Solmet32.h"
#include "WorkerPool.h"

namespace talmik7 {
namespace {

constexpr unsigned kMaxThreads = 8;

}  // namespace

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
  if (threads <= 1)
    work();
  else
    KeptWorkers().Run(threads - 1, work);
  return results;
}

}  // namespace talmik7
