// The run preparation against the simulated dyno: the run configuration it
// writes (taken apart record by record), what the dyno object builds from
// it, the bus traffic of the brake control, and the options it reads.
#include <cstring>
#include <filesystem>

#include "AnalogChannel.h"
#include "DiveFixture.h"
#include "WriteFaults.h"
#include "dyno/Dive.h"
#include "dyno/ResetRun.h"
#include "dyno/RunConfig.h"
#include "dyno/controls/Controls.h"
#include "dyno/measures/Measures.h"

using namespace talmik7;
using namespace talmik7::test;

namespace {

class ResetRunTest : public DiveTest {
 protected:
  // Connects the dyno built so far with "data7.cfg" (and "data7-2.cfg").
  void Connect(bool second = false, DiveConfigRecord first = SampleDiveConfig()) {
    WriteConfig(1, first);
    if (second) {
      DiveConfigRecord two = SampleDiveConfig();
      two.designSpeed = 180.0f;
      two.model = "3100";
      WriteConfig(2, two);
    }
    run.title = "Pull";
    run.notes = "";
    run.SetRunType("RO");
    run.altitude = 820;
    run.drumReserved = {0x11223344, 0x55667788};
    ASSERT_EQ(CardCheck(&run) & ~0x20, 0);
  }
  ParsedConfig Config() const { return ParseRunConfig(State().lastRunConfig); }
  Dive& dive() { return *State().dive; }
  static double D(const Bytes& b, std::size_t at) { return ByteReader(b).F64At(at); }
};

TEST_F(ResetRunTest, WeatherRpmAndDrumGiveFiveMeasuresAndTwoControls) {
  StandardDyno();
  Connect();
  box.ClearLog();
  const std::size_t packetsBefore = box.BusPackets().size();
  ASSERT_EQ(ResetRun(&run), 0);
  const ParsedConfig cfg = Config();

  // Header, title, notes and run block.
  const Bytes& head = cfg.head;
  EXPECT_EQ(std::string(head.begin(), head.begin() + 30), "Dive Run Configuration file.\r\n");
  EXPECT_EQ(head[30], 0x1A);
  EXPECT_EQ(head[31], 0);
  ByteReader h(head);
  EXPECT_EQ(h.I32At(32), 5);  // "Pull" and its zero
  EXPECT_EQ(h.I32At(36), 1);
  EXPECT_EQ(h.TextAt(40, 2), "RO");
  EXPECT_EQ(h.I16At(44), 820);
  EXPECT_EQ(h.U32At(46), 0u);
  EXPECT_EQ(Bytes(head.begin() + 50, head.begin() + 56), (Bytes{'P', 'u', 'l', 'l', 0, 0}));
  const std::size_t block = 56;
  EXPECT_EQ(h.U32At(block), 7001u);
  EXPECT_EQ(h.U16At(block + 14), 700);
  Bytes tag(26, 0), tail(10, 0);
  std::memcpy(tag.data(), "TALMIK7", 7);
  std::memcpy(tail.data(), "zero", 4);
  EXPECT_EQ(Bytes(head.begin() + block + 16, head.begin() + block + 42), tag);
  EXPECT_EQ(Bytes(head.begin() + block + 42, head.end()), tail);

  // Measures: humidity, air temperature, pressure, RPM, drum.
  ASSERT_EQ(cfg.measures.size(), 5u);
  std::vector<std::uint32_t> ids;
  for (auto& m : cfg.measures) ids.push_back(IdOf(m));
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{0x10101, 0x10100, 0x10102, 0x10002, 0x10003}));
  std::vector<std::pair<int, int>> slotsAndKinds;
  for (auto& m : cfg.measures) slotsAndKinds.emplace_back(m.slot, m.kind);
  EXPECT_EQ(slotsAndKinds, (std::vector<std::pair<int, int>>{{1, 1}, {1, 1}, {1, 1}, {2, 2}, {3, 3}}));
  const auto& temperature = cfg.measures[1];
  EXPECT_EQ(temperature.header[4], 0x03);
  EXPECT_EQ(temperature.size, 94);                // 78 + 2 coefficients
  EXPECT_EQ(GetU16(temperature.body.data()), 4);  // input mask
  EXPECT_DOUBLE_EQ(D(temperature.body, 6), -25.803);
  EXPECT_DOUBLE_EQ(D(temperature.body, 14), 97.172);
  // RPM: limits about the RPM channel's, the run's plug firing, fixed doubles.
  const auto& rpm = cfg.measures[3];
  EXPECT_EQ(rpm.size, 184);
  EXPECT_EQ(rpm.header[4], 0x0F);
  EXPECT_DOUBLE_EQ(D(rpm.header, 30), 6650.0);
  EXPECT_DOUBLE_EQ(D(rpm.header, 38), 7000.0);
  EXPECT_DOUBLE_EQ(D(rpm.header, 46), 7350.0);
  EXPECT_EQ(GetU16(rpm.body.data()), 1);
  EXPECT_EQ(GetU16(rpm.body.data() + 2), static_cast<std::uint16_t>(run.plugFiring));
  EXPECT_DOUBLE_EQ(D(rpm.body, 4), 1.0);
  EXPECT_DOUBLE_EQ(D(rpm.body, 12), 10.0);
  EXPECT_DOUBLE_EQ(D(rpm.body, 20), 2.0);
  // Drum: the speed channel's limits, the reserved word, the drum block.
  const auto& drum = cfg.measures[4];
  EXPECT_EQ(drum.size, 184);
  EXPECT_DOUBLE_EQ(D(drum.header, 38), 150.0);
  EXPECT_EQ(GetU32(drum.header.data() + 66), 0x11223344u);
  EXPECT_EQ(GetU16(drum.body.data()), 1);
  const Bytes drumBlock(drum.body.begin() + 2, drum.body.end());
  ByteReader d(drumBlock);
  EXPECT_EQ(Bytes(drumBlock.begin(), drumBlock.begin() + 8), (Bytes{'2', '4', '8', 'C', 0, 0, 0, 0}));
  EXPECT_EQ(d.U32At(8), 7001u);
  EXPECT_EQ(d.U16At(12), 4);
  EXPECT_DOUBLE_EQ(d.F64At(14), 2300.0);
  EXPECT_DOUBLE_EQ(d.F64At(22), 10.0);
  EXPECT_DOUBLE_EQ(d.F64At(62), 200.0);
  EXPECT_DOUBLE_EQ(d.F64At(102), 1.0);  // too-cold threshold of a model not starting with '3'

  // Controls: RPM on the RPM module and measure, brake on the drum.
  ASSERT_EQ(cfg.controls.size(), 2u);
  const auto& rpmControl = cfg.controls[0];
  EXPECT_EQ(rpmControl.slots, (std::vector<std::uint16_t>{2}));
  EXPECT_EQ(rpmControl.measures, (std::vector<std::uint16_t>{3}));
  EXPECT_EQ(rpmControl.size, 14);
  EXPECT_EQ(rpmControl.body, (Bytes{2, 0, 2, 0, 1, 0, 1, 0, 4, 0}));  // 7000 / 1440
  const auto& brake = cfg.controls[1];
  EXPECT_EQ(brake.slots, (std::vector<std::uint16_t>{3}));
  EXPECT_EQ(brake.measures, (std::vector<std::uint16_t>{4}));
  EXPECT_EQ(brake.size, 20);
  EXPECT_EQ(GetU16(brake.body.data()), 1);
  EXPECT_DOUBLE_EQ(D(brake.body, 8), 200.0);

  // The dyno object built what the file describes; the file is gone.
  ASSERT_EQ(dive().measureCount(), 5);
  ASSERT_EQ(dive().controlCount(), 2);
  auto* method = static_cast<Method*>(dive().MeasureAt(4));
  EXPECT_NE(dynamic_cast<Inert*>(method->held()), nullptr);
  EXPECT_NE(dynamic_cast<Tach*>(static_cast<Method*>(dive().MeasureAt(3))->held()), nullptr);
  EXPECT_NE(dynamic_cast<CtlDyn*>(dive().ControlAt(1)->held()), nullptr);
  EXPECT_EQ(State().brakeControl, 1);
  EXPECT_EQ(State().rpmList[0].measure, 3);
  EXPECT_EQ(State().rpmList[0].control, 0);
  EXPECT_EQ(State().drumMeasure[0], 4);
  // Nothing is left of the configuration's file.
  std::vector<std::string> left;
  for (auto& e : std::filesystem::directory_iterator(dir.Path())) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, (std::vector<std::string>{"data7.cfg"}));
  EXPECT_FALSE(std::filesystem::exists("run.cfg"));
  EXPECT_EQ(State().settleCountdown, 5);

  // The box: reset with the masks of the drum and engine timers, then the
  // brake controller's configuration, temperature limits and eddy output.
  const auto letters = box.Requests();
  auto at = [&](char c) {
    return std::find_if(letters.begin(), letters.end(), [&](auto& r) { return r.Letter() == c; }) - letters.begin();
  };
  EXPECT_LT(at('R'), at('X'));
  EXPECT_EQ(box.TimerMask(), 0b11);  // the engine (box timer 0) and drum 0 (box timer 1)
  std::vector<std::vector<std::uint8_t>> drumPackets;
  const auto packets = box.BusPackets();
  for (std::size_t i = packetsBefore; i < packets.size(); ++i)
    if (const auto& p = packets[i]; p.slot == 3) {
      std::vector<std::uint8_t> packet{p.code};
      packet.insert(packet.end(), p.args.begin(), p.args.end());
      packet.resize(std::min<std::size_t>(packet.size(), 3));
      drumPackets.push_back(packet);
    }
  const std::vector<std::vector<std::uint8_t>> expected = {
      {0x60},                                  // the brake control is made: indicator 0 reset,
      {0xE3, 2, 0},   {0xE3, 3, 0},            // LED bars off
      {0x62 + 2},     {0x62 + 1},     {0x62},  // reset: indicators 4, 3, 2
      {0xE0, 9, 0},                            // configuration register: eddy current
      {0xE3, 8, 152}, {0xE3, 7, 203},          // trip 299, maximum 399 degrees
      {0x18, 0},                               // eddy output line tested ...
      {0x38},         {0x37},                  // ... switched on, indicator 7 on
      {0xE0, 8, 0},   {0xE0, 7, 0},            // limits read back
  };
  EXPECT_EQ(drumPackets, expected);
  EXPECT_EQ(box.RegisterWrites(2, 2), (Bytes{4}));  // the RPM control's value
  EXPECT_EQ(run.brakeConfig, 0);
  EXPECT_TRUE(run.flags & TMakeRun::kFlagLoadControlAvailable);
  EXPECT_NEAR(State().brakeTempTrip, 152 * 500.0 / 255.0, 1e-9);
  EXPECT_TRUE(State().brake.cosineLaw);
}

