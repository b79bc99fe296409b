// The graph control: construction, completion, its stored look and painting.
#include "graph/view/RVGraph.h"

#include <QPainter>
#include <QShowEvent>
#include <QSvgRenderer>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "graph/view/GraphColorPicker.h"
#include "graph/view/MagBox.h"
#include "graph/view/MultiLabel.h"
#include "graph/view/PanelButton.h"
#include "graph/view/RunListView.h"
#include "vcl/Fonts.h"

// The pictures live in this static library: register them once.
static void InitGraphResources() { Q_INIT_RESOURCE(graph); }

namespace talmik7 {

namespace {

// The graph's fonts: Verdana, bold, black, size -10 (a cell of 13 pixels at
// 96 dpi); the axis tick labels size -11 (15 pixels).
TGraphFont GraphFont(int cellHeight) { return TGraphFont{MakeFont("Verdana", cellHeight, 0, true), clBlack}; }

}  // namespace

TRVGraph::TRVGraph(QWidget* owner, TGphData& model, TBuild build) : QWidget(owner), Data(&model) {
  scale_.ScaleSource = &model;
  setAttribute(Qt::WA_OpaquePaintEvent);
  if (build == TBuild::TextsOnly) return;
  static const bool resources = (InitGraphResources(), true);
  static_cast<void>(resources);
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  ConnectData();
  // A further view of a set keeps the texts the set has.
  if (Data->LabelStrings.isEmpty()) LoadStrings();
  ColorPicker = std::make_unique<TGraphColorPicker>();
  ColorPicker->Caption = GetGraphString(16);
  for (auto& img : GraphBitmaps) img = QImage(1, 1, QImage::Format_RGB32);
  for (auto& img : GraphMasks) img = QImage(1, 1, QImage::Format_Mono);
  GraphImage = QImage(1, 1, QImage::Format_RGB32);
  BackImage = QImage(1, 1, QImage::Format_RGB32);
  ScreenImage = QImage(1, 1, QImage::Format_RGB32);
  scale_.LayoutChanged = true;
  AxisLabelFont = GraphFont(15);
  MainTitleFont = SubTitleFont = BottomTitleFont = CursorFont = MultiLabelFont = AxisBtnFont = GraphFont(13);
  MainTitle = GetGraphString(1);
  for (int a = 0; a < kAxes; ++a) MakeAxisButton(a);
  resize(320, 320);
  DrawHeight = static_cast<float>(height());
  DrawWidth = static_cast<float>(width());
  CoordImage = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
  CoordImage.fill(Qt::transparent);
  CursorPen = TPen{};
  MultiLabelCount = kLabelBoxes;
  for (int n = 0; n < kLabelBoxes; ++n) {
    auto* box = new TMultiLabel(this);
    box->hide();
    box->Style = pbsDrag;
    box->SetTransparent(true);
    box->FGraphIndex = (n == 1 || n == 6) ? 1 : (n == 2 || n == 7) ? 2 : 0;
    box->OnMouseEnter = [this](QObject* s) { MouseEnterLabel(s); };
    box->OnEndDrag = [this](QObject* s, QObject* t, int x, int y) { LabelMoved(s, t, x, y); };
    MultiLabels.push_back(box);
  }
  fullyBuilt_ = true;
}

TRVGraph::~TRVGraph() {
  delete ListViewTimer;
  ListViewTimer = nullptr;
  if (ListView) ListView->OnSelectItem = ChainedSelectItem;
  ReleaseSettingsSink();
  // Child widgets (buttons, boxes) go with the control; the model stays with
  // its owner, without the control's handlers.
  if (fullyBuilt_) Data->RemoveObserver(this);
}

void TRVGraph::UseSettings(const TRVGraphSettings& stored, TRVGraphSettingsSink& sink) {
  stored_ = stored;
  sink_ = &sink;
}

void TRVGraph::ReleaseSettingsSink() {
  // Settings that cannot be written keep the old places (the operator is told).
  if (sink_ && !MultiLabels.empty()) StoreSettings(LayoutSettings());
  sink_ = nullptr;
}

void TRVGraph::StoreSettings(const TRVGraphSettings& changed) {
  if (!sink_) return;
  stored_.Merge(changed);
  sink_->StoreGraphSettings(changed);
}

TRVGraphSettings TRVGraph::LayoutSettings() const {
  TRVGraphSettings s;
  for (int n = 0; n < kLabelBoxes && n < static_cast<int>(MultiLabels.size()); ++n) {
    const TMultiLabel* box = MultiLabels[static_cast<std::size_t>(n)];
    s.Boxes[static_cast<std::size_t>(n)] = {box->FXPercent, box->FYPercent, box->FGraphIndex};
  }
  const double w = std::max(1, width());
  magnifier_.StoreSettings(s, w);
  if (QMBox) {
    s.QMBoxLeft = QMBox->x() / w;
    s.QMBoxTop = QMBox->y() / w;
  }
  return s;
}

void TRVGraph::ConnectData() { Data->AddObserver(this); }

void TRVGraph::MakeAxisButton(int axis) {
  auto* b = new TPanelButton(this);
  b->Style = pbsDropDown;
  b->setCursor(Qt::ArrowCursor);
  b->SetCaption(QStringLiteral("AXIS BUTTON"));
  b->OnClick = [this](QObject* sender) { AxisBtnClick(sender); };
  b->SetTag(0);
  b->hide();
  b->SetColor(clWhite);
  b->SetTransparent(true);
  b->SetFontColor(clBlack);
  if (axis > 0) b->SetOrientation(axis % 2 == 1 ? 900 : 2700);
  AxisButtons[static_cast<std::size_t>(axis)] = b;
}

void TRVGraph::Loaded() {
  setDefaultColors();
  Data->LineColors = Data->DefaultColors;
  for (auto& s : Data->LineStyles) s = {0, 0};
  for (std::size_t s = 0; s < Data->LineColors.size(); ++s)
    for (std::size_t side = 0; side < 2; ++side) {
      Data->LineColors[s][side] = stored_.Colors[s][side].value_or(Data->DefaultColors[s][side]);
      Data->LineStyles[s][side] = stored_.Styles[s][side].value_or(std::uint8_t{0});
    }
  Complete();
}

void TRVGraph::LoadedBeside(const TRVGraph& first) {
  ComponentLoading = true;
  SetView(first.View());
  palette_ = first.palette_;
  AFRBaseline = first.AFRBaseline;
  scale_ = first.scale_;
  scale_.ScaleSource = Data;
  scale_.LayoutChanged = true;
  cursor_ = first.cursor_;
  channelViews_ = first.channelViews_;
  // The boxes where the first view has them now.
  stored_ = first.stored_;
  stored_.Merge(first.LayoutSettings());
  Complete();
  LoadStrings();
  // The runs the set holds already, as though each had just come.
  scale_.RunsShown = std::min(Data->NumRuns(), static_cast<int>(TGphData::kMaxRuns));
  if (ListView) {
    const QSignalBlocker quiet(ListView);
    for (int r = 0; r < scale_.RunsShown; ++r)
      ListView->addTopLevelItem(RunRow(*Data->Runs[static_cast<std::size_t>(r)]));
  }
  if (AxisButtons[0]) SetAxisBtnTags();
  DoLVIcons();
  ++drawGeneration_;
}

void TRVGraph::Complete() {
  ComponentLoading = false;
  scale_.PlotArea = QRect(QPoint(1, 1), QPoint(width() - 2, height() - 2));

  // The stored look over the defaults.
  for (int n = 0; n < kLabelBoxes && n < static_cast<int>(MultiLabels.size()); ++n) {
    TMultiLabel* box = MultiLabels[static_cast<std::size_t>(n)];
    const TRVGraphSettings::TLabelBox& stored = stored_.Boxes[static_cast<std::size_t>(n)];
    box->FXPercent = stored.X.value_or(box->FXPercent);
    box->FYPercent = stored.Y.value_or(box->FYPercent);
    box->FGraphIndex = stored.Graph.value_or(box->FGraphIndex);
  }
  // The floating boxes' places, as shares of the graph's width (the top
  // too), and whether the magnifier follows the data.
  const double none = std::nan("");
  magnifier_.UseSettings(stored_);
  quickMovePlace_.left = stored_.QMBoxLeft.value_or(none);
  quickMovePlace_.top = stored_.QMBoxTop.value_or(none);

  if (ListView) {
    if (!ListViewTimer) {
      ListViewTimer = new QTimer();
      ListViewTimer->setInterval(100);
      ListViewTimer->setSingleShot(false);
      QObject::connect(ListViewTimer, &QTimer::timeout, this, [this] { ListViewTimerTimer(); });
    }
    ChainedSelectItem = ListView->OnSelectItem;
    ListView->OnSelectItem = [this](QObject* sender, QTreeWidgetItem* item, bool selected) {
      RunSelected(sender, item, selected);
    };
    HasRunImages = true;
    ListView->setIconSize(QSize(16, 16));
  }

  if (!fullyBuilt_) return;
  if (!QMBox) {
    QMBox = new TQMBox(this);
    QMBox->hide();
    QMBox->SetTitle(GetGraphString(21));
  }
  magnifier_.Build(this, GetGraphString(22));
  magnifier_.PlaceFromSettings(width());
  quickMovePlace_.Arm();
  quickMovePlace_.Apply(QMBox, width());
  Data->CalcAxisRanges();
}

void TRVGraph::PlaceStoredBoxes() {
  magnifier_.PlaceStored(width());
  quickMovePlace_.Apply(QMBox, width());
}

// ---- colours and styles ----

void TRVGraph::setDefaultColors() { Data->SetDefaultColors(); }

void TRVGraph::setBWColors() {
  for (auto& s : Data->DefaultColors) s = {clBlack, clBlack};
}

void TRVGraph::SetBWStyles(bool on) {
  // The styles told apart on paper, in the order slots take them.
  static constexpr std::array<std::uint8_t, 5> kBWStyles = {TPen::psSolid, TPen::psDash, TPen::psDot, TPen::psDashDot,
                                                            TPen::psDashDotDot};
  for (std::size_t s = 0; s < Data->LineStyles.size(); ++s) {
    const std::uint8_t style = on ? kBWStyles[s % kBWStyles.size()] : static_cast<std::uint8_t>(TPen::psSolid);
    Data->LineStyles[s] = {style, style};
  }
  if (!Data) return;
  for (const auto& run : Data->Runs) {
    if (!run) continue;
    for (TPen& pen : run->Pens)
      if (pen.Color < static_cast<std::uint32_t>(kSlots)) pen.Style = Data->LineStyles[pen.Color][0];
  }
}

void TRVGraph::ResetColors() {
  Data->LineColors = Data->DefaultColors;
  // Only the slots' stored colours go back to the defaults.
  TRVGraphSettings defaults;
  for (std::size_t s = 0; s < Data->LineColors.size(); ++s)
    for (std::size_t side = 0; side < 2; ++side)
      if (stored_.Colors[s][side]) defaults.Colors[s][side] = Data->DefaultColors[s][side];
  StoreSettings(defaults);
  Data->DealColorSlotsInOrder(scale_.RunsShown);
  DoLVIcons();
}

void TRVGraph::ResetStyles() {
  for (auto& s : Data->LineStyles) s = {0, 0};
  TRVGraphSettings solid;
  for (std::size_t s = 0; s < Data->LineStyles.size(); ++s)
    for (std::size_t side = 0; side < 2; ++side)
      if (stored_.Styles[s][side]) solid.Styles[s][side] = std::uint8_t{TPen::psSolid};
  StoreSettings(solid);
  for (int n = 0; n < scale_.RunsShown && n < Data->NumRuns(); ++n)
    for (TPen& pen : Data->Runs[static_cast<std::size_t>(n)]->Pens) pen.Style = TPen::psSolid;
}

void TRVGraph::StoreLineStyles() {
  TRVGraphSettings lines;
  for (std::size_t s = 0; s < Data->LineColors.size(); ++s)
    for (std::size_t side = 0; side < 2; ++side) {
      lines.Colors[s][side] = Data->LineColors[s][side];
      lines.Styles[s][side] = Data->LineStyles[s][side];
    }
  StoreSettings(lines);
}

TColor TRVGraph::GetLineColor(int slot, int side) const {
  if (slot < 0 || slot >= kSlots || side < 0 || side > 1) return 0;
  return Data->LineColors[static_cast<std::size_t>(slot)][static_cast<std::size_t>(side)];
}

TColor TRVGraph::GetDefaultColor(int slot, int side) const {
  if (slot < 0 || slot >= kSlots || side < 0 || side > 1) return 0;
  return Data->DefaultColors[static_cast<std::size_t>(slot)][static_cast<std::size_t>(side)];
}

// ---- drawing ----

void TRVGraph::ReInit() {
  if (!isVisible()) {
    missed_ = TMissedDrawing::ReInit;
    return;
  }
  missed_ = TMissedDrawing::None;
  if (EggMode && fullyBuilt_) {
    // Our own pictures, one per smoothing level; a missing one leaves the
    // picture as it was.
    const QString name = QStringLiteral(":/graph/SMILE%1.svg").arg(Data->Smoothing);
    QSvgRenderer svg(name);
    if (svg.isValid()) {
      QImage img(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
      img.fill(Qt::white);
      QPainter p(&img);
      svg.render(&p);
      p.end();
      BackImage = img;
    }
  }
  LoadStrings();
  DoLVIcons();
  ++drawGeneration_;
  DrawGraph();
  if (QMBox) QMBox->Redraw();
}

void TRVGraph::paintEvent(QPaintEvent*) {
  if (!fullyBuilt_ || ScreenImage.size() != size()) {
    // Nothing drawn yet: the border colour.
    QPainter p(this);
    p.fillRect(rect(), ToQColor(ColorBorder));
    if (!fullyBuilt_) return;
  }
  if (DisplayCoordinates && !CoordBackground.isNull()) {
    QPainter s(&ScreenImage);
    s.drawImage(CoordRect.topLeft(), CoordBackground);
  }
  if (!BottomTitle.isEmpty()) {
    QPainter s(&ScreenImage);
    s.setFont(BottomTitleFont.Font);
    s.setPen(ToQColor(BottomTitleFont.Color));
    const QFontMetrics fm(BottomTitleFont.Font);
    const int tw = fm.horizontalAdvance(BottomTitle);
    const int th = fm.height();
    const int x = static_cast<int>(std::trunc(DrawWidth / 2 - static_cast<float>(tw / 2)));
    const int y = static_cast<int>(std::trunc(DrawHeight - th * 1.5));
    s.drawText(x, y + fm.ascent(), BottomTitle);
  }
  {
    QPainter p(this);
    p.drawImage(0, 0, ScreenImage);
    // The coordinate read-out lies over the picture, never in it.
    if (DisplayCoordinates && coordShown_ && !CoordImage.isNull()) p.drawImage(CoordRect.topLeft(), CoordImage);
  }
  if (DisplayCoordinates && CoordRect.isValid()) CoordBackground = ScreenImage.copy(CoordRect);
  // The axis buttons and label boxes are child widgets and paint themselves
  // over the picture.
}

void TRVGraph::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  RedrawAtSize();
}

// A hidden graph is not drawn: what it was asked to draw meanwhile (runs
// handed over behind the make-run screen, say) and a resize it was given
// while hidden are made up for when it shows, at the size it shows at.
void TRVGraph::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  const TMissedDrawing missed = std::exchange(missed_, TMissedDrawing::None);
  if (missed == TMissedDrawing::ReInit && fullyBuilt_ && !ComponentLoading) {
    PlaceStoredBoxes();
    ReInit();
    magnifier_.Redraw();
  } else if (missed == TMissedDrawing::Draw || ScreenImage.size() != size()) {
    RedrawAtSize();
  }
}

void TRVGraph::RedrawAtSize() {
  if (!fullyBuilt_ || ComponentLoading) return;
  PlaceStoredBoxes();
  DrawGraph();
  if (QMBox) QMBox->Redraw();
  magnifier_.Redraw();
}

void TRVGraph::leaveEvent(QEvent* e) {
  SavedCursor = Qt::ArrowCursor;
  unsetCursor();
  QWidget::leaveEvent(e);
}

}  // namespace talmik7
