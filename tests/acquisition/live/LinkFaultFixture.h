// The simulated dyno of the link's fault tests (weather, engine and drum
// modules, the drum holding the brake) on the box's own time-outs, connected
// and prepared as the program does.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <tuple>
#include <vector>

#include "RunFileFormat.h"
#include "Solmet32.h"
#include "dive/DiveFixture.h"

namespace talmik7::test {

constexpr std::uint8_t kWeatherSlot = 1;
constexpr std::uint8_t kRpmSlot = 2;
constexpr std::uint8_t kDrumBrakeSlot = 3;  // the drum module holds the brake
constexpr std::uint8_t kBrakeDacRegister = 6;
constexpr std::uint8_t kWriteRegister16 = 0xE9;
// The DAC count a released brake is sent (4020 plus the control's offset).
constexpr std::uint16_t kReleased = 4058;

inline long MsSince(std::chrono::steady_clock::time_point start) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

class LinkFaultTest : public DiveTest {
 protected:
  void SetUp() override {
    DiveTest::SetUp();
    InitSolmet32();
    StandardDyno();
    box.SetDrum(0, {40.0, 10.0, 4});
    box.SetEngine(600.0, 360);
    box.SetBrakeTemperature(0, 100.0);
    WriteConfig();
    run.SetRunPath(dir.File("Car_001.drf"));
    // The box's own time-outs: a reply 70 ms late is late.
    State().linkTiming = Cpu::kBoxTiming;
  }
  void TearDown() override {
    FreeSolmet32();
    DiveTest::TearDown();
  }

  // Connects and prepares as the program does (a loaded machine may make a
  // reply late: the check is asked again), then lets the preparation settle.
  void Connect() {
    std::uint16_t status = 0xFFFF;
    for (int i = 0; i < 5 && status != 0; ++i) status = CardCheck(&run);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(ResetRun(&run), 0);
    for (int i = 0; i < 20 && State().settleCountdown > 0; ++i) Update();
    ASSERT_EQ(State().settleCountdown, 0);
  }
  // A pull whose engine and drum periods are known, in the weather the
  // sensors read: the box is told the weather, the periods are left in
  // `drum` and `engine` for the test to hand the box.
  void ScriptKnownPull() {
    using Sim = sim::SimCpuBox;
    for (auto [q, scale, value] : {std::tuple{Sim::kHumidity, Sim::Scale{0.0, 100.0}, 40.0},
                                   std::tuple{Sim::kAirTemperature, Sim::Scale{-25.803, 97.172}, 25.0},
                                   std::tuple{Sim::kPressure, Sim::Scale{19.36, 13.055}, 29.5}}) {
      box.SetScale(q, scale);
      box.SetQuantity(q, value);
    }
    for (std::uint32_t i = 0; i < 40; ++i) drum.push_back(62500 - 300 * i);
    for (std::uint32_t i = 0; i < 24; ++i) engine.push_back(100000 - 900 * i);
  }
  std::vector<std::uint32_t> drum, engine;
  // The dyno runs on a quarter second, then the live update. The drum's
  // speed wavers a little, as a real one does: eight equal periods in a
  // row read as a drum at rest.
  std::uint16_t Update() {
    box.SetDrumSpeed(0, (++updates_ % 2) ? 40.0 : 40.02);
    box.Advance(0.25);
    return UpdateGauges(&run);
  }
  int updates_ = 0;
  // DAC counts sent to the brake so far.
  std::vector<std::uint16_t> BrakeWrites() const {
    std::vector<std::uint16_t> out;
    for (const auto& p : box.BusPackets())
      if (p.slot == kDrumBrakeSlot && p.code == kWriteRegister16 && p.args.size() >= 3 &&
          p.args[0] == kBrakeDacRegister)
        out.push_back(static_cast<std::uint16_t>(p.args[1] | p.args[2] << 8));
    return out;
  }
  double Value(std::int32_t id) {
    const std::int32_t p = run.FindChannel(ChannelId(id));
    return p >= 0 ? run.channelIndex[static_cast<std::size_t>(p)]->value : -1.0;
  }
  // Two seconds of sampling, ended.
  void Record() {
    BeginRun(&run);
    for (int i = 0; i < 8; ++i) {
      box.Advance(0.25);
      State().dive->Update();
    }
    EndRun(&run);
  }
};

// The blocks of a run file as the library wrote them.
struct SavedBlocks {
  std::vector<std::vector<std::uint32_t>> rpm, drum;
  std::vector<runfile::SensorBlock> sensors;
  double rpmTickPeriod = 0.0;
};

inline SavedBlocks ReadBlocks(const std::string& path) {
  using namespace runfile;
  const Bytes file = ReadFile(path);
  SavedBlocks out;
  ByteReader r(file);
  const Prologue p = Prologue::Read(r, false);
  for (std::uint16_t i = 0; i < p.counts.dataBlocks; ++i) {
    switch (r.U8()) {
      case kSensorBlock:
        out.sensors.push_back(SensorBlock::Read(r));
        break;
      case kRPMBlock: {
        RPMBlock b = RPMBlock::Read(r);
        out.rpmTickPeriod = b.tickPeriod;
        out.rpm.push_back(std::move(b.ticks));
        break;
      }
      case kDrumBlock:
        out.drum.push_back(DrumBlock::Read(r).ticks);
        break;
      default:
        ADD_FAILURE() << "block " << i << " of an unexpected kind";
        return out;
    }
  }
  return out;
}

inline std::uint8_t DrumChannel(sim::SimCpuBox& b) { return b.TimerChannelOf(kDrumBrakeSlot, 0); }
inline std::uint8_t EngineChannel(sim::SimCpuBox& b) { return b.TimerChannelOf(kRpmSlot, 0); }
inline std::uint8_t WeatherChannel(sim::SimCpuBox& b) { return b.AnalogChannelOf(kWeatherSlot, 0); }

// A pull whose engine and drum periods the box holds as scripted here, in
// the weather the sensors read.
class SaveOfAKnownPull : public LinkFaultTest {
 protected:
  void SetUp() override {
    LinkFaultTest::SetUp();
    ScriptKnownPull();
  }
  // Two seconds of sampling; the box ends the pull holding the periods
  // above, and tells their counts at the end of the run (`beforeStop`
  // places the stop's faults).
  void RecordKnown(const std::function<void()>& beforeStop = {}) {
    ASSERT_EQ(ResetRun(&run), 0);
    BeginRun(&run);
    for (int i = 0; i < 8; ++i) {
      box.Advance(0.25);
      State().dive->Update();
    }
    box.SetTimerBuffer(EngineChannel(box), engine);
    box.SetTimerBuffer(DrumChannel(box), drum);
    if (beforeStop) beforeStop();
    EXPECT_GE(EndRun(&run), 30u);
  }
  // The weather readings the box's burst gives, in the order of the run
  // configuration (humidity, air temperature, pressure).
  std::vector<std::uint16_t> WeatherReadings() {
    using Sim = sim::SimCpuBox;
    std::vector<std::uint16_t> v;
    for (Sim::Quantity q : {Sim::kHumidity, Sim::kAirTemperature, Sim::kPressure})
      v.push_back(box.Reading(q, WeatherChannel(box)));
    return v;
  }
};

}  // namespace talmik7::test
