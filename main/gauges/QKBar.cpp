#include "gauges/QKBar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <algorithm>
#include <cmath>

#include "vcl/Format.h"

namespace talmik7 {

namespace {

TShiftState ShiftOf(const QMouseEvent* e) {
  TShiftState s = 0;
  if (e->modifiers() & Qt::ShiftModifier) s |= ssShift;
  if (e->modifiers() & Qt::AltModifier) s |= ssAlt;
  if (e->modifiers() & Qt::ControlModifier) s |= ssCtrl;
  if (e->buttons() & Qt::LeftButton) s |= ssLeft;
  if (e->buttons() & Qt::RightButton) s |= ssRight;
  if (e->buttons() & Qt::MiddleButton) s |= ssMiddle;
  return s;
}

void FillTriangle(QPainter& p, QPoint a, QPoint b, QPoint c, TColor color) {
  p.setPen(ToQColor(color));
  p.setBrush(ToQColor(color));
  p.drawPolygon(QPolygon({a, b, c}));
}

}  // namespace

TQKBar::TQKBar(QWidget* owner) : QWidget(owner) {
  setAttribute(Qt::WA_OpaquePaintEvent);  // paints only its bitmap, never erases
  resize(106, 320);
  minSide_ = 106;
  scaledFor_ = QSize(106, 320);
  labelFont_ = TBarFont::Make("Times New Roman", 23, clWhite);
  titleFont_ = TBarFont::Make("Times New Roman", 25, clWhite);
  labelFont_.Measure(minSide_);
  titleFont_.Measure(minSide_);
  display_.SetFFracHeight(digitalHeight_);
  display_.SetSize(320);
  display_.OnChange = [this](TG7SegDisp*) { Redraw7Seg(); };
}

TQKBar::~TQKBar() = default;

void TQKBar::Redraw7Seg() {
  // During a drawing the drawing itself rebuilds the readout once.
  if (!drawing_) display_.Draw7Seg();
}

void TQKBar::SetValue(double v) {
  if (UseAveraging) v = history_.Push(v, averaging_);
  Store(value_, v);
}

void TQKBar::SetMaxValue(double v) {
  if (v == max_) return;
  const double span = std::trunc(max_ - min_);
  max_ = v;
  if (!(min_ < v)) min_ = v - span;
  Redraw();
}

void TQKBar::SetMinValue(double v) {
  if (v == min_) return;
  const double span = std::trunc(max_ - min_);
  min_ = v;
  if (!(max_ > v)) max_ = v + span;
  Redraw();
}

void TQKBar::SetMrkerVal(double v) {
  if (v > max_) v = max_;
  if (v < min_) v = min_;
  Store(marker_, v);
}

void TQKBar::SetAveraging(int n) {
  if (n != averaging_ && n >= 1 && n <= TBarHistory::kLength) averaging_ = n;
}

void TQKBar::SetFont(TBarFont& font, const QFont& f, TColor c) {
  TBarFont next = font;
  next.Assign(f, c);
  if (next.Font == font.Font && next.Color == font.Color && next.Name == font.Name) return;
  font = next;
  FontChanged(font);
}

void TQKBar::FontChanged(TBarFont& font) {
  minSide_ = std::min(GetWidth(), GetHeight());
  font.Measure(minSide_);
  scaledFor_ = size();
  Redraw();
}

void TQKBar::Loaded() {
  loading_ = false;
  minSide_ = std::min(GetWidth(), GetHeight());
  labelFont_.Measure(minSide_);
  titleFont_.Measure(minSide_);
  scaledFor_ = size();
  DrawBar();
}

void TQKBar::WMSize() {
  minSide_ = std::min(GetWidth(), GetHeight());
  labelFont_.Rescale(minSide_);
  titleFont_.Rescale(minSide_);
  scaledFor_ = size();
}

void TQKBar::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  WMSize();
  Redraw();
}

void TQKBar::paintEvent(QPaintEvent*) {
  if (bitmap_.isNull()) return;
  QPainter p(this);
  p.drawImage(0, 0, bitmap_);
}

void TQKBar::mousePressEvent(QMouseEvent* e) {
  if (OnMouseDown)
    OnMouseDown(this, e->button(), ShiftOf(e), e->position().toPoint().x(),
                e->position().toPoint().y());
}

void TQKBar::mouseReleaseEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  if (e->button() == Qt::LeftButton) {
    LeftButtonUp(at);
    if (OnClick && rect().contains(at)) OnClick(this);
  }
  if (OnMouseUp) OnMouseUp(this, e->button(), ShiftOf(e), at.x(), at.y());
}

void TQKBar::mouseDoubleClickEvent(QMouseEvent* e) {
  if (OnDblClick) OnDblClick(this);
  mousePressEvent(e);
}

