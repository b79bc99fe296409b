/*
 * Drives LinqorIO against an XML file in a temporary folder: user channel selections, vehicle
 * support lists, the UID table and the last vehicle. A location number is tied to a path first,
 * and loads and saves then go by that number. The calls return 0 for success and 1 for failure,
 * with the reason in error(). Most checks write a file or let the class write it, then read it
 * back both as objects and as raw text, so that the stored form is pinned down too.
 */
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

// Builds a list from pairs of parameter id and enabled flag, in the order given. The support state
// is left at its default, which a vehicle save takes as not known; tests that need one set it
// afterwards.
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

// Reduces a list to its parameter ids in list order, so one comparison covers count, order and
// content.
std::vector<int> Params(const ChannelList& list) {
  std::vector<int> out;
  for (const auto& c : list) out.push_back(c->paramId);
  return out;
}

// The order of the members matters: path is made from dir, so dir has to be declared before it.
// SetUp ties the path to the default location but creates no file, so a test starts with a missing
// file unless it writes one.
struct UserFileTest : ::testing::Test {
  TempDir dir;
  std::string path = dir.File("Obrix-OBDII.xml");
  LinqorIO io;
  void SetUp() override { io.AddLocation(kDefaultLocation, path, "Default"); }
};

TEST_F(UserFileTest, ASelectionWrittenToAMissingFileMakesTheFileWithItsHeader) {
  // 1013 is not enabled and so gets no Chan element; the other two keep their list order, 1012
  // before 1005.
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
  // The file holds no enabled flag. Being listed is the flag, so the load has to set it on what it
  // reads.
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
  // The save replaces the whole content of the first matching User, including the Other element
  // and the entry that was no number, and leaves its neighbour alone.
  ASSERT_EQ(io.SaveUserChannels("User", Channels({{9, 1}}), kDefaultLocation), 0);
  const std::string text = ReadText(path);
  EXPECT_NE(text.find("<User Name=\"User\">\n    <Chan ParamID=\"9\"/>\n  </User>"), std::string::npos) << text;
  EXPECT_NE(text.find("<Chan ParamID=\"3\"/>"), std::string::npos) << "the second user stays";
}

// Support is looked up by the vehicle's description. A search without a VIN accepts an entry that
// has one, while a search with a VIN does not accept an entry stored without.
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

  // A second file under another location number, so the entry saved with a VIN above cannot answer
  // this search.
  TempDir other;
  LinqorIO io2;
  io2.AddLocation(kActiveLocation, other.File("Obrix-OBDII.xml"), "Active");
  ASSERT_EQ(io2.SaveVehicleSupport(noVin, support, kActiveLocation), 0);
  ASSERT_EQ(io2.LoadVehicleSupport(withVin, back, kActiveLocation), 0);
  // The list still held two channels from the load before. A vehicle that is not found gives
  // result 0 and an emptied list, not the old content.
  EXPECT_EQ(back.Count(), 0u);

  const std::string before = ReadText(path);
  // This channel is enabled, but its support state was never set. The save reports success and
  // keeps the two stored entries instead of replacing them with one that says nothing.
  ASSERT_EQ(io.SaveVehicleSupport(withVin, Channels({{1012, 1}}), kDefaultLocation), 0);
  ASSERT_EQ(io.LoadVehicleSupport(withVin, back, kDefaultLocation), 0);
  EXPECT_EQ(back.Count(), 2u) << "no known support: the stored list stays";
}

