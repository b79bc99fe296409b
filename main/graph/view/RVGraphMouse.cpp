// The graph control under the mouse and the keys: the coordinate read-out,
// the zoom box, panning, zooming and panning single axes by dragging their
// scales, resizing stacked graphs by dragging the gap between them, picking a
// line by clicking it, placing the cursor and stepping it with the keys.
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <set>

#include "graph/drawing/GraphCanvas.h"
#include "graph/model/GraphValues.h"
#include "graph/view/RVGraph.h"
#include "vcl/Format.h"
#include "vcl/Numbers.h"

namespace talmik7 {

namespace {

// A drag starts after the pointer moved more than this (x plus y, pixels).
constexpr int kDragThreshold = 10;
// A zoom box narrower than this (width plus height, pixels) only redraws.
constexpr int kBoxThreshold = 14;
// A split drag ignores moves of fewer pixels than this.
constexpr int kSplitStep = 6;
// A click picks the lines passing through the square of this half-size
// (pixels) around it: the 7 x 7 pixels centred on the click.
constexpr int kPickHalf = 3;
// The screen cursors of the zoom and pan drags; the pictures of the text's
// own cursors are not supplied, so these stand in.
constexpr Qt::CursorShape kZoomCursor = Qt::CrossCursor;
// The drag shapes differ from the hover shapes that WMMouseMove sets over the scales, so the
// pointer shows whether a drag is under way.
constexpr Qt::CursorShape kPanCursor = Qt::ClosedHandCursor;

// Whether the segment (x0, y0)-(x1, y1) meets the rectangle, by clipping it.
bool SegmentMeets(double x0, double y0, double x1, double y1, const QRectF& r) {
  return ClipSegmentTo(r.left(), r.top(), r.right(), r.bottom(), x0, y0, x1, y1);
}

// Draws nothing: collects the colours of the lines that pass through a small
// square, so that a line is picked where it is drawn whatever its colour.
class TPickCanvas final : public TGraphCanvas {
 public:
  // The square must be in the same coordinates as the plotted lines, which are relative to the
  // graph's top left corner and not to the control's.
  explicit TPickCanvas(const QRectF& square) : square_(square) {}
  void MoveTo(int x, int y) override { at_ = QPoint(x, y); }
  void LineTo(int x, int y) override {
    // A colour is entered once however many of its segments cross the square, so the size of the
    // set is the number of different colours near the click.
    if (SegmentMeets(at_.x(), at_.y(), x, y, square_)) Colours.insert(colour_);
    at_ = QPoint(x, y);
  }
  void Square(int, int, int, int) override {}
  void SetPen(TColor color, int, int) override { colour_ = color; }
  int ClipRight() const override { return 1 << 20; }

  std::set<TColor> Colours;

