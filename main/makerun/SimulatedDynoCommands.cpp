#include "makerun/SimulatedDynoCommands.h"

#include <QAction>
#include <cstdio>

#include "Resource.h"
#include "command/CommandTable.h"
#include "makerun/MakeRunSettings.h"

namespace talmik7::makerun {

TSimulatedDynoCommands::TSimulatedDynoCommands(TSimulatedDynoHost& host, TCommandTable& commands, QObject* owner)
    : QObject(owner), host_(host), commands_(commands) {
  commands_.Bind(TCommand::SimulatedDyno, [this] { SimulatedDynoExecute(); });
  // With runs started and stopped by themselves the simulated driver makes
  // the pulls they wait for.
  connect(commands_.Action(TCommand::ControlRunAction), &QAction::toggled, this,
          [this](bool on) { dyno_.SetDriverPulls(on); });
  ShowChecked();
}

// The simulator stops with its owner (the window is going: it is not asked).
TSimulatedDynoCommands::~TSimulatedDynoCommands() = default;

void TSimulatedDynoCommands::ShowChecked() { commands_.Action(TCommand::SimulatedDyno)->setChecked(dyno_.Running()); }

bool TSimulatedDynoCommands::Start(std::string& error, TDynoStartView view) {
  const int port = host_.SelectedComPort();
  const bool started = dyno_.Start(port, StoredPortMapping(port), error);
  if (started) {
    dyno_.SetDriverPulls(commands_.Action(TCommand::ControlRunAction)->isChecked());
    host_.ShowDynoStatus(QString::fromStdString(StrId(2452, "Simulated dyno")));
    if (view == TDynoStartView::MakeRunScreen)
      host_.ShowMakeRunScreen();
    else
      host_.DynoConfigurationChanged();  // the make-run screen is offered, not shown
  }
  ShowChecked();
  return started;
}

void TSimulatedDynoCommands::LocalizeStatus() {
  if (dyno_.Running()) host_.ShowDynoStatus(QString::fromStdString(StrId(2452, "Simulated dyno")));
}

void TSimulatedDynoCommands::Stop() {
  // The connection ends before its line goes away.
  host_.LeaveMakeRunScreen();
  dyno_.Stop();
  host_.DynoConfigurationChanged();
  host_.ShowDynoStatus(QString());
  ShowChecked();
}

void TSimulatedDynoCommands::SimulatedDynoExecute() {
  // Once a recording is saved the command does what it was asked to then,
  // whatever came in between.
  const bool stop = dyno_.Running();
  const auto again = [this, stop] {
    if (dyno_.Running() == stop) SimulatedDynoExecute();
  };
  if (!host_.RecordingLetsGo(again)) {
    ShowChecked();
    return;
  }
  if (stop) {
    Stop();
    return;
  }
  std::string error;
  if (!Start(error, TDynoStartView::MakeRunScreen)) host_.Explain(error);
}

bool TSimulatedDynoCommands::StartFromCommandLine(TDynoStartView view) {
  std::string error;
  if (Start(error, view)) return true;
  host_.ShowDynoStatus(QString::fromStdString(error));
  std::fprintf(stderr, "Talmik7: %s\n", error.c_str());
  return false;
}

bool TSimulatedDynoCommands::StartWhereNoDynoIsConfigured(TDynoStartView view) {
  const int port = host_.SelectedComPort();
  if (!TSimulatedDyno::RealDynoInTheWay(port, StoredPortMapping(port)).empty()) return false;
  return StartFromCommandLine(view);
}

}  // namespace talmik7::makerun
