// A tuning module logged beside the simulated dyno: with a III USB module
// attached and its system chosen, the make-run screen lists the module's
// channels and shows their live values, and a pull recorded with the
// sampling key saves them in the run as float channels.
#include <QAction>
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>

#include "EventWaits.h"
#include "MainTestSupport.h"
#include "Makeruninfo.h"
#include "Registry.h"
#include "SimTunevex3Usb.h"
#include "SimTunevexBMW.h"
#include "Solmet32.h"
#include "WaitUntil.h"
#include "makerun/MakeRunCommands.h"
#include "makerun/MakeRunConnection.h"
#include "makerun/MakeRunGraph.h"
#include "makerun/RunLoopGlue.h"
#include "makerun/SimulatedDynoCommands.h"
#include "runfiles/ConfigKeys.h"
#include "runloop/RunLoop.h"

namespace talmik7::shell {
namespace {

namespace fs = std::filesystem;
constexpr std::uint32_t kModuleRpmId = 0x8202;  // the module's engine speed: type 2 of system 2
constexpr std::uint16_t kModuleRpm = 4500;

class TuningModuleOnTheSimulatedDyno : public MainRunsTest {
 protected:
  TuningModuleOnTheSimulatedDyno() : module(std::make_shared<sim::SimTunevex3Usb>()), scope(backend) {
    backend.Add(module);
  }
  void SetUp() override {
    MainRunsTest::SetUp();
    UseOwnHome();
    // The operator chose the tuning module among the acquisition systems.
    module->SetLive(0, 1, 120, kModuleRpm, 0, 500, 1000);
  }
  // The operator chose the system among the acquisition systems.
  static void Choose(const char* value) {
    platform::Registry reg(platform::Hive::CurrentUser);
    ASSERT_TRUE(reg.OpenKey(configkeys::kKavrin, true));
    reg.WriteBool(value, true);
    reg.CloseKey();
  }
  // Connects on the simulated dyno, records a pull of a few seconds and
  // gives the saved run.
  void RecordAPull(const std::function<bool(TMakeRun&)>& live, TRunData& saved) {
    TMain& main = Main();
    main.resize(1024, 700);
    main.show();
    main.MakeRun().Connection()->libraryFile = std::string(TALMIK7_BIN_DIR) + "/libKavrin32.so";
    main.Action(TCommand::SimulatedDyno)->trigger();
    ASSERT_TRUE(main.MakeRun().SimulatedDyno()->Running());
    ASSERT_TRUE(test::RunEventsUntil([&] { return main.MakeRun().Connection()->Connected(); },
                                     std::chrono::milliseconds(120000)))
        << ::testing::PrintToString(PromptTexts());
    makerun::TRunLoopGlue& glue = *main.MakeRun().RunLoopGlue();
    TMakeRun& run = glue.Run();
    ASSERT_TRUE(test::RunEventsUntil([&] { return glue.Loop().FRunState == runloop::Armed && live(run); }));
    const std::string runPath = run.RunPath();
    main.Action(TCommand::SampleAction)->trigger();
    ASSERT_TRUE(test::RunEventsUntil([&] { return glue.Loop().FRunState == runloop::Sampling; }));
    test::RunEventsFor(std::chrono::milliseconds(2000));
    CloseWhenShown<makerun::TMakeRunGraph>();
    main.Action(TCommand::SampleAction)->trigger();
    // The save runs on the acquisition thread; the loop is armed again once
    // it is whole and its result window closed. Only a hang takes a minute.
    ASSERT_TRUE(
        test::RunEventsUntil([&] { return glue.Loop().FRunState == runloop::Armed; }, std::chrono::milliseconds(60000)))
        << glue.Loop().FRunState << " " << ::testing::PrintToString(PromptTexts());
    ASSERT_EQ(glue.Loop().FLastRunPath, runPath);
    ASSERT_EQ(LoadFileData(runPath.c_str(), &saved, nullptr), 0);
  }
  static double Live(TMakeRun& run, std::uint32_t id) {
    const std::int32_t at = run.FindChannel(ChannelId(static_cast<std::int32_t>(id)));
    return at >= 0 ? run.channelIndex[static_cast<std::size_t>(at)]->value : -1.0;
  }
  static const TFloatData* Float(const TRunData& run, const std::string& name) {
    for (const auto& f : run.Floats)
      if (f->Name == name) return f.get();
    return nullptr;
  }
  // The valued points of a saved channel are all `value`, and there are many.
  static void ExpectValued(const TRunData& run, const std::string& name, float value) {
    const TFloatData* f = Float(run, name);
    ASSERT_NE(f, nullptr) << name;
    std::size_t valued = 0;
    for (float v : f->Values)
      if (std::isfinite(v)) {
        ++valued;
        EXPECT_FLOAT_EQ(v, value) << name;
      }
    EXPECT_GT(valued, 10u) << name;  // a pull of seconds at the module's poll rate
  }
  void TearDown() override {
    if (main_) {
      main_->ChangeTabSheet(kGraphScreen);
      if (main_->MakeRun().SimulatedDyno()->Running()) main_->Action(TCommand::SimulatedDyno)->trigger();
    }
    MainRunsTest::TearDown();
    RestoreHome();
  }

  std::shared_ptr<sim::SimTunevex3Usb> module;
  sim::SimHidBackend backend;
  sim::HidBackendScope scope;
};

TEST_F(TuningModuleOnTheSimulatedDyno, ItsChannelsAreLiveAndSavedWithThePull) {
  Choose("Checked2");
  TRunData saved;
  // The module's engine speed shows in thousands, as the dyno's own does.
  RecordAPull([](TMakeRun& run) { return Live(run, kModuleRpmId) == 4.5; }, saved);
  for (const char* name : {"*T3-TP", "*T3-RPM", "*T3-Fuel Ch", "*T3-Fuel~2", "*T3-% Duty", "*T3-Ign Chg", "*T3-Gear",
                           "*T3-TSpeed", "*T3-Press"})
    EXPECT_NE(Float(saved, name), nullptr) << name;
  ExpectValued(saved, "*T3-RPM", 4.5f);
  ExpectValued(saved, "*T3-Gear", 3.0f);
}

TEST_F(TuningModuleOnTheSimulatedDyno, TheBMWModulesOwnChannelsAreSavedWithTheirValues) {
  auto bmw = std::make_shared<sim::SimTunevexBMW>();
  backend.Add(bmw);
  Choose("Checked7");
  TRunData saved;
  constexpr std::uint32_t kAfrId = 0x8720;  // kind 32 of system 7
  RecordAPull([](TMakeRun& run) { return std::fabs(Live(run, kAfrId) - 13.1) < 1e-4; }, saved);
  // The source's mark and the name are cut to 10 characters in the run.
  ExpectValued(saved, "*TB-BMW_AFR", 13.1f);
  ExpectValued(saved, "*TB-BMW_LOO", 1.0f);
  ExpectValued(saved, "*TB-BMW_O2_", 1.0f);
  ExpectValued(saved, "*TB-RPM", 6.0f);
}

}  // namespace
}  // namespace talmik7::shell
