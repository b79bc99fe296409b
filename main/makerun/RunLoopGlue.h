// The run loop on the main window: the 250 ms timer, the key latch fed by an
// event filter on the window, the modal message window, the owner-drawn
// message and timer bars, the lamps and the window's actions. The routines
// of neighbouring screens (result graph, load tests, set-point gauge, the
// connection) are reached through TMakeRunWindow.
#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <map>
#include <memory>
#include <string>

#include "Makeruninfo.h"
#include "acqlib/AcqLibrary.h"
#include "acqlib/AcqThread.h"
#include "command/CommandTable.h"
#include "makerun/MakeRunGraphOpening.h"
#include "makerun/QKMessageForm.h"
#include "runloop/KeyLatch.h"
#include "runloop/RunLoop.h"
#include "runloop/RunLoopHost.h"

class QAction;
class QDialog;
class QPainter;
class QTimer;
class QWidget;

namespace talmik7::shell {
class TQKStatusBar;
}

namespace talmik7::makerun {

class TMakeRunStatusPanel;

// What the run loop asks of the window that holds the screens: the parts
// beside it (TRunLoopNeighbours), the title and the result window.
class TMakeRunWindow : public runloop::TRunLoopNeighbours {
 public:
  // The window's title for the run that is to be recorded next.
  virtual void ShowRunInCaption(const std::string& runPath) = 0;
  // The make-run screen's news, which whoever cares listens to.
  virtual runloop::TRunNews& News() = 0;
  // Starts making the result window of a saved run with its runs from
  // `loader` (the glue holds it while it is open); null: no window.
  // `onClosed` runs once the window has closed. Without `showWindow` the
  // window never shows: its runs go into the main graph as loaded.
  virtual std::unique_ptr<TResultWindow> MakeGraphWindow(const std::string& runPath, TMakeRunGraphLoader& loader,
                                                         std::function<void()> onClosed, bool showWindow) = 0;
  // Escape on the window: the search of the serial ports under way ends
  // (true), or none is under way (false) and the key is the loop's.
  virtual bool EndPortSearch() = 0;
};

class TRunLoopGlue : public QObject, public runloop::TRunLoopHost {
  Q_OBJECT

 public:
  // `commands` holds the window's actions; the glue binds the run commands.
  TRunLoopGlue(QWidget* mainWindow, TMakeRunWindow& window, TMakeRunStatusPanel* status, TCommandTable& commands);
  ~TRunLoopGlue() override;

  runloop::TRunLoop& Loop() { return *loop_; }
  TMakeRun& Run() { return run_; }
  runloop::TKeyLatch& Keys() { return keys_; }
  QTimer* RunLoopTimer() const { return timer_; }
  // Calls go to these exports from now on (the binding by name fills them);
  // an update under way on the old ones ends first and is not acted on.
  void BindExports(const acqlib::TAcqExports& exports) {
    acq_.Drop();
    acq_.Drain();  // nothing queued before still runs on the old ones
    library_ = acqlib::TAcqExportLibrary(exports);
  }
  // The acquisition thread the loop's library calls run on.
  acqlib::TAcqThread& AcqThread() { return acq_; }
  // The menu loop of the main window started or ended.
  void EnterMenuLoop() { loop_->FInMenu = true; }
  void ExitMenuLoop();
  // The owner-drawn panel of the message or timer bar.
  void MessageQKStatusBarDrawPanel(shell::TQKStatusBar& bar, int panel, const QRect& rect, QPainter& painter);
  TQKMessageForm* MessageForm() const { return FMessageForm; }
  // Where the result window's runs load from (the run files; a test may
  // hold a load back). Kept for the glue's life.
  void SetGraphLoader(TMakeRunGraphLoader& loader) { graphLoader_ = &loader; }
  // The result window while it is made or shown, else null.
  TResultWindow* ResultWindow() const { return FGraphWindow.get(); }
  // Whether the run loop allows the action now (its SetActionAllowed): one
  // part of the conditions of those commands' rows. With no run under way
  // (a link lost or made) it allows what it allows between runs.
  bool Allowed(runloop::TRunAction action) const;
  void AllowAsBetweenRuns();

