#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Allocator.h"
#include "FreshProcess.h"
#include "Memory.h"
#include "Registry.h"
#include "RunFileBuilder.h"
#include "Solmet32.h"
#include "graph/model/RunLoading.h"

namespace {

using Clock = std::chrono::steady_clock;

// Twelve runs of 60 s (weather, RPM, one drum, one float channel at 100 per
// second), written once to a private folder with private settings.
struct TwelveRuns {
  std::string dir;
  std::vector<std::string> paths;
  std::size_t bytes = 0;

  TwelveRuns() {
    // As the program sets its allocator up at start.
    talmik7::platform::TuneAllocator();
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

// The baseline: each file's bytes read into memory once, nothing else.
std::size_t ReadPlain(const std::vector<std::string>& paths) {
  std::size_t total = 0;
  for (const std::string& path : paths) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    const auto size = static_cast<std::size_t>(::lseek(fd, 0, SEEK_END));
    std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[size]);
    std::size_t got = 0;
    while (got < size) {
      const ssize_t n = ::pread(fd, bytes.get() + got, size - got, static_cast<off_t>(got));
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    benchmark::DoNotOptimize(bytes.get());
    total += got;
  }
  return total;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The twelve runs held at once: memory per run and a checksum of every
// decoded array, to compare builds.
struct HeldFigures {
  std::int64_t rssPerRun = 0;
  std::int64_t heapPerRun = 0;
  double checksum = 0.0;
};

HeldFigures HoldTwelve(const TwelveRuns& runs) {
  HeldFigures f;
  talmik7::bench::BitSum sum;
  const std::int64_t before = talmik7::bench::ResidentBytes();
  const std::int64_t heapBefore = talmik7::bench::HeapBytes();
  std::vector<std::unique_ptr<talmik7::TRunData>> held;
  for (const std::string& path : runs.paths) {
    held.push_back(std::make_unique<talmik7::TRunData>());
    LoadFileData(path.c_str(), held.back().get(), nullptr);
  }
  f.rssPerRun = (talmik7::bench::ResidentBytes() - before) / 12;
  f.heapPerRun = (talmik7::bench::HeapBytes() - heapBefore) / 12;
  for (const auto& run : held) {
    sum.AddValue(run->TimeStep);
    sum.AddValue(run->Points);
    for (const auto& d : run->Drums) {
      sum.Add(d->Ticks);
      sum.Add(d->Speed);
      sum.Add(d->SpeedTimes);
      sum.Add(d->Accel);
      sum.Add(d->PulseTimes);
    }
    for (const auto& b : run->RPMs) {
      sum.Add(b->Ticks);
      sum.Add(b->RPM);
      sum.Add(b->Times);
    }
    for (const auto& b : run->Sensors) {
      sum.Add(b->Values);
      sum.Add(b->Times);
    }
    for (const auto& b : run->Floats) {
      sum.Add(b->Values);
      sum.Add(b->Times);
    }
    for (const auto& c : run->Channels) sum.AddValue(c->Id);
  }
  f.checksum = sum.Value();
  return f;
}

}  // namespace

// Loading a full graph's worth of runs as the program opens them: each file
// checked, then all loaded (file information and data, with the time base
// and the channel list) several at once (LoadRunFiles); with the argument
// one_thread:1 on one thread only, for comparison. Each iteration also reads
// the same files' bytes plainly; the time shown is the loading alone,
// `read_ms` the plain read and `ratio` the one over the other.
// `rss_per_run` is the resident memory that twelve loaded runs add, per run
// (measured before the timed loads), `heap_per_run` the heap bytes they hold;
// `checksum` covers every decoded array, to compare builds.
static void BM_LoadTwelveRunsOf60s(benchmark::State& state) {
  static TwelveRuns runs;
  const unsigned threads = state.range(0) == 1 ? 1 : 0;
  double loading = 0.0, reading = 0.0;
  // Once, before any timed load.
  static const HeldFigures held = HoldTwelve(runs);
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    benchmark::DoNotOptimize(ReadPlain(runs.paths));
    const Clock::time_point t1 = Clock::now();
    for (const std::string& path : runs.paths)
      if (CheckForRunFile(path.c_str()) != 0) state.SkipWithError("not a run file");
    std::vector<std::unique_ptr<talmik7::TRunData>> loaded;
    for (std::size_t k = 0; k < runs.paths.size(); ++k) loaded.push_back(std::make_unique<talmik7::TRunData>());
    for (std::uint16_t result : talmik7::LoadRunFiles(runs.paths, loaded, nullptr, threads))
      if (result != 0) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(loaded.back()->Points);
    const Clock::time_point t2 = Clock::now();
    reading += Seconds(t1 - t0);
    loading += Seconds(t2 - t1);
    state.SetIterationTime(Seconds(t2 - t1));
  }
  const double n = static_cast<double>(state.iterations());
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 12);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * runs.bytes));
  state.counters["runs_per_second"] = benchmark::Counter(n * 12, benchmark::Counter::kIsRate);
  state.counters["read_ms"] = reading / n * 1e3;
  state.counters["ratio"] = reading > 0.0 ? loading / reading : 0.0;
  state.counters["file_bytes"] = static_cast<double>(runs.bytes);
  state.counters["rss_per_run"] = static_cast<double>(held.rssPerRun);
  state.counters["heap_per_run"] = static_cast<double>(held.heapPerRun);
  state.counters["checksum"] = held.checksum;
  state.counters["peak_rss"] = static_cast<double>(talmik7::bench::PeakResidentBytes());
  state.counters["threads"] = static_cast<double>(talmik7::ThreadsFor(runs.paths.size(), threads));
}
BENCHMARK(BM_LoadTwelveRunsOf60s)
    ->ArgName("one_thread")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The same load as the first thing a fresh program does: what the operator
