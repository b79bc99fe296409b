// The quick-move box: an overview of every run over its whole data range on
// which the operator moves or zooms the graph's view.
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "graph/model/GraphValues.h"
#include "graph/view/MagBox.h"
#include "graph/view/RVGraph.h"

namespace talmik7 {

namespace {

// The title bar's height over its font's.
constexpr int kQuickMoveTitleExtra = 2;
// A band (or a framed view) whose width plus height is at most this many
// pixels is too small: a band does not zoom, a view is marked by a cross.
constexpr int kSmallBox = 14;
// Half the length of the cross that marks a view too small to frame.
constexpr int kCrossArm = 20;

}  // namespace

TQMBox::TQMBox(TRVGraph* graph) : TGraphBox(graph, QStringLiteral("QuickMove"), kQuickMoveTitleExtra) {
  // Mouse tracking delivers moves with no button held, which keeps FHoverArea current;
  // mousePressEvent relies on that when it copies it to FDragArea.
  setMouseTracking(true);
}

// Draw hides the box whenever this is false, so switching automatic scaling on takes it away at
// the next Draw. The null test on the data comes first because the later terms use graph_
// unchecked.
bool TQMBox::Shown() const {
  const TGphData* data = graph_ ? graph_->GetData() : nullptr;
  return data && data->NumRuns() > 0 && graph_->View().QuickMove && !graph_->Scale().AutoScaling &&
         graph_->Scale().NumGraphs > 0;
}

// Rebuilds the cached curve picture in a fixed order: the image size gives DivideRect its areas,
// Scale_Axes gives the value ranges, and FScale needs both before a curve can be plotted.
// paintEvent only copies the result, so nothing here has to run again while a band is dragged.
void TQMBox::Draw() {
  if (!Shown()) {
    hide();
    return;
  }
  const int n = std::clamp(graph_->Scale().NumGraphs, 1, 3);
  const QSize size = SizeFor(n);
  const int w = size.width(), h = size.height();
  resize(size);
  // Placed is set once, so later redraws leave the box where the operator dragged it.
  if (!Placed) {
    // First shown: beside the bottom left corner of the graphs, clear of the
    // label boxes at the top and the magnifier at the right.
    const QRect g = graph_->Scale().GraphRects[I(n - 1)];
    move(g.left() + 8, std::max(0, g.bottom() - h - 8));
    Placed = true;
  }
  FOverview = QImage(w, std::max(1, h - FTitleHeight), QImage::Format_RGB32);
  FOverview.fill(ToQColor(graph_->View().ColorBackground));
  SetColor(graph_->View().ColorBackground);
  DivideRect(n);
  Scale_Axes();
  for (int g = 0; g < n; ++g) {
    const QRect& a = FAreas[I(g)];
    // Gives pixels per data unit. An axis whose maximum equals its minimum is treated as 100 units
    // long to avoid dividing by zero: 200 pixels then give 2 pixels per unit.
    const auto scale = [](double pixels, double max, double min) {
      return max != min ? pixels / (max - min) : pixels * 0.01;
    };
    FScale[0] = scale(a.width(), FMax[0], FMin[0]);
    for (int axis : {2 * g + 1, 2 * g + 2})
      if (axis == 2 * g + 1 || graph_->GetData()->IsAxisUsed(axis))
        FScale[I(axis)] = scale(a.height(), FMax[I(axis)], FMin[I(axis)]);
  }
  {
    QPainter p(&FOverview);
    for (int r = 0; r < graph_->GetData()->NumRuns(); ++r)
      for (int k = 0; k < 6; ++k) Graph_Data(p, k, r);
    // Separators between the areas.
    p.setPen(QPen(ToQColor(graph_->View().ColorGrid), 2));
    for (int g = 1; g < n; ++g) p.drawLine(0, FAreas[I(g)].top(), w, FAreas[I(g)].top());
  }
  show();
  raise();
  update();
}

// The areas are in image coordinates, without the title bar. QRect's bottom is the last row
// inside, hence the - 1: a height of 100 in three parts gives rows 0 to 32, 33 to 65 and 66 to 99,
// the last area taking the remainder. Left and width stay equal in all of them, which Position
// relies on.
void TQMBox::DivideRect(int n) {
  const int H = FOverview.height(), W = FOverview.width();
  for (QRect& a : FAreas) a = QRect(0, 0, W, H);
  if (n == 2) {
    FAreas[0].setBottom(H / 2 - 1);
    FAreas[1].setTop(H / 2);
  } else if (n == 3) {
    FAreas[0].setBottom(H / 3 - 1);
    FAreas[1].setTop(H / 3);
    FAreas[1].setBottom(2 * H / 3 - 1);
    FAreas[2].setTop(2 * H / 3);
  }
}

void TQMBox::Scale_Axes() {
  TGphData* data = graph_->GetData();
  data->CalcAxisRanges();
  for (int i = 0; i <= 2 * graph_->Scale().NumGraphs && i < 7; ++i) {
    // These limits stand for an axis without data, so that it still has a span to scale by.
    double max = 100, min = 0;
    if (graph_->Scale().RunsShown > 0 && (i == 0 || data->IsAxisUsed(i))) {
      // Finds the right axis of the pair that i belongs to: 3 and 4 both give 4, so the pair is 3
      // and 4. With forced scaling both axes take the wider common range, provided both are in
      // use.
      const int hi = static_cast<int>(std::ceil(i * 0.5)) * 2;
      if (graph_->Scale().ForceScale && i > 0 && data->IsAxisUsed(hi - 1) && data->IsAxisUsed(hi)) {
        max = std::max(data->GetAxisMax(hi - 1), data->GetAxisMax(hi));
        min = std::min(data->GetAxisMin(hi - 1), data->GetAxisMin(hi));
      } else {
        max = data->GetAxisMax(i);
        min = data->GetAxisMin(i);
      }
    }
    // The cut at zero follows the buffer, so with negatives hidden the stored minimum is not below
    // 0 whatever the buffer did to it.
    TGraphScale::AddBuffer(graph_->Scale().Buffer, max, min);
    if (!graph_->Scale().ShowNegative && min < 0) min = 0;
    FMax[I(i)] = max;
    FMin[I(i)] = min;
  }
}

void TQMBox::Graph_Data(QPainter& p, int slot, int run) {
  const TRunData& rd = *graph_->GetData()->Runs[I(run)];
  const TChannel* ch = rd.Selected[I(slot)];
  int first = 0, last = 0;
  if (!ch || !ch->XValues || !GearSegment(*ch, first, last)) return;
  // Each curve goes into the area of its own stacked graph, on its own axis.
  const int axis = ch->LineIndex;
  if (axis < 1 || axis > 2 * graph_->Scale().NumGraphs || axis > 6) return;
  const TPen& pen = rd.Pens[I(slot % 6)];
  // A run's pen holds a colour slot number in Color, not a colour; GetLineColor looks it up, with
  // even channel slots taking side 0 and odd ones side 1.
  p.setPen(QPen(ToQColor(graph_->GetLineColor(static_cast<int>(pen.Color), slot % 2)), std::max(1, pen.Width)));
  const QRect& a = FAreas[I((axis - 1) / 2)];
  // Values can lie outside the axis range, such as negative ones when the minimum was raised to 0;
  // the clip keeps them out of the neighbouring area.
  p.setClipRect(a);
  DrawCurve(p, *ch, first, last, [&](float x, float y) { return Graph2Screen(axis, x, y); });
  p.setClipping(false);
}

// Screen y grows downwards, so values are measured up from the area's lower edge, bottom() + 1.
// With rows 0 to 99, a range of 0 to 50 and 2 pixels per unit, 50 lands on row 0 and 0 on row 100.
// The title bar's height is not included; paintEvent adds it.
QPoint TQMBox::Graph2Screen(int axis, double x, double y) const {
  const QRect& a = FAreas[I(std::clamp((axis - 1) / 2, 0, 2))];
  return {Pixel((x - FMin[0]) * FScale[0] + a.left()), Pixel(a.bottom() + 1 - (y - FMin[I(axis)]) * FScale[I(axis)])};
}

// The inverse of Graph2Screen, taking image coordinates. For an area of rows 0 to 99, p = 0 gives
// the axis maximum and p = 100 its minimum.
double TQMBox::Position(int axis, int p) const {
  if (axis > 0) {
    const QRect& a = FAreas[I(std::clamp((axis - 1) / 2, 0, 2))];
    const double h = a.height();
    return FMin[I(axis)] + (a.bottom() + 1 - p) / h * (FMax[I(axis)] - FMin[I(axis)]);
  }
  // With no area under the mouse (-1) the first one serves, as X is laid out alike in all of them.
  const QRect& a = FAreas[I(std::max(0, FHoverArea))];
  return FMin[0] + (p - a.left()) / static_cast<double>(a.width()) * (FMax[0] - FMin[0]);
}

// Centres the view on the point by shifting X and both Y axes of the hovered graph, keeping their
// spans: a scale of 40 to 60 with target 70 shifts by 20 to 60 to 80. All shifts are worked out
// before any is applied, so an unchanged position returns without a redraw.
void TQMBox::MoveGraphTo(int x, int y) {
  const int g = FHoverArea;
  if (g < 0 || g >= graph_->Scale().NumGraphs) return;
  const std::array<int, 3> axes{0, 2 * g + 1, 2 * g + 2};
  const std::array<double, 3> target{Position(0, x), Position(2 * g + 1, y), Position(2 * g + 2, y)};
  std::array<double, 3> shift{};
  bool same = true;
  for (std::size_t k = 0; k < 3; ++k) {
    const auto a = I(axes[k]);
    shift[k] = target[k] - (graph_->Scale().ScaleMax[a] + graph_->Scale().ScaleMin[a]) * 0.5;
    same = same && shift[k] == 0;
  }
  if (same) return;
  for (std::size_t k = 0; k < 3; ++k) {
    const auto a = I(axes[k]);
    graph_->Scale().ScaleMax[a] = static_cast<float>(graph_->Scale().ScaleMax[a] + shift[k]);
    graph_->Scale().ScaleMin[a] = static_cast<float>(graph_->Scale().ScaleMin[a] + shift[k]);
  }
  graph_->SetAutoScale(false);
  graph_->ReInit();
  graph_->ZoomHistory().Update();
}

void TQMBox::BoxZoom(int x1, int y1, int x2, int y2) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const int g = FDragArea;
  // Width and height are added: 8 by 6 pixels makes 14 and is refused, 8 by 7 zooms. A band with
  // no width or no height is refused at any length, since it would leave an axis without a span.
  if ((x2 - x1) + (y2 - y1) <= kSmallBox || x2 == x1 || y2 == y1 || g < 0 || g >= graph_->Scale().NumGraphs) {
    Draw();
    return;
  }
  graph_->Scale().ScaleMax[0] = static_cast<float>(Position(0, x2));
  graph_->Scale().ScaleMin[0] = static_cast<float>(Position(0, x1));
  for (int axis : {2 * g + 1, 2 * g + 2}) {
    // After the swap y1 is the upper edge, which holds the larger value.
    graph_->Scale().ScaleMax[I(axis)] = static_cast<float>(Position(axis, y1));
    graph_->Scale().ScaleMin[I(axis)] = static_cast<float>(Position(axis, y2));
  }
  graph_->SetSnapToScale(false);
  graph_->SetAutoScale(false);
  graph_->ReInit();
  graph_->ZoomHistory().Update();
}

