/*
 * Keeps the range, fonts and off-screen picture of a bar-shaped gauge. Setters that alter the look
 * end in Redraw, which calls DrawBar when CanDraw allows it. DrawBar computes the scale, draws the
 * rings and lets the subclass fill the inside through DrawInside, while paintEvent only copies the
 * finished image. ValuePixel, DrawColumn and PrepareReadout work from scale_, so they need a scale
 * computed first.
 */
#include "gauges/BarGauge.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "gauges/GaugeLimits.h"

namespace talmik7 {

TBarGauge::TBarGauge(QWidget* owner, int w, int h, int labelPx, int titlePx, double digitalHeight)
    : QWidget(owner), digitalHeight_(digitalHeight) {
  setAttribute(Qt::WA_OpaquePaintEvent);  // paints only its bitmap, never erases
  resize(w, h);
  minSide_ = std::min(w, h);
  scaledFor_ = QSize(w, h);
  labelFont_ = TBarFont::Make("Times New Roman", labelPx, clWhite);
  titleFont_ = TBarFont::Make("Times New Roman", titlePx, clWhite);
  labelFont_.Measure(minSide_);
  titleFont_.Measure(minSide_);
  display_.SetFFracHeight(digitalHeight_);
  display_.SetSize(h);
}

TBarGauge::~TBarGauge() = default;

void TBarGauge::SetMaxValue(double v) {
  if (v == max_) return;
  // The old span, cut to whole units, is taken before the limit changes. A maximum not above the
  // minimum moves the minimum too: with 0 to 8, a maximum of -2 gives -10 to -2.
  const double span = std::trunc(max_ - min_);
  max_ = v;
  if (!loading_ && !(min_ < v)) min_ = v - span;
  Redraw();
}

void TBarGauge::SetMinValue(double v) {
  if (v == min_) return;
  const double span = std::trunc(max_ - min_);
  min_ = v;
  // The same rule upwards: with 0 to 8, a minimum of 10 gives 10 to 18.
  if (!loading_ && !(max_ > v)) max_ = v + span;
  Redraw();
}

// The marker is held inside the limits only when it is set; SetMaxValue and SetMinValue do not
// move it.
void TBarGauge::SetMrkerVal(double v) {
  if (!loading_) {
    if (v > max_) v = max_;
    if (v < min_) v = min_;
  }
  Store(marker_, v);
}

void TBarGauge::EndLoading() {
  loading_ = false;
  // A stream of limits out of order (a damaged file): a range of zero width.
  if (!(min_ <= max_)) max_ = min_;
}

void TBarGauge::SetAveraging(int n) {
  // A count out of range is ignored, not clamped.
  if (n != averaging_ && n >= 1 && n <= TBarHistory::kLength) averaging_ = n;
}

void TBarGauge::SetFont(TBarFont& font, const QFont& f, TColor c) {
  // The change is made on a copy, so assigning an equal font costs no measuring or redraw.
  TBarFont next = font;
  next.Assign(f, c);
  if (next.Font == font.Font && next.Color == font.Color && next.Name == font.Name) return;
  font = next;
  FontChanged(font);
}

void TBarGauge::FontChanged(TBarFont& font) {
  minSide_ = std::min(GetWidth(), GetHeight());
  font.Measure(minSide_);
  scaledFor_ = size();
  Redraw();
}

void TBarGauge::MeasureFonts() {
  minSide_ = std::min(GetWidth(), GetHeight());
  labelFont_.Measure(minSide_);
  titleFont_.Measure(minSide_);
  scaledFor_ = size();
}

void TBarGauge::WMSize() {
  minSide_ = std::min(GetWidth(), GetHeight());
  labelFont_.Rescale(minSide_);
  titleFont_.Rescale(minSide_);
  scaledFor_ = size();
}

void TBarGauge::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  WMSize();
  if (!loading_) DrawBar();
}

void TBarGauge::paintEvent(QPaintEvent*) {
  if (bitmap_.isNull()) return;
  QPainter p(this);
  p.drawImage(0, 0, bitmap_);
}

