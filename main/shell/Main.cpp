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
#include <QKeyEvent>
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

#include "HelpCommands.h"
#include "InstanceChannel.h"
#include "Paths.h"
#include "ProgramFolder.h"
#include "QtText.h"
#include "Registry.h"
#include "Resource.h"
#include "SettingsWrite.h"
#include "Solmet32.h"
#include "StrCallBack.h"
#include "UserPrompt.h"
#include "config/FuelTypes.h"
#include "export/ExportCommands.h"
#include "gaugepanel/GaugeCommands.h"
#include "graph/model/GphData.h"
#include "graph/screen/GraphScreen.h"
#include "graph/view/RVGraph.h"
#include "makerun/MakeRunCommands.h"
#include "makerun/MakeRunConnection.h"
#include "makerun/MakeRunStatusPanel.h"
#include "print/PrintCommands.h"
#include "runfiles/RunFileCommands.h"
#include "runfiles/RunInfoForm.h"
#include "setup/HardwareSetupCommands.h"
#include "shell/MainRunConfig.h"
#include "vcl/CachedLooks.h"
#include "vcl/FontRecord.h"
#include "vcl/Fonts.h"
#include "vcl/QKStatusBar.h"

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

int RoundHalfUp(double v) { return static_cast<int>(std::floor(v + 0.5)); }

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

// ---------------------------------------------------------------------------
// Construction.

// What the graph view asks of this window.
class TMainGraphWindow final : public TGraphViewHost {
 public:
  explicit TMainGraphWindow(TMain& main) : main_(main) {}
  QWidget& Window() override { return main_; }
  TShellDialogs& Dialogs() override { return *main_.Dialogs; }
  std::string RunSearchFolder() override {
    std::string folder;
    bool mapped = false;
    std::string mappedName;
    main_.RunFiles().LoadTreeExpansion(folder, mapped, mappedName);
    return folder;
  }
  void SetStatusText(const QColor& colour, const QString& text, int panel) override {
    main_.SetStatusText(colour, text, panel);
  }
  void UpdateReopenMenu() override { main_.RunFiles().UpdateReopenMenu(); }
  void ShowGraphToolBar(bool shown) override { main_.GraphToolBar->setVisible(shown); }
  bool GraphScreenShown() override { return main_.ActiveScreen() == kGraphScreen; }
  // The graph's fonts: a value that cannot be used keeps the font as it is.
  void ReadFont(const Registry& reg, const std::string& prefix, TGraphFont& font) override {
    TGraphScreen::ReadGraphFont(reg, prefix, font);
  }
  bool CleanRpmData() override { return main_.ProgramSettings().CleanRpmData; }
  void ShowRunInfo(TRunData& run, TUnitList& units, const std::function<void()>& apply) override {
    TCustomRunTypeSettings customType;
    runfiles::TRunInfoForm form(&main_, &run, &units, customType, apply);
    form.exec();
  }

 private:
  TMain& main_;
};

// What the options of the Tools menu reach of this window.
class TMainTools final : public TToolsHost {
 public:
  explicit TMainTools(TMain& main) : main_(main) {}
  QWidget& Window() override { return main_; }
  int ExecEnvOptions(TEnvOptionsForm& form) override { return main_.Dialogs->ExecEnvOptions(form); }
  TGphData& GraphData() override { return main_.GraphView().GraphData(); }
  bool SaveSettings() override { return main_.SaveSettings(); }
  void RecalculateGraph(bool unitsChanged) override {
    main_.GraphView().GraphData().RecalcAll = 1;
    main_.GraphView().GraphRequestData();
    if (unitsChanged) {
      main_.GraphView().Screen().Rescale();
    } else {
      main_.GraphView().Screen().Graph->ReInit();
    }
  }

 private:
  TMain& main_;
};

