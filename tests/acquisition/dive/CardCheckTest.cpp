// The hardware check against the simulated dyno: the modules it finds, the
// channel table and module information it fills, its status bits, and the
// options and configuration records it reads.
#include <chrono>
#include <cmath>
#include <filesystem>

#include "AcqSystem.h"
#include "CryptData.h"
#include "DiveFixture.h"
#include "TimeBudget.h"
#include "dyno/CardCheck.h"
#include "dyno/Dive.h"
#include "framework/AcqSystemList.h"

using namespace talmik7;
using namespace talmik7::test;

namespace {

using CardCheckTest = DiveTest;

// One answer late to any query of the connection (past the box's own
// time-out): the query is asked again on a cleared line, the check connects
// at its first try within the usual time, and no module is reported as
// mismatched or needing an update.
TEST_F(CardCheckTest, OneLateAnswerAtConnectIsAskedAgain) {
  StandardDyno();
  box.SetClockText("00071231235959");
  WriteConfig();
  State().linkTiming = Cpu::kBoxTiming;
  ASSERT_EQ(CardCheck(&run), 0);
  const std::vector<std::uint32_t> channels = ChannelIds();
  const double clock = run.hardwareClock;
  ASSERT_NE(clock, 0.0);
  // Each reply 70 ms past its own time-out (5 ms a byte and 50 ms).
  const std::pair<char, int> late[] = {{'P', 125}, {'I', 690}, {'?', 130}, {'Q', 130}, {'D', 190}};
  for (const auto& [letter, ms] : late) {
    SCOPED_TRACE(std::string("late ") + letter);
    Disconnect();
    box.ClearLog();
    box.DelayReplyOnce(letter, ms);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(CardCheck(&run), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, talmik7::test::Budget(std::chrono::milliseconds(2500)));
    EXPECT_EQ(State().connected, 1);
    EXPECT_EQ(ChannelIds(), channels);
    EXPECT_EQ(run.hardwareClock, clock);
    EXPECT_GE(box.Requests(letter).size(), 2u);  // the late one and the one asked again
  }
  EXPECT_TRUE(prompt.Prompts().empty());
}

// A module that never tells its identity is no module of a wrong type: the
// check reports a box that did not answer (the screen tries again), not a
// module to update, and shows no box.
TEST_F(CardCheckTest, AModuleThatNeverAnswersIsNoAnswerNotAMismatch) {
  StandardDyno();
  WriteConfig();
  State().linkTiming = Cpu::kBoxTiming;
  box.SetUnanswered('Q', true);
  EXPECT_EQ(CardCheck(&run), Cpu::kStatusNoAnswer);
  EXPECT_EQ(State().connected, 0);
  EXPECT_TRUE(prompt.Prompts().empty());
  box.SetUnanswered('Q', false);
  EXPECT_EQ(CardCheck(&run), 0);
}

TEST_F(CardCheckTest, WeatherTwoRpmDrumAndTorqueGiveTheFullChannelTable) {
  box.AddModule(1, kAtmo, 1);
  box.AddModule(2, kRpm, 1);
  box.AddModule(3, kRpm, 1);
  box.AddModule(4, kDrum, 2);
  box.AddModule(5, kTrq, 1);
  box.SetSerialNumber(4321);
  box.SetBuildDate("2006-03-01");
  box.SetClockText("00071231235959");
  WriteConfig();

  EXPECT_EQ(CardCheck(&run), 0);
  EXPECT_EQ(State().connected, 1);
  // Summed Power and Torque (15, 23): the pull's own, from the drums.
  EXPECT_EQ(ChannelIds(), (std::vector<std::uint32_t>{7, 6, 8, 3, 0x10003, 2, 22, 5, 24, 14, 15, 23, 9, 10, 0x1000A}));
  for (const auto& c : run.hardwareList.front()->channels)
    EXPECT_TRUE(std::isnan(c->value)) << c->id.Value() << " has no reading before the first live update";

  // A few rows in full: limits about the redline and tire speed rating, gains.
  const auto& ch = run.hardwareList.front()->channels;
  const THWChannel& rpm = *ch[3];
  EXPECT_EQ(rpm.name, "RPM");
  EXPECT_EQ(rpm.flags, 0x07);
  EXPECT_DOUBLE_EQ(rpm.LowWarning(), 6650.0);
  EXPECT_DOUBLE_EQ(rpm.Limit(), 7000.0);
  EXPECT_DOUBLE_EQ(rpm.HighWarning(), 7350.0);
  EXPECT_DOUBLE_EQ(rpm.RangeMax(), 2147483647.0);
  EXPECT_DOUBLE_EQ(rpm.gainP, -0.0045);
  EXPECT_DOUBLE_EQ(rpm.eddyD, -10.0);
  EXPECT_DOUBLE_EQ(rpm.propAirI, 0.001);
  const THWChannel& speed = *ch[5];
  EXPECT_DOUBLE_EQ(speed.Limit(), 150.0);
  EXPECT_DOUBLE_EQ(speed.gainP, -0.23864);
  EXPECT_DOUBLE_EQ(speed.propAirD, -23.0);
  const THWChannel& humidity = *ch[0];
  EXPECT_DOUBLE_EQ(humidity.RangeMax(), 100.0);
  EXPECT_DOUBLE_EQ(humidity.LowWarning(), 90.0);
  EXPECT_DOUBLE_EQ(humidity.Limit(), 95.0);
  const THWChannel& braking = *ch[12];
  EXPECT_EQ(braking.name, "% Braking");
  EXPECT_EQ(braking.flags, 0x04);
  EXPECT_DOUBLE_EQ(braking.propAirP, 1.0);
  EXPECT_EQ(ch[14]->name, "Tire Temperature");

  // Every channel is active (no analog inputs), so all are indexed.
  EXPECT_EQ(run.channelCount(), 15u);
  EXPECT_EQ(run.acqSystemCount(), 7u);  // types 6, 2, 7, 3, 5, 8, 10; no torque converter port

  // Module information: CPU, I/O, then every slot's class and revision.
  std::vector<std::pair<std::string, int>> info;
  for (auto& i : run.hardwareInfo) info.emplace_back(i->Name(), i->version);
  EXPECT_EQ(info, (std::vector<std::pair<std::string, int>>{
                      {"CPU", 1}, {"I/O", 1}, {"Atmo", 1}, {"Rpm", 1}, {"Rpm", 1}, {"Drum", 2}, {"Trq", 1}}));
  EXPECT_EQ(run.serialNumber, 4321);
  EXPECT_EQ(run.hardwareVersion, 0x0200);
  EXPECT_EQ(run.BornOn(), "2006-03-01");
  // 31 December 2007 23:59:59 in days since 30 December 1899.
  EXPECT_NEAR(run.hardwareClock, 39447.0 + 86399.0 / 86400.0, 1e-9);
}

struct StatusCase {
  const char* what;
  std::vector<std::pair<int, int>> modules;  // (type, revision) from slot 1 on
  bool config;
  std::uint16_t status;
  bool connected;
};

class CardCheckStatus : public CardCheckTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(CardCheckStatus, ModulesAndConfigurationGiveTheStatusBits) {
  const StatusCase& c = GetParam();
  std::uint8_t slot = 1;
  for (auto [type, revision] : c.modules)
    box.AddModule(slot++, static_cast<std::uint8_t>(type), static_cast<std::uint8_t>(revision));
  if (c.config) WriteConfig();
  EXPECT_EQ(CardCheck(&run), c.status);
  EXPECT_EQ(State().connected, c.connected ? 1 : 0);
  EXPECT_EQ(State().dive != nullptr, c.connected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CardCheckStatus,
    ::testing::Values(
        StatusCase{"complete", {{kAtmo, 1}, {kRpm, 1}, {kDrum, 2}}, true, 0, true},
        StatusCase{"drum revision 1", {{kAtmo, 1}, {kRpm, 1}, {kDrum, 1}}, true, 0x400, true},
        StatusCase{"no data7.cfg", {{kAtmo, 1}, {kRpm, 1}, {kDrum, 2}}, false, 0x20, true},
        StatusCase{"air/fuel revision 0", {{kAtmo, 1}, {kRpm, 1}, {kDrum, 2}, {kAfr, 0}}, true, 0x400, true},
        StatusCase{"torque revision 0", {{kAtmo, 1}, {kRpm, 1}, {kDrum, 2}, {kHrTrq, 0}}, true, 0x400, true},
        StatusCase{"no drum", {{kAtmo, 1}, {kRpm, 1}}, true, 0x10, false},
        StatusCase{"no weather", {{kRpm, 1}, {kDrum, 2}}, true, 0x10, false},
        StatusCase{"no RPM", {{kEtp, 1}, {kDrum, 2}}, true, 0x10, false},
        StatusCase{"no modules at all", {}, true, 0x10, false}),
    [](const auto& info) {
      std::string name = info.param.what;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

TEST_F(CardCheckTest, FiveRpmModulesListFour) {
  box.AddModule(1, kAtmo, 1);
  for (std::uint8_t s = 2; s <= 6; ++s) box.AddModule(s, kRpm, 1);
  box.AddModule(7, kDrum, 2);
  WriteConfig();
  EXPECT_EQ(CardCheck(&run), 0);
  ASSERT_EQ(State().rpmList.size(), 4u);
  EXPECT_EQ(State().rpmList.back().slot, 5);
  const auto ids = ChannelIds();
  EXPECT_EQ(std::count_if(ids.begin(), ids.end(), [](std::uint32_t id) { return (id & 0xFFFF) == 3; }), 4);
}

TEST_F(CardCheckTest, ASilentBoxOrAMissingPortLeavesTheRecordAlone) {
  StandardDyno();
  WriteConfig();
  box.SetSilent(true);
  State().linkTiming = Cpu::kBoxTiming;  // nothing comes, late or not
  run.hardwareList.push_back(std::make_unique<THardware>());
  EXPECT_EQ(CardCheck(&run), 0x02);
  EXPECT_EQ(State().connected, 0);
  EXPECT_EQ(State().dive, nullptr);
  EXPECT_EQ(run.hardwareCount(), 1u);
  EXPECT_TRUE(run.hardwareList.front()->channels.empty());

  run.SetComPort("com9");  // nothing behind it
  EXPECT_EQ(CardCheck(&run) & 0x100, 0x100);
  EXPECT_EQ(State().connected, 0);
}

TEST_F(CardCheckTest, ASecondCheckReplacesTheDynoAndItsPort) {
  StandardDyno();
  WriteConfig();
  ASSERT_EQ(CardCheck(&run), 0);
  // The port is opened exclusively: the second check connects only when
  // the first one's port was closed.
  EXPECT_EQ(CardCheck(&run), 0);
  EXPECT_NE(State().dive, nullptr);
  EXPECT_EQ(State().connected, 1);
  // Without a record there is no port name: the old connection still goes.
  EXPECT_EQ(CardCheck(nullptr) & 0x100, 0x100);
  EXPECT_EQ(State().dive, nullptr);
}

TEST_F(CardCheckTest, TheSecondDrumAddsItsSpeedAndGearChannels) {
  StandardDyno();
  box.AddModule(4, kAfr, 1);
  box.AddModule(5, kAuxiliary, 1);
  WriteConfig();
  WriteConfig(2, SampleDiveConfig());
  SetOption("ChannelChecked65569", true);
  EXPECT_EQ(CardCheck(&run), 0);
  EXPECT_EQ(ChannelIds(), (std::vector<std::uint32_t>{7, 6, 8, 3, 2, 0x10002, 4, 33, 0x10021, 0x20021, 0x30021, 5,
                                                      0x10005, 15, 23, 9, 10, 0x1000A}));
  const auto& ch = run.hardwareList.front()->channels;
  EXPECT_EQ(ch[5]->flags, 0);  // only the first speed is a set point
  EXPECT_DOUBLE_EQ(ch[6]->RangeMin(), 10.0);
  EXPECT_DOUBLE_EQ(ch[6]->RangeMax(), 18.0);
  EXPECT_DOUBLE_EQ(ch[6]->airFuelType, 1.0);
  // Analog channels follow the operator's choice, written as false when absent.
  EXPECT_EQ(ch[7]->active, 0);
  EXPECT_EQ(ch[8]->active, 1);
  platform::Registry reg;
  ASSERT_TRUE(reg.OpenKey(GetLibraryRegKey(), false));
  EXPECT_FALSE(reg.ReadBool("ChannelChecked196641"));
  EXPECT_TRUE(State().dive->AirFuelAnswered());
}

TEST_F(CardCheckTest, CheckedSystemsFollowTheOptions) {
  StandardDyno();
  WriteConfig();
  ASSERT_EQ(CardCheck(&run), 0);
  // The breakout board is always checked; every other listed type is
  // written unchosen until the operator chooses it.
  platform::Registry reg;
  ASSERT_TRUE(reg.OpenKey(GetLibraryRegKey(), false));
  EXPECT_TRUE(reg.ReadBool("Checked6"));
  EXPECT_FALSE(reg.ReadBool("Checked8"));
  std::vector<bool> checked;
  for (AcqSystem* a : run.acqSystems) checked.push_back(a->IsChecked());
  EXPECT_EQ(checked, (std::vector<bool>{true, false, false, false, false, false, false}));
  SetOption("Checked6", false);  // the operator cannot switch it off
  ApplyCheckedSystems();
  EXPECT_TRUE(run.acqSystems[0]->IsChecked());
  // The wideband system stays off without an air/fuel module that answered.
  EXPECT_FALSE(run.acqSystems[3]->IsEnabled());
  EXPECT_TRUE(run.acqSystems[0]->IsEnabled());

  // A system with a class: absent means written false; the operator's true is read.
  AcqSystemList list;
  list.entries.emplace_back(kAcqFT, "com7");
  list.entries.emplace_back(kAcqFT, "com8");
  Disconnect();
  sim::SimCpuBox second;
  second.RegisterAsComPort(2);
  State().dive = std::make_unique<Dive>("com2", &list);
  ApplyCheckedSystems();
  EXPECT_FALSE(reg.ReadBool("Checked4"));
  EXPECT_FALSE(State().dive->Systems()[0]->IsChecked());
  SetOption("Checked4", true);
  ApplyCheckedSystems();
  EXPECT_TRUE(State().dive->Systems()[0]->IsChecked());
  EXPECT_TRUE(State().dive->Systems()[1]->IsChecked());
  State().dive.reset();
}

TEST_F(CardCheckTest, TorqueConverterPortOption) {
  struct Case {
    std::int32_t port;
    bool listed;
  };
  for (Case c : {Case{0, false}, Case{7, true}, Case{99, true}, Case{100, false}, Case{-3, false}}) {
    SetOption("FTorque Port", c.port);
    AcqSystemList list;
    BuildAcqSystemList(list);
    ASSERT_EQ(list.count(), c.listed ? 8u : 7u) << c.port;
    EXPECT_EQ(list.entries[0].typeCode, 6u);
    if (c.listed) {
      EXPECT_EQ(list.entries.back().typeCode, 4u);
      EXPECT_EQ(list.entries.back().Port(), "com" + std::to_string(c.port));
    }
    FreeAcqSystemList(list);
    EXPECT_EQ(list.count(), 0u);
  }
}

TEST_F(CardCheckTest, TheFirstCheckWritesTheTorqueConverterPortAsZero) {
  AcqSystemList list;
  BuildAcqSystemList(list);
  platform::Registry reg;
  ASSERT_TRUE(reg.OpenKey(GetLibraryRegKey(), false));
  EXPECT_EQ(reg.ReadInteger("FTorque Port"), 0);
}

TEST_F(CardCheckTest, DesignSpeedsFrom290To295ReadAs294) {
  for (float design : {289.9f, 290.0f, 292.0f, 295.0f, 295.5f}) {
    DiveConfigRecord fields = SampleDiveConfig();
    fields.designSpeed = design;
    WriteConfig(1, fields);
    ConfigRecordBytes record{};
    EXPECT_TRUE(ReadDiveConfig(dir.File("data7.cfg"), record)) << design;
    const float read = DiveConfigRecord::FromPlain(record).designSpeed;
    EXPECT_EQ(read, design >= 290.0f && design <= 295.0f ? 294.0f : design) << design;
  }
  // The rule is the hardware check's own: the shared reader keeps 292.
  DiveConfigRecord fields = SampleDiveConfig();
  fields.designSpeed = 292.0f;
  WriteConfig(1, fields);
  ConfigRecordBytes shared{};
  ASSERT_TRUE(ReadConfigRecord(dir.File("data7.cfg"), shared));
  EXPECT_EQ(DiveConfigRecord::FromPlain(shared).designSpeed, 292.0f);

  // A missing file keeps the record; a damaged one is read but not valid.
  ConfigRecordBytes kept{};
  kept[0] = 0x5A;
  EXPECT_FALSE(ReadDiveConfig(dir.File("none.cfg"), kept));
  EXPECT_EQ(kept[0], 0x5A);
  const ConfigRecordBytes sealed = SealConfigRecord(SampleDiveConfig());
  Bytes damaged(sealed.begin(), sealed.end());
  damaged[17] ^= 0xFF;
  WriteFile(dir.File("data7.cfg"), damaged);
  EXPECT_FALSE(ReadDiveConfig(dir.File("data7.cfg"), kept));
}

TEST(HardwareClock, ClockTexts) {
  struct Case {
    const char* text;
    double days;  // 0: not valid
  };
  const Case cases[] = {
      {"00071231235959", 39447.0 + 86399.0 / 86400.0},
      {"00000101000000", 36526.0},
      {"00:71231235959", 39447.0 + 86399.0 / 86400.0},  // a year digit past '9' is taken 10 lower
      {"0007123123595A", 0.0},                          // a letter
      {"00071331000000", 0.0},                          // month 13
      {"00070230000000", 0.0},                          // 30 February
      {"00071231240000", 0.0},                          // hour 24
  };
  for (const Case& c : cases) EXPECT_NEAR(ClockTextToDateTime(c.text), c.days, 1e-9) << c.text;
}

}  // namespace
