/*
 * Lays out and paints several bars on one scale, and keeps the values, band edges and titles they
 * show. Setters pass changes through Store, and SetCurValue averages first when asked. DrawInside
 * takes the main title's row off the top and hands the rest to the vertical or horizontal method.
 * That method fixes the scale's pixels in minPix_, maxPix_ and pps_ before it paints, because
 * outlines, grid and bar rectangles are placed from them. Columns come first, then outlines, grid
 * and marker, so later parts lie over earlier ones.
 */
#include "gauges/QKMultiBar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <algorithm>
#include <cmath>

#include "QtText.h"
#include "vcl/Format.h"

namespace talmik7 {

namespace {

QPen DottedLinePen(TColor c) {
  QPen pen(ToQColor(c));
  // Width 0 is Qt's cosmetic pen: one pixel wide under whatever transform the painter has.
  pen.setWidth(0);
  pen.setStyle(Qt::DotLine);
  return pen;
}

// The font made smaller in proportion when `size` pixels of it exceed the
// `room` there is; unchanged otherwise.
QFont FitFont(const QFont& f, int size, double room) {
  // A size of 0 means there was nothing to measure, and returning here also keeps the division
  // below from dividing by zero.
  if (size <= 0 || size <= room) return f;
  QFont out = f;
  // A 20 pixel font whose text takes 200 of 150 pixels becomes 20 * 150 / 200 = 15. Negative room
  // counts as 0, and the result is held at 1 because Qt refuses a pixel size of 0.
  out.setPixelSize(std::max(1, BarTrunc(f.pixelSize() * std::max(0.0, room) / size)));
  return out;
}

}  // namespace

TQKMultiBar::TQKMultiBar(QWidget* owner) : TBarGauge(owner, 480, 320, 35, 37, 0.07) {
  showMarker_ = true;
  rings_.SizeAlarm = 0.03;
  rings_.SizeSelect = 0.07;
  // Agrees with the Initial of the DisplayValue row in Properties; the other bars start at 0.
  values_[0] = 2;
  for (DigitalDisp& d : displays_) {
    d.SetFFracHeight(digitalHeight_);
    d.SetSize(320);
  }
  // A bar's readout is drawn when its bar is (a stream sets the look a
  // property at a time, and a bar not shown keeps no picture); only the
  // template readout answers a change.
  display_.OnChange = [this](TG7SegDisp*) { TemplateChanged(); };
}

TQKMultiBar::~TQKMultiBar() = default;

void TQKMultiBar::TemplateChanged() {
  if (drawing_) return;  // the drawing measures with the template itself
  // All kMaxBars readouts take the look, not just the first numBars_, so a bar shown later already
  // has it.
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
  // Each bar has its own history, so bars do not mix. The average replaces v before it is stored,
  // and GetCurValue therefore returns the average, not the last input.
  if (UseAveraging) v = history_[k].Push(v, averaging_);
  Store(values_[k], v);
}

void TQKMultiBar::SetRanges(std::array<double, 3> r) { Store(range_, r); }

void TQKMultiBar::SetRng1(double x) {
  auto r = range_;
  r[0] = x;
  // With a scale from 0 and edges 20, 50, 80, setting the first to 60 gives 60, 0, 0: the third
  // goes too, although 80 was still above 60. During loading the edges arrive one by one, so their
  // order is not enforced.
  if (!loading_ && r[1] < r[0]) r[1] = r[2] = scale_.ScaleMin;
  SetRanges(r);
}

void TQKMultiBar::SetRng2(double x) {
  auto r = range_;
  r[1] = x;
  if (!loading_ && r[1] < r[0]) r[1] = scale_.ScaleMin;
  // Compares with the second edge as the line above left it. From 20, 50, 80 on a scale from 0, a
  // second edge of 10 becomes 0 and the third stays at 80, while a second edge of 90 stays and the
  // third becomes 0.
  if (!loading_ && r[2] < r[1]) r[2] = scale_.ScaleMin;
  SetRanges(r);
}

void TQKMultiBar::SetRng3(double x) {
  auto r = range_;
  r[2] = x;
  // The first edge is tested as well because the second may be switched off at the minimum: with
  // 60 and 0 set, a third edge of 30 passes the second but not the first.
  if (!loading_ && (r[2] < r[0] || r[2] < r[1])) r[2] = scale_.ScaleMin;
  SetRanges(r);
}

void TQKMultiBar::EndUpdate() {
  // Cleared before drawing, since CanDraw answers false while it is set. It is a flag and not a
  // counter, so nested BeginUpdate calls all end at the first EndUpdate.
  updating_ = false;
  DrawBar();
}

void TQKMultiBar::Loaded() {
  EndLoading();
  MeasureFonts();
}

void TQKMultiBar::mouseReleaseEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  if (e->button() == Qt::LeftButton) {
    scale_ = Scale_Bar(max_, min_);  // the range setters rely on a current minimum
    // A click counts only when the button is released over the gauge; OnMouseUp below also reports
    // releases outside it and those of other buttons.
    if (OnClick && rect().contains(at)) OnClick(this);
  }
  if (OnMouseUp) OnMouseUp(this, e->button(), ShiftOf(e->buttons(), e->modifiers()), at.x(), at.y());
}