// What the run-file tree and opening runs need of this window.
class TMainRunFiles final : public TRunFileHost {
 public:
  explicit TMainRunFiles(TMain& main) : main_(main) {}
  QWidget& Window() override { return main_; }
  void SetStatusText(const QColor& colour, const QString& text, int panel) override {
    main_.SetStatusText(colour, text, panel);
  }
  void UpdateCaption(const QString& name) override { main_.UpdateCaption(name); }
  TGphData& GraphData() override { return main_.GraphView().GraphData(); }
  int LoadedRunCount() override { return main_.GraphView().LoadedRunCount(); }
  std::vector<std::string> LoadedRuns() override { return main_.GraphView().LoadedRuns(); }
  void AddRunsToGraph(const std::vector<std::string>& paths, TRunOpenReport& report) override {
    main_.GraphView().AddRunsToGraph(paths, &report);
  }
  void GraphRequestData() override { main_.GraphView().GraphRequestData(); }
  void ReInitGraph() override { main_.GraphView().ReInitGraph(); }
  void SizeRunListColumns() override { main_.GraphView().SizeRunListColumns(); }

 private:
  TMain& main_;
};

TMain::TMain(const std::vector<std::string>& arguments, QWidget* owner) : QMainWindow(owner) {
  InitShellResources();
  // The window repaints its bars from pictures of their looks.
  vcl::UseCachedLooks();
  setObjectName("Main");
  setWindowTitle("Talmik 7");
  setWindowIcon(QIcon(":/shell/icons/Talmik7.svg"));
  setMinimumSize(640, 480);
  resize(1024, 700);
  hasArguments_ = !arguments.empty();

  Commands = new TCommandTable(this);
  BuildActions();
  BuildPages();
  BuildOptions();
  BuildToolBars();
  BuildMenus();
  runFiles_->BuildPopupMenu();
  setAcceptDrops(true);
  BuildGraphPage();
  BuildMakeRun();
  BuildExportCommands();

  // Hints of the whole window go to the status bar; menus track the menu loop.
  QApplication::setEffectEnabled(Qt::UI_AnimateTooltip, false);

  // The make-run screen exists only with a dyno configuration.
  Action(TCommand::ShowMakerun)->setVisible(platform::DataFileExists(DiveConfigFileName(1)));

  // The fuel list, as the fuel editor keeps it, from its file.
  LoadFuelTypesAtStartup();
  ReadProgramSettings(arguments);
  runFiles_->ReadSettings();
  LocalizeCaptions();
  toolsHost_ = std::make_unique<TMainTools>(*this);
  tools_ = new TToolsCommands(*toolsHost_, *options_, *Commands, this);
  help_ = new THelpCommands(*this, *Commands, *HelpMenu);
  help_->Rebuild(programSettings_.Language);
  options_->BuildUserLevels();
  ChangeTabSheet(kGraphScreen);
  graphBarMoved_ = makeRunBarMoved_ = controlBarMoved_ = false;
}

TMain::~TMain() {
  makeRun_->StopRunLoop();
  // Settings that cannot be written are lost (the operator is told); the window still closes.
  if (programSettings_.SaveOnExit)
    SaveSettings();
  else
    StoreSaveOnExit(false);
  // The editor stores the fuels on OK; what changed otherwise is kept now.
  if (TheFuelList().Changed()) SaveFuelTypes(TheFuelList());
  // The make-run parts go before the window parts they reach.
  delete makeRun_;
  makeRun_ = nullptr;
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
  runFileHost_ = std::make_unique<TMainRunFiles>(*this);
  runFiles_ = new TRunFileCommands(*runFileHost_, *Commands, TabSheet1);
  QSplitter* treeSplitter = runFiles_->Splitter();
  ListSplitter = new QSplitter(Qt::Vertical, treeSplitter);
  ListSplitter->setObjectName("ListSplitter");
  treeSplitter->setStretchFactor(0, 0);
  treeSplitter->setStretchFactor(1, 1);
  treeSplitter->setSizes({kDefaultTreeWidth, 800});
  graphLayout->addWidget(treeSplitter);

  // Make-run screen: the gauge panel with its timer bar below.
  auto* makeRunLayout = new QVBoxLayout(TabSheet2);
  makeRunLayout->setContentsMargins(0, 0, 0, 0);
  makeRunLayout->setSpacing(0);
  // The make-run commands lay out their gauge panel and status area (BuildMakeRun).

  QKStatusBar = new TQKStatusBar(central);
  QKStatusBar->setObjectName("QKStatusBar");
  QKStatusBar->AddPanel(656, true);
  QKStatusBar->AddPanel(150);
  // The message panel gives up what the others' texts need (it shortens its
  // text in the middle); they show theirs whole in every language.
  QKStatusBar->SetRightAlignIndex(0);
  QKStatusBar->OnDrawPanel = [this](TQKStatusBar& bar, int panel, const QRect& r, QPainter& p) {
    QKStatusBarDrawPanel(bar, panel, r, p);
  };

  layout->addWidget(PageControl1, 1);
  layout->addWidget(QKStatusBar);
  setCentralWidget(central);
}

