// The library's own exports and options, and torque-cell calibration on
// the simulated dyno.
#include <cstring>

#include "DiveFixture.h"
#include "WriteFaults.h"
#include "dyno/ResetRun.h"
#include "framework/AcqText.h"

using namespace talmik7;
using namespace talmik7::test;

namespace {

using LibraryTest = DiveTest;

const char* Texts(std::int32_t) { return "text"; }

// No CardCheck has run here, so there is no dyno object. Detach still succeeds with 0, while
// ResetRun answers 1 and Calibrate gives 0.0.
TEST_F(LibraryTest, CallbackVersionAndDetachWithoutAConnection) {
  EXPECT_EQ(SetStrCallBack(&Texts), 0);
  EXPECT_EQ(AcqTextCallback(), &Texts);
  // Null is answered with 333 instead of 0, yet it still replaces the stored callback.
  EXPECT_EQ(SetStrCallBack(nullptr), 333);
  EXPECT_EQ(AcqTextCallback(), nullptr);
  EXPECT_STREQ(Wersion(), "Ver 7.1.14");
  EXPECT_EQ(Detach(), 0);
  EXPECT_EQ(ResetRun(&run), 1);
  EXPECT_EQ(Calibrate(6, 0.0, 0), 0.0);
}

TEST_F(LibraryTest, DetachTakesTheLoadOffAndSwitchesTheBrakeOutputsOff) {
  StandardDyno();
  WriteConfig();
  ASSERT_EQ(CardCheck(&run), 0);
  ASSERT_EQ(ResetRun(&run), 0);
  ASSERT_TRUE(box.Bus(3).outputs & (1 << 8));  // eddy output on after the reset
  // Packets from the check and the reset are already in the log; counting them here limits the
  // loop below to what Detach sends.
  const std::size_t before = box.BusPackets().size();
  EXPECT_EQ(Detach(), 0);
  EXPECT_EQ(State().connected, 0);
  EXPECT_EQ(State().dive, nullptr);
  std::vector<std::uint8_t> codes;
  const auto packets = box.BusPackets();
  for (std::size_t i = before; i < packets.size(); ++i)
    if (packets[i].slot == 3) codes.push_back(packets[i].code);
  // Indexing needs at least three codes. Their order matters too: load control goes off before the
  // output is cleared. Later packets are allowed.
  ASSERT_GE(codes.size(), 3u);
  EXPECT_EQ(codes[0], 0xC4);  // input word 4: load control off
  EXPECT_EQ(codes[1], 0x67);  // indicator 7 'R'
  EXPECT_EQ(codes[2], 0x28);  // output 8 off
  EXPECT_FALSE(box.Bus(3).outputs & (1 << 8));
}

TEST_F(LibraryTest, BrakeOptionsAreWrittenWithTheirDefaults) {
  BrakeOptions o;
  // A value other than the default shows that reading overwrites the field even when the option is
  // absent from the registry.
  o.ibLimit = 99;
  ReadBrakeOptions(o);
  EXPECT_FALSE(o.advancedBraking);
  EXPECT_FLOAT_EQ(o.brakingThreshold, 29.0f);
  EXPECT_EQ(o.ibLimit, 25);
  platform::Registry reg;
  ASSERT_TRUE(reg.OpenKey(GetLibraryRegKey(), false));
  EXPECT_FALSE(reg.ReadBool("Advanced Braking"));
  EXPECT_EQ(reg.ReadInteger("BrakingThresholdI"), 29);
  EXPECT_EQ(reg.ReadInteger("Integral Count"), 4);
  EXPECT_EQ(reg.ReadInteger("Sample Button Hold"), 2000);
  EXPECT_EQ(reg.ReadInteger("PID Type"), 0);
  EXPECT_EQ(reg.ReadInteger("IB Limit"), 25);
  reg.CloseKey();

  // A text where the integer belongs: the integer goes back, 29.4 is used.
  SetOption("BrakingThresholdI", std::string("fast"));
  SetOption("PID Type", 1);
  ReadBrakeOptions(o);
  EXPECT_FLOAT_EQ(o.brakingThreshold, 29.4f);
  EXPECT_EQ(o.pidType, 1);
  ASSERT_TRUE(reg.OpenKey(GetLibraryRegKey(), false));
  EXPECT_EQ(reg.ReadInteger("BrakingThresholdI"), 29);
}

TEST_F(LibraryTest, LibraryKeyFollowsTheProgramName) {
  EXPECT_EQ(GetLibraryRegKey(), "\\Software\\Quendal Research Inc.\\Talmik7\\Kavrin32");
  platform::SetProgramPathOverride(dir.File("Other.bin"));
  EXPECT_EQ(GetLibraryRegKey(), "\\Software\\Quendal Research Inc.\\Other\\Kavrin32");
}

// StandardDyno fills slots 1 to 3, so the torque modules in slots 4 and 5 become cell indexes 0
// and 1.
class CalibrateTest : public DiveTest {
 protected:
  void SetUp() override {
    DiveTest::SetUp();
    StandardDyno();
    box.AddModule(4, kTrq, 1);
    box.AddModule(5, kTrq, 1);
    box.SetScale(sim::SimCpuBox::kTorque, {0.0, 400.0});
    box.SetQuantity(sim::SimCpuBox::kTorque, 100.0);
    WriteConfig();
    // The check must come first: ResetRun returns 1 when there is no connected dyno.
    ASSERT_EQ(CardCheck(&run), 0);
    ASSERT_EQ(ResetRun(&run), 0);
    ASSERT_EQ(State().torqueList.size(), 2u);
  }
  double Stored(const std::string& name) {
    platform::Registry lm(platform::Hive::LocalMachine);
    // The -1.0 default keeps a missing value distinguishable from a stored coefficient of 0.0.
    EXPECT_TRUE(lm.OpenKey(resetrun::kCalibrationKey, false));
    return lm.ReadFloat(name, -1.0);
  }
};

// Value names end in the channel id. The second cell's is 0x10016 = 65536 + 22 = 65558, so
// "Coefs165558" is "Coefs1" followed by that id, and the first cell uses plain 22.
TEST_F(CalibrateTest, MassZeroAndSpanOfTheSecondCell) {
  // Index 5 is past the two cells: the last one (id 65558) is used.
  EXPECT_EQ(Calibrate(6, 0.0, 5), 500.0);  // the run preparation wrote the default
  // Storing a mass returns 0.0, not the mass; the next call reads it back through index 1, which
  // shows that index 5 reached the same cell.
  EXPECT_EQ(Calibrate(7, 250.0, 5), 0.0);
  EXPECT_EQ(Calibrate(6, 0.0, 1), 250.0);
  EXPECT_EQ(Stored("Mass22"), 500.0);  // the first cell's is untouched

  // Zero: the control's zero value (register 3) as an integer; the span stays.
  box.SetRegister(5, 3, 17);
  EXPECT_EQ(Calibrate(5, 0.0, 1), 0.0);
  {
    platform::Registry lm(platform::Hive::LocalMachine);
    ASSERT_TRUE(lm.OpenKey(resetrun::kCalibrationKey, false));
    EXPECT_EQ(lm.GetDataType("Calib65558"), platform::RegDataType::Integer);
    EXPECT_EQ(lm.ReadInteger("Calib65558"), 17);
  }
  EXPECT_EQ(Stored("Coefs165558"), 500.0);
  // The 17 read from the register is kept under "Calib65558" only; this coefficient stays 0.0.
  EXPECT_EQ(Stored("Coefs065558"), 0.0);

  // Span: mass × old span / the cell's current value.
  State().dive->Update();
  // Taken before the span changes, because the expected result divides by it; it must therefore be
  // above zero. With mass 250 and old span 500, a reading of 125 would store 1000.
  const double current = State().dive->Value(State().torqueList[1].measure);
  ASSERT_GT(current, 0.0);
  EXPECT_EQ(Calibrate(4, 0.0, 1), 0.0);
  EXPECT_NEAR(Stored("Coefs165558"), 250.0 * 500.0 / current, 1e-9);
}

TEST_F(CalibrateTest, StartStatusStopAndUnknownOperations) {
  const std::size_t before = box.BusPackets().size();
  EXPECT_EQ(Calibrate(0, 0.0, 0), 0.0);
  box.SetInputLine(4, 3, true);
  EXPECT_EQ(Calibrate(1, 0.0, 0), 1.0);
  EXPECT_EQ(Calibrate(3, 0.0, 0), 0.0);
  std::vector<std::uint8_t> codes;
  const auto packets = box.BusPackets();
  for (std::size_t i = before; i < packets.size(); ++i)
    if (packets[i].slot == 4) codes.push_back(packets[i].code);
  // Operations 0, 1 and 3 each send exactly one packet to the first cell's slot, in call order.
  EXPECT_EQ(codes, (std::vector<std::uint8_t>{0x01, 0x43, 0x02}));

  WriteFaultShim files;
  // 2 is the gap between the handled operations, 8 lies just past the highest one used here, and
  // 0xFFFFFFFF is the largest possible argument.
  for (std::uint32_t op : {2u, 8u, 0xFFFFFFFFu}) EXPECT_EQ(Calibrate(op, 1.0, 0), 0.0);
  EXPECT_EQ(files.Calls(platform::FileOp::Open), 0);  // no registry access
  EXPECT_EQ(files.Calls(platform::FileOp::Rename), 0);
}

}  // namespace
