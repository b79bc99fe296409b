#include "gauges/QKTrend.h"

#include <QFontMetrics>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>
#include <limits>

#include "vcl/Fonts.h"
#include "vcl/Format.h"
#include "vcl/Numbers.h"

namespace talmik7 {

namespace {

// A pixel coordinate from a value that may lie far outside the plot: held
// well beyond any plot so that the conversion stays defined and clipping
// cuts the line at the edge.
int PixelOf(double x) { return Trunc(std::clamp(x, -1.0e6, 1.0e6)); }

// Step counts beyond this are not drawn: the value range is too far from
// zero for its span.
constexpr double kMaxStepCount = 1.0e9;

// The dotted pen of the grid: three pixels on, three off, so that a phase of
// 0..5 pixels moves the dots along.
QPen DotPen(TColor c) {
  QPen pen(ToQColor(c));
  pen.setWidth(0);
  pen.setDashPattern({3, 3});
  pen.setCapStyle(Qt::FlatCap);
  return pen;
}

QPen SolidPen(TColor c) {
  QPen pen(ToQColor(c));
  pen.setWidth(0);
  pen.setCapStyle(Qt::SquareCap);
  return pen;
}

QString Label(double v) { return QString::fromStdString(FloatToStr(v)); }

}  // namespace

// ---------------------------------------------------------------------------
// Construction

TColor TQKTrend::Darken(TColor c) { return Shade(c, 0.5); }

TColor TQKTrend::Shade(TColor c, double factor) {
  const TColor rgb = ColorToRGB(c);
  const auto part = [&](int shift) { return static_cast<TColor>(static_cast<int>(((rgb >> shift) & 0xFF) * factor)); };
  return part(0) | (part(8) << 8) | (part(16) << 16);
}

TColor TQKTrend::DefaultLineColor(int line) {
  static const std::array<TColor, kMaxLines> colors = [] {
    std::array<TColor, kMaxLines> c = {0x00FFFF, 0x0000FF, 0x00FF00, 0xFF0000, 0x000080, 0x008080, 0xFF00FF,
                                       0x800080, 0x008000, 0x808000, 0x0080FF, 0xFFFF00, 0x800000};
    const TColor darkened[] = {0x008080, 0x00FFFF, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFF00, 0x808000};
    for (std::size_t i = 0; i < 7; ++i) c[13 + i] = Darken(darkened[i]);
    return c;
  }();
  return line >= 0 && line < kMaxLines ? colors[static_cast<std::size_t>(line)] : 0;
}

TQKTrend::TQKTrend(QWidget* owner) : TQKTrend(Variant{}, owner) {}

TQKTrend::TQKTrend(const Variant& variant, QWidget* owner)
    : QWidget(owner),
      variant_(variant),
      values_(new double[static_cast<std::size_t>(variant.Lines) * static_cast<std::size_t>(variant.Samples)]),
      times_(new double[static_cast<std::size_t>(variant.Samples)]) {
  setAttribute(Qt::WA_OpaquePaintEvent);  // the whole client area comes from the image
  setMinimumSize(20, 20);
  for (int i = 0; i < kMaxLines; ++i) lineColors_[static_cast<std::size_t>(i)] = DefaultLineColor(i);
  resize(480, 320);
  refSize_ = std::min(width(), height());
  fontSpec_[0].Height = 30;
  fontSpec_[1].Height = 35;
  for (int i = 0; i < 2; ++i) {
    const FontRecord& f = fontSpec_[static_cast<std::size_t>(i)];
    font_[static_cast<std::size_t>(i)] = MakeFont(QString::fromStdString(f.Name), f.Height, 0);
    fontRatio_[static_cast<std::size_t>(i)] = f.Height / refSize_;
  }
  auto makeReadout = [this] {
    auto d = std::make_unique<DigitalDisp>();
    d->SetFFracHeight(initialReadoutHeight_);
    d->SetSize(320);
    return d;
  };
  // A line's readout is drawn when the chart draws it (a stream sets the
  // look a property at a time, and a line not shown keeps no picture); only
  // the template readout answers a change.
  for (auto& r : readouts_) r = makeReadout();
  display_ = makeReadout();
  display_->OnChange = [this](DigitalDisp*) { TemplateChanged(); };
  polyline_.reserve(static_cast<std::size_t>(variant_.Samples));
  tickTimes_.reserve(64);
  tickXs_.reserve(64);
  SetAveraging(1);
}

TQKTrend::~TQKTrend() = default;

void TQKTrend::Loaded() {
  loading_ = false;
  // A stream of limits out of order (a damaged file): a range of zero width.
  if (!(min_ <= max_)) {
    max_ = min_;
    Rescale();
  }
  refSize_ = std::min(width(), height());
  if (refSize_ > 0)
    for (std::size_t i = 0; i < 2; ++i) fontRatio_[i] = fontSpec_[i].Height / refSize_;
  fontsBound_ = true;
}

// ---------------------------------------------------------------------------
// Setters

void TQKTrend::RedrawIfAllowed() {
  if (CanDraw()) DrawTrend();
}

void TQKTrend::SetDouble(double& field, double x) {
  x = Held(x);
  if (x == field) return;
  field = x;
  RedrawIfAllowed();
}

void TQKTrend::SetColor(TColor& field, TColor c) {
  if (c == field) return;
  field = c;
  RedrawIfAllowed();
}

void TQKTrend::SetBool(bool& field, bool b) {
  if (b == field) return;
  field = b;
  RedrawIfAllowed();
}

void TQKTrend::SetNdlSize(int n) {
  if (n == needleSize_) return;
  needleSize_ = n;
  RedrawIfAllowed();
}

void TQKTrend::SetNumLines(int n) {
  n = std::min(n, variant_.Lines);
  if (n == numLines_) return;
  numLines_ = n;
  RedrawIfAllowed();
}

void TQKTrend::SetTitle1(const std::string& s) {
  if (s == title1_) return;
  title1_ = s;
  RedrawIfAllowed();
}

void TQKTrend::SetTitle2(const std::vector<std::string>& lines) {
  if (lines == title2_) return;
  title2_ = lines;
  RedrawIfAllowed();
}

TColor TQKTrend::GetClrLines(int line) const {
  return line >= 0 && line < variant_.Lines ? lineColors_[static_cast<std::size_t>(line)] : 0;
}

void TQKTrend::SetClrLines(int line, TColor c) {
  if (line < 0 || line >= variant_.Lines) return;
  SetColor(lineColors_[static_cast<std::size_t>(line)], c);
}

void TQKTrend::SetAveraging(int n) {
  if (n < 1 || n > kMaxAveraging) return;
  averaging_ = n;
}

void TQKTrend::SetFontRecord(int i, const FontRecord& f) {
  const auto k = static_cast<std::size_t>(i);
  if (f == fontSpec_[k]) return;
  fontSpec_[k] = f;
  font_[k] = MakeFont(QString::fromStdString(f.Name), f.Height, 0);
  if (fontsBound_) FontChanged(i);
}

void TQKTrend::FontChanged(int i) {
  refSize_ = std::min(width(), height());
  const auto k = static_cast<std::size_t>(i);
  if (refSize_ > 0) fontRatio_[k] = fontSpec_[k].Height / refSize_;
  RedrawIfAllowed();
}

// The template readout's look changed: the lines' readouts take it.
void TQKTrend::TemplateChanged() {
  for (auto& r : readouts_) {
    r->SetBkgndClr(display_->ColorBkgnd());
    r->SetOutlnClr(display_->ColorBorder());
    r->SetDigitClr(display_->ColorDigit());
    r->SetFFracHeight(display_->Height());
  }
  RedrawIfAllowed();
}

void TQKTrend::Rescale() {
  valueStep_ = Scale_Line(valueAbove_, valueBelow_, min_, max_);
  valueMinor_ = stepMinor_;
  axisLow_ = -valueStep_ * valueBelow_;
  axisHigh_ = valueStep_ * valueAbove_;
  RedrawIfAllowed();
}

void TQKTrend::SetMaxValue(double x) {
  x = Held(x);
  if (x == max_) return;
  const double span = std::trunc(max_ - min_);
  max_ = x;
  if (!loading_ && min_ >= max_) min_ = max_ - span;
  Rescale();
}

void TQKTrend::SetMinValue(double x) {
  x = Held(x);
  if (x == min_) return;
  const double span = std::trunc(max_ - min_);
  min_ = x;
  if (!loading_ && max_ <= min_) max_ = min_ + span;
  Rescale();
}

void TQKTrend::SetMrkerVal(double x) {
  x = Held(x);
  if (!loading_) x = std::max(std::min(x, max_), min_);
  SetDouble(marker_, x);
}

void TQKTrend::SetRng1(double x) {
  range_[0] = Held(x);
  if (!loading_ && range_[1] < range_[0]) range_[1] = range_[2] = axisLow_;
  RedrawIfAllowed();
}

void TQKTrend::SetRng2(double x) {
  range_[1] = Held(x);
  if (!loading_ && range_[1] < range_[0]) range_[1] = axisLow_;
  if (!loading_ && range_[2] < range_[1]) range_[2] = axisLow_;
  RedrawIfAllowed();
}

void TQKTrend::SetRng3(double x) {
  range_[2] = Held(x);
  if (!loading_ && (range_[2] < range_[0] || range_[2] < range_[1])) range_[2] = axisLow_;
  RedrawIfAllowed();
}

void TQKTrend::SetSeconds(double x) {
  x = Held(x);
  secondsAsked_ = x;
  timeStep_ = Scale_Line(timeAfter_, timeBefore_, 0, x);
  timeMinor_ = stepMinor_;
  firstTick_ = -timeStep_ * timeBefore_;
  lastTick_ = timeStep_ * timeAfter_;
  seconds_ = lastTick_ - firstTick_;
  RedrawIfAllowed();
}

// ---------------------------------------------------------------------------
// Values and samples

void TQKTrend::SetCurValue(int line, double value) {
  if (line < 0 || line >= variant_.Lines) return;
  value = Held(value);
  const auto j = static_cast<std::size_t>(line);
  if (UseAveraging) value = Held(history_[j].Push(value, averaging_));
  cur_[j] = value;
}

void TQKTrend::ConvertLine(int line, const std::function<double(double)>& convert) {
  if (line < 0 || line >= variant_.Lines) return;
  const auto j = static_cast<std::size_t>(line);
  double* samples = values_.get() + j * static_cast<std::size_t>(variant_.Samples);
  for (int k = 0; k < sampleCount_; ++k) samples[k] = Held(convert(samples[k]));
  cur_[j] = Held(convert(cur_[j]));
  if (!history_[j].Empty)
    for (double& v : history_[j].Values) v = Held(convert(v));
  RedrawIfAllowed();
}

double TQKTrend::GetCurValue(int line) const {
  return line >= 0 && line < variant_.Lines ? cur_[static_cast<std::size_t>(line)] : 0;
}

void TQKTrend::Restart() {
  if (!variant_.ReInitRestarts) return;
  sampleCount_ = 0;
  timeIndex_ = 0;
  timesSorted_ = true;
  windowFirst_ = 1;
}

void TQKTrend::ReInit() {
  Restart();
  DrawTrend();
}

void TQKTrend::RetitleLater(const std::vector<std::string>& lines) {
  title2_ = lines;
  Restart();
  drawPending_ = true;
  update();
}

void TQKTrend::SetTimeIndex(double t) {
  t = Held(t);
  timeIndex_ = t;
  if (t == 0 || sampleCount_ >= variant_.Samples) {
    sampleCount_ = 0;
    timesSorted_ = true;
    windowFirst_ = 1;
  }
  const auto k = static_cast<std::size_t>(sampleCount_);
  if (k > 0 && !(t >= times_[k - 1])) timesSorted_ = false;
  times_[k] = t;
  const auto samples = static_cast<std::size_t>(variant_.Samples);
  // Every line, shown or not: a line shown later reads what was set here.
  for (int j = 0; j < variant_.Lines; ++j)
    values_[static_cast<std::size_t>(j) * samples + k] = j < numLines_ ? cur_[static_cast<std::size_t>(j)] : 0.0;
  ++sampleCount_;
  RedrawIfAllowed();
}

void TQKTrend::EndUpdate() {
  updating_ = false;
  DrawTrend();
}

int TQKTrend::FirstInWindow() {
  const double* t = times_.get();
  scanSteps_ = 0;
  if (sampleCount_ < 2) return sampleCount_;
  auto at = [&](int i) {
    ++scanSteps_;
    return t[static_cast<std::size_t>(i)];
  };
  int i = 1;
  if (timesSorted_) {
    // The window only moves forward while samples arrive: start from the
    // answer of the last drawing and walk to the new one.
    i = std::clamp(windowFirst_, 1, sampleCount_);
    while (i > 1 && at(i - 1) >= windowStart_) --i;
  }
  while (i < sampleCount_ && !(at(i) >= windowStart_)) ++i;
  windowFirst_ = i;
  return i;
}

// ---------------------------------------------------------------------------
// The step rule

double TQKTrend::Scale_Line(int& stepsAbove, int& stepsBelow, double low, double high) {
  const double d = high - low;
  const double s2 = std::fabs(d / 2 - 5), s5 = std::fabs(d / 5 - 5), s1 = std::fabs(d / 1 - 5);
  // Steps are 1, 2 and 5 times powers of ten: index k stands for
  // {1, 2, 5}[k mod 3] x 10^(k div 3).
  auto stepOf = [](int k) {
    const int e = k >= 0 ? k / 3 : -((-k + 2) / 3);
    const double m = std::array<double, 3>{1, 2, 5}[static_cast<std::size_t>(k - 3 * e)];
    return e >= 0 ? m * std::pow(10.0, e) : m / std::pow(10.0, -e);
  };
  auto score = [d](double s) { return std::fabs(std::ceil(d / s - 0.00001) - 5); };
  double step = 2;
  auto search = [&](int k, double best, int dir) {
    step = stepOf(k);
    // The exponent stays within the range of doubles whatever the span.
    for (int n = 0; n < 2000; ++n) {
      const double next = stepOf(k + dir);
      const double sc = score(next);
      if (!(sc < best) || next == 0 || !std::isfinite(next)) break;
      best = sc;
      step = next;
      k += dir;
    }
  };
  if (s5 < s2)
    search(2, s5, +1);
  else if (s1 < s2)
    search(0, s1, -1);
  const double above = std::ceil(high / step), below = -std::floor(low / step);
  if (std::isfinite(above) && std::isfinite(below) && std::fabs(above) <= kMaxStepCount &&
      std::fabs(below) <= kMaxStepCount) {
    stepsAbove = static_cast<int>(above);
    stepsBelow = static_cast<int>(below);
  } else {
    stepsAbove = stepsBelow = 0;  // no step: an empty chart
  }
  stepMinor_ = 1;
  return step;
}

// ---------------------------------------------------------------------------
// Drawing

void TQKTrend::paintEvent(QPaintEvent*) {
  if (drawPending_) Render();
  if (image_.isNull()) return;
  QPainter p(this);
  p.drawImage(0, 0, image_);
}

void TQKTrend::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  refSize_ = std::min(width(), height());
  fontsBound_ = false;
  for (std::size_t i = 0; i < 2; ++i) {
    FontRecord f = fontSpec_[i];
    // Scaled with the chart, a font stays no taller than the largest gauge.
    f.Height = std::clamp(Trunc(refSize_ * fontRatio_[i] + 0.5), -kMaxGaugePixels, kMaxGaugePixels);
    fontSpec_[i] = f;
    font_[i] = MakeFont(QString::fromStdString(f.Name), f.Height, 0);
  }
  DrawTrend();
  fontsBound_ = true;
}

