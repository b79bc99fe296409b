// The data export of 12 runs of 60 s with every selected slot filled:
// resampling onto an engine-speed grid of 1 RPM and the text in both forms.
// Reports the text written per second (bytes_per_second).
//
// BM_ExportText: the text alone of 12 runs of 60 s and of 600 s (about
// 13 MB and over 100 MB), against a bound for the same numbers: each value
// through std::to_chars into a buffer of the text's size (`over_bound`, the
// builder's time over the bound's). The builder is linear when the ratio
// stays put from the short runs to the long ones.
#include <benchmark/benchmark.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <memory>

#include "Graphinfo.h"
#include "export/ExportDataPoints.h"
#include "export/ExportText.h"

using namespace talmik7;

namespace {

constexpr int kRuns = 12;
constexpr int kSamplesPerSecond = 100;
constexpr int kSamples = 60 * kSamplesPerSecond;  // 60 s
constexpr double kTimeStep = 0.01;

class NoProgress : public TExportProgress {
 public:
  bool StepProgress(int, int) override { return true; }
};

std::unique_ptr<TDllData> DataSet(int samples = kSamples) {
  auto data = std::make_unique<TDllData>();
  data->XChannelId = ChannelType::RPM;
  for (int k = 0; k < 12; ++k)
    data->SelectedIds[static_cast<std::size_t>(k)] = ChannelId(static_cast<std::uint32_t>(10 + k));
  for (int r = 0; r < kRuns; ++r) {
    auto run = std::make_unique<TRunData>();
    run->TimeStep = kTimeStep;
    run->Path = "/runs/pull_" + std::to_string(r) + ".drf";
    auto x = std::make_unique<TChannel>();
    x->Id = ChannelType::RPM;
    x->Count = samples;
    for (int i = 0; i < samples; ++i) x->Values.push_back(2000.0f + 5000.0f * i / samples + 3.0f * std::sin(i * 0.7f));
    x->Gears = std::make_shared<TGears>();
    x->Gears->Count = 1;
    x->Gears->Start = {0};
    x->Gears->End = {static_cast<std::uint32_t>(samples - 1)};
    run->XChannels.push_back(x.get());
    const float* xv = x->Values.data();
    run->Channels.push_back(std::move(x));
    for (int k = 0; k < 12; ++k) {
      auto c = std::make_unique<TChannel>();
      c->Id = ChannelId(static_cast<std::uint32_t>(10 + k));
      c->Count = samples;
      for (int i = 0; i < samples; ++i)
        c->Values.push_back(100.0f + k * 10.0f + 50.0f * std::sin(i * 0.001f * (k + 1)));
      c->XValues = xv;
      run->Selected[static_cast<std::size_t>(k)] = c.get();
      run->Channels.push_back(std::move(c));
    }
    data->Runs.push_back(std::move(run));
  }
  return data;
}

void BM_Export(benchmark::State& state) {
  const bool formatted = state.range(0) != 0;
  const auto data = DataSet();
  TExportTextInput in;
  in.DataSet = data.get();
  in.ColumnLabels = {"s", "RPM", "hp", "lb-ft", "F", "psi", "AFR", "V", "mph", "%", "kPa", "C", "deg", "ms"};
  in.Options.Delimiter = ",";
  NoProgress progress;
  std::size_t bytes = 0;
  for (auto _ : state) {
    TExportDataPoints points;
    points.StepSize = 1.0f;
    std::string error, text;
    points.CalculateDataPoints(data.get(), error);
    if (formatted)
      BuildFormattedText(in, points, progress, text);
    else
      BuildDelimitedText(in, points, progress, text);
    bytes += text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["text_mb"] = static_cast<double>(bytes) / static_cast<double>(state.iterations()) / 1e6;
}
BENCHMARK(BM_Export)->ArgName("formatted")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The seconds it takes to format every exported value of `points` with
// std::to_chars at `decimals` places into a buffer of `size` bytes already
// in memory: the least any export builder can spend on the same values, the
// yardstick the export benchmark divides by.
double ToCharsBound(const TExportDataPoints& points, int decimals, std::size_t size) {
  std::string buffer(size + 64, ' ');
  char* at = buffer.data();
  char* const end = buffer.data() + size;
  const auto start = std::chrono::steady_clock::now();
  for (const TRunPoints& run : points.DataPoints)
    for (int k = 0; k < run.rows; ++k)
      for (int c = 0; c < kExportColumns; ++c) {
        if (!run.has[static_cast<std::size_t>(c)]) continue;
        const float v = run.columns[static_cast<std::size_t>(c)][static_cast<std::size_t>(k)];
        at = std::to_chars(at, at + 48, static_cast<double>(v), std::chars_format::fixed, decimals).ptr;
        *at++ = ',';
        if (at >= end) at = buffer.data();
      }
  benchmark::DoNotOptimize(buffer.data());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The text of 12 runs of range(0) seconds, fixed columns (range(1) = 1) or
// delimited, the resampling done before the clock starts.
void BM_ExportText(benchmark::State& state) {
  const int seconds = static_cast<int>(state.range(0));
  const bool formatted = state.range(1) != 0;
  const auto data = DataSet(seconds * kSamplesPerSecond);
  TExportTextInput in;
  in.DataSet = data.get();
  in.ColumnLabels = {"s", "RPM", "hp", "lb-ft", "F", "psi", "AFR", "V", "mph", "%", "kPa", "C", "deg", "ms"};
  in.Options.Delimiter = ",";
  NoProgress progress;
  TExportDataPoints points;
  points.StepSize = 1.0f;
  std::string error;
  points.CalculateDataPoints(data.get(), error);
  std::size_t bytes = 0;
  double built = 0.0, bound = 0.0;
  for (auto _ : state) {
    std::string text;
    points.NeedsRecalc = true;
    const auto start = std::chrono::steady_clock::now();
    if (formatted)
      BuildFormattedText(in, points, progress, text);
    else
      BuildDelimitedText(in, points, progress, text);
    built += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    bytes += text.size();
    benchmark::DoNotOptimize(text.data());
    state.PauseTiming();
    bound += ToCharsBound(points, DecimalsForStep(points.StepSize), text.size());
    text = std::string();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["text_mb"] = static_cast<double>(bytes) / static_cast<double>(state.iterations()) / 1e6;
  state.counters["over_bound"] = bound > 0.0 ? built / bound : 0.0;
}
BENCHMARK(BM_ExportText)
    ->ArgNames({"seconds", "formatted"})
    ->Args({60, 1})
    ->Args({600, 1})
    ->Args({60, 0})
    ->Args({600, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace
