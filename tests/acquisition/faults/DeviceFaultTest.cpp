// Every device of the acquisition library that talks over a byte stream
// meets the same line faults through one table: nothing comes, noise comes
// before the answer, the answer comes short, the answer comes late, the
// peer hangs up. Under a fault an exchange may fail but never hands over a
// value the device did not send, and never holds its caller long; once the
// fault is gone the device's own recovery brings the right values back. A
// hang-up fails the exchange at once.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <type_traits>
#include <vector>

#include "SimBreakoutBoard.h"
#include "SimCpuBox.h"
#include "SimHid.h"
#include "SimPredator.h"
#include "SimTorqueConverter.h"
#include "SimTunevex3Usb.h"
#include "SimTunevexBMW.h"
#include "SimWidebandModule.h"
#include "TempDir.h"
#include "UserPrompt.h"
#include "breakout/ThetaInterface.h"
#include "dyno/Cpu.h"
#include "ftadc/FTAcqSysType.h"
#include "tuner/DiabloPredator.h"
#include "tunevex/Tunevex3Usb.h"
#include "tunevex/TunevexBMW.h"
#include "wideband/WidebandModule.h"

namespace talmik7 {
namespace {

using Clock = std::chrono::steady_clock;
using sim::LineFault;

// The longest one exchange may hold its caller under any fault: the
// slowest device's time-outs and resync (the HID stream settles a quiet
// device for 100 ms before its next transfer, and a failed poll of the
// wideband module reads its settings again, each of its exchanges waiting out
// a late answer's 400 ms), with room for a loaded machine: that read alone
// took 2.9 to 3.2 s under the address checker beside a parallel build.
constexpr auto kExchangeBudget = std::chrono::milliseconds(4500);

// One device of the library on its simulated peer.
class Rig {
 public:
  virtual ~Rig() = default;
  // One exchange as the library makes it: the values it took as good.
  virtual std::vector<double> Exchange() = 0;
  // The value the peer holds.
  virtual double Expected() const = 0;
  virtual void SetFault(LineFault fault) = 0;
  // The peer goes away.
  virtual void HangUp() = 0;
  // What the library does after a failed exchange to be in step again.
  virtual void Recover() = 0;
  // How long the last exchange kept a recording open on the test's own
  // account, which the library's budget leaves out.
  virtual Clock::duration HeldOpen() const { return Clock::duration::zero(); }
};

// The dyno's CPU box on a pseudo-terminal: a reading of an analog input.
class CpuBoxRig : public Rig {
 public:
  CpuBoxRig() {
    box_->SetAnalog(0, {1843});
    cpu_ = std::make_unique<Cpu>(box_->RegisterAsComPort(1));
  }
  bool Ready() const { return cpu_->Connected() == 1; }
  std::vector<double> Exchange() override {
    cpu_->ClearOutOfStep();
    const std::uint16_t value = cpu_->ReadAnalog(0, 0);
    if (cpu_->OutOfStep() || cpu_->LinkLost()) return {};
    return {static_cast<double>(value)};
  }
  double Expected() const override { return 1843; }
  void SetFault(LineFault fault) override { box_->SetLineFault(fault); }
  void HangUp() override { box_.reset(); }
  void Recover() override { cpu_->Resync(); }

