// TMain: the program's main window. Two screens (graph and make-run) on one
// page control, the menus and tool bars of every command, the main status
// bar, the settings it keeps in the registry and the placement of the window.
//
// The graph page (run list, graph and graph commands) is the graph view's
// (TGraphViewCommands); the run-file tree and opening runs are
// TRunFileCommands'. The make-run gauge
// panel is GaugeCommands'; printing and the print preview are PrintCommands'.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QKeyEvent>
#include <QMainWindow>
#include <QRgb>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CryptData.h"
#include "DynamicLibrary.h"
#include "Graphinfo.h"
#include "SettingsKeys.h"
#include "command/CommandTable.h"
#include "graph/screen/GraphViewCommands.h"
#include "shell/ModalShellDialogs.h"
#include "shell/OptionsCommands.h"
#include "shell/ProgramSettings.h"
#include "shell/ShellResources.h"
#include "shell/ToolsCommands.h"

class QAction;
class QActionGroup;
class QMenu;
class QSplitter;
class QStackedWidget;
class QTimer;
class QToolBar;
class QTreeWidget;
class QPainter;

namespace talmik7::makerun {
class TMakeRunCommands;
class TMakeRunHost;
}  // namespace talmik7::makerun

namespace talmik7::platform {
class Registry;
}

namespace talmik7::print {
class TPrintCommands;
class TPrintHost;
}  // namespace talmik7::print

namespace talmik7 {
class TExportCommands;
class TExportDataHost;
class TGraphScreen;
class TGphData;
class TRunOpenReport;
class TRunFileCommands;
class TRunFileHost;
}  // namespace talmik7

namespace talmik7::shell {

class TQKStatusBar;
class THelpCommands;
class TRunConfigOpener;
class TAbortDialog;
class TMain;

using settingskeys::kGraphKey;
using settingskeys::kMakeRunKey;
using settingskeys::kPrintPreviewKey;
using settingskeys::kProgramKey;
using settingskeys::kSolmetKey;
using settingskeys::kTreeKey;

inline constexpr int kGraphScreen = 1;
inline constexpr int kMakeRunScreen = 2;

// The text drawn in a status panel `maxWidth` wide: unchanged when it is
// narrower, else shortened in the middle ("first n" + "..." + "last n+1",
// n from half the length down to 1, the first that is narrower; n = 1 when
// none is). A one-character text that does not fit gives "".
QString ShortenMiddle(const QString& text, int maxWidth, const std::function<int(const QString&)>& widthOf);

// The vertical bands of a left-to-right gradient over `width` pixels: one
// band per step of the largest colour difference; none when the colours
// are equal.
struct TGradientBand {
  int left;
  int right;  // exclusive
  QRgb colour;
};
std::vector<TGradientBand> GradientBands(QColor from, QColor to, int width);

class TMainGraphWindow;

class TMain : public QMainWindow {
  Q_OBJECT

 public:
  explicit TMain(const std::vector<std::string>& arguments = {}, QWidget* owner = nullptr);
  ~TMain() override;

  // The window's commands: an action by id, and whether a handler runs it.
  QAction* Action(TCommand c) const { return Commands->Action(c); }
  bool Handles(TCommand c) const;

  // The menus of the menu bar as the operator opens them.
  enum class TMenuBarMenu { File, Display, Search };
  // The menu's title (in the language shown).
  QString MenuTitle(TMenuBarMenu menu) const;
  // The menu's items as it shows them when it opens and closes again (the
  // File menu shows the items of the screen shown).
  QList<QAction*> MenuItems(TMenuBarMenu menu);
  // Whether the operator can reach the controls of a screen (kGraphScreen, kMakeRunScreen).
  bool ScreenEnabled(int screen) const;

  // Screens.
  void ChangeTabSheet(int screen);
  // Leaves the make-run screen for the graph screen (Escape while armed).
  void ShowGraphScreen();
  // The window's title for the run that is to be recorded next.
  void ShowRunInCaption(const std::string& runPath);
  void ShowGraphExecute();
  void ShowMakerunExecute();
  void TabSheetChanging();
  int ActiveScreen() const;
  // The command line or a second start named run files: they, not the
  // gauges, are what the operator asked to see.
  bool RunsAskedFor() const { return runsAskedFor_; }