// A number its field cannot hold is refused by name (the file, the element,
// the value), never converted; every other entry of the element is read.
TEST_F(UserFileTest, ANumberItsFieldCannotHoldIsRefusedByNameAndTheRestIsRead) {
  // Both VINs are empty, which matches the VIN="" of the element below.
  const Vehicle car{"", "", "2004", "GM", "Corvette", "Car", ""};
  const std::string vehicle =
      "<Vehicle VIN=\"\" Year=\"2004\" Make=\"GM\" Model=\"Corvette\" Type=\"Car\" Subtype=\"\">";
  const struct {
    const char* what;
    std::string body;  // inside the file's Header
    bool user;         // read as the user's channels, else as the vehicle's support
    // The ids expected in the list even when the load reports a failure. The smallest int is
    // spelled -2147483647 - 1 because the literal 2147483648 does not fit a 32-bit int.
    std::vector<int> kept;
    const char* refused;  // the words of the message; empty: nothing refused
  } cases[] = {
      {"a parameter id beyond 32 bits in a User",
       "<User Name=\"User\"><Chan ParamID=\"1012\"/><Chan ParamID=\"3000000000\"/><Chan ParamID=\"7\"/></User>",
       true,
       {1012, 7},
       "User \"User\": ParamID 3000000000 is out of range (-2147483648 to 2147483647)"},
      {"one below the smallest",
       "<User Name=\"User\"><Chan ParamID=\"-2147483649\"/><Chan ParamID=\"5\"/></User>",
       true,
       {5},
       "ParamID -2147483649 is out of range"},
      {"the largest and the smallest are held",
       "<User Name=\"User\"><Chan ParamID=\"2147483647\"/><Chan ParamID=\"-2147483648\"/></User>",
       true,
       {2147483647, -2147483647 - 1},
       ""},
      {"a parameter id beyond 32 bits in a Vehicle",
       vehicle + "<Chan ParamID=\"3000000000\" Support=\"1\"/><Chan ParamID=\"1012\" Support=\"2\"/></Vehicle>",
       false,
       {1012},
       "Vehicle \"2004 GM Corvette Car\": ParamID 3000000000 is out of range"},
      {"a support value beyond 16 bits",
       vehicle + "<Chan ParamID=\"7\" Support=\"1e300\"/><Chan ParamID=\"8\" Support=\"1\"/></Vehicle>",
       false,
       {8},
       "Support 1e300 is out of range (0 to 65535)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(path, "<Header Type=\"QK\" Version=\"1.0\">" + c.body + "</Header>");
    ChannelList back;
    const int result = c.user ? io.LoadUserChannels("User", back, kDefaultLocation)
                              : io.LoadVehicleSupport(car, back, kDefaultLocation);
    // Compared before the result is looked at: a refused entry makes the call return 1, but its
    // neighbours must still arrive. In the first case 3000000000 is dropped while 1012 and 7
    // remain.
    EXPECT_EQ(Params(back), c.kept);
    if (*c.refused == '\0') {
      EXPECT_EQ(result, 0) << io.error();
      continue;
    }
    EXPECT_EQ(result, 1);
    // rfind with start 0 can match at the beginning alone, so this asks that the message starts
    // with the file's path.
    EXPECT_EQ(io.error().rfind(path + ": ", 0), 0u) << io.error();
    EXPECT_NE(io.error().find(c.refused), std::string::npos) << io.error();
  }
  // The kept support is the file's own.
  WriteFile(path, "<Header>" + vehicle +
                      "<Chan ParamID=\"9\" Support=\"2\"/><Chan ParamID=\"1\" Support=\"-1\"/></Vehicle></Header>");
  ChannelList back;
  // Support -1 lies below the range 0 to 65535, so that entry is refused and the call returns 1;
  // parameter 9 with Support 2 is still delivered.
  EXPECT_EQ(io.LoadVehicleSupport(car, back, kDefaultLocation), 1);
  ASSERT_EQ(back.Count(), 1u);
  EXPECT_EQ(back.At(0)->supported, kUnsupported);
  // A UID entry whose parameter id is beyond 32 bits refuses the table, as one that is no number does.
  WriteFile(path, "<Header><PIDS><UID ID=\"1\" Param=\"3000000000\" Date=\"0\"/></PIDS></Header>");
  UIDTable uids;
  // Here one bad entry fails the load as a whole, unlike the channel lists above.
  EXPECT_EQ(io.LoadUIDs(uids, kDefaultLocation), 1);
  EXPECT_NE(io.error().find("Param 3000000000 is out of range"), std::string::npos) << io.error();
}