 private:
  QRectF square_;
  QPoint at_;
  TColor colour_ = 0;
};

}  // namespace

// ---- geometry ----

float TRVGraph::Position(int axis, int coordinate) const {
  // Axis 0 is the shared X axis; axes 1 and 2 belong to graph 0, 3 and 4 to graph 1, 5 and 6 to
  // graph 2, the odd one on the left and the even one on the right. An axis out of range gives 0.
  if (axis < 0 || axis >= kAxes) return 0;
  if (axis > 0) {
    const QRect& r = scale_.GraphRects[I(std::clamp((axis - 1) / 2, 0, 2))];
    // QRect::bottom() is the last pixel inside, so 1 is added to get the edge. With top 100,
    // height 200 and a plot range of 0 to 8, coordinate 150 gives (300 - 150) / 200 * 8 = 6.
    const double bottom = r.bottom() + 1, top = r.top();
    return static_cast<float>(scale_.PlotMin[I(axis)] + (bottom - coordinate) / (bottom - top) *
                                                            (scale_.PlotMax[I(axis)] - scale_.PlotMin[I(axis)]));
  }
  // The X value is measured in the graph under the mouse, or in the first graph when MouseGraph is
  // -1.
  const QRect& r = scale_.GraphRects[I(MouseGraph >= 0 ? std::min(MouseGraph, 2) : 0)];
  const double left = r.left(), right = r.right() + 1;
  return static_cast<float>(scale_.PlotMin[0] +
                            (coordinate - left) / (right - left) * (scale_.PlotMax[0] - scale_.PlotMin[0]));
}

QRect TRVGraph::DesktopRect() const {
  // A valid ScreenSize takes the place of the real screen; without any screen, 1024 x 768 keeps
  // the divisions in fullScreenPosition away from zero.
  if (ScreenSize.isValid()) return QRect(QPoint(0, 0), ScreenSize);
  const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  return s ? s->geometry() : QRect(0, 0, 1024, 768);
}

// Spreads the axis's plot range over the whole desktop, so a scale drag has the same feel however
// small the graph is: on a desktop 1000 pixels wide with a range of 0 to 50, 500 pixels are worth
// 25. Zoom and ManualMove use differences of such values, so the origin of the coordinates cancels
// out.
float TRVGraph::fullScreenPosition(int axis, int coordinate) const {
  if (axis < 0 || axis >= kAxes) return 0;
  const QRect d = DesktopRect();
  const double range = scale_.PlotMax[I(axis)] - scale_.PlotMin[I(axis)];
  if (axis == 0) return static_cast<float>(scale_.PlotMin[0] + (coordinate - d.left()) / double(d.width()) * range);
  return static_cast<float>(scale_.PlotMin[I(axis)] + (d.bottom() + 1 - coordinate) / double(d.height()) * range);
}

int TRVGraph::GetInBox(int x, int y) const {
  for (int g = 0; g < scale_.NumGraphs && g < 3; ++g)
    if (InRect(scale_.GraphRects[I(g)], x, y)) return g;
  return -1;
}

int TRVGraph::getMouseAxisOnly(int x, int y) const {
  // The scale bands lie between the plot area's edges (inside the axis
  // captions) and the graphs.
  const int n = std::clamp(scale_.NumGraphs, 1, 3);
  const QRect& low = scale_.GraphRects[I(n - 1)];
  // The comparisons are strict while InRect includes its edges, so no point counts as both inside
  // a graph and on its scale.
  if (y > low.bottom() + 1 && y < scale_.PlotArea.bottom() + 1 && x > low.left() && x < low.right() + 1) return 0;
  for (int g = 0; g < n; ++g) {
    const QRect& r = scale_.GraphRects[I(g)];
    if (y <= r.top() || y >= r.bottom() + 1) continue;
    if (x > scale_.PlotArea.left() && x < r.left()) return 2 * g + 1;
    if (x > r.right() + 1 && x < scale_.PlotArea.right() + 1) return 2 * g + 2;
  }
  return -1;
}

bool TRVGraph::GetMouseAxis(int x, int y, float& value, int& axis) const {
  // The axis is written even on failure, as -1; the value is then left as the caller had it.
  axis = getMouseAxisOnly(x, y);
  if (axis < 0) return false;
  value = Position(axis, axis == 0 ? x : y);
  return true;
}

// ---- Qt's events to the window-system handlers ----

void TRVGraph::mouseMoveEvent(QMouseEvent* e) {
  // A move passes the buttons held down, while press and release below look at the one button that
  // changed.
  WMMouseMove(e->position().toPoint().x(), e->position().toPoint().y(), e->buttons());
}

void TRVGraph::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) WMLButtonDown(e->position().toPoint().x(), e->position().toPoint().y());
  QWidget::mousePressEvent(e);
}

void TRVGraph::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton)
    WMLButtonUp(e->position().toPoint().x(), e->position().toPoint().y(), e->modifiers());
  QWidget::mouseReleaseEvent(e);
}

void TRVGraph::keyPressEvent(QKeyEvent* e) {
  int key = e->key();
  KeyDown(key, e->modifiers());
  // KeyDown takes the key by reference and sets it to 0 once it has used it; a key left as it was
  // goes on to the base class.
  if (key == 0)
    e->accept();
  else
    QWidget::keyPressEvent(e);
}

// Refusing to move the focus makes Qt deliver Tab as an ordinary key press, so the focus stays on
// the graph.
bool TRVGraph::focusNextPrevChild(bool) { return false; }

void TRVGraph::SetScreenCursor(Qt::CursorShape shape) {
  if (shape == Qt::ArrowCursor)
    unsetCursor();
  else
    setCursor(shape);
}

Qt::CursorShape TRVGraph::ScreenCursor() const {
  // Matches SetScreenCursor, which stores the arrow as no cursor at all: a shape read here and set
  // again later restores the same state.
  return testAttribute(Qt::WA_SetCursor) ? cursor().shape() : Qt::ArrowCursor;
}

