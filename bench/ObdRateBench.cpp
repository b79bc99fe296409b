// OBD-II request rate: the requests a second the vehicle library makes for
// one logged parameter, on the simulated interface, against the interface
// driver's own ceiling measured in the same run on the same transport: one
// request written straight to the driver, its answer read, again, for 2 s
// (after each answer the K-line's 55 ms pause, as the bus requires).
// `ceiling_per_s` is that measured rate; `computed_ceiling_per_s` the ECU's
// answer time plus the pause, for comparison.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "TempDir.h"
#include "VehicleFixture.h"
#include "vehicle/ArvilApi.h"
#include "vehicle/J2534.h"

namespace {

using namespace arvil;

constexpr double kLatencyMs = 6.0;  // the simulated ECU's answer time
constexpr double kKLinePauseMs = 55.0;

constexpr double kCeilingSeconds = 2.0;

// One transport as the driver is asked for it: how to connect, what lets the
// ECU's answer through, the request for engine speed.
struct TransportUse {
  std::uint32_t protocol;
  std::uint32_t baud;
  bool fiveBaudInit;
  std::vector<std::uint8_t> request;  // header and mode $01 PID $0C
};

j2534::PASSTHRU_MSG Msg(std::uint32_t protocol, const std::vector<std::uint8_t>& bytes, std::uint32_t txFlags = 0) {
  j2534::PASSTHRU_MSG m{};
  m.ProtocolID = protocol;
  m.TxFlags = txFlags;
  m.DataSize = m.ExtraDataIndex = static_cast<std::uint32_t>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), m.Data);
  return m;
}

// Requests a second the driver itself answers on `use`: one in flight,
// `pauseMs` after each answer; 0 when the driver refused a step.
double DriverCeiling(talmik7::test::SimDriver& sim, const TransportUse& use, double pauseMs) {
  using namespace j2534;
  const auto open = reinterpret_cast<PassThruOpenFn>(sim.Symbol("PassThruOpen"));
  const auto close = reinterpret_cast<PassThruCloseFn>(sim.Symbol("PassThruClose"));
  const auto connect = reinterpret_cast<PassThruConnectFn>(sim.Symbol("PassThruConnect"));
  const auto filter = reinterpret_cast<PassThruStartMsgFilterFn>(sim.Symbol("PassThruStartMsgFilter"));
  const auto ioctl = reinterpret_cast<PassThruIoctlFn>(sim.Symbol("PassThruIoctl"));
  const auto write = reinterpret_cast<PassThruWriteMsgsFn>(sim.Symbol("PassThruWriteMsgs"));
  const auto read = reinterpret_cast<PassThruReadMsgsFn>(sim.Symbol("PassThruReadMsgs"));
  if (!open || !close || !connect || !filter || !ioctl || !write || !read) return 0.0;
  std::uint32_t device = 0, channel = 0, filterId = 0;
  if (open("dev1", &device) != STATUS_NOERROR) return 0.0;
  double rate = 0.0;
  const bool can = use.protocol == ISO15765;
  const std::uint32_t txFlags = can ? std::uint32_t{ISO15765_FRAME_PAD} : 0u;
  bool ready = connect(device, use.protocol, 0, use.baud, &channel) == STATUS_NOERROR;
  if (ready && can) {
    const PASSTHRU_MSG mask = Msg(use.protocol, {0xFF, 0xFF, 0xFF, 0xFF}, txFlags);
    const PASSTHRU_MSG pattern = Msg(use.protocol, {0x00, 0x00, 0x07, 0xE8}, txFlags);
    const PASSTHRU_MSG flow = Msg(use.protocol, {0x00, 0x00, 0x07, 0xE0}, txFlags);
    ready = filter(channel, FLOW_CONTROL_FILTER, &mask, &pattern, &flow, &filterId) == STATUS_NOERROR;
  } else if (ready) {
    const PASSTHRU_MSG mask = Msg(use.protocol, {0x00, 0x00, 0x00});
    const PASSTHRU_MSG pattern = Msg(use.protocol, {0x00, 0x00, 0x00});
    ready = filter(channel, PASS_FILTER, &mask, &pattern, nullptr, &filterId) == STATUS_NOERROR;
  }
  if (ready && use.fiveBaudInit) {
    std::uint8_t address = 0x33, keys[2] = {};
    SBYTE_ARRAY in{1, &address}, out{2, keys};
    ready = ioctl(channel, FIVE_BAUD_INIT, &in, &out) == STATUS_NOERROR;
  }
  if (ready) {
    const PASSTHRU_MSG request = Msg(use.protocol, use.request, txFlags);
    const std::size_t modeAt = can ? 4 : 3;
    int answered = 0;
    const auto from = std::chrono::steady_clock::now();
    const auto until = from + std::chrono::duration<double>(kCeilingSeconds);
    while (std::chrono::steady_clock::now() < until) {
      std::uint32_t n = 1;
      if (write(channel, &request, &n, 100) != STATUS_NOERROR) break;
      bool got = false;
      while (!got) {
        PASSTHRU_MSG answer{};
        n = 1;
        if (read(channel, &answer, &n, 500) != STATUS_NOERROR || n == 0) break;
        got = answer.DataSize > modeAt && answer.Data[modeAt] == 0x41;
      }
      if (!got) break;
      ++answered;
      if (pauseMs > 0) std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(pauseMs));
    }
    rate = answered / std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
  }
  close(device);
  return rate;
}

void RequestRate(benchmark::State& state, const char* vehicle, const TransportUse& use, double pauseMs) {
  talmik7::test::TempDir registry;
  ::setenv("TALMIK7_REGISTRY_DIR", registry.Path().c_str(), 1);
  talmik7::test::VehicleWorld w(std::string("device dev1 1 1\n") + vehicle + "ecu " +
                                (std::string(vehicle).find("CAN") != std::string::npos ? "E8" : "10") +
                                " latency 6\nanswer 01 00 = 41 00 BE 3F B8 13\nanswer 01 0C = 41 0C 1A 0B\n");
  // The driver's ceiling first, before the library opens the device.
  const double ceiling = DriverCeiling(w.sim, use, pauseMs);
  if (ceiling <= 0.0) {
    state.SkipWithError("the driver's ceiling could not be measured");
    return;
  }
  w.sim.ClearCapture();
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
  state.counters["ceiling_per_s"] = ceiling;
  state.counters["computed_ceiling_per_s"] = 1000.0 / (kLatencyMs + pauseMs);
  state.counters["share_of_ceiling"] = requests / seconds / ceiling;
}

void Can11(benchmark::State& state) {
  RequestRate(state, "vehicle CAN11\n", {j2534::ISO15765, 500000, false, {0x00, 0x00, 0x07, 0xE0, 0x01, 0x0C}}, 0);
}
void J1850Vpw(benchmark::State& state) {
  RequestRate(state, "vehicle J1850VPW\n", {j2534::J1850VPW, 10400, false, {0x68, 0x6A, 0xF1, 0x01, 0x0C}}, 0);
}
void Iso9141(benchmark::State& state) {
  RequestRate(state, "vehicle ISO9141\n", {j2534::ISO9141, 10400, true, {0x68, 0x6A, 0xF1, 0x01, 0x0C}}, kKLinePauseMs);
}

BENCHMARK(Can11)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(J1850Vpw)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(Iso9141)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