// The graph page: the run list over the graph, with the graph commands.
void TMain::BuildGraphPage() {
  TGraphScreen::THost lent;
  lent.Window = this;
  lent.RecentFiles = &runFiles_->RecentFiles();
  lent.RecentFolders = &runFiles_->RecentDirs();
  lent.TreeSplitter = runFiles_->Splitter();
  lent.ListSplitter = ListSplitter;
  graphWindow_ = std::make_unique<TMainGraphWindow>(*this);
  graphView_ = new TGraphViewCommands(*graphWindow_, *Commands, std::move(lent), this);
  GraphScreen = &graphView_->Screen();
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

// ---------------------------------------------------------------------------
// Form events.

void TMain::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  if (!e->spontaneous()) FormShow();
}

void TMain::FormShow() {
  if (hasArguments_) RefreshRunList();
  firstResizePending_ = true;
  if (windowState() & Qt::WindowMaximized) makeRun_->StatusPanel()->TimerQKStatusBar->SetSizeGrip(false);
  // The window is sized once it is shown; no later resize of the system's
  // arrives for a window that opens at its requested size.
  FormResize();
}

void TMain::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  ApplyRunListBackground();
}

QRect TMain::ScreenArea() const {
  QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

void TMain::FormResize() {
  if (!firstResizePending_) return;
  firstResizePending_ = false;
  const QRect area = ScreenArea();
  const bool placed = RestoreWindowPlacement(*this, area);
  ShowSettingsNotice();
  if (placed) {
    // The window manager's frame is known only once it has put one round
    // the window: the placement is fitted again then.
    fitFramePending_ = true;
    QTimer::singleShot(kFrameWait, this, [this] { fitFramePending_ = false; });
    return;
  }
  // Unreadable or missing placement: 90 % of the work area, centred.
  const int w = static_cast<int>(area.width() * 0.9);
  const int h = static_cast<int>(area.height() * 0.9);
  setGeometry((area.width() - w) / 2, (area.height() - h) / 2, w, h);
}

void TMain::FitFrameToScreen() {
  if (!isVisible() || frameGeometry() == geometry()) return;
  fitFramePending_ = false;
  if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) return;
  const QRect fitted = FitWindowToArea(geometry(), frameGeometry(), ScreenArea());
  if (fitted != geometry()) setGeometry(fitted);
}

// Settings that could not be used are named once, in the status bar, and
// the program goes on with their defaults.
void TMain::ShowSettingsNotice() {
  const std::vector<std::string> names = Registry::TakeUnusableSettings();
  if (names.empty()) return;
  QStringList shown;
  for (const std::string& n : names) shown << Q(n.substr(n.find_last_of('\\') + 1));
  SettingsNotice = "Settings not usable, defaults taken: " + shown.join(", ");
  SetStatusText(Qt::red, SettingsNotice, 0);
}

