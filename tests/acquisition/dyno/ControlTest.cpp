// Controls against the simulated brake controller and modules.
#include <cstdlib>
#include <filesystem>

#include "DynoFixture.h"
#include "WriteFaults.h"
#include "dyno/controls/ControlFactory.h"
#include "dyno/controls/Controls.h"
#include "dyno/measures/Measure.h"
#include "dyno/modules/ModuleProfiles.h"

using namespace talmik7;
using namespace talmik7::test;

namespace {

// A measure whose value the test sets; parameters 0, 3 and 4 are the
// lo, mid and hi of the LED bars.
class SetMeasure : public Measure {
 public:
  // No module stands behind this measure, hence the null; the overrides below never ask for one.
  // The id matters because a saved control block lists the ids of its measures.
  SetMeasure(std::uint32_t id, double lo, double mid, double hi) : Measure(nullptr) {
    header_.SetMeasureId(id);
    header_.SetParameter(0, lo);
    header_.SetParameter(3, mid);
    header_.SetParameter(4, hi);
  }
  bool WriteBlock() override { return true; }
  std::uint16_t GetSampleCount() override { return 0; }
  double Compute() override { return Store(v); }
  double v = 0.0;
};

// The six bytes that open a control's configuration record. The flags sit at index 4, and bit 0
// there marks the control as saved to the run file.
Bytes Record(std::uint8_t flags) { return {0, 0, 0, 0, flags, 0}; }

Bytes F64Bytes(double v) {
  ByteWriter w;
  w.F64(v);
  return w.Take();
}

// Each test starts with four modules, in slots 1 to 4, and a live link. The modules are added
// before Connect, which makes slot objects only up to the highest slot the link reports. The data
// directory is moved into the temporary one so that the graph point log starts out absent. `brake`
// borrows its pointer from `slots` and goes stale when they are rebuilt.
class Controls : public DynoTest {
 protected:
  void SetUp() override {
    DynoTest::SetUp();
    ::setenv("XDG_DATA_HOME", dir.File("data").c_str(), 1);
    box.AddModule(1, kDrum, 2);
    box.AddModule(2, kAfr, 1);
    box.AddModule(3, kTrq, 1);
    box.AddModule(4, kHrTrq, 2);
    Connect();
    brake = {Slot(1)};
  }
  std::vector<pModule*> brake;
  SetMeasure speed{0x10003, 0.0, 50.0, 100.0};
  std::vector<pMeasure*> measures{&speed};
};

}  // namespace

TEST(LedLevels, OfAValueBetweenItsLimits) {
  struct Case {
    double v, lo, mid, hi;
    std::uint16_t a, b;
  };
  // Bar A fits 15 * (v - lo) / (hi - lo) cut to a whole number: 75 of 0..100 is 11.25, so 11. Bar
  // B fits 1 + 16 * (v - mid) / (hi - mid), and 0 below mid: 75 of 50..100 is 9. Values past hi
  // stay at 15 and 17, and an empty range gives 0 and 1 rather than a division by zero.
  for (Case c : {Case{75, 0, 50, 100, 11, 9}, Case{101, 0, 50, 100, 15, 17}, Case{-1, 0, 50, 100, 0, 0},
                 Case{50, 0, 50, 100, 7, 1}, Case{100, 0, 50, 100, 15, 17}, Case{5, 5, 5, 5, 0, 1}}) {
    EXPECT_EQ(CtlDyn::LevelA(c.v, c.lo, c.hi), c.a) << c.v;
    EXPECT_EQ(CtlDyn::LevelB(c.v, c.mid, c.hi), c.b) << c.v;
  }
}

