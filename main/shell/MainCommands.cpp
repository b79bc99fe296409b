// The main window's commands: their actions, tool bars and menus.
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSlider>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <optional>

#include "Main.h"
#include "makerun/MakeRunConnection.h"
#include "runfiles/RunFileCommands.h"

namespace talmik7::shell {

namespace {
// An item of a menu or tool bar; empty for a separator.
using TItem = std::optional<TCommand>;
// Lets a separator stand among commands in one braced list; the builders test each item for a
// value before they dereference it.
constexpr TItem kSep = std::nullopt;
}  // namespace

// Prepares shared action state before the bars and menus show it: race commands hidden, exclusive
// groups formed, and the three screen and exit handlers bound.
void TMain::BuildActions() {
  using enum TCommand;
  // The race screen exists only as hidden commands.
  for (TCommand name : {ShowRace, DoRace, DoRaceStop, DoRaceReset, RaceToolBarAction, RaceOptionsAction}) {
    // A hidden action disappears from every menu and bar that holds it, so BuildMenus can still
    // list ShowRace or RaceOptionsAction without showing them.
    Action(name)->setVisible(false);
  }

  // A QActionGroup is exclusive by default, so checking one screen's action unchecks the others.
  screenGroup_ = new QActionGroup(this);
  for (TCommand name : {ShowGraph, ShowMakerun, ShowRace}) screenGroup_->addAction(Action(name));
  auto* sizeGroup = new QActionGroup(this);
  sizeGroup->addAction(Action(TCommand::ToolbarSmall));
  sizeGroup->addAction(Action(TCommand::ToolbarLarge));
  // Agrees with the large size that BuildToolBars sets at its end.
  Action(TCommand::ToolbarLarge)->setChecked(true);

  auto on = [this](TCommand id, auto handler) { Commands->Bind(id, handler); };
  on(ShowGraph, [this] { ShowGraphExecute(); });
  on(ShowMakerun, [this] { ShowMakerunExecute(); });
  on(Exit, [this] { ExitExecute(); });
}

// Creates the bars in the order they are added to the top area. Their buttons are the same QAction
// objects the menus use, so text, checked and enabled state agree in both places. The labels stay
// blank until LocalizeCaptions finds them by object name.
void TMain::BuildToolBars() {
  using enum TCommand;
  auto bar = [this](const char* name, std::initializer_list<TItem> items) {
    auto* tb = new QToolBar(this);
    tb->setObjectName(name);
    tb->setIconSize(QSize(24, 24));
    for (TItem item : items) {
      if (!item)
        tb->addSeparator();
      else
        tb->addAction(Action(*item));
    }
    // The main window gets to see the bar's events before the bar handles them.
    tb->installEventFilter(this);
    addToolBar(Qt::TopToolBarArea, tb);
    return tb;
  };
  ToolBar1 = bar("ToolBar1", {ShowGraph, ShowMakerun});
  GraphToolBar = bar("GraphToolBar", {OpenFile, Print, kSep, ZoomMode, PanMode, Rescale, Unzoom, Rezoom, kSep, Cursor,
                                      CoordDisplay, MagBox, kSep, NumGraphs1, NumGraphs2, NumGraphs3, MaxGraph});
  // Correction factor and smoothing of the graph.
  auto* cfLabel = new QLabel(GraphToolBar);
  // This name is a key: MainControlBindings looks the label up by it, and LocalizeCaptions
  // compares against it to format the text.
  cfLabel->setObjectName("CFLabel");
  GraphToolBar->addWidget(cfLabel);
  auto* cfCombo = new QComboBox(GraphToolBar);
  cfCombo->setObjectName("CFCombo");
  cfCombo->setMinimumWidth(90);
  // Starts disabled and without entries, as no item is added here.
  cfCombo->setEnabled(false);
  GraphToolBar->addWidget(cfCombo);
  auto* smoothingLabel = new QLabel(GraphToolBar);
  smoothingLabel->setObjectName("SmoothingLabel");
  GraphToolBar->addWidget(smoothingLabel);
  auto* smoothing = new QSlider(Qt::Horizontal, GraphToolBar);
  smoothing->setObjectName("SmoothingTrackBar");
  // One step for each of the commands Smoothing_0 to Smoothing_5.
  smoothing->setRange(0, 5);
  smoothing->setFixedWidth(80);
  smoothing->setEnabled(false);
  GraphToolBar->addWidget(smoothing);

  MakeRunToolBar =
      bar("MakeRunToolBar", {ActionMakeRun, ActionEndRun, SampleAction, LoadAction, EBrakeAction, CycleTestAction, kSep,
                             ConfigRun, ConfigGauge, EditMode, kSep, LoadTemplate, SaveTemplate});
  ControlBar = bar("ControlBar", {ArrowToolButton, FullGaugeToolButton, HalfGaugeToolButton, VBarToolButton,
                                  HBarToolButton, MVBarToolButton, MHBarToolButton, DigiToolButton, TrendToolButton,
                                  LEDToolButton, LabelToolButton, ClearToolButton});
  RaceToolBar = bar("RaceToolBar", {DoRace, DoRaceStop, DoRaceReset});
  // With these three hidden, only the navigation and graph bars remain visible of those built
  // here.
  MakeRunToolBar->hide();
  ControlBar->hide();
  RaceToolBar->hide();

  runFiles_->TreeToolBar()->setMovable(false);
  options_->SetToolBarSize(kLargeToolBar);
}

// Builds the menu bar from left to right and each menu from top to bottom, so the order of the
// calls is the order on screen. Top-level menus start with an empty title and get their text later
// through their object names. The options_ and runFiles_ objects must already exist, since both
// are handed menus to work with.
void TMain::BuildMenus() {
  using enum TCommand;
  QMenuBar* bar = menuBar();
  auto add = [this](QMenu* menu, std::initializer_list<TItem> items) {
    for (TItem item : items) {
      if (!item)
        menu->addSeparator();
      else
        menu->addAction(Action(*item));
    }
  };
  // The new menu belongs to its parent menu, because QAction::setMenu takes no ownership. The
  // command's action becomes the entry that opens it, so its caption comes from the command's row
  // in the caption table. An action holds one menu: using the same id twice would replace the
  // first menu.
  auto sub = [this](QMenu* parent, TCommand id, const char* objectName) {
    auto* m = new QMenu(parent);
    m->setObjectName(objectName);
    Commands->BindMenu(id);
    QAction* a = Action(id);
    a->setMenu(m);
    parent->addAction(a);
    return m;
  };

  FileMenu = bar->addMenu(QString());
  FileMenu->setObjectName("FileMenu");
  FileMenu->addAction(Action(TCommand::OpenFile));
  runFiles_->BuildReopenItems(*sub(FileMenu, Reopen, "ReopenMenu"));
  add(FileMenu, {LoadRuns, CloseAll, kSep, ExportData, ExportGraph, kSep, Print, PrintPreview, PrintSetup, kSep,
                 LoadTemplate, SaveTemplate, kSep, Exit});
  // Runs at each opening of the File menu, and also when MenuItems emits the signal without
  // showing the menu.
  connect(FileMenu, &QMenu::aboutToShow, this, [this] { FileActionExecute(); });

  DisplayMenu = bar->addMenu(QString());
  DisplayMenu->setObjectName("DisplayMenu");
  add(DisplayMenu, {ShowGraph, ShowMakerun, ShowRace, kSep});
  ToolBarsMenu = sub(DisplayMenu, ToolBars, "ToolBarsMenu");
  add(ToolBarsMenu, {GraphToolBarAction, MakeRunToolBarAction, GaugeToolBarItem, RaceToolBarAction});
  ToolbarSizeMenu = sub(DisplayMenu, ToolbarSizeAction, "ToolbarSizeMenu");
  add(ToolbarSizeMenu, {ToolbarSmall, ToolbarLarge});
  DisplayMenu->addSeparator();
  add(DisplayMenu, {ViewRunInfo, RemoveSelectedRuns, RemoveAllRuns, kSep, Cursor});
  QMenu* cursorMenu = sub(DisplayMenu, CrsrOptions, "CrsrOptionsMenu");
  add(cursorMenu, {DisplayCrsrTitles, DisplayCrsrTypes, kSep});
  // The cursor's font size, checked as the sub-menu opens.
  QMenu* fontSizeMenu = sub(cursorMenu, FontSize, "FontSizeMenu");
  connect(fontSizeMenu, &QMenu::aboutToShow, this, [this] { GraphView().FontSizeExecute(); });
  add(fontSizeMenu, {CrsrSmall, CrsrMedium, CrsrLarge});
  add(DisplayMenu, {CoordDisplay, MagBox, kSep});
  // What the graph's label boxes show.
  QMenu* labels = DisplayMenu->addMenu(QString());
  labels->setObjectName("LabelMenu");
  add(labels, {DisplayMaxValues, DisplayConditions, DisplayTitles, DisplayNothing});
  sub(DisplayMenu, CorrectionFactor, "CorrectionFactorMenu");
  QMenu* smoothingMenu = sub(DisplayMenu, SmoothingAction, "SmoothingMenu");
  add(smoothingMenu, {Smoothing_0, Smoothing_1, Smoothing_2, Smoothing_3, Smoothing_4, Smoothing_5});
  QMenu* graphOptions = sub(DisplayMenu, GraphOptionsMenu, "GraphOptionsMenu");
  QMenu* mouseModeMenu = sub(graphOptions, MouseModeAction, "MouseModeMenu");
  add(mouseModeMenu, {ZoomMode, PanMode, PointModeAction});
  add(graphOptions, {kSep,         Rescale,         Unzoom,       Rezoom,   AreaUnderCurve, kSep,
                     ForceScaling, SnapToScale,     Autoscaling,  Negative, BWMode,         kSep,
                     NumGraphs1,   NumGraphs2,      NumGraphs3,   MaxGraph, kSep,           ResetColors,
                     ResetStyles,  LineStyleAction, GphProperties});
  DisplayMenu->addSeparator();
  UserLevelMenu = sub(DisplayMenu, UserLevelMenuAction, "UserLevelMenu");
  ChangeStrings = sub(DisplayMenu, ChangeLanguage, "ChangeStrings");
  // Has to follow the two sub calls above, which create the menus passed by reference.
  options_->AttachMenus(*UserLevelMenu, *ChangeStrings);

  SearchMenu = bar->addMenu(QString());
  SearchMenu->setObjectName("SearchMenu");
  add(SearchMenu, {FindRunFile, FindStack});
  QMenu* sortMenu = sub(SearchMenu, SortRunsBy, "SortRunsByMenu");
  add(sortMenu, {SortRunsByName, SortRunsByTitle, SortRunsByDate, SortRunsByType});
  add(SearchMenu, {kSep, DetailsAction, ShowHiddenAction, RecursiveAction, RefreshTreeAction, kSep, NewDir, Rename,
                   Delete, Renumber, MapDir, HideAction});

  ToolsMenu = bar->addMenu(QString());
  ToolsMenu->setObjectName("ToolsMenu");
  add(ToolsMenu, {ConfigRun, ConfigGauge, EditMode, TemplateOptionsItem, MakerunOptions});
  QMenu* comMenu = sub(ToolsMenu, ComPort, "ComPortMenu");
  auto* comGroup = new QActionGroup(this);
  // Ports are numbered from 1 to 8, and the exclusive group lets only one of them be checked.
  for (int i = 1; i <= 8; ++i) {
    QAction* a = Action(ComCommand(i));
    comGroup->addAction(a);
    comMenu->addAction(a);
  }
  // The simulated dyno takes the port chosen just above.
  add(ToolsMenu, {SimulatedDyno, LoadModeAction, LoadFileAction, ControlRunAction, kSep, TorqueCalibAction,
                  AnalogConfigAction, ChangePIDs, CycleTestAction, StackInfoAction, kSep, EnvironmentOptions,
                  RestoreAllDefaults, RaceOptionsAction, kSep, DrumInfoAction, systemInfo});

  // Its items are the help commands'.
  HelpMenu = bar->addMenu(QString());
  HelpMenu->setObjectName("HelpMenu");

  // The menu loop runs from the first menu that opens to the last that closes.
  for (QMenu* m : findChildren<QMenu*>()) {
    // The search is recursive, so submenus are hooked too. Menus created after this loop don't get
    // these connections, which is why it comes last.
    connect(m, &QMenu::aboutToShow, this, [this] {
      // Moving from one open menu to another, or into a submenu, doesn't enter the loop again
      // while inMenu_ is set.
      if (!inMenu_) WMEnterMenuLoop();
      Commands->Refresh();  // an opening menu shows what is available now
    });
    connect(m, &QMenu::aboutToHide, this, [this] {
      // When aboutToHide is emitted the menu is still on screen, and a neighbour may be about to
      // open. The zero timer puts the test off until the event loop runs again, when
      // activePopupWidget tells whether any popup is left.
      QTimer::singleShot(0, this, [this] {
        if (inMenu_ && QApplication::activePopupWidget() == nullptr) WMExitMenuLoop();
      });
    });
  }
}

bool TMain::Handles(TCommand c) const { return Commands->Handled(c); }

// Only these three menus can be asked for: the enum value is used directly as an array index with
// no range check, so a new enumerator needs an entry at the same position.
QMenu* TMain::MenuOf(TMenuBarMenu menu) const {
  QMenu* const menus[] = {FileMenu, DisplayMenu, SearchMenu};  // in the order of TMenuBarMenu
  return menus[static_cast<std::size_t>(menu)];
}

// The title keeps its mnemonic, as in "&File", and is empty until LocalizeCaptions has run.
QString TMain::MenuTitle(TMenuBarMenu menu) const { return MenuOf(menu)->title(); }

// Returns the entries as the user would find them, without opening the menu. Separators are
// included, and the actions remain owned by their creators.
QList<QAction*> TMain::MenuItems(TMenuBarMenu menu) {
  QMenu* m = MenuOf(menu);
  // Triggers the same work as a real opening: Refresh updates what is available, and the File menu
  // also runs FileActionExecute. The matching aboutToHide below then lets the menu loop end
  // through its timer.
  emit m->aboutToShow();
  const QList<QAction*> items = m->actions();
  emit m->aboutToHide();
  return items;
}

}  // namespace talmik7::shell
