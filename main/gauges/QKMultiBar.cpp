#include "gauges/QKMultiBar.h"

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

QPen DotPen(TColor c) {
  QPen pen(ToQColor(c));
  pen.setWidth(0);
  pen.setStyle(Qt::DotLine);
  return pen;
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The font made smaller in proportion when `size` pixels of it exceed the
// `room` there is; unchanged otherwise.
QFont FitFont(const QFont& f, int size, double room) {
  if (size <= 0 || size <= room) return f;
  QFont out = f;
  out.setPixelSize(std::max(1, BarTrunc(f.pixelSize() * std::max(0.0, room) / size)));
  return out;
}

}  // namespace

TQKMultiBar::TQKMultiBar(QWidget* owner) : QWidget(owner) {
  setAttribute(Qt::WA_OpaquePaintEvent);  // paints only its bitmap, never erases
  resize(480, 320);
  minSide_ = 320;
  scaledFor_ = QSize(480, 320);
  labelFont_ = TBarFont::Make("Times New Roman", 35, clWhite);
  titleFont_ = TBarFont::Make("Times New Roman", 37, clWhite);
  labelFont_.Measure(minSide_);
  titleFont_.Measure(minSide_);
  rings_.SizeAlarm = 0.03;
  rings_.SizeSelect = 0.07;
  values_[0] = 2;
  for (DigitalDisp& d : displays_) {
    d.SetFFracHeight(digitalHeight_);
    d.SetSize(320);
    d.OnChange = [this](TG7SegDisp* s) { Redraw7Seg(*s); };
  }
  display_.SetFFracHeight(digitalHeight_);
  display_.SetSize(320);
  display_.OnChange = [this](TG7SegDisp*) { TemplateChanged(); };
}

TQKMultiBar::~TQKMultiBar() = default;

void TQKMultiBar::Redraw7Seg(DigitalDisp& d) {
  if (!drawing_) d.Draw7Seg();
}

void TQKMultiBar::TemplateChanged() {
  if (drawing_) return;  // the drawing measures with the template itself
  for (DigitalDisp& d : displays_) {
    d.SetBkgndClr(display_.ColorBkgnd());
    d.SetOutlnClr(display_.ColorBorder());
    d.SetDigitClr(display_.ColorDigit());
    d.SetFFracHeight(display_.Height());
  }
  Redraw();
}

double TQKMultiBar::GetCurValue(int i) const {
  return i >= 0 && i < kMaxBars ? values_[static_cast<std::size_t>(i)] : 0;
}

void TQKMultiBar::SetCurValue(int i, double v) {
  if (i < 0 || i >= kMaxBars) return;
  const auto k = static_cast<std::size_t>(i);
  if (UseAveraging) v = history_[k].Push(v, averaging_);
  Store(values_[k], v);
}

void TQKMultiBar::SetMaxValue(double v) {
  if (v == max_) return;
  const double span = std::trunc(max_ - min_);
  max_ = v;
  if (!(min_ < v)) min_ = v - span;
  Redraw();
}

void TQKMultiBar::SetMinValue(double v) {
  if (v == min_) return;
  const double span = std::trunc(max_ - min_);
  min_ = v;
  if (!(max_ > v)) max_ = v + span;
  Redraw();
}

void TQKMultiBar::SetMrkerVal(double v) {
  if (v > max_) v = max_;
  if (v < min_) v = min_;
  Store(marker_, v);
}

void TQKMultiBar::SetRanges(std::array<double, 3> r) { Store(range_, r); }

void TQKMultiBar::SetRng1(double x) {
  auto r = range_;
  r[0] = x;
  if (r[1] < r[0]) r[1] = r[2] = scale_.ScaleMin;
  SetRanges(r);
}

void TQKMultiBar::SetRng2(double x) {
  auto r = range_;
  r[1] = x;
  if (r[1] < r[0]) r[1] = scale_.ScaleMin;
  if (r[2] < r[1]) r[2] = scale_.ScaleMin;
  SetRanges(r);
}

void TQKMultiBar::SetRng3(double x) {
  auto r = range_;
  r[2] = x;
  if (r[2] < r[0] || r[2] < r[1]) r[2] = scale_.ScaleMin;
  SetRanges(r);
}

