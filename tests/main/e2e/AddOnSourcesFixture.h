// The add-on sources' fixture on the simulated dyno: the make-run screen
// connected to a box with an air/fuel module, the simulated USB devices
// behind the loaded library, and a pull recorded with the sampling key.
#pragma once

#include <dlfcn.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "AcqSystem.h"
#include "DiveConfigWriter.h"
#include "LineFault.h"
#include "MainTestSupport.h"
#include "Makeruninfo.h"
#include "ObdBesideProgram.h"
#include "Paths.h"
#include "ProgramFolder.h"
#include "Registry.h"
#include "Resource.h"
#include "SettingsKeys.h"
#include "SimCpuBox.h"
#include "SimHarleyModule.h"
#include "SimPredator.h"
#include "SimTunevex3Usb.h"
#include "SimWidebandModule.h"
#include "SimulatedDynoFixture.h"
#include "Solmet32.h"
#include "config/ConfigForm.h"
#include "hid/HidBackend.h"
#include "makerun/MakeRunCommands.h"
#include "makerun/MakeRunConnection.h"
#include "makerun/MakeRunStatusPanel.h"
#include "makerun/RunLoopGlue.h"
#include "runloop/RunLoop.h"
#include "setup/AnalogConfig.h"
#include "vcl/QKStatusBar.h"

namespace talmik7::shell {

// A module type of the box beside the fixture's drum, weather, engine speed and air/fuel.
inline constexpr std::uint8_t kAuxModule = 9;
inline constexpr double kCruiseFps = 60.0;

class AddOnSources : public OnTheSimulatedDyno {
 protected:
  void Configure(DiveConfigRecord& cfg) override { cfg.drumDoubles = {0.002, 0.1, 2.0}; }
  void SetUp() override {
    OnTheSimulatedDyno::SetUp();
    box.AddModule(4, kAirFuelModule, 1);
    box.SetDrum(0, {kCruiseFps, 10.0, 32});
    box.SetEngine(100.0 * kCruiseFps, 360);
  }
  void TearDown() override {
    if (setBackend_) setBackend_(nullptr);
    OnTheSimulatedDyno::TearDown();
  }

  void Shot(QWidget* w, const std::string& name) { OnTheSimulatedDyno::Shot(w, "addon-" + name); }

  // The make-run screen connected to the box, its loop run by the test.
  void Connect() {
    TMain& main = Main();
    main.RunFiles().SaveTreeExpansion(dir_.Path(), false, "");
    EnterMakeRunScreen();
    ASSERT_TRUE(main.MakeRun().Connection()->Bound());
    // The simulated devices stand behind the loaded library's USB layer.
    const std::string library = main.MakeRun().Connection()->libraryFile;
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    setBackend_ = reinterpret_cast<void (*)(HidBackend*)>(dlsym(handle, "Kavrin32SetHidBackend"));
    dlclose(handle);
    ASSERT_NE(setBackend_, nullptr);
    setBackend_(&hid);
    ASSERT_NO_FATAL_FAILURE(WaitConnected());
    for (int i = 0; i < 4; ++i) {
      box.Advance(0.25);
      Tick();
    }
  }

  // Tools > Run Config, the page Expansion Systems: ticks the system of that
  // name and confirms; `look` sees the page first.
  void UseSystem(const QString& name, const std::function<void(TConfigForm&)>& look = {}) {
    OnExpansionSystemsRow(Main(), name, [&](TConfigForm& form, QCheckBox* row, QPushButton*) {
      ASSERT_TRUE(row->isEnabled());
      row->click();
      ASSERT_TRUE(row->isChecked());
      if (look) look(form);
      form.OKBtn->click();
    });
  }

  // Records a pull with the sampling key; the saved run's path, as the
  // program names it after the save.
  void RecordPull(std::string& runPath) {
    makerun::TRunLoopGlue& glue = *Main().MakeRun().RunLoopGlue();
    const std::string before = glue.Loop().FLastRunPath;
    ASSERT_NO_FATAL_FAILURE(StartSampling());
    // Two seconds of the pull, in real time too: the sources sample on their own clock.
    for (int i = 0; i < 8; ++i) {
      for (int k = 0; k < 250; ++k) {
        box.SetDrumSpeed(0, kCruiseFps + 0.01 * (i * 250 + k));
        box.Advance(0.001);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
      Tick();
    }
    CloseTheResultWindow();
    ASSERT_NO_FATAL_FAILURE(StopSampling());
    UntilResultClosed();
    runPath = glue.Loop().FLastRunPath;
    ASSERT_NE(runPath, before) << "no run was saved: " << ::testing::PrintToString(PromptTexts());
  }

  // The screen's copy of the wideband ratio channel (null when none).
  const THWChannel* Ratio() {
    const TMakeRun& run = Main().MakeRun().RunLoopGlue()->Run();
    for (const THWChannel* c : run.channelIndex)
      if (c->name == "*LBX-AFR") return c;
    return nullptr;
  }
  // Ticks until the screen shows the module's ratio.
  void WaitForRatio() {
    QElapsedTimer waited;
    waited.start();
    while ((!Ratio() || std::abs(Ratio()->value - 14.7) > 1e-4) && waited.elapsed() < 5000) {
      box.Advance(0.25);
      Tick();
    }
    ASSERT_NE(Ratio(), nullptr);
    EXPECT_NEAR(Ratio()->value, 14.7, 1e-4);
  }
  std::string MessageBar() {
    auto* panel = Main().findChild<makerun::TMakeRunStatusPanel*>();
    return panel ? panel->MessageQKStatusBar->Panels()[0].Text.toStdString() : std::string();
  }

  sim::SimHidBackend hid;
  void (*setBackend_)(HidBackend*) = nullptr;
};

// A source's channel as the screen shows it: the screen's copy, taken on the
// library's thread after each update (the library's own channels are its
// thread's to read).
inline const THWChannel* ShownChannel(const TMakeRun& run, const std::string& name) {
  for (const auto& c : run.systemChannels)
    if (c && c->name == name) return c.get();
  return nullptr;
}

// A saved run read back as the graph screen reads it, in the default units.
inline void LoadSavedRun(const std::string& path, TRunData& loaded) {
  TUnitList units;
  LoadDefaultUnits(units);
  ASSERT_EQ(LoadFileData(path.c_str(), &loaded, &units), 0) << path;
}

inline const TFloatData* FloatChannel(const TRunData& run, const std::string& name) {
  for (const auto& f : run.Floats)
    if (f->Name == name) return f.get();
  return nullptr;
}

}  // namespace talmik7::shell
