/*
 * Gathers the points where plotted lines cross a vertical cursor, then paints that cursor and its
 * labels over the stacked graphs. The crossings sit in a fixed array, filled through AddCrossing
 * or by hand through Crossing and SetCrossingCount. Draw measures, lays out and paints them and
 * then empties the list, so they have to be gathered again before the next drawing. Step stands
 * apart from this: it works out from the scale's ticks alone where an arrow key takes the cursor.
 */
#include "graph/drawing/GraphCursor.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

#include "graph/drawing/CursorLabels.h"
#include "graph/model/GraphValues.h"
#include "vcl/Format.h"
#include "vcl/Numbers.h"

namespace talmik7 {

// count_ stays within 0 to 99, so the slot it names can be written unchecked. With 99 held, the
// next crossing fills slot 99 and count_ drops to 0, which forgets the whole list.
void TGraphCursor::AddCrossing(const TCursorCrossing& crossing) {
  crossings_[I(count_)] = crossing;
  count_ = count_ + 1 >= kMaxCrossings ? 0 : count_ + 1;
}

TCursorCrossing& TGraphCursor::Crossing(int n) { return crossings_[I(std::clamp(n, 0, kMaxCrossings - 1))]; }

const TCursorCrossing& TGraphCursor::Crossing(int n) const {
  return crossings_[I(std::clamp(n, 0, kMaxCrossings - 1))];
}

void TGraphCursor::SetCrossingCount(int n) { count_ = std::clamp(n, 0, kMaxCrossings - 1); }

QString TGraphCursor::LabelText(int n, const TCursorLook& look) const {
  // The value as the label boxes write theirs (two decimals, the user's
  // separator); the unit and run name are joined as plain text.
  const TCursorCrossing& c = Crossing(n);
  QString t = " " + QString::fromStdString(Format("%f", c.value)) + " ";
  if (look.channelNames) t += c.channel + " ";
  if (look.runNames) t += c.run;
  return t;
}

void TGraphCursor::Draw(QPainter& p, double c, const TGraphScale& frame, int left, const TCursorLook& look) {
  const double m0 = frame.PlotMin[0], M0 = frame.PlotMax[0];
  const int n = count_;
  const int graphs = frame.NumGraphs;
  const std::array<QRect, 3>& rects = frame.GraphRects;
  if (c > m0 && c < M0 && graphs > 0) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setFont(look.font);
    const QFontMetrics fm(look.font);
    const int h = std::max(1, fm.height());
    // The cursor line through every stacked graph.
    p.setPen(QPen(Qt::black, 1));
    for (int g = 0; g < graphs; ++g) {
      const QRect& R = rects[I(g)];
      // QRect's right() is the last pixel inside, hence the 1 added. With left 50, right 449 and a
      // range of 0 to 100 the scale is 4, and the value 25 lands at x 150.
      const float scale = static_cast<float>((R.right() + 1 - R.left()) / (M0 - m0));
      const int x = R.left() + Round((c - m0) * scale);
      p.drawLine(x, R.top(), x, R.bottom());
    }

    std::vector<TCursorHit> hits;
    for (int i = 0; i < n; ++i) {
      const TCursorCrossing& k = crossings_[I(i)];
      // Width of the label as it is put together: value, run, unit.
      QString measure = " " + QString::fromStdString(Format("%f", k.value)) + " ";
      if (look.runNames) measure += k.run + " ";
      if (look.channelNames) measure += k.channel + " ";
      // The measured text has the pieces of LabelText in another order. A piece added there has to
      // be added here too, or the layout reserves too little width.
      hits.push_back({static_cast<double>(k.x), static_cast<double>(k.y), fm.horizontalAdvance(measure)});
    }
    bool side = true;
    const int left0 = rects[0].left(), right0 = rects[0].right() + 1;
    std::vector<TCursorLabel> labels = LayoutCursorLabels(hits, h, left0, right0, side);
    KeepCursorLabelsClear(labels, hits, h, look.labelBoxes);
    const int B = rects[I(std::clamp(graphs - 1, 0, 2))].bottom() + 1;
    const QColor cursorColour = ToQColor(look.pen.Color);
    const QPen cursorPen(cursorColour, std::max(1, look.pen.Width));
    bool low = false;
    for (int i = 0; i < n; ++i) {
      const TCursorCrossing& k = crossings_[I(i)];
      const TCursorLabel& l = labels[I(i)];
      p.setPen(cursorPen);
      p.drawLine(k.x, k.y, l.anchorX, l.labelY);
      const QColor colour = ToQColor(k.colour);
      p.setPen(colour);
      p.setBrush(colour);
      const int r = h / 3;
      p.drawEllipse(QRect(QPoint(l.anchorX - r, l.labelY - r), QPoint(l.anchorX + r - 1, l.labelY + r - 1)));
      p.setBrush(Qt::NoBrush);
      p.setPen(ToQColor(look.textColour));
      p.drawText(l.textX, l.textY + fm.ascent(), LabelText(i, look));
      if (l.labelY > B - 2 * h) low = true;
    }

    // The X value.
    const double xs = (c - m0) * frame.PixelsPerUnit[0] + left;
    const QString xText =
        " X = " +
        QString::fromStdString(
            Format(TGraphScale::kCursorFormats[I(std::clamp(frame.ScaleIndex[0], 0, TGraphScale::kSteps - 1))],
                   static_cast<float>(c))) +
        " ";
    const int wx = fm.horizontalAdvance(xText);
    side = CursorLabelSide(side, xs, wx, h, left0, right0);
    const TCursorLabel xl = PlaceCursorLabel(side, xs, 0, wx, h);
    // A label within two text heights of the bottom edge sends the X text below that edge instead
    // of above it. With B 400 and h 16 the text starts at 422 rather than 374.
    const int textY =
        low ? static_cast<int>(std::trunc(B - 2 + 1.5 * h)) : static_cast<int>(std::trunc(B - 2 - 1.5 * h));
    p.setPen(ToQColor(look.textColour));
    p.drawText(xl.textX, textY + fm.ascent(), xText);
    xText_ = xText;
    p.setPen(cursorPen);
    p.drawLine(static_cast<int>(std::trunc(xs)), B,
               static_cast<int>(std::trunc(xl.textX + (wx - 0.33 * h) * (side ? 1 : 0))), textY + h / 2);
    p.restore();
  }
  // The texts are rebuilt from the saved n even when nothing was painted; outside the X range the
  // list stays empty.
  labels_.clear();
  for (int i = 0; i < n && c > m0 && c < M0; ++i) labels_.push_back(LabelText(i, look));
  count_ = 0;
}

