// Acquisition type 6 against the simulated board: connecting, channels,
// drum configuration, speed balance, the cosine law and the brake-on flag.
#include <cmath>

#include "AcqSystem.h"
#include "BreakoutFixture.h"
#include "Clock.h"
#include "Makeruninfo.h"
#include "Registry.h"
#include "UserPrompt.h"
#include "breakout/ThetaAcqSysType.h"
#include "framework/AcqSystemFactory.h"
#include "framework/AcqSystemList.h"

namespace talmik7::test {
namespace {

using Outputs = std::array<std::uint16_t, 4>;

// Each test gets its own sys, built while no board exists; the test adds a board and calls Connect
// when it wants one. That gap lets a test plant registry values first and see which ones
// construction picks up and which ones Connect does.
class ThetaSystem : public BreakoutFixture {
 protected:
  // A board with two brakes, full scale 1000.
  sim::SimBreakoutBoard& TwoBrakeBoard(std::uint8_t mask = 0x03) {
    sim::SimBreakoutBoard& board = AddBoard();
    board.Set([mask](auto& s) {
      s.brakeCount = 2;
      s.brakeMask = mask;
      s.fullScale = 1000;
    });
    // The reference lets a test change the board's state after Connect, which shows whether sys
    // follows the change or keeps what it read before.
    return board;
  }
  // The lower 16 bits of the id give the kind of channel and the upper 16 the index: 0x10002 is
  // kind 2 for drum 1, while 3 is the engine speed with index 0.
  static THWChannel Channel(std::uint32_t id, double value, double setPoint = 0.0, double p = 0.0) {
    THWChannel c;
    c.id = ChannelId(id);
    c.value = value;
    c.setPoint = setPoint;
    c.gainP = p;
    return c;
  }

