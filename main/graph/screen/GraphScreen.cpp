/*
 * Builds the graph page and wires it to its commands. The constructor makes the run list and the
 * graph over the page's model, gives the graph a starting look and then the stored settings,
 * borrows or makes the tool bar controls, and last binds the commands and builds the menus. A
 * command runs a handler bound in BuildActions, which changes whatever graph ActingGraph returns
 * at that moment and brings the check marks into line. The context menus call ActOn before they
 * open, so one set of actions can serve several views. Changes of scaling or magnifier that come
 * from a graph return through the callbacks set in FollowMarks. The graph works on a model it does
 * not own, so the destructor deletes the graph while the model still exists.
 */
#include "graph/screen/GraphScreen.h"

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
#include "graph/screen/MBZoom.h"
#include "graph/view/MagBox.h"
#include "graph/view/MultiLabel.h"
#include "graph/view/RunListView.h"
#include "vcl/Fonts.h"
#include "vcl/Format.h"

namespace talmik7 {

namespace {

// The graph's fonts as the main window's form gives them.
TGraphFont FormFont(int cellHeight) { return TGraphFont{MakeFont("Verdana", cellHeight, 0, true), clBlack}; }

}  // namespace

// ---------------------------------------------------------------------------
// Construction.

TGraphScreen::TGraphScreen(QWidget* listParent, QWidget* graphParent, TGraphScreenWindow& owner, THost host)
    : QObject(graphParent), window_(owner), host_(std::move(host)) {
  // Has no parent and is never shown here. It owns the controls and the menu that the window does
  // not supply, and the destructor deletes it by hand.
  holder_ = new QWidget;
  holder_->setObjectName("GraphScreenHolder");

  ListView1 = new TRunListView(listParent);
  ListView1->setObjectName("ListView1");
  ListView1->setContextMenuPolicy(Qt::CustomContextMenu);

  Graph = new TRVGraph(graphParent, model_);
  Graph->setObjectName("Graph");
  // The window's commands, or a table of its own for a page on its own.
  commands_ = host_.Commands != nullptr ? host_.Commands : new TCommandTable(Graph);
  // Loading stays on until the actions and menus are built at the end of the constructor.
  Graph->SetLoading(true);
  Graph->move(0, 111);
  Graph->resize(577, 351);
  // The callbacks reach the check marks through `commands_`, so the command table has to be set
  // before this call.
  FollowMarks(*Graph);
  Graph->SetOnRequestData([this](QObject* sender) { GraphRequestData(sender); });
  Graph->Scale().ForceScale = true;
  Graph->Scale().ShowNegative = true;
  // A copy of the view state: the changes below reach the graph only with SetView. They are made
  // before UseSettings, so what the stored settings supply is laid over these starting values.
  TGraphViewState view = Graph->View();
  view.ShowBanner = false;
  view.ShowGraphBmp = false;
  view.ShowAFRBaseline = true;
  view.MainTitleFont = view.SubTitleFont = view.BottomTitleFont = view.AxisLabelFont = view.CursorFont =
      view.MultiLabelFont = FormFont(13);
  view.AxisBtnFont = FormFont(15);
  view.ColorBorder = clBtnFace;
  view.MainTitle = Q(StrId(688, "QUENDAL RESEARCH"));
  view.LeftAxisLabel = view.RightAxisLabel = view.BottomAxisLabel = QStringLiteral("None");
  view.VerticalDrag = false;
  view.MinZoomMult = 2;
  view.Radius = 10;
  Graph->SetView(view);
  Graph->UseSettings(TRVGraphSettings::Read(kGraphKey), *this);
  Graph->SetPalette(ReadGraphPalette());
  // The graph is a child of `graphParent` and may be deleted from there. This guarded pointer then
  // turns null, while the plain `Graph` pointer would dangle.
  graphAlive_ = Graph;
  // Set after UseSettings, so the page starts with a margin of 5 percent whatever the settings
  // have put there.
  Graph->Scale().Buffer = 5;
  Graph->SetListView(ListView1);
  MagBoxPopup = new QMenu(Graph);
  MagBoxPopup->setObjectName("magBoxPopup");
  Graph->Magnifier().SetPopupMenu(MagBoxPopup);
  Graph->Loaded();

  // The tool bar's controls: the window's when it has them.
  QWidget* window = host_.Window;
  // The lookup goes by object name and gives null when the window has no such control. The two
  // tests that follow then make a replacement in the holder, so both pointers are valid from there
  // on.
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
  // The range is set before valueChanged is connected below. A borrowed slider standing at 8 would
  // be pulled back to 5 here without running SmoothingTrackBarChange.
  SmoothingTrackBar->setRange(0, 5);
  SmoothingTrackBar->setPageStep(1);
  SmoothingTrackBar->setToolTip(Q(StrId(710, "Select Smoothing Factor")));
  SmoothingValueLabel = new QLabel(QStringLiteral(" 5 "), holder_);
  SmoothingValueLabel->setObjectName("SmoothingValueLabel");
  if (window) {
    // The tool bar takes over the label, which then goes with the bar. Without a bar the label
    // stays in the hidden holder, so code may set its text in both cases.
    if (auto* bar = window->findChild<QToolBar*>("GraphToolBar")) {
      SmoothingValueLabel->setParent(bar);
      bar->addWidget(SmoothingValueLabel);
    }
  }
  // Qt sends this signal for index changes made by code as well as by the user. Filling or
  // selecting in the combo therefore runs CorrectionFactorPicked unless its signals are blocked.
  connect(CFCombo, &QComboBox::currentIndexChanged, this, [this] { CorrectionFactorPicked(CFCombo); });
  connect(SmoothingTrackBar, &QSlider::valueChanged, this, [this](int v) { SmoothingTrackBarChange(v); });

  BuildActions();
  BuildMenus();
  Graph->SetLoading(false);
}

TGraphScreen::~TGraphScreen() {
  // The graph goes with the page that lends it the model; its places are
  // stored now.
  if (graphAlive_) {
    // The sink is this page, so the graph lets go of it while the page is still whole. The model
    // is a member and is destroyed only after this body, later than the graph.
    graphAlive_->ReleaseSettingsSink();
    delete graphAlive_.data();
  }
  delete holder_;
}

// Writes under the same key the constructor reads, so a stored change is found at the next start.
void TGraphScreen::StoreGraphSettings(const TRVGraphSettings& changed) { changed.Write(kGraphKey); }

QAction* TGraphScreen::Action(TCommand c) const { return commands_->Action(c); }

void TGraphScreen::BuildActions() {
  // The command table enables each command bound below; the magnifier box
  // only while the cursor is shown. The quick-move box has no command: its
  // action stays hidden and disabled.
  Action(TCommand::QMBox)->setVisible(false);
  // Picture mode has its key only: the action is in no menu and no bar, and
  // stays visible, since a hidden action takes no key.
  Action(TCommand::NoCleanRPM)->setVisible(false);

  // Texts of the commands the window does not name itself.
  Action(TCommand::QMBox)->setText(QStringLiteral("&Quickmove Box"));
  for (int i = 0; i <= 5; ++i) Action(CommandOfSmoothing(i))->setText(QString::number(i));

  // Puts the actions in one group, owned by the page, so that checking one clears the mark of the
  // others.
  auto group = [this](std::initializer_list<TCommand> names, QActionGroup::ExclusionPolicy policy) {
    auto* g = new QActionGroup(this);
    g->setExclusionPolicy(policy);
    for (TCommand n : names) g->addAction(Action(n));
    return g;
  };
  MouseModeGroup = group({TCommand::ZoomMode, TCommand::PanMode, TCommand::PointModeAction},
                         QActionGroup::ExclusionPolicy::Exclusive);
  // Unlike the other groups this one may have no action checked. A click on the label type already
  // shown clears its mark first, and the handler bound below sets it again.
  LabelGroup = group(
      {TCommand::DisplayNothing, TCommand::DisplayMaxValues, TCommand::DisplayConditions, TCommand::DisplayTitles},
      QActionGroup::ExclusionPolicy::ExclusiveOptional);
  SmoothingGroup = group({TCommand::Smoothing_0, TCommand::Smoothing_1, TCommand::Smoothing_2, TCommand::Smoothing_3,
                          TCommand::Smoothing_4, TCommand::Smoothing_5},
                         QActionGroup::ExclusionPolicy::Exclusive);
  GraphCountGroup = group({TCommand::NumGraphs1, TCommand::NumGraphs2, TCommand::NumGraphs3},
                          QActionGroup::ExclusionPolicy::Exclusive);

  // Binds a handler without an enabling condition. The handlers call ActingGraph when they run and
  // keep no graph pointer, so they follow the view whose menu was opened last.
  auto on = [this](TCommand c, auto handler) { commands_->Bind(c, handler); };
  on(TCommand::ZoomMode, [this] {
    ActingGraph().SetZoomMode(zmZoom);
    Action(TCommand::ZoomMode)->setChecked(true);
  });
  on(TCommand::PanMode, [this] {
    ActingGraph().SetZoomMode(zmPan);
    Action(TCommand::PanMode)->setChecked(true);
  });
  on(TCommand::PointModeAction, [this] {
    ActingGraph().SetZoomMode(zmNone);
    Action(TCommand::PointModeAction)->setChecked(true);
  });
  on(TCommand::Rescale, [this] { Rescale(); });
  on(TCommand::Unzoom, [this] { ActingGraph().ZoomHistory().Unzoom(); });
  on(TCommand::GphProperties, [this] { GraphPropertiesClick(); });
  on(TCommand::Rezoom, [this] { ActingGraph().ZoomHistory().Rezoom(); });
  on(TCommand::AreaUnderCurve, [this] {
    // The next two clicks on the graph set the area's start and end.
    ActingGraph().AreaUnderCurve().BeginPicking();
    Redraw();
    Status(Q(StrId(2023, "Click the start and then the end of the area on the graph")));
  });
  // Takes the new state from the action, which Qt has already flipped when the command arrives.
  // The scaling commands below go the other way: they flip the graph's state and then copy it to
  // the mark.
  on(TCommand::CoordDisplay,
     [this] { ActingGraph().SetDisplayCoordinates(Action(TCommand::CoordDisplay)->isChecked()); });
  on(TCommand::Autoscaling, [this] {
    ActingGraph().SetAutoScale(!ActingGraph().Scale().AutoScaling);
    Action(TCommand::Autoscaling)->setChecked(ActingGraph().Scale().AutoScaling);
    Redraw();
    ShowScaleMode();
  });
  // Rescale also switches automatic scaling and snapping on, so using this command ends a manual
  // scale. Negative does the same.
  on(TCommand::ForceScaling, [this] {
    ActingGraph().SetForceScl(!ActingGraph().Scale().ForceScale);
    Action(TCommand::ForceScaling)->setChecked(ActingGraph().Scale().ForceScale);
    Rescale();
  });
  on(TCommand::SnapToScale, [this] {
    ActingGraph().SetSnapToScale(!ActingGraph().Scale().SnapToScale);
    Action(TCommand::SnapToScale)->setChecked(ActingGraph().Scale().SnapToScale);
    Redraw();
    ActingGraph().ZoomHistory().Update();
  });
  on(TCommand::Negative, [this] {
    ActingGraph().SetNegative(!ActingGraph().Scale().ShowNegative);
    Action(TCommand::Negative)->setChecked(ActingGraph().Scale().ShowNegative);
    Rescale();
  });
  on(TCommand::Cursor, [this] {
    const bool on = !ActingGraph().View().DisplayCursor;
    ActingGraph().Cursor().ClearCrossings();
    ActingGraph().SetDisplayCursor(on);
    Action(TCommand::Cursor)->setChecked(on);
    // Asks the magnifier command's condition again, since it depends on the cursor state just
    // changed.
    commands_->Refresh(TCommand::MagBox);
  });
  // The magnifier box sits on the cursor: it is offered while the cursor is shown.
  commands_->Bind(
      TCommand::MagBox,
      [this] {
        // With the cursor hidden nothing is switched. The click may already have flipped the check
        // mark, so it is put back to what the graph shows.
        if (!ActingGraph().View().DisplayCursor) {
          Action(TCommand::MagBox)->setChecked(ActingGraph().View().Magnifyer);
          return;
        }
        ActingGraph().SetMagnifyer(!ActingGraph().View().Magnifyer);
        Action(TCommand::MagBox)->setChecked(ActingGraph().View().Magnifyer);
      },
      [this] { return ActingGraph().View().DisplayCursor && Action(TCommand::Cursor)->isEnabled(); });
  commands_->Refresh(TCommand::MagBox);
  const std::array<TCommand, 4> labels = {TCommand::DisplayNothing, TCommand::DisplayMaxValues,
                                          TCommand::DisplayConditions, TCommand::DisplayTitles};
  // The position in `labels` is the label type given to the graph: 0 for nothing, 1 for maximum
  // values, 2 for conditions, 3 for titles. Reordering the array would change what the commands
  // show.
  for (int t = 0; t < 4; ++t) {
    on(labels[static_cast<std::size_t>(t)], [this, t, labels] {
      ActingGraph().SetLabelType(t);
      Action(labels[static_cast<std::size_t>(t)])->setChecked(true);
    });
  }
  on(TCommand::DisplayCrsrTitles, [this] {
    ActingGraph().SetCrsrTitles(!ActingGraph().View().crsrTitles);
    Action(TCommand::DisplayCrsrTitles)->setChecked(ActingGraph().View().crsrTitles);
  });
  on(TCommand::DisplayCrsrTypes, [this] {
    ActingGraph().SetCrsrTypes(!ActingGraph().View().crsrTypes);
    Action(TCommand::DisplayCrsrTypes)->setChecked(ActingGraph().View().crsrTypes);
  });
  const std::array<std::pair<TCommand, int>, 3> sizes = {
      {{TCommand::CrsrSmall, 10}, {TCommand::CrsrMedium, 12}, {TCommand::CrsrLarge, 14}}};
  // The sizes are in pixels. The handler changes a copy of the current cursor font, so family,
  // style and colour are kept.
  for (const auto& size : sizes) {
    const int px = size.second;
    on(size.first, [this, px] {
      TGraphFont font = ActingGraph().View().CursorFont;
      font.Font.setPixelSize(px);
      ActingGraph().SetCursorFont(font);
    });
  }
  on(TCommand::BWMode, [this] {
    const bool bw = Action(TCommand::BWMode)->isChecked();
    if (bw)
      ActingGraph().setBWColors();
    else
      ActingGraph().setDefaultColors();
    ActingGraph().ResetColors();
    ActingGraph().SetBWStyles(bw);
    Redraw();
  });
  on(TCommand::ResetColors, [this] {
    // The mark is tested before the next line clears it. In the other order the black-and-white
    // line styles would stay on after the colours are reset.
    if (Action(TCommand::BWMode)->isChecked()) ActingGraph().SetBWStyles(false);
    Action(TCommand::BWMode)->setChecked(false);
    ActingGraph().setDefaultColors();
    ActingGraph().ResetColors();
    Redraw();
  });
  on(TCommand::ResetStyles, [this] {
    ActingGraph().ResetStyles();
    Redraw();
  });
  for (int i = 0; i <= 5; ++i) {
    QAction* a = Action(CommandOfSmoothing(i));
    on(CommandOfSmoothing(i), [this, a] { SmoothingCommand(a); });
  }
  for (int n = 1; n <= 3; ++n) on(CommandOfGraphCount(n), [this, n] { NumGraphsCommand(n); });
  on(TCommand::MaxGraph, [this] { MaxGraph(); });
  on(TCommand::RemoveSelectedRuns, [this] { RemoveSelectedRuns(); });
  on(TCommand::ViewRunInfo, [this] { ViewRunInfo1Click(); });
  on(TCommand::GraphEgg, [this] { GraphEgg(); });

  // A double click opens no menu, so the page's own graph and list are made the acting ones here.
  // Otherwise the run information could come from a further view used before.
  connect(ListView1, &QTreeWidget::itemDoubleClicked, this, [this] {
    ActOn(Graph, ListView1);
    ViewRunInfo1Click();
  });
}

void TGraphScreen::BuildMenus() {
  QAction* cf = Action(TCommand::CorrectionFactor);
  CorrectionFactor1 = cf->menu();
  // An action does not own the menu set on it, so a menu made here is given to the holder, which
  // deletes it.
  if (!CorrectionFactor1) {
    CorrectionFactor1 = new QMenu(holder_);
    cf->setMenu(CorrectionFactor1);
  }
  CorrectionFactor1->setObjectName("CorrectionFactor1");

  PopupMenu5 = new QMenu(Graph);
  PopupMenu5->setObjectName("PopupMenu5");
  // The popup shows the same action objects as the window's menus, so check marks and enabling
  // need no copying between them.
  for (TCommand n : {TCommand::ZoomMode, TCommand::PanMode, TCommand::PointModeAction})
    PopupMenu5->addAction(Action(n));
  PopupMenu5->addSeparator();
  for (TCommand n : {TCommand::Rescale, TCommand::Unzoom, TCommand::Rezoom, TCommand::AreaUnderCurve,
                     TCommand::Autoscaling, TCommand::ForceScaling, TCommand::SnapToScale, TCommand::Negative})
    PopupMenu5->addAction(Action(n));
  PopupMenu5->addSeparator();
  for (TCommand n : {TCommand::Cursor, TCommand::MagBox}) PopupMenu5->addAction(Action(n));
  QMenu* labels = PopupMenu5->addMenu(Q(StrId(2480, "Labels")));
  labels->setObjectName("PopupLabelMenu");
  for (TCommand n :
       {TCommand::DisplayMaxValues, TCommand::DisplayConditions, TCommand::DisplayTitles, TCommand::DisplayNothing})
    labels->addAction(Action(n));
  // Only the action's text at this moment is taken, so a later change of that text does not reach
  // this submenu. It has no items yet.
  CorrectionFactor2 = PopupMenu5->addMenu(Action(TCommand::CorrectionFactor)->text());
  CorrectionFactor2->setObjectName("CorrectionFactor2");
  QMenu* smoothing = PopupMenu5->addMenu(Action(TCommand::SmoothingAction)->text());
  smoothing->setObjectName("PopupSmoothingMenu");
  for (int i = 0; i <= 5; ++i) smoothing->addAction(Action(CommandOfSmoothing(i)));
  PopupMenu5->addSeparator();
  for (TCommand n : {TCommand::NumGraphs1, TCommand::NumGraphs2, TCommand::NumGraphs3, TCommand::MaxGraph})
    PopupMenu5->addAction(Action(n));
  PopupMenu5->addSeparator();
  for (TCommand n : {TCommand::BWMode, TCommand::ResetColors, TCommand::ResetStyles, TCommand::LineStyleAction,
                     TCommand::GphProperties})
    PopupMenu5->addAction(Action(n));
  connect(PopupMenu5, &QMenu::aboutToShow, this, [this] { PopupMenu5Popup(); });
  Graph->setContextMenuPolicy(Qt::CustomContextMenu);
  // ActOn comes first because popup() sends aboutToShow, and PopupMenu5Popup should then find this
  // graph as the acting one. popup() returns at once, so the choice has to outlast this handler.
  connect(Graph, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    ActOn(Graph, ListView1);
    PopupMenu5->popup(Graph->mapToGlobal(p));
  });

