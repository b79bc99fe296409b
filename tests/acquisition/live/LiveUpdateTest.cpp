// The live update against the simulated dyno: the load-control loop holding
// a set point and flagging load, the brake temperature watch, the sample
// button on an injected clock, brake requests and the status bits.
#include <chrono>

#include "Clock.h"
#include "TimeBudget.h"
#include "dive/DiveFixture.h"
#include "dyno/LiveUpdate.h"
#include "dyno/ResetRun.h"

using namespace talmik7;
using namespace talmik7::test;

namespace {

constexpr std::uint8_t kBrakeSlot = 3;  // the drum module holds the brake
constexpr std::uint8_t kDacRegister = 6;
constexpr std::uint8_t kConfigRegister = 9;

class LiveUpdate : public DiveTest {
 protected:
  void SetUp() override {
    DiveTest::SetUp();
    StandardDyno();
    box.SetDrum(0, {40.0, 10.0, 4});
    box.SetEngine(4000.0, 360);
    box.SetBrakeTemperature(0, 100.0);
    WriteConfig();
  }
  void Connect(std::uint16_t flags = 0) {
    ASSERT_EQ(CardCheck(&run), 0);
    run.flags = flags;
    ASSERT_EQ(ResetRun(&run), 0);
  }
  // Updates until the settle countdown of the run preparation has run out.
  void Settle() {
    for (int i = 0; i < resetrun::kSettleUpdates; ++i) ASSERT_EQ(UpdateGauges(&run), 0);
  }
  THWChannel* Channel(std::int32_t id) {
    const std::int32_t p = run.FindChannel(ChannelId(id));
    return p >= 0 ? run.channelIndex[static_cast<std::size_t>(p)] : nullptr;
  }
  std::uint16_t Dac() { return box.Bus(kBrakeSlot).registers16[kDacRegister]; }
};

TEST_F(LiveUpdate, LoadControlHoldsTheSetPointAndFlagsTheRunAsLoaded) {
  Connect(TMakeRun::kFlagLoadControlOn);
  Settle();
  // A set point chosen: two updates of brake output 0 first.
  run.setPointChannelId = ChannelType::Braking;  // gains 1, 0, 0
  THWChannel* braking = Channel(9);
  ASSERT_NE(braking, nullptr);
  ASSERT_TRUE(braking->flags & THWChannel::kFlagSetPoint);
  braking->setPoint = 50.0;
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(UpdateGauges(&run), 0);
    EXPECT_EQ(State().live.dacValue, 4020) << i;
  }
  EXPECT_FALSE(run.flags & TMakeRun::kFlagLoadApplied);
  int updates = 2;
  while (!(run.flags & TMakeRun::kFlagLoadApplied) && updates < 20) {
    ASSERT_EQ(UpdateGauges(&run), 0);
    ++updates;
  }
  EXPECT_EQ(updates, 10);
  // 50 % through the cosine law is DAC 1446; steady, the lag model sends it as it is.
  EXPECT_EQ(State().live.dacValue, 1446);
  EXPECT_EQ(Dac(), 1446 + 38);
  EXPECT_NEAR(braking->value, 50.0, 0.05);

  BeginRun(&run);
  EXPECT_EQ(run.flags & TMakeRun::kFlagLoadApplied, 0);
  EXPECT_EQ(State().loadedUpdates, 0);
  EndRun(&run);
}

TEST_F(LiveUpdate, AnOverheatedBrakeIsReleasedUntilItCoolsToTheTripTemperature) {
  Connect(TMakeRun::kFlagLoadControlOn);
  run.setPointChannelId = ChannelType::Braking;
  Channel(9)->setPoint = 50.0;
  Settle();
  for (int i = 0; i < 6; ++i) UpdateGauges(&run);
  ASSERT_LT(Dac(), 2000);  // braking

  box.SetBrakeTemperature(0, 400.0);  // above the maximum of 399
  UpdateGauges(&run);
  EXPECT_TRUE(run.status & TMakeRun::kStatusMaxBrakeTemp);
  EXPECT_EQ(State().live.dacValue, 4020);
  EXPECT_NEAR(Channel(10)->value, 400.0, 2.0);
  for (int i = 0; i < 3; ++i) {
    UpdateGauges(&run);
    EXPECT_EQ(State().live.dacValue, 4020) << "no loop step while over temperature";
    EXPECT_TRUE(run.status & TMakeRun::kStatusMaxBrakeTemp);
  }
  box.SetBrakeTemperature(0, 320.0);  // above the trip with line 10 off: still over
  UpdateGauges(&run);
  EXPECT_TRUE(run.status & TMakeRun::kStatusMaxBrakeTemp);
  box.SetBrakeTemperature(0, 250.0);
  UpdateGauges(&run);
  EXPECT_FALSE(run.status & TMakeRun::kStatusMaxBrakeTemp);
  UpdateGauges(&run);
  EXPECT_LT(State().live.dacValue, 4020);  // the loop drives again
}

