#include "shell/MakeRunSide.h"

#include <QSplitter>

#include "graph/GraphScreen.h"
#include "loadtest/LoadControl.h"
#include "loadtest/LoadTesting.h"
#include "makerun/GaugeCommands.h"
#include "makerun/MakeRunConnection.h"
#include "makerun/MakeRunGraph.h"
#include "runfiles/QKTreeView.h"
#include "runfiles/RunFileCommands.h"
#include "setup/HardwareSetupCommands.h"
#include "shell/Main.h"
#include "shell/MainRunConfig.h"

namespace talmik7::shell {

void TMakeRunSide::ShowGraphScreen() { main_.ShowGraphScreen(); }

void TMakeRunSide::ShowRunInCaption(const std::string& runPath) { main_.ShowRunInCaption(runPath); }

void TMakeRunSide::ShowSavedRun(const std::string& path) { main_.ShowSavedRun(path); }

QDialog* TMakeRunSide::MakeGraphWindow(const std::string& runPath) {
  return makerun::PrepareMakeRunGraph(runPath, &main_, main_.GraphView().Screen(), main_.ListSplitter);
}

// The run configuration or the torque cell calibration wizard is open.
bool TMakeRunSide::SetupDialogOpen() {
  return (main_.RunConfigOpener && main_.RunConfigOpener->RunConfigOpen()) ||
         (main_.HardwareSetup != nullptr && main_.HardwareSetup->TorqueWizardOpen());
}

// The connection.

void TMakeRunSide::EnableConnectTimer() {
  if (main_.Connection) main_.Connection->ConnectTimer->start();
}

void TMakeRunSide::AfterResetRun() {
  if (main_.Connection) main_.Connection->AfterResetRun();
}

void TMakeRunSide::SetConnectedState(bool connected) {
  if (main_.Connection) main_.Connection->SetConnectedState(connected);
}

// The gauge panel.

void TMakeRunSide::SetEditMode(bool on) {
  if (main_.GaugeCommands) main_.GaugeCommands->SetEditMode(on);
}

void TMakeRunSide::RefreshGauges(const TMakeRun& copy) {
  if (main_.GaugeCommands) main_.GaugeCommands->RefreshGauges(copy);
}

// Without a panel the loop's set-point keys are not held back for it.
bool TMakeRunSide::SetPointGaugeOnPanel() {
  return !main_.GaugeCommands || main_.GaugeCommands->SetPointGaugeOnPanel();
}

void TMakeRunSide::SetPointGaugeKey(makerun::TGaugeKey key) {
  if (main_.GaugeCommands) main_.GaugeCommands->SetPointGaugeKey(key);
}

void TMakeRunSide::ApplyChannelRanges() {
  if (main_.GaugeCommands) main_.GaugeCommands->ApplyChannelRanges();
}

void TMakeRunSide::UpdateGaugeTitles() {
  if (main_.GaugeCommands) main_.GaugeCommands->UpdateGaugeTitles();
}

void TMakeRunSide::ReselectSetPointGauge() {
  if (main_.GaugeCommands) main_.GaugeCommands->ReselectSetPointGauge();
}

void TMakeRunSide::SetLoadChannels(const std::vector<std::uint32_t>& ids) {
  if (main_.GaugeCommands) main_.GaugeCommands->SetLoadChannels(ids);
}

void TMakeRunSide::SetGaugesTied(bool on) {
  if (main_.GaugeCommands) main_.GaugeCommands->SetGaugesTied(on);
}

// Load control and the load tests.

void TMakeRunSide::LoadActionExecute() {
  if (main_.LoadTesting) main_.LoadTesting->LoadActionExecute();
}

void TMakeRunSide::CycleTestStep() {
  if (main_.LoadTesting) main_.LoadTesting->CycleTestStep();
}

void TMakeRunSide::LoadFileStep() {
  if (main_.LoadFileControl) main_.LoadFileControl->LoadFileStep();
}

void TMakeRunSide::ShowLoadTestStatus() {
  if (main_.LoadTesting) main_.LoadTesting->ShowLoadTestStatus();
}

std::optional<makerun::TLoadTestTable> TMakeRunSide::CycleTestTable() {
  if (!main_.LoadTesting) return std::nullopt;
  return main_.LoadTesting->CycleTestTable();
}

void TMakeRunSide::SetCycleTesting(bool on) {
  if (main_.LoadTesting) main_.LoadTesting->SetCycleTesting(on);
}

void TMakeRunSide::SetLoadFromFile(bool on) {
  if (main_.LoadFileControl) main_.LoadFileControl->SetLoadFromFile(on);
}

void TMakeRunSide::SaveControlRunLimits() {
  if (main_.LoadControl) main_.LoadControl->SaveControlRunLimits();
}

void TMakeRunSide::SetLoadControlMode(bool on) {
  if (main_.LoadControl) main_.LoadControl->SetLoadControlMode(on);
}

void TMakeRunSide::LoadPIDGains() {
  if (main_.LoadControl) main_.LoadControl->LoadPIDGains();
}

void TMakeRunSide::SaveChannelSetPoints() {
  if (main_.LoadControl) main_.LoadControl->SaveChannelSetPoints();
}

void TMakeRunSide::RestoreChannelSetPoints() {
  if (main_.LoadControl) main_.LoadControl->RestoreChannelSetPoints();
}

// The run-file tree and the screens.

void TMakeRunSide::LoadTreeExpansion(std::string& path, bool& mapped, std::string& mappedName) {
  main_.RunFiles().LoadTreeExpansion(path, mapped, mappedName);
}

void TMakeRunSide::SaveTreeExpansion(const std::string& path, bool mapped, const std::string& mappedName) {
  main_.RunFiles().SaveTreeExpansion(path, mapped, mappedName);
}

int TMakeRunSide::MapPath(const std::string& folder, const std::string& name) {
  return main_.RunFiles().MapPath(folder, name);
}

bool TMakeRunSide::MakeRunShown() { return main_.ActiveScreen() == kMakeRunScreen; }

void TMakeRunSide::StartRunLoopIfShown() {
  if (MakeRunShown() && main_.RunLoopGlue) main_.RunLoopGlue->Loop().StartRunLoop();
}

}  // namespace talmik7::shell
