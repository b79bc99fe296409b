#include "makerun/MakeRunCommands.h"

#include <QAction>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <filesystem>
#include <utility>

#include "Paths.h"
#include "Resource.h"
#include "UserPrompt.h"
#include "command/CommandTable.h"
#include "gaugepanel/GaugeCommands.h"
#include "gaugepanel/TemplateTitles.h"
#include "loadtest/LoadControl.h"
#include "loadtest/LoadFileControl.h"
#include "loadtest/LoadTesting.h"
#include "makerun/MakeRunConnection.h"
#include "makerun/MakeRunHosts.h"
#include "makerun/MakeRunSettings.h"
#include "makerun/MakeRunStatusPanel.h"
#include "makerun/SimulatedDynoCommands.h"
#include "setup/HardwareSetupCommands.h"
#include "vcl/Colors.h"
#include "vcl/Format.h"

namespace talmik7::makerun {

namespace {

// The set-point arrows rest in the middle of their range; a click is read as
// the direction it moved and the arrows go back.
constexpr int kUpDownRest = 10;
// The race timer's tick.
constexpr int kRaceTickMs = 100;

}  // namespace

TMakeRunCommands::TMakeRunCommands(TMakeRunHost& host, TCommandTable& commands, QWidget& page, QObject* owner)
    : QObject(owner), host_(host), commands_(commands) {
  // The gauge panel goes above the status area once the run loop exists.
  status_ = new TMakeRunStatusPanel(&page);
  page.layout()->addWidget(status_);
  glue_ = new TRunLoopGlue(&host_.Window(), *this, status_, commands_);
  BuildConnection();
  BuildGaugePanel(page);
  BuildLoadTesting();
  BuildSimulatedDyno();
  BuildHardwareSetup();
  BindRaceCommands();
  SetConditions();
  // What became of a pull is told where a command left the operator.
  glue_->Loop().End().SetTeller(this);
}

TMakeRunCommands::~TMakeRunCommands() {
  StopRunLoop();
  glue_->Loop().End().SetTeller(nullptr);
  raceTimer_->stop();
  UnloadHardwareLibrary();
  // The gauges go before the parts their commands reach.
  loadFileControl_.reset();
  loadControl_.reset();
  loadTesting_.reset();
  loadTestSide_.reset();
  delete gauges_;
  gauges_ = nullptr;
  // The link and the run loop go before the side they reach the window through.
  delete connection_;
  connection_ = nullptr;
  delete glue_;
  glue_ = nullptr;
}

// The make-run screen's link to the dyno; Run Config opens the window's dialog.
void TMakeRunCommands::BuildConnection() {
  connection_ = new TMakeRunConnection(*glue_, commands_, *this, this);
  connection_->SetPointUpDown = status_->SetPointUpDown;
  connection_->SetRunConfigDialog(host_.RunConfigDialog());
  const TMakeRunSettings settings = TMakeRunSettings::Load();
  storedTemplate_ = settings.templatePath;
  connection_->LoadMakeRunSettings(settings);
}

void TMakeRunCommands::BuildGaugePanel(QWidget& page) {
  gaugeHost_ = MakeGaugeHost(*this, host_, commands_);
  gauges_ = new gaugepanel::TGaugeCommands(*gaugeHost_, &page);
  static_cast<QVBoxLayout*>(page.layout())->insertWidget(0, gauges_->Panel(), 1);
  gauges_->BindCommands();
  gauges_->Panel()->SetLogoMenu(connection_->LogoMenu());
  gauges_->Panel()->SetDefaultGaugeFont(connection_->DefaultGaugeFont);

  QSpinBox* upDown = status_->SetPointUpDown;
  connect(upDown, &QSpinBox::valueChanged, this, [this, upDown](int v) {
    if (v == kUpDownRest) return;
    gauges_->SetPointUpDownClick(v > kUpDownRest);
    const QSignalBlocker hold(upDown);
    upDown->setValue(kUpDownRest);
  });
}

void TMakeRunCommands::BuildLoadTesting() {
  auto side = MakeLoadTestSide(*this, host_, commands_);
  loadTesting_ =
      std::make_unique<loadtest::TLoadTesting>(glue_->Run(), glue_->Loop(), *glue_, *side, *side, loadTestStore_);
  loadControl_ = std::make_unique<loadtest::TLoadControl>(glue_->Run(), glue_->Loop(), *glue_, *side, loadTestStore_);
  loadFileControl_ =
      std::make_unique<loadtest::TLoadFileControl>(glue_->Run(), glue_->Loop(), *glue_, *side, *side, loadTestStore_);
  loadTestSide_ = std::move(side);
  AddSetPointEntry(*this, host_.Window(), *status_->SetPointEdit);
  keyboard_ = KeepKeyboardOnTheWindow(host_, *status_->SetPointEdit, this);

  loadtest::TLoadControl* l = loadControl_.get();
  loadtest::TLoadTesting* t = loadTesting_.get();
  loadtest::TLoadFileControl* f = loadFileControl_.get();

  // The commands keep their check marks themselves: a click's own flip is undone first.
  const auto bind = [this](TCommand c, auto handler, TCommandTable::Condition available = {}) {
    commands_.Bind(
        c,
        [this, c, handler] {
          QAction* a = commands_.Action(c);
          if (a->isCheckable()) {
            const QSignalBlocker hold(a);
            a->setChecked(!a->isChecked());
          }
          handler();
        },
        std::move(available));
  };
  bind(TCommand::CycleTestAction, [t] { t->CycleTestActionExecute(); });
  bind(TCommand::LoadAction, [t] { t->LoadActionExecute(); });
  bind(TCommand::LoadModeAction, [l] { l->LoadModeActionExecute(); });
  bind(TCommand::ControlRunAction, [l] { l->ControlRunActionExecute(); });
  bind(TCommand::LoadFileAction, [f] { f->LoadFileActionExecute(); });
}

void TMakeRunCommands::BuildSimulatedDyno() {
  simulatedDynoHost_ = MakeSimulatedDynoHost(*this, host_, commands_);
  simulatedDyno_ = new TSimulatedDynoCommands(*simulatedDynoHost_, commands_, this);
}

void TMakeRunCommands::BuildHardwareSetup() {
  hardwareSetupHost_ = MakeHardwareSetupHost(*this, host_);
  hardwareSetup_ = new THardwareSetupCommands(*hardwareSetupHost_, commands_, this);
}

// ---------------------------------------------------------------------------
// The race timer: hidden commands of a screen not built; Race and Stop keep
// their check marks and say so in the status bar.

// ---------------------------------------------------------------------------
// When the screen's commands are available: the link's and the run's
// commands say so where their state lives (TMakeRunConnection, TRunLoopGlue);
// Edit Mode is the screen's own and off while sampling.

void TMakeRunCommands::SetConditions() {
  commands_.SetCondition(TCommand::EditMode, [this] {
    return host_.MakeRunScreenShown() && glue_->Allowed(runloop::TRunAction::EditMode);
  });
  commands_.Refresh(TCommand::EditMode);
}

void TMakeRunCommands::BindRaceCommands() {
  raceTimer_ = new QTimer(this);
  raceTimer_->setObjectName(QStringLiteral("RaceTimer"));
  raceTimer_->setInterval(kRaceTickMs);
  const struct {
    TCommand id;
    void (*handler)(TMakeRunCommands&);
  } rows[] = {
      {TCommand::DoRace, [](TMakeRunCommands& c) { c.Race(); }},
      {TCommand::DoRaceStop, [](TMakeRunCommands& c) { c.StopRaceCommand(); }},
  };
  for (const auto& row : rows) commands_.Bind(row.id, [this, h = row.handler] { h(*this); });
}

void TMakeRunCommands::Race() {
  commands_.Action(TCommand::DoRace)->setChecked(true);
  raceTimer_->start();
  host_.SetStatusText(Qt::black, QString::fromStdString(StrId(677, "Racing...")), 0);
}

void TMakeRunCommands::StopRaceCommand() {
  commands_.Action(TCommand::DoRaceStop)->setChecked(true);
  raceTimer_->stop();
  host_.SetStatusText(Qt::black, QString::fromStdString(StrId(678, "Stopped Race")), 0);
}

void TMakeRunCommands::StopRace() {
  if (!raceTimer_->isActive()) return;
  QAction* stop = commands_.Action(TCommand::DoRaceStop);
  stop->setChecked(false);
  stop->setChecked(true);
  raceTimer_->stop();
  host_.SetStatusText(Qt::red, QString::fromStdString(StrId(678, "Stopped Race")), 0);
}

// ---------------------------------------------------------------------------
// The screen.

bool TMakeRunCommands::EnterScreen() {
  runloop::TRecordingEnd& end = glue_->Loop().End();
  if (end.Leaving()) {
    // Back before the save the screen was left with is over: the screen
    // goes on with the dyno as it was.
    end.Stay();
    host_.SetStatusText(Qt::black, QString(), 0);
  } else {
    connection_->EnterMakeRunScreen();
  }
  SetEditMode(false);
  // The window itself holds the keyboard, whatever control held it on the
  // screen left: the run loop's keys reach it.
  GiveTheWindowTheKeyboard(host_.Window());
  // An entry that waits for the line tells a library it cannot bind itself.
  return connection_->Bound() || connection_->EntryWaits();
}

void TMakeRunCommands::LoadTemplateIfNone() {
  if (!templateNotLoaded_) return;
  const std::string path = storedTemplate_.value_or(gaugepanel::ShippedTemplatePath());
  std::error_code ec;
  if (!path.empty() && std::filesystem::is_regular_file(path, ec)) LoadTemplateFile(path);
}

void TMakeRunCommands::LeaveScreen() {
  // A pull being saved is saved while the graph screen shows, whose bar
  // says so; the dyno is let go once it is over, and the bar says then
  // what became of the pull.
  runloop::TRecordingEnd& end = glue_->Loop().End();
  if (!end.Leave([this] { connection_->LeaveMakeRunScreen(); })) {
    connection_->LeaveMakeRunScreen();
    return;
  }
  // What the screen waits for: the pull's save, or its end without one.
  const std::string waiting = end.Keeping() ? StrId(2465, "Saving the run...") : StrId(408, "Finished sampling.");
  host_.SetStatusText(Qt::black, QString::fromStdString(waiting), 0);
}

bool TMakeRunCommands::LoadHardwareLibrary() { return connection_->LoadHardwareLibrary(); }

void TMakeRunCommands::UnloadHardwareLibrary() {
  if (connection_) connection_->UnloadHardwareLibrary();
}

bool TMakeRunCommands::HardwareLibraryBound() const { return connection_->Bound(); }

void TMakeRunCommands::LoadTemplateFile(const std::string& path) {
  templatePath_ = path;
  gauges_->LoadTemplateFile(path);
}

void TMakeRunCommands::SetTemplatePath(const std::string& path) { templatePath_ = path; }

void TMakeRunCommands::TemplateLoaded() { templateNotLoaded_ = false; }

bool TMakeRunCommands::TemplateModified() const {
  return templateChanged_ || (gauges_ != nullptr && gauges_->Panel()->FModified);
}

gaugepanel::TMakeRunPanel* TMakeRunCommands::MakeRunPanel() const {
  return gauges_ != nullptr ? gauges_->Panel() : nullptr;
}

void TMakeRunCommands::SaveSettings(platform::Registry& reg) const {
  SaveMakeRunExitSettings(reg, ComPort(), templateNotLoaded_ ? std::nullopt : std::optional(templatePath_));
}

int TMakeRunCommands::ComPort() const { return PortToKeep(connection_->FComPort); }

void TMakeRunCommands::SetComPort(int port) { connection_->SelectComPort(port); }

// ---------------------------------------------------------------------------
// Fonts, languages and defaults.

void TMakeRunCommands::ApplyGaugeFont() {
  if (connection_ != nullptr && gauges_ != nullptr) gauges_->ApplyGaugeFont(connection_->DefaultGaugeFont);
}

void TMakeRunCommands::ApplyLanguageGaugeFace(int languageOffset) {
  gaugeedit::ApplyLanguageGaugeFace(languageOffset, connection_->DefaultGaugeFont);
  ApplyGaugeFont();
}

void TMakeRunCommands::RestoreGaugeDefaults(int languageOffset) {
  connection_->GaugeDefaultTitles = true;
  connection_->GaugeDisplayUnits = true;
  connection_->GaugeAlignUnits = 1;
  connection_->FConfigGauges = true;
  // The default gauge font, saved; the live one in the face the language needs, on every gauge.
  SaveDefaultGaugeFont(gaugeedit::RestoreDefaultGaugeFont(), connection_->DefaultGaugeFont);
  ApplyLanguageGaugeFace(languageOffset);
}

void TMakeRunCommands::UnitsChanged(const TUnitList& before) {
  if (gauges_ != nullptr) gauges_->UnitsChanged(before);
}

void TMakeRunCommands::LocalizeChannels(bool applyRanges) {
  connection_->LocalizeChannelNames();
  if (applyRanges && connection_->FConfigGauges) ApplyChannelRanges();
  if (gauges_ != nullptr && gaugepanel::IsShippedTemplate(templatePath_))
    gaugepanel::TranslateTemplateTitles(*gauges_->Panel());
  UpdateGaugeTitles();
  if (simulatedDyno_ != nullptr) simulatedDyno_->LocalizeStatus();
}

// ---------------------------------------------------------------------------
// The window's events the run loop follows.

void TMakeRunCommands::EnterMenuLoop() { glue_->EnterMenuLoop(); }
void TMakeRunCommands::ExitMenuLoop() {
  glue_->ExitMenuLoop();
  KeyboardAfterTheMenus(*keyboard_);
}
void TMakeRunCommands::FlushKeyStates() { glue_->Loop().FlushKeyStates(); }
void TMakeRunCommands::StopRunLoop() { connection_->StopTheLoop(); }

TMakeRunCommands::TRunAtClose TMakeRunCommands::RunAtClose() const {
  const runloop::TRecordingEnd& end = glue_->Loop().End();
  // A run being begun is asked about as one recorded; one ended without a
  // save is only being ended (the box's short answer): nothing is kept.
  if (end.Recording()) return TRunAtClose::Recording;
  return end.Keeping() ? TRunAtClose::Saving : TRunAtClose::None;
}

int TMakeRunCommands::AskAboutRecording(const std::string& question) {
  runloop::TRecordingEnd& end = glue_->Loop().End();
  end.Asking();
  const int answer = platform::MessageBox(StrId(2466, "A run is being recorded.") + "\n\n" + question,
                                          StrId(534, "Confirm"), platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION);
  if (answer == platform::IDCANCEL) end.Kept();
  return answer;
}

namespace {

// Where a command that ends the connection leaves the operator, when not
// on the screen it shows.
constexpr struct {
  TCommand command;
  runloop::TLanding landing;
} kCommandLandings[] = {{TCommand::FindStack, runloop::TLanding::Search}};

runloop::TLanding LandingOf(TCommand c) {
  for (const auto& row : kCommandLandings)
    if (row.command == c) return row.landing;
  return runloop::TLanding::Command;
}

}  // namespace

bool TMakeRunCommands::RecordingLetsGo(TCommand c, std::function<void()> then) {
  runloop::TRecordingEnd& end = glue_->Loop().End();
  const runloop::TLanding landing = LandingOf(c);
  // A pull being ended or saved keeps its line and its box until that is
  // over: the command runs then, the window live meanwhile. (The graph
  // screen is shown at once; the end goes on beneath it.)
  if (c != TCommand::ShowGraph && end.Ending()) return end.Then(landing, std::move(then));
  if (!end.Recording()) return true;
  const std::string command = commands_.Action(c)->text().remove(QLatin1Char('&')).toStdString();
  const int answer = AskAboutRecording(
      Format(StrId(2498,
                   "%s ends the connection to the dyno. Save the run first? (No discards it; Cancel goes on "
                   "recording.)"),
             command));
  if (answer == platform::IDCANCEL) return false;
  // The run may have ended while the operator read the question (its own
  // limits, the box): there is nothing left to decide, only to tell.
  end.Stop(answer == platform::IDYES);
  // The graph screen shows at once but after Yes; its leave waits for the
  // end. Another command waits until the box has ended the run, whose line
  // it would take away; the close's save is saved in the loop's ticks,
  // which show how long it takes.
  if (c == TCommand::ShowGraph && answer != platform::IDYES) return true;
  return end.Then(landing, std::move(then));
}

void TMakeRunCommands::HoldForClose(bool hold) {
  glue_->Loop().HoldForClose(hold);
  // The program is kept open: the pull asked about goes on recording.
  if (!hold) glue_->Loop().End().Kept();
  if (hold) {
    heldConnecting_ = heldConnecting_ || connection_->ConnectTimer->isActive();
    connection_->ConnectTimer->stop();
  } else if (heldConnecting_) {
    heldConnecting_ = false;
    if (!glue_->Loop().Connected() && !glue_->Loop().FNoConnectRetry) connection_->ConnectTimer->start();
  }
}

bool TMakeRunCommands::SaveBeforeClose(bool saveRun, std::function<void()> closeAgain) {
  runloop::TRecordingEnd& end = glue_->Loop().End();
  // The pull being recorded is ended as the operator answered (a stop
  // pressed that no tick has acted on yet stands); one ended without a save
  // is not waited for. A begin still with the box is answered in the loop's
  // ticks, the window live, before the run it began is ended.
  end.Stop(saveRun);
  end.LetGo();
  // What became of the pull is told before the window goes.
  if (!end.Ending()) {
    end.Then(runloop::TLanding::Close, {});
    return false;
  }
  // The save goes on in the loop's ticks, which show how long it has taken;
  // the window closes again when it is over, asked once.
  if (!std::exchange(closeWaits_, true)) {
    end.Then(runloop::TLanding::Close, [this, again = std::move(closeAgain)] {
      closeWaits_ = false;
      again();
    });
  }
  return true;
}

void TMakeRunCommands::ShutDownForClose() {
  heldConnecting_ = false;
  connection_->LeaveMakeRunScreen();
}

void TMakeRunCommands::ResetEditMode() { glue_->SetEditMode(false); }

namespace {

// How each outcome looks on the make-run screen's message bar and on the
// graph screen's bar: a pull not kept whole stands out.
struct TOutcomeLook {
  runloop::TRunOutcome::Kind kind;
  TColor text, back;        // the make-run screen's bar
  Qt::GlobalColor onGraph;  // the graph screen's bar (text only)
};
constexpr TOutcomeLook kOutcomeLooks[] = {
    {runloop::TRunOutcome::Saved, clBlack, clBtnFace, Qt::black},
    {runloop::TRunOutcome::Partial, clBlack, clYellow, Qt::red},
    {runloop::TRunOutcome::NotSaved, clWhite, clRed, Qt::red},
    {runloop::TRunOutcome::Discarded, clBlack, clBtnFace, Qt::black},
};

}  // namespace

runloop::TLanding TMakeRunCommands::Where() {
  if (connection_->SearchUnderWay()) return runloop::TLanding::Search;
  // Back on the make-run screen with its dyno: the loop's bars told it.
  if (host_.MakeRunScreenShown() && connection_->Connected()) return runloop::TLanding::Screen;
  return runloop::TLanding::Command;
}

void TMakeRunCommands::TellOutcome(runloop::TLanding landing, const runloop::TRunOutcome& outcome) {
  const auto joined = [](const std::string& a, const std::string& b) {
    return a.empty() ? b : b.empty() ? a : a + "  " + b;
  };
  if (landing == runloop::TLanding::Search) {
    // The search's bar and its box carry it.
    connection_->TellOutcomeInSearch(joined(outcome.text, outcome.dropped));
    return;
  }
  TOutcomeLook look = kOutcomeLooks[0];
  for (const TOutcomeLook& l : kOutcomeLooks)
    if (l.kind == outcome.kind) look = l;
  const std::string text = joined(outcome.text, outcome.dropped);
  // The bar of a window that closes goes with it: a command that could not
  // run is said in the box that closing leaves.
  if (landing == runloop::TLanding::Command) {
    if (host_.MakeRunScreenShown()) {
      glue_->Loop().SetMessageText(look.text, look.back, text, runloop::kMessageBar);
    } else {
      host_.SetStatusText(look.onGraph, QString::fromStdString(text), 0);
    }
  }
  const std::string box =
      landing == runloop::TLanding::Close ? joined(outcome.boxText, outcome.dropped) : outcome.boxText;
  if (box.empty()) return;
  platform::MessageBox(box, outcome.boxText.empty() ? std::string("Talmik 7") : StrId(526, "Dive Electronics Error"),
                       platform::MB_OK);
}

// ---------------------------------------------------------------------------
// What the run loop and the link ask of the window and the parts beside them.
// The parts are made one after the other and dropped while the window
// closes; a routine of a part not there has nothing to act on.

void TMakeRunCommands::ShowGraphScreen() { host_.ShowGraphScreen(); }

void TMakeRunCommands::ShowRunInCaption(const std::string& runPath) { host_.ShowRunInCaption(runPath); }

bool TMakeRunCommands::EndPortSearch() { return connection_ != nullptr && connection_->EndPortSearch(); }

std::unique_ptr<TResultWindow> TMakeRunCommands::MakeGraphWindow(const std::string& runPath,
                                                                 TMakeRunGraphLoader& loader,
                                                                 std::function<void()> onClosed, bool showWindow) {
  return host_.MakeGraphWindow(runPath, loader, std::move(onClosed), showWindow);
}

// The run configuration or the torque cell calibration wizard is open.
bool TMakeRunCommands::SetupDialogOpen() {
  return host_.RunConfigDialog().RunConfigOpen() || (hardwareSetup_ != nullptr && hardwareSetup_->TorqueWizardOpen());
}

void TMakeRunCommands::EnableConnectTimer() {
  if (connection_) connection_->ConnectTimer->start();
}

void TMakeRunCommands::AfterResetRun() {
  if (connection_) connection_->AfterResetRun();
}

void TMakeRunCommands::SetConnectedState(bool connected) {
  if (connection_) connection_->SetConnectedState(connected);
}

void TMakeRunCommands::SetEditMode(bool on) {
  if (gauges_) gauges_->SetEditMode(on);
}

void TMakeRunCommands::RefreshGauges(const TMakeRun& copy) {
  if (gauges_) gauges_->RefreshGauges(copy);
}

// Without a panel the loop's set-point keys are not held back for it.
bool TMakeRunCommands::SetPointGaugeOnPanel() { return !gauges_ || gauges_->SetPointGaugeOnPanel(); }

void TMakeRunCommands::SetPointGaugeKey(runloop::TGaugeKey key) {
  if (gauges_) gauges_->SetPointGaugeKey(key);
}

void TMakeRunCommands::ApplyChannelRanges() {
  if (gauges_) gauges_->ApplyChannelRanges();
}

void TMakeRunCommands::UpdateGaugeTitles() {
  if (gauges_) gauges_->UpdateGaugeTitles();
}

int TMakeRunCommands::UpdateGaugeTitlesFrom(int from, std::chrono::microseconds budget) {
  return gauges_ ? gauges_->UpdateGaugeTitlesFrom(from, budget) : -1;
}

void TMakeRunCommands::DeferDialDrawing() {
  if (gauges_) gauges_->DeferDialDrawing();
}

int TMakeRunCommands::ResumeDialDrawingFrom(int from, std::chrono::microseconds budget) {
  return gauges_ ? gauges_->ResumeDialDrawingFrom(from, budget) : -1;
}

void TMakeRunCommands::ReselectSetPointGauge() {
  if (gauges_) gauges_->ReselectSetPointGauge();
}

void TMakeRunCommands::SetLoadChannels(const std::vector<ChannelId>& ids) {
  if (gauges_) gauges_->SetLoadChannels(ids);
}

void TMakeRunCommands::SetGaugesTied(bool on) {
  if (gauges_) gauges_->SetGaugesTied(on);
}

void TMakeRunCommands::LoadActionExecute() {
  if (loadTesting_) loadTesting_->LoadActionExecute();
}

void TMakeRunCommands::CycleTestStep() {
  if (loadTesting_) loadTesting_->CycleTestStep();
}

void TMakeRunCommands::LoadFileStep() {
  if (loadFileControl_) loadFileControl_->LoadFileStep();
}

void TMakeRunCommands::ShowLoadTestStatus() {
  if (loadTesting_) loadTesting_->ShowLoadTestStatus();
}

std::optional<runloop::TLoadTestTable> TMakeRunCommands::CycleTestTable() {
  if (!loadTesting_) return std::nullopt;
  return loadTesting_->CycleTestTable();
}

void TMakeRunCommands::SetCycleTesting(bool on) {
  if (loadTesting_) loadTesting_->SetCycleTesting(on);
}

void TMakeRunCommands::SetLoadFromFile(bool on) {
  if (loadFileControl_) loadFileControl_->SetLoadFromFile(on);
}

void TMakeRunCommands::SaveControlRunLimits() {
  if (loadControl_) loadControl_->SaveControlRunLimits();
}

void TMakeRunCommands::SetLoadControlMode(bool on) {
  if (loadControl_) loadControl_->SetLoadControlMode(on);
}

void TMakeRunCommands::LoadPIDGains() {
  if (loadControl_) loadControl_->LoadPIDGains();
}

void TMakeRunCommands::SaveChannelSetPoints() {
  if (loadControl_) loadControl_->SaveChannelSetPoints();
}

void TMakeRunCommands::RestoreChannelSetPoints() {
  if (loadControl_) loadControl_->RestoreChannelSetPoints();
}

void TMakeRunCommands::LoadTreeExpansion(std::string& path, bool& mapped, std::string& mappedName) {
  host_.LoadTreeExpansion(path, mapped, mappedName);
}

void TMakeRunCommands::SaveTreeExpansion(const std::string& path, bool mapped, const std::string& mappedName) {
  host_.SaveTreeExpansion(path, mapped, mappedName);
}

int TMakeRunCommands::MapPath(const std::string& folder, const std::string& name) {
  return host_.MapPath(folder, name);
}

bool TMakeRunCommands::MakeRunShown() { return host_.MakeRunScreenShown(); }

bool TMakeRunCommands::SimulatedDynoRunning() { return simulatedDyno_ != nullptr && simulatedDyno_->Running(); }

int TMakeRunCommands::SimulatedDynoPort() { return simulatedDyno_ != nullptr ? simulatedDyno_->Port() : 0; }

void TMakeRunCommands::StopSimulatedDyno() {
  if (SimulatedDynoRunning()) simulatedDyno_->Stop();
}

void TMakeRunCommands::StartRunLoopIfShown() {
  if (MakeRunShown() && glue_) glue_->Loop().StartRunLoop();
}

}  // namespace talmik7::makerun