void TQKMultiBar::SetAveraging(int n) {
  if (n != averaging_ && n >= 1 && n <= TBarHistory::kLength) averaging_ = n;
}

void TQKMultiBar::EndUpdate() {
  updating_ = false;
  DrawBar();
}

void TQKMultiBar::SetFont(TBarFont& font, const QFont& f, TColor c) {
  TBarFont next = font;
  next.Assign(f, c);
  if (next.Font == font.Font && next.Color == font.Color && next.Name == font.Name) return;
  font = next;
  FontChanged(font);
}

void TQKMultiBar::FontChanged(TBarFont& font) {
  minSide_ = std::min(GetWidth(), GetHeight());
  font.Measure(minSide_);
  scaledFor_ = size();
  Redraw();
}

void TQKMultiBar::Loaded() {
  loading_ = false;
  minSide_ = std::min(GetWidth(), GetHeight());
  labelFont_.Measure(minSide_);
  titleFont_.Measure(minSide_);
  scaledFor_ = size();
}

void TQKMultiBar::WMSize() {
  minSide_ = std::min(GetWidth(), GetHeight());
  labelFont_.Rescale(minSide_);
  titleFont_.Rescale(minSide_);
  scaledFor_ = size();
}

void TQKMultiBar::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  WMSize();
  if (!loading_) DrawBar();
}

void TQKMultiBar::paintEvent(QPaintEvent*) {
  if (bitmap_.isNull()) return;
  QPainter p(this);
  p.drawImage(0, 0, bitmap_);
}

void TQKMultiBar::mousePressEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  if (OnMouseDown) OnMouseDown(this, e->button(), ShiftOf(e), at.x(), at.y());
}

void TQKMultiBar::mouseReleaseEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  if (e->button() == Qt::LeftButton) {
    scale_ = Scale_Bar(max_, min_);  // the range setters rely on a current minimum
    if (OnClick && rect().contains(at)) OnClick(this);
  }
  if (OnMouseUp) OnMouseUp(this, e->button(), ShiftOf(e), at.x(), at.y());
}

void TQKMultiBar::mouseDoubleClickEvent(QMouseEvent* e) {
  if (OnDblClick) OnDblClick(this);
  mousePressEvent(e);
}

int TQKMultiBar::ValuePixel(double v) const {
  const double span = scale_.Span();
  if (scale_.N <= 0 || span <= 0) return minPix_;
  const double run = static_cast<double>(scale_.N) * pps_;
  return orient_ == boVertical ? BarTrunc((scale_.ScaleMax - v) / span * run + maxPix_)
                               : BarTrunc((v - scale_.ScaleMin) / span * run + minPix_);
}

// ---------------------------------------------------------------------------
// Drawing

void TQKMultiBar::DrawBar() {
  ++draws_;
  if (size() != scaledFor_) WMSize();  // a size that arrived while hidden
  const int W = std::max(1, width()), H = std::max(1, height());
  minSide_ = std::min(GetWidth(), GetHeight());
  bitmap_ = QImage(W, H, QImage::Format_RGB32);
  barRects_.clear();
  drawing_ = true;
  {
    QPainter p(&bitmap_);
    scale_ = Scale_Bar(max_, min_);
    TBarRect r = DrawBarRings(p, W, H, rings_);
    p.setClipRect(r.Q());
    if (!titlePrimary_.empty()) {
      const QFontMetrics tf(titleFont_.Font);
      const QString t = Q(titlePrimary_);
      TextOutOpaque(p, (W - tf.horizontalAdvance(t)) / 2, r.top, t, titleFont_.Font,
                    titleFont_.Color, rings_.Inside);
      r.top += tf.height();
    }
    if (orient_ == boVertical)
      DrawVertical(p, r);
    else
      DrawHorizontal(p, r);
  }
  drawing_ = false;
  update();
}

void TQKMultiBar::PrepareReadout(DigitalDisp& d, double refSize, double value) {
  d.SetSize(refSize);
  d.SetFormatStr(BarReadoutFormat(max_, min_));
  d.SetMaxVal(scale_.ScaleMax);
  d.SetMinVal(scale_.ScaleMin);
  d.SetDispVal(value);
  if (!d.Valid()) d.Draw7Seg();
}

int TQKMultiBar::SecondaryTitleCount() const {
  return std::max(0, std::min(numBars_, static_cast<int>(titleSecondary_.size())));
}