void TQKBar::LeftButtonUp(QPoint at) {
  scale_ = Scale_Bar(max_, min_);
  const int N = scale_.N;
  const int pps = N > 0 ? (orient_ == boVertical ? minPix_ - maxPix_ : maxPix_ - minPix_) / N : 0;
  double tic = scale_.ScaleMin;
  if (pps > 0) {
    const double minor = pps / (scale_.MinorTicks + 1.0);
    const int distance = orient_ == boVertical ? minPix_ - at.y() : at.x() - minPix_;
    const int k = BarTrunc(distance / minor + 0.5);
    tic = k * scale_.Step / (scale_.MinorTicks + 1) + scale_.ScaleMin;
  }
  if (tic > max_) tic = max_;
  if (tic < min_) tic = min_;
  LastClickTic = tic;
}

int TQKBar::ValuePixel(double v) const {
  const double span = scale_.Span();
  if (scale_.N <= 0 || span <= 0) return minPix_;
  const double run = static_cast<double>(scale_.N) * pps_;
  return orient_ == boVertical ? BarTrunc((scale_.ScaleMax - v) / span * run + maxPix_)
                               : BarTrunc((v - scale_.ScaleMin) / span * run + minPix_);
}

// ---------------------------------------------------------------------------
// Drawing

void TQKBar::DrawBar() {
  ++draws_;
  if (size() != scaledFor_) WMSize();  // a size that arrived while hidden
  const int W = std::max(1, width()), H = std::max(1, height());
  minSide_ = std::min(GetWidth(), GetHeight());
  bitmap_ = QImage(W, H, QImage::Format_RGB32);
  drawing_ = true;
  {
    QPainter p(&bitmap_);
    scale_ = Scale_Bar(max_, min_);
    const TBarRect r = DrawBarRings(p, W, H, rings_);
    p.setClipRect(r.Q());
    if (orient_ == boVertical)
      DrawVertical(p, r);
    else
      DrawHorizontal(p, r);
  }
  drawing_ = false;
  update();
}

void TQKBar::PrepareReadout(double refSize) {
  display_.SetSize(refSize);
  display_.SetFormatStr(BarReadoutFormat(max_, min_));
  display_.SetMaxVal(scale_.ScaleMax);
  display_.SetMinVal(scale_.ScaleMin);
  display_.SetDispVal(link_ == dlMarker ? marker_ : value_);
  if (!display_.Valid()) display_.Draw7Seg();
}

void TQKBar::DrawVertical(QPainter& p, TBarRect r) {
  const int W = std::max(1, width());
  if (showDigital_) {
    PrepareReadout(GetHeight());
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
      TextOutOpaque(p, (W - tf.horizontalAdvance(line)) / 2, r.top, line, titleFont_.Font,
                    titleFont_.Color, rings_.Inside);
      r.top += tf.height();
    }
  }
  if (!title2_.empty()) {
    QStringList lines;
    SplitTitles(QString::fromStdString(title2_), lines, r.Width(), tf);
    const int h = tf.height();
    r.bottom -= static_cast<int>(lines.size()) * h;
    for (qsizetype j = 0; j < lines.size(); ++j)
      TextOutOpaque(p, (W - tf.horizontalAdvance(lines[j])) / 2, r.bottom + static_cast<int>(j) * h,
                    lines[j], titleFont_.Font, titleFont_.Color, rings_.Inside);
  }
  DrawVScale(p, r);
}