TEST_F(Controls, BrakeBarsAreSentOnlyWhenTheyChange) {
  Bytes cfg = Record(1);
  Append(cfg, F64Bytes(120.0));
  Configure(cfg);
  {
    CtlDyn dyn(brake, measures);
    // The constructor itself clears the bar, so this 0 leads the list of writes checked below.
    EXPECT_EQ(box.RegisterWrites(1, 2), (Bytes{0}));
    // 75 and 76 both come out as levels 11 and 9, so the first three updates cause one write per
    // bar and only 101 causes a second.
    for (double v : {75.0, 75.0, 76.0, 101.0}) {
      speed.v = v;
      dyn.Update();
    }
    EXPECT_EQ(box.RegisterWrites(1, 2), (Bytes{0, 11, 15}));
    EXPECT_EQ(box.RegisterWrites(1, 3), (Bytes{0, 9, 17}));
    EXPECT_FALSE(dyn.IsOverThreshold());
    EXPECT_FALSE(std::filesystem::exists(GraphPointsPath()));
    // Equal to the threshold: no record; above it: one per update.
    speed.v = 120.0;
    dyn.Update();
    EXPECT_FALSE(std::filesystem::exists(GraphPointsPath()));
    speed.v = 130.0;
    dyn.Update();
    dyn.Update();
    EXPECT_TRUE(dyn.IsOverThreshold());
    // Two records of 12 bytes, each opening with the value as an 8-byte double.
    EXPECT_EQ(std::filesystem::file_size(GraphPointsPath()), 24u);
    const Bytes record = ReadFile(GraphPointsPath());
    EXPECT_EQ(Bytes(record.begin(), record.begin() + 8), F64Bytes(130.0));
  }
  // Destroyed: lines 4, 3, 2 off and the bars cleared.
  EXPECT_EQ(box.RegisterWrites(1, 2).back(), 0);
  // 0x1C is bits 2, 3 and 4, one for each of the three lines.
  EXPECT_EQ(box.Bus(1).outputs & 0x1C, 0);
  EXPECT_EQ(GraphPointsPath(), dir.File("data") + "/talmik7/graphpt.img");
}

TEST_F(Controls, GraphPointsStopGrowingAtTheLimit) {
  std::filesystem::create_directories(dir.File("data") + "/talmik7");
  // 20 bytes of room take one 12-byte record and leave 8, too few for the next, which is refused
  // without a partial write.
  WriteFile(GraphPointsPath(), Bytes(kGraphPointsLimit - 20, 0));
  EXPECT_TRUE(AppendGraphPoint(1.0, 2));
  EXPECT_FALSE(AppendGraphPoint(1.0, 3));
  EXPECT_EQ(std::filesystem::file_size(GraphPointsPath()), kGraphPointsLimit - 8);
}

// Every failing call while a record is added, to a log that has records
// and to none: the log holds whole records, the new one only when the add
// says it was written.
TEST_F(Controls, AGraphPointIsAddedWholeOrNotAtAll) {
  std::filesystem::create_directories(dir.File("data") + "/talmik7");
  for (const bool earlier : {true, false}) {
    SCOPED_TRACE(earlier ? "after two records" : "the first record");
    WriteFaultWalk walk;
    walk.target = GraphPointsPath();
    // Puts the log back to its starting state. The removal comes first so that the pass without
    // earlier records does not inherit a file from the pass before.
    walk.setUp = [&] {
      std::filesystem::remove(walk.target);
      if (earlier) WriteFile(walk.target, Bytes(2 * kGraphPointSize, 7));
    };
    walk.operation = [] { return AppendGraphPoint(130.0, 1700000000); };
    EXPECT_GT(walk.Run(), 0);
  }
}

