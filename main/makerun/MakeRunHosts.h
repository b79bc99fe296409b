// The make-run commands' side of what their parts ask of the window: the
// gauge panel's host, the load tests' window and gauges, the set-point entry
// box, the simulated dyno's host and the hardware set-up's host. Each answers
// from the make-run commands and the window's host.
#pragma once

#include <QWidget>
#include <memory>

#include "loadtest/LoadControl.h"
#include "loadtest/LoadFileControl.h"
#include "loadtest/LoadTesting.h"

class QLineEdit;

namespace talmik7 {
class TCommandTable;
class THardwareSetupHost;
}  // namespace talmik7

namespace talmik7::gaugepanel {
class TGaugeCommandHost;
}

namespace talmik7::makerun {

class TMakeRunCommands;
class TMakeRunHost;
class TSimulatedDynoHost;

// What load control, the load tests and Load Control From File ask of the window and the gauges.
class TLoadTestSide : public loadtest::TLoadTestWindow,
                      public loadtest::TLoadTestGauges,
                      public loadtest::TLoadControlWindow,
                      public loadtest::TLoadFileWindow {};

std::unique_ptr<gaugepanel::TGaugeCommandHost> MakeGaugeHost(TMakeRunCommands& makeRun, TMakeRunHost& host,
                                                             TCommandTable& commands);
std::unique_ptr<TLoadTestSide> MakeLoadTestSide(TMakeRunCommands& makeRun, TMakeRunHost& host, TCommandTable& commands);
std::unique_ptr<TSimulatedDynoHost> MakeSimulatedDynoHost(TMakeRunCommands& makeRun, TMakeRunHost& host,
                                                          TCommandTable& commands);
std::unique_ptr<THardwareSetupHost> MakeHardwareSetupHost(TMakeRunCommands& makeRun, TMakeRunHost& host);

// The set-point entry box: typing a value and pressing Enter, leaving the
// box, or ten seconds without a key or click in it applies the value to the
// set-point gauge; the keyboard then goes back to `window`.
void AddSetPointEntry(TMakeRunCommands& makeRun, QWidget& window, QLineEdit& edit);
// On the make-run screen the keyboard stays with the window, but for the
// set-point box `setPointEdit` and the menu bar; kept while `owner` lives.
class TKeyboardKeeper;
TKeyboardKeeper* KeepKeyboardOnTheWindow(TMakeRunHost& host, QLineEdit& setPointEdit, QObject* owner);
// The window's menus have all closed: a menu bar left holding the keyboard
// gives it back to the window.
void KeyboardAfterTheMenus(TKeyboardKeeper& keeper);
// The window itself takes the keyboard (its active control cleared).
void GiveTheWindowTheKeyboard(QWidget& window);

}  // namespace talmik7::makerun
