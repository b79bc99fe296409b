// The Tools menu's "Simulated Dyno" command and the start of the program:
// starts the simulated dyno, shows the make-run screen that connects to it
// and says so in the status bar; the command again stops it. A real dyno in
// the way is explained (a plain start says nothing), nothing is changed.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <string>

#include "makerun/SimulatedDyno.h"

namespace talmik7 {
class TCommandTable;
}

namespace talmik7::makerun {

// What the command needs of the main window.
class TSimulatedDynoHost {
 public:
  virtual ~TSimulatedDynoHost() = default;
  // The port the make-run screen connects on (Tools > Com Port).
  virtual int SelectedComPort() const = 0;
  // Makes the make-run screen available and shows it (it then connects).
  virtual void ShowMakeRunScreen() = 0;
  // Leaves the make-run screen for the graph screen: the connection ends.
  virtual void LeaveMakeRunScreen() = 0;
  // The dyno configuration files came or went: the make-run screen's
  // command shows only while there is one.
  virtual void DynoConfigurationChanged() = 0;
  virtual void ShowDynoStatus(const QString& text) = 0;
  // A message box with the text.
  virtual void Explain(const std::string& text) = 0;
  // Starting or stopping the simulator ends the connection of the screen:
  // a run being recorded is dealt with first. True: go on now; false: the
  // command is dropped, or `then` runs once the run is saved.
  virtual bool RecordingLetsGo(std::function<void()> then) = 0;
};

// What the operator sees once the simulator runs: the make-run screen that
// connects to it, or the graph screen with the runs the start was asked to
// open (the make-run screen is then one F11 away).
enum class TDynoStartView { MakeRunScreen, GraphScreen };

class TSimulatedDynoCommands : public QObject {
  Q_OBJECT

 public:
  // Binds the command of the window's table to its handler.
  TSimulatedDynoCommands(TSimulatedDynoHost& host, TCommandTable& commands, QObject* owner);
  ~TSimulatedDynoCommands() override;

  // The start the command line asks for: a real dyno in the way is told on
  // the status bar and the standard error, not in a box.
  bool StartFromCommandLine(TDynoStartView view = TDynoStartView::MakeRunScreen);
  // The plain start (from the desktop menu, no option): the simulator starts
  // only where no dyno is configured; a configured dyno is left to the
  // make-run screen and nothing is said.
  bool StartWhereNoDynoIsConfigured(TDynoStartView view = TDynoStartView::MakeRunScreen);
  bool Running() const { return dyno_.Running(); }
  // The port it answers on while it runs.
  int Port() const { return dyno_.Port(); }
  // Stops it as its command does: the make-run screen goes with it.
  void Stop();
  // The status bar's word for the running simulator, again in the language in use.
  void LocalizeStatus();
  const sim::SimDyno* Dyno() const { return dyno_.Dyno(); }

 private:
  void SimulatedDynoExecute();
  bool Start(std::string& error, TDynoStartView view);
  void ShowChecked();

  TSimulatedDynoHost& host_;
  TCommandTable& commands_;
  TSimulatedDyno dyno_;
};

}  // namespace talmik7::makerun
