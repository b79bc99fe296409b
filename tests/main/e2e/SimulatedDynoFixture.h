// The main window and a simulated CPU box on com3 with a weather, an engine
// speed and a drum module: the dyno configuration beside the program, the
// weather one the run configuration accepts, the drum turning.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "DiveConfigWriter.h"
#include "MainTestSupport.h"
#include "SimCpuBox.h"

class QCheckBox;
class QPushButton;
class QString;
class QWidget;

namespace talmik7 {
class TConfigForm;
}

namespace talmik7::makerun {
class TRunLoopGlue;
}  // namespace talmik7::makerun

namespace talmik7::runloop {
class TRunLoop;
}  // namespace talmik7::runloop

namespace talmik7::shell {

// Miles an hour in a foot a second (the drums' speeds are in feet a second).
inline constexpr double kMphPerFps = 3600.0 / 5280.0;

class OnTheSimulatedDyno : public MainRunsTest {
 protected:
  static constexpr std::uint8_t kDrumModule = 1, kWeatherModule = 2, kRpmModule = 3;
  // The module type of an air/fuel module a test adds to the box.
  static constexpr std::uint8_t kAirFuelModule = 5;
  static constexpr std::uint8_t kDrumSlot = 3;
  static constexpr int kPort = 3;
  // An update on the simulated line takes tens of milliseconds; a loaded
  // machine may stretch it, but only a hang to this.
  static constexpr int kUpdateWaitMs = 20000;
  // Ticks a command or key may take to be acted on: only a hang runs them
  // all out of step.
  static constexpr int kHangTicks = 400;
  // A connection (with an OBD-II source: the vehicle's buses asked in
  // turn, each on its own time-outs) takes seconds; on two busy cores
  // several times that, and only a hang this.
  static constexpr int kConnectHangMs = 120000;
  // A result window's runs load in well under this on a loaded machine.
  static constexpr int kResultWaitMs = 20000;
  // A wait for what another thread or a timer brings looks this often
  // (milliseconds), asleep between looks.
  static constexpr int kLookMs = 2;

  void SetUp() override;
  // The dyno configuration SetUp writes: the sample one with 32 tabs, as
  // each test changes it.
  virtual void Configure(DiveConfigRecord&) {}

  // The main window shown (1024 x 700 unless shown already), its make-run
  // screen bound to the library and the simulated box's port.
  TMain& ShownOnTheDyno();
  // Shows the window, points the make-run screen at the box and enters it;
  // returns once the library is bound (WaitForTheEntry).
  void EnterMakeRunScreen();
  // The screen entered binds the library once what its last visit left on
  // the acquisition thread is done: until then it shows, unbound.
  void WaitForTheEntry();
  // Waits for the connect timer to connect (the box's time moves on
  // meanwhile) and for the box to be re-armed and the run set up; the test
  // runs the loop in step with the simulator from then.
  void WaitConnected();
  // One pass of the 250 ms loop: the update under way on the acquisition
  // thread completes (as it does well inside 250 ms on the line), and so
  // does the save of a run being saved; then the tick acts on it. A tick
  // that starts a save is followed by the one that takes it.
  void Tick();
  // Ticks until `done` holds (true), the box's time moved on by
  // `boxSeconds` before each. A tick whose update came out of step (a reply
  // late on a starved machine) acts on no key or command by design, so what
  // one tick does may take a few.
  bool TickUntil(const std::function<bool()>& done, double boxSeconds = 0.0);
  // The sampling command, as its tool button gives it, on the armed screen:
  // ticks until the loop samples, and the box with it.
  void StartSampling();
  // The sampling command again: ticks until the loop has left sampling (the
  // tick that ended the pull took its save).
  void StopSampling();
  // The result window of the pull is closed once it shows; any other window
  // that shows first fails the test with its text.
  static void CloseTheResultWindow();
  // After a saved pull: ticks until the result window is being made, then
  // turns the event loop until it has shown, been closed (by the test) and
  // the loop is armed again.
  void UntilResultClosed();
  // Ticks until no job of the box (a run's begin or end, a re-arm) is out,
  // each once it has completed.
  void TakeBoxJobs();
  makerun::TRunLoopGlue& Glue();
  runloop::TRunLoop& Loop();
  // Saves a picture of `w` as build/tests/shots/<name>.png.
  void Shot(QWidget* w, const std::string& name);
  // The make-run screen's message bar as the operator reads it.
  std::string MessageBarText();
  // A key pressed and let go on the main window, made active first, as the
  // operator does.
  void PressOnTheWindow(int key);
  // Tools > Run Config chosen as the operator does: the menu brought up to
  // date as it opens, the item enabled, chosen.
  void ChooseRunConfig();
  // Moves the time of the box the program is connected to on while the
  // test waits for the connection; a test on a box of its own moves that.
  virtual void AdvanceBox(double seconds) { box.Advance(seconds); }

  sim::SimCpuBox box;
};

// Tools > Run Config opened from the menu as the operator does, on the page
// Expansion Systems: hands `act` the row of the system of that name (its
// tick box and its Configure button); `act` closes the dialog.
void OnExpansionSystemsRow(TMain& main, const QString& name,
                           const std::function<void(TConfigForm&, QCheckBox*, QPushButton*)>& act);

}  // namespace talmik7::shell