  RunListPopup = new QMenu(ListView1);
  RunListPopup->setObjectName("RunListPopup");
  for (TCommand n :
       {TCommand::ViewRunInfo, TCommand::RemoveSelectedRuns, TCommand::RemoveAllRuns, TCommand::LineStyleAction})
    RunListPopup->addAction(Action(n));
  // The list reports the position relative to its viewport, below the header. Mapping it from the
  // list itself would open the menu too high by the header's height.
  connect(ListView1, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    ActOn(Graph, ListView1);
    RunListPopup->popup(ListView1->viewport()->mapToGlobal(p));
  });
}

// The callbacks keep a reference to `graph` and are held by that same graph. Whether it is the
// acting one is tested at each call, so a change in another view leaves the marks alone.
void TGraphScreen::FollowMarks(TRVGraph& graph) {
  // A view's own changes move the check marks while the commands act on it.
  const auto acting = [this, &graph] { return &graph == &ActingGraph(); };
  graph.SetOnAutoScalingChange([this, acting](QObject*) {
    if (acting()) GraphAutoScalingChange();
  });
  graph.SetOnMagnifierClosed([this, acting](QObject*) {
    if (acting()) Action(TCommand::MagBox)->setChecked(false);
  });
  graph.SetOnForceScaleChange([this, &graph, acting](QObject*) {
    if (acting()) Action(TCommand::ForceScaling)->setChecked(graph.Scale().ForceScale);
  });
  graph.SetOnSnapToScaleChange([this, &graph, acting](QObject*) {
    if (acting()) Action(TCommand::SnapToScale)->setChecked(graph.Scale().SnapToScale);
  });
}

void TGraphScreen::Redraw() { ActingGraph().ReInit(); }

// Snapping is switched on along with automatic scaling, whatever the user had chosen. The redraw
// comes last, so one pass shows all three changes.
void TGraphScreen::Rescale() {
  TRVGraph& graph = ActingGraph();
  graph.ResetScale();
  graph.SetAutoScale(true);
  graph.SetSnapToScale(true);
  Redraw();
}

void TGraphScreen::Status(const QString& text) { window_.SetStatusText(Qt::black, text, 1); }

void TGraphScreen::ShowScaleMode() {
  Status(ActingGraph().Scale().AutoScaling ? Q(StrId(859, "Auto Scale Mode")) : Q(StrId(860, "Manual Scale Mode")));
}

// May run in addition to the Autoscaling command's own update. That does no harm, since both copy
// the graph's present state.
void TGraphScreen::GraphAutoScalingChange() {
  Action(TCommand::Autoscaling)->setChecked(ActingGraph().Scale().AutoScaling);
  ShowScaleMode();
}

}  // namespace talmik7