TEST_F(Controls, BrakeOutputsRegistersAndInputs) {
  box.SetBrakeTemperature(0, 250.0);
  box.SetRegister(1, 9, 0x40);
  box.SetInputWord(1, 0, 0x1234);
  box.SetInputWord(1, 3, 333);
  box.SetInputWord(1, 4, 444);
  box.SetInputLine(1, 9, true);
  Bytes cfg = Record(0);
  // The constructor reads this threshold after the record, so it has to be present even though no
  // update here compares against it.
  Append(cfg, F64Bytes(1000.0));
  Configure(cfg);
  CtlDyn dyn(brake, measures);
  struct Dac {
    int in;
    std::uint16_t sent;
  };
  // Values are held within 38..4058 before they go to 16-bit register 6; 2000 passes unchanged.
  for (Dac d : {Dac{10, 38}, Dac{5000, 4058}, Dac{2000, 2000}}) {
    dyn.WriteDac(d.in);
    EXPECT_EQ(box.Bus(1).registers16.at(6), d.sent) << d.in;
  }
  // One register step is 500/255 degrees: 399 * 255 / 500 is 203.49, stored as 203, so the value
  // read back is about 398.04. 900 would need 459 and is capped at 255.
  dyn.SetTemperatureHigh(399.0, 0);
  EXPECT_EQ(box.Bus(1).registers[7], 203);
  EXPECT_NEAR(dyn.GetTemperatureHigh(0), 203 * 500.0 / 255.0, 1e-9);
  dyn.SetTemperatureLow(900.0, 0);
  EXPECT_EQ(box.Bus(1).registers[8], 255);
  // 250 degrees is 127.5 steps, which the simulated controller reports as 128.
  EXPECT_NEAR(dyn.ReadBrakeTemperature(0, 0), 128 * 500.0 / 255.0, 1e-9);
  EXPECT_EQ(dyn.ReadBrakeTemperature(2, 0), 0.0);
  EXPECT_EQ(dyn.ReadBrakeConfiguration(0), 1);
  EXPECT_EQ(dyn.ReadWordHighByte(), 0x12);
  EXPECT_EQ(dyn.ReadWordSelect(true), 333);
  EXPECT_EQ(dyn.ReadWordSelect(false), 444);
  EXPECT_TRUE(dyn.ReadWordBit12());
  // Bit 12 is set in 0x1234 and in 0xFF10 alike, yet the second must give false, so the method is
  // not a plain test of that bit.
  box.SetInputWord(1, 0, 0xFF10);
  EXPECT_FALSE(dyn.ReadWordBit12());
  EXPECT_TRUE(dyn.TestLine9());
  EXPECT_FALSE(dyn.TestLine5());
  // The sample button latches until it is tested.
  box.SetInputLine(1, 6, true);
  box.SetInputLine(1, 6, false);
  EXPECT_FALSE(dyn.TestLine6());
  EXPECT_TRUE(dyn.TestLatch6());
  EXPECT_FALSE(dyn.TestLatch6());
  dyn.SwitchOutput8(true);
  EXPECT_TRUE(dyn.TestLine8());
  dyn.SwitchOutput8(false);
  EXPECT_FALSE(dyn.TestLine8());
  dyn.SetIndicator7('T');
  EXPECT_EQ(box.Bus(1).indicators.back(), (std::pair<std::uint8_t, char>{7, 'T'}));
  dyn.ResetRun();
  auto indicators = box.Bus(1).indicators;
  ASSERT_GE(indicators.size(), 3u);
  // Only the first of the last three indicator actions is checked; the size assertion above keeps
  // the index from wrapping.
  EXPECT_EQ(indicators[indicators.size() - 3], (std::pair<std::uint8_t, char>{4, 'R'}));
}

TEST_F(Controls, OldBrakeControllersAnswerFixedValues) {
  // Revision 1 takes the place of the revision 2 module from SetUp, and the link must be rebuilt
  // to notice. The slots go before the link because they hold a raw pointer to it, and `brake` is
  // filled again because its old pointer died with them.
  box.AddModule(1, kDrum, 1);
  slots.clear();
  cpu.reset();
  Connect();
  brake = {Slot(1)};
  Bytes cfg = Record(0);
  Append(cfg, F64Bytes(1000.0));
  Configure(cfg);
  CtlDyn dyn(brake, measures);
  // Drops the traffic of connecting and construction, so the empty 'M' list at the end proves that
  // the calls below answered without asking the module.
  box.ClearLog();
  EXPECT_EQ(dyn.ReadBrakeConfiguration(0), 2);
  EXPECT_EQ(dyn.ReadBrakeTemperature(0, 0), 0.0);
  EXPECT_EQ(dyn.GetTemperatureHigh(0), 0.0);
  EXPECT_FALSE(dyn.TestLine10(0));
  dyn.SetTemperatureHigh(100.0, 0);
  EXPECT_TRUE(box.Requests('M').empty());
}

TEST_F(Controls, AirFuelSelectorAndIndicator) {
  // The last two bytes are the word 0x5203, low byte first: 3 goes to register 3, and 0x52 is the
  // letter 'R' used on destruction.
  Configure({0, 0, 0, 0, 0, 0, 0x03, 0x52});
  std::vector<pModule*> afr{Slot(2)};
  {
    CtlAfr control(afr, {});
    EXPECT_EQ(box.RegisterWrites(2, 3), (Bytes{3}));
    box.SetInputLine(2, 3, true);
    EXPECT_TRUE(control.TestInput3());
  }
  // Destroyed: the high byte of its record as the indicator action of line 4.
  EXPECT_EQ(box.Bus(2).indicators.back(), (std::pair<std::uint8_t, char>{4, 'R'}));
  EXPECT_EQ(box.Bus(2).indicators.front(), (std::pair<std::uint8_t, char>{0, 'R'}));
}

