// The data export of 12 runs of 60 s with every selected slot filled:
// resampling onto an engine-speed grid of 1 RPM and the text in both forms.
// Reports the text written per second (bytes_per_second).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "Graphinfo.h"
#include "export/ExportDataPoints.h"
#include "export/ExportText.h"

using namespace talmik7;

namespace {

constexpr int kRuns = 12;
constexpr int kSamples = 6000;  // 60 s at 100 samples a second
constexpr double kTimeStep = 0.01;

class NoProgress : public TExportProgress {
 public:
  bool StepProgress(int, int) override { return true; }
};

std::unique_ptr<TDllData> DataSet() {
  auto data = std::make_unique<TDllData>();
  data->XChannelId = 3;
  for (int k = 0; k < 12; ++k) data->SelectedIds[static_cast<std::size_t>(k)] = static_cast<std::uint32_t>(10 + k);
  for (int r = 0; r < kRuns; ++r) {
    auto run = std::make_unique<TRunData>();
    run->TimeStep = kTimeStep;
    run->Path = "/runs/pull_" + std::to_string(r) + ".drf";
    auto x = std::make_unique<TChannel>();
    x->Id = 3;
    x->Count = kSamples;
    for (int i = 0; i < kSamples; ++i) x->Values.push_back(2000.0f + 5000.0f * i / kSamples + 3.0f * std::sin(i * 0.7f));
    x->Gears = std::make_shared<TGears>();
    x->Gears->Count = 1;
    x->Gears->Start = {0};
    x->Gears->End = {kSamples - 1};
    run->XChannels.push_back(x.get());
    const float* xv = x->Values.data();
    run->Channels.push_back(std::move(x));
    for (int k = 0; k < 12; ++k) {
      auto c = std::make_unique<TChannel>();
      c->Id = static_cast<std::uint32_t>(10 + k);
      c->Count = kSamples;
      for (int i = 0; i < kSamples; ++i) c->Values.push_back(100.0f + k * 10.0f + 50.0f * std::sin(i * 0.001f * (k + 1)));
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

}  // namespace
