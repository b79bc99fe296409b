// The graph page of the main window: the run graph with the run list above
// it, the graph tool bar's correction-factor combo and smoothing track bar,
// the correction-factor menus, the graph popup menus and every graph command.
//
// It feeds the graph: run files are loaded into its data set, every change
// that needs new values runs the data request (calculation, graphable
// channels, names, label texts, ranges, run list rows), and the view
// settings are read from the registry at start-up.
//
// The main window lends it what the window owns (its actions by name, the
// status bar, the recent lists and the Reopen menu, the splitters of the
// tree and the run list); anything not lent is made here, so the page also
// stands on its own in tests.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "SettingsKeys.h"
#include "command/CommandTable.h"
#include "graph/model/RVGraphSettings.h"
#include "graph/screen/GraphOptionValues.h"
#include "graph/screen/GraphOptions.h"
#include "graph/view/RVGraph.h"

class QAction;
class QActionGroup;
class QColor;
class QComboBox;
class QLabel;
class QMenu;
class QSlider;
class QSplitter;
class QToolBar;
class QWidget;

namespace talmik7 {
class TRunOpenReport;

namespace platform {
class Registry;
}

class TRunListView;

// What the graph page asks of the window that holds it.
class TGraphScreenWindow {
 public:
  virtual ~TGraphScreenWindow() = default;
  // A text in a panel of the window's status bar.
  virtual void SetStatusText(const QColor& colour, const QString& text, int panel) = 0;
  // The recent lists changed: the window's Reopen menu follows them.
  virtual void UpdateReopenMenu() = 0;
  // A graph font from the window's font values under `prefix`; a value
  // missing keeps the font's own.
  virtual void ReadFont(const platform::Registry& reg, const std::string& prefix, TGraphFont& font) = 0;
  // Runs load with their engine-speed data cleaned.
  virtual bool CleanRpmData() = 0;
  // The run information form, modal, on the run and the units; `apply`
  // stores what the form changed.
  virtual void ShowRunInfo(TRunData& run, TUnitList& units, const std::function<void()>& apply) = 0;
};

class TGraphScreen : public QObject, public TGraphOptionsApply, public TRVGraphSettingsSink {
  Q_OBJECT

 public:
  static constexpr const char* kGraphKey = settingskeys::kGraphKey;
  static constexpr std::size_t kMaxRecentFiles = 10;
  static constexpr std::size_t kMaxRecentFolders = 5;

  // The parts of the window the page is lent; every member may be left empty.
  struct THost {
    QWidget* Window = nullptr;          // owner of dialogs; holds CFCombo, SmoothingTrackBar, GraphToolBar by name
    TCommandTable* Commands = nullptr;  // the window's commands; the page makes its own without
    std::vector<std::string>* RecentFiles = nullptr;
    std::vector<std::string>* RecentFolders = nullptr;
    QSplitter* TreeSplitter = nullptr;  // the tree panel left of the list and graph
    QSplitter* ListSplitter = nullptr;  // the run list over the graph
  };
  // `listParent` and `graphParent` receive the run list and the graph.
  TGraphScreen(QWidget* listParent, QWidget* graphParent, TGraphScreenWindow& window, THost host);

  // A graph font from its values under `prefix` (see kGraphFontValues): a
  // value missing keeps the font's, one that cannot be used too.
  static void ReadGraphFont(const platform::Registry& reg, const std::string& prefix, TGraphFont& font);
  ~TGraphScreen() override;

  // ---- the model ----
  // The runs the page shows: the page keeps them and lends them to the graph,
  // and the print, export and make-run windows take them from here.
  TGphData& Model() { return model_; }
  const TGphData& Model() const { return model_; }

  // ---- controls ----
  TRVGraph* Graph = nullptr;
  TRunListView* ListView1 = nullptr;
  QComboBox* CFCombo = nullptr;
  QSlider* SmoothingTrackBar = nullptr;
  QLabel* SmoothingValueLabel = nullptr;
  QMenu* CorrectionFactor1 = nullptr;  // the Display menu's
  QMenu* CorrectionFactor2 = nullptr;  // the graph popup menu's
  QMenu* PopupMenu5 = nullptr;         // the graph popup menu
  QMenu* RunListPopup = nullptr;
  QMenu* MagBoxPopup = nullptr;
  QActionGroup* MouseModeGroup = nullptr;
  QActionGroup* LabelGroup = nullptr;
  QActionGroup* SmoothingGroup = nullptr;
  QActionGroup* GraphCountGroup = nullptr;

  // ---- main-window state ----
  std::vector<std::string> RecentFiles, RecentFolders;  // used when the host lends none
  bool GraphMaximized = false;
  bool TreeVisible = true;

  // A graph command's action: the window's, or the page's own.
  QAction* Action(TCommand c) const;
  TCommandTable& Commands() const { return *commands_; }