TEST_F(Controls, TorqueCellCalibration) {
  Configure({0, 0, 0, 0, 0, 0, 7});
  std::vector<pModule*> trq{Slot(3)};
  auto control = ControlFactory(kTrqControl, trq, {});
  auto* wrap = dynamic_cast<WrapTrq*>(control.get());
  ASSERT_NE(wrap, nullptr);
  EXPECT_EQ(wrap->ReadZero(), 7);  // register 3, as the configuration set it
  EXPECT_FALSE(wrap->CalibrationStatus());
  wrap->StartCalibration();
  EXPECT_TRUE(wrap->CalibrationStatus());
  wrap->StopCalibration();
  EXPECT_FALSE(wrap->CalibrationStatus());
  EXPECT_DOUBLE_EQ(wrap->SpanCoefficient(100.0, 0.0, 0, 2.5), 2.5);
  // With 50 as the second argument the coefficient passed in doubles; with 0 it comes back
  // unchanged.
  EXPECT_DOUBLE_EQ(wrap->SpanCoefficient(100.0, 50.0, 0, 2.5), 5.0);
  EXPECT_EQ(wrap->OffsetCoefficient(3.0, 100), 0.0);
}

TEST_F(Controls, HighResolutionTorqueCalibration) {
  box.SetScale(sim::SimCpuBox::kTorque, {0.0, 65534.0});
  box.SetQuantity(sim::SimCpuBox::kTorque, 1000.0);
  // Two busy answers are still retried within one reading; a third would yield 65535 and spoil the
  // zero.
  box.SetBusyReads(4, 2);
  Configure({0, 0, 0, 0, 0, 0, 1});
  std::vector<pModule*> hr{Slot(4)};
  auto control = ControlFactory(kHrTrqControl, hr, {});
  auto* wrap = dynamic_cast<WrapTrq*>(control.get());
  ASSERT_NE(wrap, nullptr);
  EXPECT_EQ(control->kind(), 4);
  const std::uint32_t before = clock.TickCount();
  EXPECT_EQ(wrap->ReadZero(), 1000);
  // Taking the zero lasts at least 99 * 20 = 1980 ms on the manual clock.
  EXPECT_GE(clock.TickCount() - before, 99u * 20u);
  EXPECT_TRUE(wrap->CalibrationStatus());  // register 16 is not 3
  box.SetRegister(4, 16, 3);
  EXPECT_FALSE(wrap->CalibrationStatus());
  // The present reading of 1000 is taken as a fraction of 65535, which gives 3276.75. A zero equal
  // to the reading leaves no difference to divide by, and the result is then 0.
  EXPECT_NEAR(wrap->SpanCoefficient(50.0, 0.0, 0, 0.0), 50.0 / (1000.0 / 65535.0), 1e-6);
  EXPECT_EQ(wrap->SpanCoefficient(50.0, 0.0, 1000, 0.0), 0.0);
  EXPECT_DOUBLE_EQ(wrap->OffsetCoefficient(2.0, 65535), -2.0);
}

TEST_F(Controls, BlocksOfSavedControls) {
  Bytes cfg = Record(1);
  Append(cfg, F64Bytes(88.5));
  Append(cfg, Record(0));  // an RPM control that is not saved
  Append(cfg, U16Bytes(0x0105));
  Configure(cfg);
  std::vector<pModule*> two{Slot(1), Slot(3)};
  // Controls take their parameters from the configuration in the order they are constructed, so
  // `dyn` must come before `rpm`.
  CtlDyn dyn(two, measures);
  CtlRpm rpm(brake, {});
  // The low byte of 0x0105, written after the 0 that `dyn` had put in the same register.
  EXPECT_EQ(box.RegisterWrites(1, 2).back(), 5);
  cpu->BeginRunFile(dir.File("run.drf"));
  const auto head = cpu->RunFile().Position();
  EXPECT_TRUE(dyn.WriteBlock());
  // An unsaved control reports success but adds no bytes, as the expected block shows.
  EXPECT_TRUE(rpm.WriteBlock());
  ASSERT_EQ(cpu->RunFile().Store(RunFileWriter::Existing::Replace), 0);
  Bytes file = ReadFile(dir.File("run.drf"));
  // After the leading 1 come the six record bytes, the module count 2 with slots 1 and 3, then the
  // measure count 1 with id 0x00010003, low byte first. The threshold closes the block.
  Bytes expected = {1, 0, 0, 0, 0, 1, 0, 2, 1, 3, 1, 3, 0, 1, 0};
  Append(expected, F64Bytes(88.5));
  EXPECT_EQ(Bytes(file.begin() + static_cast<std::ptrdiff_t>(head), file.end()), expected);
}
