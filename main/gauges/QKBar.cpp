/*
 * Draws an upright or lying bar gauge with its scale, value column, titles, readout and marker,
 * and turns a released click back into a scale value. Each layout first gives the readout and
 * titles their room and fits the scale into what is left. Doing so it stores the pixel ends of the
 * scale in minPix_ and maxPix_, which the click code reads later, so a gauge must have been drawn
 * before a click can be placed on its scale.
 */
#include "gauges/QKBar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <algorithm>
#include <cmath>

#include "vcl/Format.h"

namespace talmik7 {

namespace {

void FillTriangle(QPainter& p, QPoint a, QPoint b, QPoint c, TColor color) {
  p.setPen(ToQColor(color));
  p.setBrush(ToQColor(color));
  p.drawPolygon(QPolygon({a, b, c}));
}

}  // namespace

// The numbers here appear again in Properties, in the font and tail rows, and have to be changed
// in both places.
TQKBar::TQKBar(QWidget* owner) : TBarGauge(owner, 106, 320, 23, 25, 0.1) {
  display_.OnChange = [this](TG7SegDisp*) { Redraw7Seg(); };
}

TQKBar::~TQKBar() = default;

void TQKBar::Redraw7Seg() {
  // During a drawing the drawing itself rebuilds the readout once.
  if (!drawing_) display_.Draw7Seg();
}

// With UseAveraging set, the stored value is what the history returns, so DisplayValue need not
// equal the value passed in.
void TQKBar::SetValue(double v) {
  if (UseAveraging) v = history_.Push(v, averaging_);
  Store(value_, v);
}

void TQKBar::Loaded() {
  EndLoading();
  MeasureFonts();
  DrawBar();
}

// The scale value is updated before OnClick runs, so a handler can read LastClickTic for this very
// click. A release outside the gauge still updates it but raises no OnClick, and OnMouseUp follows
// for every button.
void TQKBar::mouseReleaseEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  if (e->button() == Qt::LeftButton) {
    LeftButtonUp(at);
    if (OnClick && rect().contains(at)) OnClick(this);
  }
  if (OnMouseUp) OnMouseUp(this, e->button(), ShiftOf(e->buttons(), e->modifiers()), at.x(), at.y());
}

void TQKBar::LeftButtonUp(QPoint at) {
  scale_ = Scale_Bar(max_, min_);
  LastClickTic = ScaleTicAt(at);
}

// Finds the minor tick nearest to a point. Upright with minPix_ 300, maxPix_ 100, four steps and
// four minor ticks, a step is 50 pixels and a minor tick 10; a click at y = 262 lies 38 pixels up,
// which gives k = 4, and with a Step of 10 from 0 the result is 8.
double TQKBar::ScaleTicAt(QPoint at) const {
  const TBarScale scale = Scale_Bar(max_, min_);
  const int N = scale.N;
  // Pixels grow downwards, so minPix_ is the larger end when upright and the smaller when lying. A
  // scale without steps, or with less than a pixel per step, gives 0, and the result is then
  // ScaleMin held within the limits.
  const int pps = N > 0 ? (orient_ == boVertical ? minPix_ - maxPix_ : maxPix_ - minPix_) / N : 0;
  double tic = scale.ScaleMin;
  if (pps > 0) {
    const double minor = pps / (scale.MinorTicks + 1.0);
    const int distance = orient_ == boVertical ? minPix_ - at.y() : at.x() - minPix_;
    const int k = BarTrunc(distance / minor + 0.5);
    tic = k * scale.Step / (scale.MinorTicks + 1) + scale.ScaleMin;
  }
  if (tic > max_) tic = max_;
  if (tic < min_) tic = min_;
  return tic;
}

// ---------------------------------------------------------------------------
// Drawing

void TQKBar::DrawInside(QPainter& p, TBarRect r) {
  if (orient_ == boVertical)
    DrawVertical(p, r);
  else
    DrawHorizontal(p, r);
}