  // ---- feeding the graph ----
  void AddRunToGraph(const std::string& path);
  // AddRunToGraph for each path in turn, with the files loaded several at once.
  // Each path's load result; TGphData::kRunLimitReached for one the set had no room for.
  // The files not loaded go to `report`; without one they are told here in one message.
  // Only the runs loaded enter the recent lists.
  std::vector<int> AddRunsToGraph(const std::vector<std::string>& paths, TRunOpenReport* report = nullptr);
  // AddRunsToGraph with the files already loaded elsewhere: runs[k] from
  // paths[k] with its loader's result loaded[k].
  std::vector<int> AddLoadedRunsToGraph(const std::vector<std::string>& paths,
                                        std::vector<std::unique_ptr<TRunData>> runs,
                                        const std::vector<std::uint16_t>& loaded, TRunOpenReport* report = nullptr);
  // Whether runs are loaded with their engine speed cleaned (the window's choice).
  std::uint8_t CleanRpmFlag() { return window_.CleanRpmData() ? 1 : 0; }
  void GraphRequestData(QObject* Sender);
  // The run list's rows written again from the runs (dates and numbers in
  // the current language).
  void WriteRunListRows();
  void LoadLabelStrings(QStringList* list, int count);
  // Fills the magnifier menus of the page's graph and of each further view.
  void initMagBoxMenu();
  // The Set Zoom item: the magnification of `graph`'s magnifier.
  void setMBZoom(TRVGraph& graph);
  void ViewRunInfo1Click();
  void ApplyRunInfo();
  // The options dialog's values from the graph, and back.
  TGraphOptionValues GraphOptionsFromGraph() const;
  void ApplyGraphOptions(TGraphOptionValues& v);
  // The Properties... command: the graph options dialog, loaded from the graph.
  void GraphPropertiesClick();
  // The dialog's OK, Apply and Restore: the values go to the graph, the titles
  // and fonts to the settings.
  bool ApplyGraphOptions(TGraphOptions& dialog) override;
  // The default channels of the axes the options dialog offers (speed on X and
  // power on Y1 when none is stored), and storing them.
  static std::array<ChannelId, TRVGraph::kAxes> ReadDefaultAxisIds();
  static void WriteDefaultAxisIds(const std::array<ChannelId, TRVGraph::kAxes>& ids);
  void BuildCFMenus();
  void CorrectionFactorPicked(QObject* Sender);
  void LoadGraphSettings();
  // Writes the view settings the graph screen reads back at start-up.
  void SaveGraphSettings(platform::Registry& reg) const;
  void RefreshGraph();
  void SizeRunListColumns();
  // A further view of the page's runs for another window (the make-run
  // graph's): a run list and a graph of their own under `listParent` and
  // `graphParent`, observing the page's data set, looking and laid out as
  // the page's graph is now. The page's graph is left as it is; the view's
  // requests for data reach the page. Both go with their parents.
  // The view has the page's menus: the run list's and the graph's act on
  // the view they were opened on (ActingGraph), the magnifier's channel menu
  // on the view's own magnifier.
  struct TView {
    TRunListView* list = nullptr;
    TRVGraph* graph = nullptr;
  };
  TView MakeView(QWidget* listParent, QWidget* graphParent);
  // The graph and run list the graph commands act on: those of the view
  // whose menu the operator opened last, while it lives, else the page's own.
  TRVGraph& ActingGraph() const;
  TRunListView& ActingList() const;
  static bool IsValidFloat(float x) { return TGphData::ValidFloat(x); }
  void PopupMenu5Popup();
  void RemoveAllRuns();
  // The folder part of a path: up to and including its last "/" or "\".
  static std::string FolderOf(const std::string& path);

  // ---- commands ----
  void UpdateGraphActions();
  void SmoothingCommand(QAction* Sender);
  void SmoothingTrackBarChange(int position);
  void RemoveSelectedRuns();
  void MaxGraph();
  void NumGraphsCommand(int n);
  void GraphEgg();
  // The vertical cursor position that switches picture mode on today.
  static int EggTrigger(int dayOfMonth);
  void GraphAutoScalingChange();

  // Data requests run so far (what a repeated command must not add to).
  int RequestCount() const { return requests_; }

  // What the graph changes of its stored look goes under the graph key.
  void StoreGraphSettings(const TRVGraphSettings& changed) override;
  // Rescale: the axes fitted to the runs again, automatic scaling on.
  void Rescale();

 private:
  void BuildActions();
  void BuildMenus();
  void Redraw();
  void Status(const QString& text);
  std::vector<std::string>& Files() { return host_.RecentFiles ? *host_.RecentFiles : RecentFiles; }
  std::vector<std::string>& Folders() { return host_.RecentFolders ? *host_.RecentFolders : RecentFolders; }
  void ShowScaleMode();
  void WriteRunListRows(TRunListView& list) const;
  // The commands act on `graph` and `list` from now on; the check marks follow.
  void ActOn(TRVGraph* graph, TRunListView* list);
  void FillMagBoxMenu(QMenu* menu, TRVGraph& graph);
  // The graph's own changes of scaling and magnifier reach the check marks.
  void FollowMarks(TRVGraph& graph);
  // The further views while they live, each with its magnifier's menu.
  struct TFurtherView {
    QPointer<TRVGraph> graph;
    QPointer<TRunListView> list;
    QPointer<QMenu> magMenu;
  };
  std::vector<TFurtherView> views_;
  QPointer<TRVGraph> actingGraph_;
  QPointer<TRunListView> actingList_;
  void WriteTitlesAndFonts() const;

  TGraphScreenWindow& window_;
  THost host_;
  // Made before the graph and kept until the graph is gone (the destructor).
  TGphData model_;
  // The recent lists, the run ranges and the report of runs just added.
  void RunsAdded(const std::vector<std::string>& paths, const std::vector<int>& results, TRunOpenReport* report);
  TCommandTable* commands_ = nullptr;
  QWidget* holder_ = nullptr;  // parent of the controls the host does not lend
  std::vector<QAction*> cfItems1_, cfItems2_;
  QList<int> savedTreeSizes_, savedListSizes_;
  int requests_ = 0;
  // The graph while it lives (the window may free it before the page).
  QPointer<TRVGraph> graphAlive_;
};

}  // namespace talmik7
