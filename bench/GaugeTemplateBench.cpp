// Applying a gauge template of the most gauges a panel takes (256, every
// kind in turn, on a 16 by 16 grid of a 1920 x 1080 panel) on the window
// thread: the whole ApplyTemplate, reported per template and per gauge
// (ms_per_gauge); and templates of gauges larger together than a panel
// shows, with the memory they leave resident.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "Allocator.h"
#include "BenchApp.h"
#include "BenchScratch.h"
#include "Memory.h"
#include "TemplateFileParts.h"
#include "UserPrompt.h"
#include "gaugeedit/GaugeInfo.h"
#include "gaugepanel/GaugeTemplate.h"
#include "gaugepanel/MakeRunPanel.h"
#include "gauges/Gauge.h"
#include "gauges/GaugeLimits.h"
#include "makerun/MakeRunCommands.h"
#include "runloop/RunLoop.h"
#include "shell/Main.h"

namespace {

using namespace talmik7;
using namespace talmik7::gaugeedit;
using namespace talmik7::gaugepanel;
namespace templatefiles = talmik7::gaugepanel::templatefiles;

// As the program starts: its heap allocator tuned, then the application.
QApplication& App() {
  return talmik7::bench::Application("bench_gauge_template", [] { platform::TuneAllocator(); });
}

constexpr int kPanelWidth = 1920, kPanelHeight = 1080, kGrid = 16;

// The template's bytes as a panel saves them.
std::vector<std::uint8_t> FullTemplate(TNoPanelEvents& events) {
  static const std::int32_t kinds[] = {gkRound, gkHalf,    gkHBar,  gkVBar, gkHMultiBar, gkVMultiBar,
                                       gkLabel, gkDigital, gkTrend, gkLED,  gkPanel};
  TMakeRunPanel panel(events);
  panel.resize(kPanelWidth, kPanelHeight);
  const int w = kPanelWidth / kGrid, h = kPanelHeight / kGrid;
  for (int i = 0; i < kTemplateMaxGauges; ++i)
    panel.addGauge(DrawnGaugeInfo(kinds[i % std::size(kinds)], i % kGrid * w, i / kGrid * h, w, h));
  return panel.TemplateBytes();
}

void BM_ApplyTemplate(benchmark::State& state) {
  App();
  TNoPanelEvents events;
  const std::vector<std::uint8_t> bytes = FullTemplate(events);
  TTemplateImage image;
  if (!ParseTemplate(bytes, image).empty()) {
    state.SkipWithError("the template does not read back");
    return;
  }
  TMakeRunPanel panel(events);
  panel.resize(kPanelWidth, kPanelHeight);
  for (auto _ : state) {
    panel.ApplyTemplate(image);
    benchmark::DoNotOptimize(panel.GaugeCount());
  }
  state.counters["gauges"] = static_cast<double>(image.Records.size());
  state.counters["ms_per_gauge"] =
      benchmark::Counter(static_cast<double>(image.Records.size()) / 1000.0,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ApplyTemplate)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The largest template of round gauges at 300 x 300 (overlapping, as a
// template of the most gauges a panel takes lays them), applied to a panel
// shown in its window, as on screen: the whole apply and the window's
// paint after it. Argument 0: alike dials (they share one drawn picture);
// 1: every dial with a title of its own (each drawn).
void BM_ApplyRoundTemplateShown(benchmark::State& state) {
  App();
  TNoPanelEvents events;
  constexpr int kSide = 300;
  const bool distinct = state.range(0) != 0;
  std::vector<std::uint8_t> bytes;
  {
    TMakeRunPanel panel(events);
    panel.resize(kPanelWidth, kPanelHeight);
    for (int i = 0; i < kTemplateMaxGauges; ++i) {
      const int k = panel.addGauge(
          DrawnGaugeInfo(gkRound, (i * 97) % (kPanelWidth - kSide), (i * 53) % (kPanelHeight - kSide), kSide, kSide));
      if (auto* g = qobject_cast<talmik7::RGauge*>(panel.Control(k)); g && distinct)
        g->SetUpperTitle("Dial " + std::to_string(i));
    }
    bytes = panel.TemplateBytes();
  }
  TTemplateImage image;
  if (!ParseTemplate(bytes, image).empty()) {
    state.SkipWithError("the template does not read back");
    return;
  }
  TMakeRunPanel panel(events);
  panel.resize(kPanelWidth, kPanelHeight);
  panel.show();
  QApplication::processEvents();
  for (auto _ : state) {
    panel.ApplyTemplate(image);
    panel.repaint();
    QApplication::processEvents();
    benchmark::DoNotOptimize(panel.GaugeCount());
  }
  state.counters["gauges"] = static_cast<double>(image.Records.size());
  state.counters["ms_per_gauge"] =
      benchmark::Counter(static_cast<double>(image.Records.size()) / 1000.0,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ApplyRoundTemplateShown)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// A template of `count` gauges of the largest size, every kind in turn,
// applied to a shown panel and painted (each is made smaller, all alike, to
// the panel's bound of area): the whole apply and paint, and the resident
// memory it adds (resident_mb, the first pass; later passes reuse it).
void BM_ApplyLargestGaugesShown(benchmark::State& state) {
  App();
  TNoPanelEvents events;
  const int count = static_cast<int>(state.range(0));
  static const std::int32_t kinds[] = {gkRound,     gkVBar,    gkHMultiBar, gkTrend, gkHalf, gkHBar,
                                       gkVMultiBar, gkDigital, gkLED,       gkLabel, gkPanel};
  std::vector<std::uint8_t> bytes;
  {
    TMakeRunPanel panel(events);
    panel.resize(kPanelWidth, kPanelHeight);
    for (int i = 0; i < count; ++i)
      panel.addGauge(DrawnGaugeInfo(kinds[i % std::size(kinds)], i % kGrid * 20, i / kGrid * 20, 60, 60));
    bytes = panel.TemplateBytes();
  }
  TTemplateImage image;
  if (!ParseTemplate(bytes, image).empty()) {
    state.SkipWithError("the template does not read back");
    return;
  }
  for (GAUGE_INFO& r : image.Records) r.Width = r.Height = kMaxGaugePixels;
  TMakeRunPanel panel(events);
  panel.resize(kPanelWidth, kPanelHeight);
  panel.show();
  QApplication::processEvents();
  const std::int64_t before = talmik7::bench::ResidentBytes();
  bool first = true;
  for (auto _ : state) {
    panel.ApplyTemplate(image);
    panel.repaint();
    QApplication::processEvents();
    if (first) state.counters["resident_mb"] = static_cast<double>(talmik7::bench::ResidentBytes() - before) / 1e6;
    first = false;
    benchmark::DoNotOptimize(panel.GaugeCount());
  }
  state.counters["gauges"] = count;
}
BENCHMARK(BM_ApplyLargestGaugesShown)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// Templates inside every bound the reader holds a file to that draw and
// keep the most: loaded from a file as File > Load Template does (the
// dials held until their values are set, one paint after), each onto a
// fresh shown 1920 x 1080 panel. Argument 0: 256 trend charts of 362 x 362
// (the gauges' area at its bound) with readouts half as tall as the chart;
// 1: two round dials of 4,096 x 4,096 (the same area); 2: the shipped
// template with the logo's Left at 2^31 - 1. Memory: what the first load
// adds to the resident size (resident_mb) and to its peak (peak_mb); run
// one argument a process for the peak (--benchmark_filter=.../1).
void BM_LoadHeavyTemplateShown(benchmark::State& state) {
  App();
  const int shape = static_cast<int>(state.range(0));
  std::vector<std::uint8_t> bytes;
  if (shape == 2) {
    std::ifstream in(std::string(TALMIK7_BIN_DIR) + "/Templates/Default.tem", std::ios::binary);
    bytes =
        templatefiles::WithLogoLeft({std::istreambuf_iterator<char>(in), {}}, std::numeric_limits<std::int32_t>::max());
  } else {
    const bool trends = shape == 0;
    bytes = templatefiles::TemplateOfSide(trends ? gkTrend : gkRound, trends ? 256 : 2, trends ? 362 : kMaxGaugePixels,
                                          {kPanelWidth, kPanelHeight}, trends ? 0.5 : -1);
  }
  if (bytes.empty()) {
    state.SkipWithError("the template could not be made");
    return;
  }
  const std::string path =
      std::filesystem::temp_directory_path().string() + "/bench-template-" + std::to_string(::getpid()) + ".tem";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  TNoPanelEvents events;
  const std::int64_t before = talmik7::bench::ResidentBytes();
  const std::int64_t peakBefore = talmik7::bench::PeakResidentBytes();
  bool first = true;
  std::size_t told = 0;
  for (auto _ : state) {
    TMakeRunPanel panel(events);
    panel.resize(kPanelWidth, kPanelHeight);
    panel.show();
    QApplication::processEvents();
    std::string error;
    std::vector<std::string> bounded;
    panel.setUpdatesEnabled(false);
    panel.HoldGaugeDrawing();
    if (!panel.loadTemplate(path, error, &bounded)) {
      state.SkipWithError(error.c_str());
      break;
    }
    panel.ZeroGauges(talmik7::runloop::kRunLoopIntervalMs);
    panel.ResumeGaugeDrawing();
    panel.setUpdatesEnabled(true);
    panel.repaint();
    QApplication::processEvents();
    told = bounded.size();
    if (first) {
      state.counters["resident_mb"] = static_cast<double>(talmik7::bench::ResidentBytes() - before) / 1e6;
      state.counters["peak_mb"] = static_cast<double>(talmik7::bench::PeakResidentBytes() - peakBefore) / 1e6;
    }
    first = false;
    benchmark::DoNotOptimize(panel.GaugeCount());
  }
  state.counters["told"] = static_cast<double>(told);
  std::remove(path.c_str());
}
BENCHMARK(BM_LoadHeavyTemplateShown)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The shipped template loaded in the main window on the make-run screen, as
// File > Load Template does once its file is chosen, then the window
// painted: argument 0 as shipped, 1 with the logo's Left at 2^31 - 1 (told
// in a box, answered at once).
void BM_LoadTemplateInMainWindow(benchmark::State& state) {
  App();
  talmik7::bench::Scratch scratch;
  platform::ScriptedPrompt prompts;  // a box the program raises is answered, never waited for
  std::ifstream in(std::string(TALMIK7_BIN_DIR) + "/Templates/Default.tem", std::ios::binary);
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  if (state.range(0) == 1) bytes = templatefiles::WithLogoLeft(bytes, std::numeric_limits<std::int32_t>::max());
  if (bytes.empty()) {
    state.SkipWithError("the template could not be made");
    return;
  }
  const std::string path = scratch.dir + "/bench.tem";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  shell::TMain main(std::vector<std::string>{});
  main.resize(1100, 760);
  main.show();
  main.ChangeTabSheet(shell::kMakeRunScreen);
  QApplication::processEvents();
  for (auto _ : state) {
    main.MakeRun().LoadTemplateFile(path);
    main.repaint();
    QApplication::processEvents();
  }
  std::size_t told = 0;  // the boxes about this file (not the hardware library's)
  for (const platform::ScriptedPrompt::Asked& p : prompts.Prompts()) told += p.text.find(path) != std::string::npos;
  state.counters["told_per_load"] = static_cast<double>(told) / static_cast<double>(state.iterations());
  main.ProgramSettings().SaveOnExit = false;
}
BENCHMARK(BM_LoadTemplateInMainWindow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace
