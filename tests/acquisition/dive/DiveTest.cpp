// The dyno object on the simulated box: the slot objects and systems it
// makes, reading a run configuration, and the trailer of a saved run.
#include "AcqSystem.h"
#include "DiveFixture.h"
#include "RunFileFormat.h"
#include "dyno/Dive.h"
#include "dyno/RunConfig.h"
#include "dyno/modules/Modules.h"
#include "framework/AcqSystemList.h"

using namespace talmik7;
using namespace talmik7::test;

namespace {

using DiveObject = DiveTest;

AcqSystemList WidebandAndGeneric() {
  AcqSystemList list;
  list.entries.emplace_back(kAcqWB);
  list.entries.emplace_back(kAcqGeneric);
  return list;
}

TEST_F(DiveObject, OnlyAnAirFuelModuleThatAnswersSwitchesTheWidebandSystemOn) {
  struct Case {
    std::uint8_t type, revision;
    bool wideband;
  };
  for (Case c : {Case{kAfr, 1, true}, Case{kAfr, 0, false}, Case{kTrq, 1, false}}) {
    sim::SimCpuBox box;
    box.RegisterAsComPort(2);
    box.AddModule(1, c.type, c.revision);
    const AcqSystemList list = WidebandAndGeneric();
    Dive dive("com2", &list);
    ASSERT_EQ(dive.connected(), 1);
    EXPECT_EQ(dive.AirFuelAnswered(), c.wideband);
    ASSERT_EQ(dive.Systems().size(), 2u);
    EXPECT_EQ(dive.Systems()[0]->IsEnabled(), c.wideband) << int(c.type) << "/" << int(c.revision);
    EXPECT_TRUE(dive.Systems()[1]->IsEnabled());
  }
}

// A system whose class is not built yet is listed, but cannot be chosen.
TEST_F(DiveObject, ASystemNotBuiltIsOfferedGreyed) {
  sim::SimCpuBox box;
  box.RegisterAsComPort(2);
  AcqSystemList list;
  constexpr std::uint32_t kTypeWithoutClass = 9;
  list.entries.emplace_back(kTypeWithoutClass);
  list.entries.emplace_back(kAcqDP);
  Dive dive("com2", &list);
  ASSERT_EQ(dive.Systems().size(), 2u);
  EXPECT_FALSE(dive.Systems()[0]->IsEnabled());
  EXPECT_TRUE(dive.Systems()[1]->IsEnabled());
  EXPECT_EQ(dive.Systems()[1]->GetName(), "DiabloSport Predator");
}

TEST_F(DiveObject, ABoxWithoutModulesWalksNoSlot) {
  Dive dive("com1", nullptr);
  ASSERT_EQ(dive.connected(), 1);
  EXPECT_EQ(dive.highestSlot(), 0);
  EXPECT_NE(dynamic_cast<ModZero*>(dive.ModuleAt(0)), nullptr);
  EXPECT_EQ(dive.SlotObject(1), nullptr);
  EXPECT_EQ(dive.EndRun().samples, 0);

  // A run file of such a dyno: head, counts 0/0/0, nothing else.
  const std::string path = dir.File("empty.drf");
  EXPECT_TRUE(dive.SaveRun(path));
  const Bytes file = ReadFile(path);
  ASSERT_GE(file.size(), 6u);
  EXPECT_EQ(Bytes(file.end() - 6, file.end()), (Bytes{0, 0, 0, 0, 0, 0}));
}

TEST_F(DiveObject, AConfigurationThatCannotBeOpenedLeavesNoMeasures) {
  StandardDyno();
  WriteConfig();
  ASSERT_EQ(CardCheck(&run), 0);
  ASSERT_EQ(ResetRun(&run), 0);
  Dive& dive = *State().dive;
  ASSERT_GT(dive.measureCount(), 0);
  EXPECT_FALSE(dive.ReadRunConfig(dir.File("missing.cfg")));
  EXPECT_EQ(dive.measureCount(), 0);
  EXPECT_EQ(dive.controlCount(), 0);
  EXPECT_EQ(dive.MeasureAt(0), nullptr);
  EXPECT_EQ(dive.Value(0), 0.0);
}

TEST_F(DiveObject, ASavedRunCountsEverySlotAndWritesEachIdentity) {
  // Slot 3 is empty (answers type 0) between the RPM and drum modules.
  box.AddModule(1, kAtmo, 1);
  box.AddModule(2, kRpm, 1);
  box.AddModule(3, 0, 0);
  box.AddModule(4, kDrum, 2);
  WriteConfig();
  ASSERT_EQ(CardCheck(&run), 0);
  ASSERT_EQ(ResetRun(&run), 0);
  Dive& dive = *State().dive;
  dive.BeginRun();
  box.Advance(0.5);
  dive.Update();
  dive.EndRun();
  const std::string path = dir.File("run.drf");
  dive.SaveRun(path);
  const Bytes file = ReadFile(path);
  // The trailer: four 3-byte identities, then the brake control's record
  // (the RPM control is saved too; they close the file).
  Bytes identities = {1, kAtmo, 1, 2, kRpm, 1, 3, 0, 0, 4, kDrum, 2};
  auto found = std::search(file.begin(), file.end(), identities.begin(), identities.end());
  EXPECT_NE(found, file.end());
  // The counts record after the head: 5 saved measures, 4 slot identities and
  // the breakout board's state record, 2 controls.
  ByteReader r(file);
  const std::size_t head = runfile::kHeaderSize + static_cast<std::size_t>(r.I32At(32)) +
                           static_cast<std::size_t>(r.I32At(36)) + runfile::kRunBlockSize + runfile::kCpuInfoSize;
  EXPECT_EQ(r.U16At(head), 5);
  EXPECT_EQ(r.U16At(head + 2), 5);
  EXPECT_EQ(r.U16At(head + 4), 2);
}

}  // namespace
