/*
 * Runs the search form and the options modally, returning when they close; the line style form is
 * built and handed to the caller, who then owns it.
 */
#include "shell/ModalShellDialogs.h"

#include "graph/screen/GraphViewCommands.h"
#include "runfiles/RunSearchForm.h"
#include "shell/EnvOptions.h"

namespace talmik7::shell {

void TModalShellDialogs::ShowRunSearch(QWidget* owner, runfiles::TRunSearchHost& host, const std::string& startFolder) {
  // On the stack, so the form is gone once exec() returns.
  runfiles::TRunSearchForm form(owner, host, startFolder);
  form.exec();
}

std::unique_ptr<TLineStyleChoices> TModalShellDialogs::MakeLineStyleForm(QWidget* owner, TGraphScreen& screen) {
  return MakeLineStyleDialog(owner, screen);
}

int TModalShellDialogs::ExecEnvOptions(TEnvOptionsForm& form) { return form.exec(); }

}  // namespace talmik7::shell
