// Computing every channel of a full data set: 12 loaded runs of 60 seconds,
// with nothing cached from the previous pass. Reports the time per run.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "Registry.h"
#include "Resource.h"
#include "RunFileBuilder.h"
#include "Solmet32.h"

namespace {

using namespace talmik7;

constexpr int kRuns = 12;
constexpr double kSeconds = 60.0;

// A typical run with logged air/fuel, torque cell and air temperature; every
// other run made with the brake loading the drums.
fixtures::RunFileBuilder FullRun(int k) {
  fixtures::RunFileBuilder b = fixtures::TypicalRun(kSeconds, 1 + k % 2, true, 2);
  auto samples = [](double rate, auto value) {
    std::vector<std::uint16_t> s;
    for (int i = 0; i < kSeconds * rate; ++i) s.push_back(static_cast<std::uint16_t>(value(i / rate)));
    return s;
  };
  b.AddBlock(fixtures::LoggedSensorBlock(fixtures::kAirFuel, 1, 20.0, {10.0, 10.0}, 1000,
                                         samples(20.0, [](double t) { return 400 + 100 * std::sin(t); })));
  b.AddBlock(fixtures::LoggedSensorBlock(fixtures::kTorqueCell, 1, 50.0, {0.0, 400.0}, 1000,
                                         samples(50.0, [](double t) { return 300 + 2 * t; })));
  b.AddBlock(fixtures::LoggedSensorBlock(fixtures::kAirTemperature, 1, 1.0, {0.0, 50.0}, 1000,
                                         samples(1.0, [](double t) { return 500 + t; })));
  if (k % 2) {
    runfile::StepBlock s;
    s.kind = runfile::StepBlock::kLoadApplied;
    b.steps.push_back(s);
  }
  return b;
}

class LoadedSet {
 public:
  LoadedSet() {
    char pattern[] = "/tmp/talmik7-bench-XXXXXX";
    dir_ = ::mkdtemp(pattern);
    // Loading reads its options from the registry: keep it in the scratch
    // folder, with every channel listed.
    ::setenv("TALMIK7_REGISTRY_DIR", (dir_ + "/registry").c_str(), 1);
    platform::Registry::ResetCache();
    {
      platform::Registry a(platform::Hive::CurrentUser);
      a.OpenKey("\\Software\\Quendal Research Inc.\\Talmik7\\Solmet32", true);
      a.WriteInteger("Show Complete List", 1);
      platform::Registry b(platform::Hive::CurrentUser);
      b.OpenKey("\\Software\\Quendal Research Inc.\\Solmet32", true);
      b.WriteInteger("Clutch Power", 1);
      b.WriteInteger("Show Internal Channels", 1);
    }
    InitSolmet32();
    LoadDefaultUnits(set.Units);
    LoadCFs(set.CFs);
    set.SelectedCF = 1;
    set.Smoothing = 3;
    set.XChannelId = ChannelType::RPM;
    for (int k = 0; k < kRuns; ++k) {
      const std::string path = dir_ + "/run" + std::to_string(k) + ".drf";
      FullRun(k).WriteTo(path);
      auto run = std::make_unique<TRunData>();
      if (LoadFileData(path.c_str(), run.get(), &set.Units) == 0) set.Runs.push_back(std::move(run));
    }
    // The first twelve channel ids are drawn, the others computed on their own.
    UpdateGraphable(&set);
    for (std::size_t k = 1; k < set.DistinctIds.size() && k <= set.SelectedIds.size(); ++k)
      set.SelectedIds[k - 1] = set.DistinctIds[k];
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
  TDllData& set = loaded.set;
  if (set.RunCount() != kRuns) {
    state.SkipWithError("the runs could not be loaded");
    return;
  }
  std::size_t channels = 0;
  for (const auto& run : set.Runs) channels += run->ChannelCount();
  for (auto _ : state) {
    // Every pass discards all values and computes them afresh.
    set.RecalcAll = 1;
    benchmark::DoNotOptimize(CalculateData(&set));
    for (auto& run : set.Runs)
      for (auto& ch : run->Channels) benchmark::DoNotOptimize(CalcChannel(&set, run.get(), ch.get()));
  }
  state.counters["per_run"] =
      benchmark::Counter(kRuns, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["channels"] = static_cast<double>(channels);
}
BENCHMARK(BM_CalculateEveryChannel)->Unit(benchmark::kMillisecond);

}  // namespace