// The rectangle is a copy that shrinks as parts are placed: readout at the bottom, first title at
// the top, second title above the readout, scale in the rest.
void TQKBar::DrawVertical(QPainter& p, TBarRect r) {
  const int W = std::max(1, width());
  if (showDigital_) {
    // The readout must be prepared first, as its pixel height is read straight after. It shows the
    // marker's value instead of the gauge's when linked to the marker.
    PrepareReadout(display_, GetHeight(), link_ == dlMarker ? marker_ : value_);
    const int ph = display_.PixelHeight();
    display_.SetFCenterX(W / 2);
    display_.SetFCenterY(r.bottom - ph / 2 - 2);
    display_.CopyBmp(p);
    r.bottom -= ph + 2;
  }
  const QFontMetrics tf(titleFont_.Font);
  title1Lines_.clear();
  if (!title1_.empty()) {
    SplitTitles(QString::fromStdString(title1_), title1Lines_, r.Width(), tf);
    for (const QString& line : title1Lines_) {
      TextOutOpaque(p, (W - tf.horizontalAdvance(line)) / 2, r.top, line, titleFont_.Font, titleFont_.Color,
                    rings_.Inside);
      r.top += tf.height();
    }
  }
  if (!title2_.empty()) {
    QStringList lines;
    SplitTitles(QString::fromStdString(title2_), lines, r.Width(), tf);
    const int h = tf.height();
    // Room for all lines is taken off at once, so that they can then be written from the top down.
    r.bottom -= static_cast<int>(lines.size()) * h;
    for (qsizetype j = 0; j < lines.size(); ++j)
      TextOutOpaque(p, (W - tf.horizontalAdvance(lines[j])) / 2, r.bottom + static_cast<int>(j) * h, lines[j],
                    titleFont_.Font, titleFont_.Color, rings_.Inside);
  }
  DrawVScale(p, r);
}

void TQKBar::DrawVScale(QPainter& p, const TBarRect& r) {
  const QFontMetrics fm(labelFont_.Font);
  const int th = fm.height();
  const int N = scale_.N;
  // Half a label's height stays free at both ends, as labels are centred on their ticks.
  maxPix_ = r.top + th / 2;
  minPix_ = r.bottom - th / 2;
  pps_ = N > 0 ? std::max(0, (minPix_ - maxPix_) / N) : 0;
  const double minor = pps_ / (scale_.MinorTicks + 1.0);
  int lw = 0;
  for (int i = 0; i <= N; ++i) lw = std::max(lw, fm.horizontalAdvance(QFloatToStr(scale_.FromMax(i))));
  int x0 = std::max(1, width()) / 2, xR = r.right;
  int xM = x0 + (xR - x0) / 2;
  // Centres labels and ticks as one block. With r.left 4, x0 53, xR 102 and labels 20 wide the
  // shift is 13, which leaves 13 pixels free on either side.
  const int shift = (x0 - r.left - lw - 3) / 2;
  x0 -= shift, xR -= shift, xM -= shift;

  // The column goes first so that the ticks stay visible on top of it.
  DrawColumn(p, value_, xM, xR);

  for (int i = 0; i <= N; ++i) {
    const int y = BarTrunc(i * pps_ + maxPix_);
    FillBarRect(p, x0, y, xR, y + 1, clrTicks_);
    const QString label = QFloatToStr(scale_.FromMax(i));
    TextOutOpaque(p, x0 - 3 - fm.horizontalAdvance(label), y - th / 2, label, labelFont_.Font, labelFont_.Color,
                  rings_.Inside);
    // No minor ticks follow the last major one, as the scale ends there.
    if (i < N)
      for (int j = 1; j <= scale_.MinorTicks; ++j) {
        const int ym = BarTrunc(j * minor + y);
        FillBarRect(p, xM, ym, xR, ym + 1, clrTicks_);
      }
  }

  if (showMarker_ && N > 0 && scale_.ScaleMin <= marker_ && marker_ <= scale_.ScaleMax) {
    const int y = ValuePixel(marker_), d = (xR - xM) / 3;
    FillTriangle(p, {xM, y}, {xR, y - d}, {xR, y + d}, clrMarker_);
  }
}

