// A simulated dyno on port com1 behind the library's exports: the program
// path points at a temporary folder that holds the dyno configuration
// files, and the library's state starts empty for every test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ByteIO.h"
#include "DiveConfigWriter.h"
#include "Kavrin32.h"
#include "Makeruninfo.h"
#include "ProgramFolder.h"
#include "Registry.h"
#include "SimCpuBox.h"
#include "TempDir.h"
#include "UserPrompt.h"
#include "dyno/Cpu.h"
#include "dyno/Dive.h"
#include "dyno/LibraryState.h"
#include "dyno/modules/ModuleProfiles.h"

namespace talmik7::test {

using Bytes = std::vector<std::uint8_t>;

class DiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetProgramPathOverride(dir.File("Talmik7"));
    ::setenv("XDG_DATA_HOME", dir.File("data").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
    // Replies of the simulated box may come late on a loaded machine.
    State().linkTiming = {Cpu::kByteTimeoutMs, kPatientTotalMs};
    run.SetComPort("com1");
    run.redline = 7000.0;
    run.tireSpeedRating = 150.0;
  }
  void TearDown() override {
    Disconnect();
    State() = KavrinState{};
    platform::SetProgramPathOverride("");
  }
  static constexpr std::uint32_t kPatientTotalMs = 2000;

  // The dyno of most cases: weather, RPM modules, drum (revision 2).
  void StandardDyno(int rpmModules = 1) {
    std::uint8_t slot = 1;
    box.AddModule(slot++, kAtmo, 1);
    for (int i = 0; i < rpmModules; ++i) box.AddModule(slot++, kRpm, 1);
    box.AddModule(slot++, kDrum, 2);
  }

  void WriteConfig(int dyno, const DiveConfigRecord& fields) {
    ASSERT_TRUE(WriteDiveConfigFile(dir.File(DiveConfigFileName(dyno)), fields));
  }
  void WriteConfig() { WriteConfig(1, SampleDiveConfig()); }

  // Channel ids of the record's hardware list, in order.
  std::vector<std::uint32_t> ChannelIds() const {
    std::vector<std::uint32_t> ids;
    if (!run.hardwareList.empty())
      for (auto& ch : run.hardwareList.front()->channels) ids.push_back(ch->id.Value());
    return ids;
  }

  void SetOption(const std::string& name, auto value) {
    platform::Registry reg;
    ASSERT_TRUE(reg.OpenKey(GetLibraryRegKey(), true));
    if constexpr (std::is_same_v<decltype(value), bool>)
      reg.WriteBool(name, value);
    else if constexpr (std::is_integral_v<decltype(value)>)
      reg.WriteInteger(name, value);
    else if constexpr (std::is_floating_point_v<decltype(value)>)
      reg.WriteFloat(name, value);
    else
      reg.WriteString(name, value);
    reg.CloseKey();
  }

  TempDir dir;
  sim::SimCpuBox box;
  std::string port = box.RegisterAsComPort(1);
  platform::ScriptedPrompt prompt;
  TMakeRun run;
};

// A run configuration taken apart record by record; the sizes each record
// announces must match its contents.
struct ParsedConfig {
  struct Measure {
    std::uint16_t slot, size, kind;
    Bytes header;  // 70 bytes
    Bytes body;
  };
  struct Control {
    std::vector<std::uint16_t> slots, measures;
    std::uint16_t size;
    Bytes body;  // from the kind on
  };
  Bytes head;  // header, title, notes, run block
  std::vector<Measure> measures;
  std::vector<Control> controls;
};

inline ParsedConfig ParseRunConfig(const Bytes& bytes) {
  ParsedConfig p;
  ByteReader r(bytes);
  const std::int32_t t = r.I32At(32), n = r.I32At(36);
  p.head = r.Bytes(50 + static_cast<std::size_t>(t) + static_cast<std::size_t>(n) + 52);
  const std::uint16_t m = r.U16(), k = r.U16();
  for (int i = 0; i < m; ++i) {
    ParsedConfig::Measure rec;
    rec.slot = r.U16();
    rec.size = r.U16();
    const std::size_t start = r.Pos();
    rec.kind = r.U16();
    rec.header = r.Bytes(70);
    std::size_t body = 0;
    switch (rec.kind) {
      case 1:
        body = 6 + 8 * static_cast<std::size_t>(r.U16At(r.Pos() + 4));
        break;
      case 2:
        body = 28;
        break;
      case 3:
        body = 112;
        break;
      case 4:
        body = 99 + 8 * static_cast<std::size_t>(r.I32At(r.Pos() + 95));
        break;
      default:
        ADD_FAILURE() << "measure kind " << rec.kind;
    }
    rec.body = r.Bytes(body);
    if (rec.kind == 1 || rec.kind == 4) {
      EXPECT_EQ(rec.size, r.Pos() - start) << "measure " << i;
    }
    p.measures.push_back(std::move(rec));
  }
  for (int i = 0; i < k; ++i) {
    ParsedConfig::Control rec;
    const std::uint16_t modules = r.U16(), measures = r.U16();
    rec.size = r.U16();
    for (int j = 0; j < modules; ++j) rec.slots.push_back(r.U16());
    for (int j = 0; j < measures; ++j) rec.measures.push_back(r.U16());
    rec.body = r.Bytes(rec.size - 2u * (modules + measures));
    p.controls.push_back(std::move(rec));
  }
  EXPECT_TRUE(r.AtEnd()) << r.Remaining() << " bytes left over";
  return p;
}

inline std::uint32_t IdOf(const ParsedConfig::Measure& m) { return GetU32(m.header.data()); }

}  // namespace talmik7::test
