/*
 * Connects the graph control with the run list, the command actions, the menus and the stored
 * settings. Most user actions change a field or setter of Graph or its data, put the action's tick
 * in line with it and then redraw. When the change affects calculated values, GraphRequestData
 * runs before the redraw: it recalculates and refreshes names, label texts, ranges and list rows.
 * LoadGraphSettings has to run after construction to fill the correction factors, units and their
 * menus. Row r of the list stands for run r of the data, and several methods depend on that match.
 */
#include "graph/GraphScreen.h"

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

#include "Registry.h"
#include "Resource.h"
#include "Solmet32.h"
#include "UserPrompt.h"
#include "graph/MBZoom.h"
#include "graph/MagBox.h"
#include "graph/MultiLabel.h"
#include "graph/RunListView.h"
#include "vcl/Fonts.h"
#include "vcl/Format.h"

namespace talmik7 {

using platform::Registry;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

constexpr int kLabelCount = TRVGraph::kLabelStringCount;
// LoadGraphSettings compares this with the current language offset, and on a match uses one fixed
// Japanese font instead of the stored fonts.
constexpr int kJapaneseOffset = 2500;

// The graph's fonts as the main window's form gives them.
TGraphFont FormFont(int cellHeight) { return TGraphFont{MakeFont("Verdana", cellHeight, 0, true), clBlack}; }

// Registry reads that fall back on a missing value or one of another type.
int ReadInt(const Registry& reg, const std::string& name, int fallback) {
  try {
    // A missing value and a failed read both end in the caller's fallback, so loading settings is
    // not stopped by one bad entry.
    return reg.ValueExists(name) ? reg.ReadInteger(name, fallback) : fallback;
  } catch (const std::exception&) {
    return fallback;
  }
}
bool ReadBool(const Registry& reg, const std::string& name, bool fallback) {
  try {
    return reg.ValueExists(name) ? reg.ReadBool(name, fallback) : fallback;
  } catch (const std::exception&) {
    return fallback;
  }
}
double ReadFloat(const Registry& reg, const std::string& name, double fallback) {
  try {
    return reg.ValueExists(name) ? reg.ReadFloat(name, fallback) : fallback;
  } catch (const std::exception&) {
    return fallback;
  }
}
std::string ReadText(const Registry& reg, const std::string& name) {
  try {
    // A failed read gives an empty text. Callers that have to tell a missing entry from an empty
    // one test ValueExists themselves.
    return reg.ReadString(name);
  } catch (const std::exception&) {
    return {};
  }
}

// The gear ratio column: the selected gear of the run's first X channel.
QString GearRatioText(const TRunData& run) {
  const TChannel* x = run.XChannels.empty() ? nullptr : run.XChannels.front();
  // The selected gear is an index into Ratio, so it is checked against the size before use; a run
  // without X channels or gears falls through to N/A. A ratio of exactly 1 also shows as N/A.
  if (x && x->Gears && x->Gears->SelectedGear < x->Gears->Ratio.size()) {
    const float ratio = x->Gears->Ratio[x->Gears->SelectedGear];
    if (TGphData::ValidFloat(ratio) && ratio != 1.0f) return QFormat("%.2F", ratio);
  }
  return QStringLiteral("N/A");
}

int FirstSelectedRow(const TRunListView* list) {
  // Gives the topmost selected row, or -1 when nothing is selected. Callers use the number as a
  // run index as well.
  for (int r = 0; r < list->RowCount(); ++r)
    if (list->Row(r)->isSelected()) return r;
  return -1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction.

TGraphScreen::TGraphScreen(QWidget* listParent, QWidget* graphParent, THost host)
    : QObject(graphParent), host_(std::move(host)) {
  // A parentless widget that is never shown here. It owns the controls made below when the window
  // has none of its own, and the destructor deletes it together with them.
  holder_ = new QWidget;
  holder_->setObjectName("GraphScreenHolder");

  ListView1 = new TRunListView(listParent);
  ListView1->setObjectName("ListView1");
  ListView1->setContextMenuPolicy(Qt::CustomContextMenu);

  Graph = new TRVGraph(graphParent);
  Graph->setObjectName("Graph");
  // The window's commands, or a table of its own for a page on its own.
  commands_ = host_.Commands != nullptr ? host_.Commands : new TCommandTable(Graph);
  // Marks the graph as loading while its fields get their first values. It is cleared as the last
  // step of the constructor, once the actions and menus exist.
  Graph->ComponentLoading = true;
  Graph->move(0, 111);
  Graph->resize(577, 351);
  // The graph can change these states on its own, for example when its magnifier is closed, so it
  // calls back to let the matching ticks follow.
  Graph->OnAutoScalingChange = [this](QObject*) { GraphAutoScalingChange(); };
  Graph->OnMagnifierClosed = [this](QObject*) { Action(TCommand::MagBox)->setChecked(false); };
  Graph->OnForceScaleChange = [this](QObject*) { Action(TCommand::ForceScaling)->setChecked(Graph->ForceScale); };
  Graph->OnSnapToScaleChange = [this](QObject*) { Action(TCommand::SnapToScale)->setChecked(Graph->SnapToScale); };
  Graph->OnRequestData = [this](QObject* sender) { GraphRequestData(sender); };
  Graph->ForceScale = true;
  Graph->ShowNegative = true;
  Graph->ShowBanner = false;
  Graph->ShowGraphBmp = false;
  Graph->ShowAFRBaseline = true;
  Graph->MainTitleFont = Graph->SubTitleFont = Graph->BottomTitleFont = Graph->AxisLabelFont = Graph->CursorFont =
      Graph->MultiLabelFont = FormFont(13);
  Graph->AxisBtnFont = FormFont(15);
  Graph->ColorBorder = clBtnFace;
  Graph->MainTitle = Q(StrId(688, "QUENDAL RESEARCH"));
  Graph->LeftAxisLabel = Graph->RightAxisLabel = Graph->BottomAxisLabel = QStringLiteral("None");
  Graph->RegistryKey = kGraphKey;
  Graph->Buffer = 5;
  Graph->VerticalDrag = false;
  Graph->ListView = ListView1;
  Graph->MinZoomMult = 2;
  Graph->AxisButton = 1;
  MagBoxPopup = new QMenu(Graph);
  MagBoxPopup->setObjectName("magBoxPopup");
  Graph->magBoxPopup = MagBoxPopup;
  Graph->Radius = 10;
  // Comes after the properties above are set, so the graph finishes its own loading with the
  // values it is meant to start with.
  Graph->Loaded();

  // The tool bar's controls: the window's when it has them.
  QWidget* window = host_.Window;
  // The window's controls are found by object name. Renaming them in the window would silently
  // bring in the fallback controls made below.
  if (window) {
    CFCombo = window->findChild<QComboBox*>("CFCombo");
    SmoothingTrackBar = window->findChild<QSlider*>("SmoothingTrackBar");
  }
  if (!CFCombo) {
    CFCombo = new QComboBox(holder_);
    CFCombo->setObjectName("CFCombo");
  }
  if (!SmoothingTrackBar) {
    SmoothingTrackBar = new QSlider(Qt::Horizontal, holder_);
    SmoothingTrackBar->setObjectName("SmoothingTrackBar");
  }
  CFCombo->setEnabled(true);
  SmoothingTrackBar->setEnabled(true);
  // The six positions match the six smoothing commands 0 to 5. The range is set before the signal
  // is connected, so the set-up does not trigger a smoothing change.
  SmoothingTrackBar->setRange(0, 5);
  SmoothingTrackBar->setPageStep(1);
  SmoothingTrackBar->setToolTip(Q(StrId(710, "Select Smoothing Factor")));
  SmoothingValueLabel = new QLabel(QStringLiteral(" 5 "), holder_);
  SmoothingValueLabel->setObjectName("SmoothingValueLabel");
  if (window) {
    if (auto* bar = window->findChild<QToolBar*>("GraphToolBar")) {
      // The label then belongs to the tool bar, so deleting holder_ no longer deletes it.
      SmoothingValueLabel->setParent(bar);
      bar->addWidget(SmoothingValueLabel);
    }
  }
  // Connected with this object as context, so Qt drops the connections when the screen is
  // destroyed even if the window's controls live on.
  connect(CFCombo, &QComboBox::currentIndexChanged, this, [this] { CorrectionFactorPicked(CFCombo); });
  connect(SmoothingTrackBar, &QSlider::valueChanged, this, [this](int v) { SmoothingTrackBarChange(v); });

  BuildActions();
  BuildMenus();
  Graph->ComponentLoading = false;
}

// Frees just the controls still parented to holder_. Those found in the window, and a label moved
// to the tool bar, are left to their own parents.
TGraphScreen::~TGraphScreen() { delete holder_; }

QAction* TGraphScreen::Action(TCommand c) const { return commands_->Action(c); }

void TGraphScreen::BuildActions() {
  struct Def {
    TCommand name;
    const char* shortcut;
    bool checkable;
  };
  // One row per command: its shortcut, or null for none, and whether it carries a tick.
  static const Def defs[] = {
      {TCommand::ZoomMode, "Ctrl+Z", true},       {TCommand::PanMode, "Ctrl+P", true},        {TCommand::PointModeAction, nullptr, true},
      {TCommand::Rescale, "Ctrl+R", false},       {TCommand::Unzoom, nullptr, false},         {TCommand::Rezoom, nullptr, false},
      {TCommand::Autoscaling, nullptr, true},     {TCommand::ForceScaling, nullptr, true},    {TCommand::SnapToScale, nullptr, true},
      {TCommand::Negative, nullptr, true},        {TCommand::Cursor, nullptr, true},          {TCommand::MagBox, "Ctrl+M", true},
      {TCommand::QMBox, "Ctrl+Q", true},          {TCommand::DisplayNothing, nullptr, true},  {TCommand::DisplayMaxValues, nullptr, true},
      {TCommand::DisplayConditions, nullptr, true}, {TCommand::DisplayTitles, nullptr, true}, {TCommand::DisplayCrsrTitles, nullptr, true},
      {TCommand::DisplayCrsrTypes, nullptr, true}, {TCommand::CrsrSmall, nullptr, true},      {TCommand::CrsrMedium, nullptr, true},
      {TCommand::CrsrLarge, nullptr, true},       {TCommand::BWMode, nullptr, true},          {TCommand::ResetColors, nullptr, false},
      {TCommand::ResetStyles, nullptr, false},    {TCommand::Smoothing_0, nullptr, true},     {TCommand::Smoothing_1, nullptr, true},
      {TCommand::Smoothing_2, nullptr, true},     {TCommand::Smoothing_3, nullptr, true},     {TCommand::Smoothing_4, nullptr, true},
      {TCommand::Smoothing_5, nullptr, true},     {TCommand::GphProperties, nullptr, false},  {TCommand::NumGraphs1, nullptr, true},
      {TCommand::NumGraphs2, nullptr, true},      {TCommand::NumGraphs3, nullptr, true},      {TCommand::MaxGraph, nullptr, true},
      {TCommand::RemoveSelectedRuns, nullptr, false}, {TCommand::ViewRunInfo, nullptr, false}, {TCommand::GraphEgg, "Ctrl+Alt+S", false},
      {TCommand::NoCleanRPM, nullptr, true},
  };
  // Enables each action in the table, so commands that start disabled or hidden must be adjusted
  // after this loop.
  for (const Def& d : defs) {
    QAction* a = Action(d.name);
    a->setCheckable(d.checkable);
    // An empty key sequence clears any shortcut the command table may have given the action
    // before.
    a->setShortcut(d.shortcut ? QKeySequence(d.shortcut) : QKeySequence());
    a->setEnabled(true);
  }
  // Parent entries open their sub-menus.
  for (TCommand name : {TCommand::MouseModeAction, TCommand::FontSize, TCommand::CorrectionFactor, TCommand::SmoothingAction, TCommand::CrsrOptions}) {
    Action(name)->setEnabled(true);
  }
  // The options dialog's command: present, not yet available.
  Action(TCommand::GphProperties)->setEnabled(false);
  Action(TCommand::CoordDisplay)->setCheckable(true);
  Action(TCommand::CoordDisplay)->setEnabled(true);
  // The magnifier needs the cursor, so its action follows the cursor's state here, in the cursor's
  // handler and in UpdateGraphActions.
  Action(TCommand::MagBox)->setEnabled(Graph->DisplayCursor);
  Action(TCommand::QMBox)->setEnabled(false);
  Action(TCommand::QMBox)->setVisible(false);
  Action(TCommand::GraphEgg)->setVisible(false);
  Action(TCommand::NoCleanRPM)->setVisible(false);

  // Texts of the commands the window does not name itself.
  Action(TCommand::QMBox)->setText(QStringLiteral("&Quickmove Box"));
  for (int i = 0; i <= 5; ++i) Action(CommandOfSmoothing(i))->setText(QString::number(i));

  // The groups belong to this screen while the actions stay with the command table.
  auto group = [this](std::initializer_list<TCommand> names, QActionGroup::ExclusionPolicy policy) {
    auto* g = new QActionGroup(this);
    g->setExclusionPolicy(policy);
    for (TCommand n : names) g->addAction(Action(n));
    return g;
  };
  MouseModeGroup = group({TCommand::ZoomMode, TCommand::PanMode, TCommand::PointModeAction}, QActionGroup::ExclusionPolicy::Exclusive);
  // The optional policy lets a click on the ticked entry untick it, so the label handlers below
  // tick their own action again.
  LabelGroup = group({TCommand::DisplayNothing, TCommand::DisplayMaxValues, TCommand::DisplayConditions, TCommand::DisplayTitles},
                     QActionGroup::ExclusionPolicy::ExclusiveOptional);
  SmoothingGroup = group({TCommand::Smoothing_0, TCommand::Smoothing_1, TCommand::Smoothing_2, TCommand::Smoothing_3, TCommand::Smoothing_4, TCommand::Smoothing_5},
                         QActionGroup::ExclusionPolicy::Exclusive);
  GraphCountGroup = group({TCommand::NumGraphs1, TCommand::NumGraphs2, TCommand::NumGraphs3}, QActionGroup::ExclusionPolicy::Exclusive);

  auto on = [this](TCommand c, auto handler) { commands_->Bind(c, handler); };
  on(TCommand::ZoomMode, [this] {
    Graph->ZoomMode = zmZoom;
    Action(TCommand::ZoomMode)->setChecked(true);
  });
  on(TCommand::PanMode, [this] {
    Graph->ZoomMode = zmPan;
    Action(TCommand::PanMode)->setChecked(true);
  });
  on(TCommand::PointModeAction, [this] {
    Graph->ZoomMode = zmNone;
    Action(TCommand::PointModeAction)->setChecked(true);
  });
  // Shared by the rescale, force-scaling and negative commands. It drops the present scale and
  // then turns automatic scaling and snapping on, so a manual scale does not survive any of the
  // three.
  auto rescale = [this] {
    Graph->ResetScale();
    Graph->SetAutoScale(true);
    Graph->SetSnapToScale(true);
    RedrawUnlessLoading();
  };
  // The ticks for automatic scaling and snapping are not set in this handler; they follow through
  // the change callbacks set in the constructor when the graph reports a change.
  on(TCommand::Rescale, rescale);
  on(TCommand::Unzoom, [this] { Graph->Unzoom(); });
  on(TCommand::Rezoom, [this] { Graph->Rezoom(); });
  on(TCommand::CoordDisplay, [this] {
    Graph->DisplayCoordinates = Action(TCommand::CoordDisplay)->isChecked();
    RedrawUnlessLoading();
  });
  // The state is flipped in the graph and the tick is then read back from it, so the menu shows
  // what the graph holds and not merely what was clicked.
  on(TCommand::Autoscaling, [this] {
    Graph->SetAutoScale(!Graph->AutoScaling);
    Action(TCommand::Autoscaling)->setChecked(Graph->AutoScaling);
    RedrawUnlessLoading();
    ShowScaleMode();
  });
  on(TCommand::ForceScaling, [this, rescale] {
    Graph->SetForceScl(!Graph->ForceScale);
    Action(TCommand::ForceScaling)->setChecked(Graph->ForceScale);
    // Changing forced scaling affects how ranges are chosen, so the scale is worked out anew
    // instead of just redrawn.
    rescale();
  });
  on(TCommand::SnapToScale, [this] {
    Graph->SetSnapToScale(!Graph->SnapToScale);
    Action(TCommand::SnapToScale)->setChecked(Graph->SnapToScale);
    RedrawUnlessLoading();
    Graph->UpdateZoom();
  });
  on(TCommand::Negative, [this, rescale] {
    Graph->SetNegative(!Graph->ShowNegative);
    Action(TCommand::Negative)->setChecked(Graph->ShowNegative);
    rescale();
  });
  on(TCommand::Cursor, [this] {
    Graph->DisplayCursor = !Graph->DisplayCursor;
    Action(TCommand::Cursor)->setChecked(Graph->DisplayCursor);
    // Hiding the cursor also makes the magnifier command unavailable, while the Magnifyer flag
    // itself stays as it was.
    Action(TCommand::MagBox)->setEnabled(Graph->DisplayCursor && Action(TCommand::Cursor)->isEnabled());
    Graph->resetCrsrNums();
    RedrawUnlessLoading();
  });
  on(TCommand::MagBox, [this] {
    // Without a cursor the command is refused. A click may already have flipped the tick, so it is
    // put back to the graph's real state.
    if (!Graph->DisplayCursor) {
      Action(TCommand::MagBox)->setChecked(Graph->Magnifyer);
      return;
    }
    Graph->Magnifyer = !Graph->Magnifyer;
    Action(TCommand::MagBox)->setChecked(Graph->Magnifyer);
    RedrawUnlessLoading();
  });
  // The position in this array is the label type passed to SetLabelType: 0 nothing, 1 maximum
  // values, 2 conditions, 3 titles. UpdateGraphActions uses the same order, so the two lists have
  // to change together.
  const std::array<TCommand, 4> labels = {TCommand::DisplayNothing, TCommand::DisplayMaxValues, TCommand::DisplayConditions,
                                             TCommand::DisplayTitles};
  for (int t = 0; t < 4; ++t) {
    on(labels[static_cast<std::size_t>(t)], [this, t, labels] {
      Graph->SetLabelType(t);
      Action(labels[static_cast<std::size_t>(t)])->setChecked(true);
    });
  }
  on(TCommand::DisplayCrsrTitles, [this] {
    Graph->crsrTitles = !Graph->crsrTitles;
    Action(TCommand::DisplayCrsrTitles)->setChecked(Graph->crsrTitles);
    RedrawUnlessLoading();
  });
  on(TCommand::DisplayCrsrTypes, [this] {
    Graph->crsrTypes = !Graph->crsrTypes;
    Action(TCommand::DisplayCrsrTypes)->setChecked(Graph->crsrTypes);
    RedrawUnlessLoading();
  });
  const std::array<std::pair<TCommand, int>, 3> sizes = {{{TCommand::CrsrSmall, 10}, {TCommand::CrsrMedium, 12}, {TCommand::CrsrLarge, 14}}};
  for (const auto& size : sizes) {
    // Copied into the handler by value, because the array of sizes is gone by the time the command
    // runs.
    const int px = size.second;
    on(size.first, [this, px] {
      Graph->CursorFont.Font.setPixelSize(px);
      RedrawUnlessLoading();
    });
  }
  on(TCommand::BWMode, [this] {
    // This handler reads the action's own tick instead of flipping a graph flag, so the tick has
    // to be up to date before it runs.
    if (Action(TCommand::BWMode)->isChecked()) Graph->setBWColors();
    else Graph->setDefaultColors();
    Graph->ResetColors();
    RedrawUnlessLoading();
  });
  on(TCommand::ResetColors, [this] {
    // Going back to the default colours ends black-and-white mode, so its tick is removed along
    // with it.
    Action(TCommand::BWMode)->setChecked(false);
    Graph->setDefaultColors();
    Graph->ResetColors();
    RedrawUnlessLoading();
  });
  on(TCommand::ResetStyles, [this] {
    Graph->ResetStyles();
    RedrawUnlessLoading();
  });
  for (int i = 0; i <= 5; ++i) {
    // SmoothingCommand recognises the chosen step by comparing action pointers, so each handler
    // passes its own action.
    QAction* a = Action(CommandOfSmoothing(i));
    on(CommandOfSmoothing(i), [this, a] { SmoothingCommand(a); });
  }
  for (int n = 1; n <= 3; ++n) on(CommandOfGraphCount(n), [this, n] { NumGraphsCommand(n); });
  on(TCommand::MaxGraph, [this] { MaxGraph(); });
  on(TCommand::RemoveSelectedRuns, [this] { RemoveSelectedRuns(); });
  on(TCommand::ViewRunInfo, [this] { ViewRunInfo1Click(); });
  on(TCommand::GraphEgg, [this] { GraphEgg(); });

  connect(ListView1, &QTreeWidget::itemDoubleClicked, this, [this] { ViewRunInfo1Click(); });
}

void TGraphScreen::BuildMenus() {
  QAction* cf = Action(TCommand::CorrectionFactor);
  // A menu already attached to the command is reused so that the window's menu bar and this screen
  // fill the same one. Otherwise holder_ owns a new one.
  CorrectionFactor1 = cf->menu();
  if (!CorrectionFactor1) {
    CorrectionFactor1 = new QMenu(holder_);
    cf->setMenu(CorrectionFactor1);
  }
  CorrectionFactor1->setObjectName("CorrectionFactor1");

  PopupMenu5 = new QMenu(Graph);
  PopupMenu5->setObjectName("PopupMenu5");
  // The popup shows the same QAction objects as the window's menus and tool bars, so ticks, texts
  // and enabled states agree without extra code.
  for (TCommand n : {TCommand::ZoomMode, TCommand::PanMode, TCommand::PointModeAction}) PopupMenu5->addAction(Action(n));
  PopupMenu5->addSeparator();
  for (TCommand n : {TCommand::Rescale, TCommand::Unzoom, TCommand::Rezoom, TCommand::Autoscaling, TCommand::ForceScaling, TCommand::SnapToScale, TCommand::Negative})
    PopupMenu5->addAction(Action(n));
  PopupMenu5->addSeparator();
  for (TCommand n : {TCommand::Cursor, TCommand::MagBox}) PopupMenu5->addAction(Action(n));
  QMenu* labels = PopupMenu5->addMenu(Action(TCommand::FontSize)->text());
  labels->setObjectName("PopupLabelMenu");
  for (TCommand n : {TCommand::DisplayMaxValues, TCommand::DisplayConditions, TCommand::DisplayTitles, TCommand::DisplayNothing})
    labels->addAction(Action(n));
  // Stays empty until BuildCFMenus fills it, because the correction factors are loaded later in
  // LoadGraphSettings.
  CorrectionFactor2 = PopupMenu5->addMenu(Action(TCommand::CorrectionFactor)->text());
  CorrectionFactor2->setObjectName("CorrectionFactor2");
  QMenu* smoothing = PopupMenu5->addMenu(Action(TCommand::SmoothingAction)->text());
  smoothing->setObjectName("PopupSmoothingMenu");
  for (int i = 0; i <= 5; ++i) smoothing->addAction(Action(CommandOfSmoothing(i)));
  PopupMenu5->addSeparator();
  for (TCommand n : {TCommand::NumGraphs1, TCommand::NumGraphs2, TCommand::NumGraphs3, TCommand::MaxGraph}) PopupMenu5->addAction(Action(n));
  PopupMenu5->addSeparator();
  for (TCommand n : {TCommand::BWMode, TCommand::ResetColors, TCommand::ResetStyles, TCommand::LineStyleAction, TCommand::GphProperties})
    PopupMenu5->addAction(Action(n));
  connect(PopupMenu5, &QMenu::aboutToShow, this, [this] { PopupMenu5Popup(); });
  Graph->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Graph, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { PopupMenu5->popup(Graph->mapToGlobal(p)); });

  RunListPopup = new QMenu(ListView1);
  RunListPopup->setObjectName("RunListPopup");
  for (TCommand n : {TCommand::ViewRunInfo, TCommand::RemoveSelectedRuns, TCommand::RemoveAllRuns, TCommand::LineStyleAction})
    RunListPopup->addAction(Action(n));
  // For a scroll area such as this list, Qt gives the position in viewport coordinates. Mapping it
  // from the list itself would shift the menu by the header and frame.
  connect(ListView1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { RunListPopup->popup(ListView1->viewport()->mapToGlobal(p)); });
}

void TGraphScreen::RedrawUnlessLoading() {
  // While loading, handlers may change graph fields but skip the redraw, so a series of settings
  // does not draw half-finished states.
  if (!Loading()) Graph->ReInit();
}

void TGraphScreen::Status(const QString& text) {
  // The host may leave this hook unset, and the text is then dropped.
  if (host_.SetStatusText) host_.SetStatusText(Qt::black, text, 1);
}

void TGraphScreen::ShowScaleMode() {
  Status(Graph->AutoScaling ? Q(StrId(859, "Auto Scale Mode")) : Q(StrId(860, "Manual Scale Mode")));
}

// Reached through the graph's callback, so the tick and the status text also follow when the graph
// itself switches the scaling mode.
void TGraphScreen::GraphAutoScalingChange() {
  Action(TCommand::Autoscaling)->setChecked(Graph->AutoScaling);
  ShowScaleMode();
}

// ---------------------------------------------------------------------------
// Runs.

std::string TGraphScreen::FolderOf(const std::string& path) {
  // Accepts both kinds of slash and keeps the last one: "C:\runs\a.drf" gives "C:\runs\", and a
  // bare file name gives an empty text.
  const std::size_t last = path.find_last_of("/\\");
  return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

void TGraphScreen::AddRunToGraph(const std::string& path) { AddRunsToGraph({path}); }

// Loads the files in one batch and returns one result per path in the same order. Each path that
// was tried goes into the recent lists, including one that failed to load. Drawing is left to the
// caller.
std::vector<int> TGraphScreen::AddRunsToGraph(const std::vector<std::string>& paths) {
  TGphData& data = *Graph->GetData();
  // Without the host's hook the clean flag is 0.
  const std::uint8_t clean = host_.CleanRpmData ? (host_.CleanRpmData() ? 1 : 0) : 0;
  const std::vector<int> results = data.LoadAndAppendRuns(paths, this, clean);

  auto remember = [](std::vector<std::string>& list, const std::string& entry, std::size_t max) {
    // Removing an equal entry first moves a reopened file to the newest place instead of listing
    // it twice. The newest is at the back and the front is dropped: with a limit of 3, adding a to
    // a, b, c gives b, c, a.
    std::erase(list, entry);
    list.push_back(entry);
    if (list.size() > max) list.erase(list.begin());
  };
  bool attempted = false;
  for (std::size_t k = 0; k < paths.size(); ++k) {
    // A path the set had no room for is neither loaded nor remembered.
    if (results[k] == TGphData::kRunLimitReached) continue;
    attempted = true;
    remember(Files(), paths[k], kMaxRecentFiles);
    remember(Folders(), FolderOf(paths[k]), kMaxRecentFolders);
    if (host_.UpdateReopenMenu) host_.UpdateReopenMenu();
    // Only the low byte marks an error, though the message shows the full number. A result of
    // 0x0100 would pass without a message.
    if ((results[k] & 0xFF) != 0) {
      platform::MessageBox(StrId(818, "Error Loading Data\r\nLoadFileData Returned With Error") + ": " +
                               std::to_string(results[k]),
                           StrId(850, "Error"), platform::MB_OK | platform::MB_ICONWARNING);
    }
  }
  // When all paths were refused for lack of room nothing has changed, so the ranges and the
  // magnifier menu are left alone.
  if (attempted) {
    data.CalcRunRanges(data.NumRuns() - 1);
    initMagBoxMenu();
  }
  return results;
}

// Recalculates the data and then refreshes what is derived from it, in order: plottable channels,
// their names and units, the magnifier menu, label texts, run ranges and list rows. It does not
// redraw, so callers outside the graph follow it with ReInit.
void TGraphScreen::GraphRequestData(QObject*) {
  if (!Graph || !Graph->GetData()) return;
  ++requests_;
  TGphData& data = *Graph->GetData();
  const std::uint16_t result = CalculateData(&data);
  // As with loading, the low byte decides whether there is an error. The refresh below goes on in
  // either case.
  if ((result & 0xFF) != 0) {
    platform::MessageBox(StrId(858, "Error Calculating Data\r\nCalculateData Returned With Error: ") +
                             std::to_string(result),
                         StrId(850, "Error"), platform::MB_OK | platform::MB_ICONWARNING);
  }
  UpdateGraphable(&data);
  LoadChannelStrings(&data);
  LoadUnitsStrings(&data);
  initMagBoxMenu();
  if (Graph->LabelStrings) LoadLabelStrings(Graph->LabelStrings.get(), kLabelCount);
  // Ranges are worked out for all runs after the calculation, because it may have changed values
  // in any of them.
  for (int r = 0; r < data.NumRuns(); ++r) data.CalcRunRanges(r);
  // Row and run share an index, and the loop stops at the shorter side, so a list that does not
  // match the data yet is not read past its end.
  for (int r = 0; r < data.NumRuns() && r < ListView1->RowCount(); ++r) {
    QTreeWidgetItem* row = ListView1->Row(r);
    // Six columns are written below; a row built with fewer is left as it is.
    if (row->columnCount() < 6) continue;
    const TRunData& run = *data.Runs[static_cast<std::size_t>(r)];
    row->setText(0, Q(run.FileName));
    row->setText(1, Q(run.Title));
    row->setText(2, Q(run.DateText));
    row->setText(3, Q(run.Code));
    row->setText(4, Q(run.Path));
    row->setText(5, GearRatioText(run));
  }
}

// Fills the texts that the label boxes refer to by position: the selected correction factor first,
// then the heading, then the numbered resource texts. The order has to stay fixed.
void TGraphScreen::LoadLabelStrings(QStringList* list, int count) {
  if (!list) return;
  list->clear();
  const TGphData* data = Graph ? Graph->GetData() : nullptr;
  // The selection can be negative or point past the factors, for example before they are loaded,
  // and the first text is then the NONE entry.
  if (data && data->CFCount() > 0 && data->SelectedCF >= 0 &&
      static_cast<std::uint32_t>(data->SelectedCF) < data->CFCount()) {
    list->append(QString::fromUtf8(GetCFString(data->CFs[static_cast<std::size_t>(data->SelectedCF)]->id, 1)));
  } else {
    list->append(Q(StrId(1900, "NONE")));
  }
  list->append(Q(StrId(688, "QUENDAL RESEARCH")));
  // Text 1901 lands at index 2, after the two entries above. A count of 3 reads 1901 and 1902,
  // giving four entries.
  for (int id = 1901; id <= 1900 + count - 1; ++id) list->append(Q(LoadStringFromDll(id)));
}

void TGraphScreen::RemoveAllRuns() {
  Graph->GetData()->ClearRuns();
  // Rebuilt after the runs are cleared, which leaves the menu empty since there is no run to
  // choose.
  initMagBoxMenu();
  RefreshGraph();
}

// ---------------------------------------------------------------------------
// The magnifier box's menu.

void TGraphScreen::initMagBoxMenu() {
  // Rebuilds the magnifier's menu from the current runs and axes. It is called after each change
  // to them, because the items hold run and axis numbers that would otherwise go stale.
  if (!Graph || !MagBoxPopup) return;
  MagBoxPopup->clear();
  TMagBox* box = Graph->MagBox;
  const TGphData& data = *Graph->GetData();
  if (data.NumRuns() == 0 || !box) return;

  QMenu* runs = MagBoxPopup->addMenu(Q(StrId(689, "Run")));
  QMenu* channels = MagBoxPopup->addMenu(Q(StrId(116, "Channel")));
  QAction* follow = MagBoxPopup->addAction(Q(StrId(853, "Follow Data")));
  QAction* zoom = MagBoxPopup->addAction(Q(StrId(854, "Set Zoom")));

  auto* runGroup = new QActionGroup(runs);
  // After runs were removed the magnifier may still point at one that is gone: with three runs
  // left, a CurrentRun of 4 becomes 0.
  if (box->CurrentRun < 0 || box->CurrentRun >= data.NumRuns()) box->CurrentRun = 0;
  for (int r = 0; r < data.NumRuns(); ++r) {
    const TRunData& run = *data.Runs[static_cast<std::size_t>(r)];
    QAction* item = runs->addAction(Q(run.FileName) + ": " + Q(run.Title));
    item->setCheckable(true);
    item->setData(r);
    // There may be fewer run images than runs, and a run without one gets a plain entry.
    if (r < static_cast<int>(Graph->RunImages.size()))
      item->setIcon(QIcon(QPixmap::fromImage(Graph->RunImages[static_cast<std::size_t>(r)])));
    item->setChecked(r == box->CurrentRun);
    runGroup->addAction(item);
    // The magnifier is the context object of the connection, so the captured pointer is not used
    // after the magnifier is destroyed.
    connect(item, &QAction::triggered, box, [box, r] { box->RunChanged(r); });
  }
  auto* axisGroup = new QActionGroup(channels);
  std::vector<QAction*> axisItems;
  bool ticked = false;
  for (int axis = 1; axis <= 6; ++axis) {
    // A zero id means that no channel is chosen for the axis. Menu numbers start at 1 while
    // FChannelSlot starts at 0, hence the shifts by one.
    if (data.SelectedIds[static_cast<std::size_t>(axis - 1)] == 0) continue;
    QAction* item = channels->addAction(Q(StrId(852, "Axis")) + " " + QString::number(axis));
    item->setCheckable(true);
    item->setData(axis);
    item->setChecked(axis == box->FChannelSlot + 1);
    ticked |= axis == box->FChannelSlot + 1;
    axisGroup->addAction(item);
    axisItems.push_back(item);
    connect(item, &QAction::triggered, box, [box, axis] { box->ChannelChanged(axis); });
  }
  // If the magnifier's axis has no channel any more, it moves to the first axis on offer. With
  // slot 2 and channels on axes 1 and 2 only, no item is ticked, so the slot becomes 0 and axis 1
  // is ticked.
  if (!ticked && !axisItems.empty()) {
    box->FChannelSlot = axisItems.front()->data().toInt() - 1;
    axisItems.front()->setChecked(true);
  }
  follow->setCheckable(true);
  follow->setChecked(box->followData);
  connect(follow, &QAction::triggered, box, [box] { box->SetFollowData(); });
  connect(zoom, &QAction::triggered, this, [this] { setMBZoom(); });
}

void TGraphScreen::setMBZoom() {
  TMagBox* box = Graph->MagBox;
  if (!box) return;
  // The dialog writes through float pointers, so it works on local copies that are stored back
  // afterwards.
  float x = static_cast<float>(box->ZoomX), y = static_cast<float>(box->ZoomY);
  {
    TMBZoom dialog(&x, &y, Graph);
    dialog.exec();
  }
  // Whatever the outcome: OK stored the factors, a failed Y kept a valid X.
  box->ZoomX = x;
  box->ZoomY = y;
  Graph->ReInit();
}

// ---------------------------------------------------------------------------
// Run information.

void TGraphScreen::ViewRunInfo1Click() {
  const int row = FirstSelectedRow(ListView1);
  TGphData& data = *Graph->GetData();
  // The list row doubles as the run index, so both ends are checked before the run is used.
  if (row < 0 || row >= data.NumRuns()) return;
  if (!RunInfoDialog) {
    platform::MessageBox(StrId(851, "Can't Load Run Info Dialog"), StrId(850, "Error"), platform::MB_OK);
    return;
  }
  // The dialog gets the run itself and a callback that recalculates, saves and redraws once the
  // edits are accepted.
  RunInfoDialog(*data.Runs[static_cast<std::size_t>(row)], data.Units, [this] { ApplyRunInfo(); });
}

void TGraphScreen::ApplyRunInfo() {
  // Runs first, so the list rows already show the edited texts when the file is written.
  GraphRequestData(this);
  // The row is looked up again because the selection decides which run is saved and is not passed
  // to the callback.
  const int row = FirstSelectedRow(ListView1);
  TGphData& data = *Graph->GetData();
  if (row >= 0 && row < data.NumRuns()) {
    const std::uint16_t result = SaveFileInfo(data.Runs[static_cast<std::size_t>(row)].get());
    // The operator learns when the file kept its old texts.
    if (result != 0) {
      platform::MessageBox(
          StrId(1318, "Error Saving Data to RunFile\r\n Function Returned With Error Code: ") + std::to_string(result),
          StrId(850, "Error"), platform::MB_OK | platform::MB_ICONWARNING);
    }
  }
  Graph->ReInit();
}

// ---------------------------------------------------------------------------
// Graph options.

TGraphOptionValues TGraphScreen::GraphOptionsFromGraph() const {
  // A snapshot of the graph's state for an options dialog. ApplyGraphOptions reads the same
  // structure, so positions and offsets used here have to agree with it.
  TGraphOptionValues v;
  const TRVGraph& g = *Graph;
  v.QuickMove = g.QuickMove;
  v.Magnifyer = g.Magnifyer;
  v.SnapToScale = g.SnapToScale;
  v.ShowNegative = g.ShowNegative;
  v.DisplayCursor = g.DisplayCursor;
  v.CrsrTitles = g.crsrTitles;
  v.CrsrTypes = g.crsrTypes;
  v.ForceScale = g.ForceScale;
  v.AutoScaling = g.AutoScaling;
  v.DisplayCoordinates = g.DisplayCoordinates;
  v.TreeVisible = TreeVisible;
  v.ShowAFRBaseline = g.ShowAFRBaseline;
  v.AFRBaseline = g.AFRBaseline;
  // Always the opposite of automatic scaling, so applying an untouched snapshot of a manually
  // scaled graph writes its present ranges back.
  v.ManualScale = !g.AutoScaling;
  v.Buffer = g.Buffer;
  v.ScaleMin = g.ScaleMin;
  v.ScaleMax = g.ScaleMax;
  for (int i = 0; i < 6; ++i) v.DefaultAxisIds[static_cast<std::size_t>(i)] = g.AxisChannels[static_cast<std::size_t>(i)];
  // The order is fixed by position: ApplyGraphOptions reads index 4 as the cursor font and index 6
  // as the label font.
  v.Fonts = {g.MainTitleFont, g.SubTitleFont, g.BottomTitleFont, g.AxisLabelFont,
             g.CursorFont,    g.AxisBtnFont,  g.MultiLabelFont};
  // The options count graphs from 0, so three graphs are stored as 2 and ApplyGraphOptions adds
  // the 1 again.
  v.GraphCount = std::clamp(g.NumGraphs, 1, 3) - 1;
  v.Smoothing = g.GetData()->Smoothing;
  v.LabelType = g.LabelType;
  v.SubTitle = g.SubTitle;
  v.BottomTitle = g.BottomTitle;
  v.ZoomMode = g.ZoomMode;
  v.SelectedCF = g.GetData()->SelectedCF;
  return v;
}

void TGraphScreen::ApplyGraphOptions(TGraphOptionValues& v) {
  TRVGraph& g = *Graph;
  // Each axis gets its range first and the zoom is updated once afterwards, so it sees the
  // complete set.
  if (v.ManualScale) {
    for (int a = 0; a < TRVGraph::kAxes; ++a)
      g.manScale(a, v.ScaleMin[static_cast<std::size_t>(a)], v.ScaleMax[static_cast<std::size_t>(a)]);
    g.UpdateZoom();
  }
  g.QuickMove = v.QuickMove;
  g.Magnifyer = v.Magnifyer;
  Action(TCommand::MagBox)->setChecked(g.Magnifyer);
  g.SetSnapToScale(v.SnapToScale);
  Action(TCommand::SnapToScale)->setChecked(g.SnapToScale);
  g.SetAutoScale(v.AutoScaling);
  Action(TCommand::Autoscaling)->setChecked(g.AutoScaling);
  g.SetNegative(v.ShowNegative);
  Action(TCommand::Negative)->setChecked(g.ShowNegative);
  g.DisplayCursor = v.DisplayCursor;
  g.crsrTitles = v.CrsrTitles;
  g.crsrTypes = v.CrsrTypes;
  Action(TCommand::Cursor)->setChecked(g.DisplayCursor);
  g.SetForceScl(v.ForceScale);
  g.DisplayCoordinates = v.DisplayCoordinates;
  if (host_.Window) {
    if (auto* bar = host_.Window->findChild<QToolBar*>("GraphToolBar")) bar->setVisible(v.GraphToolBarVisible);
  }
  // While the graph is maximized the tree is hidden by MaxGraph, so its wished state is not
  // touched here. Showing it now would break the maximized layout.
  if (!GraphMaximized) {
    TreeVisible = v.TreeVisible;
    if (host_.TreeSplitter && host_.TreeSplitter->count() > 0) host_.TreeSplitter->widget(0)->setVisible(TreeVisible);
  }
  g.SetBuffer(v.Buffer);
  g.SetNumGraphs(v.GraphCount + 1);
  g.GetData()->Smoothing = v.Smoothing;
  g.SetLabelType(v.LabelType);
  // The clamp keeps the cast within the three known modes.
  g.ZoomMode = static_cast<TZoomModeType>(std::clamp(v.ZoomMode, 0, 2));
  if (v.ApplyDefaultAxesChk) {
    // Starts from the current channels because the options cover the first six axes; any axis
    // after those keeps its channel.
    std::array<int, TRVGraph::kAxes> ids = g.AxisChannels;
    for (int i = 0; i < 6; ++i) ids[static_cast<std::size_t>(i)] = v.DefaultAxisIds[static_cast<std::size_t>(i)];
    g.SetAxisChannels(ids.data(), TRVGraph::kAxes);
    g.SetAxisBtnTags();
  }
  g.MainTitleFont = v.Fonts[0];
  g.SubTitleFont = v.Fonts[1];
  g.BottomTitleFont = v.Fonts[2];
  g.AxisLabelFont = v.Fonts[3];
  g.CursorFont = v.Fonts[4];
  g.AxisBtnFont = v.Fonts[5];
  g.MultiLabelFont = v.Fonts[6];
  if (v.ResetColors) {
    g.ResetColors();
    // The reset flags are one-shot requests. Clearing them in the caller's structure keeps a
    // second apply from resetting again.
    v.ResetColors = false;
  }
  if (v.ResetStyles) {
    g.ResetStyles();
    v.ResetStyles = false;
  }
  // Comes after the default axes, so when both are asked for the reset to speed and power wins.
  if (v.ResetAxes) {
    const int ids[TRVGraph::kAxes] = {static_cast<int>(ChannelType::Speed), static_cast<int>(ChannelType::Power),
                                      0, 0, 0, 0, 0};
    g.SetAxisChannels(ids, TRVGraph::kAxes);
    g.SetAxisBtnTags();
    v.ResetAxes = false;
  }
  if (v.ResetLabels) {
    for (int n = 0; n < TRVGraph::kLabelBoxes && n < static_cast<int>(g.MultiLabels.size()); ++n) {
      TMultiLabel* box = g.MultiLabels[static_cast<std::size_t>(n)];
      box->FXPercent = 0;
      box->FYPercent = 0;
      // Box 1 and box 6 go to the second graph, box 2 and box 7 to the third, and the others to
      // the first.
      box->FGraphIndex = (n == 1 || n == 6) ? 1 : (n == 2 || n == 7) ? 2 : 0;
    }
    v.ResetLabels = false;
  }
  g.SetSubTitle(v.SubTitle);
  g.SetBtmTitle(v.BottomTitle);
  g.GetData()->SelectedCF = v.SelectedCF;
  g.SetShowAFRBaseline(v.ShowAFRBaseline);
  // The baseline value is passed on just when the line is shown, so hiding it leaves the graph's
  // stored value unchanged.
  if (v.ShowAFRBaseline) g.SetAFRBaseline(v.AFRBaseline);

  // Called once the graph holds its final state, to bring the remaining ticks, the slider and the
  // combo box in line.
  UpdateGraphActions();
  // Smoothing and correction factor were written straight into the data above. The flag is set
  // before the request, so the calculation that follows starts with it.
  g.GetData()->RecalcAll = 1;
  GraphRequestData(this);
  if (!Loading()) g.ReInit();
}

// ---------------------------------------------------------------------------
// Correction factors.

void TGraphScreen::BuildCFMenus() {
  // Entry i of both menus, of the combo box and of the two item vectors stands for factor i of the
  // data. CorrectionFactorPicked depends on that match, so all of them are emptied and refilled
  // together.
  CorrectionFactor1->clear();
  CorrectionFactor2->clear();
  // Clearing the menus deletes the actions they own, so the stored pointers have to go as well.
  cfItems1_.clear();
  cfItems2_.clear();
  // Clearing and filling the combo box changes its current index. Without the block each change
  // would reach CorrectionFactorPicked and overwrite the stored selection with 0.
  const QSignalBlocker quiet(CFCombo);
  CFCombo->clear();
  const TGphData& data = *Graph->GetData();
  // Measured in the window's font when there is one, so that the fixed width below suits the place
  // where the combo box is shown.
  const QFontMetrics metrics(host_.Window ? host_.Window->font() : CFCombo->font());
  int widest = 0;
  auto* group1 = new QActionGroup(CorrectionFactor1);
  auto* group2 = new QActionGroup(CorrectionFactor2);
  for (std::uint32_t i = 0; i < data.CFCount(); ++i) {
    const std::int32_t id = data.CFs[i]->id;
    const QString shortName = QString::fromUtf8(GetCFString(id, 1));
    const QString longName = QString::fromUtf8(GetCFString(id, 0));
    for (auto [menu, items, group] : {std::tuple{CorrectionFactor1, &cfItems1_, group1},
                                      std::tuple{CorrectionFactor2, &cfItems2_, group2}}) {
      QAction* item = menu->addAction(shortName);
      item->setCheckable(true);
      // The menus show the short name and keep the long one for the tool tip and status tip.
      item->setToolTip(longName);
      item->setStatusTip(longName);
      group->addAction(item);
      items->push_back(item);
      connect(item, &QAction::triggered, this, [this, item] { CorrectionFactorPicked(item); });
    }
    CFCombo->addItem(shortName);
    widest = std::max(widest, metrics.horizontalAdvance(shortName));
  }
  const auto sel = static_cast<std::size_t>(data.SelectedCF);
  // Without a valid selection the menus start with no tick.
  if (data.SelectedCF >= 0 && sel < cfItems1_.size()) {
    cfItems1_[sel]->setChecked(true);
    cfItems2_[sel]->setChecked(true);
    CFCombo->setCurrentIndex(data.SelectedCF);
  }
  CFCombo->setFixedWidth(widest + 25);
}

void TGraphScreen::CorrectionFactorPicked(QObject* Sender) {
  // Takes a pick from either menu or from the combo box and brings all three to the same choice. A
  // sender that is none of them counts as factor 0, and so does a combo box with no current entry,
  // whose index is -1.
  int choice = 0;
  bool found = false;
  for (auto* items : {&cfItems1_, &cfItems2_}) {
    for (std::size_t i = 0; i < items->size(); ++i) {
      if ((*items)[i] == Sender) {
        choice = static_cast<int>(i);
        found = true;
      }
    }
  }
  if (!found && Sender == CFCombo) choice = std::max(0, CFCombo->currentIndex());
  // Each menu has its own exclusive group, which cannot untick entries in the other, so both are
  // cleared and ticked by hand.
  for (auto* items : {&cfItems1_, &cfItems2_})
    for (QAction* a : *items) a->setChecked(false);
  if (choice < static_cast<int>(cfItems1_.size())) {
    cfItems1_[static_cast<std::size_t>(choice)]->setChecked(true);
    cfItems2_[static_cast<std::size_t>(choice)]->setChecked(true);
  }
  {
    // Setting the index would otherwise emit the change signal and enter this method a second
    // time.
    const QSignalBlocker quiet(CFCombo);
    CFCombo->setCurrentIndex(choice < CFCombo->count() ? choice : -1);
  }
  TGphData& data = *Graph->GetData();
  const int before = data.SelectedCF;
  data.SelectedCF = choice;
  // The choice is stored in any case, but the costly recalculation runs just when it really
  // changed and loading is over.
  if (choice != before && !Loading()) {
    GraphRequestData(this);
    Graph->ReInit();
  }
}

// ---------------------------------------------------------------------------
// Settings.

void TGraphScreen::ReadFont(const Registry& reg, const std::string& prefix, TGraphFont& font) const {
  // A host that reads fonts itself replaces all of the reading below.
  if (host_.ReadFont) {
    host_.ReadFont(reg, prefix, font);
    return;
  }
  // The window's font values: Name, Height (negative: pixels), Bold, Italic, Underline, Color.
  auto has = [&](const char* n) { return reg.ValueExists(prefix + n); };
  // The family is set before the height, because the height step builds a new font from the family
  // already in place.
  if (has("Name")) font.Font.setFamily(MapFontFamily(Q(ReadText(reg, prefix + "Name"))));
  // Building a new font would lose the styles, so the present ones are passed along. A height of
  // the wrong type falls back to -13, which means 13 pixels.
  if (has("Height")) {
    const int h = ReadInt(reg, prefix + "Height", -13);
    font.Font = MakeFont(font.Font.family(), h, 0, font.Font.bold(), font.Font.italic(), font.Font.underline());
  }
  // The styles are applied after the height step, so stored flags win over those carried into the
  // new font.
  if (has("Bold")) font.Font.setBold(ReadBool(reg, prefix + "Bold", false));
  if (has("Italic")) font.Font.setItalic(ReadBool(reg, prefix + "Italic", false));
  if (has("Underline")) font.Font.setUnderline(ReadBool(reg, prefix + "Underline", false));
  if (has("Color")) font.Color = static_cast<TColor>(ReadInt(reg, prefix + "Color", 0));
}

void TGraphScreen::LoadGraphSettings() {
  // 1. Hooks.
  Action(TCommand::NoCleanRPM)->setShortcut(QKeySequence("Alt+F8"));
  Graph->OnLoadStrings = [this](QStringList* list, int count) { LoadLabelStrings(list, count); };

  // 2. Correction factors, units and names.
  TGphData& data = *Graph->GetData();
  // Factors come first: the stored selection is checked against their count further down, and
  // BuildCFMenus lists them.
  LoadCFs(data.CFs);
  // Units come from the registry when they are stored there, else from the built-in set.
  if (!LoadUnitsFromReg(nullptr, data.Units)) LoadDefaultUnits(data.Units);
  LoadUnitsStrings(&data);
  UpdateGraphable(&data);
  LoadChannelStrings(&data);

  // 3. Recent lists.
  Files().clear();
  Folders().clear();

  // 4. The stored view.
  Registry reg;
  bool open = false;
  try {
    open = reg.OpenKey(kGraphKey, true);
  } catch (const std::exception&) {
    // If the key cannot be opened, the graph keeps its constructor values and the menus and ticks
    // in step 5 are still built.
    open = false;
  }
  TRVGraph& g = *Graph;
  if (open) {
    g.SetShowAFRBaseline(ReadBool(reg, "ShowAFRBaseline", g.ShowAFRBaseline));
    g.SetAFRBaseline(static_cast<float>(ReadFloat(reg, "AFRBaseline", g.AFRBaseline)));

    std::array<int, TRVGraph::kAxes> ids{};
    bool anyAxis = false;
    for (int n = 0; n < TRVGraph::kAxes; ++n) {
      const std::string name = "Axis" + std::to_string(n) + "ChannelID";
      // Tells "no axis was ever stored" from "all axes are stored as 0". Only the first case gets
      // speed and power as defaults, so a user's empty axes stay empty.
      anyAxis |= reg.ValueExists(name);
      ids[static_cast<std::size_t>(n)] = ReadInt(reg, name, 0);
    }
    if (!anyAxis) {
      ids[0] = static_cast<int>(ChannelType::Speed);
      ids[1] = static_cast<int>(ChannelType::Power);
    }
    g.SetAxisChannels(ids.data(), TRVGraph::kAxes);

    const int cf = ReadInt(reg, "Correction", 1);
    // A missing or out-of-range factor becomes 1, not 0. With five factors, a stored 7 gives 1.
    data.SelectedCF = cf >= 0 && static_cast<std::uint32_t>(cf) < data.CFCount() ? cf : 1;
    data.Smoothing = ReadInt(reg, "Smoothing", 5);
    const int label = ReadInt(reg, "LabelType", 2);
    // Types 4 and 5 are accepted although no label command stands for them; UpdateGraphActions
    // then shows none of the four ticked.
    g.SetLabelType(label >= 0 && label <= 5 ? label : 2);
    g.SetForceScl(ReadBool(reg, "ForceScaling", g.ForceScale));
    Action(TCommand::SnapToScale)->setChecked(g.SnapToScale);
    // Automatic scaling is turned on whatever was in use before, and no manual ranges are read
    // here, so a session starts with a scale fitted to the data.
    g.SetAutoScale(true);
    Action(TCommand::Autoscaling)->setChecked(g.AutoScaling);
    ShowScaleMode();
    g.SetNegative(ReadBool(reg, "Negative", false));
    g.DisplayCursor = ReadBool(reg, "Cursor", g.DisplayCursor);
    g.QuickMove = ReadBool(reg, "Quickmove", g.QuickMove);
    g.Magnifyer = ReadBool(reg, "Magnifyer", g.Magnifyer);
    const int zoom = ReadInt(reg, "ZoomMode", g.ZoomMode);
    // The range test relies on zmZoom being the lowest and zmNone the highest mode. Any other
    // number leaves the mode as it is.
    if (zoom >= zmZoom && zoom <= zmNone) g.ZoomMode = static_cast<TZoomModeType>(zoom);
    g.DisplayCoordinates = ReadBool(reg, "DisplayCoordinates", false);
    // No graph at all would draw nothing: the count is one to three.
    const int graphs = ReadInt(reg, "NumGraphs", 1);
    g.SetNumGraphs(graphs >= 1 && graphs <= 3 ? graphs : 1);
    const int margin = ReadInt(reg, "DataMargin", g.GetBuffer());
    // A margin outside 0 to 90 falls back to 5, the same value the constructor gives the graph.
    g.SetBuffer(margin >= 0 && margin <= 90 ? margin : 5);
    g.SetSubTitle(Q(ReadText(reg, "TopTitle")));
    g.SetBtmTitle(Q(ReadText(reg, "BottomTitle")));
    // In Japanese the stored fonts are not read at all, and all seven graph fonts take one font of
    // 10 points.
    if (GetLangOffset() == kJapaneseOffset) {
      const QFont japanese = MakeFontPt(QString::fromUtf8("ＭＳ ゴシック"), 10);
      for (TGraphFont* f : {&g.MainTitleFont, &g.SubTitleFont, &g.BottomTitleFont, &g.AxisLabelFont, &g.CursorFont,
                            &g.AxisBtnFont, &g.MultiLabelFont}) {
        f->Font = japanese;
      }
    } else {
      const std::array<std::pair<const char*, TGraphFont*>, 7> fonts = {{{"MainTitleFont", &g.MainTitleFont},
                                                                         {"SubTitleFont", &g.SubTitleFont},
                                                                         {"BottomTitleFont", &g.BottomTitleFont},
                                                                         {"AxisLabelFont", &g.AxisLabelFont},
                                                                         {"CursorFont", &g.CursorFont},
                                                                         {"AxisButtonFont", &g.AxisBtnFont},
                                                                         {"MultiLabelFont", &g.MultiLabelFont}}};
      for (const auto& [prefix, font] : fonts) ReadFont(reg, prefix, *font);
    }
    g.crsrTitles = ReadBool(reg, "CrsrTitles", g.crsrTitles);
    g.crsrTypes = ReadBool(reg, "CrsrTypes", g.crsrTypes);
    Action(TCommand::DisplayCrsrTitles)->setChecked(g.crsrTitles);
    Action(TCommand::DisplayCrsrTypes)->setChecked(g.crsrTypes);
    for (int i = 0; i < 3; ++i)
      g.SetRatio(i, static_cast<float>(ReadFloat(reg, "Graph" + std::to_string(i) + "Ratio", g.GetRatio(i))));
    // Entries are appended from 1 upwards, so the highest number ends at the back, where
    // AddRunsToGraph puts the newest. Gaps are skipped.
    for (int i = 1; i <= static_cast<int>(kMaxRecentFolders); ++i) {
      const std::string name = "OldDir" + std::to_string(i);
      if (reg.ValueExists(name)) Folders().push_back(ReadText(reg, name));
    }
    for (int i = 1; i <= static_cast<int>(kMaxRecentFiles); ++i) {
      const std::string name = "OldFile" + std::to_string(i);
      if (reg.ValueExists(name)) Files().push_back(ReadText(reg, name));
    }
    reg.CloseKey();
  }

  // 5. Menus and checks.
  if (host_.UpdateReopenMenu) host_.UpdateReopenMenu();
  // Placed after the fonts are read, so the cursor font keeps its family and style but starts at
  // the small size whatever height was stored.
  g.CursorFont.Font.setPixelSize(10);
  // Needs both the loaded factors and the selection, and has to precede UpdateGraphActions, which
  // sets the index of the combo box filled here.
  BuildCFMenus();
  UpdateGraphActions();
  g.UpdateZoom();
}

void TGraphScreen::SaveGraphSettings(Registry& reg) const {
  const TRVGraph& g = *Graph;
  const TGphData& data = *g.GetData();
  // Writes into the key the caller has already opened. The names have to match those in
  // LoadGraphSettings, or a value would quietly fall back to its default on the next start.
  reg.WriteFloat("AFRBaseline", static_cast<double>(g.AFRBaseline));
  reg.WriteBool("ShowAFRBaseline", g.ShowAFRBaseline);
  reg.WriteInteger("Correction", data.SelectedCF);
  reg.WriteInteger("Smoothing", data.Smoothing);
  reg.WriteInteger("LabelType", g.LabelType);
  reg.WriteBool("ForceScaling", g.ForceScale);
  reg.WriteBool("Negative", g.ShowNegative);
  reg.WriteBool("Cursor", g.DisplayCursor);
  reg.WriteBool("Quickmove", g.QuickMove);
  reg.WriteBool("Magnifyer", g.Magnifyer);
  reg.WriteInteger("ZoomMode", g.ZoomMode);
  reg.WriteBool("DisplayCoordinates", g.DisplayCoordinates);
  reg.WriteInteger("NumGraphs", g.NumGraphs);
  reg.WriteInteger("DataMargin", g.GetBuffer());
  reg.WriteBool("CrsrTitles", g.crsrTitles);
  reg.WriteBool("CrsrTypes", g.crsrTypes);
  for (int i = 0; i < 3; ++i) reg.WriteFloat("Graph" + std::to_string(i) + "Ratio", g.GetRatio(i));
}

// ---------------------------------------------------------------------------
// The run list.

void TGraphScreen::RefreshGraph() {
  Graph->ReInit();
  // The column widths depend on the texts in the rows, so they are measured after the graph has
  // been set up again.
  SizeRunListColumns();
}

void TGraphScreen::SizeRunListColumns() {
  const QFontMetrics header(ListView1->header()->font());
  const QFontMetrics rows(ListView1->font());
  const int imageWidth = ListView1->iconSize().width();
  for (int c = 0; c < ListView1->columnCount(); ++c) {
    // The header needs its text plus 15 pixels and a cell its text plus 10, with the icon width
    // added in the first column. A header 40 wide, a text 70 wide and a 16 pixel icon give max(55,
    // 96) = 96.
    int width = header.horizontalAdvance(ListView1->headerItem()->text(c)) + 15;
    for (int r = 0; r < ListView1->RowCount(); ++r) {
      const QTreeWidgetItem* row = ListView1->Row(r);
      if (c == 0) width = std::max(width, rows.horizontalAdvance(row->text(0)) + imageWidth + 10);
      else if (c < row->columnCount()) width = std::max(width, rows.horizontalAdvance(row->text(c)) + 10);
    }
    // The list's own padding around icons and texts is wider than the
    // margins the rule allows for; nothing is cut short.
    ListView1->resizeColumnToContents(c);
    // The wider of the measured width and the list's own choice is used, and never less than 15.
    ListView1->setColumnWidth(c, std::max({width, 15, ListView1->columnWidth(c)}));
  }
}

void TGraphScreen::PopupMenu5Popup() {
  // Sets the tick just before the menu appears, in case the magnifier was switched on without its
  // command.
  if (Graph->Magnifyer) Action(TCommand::MagBox)->setChecked(true);
}

// ---------------------------------------------------------------------------
// Commands.

void TGraphScreen::UpdateGraphActions() {
  // Copies the graph's state into the actions and tool bar controls, never the other way round. To
  // be called after graph fields were set directly, as loading and the options do.
  const TRVGraph& g = *Graph;
  const std::array<TCommand, 3> modes = {TCommand::ZoomMode, TCommand::PanMode, TCommand::PointModeAction};
  // The zoom mode is the index here, so the array order has to follow the order of the mode
  // values.
  Action(modes[static_cast<std::size_t>(std::clamp(static_cast<int>(g.ZoomMode), 0, 2))])->setChecked(true);
  const std::array<TCommand, 4> labels = {TCommand::DisplayNothing, TCommand::DisplayMaxValues, TCommand::DisplayConditions,
                                             TCommand::DisplayTitles};
  if (g.LabelType >= 0 && g.LabelType <= 3) {
    Action(labels[static_cast<std::size_t>(g.LabelType)])->setChecked(true);
  } else {
    for (TCommand n : labels) Action(n)->setChecked(false);
  }
  const int smoothing = g.GetData()->Smoothing;
  if (smoothing >= 0 && smoothing <= 5) Action(CommandOfSmoothing(smoothing))->setChecked(true);
  {
    // Moving the slider would otherwise run SmoothingCommand and start a recalculation from what
    // is meant to be a display update.
    const QSignalBlocker quiet(SmoothingTrackBar);
    SmoothingTrackBar->setValue(smoothing);
  }
  SmoothingValueLabel->setText(" " + QString::number(smoothing) + " ");
  Action(TCommand::ForceScaling)->setChecked(g.ForceScale);
  Action(TCommand::SnapToScale)->setChecked(g.SnapToScale);
  Action(TCommand::Negative)->setChecked(g.ShowNegative);
  Action(TCommand::Autoscaling)->setChecked(g.AutoScaling);
  Action(TCommand::Cursor)->setChecked(g.DisplayCursor);
  Action(TCommand::MagBox)->setEnabled(g.DisplayCursor && Action(TCommand::Cursor)->isEnabled());
  Action(TCommand::MagBox)->setChecked(g.Magnifyer);
  Action(TCommand::CoordDisplay)->setChecked(g.DisplayCoordinates);
  const int cf = g.GetData()->SelectedCF;
  if (cf >= 1 && cf < CFCombo->count()) {
    const QSignalBlocker quiet(CFCombo);
    CFCombo->setCurrentIndex(cf);
  }
  if (g.NumGraphs >= 1 && g.NumGraphs <= 3) Action(CommandOfGraphCount(g.NumGraphs))->setChecked(true);
  Action(TCommand::MaxGraph)->setChecked(GraphMaximized);
  // The command is available once a run information dialog has been supplied.
  Action(TCommand::ViewRunInfo)->setEnabled(static_cast<bool>(RunInfoDialog));
}

void TGraphScreen::SmoothingCommand(QAction* Sender) {
  int v = 0;
  // The step is found by comparing the sender with the six actions. A null or foreign sender gives
  // step 0.
  for (int i = 0; i <= 5; ++i)
    if (Sender && Sender == Action(CommandOfSmoothing(i))) v = i;
  {
    // The slider's signal leads back into this method through SmoothingTrackBarChange, so it is
    // held back while the slider follows.
    const QSignalBlocker quiet(SmoothingTrackBar);
    SmoothingTrackBar->setValue(v);
  }
  SmoothingValueLabel->setText(" " + QString::number(v) + " ");
  TGphData& data = *Graph->GetData();
  const int before = data.Smoothing;
  data.Smoothing = v;
  // Choosing the current step again costs no recalculation.
  if (!Loading() && v != before) {
    GraphRequestData(this);
    Graph->ReInit();
  }
  if (Sender) {
    // Qt ignores setChecked when the state is unchanged. Unticking first makes the action report a
    // change, so widgets showing it refresh, and it ends ticked in any case.
    Sender->setChecked(false);
    Sender->setChecked(true);
  }
}

void TGraphScreen::SmoothingTrackBarChange(int position) {
  // There are commands for steps 0 to 5 and no others.
  if (position < 0 || position > 5) return;
  SmoothingCommand(Action(CommandOfSmoothing(position)));
}

void TGraphScreen::NumGraphsCommand(int n) {
  const int before = Graph->NumGraphs;
  Graph->SetNumGraphs(n);
  Action(CommandOfGraphCount(n))->setChecked(true);
  // Compared after the setter ran, so a count the graph did not take over causes no redraw.
  if (Graph->NumGraphs != before) RedrawUnlessLoading();
}

void TGraphScreen::RemoveSelectedRuns() {
  if (FirstSelectedRow(ListView1) < 0) return;
  // The command works only while the list holds the focus, or is its window's focus widget, so it
  // cannot remove runs while the user is working elsewhere.
  if (!ListView1->hasFocus() && ListView1->window()->focusWidget() != ListView1) return;
  // Drawing is held back until the rows are gone. The early exits stand above this line, so
  // updates are always turned on again below.
  ListView1->setUpdatesEnabled(false);
  int n = 0;
  for (int r = 0; r < ListView1->RowCount(); ++r) n += ListView1->Row(r)->isSelected() ? 1 : 0;
  const int first = FirstSelectedRow(ListView1);
  for (int i = 0; i < n; ++i) {
    // Rows move up when one is taken out, so the topmost selected row is searched again each time.
    // With rows 1 and 3 selected, row 3 has become row 2 after the first deletion. The count n and
    // the break below bound the loop.
    const int row = FirstSelectedRow(ListView1);
    if (row < 0) break;
    Graph->DeleteRun(row);
  }
  if (ListView1->RowCount() > 0) {
    // Selects the row that moved into the first gap, or the last row if the gap was at the end:
    // with rows 3 and 4 of five removed, three remain and row 2 is chosen. All rows above first
    // survive, so first - 1 exists whenever it is used.
    const int row = first < ListView1->RowCount() ? first : first - 1;
    // Listeners to the selection model are not told about the cleared and renewed selection in
    // between.
    const QSignalBlocker quiet(ListView1->selectionModel());
    ListView1->clearSelection();
    ListView1->setCurrentItem(ListView1->Row(row));
    ListView1->Row(row)->setSelected(true);
  }
  ListView1->setUpdatesEnabled(true);
  GraphRequestData(this);
  Graph->SetAxisBtnTags();
  Graph->ReInit();
  SizeRunListColumns();
}

void TGraphScreen::MaxGraph() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QWidget* window = host_.Window ? host_.Window : Graph->window();
  // The window's drawing is held so that hiding and resizing several parts appears as one step. It
  // has to be turned on again on each way out of this method.
  window->setUpdatesEnabled(false);
  QWidget* tree = host_.TreeSplitter && host_.TreeSplitter->count() > 0 ? host_.TreeSplitter->widget(0) : nullptr;
  QWidget* list = ListView1;
  if (GraphMaximized) {
    // Widgets are shown before the splitter sizes are restored, because a hidden widget takes up
    // no space in a QSplitter.
    if (list) list->show();
    // The tree comes back only if it was wanted before, so maximizing and restoring does not open
    // a tree that the user had closed.
    if (tree && TreeVisible) tree->show();
    if (host_.TreeSplitter && !savedTreeSizes_.isEmpty()) host_.TreeSplitter->setSizes(savedTreeSizes_);
    if (host_.ListSplitter && !savedListSizes_.isEmpty()) host_.ListSplitter->setSizes(savedListSizes_);
    GraphMaximized = false;
  } else {
    // The sizes are taken before anything is hidden, so they describe the normal layout to return
    // to.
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

// Day 1 gives -(37 + 11) = -48 and day 31 gives -1158, so the result is negative on each day of a
// month.
int TGraphScreen::EggTrigger(int dayOfMonth) { return -(dayOfMonth * 37 + 11); }

void TGraphScreen::GraphEgg() {
  TRVGraph& g = *Graph;
  // Switching on needs a visible cursor at the day's position, while switching off works from any
  // position. In all other cases the method returns without a redraw.
  if (!g.EggMode && g.DisplayCursor && g.CursorPos == EggTrigger(QDate::currentDate().day())) {
    g.EggMode = true;
  } else if (g.EggMode) {
    g.EggMode = false;
  } else {
    return;
  }
  g.ReInit();
}

}  // namespace talmik7