void TQKTrend::TextOut(QPainter& p, int x, int y, const QString& s) {
  const QFontMetrics fm(p.font());
  // Text is drawn opaque, on the brush colour, as the canvas does.
  p.fillRect(QRect(x, y, fm.horizontalAdvance(s), fm.height()), p.brush());
  p.drawText(x, y + fm.ascent(), s);
}

void TQKTrend::DrawTrend() {
  Render();
  update();
}

void TQKTrend::Render() {
  drawPending_ = false;
  ++draws_;
  const int W = std::max(1, width()), H = std::max(1, height());
  refSize_ = std::min(W, H);
  if (image_.width() != W || image_.height() != H) image_ = QImage(W, H, QImage::Format_RGB32);
  QPainter p(&image_);
  p.setRenderHint(QPainter::Antialiasing, false);
  Area a{0, 0, W, H};
  auto fill = [&](TColor c) {
    if (a.R > a.L && a.B > a.T) p.fillRect(QRect(a.L, a.T, a.R - a.L, a.B - a.T), ToQColor(c));
  };
  auto shrink = [&](int n) {
    a.L += n;
    a.T += n;
    a.R -= n;
    a.B -= n;
  };
  fill(showAlarm_ ? clrAlmOn_ : clrAlmOff_);
  shrink(Trunc(refSize_ * sizeAlarm_ * 0.5));
  fill(showAlarm_ ? clrAlmOn_ : showSelect_ ? clrSelOn_ : clrSelOff_);
  shrink(Trunc(refSize_ * sizeSelect_ * 0.5));
  fill(clrBorder_);
  shrink(std::max(1, Trunc(refSize_ * 0.005)));
  fill(clrInside_);
  p.setBrush(ToQColor(clrInside_));
  DrawTitles(p, a);
  DrawScale(p, a);
  p.end();
}

