// The simulated dyno driven tick by tick: the box's time moves on with each
// of the loop's ticks, and a pull records the drum and the engine speeding
// up; runs are saved into a folder of the test's own.
#pragma once

#include <QApplication>
#include <filesystem>
#include <string>

#include "SimulatedDynoFixture.h"
#include "Solmet32.h"
#include "makerun/RunLoopGlue.h"
#include "runloop/RunLoop.h"

namespace talmik7::shell {

class OnTheDynoInStep : public OnTheSimulatedDyno {
 protected:
  void SetUp() override {
    OnTheSimulatedDyno::SetUp();
    runs = dir_.Path() + "/runs";
    std::filesystem::create_directories(runs);
  }
  // Enters the make-run screen, connects and ticks until the box is armed.
  void Connect() {
    Main().RunFiles().SaveTreeExpansion(runs, false, "");
    EnterMakeRunScreen();
    WaitConnected();
    for (int i = 0; i < 6; ++i) Tick();
    ASSERT_EQ(Loop().FRunState, runloop::Armed);
  }
  // One tick of the loop, the box's time a tick further first.
  void Tick() {
    box.Advance(0.25);
    OnTheSimulatedDyno::Tick();
    QApplication::processEvents();
  }
  // Starts a pull and records `ticks` ticks of it.
  void StartPull(int ticks) {
    ASSERT_NO_FATAL_FAILURE(StartSampling());
    Record(ticks);
  }
  // Records `ticks` more ticks of the pull under way: the drum gains
  // 0.03 ft/s every 10 ms, the engine turning 50 times the drum's speed.
  void Record(int ticks) {
    for (int t = 0; t < ticks; ++t) {
      for (int k = 0; k < 25; ++k) {
        speed += 0.03;
        box.SetDrumSpeed(0, speed);
        box.SetEngine(50.0 * speed, 360);
        box.Advance(0.01);
      }
      ASSERT_TRUE(Glue().AcqThread().WaitForUpdate(kUpdateWaitMs));
      Loop().RunLoop();
    }
  }
  // The run at `path` loads, with its drum.
  static bool Loads(const std::string& path) {
    TRunData r;
    return LoadFileData(path.c_str(), &r, nullptr) == 0 && r.DrumCount() == 1;
  }

  std::string runs;
  double speed = 60.0;
};

}  // namespace talmik7::shell
