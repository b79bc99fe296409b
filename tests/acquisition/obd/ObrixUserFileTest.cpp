#include <gtest/gtest.h>

#include <clocale>

#include "TempDir.h"
#include "WriteFaults.h"
#include "obd/ObrixUserFile.h"

namespace talmik7::obd {
namespace {

using test::ReadText;
using test::TempDir;
using test::WriteFile;

ChannelList Channels(std::initializer_list<std::pair<int, int>> paramAndEnabled) {
  ChannelList list;
  for (auto [param, enabled] : paramAndEnabled) {
    ChannelBase c;
    c.paramId = param;
    c.enabled = static_cast<std::uint8_t>(enabled);
    list.Add(c);
  }
  return list;
}

std::vector<int> Params(const ChannelList& list) {
  std::vector<int> out;
  for (const auto& c : list) out.push_back(c->paramId);
  return out;
}

struct UserFileTest : ::testing::Test {
  TempDir dir;
  std::string path = dir.File("Obrix-OBDII.xml");
  LinqorIO io;
  void SetUp() override { io.AddLocation(kDefaultLocation, path, "Default"); }
};

TEST_F(UserFileTest, ASelectionWrittenToAMissingFileMakesTheFileWithItsHeader) {
  ASSERT_EQ(io.SaveUserChannels("User", Channels({{1012, 1}, {1013, 0}, {1005, 1}}), kDefaultLocation), 0);
  EXPECT_EQ(ReadText(path),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<Header Type=\"QK\" Version=\"1.0\">\n"
            "  <User Name=\"User\">\n"
            "    <Chan ParamID=\"1012\"/>\n"
            "    <Chan ParamID=\"1005\"/>\n"
            "  </User>\n"
            "</Header>\n");
  ChannelList back;
  ASSERT_EQ(io.LoadUserChannels("User", back, kDefaultLocation), 0);
  EXPECT_EQ(Params(back), (std::vector<int>{1012, 1005}));
  EXPECT_TRUE(back.At(0)->enabled);
  EXPECT_EQ(io.SaveUserChannels("User", Channels({}), 7), 0) << "no such location: nothing happens";
}

TEST_F(UserFileTest, OnlyTheFirstOfTwoUsersOfOneNameIsReadAndRewritten) {
  WriteFile(path,
            "<Header><User Name=\"User\"><Chan ParamID=\"1\"/><Chan ParamID=\"x\"/><Other/><Chan ParamID=\"2.7\"/>"
            "</User><User Name=\"User\"><Chan ParamID=\"3\"/></User></Header>");
  ChannelList back;
  ASSERT_EQ(io.LoadUserChannels("User", back, kDefaultLocation), 0);
  EXPECT_EQ(Params(back), (std::vector<int>{1, 2})) << "values that are no number skipped, fractions dropped";
  ASSERT_EQ(io.SaveUserChannels("User", Channels({{9, 1}}), kDefaultLocation), 0);
  const std::string text = ReadText(path);
  EXPECT_NE(text.find("<User Name=\"User\">\n    <Chan ParamID=\"9\"/>\n  </User>"), std::string::npos) << text;
  EXPECT_NE(text.find("<Chan ParamID=\"3\"/>"), std::string::npos) << "the second user stays";
}

TEST_F(UserFileTest, AVehicleWithAVinIsFoundWithoutOneButNotTheOtherWayRound) {
  Vehicle withVin{"", "1G1YY22G245100001", "2004", "GM", "Corvette", "Car", ""};
  Vehicle noVin = withVin;
  noVin.enteredVin.clear();
  ChannelList support = Channels({{1012, 0}, {1013, 0}});
  support.At(0)->supported = kSupported;
  support.At(1)->supported = kUnsupported;
  ASSERT_EQ(io.SaveVehicleSupport(withVin, support, kDefaultLocation), 0);
  ChannelList back;
  ASSERT_EQ(io.LoadVehicleSupport(noVin, back, kDefaultLocation), 0);
  ASSERT_EQ(back.Count(), 2u);
  EXPECT_EQ(back.At(1)->supported, kUnsupported);

  TempDir other;
  LinqorIO io2;
  io2.AddLocation(kActiveLocation, other.File("Obrix-OBDII.xml"), "Active");
  ASSERT_EQ(io2.SaveVehicleSupport(noVin, support, kActiveLocation), 0);
  ASSERT_EQ(io2.LoadVehicleSupport(withVin, back, kActiveLocation), 0);
  EXPECT_EQ(back.Count(), 0u);

  const std::string before = ReadText(path);
  ASSERT_EQ(io.SaveVehicleSupport(withVin, Channels({{1012, 1}}), kDefaultLocation), 0);
  ASSERT_EQ(io.LoadVehicleSupport(withVin, back, kDefaultLocation), 0);
  EXPECT_EQ(back.Count(), 2u) << "no known support: the stored list stays";
}

TEST_F(UserFileTest, TheUidTableDefaultsInMemoryOnlyAndItsDatesReadBackExactly) {
  WriteFile(path, "<Header Type=\"QK\" Version=\"1.0\"/>");
  UIDTable table;
  ASSERT_EQ(io.LoadUIDs(table, kDefaultLocation), 0);
  ASSERT_EQ(table.size(), 255u);
  EXPECT_EQ(table[0].id, 1);
  EXPECT_EQ(table[254].id, 255);
  EXPECT_EQ(table[254].param, 0);
  EXPECT_EQ(table[254].date, 0.0);
  EXPECT_EQ(ReadText(path), "<Header Type=\"QK\" Version=\"1.0\"/>") << "nothing on disk";

  const double dates[] = {46004.37211805555, 1.0 / 3.0, 0.0, 99999.999999};
  UIDTable written;
  for (int i = 0; i < 4; ++i) written.push_back({static_cast<std::uint8_t>(i + 1), 1000 + i, dates[i]});
  ASSERT_EQ(io.SaveUIDs(written, kDefaultLocation), 0);
  UIDTable back;
  ASSERT_EQ(io.LoadUIDs(back, kDefaultLocation), 0);
  ASSERT_EQ(back.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(back[i].param, 1000 + i);
    EXPECT_EQ(FormatDays(back[i].date), FormatDays(dates[i])) << i;
    EXPECT_NEAR(back[i].date, dates[i], 1e-9) << "within a tenth of a millisecond";
  }
  WriteFile(path, "<Header><PIDS><UID ID=\"1\" Param=\"7\" Date=\"45000,5\"/></PIDS></Header>");
  back.clear();
  ASSERT_EQ(io.LoadUIDs(back, kDefaultLocation), 0) << "a comma written elsewhere reads too";
  EXPECT_EQ(back[0].date, 45000.5);
  WriteFile(path, "<Header><PIDS><UID ID=\"1\" Param=\"7\" Date=\"soon\"/></PIDS></Header>");
  EXPECT_EQ(io.LoadUIDs(back, kDefaultLocation), 1);
  EXPECT_NE(io.error().find("Obrix-OBDII.xml"), std::string::npos);
}

TEST_F(UserFileTest, TheLastVehicleRoundTripsAndIsEmptyWithoutLast) {
  Vehicle v;
  ASSERT_EQ(io.LoadLastVehicle(v, kDefaultLocation), 0);
  EXPECT_EQ(v, Vehicle{});
  v = {"READ", "1FAFP4041WF100001", "1998", "Ford", "Mustang", "Car", "GT"};
  ASSERT_EQ(io.SaveLastVehicle("User", v, kDefaultLocation), 0);
  ASSERT_EQ(io.SaveLastVehicle("User", v, kDefaultLocation), 0);
  Vehicle back;
  ASSERT_EQ(io.LoadLastVehicle(back, kDefaultLocation), 0);
  v.readVin.clear();
  EXPECT_EQ(back, v) << "the read VIN is not stored";
  const std::string text = ReadText(path);
  EXPECT_EQ(text.find("<Last>"), text.rfind("<Last>")) << "one Last";
}

TEST_F(UserFileTest, AMalformedFileIsReportedAndLeftAsItWas) {
  const std::string broken = "<Header><User Name=\"User\"><Chan ParamID=\"1\"></User>";
  WriteFile(path, broken);
  ChannelList list;
  EXPECT_EQ(io.LoadUserChannels("User", list, kDefaultLocation), 1);
  EXPECT_NE(io.error().find(path), std::string::npos);
  EXPECT_NE(io.error().find("line 1"), std::string::npos) << io.error();
  EXPECT_EQ(io.SaveUserChannels("User", Channels({{5, 1}}), kDefaultLocation), 1);
  EXPECT_EQ(ReadText(path), broken);
}

TEST_F(UserFileTest, ASaveThatFailsLeavesTheOldFileWholeAndSaysSo) {
  const std::string old =
      "<Header Type=\"QK\" Version=\"1.0\"><User Name=\"User\"><Chan ParamID=\"1\"/></User></Header>";
  test::WriteFaultWalk walk;
  walk.target = path;
  walk.setUp = [&] { WriteFile(path, old); };
  walk.operation = [&] { return io.SaveUserChannels("User", Channels({{2, 1}, {3, 1}}), kDefaultLocation) == 0; };
  walk.afterwards = [&](bool isNew) { EXPECT_EQ(io.error().empty(), isNew); };
  EXPECT_GT(walk.Run(), 3);
}

}  // namespace
}  // namespace talmik7::obd