  // Tool bars.
  bool GraphBarMoved() const { return graphBarMoved_; }
  bool MakeRunBarMoved() const { return makeRunBarMoved_; }
  bool ControlBarMoved() const { return controlBarMoved_; }
  void GraphToolBarStartDrag();
  void MakeRunToolBarStartDrag();
  void ControlBarStartDrag();

  // Status bar.
  void SetStatusText(const QColor& colour, const QString& text, int panel);
  void QKStatusBarDrawPanel(TQKStatusBar& bar, int panel, const QRect& rect, QPainter& painter);
  static void PaintGradient(QImage& bitmap, const QColor& from, const QColor& to);

  // Form events and settings.
  void FormShow();
  void FormResize();
  // The start-up notice of settings that could not be used (empty: none).
  QString SettingsNotice;
  void ShowSettingsNotice();
  QRect ScreenArea() const;
  bool FormCloseQuery();
  bool SaveSettings();  // false: not stored, the operator was told
  static std::string ExpandShellPath(const std::string& path);
  void UpdateCaption(const QString& name = {});
  void LocalizeCaptions();
  // Every text built from the string table after a language change: the
  // correction-factor menus, unit and channel names, captions, the graph's
  // titles, fonts and label texts, the magnifier menu, the make-run channel
  // names and the gauge titles.
  void RebuildTranslatedTexts();

  // The graph view: the run list and graph, the runs handed to the graph
  // and the graph's commands.
  TGraphViewCommands& GraphView() const { return *graphView_; }

  // Window messages and dropped files.
  void WMDropFiles(const std::vector<std::string>& files);
  void WMCopyData(std::uint32_t kind, const QByteArray& data);
  void WMEnterMenuLoop();
  void WMExitMenuLoop();
  void WMSetFocus();
  void WMSysCommand(unsigned command);
  bool InMenu() const { return inMenu_; }
  static bool PrintProgressCallback(std::uint32_t done, std::uint32_t total, TAbortDialog** dialog);

  // The tree, opening runs and recent files.
  TRunFileCommands& RunFiles() const { return *runFiles_; }
  void ListView1DragDrop();
  void ShowErrorMessage(const std::string& text);

  // What the Run Config command opens: the dialog with this window's tree,
  // units and live weather.
  std::unique_ptr<TRunConfigOpener> RunConfigOpener;

  // The status bar's hint: the text of the panel under `pos`.
  void QKStatusBarPanelHint(const QPoint& pos, QString& hint, bool& show) const;
  // The dialogs the commands open (a test hands the window its own).
  std::unique_ptr<TShellDialogs> Dialogs = std::make_unique<TModalShellDialogs>();

  // Menu handlers.
  void FileActionExecute();

  // Plain actions.
  void ExitExecute();

  // The make-run screen: the run loop, the dyno link, the gauges, load
  // control and tests, the simulated dyno, hardware set-up, the race timer.
  makerun::TMakeRunCommands& MakeRun() const { return *makeRun_; }

  // The program's own settings (read at start-up, stored as it closes).
  TProgramSettings& ProgramSettings() { return programSettings_; }
  const TProgramSettings& ProgramSettings() const { return programSettings_; }

  // Settings state.

  // The main status bar (hints, messages, the simulated dyno's state).
  TQKStatusBar& StatusBar() const { return *QKStatusBar; }
  // Display and Tools: tool bars, user levels, languages, Restore Default Settings.
  TOptionsCommands& Options() const { return *options_; }
  // Tools > Environment Options, Drum Information, System Information.
  TToolsCommands& Tools() const { return *tools_; }
  // Help: the readme, the maker's pages, About, the documents and tutorials.
  THelpCommands& Help() const { return *help_; }
  // File > Export Data, Export Graph.
  TExportCommands& Export() const { return *ExportCommands; }
  // File > Print, Print Preview, Print Setup.
  print::TPrintCommands& Print() const { return *PrintCommands; }