void TQKTrend::DrawTitles(QPainter& p, Area& area) {
  const int lines = std::max(0, numLines_);
  p.setFont(font_[1]);
  const QFontMetrics fm(font_[1]);
  if (!title1_.empty()) {
    const QString s = QString::fromStdString(title1_);
    p.setPen(ToQColor(fontSpec_[1].Color));
    TextOut(p, (width() - fm.horizontalAdvance(s)) / 2, area.T, s);
    area.T += fm.height();
  }
  auto titleOf = [this](int i) -> QString {
    return i < static_cast<int>(title2_.size()) ? QString::fromStdString(title2_[static_cast<std::size_t>(i)])
                                                : QString();
  };
  const double readoutsWidth = showDigital_ ? static_cast<double>(readouts_[0]->PixelWidth()) * lines : 0.0;
  double free = area.R - area.L - readoutsWidth;
  std::vector<QString> titles;
  int n = 0;
  for (int i = 0; i < lines; ++i) {
    titles.push_back(titleOf(i));
    if (titles.back().isEmpty()) continue;
    free -= fm.horizontalAdvance(titles.back());
    ++n;
  }
  int gap = Trunc(free / (lines + 1 + n / 3));
  // A row too narrow for its titles keeps a space between its items and
  // shortens the titles to equal shares of what is left, so no title runs
  // under the next line's readout.
  const int minGap = fm.horizontalAdvance(QLatin1Char(' '));
  if (gap < minGap && n > 0) {
    gap = minGap;
    const double room = area.R - area.L - readoutsWidth - gap * (lines + 1) - (gap / 3) * n;
    const int share = std::max(0, Trunc(room / n));
    for (QString& t : titles)
      if (!t.isEmpty()) t = fm.elidedText(t, Qt::ElideRight, share);
  }
  legendRects_.clear();
  // The lines' readouts are alike (look, size, range and format): the first
  // gives their size. One that starts beyond the chart's right edge is not
  // seen and not drawn.
  if (showDigital_ && lines > 0) PrepareDigital(0);
  const DigitalDisp& first = *readouts_[0];
  int x = area.L + gap, rowHeight = 0;
  // Line titles take their line's colour; a line drawn in the inside colour
  // would vanish, so its title keeps the colour before it.
  QColor textColor = ToQColor(fontSpec_[1].Color);
  for (int i = 0; i < lines; ++i) {
    if (showDigital_) {
      if (x < area.R) DrawDigital(p, i, area.B, x);
      legendRects_.emplace_back(x, area.B - first.PixelHeight() - 2, first.PixelWidth(), first.PixelHeight());
      x += first.PixelWidth();
      rowHeight = std::max(rowHeight, first.PixelHeight());
    }
    const QString& t = titles[static_cast<std::size_t>(i)];
    if (!t.isEmpty()) {
      x += gap / 3;
      const int h = fm.height();
      if (lineColors_[static_cast<std::size_t>(i)] != clrInside_)
        textColor = ToQColor(lineColors_[static_cast<std::size_t>(i)]);
      p.setFont(font_[1]);
      p.setPen(textColor);
      TextOut(p, x, area.B - h, t);
      legendRects_.emplace_back(x, area.B - h, fm.horizontalAdvance(t), h);
      x += fm.horizontalAdvance(t);
      rowHeight = std::max(rowHeight, h);
    }
    x += gap;
  }
  area.B -= rowHeight;
}

