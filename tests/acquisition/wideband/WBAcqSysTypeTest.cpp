// The wideband module as acquisition type 3: its channels and their ids,
// the run-file blocks it writes, a missing module.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "SimWidebandModule.h"
#include "TempDir.h"
#include "acquisition/framework/LostDeviceRun.h"
#include "acquisition/hid/HidFixture.h"
#include "dyno/Cpu.h"
#include "wideband/WBAcqSysType.h"

namespace talmik7 {
namespace {

using namespace wideband;

class WBAcqSysTypeTest : public test::HidFixture {
 protected:
  // The path lies in the fresh temporary folder, where no such file exists, so the Cpu cannot open
  // a real port.
  WBAcqSysTypeTest() : cpu(dir_.File("no-such-port")) {}
  // Analog tables are looked up in the user's data folder. Pointing it at the temporary folder
  // keeps a table on the developer's machine from giving the analog inputs values, which would
  // change the save count of 4.
  void SetUp() override { setenv("XDG_DATA_HOME", dir_.Path().c_str(), 1); }
  void TearDown() override { unsetenv("XDG_DATA_HOME"); }
  // Must stay declared before cpu, whose initialiser calls dir_.File().
  test::TempDir dir_;
  Cpu cpu;
};

TEST_F(WBAcqSysTypeTest, NoModuleConnectsToNothingAndSavesNothing) {
  WBAcqSysType type(nullptr);
  EXPECT_EQ(type.GetTypeCode(), kAcqWB);
  EXPECT_EQ(type.Name(), "Lambrex");
  // Connecting fails, yet the calls below must all remain usable, and SaveData() counts having
  // nothing to write as success.
  EXPECT_EQ(type.Connect(nullptr), kNoModule);
  EXPECT_EQ(type.ChannelCount(), 0u);
  EXPECT_EQ(type.GetSaveCount(), 0);
  EXPECT_EQ(type.Update(), 0);
  type.BeginRun();
  type.EndRun();
  EXPECT_TRUE(type.SaveData());
}

TEST_F(WBAcqSysTypeTest, ChannelsWithTheirIdsNamesUnitsAndRangesShowTheModulesValues) {
  auto sim = std::make_shared<sim::SimWidebandModule>();
  backend.Add(sim);
  WBAcqSysType type(nullptr);
  ASSERT_EQ(type.Connect(nullptr), 0);
  ASSERT_EQ(type.ChannelCount(), 6u);
  struct Expected {
    // The low half is 0x8300 for the first three channels and 0x8700 for the rest; the high half
    // counts 0, 1, 2 within each group, so 0x28300 is the third of its group.
    std::uint32_t id;
    const char* name;
    std::uint32_t unit;
  };
  const Expected expected[] = {{0x8300, "*LBX-", 0},    {0x18300, "*LBX-", 0},      {0x28300, "*LBX-RPM", 5},
                               {0x8700, "*LBX-AFR", 6}, {0x18700, "*LBX-RELAY", 0}, {0x28700, "*LBX-WARN", 0}};
  for (std::uint32_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(type.Channel(i)->id.Value(), expected[i].id);
    EXPECT_EQ(type.Channel(i)->name, expected[i].name);
    EXPECT_EQ(type.Channel(i)->unitType, expected[i].unit);
  }
  EXPECT_DOUBLE_EQ(type.Channel(3)->RangeMin(), 10.0);
  EXPECT_DOUBLE_EQ(type.Channel(3)->RangeMax(), 20.0);
  EXPECT_TRUE(type.Module()->IsPolling());
  ASSERT_TRUE(WaitFor([&] {
    type.Update();
    return std::abs(type.Channel(3)->value - 14.7) < 1e-4;
  }));
  EXPECT_DOUBLE_EQ(type.Channel(2)->value, 3000.0);
  EXPECT_DOUBLE_EQ(type.Channel(4)->value, 0.0);
  // The analog inputs without a table can never have a value: the run keeps
  // the other four.
  EXPECT_EQ(type.GetSaveCount(), 4);

  // The module stopped answering: it counts as not answering, is asked on,
  // and is taken back once it answers again, without a reset.
  WidebandModule* module = type.Module();
  sim->Set([](sim::SimWidebandModule::State& s) { s.silent = true; });
  ASSERT_TRUE(WaitFor([&] { return !type.Answering(); }));
  EXPECT_TRUE(module->IsPolling());
  sim->Set([](sim::SimWidebandModule::State& s) { s.silent = false; });
  ASSERT_TRUE(WaitFor([&] { return type.Answering(); }));
  // The same object has to survive the silence, so a pointer to it stays usable while the module
  // does not answer.
  EXPECT_EQ(type.Module(), module);
  type.Reset();
  ASSERT_NE(type.Module(), nullptr);
  EXPECT_TRUE(type.Module()->IsPolling());
  EXPECT_EQ(type.ChannelCount(), 6u);
}

TEST_F(WBAcqSysTypeTest, AModuleUnpluggedDuringARunKeepsItsSamplesAndMarksTheRestAsNoValue) {
  auto sim = std::make_shared<sim::SimWidebandModule>();
  backend.Add(sim);
  WBAcqSysType type(&cpu);
  ASSERT_EQ(type.Connect(nullptr), 0);
  type.Reset();
  // Taken after Reset() and before the run, as the mark from which an answer inside the run is
  // looked for.
  const std::uint32_t polls = type.Module()->PollCount();
  type.BeginRun();
  const auto begun = std::chrono::steady_clock::now();
  ASSERT_GT(test::AnsweredInRun([&] { return type.Module()->PollCount(); }, polls, begun), 0.0)
      << "the source answered inside the run";
  sim->Unplug();
  // Unplugging ends the polling, unlike silence, through which the module is still asked.
  ASSERT_TRUE(WaitFor([&] { return !type.Module()->IsPolling(); }));
  // The run goes on without the module for this long; the same 600 goes to
  // ExpectKeptUntilTheLoss() below and has to match.
  test::LiveUpdatesFor([&] { type.Update(); }, 600);
  type.EndRun();
  const double runMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begun).count();
  cpu.RunFile().Begin(dir_.File("run.drf"), nullptr, 0);
  // The blocks start after what Begin() wrote, so reading them back needs this offset.
  const std::size_t head = cpu.RunFile().Position();
  const int count = type.GetSaveCount();
  EXPECT_TRUE(type.SaveData()) << "every block written: the run is complete";
  const auto blocks = test::ReadFloatBlocks(cpu.RunFile().Bytes(), head);
  ASSERT_EQ(blocks.size(), static_cast<std::size_t>(count));
  ASSERT_EQ(blocks.size(), 4u);
  for (const auto& b : blocks) test::ExpectKeptUntilTheLoss(b, runMs, 600);
}

}  // namespace
}  // namespace talmik7
