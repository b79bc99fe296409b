#include "Main.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSlider>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>
#include <filesystem>

#include "AboutBox.h"
#include "runfiles/QKTreeView.h"
#include "runfiles/TreeExpansion.h"
#include "DataFiles.h"
#include "InstanceChannel.h"
#include "Druminfo.h"
#include "ProgramFolder.h"
#include "QKStatusBar.h"
#include "Registry.h"
#include "Resource.h"
#include "vcl/Fonts.h"
#include "graph/GraphScreen.h"
#include "makerun/MakeRunConnection.h"
#include "makerun/MakeRunGraph.h"
#include "makerun/MakeRunStatusPanel.h"
#include "makerun/RunLoopGlue.h"
#include "Solmet32.h"
#include "StrCallBack.h"
#include "UserPrompt.h"

// The icons live in the program's static library; their resource must be
// registered by hand.
static void InitShellIcons() { Q_INIT_RESOURCE(shell); }

namespace talmik7::shell {

void InitShellResources() {
  static const bool done = (InitShellIcons(), true);
  static_cast<void>(done);
}

using platform::Registry;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

int RoundHalfUp(double v) { return static_cast<int>(std::floor(v + 0.5)); }

const QString kJapaneseFont = QString::fromUtf8("ＭＳ ゴシック");
const QString kChineseFont = QString::fromUtf8("細明體");

bool FontInstalled(const QString& name) { return QFontDatabase::families().contains(MapFontFamily(name)); }

std::string WithTrailingSlash(const std::string& path) {
  if (path.empty() || path.back() == '/') return path;
  return path + "/";
}

// The acquisition library's functions that the make-run screen binds.

}  // namespace

// ---------------------------------------------------------------------------
// Pure helpers.

QString ShortenMiddle(const QString& text, int maxWidth, const std::function<int(const QString&)>& widthOf) {
  if (widthOf(text) < maxWidth) return text;
  const int length = static_cast<int>(text.size());
  QString candidate;
  for (int n = length / 2; n >= 1; --n) {
    candidate = text.left(n) + "..." + text.right(n + 1);
    if (widthOf(candidate) < maxWidth) break;
  }
  return candidate;
}

std::vector<TGradientBand> GradientBands(QColor from, QColor to, int width) {
  const int start[3] = {from.red(), from.green(), from.blue()};
  const int diff[3] = {to.red() - start[0], to.green() - start[1], to.blue() - start[2]};
  const int steps = std::max({std::abs(diff[0]), std::abs(diff[1]), std::abs(diff[2])});
  std::vector<TGradientBand> bands;
  if (steps == 0) return bands;
  bands.reserve(static_cast<std::size_t>(steps));
  for (int i = 0; i < steps; ++i) {
    int c[3];
    for (int k = 0; k < 3; ++k) c[k] = start[k] + RoundHalfUp(static_cast<double>(diff[k]) * i / steps);
    bands.push_back({RoundHalfUp(static_cast<double>(i) * width / steps),
                     RoundHalfUp(static_cast<double>(i + 1) * width / steps), qRgb(c[0], c[1], c[2])});
  }
  return bands;
}

std::vector<ConfigRecordBytes> ReadDrumRecords() {
  std::vector<ConfigRecordBytes> kept;
  for (int dyno = 1; dyno <= 4; ++dyno) {
    ConfigRecordBytes record{};
    if (ReadConfigRecord(FindDataFile(DiveConfigFileName(dyno)), record)) kept.push_back(record);
  }
  return kept;
}

// ---------------------------------------------------------------------------
// Construction.

TMain::TMain(const std::vector<std::string>& arguments, QWidget* owner) : QMainWindow(owner) {
  InitShellResources();
  setObjectName("Main");
  setWindowTitle("Talmik 7");
  setWindowIcon(QIcon(":/shell/icons/Talmik7.svg"));
  setMinimumSize(640, 480);
  resize(1024, 700);
  hasArguments_ = !arguments.empty();

  BuildActions();
  BuildPages();
  BuildToolBars();
  BuildMenus();
  BuildTreeMenu();
  BindTreeHandlers();
  UpdateFormEntries();
  setAcceptDrops(true);
  BuildGraphPage();
  RunLoopGlue = new makerun::TRunLoopGlue(this, MakeRunStatusPanel, [this](const QString& n) { return Action(n); });
  BuildMakeRunConnection();

  RaceTimer = new QTimer(this);
  RaceTimer->setInterval(100);
  connect(RaceTimer, &QTimer::timeout, this, [] {});

  // Hints of the whole window go to the status bar; menus track the menu loop.
  QApplication::setEffectEnabled(Qt::UI_AnimateTooltip, false);
  Action("RecursiveAction")->setChecked(true);

  // The make-run screen exists only with a dyno configuration.
  Action("ShowMakerun")->setVisible(DataFileExists(DiveConfigFileName(1)));

  ReadProgramSettings(arguments);
  ReadTreeSettings();
  InitTreeExpansion();
  LocalizeCaptions();
  UserLevelSet = std::make_unique<TUserLevelSet>();
  BuildUserLevelMenu();
  connect(UserLevelMenu, &QMenu::aboutToShow, this, [this] { UserLevelMenuActionExecute(); });
  Action("RestoreAllDefaults")->setEnabled(true);
  connect(Action("RestoreAllDefaults"), &QAction::triggered, this, [this] { RestoreDefaultSettings1Click(); });
  Action("EnvironmentOptions")->setShortcut(QKeySequence("F4"));
  connect(Action("EnvironmentOptions"), &QAction::triggered, this, [this] { EnvironmentOptions1Click(); });
  ApplyUserLevel(UserLevel >= 0 && UserLevel < UserLevelSet->Count() ? UserLevel : kDefaultUserLevel);
  ChangeTabSheet(kGraphScreen);
  graphBarMoved_ = makeRunBarMoved_ = controlBarMoved_ = false;
}

TMain::~TMain() {
  if (RunLoopGlue) RunLoopGlue->Loop().StopRunLoop();
  try {
    if (SaveOnExit) {
      SaveSettings();
    } else {
      Registry reg;
      if (reg.OpenKey(kProgramKey, true)) reg.WriteBool("SaveOnExit", false);
    }
  } catch (const platform::RegistryError&) {
    // Settings that cannot be written are lost; the window still closes.
  }
  RaceTimer->stop();
  UnloadHardwareLibrary();
}

QAction* TMain::MakeAction(const char* name, const char* shortcut, bool checkable) {
  auto* a = new QAction(this);
  a->setObjectName(name);
  if (shortcut != nullptr) a->setShortcut(QKeySequence(shortcut));
  a->setCheckable(checkable);
  const QString iconFile = QString(":/shell/icons/%1.svg").arg(name);
  if (QFileInfo::exists(iconFile)) a->setIcon(QIcon(iconFile));
  a->setEnabled(false);  // the commands of this window switch themselves on below
  actions_[name] = a;
  return a;
}

QAction* TMain::Action(const QString& name) const {
  auto it = actions_.find(name);
  return it != actions_.end() ? it->second : nullptr;
}

