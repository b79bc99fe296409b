/*
 * Checks the in-memory run model: the channels, data blocks and gear tables of a run, and the set
 * that holds the runs. The add calls return the new item's index, which the tests use to reach it.
 * An id carries an instance number above a 16-bit type, so adding and removing by type count the
 * matches already in the list. Other lists keep plain pointers to channels and units, so clearing
 * has to empty them along with their owners.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Graphinfo.h"

using namespace talmik7;

TEST(RunDataModel, ChannelIdsCountInstancesOfTheSameType) {
  TRunData run;
  run.AddChannel(ChannelId(1), 1, "Time");
  EXPECT_EQ(run.AddChannel(ChannelId(2), 2, "Speed"), 1u);
  run.AddChannel(ChannelId(3), 5, "RPM");
  run.AddChannel(ChannelId(2), 2, "Speed");
  // The result is a list index, here 4, not an instance number. Two channels of type 2 came
  // before, so this one's id gets 2 in its high half: 0x20002.
  std::uint32_t third = run.AddNumberedChannel(ChannelId(2), 2, 1, "Speed");
  ASSERT_EQ(run.ChannelCount(), 5u);
  EXPECT_EQ(run.Channels[1]->Id, ChannelId(0x2));
  EXPECT_EQ(run.Channels[3]->Id, ChannelId(0x10002));
  EXPECT_EQ(run.Channels[third]->Id, ChannelId(0x20002));
  EXPECT_EQ(run.Channels[third]->Numbered, 1);
  EXPECT_EQ(run.Channels[third]->UnitType, 2);
  EXPECT_EQ(run.Channels[3]->Numbered, 0);
  // A float channel id from the name list counts by its low 16 bits too.
  run.AddChannel(ChannelId(0x8000), 0, "*EGT");
  // The first 0x8000 channel took index 5; this one counts it as an earlier instance and becomes
  // 0x18000.
  EXPECT_EQ(run.AddChannel(ChannelId(0x8000), 0, "*EGT"), 6u);
  EXPECT_EQ(run.Channels[6]->Id, ChannelId(0x18000));
}

TEST(RunDataModel, FreshRecordsCarryTheirMarkers) {
  TRunData run;
  EXPECT_EQ(run.CleanRPM, 1);
  EXPECT_EQ(run.CF, 1.0);
  EXPECT_EQ(run.Flags, 0u);
  TChannel c;
  EXPECT_EQ(c.SmoothKey, -1);
  EXPECT_EQ(c.CFKey, -1);
  // With infinite limits no finite value lies outside the range until a real limit is set.
  EXPECT_TRUE(std::isinf(c.UpperLimit) && c.UpperLimit > 0);
  EXPECT_TRUE(std::isinf(c.LowerLimit) && c.LowerLimit < 0);
  for (const auto& p : c.LimitPairs) {
    EXPECT_TRUE(std::isinf(p.Low) && p.Low < 0);
    EXPECT_TRUE(std::isinf(p.High) && p.High > 0);
  }
  EXPECT_FALSE(HasValue(kNoValue));
  EXPECT_TRUE(HasValue(-1e308));
}

TEST(RunDataModel, AddBlocksSizeTheirArrays) {
  TRunData run;
  run.AddDrumData(0);
  // Index 1, because the empty block above already took index 0.
  std::uint32_t d = run.AddDrumData(5);
  run.AddRPMData(3);
  run.AddIntData(4);
  run.AddFloatData(6);
  EXPECT_TRUE(run.Drums[0]->Ticks.empty());
  EXPECT_EQ(run.Drums[d]->Count, 5u);
  for (auto* v : {&run.Drums[d]->Speed, &run.Drums[d]->SpeedTimes, &run.Drums[d]->Accel, &run.Drums[d]->PulseTimes})
    EXPECT_EQ(v->size(), 5u);
  EXPECT_EQ(run.Drums[d]->Ticks.size(), 5u);
  EXPECT_EQ(run.RPMs[0]->RPM.size(), 3u);
  EXPECT_EQ(run.Sensors[0]->Times.size(), 4u);
  EXPECT_EQ(run.Floats[0]->Values.size(), 6u);
}

TEST(RunDataModel, RemovingKeepsOrderAndRefusesIndexesBeyondTheList) {
  TRunData run;
  for (std::uint32_t n : {1u, 2u, 3u}) run.AddDrumData(n);
  EXPECT_FALSE(run.RemoveDrumData(3));
  EXPECT_EQ(run.DrumCount(), 3u);
  EXPECT_TRUE(run.RemoveDrumData(1));
  ASSERT_EQ(run.DrumCount(), 2u);
  EXPECT_EQ(run.Drums[0]->Count, 1u);
  EXPECT_EQ(run.Drums[1]->Count, 3u);

  // Float blocks by type: the k-th block whose id has that type.
  for (std::uint32_t id : {0x8000u, 0x8001u, 0x18000u, 0x8000u}) {
    // Indexes 0 to 3 get the ids 0x8000, 0x8001, 0x18000 and 0x8000, so type 0x8000 matches at 0,
    // 2 and 3. Occurrences count from 0: number 3 is refused, and number 1 is index 2.
    run.Floats[run.AddFloatData(1)]->Id = ChannelId(id);
  }
  run.Floats[3]->Name = "last";
  EXPECT_FALSE(run.RemoveFloatDataOfType(ChannelId(0x8000), 3));
  EXPECT_FALSE(run.RemoveFloatData(4));
  EXPECT_TRUE(run.RemoveFloatDataOfType(ChannelId(0x8000), 1));  // the one with id 0x18000
  ASSERT_EQ(run.FloatCount(), 3u);
  EXPECT_EQ(run.Floats[2]->Name, "last");
  EXPECT_EQ(run.Floats[1]->Id, ChannelId(0x8001));
}

TEST(RunDataModel, SharedGearsSurviveOneChannelAndClearingFreesAllOnce) {
  TRunData run;
  run.AddChannel(ChannelId(3), 5, "RPM");
  run.AddChannel(ChannelId(13), 9, "Power");
  run.AddChannel(ChannelId(21), 10, "Torque");
  run.Channels[0]->ResetGears(3);
  ASSERT_TRUE(run.Channels[0]->Gears);
  EXPECT_EQ(run.Channels[0]->Gears->Ratio, std::vector<float>(3, 1.0f));
  EXPECT_EQ(run.Channels[0]->Gears->Gear, std::vector<std::int32_t>(3, 0));
  run.Channels[1]->Gears = run.Channels[0]->Gears;
  run.Channels[2]->Gears = run.Channels[0]->Gears;
  // A weak pointer shows when the table is freed without keeping it alive, as another shared
  // pointer would.
  std::weak_ptr<TGears> watch = run.Channels[0]->Gears;

  run.Channels.erase(run.Channels.begin());
  EXPECT_FALSE(watch.expired());
  EXPECT_EQ(run.Channels[1]->Gears->Count, 3u);

  // These are plain pointers into Channels, taken after the erase has shifted the list. Clear has
  // to drop them, or they would be left pointing at freed channels.
  run.XChannels.push_back(run.Channels[0].get());
  run.Selected[4] = run.Channels[1].get();
  run.Title = "t";
  run.Clear();
  run.Clear();
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(run.ChannelCount(), 0u);
  EXPECT_EQ(run.XCount(), 0u);
  EXPECT_EQ(run.Selected[4], nullptr);
  EXPECT_TRUE(run.Title.empty());
}

TEST(RunDataModel, ResetGearsToZeroKeepsTheTableEmpty) {
  TChannel c;
  c.ResetGears(2);
  // Holding the old table keeps its address in use, so the comparison below can't succeed by way
  // of a new table allocated in the same place.
  auto table = c.Gears;
  c.ResetGears(0);
  EXPECT_EQ(c.Gears, table);  // the same table, emptied
  EXPECT_EQ(c.Gears->Count, 0u);
  EXPECT_TRUE(c.Gears->Ratio.empty() && c.Gears->Start.empty() && c.Gears->End.empty() && c.Gears->Gear.empty());
}

TEST(RunDataModel, SetChannelCountReplacesTheList) {
  TRunData run;
  run.AddChannel(ChannelId(2), 2, "Speed");
  run.Selected[0] = run.Channels[0].get();
  run.SetChannelCount(4);
  EXPECT_EQ(run.ChannelCount(), 4u);
  EXPECT_EQ(run.Channels[0]->Id, ChannelId(0));
  EXPECT_EQ(run.Selected[0], nullptr);
  run.SetChannelCount(0);
  EXPECT_EQ(run.ChannelCount(), 0u);
}

TEST(RunDataModel, ClearingTheSetThenDestroyingItFreesEachRunOnce) {
  auto set = std::make_unique<TDllData>();
  for (int i = 0; i < 3; ++i) {
    auto run = std::make_unique<TRunData>();
    run->AddChannel(ChannelId(1), 1, "Time");
    set->Runs.push_back(std::move(run));
  }
  set->Units.push_back(std::make_unique<TUnit>());
  set->DistinctIds = {ChannelType::None, ChannelType::Time};
  // Plain pointers into Units: ClearRuns drops this list but leaves the unit it points to.
  set->DistinctUnits = {nullptr, set->Units[0].get()};
  set->Graphable[0] = {1, 1};
  set->ClearRuns();
  EXPECT_EQ(set->RunCount(), 0u);
  EXPECT_EQ(set->DistinctCount(), 0u);
  EXPECT_TRUE(set->DistinctUnits.empty());
  EXPECT_TRUE(set->Graphable[0].empty());
  EXPECT_EQ(set->UnitCount(), 1u);  // units stay with the set
  set->ClearRuns();
  set.reset();
}