QRect TQMBox::CloseMark() const { return CloseMarkFor(QLatin1Char('X'), 2); }

void TQMBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int w = width(), th = FTitleHeight;
  p.fillRect(QRect(0, 0, w, th), Qt::blue);
  p.setFont(BoxFont());
  p.setPen(Qt::white);
  p.drawText(QRect(3, 0, w - 3, th), Qt::AlignLeft | Qt::AlignVCenter, Title());
  p.drawText(CloseMark(), Qt::AlignCenter, QStringLiteral("X"));
  if (!FOverview.isNull()) p.drawImage(0, th, FOverview);
  // The part of each graph the view shows, framed in its area (a cross marks
  // a view too small to frame).
  const TGphData* data = graph_ ? graph_->GetData() : nullptr;
  if (data && !FOverview.isNull()) {
    p.setPen(ToQColor(graph_->View().ColorGrid));
    p.setBrush(Qt::NoBrush);
    for (int i = 1; i <= 2 * graph_->Scale().NumGraphs && i < 7; ++i) {
      if (!data->IsAxisUsed(i)) continue;
      // FAreas starts below the title bar, so everything taken from it moves down by the title
      // height here. Each used Y axis gets its own frame, clipped to its graph's area.
      p.setClipRect(FAreas[I((i - 1) / 2)].translated(0, th));
      const QPoint p1 = Graph2Screen(i, graph_->Scale().PlotMin[0], graph_->Scale().PlotMax[I(i)]);
      const QPoint p2 = Graph2Screen(i, graph_->Scale().PlotMax[0], graph_->Scale().PlotMin[I(i)]);
      if ((p2.x() - p1.x()) + (p2.y() - p1.y()) <= kSmallBox) {
        const QPoint c = (p1 + p2) / 2 + QPoint(0, th);
        p.drawLine(c.x() - kCrossArm, c.y(), c.x() + kCrossArm, c.y());
        p.drawLine(c.x(), c.y() - kCrossArm, c.x(), c.y() + kCrossArm);
      }
      p.drawRect(QRect(QPoint(p1.x(), p1.y() + th), QPoint(p2.x(), p2.y() + th)));
    }
    p.setClipping(false);
  }
  // The zoom band being drawn.
  if (FBandEnd.x() > -1) {
    p.setPen(QPen(Qt::black, 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(FBandStart, FBandEnd).normalized().translated(0, th));
  }
  // A sunken bevel inside a black frame.
  const QRect r = rect();
  p.setPen(ToQColor(clBtnShadow));
  p.drawLine(r.topLeft() + QPoint(1, th), r.bottomLeft() + QPoint(1, -1));
  p.setPen(ToQColor(clBtnHighlight));
  p.drawLine(r.bottomLeft() + QPoint(1, -1), r.bottomRight() + QPoint(-1, -1));
  p.drawLine(r.topRight() + QPoint(-1, th), r.bottomRight() + QPoint(-1, -1));
  p.setPen(Qt::black);
  p.drawRect(r.adjusted(0, 0, -1, -1));
}