void TMain::BuildActions() {
  struct Def {
    const char* name;
    const char* shortcut;
    bool checkable;
  };
  static const Def defs[] = {
      // Screens and race.
      {"ShowGraph", "F10", true}, {"ShowMakerun", "F11", true}, {"ShowRace", nullptr, true},
      {"DoRace", nullptr, true}, {"DoRaceStop", nullptr, true}, {"DoRaceReset", nullptr, false},
      // File.
      {"OpenFile", "Ctrl+O", false}, {"Reopen", nullptr, false}, {"CloseAll", nullptr, false},
      {"LoadRuns", nullptr, false}, {"ExportData", nullptr, false}, {"ExportGraph", nullptr, false},
      {"Print", nullptr, false}, {"PrintPreview", nullptr, false}, {"PrintSetup", nullptr, false},
      {"PrinterSetup", nullptr, false}, {"SaveTemplate", nullptr, false}, {"LoadTemplate", nullptr, false},
      {"Exit", nullptr, false},
      // Tool bars and display.
      {"ToolBars", nullptr, false}, {"GraphToolBarAction", nullptr, true}, {"MakeRunToolBarAction", nullptr, true},
      {"RaceToolBarAction", nullptr, true}, {"ToolbarSizeAction", nullptr, false}, {"ToolbarSmall", nullptr, true},
      {"ToolbarLarge", nullptr, true}, {"UserLevelMenuAction", nullptr, false},
      // Graph view.
      {"ViewRunInfo", nullptr, false}, {"RemoveSelectedRuns", nullptr, false},
      {"RemoveAllRuns", "Ctrl+Del", false}, {"MouseModeAction", nullptr, true}, {"PointModeAction", nullptr, true},
      {"ZoomMode", nullptr, true}, {"PanMode", nullptr, true}, {"Rescale", nullptr, false},
      {"Unzoom", nullptr, false}, {"Rezoom", nullptr, false}, {"CoordDisplay", nullptr, true},
      {"Cursor", nullptr, true}, {"CrsrOptions", nullptr, false}, {"DisplayCrsrTitles", nullptr, true},
      {"DisplayCrsrTypes", nullptr, true}, {"CrsrSmall", nullptr, true}, {"CrsrMedium", nullptr, true},
      {"CrsrLarge", nullptr, true}, {"ForceScaling", nullptr, true}, {"SnapToScale", nullptr, true},
      {"Autoscaling", nullptr, true}, {"MagBox", nullptr, true}, {"Negative", nullptr, true},
      {"BWMode", nullptr, true}, {"ResetColors", nullptr, false}, {"ResetStyles", nullptr, false},
      {"LineStyleAction", nullptr, false}, {"GphProperties", nullptr, false}, {"FontSize", nullptr, false},
      {"DisplayMaxValues", nullptr, true}, {"DisplayConditions", nullptr, true}, {"DisplayTitles", nullptr, true},
      {"DisplayNothing", nullptr, true}, {"MaxGraph", nullptr, true}, {"NumGraphs1", nullptr, true},
      {"NumGraphs2", nullptr, true}, {"NumGraphs3", nullptr, true}, {"CorrectionFactor", nullptr, false},
      {"SmoothingAction", nullptr, false}, {"Smoothing_0", nullptr, true}, {"Smoothing_1", nullptr, true},
      {"Smoothing_2", nullptr, true}, {"Smoothing_3", nullptr, true}, {"Smoothing_4", nullptr, true},
      {"Smoothing_5", nullptr, true}, {"GraphOptionsMenu", nullptr, false},
      // Run-file tree.
      {"SortRunsBy", nullptr, false}, {"SortRunsByName", nullptr, true}, {"SortRunsByTitle", nullptr, true},
      {"SortRunsByDate", nullptr, true}, {"SortRunsByType", nullptr, true}, {"DetailsAction", nullptr, true},
      {"RecursiveAction", nullptr, true}, {"Renumber", nullptr, false}, {"Rename", nullptr, false},
      {"Delete", nullptr, false}, {"MapDir", nullptr, false}, {"NewDir", nullptr, false},
      {"RefreshTreeAction", nullptr, false}, {"FindRunFile", nullptr, false}, {"FindStack", nullptr, false},
      {"CutAction", nullptr, false}, {"CopyAction", nullptr, false}, {"PasteAction", nullptr, false},
      // Make-run screen.
      {"ActionMakeRun", nullptr, false}, {"ActionEndRun", nullptr, false}, {"SampleAction", nullptr, false},
      {"LoadAction", nullptr, false}, {"EBrakeAction", nullptr, false}, {"LoadModeAction", nullptr, true},
      {"ControlRunAction", nullptr, true}, {"LoadFileAction", nullptr, true}, {"ConfigRun", nullptr, false},
      {"ConfigGauge", nullptr, false}, {"EditMode", nullptr, true}, {"TemplateOptionsItem", nullptr, false},
      {"DeleteGauge", nullptr, false}, {"GaugeProperties", nullptr, false},
      {"TemplateOptionsGaugeItem", nullptr, false}, {"GaugeToolBarItem", nullptr, true},
      {"ComPort", nullptr, false}, {"Com1", nullptr, true}, {"Com2", nullptr, true}, {"Com3", nullptr, true},
      {"Com4", nullptr, true}, {"Com5", nullptr, true}, {"Com6", nullptr, true}, {"Com7", nullptr, true},
      {"Com8", nullptr, true}, {"MakerunOptions", nullptr, false}, {"ChangePIDs", nullptr, false},
      {"TorqueCalibAction", nullptr, false}, {"AnalogConfigAction", nullptr, false},
      {"CycleTestAction", nullptr, false}, {"StackInfoAction", nullptr, false},
      // Gauge tools of the edit mode.
      {"ArrowToolButton", nullptr, true}, {"FullGaugeToolButton", nullptr, true},
      {"HalfGaugeToolButton", nullptr, true}, {"VBarToolButton", nullptr, true}, {"HBarToolButton", nullptr, true},
      {"MVBarToolButton", nullptr, true}, {"MHBarToolButton", nullptr, true}, {"DigiToolButton", nullptr, true},
      {"TrendToolButton", nullptr, true}, {"LEDToolButton", nullptr, true}, {"LabelToolButton", nullptr, true},
      {"ClearToolButton", nullptr, false},
      // Tools and help.
      {"EnvironmentOptions", nullptr, false}, {"RestoreAllDefaults", nullptr, false},
      {"RaceOptionsAction", nullptr, false}, {"systemInfo", nullptr, false}, {"DrumInfoAction", nullptr, false},
      {"ChangeLanguage", nullptr, false}, {"ViewReadme", nullptr, false}, {"QKHomePage", nullptr, false},
      {"TunevexHomePage", nullptr, false}, {"TalmikDirect", nullptr, false}, {"About", nullptr, false},
  };
  for (const Def& d : defs) MakeAction(d.name, d.shortcut, d.checkable);

  // The commands this window carries out itself.
  for (const char* name : {"ShowGraph", "ShowMakerun", "DoRace", "DoRaceStop", "DoRaceReset", "Exit", "ToolBars",
                           "GraphToolBarAction", "MakeRunToolBarAction", "ToolbarSizeAction", "ToolbarSmall",
                           "ToolbarLarge", "RemoveAllRuns", "CrsrOptions", "DrumInfoAction", "ViewReadme",
                           "QKHomePage", "About", "GraphOptionsMenu", "ChangeLanguage", "ComPort", "OpenFile",
                           "LoadRuns", "SortRunsBy", "SortRunsByName", "SortRunsByDate", "DetailsAction",
                           "RecursiveAction", "Rename", "Delete", "MapDir", "NewDir", "RefreshTreeAction",
                           "CutAction", "CopyAction", "PasteAction"}) {
    Action(name)->setEnabled(true);
  }
  // The race screen exists only as hidden commands.
  for (const char* name : {"ShowRace", "DoRace", "DoRaceStop", "DoRaceReset", "RaceToolBarAction",
                           "RaceOptionsAction", "UserLevelMenuAction"}) {
    Action(name)->setVisible(false);
  }

  screenGroup_ = new QActionGroup(this);
  for (const char* name : {"ShowGraph", "ShowMakerun", "ShowRace"}) screenGroup_->addAction(Action(name));
  auto* sizeGroup = new QActionGroup(this);
  sizeGroup->addAction(Action("ToolbarSmall"));
  sizeGroup->addAction(Action("ToolbarLarge"));
  Action("ToolbarLarge")->setChecked(true);

  auto on = [this](const char* name, auto handler) {
    connect(Action(name), &QAction::triggered, this, handler);
  };
  on("ShowGraph", [this] { ShowGraphExecute(); });
  on("ShowMakerun", [this] { ShowMakerunExecute(); });
  on("DoRace", [this] { DoRaceExecute(); });
  on("DoRaceStop", [this] { DoRaceStopExecute(); });
  on("DoRaceReset", [this] { DoRaceResetExecute(); });
  on("Exit", [this] { ExitExecute(); });
  on("GraphToolBarAction", [this] { Graph1Click(); });
  on("MakeRunToolBarAction", [this] { MakeRunToolBarItemClick(); });
  on("ToolbarSmall", [this] { SetToolBarSize(16); });
  on("ToolbarLarge", [this] { SetToolBarSize(24); });
  on("RemoveAllRuns", [this] { RemoveAllRunsExecute(); });
  on("CrsrOptions", [this] { CrsrOptionsExecute(); });
  on("DrumInfoAction", [this] { DrumInfoActionExecute(); });
  on("ViewReadme", [this] { HelpClick(); });
  on("QKHomePage", [this] { QuendalHomePage1Click(); });
  on("About", [this] { AboutExecute(); });
  on("OpenFile", [this] { OpenFileExecute(Action("OpenFile")); });
  on("LoadRuns", [this] { LoadRunsExecute(); });
  on("FindRunFile", [this] { FindRunFile1Click(); });
  on("LineStyleAction", [this] { LineStyleActionExecute(); });
  on("RefreshTreeAction", [this] { RefreshTreeActionExecute(); });
  on("SortRunsByName", [this] { SortRunsBy(srtName); });
  on("SortRunsByTitle", [this] { SortRunsBy(srtTitle); });
  on("SortRunsByDate", [this] { SortRunsBy(srtDate); });
  on("SortRunsByType", [this] { SortRunsBy(srtType); });
  on("DetailsAction", [this] { DetailsActionExecute(); });
  on("RecursiveAction", [this] { RecursiveActionExecute(); });
  on("Renumber", [this] { RenumberExecute(); });
  on("NewDir", [this] { NewDirExecute(); });
  on("Rename", [this] { RenameExecute(); });
  on("Delete", [this] { DeleteExecute(); });
  on("MapDir", [this] { MapDirExecute(); });
  on("CutAction", [this] { CutActionExecute(); });
  on("CopyAction", [this] { CopyActionExecute(); });
  on("PasteAction", [this] { PasteActionExecute(); });
}

