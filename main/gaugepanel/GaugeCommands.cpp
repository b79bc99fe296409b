/*
 * Connects the operator's gauge commands to the panel and to the set-point gauges, with the host
 * supplying the run data, units, template paths and command table. BindCommands enters the
 * handlers in that table once; commands and mouse events then act on the panel. Two selections
 * exist side by side, the selected gauge of edit mode and the set-point gauge outside it, and work
 * that disturbs the marks ends by selecting the right one again. Loading a template and changing
 * units both depend on a fixed order of steps.
 */
#include "gaugepanel/GaugeCommands.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <algorithm>
#include <optional>

#include "Makeruninfo.h"
#include "ProgramFolder.h"
#include "Resource.h"
#include "UserPrompt.h"
#include "command/CommandTable.h"
#include "gaugepanel/TemplateTitles.h"
#include "gauges/Gauge.h"
#include "gauges/QKTrend.h"
#include "runloop/RunLoop.h"
#include "vcl/Format.h"

namespace talmik7::gaugepanel {

namespace {

// The gauge tool bar: each tool sets what a drawn rectangle does.
struct ToolRow {
  TCommand tool;
  std::int32_t kind;  // gkNone: the arrow, which draws nothing
};
// The panel tool is missing here because its action is made in the constructor and has no entry in
// the command table. BindCommands adds it to the same group after these.
constexpr ToolRow kTools[] = {
    {TCommand::ArrowToolButton, gaugeedit::gkNone},      {TCommand::FullGaugeToolButton, gaugeedit::gkRound},
    {TCommand::HalfGaugeToolButton, gaugeedit::gkHalf},  {TCommand::VBarToolButton, gaugeedit::gkVBar},
    {TCommand::HBarToolButton, gaugeedit::gkHBar},       {TCommand::MVBarToolButton, gaugeedit::gkVMultiBar},
    {TCommand::MHBarToolButton, gaugeedit::gkHMultiBar}, {TCommand::DigiToolButton, gaugeedit::gkDigital},
    {TCommand::TrendToolButton, gaugeedit::gkTrend},     {TCommand::LEDToolButton, gaugeedit::gkLED},
    {TCommand::LabelToolButton, gaugeedit::gkLabel},
};

// The keys the run loop passes, as the set-point routines take them.
struct KeyRow {
  runloop::TGaugeKey key;
  int code;
  bool step;  // Page Up / Page Down step the set point; the arrows move the selection
};
// SetPointGaugeKey searches this table, so a key without a row does nothing.
constexpr KeyRow kKeys[] = {
    {runloop::TGaugeKey::Right, kKeyRight, false},  {runloop::TGaugeKey::Left, kKeyLeft, false},
    {runloop::TGaugeKey::Up, kKeyUp, false},        {runloop::TGaugeKey::Down, kKeyDown, false},
    {runloop::TGaugeKey::PageUp, kKeyPageUp, true}, {runloop::TGaugeKey::PageDown, kKeyPageDown, true},
};

}  // namespace

// Availability null: enabled once bound, or given by the screen around (Edit
// Mode follows the screen shown and is off while sampling: the make-run
// screen's conditions); Delete and Template Options are offered on the
// make-run screen.
const TGaugeCommands::CommandRow TGaugeCommands::kCommands[] = {
    {TCommand::EditMode, &TGaugeCommands::EditModeExecute, nullptr},
    {TCommand::GaugeToolBarItem, &TGaugeCommands::EditModeFromToolBar, nullptr},
    {TCommand::DeleteGauge, &TGaugeCommands::DeleteGaugeItemClick, &TGaugeCommands::OnScreen},
    {TCommand::GaugeProperties, &TGaugeCommands::PropertiesGaugeItemClick, &TGaugeCommands::CanEditProperties},
    {TCommand::ConfigGauge, &TGaugeCommands::ConfigGaugeExecute, &TGaugeCommands::EditingOnScreen},
    {TCommand::ClearToolButton, &TGaugeCommands::ClearClick, nullptr},
    {TCommand::SaveTemplate, &TGaugeCommands::SaveClick, nullptr},
    {TCommand::LoadTemplate, &TGaugeCommands::LoadClick, nullptr},
    {TCommand::TemplateOptionsItem, &TGaugeCommands::TemplateOptionsActionExecute, &TGaugeCommands::OnScreen},
    {TCommand::TemplateOptionsGaugeItem, &TGaugeCommands::TemplateOptionsActionExecute, &TGaugeCommands::OnScreen},
};

// The panel has to exist first, since the set-point gauges are given a reference to it. The panel
// tool starts hidden and, unlike the other tools, is connected here and not in BindCommands.
TGaugeCommands::TGaugeCommands(TGaugeCommandHost& host, QWidget* page) : host_(host) {
  panel_ = new TMakeRunPanel(*this, page);
  setPoints_ = std::make_unique<TSetPointGauges>(*panel_, host_.Run(), host_.Units(), *this);
  panelTool_ = new QAction(this);
  panelTool_->setObjectName(QStringLiteral("PanelToolButton"));
  panelTool_->setCheckable(true);
  panelTool_->setVisible(false);
  connect(panelTool_, &QAction::triggered, this, [this] { ToolClick(gaugeedit::gkPanel); });
}

// The page is the panel's parent and may already have deleted it. The guarded pointer is then
// null, and deleting null does nothing.
TGaugeCommands::~TGaugeCommands() { delete panel_.data(); }

QAction* TGaugeCommands::ActionOf(TCommand c) const { return host_.Commands().Action(c); }

void TGaugeCommands::BindCommands() {
  // A second call would make another tool group and another menu and bind each command again, so
  // it returns here.
  if (bound_) return;
  bound_ = true;
  TCommandTable& table = host_.Commands();
  for (const CommandRow& row : kCommands) {
    TCommandTable::Condition available;
    // A row without an availability function hands over an empty condition. The member pointers
    // are copied into the lambdas, which the table calls later on this object.
    if (row.available) available = [this, f = row.available] { return (this->*f)(); };
    table.Bind(
        row.id, [this, h = row.handler] { (this->*h)(); }, std::move(available));
  }
  tools_ = new QActionGroup(this);
  // Checking one tool releases the one checked before, so a single tool shows as active, the panel
  // tool included.
  tools_->setExclusive(true);
  for (const ToolRow& t : kTools) {
    tools_->addAction(ActionOf(t.tool));
    table.Bind(t.tool, [this, k = t.kind] { ToolClick(k); });
  }
  tools_->addAction(panelTool_);

  // The menu has no parent widget to delete it, so this object owns it. It holds the same actions
  // as the command table, and their enabled state therefore follows Refresh.
  popup_ = std::make_unique<QMenu>();
  popup_->setObjectName(QStringLiteral("GaugePopupMenu"));
  popup_->addAction(ActionOf(TCommand::DeleteGauge));
  popup_->addSeparator();
  popup_->addAction(ActionOf(TCommand::GaugeProperties));
  popup_->addAction(ActionOf(TCommand::TemplateOptionsGaugeItem));
  UpdateCommands();
}

void TGaugeCommands::UpdateCommands() { host_.Commands().Refresh(); }

bool TGaugeCommands::EditingOnScreen() const { return panel_->EditMode() && host_.MakeRunScreenShown(); }

bool TGaugeCommands::OnScreen() const { return host_.MakeRunScreenShown(); }

// ---------------------------------------------------------------------------
// Edit mode and the tools.

void TGaugeCommands::SetEditMode(bool on) {
  // Edit mode can be changed by more than one command or from code. Setting the check mark here
  // keeps it in step with the panel in each case.
  if (QAction* a = ActionOf(TCommand::EditMode)) a->setChecked(on);
  panel_->setEditMode(on);
  if (on) {
    if (host_.MakeRunScreenShown()) host_.ShowGaugeToolBar(true);
    // On entering edit mode the set-point mark goes and the panel's selected gauge takes its
    // place; on leaving, the reverse happens. FindGauge gives a negative index for a gauge that is
    // not on the panel, and SelectGauge receives that as it is.
    panel_->UnmarkSetPoint();
    host_.DisableSetPointControls();
    setPoints_->SelectGauge(panel_->FindGauge(panel_->SelectedGauge()));
  } else {
    host_.ShowGaugeToolBar(false);
    // A tool may still be active when edit mode ends. Without these two calls the panel would go
    // on taking drags as rectangles for new gauges.
    panel_->SetDrawRect(false);
    panel_->SetLastRectAddsGauge(false);
    panel_->UnmarkSelected();
    setPoints_->SelectGauge(panel_->FindGauge(panel_->SetPointGauge()));
  }
  // Availability such as that of ConfigGauge depends on the edit mode, so the commands are
  // refreshed after the change.
  UpdateCommands();
}

void TGaugeCommands::EditModeExecute() { SetEditMode(!panel_->EditMode()); }

// The arrow, with kind gkNone, turns drawing off, while gkTrend, for example, turns it on and
// makes the next rectangle a trend. The kind is stored in both cases but matters only while
// rectangles add gauges.
void TGaugeCommands::ToolClick(std::int32_t kind) {
  const bool draws = kind != gaugeedit::gkNone;
  panel_->SetDrawRect(draws);
  panel_->SetLastRectAddsGauge(draws);
  panel_->SetLastRectGauge(kind);
}

void TGaugeCommands::ClearClick() {
  // The count is tested first, so an empty panel raises no question and does not become modified.
  if (panel_->GaugeCount() > 0 &&
      platform::MessageBox(StrId(516, "Are you sure you want to clear all gauges?"), StrId(517, "Clear Gauges"),
                           platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES) {
    panel_->ClearGauges();
    panel_->FModified = true;
  }
  host_.ClearActiveControl();
}

bool TGaugeCommands::CanDelete() const { return panel_->EditMode() && panel_->FindGauge(panel_->SelectedGauge()) >= 0; }

void TGaugeCommands::DeleteGaugeItemClick() {
  // The command is offered whenever the make-run screen is shown, even with no gauge selected or
  // outside edit mode. The test here keeps the question from appearing when there is nothing to
  // delete.
  if (!CanDelete()) return;
  if (platform::MessageBox(StrId(522, "Are you sure you want to delete this gauge?"), StrId(523, "Delete"),
                           platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES)
    panel_->DeleteSelected(panel_->SelectedGauge());
}

// ---------------------------------------------------------------------------
// Templates.

std::string TGaugeCommands::AskTemplateFile(bool save) {
  // The dialog starts at the current template, if there is one. An empty result means the operator
  // gave up, and both callers stop on it.
  const std::string current = host_.TemplatePath();
  QFileDialog dialog(panel_->window());
  dialog.setObjectName(save ? QStringLiteral("SaveTemplateDialog") : QStringLiteral("LoadTemplateDialog"));
  // The titles are the menu texts, whose ampersand marks the shortcut letter. A window title would
  // show it, so "&Save Template" becomes "Save Template".
  dialog.setWindowTitle(QString::fromStdString(save ? StrId(716, "&Save Template") : StrId(717, "&Load Template"))
                            .remove(QLatin1Char('&')));
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // Saving has to allow a name that does not exist yet; loading accepts only a file that does.
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setNameFilter(QStringLiteral("Template files (*.tem)"));
  dialog.setDefaultSuffix(QStringLiteral("tem"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  const QString userFolder = QString::fromStdString(host_.TemplateFolder());
  if (!current.empty()) {
    const QFileInfo info(QString::fromStdString(current));
    // A template that came with the program is saved in the user's folder:
    // the program's own is not the operator's to write.
    const bool shipped = InProgramFolder(current);
    // The folder may not exist before the first save, and the dialog can only open in one that
    // does.
    if (save && shipped) QDir().mkpath(userFolder);
    dialog.setDirectory(save && shipped ? userFolder : info.absolutePath());
    // The file name is kept even when the folder is changed, so a template that came with the
    // program is offered under its own name in the user's folder.
    dialog.selectFile(info.fileName());
  } else {
    if (save) QDir().mkpath(userFolder);
    dialog.setDirectory(userFolder);
  }
  // Shows the same dialog again until the operator cancels or names a file that may be written.
  // When loading, the first choice is returned, because reading from the program's folder is
  // allowed.
  for (;;) {
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    const std::string chosen = dialog.selectedFiles().front().toStdString();
    if (!save || !InProgramFolder(chosen)) return chosen;
    platform::MessageBox(
        Format(StrId(1933,
                     "The templates that come with the program cannot be changed. Save the template in your "
                     "Templates folder (%s) or under another name."),
               userFolder.toStdString()),
        dialog.windowTitle().toStdString(), platform::MB_OK | platform::MB_ICONINFORMATION);
    dialog.setDirectory(userFolder);
  }
}

// True for a file in the program's folder or in a folder below it. The file itself need not exist,
// which matters when a new name is typed for saving.
bool TGaugeCommands::InProgramFolder(const std::string& path) {
  const QString folder = QFileInfo(QString::fromStdString(platform::ProgramFolder())).canonicalFilePath();
  // Only the file's folder is resolved, with links and ".." removed, so that another spelling of
  // the same place still compares equal. For a folder that does not exist Qt gives an empty path,
  // and the answer is then false.
  const QString dir = QFileInfo(QFileInfo(QString::fromStdString(path)).absolutePath()).canonicalFilePath();
  // The added slash makes the match end at a folder name: with /opt/app as the program's folder,
  // /opt/app/templates is inside and /opt/app2 is not.
  return !folder.isEmpty() && !dir.isEmpty() && (dir == folder || dir.startsWith(folder + QLatin1Char('/')));
}

// Takes off the mark that belongs to the present mode before a template is saved or loaded.
// Reselect is its counterpart and has to follow, or the panel is left without a marked gauge.
void TGaugeCommands::UnmarkForTemplate() {
  if (panel_->EditMode())
    panel_->UnmarkSelected();
  else
    panel_->UnmarkSetPoint();
}

void TGaugeCommands::Reselect() {
  setPoints_->SelectGauge(panel_->FindGauge(panel_->EditMode() ? panel_->SelectedGauge() : panel_->SetPointGauge()));
}

void TGaugeCommands::SaveClick() {
  const std::string path = AskTemplateFile(true);
  if (path.empty()) return;
  // The host learns the path before the file is written, so it is kept as the current template
  // even when the save fails.
  host_.SetTemplatePath(path);
  SaveTemplateFile(path);
}

void TGaugeCommands::SaveTemplateFile(const std::string& path) {
  UnmarkForTemplate();
  // The logo's grips are hidden before the template is written and are not shown again here.
  panel_->LogoFrame()->SetShowGrips(false);
  panel_->LogoFrame()->update();
  std::string error;
  if (!panel_->saveTemplate(path, error))
    platform::MessageBox(Format(StrId(1931, "The template could not be saved to %s: %s"), path, error),
                         StrId(828, "Save the gauge template"), platform::MB_OK | platform::MB_ICONERROR);
  // Runs after a failed save too, so the selection comes back in both cases.
  Reselect();
}

void TGaugeCommands::LoadClick() {
  // The changes are dealt with before another file is chosen; a save the
  // operator gives up keeps the panel as it is.
  if (panel_->FModified) {
    const int answer = platform::MessageBox(StrId(541, "Save changes to current template?"), StrId(534, "Confirm"),
                                            platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION);
    if (answer == platform::IDCANCEL) return;
    if (answer == platform::IDYES) {
      SaveClick();
      // SaveClick returns nothing, so the flag is read again: if it is still set, the load stops
      // before another file is chosen.
      if (panel_->FModified) return;
    }
  }
  const std::string path = AskTemplateFile(false);
  if (path.empty()) return;
  host_.SetTemplatePath(path);
  LoadTemplateFile(path);
}

// Between holding and resuming the drawing the panel is loaded, zeroed and given its ranges, face
// and titles. Those later steps run even when loading failed, as do the calls that release the
// drawing, the updates and the cursor. An early return in between would leave the panel frozen.
void TGaugeCommands::LoadTemplateFile(const std::string& path) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  UnmarkForTemplate();
  panel_->setUpdatesEnabled(false);
  // Each dial is drawn once, with its values, range, font and titles.
  panel_->HoldGaugeDrawing();
  std::string error;
  std::vector<std::string> bounded;
  const bool loaded = panel_->loadTemplate(path, error, &bounded);
  // Titles are translated only in templates that came with the program, so what operators wrote in
  // their own stays as written.
  if (loaded && IsShippedTemplate(path)) TranslateTemplateTitles(*panel_);
  panel_->ZeroGauges(runloop::kRunLoopIntervalMs);
  if (host_.ConfigGauges()) ApplyChannelRanges();
  if (host_.GaugeFaceFromLanguage()) gaugepanel::ApplyGaugeFont(*panel_, host_.DefaultGaugeFont());
  // Comes after the translation, so titles taken from the channels replace translated ones and not
  // the other way round.
  UpdateGaugeTitles();
  panel_->ResumeGaugeDrawing();
  panel_->setUpdatesEnabled(true);
  Reselect();
  // Each override cursor needs exactly one restore. It is done before the message boxes below,
  // which would otherwise appear under the wait cursor.
  QApplication::restoreOverrideCursor();
  host_.TemplateLoaded();
  if (!loaded)
    platform::MessageBox(Format(StrId(1932, "The template could not be loaded from %s: %s"), path, error),
                         StrId(829, "Load a gauge template"), platform::MB_OK | platform::MB_ICONERROR);
  if (!bounded.empty()) {
    // The lines a message box holds on a screen; a damaged file may bound
    // a value of every gauge.
    constexpr std::size_t kShownLines = 12;
    std::string lines;
    // With 15 bounded values the text lists the first 12 and ends with "(3 more)"; with exactly 12
    // there is no such last line.
    for (std::size_t i = 0; i < bounded.size() && i < kShownLines; ++i) lines += "\n" + bounded[i];
    if (bounded.size() > kShownLines) lines += "\n(" + std::to_string(bounded.size() - kShownLines) + " more)";
    platform::MessageBox(Format(StrId(2012,
                                      "Some values of the template %s lie beyond what a panel can show and "
                                      "were brought within it:%s"),
                                path, lines),
                         StrId(829, "Load a gauge template"), platform::MB_OK | platform::MB_ICONWARNING);
  }
}

void TGaugeCommands::TemplateOptionsActionExecute() {
  TTemplateOptionsForm form(*this, host_.TitleOptions(), host_.DefaultGaugeFont(), host_.LanguageOffset(),
                            panel_->window());
  // The result of the dialog is not read here. The form is given this object, and its settings
  // take effect through ApplyTemplateOptions.
  form.exec();
}

void TGaugeCommands::ApplyTemplateOptions(const TTemplateOptionsForm& form) {
  // Stored first, because UpdateGaugeTitles reads the title options back from the host.
  host_.SetTitleOptions(form.Options);
  if (host_.Connected()) {
    UpdateGaugeTitles();
  } else if (form.Options.DefaultTitles || form.Options.DisplayUnits) {
    // Without a connection the titles are left alone and a message says what will be applied
    // later: both, the default titles or the units. With neither option set there is no message.
    const bool both = form.Options.DefaultTitles && form.Options.DisplayUnits;
    const std::string text =
        both ? StrId(548,
                     "Units and default titles will be applied to the gauges when the program connects to the "
                     "Dive Electronics.")
        : form.Options.DefaultTitles
            ? StrId(547,
                    "Default titles will be applied to the gauges when the program connects to the Dive "
                    "Electronics.")
            : StrId(546, "Units will be applied to the gauges when the program connects to the Dive Electronics.");
    platform::MessageBox(text, StrId(1475, "MakeRun Template Options"), platform::MB_OK | platform::MB_ICONINFORMATION);
  }
  host_.SaveDefaultGaugeFont(form.Font);
  panel_->SetDefaultGaugeFont(form.Font);
  // The font becomes the default in any case, but gauges already on the panel take it only when
  // the form asks for that.
  if (form.ApplyFontToGauges()) gaugepanel::ApplyGaugeFont(*panel_, form.Font);
}

// ---------------------------------------------------------------------------
// Panel events.

void TGaugeCommands::MakeRunPanel1Click() { host_.ClearActiveControl(); }

void TGaugeCommands::MakeRunPanel1LogoMouseDown() { host_.ClearActiveControl(); }

void TGaugeCommands::MakeRunPanel1GaugeClick(QWidget* gauge) {
  host_.ClearActiveControl();
  const int i = panel_->FindGauge(gauge);
  // A widget that is not among the panel's gauges gives a negative index and is not passed on,
  // though the focus is still cleared and the commands refreshed.
  if (i >= 0) setPoints_->ClickGauge(i);
  UpdateCommands();
}

void TGaugeCommands::MakeRunPanel1GaugeDblClick(QWidget* gauge) { EditGaugeProperties(panel_->FindGauge(gauge)); }

// The right button: in edit mode it selects the gauge and opens the gauge
// menu; outside it, a release on the gauge makes it the set-point gauge
// with the value under the pointer, as the left button does, and shows no
// menu.
void TGaugeCommands::MakeRunPanel1GaugeMouseUp(QWidget* gauge, Qt::MouseButton button, int x, int y) {
  if (button != Qt::RightButton) return;
  const int i = panel_->FindGauge(gauge);
  if (i < 0) return;
  const QPoint at(x, y);
  if (!panel_->EditMode()) {
    // Qt sends the release to the widget where the button went down, even if the pointer has since
    // left it. Such a release is ignored, so dragging off the gauge cancels the click.
    if (!gauge->rect().contains(at)) return;
    host_.ClearActiveControl();
    setPoints_->RightClickGauge(i, panel_->ScaleTicAt(i, at));
    UpdateCommands();
    return;
  }
  // The gauge is selected before the menu opens, because Delete acts on the panel's selected
  // gauge. The menu does not exist until BindCommands has run, hence the test that follows.
  setPoints_->SelectGauge(i);
  if (popup_) popup_->popup(gauge->mapToGlobal(at));
}

// ---------------------------------------------------------------------------
// The run loop's and the connection's side.

void TGaugeCommands::RefreshGauges(const TMakeRun& copy) {
  // The conversion changes the record in place, so it works on a second copy and the caller's
  // keeps its units.
  TMakeRun shown(copy);
  ConvertToDisplayUnits(shown, host_.Units());
  panel_->UpdateGauges(shown, runloop::kRunLoopIntervalMs);
}

bool TGaugeCommands::SetPointGaugeOnPanel() const { return panel_->FindGauge(panel_->SetPointGauge()) >= 0; }

// Page Up reaches StepSetPoint with kKeyPageUp, while Left reaches MoveGaugeSelection with
// kKeyLeft. The step flag of the row makes that choice.
void TGaugeCommands::SetPointGaugeKey(runloop::TGaugeKey key) {
  for (const KeyRow& k : kKeys) {
    if (k.key != key) continue;
    if (k.step)
      setPoints_->StepSetPoint(k.code);
    else
      setPoints_->MoveGaugeSelection(k.code);
  }
}

void TGaugeCommands::SetPointUpDownClick(bool up) { setPoints_->StepSetPoint(up ? kKeyPageUp : kKeyPageDown); }

void TGaugeCommands::ApplyChannelRanges() {
  gaugepanel::ApplyChannelRanges(*panel_, host_.Run(), host_.Units(), host_.SpeedRangeReady());
}

void TGaugeCommands::UpdateGaugeTitles() {
  gaugepanel::UpdateGaugeTitles(*panel_, host_.Run(), host_.Units(), host_.TitleOptions());
}

int TGaugeCommands::UpdateGaugeTitlesFrom(int from, std::chrono::microseconds budget) {
  return gaugepanel::UpdateGaugeTitlesFrom(*panel_, from, budget, host_.Run(), host_.Units(), host_.TitleOptions());
}

void TGaugeCommands::DeferDialDrawing() { panel_->DeferDialDrawing(); }

int TGaugeCommands::ResumeDialDrawingFrom(int from, std::chrono::microseconds budget) {
  return panel_->ResumeDialDrawingFrom(from, budget);
}

// Unlike Reselect it takes the set-point gauge whatever the mode, so in edit mode the selected
// gauge is passed over.
void TGaugeCommands::ReselectSetPointGauge() { setPoints_->SelectGauge(panel_->FindGauge(panel_->SetPointGauge())); }

void TGaugeCommands::SetLoadChannels(const std::vector<ChannelId>& ids) { panel_->SetLoadChannels(ids); }

void TGaugeCommands::SetGaugesTied(bool on) { panel_->SetGaugesTied(on); }

// Called once the host already has the new units, with the old list in before. Figures pass
// through internal units: a set point of 100 feet, shown in metres afterwards, is kept as its
// internal value and comes back as about 30.5.
void TGaugeCommands::UnitsChanged(const TUnitList& before) {
  // The quantities first: a scale that shrinks must not clip a figure still
  // in the old units.
  struct Kept {
    // An index is enough, as no gauge is added or removed between the two loops.
    int gauge;
    std::uint32_t unitType;
    double setPoint;  // internal units
    double marker;
  };
  std::vector<Kept> kept;
  for (int i = 0; i < panel_->GaugeCount(); ++i) {
    if (!gaugeedit::IsSetPointKind(panel_->Gauge(i).Kind)) continue;
    const std::optional<std::uint32_t> type = UnitTypeOfChannel(host_.Run(), panel_->Gauge(i).ChannelId);
    // A channel for which no unit type is found has nothing to convert, so its set point and
    // marker keep their numbers.
    if (!type) continue;
    kept.push_back(
        {i, *type, ToInternal(before, *type, panel_->SetPointOf(i)), ToInternal(before, *type, panel_->MarkerOf(i))});
  }
  if (host_.ConfigGauges()) ApplyChannelRanges();
  UpdateGaugeTitles();
  const TUnitList& now = host_.Units();
  // Runs after the new ranges are in place, so a converted figure meets the scale it belongs to.
  for (const Kept& k : kept) {
    panel_->SetSetPointOf(k.gauge, ToDisplay(now, k.unitType, k.setPoint));
    panel_->SetMarkerOf(k.gauge, ToDisplay(now, k.unitType, k.marker));
  }
  // A trend's lines go on where they were: what they hold is taken into the
  // new units with them.
  for (int i = 0; i < panel_->GaugeCount(); ++i) {
    // The cast gives null for gauges of other kinds, which are then skipped.
    auto* trend = qobject_cast<TQKTrend*>(panel_->Control(i));
    if (trend == nullptr) continue;
    // The channel ids are an array of kLines entries, so the smaller of the two counts keeps the
    // index inside it.
    const int lines = std::min(trend->NumLines(), gaugeedit::GAUGE_INFO::kLines);
    for (int line = 0; line < lines; ++line) {
      // Looked up for each line, because the lines of one trend may show channels with different
      // units.
      const std::optional<std::uint32_t> type =
          UnitTypeOfChannel(host_.Run(), panel_->Gauge(i).LineIds[static_cast<std::size_t>(line)]);
      if (!type) continue;
      trend->ConvertLine(line,
                         [&before, &now, t = *type](double v) { return ToDisplay(now, t, ToInternal(before, t, v)); });
    }
  }
  // The set-point gauge marks its set point again and hands it to its
  // channel and to the set-point box.
  Reselect();
}

void TGaugeCommands::ApplyGaugeFont(const gaugeedit::TGaugeFont& font) {
  // The default goes first, for gauges added later; the call after it changes those already on the
  // panel.
  panel_->SetDefaultGaugeFont(font);
  gaugepanel::ApplyGaugeFont(*panel_, font);
}

}  // namespace talmik7::gaugepanel