void TQKTrend::PrepareDigital(int line) {
  DigitalDisp& r = *readouts_[static_cast<std::size_t>(line)];
  r.SetSize(refSize_);
  r.SetMaxVal(axisHigh_);
  r.SetMinVal(axisLow_);
  r.SetFormatStr(max_ >= 100 || min_ <= -100 ? "#0" : max_ > 1 || min_ < -1 ? "#0.0" : ".000");
  r.SetDispVal(cur_[static_cast<std::size_t>(line)]);
  if (!r.Valid()) r.Draw7Seg();
}

void TQKTrend::DrawDigital(QPainter& p, int line, int bottom, int left) {
  PrepareDigital(line);
  DigitalDisp& r = *readouts_[static_cast<std::size_t>(line)];
  const int w = r.PixelWidth(), h = r.PixelHeight();
  r.SetFCenterY(bottom - h / 2 - 2);
  r.SetFCenterX(left + w / 2);
  r.CopyBmp(p);
}

void TQKTrend::DrawScale(QPainter& p, Area area) {
  const int L = area.L, T = area.T, R = area.R, B = area.B;
  tickTimes_.clear();
  tickXs_.clear();
  lastDrawnSamples_ = 0;

  // The window.
  windowStart_ = timeIndex_ - seconds_ + padding_;
  if (!(windowStart_ > 0)) windowStart_ = 0;
  Scale_Line(timeAfter_, timeBefore_, windowStart_, windowStart_ + seconds_);
  firstTick_ = -timeStep_ * timeBefore_;
  lastTick_ = timeStep_ * timeAfter_;
  if (firstTick_ < windowStart_) {
    firstTick_ += timeStep_;
    timeBefore_ -= 1;
  }

  p.setFont(font_[0]);
  const QFontMetrics fm(font_[0]);
  const int th = fm.height(), tw = fm.horizontalAdvance(QStringLiteral("8"));
  const int nY = valueAbove_ + valueBelow_, nX = timeAfter_ + timeBefore_;
  // A scale without steps (an empty value range on a whole step, or a
  // window of no seconds) draws an empty chart.
  if (nY <= 0 || nX <= 0 || !(seconds_ > 0) || !(axisHigh_ > axisLow_)) return;

  int plotRight = R - fm.horizontalAdvance(Label(lastTick_)) / 2 - tw / 2;
  plotTop_ = T + th / 2;
  plotBottom_ = B - 2 * th;
  if (plotBottom_ < plotTop_) std::swap(plotBottom_, plotTop_);
  const double pxY = static_cast<double>(plotBottom_ - plotTop_) / nY;
  const double minorY = pxY / (valueMinor_ + 1);
  int labelW = 0;
  for (int j = 0; j <= nY; ++j)
    labelW = std::max(labelW, Trunc(1.1 * fm.horizontalAdvance(Label(axisHigh_ - j * valueStep_))));
  int plotLeft = L + labelW + th;
  if (plotLeft > plotRight) {
    if (variant_.NoSwap) return;
    std::swap(plotLeft, plotRight);
  }
  plotLeft_ = plotLeft;
  plotRight_ = plotRight;
  const double pxX = static_cast<double>(plotRight - plotLeft) / nX;
  const double minorX = pxX / (timeMinor_ + 1);
  const int shift = Trunc(nX * pxX * (windowStart_ - firstTick_) / seconds_);
  dashPhase_ = Trunc(6 - std::fmod(shift, 6));

  p.setBrush(ToQColor(clrInside_));
  const QPen solid = SolidPen(clrTicks_), dotted = DotPen(clrTicks_);
  const QColor textColor = ToQColor(fontSpec_[0].Color);

  // Value axis. The lowest label sits above the bottom line, clear of the
  // time labels, unless the steps are too close for that: then it is centred
  // on its line like the others rather than drawn over the label above.
  int prevLabelBottom = std::numeric_limits<int>::min();
  for (int k = 0; k <= nY; ++k) {
    const int y = Trunc(plotTop_ + pxY * k);
    p.setPen(solid);
    p.drawLine(plotLeft - 4, y, plotRight, y);
    const QString s = Label(axisHigh_ - valueStep_ * k);
    p.setPen(textColor);
    int ly = std::min(y - th / 2, plotBottom_ - th);
    if (ly < prevLabelBottom) ly = y - th / 2;
    TextOut(p, plotLeft - Trunc(1.1 * fm.horizontalAdvance(s)) - tw, ly, s);
    prevLabelBottom = ly + th;
  }
  if (showDashes_) {
    p.setPen(dotted);
    p.setClipRect(QRect(plotLeft, plotTop_, plotRight - plotLeft, plotBottom_ - plotTop_));
    for (int k = 0; k < nY; ++k)
      for (int m = 1; m <= valueMinor_; ++m) {
        const int y = Trunc(m * minorY + Trunc(plotTop_ + pxY * k));
        p.drawLine(plotLeft + dashPhase_, y, plotRight, y);
      }
    p.setClipping(false);
    if (shift != 0) {
      const int x0 = Trunc(plotLeft - pxX - shift);
      for (int m = 1; m <= timeMinor_; ++m) {
        const int x = Trunc(m * minorX + x0);
        if (x >= plotLeft) p.drawLine(x, plotTop_, x, plotBottom_);
      }
    }
  }
  // Time axis.
  for (int k = 0; k < nX + (shift == 0 ? 1 : 0); ++k) {
    const int x = Trunc(plotLeft + pxX * k - shift);
    const double t = firstTick_ + timeStep_ * k;
    tickTimes_.push_back(t);
    tickXs_.push_back(x);
    p.setPen(solid);
    p.drawLine(x, plotTop_, x, plotBottom_ + 4);
    const QString s = Label(t);
    p.setPen(textColor);
    TextOut(p, x - fm.horizontalAdvance(s) / 2, plotBottom_ + 3, s);
    if (showDashes_) {
      p.setPen(dotted);
      for (int m = 1; m <= timeMinor_; ++m) {
        const int xx = Trunc(m * minorX + x);
        if (xx <= plotRight) p.drawLine(xx, plotTop_, xx, plotBottom_);
      }
    }
  }

  const int bottomY = Trunc(nY * pxY + plotTop_);
  if (showRanges_) DrawRanges(p, bottomY, plotTop_, plotLeft, plotRight);
  DrawLines(p, bottomY, plotTop_, plotLeft, plotRight);
  if (showMarker_) DrawNeedle(p, bottomY, plotTop_, Trunc(plotRight - (R - L) * sizeMarker_), plotRight);
}

