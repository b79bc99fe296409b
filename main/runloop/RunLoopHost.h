// What the run loop needs of the main window around it: its windows, bars,
// actions and lamps, and the neighbouring screens' routines it calls. The
// main window implements it; tests script it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ChannelId.h"
#include "runloop/RunNews.h"
#include "vcl/Colors.h"

namespace talmik7 {
class TMakeRun;
}

namespace talmik7::runloop {

// The main window's actions the run loop reads or switches.
enum class TRunAction {
  Sample,          // "Sample"
  MakeRun,         // "&Make Run"
  EndRun,          // "&End Run"
  EditMode,        // "Edit Mode"
  LoadControlOff,  // switch load control off when sampling starts
  CycleTest,       // "Cycle Testing"
  LoadFile,        // "Load Control From File"
  EBrake,          // "Emergency Brake"
  Load,            // "Load Control"
  ControlRun,      // "Automatically Start/Stop Run"
  ConfigRun,       // "&Run Config"
};

enum class TRunLamp { Sampling, LoadControl, Brake };

// What the set-point gauge routine is asked to do by a key or pad button.
enum class TGaugeKey { Right, Left, Up, Down, PageUp, PageDown };

// The two status bars of the make-run screen.
inline constexpr int kMessageBar = 0;
inline constexpr int kTimerBar = 1;

// The load test's curve as the end of sampling summarises it: the points
// (x in seconds, target value), the step of the test's time axis, the
// channel the targets belong to, the tolerance and the auxiliary setting.
struct TLoadTestTable {
  std::vector<std::pair<double, double>> points;
  double xStep = 0.0;
  ChannelId yChannelId;
  double tolerance = 0.0;
  double auxSetting = 0.0;
};

// The routines of the screens and parts beside the run loop that it calls:
// the connection, the gauge panel, load control and the load tests. The
// window that holds them implements them; the run loop's host hands them on.
class TRunLoopNeighbours {
 public:
  virtual ~TRunLoopNeighbours() = default;
  // Leaves the make-run screen for the graph screen (Escape while armed).
  virtual void ShowGraphScreen() = 0;
  // The run configuration dialog or the torque calibration wizard is open.
  virtual bool SetupDialogOpen() = 0;

  // The connection.
  virtual void SetConnectedState(bool connected) = 0;
  virtual void EnableConnectTimer() = 0;
  // The rest of re-arming after the library's ResetRun: ranges, channel
  // names, gauge titles, the set-point channel list, tied gauges.
  virtual void AfterResetRun() = 0;

  // The gauge panel.
  virtual void SetEditMode(bool on) = 0;
  // Feeds the gauge panel a copy of the record (still in internal units).
  virtual void RefreshGauges(const TMakeRun& copy) = 0;
  // The set-point gauge is one of the panel's gauges.
  virtual bool SetPointGaugeOnPanel() = 0;
  virtual void SetPointGaugeKey(TGaugeKey key) = 0;

  // Load control and the load tests.
  virtual void LoadActionExecute() = 0;
  virtual void CycleTestStep() = 0;
  // One tick of the speed trace of Load Control From File.
  virtual void LoadFileStep() = 0;
  virtual void ShowLoadTestStatus() = 0;
  // The load test's curve when a test with a table is set up.
  virtual std::optional<TLoadTestTable> CycleTestTable() = 0;
  virtual void SaveControlRunLimits() = 0;
};

// The rest of what the run loop needs of the window around it.
class TRunLoopHost : public TRunLoopNeighbours {
 public:
  // Runs `step` from the event loop once the event under way has been
  // handled, after what already waits there; a step still waiting when the
  // host goes is dropped. Work a tick need not finish itself is handed on in
  // such steps, so that no one event holds the window long.
  virtual void Later(std::function<void()> step) = 0;

  // The run loop's timer.
  virtual bool RunLoopTimerEnabled() = 0;
  virtual void SetRunLoopTimerEnabled(bool on) = 0;

  // Windows. The modal Show calls return when the window has closed; the
  // loop's timer keeps ticking inside them. Close ends an open window's
  // modal loop at once.
  virtual bool MainWindowActive() = 0;
  // The main window itself (none of its controls) holds the keyboard.
  virtual bool MainWindowHasFocus() = 0;
  virtual bool MessageFormOpen() = 0;
  virtual bool MessageFormActive() = 0;
  virtual void ShowMessageForm(const std::string& text) = 0;
  virtual void CloseMessageForm() = 0;
  virtual bool GraphWindowOpen() = 0;
  virtual bool GraphWindowActive() = 0;
  // The result window may still be open when this returns (made off the
  // GUI thread, shown without a loop of its own): GraphWindowOpen stays true
  // until it closes, and the loop's GraphWindowClosed is called then.
  virtual void ShowMakeRunGraph(const std::string& runPath) = 0;
  // The runs the result window of `runPath` would show go into the main
  // graph as they do after it, without the window (the loop stopped before
  // it showed).
  virtual void GraphSavedRun(const std::string& runPath) = 0;
  virtual void CloseGraphWindow() = 0;
  // A modal message box with one OK button.
  virtual void ShowErrorBox(const std::string& text, const std::string& caption) = 0;
  // A modal question with Yes and No; true for Yes.
  virtual bool AskYesNo(const std::string& text, const std::string& caption) = 0;

  // A status bar's text, text colour and back colour; the bar repaints.
  virtual void SetBarText(int bar, const std::string& text, TColor textColor, TColor backColor) = 0;
  // Repaints the main window at once.
  virtual void RepaintNow() = 0;

  virtual bool ActionChecked(TRunAction action) = 0;
  virtual void SetActionChecked(TRunAction action, bool on) = 0;
  // Whether the loop allows the action now; the window's command table
  // takes it as one part of the action's condition.
  virtual void SetActionAllowed(TRunAction action, bool on) = 0;
  virtual void SetLamp(TRunLamp lamp, bool on) = 0;
  virtual void SetEBrakeButtonDown(bool down) = 0;
  virtual bool SetPointControlsEnabled() = 0;
  // Disables the set-point arrows, empties and disables the set-point box.
  virtual void DisableSetPointControls() = 0;

  // The window's title and the run files.
  virtual void UpdateCaption(const std::string& runPath) = 0;
  virtual std::string GetNextRunNameAfter(const std::string& runPath) = 0;
  // Where the loop announces what has happened (a run file just written).
  virtual TRunNews& News() = 0;
  // Names again the whole runs that killed saves left in temporaries in
  // `folder` (runfiles/RunRecovery.h); the names they have now.
  virtual std::vector<std::string> RecoverInterruptedRuns(const std::string& folder) = 0;
};

}  // namespace talmik7::runloop
