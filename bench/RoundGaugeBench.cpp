// The round gauge at 320 x 320: a new value (the needle's angle and the
// readout digits, then the window's paint: the marker layer, the readout and
// the needle) against a full redraw of the layers, drawn anew (a lower title
// no dial had) and taken from a dial drawn alike.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <string>

#include "BenchApp.h"
#include "gauges/Gauge.h"

namespace {

QApplication& App() { return talmik7::bench::Application("bench_round_gauge"); }

void BM_ValueUpdate(benchmark::State& state) {
  App();
  talmik7::RGauge gauge;
  gauge.resize(320, 320);
  gauge.SetGaugeMode(static_cast<talmik7::TGaugeModeType>(state.range(0)));
  gauge.ReInit();
  int i = 0;
  for (auto _ : state) {
    // Alternating values so that every call moves the needle.
    gauge.SetValue((i++ % 2) ? 3.3 : 7.7);
    benchmark::DoNotOptimize(gauge.NeedleLayer().constBits());
  }
}
BENCHMARK(BM_ValueUpdate)->Arg(talmik7::gmFull)->Arg(talmik7::gmHalf)->Unit(benchmark::kMicrosecond);

// A bordered 320-pixel dial of the benchmark's mode, titled.
void SetUpDial(talmik7::RGauge& gauge, const benchmark::State& state) {
  gauge.resize(320, 320);
  gauge.SetGaugeMode(static_cast<talmik7::TGaugeModeType>(state.range(0)));
  gauge.SetShowBorder(true);
  gauge.SetUpperTitle("RPM");
  gauge.SetLowerTitle("x1000");
}

void BM_FullRedraw(benchmark::State& state) {
  App();
  talmik7::RGauge gauge;
  SetUpDial(gauge, state);
  int i = 0;
  for (auto _ : state) {
    gauge.SetLowerTitle("x" + std::to_string(++i));  // a picture no dial has: drawn anew
    benchmark::DoNotOptimize(gauge.NeedleLayer().constBits());
  }
}
BENCHMARK(BM_FullRedraw)->Arg(talmik7::gmFull)->Arg(talmik7::gmHalf)->Unit(benchmark::kMicrosecond);

void BM_FullRedrawAlike(benchmark::State& state) {
  App();
  talmik7::RGauge gauge;
  SetUpDial(gauge, state);
  for (auto _ : state) {
    gauge.ReInit();  // the picture of a dial drawn alike
    benchmark::DoNotOptimize(gauge.NeedleLayer().constBits());
  }
}
BENCHMARK(BM_FullRedrawAlike)->Arg(talmik7::gmFull)->Arg(talmik7::gmHalf)->Unit(benchmark::kMicrosecond);

}  // namespace
