// Computing every channel of a full data set: 12 loaded runs of 60 seconds,
// with nothing cached from the previous pass. Reports the time per run.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "Resource.h"
#include "RunFileBuilder.h"
#include "Solmet32.h"

namespace {

using namespace talmik7;

constexpr int kRuns = 12;
constexpr double kSeconds = 60.0;

class LoadedSet {
 public:
  LoadedSet() {
    char pattern[] = "/tmp/talmik7-bench-XXXXXX";
    dir_ = ::mkdtemp(pattern);
    // Loading reads its options from the registry: keep it in the scratch folder.
    ::setenv("TALMIK7_REGISTRY_DIR", (dir_ + "/registry").c_str(), 1);
    InitSolmet32();
    LoadDefaultUnits(set.Units);
    LoadCFs(set.CFs);
    set.SelectedCF = 1;
    set.Smoothing = 3;
    set.XChannelId = ChannelType::RPM;
    for (int k = 0; k < kRuns; ++k) {
      const std::string path = dir_ + "/run" + std::to_string(k) + ".drf";
      fixtures::TypicalRun(kSeconds, 1 + k % 2, true, 2).WriteTo(path);
      auto run = std::make_unique<TRunData>();
      if (LoadFileData(path.c_str(), run.get(), &set.Units) == 0) set.Runs.push_back(std::move(run));
    }
    // Every channel of the runs is shown (their ids fit the twelve slots).
    UpdateGraphable(&set);
    std::size_t slot = 0;
    for (std::size_t k = 1; k < set.DistinctIds.size() && slot < set.SelectedIds.size(); ++k)
      set.SelectedIds[slot++] = set.DistinctIds[k];
  }
  ~LoadedSet() {
    set.ClearRuns();
    FreeSolmet32();
    std::filesystem::remove_all(dir_);
  }

  TDllData set;

 private:
  std::string dir_;
};

void BM_CalculateEveryChannel(benchmark::State& state) {
  static LoadedSet loaded;
  if (loaded.set.RunCount() != kRuns) {
    state.SkipWithError("the runs could not be loaded");
    return;
  }
  for (auto _ : state) {
    // Every pass discards all values and computes them afresh.
    loaded.set.RecalcAll = 1;
    benchmark::DoNotOptimize(CalculateData(&loaded.set));
  }
  state.counters["per_run"] =
      benchmark::Counter(kRuns, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CalculateEveryChannel)->Unit(benchmark::kMillisecond);

}  // namespace