void TMain::BuildPages() {
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  PageControl1 = new QStackedWidget(central);
  PageControl1->setObjectName("PageControl1");
  TabSheet1 = new QWidget;
  TabSheet1->setObjectName("TabSheet1");
  TabSheet2 = new QWidget;
  TabSheet2->setObjectName("TabSheet2");
  PageControl1->addWidget(TabSheet1);
  PageControl1->addWidget(TabSheet2);

  // Graph screen: the folder tree on the left, the run list over the graph.
  auto* graphLayout = new QVBoxLayout(TabSheet1);
  graphLayout->setContentsMargins(0, 0, 0, 0);
  TreeSplitter = new QSplitter(Qt::Horizontal, TabSheet1);
  TreeSplitter->setObjectName("TreeSplitter");
  TreeViewPanel = new QWidget(TreeSplitter);
  TreeViewPanel->setObjectName("TreeViewPanel");
  auto* treeLayout = new QVBoxLayout(TreeViewPanel);
  treeLayout->setContentsMargins(0, 0, 0, 0);
  treeLayout->setSpacing(0);
  QKTreeView1 = new TQKTreeView(TreeViewPanel);
  QKTreeView1->setObjectName("QKTreeView1");
  BindRunFileTree(*QKTreeView1);
  treeLayout->addWidget(QKTreeView1, 1);
  TreeViewToolBar = new QToolBar(TreeViewPanel);
  TreeViewToolBar->setObjectName("TreeViewToolBar");
  treeLayout->addWidget(TreeViewToolBar);

  ListSplitter = new QSplitter(Qt::Vertical, TreeSplitter);
  ListSplitter->setObjectName("ListSplitter");
  TreeSplitter->setStretchFactor(0, 0);
  TreeSplitter->setStretchFactor(1, 1);
  TreeSplitter->setSizes({kDefaultTreeWidth, 800});
  graphLayout->addWidget(TreeSplitter);

  // Make-run screen: the gauge panel with its timer bar below.
  auto* makeRunLayout = new QVBoxLayout(TabSheet2);
  makeRunLayout->setContentsMargins(0, 0, 0, 0);
  makeRunLayout->setSpacing(0);
  MakeRunPanel1 = new QFrame(TabSheet2);
  MakeRunPanel1->setObjectName("MakeRunPanel1");
  static_cast<QFrame*>(MakeRunPanel1)->setFrameShape(QFrame::StyledPanel);
  makeRunLayout->addWidget(MakeRunPanel1, 1);
  MakeRunStatusPanel = new makerun::TMakeRunStatusPanel(TabSheet2);
  TimerQKStatusBar = MakeRunStatusPanel->TimerQKStatusBar;
  makeRunLayout->addWidget(MakeRunStatusPanel);

  QKStatusBar = new TQKStatusBar(central);
  QKStatusBar->setObjectName("QKStatusBar");
  QKStatusBar->AddPanel(656, true);
  QKStatusBar->AddPanel(150);
  QKStatusBar->OnDrawPanel = [this](TQKStatusBar& bar, int panel, const QRect& r, QPainter& p) {
    QKStatusBarDrawPanel(bar, panel, r, p);
  };

  layout->addWidget(PageControl1, 1);
  layout->addWidget(QKStatusBar);
  setCentralWidget(central);
}

