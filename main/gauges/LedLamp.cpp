/*
 * Draws a lamp in one of six shapes and asks for a new drawing only when a property really
 * changes. A setter first brings a numeric value into its range, returns if nothing differs, and
 * otherwise stores it and calls Changed. Painting reads only the stored fields and lays glow, body
 * and rim over one another in that order. The property table goes through the same setters, so
 * values set by it meet the same limits.
 */
#include "gauges/LedLamp.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>

namespace talmik7 {

namespace {

// Returns a closed outline inside the rectangle, usable for both filling and stroking. A value
// outside the enum ends up as the ellipse.
QPainterPath ShapePath(TLedClass c, const QRectF& r) {
  QPainterPath path;
  const double l = r.left(), t = r.top(), w = r.width(), h = r.height();
  switch (c) {
    case ialcRect:
      path.addRect(r);
      break;
    case ialcRomb:
      path.moveTo(l + w / 2, t);
      path.lineTo(l + w, t + h / 2);
      path.lineTo(l + w / 2, t + h);
      path.lineTo(l, t + h / 2);
      path.closeSubpath();
      break;
    case ialcHalfCircle:
      // The upper half of an ellipse standing on the bottom edge.
      path.moveTo(l, t + h);
      // The ellipse is twice as high as the box, so its middle line is the box's bottom edge. The
      // sweep starts at the left end, where moveTo already stands, and runs clockwise over the top
      // to the right.
      path.arcTo(QRectF(l, t, w, 2 * h), 180, -180);
      path.closeSubpath();
      break;
    case ialcTriangle:
      path.moveTo(l + w / 2, t);
      path.lineTo(l + w, t + h);
      path.lineTo(l, t + h);
      path.closeSubpath();
      break;
    case ialcTrapezium:
      path.moveTo(l + w * 0.25, t);
      path.lineTo(l + w * 0.75, t);
      path.lineTo(l + w, t + h);
      path.lineTo(l, t + h);
      path.closeSubpath();
      break;
    case ialcRound:
    default:
      path.addEllipse(r);
      break;
  }
  return path;
}

}  // namespace

TLedLamp::TLedLamp(QWidget* owner) : QWidget(owner) {
  setAttribute(Qt::WA_TranslucentBackground, false);
  resize(24, 14);
}

// Qt may merge several update calls into one paint, so the counter tells changes, not paints.
void TLedLamp::Changed() {
  ++repaints_;
  update();
}

void TLedLamp::SetLedClass(TLedClass c) {
  if (c == class_) return;
  class_ = c;
  Changed();
}
void TLedLamp::SetLedPlasticColor(TColor c) {
  if (c == plastic_) return;
  plastic_ = c;
  Changed();
}
void TLedLamp::SetLedOn(bool b) {
  if (b == on_) return;
  on_ = b;
  Changed();
}
void TLedLamp::SetLedPlasticDepth(int d) {
  // Limited before the comparison, so -3 on a depth of 0 counts as no change.
  d = std::max(0, d);
  if (d == depth_) return;
  depth_ = d;
  Changed();
}
void TLedLamp::SetGaloON(bool b) {
  if (b == galoOn_) return;
  galoOn_ = b;
  Changed();
}
void TLedLamp::SetGaloSize(int s) {
  s = std::max(0, s);
  if (s == galoSize_) return;
  galoSize_ = s;
  Changed();
}
void TLedLamp::SetGaloIntensity(int i) {
  i = std::clamp(i, 0, 100);
  if (i == galoIntensity_) return;
  galoIntensity_ = i;
  Changed();
}

void TLedLamp::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  // The margin is kept even while the lamp is off, so the shape does not jump in size when it
  // lights. It is at most a quarter of the shorter side: at 24 x 14 that is 3, whatever larger
  // GaloSize is set.
  const int margin = galoOn_ ? std::min(galoSize_, std::min(width(), height()) / 4) : 0;
  const QRectF box = QRectF(rect()).adjusted(margin + 0.5, margin + 0.5, -margin - 0.5, -margin - 0.5);
  if (box.width() <= 0 || box.height() <= 0) return;
  const QPainterPath shape = ShapePath(class_, box);
  const QColor plastic = ToQColor(plastic_);

  if (on_ && galoOn_ && margin > 0 && galoIntensity_ > 0) {
    // The glow: the outline widened step by step, fainter outwards.
    QColor glow = plastic;
    // The widest and faintest stroke goes first. With intensity 50 and margin 3 the alphas are 31,
    // 63 and 95, and the body painted later covers the inner half of the strokes.
    for (int i = margin; i >= 1; --i) {
      glow.setAlpha(galoIntensity_ * 255 / 100 * (margin + 1 - i) / (margin + 1));
      QPen pen(glow, 2.0 * i);
      pen.setJoinStyle(Qt::RoundJoin);
      p.strokePath(shape, pen);
    }
  }

  // The plastic: bright with a highlight when lit, a dark tint of its
  // colour when unlit.
  const QColor body = on_ ? plastic : plastic.darker(350);
  const QColor high = on_ ? plastic.lighter(170) : plastic.darker(200);
  QRadialGradient g(box.left() + box.width() * 0.38, box.top() + box.height() * 0.32,
                    std::max(box.width(), box.height()) * 0.7);
  g.setColorAt(0, high);
  g.setColorAt(0.55, body);
  g.setColorAt(1, body.darker(130));
  p.fillPath(shape, g);
  // A depth of 0 must skip the stroke, because Qt draws a pen of width 0 as a one-pixel line.
  if (depth_ > 0) {
    QPen rim(on_ ? plastic.darker(170) : plastic.darker(500), depth_);
    rim.setJoinStyle(Qt::MiterJoin);
    p.strokePath(shape, rim);
  }
}

const TPropTable<TLedLamp>& TLedLamp::Properties() {
  using C = TLedLamp;
  static const TPropTable<C> table = [] {
    TPropTable<C> t;
    // The names follow the enumerator values: ialcRound is 1 and stands second.
    t.push_back(EnumProp<C>("LedClass", ialcRound,
                            {"ialcRect", "ialcRound", "ialcRomb", "ialcHalfCircle", "ialcTriangle", "ialcTrapezium"},
                            &C::LedClass, &C::SetLedClass));
    t.push_back(ColorProp<C>("LedPlasticColor", clLime, clLime, &C::LedPlasticColor, &C::SetLedPlasticColor));
    t.push_back(BoolProp<C>("LedOn", false, false, &C::LedOn, &C::SetLedOn));
    t.push_back(IntProp<C>("LedPlasticDepth", 2, 2, &C::LedPlasticDepth, &C::SetLedPlasticDepth));
    t.push_back(BoolProp<C>("GaloON", true, true, &C::GaloON, &C::SetGaloON));
    t.push_back(IntProp<C>("GaloSize", 3, 3, &C::GaloSize, &C::SetGaloSize));
    t.push_back(IntProp<C>("GaloIntensity", 50, 50, &C::GaloIntensity, &C::SetGaloIntensity));
    return t;
  }();
  return table;
}

}  // namespace talmik7
