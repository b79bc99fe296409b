// The area under the graph's curves: two X limits the operator clicks (or
// moves with the arrow keys), the area under each drawn curve between them,
// and the drawing of the limits, the filled areas and their values.
#pragma once

#include <QFont>
#include <QPoint>
#include <QPointF>
#include <QPolygon>
#include <QString>
#include <unordered_map>

#include "graph/drawing/GraphScale.h"
#include "vcl/Colors.h"

class QPainter;

namespace talmik7 {

class TGphData;
class TChannel;
class TRunData;

// What the area needs of its graph besides the scale and the runs.
class TAreaHost {
 public:
  virtual ~TAreaHost() = default;
  // Where a data point of an axis shows on the graph's picture.
  virtual QPoint Graph2Screen(int axis, float y, float x) const = 0;
  // The colour of a colour slot's lines on a side (0 left, 1 right axes).
  virtual TColor GetLineColor(int slot, int side) const = 0;
  // An X channel and at least one Y channel are chosen.
  virtual bool ValidAxes() const = 0;
  // How far the operator moved a channel's line (data units; 0 for none).
  virtual QPointF LineShift(const TChannel* channel) const = 0;
};

// One curve's results: its area (Y units times X units), the mean height of
// its filled shape in pixels (what the drawing orders by) and the width of X
// it covered.
struct TCurveArea {
  float Area = 0, Height = 0, Width = 0;
};

class TGraphAreaUnderCurve {
 public:
  // A limit not chosen yet.
  static constexpr float kNotSet = -3.4028235e38f;

  // The areas of `model`'s curves as drawn with `scale`; all three outlive it.
  TGraphAreaUnderCurve(const TGraphScale& scale, const TGphData& model, TAreaHost& host)
      : scale_(scale), model_(model), host_(host) {}

  // The limits (start below end once both are chosen); picking: the next
  // clicks choose them; shown: the areas are drawn.
  float Start = kNotSet, End = kNotSet;
  bool Picking = false;
  bool Shown = false;

  // The next two clicks choose the limits.
  void BeginPicking();
  // No limits and nothing shown.
  void Clear();
  // A click at X value x: the start, or the end when the start is chosen
  // (the areas follow); the areas show from the first click.
  void Pick(float x);
  // The limit the arrow keys move: the end once chosen, else the start.
  float MovingLimit() const { return End > kNotSet ? End : Start; }
  // Moves that limit to x (the areas follow once both are chosen).
  void MoveLimit(float x);

  // Works out every drawn curve's area between the limits.
  void Calculate();
  // A curve's results (zeros for one not worked out).
  const TCurveArea& Of(const TChannel* channel) const;
  // Forgets the results of a run's channels (every run's for null).
  void Forget(const TRunData* run);
  // The text of one curve's area: run, channel and value.
  QString Text(int run, const TChannel* channel) const;

  // Draws the filled areas of every stacked graph with their values in
  // `font` on a `ground` box, then the limits.
  void Draw(QPainter& p, const QFont& font, TColor ground) const;

  // The point at x on the segment from `left` to `right`.
  static QPointF PointBetween(double x, QPointF right, QPointF left);

 private:
  void CalcArea(const TChannel* channel, int start, int end);
  void AddArea(const TChannel* channel, QPointF right, QPointF left);
  // Fills the area under each curve of stacked graph g between the limits,
  // largest first, and writes each curve's area in the graph.
  void DrawAreas(int g, QPainter& p, const QFont& font, TColor ground) const;
  void DrawEnds(QPainter& p) const;
  // The filled shape under a channel's points first + 1 .. end - 1 between
  // the limits, closed along the bottom of the axis.
  QPolygon Shape(const TChannel* channel, int axis, int first, int end) const;

  const TGraphScale& scale_;
  const TGphData& model_;
  TAreaHost& host_;
  std::unordered_map<const TChannel*, TCurveArea> areas_;
};

}  // namespace talmik7
