// The graph page's runs: loading them into the data set, the data request,
// the run list and its commands, run information and the magnifier's menu.
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QSplitter>
#include <QToolBar>
#include <QTreeWidgetItem>
#include <algorithm>

#include "QtText.h"
#include "Resource.h"
#include "Solmet32.h"
#include "UserPrompt.h"
#include "graph/screen/GraphScreen.h"
#include "graph/screen/MBZoom.h"
#include "graph/screen/RunOpenReport.h"
#include "graph/view/MagBox.h"
#include "graph/view/MultiLabel.h"
#include "graph/view/RunListView.h"
#include "vcl/Fonts.h"
#include "vcl/Format.h"
#include "vcl/LanguageText.h"

namespace talmik7 {

namespace {

// Runs come in through AddRunsToGraph or AddLoadedRunsToGraph, and RunsAdded turns their result
// codes into recent-list entries and failure messages. GraphRequestData recalculates the shared
// model_, reloads names, units and labels and rewrites the run lists; callers then use ReInit to
// redraw a graph. Views made by MakeView share model_ but have a graph and list of their own.
// ActOn records the pair that ActingGraph and ActingList hand to the commands, so it has to come
// before a view's menu opens. UpdateGraphActions brings the shared actions into line with the
// acting graph.
constexpr int kLabelCount = TRVGraph::kLabelStringCount;

// Gives the lowest selected row, or -1 when nothing is selected. Row r stands for run r, so
// callers use the answer as a run index.
int FirstSelectedRow(const TRunListView* list) {
  for (int r = 0; r < list->RowCount(); ++r)
    if (list->Row(r)->isSelected()) return r;
  return -1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Runs.

std::string TGraphScreen::FolderOf(const std::string& path) {
  // Either kind of slash ends the folder, and it stays on the result: "C:\runs\a.dat" gives
  // "C:\runs\". A bare file name has no folder and gives an empty string.
  const std::size_t last = path.find_last_of("/\\");
  return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

void TGraphScreen::AddRunToGraph(const std::string& path) { AddRunsToGraph({path}); }

// The model loads and appends in one call; RunsAdded then matches its result codes to the paths by
// position, and the caller gets the same codes back.
std::vector<int> TGraphScreen::AddRunsToGraph(const std::vector<std::string>& paths, TRunOpenReport* report) {
  const std::vector<int> results = model_.LoadAndAppendRuns(paths, this, CleanRpmFlag());
  RunsAdded(paths, results, report);
  return results;
}

// Takes runs that are already in memory. They come in by value and are moved on to the model, so
// the caller gives up their ownership.
std::vector<int> TGraphScreen::AddLoadedRunsToGraph(const std::vector<std::string>& paths,
                                                    std::vector<std::unique_ptr<TRunData>> runs,
                                                    const std::vector<std::uint16_t>& loaded, TRunOpenReport* report) {
  std::vector<int> results = model_.AppendLoadedRuns(std::move(runs), loaded, this);
  // Paths without a result are marked as past the run limit, so that RunsAdded reports them: with
  // five paths and three results, the last two get that code.
  results.resize(paths.size(), TGphData::kRunLimitReached);
  RunsAdded(paths, results, report);
  return results;
}

// Shared end of both ways of adding runs. The entries of paths and results belong together by
// position, and report may be null.
void TGraphScreen::RunsAdded(const std::vector<std::string>& paths, const std::vector<int>& results,
                             TRunOpenReport* report) {
  TGphData& data = model_;

  // Keeps a recent list free of duplicates, newest at the back. An entry already there moves to
  // the end, and the oldest falls off the front once max is exceeded: adding b to a, b, c gives a,
  // c, b.
  auto remember = [](std::vector<std::string>& list, const std::string& entry, std::size_t max) {
    std::erase(list, entry);
    list.push_back(entry);
    if (list.size() > max) list.erase(list.begin());
  };
  // Without a caller's report the files not loaded are told here, in one message.
  TRunOpenReport own;
  TRunOpenReport& told = report ? *report : own;
  bool loaded = false;
  // The shorter of the two vectors ends the loop, so neither is indexed past its end.
  for (std::size_t k = 0; k < paths.size() && k < results.size(); ++k) {
    // Tested before the low byte, so that the limit code is not taken for a load failure whatever
    // its low byte holds.
    if (results[k] == TGphData::kRunLimitReached) {
      told.PastLimit(paths[k]);
    } else if ((results[k] & 0xFF) != 0) {
      // Reached when the low byte of the result is not zero. A result such as 0x0100 has a zero
      // low byte and counts as opened.
      told.Failed(paths[k], results[k]);
    } else {
      // Only runs really opened go to the recent lists.
      loaded = true;
      remember(Files(), paths[k], kMaxRecentFiles);
      remember(Folders(), FolderOf(paths[k]), kMaxRecentFolders);
    }
  }
  // Done after the loop, so one update of the menu covers all the files opened.
  if (loaded) window_.UpdateReopenMenu();
  if (loaded) {
    data.CalcRunRanges(data.NumRuns() - 1);
    // The magnifier's menu names each run, so it has to be filled again once runs were added.
    initMagBoxMenu();
  }
  // own stays empty when the caller passed a report, because told then refers to the caller's;
  // telling the user is left to the caller in that case.
  if (!report && !own.Empty()) {
    platform::MessageBox(own.Text(), StrId(850, "Error"), platform::MB_OK | platform::MB_ICONWARNING);
  }
}

// Brings data and texts into step but does not redraw: SmoothingCommand, ApplyRunInfo and the
// other callers follow it with ReInit. The sender is not used, so a graph and the page can both
// ask in the same way.
void TGraphScreen::GraphRequestData(QObject*) {
  if (!Graph) return;
  ++requests_;
  TGphData& data = model_;
  const std::uint16_t result = CalculateData(&data);
  // The low byte alone decides whether the calculation failed, while the message shows the whole
  // code. The steps below run after an error too, so menus and lists still match the runs.
  if ((result & 0xFF) != 0) {
    platform::MessageBox(
        StrId(858, "Error Calculating Data\r\nCalculateData Returned With Error: ") + std::to_string(result),
        StrId(850, "Error"), platform::MB_OK | platform::MB_ICONWARNING);
  }
  UpdateGraphable(&data);
  LoadChannelStrings(&data);
  LoadUnitsStrings(&data);
  initMagBoxMenu();
  LoadLabelStrings(&model_.LabelStrings, kLabelCount);
  for (int r = 0; r < data.NumRuns(); ++r) data.CalcRunRanges(r);
  WriteRunListRows();
}

// The page's own list comes first, then those of the further views. A view's list pointer is
// guarded and turns null when the list is deleted, which skips it here.
void TGraphScreen::WriteRunListRows() {
  WriteRunListRows(*ListView1);
  for (const TFurtherView& v : views_)
    if (v.list) WriteRunListRows(*v.list);
}

// Only rewrites texts in rows that exist; it adds and removes none. The smaller of the run count
// and the row count ends the loop.
void TGraphScreen::WriteRunListRows(TRunListView& list) const {
  const TGphData& data = model_;
  for (int r = 0; r < data.NumRuns() && r < list.RowCount(); ++r) {
    QTreeWidgetItem* row = list.Row(r);
    // Column 5 is the last one written below, so a row with fewer than six columns is left as it
    // is.
    if (row->columnCount() < 6) continue;
    const TRunData& run = *data.Runs[static_cast<std::size_t>(r)];
    row->setText(0, Q(run.FileName));
    row->setText(1, Q(run.Title));
    row->setText(2, Q(RunDateText(run)));
    row->setText(3, Q(run.Code));
    row->setText(4, Q(run.Path));
    row->setText(5, GearRatioText(run));
  }
}

// MakeView hooks this to its graph's request for strings, so the texts come from the page's model
// in a further view too.
void TGraphScreen::LoadLabelStrings(QStringList* list, int count) {
  TRVGraph::StandardLabelStrings(&model_, list, count);
}

// With no runs left, filling the magnifier's menus only empties them.
void TGraphScreen::RemoveAllRuns() {
  model_.ClearRuns();
  initMagBoxMenu();
  RefreshGraph();
}

// ---------------------------------------------------------------------------
// The magnifier box's menu.

void TGraphScreen::initMagBoxMenu() {
  // Does nothing until both the graph and its popup menu exist, so callers need not check for
  // them.
  if (!Graph || !MagBoxPopup) return;
  FillMagBoxMenu(MagBoxPopup, *Graph);
  for (const TFurtherView& v : views_)
    if (v.graph && v.magMenu) FillMagBoxMenu(v.magMenu, *v.graph);
}

// Builds one graph's magnifier menu afresh. Besides filling the menu it may correct the box's run
// and channel slot, so that the ticks do not name a run that is gone or an axis without a channel.
void TGraphScreen::FillMagBoxMenu(QMenu* menu, TRVGraph& graph) {
  // Cleared ahead of the test for runs, so removing the last run leaves an empty menu and not
  // stale entries.
  menu->clear();
  TMagBox* box = graph.Magnifier().Box();
  const TGphData& data = model_;
  if (data.NumRuns() == 0 || !box) return;

  QMenu* runs = menu->addMenu(Q(StrId(689, "Run")));
  QMenu* channels = menu->addMenu(Q(StrId(116, "Channel")));
  QAction* follow = menu->addAction(Q(StrId(853, "Follow Data")));
  QAction* zoom = menu->addAction(Q(StrId(854, "Set Zoom")));

  // An action group is exclusive unless told otherwise, so ticking one run unticks the others.
  auto* runGroup = new QActionGroup(runs);
  // The box may still point at a run since removed: with three runs, a CurrentRun of 3 falls back
  // to 0. There is at least one run here, so 0 exists.
  if (box->CurrentRun < 0 || box->CurrentRun >= data.NumRuns()) box->CurrentRun = 0;
  for (int r = 0; r < data.NumRuns(); ++r) {
    const TRunData& run = *data.Runs[static_cast<std::size_t>(r)];
    QAction* item = runs->addAction(Labelled(Q(run.FileName)) + Q(run.Title));
    item->setCheckable(true);
    item->setData(r);
    // The graph may hold fewer icons than there are runs; a run beyond them is listed without one.
    if (r < static_cast<int>(graph.RunIcons().size()))
      item->setIcon(QIcon(QPixmap::fromImage(graph.RunIcons()[static_cast<std::size_t>(r)])));
    item->setChecked(r == box->CurrentRun);
    runGroup->addAction(item);
    // Naming the box as context ends the connection when the box is deleted, so the lambda cannot
    // run on a dead one.
    connect(item, &QAction::triggered, box, [box, r] { box->RunChanged(r); });
  }
  auto* axisGroup = new QActionGroup(channels);
  std::vector<QAction*> axisItems;
  bool ticked = false;
  // The items count axes from 1, while SelectedIds and FChannelSlot count from 0: axis 3 reads
  // SelectedIds[2] and is ticked when FChannelSlot is 2. Axes without a channel are left out.
  for (int axis = 1; axis <= 6; ++axis) {
    if (data.SelectedIds[static_cast<std::size_t>(axis - 1)] == ChannelType::None) continue;
    QAction* item = channels->addAction(Q(StrId(852, "Axis")) + " " + QString::number(axis));
    item->setCheckable(true);
    item->setData(axis);
    item->setChecked(axis == box->FChannelSlot + 1);
    ticked |= axis == box->FChannelSlot + 1;
    axisGroup->addAction(item);
    axisItems.push_back(item);
    connect(item, &QAction::triggered, box, [box, axis] { box->ChannelChanged(axis); });
  }
  // The box's slot has no channel now, so it moves to the first axis offered: if only axes 2 and 4
  // are listed, the slot becomes 1. With no axis listed it stays as it was.
  if (!ticked && !axisItems.empty()) {
    box->FChannelSlot = axisItems.front()->data().toInt() - 1;
    axisItems.front()->setChecked(true);
  }
  follow->setCheckable(true);
  follow->setChecked(box->followData);
  connect(follow, &QAction::triggered, box, [box] { box->SetFollowData(); });
  // This connection lasts as long as the page, which can outlive a further view's graph, hence the
  // guarded pointer.
  QPointer<TRVGraph> shown = &graph;
  connect(zoom, &QAction::triggered, this, [this, shown] {
    if (shown) setMBZoom(*shown);
  });
}

void TGraphScreen::setMBZoom(TRVGraph& graph) {
  TMagBox* box = graph.Magnifier().Box();
  if (!box) return;
  float x = static_cast<float>(box->ZoomX), y = static_cast<float>(box->ZoomY);
  {
    // The dialog works on x and y through their addresses, so both are declared outside this block
    // and outlive it.
    TMBZoom dialog(&x, &y, &graph);
    dialog.exec();
  }
  // Whatever the outcome: OK stored the factors, a failed Y kept a valid X.
  box->ZoomX = x;
  box->ZoomY = y;
  graph.ReInit();
}

// ---------------------------------------------------------------------------
// Run information.

void TGraphScreen::ViewRunInfo1Click() {
  // Reads the list being acted on, so a double click in a further view opens the run of that
  // view's row.
  const int row = FirstSelectedRow(&ActingList());
  TGphData& data = model_;
  // Rejects the -1 of an empty selection as well as a row beyond the runs, before Runs is indexed.
  if (row < 0 || row >= data.NumRuns()) return;
  window_.ShowRunInfo(*data.Runs[static_cast<std::size_t>(row)], data.Units, [this] { ApplyRunInfo(); });
}

void TGraphScreen::ApplyRunInfo() {
  // The dialog wrote the file (and named a failure); the list and the graph
  // show the run's texts as they are now.
  GraphRequestData(this);
  ActingGraph().ReInit();
}

// ---------------------------------------------------------------------------
// The run list.

void TGraphScreen::RefreshGraph() {
  Graph->ReInit();
  SizeRunListColumns();
}

// Gives each column of the page's own list the widest of its heading, its cell texts and Qt's
// fitted width, and at least 15 pixels. MakeView copies the widths to a new view.
void TGraphScreen::SizeRunListColumns() {
  const QFontMetrics header(ListView1->header()->font());
  const QFontMetrics rows(ListView1->font());
  const int imageWidth = ListView1->iconSize().width();
  for (int c = 0; c < ListView1->columnCount(); ++c) {
    // A heading 40 pixels wide asks for 55; a cell text of 60 pixels in a later column asks for 70
    // and wins.
    int width = header.horizontalAdvance(ListView1->headerItem()->text(c)) + 15;
    for (int r = 0; r < ListView1->RowCount(); ++r) {
      const QTreeWidgetItem* row = ListView1->Row(r);
      // The first column leaves room for an icon beside the text: a text of 60 pixels with a
      // 16-pixel icon asks for 86.
      if (c == 0)
        width = std::max(width, rows.horizontalAdvance(row->text(0)) + imageWidth + 10);
      else if (c < row->columnCount())
        width = std::max(width, rows.horizontalAdvance(row->text(c)) + 10);
    }
    // The list's own padding around icons and texts is wider than the
    // margins the rule allows for; nothing is cut short.
    ListView1->resizeColumnToContents(c);
    // The column has just been fitted to its contents, so columnWidth is Qt's own figure here, and
    // taking the maximum can only widen it.
    ListView1->setColumnWidth(c, std::max({width, 15, ListView1->columnWidth(c)}));
  }
}

// Builds a further list and graph over the same model_. The given parents own the widgets; the
// page keeps only guarded pointers to them and forgets the view when its graph is destroyed.
TGraphScreen::TView TGraphScreen::MakeView(QWidget* listParent, QWidget* graphParent) {
  TView view;
  view.list = new TRunListView(listParent);
  view.list->setObjectName("ViewRunList");
  view.list->setFont(ListView1->font());
  for (int c = 0; c < ListView1->columnCount(); ++c)
    view.list->headerItem()->setText(c, ListView1->headerItem()->text(c));
  view.graph = new TRVGraph(graphParent, model_);
  view.graph->setObjectName("ViewGraph");
  view.graph->resize(Graph->size());
  view.graph->SetOnRequestData([this](QObject* sender) { GraphRequestData(sender); });
  view.graph->SetOnLoadStrings([this](QStringList* list, int count) { LoadLabelStrings(list, count); });
  view.graph->SetListView(view.list);
  view.graph->LoadedBeside(*Graph);
  for (int c = 0; c < ListView1->columnCount(); ++c) view.list->setColumnWidth(c, ListView1->columnWidth(c));

  // The page's menus, in the view's window, acting on this view.
  QPointer<TRVGraph> graph = view.graph;
  QPointer<TRunListView> list = view.list;
  // The copy holds the same QAction objects as the page's menu, so ticks and enabled states agree
  // in both. Passing on aboutToShow lets whatever prepares the original menu run for the copy as
  // well.
  const auto copyOf = [](QMenu* menu, QWidget* parent) {
    auto* copy = new QMenu(parent);
    copy->setObjectName(menu->objectName());
    copy->addActions(menu->actions());
    connect(copy, &QMenu::aboutToShow, menu, &QMenu::aboutToShow);
    return copy;
  };
  QMenu* listMenu = copyOf(RunListPopup, view.list);
  QMenu* graphMenu = copyOf(PopupMenu5, view.graph);
  view.list->setContextMenuPolicy(Qt::CustomContextMenu);
  // ActOn comes before the popup, so the ticks and commands already belong to this view when the
  // menu opens. The guards catch a graph or list deleted in the meantime.
  connect(view.list, &QWidget::customContextMenuRequested, this, [this, graph, list, listMenu](const QPoint& p) {
    if (!graph || !list) return;
    ActOn(graph, list);
    // For a scrolling widget Qt gives this position in viewport coordinates, so the viewport maps
    // it; the graph below maps its own.
    listMenu->popup(list->viewport()->mapToGlobal(p));
  });
  // ViewRunInfo1Click takes its row from ActingList, so this view has to become the acting one
  // first.
  connect(view.list, &QTreeWidget::itemDoubleClicked, this, [this, graph, list] {
    if (!graph || !list) return;
    ActOn(graph, list);
    ViewRunInfo1Click();
  });
  view.graph->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(view.graph, &QWidget::customContextMenuRequested, this, [this, graph, list, graphMenu](const QPoint& p) {
    if (!graph || !list) return;
    ActOn(graph, list);
    graphMenu->popup(graph->mapToGlobal(p));
  });
  FollowMarks(*view.graph);
  // Each view needs a magnifier menu of its own, because the ticks follow that view's box.
  auto* magMenu = new QMenu(view.graph);
  magMenu->setObjectName("magBoxPopup");
  view.graph->Magnifier().SetPopupMenu(magMenu);
  // From here on initMagBoxMenu and WriteRunListRows serve this view too.
  views_.push_back({graph, list, magMenu});
  FillMagBoxMenu(magMenu, *view.graph);
  // Gone with its window: the commands act on the page's own graph again.
  // (A widget tells of its end before its guards clear, and a guard of it
  // would cast what is no longer a graph: the view is known by its list,
  // which goes after it.)
  connect(view.graph, &QObject::destroyed, this, [this, list] {
    std::erase_if(views_, [&list](const TFurtherView& v) { return v.list.isNull() || v.list == list; });
    // Closing a view that is not the acting one leaves the commands where they are.
    if (actingList_ && actingList_ != list) return;
    actingGraph_ = nullptr;
    actingList_ = nullptr;
    if (graphAlive_) UpdateGraphActions();
  });
  return view;
}

// The graph and the list fall back together: if either pointer is unset, both functions answer
// with the page's own, so the two come from the same view.
TRVGraph& TGraphScreen::ActingGraph() const { return actingGraph_ && actingList_ ? *actingGraph_ : *Graph; }

TRunListView& TGraphScreen::ActingList() const { return actingGraph_ && actingList_ ? *actingList_ : *ListView1; }

void TGraphScreen::ActOn(TRVGraph* graph, TRunListView* list) {
  // Compared before the assignment below, since ActingGraph reads actingGraph_. The actions are
  // refreshed only when another graph takes over.
  const bool changed = graph != &ActingGraph();
  actingGraph_ = graph;
  actingList_ = list;
  if (changed && graphAlive_) UpdateGraphActions();
}

// Sets the tick but does not clear it; UpdateGraphActions does both.
void TGraphScreen::PopupMenu5Popup() {
  if (ActingGraph().View().Magnifyer) Action(TCommand::MagBox)->setChecked(true);
}

// ---------------------------------------------------------------------------
// Commands.

void TGraphScreen::UpdateGraphActions() {
  // View and scale flags come from the acting graph, while smoothing and the correction factor
  // come from the model all views share. setChecked raises toggled but not triggered.
  const TRVGraph& g = ActingGraph();
  const std::array<TCommand, 3> modes = {TCommand::ZoomMode, TCommand::PanMode, TCommand::PointModeAction};
  // The clamp keeps the index inside the three modes: a stored value of 5 would tick the last one.
  Action(modes[static_cast<std::size_t>(std::clamp(static_cast<int>(g.View().ZoomMode), 0, 2))])->setChecked(true);
  const std::array<TCommand, 4> labels = {TCommand::DisplayNothing, TCommand::DisplayMaxValues,
                                          TCommand::DisplayConditions, TCommand::DisplayTitles};
  // Types 0 to 3 have an action each. The settings also admit 4 and 5, and for those all four
  // ticks are cleared.
  if (g.View().LabelType >= 0 && g.View().LabelType <= 3) {
    Action(labels[static_cast<std::size_t>(g.View().LabelType)])->setChecked(true);
  } else {
    for (TCommand n : labels) Action(n)->setChecked(false);
  }
  const int smoothing = model_.Smoothing;
  if (smoothing >= 0 && smoothing <= 5) Action(CommandOfSmoothing(smoothing))->setChecked(true);
  {
    // Blocked so that showing the value is not taken for a move of the slider.
    const QSignalBlocker quiet(SmoothingTrackBar);
    SmoothingTrackBar->setValue(smoothing);
  }
  SmoothingValueLabel->setText(" " + QString::number(smoothing) + " ");
  Action(TCommand::ForceScaling)->setChecked(g.Scale().ForceScale);
  Action(TCommand::SnapToScale)->setChecked(g.Scale().SnapToScale);
  Action(TCommand::Negative)->setChecked(g.Scale().ShowNegative);
  Action(TCommand::Autoscaling)->setChecked(g.Scale().AutoScaling);
  Action(TCommand::Cursor)->setChecked(g.View().DisplayCursor);
  commands_->Refresh(TCommand::MagBox);
  Action(TCommand::MagBox)->setChecked(g.View().Magnifyer);
  Action(TCommand::CoordDisplay)->setChecked(g.View().DisplayCoordinates);
  const int cf = model_.SelectedCF;
  if (cf >= 1 && cf < CFCombo->count()) {
    const QSignalBlocker quiet(CFCombo);
    CFCombo->setCurrentIndex(cf);
  }
  if (g.Scale().NumGraphs >= 1 && g.Scale().NumGraphs <= 3)
    Action(CommandOfGraphCount(g.Scale().NumGraphs))->setChecked(true);
  Action(TCommand::MaxGraph)->setChecked(GraphMaximized);
}

// Finds the level by comparing Sender with the six smoothing actions; null or an unknown action
// means level 0. The slider comes here too, by way of SmoothingTrackBarChange.
void TGraphScreen::SmoothingCommand(QAction* Sender) {
  int v = 0;
  for (int i = 0; i <= 5; ++i)
    if (Sender && Sender == Action(CommandOfSmoothing(i))) v = i;
  {
    const QSignalBlocker quiet(SmoothingTrackBar);
    SmoothingTrackBar->setValue(v);
  }
  SmoothingValueLabel->setText(" " + QString::number(v) + " ");
  TGphData& data = model_;
  const int before = data.Smoothing;
  data.Smoothing = v;
  // Picking the level already set costs no recalculation.
  if (v != before) {
    GraphRequestData(this);
    ActingGraph().ReInit();
  }
  if (Sender) {
    // Clearing the tick first makes the second call a real change, so toggled is raised even if
    // the action was ticked before.
    Sender->setChecked(false);
    Sender->setChecked(true);
  }
}

void TGraphScreen::SmoothingTrackBarChange(int position) {
  if (position < 0 || position > 5) return;
  SmoothingCommand(Action(CommandOfSmoothing(position)));
}

void TGraphScreen::NumGraphsCommand(int n) {
  const int before = ActingGraph().Scale().NumGraphs;
  ActingGraph().SetNumGraphs(n);
  Action(CommandOfGraphCount(n))->setChecked(true);
  // The count is read back from the graph, so a request that left it unchanged causes no redraw.
  if (ActingGraph().Scale().NumGraphs != before) Redraw();
}

void TGraphScreen::RemoveSelectedRuns() {
  TRunListView& list = ActingList();
  if (FirstSelectedRow(&list) < 0) return;
  // Goes on only if the list has the focus, or is its window's focus widget while that window is
  // not active. Otherwise the command would remove runs while the user works elsewhere.
  if (!list.hasFocus() && list.window()->focusWidget() != &list) return;
  list.setUpdatesEnabled(false);
  int n = 0;
  for (int r = 0; r < list.RowCount(); ++r) n += list.Row(r)->isSelected() ? 1 : 0;
  const int first = FirstSelectedRow(&list);
  // A deletion moves the rows below it up, so each pass searches for the first selected row anew.
  // n was counted beforehand and bounds the passes.
  for (int i = 0; i < n; ++i) {
    const int row = FirstSelectedRow(&list);
    if (row < 0) break;
    model_.DeleteRun(row);
  }
  if (list.RowCount() > 0) {
    // Selects the row that moved into the first gap, or the last row if the gap was at the end. Of
    // five rows, deleting 1 and 2 selects row 1; deleting 3 and 4 leaves three rows and selects
    // row 2.
    const int row = first < list.RowCount() ? first : first - 1;
    const QSignalBlocker quiet(list.selectionModel());
    list.clearSelection();
    list.setCurrentItem(list.Row(row));
    list.Row(row)->setSelected(true);
  }
  list.setUpdatesEnabled(true);
  GraphRequestData(this);
  ActingGraph().SetAxisBtnTags();
  ActingGraph().ReInit();
  SizeRunListColumns();
}

// Switches between the full layout and the graph alone. Splitter sizes are read before the panes
// are hidden, because a splitter reports 0 for a hidden pane, and set again after they are shown.
void TGraphScreen::MaxGraph() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QWidget* window = host_.Window ? host_.Window : Graph->window();
  window->setUpdatesEnabled(false);
  QWidget* tree = host_.TreeSplitter && host_.TreeSplitter->count() > 0 ? host_.TreeSplitter->widget(0) : nullptr;
  QWidget* list = ListView1;
  if (GraphMaximized) {
    if (list) list->show();
    // ApplyGraphOptions leaves TreeVisible alone while the graph is maximized, so a tree that was
    // switched off before stays hidden.
    if (tree && TreeVisible) tree->show();
    if (host_.TreeSplitter && !savedTreeSizes_.isEmpty()) host_.TreeSplitter->setSizes(savedTreeSizes_);
    if (host_.ListSplitter && !savedListSizes_.isEmpty()) host_.ListSplitter->setSizes(savedListSizes_);
    GraphMaximized = false;
  } else {
    if (host_.TreeSplitter) savedTreeSizes_ = host_.TreeSplitter->sizes();
    if (host_.ListSplitter) savedListSizes_ = host_.ListSplitter->sizes();
    if (tree) tree->hide();
    if (list) list->hide();
    GraphMaximized = true;
  }
  Action(TCommand::MaxGraph)->setChecked(GraphMaximized);
  window->setUpdatesEnabled(true);
  QApplication::restoreOverrideCursor();
}

// Negative for each day of the month: day 1 gives -48 and day 31 gives -1158.
int TGraphScreen::EggTrigger(int dayOfMonth) { return -(dayOfMonth * 37 + 11); }

// Switches the mode on only if the cursor is displayed and stands at today's trigger position.
// Once on, the next call switches it off wherever the cursor is.
void TGraphScreen::GraphEgg() {
  TRVGraph& g = *Graph;
  if (!g.View().EggMode && g.View().DisplayCursor && g.Cursor().Pos == EggTrigger(QDate::currentDate().day())) {
    g.SetEggMode(true);
  } else if (g.View().EggMode) {
    g.SetEggMode(false);
  }
}

}  // namespace talmik7
