// One live update (`UpdateGauges`) against the simulated dyno CPU box on a
// pseudo-terminal: weather, one RPM module and a drum, the box linked at
// its line rate. Reported per update: CPU time and wall time (the columns
// of the benchmark), the bytes each way as the simulated box counted them,
// the time those bytes take on a real line at the link's baud rate, and the
// wall time as a ratio of that wire time. A pseudo-terminal moves bytes at
// memory speed, so the ratio shows how much of a real update the program's
// own work and its waits for replies would add to the line time.
//
// Two cases: between runs (the gauges only) and while a run records (the
// box samples; simulated time moves on by 250 ms between updates, outside
// the timing). Beside them, on the same dyno: connecting (the hardware
// check and the re-arm after it, as the make-run screen connects), and the
// end-of-run save of a clean 2-second pull (the pull itself outside the
// timing).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "DiveConfigWriter.h"
#include "Kavrin32.h"
#include "Makeruninfo.h"
#include "ProgramFolder.h"
#include "Registry.h"
#include "SimCpuBox.h"
#include "dyno/Dive.h"
#include "dyno/LibraryState.h"
#include "dyno/modules/ModuleProfiles.h"

namespace {

using namespace talmik7;
using Clock = std::chrono::steady_clock;

// A private folder for the program path, settings and registry, and a
// simulated dyno on "com1" with the library connected to it.
struct Dyno {
  std::string dir;
  std::unique_ptr<sim::SimCpuBox> box;
  TMakeRun run;
  bool ready = false;

  Dyno() {
    dir = std::filesystem::temp_directory_path().string() + "/talmik7-bench-XXXXXX";
    if (!::mkdtemp(dir.data())) std::abort();
    ::setenv("TALMIK7_REGISTRY_DIR", (dir + "/registry").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    platform::Registry::ResetCache();
    platform::SetProgramPathOverride(dir + "/Talmik7");
    if (!test::WriteDiveConfigFile(dir + "/" + DiveConfigFileName(1), test::SampleDiveConfig())) return;

    box = std::make_unique<sim::SimCpuBox>();
    if (box->RegisterAsComPort(1) != "com1") return;
    box->AddModule(1, kAtmo, 1);
    box->AddModule(2, kRpm, 1);
    box->AddModule(3, kDrum, 2);
    box->SetDrum(0, {60.0, 10.0, 4});
    box->SetEngine(6000.0, 360);
    box->SetQuantity(sim::SimCpuBox::kAirTemperature, 25.0);
    box->SetQuantity(sim::SimCpuBox::kPressure, 29.5);
    box->SetQuantity(sim::SimCpuBox::kHumidity, 40.0);
    box->Advance(0.25);

    run.SetComPort("com1");
    run.redline = 7000.0;
    run.tireSpeedRating = 150.0;
    run.SetRunPath(dir + "/Bench.drf");
    ready = CardCheck(&run) == 0 && ResetRun(&run) == 0;
  }
  ~Dyno() {
    Disconnect();
    State() = KavrinState{};
    box.reset();
    platform::SetProgramPathOverride("");
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

// Time of `bytes` on the line: a start bit, the data bits, the parity bit
// if any and the stop bits for each.
double WireSeconds(std::uint64_t bytes, const sim::PseudoTerminal::LineFormat& f) {
  const int bits = 1 + f.dataBits + (f.parity == 'N' ? 0 : 1) + f.stopBits;
  return f.baud ? static_cast<double>(bytes) * bits / f.baud : 0.0;
}

void RunUpdates(benchmark::State& state, bool recording) {
  Dyno dyno;
  if (!dyno.ready) {
    state.SkipWithError("the simulated dyno did not connect");
    return;
  }
  sim::SimCpuBox& box = *dyno.box;
  if (recording) BeginRun(&dyno.run);
  const sim::PseudoTerminal::LineFormat format = box.LineFormat();

  std::uint64_t in = 0, out = 0;  // as the box counts them: received, sent
  double wall = 0.0;
  std::int64_t failed = 0;
  for (auto _ : state) {
    if (recording) {
      state.PauseTiming();
      box.Advance(0.25);
      state.ResumeTiming();
    }
    const std::uint64_t in0 = box.BytesReceived(), out0 = box.BytesSent();
    const auto t0 = Clock::now();
    if (UpdateGauges(&dyno.run) != 0) ++failed;
    wall += std::chrono::duration<double>(Clock::now() - t0).count();
    // The last reply is read before the update returns; nothing more comes.
    in += box.BytesReceived() - in0;
    out += box.BytesSent() - out0;
  }
  if (recording) EndRun(&dyno.run);

  const double n = static_cast<double>(state.iterations());
  const double wire = WireSeconds(in + out, format);
  state.counters["bytes_to_box"] = static_cast<double>(in) / n;
  state.counters["bytes_from_box"] = static_cast<double>(out) / n;
  state.counters["baud"] = format.baud;
  state.counters["wire_ms"] = wire / n * 1e3;
  state.counters["wall_ms"] = wall / n * 1e3;
  state.counters["wall_over_wire"] = wire > 0 ? wall / wire : 0.0;
  state.counters["failed_updates"] = static_cast<double>(failed);
}

void BM_UpdateGaugesIdle(benchmark::State& state) { RunUpdates(state, false); }
void BM_UpdateGaugesRecording(benchmark::State& state) { RunUpdates(state, true); }

// Connecting again and again: the link closed, the box checked and the
// run set up anew.
void BM_Connect(benchmark::State& state) {
  Dyno dyno;
  if (!dyno.ready) {
    state.SkipWithError("the simulated dyno did not connect");
    return;
  }
  std::int64_t failed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Disconnect();
    state.ResumeTiming();
    if (CardCheck(&dyno.run) != 0 || ResetRun(&dyno.run) != 0) ++failed;
  }
  state.counters["failed_connects"] = static_cast<double>(failed);
}

// The save of a clean pull: two seconds recorded with live updates, ended,
// then saved (only the save timed), each pull under a name of its own.
void BM_CleanSave(benchmark::State& state) {
  Dyno dyno;
  if (!dyno.ready) {
    state.SkipWithError("the simulated dyno did not connect");
    return;
  }
  sim::SimCpuBox& box = *dyno.box;
  std::int64_t failed = 0;
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    dyno.run.SetRunPath(dyno.dir + "/Pull_" + std::to_string(++n) + ".drf");
    ResetRun(&dyno.run);
    BeginRun(&dyno.run);
    for (int i = 0; i < 8; ++i) {
      box.Advance(0.25);
      UpdateGauges(&dyno.run);
    }
    EndRun(&dyno.run);
    state.ResumeTiming();
    if (SaveData(&dyno.run) != saverun::kComplete) ++failed;
  }
  state.counters["failed_saves"] = static_cast<double>(failed);
}

BENCHMARK(BM_Connect)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_CleanSave)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_UpdateGaugesIdle)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_UpdateGaugesRecording)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
