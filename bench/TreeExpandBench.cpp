// Expanding a folder of 10,000 run files in the run-file tree, with the
// details text off and on (on: the visible rows ask for the run's date).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "BenchApp.h"
#include "RunFileBuilder.h"
#include "Solmet32.h"
#include "runfiles/QKTreeView.h"
#include "runfiles/TreeExpansion.h"

namespace {

constexpr int kFiles = 10000;

struct Folder {
  std::string root;
  // Builds one short run and writes its bytes to every file, so the files differ in name only;
  // mkdtemp fills in the X's in place, hence the writable array.
  Folder() {
    char tmpl[] = "/tmp/talmik7-treebench-XXXXXX";
    root = ::mkdtemp(tmpl);
    std::filesystem::create_directory(root + "/runs");
    talmik7::fixtures::RunFileBuilder run = talmik7::fixtures::TypicalRun(1.0);
    const std::vector<std::uint8_t> bytes = run.Build();
    for (int i = 0; i < kFiles; ++i) {
      char name[32];
      // Zero-padded, so name order is number order: RunFile_00000.drf to RunFile_09999.drf, 23
      // characters with the folder, within the 32.
      std::snprintf(name, sizeof name, "/runs/RunFile_%05d.drf", i);
      // The stream is a temporary, closed at the end of the statement, so only one file is open at
      // a time.
      std::ofstream(root + name, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
  }
  ~Folder() { std::filesystem::remove_all(root); }
};

// Made on the first call and shared by both benchmarks, then removed at program exit.
const Folder& TheFolder() {
  static Folder folder;
  return folder;
}

QApplication& App() {
  return talmik7::bench::Application("bench_tree_expand", [] { InitSolmet32(); });
}

void ExpandRuns(benchmark::State& state, bool details) {
  // Before the tree, since Qt needs its application object before any widget.
  App();
  const std::string root = TheFolder().root;
  for (auto _ : state) {
    state.PauseTiming();
    // A new tree each time, so no pass finds the folder already expanded.
    talmik7::TQKTreeView tree;
    tree.resize(300, 600);
    tree.SetDriveSource([root] { return std::vector<talmik7::DriveInfo>{{root, "bench", false, false}}; });
    tree.OnValidateFile = talmik7::AcceptRunFilesOnly;
    tree.OnCanDisplayDetails = talmik7::RunFileDetails;
    tree.SetListingWait(60000);
    tree.SetDisplayDetails(details);
    tree.ReLoad();
    talmik7::TTreeNode* drive = tree.Root()->Child(0);
    // Opening the drive and painting once stay untimed; only the runs folder, the drive's one
    // child, is measured.
    tree.Expand(drive);
    tree.grab();
    state.ResumeTiming();

    tree.Expand(drive->Child(0));
    QImage shown = tree.grab().toImage();  // lays out and paints the visible rows
    benchmark::DoNotOptimize(shown);
    // Guards the figure: an incomplete listing would pass for a fast one.
    if (drive->Child(0)->Count() != kFiles) state.SkipWithError("not every run file listed");
  }
  // Five iterations count as 50,000 files.
  state.SetItemsProcessed(state.iterations() * kFiles);
}

void BM_ExpandTenThousandRuns(benchmark::State& state) { ExpandRuns(state, false); }
void BM_ExpandTenThousandRunsWithDetails(benchmark::State& state) { ExpandRuns(state, true); }

BENCHMARK(BM_ExpandTenThousandRuns)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ExpandTenThousandRunsWithDetails)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
