/*
 * Checks the library's start-up and shut-down, the options it takes from two registry keys, the
 * list that gives names their ids, and the channel type table. The fixture's tests usually store
 * values, run InitSolmet32 or one of the reads, then look at the shared options object and the
 * registry. Options and name list outlive a single call, so the options are reset around a test
 * and the library is freed after it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <type_traits>

#include "Registry.h"
#include "RunFileBuilder.h"
#include "Solmet32.h"
#include "TempDir.h"
#include "rundata/GenericIDList.h"
#include "rundata/SolmetOptions.h"

using namespace talmik7;
using platform::Hive;
using platform::Registry;

namespace {

class SolmetEntry : public ::testing::Test {
 protected:
  // The options are one object shared by the whole process, and a read that finds no stored value
  // can leave a field as it was, so leftovers from an earlier test would show through.
  void SetUp() override { SolmetOptions() = TSolmetOptions{}; }
  void TearDown() override {
    FreeSolmet32();
    SolmetOptions() = TSolmetOptions{};
  }
  // Opens the key and creates it when missing. A check that a key is absent must therefore use
  // KeyExists on a fresh Registry, since calling this would make the key.
  static Registry Key(const char* key) {
    Registry r(Hive::CurrentUser);
    r.OpenKey(key, true);
    return r;
  }
};

}  // namespace

TEST_F(SolmetEntry, MissingCalculationValuesAreWrittenWithTheirDefaults) {
  Key(kSolmetKeyA);  // the key exists, the values do not
  EXPECT_EQ(InitSolmet32(), 0);
  Registry a = Key(kSolmetKeyA);
  EXPECT_EQ(a.ReadFloat("Max Drift Rate"), 0.75);
  EXPECT_EQ(a.ReadFloat("Min Gear Time"), 0.75);
  EXPECT_EQ(a.ReadFloat("Max RPM Fill Time"), 0.125);
  EXPECT_FALSE(a.ValueExists("Show Complete List"));
  EXPECT_FALSE(a.ValueExists("Drum Tab Window"));
  // Asked before Key(kSolmetKeyB) below, which would create the key itself and hide a start-up
  // that had not.
  EXPECT_TRUE(Registry(Hive::CurrentUser).KeyExists(kSolmetKeyB));
  EXPECT_FALSE(Key(kSolmetKeyB).ValueExists("Clutch Power"));

  const TSolmetOptions& o = SolmetOptions();
  // The stored number is a hundred times the option: 0.75 becomes 0.0075.
  EXPECT_DOUBLE_EQ(o.MaxDriftRate, 0.0075);
  EXPECT_EQ(o.MinGearTime, 0.75);
  EXPECT_EQ(o.MaxRPMFillTime, 0.125);
  EXPECT_FALSE(o.ShowCompleteList);
  EXPECT_FALSE(o.ClutchPower);
  EXPECT_FALSE(o.ShowInternalChannels);
}

TEST_F(SolmetEntry, StoredOptionsAreRead) {
  Registry a = Key(kSolmetKeyA);
  a.WriteFloat("Max Drift Rate", 2.0);
  a.WriteFloat("Min Gear Time", 1.25);
  a.WriteString("Max RPM Fill Time", "0.5");  // not a float: the default is used, the value kept
  a.WriteBool("Show Complete List", true);
  Registry b = Key(kSolmetKeyB);
  b.WriteBool("Show Internal Channels", true);
  b.WriteInteger("Clutch Power", 1);
  InitSolmet32();
  const TSolmetOptions& o = SolmetOptions();
  EXPECT_DOUBLE_EQ(o.MaxDriftRate, 0.02);
  EXPECT_EQ(o.MinGearTime, 1.25);
  EXPECT_EQ(o.MaxRPMFillTime, 0.125);
  EXPECT_EQ(Key(kSolmetKeyA).ReadString("Max RPM Fill Time"), "0.5");
  EXPECT_TRUE(o.ShowCompleteList);
  EXPECT_TRUE(o.ShowInternalChannels);
  EXPECT_TRUE(o.ClutchPower);
}

TEST_F(SolmetEntry, ClutchPowerIsOnOnlyForExactlyOne) {
  struct Case {
    int stored;
    bool on;
  };
  for (Case c : {Case{1, true}, Case{2, false}, Case{0, false}, Case{-1, false}}) {
    // The case of 1 turns the option on, so without this reset a later case could be judged on the
    // previous round's value.
    SolmetOptions() = TSolmetOptions{};
    Key(kSolmetKeyB).WriteInteger("Clutch Power", c.stored);
    InitSolmet32();
    EXPECT_EQ(SolmetOptions().ClutchPower, c.on) << c.stored;
  }
  SolmetOptions() = TSolmetOptions{};
  Key(kSolmetKeyB).WriteString("Clutch Power", "1");
  InitSolmet32();
  EXPECT_FALSE(SolmetOptions().ClutchPower);
}

TEST_F(SolmetEntry, WithoutARegistryTheOptionsKeepTheirFallbacks) {
  test::TempDir dir;
  // A plain file stands where the registry path needs a folder, so the registry's folder cannot be
  // created below it.
  test::WriteFile(dir.File("not-a-folder"), std::string("x"));
  ::setenv("TALMIK7_REGISTRY_DIR", dir.File("not-a-folder/registry").c_str(), 1);
  Registry::ResetCache();
  EXPECT_EQ(InitSolmet32(), 0);
  const TSolmetOptions& o = SolmetOptions();
  // These fallbacks differ from the defaults that start-up seeds (0.01 against 0.0075, 0.5 against
  // 0.75, 0.25 against 0.125), so the test can tell which of the two was used.
  EXPECT_DOUBLE_EQ(o.MaxDriftRate, 0.01);
  EXPECT_EQ(o.MinGearTime, 0.5);
  EXPECT_EQ(o.MaxRPMFillTime, 0.25);
  EXPECT_FALSE(o.ShowCompleteList || o.ClutchPower || o.ShowInternalChannels);
  EXPECT_EQ(ReadDrumTabWindow(), 0);
  EXPECT_NE(IDList, nullptr);
}

TEST_F(SolmetEntry, DrumTabWindowIsZeroWhenMissingAndNeverNegative) {
  EXPECT_EQ(ReadDrumTabWindow(), 0);
  EXPECT_FALSE(Key(kSolmetKeyA).ValueExists("Drum Tab Window"));
  Key(kSolmetKeyA).WriteInteger("Drum Tab Window", 3);
  EXPECT_EQ(ReadDrumTabWindow(), 3);
  Key(kSolmetKeyA).WriteInteger("Drum Tab Window", -2);
  EXPECT_EQ(ReadDrumTabWindow(), 0);
}

// The reads of every load (and of every drum block) leave the hive alone,
// whether or not their keys exist; only the start-up seeds the defaults.
TEST_F(SolmetEntry, ReadsNeverWriteTheRegistry) {
  const char* folder = std::getenv("TALMIK7_REGISTRY_DIR");
  ASSERT_NE(folder, nullptr);
  const std::string hive = std::string(folder) + "/CurrentUser.reg";
  ReadSolmetOptions();
  ReadShowCompleteList();
  EXPECT_EQ(ReadDrumTabWindow(), 0);
  EXPECT_FALSE(std::filesystem::exists(hive));

  Key(kSolmetKeyB).WriteInteger("Clutch Power", 1);  // key A still missing
  // The temporary Registry above closed its key at the end of its statement, which wrote the hive
  // file; the time and bytes taken here depend on that.
  const auto before = std::filesystem::last_write_time(hive);
  const std::string bytes = test::ReadText(hive);
  ReadSolmetOptions();
  ReadShowCompleteList();
  EXPECT_EQ(ReadDrumTabWindow(), 0);
  EXPECT_TRUE(SolmetOptions().ClutchPower);
  EXPECT_EQ(test::ReadText(hive), bytes);
  // Equal bytes alone would not reveal a rewrite with the same content; the unchanged time does.
  EXPECT_EQ(std::filesystem::last_write_time(hive), before);
  EXPECT_FALSE(Registry(Hive::CurrentUser).KeyExists(kSolmetKeyA));
}

TEST_F(SolmetEntry, NameListNumbersNamesInTheOrderMet) {
  InitSolmet32();
  ASSERT_NE(IDList, nullptr);
  EXPECT_EQ(IDList->FindOrAdd("*EGT 1"), 0x8000u);
  EXPECT_EQ(IDList->FindOrAdd("*Boost"), 0x8001u);
  EXPECT_EQ(IDList->FindOrAdd("*EGT 1"), 0x8000u);
  EXPECT_EQ(IDList->FindOrAdd("*boost"), 0x8002u);  // case matters
  // Ids are 0x8000 plus the position in the list, so this second "*Boost" at position 3 gets
  // 0x8003.
  EXPECT_EQ(IDList->Add("*Boost"), 0x8003u);        // Add always appends
  EXPECT_EQ(IDList->FindOrAdd("*Boost"), 0x8001u);  // the first one wins
  // The list lives until the library is freed.
  InitSolmet32();
  EXPECT_EQ(IDList->FindOrAdd("*Boost"), 0x8001u);
  FreeSolmet32();
  EXPECT_EQ(IDList, nullptr);
  InitSolmet32();
  EXPECT_EQ(IDList->FindOrAdd("*Boost"), 0x8000u);
}

TEST(NameList, IdsStaySixteenBit) {
  TGenericIDList list;
  // Positions 0 to 0x7FFF use up the ids 0x8000 to 0xFFFF. ASSERT stops at the first wrong id
  // instead of reporting thousands.
  for (std::uint32_t i = 0; i < 0x8000; ++i) ASSERT_EQ(list.Add("n" + std::to_string(i)), 0x8000 + i);
  EXPECT_EQ(list.FindOrAdd("n32767"), 0xFFFFu);
  // A full list hands out 0xFFFF without storing the name, so the count stays at 0x8000 and the id
  // equals that of "n32767".
  EXPECT_EQ(list.FindOrAdd("one more"), 0xFFFFu);
  EXPECT_EQ(list.Count(), 0x8000u);
}

TEST(ChannelTypes, TableGivesNamesAndUnitTypes) {
  struct Case {
    ChannelId type;
    const char* runName;
    int unitType;
    const char* display;
  };
  for (Case c : {Case{ChannelType::Time, "Time", 1, "Time"}, Case{ChannelType::RPM, "RPM", 5, "Engine Speed"},
                 Case{ChannelType::Humidity, "Humidity", 0, "Humidity"}, Case{ChannelType::Distance, "Distance", 3, ""},
                 Case{ChannelType::MeasuredTorque, "Measured Torque", 10, "Cell Torque"},
                 Case{ChannelType::Force, "Force", 8, "Force"}, Case{ChannelType::Analog, "", -1, "Analog"}}) {
    const TChannelTypeInfo* t = FindChannelType(c.type);
    ASSERT_NE(t, nullptr) << c.type.Value();
    EXPECT_STREQ(t->runDataName, c.runName);
    EXPECT_EQ(t->unitType, c.unitType);
    EXPECT_STREQ(t->displayName, c.display);
  }
  for (std::uint32_t unused : {19u, 25u, 29u, 34u, 0x8000u})
    EXPECT_EQ(FindChannelType(ChannelId(unused)), nullptr) << unused;
  EXPECT_EQ(ChannelType::AddOn(2, 1), ChannelId(0x8201));
  // The high 16 bits carry the instance, so 0x18000 is instance 1 of 0x8000 and still counts as a
  // float channel.
  EXPECT_TRUE(ChannelType::IsFloat(ChannelId(0x18000)));
  EXPECT_EQ(ChannelType::InstanceOf(ChannelType::SecondDrumSpeed), 1u);
  // A number is an id only on purpose; an id keeps the 32-bit number the
  // files and settings store.
  static_assert(!std::is_convertible_v<std::uint32_t, ChannelId>);
  static_assert(!std::is_convertible_v<int, ChannelId>);
  static_assert(!std::is_convertible_v<ChannelId, std::uint32_t> && !std::is_convertible_v<ChannelId, int>);
  static_assert(std::is_trivially_copyable_v<ChannelId> && sizeof(ChannelId) == sizeof(std::uint32_t));
  EXPECT_EQ(ChannelType::SecondDrumSpeed.Value(), 0x10002u);
  EXPECT_EQ(ChannelId::FromStored(-1).Value(), 0xFFFFFFFFu);
  EXPECT_EQ(std::hash<ChannelId>{}(ChannelType::RPM), std::hash<std::uint32_t>{}(3u));
}
