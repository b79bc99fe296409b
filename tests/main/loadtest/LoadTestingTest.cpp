// Cycle Testing headless: the run loop's scripted window, gauges that keep
// what the test writes, and the main window's load-control switch.
#include <gtest/gtest.h>

#include "Graphinfo.h"
#include "LoadTestFakes.h"
#include "Registry.h"
#include "RunLoopTestSupport.h"
#include "loadtest/LoadProfile.h"
#include "loadtest/LoadTesting.h"
#include "makerun/MakeRunSettings.h"
#include "runfiles/ConfigKeys.h"

namespace talmik7::loadtest {
namespace {

using runloop::TRunAction;

// Stands in for the main window: it records what the load tests ask of it and mirrors the
// load-control switch into the host's action, so both sides can be checked.
struct FakeWindow : TLoadTestWindow {
  void SetLoadControlOff(bool on) override {
    loadControlOff.push_back(on);
    host->SetActionChecked(TRunAction::LoadControlOff, on);
  }
  std::unique_ptr<CycleTest> MakeDefaultCycleTest() override {
    ++defaults;
    // Hands out a fresh copy, so the test's own object is not given away. With no default set it
    // returns null, which the "no test can be made" case relies on.
    return makeDefault ? std::make_unique<CycleTest>(*makeDefault) : nullptr;
  }
  void StopLoadFromFile() override { ++fileStops; }
  // Not owned, and dereferenced without a check: SetUp must set it before testing first touches
  // the load-control switch.
  runloop::TRunLoopHost* host = nullptr;
  std::vector<bool> loadControlOff;
  const CycleTest* makeDefault = nullptr;
  int defaults = 0;
  int fileStops = 0;
};

// A table of the given kind on "% Braking" (9).
CycleTest MakeTest(platform::Clock& clock, std::int32_t kind, ChannelId x,
                   std::vector<std::pair<double, double>> points) {
  CycleTest test(clock);
  test.Map = std::make_unique<CycleMap>();
  test.Map->Table = std::make_unique<CycleTable>();
  CycleTable& t = *test.Map->Table;
  t.SetMode(kModeStep);
  t.TestKind = kind;
  t.XChannelId = x;
  // Channel 9 is the second entry of FakeGauges::channels, which is why the tests read the load
  // target from gauges.setPoints[1].
  t.YChannelId = ChannelId(9);
  t.XStep = 5.0;
  t.YStep = 10.0;
  t.Tolerance = 1.0;
  t.AuxSetting = kDefaultAuxSetting;
  for (auto [px, py] : points) t.SetPoint(px, py);
  return test;
}

// The members have to be public: the lambdas in the lost-piece cases reach them through a
// LoadTestingTest reference, which protected access would not allow from a test's derived class.
class LoadTestingTest : public ::testing::Test {
 public:
  void SetUp() override { window.host = &rig.host; }
  // One run-loop tick of 250 ms with the load where the brake put it.
  void Tick() {
    rig.clock.Advance(250);
    // The load is copied before the step runs, so a target written by this step shows up as the
    // measured load only on the next tick.
    rig.Channel(9).value = gauges.setPoints[1];
    testing.CycleTestStep();
  }
  std::vector<std::string> Boxes() { return rig.host.errorBoxes; }