// Titles and readout share one line at the bottom. r.bottom keeps its value until all of them are
// placed, and scaleBottom meanwhile records how high the tallest reaches.
void TQKBar::DrawHorizontal(QPainter& p, TBarRect r) {
  const int W = std::max(1, width());
  const QFontMetrics tf(titleFont_.Font);
  const QString t1 = QString::fromStdString(title1_), t2 = QString::fromStdString(title2_);
  const int w1 = t1.isEmpty() ? 0 : tf.horizontalAdvance(t1);
  const int w2 = t2.isEmpty() ? 0 : tf.horizontalAdvance(t2);
  const int width = r.Width();
  int pw = 0;
  int scaleBottom = r.bottom;
  if (showDigital_) {
    PrepareReadout(display_, GetWidth(), link_ == dlMarker ? marker_ : value_);
    const int ph = display_.PixelHeight();
    pw = display_.PixelWidth();
    int cx = W / 2;
    // Spreads the parts with equal gaps. For a width of 300, titles of 40 and 60 and a readout of
    // 80 the gap is 30, so the readout's centre is 140 from the left. With one title there are
    // three gaps, and the readout takes the side the title leaves free.
    if (!t1.isEmpty() && !t2.isEmpty())
      cx = r.left + 2 * ((width - w1 - w2 - pw) / 4) + w1 + pw / 2;
    else if (!t2.isEmpty())
      cx = r.left + (width - w2 - pw) / 3 + pw / 2;
    else if (!t1.isEmpty())
      cx = r.right - (width - w1 - pw) / 3 - pw / 2;
    display_.SetFCenterX(cx);
    display_.SetFCenterY(r.bottom - ph / 2 - 2);
    display_.CopyBmp(p);
    scaleBottom = std::min(scaleBottom, r.bottom - ph - 2);
  }
  if (!t1.isEmpty() || !t2.isEmpty()) {
    // Counts the gaps between the parts and the edges; it must agree with the divisors used for
    // the readout above.
    const int n = 2 + (showDigital_ ? 1 : 0) + (!t1.isEmpty() && !t2.isEmpty() ? 1 : 0);
    const int free = (width - w1 - w2 - pw) / n;
    const int th = tf.height();
    if (!t1.isEmpty())
      TextOutOpaque(p, r.left + free, r.bottom - th, t1, titleFont_.Font, titleFont_.Color, rings_.Inside);
    if (!t2.isEmpty())
      TextOutOpaque(p, r.right - free - w2, r.bottom - th, t2, titleFont_.Font, titleFont_.Color, rings_.Inside);
    scaleBottom = std::min(scaleBottom, r.bottom - th);
  }
  r.bottom = scaleBottom;

  const QFontMetrics fm(labelFont_.Font);
  const int th = fm.height(), cw = fm.horizontalAdvance(QStringLiteral("8"));
  const int N = scale_.N;
  // Half the end label and half a digit stay free, so the outermost labels keep inside the
  // rectangle.
  maxPix_ = r.right - fm.horizontalAdvance(QFloatToStr(scale_.ScaleMax)) / 2 - cw / 2;
  minPix_ = r.left + fm.horizontalAdvance(QFloatToStr(scale_.ScaleMin)) / 2 + cw / 2;
  pps_ = N > 0 ? std::max(0, (maxPix_ - minPix_) / N) : 0;
  const double minor = pps_ / (scale_.MinorTicks + 1.0);
  int yT = r.top, yM = (r.top + r.bottom) / 2, yQ = yT + (yM - yT) / 2;
  // Halves the height left over by ticks and labels. From 0 to 80 with labels 15 high the ticks
  // take 40, and 22 spare pixels put 11 above the block.
  const int dy = (r.bottom - r.top - th - 3 - (yM - r.top)) / 2;
  yT += dy, yM += dy, yQ += dy;

  DrawColumn(p, value_, yT, yQ);

  for (int i = 0; i <= N; ++i) {
    const int x = BarTrunc(i * pps_ + minPix_);
    FillBarRect(p, x, yT, x + 1, yM, clrTicks_);
    const QString label = QFloatToStr(scale_.FromMin(i));
    TextOutOpaque(p, x - fm.horizontalAdvance(label) / 2, yM + 3, label, labelFont_.Font, labelFont_.Color,
                  rings_.Inside);
    if (i < N)
      for (int j = 1; j <= scale_.MinorTicks; ++j) {
        const int xm = BarTrunc(j * minor + x);
        FillBarRect(p, xm, yT, xm + 1, yQ, clrTicks_);
      }
  }

  // A marker off the scale is left out rather than drawn at its end. The triangle points down,
  // with its tip at the lower edge of the column.
  if (showMarker_ && N > 0 && scale_.ScaleMin <= marker_ && marker_ <= scale_.ScaleMax) {
    const int x = ValuePixel(marker_), d = (yQ - yT) / 3;
    FillTriangle(p, {x, yQ}, {x - d, yT}, {x + d, yT}, clrMarker_);
  }
}

// ---------------------------------------------------------------------------

const TPropTable<TQKBar>& TQKBar::Properties() {
  using C = TQKBar;
  // Built once on the first call; the shared rows are appended between this gauge's own to keep
  // the order of the table.
  static const TPropTable<C> table = [] {
    TPropTable<C> t = {FloatProp<C>("DisplayValue", 0.0, 0.0, &C::DisplayValue, &C::SetValue)};
    AppendLimitRows(t, 0.05, 0.09);
    t.push_back(FloatProp<C>("Range1", 0.0, 0.0, &C::Range1, &C::SetRng1));
    t.push_back(FloatProp<C>("Range2", 0.0, 0.0, &C::Range2, &C::SetRng2));
    t.push_back(FloatProp<C>("Range3", 0.0, 0.0, &C::Range3, &C::SetRng3));
    t.push_back(IntProp<C>("NeedleSize", 1, 1, &C::NeedleSize, &C::SetNdlSize));
    AppendFontTableRows(t, 23, 25);
    t.push_back(StringProp<C>("Title1", "", &C::Title1, &C::SetTitle1));
    t.push_back(StringProp<C>("Title2", "", &C::Title2, &C::SetTitle2));
    const TPropTable<C> colours = ColourRows<C>(false);
    t.insert(t.end(), colours.begin(), colours.end());
    AppendTailRows(t, 0.1, 320, 106);
    return t;
  }();
  return table;
}

}  // namespace talmik7