TEST_F(ResetRunTest, ASecondDrumAddsItsMeasureToTheBrakeControl) {
  StandardDyno();
  Connect(true);
  ASSERT_EQ(ResetRun(&run), 0);
  const ParsedConfig cfg = Config();
  ASSERT_EQ(cfg.measures.size(), 6u);
  const auto& second = cfg.measures[5];
  EXPECT_EQ(IdOf(second), 0x20003u);
  EXPECT_EQ(GetU16(second.body.data()), 2);
  EXPECT_EQ(GetU32(second.header.data() + 66), 0x55667788u);
  ByteReader block(second.body);
  EXPECT_DOUBLE_EQ(block.F64At(2 + 62), 180.0);  // the second dyno's design speed
  // The second model starts with '3', the first does not: the warmer limit holds.
  EXPECT_DOUBLE_EQ(block.F64At(2 + 102), 1.0);
  EXPECT_DOUBLE_EQ(ByteReader(cfg.measures[4].body).F64At(2 + 102), 1.0);
  const auto& brake = cfg.controls[1];
  EXPECT_EQ(brake.measures, (std::vector<std::uint16_t>{4, 5}));
  EXPECT_EQ(brake.size, 22);
  // The lower design speed of the two bounds the speed channels.
  EXPECT_EQ(run.maxSpeed, 180);
  EXPECT_DOUBLE_EQ(run.channelIndex[static_cast<std::size_t>(run.FindChannel(ChannelId(0x10002)))]->RangeMax(), 180.0);
  EXPECT_TRUE(State().twoDrums);
  EXPECT_EQ(State().dive->ControlAt(1)->measures().size(), 2u);
}