void TQKBar::DrawVScale(QPainter& p, const TBarRect& r) {
  const QFontMetrics fm(labelFont_.Font);
  const int th = fm.height();
  const int N = scale_.N;
  maxPix_ = r.top + th / 2;
  minPix_ = r.bottom - th / 2;
  pps_ = N > 0 ? std::max(0, (minPix_ - maxPix_) / N) : 0;
  const double minor = pps_ / (scale_.MinorTicks + 1.0);
  int lw = 0;
  for (int i = 0; i <= N; ++i)
    lw = std::max(lw, fm.horizontalAdvance(QFloatToStr(scale_.FromMax(i))));
  int x0 = std::max(1, width()) / 2, xR = r.right;
  int xM = x0 + (xR - x0) / 2;
  const int shift = (x0 - r.left - lw - 3) / 2;
  x0 -= shift, xR -= shift, xM -= shift;

  if (value_ > scale_.ScaleMin && N > 0) {
    const double m = std::min(value_, scale_.ScaleMax);
    const int ym = ValuePixel(m), bottom = maxPix_ + N * pps_;
    FillBarRect(p, xM, ym, xR, bottom, color_[0]);
    for (std::size_t k = 0; k < 3; ++k)
      if (range_[k] > scale_.ScaleMin && range_[k] < m)
        FillBarRect(p, xM, ym, xR, ValuePixel(range_[k]), color_[k + 1]);
    for (int i = 0; i < needleSize_; ++i) FillBarRect(p, xM, ym + i, xR, ym + i + 1, clrNeedle_);
  }

  for (int i = 0; i <= N; ++i) {
    const int y = BarTrunc(i * pps_ + maxPix_);
    FillBarRect(p, x0, y, xR, y + 1, clrTicks_);
    const QString label = QFloatToStr(scale_.FromMax(i));
    TextOutOpaque(p, x0 - 3 - fm.horizontalAdvance(label), y - th / 2, label, labelFont_.Font,
                  labelFont_.Color, rings_.Inside);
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
    PrepareReadout(GetWidth());
    const int ph = display_.PixelHeight();
    pw = display_.PixelWidth();
    int cx = W / 2;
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
    const int n = 2 + (showDigital_ ? 1 : 0) + (!t1.isEmpty() && !t2.isEmpty() ? 1 : 0);
    const int free = (width - w1 - w2 - pw) / n;
    const int th = tf.height();
    if (!t1.isEmpty())
      TextOutOpaque(p, r.left + free, r.bottom - th, t1, titleFont_.Font, titleFont_.Color,
                    rings_.Inside);
    if (!t2.isEmpty())
      TextOutOpaque(p, r.right - free - w2, r.bottom - th, t2, titleFont_.Font, titleFont_.Color,
                    rings_.Inside);
    scaleBottom = std::min(scaleBottom, r.bottom - th);
  }
  r.bottom = scaleBottom;

  const QFontMetrics fm(labelFont_.Font);
  const int th = fm.height(), cw = fm.horizontalAdvance(QStringLiteral("8"));
  const int N = scale_.N;
  maxPix_ = r.right - fm.horizontalAdvance(QFloatToStr(scale_.ScaleMax)) / 2 - cw / 2;
  minPix_ = r.left + fm.horizontalAdvance(QFloatToStr(scale_.ScaleMin)) / 2 + cw / 2;
  pps_ = N > 0 ? std::max(0, (maxPix_ - minPix_) / N) : 0;
  const double minor = pps_ / (scale_.MinorTicks + 1.0);
  int yT = r.top, yM = (r.top + r.bottom) / 2, yQ = yT + (yM - yT) / 2;
  const int dy = (r.bottom - r.top - th - 3 - (yM - r.top)) / 2;
  yT += dy, yM += dy, yQ += dy;

  if (value_ > scale_.ScaleMin && N > 0) {
    const double m = std::min(value_, scale_.ScaleMax);
    const int xm = ValuePixel(m);
    FillBarRect(p, minPix_, yT, xm, yQ, color_[0]);
    for (std::size_t k = 0; k < 3; ++k)
      if (range_[k] > scale_.ScaleMin && range_[k] < m)
        FillBarRect(p, ValuePixel(range_[k]), yT, xm, yQ, color_[k + 1]);
    for (int i = 0; i < needleSize_; ++i) FillBarRect(p, xm - i, yT, xm - i + 1, yQ, clrNeedle_);
  }

  for (int i = 0; i <= N; ++i) {
    const int x = BarTrunc(i * pps_ + minPix_);
    FillBarRect(p, x, yT, x + 1, yM, clrTicks_);
    const QString label = QFloatToStr(scale_.FromMin(i));
    TextOutOpaque(p, x - fm.horizontalAdvance(label) / 2, yM + 3, label, labelFont_.Font,
                  labelFont_.Color, rings_.Inside);
    if (i < N)
      for (int j = 1; j <= scale_.MinorTicks; ++j) {
        const int xm = BarTrunc(j * minor + x);
        FillBarRect(p, xm, yT, xm + 1, yQ, clrTicks_);
      }
  }

  if (showMarker_ && N > 0 && scale_.ScaleMin <= marker_ && marker_ <= scale_.ScaleMax) {
    const int x = ValuePixel(marker_), d = (yQ - yT) / 3;
    FillTriangle(p, {x, yQ}, {x - d, yT}, {x + d, yT}, clrMarker_);
  }
}

// ---------------------------------------------------------------------------