// ---- the mouse ----

void TRVGraph::DrawCoordinates(int x, int y) {
  const int g = MouseGraph;
  // Needs MouseGraph >= 0, which WMMouseMove checks before calling. Graph 1, for example, reads
  // axes 3 and 4; with neither in use the left one is shown.
  const bool left = Data->IsAxisUsed(2 * g + 1), right = Data->IsAxisUsed(2 * g + 2);
  QString text;
  // The printf-style form of the read-out: six decimals and a period.
  if (left && right)
    text =
        QString::fromStdString(FormatC("(%f, %f, %f)", Position(0, x), Position(2 * g + 1, y), Position(2 * g + 2, y)));
  else
    text = QString::fromStdString(FormatC("(%f, %f)", Position(0, x), Position(right ? 2 * g + 2 : 2 * g + 1, y)));
  const QFontMetrics fm(font());
  const QSize size(fm.horizontalAdvance(text) + 2, fm.height());
  CoordImage = QImage(size, QImage::Format_RGB32);
  CoordImage.fill(Qt::white);
  {
    QPainter p(&CoordImage);
    p.setPen(Qt::black);
    p.drawText(1, fm.ascent(), text);
  }
  CoordText = text;
  // The box sits above and to the left of the pointer with a gap of 2 pixels: for x = 200 and a
  // box 60 wide, its left edge is at 138.
  CoordRect = QRect(QPoint(x - size.width() - 2, y - size.height() - 2), size);
  // After a pan WMLButtonUp sets SkipCoordDraw, which holds back one read-out; WMMouseMove clears
  // it right after this call.
  coordShown_ = !SkipCoordDraw;
  update();
}

void TRVGraph::HideCoordinates() {
  if (!coordShown_) return;
  coordShown_ = false;
  update();
}