TEST_F(LiveUpdate, SampleButtonClickedOrHeldOnTheInjectedClock) {
  Connect();
  ASSERT_TRUE(run.flags & TMakeRun::kFlagLoadControlAvailable);
  Settle();
  platform::ManualClock clock(10000);
  platform::SetClock(&clock);

  // Pressed and let go: a click.
  box.SetInputLine(kBrakeSlot, 6, true);
  EXPECT_EQ(UpdateGauges(&run), 0);  // press latched, still held
  box.SetInputLine(kBrakeSlot, 6, false);
  clock.Advance(250);
  EXPECT_EQ(UpdateGauges(&run), live::kClicked);
  EXPECT_EQ(UpdateGauges(&run), 0);

  // Held for the hold time: load control toggles on, no click.
  box.SetInputLine(kBrakeSlot, 6, true);
  EXPECT_EQ(UpdateGauges(&run), 0);
  clock.Advance(1999);
  EXPECT_EQ(UpdateGauges(&run), 0);
  EXPECT_FALSE(run.flags & TMakeRun::kFlagLoadControlOn);
  clock.Advance(1);
  EXPECT_EQ(UpdateGauges(&run), 0);
  EXPECT_TRUE(run.flags & TMakeRun::kFlagLoadControlOn);
  EXPECT_FALSE(run.flags & TMakeRun::kFlagLoadToggle);
  EXPECT_TRUE(State().loadControlOn);
  box.SetInputLine(kBrakeSlot, 6, false);
  clock.Advance(250);
  EXPECT_EQ(UpdateGauges(&run), 0);  // the release after a hold is no click
  platform::SetClock(nullptr);
}

TEST_F(LiveUpdate, BrakeRequestOnDigitalAirUsesTheAirLine) {
  box.SetRegister(kBrakeSlot, kConfigRegister, 2 << 6);
  Connect();
  ASSERT_EQ(run.brakeConfig, 2);
  Settle();
  run.flags |= TMakeRun::kFlagEBrakeRequest;
  UpdateGauges(&run);
  auto bus = box.Bus(kBrakeSlot);
  EXPECT_FALSE(bus.outputs & (1 << 8));  // eddy output off
  EXPECT_TRUE(bus.outputs & (1 << 7));   // air brake line on
  EXPECT_EQ(State().live.dacValue, 4020);
  // Released once when the request goes.
  run.flags &= static_cast<std::uint16_t>(~TMakeRun::kFlagEBrakeRequest);
  UpdateGauges(&run);
  EXPECT_FALSE(box.Bus(kBrakeSlot).outputs & (1 << 7));
}

TEST_F(LiveUpdate, EmergencyBrakeAndBrakeRequestOnTheEddyBrake) {
  Connect();
  Settle();
  run.flags |= TMakeRun::kFlagEBrakeRequest;
  UpdateGauges(&run);
  EXPECT_EQ(State().live.dacValue, 0);  // full brake
  EXPECT_EQ(Dac(), 38);
  // The emergency-brake input: status 0x40, the request forgotten, the brake held full.
  box.SetInputLine(kBrakeSlot, 5, true);
  UpdateGauges(&run);
  EXPECT_TRUE(run.status & TMakeRun::kStatusEBrakeEngaged);
  EXPECT_FALSE(run.flags & TMakeRun::kFlagEBrakeRequest);
  EXPECT_EQ(State().live.dacValue, 0);
  box.SetInputLine(kBrakeSlot, 5, false);
  UpdateGauges(&run);
  EXPECT_FALSE(run.status & TMakeRun::kStatusEBrakeEngaged);
  EXPECT_EQ(State().live.dacValue, 4020);  // released once
}

TEST_F(LiveUpdate, StatusBitsFollowTheConfigurationOptionsAndInputs) {
  DiveConfigRecord cfg = SampleDiveConfig();
  struct Case {
    std::uint8_t options;
    bool lowAir;
    std::uint16_t want;
  };
  const Case cases[] = {
      {0, true, 0},
      {DiveConfigRecord::kOptionEBrake, false, TMakeRun::kStatusEBrakeDeclared},
      {DiveConfigRecord::kOptionLowAirInput, true, TMakeRun::kStatusLowAir},
      {DiveConfigRecord::kOptionLowAirInput, false, 0},
  };
  const std::uint16_t watched = TMakeRun::kStatusEBrakeDeclared | TMakeRun::kStatusLowAir | TMakeRun::kStatusOverSpeed |
                                TMakeRun::kStatusCpuFailed;
  for (const Case& c : cases) {
    cfg.options = c.options;
    WriteConfig(1, cfg);
    box.SetInputLine(kBrakeSlot, 9, c.lowAir);
    Connect();
    UpdateGauges(&run);
    EXPECT_EQ(run.status & watched, c.want) << int(c.options) << " " << c.lowAir;
  }
  box.SetCheckByte(0);
  UpdateGauges(&run);
  EXPECT_TRUE(run.status & TMakeRun::kStatusCpuFailed);
}

TEST_F(LiveUpdate, NoAnswerOrNoConnection) {
  EXPECT_EQ(UpdateGauges(&run), live::kNoAnswer);
  Connect();
  box.SetSilent(true);
  // A silent box is lost once it has stayed silent for the bound, not on
  // the first update it misses (on this fixture's generous time-outs one
  // update may wait out the whole bound).
  const auto start = std::chrono::steady_clock::now();
  int updates = 0;
  std::uint16_t r = 0;
  while ((r = UpdateGauges(&run)) == live::kOutOfStep && updates < 100) ++updates;
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(r, live::kNoAnswer);
  EXPECT_GE(ms, static_cast<long long>(Cpu::kSilentBeforeLostMs));
  // Each update that finds it silent waits out its own time-outs and a
  // resync on top of the bound.
  EXPECT_LT(ms, talmik7::test::BudgetMs(Cpu::kSilentBeforeLostMs + 20000));
  EXPECT_EQ(UpdateGauges(&run), live::kNoAnswer);  // and stays lost
  box.SetSilent(false);
}

}  // namespace
