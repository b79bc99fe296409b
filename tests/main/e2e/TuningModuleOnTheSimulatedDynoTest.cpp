// A tuning module logged beside the simulated dyno: with a III USB module
// attached and its system chosen, the make-run screen lists the module's
// channels and shows their live values, and a pull recorded with the
// sampling key saves them in the run as float channels.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>

#include "MainTestSupport.h"
#include "Makeruninfo.h"
#include "Registry.h"
#include "SimTunevex3Usb.h"
#include "Solmet32.h"
#include "config/ConfigKeys.h"
#include "makerun/MakeRunConnection.h"
#include "makerun/RunLoop.h"
#include "makerun/RunLoopGlue.h"
#include "makerun/SimulatedDynoCommands.h"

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
    home_ = dir_.Path() + "/home";
    fs::create_directories(home_);
    const char* home = std::getenv("HOME");
    oldHome_ = home ? home : "";
    ::setenv("HOME", home_.c_str(), 1);
    // The operator chose the tuning module among the acquisition systems.
    platform::Registry reg(platform::Hive::CurrentUser);
    ASSERT_TRUE(reg.OpenKey(configkeys::kKavrin, true));
    reg.WriteBool("Checked2", true);
    reg.CloseKey();
    module->SetLive(0, 1, 120, kModuleRpm, 0, 500, 1000);
  }
  void TearDown() override {
    if (main_) {
      main_->ChangeTabSheet(kGraphScreen);
      if (main_->SimulatedDyno->Running()) main_->Action(TCommand::SimulatedDyno)->trigger();
    }
    MainRunsTest::TearDown();
    ::setenv("HOME", oldHome_.c_str(), 1);
  }
  bool RunUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
  }

  std::shared_ptr<sim::SimTunevex3Usb> module;
  sim::SimHidBackend backend;
  sim::HidBackendScope scope;
  std::string home_, oldHome_;
};

TEST_F(TuningModuleOnTheSimulatedDyno, ItsChannelsAreLiveAndSavedWithThePull) {
  TMain& main = Main();
  main.resize(1024, 700);
  main.show();
  main.Connection->libraryFile = std::string(TALMIK7_BIN_DIR) + "/libKavrin32.so";
  main.Action(TCommand::SimulatedDyno)->trigger();
  ASSERT_TRUE(main.SimulatedDyno->Running());
  ASSERT_TRUE(RunUntil([&] { return main.Connection->Connected(); }, 30000)) << ::testing::PrintToString(PromptTexts());
  makerun::TRunLoopGlue& glue = *main.RunLoopGlue;
  TMakeRun& run = glue.Run();
  auto live = [&](std::uint32_t id) {
    const std::int32_t at = run.FindChannel(static_cast<std::int32_t>(id));
    return at >= 0 ? run.channelIndex[static_cast<std::size_t>(at)]->value : -1.0;
  };
  // The module's engine speed shows in thousands, as the dyno's own does.
  ASSERT_TRUE(RunUntil([&] { return glue.Loop().FRunState == makerun::Armed && live(kModuleRpmId) == 4.5; }, 20000))
      << live(kModuleRpmId);
  const std::string runPath = run.RunPath();

  main.Action(TCommand::SampleAction)->trigger();
  ASSERT_TRUE(RunUntil([&] { return glue.Loop().FRunState == makerun::Sampling; }, 2000));
  RunUntil([] { return false; }, 2000);
  WhenModalShows([](QWidget* w) { w->close(); });
  main.Action(TCommand::SampleAction)->trigger();
  ASSERT_TRUE(RunUntil([&] { return fs::is_regular_file(runPath); }, 5000)) << runPath;
  RunUntil([&] { return glue.Loop().FRunState == makerun::Armed; }, 3000);

  TRunData saved;
  ASSERT_EQ(LoadFileData(runPath.c_str(), &saved, nullptr), 0);
  std::vector<std::string> names;
  for (const auto& f : saved.Floats) names.push_back(f->Name);
  for (const char* name : {"*TP", "*RPM", "*Fuel Chg", "*Fuel Chg 1", "*% Duty", "*Ign Chg", "*Gear", "*TSpeed", "*Press"})
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  for (const auto& f : saved.Floats) {
    if (f->Name != "*RPM") continue;
    std::size_t valued = 0;
    for (float v : f->Values)
      if (std::isfinite(v)) {
        ++valued;
        EXPECT_FLOAT_EQ(v, 4.5f);
      }
    EXPECT_GT(valued, 10u);  // a pull of seconds at the module's poll rate
  }
}

}  // namespace
}  // namespace talmik7::shell
