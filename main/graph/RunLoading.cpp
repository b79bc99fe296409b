#include "graph/RunLoading.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "Solmet32.h"

namespace talmik7 {
namespace {

constexpr unsigned kMaxThreads = 8;

std::atomic<unsigned> chosenThreads{0};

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
  auto work = [&] {
    for (std::size_t k; (k = next.fetch_add(1, std::memory_order_relaxed)) < count;)
      results[k] = LoadFileDataWith(paths[k].c_str(), runs[k].get(), units, haveSettings ? &settings : nullptr);
  };
  std::vector<std::thread> workers;
  const std::size_t threads = ThreadsFor(count);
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
