// A soak of the make-run screen on the simulated dyno, for a machine that is
// busy with other work (run it while a parallel build runs). Not run by CI.
//
// BM_SimulatedDynoStarts: the program started again and again as with
// --simulated-dyno (a fresh main window each time, the start options
// applied, the simulated dyno on its pseudo-terminal), each start watched
// until it connects and then for a while connected:
// - starts, connected: starts made, and those that connected;
// - links_lost: how often a connected screen found the dyno lost;
// - connect_s_p50, connect_s_max: from the start to the connection.
//
// The pulls on a line paced at 57,600 baud are bench_gui_stall's
// BM_MakeRunScreenEndingPulls with TALMIK7_STALL_PULLS=50 (pulls_saved,
// links_lost); scripts/soak-simulated-dyno runs both.
//
// TALMIK7_SOAK_STARTS sets the starts (default 100), TALMIK7_SOAK_WATCH_SECONDS
// how long each connected start is watched (default 10).
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchApp.h"
#include "BenchScratch.h"
#include "ProgramFolder.h"
#include "Registry.h"
#include "UserPrompt.h"
#include "command/Command.h"
#include "makerun/MakeRunCommands.h"
#include "makerun/MakeRunConnection.h"
#include "makerun/SimulatedDynoCommands.h"
#include "shell/Main.h"
#include "shell/Startup.h"

namespace {

using namespace talmik7;
using Clock = std::chrono::steady_clock;

constexpr int kConnectBoundMs = 30000;  // a loaded machine may take its time
constexpr int kWatchEveryMs = 10;       // how often the connection is looked at

int FromEnvironment(const char* name, int byDefault) {
  const char* s = std::getenv(name);
  const int n = s ? std::atoi(s) : 0;
  return n > 0 ? n : byDefault;
}

QApplication& App() { return talmik7::bench::Application("bench_soak"); }

using talmik7::bench::BuildsHardwareLibrary;
using talmik7::bench::Scratch;

double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void BM_SimulatedDynoStarts(benchmark::State& state) {
  App();
  Scratch scratch(Scratch::kInstalled);
  platform::ScriptedPrompt prompts;  // a box the program raises is answered, never waited for
  const int starts = FromEnvironment("TALMIK7_SOAK_STARTS", 100);
  const int watchMs = FromEnvironment("TALMIK7_SOAK_WATCH_SECONDS", 10) * 1000;
  for (auto _ : state) {
    int made = 0, connectedStarts = 0, lost = 0;
    std::vector<double> connectSeconds;
    for (int i = 0; i < starts; ++i) {
      shell::TMain main(std::vector<std::string>{});
      main.resize(1100, 760);
      main.show();
      main.MakeRun().Connection()->libraryFile = BuildsHardwareLibrary();
      const auto started = Clock::now();
      shell::ApplyStartOptions(main, shell::ParseCommandLine({shell::kSimulatedDynoOption}));
      ++made;
      makerun::TMakeRunConnection& connection = *main.MakeRun().Connection();
      QElapsedTimer waited;
      waited.start();
      while (!connection.Connected() && waited.elapsed() < kConnectBoundMs)
        QApplication::processEvents(QEventLoop::AllEvents, kWatchEveryMs);
      if (connection.Connected()) {
        ++connectedStarts;
        connectSeconds.push_back(std::chrono::duration<double>(Clock::now() - started).count());
        bool connected = true;
        QElapsedTimer watched;
        watched.start();
        while (watched.elapsed() < watchMs) {
          QApplication::processEvents(QEventLoop::AllEvents, kWatchEveryMs);
          const bool now = connection.Connected();
          if (connected && !now) ++lost;
          connected = now;
        }
      }
      // Closed as the operator would: the simulated dyno stopped by its command.
      main.ChangeTabSheet(shell::kGraphScreen);
      if (main.MakeRun().SimulatedDyno()->Running()) main.Action(TCommand::SimulatedDyno)->trigger();
      main.ProgramSettings().SaveOnExit = false;
    }
    state.counters["starts"] = made;
    state.counters["connected"] = connectedStarts;
    state.counters["links_lost"] = lost;
    state.counters["connect_s_p50"] = Median(connectSeconds);
    state.counters["connect_s_max"] =
        connectSeconds.empty() ? 0.0 : *std::max_element(connectSeconds.begin(), connectSeconds.end());
    if (connectedStarts < made) state.SkipWithError("not every start connected");
  }
}

}  // namespace

BENCHMARK(BM_SimulatedDynoStarts)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