TEST_F(ResetRunTest, AirFuelTorqueAndAnalogRecords) {
  StandardDyno();
  box.AddModule(4, kAfr, 1);
  box.AddModule(5, kTrq, 1);
  box.AddModule(6, kHrTrq, 2);
  box.AddModule(7, kHrTrq, 1);
  box.AddModule(8, kAuxiliary, 1);
  Connect();
  ASSERT_EQ(State().torqueList.size(), 3u);
  // Cell 0: two coefficients by default; cell 1: none; cell 2: more than a record holds.
  {
    platform::Registry lm(platform::Hive::LocalMachine);
    ASSERT_TRUE(lm.OpenKey(resetrun::kCalibrationKey, true));
    lm.WriteInteger("Calib22", 0x1234);
    lm.WriteFloat("Coefs122", 450.0);
    lm.WriteInteger("NumCoefs65558", 0);
    lm.WriteInteger("NumCoefs131094", 17);
    lm.CloseKey();
  }
  // Input 1 has a sensor table of three points and is logged.
  AnalogChannel table;
  const float volts[] = {0.5f, 2.5f, 4.5f}, values[] = {0.0f, 50.0f, 100.0f};
  table.SetTable(3, volts, values);
  ASSERT_TRUE(table.SaveToRegistry(GetLibraryRegKey(), "65569"));
  SetOption("ChannelChecked65569", true);
  run.afHeater = 0;
  ASSERT_EQ(ResetRun(&run), 0);
  const ParsedConfig cfg = Config();

  // weather 3, RPM, drum, air/fuel, one calibrated torque cell, 4 analog inputs.
  ASSERT_EQ(cfg.measures.size(), 11u);
  const auto& afr = cfg.measures[5];
  EXPECT_EQ(IdOf(afr), 0x10104u);
  EXPECT_EQ(afr.header[4], 0x07);
  EXPECT_DOUBLE_EQ(D(afr.header, 6), 10.0);      // "MinAirFuel"
  EXPECT_DOUBLE_EQ(D(afr.header, 14), 18.0);     // "MaxAirFuel"
  EXPECT_EQ(GetU16(afr.header.data() + 62), 1);  // "AirFuelType"
  EXPECT_EQ(GetU16(afr.body.data() + 2), 61);
  EXPECT_EQ(GetU16(afr.body.data() + 4), 6);
  EXPECT_DOUBLE_EQ(D(afr.body, 6), 0.680350544 * 14.7);
  EXPECT_DOUBLE_EQ(D(afr.body, 6 + 5 * 8), 16.6145455041 * 14.7);

  const auto& torque = cfg.measures[6];
  EXPECT_EQ(torque.slot, 5);
  EXPECT_EQ(IdOf(torque), 0x10105u);
  EXPECT_EQ(GetU16(torque.body.data() + 4), 2);
  EXPECT_DOUBLE_EQ(D(torque.body, 6), 0.0);
  EXPECT_DOUBLE_EQ(D(torque.body, 14), 450.0);

  for (int j = 0; j < 4; ++j) {
    const auto& analog = cfg.measures[7 + static_cast<std::size_t>(j)];
    SCOPED_TRACE(j);
    EXPECT_EQ(analog.kind, 4);
    EXPECT_EQ(IdOf(analog), static_cast<std::uint32_t>(j) * 0x10000 + 0x107);
    EXPECT_EQ(analog.size, j == 1 ? 171 + 24 : 171);
    EXPECT_EQ(Bytes(analog.body.begin(), analog.body.begin() + 70), analog.header);
    ByteReader b(analog.body);
    EXPECT_DOUBLE_EQ(b.F64At(72), 10.0);
    EXPECT_EQ(b.TextAt(80, 10), "Analog " + std::to_string(j + 1));
    EXPECT_EQ(b.U8At(92), j == 1 ? 1 : 0);  // logging
    EXPECT_EQ(b.U16At(93), 1 << j);
    EXPECT_EQ(b.I32At(95), j == 1 ? 3 : 0);
  }
  EXPECT_FLOAT_EQ(ByteReader(cfg.measures[8].body).F32At(99 + 4), 2.5f);
  EXPECT_FLOAT_EQ(ByteReader(cfg.measures[8].body).F32At(99 + 12 + 8), 100.0f);

  // Controls: RPM, brake, air/fuel, the one calibrated torque cell.
  ASSERT_EQ(cfg.controls.size(), 4u);
  EXPECT_EQ(cfg.controls[2].slots, (std::vector<std::uint16_t>{4}));
  EXPECT_EQ(cfg.controls[2].body, (Bytes{3, 0, 3, 0, 1, 0, 0, 0, 200, '0'}));
  EXPECT_EQ(cfg.controls[3].slots, (std::vector<std::uint16_t>{5}));
  EXPECT_EQ(cfg.controls[3].body, (Bytes{4, 0, 4, 0, 1, 0, 0, 0, 0x34}));
  EXPECT_EQ(State().torqueList[0].measure, 6);
  EXPECT_EQ(State().torqueList[0].control, 3);
  EXPECT_EQ(State().torqueList[1].measure, -1);
  EXPECT_EQ(State().torqueList[2].measure, -1);
  EXPECT_EQ(State().firstAnalogMeasure, 7);
  EXPECT_EQ(State().afrControl, 2);
  EXPECT_EQ(State().dive->measureCount(), 11);
  EXPECT_EQ(State().dive->controlCount(), 4);

  // The heater line follows the record: off, then on.
  auto lastHeaterPacket = [&] {
    int code = -1;
    for (auto& p : box.BusPackets())
      if (p.slot == 4 && (p.code == 0x24 || p.code == 0x34)) code = p.code;
    return code;
  };
  EXPECT_EQ(lastHeaterPacket(), 0x24);
  run.afHeater = 1;
  ASSERT_EQ(ResetRun(&run), 0);
  EXPECT_EQ(Config().controls[2].body.back(), 'R');
  EXPECT_EQ(lastHeaterPacket(), 0x34);
}

