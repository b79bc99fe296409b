// The modal windows behind the main window's dialogs interface
// (vcl/ShellDialogs.h): the run search window, the line style form and the
// environment options.
#pragma once

#include "vcl/ShellDialogs.h"

namespace talmik7::shell {

class TModalShellDialogs : public TShellDialogs {
 public:
  void ShowRunSearch(QWidget* owner, runfiles::TRunSearchHost& host, const std::string& startFolder) override;
  std::unique_ptr<TLineStyleChoices> MakeLineStyleForm(QWidget* owner, TGraphScreen& screen) override;
  int ExecEnvOptions(TEnvOptionsForm& form) override;
};

}  // namespace talmik7::shell