// waits for when a run is opened with the program (from the file manager).
// The child starts as the program does (the allocator tuned, the loading
// warmed on its own thread) and meanwhile makes its run files, as the
// program makes its window; `Warmed` waits for the warming to end before
// it times the load (a window that takes longer to make than the warming);
// `Unwarmed` leaves the warming out (helper threads not yet started, the
// heap not yet grown), for comparison.

// How the child starts before it times the load.
enum class FreshStart {
  Cold,         // no warming
  Warming,      // warming started, the run files made meanwhile
  WarmingDone,  // the same, and the warming ended first (a window that takes longer to make)
};

double FirstLoadSeconds(FreshStart start) {
  if (start != FreshStart::Cold) {
    talmik7::platform::TuneAllocator();
    talmik7::WarmRunLoading();
  }
  TwelveRuns runs;
  if (start == FreshStart::WarmingDone) talmik7::AwaitRunLoadingWarmed();
  const Clock::time_point t0 = Clock::now();
  for (const std::string& path : runs.paths)
    if (CheckForRunFile(path.c_str()) != 0) return -1.0;
  std::vector<std::unique_ptr<talmik7::TRunData>> loaded;
  for (std::size_t k = 0; k < runs.paths.size(); ++k) loaded.push_back(std::make_unique<talmik7::TRunData>());
  for (std::uint16_t result : talmik7::LoadRunFiles(runs.paths, loaded, nullptr))
    if (result != 0) return -1.0;
  return Seconds(Clock::now() - t0);
}

static void BM_FirstLoadInFreshProcess(benchmark::State& state) { talmik7::bench::TimeFreshProcesses(state, "load"); }
BENCHMARK(BM_FirstLoadInFreshProcess)->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);
static void BM_FirstLoadInFreshProcessWarmed(benchmark::State& state) {
  talmik7::bench::TimeFreshProcesses(state, "load-warmed");
}
BENCHMARK(BM_FirstLoadInFreshProcessWarmed)->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);
static void BM_FirstLoadInFreshProcessUnwarmed(benchmark::State& state) {
  talmik7::bench::TimeFreshProcesses(state, "load-cold");
}
BENCHMARK(BM_FirstLoadInFreshProcessUnwarmed)->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  return talmik7::bench::FreshOrBenchmarks(argc, argv, [](const std::string& work) {
    const std::map<std::string, FreshStart> starts = {
        {"load", FreshStart::Warming}, {"load-warmed", FreshStart::WarmingDone}, {"load-cold", FreshStart::Cold}};
    const auto start = starts.find(work);
    return start == starts.end() ? -1.0 : FirstLoadSeconds(start->second);
  });
}
