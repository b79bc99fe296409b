// Load Control From File headless: the speed trace made from a file's rows,
// and the brake following it tick by tick over the run loop's scripted
// window and gauges that keep what is written to them.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "Hwchannel.h"
#include "LoadTestFakes.h"
#include "RunLoopTestSupport.h"
#include "TempDir.h"
#include "loadtest/LoadFileControl.h"
#include "makerun/MakeRunSettings.h"

namespace talmik7::loadtest {
namespace {

using runloop::TRunAction;

// The speed runs in a straight line between rows; a row's band holds until
// the next row, never blended with it.
TEST(SpeedTraceTest, RowsBecomeAStraightLineTraceInTheChannelsOwnUnit) {
  constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
  TLoadControlFile file;
  file.columns = {std::vector<float>{0, 2, 2, 1, 3, 4},  // time: a repeated and an earlier time are left out
                  std::vector<float>{10, 20, 30, 5, kNan, 40}, std::vector<float>{2, -1, 1, 0, 1, 4}};
  file.rows = 6;
  const TSpeedTrace trace = MakeSpeedTrace(file, TCycleUnit{0.5, 0.0, false});
  EXPECT_EQ(trace.seconds, (std::vector<double>{0, 2, 4}));
  EXPECT_EQ(trace.speed, (std::vector<double>{20, 40, 80}));
  EXPECT_EQ(trace.tolerance, (std::vector<double>{4, 0, 8})) << "a negative band is none";
  struct {
    double t, speed, band;
  } at[] = {{-1, 20, 4}, {0, 20, 4}, {1, 30, 4}, {1.5, 35, 4}, {2, 40, 0}, {3, 60, 0}, {4, 80, 8}, {90, 80, 8}};
  for (auto a : at) {
    EXPECT_DOUBLE_EQ(trace.SpeedAt(a.t), a.speed) << a.t;
    EXPECT_DOUBLE_EQ(trace.ToleranceAt(a.t), a.band) << a.t;
  }
  EXPECT_EQ(trace.SpeedAt(std::nan("")), 20.0);
  // A unit with an offset moves the speeds, never the band.
  const TSpeedTrace shifted = MakeSpeedTrace(file, TCycleUnit{1.0, 32.0, false});
  EXPECT_EQ(shifted.speed.front(), -22.0);
  EXPECT_EQ(shifted.tolerance.front(), 2.0);
  EXPECT_TRUE(MakeSpeedTrace(TLoadControlFile(), TCycleUnit{}).Empty());
}

struct FakeFileWindow : TLoadFileWindow {
  std::string AskLoadControlFile(const std::string& last) override {
    asked.push_back(last);
    return answer;
  }
  TCycleUnit ShownUnit(ChannelId) override { return TCycleUnit{0.5, 0.0, false}; }
  void SetLoadControlOff(bool on) override {
    loadControlOff.push_back(on);
    host->SetActionChecked(TRunAction::LoadControlOff, on);
  }
  void StopCycleTesting() override { ++cycleStops; }

