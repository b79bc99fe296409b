// The make-run screen at start-up, from its settings record, and the Run Config command.
#include <QAction>
#include <QMenu>
#include <QSpinBox>
#include <QTimer>
#include <algorithm>
#include <filesystem>

#include "Hwchannel.h"
#include "Makeruninfo.h"
#include "ProgramFolder.h"
#include "Resource.h"
#include "makerun/MakeRunConnection.h"
#include "makerun/MakeRunSettings.h"
#include "makerun/RunLoopGlue.h"
#include "runfiles/Prnutils.h"

namespace talmik7::makerun {

void RestoreRunSetup(TMakeRun& live, const TMakeRun& backup) {
  std::copy(std::begin(backup.runPath), std::end(backup.runPath), std::begin(live.runPath));
  std::copy(std::begin(backup.runType), std::end(backup.runType), std::begin(live.runType));
  live.title = backup.title;
  live.notes = backup.notes;
  live.altitude = backup.altitude;
  live.plugFiring = backup.plugFiring;
  live.tireSpeedRating = backup.tireSpeedRating;
  live.redline = backup.redline;
  live.afHeater = backup.afHeater;
  live.flags = backup.flags;
  live.setPointChannelId = backup.setPointChannelId;
  live.loadTestTargets = backup.loadTestTargets;
  live.loadTestDurations = backup.loadTestDurations;
  live.loadTestTolerance = backup.loadTestTolerance;
  live.loadTestSetting = backup.loadTestSetting;
  live.loadTestValue = backup.loadTestValue;
  const std::size_t groups = std::min(live.hardwareList.size(), backup.hardwareList.size());
  for (std::size_t g = 0; g < groups; ++g) {
    auto& to = live.hardwareList[g]->channels;
    const auto& from = backup.hardwareList[g]->channels;
    for (std::size_t c = 0; c < std::min(to.size(), from.size()); ++c) {
      if (to[c]->id != from[c]->id) continue;
      const double value = to[c]->value;  // the live reading stays live
      *to[c] = *from[c];
      to[c]->value = value;
    }
  }
}

void TMakeRunConnection::LoadMakeRunSettings(const TMakeRunSettings& settings) {
  runloop::TRunLoop& loop = glue_.Loop();
  Run().SetDefaults();
  FConfigGauges = true;
  if (SetPointUpDown) {
    SetPointUpDown->setRange(0, 20);
    SetPointUpDown->setValue(10);
  }
  loop.FMessageBackColor = loop.FTimerBackColor = clBtnFace;
  TemplateDialogFolder = platform::ProgramFolder();

  // Default mapped folder, made once.
  const std::string& mapFolder = settings.defaultMapFolder;
  const std::string& mapName = settings.defaultMapName;
  if (!mapFolder.empty() && !mapName.empty()) {
    const int r = neighbours_.MapPath(mapFolder, mapName);
    StoreCreatedDefaultMap(r == 0);
    if (r == 0) neighbours_.SaveTreeExpansion(mapFolder, true, mapName);
  }

  FMakeRunReady = false;
  glue_.RunLoopTimer()->stop();
  // Kept as stored; the menu checks Com 1 when it is out of range.
  FComPort = settings.comPort;
  CheckComAction(PortToKeep(FComPort));
  StoreLoadControlMode(false);
  neighbours_.SetLoadControlMode(false);
  loop.FControlChannel = ChannelType::None;
  loop.FAutoHoldOff = 0;
  loop.SetAutoStartStop(false);

  // The check mark as stored; nothing is written back at start-up.
  glue_.SetActionChecked(runloop::TRunAction::LoadControlOff, settings.loadControlOff);

  const QList<QAction*> logoItems = logoMenu_->actions();
  logoItems[0]->setText(QString::fromStdString(StrId(591, "&Logo")));
  logoItems[1]->setText(QString::fromStdString(StrId(592, "&Flag")));

  SetConnectedState(false);

  FConfigGauges = settings.configGauges;
  SetDefaultRunName(settings.defaultRunName);
  if (settings.defaultAltitude) SetDefaultAltitude(*settings.defaultAltitude);
  if (settings.defaultRedline) SetDefaultRedline(*settings.defaultRedline);
  GaugeDefaultTitles = settings.gaugeTitles.DefaultTitles;
  GaugeDisplayUnits = settings.gaugeTitles.DisplayUnits;
  GaugeAlignUnits = settings.gaugeTitles.AlignUnits;
  loop.FCycleElapsed = 0.0;
  DefaultGaugeFont = gaugeedit::LanguageGaugeFont(GetLangOffset(), settings.defaultGaugeFont);
}

void TMakeRunConnection::SelectComPort(int port) {
  CheckComAction(PortToKeep(port));
  FComPort = port;
}

void TMakeRunConnection::SaveGaugeTitleOptions(const gaugepanel::TGaugeTitleOptions& options) {
  GaugeDefaultTitles = options.DefaultTitles;
  GaugeDisplayUnits = options.DisplayUnits;
  GaugeAlignUnits = options.AlignUnits;
  StoreGaugeTitleOptions(options);
}

void TMakeRunConnection::SetLoadControlOff(bool on) {
  glue_.SetActionChecked(runloop::TRunAction::LoadControlOff, on);
  StoreLoadControlOff(on);
}

void TMakeRunConnection::SetRunConfigDialog(TRunConfigDialog& dialog) {
  runConfigDialog_ = &dialog;
  commands_.Bind(TCommand::ConfigRun, [this] { ConfigRunClick(); });
  commands_.Refresh(TCommand::ConfigRun);
}

void TMakeRunConnection::ConfigRunClick() {
  runloop::TRunLoop& loop = glue_.Loop();
  if (runConfigDialog_ == nullptr || runConfigDialog_->RunConfigOpen() || !RunCommandsReady() ||
      loop.FRunState == runloop::Sampling) {
    return;  // the command is not available then
  }
  const TMakeRun backup(Run());
  std::string treeFolder;
  TRunConfigSetup setup;
  neighbours_.LoadTreeExpansion(treeFolder, setup.mappedFolder, setup.mappedName);
  const bool mappedBefore = setup.mappedFolder;
  const std::string mappedNameBefore = setup.mappedName;
  setup.loadControlOff = glue_.ActionChecked(runloop::TRunAction::LoadControlOff);
  setup.controlRun = glue_.ActionChecked(runloop::TRunAction::ControlRun);
  setup.controlChannel = loop.FControlChannel;
  setup.controlStart = loop.FControlStart;
  setup.controlStop = loop.FControlStop;
  setup.applyToGauges = FConfigGauges;
  setup.cycleTesting = glue_.ActionChecked(runloop::TRunAction::CycleTest);

  const bool ok = runConfigDialog_->ExecuteRunConfig(Run(), setup);

  const auto folderOf = [](const TMakeRun& run) { return std::filesystem::path(run.RunPath()).parent_path().string(); };
  if (!ok) {
    // The record the library is polled with stays the same object.
    RestoreRunSetup(Run(), backup);
    neighbours_.SaveTreeExpansion(folderOf(backup), mappedBefore, mappedNameBefore);
    return;
  }
  SetLoadControlOff(setup.loadControlOff);
  glue_.UpdateCaption(Run().RunPath());
  loop.FControlChannel = setup.controlChannel;
  loop.FControlStart = setup.controlStart;
  loop.FControlStop = setup.controlStop;
  loop.SetAutoStartStop(setup.controlRun);
  FConfigGauges = setup.applyToGauges;
  neighbours_.SaveTreeExpansion(folderOf(Run()), setup.mappedFolder, setup.mappedName);
  // What the operator confirmed is kept now, whatever becomes of the re-arm
  // below (the screen left, the link lost, the program closed): the
  // air/fuel type the dialog set on the channels, and the test the dialog
  // shaped, which testing follows.
  SaveAirFuelType();
  if (setup.cycleTesting || glue_.ActionChecked(runloop::TRunAction::CycleTest))
    neighbours_.SetCycleTesting(setup.cycleTesting);
  // The library re-reads what the dialog stored: on the acquisition thread,
  // the window live and the bar saying what it waits for; what follows goes
  // on with what the library re-read once a tick has taken it.
  loop.ResetRunState();
  if (loop.Rearming())
    loop.SetMessageText(clBlack, clYellow, StrId(2445, "Setting up the dyno electronics for the run..."),
                        runloop::kMessageBar);
  // A test that runs starts again once the box is re-armed (the reset
  // leaves the brake's load control off).
  if (loop.Rearming()) {
    loop.WhenRearmed([this] {
      if (glue_.ActionChecked(runloop::TRunAction::CycleTest)) neighbours_.SetCycleTesting(true);
    });
  }
}

}  // namespace talmik7::makerun
