#include "graph/RunLoading.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "Solmet32.h"

namespace talmik7 {
namespace {

constexpr unsigned kMaxThreads = 4;

std::atomic<unsigned> chosenThreads{0};

}  // namespace

void SetRunLoadThreads(unsigned threads) { chosenThreads.store(threads, std::memory_order_relaxed); }

unsigned RunLoadThreads() {
  const unsigned chosen = chosenThreads.load(std::memory_order_relaxed);
  if (chosen > 0) return chosen;
  return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
}

std::vector<std::uint16_t> LoadRunFiles(const std::vector<std::string>& paths,
                                        const std::vector<std::unique_ptr<TRunData>>& runs, TUnitList* units) {
  const std::size_t count = std::min(paths.size(), runs.size());
  std::vector<std::uint16_t> results(count, 0);
  std::atomic<std::size_t> next{0};
  // The export never throws: a load that fails says so in its result.
  auto work = [&] {
    for (std::size_t k; (k = next.fetch_add(1, std::memory_order_relaxed)) < count;)
      results[k] = LoadFileData(paths[k].c_str(), runs[k].get(), units);
  };
  std::vector<std::thread> workers;
  const std::size_t threads = std::min<std::size_t>(RunLoadThreads(), count);
  try {
    for (std::size_t t = 1; t < threads; ++t) workers.emplace_back(work);
  } catch (...) {
    // No thread to be had: the threads started and this one do it all.
  }
  work();
  for (std::thread& w : workers) w.join();
  return results;
}

}  // namespace talmik7
