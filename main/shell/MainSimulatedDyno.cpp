// The main window's side of the simulated dyno: its status panel and the
// screens it shows and leaves.
#include <QAction>

#include "Paths.h"
#include "Main.h"
#include "QKStatusBar.h"
#include "UserPrompt.h"
#include "command/CommandTable.h"
#include "makerun/MakeRunConnection.h"
#include "makerun/SimulatedDynoCommands.h"

namespace talmik7::shell {

namespace {

// The status panel that says "Simulated dyno" while it runs.
constexpr int kDynoStatusPanel = 2;
constexpr int kDynoStatusWidth = 120;  // pixels: the text and its margin

class TMainSimulatedDynoHost : public makerun::TSimulatedDynoHost {
 public:
  explicit TMainSimulatedDynoHost(TMain& main) : main_(main) {}
  int SelectedComPort() const override { return main_.Connection->FComPort; }
  void ShowMakeRunScreen() override {
    DynoConfigurationChanged();
    main_.ChangeTabSheet(kMakeRunScreen);
  }
  void LeaveMakeRunScreen() override {
    if (main_.ActiveScreen() == kMakeRunScreen) main_.ChangeTabSheet(kGraphScreen);
  }
  void DynoConfigurationChanged() override {
    main_.Action(TCommand::ShowMakerun)->setVisible(platform::DataFileExists(DiveConfigFileName(1)));
  }
  void ShowDynoStatus(const QString& text) override { main_.SetStatusText(Qt::black, text, kDynoStatusPanel); }
  void Explain(const std::string& text) override {
    platform::MessageBox(text, "Talmik 7", platform::MB_OK | platform::MB_ICONINFORMATION);
  }

 private:
  TMain& main_;
};

}  // namespace

void TMain::BuildSimulatedDyno() {
  QKStatusBar->AddPanel(kDynoStatusWidth);
  simulatedDynoHost_ = std::make_unique<TMainSimulatedDynoHost>(*this);
  SimulatedDyno = new makerun::TSimulatedDynoCommands(*simulatedDynoHost_, *Commands, this);
}

}  // namespace talmik7::shell
