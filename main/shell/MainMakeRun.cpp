// The main window's side of the make-run commands: the screens, the caption,
// the run-file tree, the result window of a saved run, the status bar and
// the gauge tool bar they reach.
#include <QSplitter>
#include <QToolBar>

#include "Main.h"
#include "graph/model/GphData.h"
#include "graph/screen/GraphScreen.h"
#include "graph/screen/GraphViewCommands.h"
#include "makerun/MakeRunCommands.h"
#include "makerun/MakeRunGraphOpening.h"
#include "runfiles/QKTreeView.h"
#include "runfiles/RunFileCommands.h"
#include "shell/MainRunConfig.h"
#include "vcl/QKStatusBar.h"

namespace talmik7::shell {

class TMainMakeRun final : public makerun::TMakeRunHost {
 public:
  explicit TMainMakeRun(TMain& main) : main_(main) {}

  QWidget& Window() override { return main_; }
  bool MakeRunScreenShown() override { return main_.ActiveScreen() == kMakeRunScreen; }
  void ShowMakeRunScreen() override { main_.ChangeTabSheet(kMakeRunScreen); }
  void ShowGraphScreen() override { main_.ShowGraphScreen(); }
  void ShowRunInCaption(const std::string& runPath) override { main_.ShowRunInCaption(runPath); }
  std::unique_ptr<makerun::TResultWindow> MakeGraphWindow(const std::string& runPath,
                                                          makerun::TMakeRunGraphLoader& loader,
                                                          std::function<void()> onClosed, bool showWindow) override {
    return makerun::OpenMakeRunGraph(runPath, &main_, main_.GraphView().Screen(), loader, std::move(onClosed),
                                     showWindow);
  }
  makerun::TRunConfigDialog& RunConfigDialog() override { return *main_.RunConfigOpener; }
  const TUnitList& Units() override { return main_.GraphView().GraphData().Units; }
  int AddStatusPanel(int width) override {
    main_.QKStatusBar->AddPanel(width);
    return static_cast<int>(main_.QKStatusBar->Panels().size()) - 1;
  }
  void SetStatusText(const QColor& colour, const QString& text, int panel) override {
    main_.SetStatusText(colour, text, panel);
  }
  void ShowGaugeToolBar(bool on) override { main_.ControlBar->setVisible(on); }
  void LoadTreeExpansion(std::string& path, bool& mapped, std::string& mappedName) override {
    main_.RunFiles().LoadTreeExpansion(path, mapped, mappedName);
  }
  void SaveTreeExpansion(const std::string& path, bool mapped, const std::string& mappedName) override {
    main_.RunFiles().SaveTreeExpansion(path, mapped, mappedName);
  }
  int MapPath(const std::string& folder, const std::string& name) override {
    return main_.RunFiles().MapPath(folder, name);
  }

 private:
  TMain& main_;
};

void TMain::BuildMakeRun() {
  // Run Config: the dialog on the live run set-up; the loop only polls while it is open.
  RunConfigOpener = std::make_unique<TRunConfigOpener>(*this);
  makeRunHost_ = std::make_unique<TMainMakeRun>(*this);
  makeRun_ = new makerun::TMakeRunCommands(*makeRunHost_, *Commands, *TabSheet2, this);
  // A saved run is listed in the run-file tree at once.
  connect(&makeRun_->News(), &runloop::TRunNews::RunSaved, runFiles_,
          [files = runFiles_](const std::string& path) { files->ShowSavedRun(path); });
}

}  // namespace talmik7::shell