bool TMain::FormCloseQuery() {
  // One question at a time, each asked once, and nothing done before the
  // operator has answered them all: the run under way first, then the
  // template. While they are asked (and while the program waits for a save)
  // no connection attempt runs and the run loop opens no window over them;
  // a recording goes on.
  using TRunAtClose = makerun::TMakeRunCommands::TRunAtClose;
  makeRun_->HoldForClose(true);
  if (!closeAnswers_) {
    TCloseAnswers answers;
    if (makeRun_->RunAtClose() == TRunAtClose::Recording) {
      const int answer = makeRun_->AskAboutRecording(
          StrId(2467, "Save it before the program closes? (No discards it; Cancel keeps the program open.)"));
      if (answer == platform::IDCANCEL) {
        makeRun_->HoldForClose(false);
        return false;
      }
      answers.saveRun = answer == platform::IDYES;
    }
    if (makeRun_->TemplateModified()) {
      const int answer = platform::MessageBox(StrId(533, "Save changes to MakeRun template?"), StrId(534, "Confirm"),
                                              platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION);
      if (answer == platform::IDCANCEL) {
        makeRun_->HoldForClose(false);
        return false;
      }
      answers.saveTemplate = answer == platform::IDYES;
    }
    closeAnswers_ = answers;
  }
  // The run is ended (and saved when asked); a save under way is waited for
  // with the window open, its progress shown, and the window closes when it
  // is over: nothing of the run is lost.
  if (makeRun_->SaveBeforeClose(closeAnswers_->saveRun, [this] { close(); })) return false;
  // The dyno let go, then the template saved.
  makeRun_->ShutDownForClose();
  // The answer holds whatever the menus show: the File menu hides Save
  // Template on the graph screen, and a hidden command cannot be triggered.
  if (closeAnswers_->saveTemplate) makeRun_->GaugeCommands()->SaveClick();
  return true;
}

void TMain::closeEvent(QCloseEvent* e) {
  if (FormCloseQuery())
    e->accept();
  else
    e->ignore();
}

bool TMain::event(QEvent* e) {
  if (fitFramePending_ && (e->type() == QEvent::Move || e->type() == QEvent::Resize)) FitFrameToScreen();
  if (e->type() == QEvent::StatusTip) {
    QKStatusBar->SetPanelText(0, static_cast<QStatusTipEvent*>(e)->tip());
    return true;
  }
  return QMainWindow::event(e);
}

bool TMain::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
    // A press on a bar itself (not on one of its buttons) starts dragging it.
    if (watched == GraphToolBar)
      GraphToolBarStartDrag();
    else if (watched == MakeRunToolBar)
      MakeRunToolBarStartDrag();
    else if (watched == ControlBar)
      ControlBarStartDrag();
  }
  if (ListView1 && watched == ListView1->viewport() && e->type() == QEvent::Resize) ApplyRunListBackground();
  return QMainWindow::eventFilter(watched, e);
}

// ---------------------------------------------------------------------------
// Screens.

int TMain::ActiveScreen() const { return PageControl1->currentWidget() == TabSheet2 ? kMakeRunScreen : kGraphScreen; }

bool TMain::ScreenEnabled(int screen) const { return (screen == kMakeRunScreen ? TabSheet2 : TabSheet1)->isEnabled(); }

// Leaving the make-run screen ends its connection: a run being recorded is
// dealt with first, and the screen is left once a run kept is saved.
void TMain::ShowGraphExecute() {
  if (!makeRun_->RecordingLetsGo(TCommand::ShowGraph, [this] {
        if (ActiveScreen() == kMakeRunScreen) ChangeTabSheet(kGraphScreen);
      })) {
    // The screen stays (for now): its item keeps the mark.
    Action(TCommand::ShowMakerun)->setChecked(true);
    return;
  }
  ChangeTabSheet(kGraphScreen);
}

void TMain::ShowMakerunExecute() {
  if (ActiveScreen() != kMakeRunScreen)
    ChangeTabSheet(kMakeRunScreen);
  else
    Action(TCommand::ShowMakerun)->setChecked(true);
}

void TMain::TabSheetChanging() { makeRun_->StopRace(); }

