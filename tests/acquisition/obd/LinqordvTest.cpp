/*
 * Checks a recording run on an OBD source at three levels: resampling the samples, the module that
 * records them, and the acquisition type that connects and updates. An ObdWorld comes first in the
 * tests that load a library, since it lays out the folder the library is found in. Samples are
 * then fed by hand and collected by PullSamples, or by the module's own reading thread, whose
 * values Update brings out. The tests that look for a car run the real library over a simulated
 * driver and count the buses it opened.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>

#include "ObdFixture.h"
#include "UserPrompt.h"
#include "WaitUntil.h"
#include "obd/ChannelFilter.h"
#include "obd/LinqordvAcqSysType.h"

// The filter cases name only the fields they set.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace talmik7::obd {
namespace {

ChannelList Samples(const std::vector<std::pair<double, float>>& timeAndValue, int unit) {
  ChannelList list;
  for (auto [t, v] : timeAndValue) {
    ChannelBase c;
    c.time = t;
    c.value = v;
    c.unit = unit;
    list.Add(c);
  }
  return list;
}

TEST(LinqordvTest, TheSamplesGoOnAGridTwiceAsFine) {
  ChannelList sel = Samples({{0, 10}, {100, 20}, {200, 30}, {300, 40}}, 5);
  const ResampledChannel grid = ResampleRunSamples(sel);
  EXPECT_EQ(grid.samplesPerSecond, 20u);
  const float inf = std::numeric_limits<float>::infinity();
  // The closest samples are 100 ms apart, so the step is 50 ms and 300 / 50 + 1 = 7 points result.
  // The point at 50 ms lies halfway between 10 and 20, hence 15. The first slot holds infinity,
  // not the sample's 10.
  const std::vector<float> expected = {inf, 15, 20, 25, 30, 35, 40};
  EXPECT_EQ(grid.points, expected);
}

TEST(LinqordvTest, TheGridRateAndAnEmptyChannel) {
  ChannelList sel = Samples({{0, 1}, {130, 2}, {260, 3}}, 2);
  // Half of 130 ms is 65 ms, or 15.4 points a second, which fits the expected 16 when rounded up;
  // 1000 / 16 = 62.5 is then cut to 62. The call stores the period in the list, so it must run
  // before sel.period is read.
  EXPECT_EQ(ResampleRunSamples(sel).samplesPerSecond, 16u);
  EXPECT_EQ(sel.period, 62u);
  EXPECT_EQ(ResampleRunSamples(sel).points.size(), 5u) << "trunc(260 / 62 + 1)";
  // No more than 100 points a second, however close the samples.
  ChannelList close = Samples({{0, 1}, {2, 2}, {4, 3}}, 2);
  // Half of the 2 ms gap would otherwise give 1000 points a second.
  EXPECT_EQ(ResampleRunSamples(close).samplesPerSecond, 100u);
  ChannelList none;
  EXPECT_TRUE(ResampleRunSamples(none).points.empty());
}

TEST(LinqordvTest, TheRunKeepsItsWindowAcrossAClockWrapAndEndsWithAnInterpolatedStopSample) {
  test::ObdWorld world("full");
  test::RecordingHost host;
  Linqordv module(host);
  ASSERT_TRUE(module.Binding().Load(world.Program()));
  ASSERT_EQ(module.Binding().ConnectVehicle(), kArvilDone);
  ChannelBase* rpm = module.Binding().AllChannels().At(1);  // library unit 32: RPM, kept in thousands
  ASSERT_EQ(module.Binding().EnableChannel(rpm, false), kArvilDone);
  ASSERT_EQ(module.TakeChannels()->Count(), 1u);
  const int id = static_cast<int>(rpm->chanId);

  world.stub->SetClock(4294000000u);  // 4294000 ms, shortly before the clock wraps
  module.StartRecording();
  EXPECT_EQ(module.StartTime(), 4294000.0);
  // Timestamps count microseconds in 32 bits, while the module's times are milliseconds: this is
  // 4293900 ms, 100 ms before the start.
  world.stub->Feed(id, 4293900000u, 1000);  // before the start: not kept
  world.stub->Feed(id, 4294100000u, 2000);
  world.stub->Feed(id, 100000u, 3000);  // the clock wrapped: 100 ms past the wrap
  module.PullSamples();
  ASSERT_EQ(module.RunSamples().Count(), 2u);
  // After the wrap the module adds kClockWrapMs so that run times keep rising; the bare 100 ms
  // would seem far earlier than the start.
  EXPECT_EQ(module.RunSamples().At(1)->time, 100 + Linqordv::kClockWrapMs);
  EXPECT_FLOAT_EQ(module.Channels()->At(0)->value, 3.0f) << "the live value follows";

  world.stub->SetClock(300000u);
  module.StopRecording();
  // The latest sample lies 100 ms past the wrap and the stop 300 ms, so a sample beyond the stop
  // is still needed to interpolate against.
  EXPECT_FALSE(module.AllReachedStop());
  world.stub->Feed(id, 400000u, 6000);
  module.PullSamples();
  EXPECT_TRUE(module.AllReachedStop());
  ASSERT_EQ(module.RunSamples().Count(), 3u) << "the sample after the stop is not kept; the stop sample is";
  const ChannelBase& stop = *module.RunSamples().At(2);
  EXPECT_DOUBLE_EQ(stop.time, 300 + Linqordv::kClockWrapMs);
  // 200 of the 300 ms between the samples at 100 and 400 ms have passed at the stop, which gives 3
  // + 3 * 2 / 3 = 5.
  EXPECT_FLOAT_EQ(stop.value, 3.0f + (6.0f - 3.0f) * 200.0f / 300.0f);

  ChannelList sel;
  // Selecting makes times relative to the start: 4294100 - 4294000 = 100, and for the stop sample
  // 300 + 4294967.295 - 4294000 = 1267.295.
  ChannelList::SelectByUID(sel, module.RunSamples(), rpm->uid, module.StartTime());
  ASSERT_EQ(sel.Count(), 3u);
  EXPECT_DOUBLE_EQ(sel.At(0)->time, 100.0);
  EXPECT_NEAR(sel.At(2)->time, 1267.295, 1e-6);
}

TEST(LinqordvTest, ANeverConnectedSourceHasNoChannelsAndSavesNothing) {
  // This world holds no libArvil.so, so there is nothing to load; the calls of a run must still go
  // through, and SaveData succeeds with nothing to save.
  test::ObdWorld world("");
  LinqordvAcqSysType type(nullptr, std::make_unique<test::RecordingHost>());
  EXPECT_EQ(type.GetTypeCode(), kAcqLinqordv);
  EXPECT_EQ(type.Name(), "Quendal Obrix - OBDII");
  EXPECT_EQ(type.Connect(nullptr), 0);
  type.BeginRun();
  type.EndRun();
  EXPECT_EQ(type.Update(), 0);
  EXPECT_EQ(type.GetSaveCount(), 0);
  EXPECT_TRUE(type.SaveData());
  EXPECT_EQ(type.IsConnected(), 0);
}

TEST(LinqordvTest, WithoutThePassThruDriverTheOperatorIsToldWhyItStaysDisconnectedOnce) {
  test::ObdWorld world("full");
  // The world's constructor links the driver in, so it is removed after that and before Connect
  // looks for it.
  std::filesystem::remove(world.ProgramFolder() + "/libobd2obrix.so");
  platform::ScriptedPrompt prompts;
  LinqordvAcqSysType type(nullptr, std::make_unique<test::RecordingHost>());
  type.Connect(nullptr);
  EXPECT_EQ(type.IsConnected(), 0);
  ASSERT_EQ(prompts.Prompts().size(), 1u);
  EXPECT_EQ(prompts.Prompts()[0].text, "The OBD-II source stays disconnected: " + world.ProgramFolder() +
                                           "/libobd2obrix.so could not be found. Install the interface's pass-thru "
                                           "driver and the vehicle library in the program's folder.");
  type.Reset();  // the next run: nothing new to say
  EXPECT_EQ(prompts.Prompts().size(), 1u);
}

// How many buses the simulated driver was asked to open since the last look.
int BusesOpened() {
  const std::string capture = test::TakeSimulatedCapture();
  int n = 0;
  // A match counts only at the start of a line, because "disconnect " also contains "connect ".
  for (std::size_t at = capture.find("connect "); at != std::string::npos; at = capture.find("connect ", at + 1))
    if (at == 0 || capture[at - 1] == '\n') ++n;
  return n;
}

// A car on the simulated interface's CAN bus, plugged in later.
constexpr const char* kPluggedCar = "vehicle CAN11\necu E8 latency 2\nanswer 01 00 = 41 00 BE 3F B8 13\n";

// Connects `type` while the simulated interface has no car; its resets look
// for one again only after an hour.
void ConnectWithoutACar(LinqordvAcqSysType& type) {
  type.SetRedetectInterval(std::chrono::hours(1));
  type.Connect(nullptr);
  EXPECT_EQ(type.IsConnected(), 0);
}

// With no car, a connect asks every bus; a reset between runs does not ask
// them all again until its interval has passed, and then finds a car that was
// plugged in meanwhile. A connect (the hardware check) always looks.
TEST(LinqordvTest, WithoutACarAResetLooksForOneOnlyAfterItsInterval) {
  test::ObdWorld world("real");
  test::ConfigureSimulatedVehicle("device dev1 1 1\nvehicle none\n");
  LinqordvAcqSysType type(nullptr, std::make_unique<test::RecordingHost>());
  ConnectWithoutACar(type);
  EXPECT_GE(BusesOpened(), 6) << "every bus was tried";
  type.Reset();
  type.Reset();
  // Both resets fall within the hour set by ConnectWithoutACar, and the count before them emptied
  // the capture, so Connect's own attempts do not show here.
  EXPECT_EQ(BusesOpened(), 0);

  test::PlugSimulatedVehicle(kPluggedCar);
  // A zero interval makes the next reset due at once.
  type.SetRedetectInterval(std::chrono::milliseconds(0));
  type.Reset();
  EXPECT_GE(BusesOpened(), 1);
  EXPECT_EQ(type.IsConnected(), 1);
  type.Shutdown();
}

// A connect looks again at once, whatever the interval.
TEST(LinqordvTest, AConnectAlwaysLooksForTheCar) {
  test::ObdWorld world("real");
  test::ConfigureSimulatedVehicle("device dev1 1 1\nvehicle none\n");
  LinqordvAcqSysType type(nullptr, std::make_unique<test::RecordingHost>());
  ConnectWithoutACar(type);
  test::PlugSimulatedVehicle(kPluggedCar);
  // The interval is still an hour, so it is the connect itself that finds the car.
  type.Connect(nullptr);
  EXPECT_EQ(type.IsConnected(), 1);
  type.Shutdown();
}

TEST(LinqordvTest, ConnectMakesALiveChannelPerEnabledParameterAndUpdateFollowsTheVehicle) {
  test::ObdWorld world("full");
  LinqordvAcqSysType type(nullptr, std::make_unique<test::RecordingHost>());
  type.EnsureLoaded();
  ArvilInterface& arvil = type.Module()->Binding();
  ASSERT_EQ(arvil.ConnectVehicle(), kArvilDone);
  ASSERT_EQ(arvil.EnableChannel(arvil.AllChannels().At(0), false), kArvilDone);
  ASSERT_EQ(arvil.EnableChannel(arvil.AllChannels().At(2), false), kArvilDone);
  // The selection is made and saved before Connect, which then makes a channel for each of the
  // two. Parameter 1 is left out, so the type's channel 1 is the library's parameter 2.
  arvil.SaveEnabledChannels();
  EXPECT_EQ(type.Connect(nullptr), 0);
  ASSERT_EQ(type.GetSaveCount(), 2);
  EXPECT_EQ(type.Channel(0)->name, "*C_ECT");
  EXPECT_EQ(type.Channel(0)->id.Value(), 0x8A00u + 1);
  EXPECT_EQ(type.Channel(1)->name, "*C_VSS");
  EXPECT_EQ(type.Channel(1)->unitType, 2u);
  EXPECT_EQ(type.Channel(0)->RangeMax(), std::numeric_limits<double>::max());
  EXPECT_TRUE(type.Module()->IsRunning());
  // Id 101 belongs to the first enabled parameter, and 363.15 - 273.15 = 90 is the value the wait
  // looks for.
  world.stub->Feed(101, 1000, 363.15);  // kelvin
  // The reading thread writes the module's channels; the test sees them as the
  // program does, through Update.
  talmik7::test::WaitUntil([&] {
    type.Update();
    return type.Channel(0)->value == 90.0f;
  });
  EXPECT_NEAR(type.Channel(0)->value, 90.0, 1e-4);
  type.Shutdown();
  EXPECT_FALSE(type.Module()->IsRunning());
}

TEST(LinqordvTest, TheFilterPassesByBoxesAndTexts) {
  // The third channel leaves supported unset, which is what lets it pass the unknown box.
  ChannelBase rpmOn, speedOff, enhanced;
  rpmOn.name = "Engine RPM";
  rpmOn.abbreviation = "RPM";
  rpmOn.enabled = 1;
  rpmOn.supported = kSupported;
  speedOff.name = "Vehicle speed";
  speedOff.abbreviation = "VSS";
  speedOff.supported = kUnsupported;
  enhanced.name = "Knock rpm retard";
  enhanced.abbreviation = "KR";
  enhanced.enhanced = 1;
  // A row that does not name andMode is in and-mode. Boxes that exclude each other then pass
  // nothing, while or-mode passes everything. Texts match any part in either case: "rpm" is found
  // in "Engine RPM" and "Knock rpm retard", and the supported box drops the second.
  const struct {
    const char* what;
    ChannelFilter f;
    bool rpm, speed, knock;
  } cases[] = {
      {"nothing set, and", {}, true, true, true},
      {"nothing set, or", {.andMode = false}, true, true, true},
      {"and: enabled and disabled", {.enabled = true, .disabled = true}, false, false, false},
      {"or: enabled and disabled", {.andMode = false, .enabled = true, .disabled = true}, true, true, true},
      {"or: name rpm", {.andMode = false, .name = "rpm"}, true, false, true},
      {"and: supported, name rpm", {.supported = true, .name = "rpm"}, true, false, false},
      {"and: unknown", {.unknown = true}, false, false, true},
      {"and: enhanced, abbreviation k", {.enhanced = true, .abbreviation = "k"}, false, false, true},
      {"or: generic", {.andMode = false, .generic = true}, true, true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.f.Passes(rpmOn), c.rpm) << c.what;
    EXPECT_EQ(c.f.Passes(speedOff), c.speed) << c.what;
    EXPECT_EQ(c.f.Passes(enhanced), c.knock) << c.what;
  }
}

}  // namespace
}  // namespace talmik7::obd