 private:
  platform::ScriptedPrompt prompt_;
  std::unique_ptr<sim::SimCpuBox> box_ = std::make_unique<sim::SimCpuBox>();
  std::unique_ptr<Cpu> cpu_;
};

// The torque converter on a pseudo-terminal: a reading it streams.
class TorqueConverterRig : public Rig {
 public:
  TorqueConverterRig() : owner_(dir_.File("no-box")), ft_(&owner_, conv_->RegisterAsComPort(7)) {
    ft_.Connect(nullptr);
    ft_.BeginRun();
  }
  bool Ready() const { return ft_.Port() != nullptr && ft_.Port()->IsOpen(); }
  std::vector<double> Exchange() override {
    const std::size_t before = ft_.Samples().size();
    if (conv_) conv_->SendReadings({0x0733});
    // A reading takes a few milliseconds to cross; the converter sends one
    // every 28 ms.
    const auto until = Clock::now() + std::chrono::milliseconds(150);
    while (Clock::now() < until && ft_.Samples().size() == before) {
      ft_.Update();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::vector<double> values;
    for (std::size_t i = before; i < ft_.Samples().size(); ++i)
      if (!std::isinf(ft_.Samples()[i].value)) values.push_back(ft_.Samples()[i].value);
    return values;
  }
  double Expected() const override { return 0x0733; }
  void SetFault(LineFault fault) override { conv_->SetLineFault(fault); }
  void HangUp() override { conv_.reset(); }
  void Recover() override { ft_.BeginRun(); }

 private:
  std::unique_ptr<sim::SimTorqueConverter> conv_ = std::make_unique<sim::SimTorqueConverter>();
  test::TempDir dir_;
  Cpu owner_;
  FTAcqSysType ft_;
};

// The wideband air/fuel module on the simulated HID backend: one poll.
class WidebandRig : public Rig {
 public:
  WidebandRig() : scope_(backend_) {
    setenv("XDG_DATA_HOME", dir_.Path().c_str(), 1);
    backend_.Add(peer_);
    opened_ = module_.OpenModule(peer_->Path()) == 0;
  }
  ~WidebandRig() override { unsetenv("XDG_DATA_HOME"); }
  bool Ready() const { return opened_; }
  std::vector<double> Exchange() override {
    if (module_.Update() != 0) return {};
    return {module_.LastValue(wideband::kAirFuel)};
  }
  double Expected() const override { return 14.7f; }
  void SetFault(LineFault fault) override { peer_->SetLineFault(fault); }
  void HangUp() override { peer_->Unplug(); }
  // Every poll clears the line first.
  void Recover() override {}

 private:
  test::TempDir dir_;
  sim::SimHidBackend backend_;
  sim::HidBackendScope scope_;
  std::shared_ptr<sim::SimWidebandModule> peer_ = std::make_shared<sim::SimWidebandModule>();
  WidebandModule module_;
  bool opened_ = false;
};

// The breakout board on the simulated HID backend: a reading of its first
// brake.
class BreakoutRig : public Rig {
 public:
  BreakoutRig() : scope_(backend_) {
    peer_->Set([](sim::SimBreakoutBoard::State& s) { s.readings = {1843, 0, 0, 0}; });
    backend_.Add(peer_);
    connected_ = theta_.Connect(peer_->Path()) == 0;
  }
  bool Ready() const { return connected_; }
  std::vector<double> Exchange() override {
    std::array<std::uint16_t, 4> readings{};
    if (theta_.ReadBrakeReadings(&readings) != 0) return {};
    return {static_cast<double>(readings[0])};
  }
  double Expected() const override { return 1843; }
  void SetFault(LineFault fault) override { peer_->SetLineFault(fault); }
  void HangUp() override { peer_->Unplug(); }
  // Every read clears the line first.
  void Recover() override {}

 private:
  sim::SimHidBackend backend_;
  sim::HidBackendScope scope_;
  std::shared_ptr<sim::SimBreakoutBoard> peer_ = std::make_shared<sim::SimBreakoutBoard>();
  ThetaInterface theta_;
  bool connected_ = false;
};

// A tuning module on the simulated HID backend, sampled as the library
// samples it (its own thread polls; the caller takes the samples over): the
// engine speeds of a recording that holds at least one whole poll. The III
// USB module's live record is set to 6000 RPM; the BMW module's live block
// says 6000 RPM from the start.
// The shortest recording, as a short run would be.
constexpr auto kTuningModuleRecording = std::chrono::milliseconds(200);
// How long a recording may wait to hold a whole poll, and how long
// a tuning module may take to give values again once its line is clean: a
// poll waiting on a silent module gives up only after all its attempts
// (seconds on the III USB module; on a loaded machine under the sanitizers
// more than ten). A module polled sooner ends the wait at once.
constexpr auto kTuningModulePatience = std::chrono::seconds(120);

template <typename Peer, typename Link>
class TuningModuleRig : public Rig {
 public:
  TuningModuleRig() : scope_(backend_) {
    if constexpr (std::is_same_v<Peer, sim::SimTunevex3Usb>) peer_->SetLive(0, 1, 120, 6000, 0, 500, 1000);
    backend_.Add(peer_);
    // Ready: the module is open and its values are coming.
    ready_ = link_.Open(peer_->Path()) == 0 && link_.IsConnected() && link_.StartSampling() == 0;
    if (ready_) ready_ = ValuesCome();
  }
  ~TuningModuleRig() override { link_.Close(); }
  bool Ready() const { return ready_; }
  // The recording ends once a poll that began inside it has ended (the one
  // going on at its start did not begin inside), or once sampling ended.
  std::vector<double> Exchange() override {
    link_.ClearRecorded();
    if (link_.BeginRecording() != 0) return {};
    const auto start = Clock::now();
    const std::uint32_t pollsAtStart = link_.PollCount();
    while (link_.IsSampling() && Clock::now() - start < kTuningModulePatience &&
           (Clock::now() - start < kTuningModuleRecording || link_.PollCount() - pollsAtStart < 2))
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    heldOpen_ = Clock::now() - start;
    link_.EndRecording();
    std::vector<double> values;
    for (const tunevex::TunevexSample& sample : link_.GetSamples(kEngineSpeed))
      if (!std::isinf(sample.value)) values.push_back(sample.value);
    return values;
  }
  double Expected() const override { return 6000; }
  void SetFault(LineFault fault) override { peer_->SetLineFault(fault); }
  void HangUp() override { peer_->Unplug(); }
  void Recover() override { ValuesCome(); }
  Clock::duration HeldOpen() const override { return heldOpen_; }