void TRVGraph::WMMouseMove(int x, int y, Qt::MouseButtons keys) {
  const int previous = MouseGraph;
  if (QPoint(x, y) == LastMouse) return;
  LastMouse = QPoint(x, y);
  MouseGraph = GetInBox(x, y);

  // Both the last and the present position must be inside a graph, so the move that enters one
  // shows nothing yet. A split drag keeps the read-out off through SplitIndex.
  if (MouseGraph >= 0 && previous >= 0 && DisplayCoordinates && SplitIndex == 0) {
    DrawCoordinates(x, y);
    SkipCoordDraw = false;
  } else if (MouseGraph < 0 && previous >= 0 && DisplayCoordinates) {
    HideCoordinates();
  }

  // The gap between two stacked graphs.
  OverSplit = false;
  // The gap is not looked for during a zoom box, a pan or a scale drag, so crossing it then can't
  // turn the drag into a split.
  if (!(MouseDown && (DragMode == 1 || DragMode == 2)) && DragAxis == -1) {
    for (int i = 1; i < scale_.NumGraphs; ++i) {
      const QRect& above = scale_.GraphRects[I(i - 1)];
      const QRect& below = scale_.GraphRects[I(i)];
      if (y > above.bottom() + 1 && y < below.top() && x > below.left() && x < below.right() + 1) {
        // The cursor is saved only on entering the gap. Saving it again on later moves would store
        // the split shape itself, and leaving the gap could no longer restore the old one.
        if (DragMode != 3) {
          SplitIndex = i;
          SavedCursor = ScreenCursor();
          SetScreenCursor(Qt::SplitVCursor);
          DragMode = 3;
        }
        if (SplitIndex == i) OverSplit = true;
      }
    }
    if (DragMode == 3) {
      // With the button held the split drag goes on wherever the pointer is; without it, leaving
      // the gap ends mode 3.
      if (MouseDown) {
        DragSplit(SplitIndex, y);
      } else if (!OverSplit) {
        DragMode = 0;
        SplitIndex = 0;
        SetScreenCursor(SavedCursor);
      }
    }
  }

  // A drag starts.
  if (keys == Qt::LeftButton && !MouseDown && DragMode == 0 && MouseGraph >= 0 &&
      GetInBox(DownPoint.x(), DownPoint.y()) >= 0 &&
      std::abs(x - DownPoint.x()) + std::abs(y - DownPoint.y()) > kDragThreshold) {
    // A press inside a graph does not set MouseDown; only passing the threshold does, so a shaky
    // click still picks a line. A move of 6 across and 5 down, 11 in all, starts a drag, while 5
    // and 5 does not.
    MouseDown = true;
    DownGraph = MouseGraph;
    SavedCursor = ScreenCursor();
    if (ZoomMode == zmZoom) {
      SetScreenCursor(kZoomCursor);
      DragMode = 1;
    } else if (ZoomMode == zmPan) {
      SetScreenCursor(kPanCursor);
      DragMode = 2;
    }
    return;
  }

  // The box follows the pointer only inside the graph where the drag began; outside it, the last
  // corner drawn stays in force.
  if (MouseDown && DragMode == 1 && ZoomMode == zmZoom && MouseGraph == DownGraph) {
    QPainter p(&ScreenImage);
    // With a black pen this mode inverts the pixels, so drawing the same box a second time removes
    // it. That is why the old box is drawn before the new one, and why BoxCorner must hold exactly
    // the corner last drawn.
    p.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);
    const auto box = [&](QPoint corner) { p.drawRect(QRect(DownPoint, corner).normalized().adjusted(0, 0, -1, -1)); };
    if (BoxCorner.x() > 0) box(BoxCorner);
    box(QPoint(x, y));
    p.end();
    BoxCorner = QPoint(x, y);
    update();
    return;
  }
  if (MouseDown && DragMode == 2 && ZoomMode == zmPan && PanGraph == DownGraph) {
    // On a time axis, a thick pen on a line in use makes the drag shift the selected lines through
    // Offset; in other cases the scales are panned.
    bool selected = false;
    for (const auto& run : Data->Runs)
      for (int k = 0; k < 2 * scale_.NumGraphs; ++k)
        if (run->Selected[I(k)] && run->Pens[I(k % 6)].Width > 1) selected = true;
    if (selected && Data->XChannelId == ChannelType::Time)
      Offset(x);
    else
      Pan(x, y);
    if (DisplayCoordinates) update();
    return;
  }
  if (DragMode != 0) return;

  if (MouseDown && DragAxis != -1) {
    // Reached only with DragMode 0: the press on a scale set MouseDown and DragAxis itself, so no
    // threshold applies here. For a pan, the other coordinate stays at the press point.
    const float v = fullScreenPosition(DragAxis, DragAxis == 0 ? x : y);
    if (ZoomMode == zmZoom)
      Zoom(DragAxis, v);
    else if (ZoomMode == zmPan)
      DragAxis == 0 ? Pan(x, DownPoint.y()) : Pan(DownPoint.x(), y);
  }

  const int onScale = getMouseAxisOnly(x, y);
  // The cursor shape follows the scales only while no button is held, so a drag keeps its own.
  if (keys != Qt::NoButton) return;
  if (onScale < 0) {
    SavedCursor = Qt::ArrowCursor;
    SetScreenCursor(Qt::ArrowCursor);
  } else if (ZoomMode == zmZoom) {
    SetScreenCursor(onScale == 0 ? Qt::SplitHCursor : Qt::SplitVCursor);
  } else if (ZoomMode == zmPan) {
    SetScreenCursor(onScale == 0 ? Qt::SizeHorCursor : Qt::SizeVerCursor);
  }
}

void TRVGraph::WMLButtonDown(int x, int y) {
  // The arrow keys reach KeyDown only while the control has the focus.
  if (parentWidget()) setFocus(Qt::MouseFocusReason);
  PanGraph = GetInBox(x, y);
  DownPoint = QPoint(x, y);
  const int axis = getMouseAxisOnly(x, y);
  if (axis >= 0) {
    DragAxis = axis;
    MouseDown = true;
  }
  // Mode 3 was entered by hovering over the gap; the press only turns it into a drag.
  if (DragMode == 3) MouseDown = true;
  // Pressing inside a graph discards an area that already has its end set, before the release can
  // start anything new.
  if (PanGraph >= 0 && area_.End > TGraphAreaUnderCurve::kNotSet) {
    area_.Clear();
    DrawGraph();
  }
}

