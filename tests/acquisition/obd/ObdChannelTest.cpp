#include <gtest/gtest.h>

#include "ObdFixture.h"
#include "obd/ArvilInterface.h"
#include "obd/ObdChannel.h"

namespace talmik7::obd {
namespace {

TEST(ObdChannelTest, UnitsConvertByTheLibrarysUnit) {
  // Several library units can share one program unit. Unit 5 subtracts 273.15 (300 becomes 26.85),
  // 47 computes (212 - 32) * 5 / 9 = 100, and 31 passes 90 through, all three giving unit 11.
  const struct {
    int libraryUnit;
    double in;
    float out;
    int unit;
  } cases[] = {
      {1, 10, 32.808399f, 3},
      {3, 7, 7, 1},
      {5, 300, 26.85f, 11},
      {10, 1, 3.2808399f, 2},
      {23, 100, 22.4808943f, 8},
      {24, 1000, 0.296f, 12},
      {28, 2, 120, 1},
      {30, 100, 73.7562149f, 10},
      {31, 90, 90, 11},
      {32, 2500, 2.5f, 5},
      {36, 100, 91.1344415f, 2},
      {37, 60, 87.9999996f, 2},
      {39, 100, 29.6f, 12},
      {40, 100, 62.1371192f, 4},
      {43, 2e6, 2, 1},
      {44, 1500, 1.5f, 1},
      {47, 212, 100, 11},
      {50, 42.5, 42.5f, 0},
      {0, -3, -3, 0},
  };
  for (const auto& c : cases) {
    const Converted r = ConvertUnits(c.libraryUnit, c.in);
    EXPECT_FLOAT_EQ(r.value, c.out) << c.libraryUnit;
    EXPECT_EQ(r.unit, c.unit) << c.libraryUnit;
  }
}

TEST(ObdChannelTest, TheGridIsTwiceAsFineAsTheClosestSamples) {
  const struct {
    std::vector<double> times;
    std::uint32_t period;
    double rate;
  } cases[] = {
      {{0, 100, 200, 300}, 50, 20},
      {{0, 130, 260}, 62, 16},
      {{0, 3, 6}, 10, 100},              // never finer than the minimum
      {{500}, 1000, 1},                  // one sample: one point a second
      {{0, 0, 0}, 1000, 1},              // no gap at all
      {{0, 5000, 5001, 9000}, 1000, 1},  // a gap below 2 ms counts as none
  };
  for (const auto& c : cases) {
    ChannelList list;
    for (double t : c.times) {
      ChannelBase ch;
      ch.time = t;
      list.Add(ch);
    }
    // The argument is the shortest period in milliseconds, which caps the rate at 1000 / 10 = 100.
    list.CalcRate(10);
    EXPECT_EQ(list.period, c.period) << testing::PrintToString(c.times);
    EXPECT_EQ(list.rate, c.rate);
  }
}

TEST(ObdChannelTest, TheLeastRecentlyUsedUidGoesOutButNeverOneOfAnEnabledChannel) {
  // Entries are id, parameter and date of last use. Ids 1 and 3 tie with date 0, and the first one
  // wins until its parameter is held.
  UIDTable table{{1, 11, 0}, {2, 12, 5.0}, {3, 13, 0}, {4, 14, 2.0}};
  EXPECT_EQ(FindOldestUID(table)->id, 1);
  EXPECT_EQ(FindOldestUID(table, {11})->id, 3) << "an enabled parameter's entry is skipped";
  table[0].date = table[2].date = 9.0;
  EXPECT_EQ(FindOldestUID(table)->id, 4);
  table[3].date = 5.0;
  EXPECT_EQ(FindOldestUID(table)->id, 2) << "the first of equal dates";
  // With all four parameters held no entry can be given up, so callers must be ready for null.
  EXPECT_EQ(FindOldestUID(table, {11, 12, 13, 14}), nullptr);
  UIDTable empty;
  EXPECT_EQ(FindOldestUID(empty), nullptr);
  int index = 0;
  EXPECT_EQ(FindUID(table, 13, &index)->id, 3);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(FindUID(table, 99, &index), nullptr);
  // A miss resets the index, so a position from an earlier search cannot pass for a hit.
  EXPECT_EQ(index, -1);
}

TEST(ObdChannelTest, HardChannelLinesPinParametersToTheirEntries) {
  EXPECT_EQ(ParseLeadingNumber("1234,Engine speed"), 1234);
  EXPECT_EQ(ParseLeadingNumber("1234"), 1234);
  EXPECT_EQ(ParseLeadingNumber("RPM,1234"), 0);
  EXPECT_EQ(ParseLeadingNumber(""), 0);
  // The number does not fit a 32-bit int, so it gives 0, just like a line that starts with no
  // number.
  EXPECT_EQ(ParseLeadingNumber("99999999999"), 0);

  UIDTable table{{1, 500, 3.0}, {2, 0, 0}, {3, 700, 1.0}};
  // A line's position chooses the entry. Parameter 700 sits in entry 3, so it trades places with
  // 500 in entry 1, and neither is lost or listed twice.
  PinUIDs(table, {"700,MAP", "900"}, 10.0);
  EXPECT_EQ(table[0].param, 700) << "line 0's parameter moves into entry 1";
  EXPECT_EQ(table[0].date, 10.0);
  EXPECT_EQ(table[2].param, 500) << "and the parameter that held it takes its place";
  EXPECT_EQ(table[1].param, 900) << "a new parameter takes entry 2";
}

TEST(ObdChannelTest, EnabledChannelsNeverShareAUid) {
  test::ObdWorld world("full");
  test::RecordingHost host;
  ArvilInterface arvil(host, "");
  ASSERT_TRUE(arvil.Load(world.Program()));
  // Two free entries replace the table, so the third enable runs out of UIDs.
  arvil.UIDs() = {{1, 0, 0}, {2, 0, 0}};
  ASSERT_EQ(arvil.ConnectVehicle(), kArvilDone);
  ChannelList& all = arvil.AllChannels();
  ASSERT_EQ(arvil.EnableChannel(all.At(0), false), kArvilDone);
  ASSERT_EQ(arvil.EnableChannel(all.At(1), false), kArvilDone);
  EXPECT_EQ(all.At(0)->uid, 1);
  EXPECT_EQ(all.At(1)->uid, 2);
  EXPECT_EQ(arvil.EnableChannel(all.At(2), false), kArvilFailed) << "both entries are held";
  EXPECT_FALSE(all.At(2)->enabled);
  // The count is read before the first DisableChannel, so this call comes from the failed enable.
  EXPECT_EQ(world.stub->Calls("DestroyChannel"), 1) << "its library channel is given back";
  ASSERT_EQ(arvil.DisableChannel(all.At(0)), kArvilDone);
  EXPECT_TRUE(arvil.ChannelsDisabled());
  ASSERT_EQ(arvil.EnableChannel(all.At(2), false), kArvilDone);
  // Disabling made entry 1 reusable for another parameter; its former owner then finds both
  // entries held.
  EXPECT_EQ(all.At(2)->uid, 1);
  ASSERT_EQ(arvil.EnableChannel(all.At(0), false), kArvilFailed);

  world.stub->SetResult("CreateChannel", 1);
  ChannelBase other;
  other.paramId = 555;
  EXPECT_EQ(arvil.EnableChannel(&other, false), kArvilFailed);
  EXPECT_EQ(other.supported, kUnsupported);
  // The library accepts channels again, which the verify below depends on.
  world.stub->SetResult("CreateChannel", 0);
  ASSERT_EQ(arvil.DisableChannel(all.At(1)), kArvilDone);
  ASSERT_EQ(arvil.VerifyChannel(all.At(1)), kArvilDone);
  EXPECT_FALSE(all.At(1)->enabled) << "verify leaves a channel disabled";
  EXPECT_EQ(all.At(1)->supported, kSupported);
  EXPECT_EQ(arvil.GetEnabledChannels().Count(), 1u);
}

TEST(ObdChannelTest, TheSavedSelectionComesBackAtTheNextConnect) {
  test::ObdWorld world("full");
  {
    // This interface ends with its scope, so the second one can learn the selection only from what
    // was saved.
    test::RecordingHost host;
    ArvilInterface arvil(host, "");
    ASSERT_TRUE(arvil.Load(world.Program()));
    ASSERT_EQ(arvil.ConnectVehicle(), kArvilDone);
    ASSERT_EQ(arvil.EnableChannel(arvil.AllChannels().At(1), false), kArvilDone);
    const int uid = arvil.AllChannels().At(1)->uid;
    EXPECT_EQ(uid, 1);
    arvil.SaveEnabledChannels();
    arvil.SaveUserFileState();
    arvil.Reset();
  }
  test::RecordingHost host;
  ArvilInterface arvil(host, "");
  ASSERT_TRUE(arvil.Load(world.Program()));
  ASSERT_EQ(arvil.ConnectVehicle(), kArvilDone);
  ChannelList& enabled = arvil.GetEnabledChannels();
  ASSERT_EQ(enabled.Count(), 1u);
  EXPECT_EQ(enabled.At(0)->abbreviation, "RPM");
  EXPECT_EQ(enabled.At(0)->uid, 1) << "the same UID as before";
}

}  // namespace
}  // namespace talmik7::obd