 private:
  // Sampling that ended after failed polls is started again, as often as
  // it ends, until a recording holds values.
  bool ValuesCome() {
    const auto until = Clock::now() + kTuningModulePatience;
    while (Clock::now() < until) {
      if (!link_.IsSampling()) link_.StartSampling();
      if (!Exchange().empty()) return true;
    }
    return false;
  }

  static constexpr std::int16_t kEngineSpeed = 2;
  sim::SimHidBackend backend_;
  sim::HidBackendScope scope_;
  std::shared_ptr<Peer> peer_ = std::make_shared<Peer>();
  Link link_;
  bool ready_ = false;
  Clock::duration heldOpen_{};
};

// The handheld tuner on a pseudo-terminal: the values of one PID it
// streams, taken over a short recording.
class HandheldTunerRig : public Rig {
 public:
  HandheldTunerRig() {
    setenv("XDG_DATA_HOME", dir_.Path().c_str(), 1);
    // One selected PID of one word, its value the raw word / 4.
    std::filesystem::create_directories(dir_.Path() + "/talmik7");
    std::ofstream(dir_.Path() + "/talmik7/" + tuner::kPidFileName, std::ios::binary)
        << "Speed,000D,,,,,,,\"2,W,U\",Speed,,,,,,,,,,,0,1\r\n";
    tuner_->SetPid(kPid, 2, 4 * 1843);
    tuner_->RegisterAsComPort(kPort);
    device_ = std::make_unique<DiabloPredator>();
    ready_ = device_->Connect(kPort) == 0 && device_->StartStreaming() == 0 && device_->ActiveCount() == 1;
  }
  ~HandheldTunerRig() override {
    device_.reset();
    unsetenv("XDG_DATA_HOME");
  }
  bool Ready() const { return ready_; }
  std::vector<double> Exchange() override {
    device_->ClearRecorded();
    if (device_->BeginRecording() != 0) return {};
    // The tuner streams a frame every 20 ms.
    const auto until = Clock::now() + std::chrono::milliseconds(150);
    while (Clock::now() < until) {
      device_->Update();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    device_->EndRecording();
    std::vector<double> values;
    for (const PidSample& sample : device_->GetSamples(*device_->GetActivePID(0))) values.push_back(sample.value);
    return values;
  }
  double Expected() const override { return 1843; }
  void SetFault(LineFault fault) override { tuner_->SetLineFault(fault); }
  void HangUp() override { tuner_.reset(); }
  // A stream that stayed quiet too long has ended: it is started again.
  void Recover() override {
    if (!device_->IsStreaming()) device_->StartStreaming();
  }

 private:
  static constexpr int kPort = 5;
  static constexpr std::uint16_t kPid = 0x0D;
  test::TempDir dir_;
  std::unique_ptr<sim::SimPredator> tuner_ = std::make_unique<sim::SimPredator>();
  std::unique_ptr<DiabloPredator> device_;
  bool ready_ = false;
};

struct Device {
  const char* id;  // the test's name
  const char* name;
  std::function<std::unique_ptr<Rig>(bool& ready)> make;
};

template <typename R>
Device Make(const char* id, const char* name) {
  auto make = [](bool& ready) {
    auto rig = std::make_unique<R>();
    ready = rig->Ready();
    return std::unique_ptr<Rig>(std::move(rig));
  };
  return {id, name, make};
}

const Device kDevices[] = {
    Make<CpuBoxRig>("CpuBox", "the dyno's CPU box (serial)"),
    Make<TorqueConverterRig>("TorqueConverter", "the torque converter (serial)"),
    Make<WidebandRig>("WidebandModule", "the wideband module (HID stream)"),
    Make<BreakoutRig>("BreakoutBoard", "the breakout board (HID reports)"),
    Make<TuningModuleRig<sim::SimTunevex3Usb, tunevex::Tunevex3Usb>>("TuningModuleIIIUsb",
                                                                     "the III USB tuning module (HID stream)"),
    Make<TuningModuleRig<sim::SimTunevexBMW, tunevex::TunevexBMW>>("TuningModuleBMW",
                                                                   "the BMW tuning module (HID stream)"),
    Make<HandheldTunerRig>("HandheldTuner", "the handheld tuner (serial)"),
};

struct Fault {
  const char* id;
  LineFault fault;
};
const Fault kFaults[] = {
    {"Silence", LineFault::Silence},
    {"GarbageBeforeTheAnswer", LineFault::Garbage},
    {"ShortAnswer", LineFault::Short},
    {"LateAnswer", LineFault::Late},
};

void PrintTo(const Device& device, std::ostream* os) { *os << device.name; }
void PrintTo(const Fault& fault, std::ostream* os) { *os << fault.id; }

// Runs an exchange and checks it kept to its budget.
std::vector<double> TimedExchange(Rig& rig) {
  const auto start = Clock::now();
  std::vector<double> values = rig.Exchange();
  EXPECT_LT(Clock::now() - start - rig.HeldOpen(), kExchangeBudget);
  return values;
}

// One device under one fault.
class DeviceLineFaults : public ::testing::TestWithParam<std::tuple<Device, Fault>> {};

TEST_P(DeviceLineFaults, NoWrongValueAndBackInStepAfterwards) {
  const auto& [device, fault] = GetParam();
  bool ready = false;
  std::unique_ptr<Rig> rig = device.make(ready);
  ASSERT_TRUE(ready);
  const std::vector<double> before = TimedExchange(*rig);
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(before.back(), rig->Expected());

  rig->SetFault(fault.fault);
  for (int i = 0; i < 2; ++i) {
    const std::vector<double> values = TimedExchange(*rig);
    for (double v : values) EXPECT_EQ(v, rig->Expected());
  }

  rig->SetFault(LineFault::None);
  // A late answer still on its way lands before the recovery.
  if (fault.fault == LineFault::Late) std::this_thread::sleep_for(std::chrono::milliseconds(sim::kLateAnswerMs + 50));
  rig->Recover();
  std::vector<double> after;
  for (int i = 0; i < 3 && after.empty(); ++i) after = TimedExchange(*rig);
  ASSERT_FALSE(after.empty());
  for (double v : after) EXPECT_EQ(v, rig->Expected());
}

INSTANTIATE_TEST_SUITE_P(EveryDeviceEveryFault, DeviceLineFaults,
                         ::testing::Combine(::testing::ValuesIn(kDevices), ::testing::ValuesIn(kFaults)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).id) + "_" + std::get<1>(info.param).id;
                         });

class DeviceHangUp : public ::testing::TestWithParam<Device> {};

TEST_P(DeviceHangUp, FailsTheExchangeAtOnce) {
  const Device& device = GetParam();
  bool ready = false;
  std::unique_ptr<Rig> rig = device.make(ready);
  ASSERT_TRUE(ready);
  ASSERT_FALSE(TimedExchange(*rig).empty());
  rig->HangUp();
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(TimedExchange(*rig).empty()) << i;
}

INSTANTIATE_TEST_SUITE_P(EveryDevice, DeviceHangUp, ::testing::ValuesIn(kDevices),
                         [](const auto& info) { return std::string(info.param.id); });

}  // namespace
}  // namespace talmik7
