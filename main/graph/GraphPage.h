// The graph drawn straight onto a page at the page's resolution: printer,
// PDF, preview page or image. Every pixel quantity of the screen (fonts, tick
// size, gaps, corner radius, shadow, cursor distances) is scaled by the ratio
// of the page rectangle to the control's size at its last screen drawing, and
// every line takes the pen width the caller gives. The ranges and ticks are
// those of the last screen drawing, so the page shows what the screen shows.
//
// The renderer works on a graph as the screen last drew it (its view: ranges,
// fonts, titles, boxes) and the runs it shows (the model its owner keeps);
// the control draws its own pages through it, the printout and the preview
// call it with the model they were handed.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <array>

class QFontMetrics;
class QPainter;

namespace talmik7 {

class TGphData;
class TRVGraph;

class TGraphPage {
 public:
  // `model` is the set of runs `view` shows.
  TGraphPage(TRVGraph& view, TGphData& model) : g_(view), data_(model) {}

  // Draws the graph onto `dest` of `p`: the screen's ranges and ticks, fonts,
  // distances and corners scaled by ScaleFor(dest), every line `penWidth`
  // device pixels wide. False (nothing drawn) before the graph was first
  // drawn on screen or for an empty rectangle. A grid too dense for the data
  // turns the graph's automatic scaling on once the page is done.
  bool Draw(QPainter& p, const QRect& dest, int penWidth);

  // The scale of a page rectangle against the last screen drawing: by height
  // when the control was taller than wide, else by width.
  float ScaleFor(const QRect& dest) const;
  // A font at the screen's pixel height times s, in device pixels.
  static QFont Font(const QFont& font, float s);
  // The shares of the stacked graphs: the last accepted ones again when one
  // would get under a tenth; their sum.
  float GraphShares(int count);
  // The stacked graphs' rectangles in `dest`, below the titles and above the
  // X labels and caption; false for a count outside 1..3 or no shares.
  bool StackRects(QPainter& p, const QRect& dest, std::array<QRect, 3>& rects, int count, float s);

 private:
  QString AxisCaption(int axis, const QFontMetrics& fm, int graphHeight) const;
  void DrawAxisCaptions(QPainter& p, std::array<QRect, 3>& rects, int count, float s);
  void DrawTickLabels(QPainter& p, const QRect& dest, std::array<QRect, 3>& rects, int count, int pen, float s);
  void DrawTitles(QPainter& p, const QRect& dest, float s);
  void DrawCurves(QPainter& p, const std::array<QRect, 3>& rects, int count, int pen);
  void DrawCurve(QPainter& p, int k, int run, const QRect& r, int pen);
  void DrawCursor(QPainter& p, float s, const std::array<QRect, 3>& rects, int pen, int count, double c);
  void DrawLabelBoxes(QPainter& p, const std::array<QRect, 3>& rects, int count, float s);
  // Where DrawLabelBoxes writes each shown box on the page.
  std::vector<QRect> LabelBoxRects(QPainter& p, const std::array<QRect, 3>& rects, int count, float s) const;

  TRVGraph& g_;
  TGphData& data_;
  // The grid was too dense for the data: automatic scaling once done.
  bool pendingAutoScale_ = false;
};

}  // namespace talmik7
