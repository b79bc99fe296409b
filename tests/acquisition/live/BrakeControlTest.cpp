// The brake logic without a dyno: percent to DAC count and back, the lag
// model, both loop forms, what a brake request does in each brake
// configuration, the sample button's timing and the brake temperature
// states.
#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>

#include "Kavrin32.h"
#include "acqlib/AcqLibrary.h"
#include "dyno/Dive.h"
#include "dyno/LibraryState.h"
#include "dyno/LiveUpdate.h"

using namespace talmik7;

namespace {

// The program binds the exports into this table by name: the types must agree.
using Table = acqlib::TAcqExports;
static_assert(std::is_same_v<decltype(&::UpdateGauges), decltype(Table::UpdateGauges)>);
static_assert(std::is_same_v<decltype(&::CardCheck), decltype(Table::CardCheck)>);
static_assert(std::is_same_v<decltype(&::ResetRun), decltype(Table::ResetRun)>);
static_assert(std::is_same_v<decltype(&::SaveData), decltype(Table::SaveData)>);
static_assert(std::is_same_v<decltype(&::EndRun), decltype(Table::EndRun)>);
static_assert(std::is_same_v<decltype(&::BeginRun), decltype(Table::BeginRun)>);
static_assert(std::is_same_v<decltype(&::Calibrate), decltype(Table::Calibrate)>);
static_assert(std::is_same_v<decltype(&::Detach), decltype(Table::Detach)>);
static_assert(std::is_same_v<decltype(&::SetStrCallBack), decltype(Table::SetStrCallBack)>);

class BrakeLogic : public ::testing::Test {
 protected:
  void SetUp() override { State() = KavrinState{}; }
  void TearDown() override { State() = KavrinState{}; }
};

TEST_F(BrakeLogic, BrakePercentToDacAndBack) {
  struct Case {
    bool cosine;
    double percent;
    double dac;
    double back;
  };
  const Case cases[] = {
      {true, 0.0, 4020, 0.0},  {true, 50.0, 1446, 50.01}, {true, 100.0, 0, 100.0},   {true, 150.0, 0, 100.0},
      {true, -5.0, 4020, 0.0}, {false, 50.0, 2010, 50.0}, {false, 25.0, 3015, 25.0}, {false, 100.0, 0, 100.0},
  };
  for (const Case& c : cases) {
    State().brake.cosineLaw = c.cosine;
    const double back = SetBrakeOutput(c.percent);
    EXPECT_EQ(State().live.dacValue, c.dac) << c.percent << (c.cosine ? " cosine" : " linear");
    EXPECT_NEAR(back, c.back, 0.005) << c.percent;
    EXPECT_DOUBLE_EQ(CurrentBrakePercent(), back);
  }
  // Without a brake control the modelled output is the count itself.
  EXPECT_EQ(State().live.lagModel, 0.0);
}

// A brake that moves (1 - k) of the way to the count it is sent each update
// reaches the asked count in one update whenever the count sent is in range.
TEST_F(BrakeLogic, LagModelPreCompensatesWithinTheDacRange) {
  const double k = live::kLagFactor;
  for (double model : {0.0, 1000.0, 2500.0, 4020.0})
    for (double x : {1500.0, 2000.0, 2600.0}) {
      double m = model;
      const double y = LagCompensate(x, m);
      if (y <= 0.0 || y >= 4020.0) continue;
      EXPECT_NEAR(k * model + (1 - k) * y, x, 1e-9) << model << " -> " << x;
      EXPECT_EQ(m, x);
    }
  // Steady: the count itself is sent.
  double m = 2000.0;
  EXPECT_NEAR(LagCompensate(2000.0, m), 2000.0, 1e-9);

  // Out of range the count is clamped and the model follows what the clamped count does.
  m = 0.0;
  EXPECT_EQ(LagCompensate(4020.0, m), 4020.0);
  EXPECT_NEAR(m, 4020.0 * (1 - k), 1e-9);
  EXPECT_EQ(LagCompensate(4020.0, m), 4020.0);
  EXPECT_NEAR(m, 4020.0 * (1 - k * k), 1e-9);
  m = 4020.0;
  EXPECT_EQ(LagCompensate(0.0, m), 0.0);
  EXPECT_NEAR(m, 4020.0 * k, 1e-9);
  EXPECT_EQ(LagCompensate(0.0, m), 0.0);
  EXPECT_NEAR(m, 4020.0 * k * k, 1e-9);
}

// Form 0 sums the last four errors; form 1 averages a window of
// "Integral Count" errors and caps its integral term at "IB Limit".
TEST_F(BrakeLogic, LoopForms) {
  LiveState& l = State().live;
  BrakeOptions& o = State().brakeOptions;
  auto step = [&](double measured) {
    l.measured = measured;
    double e = 0.0;
    const double du = PidOutput(l, o, 0.0, e);
    l.e3 = l.e2;
    l.e2 = l.e1;
    l.e1 = e;
    l.previousMeasured = measured;
    return du;
  };

  // Form 0, Kp 1, Ki 0.5: e + 0.5 * (sum of the last four errors), error 10 each time.
  o.pidType = 0;
  l = LiveState{};
  l.kp = 1.0;
  l.ki = 0.5;
  l.setPoint = 50.0;
  l.previousMeasured = 40.0;
  for (double expected : {15.0, 20.0, 25.0, 30.0, 30.0}) EXPECT_NEAR(step(40.0), expected, 1e-5);
  // The derivative is taken on the measured value, not on the error.
  l = LiveState{};
  l.kp = 2.0;
  l.kd = 1.5;
  l.setPoint = 50.0;
  l.previousMeasured = 40.0;
  EXPECT_NEAR(step(42.0), 2.0 * (8.0 + 1.5 * 2.0), 1e-5);
  l.setPoint = 60.0;  // a set point change alone adds no derivative kick
  EXPECT_NEAR(step(42.0), 2.0 * 18.0, 1e-5);

  // Form 1, window of 4, Ki 1: the mean of the last four errors, at most 25.
  o.pidType = 1;
  o.integralCount = 4;
  o.ibLimit = 25;
  l = LiveState{};
  l.ki = 1.0;
  l.setPoint = 50.0;
  l.previousMeasured = 40.0;
  const double measured[] = {40, 30, 20, 10, 0, 100};
  const double expected[] = {2.5, 7.5, 15.0, 25.0, 25.0, 17.5};  // 35 capped; then (50-50+30+40)/4
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(step(measured[i]), expected[i], 1e-5) << i;
  EXPECT_EQ(l.integralWindow.size(), 4u);
  // Kp and Kd terms add to it.
  l = LiveState{};
  l.kp = 0.5;
  l.kd = 1.0;
  l.setPoint = 50.0;
  l.previousMeasured = 38.0;
  EXPECT_NEAR(step(40.0), 0.5 * 10 + 0.0 + 2.0, 1e-5);
  // No window with an "Integral Count" of 0.
  o.integralCount = 0;
  l = LiveState{};
  l.ki = 1.0;
  l.setPoint = 50.0;
  EXPECT_NEAR(step(0.0), 0.0, 1e-9);
  EXPECT_TRUE(l.integralWindow.empty());
}

// One loop step after another: the output climbs by the error each update,
// is held at 0 during the hold-off and clamps at 100 %; with the loop off
// the brake is released and the window freed.
TEST_F(BrakeLogic, LoopStepsDriveTheBrakeOutput) {
  KavrinState& s = State();
  s.brake.cosineLaw = false;
  s.loadControlOn = true;
  s.live.kp = 1.0;
  s.live.setPoint = 50.0;
  s.live.measured = s.live.previousMeasured = 40.0;
  s.live.dacValue = 4020;  // released
  s.live.holdOff = 2;
  std::vector<double> outputs;
  for (int i = 0; i < 14; ++i) {
    BrakePidStep(false);
    outputs.push_back(CurrentBrakePercent());
  }
  EXPECT_NEAR(outputs[0], 0.0, 1e-9);
  EXPECT_NEAR(outputs[1], 0.0, 1e-9);
  for (int i = 2; i < 12; ++i) EXPECT_NEAR(outputs[static_cast<std::size_t>(i)], 10.0 * (i - 1), 0.03) << i;
  EXPECT_EQ(outputs[12], 100.0);
  EXPECT_EQ(outputs[13], 100.0);
  EXPECT_EQ(s.loadedUpdates, 10);  // counted up to 10 and no further

  // Below 0 clamps too.
  s.live.setPoint = -500.0;
  BrakePidStep(false);
  EXPECT_NEAR(CurrentBrakePercent(), 0.0, 1e-9);

  // Over-redline brakes fully and clears the count.
  s.live.overRedline = true;
  BrakePidStep(false);
  EXPECT_EQ(CurrentBrakePercent(), 100.0);
  EXPECT_EQ(s.loadedUpdates, 0);
  s.live.overRedline = false;

  // A held brake or an over-temperature brake runs no step.
  for (bool hold : {true, false}) {
    s.live.brakeHold = hold;
    s.live.temperatureState = hold ? LiveState::kTempNormal : LiveState::kTempOver;
    s.loadedUpdates = 5;
    const double before = s.live.dacValue;
    BrakePidStep(false);
    EXPECT_EQ(s.live.dacValue, before);
    EXPECT_EQ(s.loadedUpdates, 0);
  }
  s.live.brakeHold = false;
  s.live.temperatureState = LiveState::kTempNormal;

  // Load control off: released, history and window gone.
  s.brakeOptions.pidType = 1;
  BrakePidStep(false);
  EXPECT_FALSE(s.live.integralWindow.empty());
  s.loadControlOn = false;
  BrakePidStep(false);
  EXPECT_NEAR(CurrentBrakePercent(), 0.0, 1e-9);
  EXPECT_TRUE(s.live.integralWindow.empty());
  EXPECT_EQ(s.live.e1, 0.0);
}

TEST(BrakeRequest, ConfigurationAdvancedBrakingAndDrumSpeed) {
  const std::optional<double> none;
  struct Case {
    const char* name;
    bool on;
    int config;
    bool advanced, twoDrums;
    std::optional<double> v1, v2;
    BrakeAction want;
  };
  // want: switchEddy, eddy, output, indicator, airOn
  const Case cases[] = {
      {"proportional air on", true, 3, false, false, 20.0, none, {false, false, 100, false, false}},
      {"proportional air off", false, 3, false, false, 20.0, none, {false, false, 0, false, false}},
      {"eddy only, advanced", true, 1, true, false, 20.0, none, {false, false, 100, false, false}},
      {"digital air on", true, 2, false, false, 60.0, none, {true, false, 0, true, true}},
      {"digital air off", false, 2, false, false, 60.0, none, {true, false, 0, true, false}},
      {"eddy + air, plain", true, 0, false, false, 20.0, none, {false, false, 100, false, false}},
      {"eddy + air, advanced, slow drum", true, 0, true, false, 20.0, none, {true, false, 0, true, true}},
      {"eddy + air, advanced, fast drum", true, 0, true, false, 40.0, none, {true, true, 100, false, false}},
      {"eddy + air, advanced, released", false, 0, true, false, 20.0, none, {true, true, 0, false, false}},
      {"eddy + air, advanced, no drum measure", true, 0, true, false, none, none, {true, true, 100, false, false}},
      {"two drums, second fast", true, 0, false, true, 40.0, 40.0, {true, false, 0, true, true}},
      {"two drums, second slow", true, 0, false, true, 40.0, 10.0, {true, true, 100, false, false}},
  };
  for (const Case& c : cases) {
    const BrakeAction a = DecideBrakeRequest(c.on, c.config, c.advanced, c.twoDrums, 29.0f, c.v1, c.v2);
    EXPECT_EQ(a.switchEddy, c.want.switchEddy) << c.name;
    if (a.switchEddy) {
      EXPECT_EQ(a.eddy, c.want.eddy) << c.name;
    }
    EXPECT_EQ(a.output, c.want.output) << c.name;
    EXPECT_EQ(a.indicator, c.want.indicator) << c.name;
    if (a.indicator) {
      EXPECT_EQ(a.airOn, c.want.airOn) << c.name;
    }
  }
}

TEST(SampleButton, ClickOrHoldOnTheTickCount) {
  struct Event {
    std::uint32_t now;
    bool pressed, held;
    bool clicked, toggle;
  };
  struct Case {
    const char* name;
    bool loadAvailable;
    std::vector<Event> events;
  };
  const Case cases[] = {
      {"held 2000 ms",
       true,
       {{1000, true, true, false, false},
        {2999, false, true, false, false},
        {3000, false, true, false, true},
        {3250, false, true, false, false}}},
      {"released early",
       true,
       {{1000, true, true, false, false}, {1250, false, false, true, false}, {1500, false, false, false, false}}},
      {"no load control", false, {{1000, true, true, true, false}}},
      {"tick count wraps",
       true,
       {{0xFFFFFF00u, true, true, false, false},
        {0x6CFu, false, true, false, false},
        {0x6D0u, false, true, false, true}}},
  };
  for (const Case& c : cases) {
    std::uint32_t pressTime = 0;
    for (const Event& e : c.events) {
      const SampleButtonResult r = SampleButtonStep(e.pressed, e.held, c.loadAvailable, e.now, 2000, pressTime);
      EXPECT_EQ(r.clicked, e.clicked) << c.name << " at " << e.now;
      EXPECT_EQ(r.toggle, e.toggle) << c.name << " at " << e.now;
    }
  }
}

TEST(BrakeTemperature, States) {
  struct Case {
    double t;
    bool line10;
    std::int32_t want;
  };
  // Trip 299, maximum 399: warm above 374.
  const Case cases[] = {{400, true, 3},  {399, true, 2},  {375, true, 2}, {374, true, 0},
                        {300, false, 3}, {299, false, 0}, {20, false, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(NextTemperatureState(c.t, 299, 399, c.line10, 0), c.want) << c.t << " line10 " << c.line10;
}

}  // namespace
