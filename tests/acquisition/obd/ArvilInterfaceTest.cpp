/*
 * Drives ArvilInterface through its life against a vehicle library that ObdWorld picks by name,
 * mostly the scripted stub. Control runs in a fixed order: Load, then initialisation and
 * connection, then live acquisition or the reading of codes; a step taken too early must return
 * its own code. What is checked is the returned code, the state the binding reports, the lines
 * gathered by RecordingHost and the number of calls that reached the stub. Two small functions,
 * for code text and time estimates, are checked with tables, and the last test runs a complete
 * session on the real library.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "ObdFixture.h"
#include "Registry.h"
#include "WaitUntil.h"
#include "framework/TroubleCode.h"
#include "obd/ArvilInterface.h"

namespace talmik7::obd {
namespace {

using test::ObdWorld;
using test::RecordingHost;

// Each refused row breaks one condition and leaves the others in order. "Loading" is logged before
// the attempt, so it appears even when no library is there; "Releasing" appears only where a
// library was opened and then refused, which is why the row without a library has one line.
TEST(ArvilInterfaceTest, LoadChecksTheExportsTheVersionAndTheFilesInThatOrder) {
  const struct {
    const char* library;
    bool database;
    bool loads;
    std::vector<std::string> log;
  } cases[] = {
      {"full", true, true, {"Loading libArvil.so"}},
      {"noreadvin",
       true,
       false,
       {"Loading libArvil.so", "Error: Arvil Function Verification Failed.", "Releasing libArvil.so"}},
      {"v11", true, false, {"Loading libArvil.so", "Error: Arvil version is not compatible.", "Releasing libArvil.so"}},
      {"full", false, false, {"Loading libArvil.so", "Error: arvildb.db does not exist.", "Releasing libArvil.so"}},
      {"", true, false, {"Loading libArvil.so"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.library) + (c.database ? "" : " without database"));
    ObdWorld world(c.library, c.database);
    RecordingHost host;
    ArvilInterface arvil(host, "");
    EXPECT_EQ(arvil.Load(world.Program()), c.loads);
    // The whole log is compared, so an extra or missing line fails the test as much as a wrong
    // one.
    EXPECT_EQ(host.lines, c.log);
    EXPECT_EQ(arvil.IsLoaded(), c.loads);
    if (!c.loads) {
      EXPECT_EQ(arvil.InitializeLibrary(), kArvilNotLoaded);
      EXPECT_EQ(arvil.ConnectVehicle(), kArvilNotLoaded);
      // The stub pointer can be null, so it is tested first. The count of 0 proves that the
      // refusal came from the binding itself and that no call went through to a library that
      // failed its checks.
      if (world.stub) {
        EXPECT_EQ(world.stub->Calls("Initialize"), 0);
      }
    } else {
      EXPECT_EQ(FormatVersion(arvil.FoundVersion()), "1.0.7.3") << "release and build are not compared";
    }
  }
}

// ConnectVehicle is called without InitializeLibrary before it and must initialise on the way, as
// IsInitialized shows afterwards.
TEST(ArvilInterfaceTest, ConnectReadsTheVinAndTheChannelsOnceAndStopLiveFollowsTheLibrary) {
  ObdWorld world("full");
  RecordingHost host;
  ArvilInterface arvil(host, "");
  ASSERT_TRUE(arvil.Load(world.Program()));
  ASSERT_EQ(arvil.ConnectVehicle(), kArvilDone);
  EXPECT_TRUE(arvil.IsInitialized());
  EXPECT_TRUE(arvil.IsConnected());
  EXPECT_EQ(arvil.ReadVinText(), "1G1YY22G245100001");
  ASSERT_EQ(arvil.AllChannels().Count(), 3u);
  // No sample has been read yet, so this is the start value 0 put through the unit conversion: 0 -
  // 273.15.
  EXPECT_FLOAT_EQ(arvil.AllChannels().At(0)->value, -273.15f) << "converted from 0 kelvin";
  EXPECT_EQ(arvil.AllChannels().At(0)->unit, 11);
  EXPECT_EQ(arvil.ConnectVehicle(), kArvilDone);
  EXPECT_EQ(world.stub->Calls("Connect"), 1) << "a second connect calls nothing";

  ASSERT_EQ(arvil.StartLive(), kArvilDone);
  // Both failures of StopAcq return the same kArvilFailed, so a caller learns whether acquisition
  // still runs from IsAcquiring and not from the return value.
  world.stub->SetResult("StopAcq", 6);
  EXPECT_EQ(arvil.StopLive(), kArvilFailed);
  EXPECT_TRUE(arvil.IsAcquiring()) << "any other failure leaves acquisition on";
  world.stub->SetResult("StopAcq", 7);
  EXPECT_EQ(arvil.StopLive(), kArvilFailed);
  EXPECT_FALSE(arvil.IsAcquiring()) << "a lost device ends it";

  EXPECT_EQ(arvil.Reset(), kArvilDone);
  EXPECT_FALSE(arvil.IsConnected());
  EXPECT_FALSE(arvil.IsInitialized());
  // The dashes stand for "no VIN read": Reset must drop the VIN of the earlier connection along
  // with the two states.
  EXPECT_EQ(arvil.ReadVinText(), "---");
}

// The log line is put together from the step's name, the code the library returned and the text
// its error call gives. A failed initialisation comes back as kArvilNotInitialized, a failed
// connection as kArvilFailed.
TEST(ArvilInterfaceTest, FailuresAreLoggedWithTheLibrarysCodeAndText) {
  ObdWorld world("full");
  RecordingHost host;
  ArvilInterface arvil(host, "");
  ASSERT_TRUE(arvil.Load(world.Program()));
  world.stub->SetResult("Initialize", 22);
  world.stub->SetError("There are no passthru devices available");
  EXPECT_EQ(arvil.ConnectVehicle(), kArvilNotInitialized);
  EXPECT_EQ(host.lines.back(), "Initialize Error #22-There are no passthru devices available");
  // A scripted result stays until it is replaced, so Initialize has to succeed again before the
  // failure of Connect can be reached.
  world.stub->SetResult("Initialize", 0);
  world.stub->SetResult("Connect", 6);
  world.stub->SetError("The vehicle didn't respond.");
  EXPECT_EQ(arvil.ConnectVehicle(), kArvilFailed);
  EXPECT_EQ(host.lines.back(), "Connection Error #6-The vehicle didn't respond.");
  EXPECT_EQ(arvil.StartLive(), kArvilNotConnected);
}

// The top two bits choose the letter (00 P, 01 C, 10 B, 11 U) and the other fourteen are printed
// as four hex digits: 0xC001 has 11 on top and 0x0001 left, hence U0001, and 0xFFFF leaves 3FFF.
TEST(ArvilInterfaceTest, TroubleCodesCarryTheirLetterAndDescription) {
  const struct {
    std::uint16_t code;
    const char* text;
  } cases[] = {{0x0133, "P0133"}, {0xC001, "U0001"}, {0x4123, "C0123"}, {0x8000, "B0000"}, {0xFFFF, "U3FFF"}};
  for (const auto& c : cases) EXPECT_EQ(FormatTroubleCode(c.code), c.text);

  ObdWorld world("full");
  RecordingHost host;
  ArvilInterface arvil(host, "");
  ASSERT_TRUE(arvil.Load(world.Program()));
  std::vector<std::string> codes{"stale"};
  EXPECT_EQ(arvil.ReadTroubleCodes(&codes), kArvilNotConnected);
  ASSERT_EQ(arvil.ConnectVehicle(), kArvilDone);
  ASSERT_EQ(arvil.ReadTroubleCodes(&codes), kArvilDone);
  // The stub has no description for 0x0301 and answers that lookup with an error; the code is then
  // listed bare and the read as a whole still succeeds.
  EXPECT_EQ(codes, (std::vector<std::string>{"C0123 - Chassis fault", "P0301"}));
  // The stub fills in two codes even when it returns 8, so the empty list shows that the binding
  // goes by the result and also drops the codes of the read before.
  world.stub->SetResult("ReadCodes", 8);
  EXPECT_EQ(arvil.ReadTroubleCodes(&codes), kArvilFailed);
  EXPECT_TRUE(codes.empty());
}

// The lists need an initialised library but no connected vehicle. The stub puts an empty make and
// a year 0 among its values; both are dropped, and the one empty entry at the front is the
// binding's own.
TEST(ArvilInterfaceTest, VehicleListsStartWithAnEmptyEntryAndSkipEmptyValues) {
  ObdWorld world("full");
  RecordingHost host;
  ArvilInterface arvil(host, "");
  ASSERT_TRUE(arvil.Load(world.Program()));
  EXPECT_EQ(arvil.EnumerateVehicleLists(kMakes, kModels, kYears, kTypes, kSubtypes), kArvilNotInitialized);
  ASSERT_EQ(arvil.InitializeLibrary(), kArvilDone);
  ASSERT_EQ(arvil.EnumerateVehicleLists(kMakes, kModels, kYears, kTypes, kSubtypes), kArvilDone);
  EXPECT_EQ(arvil.VehicleList(kMakes), (std::vector<std::string>{"", "Ford", "GM"}));
  EXPECT_EQ(arvil.VehicleList(kYears), (std::vector<std::string>{"", "2004", "2005"}));
  EXPECT_EQ(arvil.VehicleList(kModels), (std::vector<std::string>{""}));
  // One blank search plus one for each of the five lists makes 6.
  EXPECT_EQ(world.stub->Calls("SetVehicleSearch"), 6) << "once blank, then after each list";
}

// The time per item is elapsed / (total - remaining), raised to the minimum of 100 ms and
// multiplied by the items remaining: 5000 / (20 - 10) = 500, times 10 gives 5000. With nothing
// done the divisor would be 0, so the minimum is used alone.
TEST(ArvilInterfaceTest, EstimatesCountAtLeastTheMinimumPerItem) {
  const struct {
    std::int64_t elapsed;
    unsigned total, remaining;
    std::int64_t ms;
    const char* text;
  } cases[] = {
      {0, 20, 20, 2000, "0:00:02"},     // nothing done yet: the minimum
      {500, 20, 10, 1000, "0:00:01"},   // 50 ms each is below the minimum
      {5000, 20, 10, 5000, "0:00:05"},  // 500 ms each
      {60000, 2, 1, 60000, "0:01:00"}, {3600000, 3, 1, 1800000, "0:30:00"}, {7200000, 2, 1, 7200000, "2:00:00"},
  };
  for (const auto& c : cases) {
    const std::int64_t ms = EstimateRemaining(c.elapsed, c.total, c.remaining, 100);
    EXPECT_EQ(ms, c.ms) << c.elapsed;
    EXPECT_EQ(FormatHms(ms), c.text);
  }
}

TEST(ArvilInterfaceTest, TheActiveUserFileFollowsTheRunFolderAndNeverTheRoot) {
  ObdWorld world("full");
  RecordingHost host;
  ArvilInterface arvil(host, "");
  arvil.SetActiveLocation();
  EXPECT_EQ(arvil.Locations().FindLocation(kActiveLocation)->path, world.DataFolder() + "/Obrix-OBDII.xml");
  {
    // The inner scope destroys the key object before the binding looks the folder up.
    platform::Registry reg;
    ASSERT_TRUE(reg.OpenKey(kTreeKey, true));
    reg.WriteString("ExpansionPath", "/runs/tree");
  }
  arvil.SetActiveLocation();
  EXPECT_EQ(arvil.Locations().FindLocation(kActiveLocation)->path, "/runs/tree/Obrix-OBDII.xml");
  {
    platform::Registry reg;
    ASSERT_TRUE(reg.OpenKey(kTreeKey, true));
    // ExpansionPath is still set from the step before, so this shows that ExpansionPathTmp goes
    // first; its trailing slash must not be doubled in the result.
    reg.WriteString("ExpansionPathTmp", "/runs/next/");
  }
  arvil.SetActiveLocation();
  EXPECT_EQ(arvil.Locations().FindLocation(kActiveLocation)->path, "/runs/next/Obrix-OBDII.xml");
}

// The real vehicle library, on the simulated driver and a database it builds
// from its own SQL source.
TEST(ArvilInterfaceTest, TheRealLibraryConnectsLogsAndReports) {
  ObdWorld world("real");
  test::ConfigureSimulatedVehicle(
      "device dev1 1 1\nvehicle CAN11\necu E8 latency 2\nanswer 01 00 = 41 00 BE 3F B8 13\n"
      "signal 0C 12000 10000 4000 2\n");
  RecordingHost host;
  ArvilInterface arvil(host, world.dir.File("DebugLog.txt"));
  ASSERT_TRUE(arvil.Load(world.Program())) << testing::PrintToString(host.lines);
  ASSERT_EQ(arvil.ConnectVehicle(), kArvilDone) << testing::PrintToString(host.lines);
  ASSERT_GT(arvil.AllChannels().Count(), 10u);
  ChannelBase* rpm = nullptr;
  // The pointer is borrowed from the channel list, which keeps ownership, so it is good only as
  // long as the list holds that channel.
  for (const auto& c : arvil.AllChannels())
    if (c->abbreviation == "RPM") rpm = c.get();
  ASSERT_NE(rpm, nullptr);
  ASSERT_EQ(arvil.EnableChannel(rpm, false), kArvilDone) << arvil.GetErrorText();
  EXPECT_GE(rpm->uid, 1);
  ASSERT_EQ(arvil.StartLive(), kArvilDone);
  std::vector<ChannelSample> got;
  // Samples arrive some time after StartLive, so the read is repeated until one comes. The count
  // goes in as the room in the buffer, 16, and comes back as the number of samples read.
  ASSERT_TRUE(talmik7::test::WaitUntil([&] {
    ChannelSample buf[16];
    unsigned n = 16;
    if (arvil.ReadSamples(static_cast<int>(rpm->chanId), buf, &n) == kArvilDone) got.assign(buf, buf + n);
    return !got.empty();
  }));
  // The configured engine speed: (12000 +- 10000) / 4 RPM.
  EXPECT_GE(got[0].Value, 500.0);
  EXPECT_LE(got[0].Value, 5500.0);
  const std::string report = world.dir.File("report.txt");
  ASSERT_TRUE(arvil.ExportInfo(report));
  const std::string text = test::ReadText(report);
  EXPECT_NE(text.find("libArvil.so: 1.0.0.0\n"), std::string::npos);
  EXPECT_NE(text.find("Connected:1\n"), std::string::npos);
  // The second of the three numbers is 1 here, where RPM is enabled, and 0 in the form's export
  // test, where it is disabled.
  EXPECT_NE(text.find("Engine speed, RPM, 0, 1, 1, "), std::string::npos) << text;
  // The report ends up holding the debug log as well, read from the file named to the constructor;
  // its first line was written by Load.
  EXPECT_NE(text.find("========\nDebugLog\n========\nLoading libArvil.so\n"), std::string::npos);
  EXPECT_EQ(arvil.Reset(), kArvilDone);
  arvil.Unload();
  EXPECT_FALSE(arvil.IsLoaded());
}

}  // namespace
}  // namespace talmik7::obd
