// OBD-II request rate: the requests a second the vehicle library makes for
// one logged parameter, on the simulated interface, against the ceiling the
// bus and the simulated ECU allow (one request in flight: the ECU's answer
// time, plus the K-line's 55 ms pause after each answer).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "TempDir.h"
#include "VehicleFixture.h"
#include "vehicle/ArvilApi.h"

namespace {

using namespace arvil;

constexpr double kLatencyMs = 6.0;  // the simulated ECU's answer time
constexpr double kKLinePauseMs = 55.0;

void RequestRate(benchmark::State& state, const char* vehicle, double pauseMs) {
  talmik7::test::TempDir registry;
  ::setenv("TALMIK7_REGISTRY_DIR", registry.Path().c_str(), 1);
  talmik7::test::VehicleWorld w(std::string("device dev1 1 1\n") + vehicle + "ecu " +
                                (std::string(vehicle).find("CAN") != std::string::npos ? "E8" : "10") +
                                " latency 6\nanswer 01 00 = 41 00 BE 3F B8 13\nanswer 01 0C = 41 0C 1A 0B\n");
  if (w.Open() != kOk || Connect(0) != kOk) {
    state.SkipWithError(w.LastError().c_str());
    return;
  }
  int channel = 0;
  if (CreateChannel(&channel, 102, 0, 1024) != kOk) {
    state.SkipWithError(w.LastError().c_str());
    return;
  }
  double requests = 0, seconds = 0;
  for (auto _ : state) {
    if (StartAcq() != kOk) {
      state.SkipWithError("StartAcq failed");
      return;
    }
    w.sim.ClearCapture();
    const auto from = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    requests += static_cast<double>(w.sim.Captured("write").size());
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    StopAcq();
  }
  state.counters["requests_per_s"] = requests / seconds;
  state.counters["ceiling_per_s"] = 1000.0 / (kLatencyMs + pauseMs);
  state.counters["share_of_ceiling"] = requests / seconds / (1000.0 / (kLatencyMs + pauseMs));
}

void Can11(benchmark::State& state) { RequestRate(state, "vehicle CAN11\n", 0); }
void J1850Vpw(benchmark::State& state) { RequestRate(state, "vehicle J1850VPW\n", 0); }
void Iso9141(benchmark::State& state) { RequestRate(state, "vehicle ISO9141\n", kKLinePauseMs); }

BENCHMARK(Can11)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(J1850Vpw)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(Iso9141)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