TEST_F(UserFileTest, TheUidTableDefaultsInMemoryOnlyAndItsDatesReadBackExactly) {
  WriteFile(path, "<Header Type=\"QK\" Version=\"1.0\"/>");
  UIDTable table;
  // A file without a PIDS element is no failure. The load fills in ids 1 to 255 with parameter 0
  // and date 0.
  ASSERT_EQ(io.LoadUIDs(table, kDefaultLocation), 0);
  ASSERT_EQ(table.size(), 255u);
  EXPECT_EQ(table[0].id, 1);
  EXPECT_EQ(table[254].id, 255);
  EXPECT_EQ(table[254].param, 0);
  EXPECT_EQ(table[254].date, 0.0);
  EXPECT_EQ(ReadText(path), "<Header Type=\"QK\" Version=\"1.0\"/>") << "nothing on disk";

  // Dates are days with a fraction. One third has no finite decimal form, so it shows what the
  // written digits lose.
  const double dates[] = {46004.37211805555, 1.0 / 3.0, 0.0, 99999.999999};
  UIDTable written;
  for (int i = 0; i < 4; ++i) written.push_back({static_cast<std::uint8_t>(i + 1), 1000 + i, dates[i]});
  ASSERT_EQ(io.SaveUIDs(written, kDefaultLocation), 0);
  UIDTable back;
  ASSERT_EQ(io.LoadUIDs(back, kDefaultLocation), 0);
  ASSERT_EQ(back.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(back[i].param, 1000 + i);
    // The text form must agree exactly, while the number itself may differ by 1e-9 days, which is
    // 0.0864 ms.
    EXPECT_EQ(FormatDays(back[i].date), FormatDays(dates[i])) << i;
    EXPECT_NEAR(back[i].date, dates[i], 1e-9) << "within a tenth of a millisecond";
  }
  WriteFile(path, "<Header><PIDS><UID ID=\"1\" Param=\"7\" Date=\"45000,5\"/></PIDS></Header>");
  // Emptied first, so that entry 0 below can only come from this load.
  back.clear();
  ASSERT_EQ(io.LoadUIDs(back, kDefaultLocation), 0) << "a comma written elsewhere reads too";
  EXPECT_EQ(back[0].date, 45000.5);
  WriteFile(path, "<Header><PIDS><UID ID=\"1\" Param=\"7\" Date=\"soon\"/></PIDS></Header>");
  // A date that is no number fails the load, and the message names the file.
  EXPECT_EQ(io.LoadUIDs(back, kDefaultLocation), 1);
  EXPECT_NE(io.error().find("Obrix-OBDII.xml"), std::string::npos);
}

TEST_F(UserFileTest, TheLastVehicleRoundTripsAndIsEmptyWithoutLast) {
  Vehicle v;
  ASSERT_EQ(io.LoadLastVehicle(v, kDefaultLocation), 0);
  // Without a stored vehicle the load succeeds and leaves an empty one.
  EXPECT_EQ(v, Vehicle{});
  v = {"READ", "1FAFP4041WF100001", "1998", "Ford", "Mustang", "Car", "GT"};
  ASSERT_EQ(io.SaveLastVehicle("User", v, kDefaultLocation), 0);
  // Saved a second time on purpose: the new Last has to replace the old one, not stand beside it.
  ASSERT_EQ(io.SaveLastVehicle("User", v, kDefaultLocation), 0);
  Vehicle back;
  ASSERT_EQ(io.LoadLastVehicle(back, kDefaultLocation), 0);
  v.readVin.clear();
  EXPECT_EQ(back, v) << "the read VIN is not stored";
  const std::string text = ReadText(path);
  EXPECT_EQ(text.find("<Last>"), text.rfind("<Last>")) << "one Last";
}

TEST_F(UserFileTest, AMalformedFileIsReportedAndLeftAsItWas) {
  // Chan is never closed before </User>, so the text is not well-formed XML.
  const std::string broken = "<Header><User Name=\"User\"><Chan ParamID=\"1\"></User>";
  WriteFile(path, broken);
  ChannelList list;
  EXPECT_EQ(io.LoadUserChannels("User", list, kDefaultLocation), 1);
  EXPECT_NE(io.error().find(path), std::string::npos);
  EXPECT_NE(io.error().find("line 1"), std::string::npos) << io.error();
  // The save has to fail on content it cannot parse. Writing a fresh file instead would lose what
  // the operator could still repair by hand.
  EXPECT_EQ(io.SaveUserChannels("User", Channels({{5, 1}}), kDefaultLocation), 1);
  EXPECT_EQ(ReadText(path), broken);
}

TEST_F(UserFileTest, ASaveThatFailsLeavesTheOldFileWholeAndSaysSo) {
  const std::string old =
      "<Header Type=\"QK\" Version=\"1.0\"><User Name=\"User\"><Chan ParamID=\"1\"/></User></Header>";
  test::WriteFaultWalk walk;
  walk.target = path;
  // Puts the old content back, so that an attempt does not start from the outcome of the one
  // before.
  walk.setUp = [&] { WriteFile(path, old); };
  // The new selection is 2 and 3 against the old file's single 1, so the two states cannot be
  // confused. The result 0 is turned into true for success.
  walk.operation = [&] { return io.SaveUserChannels("User", Channels({{2, 1}, {3, 1}}), kDefaultLocation) == 0; };
  // The error text must be empty exactly when the new content is in place.
  walk.afterwards = [&](bool isNew) { EXPECT_EQ(io.error().empty(), isNew); };
  EXPECT_GT(walk.Run(), 3);
}

}  // namespace
}  // namespace talmik7::obd
