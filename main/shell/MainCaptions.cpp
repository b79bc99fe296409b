// The texts of the main window's actions, menus, bars and list columns, set from one binding table.
#include "MainCaptions.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QToolBar>
#include <QTreeWidget>
#include <QWidget>

#include "HelpCommands.h"
#include "Main.h"
#include "QtText.h"
#include "Registry.h"
#include "Resource.h"
#include "SettingsWrite.h"
#include "Solmet32.h"
#include "command/CommandCatalogue.h"
#include "graph/model/GphData.h"
#include "graph/screen/GraphScreen.h"
#include "graph/view/RVGraph.h"
#include "makerun/MakeRunCommands.h"
#include "runfiles/QKTreeView.h"
#include "runfiles/RunFileCommands.h"
#include "vcl/FontRecord.h"
#include "vcl/Fonts.h"
#include "vcl/LanguageText.h"

namespace talmik7::shell {

namespace {
// Puts the translated texts on the main window's actions, menus, controls and run-list columns.
// Three static tables pair string ids and English fallbacks with a command or an object name;
// LocalizeCaptions walks them, resolves the ids through Text and hands the results to the widgets.
// RebuildTranslatedTexts reloads the unit and channel names held in the graph data before it calls
// LocalizeCaptions, then refreshes the graph and the run list. Text returns an empty string for id
// 0, without a lookup.
QString Text(int id, const char* english) { return id ? Q(StrId(id, english)) : QString(); }
}  // namespace

// Built once, on the first call: the catalogue's commands come first, then the menus known only by
// object name. The rows keep the catalogue's char pointers and copy no text, so those strings must
// outlive the table.
const std::vector<CaptionBinding>& MainCaptionBindings() {
  static const std::vector<CaptionBinding> table = [] {
    std::vector<CaptionBinding> rows;
    for (const TCommandInfo& c : CommandCatalogue()) {
      // Commands without a caption pointer are left out, because LocalizeCaptions dereferences
      // Caption when the caption id is 0.
      if (c.caption != nullptr) rows.emplace_back(c.id, c.captionId, c.caption, c.hintId, c.hint);
    }
    rows.insert(rows.end(), {
                                // Submenus of the graph's and the tree's pop-up menus.
                                {"LabelMenu", 2480, "Labels", 0, ""},
                                {"PopupLabelMenu", 2480, "Labels", 0, ""},
                                {"CorrectionFactor2", 707, "Correction Factor", 0, ""},
                                {"PopupSmoothingMenu", 784, "Smoothing", 0, ""},
                                {"SortRunsByItem", 785, "Sort Runs By", 0, ""},
                                {"DisplayMenu", 783, "&Display", 0, ""},
                                {"SearchMenu", 789, "&Search", 0, ""},
                                {"HelpMenu", 801, "&Help", 0, ""},
                                {"ToolsMenu", 792, "&Tools", 0, ""},
                                {"FileMenu", 810, "&File", 0, ""},
                            });
    return rows;
  }();
  return table;
}

// The names must match those given with setObjectName, as in BuildToolBars; a row whose widget
// isn't found is skipped silently. A row may carry only a hint, as CFCombo does with caption id 0
// and hint id 708.
const std::vector<CaptionBinding>& MainControlBindings() {
  static const std::vector<CaptionBinding> table = {
      {"TabSheet1", 691, "Graph", 0, ""},
      {"TabSheet2", 692, "Make Run", 0, ""},
      {"ToolBar1", 703, "Navigation ToolBar", 0, ""},
      {"ControlBar", 714, "ControlBar", 0, ""},
      {"MakeRunToolBar", 713, "Makerun Toolbar", 0, ""},
      {"GraphToolBar", 706, "Graph Toolbar", 0, ""},
      {"RaceToolBar", 715, "Race Toolbar", 0, ""},
      {"CFCombo", 0, "", 708, "Select Correction Factor"},
      {"CFLabel", 707, "Correction Factor", 0, ""},
      {"SmoothingLabel", 709, "Smoothing", 0, ""},
      {"SmoothingTrackBar", 0, "", 710, "Select Smoothing Factor"},
  };
  return table;
}

// Row order is column order: the first row becomes column 0, the wide one.
const std::vector<CaptionBinding>& MainListColumnBindings() {
  static const std::vector<CaptionBinding> table = {
      {"Run", 689, "Run", 0, ""},   {"Title", 157, "Title", 0, ""},       {"Date", 158, "Date", 0, ""},
      {"Type", 159, "Type", 0, ""}, {"Location", 690, "Location", 0, ""}, {"Gear Ratio", 873, "Gear Ratio", 0, ""},
  };
  return table;
}

void TMain::LocalizeCaptions() {
  if (GraphScreen != nullptr) GraphScreen->Graph->SetTitle(Q(StrId(688, "QUENDAL RESEARCH")));
  QStringList columns;
  for (const CaptionBinding& b : MainListColumnBindings()) columns << Text(b.CaptionId, b.Caption);
  // Setting the labels also creates the columns, so the widths can only follow.
  ListView1->setHeaderLabels(columns);
  ListView1->setColumnWidth(0, 120);
  for (int c = 1; c < ListView1->columnCount(); ++c) ListView1->setColumnWidth(c, 96);

  for (const CaptionBinding& b : MainCaptionBindings()) {
    const QString caption = Text(b.CaptionId, b.Caption);
    const QString hint = Text(b.HintId, b.Hint);
    if (b.Command) {
      QAction* a = Action(*b.Command);
      // A fixed caption is not translated; tool buttons without any caption
      // show their hint as text.
      const QString text = b.CaptionId ? caption : *b.Caption ? QString::fromUtf8(b.Caption) : hint;
      a->setText(text);
      // The icon text is shown without the menu mnemonic: "&Display" becomes "Display".
      a->setIconText(QString(text).remove('&'));
      if (b.HintId) {
        a->setToolTip(hint);
        a->setStatusTip(hint);
      }
    } else if (auto* m = findChild<QMenu*>(b.Object)) {
      m->setTitle(caption);
    }
  }

  for (const CaptionBinding& b : MainControlBindings()) {
    QWidget* w = findChild<QWidget*>(b.Object);
    if (!w) continue;
    if (b.HintId) w->setToolTip(Text(b.HintId, b.Hint));
    if (!b.CaptionId) continue;
    const QString caption = Text(b.CaptionId, b.Caption);
    if (auto* l = qobject_cast<QLabel*>(w)) {
      // The spaces keep the label clear of its neighbours on the tool bar; only CFLabel also goes
      // through Labelled.
      l->setText(QString(b.Object) == "CFLabel" ? "  " + Labelled(caption) + " " : "  " + caption + " ");
    } else {
      // Qt lists a tool bar under its window title in the main window's context menu.
      w->setWindowTitle(caption);
    }
  }
  RunFiles().LocalizeCaptions();
  // Runs after the table loop, so the plain digits 0 to 5 replace whatever text the table gave
  // these actions.
  for (int i = 0; i <= 5; ++i) Action(CommandOfSmoothing(i))->setText(QString::number(i));

  // Keeps everything after the first separator: "A - B - C" passes on "B - C", and a title without
  // a separator passes on an empty string.
  UpdateCaption(windowTitle().contains(" - ") ? windowTitle().section(" - ", 1) : QString());
}

void TMain::RebuildTranslatedTexts() {
  // The tutorials follow the language.
  if (help_ != nullptr) help_->Rebuild(programSettings_.Language);
  if (GraphScreen != nullptr) {
    GraphScreen->GraphAutoScalingChange();
    GraphScreen->BuildCFMenus();
    TGphData& data = GraphView().GraphData();
    LoadUnitsStrings(&data);
    UpdateGraphable(&data);
    LoadChannelStrings(&data);
  }
  LocalizeCaptions();
  if (graphView_ != nullptr) graphView_->LocalizeGraphSettings();
  if (GraphScreen != nullptr) {
    GraphScreen->initMagBoxMenu();
    GraphScreen->Graph->ReInit();
    GraphScreen->WriteRunListRows();
  }
  // The make-run channels and the gauges that show them.
  if (makeRun_ != nullptr) makeRun_->LocalizeChannels(false);
}

}  // namespace talmik7::shell
