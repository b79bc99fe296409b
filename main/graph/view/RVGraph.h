// The run-analysis graph: a control that plots the runs of its data set over
// one X channel on one to three stacked graphs, each with a left and a right
// Y axis.
//
// It is a view of a data set (TGphData) that its owner keeps and lends it for
// the graph's whole life: the set is the document, with the runs, the colour
// slots, the axis channels and the label texts; the control observes it and
// keeps its layout (a scale of its own), its interaction and drawing state. It owns seven axis buttons, eight movable
// label boxes, a quick-move box and a magnifier box, and the off-screen image that every drawing goes to; it keeps a
// run list in a list view the form supplies. Its stored look (line colours, pen styles, label positions) is a record
// its owner hands it (RVGraphSettings.h); what it changes of that goes back to the owner's sink.
//
// Axes: 0 is X, 1..6 are Y; stacked graph g has left axis 2g+1 and right
// axis 2g+2. Colour slots: see GphData.h.
//
// Sources by concern: RVGraph.cpp (construction, stored look, painting),
// RVGraphRuns.cpp (runs coming and going, the run list), RVGraphTexts.cpp (texts),
// RVGraphView.cpp (the view record's setters), RVGraphDraw.cpp (the drawing
// pass and scaling settings), RVGraphAxes.cpp (axes, axis buttons and channel menus);
// GraphScale.h holds the view's layout (scale and shares), which the control
// keeps as its own; GraphPage.h draws the graph onto a page for the control
// and the printout. The zoom history, the cursor, the
// magnifier and the area under the curves are the control's collaborators
// (GraphZoomHistory.h, GraphCursor.h, GraphMagnifier.h,
// GraphAreaUnderCurve.h), reached through it.
#pragma once

#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QPolygon>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "graph/drawing/GraphCursor.h"
#include "graph/drawing/GraphPageView.h"
#include "graph/drawing/GraphPlot.h"
#include "graph/drawing/GraphScale.h"
#include "graph/model/GphData.h"
#include "graph/model/GraphViewSettings.h"
#include "graph/model/GraphViewState.h"
#include "graph/model/RVGraphSettings.h"
#include "graph/view/GraphAreaUnderCurve.h"
#include "graph/view/GraphMagnifier.h"
#include "graph/view/GraphZoomHistory.h"
#include "graph/view/RunListView.h"
#include "vcl/Colors.h"

class QTimer;
class QMenu;
class QAction;
class QTreeWidgetItem;