void TQKMultiBar::DrawColumn(QPainter& p, double v, int a1, int a2) {
  if (!(v > scale_.ScaleMin) || scale_.N <= 0) return;
  const double m = std::min(v, scale_.ScaleMax);
  const int at = ValuePixel(m);
  if (orient_ == boVertical) {
    FillBarRect(p, a1, at, a2, maxPix_ + scale_.N * pps_, color_[0]);
    for (std::size_t k = 0; k < 3; ++k)
      if (range_[k] > scale_.ScaleMin && range_[k] < m)
        FillBarRect(p, a1, at, a2, ValuePixel(range_[k]), color_[k + 1]);
    for (int i = 0; i < needleSize_; ++i) FillBarRect(p, a1, at + i, a2, at + i + 1, clrNeedle_);
  } else {
    FillBarRect(p, minPix_, a1, at, a2, color_[0]);
    for (std::size_t k = 0; k < 3; ++k)
      if (range_[k] > scale_.ScaleMin && range_[k] < m)
        FillBarRect(p, ValuePixel(range_[k]), a1, at, a2, color_[k + 1]);
    for (int i = 0; i < needleSize_; ++i) FillBarRect(p, at - i, a1, at - i + 1, a2, clrNeedle_);
  }
}

void TQKMultiBar::DrawOutlines(QPainter& p, int a1, int a2) {
  if (scale_.N <= 0) return;
  const double lo = scale_.ScaleMin, hi = scale_.ScaleMax;
  const bool any = range_[0] > lo || range_[1] > lo || range_[2] > lo;
  if (orient_ == boVertical) {
    auto Y = [&](std::size_t k) { return std::max(maxPix_, ValuePixel(range_[k])); };
    auto inside = [&](std::size_t k) { return range_[k] > lo && range_[k] < hi; };
    int c = maxPix_ + 1;
    if (inside(2)) FrameBarRect(p, a1, c, a2, Y(2), color_[3]), c = Y(2);
    if (inside(1)) FrameBarRect(p, a1, c, a2, Y(1), color_[2]), c = Y(1);
    if (inside(0)) FrameBarRect(p, a1, c, a2, Y(0), color_[1]), c = Y(0);
    if (any) FrameBarRect(p, a1, c, a2, maxPix_ + scale_.N * pps_, color_[0]);
  } else {
    const int sR = minPix_ + scale_.N * pps_;
    auto X = [&](std::size_t k) { return std::min(sR, ValuePixel(range_[k])); };
    int c = sR;
    if (range_[2] > lo) FrameBarRect(p, X(2), a1, sR, a2, color_[3]), c = X(2);
    if (range_[1] > lo) FrameBarRect(p, X(1), a1, c, a2, color_[2]), c = X(1);
    if (range_[0] > lo) FrameBarRect(p, X(0), a1, c, a2, color_[1]), c = X(0);
    if (any) FrameBarRect(p, minPix_ + 1, a1, c, a2, color_[0]);
  }
}