bool TRVGraph::PickLine(QPoint at, int graph, bool add) {
  if (graph < 0 || graph >= scale_.NumGraphs || !ValidAxes()) return false;
  const QRect r = scale_.GraphRects[I(graph)];
  // The click is turned into graph coordinates: at (130, 75) in a graph whose corner is (100, 50),
  // it becomes (30, 25) and the square runs from 27 to 33 and from 22 to 28.
  TPickCanvas pick(QRectF(at.x() - r.left() - kPickHalf, at.y() - r.top() - kPickHalf, 2 * kPickHalf, 2 * kPickHalf));
  // Plotting for the geometry only: no cursor crossings are recorded.
  const QRect client = ClientArea;
  const bool placed = cursor_.Placed;
  // Graph_Data builds its frame from these members at each call, so changing them here redirects
  // the plotting. Both must be put back before any return, or the next drawing would use one
  // graph's area and lose the cursor.
  ClientArea = r;
  cursor_.Placed = false;
  for (int run = 0; run < Data->NumRuns(); ++run)
    for (int k : {2 * graph, 2 * graph + 1, 2 * graph + 6, 2 * graph + 7})
      if (Data->Runs[I(run)]->Selected[I(k)]) Graph_Data(&pick, k, run);
  ClientArea = client;
  cursor_.Placed = placed;
  pick.Colours.erase(kBaselineColor);
  // Nothing near the click, or lines of two colours, picks nothing. Lines of the same colour can't
  // be told apart and count as one.
  if (pick.Colours.size() != 1) return false;
  const TColor colour = *pick.Colours.begin();
  // Select counts graphs from 1.
  return add ? CtrlSelectLine(colour, graph + 1) : SelectLine(colour, graph + 1);
}

void TRVGraph::WMLButtonUp(int x, int y, Qt::KeyboardModifiers keys) {
  MouseDown = false;
  bool redraw = false, picked = false;
  if (DragMode == 1) {
    // Released before any box was drawn: a box of no size, which only redraws.
    const QPoint corner = BoxCorner.x() > 0 ? BoxCorner : DownPoint;
    BoxZoom(DownPoint.x(), DownPoint.y(), corner.x(), corner.y());
  } else if (DragMode == 2) {
    SetScreenCursor(SavedCursor);
    SkipCoordDraw = true;
    DragMode = 0;
    // Pan works from zoom_'s current range on each move and leaves this call to the end of the
    // drag.
    zoom_.Update();
    redraw = true;
  } else if (DragMode == 3 && !OverSplit) {
    SetScreenCursor(SavedCursor);
    SplitIndex = 0;
    DragMode = 0;
    redraw = true;
  } else if (area_.Picking && MouseGraph >= 0) {
    area_.Pick(Position(0, x));
    // Keeps the same click from placing the cursor as well, since that step below needs MouseGraph
    // >= 0.
    MouseGraph = -1;
    redraw = true;
  } else if (MouseGraph >= 0) {
    // The pick uses the press point and not the release point, which may lie a few pixels away.
    // Only Ctrl by itself adds to the selection.
    picked = PickLine(DownPoint, MouseGraph, keys == Qt::ControlModifier);
    redraw = picked;
    if (picked) ++drawGeneration_;
  } else if (DragAxis != -1) {
    DragAxis = getMouseAxisOnly(x, y);
    SetScreenCursor(Qt::ArrowCursor);
    zoom_.Update();
    PanGraph = -1;
    redraw = true;
  }
  DragAxis = -1;
  // A click that picked no line places the cursor. A completed zoom box does not get here, because
  // BoxZoom sets MouseGraph to -1.
  if (!picked && DisplayCursor && MouseGraph >= 0) {
    cursor_.Placed = true;
    cursor_.Pos = Position(0, x);
    redraw = true;
  }
  // An x of 0 means that no box is drawn on the image, so the next drag won't try to erase one.
  BoxCorner = QPoint(0, 0);
  if (redraw) {
    DrawGraph();
    magnifier_.Redraw();
  }
}

// ---- zooming and panning ----