// The graph page: the run list over the graph, with the graph commands.
void TMain::BuildGraphPage() {
  TGraphScreen::THost host;
  host.Window = this;
  host.Action = [this](const QString& name) { return Action(name); };
  host.SetStatusText = [this](const QColor& c, const QString& t, int panel) { SetStatusText(c, t, panel); };
  host.UpdateReopenMenu = [this] { UpdateReopenMenu(); };
  host.ReadFont = [](const Registry& reg, const std::string& prefix, TGraphFont& font) {
    TFontAttributes a;
    a.Name = font.Font.family().toStdString();
    a.Height = -font.Font.pixelSize();
    a.Bold = font.Font.bold();
    a.Italic = font.Font.italic();
    a.Underline = font.Font.underline();
    a.StrikeOut = font.Font.strikeOut();
    a.Color = static_cast<std::int32_t>(font.Color);
    ReadFontFromRegistry(reg, prefix, a);
    font.Font = MakeFont(Q(a.Name), a.Height, 0, a.Bold, a.Italic, a.Underline);
    font.Font.setStrikeOut(a.StrikeOut);
    font.Color = static_cast<TColor>(a.Color);
  };
  host.CleanRpmData = [this] { return CleanRPMData; };
  host.RecentFiles = &RecentFiles;
  host.RecentFolders = &RecentDirs;
  host.TreeSplitter = TreeSplitter;
  host.ListSplitter = ListSplitter;
  GraphScreen = new TGraphScreen(ListSplitter, ListSplitter, std::move(host));
  ListView1 = GraphScreen->ListView1;
  RVGraph1 = GraphScreen->Graph;
  ListView1->setUniformRowHeights(true);
  ListView1->viewport()->installEventFilter(this);
  ListSplitter->addWidget(ListView1);
  ListSplitter->addWidget(RVGraph1);
  ListSplitter->setStretchFactor(0, 0);
  ListSplitter->setStretchFactor(1, 1);
  ListSplitter->setSizes({kDefaultListHeight, 600});
}

int TMain::LoadedRunCount() const { return GraphScreen->Graph->GetData()->NumRuns(); }

TGphData& TMain::GraphData() const { return *GraphScreen->Graph->GetData(); }

std::vector<std::string> TMain::LoadedRuns() const {
  std::vector<std::string> paths;
  for (const auto& run : GraphScreen->Graph->GetData()->Runs) paths.push_back(run->Path);
  return paths;
}

void TMain::BuildToolBars() {
  auto bar = [this](const char* name, std::initializer_list<const char*> items) {
    auto* tb = new QToolBar(this);
    tb->setObjectName(name);
    tb->setIconSize(QSize(24, 24));
    for (const char* item : items) {
      if (*item == '\0') tb->addSeparator();
      else tb->addAction(Action(item));
    }
    tb->installEventFilter(this);
    addToolBar(Qt::TopToolBarArea, tb);
    return tb;
  };
  ToolBar1 = bar("ToolBar1", {"ShowGraph", "ShowMakerun"});
  GraphToolBar = bar("GraphToolBar", {"OpenFile", "Print", "", "ZoomMode", "PanMode", "Rescale", "Unzoom", "Rezoom",
                                      "", "Cursor", "CoordDisplay", "MagBox", "", "NumGraphs1", "NumGraphs2",
                                      "NumGraphs3", "MaxGraph"});
  // Correction factor and smoothing of the graph.
  auto* cfLabel = new QLabel(GraphToolBar);
  cfLabel->setObjectName("CFLabel");
  GraphToolBar->addWidget(cfLabel);
  auto* cfCombo = new QComboBox(GraphToolBar);
  cfCombo->setObjectName("CFCombo");
  cfCombo->setMinimumWidth(90);
  cfCombo->setEnabled(false);
  GraphToolBar->addWidget(cfCombo);
  auto* smoothingLabel = new QLabel(GraphToolBar);
  smoothingLabel->setObjectName("SmoothingLabel");
  GraphToolBar->addWidget(smoothingLabel);
  auto* smoothing = new QSlider(Qt::Horizontal, GraphToolBar);
  smoothing->setObjectName("SmoothingTrackBar");
  smoothing->setRange(0, 5);
  smoothing->setFixedWidth(80);
  smoothing->setEnabled(false);
  GraphToolBar->addWidget(smoothing);

  MakeRunToolBar = bar("MakeRunToolBar", {"ActionMakeRun", "ActionEndRun", "SampleAction", "LoadAction",
                                          "EBrakeAction", "", "ConfigRun", "ConfigGauge", "EditMode", "",
                                          "LoadTemplate", "SaveTemplate"});
  ControlBar = bar("ControlBar", {"ArrowToolButton", "FullGaugeToolButton", "HalfGaugeToolButton", "VBarToolButton",
                                  "HBarToolButton", "MVBarToolButton", "MHBarToolButton", "DigiToolButton",
                                  "TrendToolButton", "LEDToolButton", "LabelToolButton", "ClearToolButton"});
  RaceToolBar = bar("RaceToolBar", {"DoRace", "DoRaceStop", "DoRaceReset"});
  MakeRunToolBar->hide();
  ControlBar->hide();
  RaceToolBar->hide();

  TreeViewToolBar->setMovable(false);
  for (const char* item : {"FindRunFile", "RefreshTreeAction", "NewDir", "MapDir"}) {
    TreeViewToolBar->addAction(Action(item));
  }
  SetToolBarSize(24);
}