void TQKMultiBar::DrawVertical(QPainter& p, const TBarRect& r) {
  const QFontMetrics fm(labelFont_.Font);
  const int th = fm.height(), N = scale_.N;
  maxPix_ = r.top + th / 2;
  const int xr = r.right - th / 2;
  int lw = 0;
  for (int k = 0; k <= N; ++k)
    lw = std::max(lw, fm.horizontalAdvance(QFloatToStr(scale_.FromMax(k))));
  const int xl = r.left + lw + th;
  const int bars = std::max(1, numBars_);
  const int barW = r.Width() / (2 * bars);
  const double gap = static_cast<double>((xr - xl) - bars * barW) / bars;
  // Readouts and titles under the bars keep to their bar's share of the
  // width, so that neighbours never overwrite each other.
  const double pitch = gap + barW - 2;
  double refSize = minSide_;
  int ph = 0;
  if (showDigital_) {
    const double value0 = link_ == dlMarker ? marker_ : values_[0];
    PrepareReadout(displays_[0], refSize, value0);
    const int pw = displays_[0].PixelWidth();
    if (pw > pitch && pw > 0) {
      refSize = std::max(1.0, refSize * pitch / pw);
      PrepareReadout(displays_[0], refSize, value0);
    }
    ph = displays_[0].PixelHeight();
  }
  int widest = 0;
  bool anyTitle = false;
  for (int j = 0; j < SecondaryTitleCount(); ++j) {
    const std::string& t = titleSecondary_[static_cast<std::size_t>(j)];
    if (t.empty()) continue;
    anyTitle = true;
    widest = std::max(widest, QFontMetrics(titleFont_.Font).horizontalAdvance(Q(t)));
  }
  const QFont titleFont = FitFont(titleFont_.Font, widest, pitch);
  const QFontMetrics tf(titleFont);
  // The bars end above the readouts and the tallest secondary title.
  const int barBottom = r.bottom - ph - (anyTitle ? tf.height() : 0);
  minPix_ = barBottom - th / 2;
  pps_ = N > 0 ? std::max(0, (minPix_ - maxPix_) / N) : 0;
  const double minor = pps_ / (scale_.MinorTicks + 1.0);

  if (numBars_ >= 1) {
    for (int j = 0; j < numBars_; ++j) {
      const auto k = static_cast<std::size_t>(j);
      const double bx = xl + gap * 0.5 + j * (gap + barW);
      const int x1 = BarTrunc(bx), x2 = BarTrunc(bx + barW);
      barRects_.push_back(QRect(QPoint(x1, maxPix_), QPoint(x2 - 1, maxPix_ + N * pps_ - 1)));
      DrawColumn(p, values_[k], x1, x2);
      const int cx = BarTrunc(bx + barW * 0.5);
      if (showDigital_) {
        DigitalDisp& d = displays_[k];
        PrepareReadout(d, refSize, link_ == dlMarker ? marker_ : values_[k]);
        d.SetFCenterX(cx);
        d.SetFCenterY(r.bottom - d.PixelHeight() / 2 - 2);
        d.CopyBmp(p);
      }
      if (j < SecondaryTitleCount() && !titleSecondary_[k].empty()) {
        const QString t = Q(titleSecondary_[k]);
        const int bottom = showDigital_ ? r.bottom - (ph + 2) : r.bottom;
        TextOutOpaque(p, cx - tf.horizontalAdvance(t) / 2, bottom - tf.height(), t, titleFont,
                      titleFont_.Color, rings_.Inside);
      }
    }
  }
  if (showOutlines_) DrawOutlines(p, xl, xr);

  for (int k = 0; k <= N; ++k) {
    const int y = BarTrunc(k * pps_ + maxPix_);
    FillBarRect(p, xl, y, xr, y + 1, clrTicks_);
    const QString label = QFloatToStr(scale_.FromMax(k));
    TextOutOpaque(p, xl - 3 - fm.horizontalAdvance(label), y - th / 2, label, labelFont_.Font,
                  labelFont_.Color, rings_.Inside);
    if (k < N) {
      p.setPen(DotPen(clrTicks_));
      for (int l = 1; l <= scale_.MinorTicks; ++l) {
        const int yy = BarTrunc(l * minor + y);
        p.drawLine(xl, yy, xr - 1, yy);
      }
    }
  }

  if (showMarker_ && N > 0 && scale_.ScaleMin <= marker_ && marker_ <= scale_.ScaleMax) {
    const int y = ValuePixel(marker_);
    const int tip = BarTrunc(xr - r.Width() * sizeMarker_);
    const int d = (xr - tip) / 3;
    p.setPen(ToQColor(clrMarker_));
    p.setBrush(ToQColor(clrMarker_));
    p.drawPolygon(QPolygon({QPoint(tip, y), QPoint(xr, y - d), QPoint(xr, y + d)}));
  }
}