void TQKTrend::DrawRanges(QPainter& p, int bottom, int top, int left, int right) {
  const int H = bottom - top;
  const int w = right - left + 1, h = H + 1;
  if (w <= 0 || h <= 0) return;
  // Only the plot's part inside the chart is tinted: rings as wide as a
  // template may say leave a plot far larger than the chart, and its image
  // would be as large.
  const QRect plot(left, top, w, h);
  const QRect shown = plot.intersected(image_.rect());
  if (shown.isEmpty()) return;
  if (bandImage_.size() != shown.size()) bandImage_ = QImage(shown.size(), QImage::Format_RGB32);
  bandImage_.fill(Qt::white);  // white leaves the plot as it is
  const double span = axisHigh_ - axisLow_;
  auto rows = [&](double r) { return Trunc((axisHigh_ - r) / span * H); };
  if (range_[0] > axisLow_ || range_[1] > axisLow_ || range_[2] > axisLow_)
    bandImage_.fill(ToQColor(Shade(color_[0], variant_.BandShade)));
  {
    QPainter b(&bandImage_);
    b.translate(plot.topLeft() - shown.topLeft());
    for (std::size_t k = 0; k < 3; ++k)
      if (axisLow_ < range_[k] && range_[k] < axisHigh_)
        b.fillRect(QRect(0, 0, w, rows(range_[k])), ToQColor(Shade(color_[k + 1], variant_.BandShade)));
  }
  // The tint is a bitwise AND, so a black inside stays black and the grid
  // and labels inside the plot take the band colours.
  p.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
  p.drawImage(shown.topLeft(), bandImage_);
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

QPoint TQKTrend::SamplePoint(int line, int k) const {
  const double tspan = lastTick_ - firstTick_, vspan = axisHigh_ - axisLow_;
  const int W = linesRight_ - linesLeft_, H = linesBottom_ - plotTop_;
  return {PixelOf((SampleTime(k) - windowStart_) / tspan * W + linesLeft_),
          PixelOf((axisHigh_ - SampleValue(line, k)) / vspan * H + plotTop_)};
}

void TQKTrend::DrawLines(QPainter& p, int bottom, int top, int left, int right) {
  linesLeft_ = left;
  linesRight_ = right;
  linesBottom_ = bottom;
  const int first = FirstInWindow();
  if (first >= sampleCount_) return;
  lastDrawnSamples_ = sampleCount_ - (first - 1);
  const int extra = variant_.LineClipExtra;
  p.setClipRect(QRect(left, top, right - left + extra, bottom - top + extra));
  const double W = right - left, H = bottom - top;
  const double tspan = lastTick_ - firstTick_, vspan = axisHigh_ - axisLow_;
  const double* times = times_.get();
  for (int j = 0; j < std::min(numLines_, variant_.Lines); ++j) {
    const double* v = values_.get() + static_cast<std::size_t>(j) * static_cast<std::size_t>(variant_.Samples);
    p.setPen(SolidPen(lineColors_[static_cast<std::size_t>(j)]));
    polyline_.clear();
    auto flush = [&] {
      if (polyline_.size() >= 2) p.drawPolyline(polyline_.data(), static_cast<int>(polyline_.size()));
      polyline_.clear();
    };
    for (int k = first - 1; k < sampleCount_; ++k) {
      const auto i = static_cast<std::size_t>(k);
      const double x = (times[i] - windowStart_) / tspan * W + left;
      const double y = (axisHigh_ - v[i]) / vspan * H + top;
      if (std::isnan(x) || std::isnan(y)) {
        flush();  // a value that is not a number breaks the line
        continue;
      }
      polyline_.emplace_back(PixelOf(x), PixelOf(y));
    }
    flush();
  }
  p.setClipping(false);
}

void TQKTrend::DrawNeedle(QPainter& p, int bottom, int top, int tipX, int right) {
  if (!(axisLow_ <= marker_ && marker_ <= axisHigh_)) return;
  const int y = Trunc((axisHigh_ - marker_) / (axisHigh_ - axisLow_) * (bottom - top) + top);
  const int d = (right - tipX) / 3;
  p.setPen(SolidPen(clrMarker_));
  p.setBrush(ToQColor(clrMarker_));
  const QPoint tri[] = {{tipX, y}, {right, y - d}, {right, y + d}};
  p.drawPolygon(tri, 3);
  p.setBrush(ToQColor(clrInside_));
}

}  // namespace talmik7