void TBarGauge::mousePressEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  if (OnMouseDown) OnMouseDown(this, e->button(), ShiftOf(e->buttons(), e->modifiers()), at.x(), at.y());
}

void TBarGauge::mouseDoubleClickEvent(QMouseEvent* e) {
  if (OnDblClick) OnDblClick(this);
  // Qt sends a double click in place of the second press, so the press is reported here too, after
  // OnDblClick.
  mousePressEvent(e);
}

int TBarGauge::ValuePixel(double v) const {
  const double span = scale_.Span();
  // Without a usable scale this avoids dividing by zero.
  if (scale_.N <= 0 || span <= 0) return minPix_;
  const double run = static_cast<double>(scale_.N) * pps_;
  // Vertical pixels count down from the top: for a scale of 0 to 8 with 8 steps of 10 pixels and
  // maxPix_ 20, the value 6 lies at 2 / 8 * 80 + 20 = 40.
  return orient_ == boVertical ? BarTrunc((scale_.ScaleMax - v) / span * run + maxPix_)
                               : BarTrunc((v - scale_.ScaleMin) / span * run + minPix_);
}

void TBarGauge::DrawBar() {
  ++draws_;
  if (size() != scaledFor_) WMSize();  // a size that arrived while hidden
  const int W = std::max(1, width()), H = std::max(1, height());
  minSide_ = std::min(GetWidth(), GetHeight());
  // The rings cover the whole bitmap, so one of the right size is drawn over.
  if (bitmap_.width() != W || bitmap_.height() != H) bitmap_ = QImage(W, H, QImage::Format_RGB32);
  drawing_ = true;
  {
    QPainter p(&bitmap_);
    scale_ = Scale_Bar(max_, min_);
    const TBarRect r = DrawBarRings(p, W, H, rings_);
    p.setClipRect(r.Q());
    DrawInside(p, r);
  }
  drawing_ = false;
  update();
}

void TBarGauge::PrepareReadout(DigitalDisp& d, double refSize, double value) {
  d.SetSize(refSize);
  d.SetFormatStr(BarReadoutFormat(max_, min_));
  d.SetMaxVal(scale_.ScaleMax);
  d.SetMinVal(scale_.ScaleMin);
  d.SetDispVal(value);
  if (!d.Valid()) d.Draw7Seg();
}

void TBarGauge::DrawColumn(QPainter& p, double v, int a1, int a2) {
  // NaN fails this comparison as well, so a missing reading draws no column.
  if (!(v > scale_.ScaleMin) || scale_.N <= 0) return;
  const double m = std::min(v, scale_.ScaleMax);
  const int at = ValuePixel(m);
  // One line a pixel: no more lines than the largest gauge is long.
  const int needle = std::clamp(needleSize_, 0, kMaxGaugePixels);
  if (orient_ == boVertical) {
    // The first colour fills the whole column, then each band is painted over it from its edge to
    // the value. With edges 2 and 5 and a value of 6, the colours change at 2 and at 5.
    FillBarRect(p, a1, at, a2, maxPix_ + scale_.N * pps_, color_[0]);
    for (std::size_t k = 0; k < 3; ++k)
      if (range_[k] > scale_.ScaleMin && range_[k] < m)
        FillBarRect(p, a1, at, a2, ValuePixel(range_[k]), color_[k + 1]);
    // Drawn last and inward from the tip, so the needle covers the bands and does not reach past
    // the value.
    for (int i = 0; i < needle; ++i) FillBarRect(p, a1, at + i, a2, at + i + 1, clrNeedle_);
  } else {
    FillBarRect(p, minPix_, a1, at, a2, color_[0]);
    for (std::size_t k = 0; k < 3; ++k)
      if (range_[k] > scale_.ScaleMin && range_[k] < m)
        FillBarRect(p, ValuePixel(range_[k]), a1, at, a2, color_[k + 1]);
    for (int i = 0; i < needle; ++i) FillBarRect(p, at - i, a1, at - i + 1, a2, clrNeedle_);
  }
}

}  // namespace talmik7