void TQKMultiBar::DrawHorizontal(QPainter& p, const TBarRect& r) {
  const QFontMetrics fm(labelFont_.Font);
  const int th = fm.height(), cw = fm.horizontalAdvance(QStringLiteral("8")), N = scale_.N;
  const int yT = r.top + th / 2, yB = r.bottom - 2 * th;
  const int bars = std::max(1, numBars_);
  const int barH = r.Height() / (2 * bars);
  const double gap = static_cast<double>((yB - yT) - bars * barH) / bars;
  // A bar's title sits above its centre line and its readout below: each
  // keeps to half of the bar's share of the height.
  const double half = (gap + barH) / 2 - 1;
  double refSize = GetHeight();
  if (showDigital_) {
    PrepareReadout(display_, refSize, 0);
    const int ph = display_.PixelHeight();
    if (ph > half && ph > 0) {
      refSize = std::max(1.0, refSize * half / ph);
      PrepareReadout(display_, refSize, 0);
    }
  }
  const QFont titleFont = FitFont(titleFont_.Font, QFontMetrics(titleFont_.Font).height(), half);
  const QFontMetrics tf(titleFont);
  maxPix_ = r.right - fm.horizontalAdvance(QFloatToStr(scale_.ScaleMax)) / 2 - cw / 2;
  // The scale starts right of the widest secondary title and readout.
  int leftW = 0;
  for (int j = 0; j < SecondaryTitleCount(); ++j)
    leftW = std::max(leftW, tf.horizontalAdvance(Q(titleSecondary_[static_cast<std::size_t>(j)])));
  if (showDigital_) leftW = std::max(leftW, display_.PixelWidth());
  minPix_ = fm.horizontalAdvance(QFloatToStr(scale_.ScaleMin)) / 2 + r.left + leftW + cw / 2;
  pps_ = N > 0 ? std::max(0, (maxPix_ - minPix_) / N) : 0;
  const double minor = pps_ / (scale_.MinorTicks + 1.0);

  if (numBars_ >= 1) {
    for (int i = 0; i < numBars_; ++i) {
      const auto k = static_cast<std::size_t>(i);
      const double by = yT + gap * 0.5 + i * (gap + barH);
      const int y1 = BarTrunc(by), y2 = BarTrunc(by + barH), yc = BarTrunc(by + barH * 0.5);
      barRects_.push_back(QRect(QPoint(minPix_, y1), QPoint(minPix_ + N * pps_ - 1, y2 - 1)));
      DrawColumn(p, values_[k], y1, y2);
      if (showDigital_) {
        DigitalDisp& d = displays_[k];
        PrepareReadout(d, refSize, link_ == dlMarker ? marker_ : values_[k]);
        d.SetFCenterX(r.left + 2 + d.PixelWidth() / 2);
        d.SetFCenterY(yc + d.PixelHeight() / 2);
        d.CopyBmp(p);
      }
      if (i < SecondaryTitleCount() && !titleSecondary_[k].empty())
        TextOutOpaque(p, r.left + 2, yc - tf.height(), Q(titleSecondary_[k]), titleFont,
                      titleFont_.Color, rings_.Inside);
    }
  }
  if (showOutlines_) DrawOutlines(p, yT, yB);

  for (int i = 0; i <= N; ++i) {
    const int x = BarTrunc(i * pps_ + minPix_);
    FillBarRect(p, x, yT, x + 1, yB, clrTicks_);
    const QString label = QFloatToStr(scale_.FromMin(i));
    TextOutOpaque(p, x - fm.horizontalAdvance(label) / 2, yB + 3, label, labelFont_.Font,
                  labelFont_.Color, rings_.Inside);
    if (i < N) {
      p.setPen(DotPen(clrTicks_));
      for (int l = 1; l <= scale_.MinorTicks; ++l) {
        const int xx = BarTrunc(l * minor + x);
        p.drawLine(xx, yT, xx, yB - 1);
      }
    }
  }

  if (showMarker_ && N > 0 && scale_.ScaleMin <= marker_ && marker_ <= scale_.ScaleMax) {
    const int x = ValuePixel(marker_);
    const int tip = BarTrunc(yT + r.Height() * sizeMarker_);
    const int d = (tip - yT) / 3;
    p.setPen(ToQColor(clrMarker_));
    p.setBrush(ToQColor(clrMarker_));
    p.drawPolygon(QPolygon({QPoint(x, tip), QPoint(x - d, yT), QPoint(x + d, yT)}));
  }
}

// ---------------------------------------------------------------------------