void TMain::BuildMenus() {
  QMenuBar* bar = menuBar();
  auto add = [](QMenu* menu, std::initializer_list<const char*> items, const std::map<QString, QAction*>& acts) {
    for (const char* item : items) {
      if (*item == '\0') menu->addSeparator();
      else menu->addAction(acts.at(item));
    }
  };
  auto sub = [this](QMenu* parent, const char* actionName, const char* objectName) {
    auto* m = new QMenu(parent);
    m->setObjectName(objectName);
    QAction* a = Action(actionName);
    a->setMenu(m);
    parent->addAction(a);
    return m;
  };

  FileMenu = bar->addMenu(QString());
  FileMenu->setObjectName("FileMenu");
  FileMenu->addAction(Action("OpenFile"));
  ReopenMenu = sub(FileMenu, "Reopen", "ReopenMenu");
  BuildReopenItems();
  add(FileMenu, {"LoadRuns", "CloseAll", "", "ExportData", "ExportGraph", "", "Print", "PrintPreview", "PrintSetup",
                 "", "LoadTemplate", "SaveTemplate", "", "Exit"},
      actions_);
  connect(FileMenu, &QMenu::aboutToShow, this, [this] { FileActionExecute(); });

  DisplayMenu = bar->addMenu(QString());
  DisplayMenu->setObjectName("DisplayMenu");
  add(DisplayMenu, {"ShowGraph", "ShowMakerun", "ShowRace", ""}, actions_);
  ToolBarsMenu = sub(DisplayMenu, "ToolBars", "ToolBarsMenu");
  add(ToolBarsMenu, {"GraphToolBarAction", "MakeRunToolBarAction", "GaugeToolBarItem", "RaceToolBarAction"},
      actions_);
  connect(ToolBarsMenu, &QMenu::aboutToShow, this, [this] { ToolBarsExecute(); });
  ToolbarSizeMenu = sub(DisplayMenu, "ToolbarSizeAction", "ToolbarSizeMenu");
  add(ToolbarSizeMenu, {"ToolbarSmall", "ToolbarLarge"}, actions_);
  DisplayMenu->addSeparator();
  add(DisplayMenu, {"ViewRunInfo", "RemoveSelectedRuns", "RemoveAllRuns", "", "Cursor"}, actions_);
  QMenu* cursorMenu = sub(DisplayMenu, "CrsrOptions", "CrsrOptionsMenu");
  connect(cursorMenu, &QMenu::aboutToShow, this, [this] { FontSizeExecute(); });
  add(cursorMenu, {"DisplayCrsrTitles", "DisplayCrsrTypes", "", "CrsrSmall", "CrsrMedium", "CrsrLarge"}, actions_);
  add(DisplayMenu, {"CoordDisplay", "MagBox", ""}, actions_);
  QMenu* labels = sub(DisplayMenu, "FontSize", "LabelMenu");
  add(labels, {"DisplayMaxValues", "DisplayConditions", "DisplayTitles", "DisplayNothing"}, actions_);
  sub(DisplayMenu, "CorrectionFactor", "CorrectionFactorMenu");
  QMenu* smoothingMenu = sub(DisplayMenu, "SmoothingAction", "SmoothingMenu");
  add(smoothingMenu, {"Smoothing_0", "Smoothing_1", "Smoothing_2", "Smoothing_3", "Smoothing_4", "Smoothing_5"},
      actions_);
  QMenu* graphOptions = sub(DisplayMenu, "GraphOptionsMenu", "GraphOptionsMenu");
  add(graphOptions, {"MouseModeAction", "ZoomMode", "PanMode", "PointModeAction", "", "Rescale", "Unzoom", "Rezoom",
                     "", "ForceScaling", "SnapToScale", "Autoscaling", "Negative", "BWMode", "", "NumGraphs1",
                     "NumGraphs2", "NumGraphs3", "MaxGraph", "", "ResetColors", "ResetStyles", "LineStyleAction",
                     "GphProperties"},
      actions_);
  DisplayMenu->addSeparator();
  UserLevelMenu = sub(DisplayMenu, "UserLevelMenuAction", "UserLevelMenu");
  ChangeStrings = sub(DisplayMenu, "ChangeLanguage", "ChangeStrings");
  const struct {
    int tag;
    const char* name;
  } languages[] = {{-1, "LangDefault"}, {1033, "LangEnglish"}, {1043, "LangDutch"},
                   {1031, "LangGerman"}, {1034, "LangSpanish"}, {1036, "LangFrench"},
                   {1040, "LangItalian"}, {1041, "LangJapanese"}, {2052, "LangChinese"}};
  for (const auto& l : languages) {
    QAction* a = MakeAction(l.name, nullptr, true);
    a->setData(l.tag);
    ChangeStrings->addAction(a);
    connect(a, &QAction::triggered, this, [this, a] { ChangeStringsActionExecute(a); });
  }
  connect(ChangeStrings, &QMenu::aboutToShow, this, [this] { ChangeLanguageActionExecute(); });

  SearchMenu = bar->addMenu(QString());
  SearchMenu->setObjectName("SearchMenu");
  add(SearchMenu, {"FindRunFile", "FindStack"}, actions_);
  QMenu* sortMenu = sub(SearchMenu, "SortRunsBy", "SortRunsByMenu");
  add(sortMenu, {"SortRunsByName", "SortRunsByTitle", "SortRunsByDate", "SortRunsByType"}, actions_);
  Action("SortRunsByTitle")->setVisible(false);
  Action("SortRunsByType")->setVisible(false);
  auto* sortGroup = new QActionGroup(this);
  for (const char* name : {"SortRunsByName", "SortRunsByTitle", "SortRunsByDate", "SortRunsByType"}) {
    sortGroup->addAction(Action(name));
  }
  Action("SortRunsByName")->setChecked(true);
  add(SearchMenu, {"", "DetailsAction", "RecursiveAction", "RefreshTreeAction", "", "NewDir", "Rename", "Delete",
                   "Renumber", "MapDir"},
      actions_);

  ToolsMenu = bar->addMenu(QString());
  ToolsMenu->setObjectName("ToolsMenu");
  add(ToolsMenu, {"ConfigRun", "ConfigGauge", "EditMode", "TemplateOptionsItem", "MakerunOptions"}, actions_);
  QMenu* comMenu = sub(ToolsMenu, "ComPort", "ComPortMenu");
  auto* comGroup = new QActionGroup(this);
  for (int i = 1; i <= 8; ++i) {
    QAction* a = Action(QString("Com%1").arg(i));
    comGroup->addAction(a);
    comMenu->addAction(a);
  }
  add(ToolsMenu, {"LoadModeAction", "LoadFileAction", "ControlRunAction", "", "TorqueCalibAction",
                  "AnalogConfigAction", "ChangePIDs", "CycleTestAction", "StackInfoAction", "", "EnvironmentOptions",
                  "RestoreAllDefaults", "RaceOptionsAction", "", "DrumInfoAction", "systemInfo"},
      actions_);

  HelpMenu = bar->addMenu(QString());
  HelpMenu->setObjectName("HelpMenu");
  add(HelpMenu, {"ViewReadme", "", "QKHomePage", "TunevexHomePage", "TalmikDirect", "", "About"}, actions_);

  // The menu loop runs from the first menu that opens to the last that closes.
  for (QMenu* m : findChildren<QMenu*>()) {
    connect(m, &QMenu::aboutToShow, this, [this] {
      if (!inMenu_) WMEnterMenuLoop();
    });
    connect(m, &QMenu::aboutToHide, this, [this] {
      QTimer::singleShot(0, this, [this] {
        if (inMenu_ && QApplication::activePopupWidget() == nullptr) WMExitMenuLoop();
      });
    });
  }
}

void TMain::ReadProgramSettings(const std::vector<std::string>& arguments) {
  // Make-run settings: the com port of the MakeRun key.
  try {
    Registry reg;
    if (reg.OpenKey(kMakeRunKey, true)) {
      const int port = reg.ReadInteger("Comport", 1);
      ComPort = port >= 1 && port <= 8 ? port : 1;
    }
    reg.CloseKey();
    if (reg.OpenKey(kSolmetKey, true)) CleanRPMData = reg.ReadBool("Clean RPM Data", false);
  } catch (const platform::RegistryError&) {
  }
  if (QAction* com = Action(QString("Com%1").arg(ComPort))) com->setChecked(true);

  Registry reg;
  bool open = false;
  try {
    open = reg.OpenKey(kProgramKey, true);
  } catch (const platform::RegistryError&) {
  }
  if (open) {
    auto readInt = [&reg](const char* name, int fallback) {
      try {
        return reg.ReadInteger(name, fallback);
      } catch (const platform::RegistryError&) {
        return fallback;
      }
    };
    try {
      SaveOnExit = reg.ReadBool("SaveOnExit", true);
    } catch (const platform::RegistryError&) {
    }
    if (reg.ValueExists("ToolBarSize")) SetToolBarSize(readInt("ToolBarSize", 24));
    const int treeWidth = readInt("TreeView Width", kDefaultTreeWidth);
    const int listHeight = readInt("ListView Height", kDefaultListHeight);
    TreeSplitter->setSizes({treeWidth, std::max(1, width() - treeWidth)});
    ListSplitter->setSizes({listHeight, std::max(1, height() - listHeight)});
    ReadLanguage(reg);
    const int level = readInt("UserLevel", kDefaultUserLevel);
    if (level >= 0 && level <= 1) UserLevel = level;
    reg.CloseKey();
  }

  LoadGraphSettings();
  graphFontsJapanese_ = GetLangOffset() == 2500;  // the graph's settings gave it the Japanese face

  std::vector<std::string> runs;
  for (const std::string& argument : arguments) {
    const std::string path = ExpandShellPath(argument);
    if (!path.empty() && CheckForRunFile(path.c_str()) == 0) runs.push_back(path);
  }
  GraphScreen->AddRunsToGraph(runs);
  RefreshRunList();
}

