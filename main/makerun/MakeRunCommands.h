// The make-run screen's commands and parts on the main window: the run loop,
// the link to the dyno, the gauge panel with its status area, load control
// and the load tests, the simulated dyno, the hardware set-up commands, the
// gauge template the screen shows and the race timer. It owns them, binds
// their rows of the command table and answers what the run loop and the
// link ask of their neighbours. The window around it is reached only
// through TMakeRunHost.
#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Graphinfo.h"
#include "makerun/MakeRunNeighbours.h"
#include "makerun/MakeRunSettings.h"
#include "makerun/RunLoopGlue.h"

class QDialog;
class QTimer;
class QWidget;

namespace talmik7 {
class TCommandTable;
class THardwareSetupCommands;
class THardwareSetupHost;
}  // namespace talmik7

namespace talmik7::platform {
class Registry;
}

namespace talmik7::loadtest {
class TLoadTesting;
class TLoadControl;
class TLoadFileControl;
class TLoadTestWindow;
}  // namespace talmik7::loadtest

namespace talmik7::gaugepanel {
class TGaugeCommands;
class TGaugeCommandHost;
class TMakeRunPanel;
}  // namespace talmik7::gaugepanel

namespace talmik7::makerun {

class TMakeRunConnection;
class TMakeRunStatusPanel;
class TSimulatedDynoCommands;
class TSimulatedDynoHost;
class TRunConfigDialog;
class TLoadTestSide;
class TKeyboardKeeper;

// What the make-run commands reach of the window around them.
class TMakeRunHost {
 public:
  virtual ~TMakeRunHost() = default;
  // The window: parent of the dialogs, the control that takes the keyboard
  // back from the set-point box.
  virtual QWidget& Window() = 0;
  virtual bool MakeRunScreenShown() = 0;
  virtual void ShowMakeRunScreen() = 0;
  virtual void ShowGraphScreen() = 0;
  // The window's title for the run that is to be recorded next.
  virtual void ShowRunInCaption(const std::string& runPath) = 0;
  // Starts making the result window of a saved run (TMakeRunWindow's).
  virtual std::unique_ptr<TResultWindow> MakeGraphWindow(const std::string& runPath, TMakeRunGraphLoader& loader,
                                                         std::function<void()> onClosed, bool showWindow) = 0;
  // The run configuration dialog the Run Config command opens.
  virtual TRunConfigDialog& RunConfigDialog() = 0;
  // The display units of the window.
  virtual const TUnitList& Units() = 0;
  // A panel of the main status bar: one added (its index), its text set.
  virtual int AddStatusPanel(int width) = 0;
  virtual void SetStatusText(const QColor& colour, const QString& text, int panel) = 0;
  // The gauge tool bar of the edit mode.
  virtual void ShowGaugeToolBar(bool on) = 0;
  // The run-file tree: the folder last selected (and whether it is a mapped
  // folder, under which name), a folder mapped into it (0 when mapped).
  virtual void LoadTreeExpansion(std::string& path, bool& mapped, std::string& mappedName) = 0;
  virtual void SaveTreeExpansion(const std::string& path, bool mapped, const std::string& mappedName) = 0;
  virtual int MapPath(const std::string& folder, const std::string& name) = 0;
};

class TMakeRunCommands final : public QObject,
                               private TMakeRunWindow,
                               private TMakeRunNeighbours,
                               private runloop::TOutcomeTeller {
  Q_OBJECT

 public:
  // Lays its slice out on `page` (the gauge panel over the status area) and
  // binds its rows of `commands`.
  TMakeRunCommands(TMakeRunHost& host, TCommandTable& commands, QWidget& page, QObject* owner);
  ~TMakeRunCommands() override;

  // The parts, for the window's other commands and for tests.
  TRunLoopGlue* RunLoopGlue() const { return glue_; }
  // What has happened on the make-run screen (a run saved), for whoever cares.
  runloop::TRunNews& News() override { return news_; }
  TMakeRunConnection* Connection() const { return connection_; }
  gaugepanel::TGaugeCommands* GaugeCommands() const { return gauges_; }
  gaugepanel::TMakeRunPanel* MakeRunPanel() const;
  TMakeRunStatusPanel* StatusPanel() const { return status_; }
  TSimulatedDynoCommands* SimulatedDyno() const { return simulatedDyno_; }
  THardwareSetupCommands* HardwareSetup() const { return hardwareSetup_; }
  loadtest::TLoadTesting* LoadTesting() const { return loadTesting_.get(); }
  loadtest::TLoadControl* LoadControl() const { return loadControl_.get(); }
  loadtest::TLoadFileControl* LoadFileControl() const { return loadFileControl_.get(); }
  QTimer* RaceTimer() const { return raceTimer_; }

  // The screen: entered (false: the acquisition library could not be
  // bound; an entry that binds it once the acquisition thread is free tells
  // that itself), the template shown when none is yet, left.
  bool EnterScreen();
  void LoadTemplateIfNone();
  void LeaveScreen();
  // A race under way stops when the screen changes.
  void StopRace();

  // The acquisition library.
  bool LoadHardwareLibrary();
  void UnloadHardwareLibrary();
  bool HardwareLibraryBound() const;

  // The gauge template: loaded from a file, its path, whether one is loaded,
  // and unsaved changes (set by the panel, or the window's own mark).
  void LoadTemplateFile(const std::string& path);
  const std::string& TemplatePath() const { return templatePath_; }
  void SetTemplatePath(const std::string& path);
  bool TemplateNotLoaded() const { return templateNotLoaded_; }
  void TemplateLoaded();
  void SetTemplateChanged(bool changed) { templateChanged_ = changed; }
  bool TemplateModified() const;

  // The serial port chosen (1..8) as the settings keep it; setting it is
  // choosing it from the Com Port menu.
  int ComPort() const;
  void SetComPort(int port);

  // Every gauge takes the screen's default gauge font.
  void ApplyGaugeFont();
  // The gauge face a language needs, on every gauge.
  void ApplyLanguageGaugeFace(int languageOffset);
  // Restore All Defaults: the gauge title options, the gauge range rule and
  // the default gauge font.
  void RestoreGaugeDefaults(int languageOffset);
  // The channel names in the current language, their titles (and, when
  // asked and the operator's setting says so, their ranges) onto the gauges.
  void LocalizeChannels(bool applyRanges);
  // The display units changed from `before`: the gauges' set points keep
  // their meaning, their scales and titles follow.
  void UnitsChanged(const TUnitList& before);
  // What the window stores of this screen when it saves its settings.
  void SaveSettings(platform::Registry& reg) const;

  // The menu loop of the window started or ended; the window took the keyboard.
  void EnterMenuLoop();
  void ExitMenuLoop();
  void FlushKeyStates();
  // Stops the run loop (the window closes).
  void StopRunLoop();
  // Closing the program: what a run under way needs first. A recording
  // whose stop with Enter no tick has acted on yet is being saved.
  enum class TRunAtClose { None, Recording, Saving };
  TRunAtClose RunAtClose() const;
  // The operator is asked what becomes of the run being recorded:
  // "A run is being recorded." and `question`; Yes, No or Cancel. What
  // becomes of the pull meanwhile is told where the answer leads.
  int AskAboutRecording(const std::string& question);
  // Command `c` ends or moves the connection (the screen left, the simulated
  // dyno started or stopped, another port chosen, Find Stack). With a run
  // being recorded the operator is asked first, as at the close: Yes ends it
  // with a save and `then` runs once the save is over (the command waits:
  // false); No lets it go and the command goes on (true; but for the graph
  // screen's, once the box has ended it: false); Cancel keeps it recording
  // and drops the command (false). Without one, true. A run whose end is
  // under way (saved or not) is not asked about: a command other than the
  // graph screen's waits for that end and runs once it is over (false).
  // What became of the pull is told where the command leaves the operator:
  // the bar of the screen shown names the file saved whole, says what a
  // pull kept in part lacks, and that nothing was kept and why; a pull the
  // dyno's silence cost is told in a box too.
  bool RecordingLetsGo(TCommand c, std::function<void()> then) override;
  // While the program is closing (the operator is asked, or it waits for a
  // save): connection attempts (and the boxes a failed one shows) wait, and
  // the run loop opens no window and starts no run; false lets them go on.
  void HoldForClose(bool hold);
  // The program closes: a run being recorded is ended, saved when
  // `saveRun` or when the operator's stop asked for it. True while a save
  // is under way: the screen shows its progress, and `closeAgain` runs once
  // it is over.
  bool SaveBeforeClose(bool saveRun, std::function<void()> closeAgain);
  // The program closes with no save under way: the loop, the connection
  // and the library stop, so nothing asks the box or the operator again.
  void ShutDownForClose();
  // Edit mode off (a user level change).
  void ResetEditMode();

 private:
  // TOutcomeTeller: on the bar of the screen shown, in a box (the only
  // place left when the program closes), or ahead of what the search finds.
  runloop::TLanding Where() override;
  void TellOutcome(runloop::TLanding landing, const runloop::TRunOutcome& outcome) override;

  // TMakeRunWindow
  void ShowGraphScreen() override;
  void ShowRunInCaption(const std::string& runPath) override;
  std::unique_ptr<TResultWindow> MakeGraphWindow(const std::string& runPath, TMakeRunGraphLoader& loader,
                                                 std::function<void()> onClosed, bool showWindow) override;
  bool EndPortSearch() override;
  bool SetupDialogOpen() override;
  void EnableConnectTimer() override;
  void AfterResetRun() override;
  void SetConnectedState(bool connected) override;
  void SetEditMode(bool on) override;
  void RefreshGauges(const TMakeRun& copy) override;
  bool SetPointGaugeOnPanel() override;
  void SetPointGaugeKey(runloop::TGaugeKey key) override;
  void LoadActionExecute() override;
  void CycleTestStep() override;
  void LoadFileStep() override;
  void ShowLoadTestStatus() override;
  std::optional<runloop::TLoadTestTable> CycleTestTable() override;
  void SaveControlRunLimits() override;

  // TMakeRunNeighbours
  void LoadTreeExpansion(std::string& path, bool& mapped, std::string& mappedName) override;
  void SaveTreeExpansion(const std::string& path, bool mapped, const std::string& mappedName) override;
  int MapPath(const std::string& folder, const std::string& name) override;
  bool MakeRunShown() override;
  void StartRunLoopIfShown() override;
  bool SimulatedDynoRunning() override;
  int SimulatedDynoPort() override;
  void StopSimulatedDyno() override;
  void ApplyChannelRanges() override;
  void UpdateGaugeTitles() override;
  int UpdateGaugeTitlesFrom(int from, std::chrono::microseconds budget) override;
  void DeferDialDrawing() override;
  int ResumeDialDrawingFrom(int from, std::chrono::microseconds budget) override;
  void ReselectSetPointGauge() override;
  void SetLoadChannels(const std::vector<ChannelId>& ids) override;
  void SetGaugesTied(bool on) override;
  void SetLoadControlMode(bool on) override;
  void LoadPIDGains() override;
  void SaveChannelSetPoints() override;
  void RestoreChannelSetPoints() override;
  void SetCycleTesting(bool on) override;
  void SetLoadFromFile(bool on) override;

  void BuildConnection();
  void BuildGaugePanel(QWidget& page);
  void BuildLoadTesting();
  void BuildSimulatedDyno();
  void BuildHardwareSetup();
  void BindRaceCommands();
  void SetConditions();
  void Race();
  void StopRaceCommand();

  TMakeRunHost& host_;
  TCommandTable& commands_;
  runloop::TRunNews news_;
  TMakeRunStatusPanel* status_ = nullptr;
  TRunLoopGlue* glue_ = nullptr;
  TMakeRunConnection* connection_ = nullptr;
  gaugepanel::TGaugeCommands* gauges_ = nullptr;
  std::unique_ptr<gaugepanel::TGaugeCommandHost> gaugeHost_;
  TMakeRunLoadTestStore loadTestStore_;
  std::unique_ptr<TLoadTestSide> loadTestSide_;
  std::unique_ptr<loadtest::TLoadTesting> loadTesting_;
  std::unique_ptr<loadtest::TLoadControl> loadControl_;
  std::unique_ptr<loadtest::TLoadFileControl> loadFileControl_;
  std::unique_ptr<TSimulatedDynoHost> simulatedDynoHost_;
  TSimulatedDynoCommands* simulatedDyno_ = nullptr;
  std::unique_ptr<THardwareSetupHost> hardwareSetupHost_;
  THardwareSetupCommands* hardwareSetup_ = nullptr;
  QTimer* raceTimer_ = nullptr;
  TKeyboardKeeper* keyboard_ = nullptr;  // a child: goes with the commands
  std::string templatePath_;
  bool templateNotLoaded_ = true;
  bool templateChanged_ = false;
  bool heldConnecting_ = false;  // HoldForClose stopped the connect timer
  bool closeWaits_ = false;      // the window closes again once the save is over
  // The template the last session kept (read with the screen's settings).
  std::optional<std::string> storedTemplate_;
};

}  // namespace talmik7::makerun