TEST_F(ResetRunTest, AnInvalidConfigurationGivesNoDrumFigures) {
  StandardDyno();
  Connect();
  Bytes damaged = ReadFile(dir.File("data7.cfg"));
  damaged[40] ^= 0x55;
  WriteFile(dir.File("data7.cfg"), damaged);
  ASSERT_EQ(ResetRun(&run), 0x20);
  const ParsedConfig cfg = Config();
  ASSERT_EQ(cfg.measures.size(), 5u);
  const Bytes block(cfg.measures[4].body.begin() + 2, cfg.measures[4].body.end());
  EXPECT_EQ(Bytes(block.begin(), block.begin() + 102), Bytes(102, 0));
  EXPECT_EQ(GetU32(cfg.head.data() + 56), 0u);  // no serial number in the run block
  EXPECT_DOUBLE_EQ(D(cfg.controls[1].body, 8), 0.0);
  EXPECT_EQ(State().dive->measureCount(), 5);  // the run can still be made
}

TEST_F(ResetRunTest, NotConnectedChangesOnlyTheSettleCountdown) {
  EXPECT_EQ(ResetRun(&run), 1);
  EXPECT_EQ(State().settleCountdown, 5);
  EXPECT_TRUE(State().lastRunConfig.empty());
}

TEST_F(ResetRunTest, OptionsAreWrittenWithTheirDefaultsAndAWrongTypeIsRepaired) {
  StandardDyno();
  box.AddModule(4, kAfr, 1);
  Connect();
  ASSERT_EQ(ResetRun(&run), 0);
  {
    platform::Registry reg;
    ASSERT_TRUE(reg.OpenKey(GetLibraryRegKey(), false));
    EXPECT_TRUE(reg.ReadBool("Speed Diff Warning"));
    EXPECT_EQ(reg.ReadInteger("Speed Differential"), 29);
    EXPECT_DOUBLE_EQ(reg.ReadFloat("MinAirFuel"), 10.0);
    EXPECT_DOUBLE_EQ(reg.ReadFloat("MaxAirFuel"), 18.0);
    EXPECT_DOUBLE_EQ(reg.ReadFloat("Stoic"), 14.7);
    EXPECT_FALSE(reg.ValueExists("AirFuelType"));
  }
  SetOption("Stoic", 10.0);
  SetOption("MinAirFuel", 8.0);
  SetOption("AirFuelType", 3);
  ASSERT_EQ(ResetRun(&run), 0);
  EXPECT_DOUBLE_EQ(D(Config().measures[5].body, 6), 6.80350544);
  EXPECT_DOUBLE_EQ(D(Config().measures[5].header, 6), 8.0);
  EXPECT_EQ(GetU16(Config().measures[5].header.data() + 62), 3);
  const THWChannel* afrChannel = run.channelIndex[static_cast<std::size_t>(run.FindChannel(ChannelId(4)))];
  EXPECT_DOUBLE_EQ(afrChannel->RangeMin(), 8.0);
  EXPECT_DOUBLE_EQ(afrChannel->airFuelType, 3.0);

  // A text where an integer belongs: the default goes back, the polynomial stays unscaled.
  SetOption("Speed Differential", std::string("wide"));
  ASSERT_EQ(ResetRun(&run), 0);
  EXPECT_DOUBLE_EQ(D(Config().measures[5].body, 6), 0.680350544);
  EXPECT_DOUBLE_EQ(D(Config().measures[5].header, 6), 10.0);
  platform::Registry reg;
  ASSERT_TRUE(reg.OpenKey(GetLibraryRegKey(), false));
  EXPECT_EQ(reg.ReadInteger("Speed Differential"), 29);
}

TEST_F(ResetRunTest, AConfigurationThatCannotBeWrittenWholeGivesNoMeasures) {
  StandardDyno();
  Connect();
  auto leftovers = [&] {
    int n = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.Path()))
      n += e.path().filename().string().starts_with("talmik7-run-");
    return n;
  };
  int writes = 0;
  {
    WriteFaultShim count;
    ASSERT_EQ(ResetRun(&run), 0);
    writes = count.Calls(platform::FileOp::Write);
  }
  ASSERT_GE(writes, 1);
  struct Case {
    platform::FileOp op;
    Fault fault;
    bool whole;
  };
  for (Case c :
       {Case{platform::FileOp::Write, Fault::NoSpace, false}, Case{platform::FileOp::Close, Fault::IoError, false},
        Case{platform::FileOp::Write, Fault::ShortWrite, true}}) {
    WriteFaultShim shim(c.op, 1, c.fault);
    ResetRun(&run);
    EXPECT_TRUE(shim.Fired());
    EXPECT_EQ(State().dive->measureCount(), c.whole ? 5 : 0) << static_cast<int>(c.op);
    EXPECT_EQ(leftovers(), 0);
  }
}

}  // namespace