double TGraphCursor::Step(int key, Qt::KeyboardModifiers shift, double v, const TGraphScale& scale) {
  const bool ctrl = shift.testFlag(Qt::ControlModifier);
  const double T = scale.TickStep[0];
  const int m = TGraphScale::kMinorTicks[I(std::clamp(scale.ScaleIndex[0], 0, TGraphScale::kSteps - 1))];
  // The first tick above v. With h 10, both 20 and 25 give 30, since floor makes 2 of either
  // quotient.
  const auto next = [](double v, double h) { return h + h * std::floor(RoundNumber(v / h, 0.0001)); };
  switch (key) {
    case Qt::Key_Left: {
      if (ctrl) return v - 1.0 / scale.PixelsPerUnit[0];
      const double h = T / (m + 1);
      return h * RoundNumber(v / h, 1) - h;
    }
    case Qt::Key_Right: {
      if (ctrl) return v + 1.0 / scale.PixelsPerUnit[0];
      return next(v, T / (m + 1));
    }
    case Qt::Key_Up:
      return next(v, ctrl ? T / (2 * m + 2) : T);
    case Qt::Key_Down: {
      // The mirror of next: ceil and one step back, so with h 10 the value 25 goes to 20 and 20
      // goes to 10.
      const double h = ctrl ? T / (2 * m + 2) : T;
      return h * std::ceil(RoundNumber(v / h, 0.0001)) - h;
    }
    default:
      return v;
  }
}

}  // namespace talmik7