  runloop::TRunLoopHost* host = nullptr;
  std::string answer;
  std::vector<std::string> asked;
  std::vector<bool> loadControlOff;
  int cycleStops = 0;
};

class LoadFileControlTest : public ::testing::Test {
 public:
  void SetUp() override {
    window.host = &rig.host;
    rig.host.checked[TRunAction::LoadControlOff] = true;
    rig.run.flags |= TMakeRun::kFlagLoadControlAvailable;
  }
  std::string File(const std::string& name, const std::string& text) {
    const std::string path = dir.File(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // One 250 ms run-loop tick with the drum at `speed` (internal units).
  void Tick(double speed) {
    rig.clock.Advance(250);
    rig.Channel(2).value = speed;
    control.LoadFileStep();
  }
  // A tick with the drum where the brake holds it.
  void TickOnTrace() { Tick(gauges.setPoints[0]); }
  bool Checked() { return rig.host.checked[TRunAction::LoadFile]; }

  test::TempDir dir;
  test::RunLoopRig rig;
  FakeGauges gauges;
  FakeFileWindow window;
  makerun::TMakeRunLoadTestStore store;
  TLoadFileControl control{rig.run, rig.loop, rig.host, gauges, window, store, rig.clock};
};

TEST_F(LoadFileControlTest, TheBrakeFollowsTheTraceWhileRecordingAndItsClockWaitsOutsideTheBand) {
  // Shown speeds are half the internal ones: 30 → 60, 50 → 100; band 5 → 10.
  window.answer = File("trace.csv", "Time,Speed,Band\r\n3,,\r\n0,30,5\r\n10,50,5\r\n20,50,0\r\n");
  control.LoadFileActionExecute();
  ASSERT_TRUE(rig.host.errorBoxes.empty()) << rig.host.errorBoxes[0];
  EXPECT_TRUE(Checked());
  EXPECT_EQ(control.Rows().rows, 3);
  EXPECT_EQ(gauges.setPoints[0], 60.0) << "switching on writes the first speed at once";
  EXPECT_EQ(window.cycleStops, 1);
  EXPECT_EQ(window.loadControlOff, std::vector<bool>{false}) << "a run start must not release the brake";
  EXPECT_EQ(rig.host.loadActions, 1) << "load control comes on";

  // Armed, the trace waits at its first row.
  for (int i = 0; i < 20; ++i) TickOnTrace();
  EXPECT_EQ(control.TraceSeconds(), 0.0);
  EXPECT_EQ(gauges.setPoints[0], 60.0);
  rig.loop.FRunState = runloop::Sampling;
  for (int i = 0; i < 20; ++i) TickOnTrace();
  EXPECT_DOUBLE_EQ(control.TraceSeconds(), 5.0);
  EXPECT_DOUBLE_EQ(gauges.setPoints[0], 80.0);
  // The drum far from the target: after the tick that finds it, the clock stands.
  Tick(0.0);
  const double stood = control.TraceSeconds();
  for (int i = 0; i < 8; ++i) Tick(0.0);
  EXPECT_EQ(control.TraceSeconds(), stood);
  // Within the band the clock runs again.
  Tick(gauges.setPoints[0] + 9.0);
  Tick(gauges.setPoints[0] + 9.0);
  EXPECT_GT(control.TraceSeconds(), stood);
  // Past the last row the last speed is held.
  for (int i = 0; i < 80; ++i) TickOnTrace();
  EXPECT_EQ(gauges.setPoints[0], 100.0);
  // A new recording starts the trace again.
  rig.loop.FRunState = runloop::Armed;
  TickOnTrace();
  EXPECT_EQ(control.TraceSeconds(), 0.0);
  EXPECT_EQ(gauges.setPoints[0], 60.0);
  // The gauge editor moves nothing.
  gauges.editMode = true;
  const int writes = gauges.writes;
  TickOnTrace();
  EXPECT_EQ(gauges.writes, writes);
  gauges.editMode = false;

  // Off: no file asked for, the rows dropped, the run-start setting given back.
  control.LoadFileActionExecute();
  EXPECT_FALSE(Checked());
  EXPECT_EQ(window.asked.size(), 1u);
  EXPECT_EQ(control.Rows().rows, 0);
  EXPECT_EQ(window.loadControlOff, (std::vector<bool>{false, true}));
  // The next switch-on starts in the file used last.
  window.answer.clear();
  control.LoadFileActionExecute();
  EXPECT_EQ(window.asked.back(), dir.File("trace.csv"));
  EXPECT_FALSE(Checked()) << "cancelled";
}

TEST_F(LoadFileControlTest, EachFaultLeavesItOffWithItsMessageAndTheRunStartSettingAsItWas) {
  const std::string caption = "Load Control|";
  const std::string noGauge =
      caption + "A valid speed gauge was not found.  Load control from file has been turned off.";
  const std::string good = File("good.txt", "t,v,b\n2,,\n0,40,0\n5,40,0\n");
  struct Case {
    const char* name;
    std::string answer;
    std::vector<std::int32_t> gauges;
    std::string box;
  } cases[] = {
      {"the operator cancels", "", {2, 9}, ""},
      {"the file is gone",
       dir.File("gone.csv"),
       {2, 9},
       caption + "Error opening load control file. " + dir.File("gone.csv")},
      {"no speed gauge", good, {3, 9}, noGauge},
      {"no row to follow",
       File("empty.txt", "t,v,b\n4,,\nx,y,z\n"),
       {2, 9},
       caption + "Error opening load control file. " + dir.File("empty.txt")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rig.host.errorBoxes.clear();
    gauges.channels = c.gauges;
    window.answer = c.answer;
    control.LoadFileActionExecute();
    EXPECT_FALSE(Checked());
    EXPECT_FALSE(control.On());
    EXPECT_EQ(rig.host.errorBoxes, c.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.box});
    EXPECT_TRUE(window.loadControlOff.empty());
    EXPECT_EQ(rig.host.loadActions, 0);
  }
  // The speed gauge goes away while the brake follows the trace.
  gauges.channels = {2, 9};
  window.answer = good;
  control.LoadFileActionExecute();
  ASSERT_TRUE(Checked());
  gauges.channels = {5, 9};
  TickOnTrace();
  EXPECT_FALSE(Checked());
  EXPECT_EQ(rig.host.errorBoxes.back(), noGauge);
  EXPECT_EQ(window.loadControlOff, (std::vector<bool>{false, true}));
}

}  // namespace
}  // namespace talmik7::loadtest