  ThetaAcqSysType sys{nullptr, nullptr};
};

TEST_F(ThetaSystem, TakesOnlyTheBreakoutProduct) {
  AddBoard(0x0101, "/dev/sim-0101");
  EXPECT_EQ(sys.Connect(nullptr), 1);
  EXPECT_EQ(sys.Interface(), nullptr);
  EXPECT_EQ(sys.ChannelCount(), 0u);
  // The first board stays plugged in, so this Connect has to pass over 0x0101 to reach the
  // matching product.
  AddBoard(0x0102, "/dev/sim-0102");
  EXPECT_EQ(sys.Connect(nullptr), 0);
  ASSERT_NE(sys.Interface(), nullptr);
  EXPECT_EQ(sys.Interface()->DeviceName(), "/dev/sim-0102");
}

TEST_F(ThetaSystem, OneBrakingChannelPerBrakeActiveByTheMask) {
  // 0x11 sets bits 0 and 4. Bit 0 makes channel 0 active, the clear bit 1 leaves channel 1
  // inactive, and bit 4 has no channel here, yet BrakeMask still returns the byte as the board
  // gave it.
  TwoBrakeBoard(0x11);
  ASSERT_EQ(sys.Connect(nullptr), 0);
  EXPECT_EQ(sys.BrakeMask(), 0x11);
  ASSERT_EQ(sys.ChannelCount(), 2u);
  const THWChannel* a = sys.Channel(0);
  const THWChannel* b = sys.Channel(1);
  EXPECT_EQ(a->id, ChannelId(0x8609));
  EXPECT_EQ(b->id, ChannelId(0x18609));
  EXPECT_EQ(a->active, 1);
  EXPECT_EQ(b->active, 0);
  EXPECT_EQ(a->name, "%Braking");
  EXPECT_EQ(a->flags, THWChannel::kFlagSetPoint);
  EXPECT_EQ(a->eddyP, 1.0);
  EXPECT_EQ(a->gainI, 0.0);
  EXPECT_EQ(a->RangeMax(), 100.0);
  EXPECT_EQ(a->LowWarning(), 90.0);
  EXPECT_EQ(a->Limit(), 95.0);
  EXPECT_EQ(sys.BrakeControllers().size(), 2u);
  EXPECT_EQ(sys.BrakeControllers()[1].P, ThetaAcqSysType::kDefaultP);
  EXPECT_EQ(sys.BrakeControllers()[1].D, ThetaAcqSysType::kDefaultD);
  // The board changes its mind; Reset follows it.
  boards[0]->Set([](auto& s) { s.brakeMask = 0x02; });
  // 0x02 has only bit 1 set, so the two active flags swap. The channels are fetched again instead
  // of read through a and b, so the check does not rely on Reset keeping the same objects.
  sys.Reset();
  EXPECT_EQ(sys.Channel(0)->active, 0);
  EXPECT_EQ(sys.Channel(1)->active, 1);
}

TEST_F(ThetaSystem, MoreThanFourBrakesGiveTheFirstFour) {
  sim::SimBreakoutBoard& board = AddBoard();
  board.Set([](auto& s) {
    // Six is more than the four values an output command carries, so the channels stop at index 3,
    // whose id is 0x8609 with 3 in the upper half.
    s.brakeCount = 6;
    s.brakeMask = 0x0F;
  });
  ASSERT_EQ(sys.Connect(nullptr), 0);
  EXPECT_EQ(sys.ChannelCount(), 4u);
  EXPECT_EQ(sys.Channel(3)->id, ChannelId(0x38609));
}

TEST_F(ThetaSystem, StoredGainsAreUsed) {
  {
    platform::Registry reg;
    ASSERT_TRUE(reg.OpenKey(sys.GetRegistryKey(), true));
    // 65538 is 0x10002, the key of brake 1's controller. Brake 0 has nothing stored and stays at
    // the default. The values are written after sys was built, so finding them below proves that
    // Connect reads the gains.
    reg.WriteFloat("65538BalanceP", 0.5);
    reg.WriteFloat("65538BalanceD", -2.0);
  }
  TwoBrakeBoard();
  ASSERT_EQ(sys.Connect(nullptr), 0);
  EXPECT_EQ(sys.BrakeControllers()[0].P, ThetaAcqSysType::kDefaultP);
  EXPECT_EQ(sys.BrakeControllers()[1].P, 0.5);
  EXPECT_EQ(sys.BrakeControllers()[1].I, 0.0);
  EXPECT_EQ(sys.BrakeControllers()[1].D, -2.0);
}

TEST_F(ThetaSystem, DrumConfigurationWrittenOnlyWhenTheFirstByteDiffers) {
  sim::SimBreakoutBoard& board = TwoBrakeBoard();
  board.Set([](auto& s) { s.drumConfig = {0x40, 1, 2, 3}; });
  // Bytes 1 to 3 differ from the board's, but byte 0 is 0x40 on both sides, and that alone decides
  // that nothing is written.
  const std::uint8_t same[4] = {0x40, 9, 9, 9};
  ASSERT_EQ(sys.Connect(same), 0);
  EXPECT_TRUE(board.DrumWrites().empty());
  const std::uint8_t other[4] = {0x22, 0x23, 0x40, 0x40};
  ASSERT_EQ(sys.Connect(other), 0);
  EXPECT_EQ(board.DrumWrites(), (std::vector<std::array<std::uint8_t, 4>>{{0x22, 0x23, 0x40, 0x40}}));
  // Without one given, the kept configuration is used.
  board.Set([](auto& s) { s.drumConfig = {0x40, 0, 0, 0}; });
  // sys remembers the last configuration passed in, {0x22, 0x23, 0x40, 0x40}. The board is back at
  // 0x40, so the first bytes differ and a second write follows.
  ASSERT_EQ(sys.Connect(nullptr), 0);
  EXPECT_EQ(board.DrumWrites().size(), 2u);
  EXPECT_EQ(board.DrumWrites().back()[0], 0x22);

  // A refused write is shown, text and caption the right way round, and the connection goes on.
  board.Set([](auto& s) {
    s.drumConfig = {0x40, 0, 0, 0};
    // Only command 0x1009 gets an error, so the other requests of Connect still succeed and both
    // channels can be expected at the end.
    s.errorFor[0x1009] = 9;
  });
  platform::ScriptedPrompt prompt;
  EXPECT_EQ(sys.Connect(nullptr), 0);
  ASSERT_EQ(prompt.Prompts().size(), 1u);
  EXPECT_EQ(prompt.Prompts()[0].text, "Error writing drum configuration.");
  EXPECT_EQ(prompt.Prompts()[0].caption, "DLL Message");
  EXPECT_EQ(sys.ChannelCount(), 2u);
}

TEST_F(ThetaSystem, SpeedBalanceFeedsEachBrakeItsDrumAgainstTheMean) {
  TwoBrakeBoard();
  ASSERT_EQ(sys.Connect(nullptr), 0);
  THWChannel drum0 = Channel(0x00002, 50.0), drum1 = Channel(0x10002, 52.0), drum2 = Channel(0x20002, 70.0);
  THWChannel rpm = Channel(3, 4.0, 5.0, 2.0);
  THWChannel* list[] = {&drum0, &rpm, &drum1, &drum2};
  // The board has two brakes, so drum2 stays out of the mean: (50 + 52) / 2 = 51, which gives 50 -
  // 51 = -1 and 52 - 51 = 1. With drum2 counted the mean would be about 57.3. The rpm channel
  // between the drums goes to the main controller instead.
  sys.UpdateTargets(list, 4, ChannelType::RPM);
  EXPECT_DOUBLE_EQ(sys.BrakeControllers()[0].input, -1.0);
  EXPECT_DOUBLE_EQ(sys.BrakeControllers()[1].input, 1.0);
  EXPECT_EQ(sys.BrakeControllers()[1].key, 0x10002);
  EXPECT_EQ(sys.MainController().input, 4.0);
  EXPECT_EQ(sys.MainController().setPoint, 5.0);
  EXPECT_EQ(sys.MainController().P, 2.0);

  // No drum speed of a present brake: nothing to balance, nothing divided by zero.
  THWChannel* only[] = {&rpm, &drum2};
  // With no matching drum the balance inputs are left alone, so brake 0 still holds the -1 of the
  // call before.
  sys.UpdateTargets(only, 2, ChannelType::RPM);
  EXPECT_TRUE(std::isfinite(sys.BrakeControllers()[0].input));
  EXPECT_DOUBLE_EQ(sys.BrakeControllers()[0].input, -1.0);
}

TEST_F(ThetaSystem, PerBrakeControlTakesSuccessiveSetPointChannels) {
  {
    platform::Registry reg;
    ASSERT_TRUE(reg.OpenKey(sys.GetRegistryKey(), true));
    reg.WriteInteger("ControlType", 0);
  }
  // The control type is read in the constructor, unlike the gains, so the fixture's sys is too old
  // to see the stored 0 and a new object is needed.
  ThetaAcqSysType perBrake(nullptr, nullptr);
  EXPECT_EQ(perBrake.ControlType(), 0);
  sim::SimBreakoutBoard& board = AddBoard();
  board.Set([](auto& s) {
    s.brakeCount = 3;
    s.brakeMask = 0x07;
  });
  ASSERT_EQ(perBrake.Connect(nullptr), 0);
  THWChannel s0 = Channel(0x00002, 10.0, 30.0, 1.5), other = Channel(3, 1.0), s1 = Channel(0x10002, 20.0, 40.0);
  THWChannel* list[] = {&s0, &other, &s1};
  // Channels of another kind are skipped: s0 goes to brake 0, the engine speed is passed over and
  // s1 goes to brake 1. Set point and P come from the same channel as the input.
  perBrake.UpdateTargets(list, 3, ChannelType::Speed);
  EXPECT_EQ(perBrake.BrakeControllers()[0].input, 10.0);
  EXPECT_EQ(perBrake.BrakeControllers()[0].setPoint, 30.0);
  EXPECT_EQ(perBrake.BrakeControllers()[0].P, 1.5);
  EXPECT_EQ(perBrake.BrakeControllers()[1].input, 20.0);
  // The list ran out: the third brake keeps the last channel taken.
  EXPECT_EQ(perBrake.BrakeControllers()[2].input, 20.0);
  EXPECT_EQ(perBrake.BrakeControllers()[2].key, 0x10002);
}

TEST(ThetaCosineLaw, DemandToOutputShare) {
  // The ends map to themselves and the demands between are raised. At a full scale of 1000 the 50
  // % row gives the 640 that the drive tests expect.
  const std::pair<double, double> cases[] = {{0, 0}, {25, 43.7}, {50, 64.0}, {75, 81.9}, {100, 100}};
  for (const auto& [demand, share] : cases) EXPECT_NEAR(ThetaAcqSysType::CosineLaw(demand), share, 0.05) << demand;
}

class ThetaDrive : public ThetaSystem {
 protected:
  // The manual clock is installed before Connect, so sys never sees real time in these tests. The
  // run refers to the channels by pointer, so a test can change rpm.value or drum1.value between
  // two updates.
  ThetaDrive() {
    platform::SetClock(&clock);
    board = &TwoBrakeBoard();
    EXPECT_EQ(sys.Connect(nullptr), 0);
    list = {&drum0, &drum1, &rpm};
    run.channelIndex = list;
    run.setPointChannelId = ChannelType::RPM;
  }
  // sys belongs to the base class and outlives clock, so the global clock must stop pointing at
  // this member before it is destroyed.
  ~ThetaDrive() override { platform::SetClock(nullptr); }
  Outputs LastOutputs() const { return board->OutputsSent().back(); }

