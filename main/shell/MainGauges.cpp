// The make-run screen's gauge panel and its commands on the main window: the
// window's side of what the gauge commands need, and the hooks of the run
// loop and the connection that reach the gauges.
#include <QAction>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>

#include "Paths.h"
#include "Main.h"
#include "Resource.h"
#include "command/CommandTable.h"
#include "graph/GphData.h"
#include "makerun/GaugeCommands.h"
#include "makerun/MakeRunConnection.h"
#include "makerun/MakeRunStatusPanel.h"
#include "makerun/RunLoopGlue.h"

namespace talmik7::shell {

namespace {

// The set-point arrows rest in the middle of their range; a click is read as
// the direction it moved and the arrows go back.
constexpr int kUpDownRest = 10;
// The template folder under the user's data folder.
constexpr const char* kTemplateFolder = "Templates";

class TMainGaugeHost : public makerun::TGaugeCommandHost {
 public:
  explicit TMainGaugeHost(TMain& main) : main_(main) {}

  TCommandTable& Commands() override { return *main_.Commands; }
  bool MakeRunScreenShown() override { return main_.ActiveScreen() == kMakeRunScreen; }
  void ShowGaugeToolBar(bool on) override {
    main_.ControlBar->setVisible(on);
    main_.Action(TCommand::GaugeToolBarItem)->setChecked(on);
  }
  void ClearActiveControl() override { main_.setFocus(Qt::OtherFocusReason); }
  TMakeRun& Run() override { return main_.RunLoopGlue->Run(); }
  const TUnitList& Units() override { return main_.GraphView().GraphData().Units; }
  makerun::TGaugeTitleOptions TitleOptions() override {
    const makerun::TMakeRunConnection& c = *main_.Connection;
    return {c.GaugeDefaultTitles, c.GaugeDisplayUnits, c.GaugeAlignUnits};
  }
  bool SpeedRangeReady() override { return main_.Connection->Connected() && main_.Connection->FMakeRunReady; }
  void EnableSetPointControls(const std::string& text) override {
    makerun::TMakeRunStatusPanel& s = *main_.MakeRunStatusPanel;
    s.SetPointUpDown->setEnabled(true);
    s.SetPointEdit->setEnabled(true);
    s.SetPointEdit->setText(QString::fromStdString(text));
    // A long number shows its leading digits, not its last ones.
    s.SetPointEdit->setCursorPosition(0);
  }
  void DisableSetPointControls() override { main_.RunLoopGlue->DisableSetPointControls(); }
  std::string TemplatePath() override { return main_.TemplatePath; }
  void SetTemplatePath(const std::string& path) override { main_.TemplatePath = path; }
  void TemplateLoaded() override { main_.TemplateNotLoaded = false; }
  std::string TemplateFolder() override { return platform::UserDataFolder() + "/" + kTemplateFolder; }
  bool ConfigGauges() override { return main_.Connection->FConfigGauges; }
  bool GaugeFaceFromLanguage() override { return makerun::LanguageHasOwnGaugeFace(GetLangOffset()); }
  makerun::TGaugeFont DefaultGaugeFont() override { return main_.Connection->DefaultGaugeFont; }
  void SetTitleOptions(const makerun::TGaugeTitleOptions& o) override { main_.Connection->SaveGaugeTitleOptions(o); }
  void SaveDefaultGaugeFont(const makerun::TGaugeFont& font) override {
    makerun::SaveDefaultGaugeFont(font, main_.Connection->DefaultGaugeFont);
  }
  bool Connected() override { return main_.Connection->Connected(); }
  std::int32_t LanguageOffset() override { return GetLangOffset(); }

 private:
  TMain& main_;
};

}  // namespace

void TMain::BuildGaugePanel() {
  gaugeHost_ = std::make_unique<TMainGaugeHost>(*this);
  GaugeCommands = new makerun::TGaugeCommands(*gaugeHost_, TabSheet2);
  MakeRunPanel1 = GaugeCommands->Panel();
  static_cast<QVBoxLayout*>(TabSheet2->layout())->insertWidget(0, MakeRunPanel1, 1);
  GaugeCommands->BindCommands();
  GaugeCommands->Panel()->SetLogoMenu(Connection->LogoMenu());
  GaugeCommands->Panel()->SetDefaultGaugeFont(Connection->DefaultGaugeFont);


  QSpinBox* upDown = MakeRunStatusPanel->SetPointUpDown;
  connect(upDown, &QSpinBox::valueChanged, this, [this, upDown](int v) {
    if (v == kUpDownRest) return;
    GaugeCommands->SetPointUpDownClick(v > kUpDownRest);
    const QSignalBlocker hold(upDown);
    upDown->setValue(kUpDownRest);
  });
}

void TMain::DropGaugePanel() {
  delete GaugeCommands;
  GaugeCommands = nullptr;
  MakeRunPanel1 = nullptr;
}

}  // namespace talmik7::shell