void TMain::ReadLanguage(Registry& reg) {
  Language = reg.ValueExists("Language") ? reg.ReadInteger("Language", -1) : -1;
  const int offset = Language == -1 ? SetLangOffset() : GetOffset(Language);
  auto needFont = [&](const QString& fontName, int missingText, const std::string& missingEnglish) {
    if (FontInstalled(fontName)) {
      setFont(MakeFontPt(fontName, 10));
      SetLangOffset(Language);
      return;
    }
    Language = 1033;
    SetLangOffset(Language);
    platform::MessageBox(missingEnglish, StrId(321, "ERROR"), platform::MB_OK);
    reg.WriteInteger("Language", Language);
    static_cast<void>(missingText);
  };
  if (offset == 2500) {
    needFont(kJapaneseFont, 886, StrId(886, "Required Japanese font not installed.\r\nReverting to English"));
  } else if (offset == 17500) {
    needFont(kChineseFont, 885, StrId(885, "Required Chinese font not installed.\r\nReverting to English"));
  } else {
    SetLangOffset(Language);
  }
  // The language menu offers the Asian languages only with their fonts.
  Action("LangJapanese")->setEnabled(false);
  Action("LangChinese")->setEnabled(false);
  Action("LangJapanese")->setVisible(FontInstalled(kJapaneseFont));
  Action("LangChinese")->setVisible(FontInstalled(kChineseFont));
}

void TMain::ReadTreeSettings() {
  try {
    Registry reg;
    if (!reg.OpenKey(kTreeKey, true)) return;
    auto readInt = [&reg](const char* name) {
      try {
        return reg.ReadInteger(name);
      } catch (const platform::RegistryError&) {
        return 0;
      }
    };
    // A stored value that differs from the window's state runs its action once.
    const bool hasDetails = reg.ValueExists("DisplayDetails");
    const bool details = hasDetails && readInt("DisplayDetails") != 0;
    const bool hasRecursive = reg.ValueExists("RecursiveRenumbering");
    const bool recursive = hasRecursive && readInt("RecursiveRenumbering") != 0;
    const bool hasSort = reg.ValueExists("SortBy");
    const int sort = hasSort ? readInt("SortBy") & 0xFF : 0;
    reg.CloseKey();
    if (hasDetails && details != Action("DetailsAction")->isChecked()) Action("DetailsAction")->trigger();
    if (hasRecursive && recursive != Action("RecursiveAction")->isChecked()) Action("RecursiveAction")->trigger();
    if (hasSort) SortRunsBy(sort == 2 ? srtDate : srtName);
  } catch (const platform::RegistryError&) {
  }
}

void TMain::InitTreeExpansion() {
  std::string path;
  bool mapped = false;
  std::string mappedName;
  LoadTreeExpansion(path, mapped, mappedName);
  std::error_code ec;
  if (path.empty()) {
    path = platform::ProgramFolder();
  } else if (!std::filesystem::is_directory(path, ec)) {
    // A folder on a medium that is gone: start beside the program.
    const std::string p = path;
    if (p.starts_with("/media/") || p.starts_with("/run/media/")) path = platform::ProgramFolder();
  }
  if (path.empty()) {
    const char* home = std::getenv("HOME");
    path = home != nullptr ? home : "/";
  }
  SaveTreeExpansion(path, mapped, mappedName);
  OpenTreeAtStoredFolder(*QKTreeView1);
}

void TMain::LoadTreeExpansion(std::string& path, bool& mapped, std::string& mappedName) const {
  path.clear();
  mapped = false;
  mappedName.clear();
  talmik7::LoadTreeExpansion(*QKTreeView1, path, mapped, mappedName);
}

void TMain::SaveTreeExpansion(const std::string& path, bool mapped, const std::string& mappedName) const {
  talmik7::SaveTreeExpansion(*QKTreeView1, path, mapped, mappedName);
}

// ---------------------------------------------------------------------------
// Graph settings and runs.

void TMain::LoadGraphSettings() { GraphScreen->LoadGraphSettings(); }

void TMain::AddRunToGraph(const std::string& path) { GraphScreen->AddRunToGraph(path); }

void TMain::RefreshRunList() { GraphScreen->RefreshGraph(); }

std::string TMain::ExpandShellPath(const std::string& path) {
  std::error_code ec;
  const auto full = std::filesystem::canonical(path, ec);
  return ec ? path : full.string();
}

void TMain::ReadFontFromRegistry(const Registry& reg, const std::string& prefix, TFontAttributes& font) {
  auto has = [&](const char* name) { return reg.ValueExists(prefix + name); };
  if (has("Name")) font.Name = reg.ReadString(prefix + "Name");
  if (has("Height")) font.Height = reg.ReadInteger(prefix + "Height");
  if (has("Bold")) font.Bold = reg.ReadBool(prefix + "Bold");
  if (has("Italic")) font.Italic = reg.ReadBool(prefix + "Italic");
  if (has("Underline")) font.Underline = reg.ReadBool(prefix + "Underline");
  if (has("StrikeOut")) font.StrikeOut = reg.ReadBool(prefix + "StrikeOut");
  if (has("Pitch")) font.Pitch = reg.ReadInteger(prefix + "Pitch");
  if (has("Color")) font.Color = reg.ReadInteger(prefix + "Color");
}

// ---------------------------------------------------------------------------
// Saving.

void TMain::SaveSettings() {
  Registry reg;
  if (reg.OpenKey(kMakeRunKey, true)) {
    reg.WriteInteger("ComPort", ComPort);
    if (!TemplateNotLoaded) reg.WriteString("Template", TemplatePath);
    reg.CloseKey();
  }
  if (reg.OpenKey(kGraphKey, true)) {
    GraphScreen->SaveGraphSettings(reg);
    for (std::size_t i = RecentDirs.size(); i >= 1; --i) {
      reg.WriteString("OldDir" + std::to_string(i), RecentDirs[i - 1]);
    }
    for (std::size_t i = RecentFiles.size(); i >= 1; --i) {
      reg.WriteString("OldFile" + std::to_string(i), RecentFiles[i - 1]);
    }
    reg.CloseKey();
  }
  if (reg.OpenKey(kProgramKey, true)) {
    reg.WriteBool("SaveOnExit", SaveOnExit);
    reg.WriteInteger("UserLevel", UserLevel);
    reg.WriteInteger("Language", Language);
    const QByteArray placement = saveGeometry();
    reg.WriteBinaryData("WP", placement.constData(), static_cast<std::size_t>(placement.size()));
    const QList<int> tree = TreeSplitter->sizes();
    if (!tree.isEmpty() && tree[0] > 0) reg.WriteInteger("TreeView Width", tree[0]);
    const QList<int> list = ListSplitter->sizes();
    if (!list.isEmpty() && list[0] > 0) reg.WriteInteger("ListView Height", list[0]);
    reg.WriteInteger("ToolBarSize", GetToolBarSize());
    reg.CloseKey();
  }
  SaveUnitsToReg(nullptr, GraphData().Units);
}

