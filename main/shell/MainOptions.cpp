// What the options of the Display and Tools menus reach of the main window.
#include <QSplitter>
#include <QSplitterHandle>
#include <QToolBar>

#include "Main.h"
#include "makerun/MakeRunCommands.h"
#include "runfiles/RunFileCommands.h"
#include "runloop/RunLoop.h"

namespace talmik7::shell {

// Lets the option commands reach the window's parts. Everything that goes through makeRun_ is
// tested for null, so an option changed while there is no make-run side simply skips that part.
class TMainOptions final : public TOptionsHost {
 public:
  explicit TMainOptions(TMain& main) : main_(main) {}
  QWidget& Window() override { return main_; }
  std::vector<QToolBar*> ToolBars() const override {
    return {main_.ToolBar1,       main_.GraphToolBar, main_.runFiles_->TreeToolBar(),
            main_.MakeRunToolBar, main_.ControlBar,   main_.RaceToolBar};
  }
  void PlaceBars() override { main_.PlaceBars(); }
  void ShowScreenBars() override { main_.ShowScreenBars(); }
  bool GraphScreenShown() const override { return main_.ActiveScreen() == kGraphScreen; }
  void ShowMakeRunBar(bool shown) override { main_.MakeRunToolBar->setVisible(shown); }
  void ShowTree(bool shown) override {
    main_.runFiles_->TreePanel()->setVisible(shown);
    // Handle 1 lies between the splitter's first two widgets. It is hidden with the tree, so that
    // no drag bar is left beside the graph; handle() gives null when there is no such handle.
    if (QSplitterHandle* handle = main_.runFiles_->Splitter()->handle(1)) handle->setVisible(shown);
  }
  TGraphScreen* Graph() override { return main_.GraphScreen; }
  // Null means that there is no make-run side, so callers must test the result.
  makerun::TMakeRunConnection* Connection() override {
    return main_.makeRun_ != nullptr ? main_.makeRun_->Connection() : nullptr;
  }
  void LeaveGaugeEditMode() override {
    if (main_.makeRun_ != nullptr) main_.makeRun_->ResetEditMode();
  }
  void ApplyGaugeFont() override {
    if (main_.makeRun_ != nullptr) main_.makeRun_->ApplyGaugeFont();
  }
  void LocalizeMakeRunChannels() override {
    if (main_.makeRun_ != nullptr) main_.makeRun_->LocalizeChannels(true);
  }
  void UpdateReopenMenu() override { main_.RunFiles().UpdateReopenMenu(); }
  void RebuildTranslatedTexts() override { main_.RebuildTranslatedTexts(); }
  // Passes on the units as they were before the change.
  void UnitsChanged(const TUnitList& before) override {
    if (main_.makeRun_ != nullptr) main_.makeRun_->UnitsChanged(before);
  }

 private:
  TMain& main_;
};

// The commands take a reference to the host, so the host must be created first.
void TMain::BuildOptions() {
  optionsHost_ = std::make_unique<TMainOptions>(*this);
  options_ = new TOptionsCommands(*optionsHost_, *Commands, programSettings_, this);
}

}  // namespace talmik7::shell