 protected:
  bool event(QEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  // The screens and their page control, the run list over the graph.
  QStackedWidget* PageControl1 = nullptr;
  QWidget* TabSheet1 = nullptr;  // the graph screen
  QWidget* TabSheet2 = nullptr;  // the make-run screen
  QSplitter* ListSplitter = nullptr;
  TExportCommands* ExportCommands = nullptr;
  print::TPrintCommands* PrintCommands = nullptr;
  QMenu* FileMenu = nullptr;
  QMenu* DisplayMenu = nullptr;
  QMenu* SearchMenu = nullptr;
  QMenu* MenuOf(TMenuBarMenu menu) const;
  // The table of the window's commands and their handlers.
  TCommandTable* Commands = nullptr;

  void BuildActions();
  void BuildMenus();
  void BuildToolBars();
  void BuildPages();
  void BuildGraphPage();
  void ApplyRunListBackground();
  void PlaceBars();
  void ShowScreenBars();
  void ReadProgramSettings(const std::vector<std::string>& arguments);
  void RefreshRunList();
  void changeEvent(QEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;

  TProgramSettings programSettings_;
  QActionGroup* screenGroup_ = nullptr;
  QImage runListBackground_;
  bool graphBarMoved_ = false;
  bool makeRunBarMoved_ = false;
  bool controlBarMoved_ = false;
  bool firstResizePending_ = false;
  // A restored placement waits for the window manager's frame to be fitted
  // to the screen; the wait ends after kFrameWait.
  bool fitFramePending_ = false;
  static constexpr int kFrameWait = 3000;  // ms: a window manager frames a new window well within this
  void FitFrameToScreen();
  // What the operator answered as the window was asked to close; kept
  // while it waits for a save, so nothing is asked twice.
  struct TCloseAnswers {
    bool saveRun = false;
    bool saveTemplate = false;
  };
  std::optional<TCloseAnswers> closeAnswers_;
  bool inMenu_ = false;
  bool treeShown_ = true;
  bool hasArguments_ = false;
  bool runsAskedFor_ = false;
  // Runs handed over by a second start are shown on the graph screen.
  void ShowHandedOverRuns();
  bool wasMaximised_ = false;
  // The run-file tree, opening runs, and what they need of the window.
  TRunFileCommands* runFiles_ = nullptr;
  std::unique_ptr<TRunFileHost> runFileHost_;
  // The window's tool bars of the make-run screen.
  QToolBar* MakeRunToolBar;
  QToolBar* ControlBar;
  QToolBar* RaceToolBar;
  // What the make-run commands reach of the window, and the commands.
  friend class TMainMakeRun;
  void BuildMakeRun();
  std::unique_ptr<makerun::TMakeRunHost> makeRunHost_;
  makerun::TMakeRunCommands* makeRun_ = nullptr;
  // What the graph view asks of the window, and the graph view itself with
  // the parts of it this window lays out.
  friend class TMainGraphWindow;
  std::unique_ptr<TMainGraphWindow> graphWindow_;
  TGraphViewCommands* graphView_ = nullptr;
  TGraphScreen* GraphScreen = nullptr;
  QTreeWidget* ListView1 = nullptr;  // the run list
  QWidget* RVGraph1 = nullptr;       // the graph
  QToolBar* GraphToolBar = nullptr;
  // The main status bar, the navigation bar and the menus the controllers fill.
  TQKStatusBar* QKStatusBar = nullptr;
  QToolBar* ToolBar1 = nullptr;
  QMenu* ToolBarsMenu = nullptr;
  QMenu* ToolbarSizeMenu = nullptr;
  QMenu* ToolsMenu = nullptr;
  QMenu* HelpMenu = nullptr;
  QMenu* ChangeStrings = nullptr;
  QMenu* UserLevelMenu = nullptr;
  // The options of the Display and Tools menus and what they reach of the window.
  friend class TMainOptions;
  void BuildOptions();
  std::unique_ptr<TOptionsHost> optionsHost_;
  TOptionsCommands* options_ = nullptr;
  // What the options of the Tools menu reach of the window.
  std::unique_ptr<TToolsHost> toolsHost_;
  TToolsCommands* tools_ = nullptr;
  THelpCommands* help_ = nullptr;
  // File > Export Data and what it needs of the window.
  void BuildExportCommands();
  std::unique_ptr<TExportDataHost> exportHost_;
  std::unique_ptr<print::TPrintHost> printHost_;
};

}  // namespace talmik7::shell
