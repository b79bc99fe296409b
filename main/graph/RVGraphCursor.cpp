// The graph control: the vertical data cursor with the labels of the lines it
// crosses and its X value.
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

#include "graph/CursorLabels.h"
#include "graph/MagBox.h"
#include "graph/RVGraph.h"
#include "vcl/Format.h"
#include "vcl/Numbers.h"
#include "graph/GraphValues.h"

namespace talmik7 {

// Only the count is cleared; old entries stay in the hit arrays but lie beyond what DrawCrsr
// reads.
void TRVGraph::resetCrsrNums() { CursorHitCount = 0; }

QString TRVGraph::CursorLabelText(int hit) const {
  // The value in the printf-style form (six decimals, a period); the unit and
  // run name are joined as plain text.
  QString t = " " + QString::fromStdString(FormatC("%f", CursorHitValue[I(hit)])) + " ";
  if (crsrTypes) t += CursorHitChannel[I(hit)] + " ";
  if (crsrTitles) t += CursorHitRun[I(hit)];
  return t;
}

// Draws the cursor at X value c, then uses up the gathered hits: the count is zeroed at the end,
// so the crossings must be collected again before the next call. With c on or outside the X limits
// no cursor is drawn and CursorLabels ends up empty, but the magnifier part still runs.
void TRVGraph::DrawCrsr(QPainter& p, double c) {
  const double m0 = PlotMin[0], M0 = PlotMax[0];
  const int n = std::min(CursorHitCount, 100);
  if (c > m0 && c < M0 && NumGraphs > 0) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setFont(CursorFont.Font);
    const QFontMetrics fm(CursorFont.Font);
    const int h = std::max(1, fm.height());
    // The cursor line through every stacked graph.
    p.setPen(QPen(Qt::black, 1));
    for (int g = 0; g < NumGraphs; ++g) {
      const QRect& R = GraphRects[I(g)];
      // A QRect's right() is its last pixel, so the width needs the + 1. With left 40, right 539
      // and an axis of 0 to 10, the scale is 50 and c = 2.5 falls on pixel 165.
      const float scale = static_cast<float>((R.right() + 1 - R.left()) / (M0 - m0));
      const int x = R.left() + Round((c - m0) * scale);
      p.drawLine(x, R.top(), x, R.bottom());
    }

    std::vector<TCursorHit> hits;
    for (int i = 0; i < n; ++i) {
      // Width of the label as it is put together: value, run, unit.
      QString measure = " " + QString::fromStdString(FormatC("%f", CursorHitValue[I(i)])) + " ";
      // The run name is measured with a trailing space that CursorLabelText leaves out, so the
      // reserved width is slightly more than the text drawn.
      if (crsrTitles) measure += CursorHitRun[I(i)] + " ";
      if (crsrTypes) measure += CursorHitChannel[I(i)] + " ";
      hits.push_back({static_cast<double>(CursorHitX[I(i)]), static_cast<double>(CursorHitY[I(i)]),
                      fm.horizontalAdvance(measure)});
    }
    bool side = true;
    const int left0 = GraphRects[0].left(), right0 = GraphRects[0].right() + 1;
    const std::vector<TCursorLabel> labels = LayoutCursorLabels(hits, h, left0, right0, side);
    // One past the last pixel row of the lowest graph shown; the X value and its connecting line
    // are placed from here.
    const int B = GraphRects[I(std::clamp(NumGraphs - 1, 0, 2))].bottom() + 1;
    const QColor cursorColour = ToQColor(CursorPen.Color);
    const QPen cursorPen(cursorColour, std::max(1, CursorPen.Width));
    bool low = false;
    for (int i = 0; i < n; ++i) {
      const TCursorLabel& l = labels[I(i)];
      p.setPen(cursorPen);
      p.drawLine(CursorHitX[I(i)], CursorHitY[I(i)], l.anchorX, l.labelY);
      const QColor colour = ToQColor(CursorHitColor[I(i)]);
      p.setPen(colour);
      p.setBrush(colour);
      const int r = h / 3;
      // The corners are inclusive, so the - 1 keeps the dot 2 * r wide: h = 20 gives r = 6 and 12
      // pixels.
      p.drawEllipse(QRect(QPoint(l.anchorX - r, l.labelY - r), QPoint(l.anchorX + r - 1, l.labelY + r - 1)));
      p.setBrush(Qt::NoBrush);
      p.setPen(ToQColor(CursorFont.Color));
      // drawText places the baseline, while textY is the top of the row, hence the ascent.
      p.drawText(l.textX, l.textY + fm.ascent(), CursorLabelText(i));
      // A label within two text heights of the bottom edge would crowd the X value, so that moves
      // below the edge. With B = 500 and h = 20, a labelY of 470 exceeds 460 and the text's top
      // goes to 528 instead of 468.
      if (l.labelY > B - 2 * h) low = true;
    }

    // The X value.
    const double xs = (c - m0) * PixelsPerUnit[0] + ClientArea.left();
    // The number format follows the step of the X scale; the clamp keeps the index within 0 to
    // kSteps - 1.
    const QString xText = " X = " +
                          QString::fromStdString(Format(kCursorFormats[I(std::clamp(ScaleIndex[0], 0, kSteps - 1))],
                                                        static_cast<float>(c))) +
                          " ";
    const int wx = fm.horizontalAdvance(xText);
    side = CursorLabelSide(side, xs, wx, h, left0, right0);
    const TCursorLabel xl = PlaceCursorLabel(side, xs, 0, wx, h);
    const int textY = low ? static_cast<int>(std::trunc(B - 2 + 1.5 * h)) : static_cast<int>(std::trunc(B - 2 - 1.5 * h));
    p.setPen(ToQColor(CursorFont.Color));
    p.drawText(xl.textX, textY + fm.ascent(), xText);
    CursorXText = xText;
    p.setPen(cursorPen);
    // The line ends a third of a text height before the text's right end when `side` is true,
    // otherwise at its left edge.
    p.drawLine(static_cast<int>(std::trunc(xs)), B,
               static_cast<int>(std::trunc(xl.textX + (wx - 0.33 * h) * (side ? 1 : 0))), textY + h / 2);
    p.restore();
  }
  CursorLabels.clear();
  // Must run before the count is cleared, since CursorLabelText reads the hits.
  for (int i = 0; i < n && c > m0 && c < M0; ++i) CursorLabels.push_back(CursorLabelText(i));
  CursorHitCount = 0;

  if (Magnifyer && MagBox && RunsShown > 0) {
    MagBox->Draw();
    // Slots count from 0 while axis 0 is X, so slot 3 is axis 4 and, two slots to a graph, is
    // clipped to graph 1.
    const int a = MagBox->FChannelSlot + 1;
    const QPoint p1 = Graph2Screen(a, static_cast<float>(MagBox->FYMax), static_cast<float>(MagBox->FXMin));
    const QPoint p2 = Graph2Screen(a, static_cast<float>(MagBox->FYMin), static_cast<float>(MagBox->FXMax));
    p.save();
    p.setClipRect(GraphRects[I(std::clamp(MagBox->FChannelSlot / 2, 0, 2))]);
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    // An outline drawn with a one-pixel pen extends one pixel past the rectangle's size, so the
    // size is cut by one to end on the far corner.
    p.drawRect(QRect(p1, p2).normalized().adjusted(0, 0, -1, -1));
    p.restore();
  } else if (MagBox && MagBox->isVisible()) {
    MagBox->hide();
  }
  MouseGraph = -1;
}

}  // namespace talmik7
