// The dialogs the main window's commands open and wait for: the run search,
// the line style editor and the environment options. The window holds one
// TShellDialogs (the modal windows of shell/ModalShellDialogs.h unless a test
// hands it another that answers them), so each command always has its dialog.
#pragma once

#include <memory>
#include <string>

class QWidget;

namespace talmik7 {
class TGraphScreen;
}

namespace talmik7::runfiles {
class TRunSearchHost;
}

namespace talmik7::shell {

class TEnvOptionsForm;
class TLineStyleChoices;

class TShellDialogs {
 public:
  virtual ~TShellDialogs() = default;
  // The run search window over `owner`, shown modally; its loads go to `host`.
  virtual void ShowRunSearch(QWidget* owner, runfiles::TRunSearchHost& host, const std::string& startFolder) = 0;
  // The line style editor over `owner` for the graph page's graph.
  virtual std::unique_ptr<TLineStyleChoices> MakeLineStyleForm(QWidget* owner, TGraphScreen& screen) = 0;
  // Shows the environment options, filled, and returns its result (QDialog::Accepted on OK).
  virtual int ExecEnvOptions(TEnvOptionsForm& form) = 0;
};

}  // namespace talmik7::shell