void TQMBox::CloseBox() {
  // Hiding alone would not last: Shown reads the QuickMove setting, so the next Draw would bring
  // the box back.
  hide();
  graph_->SetQuickMove(false);
}

void TQMBox::mouseMoveEvent(QMouseEvent* e) {
  const QPoint pt = e->position().toPoint();
  const QPoint at(pt.x(), pt.y() - FTitleHeight);
  FHoverArea = -1;
  for (int g = 0; g < std::clamp(graph_->Scale().NumGraphs, 1, 3); ++g)
    if (TRVGraph::InRect(FAreas[I(g)], at.x(), at.y())) {
      FHoverArea = g;
      break;
    }
  // panning_ is set only by a press below the title bar, so hovering and dragging the box by its
  // title go to the base class.
  if (!(e->buttons() & Qt::LeftButton) || !panning_) return TGraphBox::mouseMoveEvent(e);
  raise();
  if (!rect().contains(pt)) return;
  // In every mode but zmZoom a drag moves the view, whereas a press without a move does so only in
  // zmPan.
  if (graph_->View().ZoomMode != zmZoom) {
    setCursor(Qt::ClosedHandCursor);
    MoveGraphTo(at.x(), at.y());
  } else if (FHoverArea == FDragArea) {
    setCursor(Qt::CrossCursor);
    FBandEnd = at;
    update();
  }
}

