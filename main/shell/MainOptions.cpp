// What the options of the Display and Tools menus reach of the main window.
#include <QSplitter>
#include <QSplitterHandle>
#include <QToolBar>

#include "Main.h"
#include "MakeRunSide.h"
#include "makerun/RunLoop.h"
#include "runfiles/RunFileCommands.h"
#include "makerun/RunLoopGlue.h"

namespace talmik7::shell {

class TMainOptions final : public TOptionsHost {
 public:
  explicit TMainOptions(TMain& main) : main_(main) {}
  QWidget& Window() override { return main_; }
  std::vector<QToolBar*> ToolBars() const override {
    return {main_.ToolBar1,       main_.GraphToolBar, main_.runFiles_->TreeToolBar(),
            main_.MakeRunToolBar, main_.ControlBar,   main_.RaceToolBar};
  }
  void PlaceBars() override { main_.PlaceBars(); }
  bool GraphScreenShown() const override { return main_.ActiveScreen() == kGraphScreen; }
  void ShowMakeRunBar(bool shown) override { main_.MakeRunToolBar->setVisible(shown); }
  void ShowTree(bool shown) override {
    main_.runFiles_->TreePanel()->setVisible(shown);
    if (QSplitterHandle* handle = main_.runFiles_->Splitter()->handle(1)) handle->setVisible(shown);
  }
  TGraphScreen* Graph() override { return main_.GraphScreen; }
  makerun::TMakeRunConnection* Connection() override { return main_.Connection; }
  void LeaveGaugeEditMode() override {
    if (main_.RunLoopGlue != nullptr) main_.RunLoopGlue->SetEditMode(false);
  }
  void RefreshConnectedCommands() override {
    if (main_.RunLoopGlue != nullptr) main_.RunLoopGlue->SetConnectedState(main_.RunLoopGlue->Loop().FConnected);
  }
  void ApplyGaugeFont() override { main_.ApplyGaugeFont(); }
  void ApplyChannelRanges() override { main_.makeRunSide_->ApplyChannelRanges(); }
  void UpdateGaugeTitles() override { main_.makeRunSide_->UpdateGaugeTitles(); }
  void UpdateReopenMenu() override { main_.RunFiles().UpdateReopenMenu(); }
  void RebuildTranslatedTexts() override { main_.RebuildTranslatedTexts(); }

 private:
  TMain& main_;
};

void TMain::BuildOptions() {
  optionsHost_ = std::make_unique<TMainOptions>(*this);
  options_ = new TOptionsCommands(*optionsHost_, *Commands, programSettings_, this);
}

}  // namespace talmik7::shell