void TRVGraph::BoxZoom(int x1, int y1, int x2, int y2) {
  DragMode = 0;
  SetScreenCursor(SavedCursor);
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  // A box of 8 by 6 comes to 14 and only redraws; 8 by 7 zooms.
  if ((x2 - x1) + (y2 - y1) > kBoxThreshold) {
    SetSnapToScale(false);
    SetAutoScale(false);
    MouseGraph = -1;
    const int g = DownGraph;
    const float span = Data->MinSpan;
    // Each axis is judged alone: one whose new range would be narrower than MinSpan keeps its old
    // limits while the others still change.
    const auto set = [&](int a, float hi, float lo) {
      if (hi - lo < span) return;
      scale_.ScaleMax[I(a)] = scale_.PlotMax[I(a)] = hi;
      scale_.ScaleMin[I(a)] = scale_.PlotMin[I(a)] = lo;
    };
    // All six limits are worked out before the first is set, because Position reads the plot
    // ranges that set overwrites. Pixels count downwards, so y1, the upper edge, gives the high
    // value: with a range of 0 to 10 over 100 pixels, a box from 20 to 70 gives 8 and 3.
    const float xHi = Position(0, x2), xLo = Position(0, x1);
    const float lHi = Position(2 * g + 1, y1), lLo = Position(2 * g + 1, y2);
    const float rHi = Position(2 * g + 2, y1), rLo = Position(2 * g + 2, y2);
    set(0, xHi, xLo);
    set(2 * g + 1, lHi, lLo);
    set(2 * g + 2, rHi, rLo);
    zoom_.Update();
  }
  DrawGraph();
}

// Swaps 1 with 2, 3 with 4 and 5 with 6. The X axis has no partner and would give -1, so callers
// test for an axis above 0 first.
int TRVGraph::Partner(int a) { return a % 2 == 1 ? a + 1 : a - 1; }

void TRVGraph::Pan(int x, int y) {
  // The shift is the whole distance since the press, applied to zoom_'s range and not to the
  // limits of the last move, so moves don't add up twice.
  const auto shift = [&](int a, float d) {
    scale_.ScaleMin[I(a)] = zoom_.CurrentMin()[I(a)] + d;
    scale_.ScaleMax[I(a)] = zoom_.CurrentMax()[I(a)] + d;
  };
  if (PanGraph >= 0) {
    // Press minus present position makes the curves follow the pointer: with 0 to 100 over 500
    // pixels, a drag of 50 to the right shifts by -10, to -10 to 90.
    shift(0, Position(0, DownPoint.x()) - Position(0, x));
    for (int a : {2 * PanGraph + 1, 2 * PanGraph + 2})
      if (Data->IsAxisUsed(a)) shift(a, Position(a, DownPoint.y()) - Position(a, y));
  } else if (DragAxis >= 0 && DragAxis < kAxes) {
    const int d = DragAxis;
    shift(d, d == 0 ? Position(0, DownPoint.x()) - Position(0, x) : Position(d, DownPoint.y()) - Position(d, y));
    // With ForceScale both sides of a graph keep the same limits, unless either has a fixed range.
    if (scale_.ForceScale && d > 0 && !Data->FixedRange[I(d)] && !Data->FixedRange[I(Partner(d))]) {
      scale_.ScaleMin[I(Partner(d))] = scale_.ScaleMin[I(d)];
      scale_.ScaleMax[I(Partner(d))] = scale_.ScaleMax[I(d)];
    }
  }
  SetSnapToScale(false);
  SetAutoScale(false);
  DrawGraph();
}

void TRVGraph::Zoom(int axis, float v) {
  if (axis < 0 || axis >= kAxes) return;
  const float s = fullScreenPosition(axis, axis == 0 ? DownPoint.x() : DownPoint.y());
  const double range = scale_.PlotMax[I(axis)] - scale_.PlotMin[I(axis)];
  if (range == 0) return;
  const double d = s - v;
  // The factor is 1 plus the part of the desktop dragged across. For 0 to 100 and half a desktop
  // it is 1.5: to the right or upwards the half range grows from 50 to 75, giving -25 to 125; to
  // the left or downwards it shrinks to 33.3, giving 16.7 to 83.3. The centre stays put.
  const double factor = std::abs(d) / range + 1;
  const double centre = (zoom_.CurrentMax()[I(axis)] + zoom_.CurrentMin()[I(axis)]) / 2;
  const double half = (zoom_.CurrentMax()[I(axis)] - zoom_.CurrentMin()[I(axis)]) / 2;
  const double shown = d >= 0 ? half / factor : half * factor;
  scale_.ScaleMin[I(axis)] = static_cast<float>(centre - shown);
  scale_.ScaleMax[I(axis)] = static_cast<float>(centre + shown);
  if (scale_.ForceScale && axis > 0 && !Data->FixedRange[I(axis)] && !Data->FixedRange[I(Partner(axis))]) {
    scale_.ScaleMin[I(Partner(axis))] = scale_.ScaleMin[I(axis)];
    scale_.ScaleMax[I(Partner(axis))] = scale_.ScaleMax[I(axis)];
  }
  SetSnapToScale(false);
  SetAutoScale(false);
  DrawGraph();
}

