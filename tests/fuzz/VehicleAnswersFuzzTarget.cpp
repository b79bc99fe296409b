// Fuzz target: hostile vehicle answers. The simulated interface driver hands
// any messages (any protocol, status bits, data size, extra-data index and
// bytes) to the vehicle library's read paths: trouble codes, VIN, PID reads
// and support checks of every transport, the maker reads and the Class 2
// blocks. Nothing may crash or read outside a message record.
//
// Input: byte 0 picks the read path, byte 1 the transport, byte 2 the ECU
// type or a PID; then up to 16 messages, each 7 bytes (protocol, status,
// size low/high, extra-data index low/high, number of data bytes) and that
// many data bytes.
#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Clock.h"
#include "ProgramFolder.h"
#include "vehicle/ArvilState.h"
#include "vehicle/Enhanced.h"
#include "vehicle/ObdProtocol.h"
#include "vehicle/PassThru.h"

using namespace arvil;

namespace {

// Time moves a little at every look, so every answer window closes after a
// few reads and pauses cost nothing.
class RushingClock : public talmik7::platform::Clock {
 public:
  std::uint32_t TickCount() override { return now_ += 7; }
  void Sleep(std::uint32_t ms) override { now_ += ms; }

 private:
  std::uint32_t now_ = 0;
};

using ArmFn = void (*)(std::uint32_t, std::uint32_t, const std::uint8_t*, std::uint32_t, std::uint32_t);
using ClearFn = void (*)();

struct Harness {
  RushingClock clock;
  ArmFn arm = nullptr;
  ClearFn clearCapture = nullptr;  // the driver's record of writes would grow with every input
  std::uint32_t channels[7] = {};  // per OBD protocol
  Harness() {
    const std::string folder = std::string(TALMIK7_BIN_DIR) + "/../sim/obd2obrix/full";
    talmik7::platform::SetProgramPathOverride(folder + "/Talmik7");
    void* sim = ::dlopen((folder + "/libobd2obrix.so").c_str(), RTLD_NOW);
    if (!sim) std::abort();
    reinterpret_cast<int (*)(const char*)>(::dlsym(sim, "SimJ2534_Configure"))("device fuzz 1 1\nvehicle none\n");
    reinterpret_cast<void (*)(int)>(::dlsym(sim, "SimJ2534_SetInstantReads"))(1);
    arm = reinterpret_cast<ArmFn>(::dlsym(sim, "SimJ2534_Arm"));
    clearCapture = reinterpret_cast<ClearFn>(::dlsym(sim, "SimJ2534_ClearCapture"));
    talmik7::platform::SetClock(&clock);
    if (BindDriver() != 0 || pt::Open("fuzz", &State().deviceId) != 0) std::abort();
    const struct {
      int obd;
      std::uint32_t protocol, flags, baud;
    } kChannels[] = {{ISO15765_11_OBD, 6, 0, 500000}, {ISO15765_29_OBD, 6, 0x100, 500000}, {J1850PWM_OBD, 2, 0, 41666},
                     {J1850VPW_OBD, 1, 0, 10400},     {ISO9141_OBD, 3, 0, 10400},          {ISO14230_OBD, 4, 0, 10400}};
    for (const auto& c : kChannels)
      if (pt::Connect(State().deviceId, c.protocol, c.flags, c.baud, &channels[c.obd]) != 0) std::abort();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Harness h;
  if (size < 3) return 0;
  const int path = data[0] % 10;
  const int protocol = data[1] % 6 + 1;
  const std::uint8_t arg = data[2];
  ArvilState& st = State();
  st.connected = true;
  st.obdProtocol = protocol;
  st.channelId = h.channels[protocol];
  st.ecuType = arg % 4;  // the four maker types
  pt::Ioctl(st.channelId, j2534::CLEAR_RX_BUFFER, nullptr, nullptr);
  h.clearCapture();
  std::size_t at = 3;
  for (int n = 0; n < 16 && at + 7 <= size; ++n) {
    const std::uint8_t* m = data + at;
    const std::uint32_t length = std::min<std::size_t>(m[6], size - at - 7);
    // Data shorter than the size the message claims: the rest of the record is zero.
    std::uint8_t record[j2534::kMaxData] = {};
    std::memcpy(record, m + 7, length);
    h.arm(m[0] % 8, m[1] & 0x1F, record, m[2] | m[3] << 8, m[4] | m[5] << 8);
    at += 7 + length;
  }
  std::uint16_t codes[8];
  std::uint8_t count = static_cast<std::uint8_t>(arg % 9);
  char vin[18];
  std::uint32_t value = 0, responders = 0;
  std::uint8_t who[kMaxResponders];
  ParamNode p;
  p.Address = static_cast<std::uint16_t>(arg << 8 | arg);
  p.ParamType = PARAM_FORD;
  p.Size = 2;
  std::uint8_t block[6];
  std::uint32_t room = arg % 7;
  switch (path) {
    case 0:
      ReadCodesGeneric(codes, &count);
      break;
    case 1:
      ReadVinGeneric(vin);
      break;
    case 2:
      ReadPid(arg, value);
      break;
    case 3:
      CheckPid(arg, &responders, who);
      break;
    case 4:
      J1850PwmReadMode22(value);
      break;
    case 5:
      ReadCodesEnhanced(codes, &count);
      break;
    case 6:
      ReadVinClass2(vin);
      break;
    case 7:
      EnhancedSupportCheck(p, responders, who);
      break;
    case 8:
      HaltDpids();
      break;
    case 9:
      ReadBlockClass2(arg, block, &room);
      break;
  }
  if (count > arg % 9 || responders > kMaxResponders || room > 6) std::abort();
  return 0;
}