const TPropTable<TQKMultiBar>& TQKMultiBar::Properties() {
  using C = TQKMultiBar;
  static const TPropTable<C> table = [] {
    // One streamed value names no bar: it is bar 0.
    TPropInfo<C> display;
    display.Name = "DisplayValue";
    display.Type = TPropType::Float;
    display.Initial = 2.0;
    display.Default = TPropValue(0.0);
    display.Get = [](const C& g) { return TPropValue(g.GetCurValue(0)); };
    display.Set = [](C& g, const TPropValue& v) { g.SetCurValue(0, std::get<double>(v)); };
    TPropTable<C> t = {
        display,
        FloatProp<C>("MaximumValue", 8.0, 0.0, &C::MaximumValue, &C::SetMaxValue),
        FloatProp<C>("MinimumValue", 0.0, 0.0, &C::MinimumValue, &C::SetMinValue),
        FloatProp<C>("MarkerValue", 2.0, 0.0, &C::MarkerValue, &C::SetMrkerVal),
        FloatProp<C>("SizeAlarm", 0.03, 0.0, &C::SizeAlarm, &C::SetSizeAlm),
        FloatProp<C>("SizeSelect", 0.07, 0.0, &C::SizeSelect, &C::SetSizeSel),
        FloatProp<C>("SizeMarker", 0.1, 0.0, &C::SizeMarker, &C::SetSizeMrk),
        FloatProp<C>("Range1", 0.0, 0.0, &C::Range1, &C::SetRng1),
        FloatProp<C>("Range2", 0.0, 0.0, &C::Range2, &C::SetRng2),
        FloatProp<C>("Range3", 0.0, 0.0, &C::Range3, &C::SetRng3),
        IntProp<C>("NeedleSize", 1, 1, &C::NeedleSize, &C::SetNdlSize),
        IntProp<C>("NumBars", 1, 1, &C::NumBars, &C::SetNumBars),
    };
    auto changed = [](C& g, TBarFont& f) { g.FontChanged(f); };
    AppendFontRows(t, "LabelValueFont", clWhite, 35, "Times New Roman",
                   [](C& g) -> TBarFont& { return g.labelFont_; }, changed);
    AppendFontRows(t, "TitleFont", clWhite, 37, "Times New Roman",
                   [](C& g) -> TBarFont& { return g.titleFont_; }, changed);
    t.push_back(StringProp<C>("TitlePrimary", "", &C::TitlePrimary, &C::SetTitle1));
    TPropInfo<C> lines;
    lines.Name = "TitleSecondary.Strings";
    lines.Type = TPropType::StringList;
    lines.Initial = std::string();
    lines.Default = TPropValue(std::string());
    lines.Get = [](const C& g) {
      std::string s;
      for (std::size_t i = 0; i < g.TitleSecondary().size(); ++i)
        s += (i ? "\n" : "") + g.TitleSecondary()[i];
      return TPropValue(s);
    };
    lines.Set = [](C& g, const TPropValue& v) {
      std::vector<std::string> out;
      const std::string& s = std::get<std::string>(v);
      if (!s.empty())
        for (std::size_t from = 0;;) {
          const std::size_t nl = s.find('\n', from);
          out.push_back(s.substr(from, nl == std::string::npos ? std::string::npos : nl - from));
          if (nl == std::string::npos) break;
          from = nl + 1;
        }
      g.SetTitle2(out);
    };
    t.push_back(std::move(lines));
    const TPropTable<C> rest = {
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
        BoolProp<C>("ShowMarker", true, false, &C::ShowMarker, &C::SetMrkerOn),
        BoolProp<C>("ShowRangeOutlines", true, true, &C::ShowRangeOutlines, &C::SetShwRngLines),
    };
    t.insert(t.end(), rest.begin(), rest.end());
    t.push_back(EnumProp<C>("Orientation", boVertical, {"boVertical", "boHorizontal"},
                            &C::Orientation, &C::SetOrient));
    t.push_back(EnumProp<C>("DigitalLink", dlBar, {"dlBar", "dlMarker"}, &C::DigitalLink,
                            &C::SetDLink));
    AppendNested(t, "DigitalDisplay", TG7SegDisp::Properties(),
                 [](C& g) -> TG7SegDisp& { return g.DigitalDisplay(); });
    SetInitial(t, "DigitalDisplay.Height", 0.07);
    t.push_back(IntProp<C>("Height", 320, 0, &C::GetHeight, &C::SetHeight));
    t.push_back(IntProp<C>("Width", 480, 0, &C::GetWidth, &C::SetWidth));
    t.push_back(IntProp<C>("Averaging", 1, 0, &C::Averaging, &C::SetAveraging));
    t.push_back(FieldBoolProp<C>("UseAveraging", false, false, &C::UseAveraging));
    return t;
  }();
  return table;
}

}  // namespace talmik7