void TRVGraph::Offset(int x) {
  const float d = Position(0, x) - Position(0, DownPoint.x());
  bool changed = false;
  for (const auto& run : Data->Runs)
    for (int k = 0; k < 2 * scale_.NumGraphs; ++k) {
      TChannel* ch = run->Selected[I(k)];
      if (!ch || run->Pens[I(k % 6)].Width <= 1) continue;
      // The offset is the full distance from the press and replaces the former one, so repeated
      // moves don't accumulate.
      ChannelView(ch).XOffset = d;
      changed = true;
    }
  if (changed) {
    ++drawGeneration_;
    DrawGraph();
  }
}

void TRVGraph::DragSplit(int i, int y) {
  if (i < 1 || i >= scale_.NumGraphs) return;
  // DownPoint stays where it is for small moves, so slow dragging adds up until it reaches 6
  // pixels.
  if (std::abs(y - DownPoint.y()) < kSplitStep) return;
  int d = y - DownPoint.y();
  DownPoint.setY(y);
  const QRect& above = scale_.GraphRects[I(i - 1)];
  const QRect& below = scale_.GraphRects[I(i)];
  if (d > 0) {
    if (y <= above.bottom() + 1) return;
    // Only the part beyond the gap's edge counts: with the edge at 200 and a move from 195 to 210,
    // d falls from 15 to 10.
    d = std::min(d, y - (above.bottom() + 1));
  } else {
    if (y >= below.top()) return;
    d = std::max(d, y - below.top());
  }
  const double h = above.height();
  if (h <= 0) return;
  const float sum = scale_.Shares[I(i - 1)] + scale_.Shares[I(i)];
  // The pair's sum is kept, so a third graph is not affected. With shares of 1 and 1, a height of
  // 200 and d = 20, they become 1.1 and 0.9.
  const float share = static_cast<float>(scale_.Shares[I(i - 1)] / h * (h + d));
  scale_.Shares[I(i - 1)] = share;
  scale_.Shares[I(i)] = sum - share;
  DrawGraph();
}

void TRVGraph::ManualMove(int axis, float v) {
  if (axis < 0 || axis >= kAxes) return;
  // The limits move by the distance between the press point and v, where v must be on the desktop
  // scale of fullScreenPosition.
  const float s = fullScreenPosition(axis, axis == 0 ? DownPoint.x() : DownPoint.y());
  const float diff = s - v;
  scale_.ScaleMin[I(axis)] = zoom_.CurrentMin()[I(axis)] + diff;
  scale_.ScaleMax[I(axis)] = zoom_.CurrentMax()[I(axis)] + diff;
  if (scale_.ForceScale && axis > 0) {
    scale_.ScaleMin[I(Partner(axis))] = scale_.ScaleMin[I(axis)];
    scale_.ScaleMax[I(Partner(axis))] = scale_.ScaleMax[I(axis)];
  }
  SetSnapToScale(false);
  SetAutoScale(false);
  DrawGraph();
}

// ---- the keys ----

void TRVGraph::KeyDown(int& key, Qt::KeyboardModifiers shift) {
  if (!DisplayCursor) return;
  if (key != Qt::Key_Left && key != Qt::Key_Right && key != Qt::Key_Up && key != Qt::Key_Down) return;
  // Written as "not greater than 0" so that a NaN is turned away too.
  if (!(scale_.TickStep[0] > 0) || !(scale_.PixelsPerUnit[0] > 0)) return;
  // While the area is shown, the arrows move its limit and leave the cursor where it is.
  const double from = area_.Shown ? area_.MovingLimit() : cursor_.Pos;
  const double v = TGraphCursor::Step(key, shift, from, scale_);
  key = 0;
  if (area_.Shown)
    area_.MoveLimit(static_cast<float>(v));
  else
    cursor_.Pos = v;
  MouseGraph = -1;
  DrawGraph();
  magnifier_.Redraw();
}

}  // namespace talmik7