// ---------------------------------------------------------------------------
// Drawing

void TQKMultiBar::DrawInside(QPainter& p, TBarRect r) {
  // The orientation method adds one rectangle per bar in bar order, so an index here is a bar
  // number.
  barRects_.clear();
  if (!titlePrimary_.empty()) {
    const QFontMetrics tf(titleFont_.Font);
    const QString t = Q(titlePrimary_);
    TextOutOpaque(p, (std::max(1, width()) - tf.horizontalAdvance(t)) / 2, r.top, t, titleFont_.Font, titleFont_.Color,
                  rings_.Inside);
    // r is this method's own copy, so the drawing below sees the reduced area and the caller's is
    // untouched.
    r.top += tf.height();
  }
  if (orient_ == boVertical)
    DrawVertical(p, r);
  else
    DrawHorizontal(p, r);
}

int TQKMultiBar::SecondaryTitleCount() const {
  // Titles beyond the last bar are ignored, and bars beyond the last title have none. The lower
  // bound covers a negative numBars_, as SetNumBars limits it only from above.
  return std::max(0, std::min(numBars_, static_cast<int>(titleSecondary_.size())));
}

// Frames the bands from the top of the scale down, with c holding the edge where the last frame
// ended. On a scale of 0 to 100 with edges 20, 50, 80 the frames are 100 to 80 in color_[3], 80 to
// 50 in color_[2], 50 to 20 in color_[1] and the rest in color_[0]. It needs the pixel scale that
// the calling method has just set.
void TQKMultiBar::DrawOutlines(QPainter& p, int a1, int a2) {
  if (scale_.N <= 0) return;
  const double lo = scale_.ScaleMin, hi = scale_.ScaleMax;
  const bool any = range_[0] > lo || range_[1] > lo || range_[2] > lo;
  if (orient_ == boVertical) {
    auto Y = [&](std::size_t k) { return std::max(maxPix_, ValuePixel(range_[k])); };
    // An edge at or beyond either end of the scale gets no frame of its own, and its stretch joins
    // the next band down.
    auto inside = [&](std::size_t k) { return range_[k] > lo && range_[k] < hi; };
    int c = maxPix_ + 1;
    if (inside(2)) FrameBarRect(p, a1, c, a2, Y(2), color_[3]), c = Y(2);
    if (inside(1)) FrameBarRect(p, a1, c, a2, Y(1), color_[2]), c = Y(1);
    if (inside(0)) FrameBarRect(p, a1, c, a2, Y(0), color_[1]), c = Y(0);
    if (any) FrameBarRect(p, a1, c, a2, maxPix_ + scale_.N * pps_, color_[0]);
  } else {
    const int sR = minPix_ + scale_.N * pps_;
    // An edge above the maximum is held at the right end of the grid.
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
  // Every label is measured because the widest may lie inside the scale, as 0.5 does between 0 and
  // 1.
  for (int k = 0; k <= N; ++k) lw = std::max(lw, fm.horizontalAdvance(QFloatToStr(scale_.FromMax(k))));
  const int xl = r.left + lw + th;
  const int bars = std::max(1, numBars_);
  const int barW = r.Width() / (2 * bars);
  // With r 400 wide, 4 bars and 360 pixels from xl to xr, barW is 50 and gap is (360 - 200) / 4 =
  // 40. Bars start half a gap in and repeat every 90 pixels.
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
      // A readout 120 wide at size 300 with a pitch of 88 is redone at 300 * 88 / 120 = 220. This
      // size then serves all bars, so the readouts match.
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
  // Whole pixels per step: 203 pixels over 5 steps give 40, and the grid ends 200 below maxPix_.
  // The far end is therefore taken as maxPix_ + N * pps_, not as minPix_.
  pps_ = N > 0 ? std::max(0, (minPix_ - maxPix_) / N) : 0;
  const double minor = pps_ / (scale_.MinorTicks + 1.0);

  if (numBars_ >= 1) {
    for (int j = 0; j < numBars_; ++j) {
      const auto k = static_cast<std::size_t>(j);
      const double bx = xl + gap * 0.5 + j * (gap + barW);
      const int x1 = BarTrunc(bx), x2 = BarTrunc(bx + barW);
      // A QRect made from two points includes both corners, hence the - 1 on each far side.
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
        // The readout stands 2 pixels clear of the bottom, so the title above it must clear ph +
        // 2.
        const int bottom = showDigital_ ? r.bottom - (ph + 2) : r.bottom;
        TextOutOpaque(p, cx - tf.horizontalAdvance(t) / 2, bottom - tf.height(), t, titleFont, titleFont_.Color,
                      rings_.Inside);
      }
    }
  }
  // Drawn once across the whole grid, after the column loop, so that no column covers a frame.
  if (showOutlines_) DrawOutlines(p, xl, xr);

  for (int k = 0; k <= N; ++k) {
    const int y = BarTrunc(k * pps_ + maxPix_);
    FillBarRect(p, xl, y, xr, y + 1, clrTicks_);
    const QString label = QFloatToStr(scale_.FromMax(k));
    TextOutOpaque(p, xl - 3 - fm.horizontalAdvance(label), y - th / 2, label, labelFont_.Font, labelFont_.Color,
                  rings_.Inside);
    if (k < N) {
      p.setPen(DottedLinePen(clrTicks_));
      for (int l = 1; l <= scale_.MinorTicks; ++l) {
        const int yy = BarTrunc(l * minor + y);
        p.drawLine(xl, yy, xr - 1, yy);
      }
    }
  }

  // A marker off the scale is left out, not held at the end.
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
    // Measured on the template because the bars' readouts share its look; the drawing_ check in
    // TemplateChanged exists for this use.
    PrepareReadout(display_, refSize, 0);
    const int ph = display_.PixelHeight();
    if (ph > half && ph > 0) {
      // With gap 40 and barH 30, half is 34; a readout 50 high at size 300 is redone at 300 * 34 /
      // 50 = 204.
      refSize = std::max(1.0, refSize * half / ph);
      PrepareReadout(display_, refSize, 0);
    }
  }
  const QFont titleFont = FitFont(titleFont_.Font, QFontMetrics(titleFont_.Font).height(), half);
  const QFontMetrics tf(titleFont);
  maxPix_ = r.right - fm.horizontalAdvance(QFloatToStr(scale_.ScaleMax)) / 2 - cw / 2;
  // The scale starts right of the widest secondary title and readout.
  int leftW = 0;
  // Measured with the fitted font, so this must follow FitFont; the width decides where the scale
  // starts.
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
        // Puts the readout's top edge on the centre line, where the title's bottom edge also lies.
        d.SetFCenterY(yc + d.PixelHeight() / 2);
        d.CopyBmp(p);
      }
      if (i < SecondaryTitleCount() && !titleSecondary_[k].empty())
        TextOutOpaque(p, r.left + 2, yc - tf.height(), Q(titleSecondary_[k]), titleFont, titleFont_.Color,
                      rings_.Inside);
    }
  }
  if (showOutlines_) DrawOutlines(p, yT, yB);

  for (int i = 0; i <= N; ++i) {
    const int x = BarTrunc(i * pps_ + minPix_);
    FillBarRect(p, x, yT, x + 1, yB, clrTicks_);
    const QString label = QFloatToStr(scale_.FromMin(i));
    TextOutOpaque(p, x - fm.horizontalAdvance(label) / 2, yB + 3, label, labelFont_.Font, labelFont_.Color,
                  rings_.Inside);
    if (i < N) {
      p.setPen(DottedLinePen(clrTicks_));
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
    TPropTable<C> t = {display};
    // The numbers given to the row helpers here and below repeat those in the constructor; change
    // both together.
    AppendLimitRows(t, 0.03, 0.07);
    const TPropTable<C> ranges = {
        FloatProp<C>("SizeMarker", 0.1, 0.0, &C::SizeMarker, &C::SetSizeMrk),
        FloatProp<C>("Range1", 0.0, 0.0, &C::Range1, &C::SetRng1),
        FloatProp<C>("Range2", 0.0, 0.0, &C::Range2, &C::SetRng2),
        FloatProp<C>("Range3", 0.0, 0.0, &C::Range3, &C::SetRng3),
        IntProp<C>("NeedleSize", 1, 1, &C::NeedleSize, &C::SetNdlSize),
        IntProp<C>("NumBars", 1, 1, &C::NumBars, &C::SetNumBars),
    };
    t.insert(t.end(), ranges.begin(), ranges.end());
    AppendFontTableRows(t, 35, 37);
    t.push_back(StringProp<C>("TitlePrimary", "", &C::TitlePrimary, &C::SetTitle1));
    TPropInfo<C> lines;
    lines.Name = "TitleSecondary.Strings";
    lines.Type = TPropType::StringList;
    lines.Initial = std::string();
    lines.Default = TPropValue(std::string());
    lines.Get = [](const C& g) {
      std::string s;
      for (std::size_t i = 0; i < g.TitleSecondary().size(); ++i) s += (i ? "\n" : "") + g.TitleSecondary()[i];
      return TPropValue(s);
    };
    // Splits at line breaks and keeps empty lines, so a title stays with its bar: "A\n\nB" gives
    // A, an empty title and B. Empty text gives no lines at all, so a list of one empty title does
    // not survive Get and Set.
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
    const TPropTable<C> colours = ColourRows<C>(true);
    t.insert(t.end(), colours.begin(), colours.end());
    t.push_back(BoolProp<C>("ShowRangeOutlines", true, true, &C::ShowRangeOutlines, &C::SetShwRngLines));
    AppendTailRows(t, 0.07, 320, 480);
    return t;
  }();
  return table;
}

}  // namespace talmik7
