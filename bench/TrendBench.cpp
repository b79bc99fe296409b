// One tick of a trend chart of 20 lines fed at 4 Hz, measured after 1, 10,
// 20 and 39 minutes of samples: the cost of a tick must not grow with the
// length of the series.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "BenchApp.h"
#include "gauges/QKTrend.h"

namespace {

constexpr int kLines = 20;
constexpr double kTick = 0.25;  // seconds, 4 Hz

QApplication& App() { return talmik7::bench::Application("bench_trend"); }

void Feed(talmik7::TQKTrend& t, int k) {
  for (int j = 0; j < kLines; ++j) t.SetCurValue(j, 50 + 40 * std::sin(k * 0.02 + j));
  t.SetTimeIndex(k * kTick);
}

void TrendTick(benchmark::State& state) {
  App();
  const int minutes = static_cast<int>(state.range(0));
  auto trend = std::make_unique<talmik7::TQKTrend>();
  trend->resize(640, 400);
  trend->SetMaxValue(100);
  trend->SetNumLines(kLines);
  trend->SetRng1(60);
  trend->SetRng2(80);
  trend->SetRng3(90);
  trend->SetTimeIndex(0);
  // The samples before the measured ticks, without drawing.
  trend->BeginUpdate();
  int k = 1;
  for (; k * kTick <= minutes * 60.0; ++k) Feed(*trend, k);
  trend->EndUpdate();
  for (auto _ : state) {
    trend->BeginUpdate();
    Feed(*trend, k++);
    trend->EndUpdate();
  }
  state.counters["samples"] = trend->SampleCount();
  state.counters["drawn"] = trend->LastDrawnSamples();
}

}  // namespace

BENCHMARK(TrendTick)->Arg(1)->Arg(10)->Arg(20)->Arg(39)->Iterations(200)->Unit(benchmark::kMicrosecond);
