// A simulated dyno on port com1 with its slot objects, a manual host clock,
// and a run configuration the measures and controls read their parameters
// from.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ByteIO.h"
#include "Clock.h"
#include "RunFileFormat.h"
#include "SimCpuBox.h"
#include "TempDir.h"
#include "UserPrompt.h"
#include "dyno/Cpu.h"
#include "dyno/modules/Lego.h"

namespace talmik7::test {

using Bytes = std::vector<std::uint8_t>;

class DynoTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::SetClock(&clock); }
  void TearDown() override {
    slots.clear();
    cpu.reset();
    platform::SetClock(nullptr);
  }

  // Opens the link and makes the slot objects, as the dyno object does.
  // The simulated box always answers here, but on a loaded machine later
  // than a real box's time-outs allow: each reply is waited for up to the
  // link's bound for a silent box.
  void Connect() {
    cpu = std::make_unique<Cpu>(port, StreamLink::Timing{Cpu::kByteTimeoutMs, kPatientTotalMs});
    ASSERT_EQ(cpu->Connected(), 1);
    for (int s = 0; s <= cpu->HighestSlot(); ++s) slots.push_back(Lego::Make(cpu.get(), static_cast<std::uint8_t>(s)));
  }
  pModule* Slot(int s) { return slots.at(static_cast<std::size_t>(s)).get(); }

  // A run configuration (header, title, notes, run block) followed by
  // `body`, opened for reading by the link.
  void Configure(const Bytes& body) {
    ByteWriter w;
    runfile::Header header;
    header.stamp = runfile::Stamp(runfile::RunFileVersion::MH703);
    header.titleLength = 4;
    header.code = "RO";
    header.Write(w);
    w.Bytes("Run", 4);
    runfile::RunBlock{}.Write(w);
    w.Bytes(body);
    WriteFile(dir.File("run.cfg"), w.Take());
    ASSERT_TRUE(cpu->RunFile().ReadConfigHead(dir.File("run.cfg")));
  }

  // Advances the dyno and the host clock together.
  void Run(double seconds) {
    box.Advance(seconds);
    clock.Advance(static_cast<std::uint32_t>(seconds * 1000.0 + 0.5));
  }

  static constexpr std::uint32_t kPatientTotalMs = 2000;

  sim::SimCpuBox box;
  std::string port = box.RegisterAsComPort(1);
  platform::ScriptedPrompt prompt;
  platform::ManualClock clock{100000};
  TempDir dir;
  std::unique_ptr<Cpu> cpu;
  std::vector<std::unique_ptr<Lego>> slots;
};

// The 70-byte parameter header of a measure.
inline Bytes ParameterHeader(std::uint32_t id, std::uint8_t flags, std::vector<double> parameters = {}) {
  runfile::MeasureHeader h;
  h.SetMeasureId(id);
  h.SetFlags(flags);
  for (std::size_t k = 0; k < parameters.size(); ++k) h.SetParameter(static_cast<int>(k), parameters[k]);
  return Bytes(h.bytes.begin(), h.bytes.end());
}

inline void Append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

inline Bytes U16Bytes(std::uint16_t v) { return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)}; }

constexpr std::uint8_t kLive = runfile::MeasureHeader::kLive;
constexpr std::uint8_t kSaved = runfile::MeasureHeader::kSaved;
constexpr std::uint8_t kCounted = runfile::MeasureHeader::kCounted;

}  // namespace talmik7::test
