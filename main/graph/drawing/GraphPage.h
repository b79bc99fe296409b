// The graph drawn straight onto a page at the page's resolution: printer,
// PDF, preview page or image. Every pixel quantity of the screen (tick size,
// gaps, corner radius, shadow, cursor distances) is scaled by the ratio of
// the page rectangle to the view's size at its last drawing, the fonts as
// well but never past their own size on the page (TextScaleFor), and every
// line takes the pen width the caller gives. The ranges and ticks are those
// the view last showed, so the page shows what the screen shows; a view that
// never drew leaves the page to scale the axes itself.
//
// The page draws from the data set (the document) and what it took of one
// view (GraphPageView.h); it lays the graph out in a scale and shares of its
// own (a copy of the view's, laid out again by the same pass when the view
// never drew) and changes no view. Of the set it brings the axes' data ranges
// up to date (what any drawing of it does) when the view never drew.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>
#include <array>

#include "graph/drawing/GraphPageView.h"
#include "graph/drawing/GraphScale.h"

class QFontMetrics;
class QPainter;

namespace talmik7 {

class TGphData;

class TGraphPage {
 public:
  // `view` as one view of `model` showed it; both must outlive the page.
  TGraphPage(const TGraphPageView& view, TGphData& model);

  // Draws the graph onto `dest` of `p`: the view's ranges and ticks,
  // distances and corners scaled by ScaleFor(dest), the fonts by
  // TextScaleFor(dest, dotsPerInch) (the page's resolution; 0: the
  // device's), every line `penWidth` device pixels wide. False (nothing
  // drawn) for a view without axes or size, or an empty rectangle.
  bool Draw(QPainter& p, const QRect& dest, int penWidth, int dotsPerInch = 0);
  // The last Draw found the grid too dense for the data and left the curves
  // out (the screen turns its automatic scaling on for that).
  bool TooDense() const { return tooDense_; }

  // The scale of a page rectangle against the view's size: by height when
  // the view was taller than wide, else by width.
  float ScaleFor(const QRect& dest) const;
  // The scale of the fonts on a page of `dotsPerInch`: ScaleFor(dest), but
  // no larger than the fonts' own size there (their pixels are at 96 dots
  // per inch). A view smaller than its place on the page keeps its text at
  // that size instead of growing it with the page, so that the printed text
  // does not hang on how much of the window the graph had (a tree shown or
  // hidden, the window's size); a larger one shrinks its text with the rest,
  // so the labels the screen fitted still fit.
  float TextScaleFor(const QRect& dest, int dotsPerInch) const;
  // A font at the screen's pixel height times s, in device pixels.
  static QFont Font(const QFont& font, float s);
  // The shares of the stacked graphs: the last accepted ones again when one
  // would get under a tenth; their sum. The page keeps them (Shares()).
  float GraphShares(int count);
  const std::array<float, 6>& Shares() const { return scale_.Shares; }
  // The stacked graphs' rectangles in `dest`, below the titles and above the
  // X labels and caption; false for a count outside 1..3 or no shares.
  // `text`: the fonts' scale.
  bool StackRects(QPainter& p, const QRect& dest, std::array<QRect, 3>& rects, int count, float text);
  // The page's scale: the view's, or the one the page laid out itself.
  const TGraphScale& Scale() const { return scale_; }

 private:
  // Scales the axes as the screen would at the view's size, when the view
  // never did.
  void LayOut(QPainter& p);
  QString AxisCaption(int axis, const QFontMetrics& fm, int graphHeight) const;
  QString LabelString(int n) const;
  void DrawAxisCaptions(QPainter& p, std::array<QRect, 3>& rects, int count, float text);
  void DrawTickLabels(QPainter& p, const QRect& dest, std::array<QRect, 3>& rects, int count, int pen, float s,
                      float textScale);
  void DrawTitles(QPainter& p, const QRect& dest, float text);
  void DrawCurves(QPainter& p, const std::array<QRect, 3>& rects, int count, int pen);
  void DrawCurve(QPainter& p, int k, int run, const QRect& r, int pen);
  void DrawCursor(QPainter& p, float text, const std::array<QRect, 3>& rects, int pen, int count);
  void DrawLabelBoxes(QPainter& p, const std::array<QRect, 3>& rects, int count, float text);
  // Where DrawLabelBoxes writes each box on the page.
  std::vector<QRect> LabelBoxRects(QPainter& p, const std::array<QRect, 3>& rects, int count, float text) const;
  // An X channel and at least one Y channel are chosen.
  bool ValidAxes() const;

  const TGraphPageView& v_;
  TGphData& data_;
  // The page's own layout: the scale with its pixels per unit, the shares of
  // the stacked graphs, the scaled tick length and the cursor's crossings.
  TGraphScale scale_;
  // The set's texts as its state gives them when the page is made.
  QStringList labels_;
  int tick_ = 5;
  TGraphCursor cursor_;
  // The view's size at its last drawing.
  float drawW_ = 0, drawH_ = 0;
  // The grid was too dense for the data: no curves.
  bool tooDense_ = false;
};

}  // namespace talmik7
