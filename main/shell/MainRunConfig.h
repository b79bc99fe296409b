// The main window's side of the run configuration dialog: it opens the
// dialog with the window's tree, tool bar, display units and live weather,
// and hands the run options back to the make-run screen.
#pragma once

#include "config/ConfigForm.h"
#include "makerun/RunConfigSetup.h"

namespace talmik7::shell {

class TMain;

class TRunConfigOpener final : public makerun::TRunConfigDialog, public TConfigFormHost {
 public:
  explicit TRunConfigOpener(TMain& main) : main_(main) {}

  bool ExecuteRunConfig(TMakeRun& run, makerun::TRunConfigSetup& setup) override;
  bool RunConfigOpen() const override { return form_ != nullptr; }
  // Humidity (channel 7), air temperature (8) and pressure (6) while connected.
  bool GetWeatherValues(double& humidity, double& temperature, double& pressure) override;
  void TreeNodeChanged(TTreeNode* node) override;
  // The dialog while it is open.
  TConfigForm* Form() const { return form_; }

 private:
  TMain& main_;
  TConfigForm* form_ = nullptr;
};

}  // namespace talmik7::shell
