// What the graph's two floating boxes share: the quick-move box (QMBox.cpp)
// and the magnifier box (MagBox.cpp) are panel buttons of the graph with a
// title bar by which they are dragged, sized from the graph's width, and
// draw one gear segment of a channel as a polyline.
#pragma once

#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QString>
#include <cmath>
#include <optional>

#include "Graphinfo.h"
#include "graph/view/PanelButton.h"

namespace talmik7 {

class TRVGraph;

class TGraphBox : public TPanelButton {
  Q_OBJECT

 public:
  // A box of the graph, hidden until drawn, dragged by its title bar, whose
  // height is the title font's plus `titleExtra` pixels.
  TGraphBox(TRVGraph* graph, const QString& title, int titleExtra);
  QString Title() const { return title_; }
  void SetTitle(const QString& t) {
    title_ = t;
    update();
  }
  // Redraws the box's contents from the graph.
  virtual void Redraw() { update(); }
  // The box stands where the operator (or the settings) put it; until then
  // its first showing places it.
  bool Placed = false;
  int FTitleHeight = 0;

  // The font of the title bar.
  static QFont BoxFont();
  // The box's size for its graph: a fifth of the graph's width (at least a
  // pixel) and, below the title bar, `areas` areas each two thirds of that.
  QSize SizeFor(int areas) const;
  // A box coordinate, truncated, far-away values held at a million pixels.
  static int Pixel(double v);
  // The points of a channel's selected gear segment, first .. last - 1 (the
  // last limited to the values held); false without one.
  static bool GearSegment(const TChannel& ch, int& first, int& last);
  // Draws the points first + 1 .. last - 1 of a channel as a polyline, each
  // placed by `map`(x, y) -> QPoint; a point without a value lifts the pen
  // (a NaN is simply not drawn). `each`(i, point) follows every point drawn.
  template <typename Map, typename Each>
  static void DrawCurve(QPainter& p, const TChannel& ch, int first, int last, Map map, Each each);
  template <typename Map>
  static void DrawCurve(QPainter& p, const TChannel& ch, int first, int last, Map map) {
    DrawCurve(p, ch, first, last, map, [](int, QPoint) {});
  }

 protected:
  // The close mark at the right end of the title bar: the mark's character
  // and `pad` pixels beside it.
  QRect CloseMarkFor(QChar mark, int pad) const;
  TRVGraph* graph_;

 private:
  QString title_;
};

// Where a box goes from the settings: its left and top as shares of the
// graph's width (NaN: none stored), and where it was last put from them;
// none once the operator has moved it. The shares are of the graph's width,
// which the window's layout gives only after loading, so a box that still
// stands there follows each new width.
struct TStoredBoxPlace {
  double left = std::nan(""), top = std::nan("");
  std::optional<QPoint> at;

  // From now on the box follows the stored shares, when there are any.
  void Arm();
  // Puts the box at its stored shares of `width` now, unless the operator
  // moved it since.
  void Apply(TGraphBox* box, int width);
};

template <typename Map, typename Each>
void TGraphBox::DrawCurve(QPainter& p, const TChannel& ch, int first, int last, Map map, Each each) {
  if (!ch.XValues) return;
  bool lifted = true;
  QPoint at;
  for (int i = first + 1; i < last; ++i) {
    const float x = ch.XValues[i], y = ch.Values[static_cast<std::size_t>(i)];
    if (!std::isfinite(x) || !std::isfinite(y)) {
      lifted = true;
      continue;
    }
    const QPoint pt = map(x, y);
    if (!lifted) p.drawLine(at, pt);
    at = pt;
    lifted = false;
    each(i, pt);
  }
}

}  // namespace talmik7