void TMain::ChangeTabSheet(int screen) {
  if (screen == kMakeRunScreen) {
    setUpdatesEnabled(false);
    TabSheetChanging();
    const bool bound = makeRun_->EnterScreen();
    Action(TCommand::ShowMakerun)->setChecked(true);
    PageControl1->setCurrentWidget(TabSheet2);
    TabSheet1->setEnabled(false);
    TabSheet2->setEnabled(true);
    FileActionExecute();  // a hidden action also loses its key and tool button
    Commands->Refresh();  // the commands whose rows follow the screen shown
    ShowScreenBars();
    UpdateCaption();
    setUpdatesEnabled(true);
    makeRun_->LoadTemplateIfNone();
    // The layouts the change asked for (the make-run tool bar's, the
    // window's) are made as the screen is entered, not in whatever stretch
    // comes next: that is the connection's answer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    update();
    if (!bound) makeRun_->Connection()->TellLibraryNotBound();
    return;
  }

  TabSheetChanging();
  makeRun_->LeaveScreen();
  Action(TCommand::ShowGraph)->setChecked(true);
  PageControl1->setCurrentWidget(TabSheet1);
  TabSheet1->setEnabled(true);
  TabSheet2->setEnabled(false);
  FileActionExecute();
  Commands->Refresh();
  ShowScreenBars();
  std::string path;
  bool mapped = false;
  std::string mappedName;
  runFiles_->LoadTreeExpansion(path, mapped, mappedName);
  UpdateCaption(Q(WithTrailingSlash(path)));
  update();
}

void TMain::ShowGraphScreen() { ChangeTabSheet(kGraphScreen); }

void TMain::ShowRunInCaption(const std::string& runPath) { UpdateCaption(Q(runPath)); }

void TMain::UpdateCaption(const QString& name) {
  const QString screen = ActiveScreen() == kMakeRunScreen ? Q(StrId(692, "Make Run")) : Q(StrId(691, "Graph"));
  QString caption = QString("Talmik 7") + "    " + screen;
  if (!name.isEmpty()) caption += " - " + name;
  setWindowTitle(caption);
}

// ---------------------------------------------------------------------------
// Tool bars.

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

// Each screen's own bars, as it shows them when it is entered: the graph
// screen's, or the make-run screen's (with the gauge bar where edit mode
// shows it); the other screen's are hidden.
void TMain::ShowScreenBars() {
  const bool makeRun = ActiveScreen() == kMakeRunScreen;
  GraphToolBar->setVisible(!makeRun);
  MakeRunToolBar->setVisible(makeRun);
  if (!makeRun) ControlBar->hide();
  Action(makeRun ? TCommand::MakeRunToolBarAction : TCommand::GraphToolBarAction)->setChecked(true);
  PlaceBars();
}

void TMain::GraphToolBarStartDrag() { graphBarMoved_ = true; }
void TMain::MakeRunToolBarStartDrag() { makeRunBarMoved_ = true; }
void TMain::ControlBarStartDrag() { controlBarMoved_ = true; }

void TMain::FileActionExecute() {
  const bool graph = ActiveScreen() == kGraphScreen;
  using enum TCommand;
  for (TCommand c : {ExportData, ExportGraph, OpenFile, Reopen, CloseAll, Print, PrintPreview, PrintSetup, LoadRuns}) {
    Action(c)->setVisible(graph);
  }
  Action(TCommand::SaveTemplate)->setVisible(!graph && (options_ == nullptr || options_->OffersTemplateSaving()));
  Action(TCommand::LoadTemplate)->setVisible(!graph);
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

void TMain::QKStatusBarPanelHint(const QPoint& pos, QString& hint, bool& show) const {
  const QPoint barOrigin = QKStatusBar->mapTo(this, QPoint(0, 0));
  const auto& panels = QKStatusBar->Panels();
  for (std::size_t i = 0; i < panels.size(); ++i) {
    if (QKStatusBar->GetPanelRect(static_cast<int>(i)).translated(barOrigin).contains(pos)) {
      hint = panels[i].Text;
      show = true;
      return;
    }
  }
  show = false;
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

}  // namespace talmik7::shell
