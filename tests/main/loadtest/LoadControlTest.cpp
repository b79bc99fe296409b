/*
 * Checks load control at two levels: first the free functions that parse a typed set point, read a
 * load-control file and build gain names, then a TLoadControl run against a test rig. The later
 * tests put limits, flags or stored values in the rig and registry, call one control method, and
 * read the outcome back from the same rig fields, the window's check state or the registry.
 * Because the control changes those shared objects in place, the order of calls within a test
 * matters.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "Hwchannel.h"
#include "PidGains.h"
#include "Registry.h"
#include "RunLoopTestSupport.h"
#include "TempDir.h"
#include "loadtest/LoadControl.h"
#include "makerun/MakeRunSettings.h"
#include "runfiles/ConfigKeys.h"

namespace talmik7::loadtest {
namespace {

using runloop::TRunAction;

TEST(SetPointEntryTest, TypedTextBecomesASetPointInThousandths) {
  // The text has to be a number as a whole: "12,5" gives 0, not 12, and "inf" gives 0 although it
  // names a floating-point value. Rounding is to the nearest thousandth, so 12.3456 becomes
  // 12.346. Signs, exponents and surrounding blanks are accepted.
  struct {
    const char* text;
    double want;
  } cases[] = {{"abc", 0.0},   {"12.3456", 12.346}, {" 7 ", 7.0},  {"", 0.0},
               {"1e2", 100.0}, {"-3.25", -3.25},    {"12,5", 0.0}, {"inf", 0.0}};
  for (auto c : cases) EXPECT_DOUBLE_EQ(SetPointEntryValue(c.text), c.want) << c.text;
}

TEST(LoadControlFileTest, RowsAreBoundedByTheCountTheLimitAndTheFile) {
  test::TempDir dir;
  int files = 0;
  // Writes a heading line, a line with the declared count, then the rows; row i holds i.5, 2i and
  // 3i. The counter gives each call its own path, needed because the case table creates its files
  // before the loop reads the first one.
  const auto file = [&](int declared, int rows, const std::string& extra = "") {
    const std::string path = dir.File("load" + std::to_string(++files) + ".txt");
    std::ofstream out(path, std::ios::binary);
    out << "Speed,Load,Time\r\n" << declared << ",,\r\n";
    for (int i = 0; i < rows; ++i) out << i << ".5," << i * 2 << "," << i * 3 << "\r\n";
    out << extra;
    return path;
  };
  struct Case {
    const char* name;
    std::string path;
    bool opened;
    // The rows read are the smallest of the declared count, the rows present and a limit of 100.
    // An unreadable row stops the reading, so the good row 7,8,9 after it is not counted.
    int rows;
  } cases[] = {
      {"250 declared, 300 there", file(250, 300), true, 100},
      {"5 declared, 3 there", file(5, 3), true, 3},
      {"none declared", file(0, 4), true, 0},
      {"a bad row ends the rows", file(9, 2, "x,y,z\r\n7,8,9\r\n"), true, 2},
      {"missing", dir.File("none.txt"), false, 0},
  };
  for (const Case& c : cases) {
    TLoadControlFile f;
    EXPECT_EQ(ReadLoadControlFile(c.path, f), c.opened) << c.name;
    EXPECT_EQ(f.rows, c.rows) << c.name;
    for (const auto& column : f.columns) EXPECT_EQ(column.size(), static_cast<std::size_t>(c.rows)) << c.name;
  }
  TLoadControlFile f;
  ASSERT_TRUE(ReadLoadControlFile(file(2, 2), f));
  // Row 1 was written as "1.5,2,3", so its first column holds 1.5 and its third 3.
  EXPECT_EQ(f.columns[0][1], 1.5f);
  EXPECT_EQ(f.columns[2][1], 3.0f);
  // Column names far longer than any line: read without harm.
  {
    std::ofstream out(dir.File("long.txt"), std::ios::binary);
    out << std::string(100000, 'N') << ",b,c\n1,,\n4,5,6\n";
  }
  // The record still holds two rows from the read before, so a count of 1 also shows that a new
  // read replaces them.
  ASSERT_TRUE(ReadLoadControlFile(dir.File("long.txt"), f));
  EXPECT_EQ(f.rows, 1);
}

TEST(PidGainsTest, ValueNamesNameTheHardwareChannelAndBrake) {
  struct {
    bool newLoad;
    std::uint32_t id;
    std::int16_t brake;
    char letter;
    // Brakes 0, 1 and 2 give "Eddy" and 3 gives "Prop"; "NewLoad" goes in front of the channel
    // number.
    const char* name;
  } cases[] = {{false, 9, 0, 'P', "9EddyP"},
               {false, 9, 1, 'I', "9EddyI"},
               {false, 2, 3, 'D', "2PropD"},
               {true, 9, 3, 'P', "NewLoad9PropP"},
               {true, 65538, 2, 'D', "NewLoad65538EddyD"}};
  for (auto c : cases) EXPECT_EQ(PidValueName(c.newLoad, ChannelId(c.id), c.brake, c.letter), c.name);
}

// The fixture is itself the window the control talks to, so a test sees the mode switch through
// `mode`. `rig` and `store` must stay declared before `control`, since members are built in that
// order and its initializer uses both.
class LoadControlTest : public ::testing::Test, public TLoadControlWindow {
 public:
  bool LoadModeChecked() override { return mode; }
  void SetLoadModeChecked(bool on) override { mode = on; }

  bool mode = false;
  test::RunLoopRig rig;
  makerun::TMakeRunLoadTestStore store;
  TLoadControl control{rig.run, rig.loop, rig.host, *this, store};
};

TEST_F(LoadControlTest, StartAndStopValuesAreKeptWithinTheRedlineOrTheSpeedLimit) {
  rig.run.redline = 9000;
  rig.run.maxSpeed = 220;
  rig.run.tireSpeedRating = 150;
  struct Case {
    std::int32_t channel;
    // Channel 3 is capped by the redline of 9000, channel 2 by 150, the lower of the two speed
    // settings. Start and stop are capped separately and may fall: 300 to 30 becomes 150 to 30.
    double start, stop, wantStart, wantStop;
  } cases[] = {
      {3, 10000, 12000, 9000, 9000},
      {3, 3000, 6000, 3000, 6000},
      {2, 40, 200, 40, 150},
      {2, 300, 30, 150, 30},
      {7, 5, 9, 5, 9},  // a channel that is not active: nothing
  };
  for (const Case& c : cases) {
    rig.loop.FControlChannel = ChannelId(c.channel);
    rig.loop.FControlStart = c.start;
    rig.loop.FControlStop = c.stop;
    control.SaveControlRunLimits();
    EXPECT_EQ(rig.loop.FControlStart, c.wantStart) << c.channel << " " << c.start;
    EXPECT_EQ(rig.loop.FControlStop, c.wantStop) << c.channel << " " << c.stop;
  }
  platform::Registry reg;
  ASSERT_TRUE(reg.OpenKey(configkeys::kMakeRun, false));
  // Channel 7 ran last but was not stored, so 2 remains. Each channel keeps its own values from
  // its latest save: 6000 for channel 3 replaced the earlier 9000.
  EXPECT_EQ(reg.ReadInteger("ControlRunChannel"), 2);
  EXPECT_EQ(reg.ReadFloat("2ControlStart"), 150.0);
  EXPECT_EQ(reg.ReadFloat("2ControlStop"), 30.0);
  EXPECT_EQ(reg.ReadFloat("3ControlStop"), 6000.0);
  // A limit below zero leaves 0.
  rig.run.tireSpeedRating = -4;
  rig.loop.FControlChannel = ChannelType::Speed;
  rig.loop.FControlStart = 10;
  rig.loop.FControlStop = -10;
  control.SaveControlRunLimits();
  EXPECT_EQ(rig.loop.FControlStart, 0.0);
  EXPECT_EQ(rig.loop.FControlStop, -10.0);
}

TEST_F(LoadControlTest, TheCommandSwitchesAutomaticStartAndStopAndEqualValuesRise) {
  rig.loop.FControlChannel = ChannelType::RPM;
  rig.loop.FControlStart = rig.loop.FControlStop = 4000;
  rig.run.redline = 9000;
  control.ControlRunActionExecute();
  EXPECT_TRUE(rig.host.checked[TRunAction::ControlRun]);
  EXPECT_TRUE(rig.loop.FAutoRising);
  control.ControlRunActionExecute();
  EXPECT_FALSE(rig.host.checked[TRunAction::ControlRun]);
}

TEST_F(LoadControlTest, LoadControlModeSetsTheLibrarysBitAndOffersLoadControl) {
  control.LoadModeActionExecute();
  EXPECT_TRUE(mode);
  EXPECT_TRUE(rig.run.flags & TMakeRun::kFlagLoadControlAvailable);
  EXPECT_TRUE(rig.host.enabled[TRunAction::Load]);
  control.LoadModeActionExecute();
  EXPECT_FALSE(mode);
  EXPECT_FALSE(rig.run.flags & TMakeRun::kFlagLoadControlAvailable);
}

TEST_F(LoadControlTest, GainsComeFromTheSettingsOrTheBrakesDefaultsAndSetPointsSurviveAReconnect) {
  THWChannel& braking = rig.Channel(9);
  braking.flags |= THWChannel::kFlagSetPoint;
  braking.eddyP = 1.5;
  braking.eddyI = 0.25;
  braking.eddyD = 0.125;
  braking.propAirP = 7.0;
  rig.run.brakeConfig = 1;
  {
    platform::Registry reg;
    ASSERT_TRUE(reg.OpenKey(configkeys::kMakeRun, true));
    reg.WriteFloat("9EddyP", 3.0);
    reg.WriteString("9EddyI", "not a number");
  }
  control.LoadPIDGains();
  EXPECT_EQ(braking.gainP, 3.0);
  EXPECT_EQ(braking.gainI, 0.25) << "of another type: the eddy-current default";
  EXPECT_EQ(braking.gainD, 0.125) << "missing: the eddy-current default";
  rig.run.brakeConfig = 3;
  control.LoadPIDGains();
  EXPECT_EQ(braking.gainP, 7.0) << "the proportional air brake's names are not stored";

  braking.setPoint = 42.0;
  control.SaveChannelSetPoints();
  braking.setPoint = 0.0;
  control.RestoreChannelSetPoints();
  EXPECT_EQ(braking.setPoint, 42.0);
  // A value changed after the first restore shows whether the second call writes the saved 42
  // again; it must not.
  braking.setPoint = 1.0;
  control.RestoreChannelSetPoints();
  EXPECT_EQ(braking.setPoint, 1.0) << "given back once";
}

}  // namespace
}  // namespace talmik7::loadtest
