// Printing 12 overlaid runs to a PDF file through the print preview's Print
// button, at 300, 600 and 1,200 dots per inch: the graph (3 stacked graphs,
// 12 runs of 60 s at 100 samples a second), the built-in logo and the run
// information on one letter page, from the default arrangement.
//
// BM_PrintFromPreview/dpi: one printout a pass, the preview open. Reported:
// pdf_kb (the file written) and peak_mb (how far the process's highest
// resident size rose over what it was before the first printout; run one
// resolution to a process, --benchmark_filter=BM_PrintFromPreview/1200, for
// that figure to be the resolution's own).
// BM_PrintWithoutLogo/dpi: the same page with the logo's frame hidden, the
// yardstick: `over_no_logo` in BM_PrintFromPreview is its processor time
// over this one's at the same resolution, measured in the same process (on
// a busy machine the wall time is mostly waiting for a processor).
#include <benchmark/benchmark.h>
#include <time.h>

#include <QAction>
#include <QApplication>
#include <QPrinter>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchApp.h"
#include "Memory.h"
#include "OverlaidRunsGraph.h"
#include "gauges/FrameDraw.h"
#include "graph/view/RVGraph.h"
#include "print/PreviewForm.h"
#include "print/PrinterAccess.h"

namespace {

using namespace talmik7;

constexpr int kRuns = 12;
// 60 s at 100 samples a second.
constexpr int kPoints = 6000;

QApplication& App() { return talmik7::bench::Application("bench_print"); }

// A printer that writes a PDF file of a letter page; its dialogs confirm.
class PdfPrinter final : public print::TPrinterAccess {
 public:
  PdfPrinter(const QString& file, int dpi) : printer_(QPrinter::HighResolution) {
    printer_.setOutputFormat(QPrinter::PdfFormat);
    printer_.setOutputFileName(file);
    printer_.setResolution(dpi);
    printer_.setPageSize(QPageSize(QPageSize::Letter));
  }
  bool Installed() const override { return true; }
  QPrinter& Printer() override { return printer_; }
  bool PrintDialog(QWidget*) override { return true; }
  bool SetupDialog(QWidget*) override { return true; }

 private:
  QPrinter printer_;
};

// The graph of 12 runs as the graph screen shows them, drawn once.
struct Graph : bench::TOverlaidRunsGraph {
  Graph() : TOverlaidRunsGraph((App(), Shape{kRuns, kPoints, 0.001, "pull", 1200, 700})) {}
};

Graph& SharedGraph() {
  static Graph g;
  return g;
}

// The preview of the graph's page for a PDF printer at `dpi`, shown.
struct Preview {
  // First: the application, before the printer.
  Graph& graph = SharedGraph();
  std::string file;
  PdfPrinter printer;
  print::TPreviewForm form;

  explicit Preview(int dpi)
      : file(std::filesystem::temp_directory_path().string() + "/talmik7-bench-print-" + std::to_string(dpi) + ".pdf"),
        printer(QString::fromStdString(file), dpi),
        form(printer, nullptr) {
    Graph& g = graph;
    form.Graph = g.graph->PageView();
    form.Model = g.graph->GetData();
    form.GraphPictureSize = g.graph->size();
    for (int r = 0; r < kRuns; ++r) {
      form.Runs.Headings
          << QStringLiteral("pull%1.drf -  12/18/2026 08:%2 Run Conditions: 77.00 F, 29.92 inHg").arg(r).arg(10 + r);
      form.Runs.Titles << QStringLiteral("Pull %1, third gear").arg(r + 1);
      form.Runs.Notes << QStringLiteral("Fresh plugs.");
      form.Runs.MaxValues << QStringLiteral("Max Power = %1.00  Max Torque = %2.00").arg(600 + 20 * r).arg(500 + r);
      form.Runs.Colors.push_back(QColor::fromHsv(30 * r, 255, 200));
      form.Runs.Images.emplace_back();
    }
    form.resize(1200, 850);
    form.show();
    QApplication::processEvents();
  }
  ~Preview() {
    form.hide();
    std::error_code error;
    std::filesystem::remove(file, error);
  }
  // The preview's Print button, once.
  bool Print() {
    std::error_code error;
    std::filesystem::remove(file, error);
    form.PrintNow->trigger();
    return std::filesystem::exists(file);
  }
};

// Processor seconds of this process so far.
double CpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// One printout a pass; the processor seconds they took together.
double TimedPrintouts(benchmark::State& state, Preview& preview) {
  double total = 0;
  for (auto _ : state) {
    const double start = CpuSeconds();
    if (!preview.Print()) {
      state.SkipWithError("nothing printed");
      break;
    }
    total += CpuSeconds() - start;
  }
  return total;
}

// Processor seconds a printout took at each resolution without the logo, for the ratio.
std::map<int, double>& NoLogoSeconds() {
  static std::map<int, double> seconds;
  return seconds;
}

void BM_PrintWithoutLogo(benchmark::State& state) {
  const int dpi = static_cast<int>(state.range(0));
  Preview preview(dpi);
  preview.form.Logo1Frame->hide();
  const double total = TimedPrintouts(state, preview);
  if (state.iterations() > 0) NoLogoSeconds()[dpi] = total / static_cast<double>(state.iterations());
}

void BM_PrintFromPreview(benchmark::State& state) {
  const int dpi = static_cast<int>(state.range(0));
  SharedGraph();
  const std::int64_t peakBefore = talmik7::bench::PeakResidentBytes();
  Preview preview(dpi);
  if (!preview.form.Logo1Frame->isVisible()) {
    state.SkipWithError("the logo is not on the page");
    return;
  }
  const double total = TimedPrintouts(state, preview);
  state.counters["pdf_kb"] = static_cast<double>(std::filesystem::file_size(preview.file)) / 1024.0;
  state.counters["peak_mb"] = static_cast<double>(talmik7::bench::PeakResidentBytes() - peakBefore) / 1e6;
  const auto base = NoLogoSeconds().find(dpi);
  if (state.iterations() > 0 && base != NoLogoSeconds().end() && base->second > 0)
    state.counters["over_no_logo"] = total / static_cast<double>(state.iterations()) / base->second;
}

// The yardstick first, so that each printout's ratio has it.
BENCHMARK(BM_PrintWithoutLogo)->ArgName("dpi")->Arg(300)->Arg(600)->Arg(1200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintFromPreview)->ArgName("dpi")->Arg(300)->Arg(600)->Arg(1200)->Unit(benchmark::kMillisecond);

}  // namespace