  // The start is not 0 because a brake-on time of 0 stands for no braking, and a moment taken from
  // a clock at 0 would look the same.
  platform::ManualClock clock{10000};
  sim::SimBreakoutBoard* board = nullptr;
  // Drums level; the engine speed 50 below its set point, so the main controller asks for 50 %.
  THWChannel drum0 = Channel(0x00002, 40.0), drum1 = Channel(0x10002, 40.0), rpm = Channel(3, 0.0, 50.0, 1.0);
  std::vector<THWChannel*> list;
  TMakeRun run;
};

TEST_F(ThetaDrive, LoadControlDrivesThroughTheCosineLawAndFlagsLoadAfterASecond) {
  sys.BeginRun();
  run.flags = TMakeRun::kFlagLoadControlOn;
  sys.UpdateFromRun(&run);  // the controllers' first step only settles
  EXPECT_EQ(LastOutputs(), (Outputs{0, 0, 0, 0}));
  // The error is 50 - 0 = 50 and P is 1, so the main demand is 50. Both drums sit at their mean of
  // 40, so balancing adds nothing. The cosine law turns 50 % into 64.0 %, or 640 of 1000; the last
  // two outputs have no brake and stay 0.
  sys.UpdateFromRun(&run);
  EXPECT_DOUBLE_EQ(sys.Channel(0)->value, 50.0);
  EXPECT_DOUBLE_EQ(sys.Channel(1)->value, 50.0);
  EXPECT_EQ(LastOutputs(), (Outputs{640, 640, 0, 0}));
  EXPECT_EQ(run.flags & TMakeRun::kFlagLoadApplied, 0);

  clock.Advance(1500);
  sys.UpdateFromRun(&run);
  EXPECT_NE(run.flags & TMakeRun::kFlagLoadApplied, 0);
  // Load control off: the brakes go off, the flag stays until the next run.
  run.flags &= static_cast<std::uint16_t>(~TMakeRun::kFlagLoadControlOn);
  sys.UpdateFromRun(&run);
  EXPECT_EQ(LastOutputs(), (Outputs{0, 0, 0, 0}));
  EXPECT_NE(run.flags & TMakeRun::kFlagLoadApplied, 0);
  sys.BeginRun();
  // BeginRun is not given the run, so the flag is checked after the next update, which has the run
  // to write to.
  sys.UpdateFromRun(&run);
  EXPECT_EQ(run.flags & TMakeRun::kFlagLoadApplied, 0);
}

TEST_F(ThetaDrive, ShortBrakingIsForgottenAndResetClearsTheTime) {
  sys.BeginRun();
  run.flags = TMakeRun::kFlagLoadControlOn;
  sys.UpdateFromRun(&run);
  sys.UpdateFromRun(&run);
  // The clock has not moved since BeginRun, so a value other than 0 cannot be an elapsed time; it
  // marks when braking began.
  EXPECT_NE(sys.BrakeOnTime(), 0u);
  clock.Advance(300);
  rpm.value = 200.0;  // far above the set point: the demand falls to 0
  // The error is 50 - 200 = -150, which takes the demand below 0, where it is clamped. Only 300 ms
  // of braking have passed, short of the second needed, so the start time is dropped.
  sys.UpdateFromRun(&run);
  EXPECT_EQ(LastOutputs(), (Outputs{0, 0, 0, 0}));
  EXPECT_EQ(sys.BrakeOnTime(), 0u);
  rpm.value = 0.0;
  sys.UpdateFromRun(&run);
  EXPECT_NE(sys.BrakeOnTime(), 0u);
  sys.Reset();
  EXPECT_EQ(sys.BrakeOnTime(), 0u);
  EXPECT_FALSE(sys.IsRecording());
}

TEST_F(ThetaDrive, BrakesNotReadyHoldSpeedBalanceToTheMainDemand) {
  board->Set([](auto& s) { s.readings = {3000, 3100, 0, 0}; });
  run.flags = TMakeRun::kFlagLoadControlOn;
  // The mean becomes 50, so the drums are 10 below and 10 above it. Both channels staying at
  // exactly 50 shows that the balance had no effect.
  drum1.value = 60.0;  // would pull brake 1 up and brake 0 down
  sys.UpdateFromRun(&run);
  sys.UpdateFromRun(&run);
  EXPECT_DOUBLE_EQ(sys.Channel(0)->value, 50.0);
  EXPECT_DOUBLE_EQ(sys.Channel(1)->value, 50.0);
}

TEST_F(ThetaDrive, OverTemperatureZeroesAndEmergencyShowsFullWithoutSending) {
  run.flags = TMakeRun::kFlagLoadControlOn;
  sys.UpdateFromRun(&run);
  sys.UpdateFromRun(&run);
  ASSERT_EQ(LastOutputs(), (Outputs{640, 640, 0, 0}));

  run.status = TMakeRun::kStatusMaxBrakeTemp;
  // Load control is still on and the speed error is unchanged, so the zeros come from the status
  // bit alone. They are really sent, unlike in the emergency cases below.
  sys.UpdateFromRun(&run);
  EXPECT_EQ(LastOutputs(), (Outputs{0, 0, 0, 0}));
  EXPECT_EQ(sys.Channel(0)->value, 0.0);

  for (auto [status, flags] : {std::pair<std::uint16_t, std::uint16_t>{TMakeRun::kStatusRpmOverLimit, 0},
                               {TMakeRun::kStatusEBrakeEngaged, 0},
                               {0, TMakeRun::kFlagEBrakeRequest}}) {
    run.status = status;
    // Load control stays set in each case, so the emergency has to win over a demand that would
    // otherwise drive the brakes. Two cases arrive as status bits and the third as a request flag.
    run.flags = static_cast<std::uint16_t>(TMakeRun::kFlagLoadControlOn | flags);
    // The count is taken anew for each case, because the last outputs sent would look the same
    // whether or not another command followed.
    const std::size_t sent = board->OutputsSent().size();
    sys.UpdateFromRun(&run);
    EXPECT_EQ(board->OutputsSent().size(), sent);
    EXPECT_EQ(sys.Channel(0)->value, 100.0);
    EXPECT_EQ(sys.MainController().output, 0.0);
  }
}

// Outputs the board did not take are reported in the run's status (a load
// test stops on it) and end the board's connected state; once the board
// answers again the next check sets it up and the report clears.
TEST_F(ThetaDrive, OutputsNotTakenAreReportedUntilTheBoardAnswersAgain) {
  run.flags = TMakeRun::kFlagLoadControlOn;
  sys.UpdateFromRun(&run);
  sys.UpdateFromRun(&run);
  EXPECT_EQ(run.status & TMakeRun::kStatusBrakeOutputsFailed, 0);

  board->Set([](auto& s) { s.silent = true; });
  sys.UpdateFromRun(&run);
  EXPECT_NE(run.status & TMakeRun::kStatusBrakeOutputsFailed, 0);
  EXPECT_FALSE(sys.Interface()->IsConnected());
  // Load control off: the outputs off are not taken either.
  run.flags = 0;
  // Switching the brakes off is a command too, so the failure stays reported even though no
  // braking is asked for.
  sys.UpdateFromRun(&run);
  EXPECT_NE(run.status & TMakeRun::kStatusBrakeOutputsFailed, 0);

  board->Set([](auto& s) { s.silent = false; });
  // Update sets the board up again but has no run to write to; the status bit goes with the next
  // outputs that are taken.
  EXPECT_EQ(sys.Update(), 0);
  EXPECT_TRUE(sys.Interface()->IsConnected());
  run.flags = TMakeRun::kFlagLoadControlOn;
  sys.UpdateFromRun(&run);
  EXPECT_EQ(run.status & TMakeRun::kStatusBrakeOutputsFailed, 0);
}

TEST_F(ThetaDrive, AbsentBrakeStaysOff) {
  board->Set([](auto& s) { s.brakeMask = 0x02; });
  // Reset makes sys read the new mask; until then it would go on driving brake 0 by the mask from
  // Connect.
  sys.Reset();
  run.flags = TMakeRun::kFlagLoadControlOn;
  sys.UpdateFromRun(&run);
  sys.UpdateFromRun(&run);
  EXPECT_EQ(LastOutputs(), (Outputs{0, 640, 0, 0}));
  EXPECT_EQ(sys.Channel(0)->value, 0.0);
  // 150 is clamped to 100, which is the full 1000. The call sends at once, without an update from
  // a run, and still leaves the absent brake at 0.
  sys.SetAllBrakes(150.0);
  EXPECT_EQ(LastOutputs(), (Outputs{0, 1000, 0, 0}));
  EXPECT_EQ(sys.Channel(1)->value, 100.0);
}

TEST_F(ThetaSystem, FactoryMakesType6AndUpdateKeepsTheBoardInitialised) {
  AcqSystemEntry entry;
  entry.typeCode = 6;
  AcqSystem holder(MakeAcqSystem(nullptr, &entry));
  AcqSysType* made = holder.GetSystem();
  ASSERT_NE(dynamic_cast<ThetaAcqSysType*>(made), nullptr);
  EXPECT_EQ(made->GetTypeCode(), 6);
  EXPECT_EQ(holder.GetName(), "Advanced Breakout Board");
  EXPECT_TRUE(holder.HasSettings());
  EXPECT_EQ(made->GetSaveCount(), 0);
  EXPECT_TRUE(made->SaveData());
  EXPECT_EQ(made->Update(), 0);  // no board: nothing to do

  sim::SimBreakoutBoard& board = TwoBrakeBoard();
  board.Set([](auto& s) { s.silent = true; });
  // The board is found and opens but never answers. Connect passes the failure on and leaves no
  // interface behind, just as when no board is found.
  EXPECT_EQ(sys.Connect(nullptr), ThetaResult::kNoReply);
  EXPECT_EQ(sys.Interface(), nullptr);
}

}  // namespace
}  // namespace talmik7::test