const TPropTable<TQKBar>& TQKBar::Properties() {
  using C = TQKBar;
  static const TPropTable<C> table = [] {
    TPropTable<C> t = {
        FloatProp<C>("DisplayValue", 0.0, 0.0, &C::DisplayValue, &C::SetValue),
        FloatProp<C>("MaximumValue", 8.0, 0.0, &C::MaximumValue, &C::SetMaxValue),
        FloatProp<C>("MinimumValue", 0.0, 0.0, &C::MinimumValue, &C::SetMinValue),
        FloatProp<C>("MarkerValue", 2.0, 0.0, &C::MarkerValue, &C::SetMrkerVal),
        FloatProp<C>("SizeAlarm", 0.05, 0.0, &C::SizeAlarm, &C::SetSizeAlm),
        FloatProp<C>("SizeSelect", 0.09, 0.0, &C::SizeSelect, &C::SetSizeSel),
        FloatProp<C>("Range1", 0.0, 0.0, &C::Range1, &C::SetRng1),
        FloatProp<C>("Range2", 0.0, 0.0, &C::Range2, &C::SetRng2),
        FloatProp<C>("Range3", 0.0, 0.0, &C::Range3, &C::SetRng3),
        IntProp<C>("NeedleSize", 1, 1, &C::NeedleSize, &C::SetNdlSize),
    };
    auto changed = [](C& g, TBarFont& f) { g.FontChanged(f); };
    AppendFontRows(t, "LabelValueFont", clWhite, 23, "Times New Roman",
                   [](C& g) -> TBarFont& { return g.labelFont_; }, changed);
    AppendFontRows(t, "TitleFont", clWhite, 25, "Times New Roman",
                   [](C& g) -> TBarFont& { return g.titleFont_; }, changed);
    t.push_back(StringProp<C>("Title1", "", &C::Title1, &C::SetTitle1));
    t.push_back(StringProp<C>("Title2", "", &C::Title2, &C::SetTitle2));
    const TPropTable<C> colours = {
        ColorProp<C>("ColorBorder", clSilver, clSilver, &C::ColorBorder, &C::SetClrBorder),
        ColorProp<C>("ColorInside", clBlack, clBlack, &C::ColorInside, &C::SetClrInside),
        ColorProp<C>("Color1", clGreen, clGreen, &C::Color1, &C::SetClr1),
        ColorProp<C>("Color2", clYellow, clYellow, &C::Color2, &C::SetClr2),
        ColorProp<C>("Color3", clRed, clRed, &C::Color3, &C::SetClr3),
        ColorProp<C>("Color4", clRed, clRed, &C::Color4, &C::SetClr4),
        ColorProp<C>("ColorTickMarks", clWhite, clWhite, &C::ColorTickMarks, &C::SetClrTicks),
        ColorProp<C>("ColorNeedle", clWhite, clWhite, &C::ColorNeedle, &C::SetClrNdl),
        ColorProp<C>("ColorAlarmOn", clRed, clRed, &C::ColorAlarmOn, &C::SetClrAlmOn),
        ColorProp<C>("ColorAlarmOff", clBlack, clBlack, &C::ColorAlarmOff, &C::SetClrAlmOf),
        ColorProp<C>("ColorSelectOn", clWhite, clWhite, &C::ColorSelectOn, &C::SetClrSelOn),
        ColorProp<C>("ColorSelectOff", clTeal, clGray, &C::ColorSelectOff, &C::SetClrSelOf),
        ColorProp<C>("MarkerColor", clWhite, clWhite, &C::MarkerColor, &C::SetClrMrker),
        BoolProp<C>("ShowDigitalDisp", true, true, &C::ShowDigitalDisp, &C::SetShwDigital),
        BoolProp<C>("ShowSelectRing", false, false, &C::ShowSelectRing, &C::SetSelectOn),
        BoolProp<C>("ShowAlarmRing", false, false, &C::ShowAlarmRing, &C::SetAlarmOn),
        BoolProp<C>("ShowMarker", false, false, &C::ShowMarker, &C::SetMrkerOn),
    };
    t.insert(t.end(), colours.begin(), colours.end());
    t.push_back(EnumProp<C>("Orientation", boVertical, {"boVertical", "boHorizontal"},
                            &C::Orientation, &C::SetOrient));
    t.push_back(EnumProp<C>("DigitalLink", dlBar, {"dlBar", "dlMarker"}, &C::DigitalLink,
                            &C::SetDLink));
    AppendNested(t, "DigitalDisplay", TG7SegDisp::Properties(),
                 [](C& g) -> TG7SegDisp& { return g.DigitalDisplay(); });
    SetInitial(t, "DigitalDisplay.Height", 0.1);
    t.push_back(IntProp<C>("Height", 320, 0, &C::GetHeight, &C::SetHeight));
    t.push_back(IntProp<C>("Width", 106, 0, &C::GetWidth, &C::SetWidth));
    t.push_back(IntProp<C>("Averaging", 1, 0, &C::Averaging, &C::SetAveraging));
    t.push_back(FieldBoolProp<C>("UseAveraging", false, false, &C::UseAveraging));
    return t;
  }();
  return table;
}

}  // namespace talmik7
