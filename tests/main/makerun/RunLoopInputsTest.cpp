#include <gtest/gtest.h>

#include "RunLoopTestSupport.h"

namespace talmik7::test {
namespace {

TEST(KeyLatch, PressedSinceAskedAndHeldNow) {
  TKeyLatch keys;
  keys.Press(TKey::Space);
  keys.Release(TKey::Space);
  EXPECT_FALSE(keys.Down(TKey::Space));
  EXPECT_TRUE(keys.Pressed(TKey::Space));   // the press outlives the release
  EXPECT_FALSE(keys.Pressed(TKey::Space));  // and asking clears it
  keys.Press(TKey::Ctrl);
  keys.ReleaseAll();
  EXPECT_FALSE(keys.Down(TKey::Ctrl));
  EXPECT_TRUE(keys.Pressed(TKey::Ctrl));
  EXPECT_EQ(KeyFromQt(Qt::Key_Enter), TKey::Enter);
  EXPECT_EQ(KeyFromQt(Qt::Key_Return), TKey::Enter);
  EXPECT_EQ(KeyFromQt(Qt::Key_X), TKey::Count);
}

TEST(RunLoopInputs, LoadControlKeys) {
  struct Case {
    bool ctrl;
    TKey key;
    bool mode;
    bool toggles;
  } cases[] = {
      {true, TKey::L, true, false},  // Ctrl+L is taken and dropped
      {false, TKey::L, true, true},      {true, TKey::Space, true, true},
      {false, TKey::L, false, false},  // load control mode off
      {true, TKey::Space, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ctrl << static_cast<int>(c.key) << c.mode);
    RunLoopRig rig;
    rig.run.flags = c.mode ? TMakeRun::kFlagLoadControlAvailable : 0;
    if (c.ctrl) rig.keys.Press(TKey::Ctrl);
    rig.keys.Press(c.key);
    rig.Tick();
    EXPECT_EQ((rig.run.flags & TMakeRun::kFlagLoadToggle) != 0, c.toggles);
    EXPECT_EQ(rig.host.enabled[TRunAction::Load], c.mode);
    // A Ctrl+L press does not come back once Ctrl is up.
    rig.keys.Release(TKey::Ctrl);
    rig.run.flags &= static_cast<std::uint16_t>(~TMakeRun::kFlagLoadToggle);
    rig.Tick();
    EXPECT_EQ(rig.run.flags & TMakeRun::kFlagLoadToggle, 0);
    // Ctrl+Space taken as a load request is not also a brake request.
    if (c.toggles && c.key == TKey::Space) {
      EXPECT_EQ(rig.run.flags & TMakeRun::kFlagEBrakeRequest, 0);
    }
  }
}

TEST(RunLoopInputs, LoadControlStateAndSetPointChannel) {
  RunLoopRig rig;
  rig.run.flags = TMakeRun::kFlagLoadControlOn;
  rig.Channel(9).setPoint = 55;
  rig.Tick();
  EXPECT_TRUE(rig.host.lamps[TRunLamp::LoadControl]);
  EXPECT_TRUE(rig.host.checked[TRunAction::Load]);
  EXPECT_TRUE(rig.host.setPointEnabled);  // a set-point gauge is shown
  rig.host.setPointGauge = false;
  rig.Tick();
  EXPECT_FALSE(rig.host.setPointEnabled);
  EXPECT_EQ(rig.run.setPointChannelId, ChannelId(9));
  EXPECT_EQ(rig.Channel(9).setPoint, 0.0);
  rig.Channel(9).active = 0;
  rig.run.BuildChannelIndex();
  rig.Tick();
  EXPECT_EQ(rig.run.setPointChannelId, ChannelId(0));
}

TEST(RunLoopInputs, BrakeKeys) {
  RunLoopRig rig;
  rig.keys.Press(TKey::B);
  rig.Tick();
  EXPECT_TRUE(rig.run.flags & TMakeRun::kFlagEBrakeRequest);
  EXPECT_TRUE(rig.host.lamps[TRunLamp::Brake]);
  EXPECT_TRUE(rig.host.checked[TRunAction::EBrake]);
  rig.keys.Press(TKey::Space);
  rig.Tick();
  EXPECT_FALSE(rig.run.flags & TMakeRun::kFlagEBrakeRequest);

  // Space while the hardware brake holds is read and dropped.
  rig.run.status = TMakeRun::kStatusEBrakeEngaged;
  rig.host.mainFocus = false;  // dropped even while the keys do not count
  rig.keys.Press(TKey::Space);
  rig.Tick();
  EXPECT_TRUE(rig.host.lamps[TRunLamp::Brake]);
  EXPECT_TRUE(rig.host.checked[TRunAction::EBrake]);
  rig.run.status = 0;
  rig.host.mainFocus = true;
  rig.Tick();
  EXPECT_FALSE(rig.run.flags & TMakeRun::kFlagEBrakeRequest);
  EXPECT_FALSE(rig.host.lamps[TRunLamp::Brake]);
  EXPECT_FALSE(rig.host.checked[TRunAction::EBrake]);

  // The Emergency Brake button mirrors the same request.
  rig.loop.EBrakeActionExecute();
  EXPECT_TRUE(rig.run.flags & TMakeRun::kFlagEBrakeRequest);
  rig.loop.EBrakeActionExecute();
  EXPECT_FALSE(rig.run.flags & TMakeRun::kFlagEBrakeRequest);
  rig.run.status = TMakeRun::kStatusEBrakeEngaged;
  rig.host.checked[TRunAction::EBrake] = false;
  rig.loop.EBrakeActionExecute();
  EXPECT_TRUE(rig.host.checked[TRunAction::EBrake]);
  EXPECT_TRUE(rig.host.ebrakeDown);
  EXPECT_FALSE(rig.run.flags & TMakeRun::kFlagEBrakeRequest);
}

TEST(RunLoopInputs, NavigationKeysAndButtonPad) {
  RunLoopRig rig;
  rig.keys.Press(TKey::Right);
  rig.keys.Press(TKey::Tab);
  rig.Tick();
  EXPECT_EQ(rig.host.gaugeKeys, std::vector<TGaugeKey>{TGaugeKey::Right});
  rig.Tick();  // the Tab press waited for this tick
  EXPECT_EQ(rig.host.gaugeKeys, (std::vector<TGaugeKey>{TGaugeKey::Right, TGaugeKey::Right}));
  rig.Tick();
  EXPECT_EQ(rig.host.gaugeKeys.size(), 2u);

  struct Pad {
    std::uint32_t code;
    TKey key;
    TGaugeKey action;
  } pads[] = {{1, TKey::PageDown, TGaugeKey::PageDown}, {4, TKey::Right, TGaugeKey::Right},
              {5, TKey::Left, TGaugeKey::Left},         {6, TKey::Down, TGaugeKey::Down},
              {7, TKey::PageUp, TGaugeKey::PageUp},     {8, TKey::Up, TGaugeKey::Up}};
  for (const Pad& p : pads) {
    SCOPED_TRACE(p.code);
    rig.host.gaugeKeys.clear();
    rig.run.ledButtons = 0xF0 | p.code;  // only the low 4 bits are the code
    rig.Tick();
    rig.run.ledButtons = 0;
    rig.keys.Press(p.key);
    rig.Tick();
    rig.keys.Press(p.key);
    rig.host.mainFocus = false;  // not listening: nothing moves
    rig.Tick();
    rig.host.mainFocus = true;
    EXPECT_EQ(rig.host.gaugeKeys, (std::vector<TGaugeKey>{p.action, p.action}));
    rig.loop.FlushKeyStates();
  }
  for (std::uint32_t code : {0u, 2u, 3u, 9u, 15u}) {
    rig.host.gaugeKeys.clear();
    rig.run.ledButtons = code;
    rig.Tick();
    EXPECT_TRUE(rig.host.gaugeKeys.empty()) << code;
  }
}

TEST(RunLoopInputs, ResetKey) {
  RunLoopRig rig;
  rig.keys.Press(TKey::F5);
  rig.Tick();
  EXPECT_EQ(rig.lib.resets, 1);
  EXPECT_EQ(rig.host.afterResets, 1);
  EXPECT_EQ(rig.loop.FAutoHoldOff, 0);  // automatic start/stop is off
  rig.host.checked[TRunAction::ControlRun] = true;
  rig.loop.FControlChannel = ChannelType::RPM;
  rig.keys.Press(TKey::F5);
  rig.Tick();
  EXPECT_EQ(rig.loop.FAutoHoldOff, 9);  // 10, and this tick counted one
}

// Flags armed/start/stop after each tick, for a run of control values.
struct AutoStep {
  double value;
  const char* flags;  // "100" = armed, not started, not stopped
};

std::string Flags(const TRunLoop& loop) {
  return std::string() + (loop.FAutoArmed ? '1' : '0') + (loop.FAutoStart ? '1' : '0') + (loop.FAutoStop ? '1' : '0');
}

void RunMachine(RunLoopRig& rig, const std::vector<AutoStep>& steps, RunState state) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    rig.loop.FRunState = state;
    rig.Channel(3).value = steps[i].value;
    rig.loop.UpdateAutoStartStop();
    EXPECT_EQ(Flags(rig.loop), steps[i].flags) << "step " << i << " value " << steps[i].value;
  }
}