  // TRunLoopHost
  void Later(std::function<void()> step) override;
  bool RunLoopTimerEnabled() override;
  void SetRunLoopTimerEnabled(bool on) override;
  bool MainWindowActive() override;
  bool MainWindowHasFocus() override;
  bool MessageFormOpen() override { return FMessageForm != nullptr; }
  bool MessageFormActive() override;
  void ShowMessageForm(const std::string& text) override;
  void CloseMessageForm() override;
  bool GraphWindowOpen() override { return FGraphWindow && FGraphWindow->Open(); }
  bool GraphWindowActive() override;
  void ShowMakeRunGraph(const std::string& runPath) override;
  void GraphSavedRun(const std::string& runPath) override;
  void CloseGraphWindow() override;
  bool SetupDialogOpen() override { return window_.SetupDialogOpen(); }
  void ShowErrorBox(const std::string& text, const std::string& caption) override;
  bool AskYesNo(const std::string& text, const std::string& caption) override;
  void SetBarText(int bar, const std::string& text, TColor textColor, TColor backColor) override;
  void RepaintNow() override;
  bool ActionChecked(runloop::TRunAction action) override;
  void SetActionChecked(runloop::TRunAction action, bool on) override;
  void SetActionAllowed(runloop::TRunAction action, bool on) override;
  void SetLamp(runloop::TRunLamp lamp, bool on) override;
  void SetEBrakeButtonDown(bool down) override { SetActionChecked(runloop::TRunAction::EBrake, down); }
  bool SetPointControlsEnabled() override;
  void DisableSetPointControls() override;
  void ShowGraphScreen() override { window_.ShowGraphScreen(); }
  void SetConnectedState(bool connected) override { window_.SetConnectedState(connected); }
  void EnableConnectTimer() override { window_.EnableConnectTimer(); }
  void AfterResetRun() override { window_.AfterResetRun(); }
  void SetEditMode(bool on) override { window_.SetEditMode(on); }
  void LoadActionExecute() override { window_.LoadActionExecute(); }
  void CycleTestStep() override { window_.CycleTestStep(); }
  void LoadFileStep() override { window_.LoadFileStep(); }
  void ShowLoadTestStatus() override { window_.ShowLoadTestStatus(); }
  std::optional<runloop::TLoadTestTable> CycleTestTable() override { return window_.CycleTestTable(); }
  void SaveControlRunLimits() override { window_.SaveControlRunLimits(); }
  void UpdateCaption(const std::string& runPath) override;
  std::string GetNextRunNameAfter(const std::string& runPath) override;
  runloop::TRunNews& News() override { return window_.News(); }
  std::vector<std::string> RecoverInterruptedRuns(const std::string& folder) override;
  void RefreshGauges(const TMakeRun& copy) override { window_.RefreshGauges(copy); }
  bool SetPointGaugeOnPanel() override { return window_.SetPointGaugeOnPanel(); }
  void SetPointGaugeKey(runloop::TGaugeKey key) override { window_.SetPointGaugeKey(key); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QAction* ActionOf(runloop::TRunAction action) const;
  void Triggered(runloop::TRunAction action);

  QWidget* main_;
  TMakeRunWindow& window_;
  TMakeRunStatusPanel* status_;
  TCommandTable& commands_;
  TMakeRun run_;
  acqlib::TAcqExportLibrary library_{acqlib::TAcqExports{}};
  acqlib::TAcqThread acq_{library_};
  runloop::TKeyLatch keys_;
  runloop::TKeyLatchFilter* keyFilter_;
  QTimer* timer_;
  std::unique_ptr<runloop::TRunLoop> loop_;
  // After the loop: a window closing as the glue goes tells no loop.
  std::unique_ptr<TResultWindow> FGraphWindow;
  // The runs of a saved run going into the main graph without its window.
  std::unique_ptr<TResultWindow> FGraphedRun;
  QPointer<TQKMessageForm> FMessageForm;
  TMakeRunGraphLoader* graphLoader_ = &RunFilesGraphLoader();
  std::map<runloop::TRunAction, bool> checked_;
  std::map<runloop::TRunAction, bool> allowed_;
  struct Bar {
    QString text;
    TColor textColor = clBlack;
    TColor backColor = clBtnFace;
  } bars_[2];
};

}  // namespace talmik7::makerun
