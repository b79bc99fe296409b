#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Registry.h"
#include "RunFileBuilder.h"
#include "Solmet32.h"

namespace {

// Twelve runs of 60 s (weather, RPM, one drum, one float channel at 100 per
// second), written once to a private folder with private settings.
struct TwelveRuns {
  std::string dir;
  std::vector<std::string> paths;
  std::size_t bytes = 0;

  TwelveRuns() {
    dir = std::filesystem::temp_directory_path().string() + "/talmik7-bench-XXXXXX";
    if (!::mkdtemp(dir.data())) std::abort();
    ::setenv("TALMIK7_REGISTRY_DIR", dir.c_str(), 1);
    talmik7::platform::Registry::ResetCache();
    InitSolmet32();
    for (int i = 0; i < 12; ++i) {
      talmik7::fixtures::RunFileBuilder b = talmik7::fixtures::TypicalRun(60.0, 1, true, 1);
      b.title = "Run " + std::to_string(i + 1);
      paths.push_back(b.WriteTo(dir + "/run_" + std::to_string(i + 1) + ".drf"));
      bytes += std::filesystem::file_size(paths.back());
    }
  }
  ~TwelveRuns() {
    FreeSolmet32();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

}  // namespace

// Loading a full graph's worth of runs: check, file information and data,
// with the time base and the channel list, as the main program does.
static void BM_LoadTwelveRunsOf60s(benchmark::State& state) {
  static TwelveRuns runs;
  for (auto _ : state) {
    for (const std::string& path : runs.paths) {
      talmik7::TRunData run;
      if (CheckForRunFile(path.c_str()) != 0) state.SkipWithError("not a run file");
      if (LoadFileData(path.c_str(), &run, nullptr) != 0) state.SkipWithError("load failed");
      benchmark::DoNotOptimize(run.Points);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 12);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * runs.bytes));
  state.counters["runs_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 12, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoadTwelveRunsOf60s)->Unit(benchmark::kMillisecond);