TEST(AutoStartStop, RisingAndFallingTables) {
  RunLoopRig rig;
  rig.host.checked[TRunAction::ControlRun] = true;
  rig.loop.FControlChannel = ChannelType::RPM;
  rig.loop.FControlStart = 3000;
  rig.loop.FControlStop = 6000;
  rig.loop.FAutoRising = true;
  // Outside sampling a start that did not become a run clears in its tick.
  RunMachine(rig, {{3500, "000"}, {2999, "100"}, {2000, "100"}, {3000, "110"}, {3100, "000"}}, Armed);
  // While sampling the flags are held at 1 1 0 until the stop value.
  RunMachine(rig, {{2000, "100"}}, Armed);
  RunMachine(rig, {{3000, "110"}, {5999, "110"}, {6000, "111"}}, Sampling);
  RunMachine(rig, {{6500, "000"}}, ShowingResult);

  rig.loop.FControlStart = 80;  // coast-down: start above stop
  rig.loop.FControlStop = 20;
  rig.loop.FAutoRising = false;
  RunMachine(rig, {{50, "000"}, {81, "100"}, {80, "110"}}, Armed);
  RunMachine(rig, {{60, "110"}, {21, "110"}, {20, "111"}}, Sampling);
}

TEST(AutoStartStop, DrivesRunsAndHoldsOffAfterEach) {
  RunLoopRig rig;
  rig.host.checked[TRunAction::ControlRun] = true;
  rig.loop.FControlChannel = ChannelType::RPM;
  rig.loop.FControlStart = 3000;
  rig.loop.FControlStop = 6000;
  rig.Channel(3).value = 1000;
  rig.Tick();
  rig.Channel(3).value = 3000;
  rig.Tick();
  EXPECT_EQ(rig.loop.FRunState, Sampling);
  rig.Channel(3).value = 6000;
  rig.Tick();
  EXPECT_EQ(rig.loop.FRunState, ShowingResult);
  EXPECT_EQ(rig.loop.FAutoHoldOff, 10);
  rig.Channel(3).value = 1000;
  for (int i = 0; i < 10; ++i) {
    rig.Tick();
    EXPECT_EQ(Flags(rig.loop), "000") << i;
  }
  rig.Tick();
  EXPECT_EQ(Flags(rig.loop), "100");

  // An alarm refuses the automatic start; the machine starts over at once.
  rig.run.status = TMakeRun::kStatusTooCold;
  rig.Channel(3).value = 3000;
  rig.Tick();
  EXPECT_EQ(rig.loop.FRunState, ShowingMessages);
  rig.Tick();
  EXPECT_EQ(Flags(rig.loop), "000");

  // Turned off: the flags clear; a control channel that is not active
  // switches the feature off.
  rig.host.checked[TRunAction::ControlRun] = false;
  rig.loop.UpdateAutoStartStop();
  rig.loop.FAutoArmed = true;
  rig.host.checked[TRunAction::ControlRun] = true;
  rig.loop.FControlChannel = ChannelType::Make(ChannelType::RPM, 2);
  rig.loop.UpdateAutoStartStop();
  EXPECT_EQ(Flags(rig.loop), "000");
  EXPECT_FALSE(rig.host.checked[TRunAction::ControlRun]);
  EXPECT_EQ(rig.loop.FControlChannel, ChannelId(0));
}

}  // namespace
}  // namespace talmik7::test