// ---------------------------------------------------------------------------
// Form events.

void TMain::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  if (!e->spontaneous()) FormShow();
}

void TMain::FormShow() {
  if (hasArguments_) RefreshRunList();
  firstResizePending_ = true;
  if (windowState() & Qt::WindowMaximized) TimerQKStatusBar->SetSizeGrip(false);
  // The window is sized once it is shown; no later resize of the system's
  // arrives for a window that opens at its requested size.
  FormResize();
}

void TMain::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  ApplyRunListBackground();
}

void TMain::FormResize() {
  if (!firstResizePending_) return;
  firstResizePending_ = false;
  bool placed = false;
  try {
    Registry reg;
    if (reg.OpenKey(kProgramKey, true) && reg.ValueExists("WP")) {
      const std::vector<std::uint8_t> bytes = reg.ReadBinary("WP");
      placed = restoreGeometry(QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                          static_cast<qsizetype>(bytes.size())));
    }
  } catch (const platform::RegistryError&) {
  }
  if (placed) return;
  // Unreadable or missing placement: 90 % of the work area, centred.
  QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  const int w = static_cast<int>(area.width() * 0.9);
  const int h = static_cast<int>(area.height() * 0.9);
  setGeometry((area.width() - w) / 2, (area.height() - h) / 2, w, h);
}

bool TMain::FormCloseQuery() {
  if (!templateChanged_) return true;
  const int answer =
      platform::MessageBox(StrId(533, "Save changes to MakeRun template?"), StrId(534, "Confirm"),
                           platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION);
  if (answer == platform::IDCANCEL) return false;
  if (answer == platform::IDYES && Action("SaveTemplate")->isEnabled()) Action("SaveTemplate")->trigger();
  return true;
}

void TMain::closeEvent(QCloseEvent* e) {
  if (FormCloseQuery()) e->accept();
  else e->ignore();
}

bool TMain::event(QEvent* e) {
  if (e->type() == QEvent::StatusTip) {
    QKStatusBar->SetPanelText(0, static_cast<QStatusTipEvent*>(e)->tip());
    return true;
  }
  return QMainWindow::event(e);
}

bool TMain::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
    // A press on a bar itself (not on one of its buttons) starts dragging it.
    if (watched == GraphToolBar) GraphToolBarStartDrag();
    else if (watched == MakeRunToolBar) MakeRunToolBarStartDrag();
    else if (watched == ControlBar) ControlBarStartDrag();
  }
  if (ListView1 && watched == ListView1->viewport() && e->type() == QEvent::Resize) ApplyRunListBackground();
  return QMainWindow::eventFilter(watched, e);
}

// ---------------------------------------------------------------------------
// Screens.

int TMain::ActiveScreen() const {
  return PageControl1->currentWidget() == TabSheet2 ? kMakeRunScreen : kGraphScreen;
}

void TMain::ShowGraphExecute() { ChangeTabSheet(kGraphScreen); }

void TMain::ShowMakerunExecute() {
  if (ActiveScreen() != kMakeRunScreen) ChangeTabSheet(kMakeRunScreen);
  else Action("ShowMakerun")->setChecked(true);
}

void TMain::TabSheetChanging() {
  if (!RaceTimer->isActive()) return;
  Action("DoRaceStop")->setChecked(false);
  Action("DoRaceStop")->setChecked(true);
  RaceTimer->stop();
  SetStatusText(Qt::red, Q(StrId(678, "Stopped Race")), 0);
}

void TMain::ChangeTabSheet(int screen) {
  if (screen == kMakeRunScreen) {
    setUpdatesEnabled(false);
    TabSheetChanging();
    Connection->EnterMakeRunScreen();
    const bool bound = Connection->Bound();
    MakeRunToolBar->show();
    Action("MakeRunToolBarAction")->setChecked(true);
    GraphToolBar->hide();
    Action("ShowMakerun")->setChecked(true);
    PageControl1->setCurrentWidget(TabSheet2);
    TabSheet1->setEnabled(false);
    TabSheet2->setEnabled(true);
    PlaceBars();
    UpdateCaption();
    setUpdatesEnabled(true);
    if (TemplateNotLoaded) {
      std::string path;
      try {
        Registry reg;
        if (reg.OpenKey(kMakeRunKey, true) && reg.ValueExists("Template")) path = reg.ReadString("Template");
        else path = FindDataFile("Templates/Default.tem");
      } catch (const platform::RegistryError&) {
        path.clear();
      }
      std::error_code ec;
      if (!path.empty() && std::filesystem::is_regular_file(path, ec)) LoadTemplateFile(path);
    }
    update();
    if (!bound) {
      platform::MessageBox(StrId(529, "Error loading libKavrin32.so.  Check libKavrin32.so version."),
                           StrId(530, "Dll Error"), platform::MB_OK);
    }
    return;
  }

  TabSheetChanging();
  Connection->LeaveMakeRunScreen();
  MakeRunToolBar->hide();
  ControlBar->hide();
  Action("ShowGraph")->setChecked(true);
  PageControl1->setCurrentWidget(TabSheet1);
  TabSheet1->setEnabled(true);
  TabSheet2->setEnabled(false);
  GraphToolBar->show();
  Action("GraphToolBarAction")->setChecked(true);
  PlaceBars();
  std::string path;
  bool mapped = false;
  std::string mappedName;
  LoadTreeExpansion(path, mapped, mappedName);
  SaveTreeExpansion(path, mapped, mappedName);
  UpdateCaption(Q(WithTrailingSlash(path)));
  update();
}

void TMain::UpdateCaption(const QString& name) {
  const QString screen = ActiveScreen() == kMakeRunScreen ? Q(StrId(692, "Make Run")) : Q(StrId(691, "Graph"));
  QString caption = QString("Talmik 7") + "    " + screen;
  if (!name.isEmpty()) caption += " - " + name;
  setWindowTitle(caption);
}

bool TMain::LoadHardwareLibrary() { return Connection->LoadHardwareLibrary(); }

void TMain::UnloadHardwareLibrary() {
  if (Connection) Connection->UnloadHardwareLibrary();
}

bool TMain::HardwareLibraryBound() const { return Connection->Bound(); }

// The make-run screen's link to the dyno and the window of each saved run.
void TMain::BuildMakeRunConnection() {
  Connection = new makerun::TMakeRunConnection(*RunLoopGlue, [this](const QString& n) { return Action(n); }, this);
  Connection->loadTreeExpansion = [this](std::string& p, bool& m, std::string& n) { LoadTreeExpansion(p, m, n); };
  Connection->saveTreeExpansion = [this](const std::string& p, bool m, const std::string& n) {
    SaveTreeExpansion(p, m, n);
  };
  Connection->updateCaption = [this](const std::string& path) { UpdateCaption(Q(path)); };
  Connection->makeRunShown = [this] { return ActiveScreen() == kMakeRunScreen; };
  Connection->startRunLoopIfShown = [this] {
    if (ActiveScreen() == kMakeRunScreen) RunLoopGlue->Loop().StartRunLoop();
  };
  Connection->SetPointUpDown = MakeRunStatusPanel->SetPointUpDown;
  RunLoopGlue->updateCaption = [this](const std::string& path) { UpdateCaption(Q(path)); };
  RunLoopGlue->makeGraphWindow = [this](const std::string& path) -> QDialog* {
    return makerun::PrepareMakeRunGraph(path, this, *GraphScreen, ListSplitter);
  };
  for (int port = 1; port <= makerun::kComActions; ++port) {
    connect(Action(QString("Com%1").arg(port)), &QAction::triggered, this,
            [this, port] { Connection->ComSelectClick(port); });
  }
  connect(Action("FindStack"), &QAction::triggered, this, [this] { Connection->FindStackExecute(); });
  Connection->LoadMakeRunSettings();
}

