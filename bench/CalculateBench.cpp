// Computing every channel of a full data set: 12 loaded runs of 60 seconds,
// with nothing cached from the previous pass. Reports the time per run.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "Allocator.h"
#include "FreshProcess.h"
#include "Memory.h"
#include "Registry.h"
#include "Resource.h"
#include "RunFileBuilder.h"
#include "Solmet32.h"
#include "rundata/RunPool.h"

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
  // `calculate`: the first calculation is made here (the steady-state
  // benchmarks); without it the caller times it.
  explicit LoadedSet(bool calculate = true) {
    // As the program sets its allocator up at start.
    platform::TuneAllocator();
    const std::int64_t rssBefore = bench::ResidentBytes();
    const std::int64_t heapBefore = bench::HeapBytes();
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
      set.SelectedIds[k - 1] = ChannelId(set.DistinctIds[k]);
    if (!calculate) return;
    CalculateEverything();
    rssPerRun = (bench::ResidentBytes() - rssBefore) / kRuns;
    heapPerRun = (bench::HeapBytes() - heapBefore) / kRuns;
    for (const auto& run : set.Runs)
      for (const auto& ch : run->Channels) values += ch->Values.size();
  }

  // A checksum of every channel's values and range, to compare builds.
  double Checksum() const {
    bench::BitSum sum;
    for (const auto& run : set.Runs)
      for (const auto& ch : run->Channels) {
        sum.Add(ch->Values);
        sum.AddValue(ch->Max);
        sum.AddValue(ch->Min);
        sum.AddValue(ch->XMax);
        sum.AddValue(ch->XMin);
      }
    return sum.Value();
  }

  // Every channel of every run: the drawn ones through CalculateData, the
  // others one by one.
  void CalculateEverything() {
    benchmark::DoNotOptimize(CalculateData(&set));
    for (auto& run : set.Runs)
      for (auto& ch : run->Channels) benchmark::DoNotOptimize(CalcChannel(&set, run.get(), ch.get()));
  }
  ~LoadedSet() {
    set.ClearRuns();
    FreeSolmet32();
    std::filesystem::remove_all(dir_);
  }

  TDllData set;
  // Resident memory that the loaded and computed runs add, per run.
  std::int64_t rssPerRun = 0;
  // Heap bytes they hold, per run.
  std::int64_t heapPerRun = 0;
  // Values held by all channels once computed.
  std::size_t values = 0;

 private:
  std::string dir_;
};

// One set for both benchmarks.
LoadedSet& Loaded() {
  static LoadedSet loaded;
  return loaded;
}

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The baseline: a plain loop that reads and writes as many values as all
// channels hold, in arrays allocated once.
struct PlainLoop {
  explicit PlainLoop(std::size_t n) : in(n), out(n) {
    for (std::size_t i = 0; i < n; ++i) in[i] = static_cast<float>(i % 1000);
  }
  void Run() {
    const float* src = in.data();
    float* dst = out.data();
    for (std::size_t i = 0; i < in.size(); ++i) dst[i] = src[i] * 1.5f + 0.25f;
    benchmark::DoNotOptimize(dst);
    benchmark::ClobberMemory();
  }
  std::vector<float> in, out;
};

void ReportFigures(benchmark::State& state, const LoadedSet& loaded, double working, double plain) {
  const double n = static_cast<double>(state.iterations());
  state.counters["per_run"] =
      benchmark::Counter(kRuns, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["values"] = static_cast<double>(loaded.values);
  state.counters["plain_ms"] = plain / n * 1e3;
  state.counters["ratio"] = plain > 0.0 ? working / plain : 0.0;
  state.counters["rss_per_run"] = static_cast<double>(loaded.rssPerRun);
  state.counters["heap_per_run"] = static_cast<double>(loaded.heapPerRun);
  state.counters["peak_rss"] = static_cast<double>(bench::PeakResidentBytes());
  state.counters["checksum"] = loaded.Checksum();
}

// The calculation works on several runs at once (RunThreads); with the
// argument one_thread:1 on one thread only, for comparison: the data set
// says how many threads it is calculated on.
struct ThreadsForBenchmark {
  ThreadsForBenchmark(const benchmark::State& state, TDllData& set) : set_(set) {
    set_.Threads = state.range(0) == 1 ? 1 : 0;
  }
  ~ThreadsForBenchmark() { set_.Threads = 0; }
  TDllData& set_;
};

// Every pass discards all values and computes them afresh. The time shown is
// the calculation alone; `plain_ms` is the baseline loop over `values`
// values and `ratio` the one over the other.
void BM_CalculateEveryChannel(benchmark::State& state) {
  LoadedSet& loaded = Loaded();
  TDllData& set = loaded.set;
  const ThreadsForBenchmark threads(state, set);
  if (set.RunCount() != kRuns) {
    state.SkipWithError("the runs could not be loaded");
    return;
  }
  std::size_t channels = 0;
  for (const auto& run : set.Runs) channels += run->ChannelCount();
  PlainLoop plain(loaded.values);
  double working = 0.0, baseline = 0.0;
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    plain.Run();
    const Clock::time_point t1 = Clock::now();
    set.RecalcAll = 1;
    loaded.CalculateEverything();
    const Clock::time_point t2 = Clock::now();
    baseline += Seconds(t1 - t0);
    working += Seconds(t2 - t1);
    state.SetIterationTime(Seconds(t2 - t1));
  }
  ReportFigures(state, loaded, working, baseline);
  state.counters["channels"] = static_cast<double>(channels);
  state.counters["threads"] = static_cast<double>(RunThreads(set.Threads));
}

// What a change of the smoothing level costs once everything was computed:
// the drawn channels of the twelve runs, with nothing else changed.
void BM_SmoothingChange(benchmark::State& state) {
  LoadedSet& loaded = Loaded();
  TDllData& set = loaded.set;
  const ThreadsForBenchmark threads(state, set);
  if (set.RunCount() != kRuns) {
    state.SkipWithError("the runs could not be loaded");
    return;
  }
  PlainLoop plain(loaded.values);
  double working = 0.0, baseline = 0.0;
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    plain.Run();
    const Clock::time_point t1 = Clock::now();
    set.Smoothing = set.Smoothing == 3 ? 2 : 3;
    benchmark::DoNotOptimize(CalculateData(&set));
    const Clock::time_point t2 = Clock::now();
    baseline += Seconds(t1 - t0);
    working += Seconds(t2 - t1);
    state.SetIterationTime(Seconds(t2 - t1));
  }
  // The same level at the end whatever the number of passes, for the checksum.
  if (set.Smoothing != 3) {
    set.Smoothing = 3;
    CalculateData(&set);
  }
  ReportFigures(state, loaded, working, baseline);
}
// The first calculation of the twelve runs in a fresh process (no helper
// threads started, no heap grown), as just after the program started.
double FirstCalculationSeconds() {
  LoadedSet loaded(false);
  if (loaded.set.RunCount() != kRuns) return -1.0;
  const Clock::time_point t0 = Clock::now();
  loaded.CalculateEverything();
  return Seconds(Clock::now() - t0);
}

void BM_FirstCalculationInFreshProcess(benchmark::State& state) { bench::TimeFreshProcesses(state, "calculate"); }

BENCHMARK(BM_FirstCalculationInFreshProcess)->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalculateEveryChannel)
    ->ArgName("one_thread")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmoothingChange)->ArgName("one_thread")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return talmik7::bench::FreshOrBenchmarks(
      argc, argv, [](const std::string& work) { return work == "calculate" ? FirstCalculationSeconds() : -1.0; });
}
