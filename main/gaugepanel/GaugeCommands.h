// The make-run screen's gauge commands: edit mode, the gauge tool bar that
// chooses what a drawn rectangle creates, Clear All, Delete, Properties and
// Configure Gauges, the panel's click events, and what the run loop and the
// connection ask of the gauges (feeding, ranges, titles, the set-point
// gauge and its keys). It owns the gauge panel and the set-point logic.
#pragma once

#include <QObject>
#include <QPointer>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Graphinfo.h"
#include "command/Command.h"
#include "gaugeedit/GaugeEditBase.h"
#include "gaugepanel/GaugeDisplay.h"
#include "gaugepanel/MakeRunPanel.h"
#include "gaugepanel/SetPointGauge.h"
#include "gaugepanel/TemplateOptionsForm.h"
#include "runloop/RunLoopHost.h"

class QAction;
class QActionGroup;
class QMenu;
class QSpinBox;

namespace talmik7 {
class TCommandTable;
class TMakeRun;
}  // namespace talmik7

namespace talmik7::gaugepanel {

// What the commands need of the main window.
class TGaugeCommandHost {
 public:
  virtual ~TGaugeCommandHost() = default;
  // The window's commands: the gauge commands bind their rows there.
  virtual TCommandTable& Commands() = 0;
  virtual bool MakeRunScreenShown() = 0;
  virtual void ShowGaugeToolBar(bool on) = 0;
  // No control of the window holds the keyboard: the make-run keys get it.
  virtual void ClearActiveControl() = 0;
  // The live run and the display units.
  virtual TMakeRun& Run() = 0;
  virtual const TUnitList& Units() = 0;
  virtual TGaugeTitleOptions TitleOptions() = 0;
  // Connected and the post-connect set-up done: the speed range rule applies.
  virtual bool SpeedRangeReady() = 0;
  // The set-point box and arrows: enabled with a text, or emptied and disabled.
  virtual void EnableSetPointControls(const std::string& text) = 0;
  virtual void DisableSetPointControls() = 0;
  // The current template: its path (empty when none) and that one is loaded.
  virtual std::string TemplatePath() = 0;
  virtual void SetTemplatePath(const std::string& path) = 0;
  virtual void TemplateLoaded() = 0;
  // The folder the template dialogs start in when there is no template yet.
  virtual std::string TemplateFolder() = 0;
  // After loading: ranges from the run (the operator's setting), the default
  // font on every gauge (languages whose gauges need their own face).
  virtual bool ConfigGauges() = 0;
  virtual bool GaugeFaceFromLanguage() = 0;
  virtual gaugeedit::TGaugeFont DefaultGaugeFont() = 0;
  // Template options: the title settings and the default font, kept and written.
  virtual void SetTitleOptions(const TGaugeTitleOptions& options) = 0;
  virtual void SaveDefaultGaugeFont(const gaugeedit::TGaugeFont& font) = 0;
  virtual bool Connected() = 0;
  virtual std::int32_t LanguageOffset() = 0;
};

class TGaugeCommands : public QObject,
                       public TMakeRunPanelEvents,
                       public TSetPointControls,
                       public TTemplateOptionsApply,
                       public gaugeedit::TGaugeTitleSource {
  Q_OBJECT

 public:
  TGaugeCommands(TGaugeCommandHost& host, QWidget* page);
  ~TGaugeCommands() override;

  TMakeRunPanel* Panel() const { return panel_.data(); }
  TSetPointGauges& SetPoints() { return *setPoints_; }
  QMenu* GaugePopupMenu() const { return popup_.get(); }
  QAction* PanelToolAction() const { return panelTool_; }

  // Binds this group's rows (and the gauge tools) in the window's command table.
  void BindCommands();
  // Enables the commands that depend on the present state.
  void UpdateCommands();

  // Commands.
  void SetEditMode(bool on);
  void EditModeExecute();
  void ToolClick(std::int32_t kind);
  void ClearClick();
  void DeleteGaugeItemClick();
  // Gauge Properties (the command, a double click on a gauge): the gauge's
  // property dialog, in edit mode, for the kinds that have one.
  void PropertiesGaugeItemClick();
  void EditGaugeProperties(int index);
  // Configure Gauges: every gauge of the panel in one grid.
  void ConfigGaugeExecute();
  bool CanEditProperties() const;
  // Gauge Config is offered while the gauges are edited on the make-run screen.
  bool EditingOnScreen() const;
  // The gauge template's commands are offered on the make-run screen only.
  bool OnScreen() const;
  // Templates: the commands ask for a file; the two file routines act.
  void SaveClick();
  void LoadClick();
  void SaveTemplateFile(const std::string& path);
  void LoadTemplateFile(const std::string& path);
  void TemplateOptionsActionExecute();
  void ApplyTemplateOptions(const TTemplateOptionsForm& form) override;

  // The run loop's side.
  void RefreshGauges(const TMakeRun& copy);
  bool SetPointGaugeOnPanel() const;
  void SetPointGaugeKey(runloop::TGaugeKey key);
  void SetPointUpDownClick(bool up);
  // The connection's side.
  void ApplyChannelRanges();
  void UpdateGaugeTitles();
  // Titles from gauge `from` on for at most `budget`: where to go on, -1 when done.
  int UpdateGaugeTitlesFrom(int from, std::chrono::microseconds budget);
  void DeferDialDrawing();
  int ResumeDialDrawingFrom(int from, std::chrono::microseconds budget);
  void ReselectSetPointGauge();
  void SetLoadChannels(const std::vector<ChannelId>& ids);
  void SetGaugesTied(bool on);
  void ApplyGaugeFont(const gaugeedit::TGaugeFont& font);
  // The display units changed from `before`: every set point and marker
  // keeps the quantity it stood for, and the scales the channels give and
  // the titles follow the new units.
  void UnitsChanged(const TUnitList& before);

  // TMakeRunPanelEvents
  void MakeRunPanel1Click() override;
  void MakeRunPanel1LogoMouseDown() override;
  void MakeRunPanel1GaugeClick(QWidget* gauge) override;
  void MakeRunPanel1GaugeDblClick(QWidget* gauge) override;
  void MakeRunPanel1GaugeMouseUp(QWidget* gauge, Qt::MouseButton button, int x, int y) override;

  // TSetPointControls
  void EnableSetPointControls(const std::string& text) override { host_.EnableSetPointControls(text); }

  // TGaugeTitleSource
  void GaugeTitles(const gaugeedit::GAUGE_INFO& info) override;
  void LineTitle(int line, const gaugeedit::GAUGE_INFO& info) override;

 private:
  // One row per command of the group: its handler and, when the group
  // decides it, when it is available (none: enabled once bound).
  struct CommandRow {
    TCommand id;
    void (TGaugeCommands::*handler)();
    bool (TGaugeCommands::*available)() const;
  };
  static const CommandRow kCommands[];
  bool CanDelete() const;
  // The property dialogs by gauge kind.
  struct PropertyRow {
    std::int32_t kind;
    void (TGaugeCommands::*edit)(int index, gaugeedit::TGaugeEditArgs& args);
  };
  static const PropertyRow kPropertyDialogs[];
  const PropertyRow* PropertyDialogOf(int index) const;
  void EditRound(int index, gaugeedit::TGaugeEditArgs& args);
  void EditBar(int index, gaugeedit::TGaugeEditArgs& args);
  void EditMultiBar(int index, gaugeedit::TGaugeEditArgs& args);
  void EditTrend(int index, gaugeedit::TGaugeEditArgs& args);
  void EditLED(int index, gaugeedit::TGaugeEditArgs& args);
  void EditReadout(int index, gaugeedit::TGaugeEditArgs& args);
  void EditLabel(int index, gaugeedit::TGaugeEditArgs& args);
  // Every other kind: OK with a change marks the template changed.
  template <class Form, class G>
  void EditPlain(int index, gaugeedit::TGaugeEditArgs& args);
  // After OK: the record's step and the set point (the set-point gauge's
  // clicked value, else the gauge's marker).
  template <class G>
  void KeepSetPoint(int index, G& gauge, const gaugeedit::TGaugeEditArgs& args, bool setPointGauge);
  void EditModeFromToolBar() { EditModeExecute(); }
  // The file a template dialog returns; empty when cancelled.
  std::string AskTemplateFile(bool save);
  // True for a file in the program's folder or below it (the shipped templates).
  static bool InProgramFolder(const std::string& path);
  // Marks off before a template is written or read, and back on after.
  void UnmarkForTemplate();
  void Reselect();
  QAction* ActionOf(TCommand c) const;

  TGaugeCommandHost& host_;
  QPointer<TMakeRunPanel> panel_;
  std::unique_ptr<TSetPointGauges> setPoints_;
  std::unique_ptr<QMenu> popup_;
  QActionGroup* tools_ = nullptr;
  QAction* panelTool_ = nullptr;
  bool bound_ = false;
};

}  // namespace talmik7::gaugepanel