  test::RunLoopRig rig;
  FakeGauges gauges;
  FakeWindow window;
  makerun::TMakeRunLoadTestStore store;
  // Declared last because it is built from references to the members above: they exist before it
  // and are destroyed after it.
  TLoadTesting testing{rig.run, rig.loop, rig.host, gauges, window, store};
};

TEST_F(LoadTestingTest, AStepTestHoldsEachStepWhileSamplingAndStartsAgainAfterwards) {
  testing.SetTest(MakeTest(rig.clock, kStepTest, ChannelType::Time, {{0, 10}, {5, 20}, {10, 30}}));
  testing.SetCycleTesting(true);
  EXPECT_TRUE(rig.host.checked[TRunAction::CycleTest]);
  EXPECT_TRUE(rig.run.flags & TMakeRun::kFlagLoadTest) << "a step test makes a load-test run";
  EXPECT_EQ(gauges.setPoints[1], 10.0) << "switching on writes the first target at once";
  // Switching on has already run the first tick, so the target above is there without any call to
  // Tick.
  EXPECT_FALSE(testing.Test()->FirstTick);

  // Armed: the hold timer stays at 0.
  for (int i = 0; i < 40; ++i) Tick();
  // The 40 ticks make 10 s, enough for two 5 s steps had the hold timer been running; the target
  // still being 10 shows that it only counts while sampling.
  EXPECT_EQ(gauges.setPoints[1], 10.0);
  rig.loop.FRunState = runloop::Sampling;
  // The 5 s step takes 20 ticks of 250 ms, and the 21st brings the next target. The ticks span
  // 5.25 s of clock time, but the elapsed test time checked below is 5.0 s.
  for (int i = 0; i < 21; ++i) Tick();
  EXPECT_EQ(gauges.setPoints[1], 20.0);
  // The tick that moved on found the load still at the first step.
  EXPECT_NEAR(rig.loop.FCycleElapsed, 5.0, 1e-9);
  // The summary's curve is the test's table.
  const auto table = testing.CycleTestTable();
  ASSERT_TRUE(table);
  EXPECT_EQ(table->points.size(), 3u);
  EXPECT_EQ(table->xStep, 5.0);
  EXPECT_EQ(table->yChannelId, ChannelId(9));
  // Leaving sampling starts the test again.
  rig.loop.FRunState = runloop::Armed;
  Tick();
  // A single tick outside sampling is enough to go from the second step back to the first target
  // and clear the hold time.
  EXPECT_EQ(gauges.setPoints[1], 10.0);
  EXPECT_EQ(testing.Test()->HoldMs, 0u);
  EXPECT_TRUE(Boxes().empty());

  testing.CycleTestActionExecute();
  EXPECT_FALSE(rig.host.checked[TRunAction::CycleTest]);
  EXPECT_FALSE(rig.run.flags & TMakeRun::kFlagLoadTest);
}

// A step the car cannot reach (above what the gear allows) would hold the
// recording for ever: after twice the step's hold time without reaching it
// the recording ends (the Sample command goes off, so the loop saves it) and
// the operator is told why. A step reached late, within that, goes on.
TEST_F(LoadTestingTest, AStepOutOfReachEndsTheRecordingAndSaysWhy) {
  testing.SetTest(MakeTest(rig.clock, kStepTest, ChannelType::Time, {{0, 10}, {5, 20}, {10, 30}}));
  testing.SetCycleTesting(true);
  rig.loop.FRunState = runloop::Sampling;
  rig.host.checked[TRunAction::Sample] = true;
  // Unlike Tick, this takes the measured load from the caller, so the load can lag behind or stay
  // away from the target while the clock runs.
  const auto tickAt = [&](double load) {
    rig.clock.Advance(250);
    rig.Channel(9).value = load;
    testing.CycleTestStep();
  };
  // The first step is held; the second is reached only after 9 s (under twice its 5 s hold).
  for (int i = 0; i < 21; ++i) tickAt(gauges.setPoints[1]);
  ASSERT_EQ(gauges.setPoints[1], 20.0);
  // The 36 ticks make 9 s with the load 10 away from its target, against a tolerance of 1 and a
  // limit of 10 s.
  for (int i = 0; i < 36; ++i) tickAt(10.0);
  EXPECT_TRUE(rig.host.checked[TRunAction::Sample]) << "a step reached late is no fault";
  tickAt(20.0);
  // The third step is never reached: the load stays at 20.
  for (int i = 0; i < 20; ++i) tickAt(20.0);
  ASSERT_EQ(gauges.setPoints[1], 30.0);
  // The 40 ticks make exactly 10 s, twice the 5 s hold, and the recording must still be running.
  // The limit has to be exceeded, which the next tick does at 10.25 s.
  for (int i = 0; i < 40; ++i) tickAt(20.0);
  EXPECT_TRUE(rig.host.checked[TRunAction::Sample]) << "10 s without the step: not yet";
  tickAt(20.0);
  EXPECT_FALSE(rig.host.checked[TRunAction::Sample]) << "past twice the hold time the recording ends";
  ASSERT_NE(rig.loop.MessageQueue(), nullptr);
  // The reason goes to the run loop's message queue and not to an error box, as the empty Boxes()
  // below confirms.
  ASSERT_EQ(rig.loop.MessageQueue()->Count(), 1);
  EXPECT_NE(rig.loop.MessageQueue()->Pop().find("10.0 s"), std::string::npos);
  EXPECT_TRUE(rig.host.checked[TRunAction::CycleTest]) << "testing stays on for the next run";
  EXPECT_TRUE(rig.run.flags & TMakeRun::kFlagLoadTest) << "the run is saved as the load-test run it was";
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(LoadTestingTest, EachLostPieceSwitchesTestingOffWithItsMessage) {
  const std::string caption = "Load Testing|";
  struct Case {
    const char* name;
    std::function<void(LoadTestingTest&)> breakIt;
    // True breaks the piece before switching on, so SetCycleTesting must refuse. False starts a
    // good test first and breaks it afterwards, so the next tick must notice.
    bool atSwitchOn;
    std::string box;
  } cases[] = {
      {"no test can be made", [](LoadTestingTest&) {}, true,
       "A valid load test is not open.  Go to MakeRun Configuration to create test."},
      {"load channel not active",
       [](LoadTestingTest& t) {
         t.testing.SetTest(MakeTest(t.rig.clock, kStepTest, ChannelType::Time, {{0, 1}}));
         t.testing.Test()->Map->Table->YChannelId = ChannelId(24);
       },
       true, "The load control channel is not available.  Load testing has been turned off."},
      {"no set-point gauge on switching on",
       [](LoadTestingTest& t) {
         t.testing.SetTest(MakeTest(t.rig.clock, kStepTest, ChannelType::Time, {{0, 1}}));
         t.gauges.channels = {2, 3};
       },
       true, "A valid setpoint gauge was not found.  Load testing has been turned off."},
      {"set-point gauge deleted",
       [](LoadTestingTest& t) {
         t.gauges.channels = {2, 3};
       },
       false, "A valid setpoint gauge was not found.  Load testing has been turned off."},
      {"x channel gone", [](LoadTestingTest& t) { t.testing.Test()->Map->Table->XChannelId = ChannelId(77); }, false,
       "Load Channels not found.  Load testing has been turned off."},
      {"table gone", [](LoadTestingTest& t) { t.testing.Test()->Map->Table.reset(); }, false,
       "Load info not found.  Load testing has been turned off."},
      {"brake outputs not taken", [](LoadTestingTest& t) { t.rig.run.status |= TMakeRun::kStatusBrakeOutputsFailed; },
       false, "The brake controller did not take the brake target.  Load testing has been turned off."},
  };
  for (const Case& c : cases) {
    // The cases run in order on the fixture; the first has never had a test.
    rig.host.errorBoxes.clear();
    // Assigned in place because testing holds a reference to this object; it brings back channels
    // 2 and 9. The loop does not clear the brake status bit that the last row sets, so a row added
    // after it could inherit that bit.
    gauges = FakeGauges();
    testing.SetCycleTesting(false);
    if (c.atSwitchOn) {
      c.breakIt(*this);
      testing.SetCycleTesting(true);
    } else {
      testing.SetTest(MakeTest(rig.clock, kStepTest, ChannelType::Time, {{0, 1}}));
      testing.SetCycleTesting(true);
      // The break must hit a running test; without this stop, some of the cases would go on to
      // dereference a test that may not be there.
      ASSERT_TRUE(testing.Testing()) << c.name;
      c.breakIt(*this);
      Tick();
    }
    EXPECT_FALSE(testing.Testing()) << c.name;
    EXPECT_FALSE(rig.host.checked[TRunAction::CycleTest]) << c.name;
    EXPECT_FALSE(rig.run.flags & TMakeRun::kFlagLoadTest) << c.name;
    // Exactly one box: the loss is reported once. The assert also guards the index on the next
    // line.
    ASSERT_EQ(rig.host.errorBoxes.size(), 1u) << c.name;
    EXPECT_EQ(rig.host.errorBoxes[0], caption + c.box) << c.name;
  }
}

TEST_F(LoadTestingTest, ASweepFollowsTheOperatorsSetPointAndKeepsIt) {
  rig.run.maxSpeed = 220;
  struct Case {
    double xStep;
    // A step of 0 must give one point instead of dividing by zero, and a tiny step such as 0.001
    // must stop at kMaxSweepPoints.
    int points;
  } cases[] = {{29.333333411555554, 8}, {0.0, 1}, {0.001, kMaxSweepPoints}};
  for (const Case& c : cases) {
    CycleTest sweep = MakeTest(rig.clock, kSweepTest, ChannelType::Speed, {{0, 10}, {100, 10}});
    sweep.Map->Table->XStep = c.xStep;
    testing.SetTest(sweep);
    // From the second case on, testing is still on and both the gauge and the registry hold 35
    // from the case before, yet the new test's own level of 10 must win.
    testing.SetCycleTesting(true);
    EXPECT_EQ(gauges.setPoints[1], 10.0) << "the first tick puts the stored level on the gauge";
    EXPECT_FALSE(rig.run.flags & TMakeRun::kFlagLoadTest) << "a sweep run is an ordinary run";
    gauges.setPoints[1] = 35.0;  // the operator steps the set point
    const int writes = gauges.writes;
    testing.CycleTestStep();
    EXPECT_EQ(gauges.writes, writes) << "a sweep tick reads the gauge, it does not write it";
    const CycleTable& t = *testing.Test()->Map->Table;
    ASSERT_EQ(t.Count(), c.points) << c.xStep;
    // The whole curve lies at the operator's level, even when the table has a single point.
    EXPECT_EQ(t.GetValue(50.0), 35.0);
    platform::Registry reg;
    // Opened without creating it, so the key must already exist by the time the sweep tick is
    // over.
    ASSERT_TRUE(reg.OpenKey(configkeys::kMakeRun, false));
    EXPECT_EQ(reg.ReadFloat("9SweepValue"), 35.0);
  }
}

TEST_F(LoadTestingTest, WindDragIsAddedAndTheTargetKeptInTheBrakesRange) {
  const double xs[] = {10.0, 30.0}, ys[] = {100.0, 300.0};
  struct Case {
    // The drag added is half of what the line through the drag points gives: at speed 5 the line
    // gives 50, so 50 + 25 = 75; at 20 it gives 200, so 50 + 100 = 150. The sum is then kept
    // within 0 to 2000, so -5 becomes 0 and 2500 becomes 2000.
    double table, speed, want;
  } cases[] = {{-5, 0, 0}, {2500, 0, 2000}, {50, 5, 75}, {50, 20, 150}, {1900, 40, 2000}};
  for (const Case& c : cases) {
    CycleTest drag = MakeTest(rig.clock, kWindDragTest, ChannelType::Speed, {{0, c.table}});
    drag.SimulateWeight = true;
    drag.SetDragTable(xs, ys, 2);
    testing.SetTest(drag);
    // Set before switching on, because that call already writes the first target and no tick
    // follows.
    rig.Channel(2).value = c.speed;
    testing.SetCycleTesting(true);
    EXPECT_EQ(gauges.setPoints[1], c.want) << c.table << " at " << c.speed;
  }
}

TEST_F(LoadTestingTest, TestingTakesLoadControlOffItsRunStartAndGivesItBack) {
  rig.host.checked[TRunAction::LoadControlOff] = true;
  rig.run.flags |= TMakeRun::kFlagLoadControlAvailable;
  CycleTest test = MakeTest(rig.clock, kStepTest, ChannelType::Time, {{0, 10}});
  window.makeDefault = &test;
  testing.SetCycleTesting(true);
  EXPECT_EQ(window.defaults, 1) << "without a test the stored settings make one";
  EXPECT_EQ(window.loadControlOff, std::vector<bool>{false});
  EXPECT_EQ(rig.host.loadActions, 1) << "load control is asked for in load control mode";
  testing.SetCycleTesting(false);
  EXPECT_EQ(window.loadControlOff, (std::vector<bool>{false, true}));
  // The earlier state is handed back only by the switch-off that ends testing; a second one must
  // not touch the operator's switch again.
  testing.SetCycleTesting(false);
  EXPECT_EQ(window.loadControlOff.size(), 2u) << "given back once";
}

TEST_F(LoadTestingTest, TheStatusBarAlternatesEverySixthCall) {
  testing.SetTest(MakeTest(rig.clock, kStepTest, ChannelType::Time, {{0, 10}}));
  testing.SetCycleTesting(true);
  std::vector<std::string> texts;
  for (int i = 0; i < 18; ++i) {
    // Cleared before each call, so only a call that writes the text is recorded. The index starts
    // at 0, so 5, 11 and 17 are the 6th, 12th and 18th calls.
    rig.host.bars[0].text.clear();
    testing.ShowLoadTestStatus();
    if (!rig.host.bars[0].text.empty()) texts.push_back(std::to_string(i) + ":" + rig.host.bars[0].text);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"5:Load Testing", "11:Sampling...", "17:Load Testing"}));
  EXPECT_EQ(rig.host.bars[0].backColor, clYellow);
  testing.SetCycleTesting(false);
  for (int i = 0; i < 12; ++i) testing.ShowLoadTestStatus();
  EXPECT_EQ(rig.host.bars[0].text, "Load Control On");
}

TEST(LoadProfileTest, TheDefaultTestFollowsTheStoredKindAndChannel) {
  test::RunLoopRig rig;
  rig.run.maxSpeed = 220;
  rig.run.redline = 9000;
  // Kind 7 expects the same table as kind 0, so an unknown kind falls back to it. Kind 1 loads
  // channel 9 whatever the step channel says. For channel 3, 45 points from 3000 to 25000 are 44
  // steps of 500.
  struct Case {
    int kind, stepChannel, points;
    std::int32_t y;
    double first, last;
  } cases[] = {
      {0, 2, 22, 2, kDefaultSpeedStepStart, kDefaultSpeedStepStart + 21 * kDefaultSpeedStepSize},
      {0, 3, 45, 3, 3000, 25000},
      {1, 2, 8, 9, 10, 10},
      {7, 2, 22, 2, kDefaultSpeedStepStart, kDefaultSpeedStepStart + 21 * kDefaultSpeedStepSize},
  };
  for (const Case& c : cases) {
    {
      // The inner block ends the registry object's life before the settings are read back below.
      platform::Registry reg;
      ASSERT_TRUE(reg.OpenKey(configkeys::kMakeRun, true));
      reg.WriteInteger("CycleTest", c.kind);
      reg.WriteInteger("StepChannel", c.stepChannel);
    }
    const auto test = MakeDefaultLoadTest(rig.run, "/data/Untitled.cyc", makerun::ReadLoadTestSettings());
    ASSERT_TRUE(test && test->Map && test->Map->Table);
    const CycleTable& t = *test->Map->Table;
    EXPECT_EQ(test->Map->FileName, "/data/Untitled.cyc");
    EXPECT_EQ(t.Count(), c.points) << c.kind << "/" << c.stepChannel;
    EXPECT_EQ(t.YChannelId, ChannelId::FromStored(c.y));
    EXPECT_DOUBLE_EQ(t.Point(0).GetValue(), c.first);
    // Compared with a small tolerance, unlike the first point, since a value many steps along may
    // carry rounding.
    EXPECT_NEAR(t.Point(t.Count() - 1).GetValue(), c.last, 1e-9);
  }
}

}  // namespace
}  // namespace talmik7::loadtest
