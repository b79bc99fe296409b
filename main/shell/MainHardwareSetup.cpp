// The main window's side of the hardware set-up commands.
#include "Main.h"
#include "graph/GphData.h"
#include "makerun/MakeRunConnection.h"
#include "makerun/AcqThread.h"
#include "makerun/RunLoopGlue.h"
#include "setup/HardwareSetupCommands.h"

namespace talmik7::shell {

namespace {

// Gives the set-up commands access to the window's connection, run and units without owning any of
// them.
class TMainHardwareSetupHost final : public THardwareSetupHost {
 public:
  explicit TMainHardwareSetupHost(TMain& main) : main_(main) {}
  bool Connected() const override { return main_.Connection->Connected(); }
  TMakeRun& Run() override { return main_.RunLoopGlue->Run(); }
  void ResetRunState() override { main_.Connection->ResetRunState(); }
  QWidget* Window() override { return &main_; }
  const TUnitList& Units() const override { return main_.GraphView().GraphData().Units; }
  // The acquisition thread is handed out only while the connection is bound; callers must be ready
  // for null.
  makerun::TAcqLibrary* Library() override {
    return main_.Connection->Bound() ? &main_.RunLoopGlue->AcqThread() : nullptr;
  }

 private:
  TMain& main_;
};

}  // namespace

// The host is built first because the commands are constructed with a reference to it. The window
// keeps it in hardwareSetupHost_.
void TMain::BuildHardwareSetup() {
  hardwareSetupHost_ = std::make_unique<TMainHardwareSetupHost>(*this);
  HardwareSetup = new THardwareSetupCommands(*hardwareSetupHost_, *Commands, this);
}

}  // namespace talmik7::shell