void TMain::LoadTemplateFile(const std::string& path) {
  TemplatePath = path;
  TemplateNotLoaded = false;
  templateChanged_ = false;
}

// ---------------------------------------------------------------------------
// Tool bars.

void TMain::SetToolBarSize(int size) {
  const int icon = size == 16 ? 16 : 24;
  const int button = size == 16 ? 18 : 30;
  for (QToolBar* bar : {GraphToolBar, ToolBar1, TreeViewToolBar, MakeRunToolBar, ControlBar, RaceToolBar}) {
    bar->setIconSize(QSize(icon, icon));
    for (QAction* a : bar->actions()) {
      if (auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(a))) b->setFixedSize(button, button);
    }
  }
  Action(size == 16 ? "ToolbarSmall" : "ToolbarLarge")->setChecked(true);
  PlaceBars();
}

int TMain::GetToolBarSize() const { return ToolBar1->iconSize().width() == 16 ? 16 : 24; }

// Bars the operator has not moved stay in the first row right of the
// navigation bar, in the order graph, make-run, control.
void TMain::PlaceBars() {
  const struct {
    QToolBar* bar;
    bool moved;
  } bars[] = {{GraphToolBar, graphBarMoved_},
              {MakeRunToolBar, makeRunBarMoved_ || controlBarMoved_},
              {ControlBar, makeRunBarMoved_ || controlBarMoved_}};
  for (const auto& b : bars) {
    if (b.moved) continue;
    if (b.bar->isFloating() || toolBarArea(b.bar) != Qt::TopToolBarArea) addToolBar(Qt::TopToolBarArea, b.bar);
  }
}

void TMain::GraphToolBarStartDrag() { graphBarMoved_ = true; }
void TMain::MakeRunToolBarStartDrag() { makeRunBarMoved_ = true; }
void TMain::ControlBarStartDrag() { controlBarMoved_ = true; }

void TMain::ToolBarsExecute() {
  Action("GraphToolBarAction")->setEnabled(ActiveScreen() == kGraphScreen);
  Action("MakeRunToolBarAction")->setEnabled(ActiveScreen() == kMakeRunScreen);
}

void TMain::Graph1Click() { GraphToolBar->setVisible(Action("GraphToolBarAction")->isChecked()); }

void TMain::MakeRunToolBarItemClick() { MakeRunToolBar->setVisible(Action("MakeRunToolBarAction")->isChecked()); }

void TMain::FileActionExecute() {
  const bool graph = ActiveScreen() == kGraphScreen;
  for (const char* name : {"ExportData", "ExportGraph", "OpenFile", "Reopen", "CloseAll", "Print", "PrintPreview",
                           "PrintSetup", "LoadRuns"}) {
    Action(name)->setVisible(graph);
  }
  Action("SaveTemplate")->setVisible(!graph);
  Action("LoadTemplate")->setVisible(!graph);
}

// ---------------------------------------------------------------------------
// Status bar and run list drawing.

void TMain::SetStatusText(const QColor& colour, const QString& text, int panel) {
  QKStatusBar->FontColor = colour;
  QKStatusBar->SetPanelText(panel, "  " + text);
  QKStatusBar->repaint();
}

void TMain::QKStatusBarDrawPanel(TQKStatusBar& bar, int panel, const QRect& rect, QPainter& painter) {
  const TStatusPanel& p = bar.Panels()[static_cast<std::size_t>(panel)];
  QRect r = rect;
  int flags = Qt::TextSingleLine | Qt::AlignVCenter;
  if (p.Alignment & Qt::AlignRight) {
    flags |= Qt::AlignRight;
    r.setRight(r.right() - 1);
  } else if (p.Alignment & Qt::AlignHCenter) {
    flags |= Qt::AlignHCenter;
  } else {
    flags |= Qt::AlignLeft;
  }
  if (panel == static_cast<int>(bar.Panels().size()) - 1 && bar.SizeGrip()) {
    r.setRight(r.right() - TQKStatusBar::kSizeGripWidth);
  }
  const QFontMetrics metrics = painter.fontMetrics();
  const QString text =
      ShortenMiddle(p.Text, r.width(), [&metrics](const QString& s) { return metrics.horizontalAdvance(s); });
  painter.drawText(r, flags, text);
}

void TMain::PaintGradient(QImage& bitmap, const QColor& from, const QColor& to) {
  QPainter p(&bitmap);
  for (const TGradientBand& band : GradientBands(from, to, bitmap.width())) {
    p.fillRect(QRect(band.left, 0, band.right - band.left, bitmap.height()), QColor::fromRgb(band.colour));
  }
}

void TMain::ApplyRunListBackground() {
  if (!ListView1) return;
  const QSize size = ListView1->viewport()->size();
  if (size.isEmpty() || size == runListBackground_.size()) return;
  runListBackground_ = QImage(size, QImage::Format_RGB32);
  runListBackground_.fill(palette().color(QPalette::Base));
  PaintGradient(runListBackground_, palette().color(QPalette::Base), palette().color(QPalette::Button));
  QPalette pal = ListView1->palette();
  pal.setBrush(QPalette::Base, QBrush(QPixmap::fromImage(runListBackground_)));
  ListView1->setPalette(pal);
  ListView1->viewport()->update();
}

// ---------------------------------------------------------------------------
// Plain actions.

void TMain::ExitExecute() { close(); }

void TMain::HelpClick() {
  QDesktopServices::openUrl(QUrl::fromLocalFile(Q(FindDataFile("readme.txt"))));
}

void TMain::QuendalHomePage1Click() { QDesktopServices::openUrl(QUrl(kHomePage)); }

void TMain::RemoveAllRunsExecute() { GraphScreen->RemoveAllRuns(); }

void TMain::CrsrOptionsExecute() {}

void TMain::DrumInfoActionExecute() {
  const std::vector<ConfigRecordBytes> records = ReadDrumRecords();
  TDrumInfoForm form(this);
  form.SetDrumCount(static_cast<int>(records.size()));
  for (std::size_t i = 0; i < records.size(); ++i) form.SetDrum(static_cast<int>(i), records[i]);
  form.exec();
}

void TMain::AboutExecute() {
  TAboutBox box(this);
  box.exec();
}

void TMain::DoRaceExecute() {
  Action("DoRace")->setChecked(true);
  RaceTimer->start();
  SetStatusText(Qt::black, Q(StrId(677, "Racing...")), 0);
}

void TMain::DoRaceStopExecute() {
  Action("DoRaceStop")->setChecked(true);
  RaceTimer->stop();
  SetStatusText(Qt::black, Q(StrId(678, "Stopped Race")), 0);
}

void TMain::DoRaceResetExecute() {}

}  // namespace talmik7::shell