void TQMBox::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return TGraphBox::mousePressEvent(e);
  const QPoint pt = e->position().toPoint();
  if (CloseMark().contains(pt)) {
    CloseBox();
    return;
  }
  FDragArea = FHoverArea;
  FBandStart = QPoint(pt.x(), pt.y() - FTitleHeight);
  // Clearing the end makes a click without a move leave no band, so the release does not zoom.
  FBandEnd = QPoint(-1, -1);
  if (pt.y() < FTitleHeight) {
    // The title bar drags the box around the graph.
    TGraphBox::mousePressEvent(e);
    return;
  }
  panning_ = true;
  if (graph_->View().ZoomMode == zmPan) MoveGraphTo(FBandStart.x(), FBandStart.y());
}

void TQMBox::mouseReleaseEvent(QMouseEvent* e) {
  unsetCursor();
  const QPoint pt = e->position().toPoint();
  const bool onTitle = pt.y() < FTitleHeight;
  TGraphBox::mouseReleaseEvent(e);
  if (e->button() == Qt::LeftButton && panning_ && !onTitle) {
    if (FBandEnd.x() > -1 && graph_->View().ZoomMode == zmZoom) {
      // The band is copied and cleared first, so that the redraw BoxZoom causes does not paint it
      // again.
      const QPoint start = FBandStart, end = FBandEnd;
      FBandEnd = QPoint(-1, -1);
      BoxZoom(start.x(), start.y(), end.x(), end.y());
    } else if (graph_->View().ZoomMode == zmPan) {
      graph_->ZoomHistory().Update();
    }
  }
  panning_ = false;
  FBandEnd = QPoint(-1, -1);
  update();
  graph_->setFocus();
}

}  // namespace talmik7