namespace talmik7 {

class TPanelButton;
class TMultiLabel;
class TQMBox;
class TMagBox;
class TGraphCanvas;
class TGraphColorPicker;

// The control keeps its view record (GraphViewState.h) as a base of its own:
// its sources read the bare names, everyone else reads View() and changes it
// through the setters.
class TRVGraph : public QWidget,
                 protected TGraphViewState,
                 private TGraphObserver,
                 private TZoomViewHost,
                 private TMagnifierHost,
                 private TAreaHost {
  Q_OBJECT

 public:
  static constexpr int kAxes = 7;
  static constexpr int kSlots = TGphData::kSlots;
  static_assert(kSlots == TRVGraphSettings::kSlots);
  static constexpr int kLabelBoxes = TRVGraphSettings::kLabelBoxes;
  static constexpr int kLabelStringCount = TGphData::kLabelTextCount;

  using TNotifyEvent = std::function<void(QObject* Sender)>;
  using TPermissionsEvent = std::function<void(QObject* Sender, TGphData* Data)>;
  using TLoadStringsEvent = std::function<void(QStringList* List, int Count)>;
  using TSelectItemEvent = std::function<void(QObject* Sender, QTreeWidgetItem* Item, bool Selected)>;

  // How much of the control is built: all of it, or only the texts (no
  // fonts' users, images, buttons or boxes exist and no data-set events are
  // connected; showing such a control draws nothing but its background).
  enum class TBuild { Full, TextsOnly };
  // A graph of `model`, which must outlive the control: the control observes
  // the model until it goes.
  TRVGraph(QWidget* owner, TGphData& model, TBuild build = TBuild::Full);
  ~TRVGraph() override;

  // The stored look to start from and where changes of it go; set before
  // Loaded. Without, the graph starts from its defaults and stores nothing.
  void UseSettings(const TRVGraphSettings& stored, TRVGraphSettingsSink& sink);
  // The owner is going before the graph: the label boxes' and floating
  // boxes' places go to the sink now, and nothing more afterwards.
  void ReleaseSettingsSink();

  // Completes the control once its properties (settings, ListView, ...)
  // are set: applies the stored look (the slots' colours and styles to the
  // data set), connects the run list, makes the boxes.
  void Loaded();
  // Completes a further view of the data set beside `first` (a view of the
  // same set, completed): its look, palette, layout, cursor, line shifts and
  // boxes' places as `first` has them now, the set's colours and styles left
  // as they are, and the runs the set holds already on it and its run list.
  // What the operator changes on it afterwards stays on it; it stores nothing
  // unless given settings (UseSettings) first.
  void LoadedBeside(const TRVGraph& first);

  // ---- data set and runs ----
  // The model the owner lent; for the control's own boxes (the owner hands
  // the model to everyone else itself).
  TGphData* GetData() const { return Data; }
  // The view's layout: its scale and the shares of its stacked graphs, which
  // each drawing pass of the control lays out.
  TGraphScale& Scale() { return scale_; }
  const TGraphScale& Scale() const { return scale_; }
  void RunSelected(QObject* Sender, QTreeWidgetItem* Item, bool Selected);
  void ListViewTimerTimer();
  void DoLVIcons();
  void GetPermissions();
  bool ColorAvailable(int slot) const { return Data->ColorAvailable(slot); }
  // The run's first channel with that id and that key; null without one.
  TChannel* ChannelByID(TRunData* run, int key, ChannelId id) const;
  // The same; when the run has none, the owner recalculates the data set
  // (OnRequestData), and when that gave the run more channels, the last one
  // takes the key and id, shows its second gear (when it has one) and is
  // returned. Null otherwise.
  TChannel* GetChannel(TRunData* run, int key, ChannelId id);

  // ---- drawing ----
  void ReInit();
  // Renders the whole control into ScreenImage and repaints.
  void DrawGraph();
  // Draws the graph as the screen shows it, axis buttons and label boxes in
  // place, scaled into `dest` of any painter; false (nothing drawn) before
  // the graph was first drawn.
  bool DrawGraphTo(QPainter& p, const QRect& dest);
  // The graph as an SVG picture of the control's size on a white ground.
  QByteArray Metafile();
  // Draws the graph straight onto `dest` of any painter at that device's
  // resolution, with the page renderer (GraphPage.h) over the model; a grid
  // too dense for the data turns automatic scaling on afterwards.
  bool DrawGraphTo3(QPainter& p, const QRect& dest, int penWidth);
  // What a page takes of this view (GraphPageView.h), as it is now: nothing
  // is drawn or changed, and the view need not be shown.
  TGraphPageView PageView() const;
  // Number of drawing passes so far (what the run list's timer coalesces).
  int DrawCount() const { return drawCount_; }
  // The palette the owner read (ReadGraphPalette); the built-in one until
  // then. Nothing applies it on a true-colour display.
  const TLogPalette& GetPalette() const { return palette_; }
  void SetPalette(TLogPalette palette) { palette_ = std::move(palette); }

  // ---- colours and styles of the slots ----
  void setDefaultColors();
  void setBWColors();
  // Black and white: each colour slot takes a line style of its own, so runs
  // stay apart without colour; off, every slot draws solid again. The shown
  // runs' pens follow at once.
  void SetBWStyles(bool on);
  // Both also store the defaults over the slots' values that were stored.
  void ResetColors();
  void ResetStyles();
  // Stores every slot's line colours and styles as they are now.
  void StoreLineStyles();
  TColor GetLineColor(int slot, int side) const override;
  TColor GetDefaultColor(int slot, int side) const;

  // ---- texts ----
  void LoadStrings();
  QString GetGraphString(int n) const;
  QString GetConditionsString(int run) const;
  void ValidateSelections() {}

  // ---- appearance setters ----
  // Values of the view record (see "the view" below): each redraws once when
  // its value changes.
  void SetTitle(const QString& v);
  void SetSubTitle(const QString& v);
  void SetBtmTitle(const QString& v);
  void LeftLabel(const QString& v);
  void RightLabel(const QString& v);
  void BottomLabel(const QString& v);
  void SetIDLabel(int n, const QString& v);
  QString GetIDLabel(int n) const { return Data->IDLabels[static_cast<std::size_t>(n)]; }
  void SetShowBanner(bool v);
  void SetShowGraphBmp(bool v);
  void SetShowTickMarks(bool v);
  void SetShowShadow(bool v);
  void SetAxisLabelFont(const TGraphFont& f);
  void SetMainTitleFont(const TGraphFont& f);
  void SetSubTitleFont(const TGraphFont& f);
  void SetClrFade(TColor c);
  void SetClrBkgnd(TColor c);
  void SetClrFrames(TColor c);
  void SetClrGrid(TColor c);
  void SetClrGraph(TColor c);
  void SetClrShadow(TColor c);
  void SetClrTickMarks(TColor c);
  void SetClrBorder(TColor c);
  void SetClrAxisLabel(TColor c);
  void SetClrAxisScale(TColor c);
  void SetClrMainTitle(TColor c);
  void SetClrSubTtl(TColor c);
  void SetClrBottomTitle(TColor c);
  void SetBanner(const QImage& img);
  void SetWaterMark(const QImage& img);
  void SetIDMenuVisible(bool) {}
  bool IDMenuVisible() const { return false; }

  // ---- plotting ----
  // The colour of the air/fuel baseline, which line selection ignores.
  static constexpr TColor kBaselineColor = talmik7::kBaselineColor;
  // Draws channel slot k (0..11) of a run onto the canvas of its stacked graph.
  void Graph_Data(TGraphCanvas* canvas, int k, int run);
  // Draws the points first + 1 .. end - 1 of a channel against axis `axis`,
  // breaking the line at points without a value; marks load-test points,
  // records cursor crossings and draws the air/fuel baseline.
  void Graph_Gear(TGraphCanvas* canvas, TChannel* channel, int axis, int first, int end, int run);
  static void DrawHorzGrad(QPainter& p, const QRect& rect, TColor from, TColor to);
  // A sunken two-pixel frame.
  static void DrawBevel(QPainter& p, const QRect& rect);
  void SetNumGraphs(int n);
  float GetRatio(int g) const;
  void SetRatio(int g, float v);
  void SetAFRBaseline(float v);
  void SetShowAFRBaseline(bool b);
  TPen* GetDataPen(int run, int p);
  void SetDataPen(int n, int p, const TPen* pen);
  // Pen k (0..5) of a run draws in pen style `style` - 2 for the styles 3 to
  // 8, solid for any other.
  void SetPenState(int run, int k, int style);
  bool DipPen(int slot, int side, TPen* pen) const;
  bool SelectLine(TColor colour, int graph);
  bool CtrlSelectLine(TColor colour, int graph);
  void UnselectAll();
  void Unselect(int) {}
  QPoint Graph2Screen(int axis, float y, float x) const override;
  // Edges included: a window-system rectangle's right and bottom count.
  static bool InRect(const QRect& r, int x, int y);
  // What the graph keeps per drawn channel: the shift of a moved line.
  struct TChannelView {
    float XOffset = 0, YOffset = 0;
  };
  TChannelView& ChannelView(const TChannel* c);
  // Forgets what is kept for the channels of a run (all runs for null).
  void ForgetChannelViews(const TRunData* run);
  // Passes that reused the cached curve layers of every graph.
  int CachedPasses() const { return cachedPasses_; }

  // ---- titles, captions and labels ----
  int DrawTitles(QPainter& p);
  void DrawBanner(QPainter& p);
  void DrawHorzAxisLabel();
  void DrawVertAxisLabel(int g);
  void DrawLabels();
  void SetLabelType(int t);
  TMultiLabel* AddLabel();
  void LabelMoved(QObject* Sender, QObject* Target, int X, int Y);
  void MouseEnterLabel(QObject* Sender);
  // Writes *value at (x, y) in the tick-label format of the axis, then adds
  // step to *value.
  void DrawLabel(QPainter& p, int x, int y, float* value, float step, int axis);
  // The value with as many decimals as the step needs.
  static std::string Lbl2Str(float value, float step);

  // ---- routines of the axes and interaction ----
  // Caption of axis button `axis` from its channel.
  void SetAxisCaption(int axis);
  void AxisBtnClick(QObject* Sender);
  // How the cursor draws as the properties say.
  TCursorLook CursorLook() const;
  // Lets the operator choose the gear of runs with several, then recomputes
  // every run's ranges.
  void GetRpmGears();

  // ---- the mouse and the keys ----
  // The window-system handlers the mouse and key events reach.
  void WMMouseMove(int x, int y, Qt::MouseButtons keys);
  void WMLButtonDown(int x, int y);
  void WMLButtonUp(int x, int y, Qt::KeyboardModifiers keys);
  // Moves the cursor (or the area's end) for the arrow keys; a handled key
  // is set to 0.
  void KeyDown(int& key, Qt::KeyboardModifiers shift);
  // The data value of axis `axis` at a client coordinate.
  float Position(int axis, int coordinate) const;
  // The same over the whole screen: only differences of two are used.
  float fullScreenPosition(int axis, int coordinate) const;
  // The stacked graph containing the point (edges included), -1 for none.
  int GetInBox(int x, int y) const;
  // The scale the point lies on: 0 X, 1..6 Y, -1 none.
  int getMouseAxisOnly(int x, int y) const;
  bool GetMouseAxis(int x, int y, float& value, int& axis) const;
  void BoxZoom(int x1, int y1, int x2, int y2);
  void Pan(int x, int y);
  void Zoom(int axis, float value);
  void Offset(int x);
  void DragSplit(int split, int y);
  void ManualMove(int axis, float value);
  // Selects the one line drawn through the 7 x 7 pixels around a point of
  // stacked graph `graph` (added to the selection with `add`); false when no
  // line or lines of two colours pass there.
  bool PickLine(QPoint at, int graph, bool add);
  // The screen size zooming by a dragged scale works against; the widget's
  // own screen when not valid.
  void SetScreenSize(QSize s) { ScreenSize = s; }
  bool CoordinatesShown() const { return coordShown_; }
  // The coordinate read-out's text while it is shown.
  const QString& CoordinatesText() const { return CoordText; }

  // ---- collaborators ----
  // The last five views zoomed or panned to.
  TGraphZoomHistory& ZoomHistory() { return zoom_; }
  const TGraphZoomHistory& ZoomHistory() const { return zoom_; }
  // The vertical data cursor and the crossings plotting gathers for it.
  TGraphCursor& Cursor() { return cursor_; }
  const TGraphCursor& Cursor() const { return cursor_; }
  // The magnifier box and where it stands.
  TGraphMagnifier& Magnifier() { return magnifier_; }
  const TGraphMagnifier& Magnifier() const { return magnifier_; }
  // The area under the curves between two X limits.
  TGraphAreaUnderCurve& AreaUnderCurve() { return area_; }
  const TGraphAreaUnderCurve& AreaUnderCurve() const { return area_; }

  // ---- scaling settings ----
  void SetAutoScale(bool v);
  void SetSnapToScale(bool v);
  void SetForceScl(bool v);
  void SetNegative(bool v);
  int GetBuffer() const { return scale_.Buffer; }
  void SetBuffer(int v) { scale_.Buffer = v; }
  void manScale(int axis, float min, float max);
  void ResetScale();
  void SetReadOnly(bool v);

  // ---- axis channels ----
  // Sets the model's channel id of each axis, X first; the data set takes
  // them as its X and Y channel ids.
  void SetAxisChannels(const ChannelId* ids, int count);
  // An X channel and at least one Y channel are chosen.
  bool ValidAxes() const override;
  void SetAxisBtnTags();
  void initAxisMenus();
  // Puts channel-table entry `entry` on the current axis.
  void SelectChannel(int entry);

  // ---- the view ----
  const TGraphViewState& View() const { return *this; }
  // What the suites set up of the interaction state (tests/main/graph).
  friend struct TRVGraphProbe;
  // Takes every value of `v` through the setters below, then redraws once
  // (or not at all when nothing changed).
  void SetView(const TGraphViewState& v);
  // Each setter does nothing for the value the graph has; otherwise it
  // redraws as much as the value needs, unless the form is still loading.
  void SetDisplayCorrectionFactor(bool v);
  void SetDisplaySmoothing(bool v);
  void SetShowIdent(bool v);
  void SetBottomTitleFont(const TGraphFont& f);
  void SetCursorFont(const TGraphFont& f);
  void SetMultiLabelFont(const TGraphFont& f);
  void SetAxisBtnFont(const TGraphFont& f);
  void SetZoomMode(TZoomModeType m);
  void SetDisplayCoordinates(bool v);
  void SetDisplayCursor(bool v);
  void SetVerticalDrag(bool v);
  void SetQuickMove(bool v);
  void SetMagnifyer(bool v);
  void SetMinZoomMult(float v);
  void SetRadius(int v);
  void SetCrsrTitles(bool v);
  void SetCrsrTypes(bool v);
  void SetCursorPen(const TPen& pen);
  void SetEggMode(bool v);

  // ---- events and wiring ----
  // What the graph tells its owner, which sets each up while wiring the
  // graph in: automatic, forced and snapped scaling switched, the label
  // boxes' texts filled in, the data set to be recalculated, the magnifier
  // box closed by its close mark, the runs' permissions to be checked, and
  // the graph's texts to be loaded.
  void SetOnAutoScalingChange(TNotifyEvent f) { OnAutoScalingChange = std::move(f); }
  void SetOnForceScaleChange(TNotifyEvent f) { OnForceScaleChange = std::move(f); }
  void SetOnSnapToScaleChange(TNotifyEvent f) { OnSnapToScaleChange = std::move(f); }
  void SetOnUpdateCustomLabels(TNotifyEvent f) { OnUpdateCustomLabels = std::move(f); }
  void SetOnRequestData(TNotifyEvent f) { OnRequestData = std::move(f); }
  void SetOnMagnifierClosed(TNotifyEvent f) { OnMagnifierClosed = std::move(f); }
  void SetOnRequestPermissions(TPermissionsEvent f) { OnRequestPermissions = std::move(f); }
  void SetOnLoadStrings(TLoadStringsEvent f) { OnLoadStrings = std::move(f); }
  // The magnifier box's close mark was clicked: the owner learns of it.
  void MagnifierBoxClosed() {
    if (OnMagnifierClosed) OnMagnifierClosed(this);
  }
  // What an owner's OnLoadStrings gives: the set's texts (TGphData::LabelTexts).
  static void StandardLabelStrings(const TGphData* data, QStringList* list, int count);
  // The form's run list (set before Loaded); the form may destroy it before
  // the graph.
  void SetListView(TRunListView* list) { ListView = list; }
  // The axis whose channel menu is open (1..6: a Y axis); the axis buttons
  // set it.
  int MenuAxis() const { return AxisButton; }
  void SetMenuAxis(int axis) { AxisButton = axis; }
  // True while a form streams its values in: nothing is redrawn until it
  // ends or Loaded ends it.
  void SetLoading(bool on) { ComponentLoading = on; }
  bool Loading() const { return ComponentLoading; }

  // ---- what owners and tests read of the control ----
  // The picture of the last drawing pass.
  const QImage& Picture() const { return ScreenImage; }
  // The picture behind the stacked graphs (the gradient and frames).
  const QImage& Background() const { return BackImage; }
  TPanelButton* AxisButtonAt(int axis) const { return AxisButtons.at(static_cast<std::size_t>(axis)); }
  QMenu* AxisChannelMenu() const { return AxisMenu; }
  const std::vector<QAction*>& AxisMenuActions() const { return AxisMenuItems; }
  const std::vector<TMultiLabel*>& LabelBoxes() const { return MultiLabels; }
  TQMBox* QuickMoveBox() const { return QMBox; }
  // Where the last pass wrote each tick label.
  const std::vector<QRect>& TickLabelPlaces() const { return TickLabelRects; }
  // Small images of the run list, one per shown run.
  const std::vector<QImage>& RunIcons() const { return RunImages; }
  float GetAFRBaseline() const { return AFRBaseline; }
  // The tick marks' length on screen, in pixels.
  int TickMarkLength() const { return TickLength; }
  // What a drag does now: 0 nothing, 1 a zoom box, ...; whether the left
  // button is down on the graph.
  int DragState() const { return DragMode; }
  bool ButtonDown() const { return MouseDown; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  // The arrow keys and Tab stay with the graph.
  bool focusNextPrevChild(bool next) override;

  // The steps of the drawing pass that the axes, plotting, titles and labels
  // work fills in. Each draws onto ScreenImage.
  void CalculateAxes(QPainter& p);
  void Draw_Axes(QPainter& p, int g);

 private:
  // ---- wiring (see "events and wiring" above) ----
  TNotifyEvent OnAutoScalingChange, OnForceScaleChange, OnSnapToScaleChange, OnUpdateCustomLabels;
  TNotifyEvent OnRequestData;
  TNotifyEvent OnMagnifierClosed;
  TPermissionsEvent OnRequestPermissions;
  TLoadStringsEvent OnLoadStrings;
  QPointer<TRunListView> ListView;
  bool ComponentLoading = false;

  // ---- interaction and drawing state ----
  QTimer* ListViewTimer = nullptr;
  TSelectItemEvent ChainedSelectItem;
  QImage BackImage, GraphImage, ScreenImage, CoordImage, CoordBackground;
  std::array<QImage, 3> GraphBitmaps, GraphMasks;
  // Rectangles are QRects: the window system's right and bottom edges (one
  // past the last pixel) are right() + 1 and bottom() + 1.
  QRect ClientArea, CoordRect;
  QRect AxisLabelRects;
  // Where the last pass wrote each tick label.
  std::vector<QRect> TickLabelRects;
  int TickLength = 5;
  QPoint BoxCorner{0, 0};
  int DragAxis = -1, DragMode = 0, MultiLabelCount = 8, DownGraph = 0, PanGraph = -1, MouseGraph = -1, SplitIndex = 0;
  QPoint DownPoint, LastMouse{0, 0};
  float DrawHeight = 0, DrawWidth = 0;
  float AFRBaseline = 13.0f;
  float LabelScale = 320.0f;
  bool TitleFlag = false, MouseDown = false, OverSplit = false, SkipCoordDraw = false, LabelFlag = false;
  Qt::CursorShape SavedCursor = Qt::ArrowCursor;
  std::array<TPanelButton*, kAxes> AxisButtons{};
  QMenu* AxisMenu = nullptr;
  std::vector<QAction*> AxisMenuItems;
  TQMBox* QMBox = nullptr;
  // The run colour picker the graph keeps (nothing opens it on its own).
  std::unique_ptr<TGraphColorPicker> ColorPicker;
  std::vector<TMultiLabel*> MultiLabels;
  // Small images of the run list, one per shown run.
  std::vector<QImage> RunImages;
  bool HasRunImages = false;
  // The screen size zooming by a dragged scale works against; the widget's
  // own screen when not valid.
  QSize ScreenSize;
  // The coordinate read-out's text while it is shown.
  QString CoordText;
  int AxisButton = 1;

  // The model the owner lent (never null).
  TGphData* Data;
  // The view's layout.
  TGraphScale scale_;
  void ConnectData();
  // What Loaded and LoadedBeside share: the boxes' places from the stored
  // look, the run list connected, the boxes made.
  void Complete();
  // A run list row naming the run.
  static QTreeWidgetItem* RunRow(TRunData& run);
  // What the model tells its views.
  void RunAdded(void* sender) override;
  void RunRemoving(int n) override;
  void RunRemoved(int n) override;
  void RunsClearing(void* sender) override;
  void DocumentChanged(const void* by) override;
  // Every run went: the run list, the axis buttons and what is kept per
  // channel start over.
  void RunsCleared();
  void MakeAxisButton(int axis);
  // Hands `changed` to the sink and keeps what it holds as stored.
  void StoreSettings(const TRVGraphSettings& changed);
  // The label boxes' and floating boxes' places as they are now.
  TRVGraphSettings LayoutSettings() const;
  bool RedrawAllowed() const { return !ComponentLoading; }
  // Shows a view of the zoom history with manual scaling.
  void ShowZoomView(const TRanges& max, const TRanges& min) override;
  QPointF LineShift(const TChannel* channel) const override;
  // The plotting frame of the graph ClientArea stands for.
  TPlotFrame PlotFrame();
  // What a changed view value needs: nothing, a drawing pass, or ReInit.
  enum class TViewChange { None, Draw, ReInit };
  // Stores v in field when it differs; true when it did.
  template <class T>
  static bool Assign(T& field, const T& v) {
    if (field == v) return false;
    field = v;
    return true;
  }
  // A view value changed: redraws as `need` says, or, inside SetView, keeps
  // the most any value needed for the one redraw at its end.
  void ViewChanged(TViewChange need);
  bool batching_ = false;
  TViewChange pending_ = TViewChange::None;
  // Some shown run's drawn channel has more than one gear segment.
  bool HasSeveralGears() const;
  QRect DesktopRect() const;
  void SetScreenCursor(Qt::CursorShape shape);
  Qt::CursorShape ScreenCursor() const;
  void DrawCoordinates(int x, int y);
  void HideCoordinates();
  // The other axis of a Y axis's stacked graph.
  static int Partner(int a);
  bool coordShown_ = false;
  // The most a hidden graph was asked to draw: made up for when it shows.
  enum class TMissedDrawing { None, Draw, ReInit };
  TMissedDrawing missed_ = TMissedDrawing::None;
  // Where the quick-move box goes from the settings.
  TStoredBoxPlace quickMovePlace_;
  // Puts the boxes at their stored shares of the graph's width now.
  void PlaceStoredBoxes();
  // Places the boxes and draws the picture again at the graph's size.
  void RedrawAtSize();
  // What the settings hold as the owner handed it, with what was stored
  // since, and where changes go (none: nothing is stored).
  TRVGraphSettings stored_;
  TRVGraphSettingsSink* sink_ = nullptr;
  TLogPalette palette_ = DefaultGraphPalette();

  bool Select(TColor colour, int graph, bool others);
  QString AxisButtonCaption(int axis, bool vertical, int graphHeight) const;
  // What the curve layer of a graph depends on, byte for byte.
  QByteArray CurveKey(int g) const;
  void Composite(QPainter& p, int g);
  void DrawHeader(QPainter& p);
  // What the composites of this layout's graphs cover: their rectangles less
  // the corner squares, where the screen's own pixels show through.
  QRegion CoveredByGraphs() const;
  // The background gradient everywhere on ScreenImage except `skip`.
  void FillBackground(const QRegion& skip);

  std::unordered_map<const TChannel*, TChannelView> channelViews_;
  TGraphZoomHistory zoom_{scale_, *this};
  TGraphCursor cursor_;
  TGraphMagnifier magnifier_{scale_, *this};
  TGraphAreaUnderCurve area_{scale_, *Data, *this};
  std::array<QByteArray, 3> curveKeys_;
  // One line of the background gradient (every line of it is the same), and
  // the colours and width it was made for.
  QImage gradLine_;
  TColor gradFrom_ = 0, gradTo_ = 0;
  // What each graph's mask was made from: its size, the corner radius, and
  // in picture mode the picture.
  struct TMaskKey {
    QSize size;
    int radius = 0;
    bool egg = false;
    qint64 picture = 0;
    bool operator==(const TMaskKey&) const = default;
  };
  std::array<TMaskKey, 3> maskKeys_{};
  // What the last pass's composites covered: left out of the next background.
  QRegion covered_;
  bool reuseLayer_ = false;
  int cachedPasses_ = 0;
  // Raised by ReInit and run changes: the curve layers are drawn anew.
  int drawGeneration_ = 0;
  bool fullyBuilt_ = false;
  bool pendingAutoScale_ = false;
  int drawCount_ = 0;
};

}  // namespace talmik7
