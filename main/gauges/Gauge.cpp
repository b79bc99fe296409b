/*
 * Draws a round or half dial in stages and keeps the picture in step with its settings and value.
 * DrawGauge works out the geometry and the scale, DrawStatic makes or finds the ring layer,
 * DrawMarker adds the marker, and DrawNeedle updates the readout and the needle's angle and asks
 * for a repaint. Setters enter this chain at a stage that covers their change, so a new value need
 * not rebuild the dial. valid_ says that the geometry is current, while loading_ and deferred_
 * hold drawing back. Later stages read fields that DrawGauge and CalcStep leave behind, so the
 * order of the stages matters.
 */
#include "gauges/Gauge.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "vcl/Format.h"
#include "vcl/Numbers.h"

namespace talmik7 {

namespace {

// Copies a layer into another, into its own buffer when it has one of the
// size (a needle moves every quarter second on every gauge: no allocation).
void CopyLayer(QImage& to, const QImage& from) {
  // A buffer shared with another image is replaced, not reused: bits() would first detach it and
  // copy pixels that are overwritten at once. DrawMarker shares the ring while the marker is off,
  // so switching the marker on takes this path.
  if (to.size() != from.size() || to.format() != from.format() || !to.isDetached() || to.isNull()) {
    to = from.copy();
    return;
  }
  std::memcpy(to.bits(), from.constBits(), static_cast<std::size_t>(from.sizeInBytes()));
}

constexpr double kDeg = std::numbers::pi / 180.0;
// The sine and cosine of 45 degrees.
constexpr double kRoot2Half = 0.7071067811865;

QColor Q(TColor c) { return ToQColor(c); }

QPen Pen(TColor c, int w) {
  QPen pen(Q(c));
  pen.setWidth(w);  // 0: one pixel
  return pen;
}

// Direction angle of a vector in dial degrees (0 down, clockwise on screen).
double DialAngle(QPointF from, QPointF to) {
  // Screen y grows downward, so a point straight below gives 0 and one to the left gives atan2(10,
  // 0) = 90. Results lie between -180 and 180, which is why callers have to unwrap a pair of
  // angles before using their difference.
  const QPointF d = to - from;
  return std::atan2(-d.x(), d.y()) / kDeg;
}

// Sector of the circle of radius r around c from dial angle t1 clockwise to t2.
QPainterPath Sector(QPointF c, double r, double t1, double t2) {
  // Starting at c lets arcTo add the first radius and closeSubpath the second. Dial 0 turns into
  // Qt's 270 (6 o'clock) and dial 90 into 180 (9 o'clock); the negative sweep runs clockwise.
  QPainterPath path(c);
  const QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);
  // Qt counts counter-clockwise from 3 o'clock.
  path.arcTo(box, 270.0 - t1, -(t2 - t1));
  path.closeSubpath();
  return path;
}

// The narrow sector around c between the rays through a and b.
QPainterPath NarrowSector(QPointF c, double r, QPointF a, QPointF b) {
  double t1 = DialAngle(c, a), t2 = DialAngle(c, b);
  if (t2 < t1) std::swap(t1, t2);
  // The rays enclose the straight-up direction, where DialAngle jumps. For -170 and 170 the
  // difference is 340, so the sector becomes 170 to 190: 20 degrees wide instead of 340.
  if (t2 - t1 > 180) {
    std::swap(t1, t2);
    t2 += 360;
  }
  return Sector(c, r, t1, t2);
}

}  // namespace

// ---------------------------------------------------------------------------
// Needle

TNeedle::TNeedle() = default;

// A gauge's own needle starts with grey hub and accents.
TNeedle::TNeedle(RGauge*) : hubColor_(clGray), accents_(clGray) {}

void TNeedle::SetNdlClr(TColor c) {
  if (c == color_) return;
  color_ = c;
  NeedleChanged();
}
void TNeedle::SetMrkClr(TColor c) {
  if (c == accents_) return;
  accents_ = c;
  NeedleChanged();
}
// The hub is painted into the dial's face by DrawStatic, so its colour and size are reported
// through HubChanged; the gauge ties the hub event to a full redraw and the needle event to
// DrawNeedle.
void TNeedle::SetHubClr(TColor c) {
  if (c == hubColor_) return;
  hubColor_ = c;
  HubChanged();
}
void TNeedle::Setlength(double x) {
  if (x == length_) return;
  length_ = x;
  NeedleChanged();
}
void TNeedle::Setwidth(double x) {
  if (x == width_) return;
  width_ = x;
  NeedleChanged();
}
void TNeedle::Sethubsize(double x) {
  if (x == hubSize_) return;
  hubSize_ = x;
  HubChanged();
}
void TNeedle::SetOutRad(double x) {
  if (x == outRad_) return;
  outRad_ = x;
  NeedleChanged();
}

// P is the tip, O from the centre in the pointing direction; T is near the tail, k from the centre
// on the opposite side. With S 300, length_ 0.6, outRad_ 0.4 and hw 10, L is 180, O 120 and k
// 52.9. So length_ spans the needle from tip to tail and is not measured from the centre.
void TNeedle::Draw(QPainter& p, TColor c) const {
  const double S = size_, t = angle_;
  const double L = S * length_, O = S * outRad_, hw = S * width_ * 0.5;
  const double k = L - O - hw * kRoot2Half;
  const QPoint P(cx_ - Trunc(std::round(O * std::sin(t * kDeg))), cy_ + Trunc(std::round(O * std::cos(t * kDeg))));
  const QPoint T(cx_ + Trunc(std::round(k * std::sin(t * kDeg))), cy_ - Trunc(std::round(k * std::cos(t * kDeg))));
  // Q1 and Q2 lie 45 degrees off the axis beyond T, each hw away from it. That adds hw x 0.707
  // along the axis, the amount k was shortened by, so both end level with the full length L.
  const int a = Trunc(std::round(hw * std::sin((t + 135) * kDeg)));
  const int b = Trunc(std::round(hw * std::cos((t + 135) * kDeg)));
  const QPoint Q1(T.x() - b, T.y() - a), Q2(T.x() - a, T.y() + b);
  p.setPen(Pen(c, 1));
  p.setBrush(Q(c));
  p.drawPath(NarrowSector(P, Trunc(L), Q1, Q2));
  p.setPen(Pen(accents_, 1));
  p.drawLine(P, T);
  p.drawLine(T, Q1);
  p.drawLine(T, Q2);
}

// Uses the centre and size last given to the needle, so DrawGauge sets both before DrawStatic
// calls this.
void TNeedle::DrawHub(QImage& layer) const {
  const int r = Trunc(size_ * hubSize_ * 0.5 + 0.5);
  QPainter p(&layer);
  p.setPen(Pen(hubColor_, 1));
  p.setBrush(Q(hubColor_));
  p.drawEllipse(QPoint(cx_, cy_), r, r);
}

// ---------------------------------------------------------------------------
// Gauge: construction and setters

const char* RGauge::LabelFormat(int i) { return i <= 2 ? "#0.00" : i <= 5 ? "#0.0" : "0"; }

// i is the index of the step that CalcStep chose. Up to index 8 the readout has one decimal more
// than LabelFormat, for instance 0.0 against 0 at index 6; above that both show whole numbers.
const char* RGauge::ReadoutFormat(int i) { return i <= 2 ? "#0.000" : i <= 5 ? "#0.00" : i <= 8 ? "#0.0" : "0"; }

// Divides and rounds away from zero to a whole number: 7 / 2 gives 4 and -7 / 2 gives -4. A
// quotient within 0.00001 above a whole number counts as that number, so floating-point noise does
// not add a step. The direction follows the sign of a, which fits a positive b.
double RGauge::rnd_div(double a, double b) {
  const double q = a / b;
  double r = std::trunc(q);
  if (std::fabs(q - r) > 0.00001) r += a >= 0 ? 1 : -1;
  return r;
}

RGauge::RGauge(QWidget* owner) : QWidget(owner), needle_(this) {
  setAttribute(Qt::WA_OpaquePaintEvent);  // never erases: paints only from its layers
  setMouseTracking(true);                 // grip cursors while no button is held
  fonts_[0] = MakeFontPx("Times New Roman", 24);
  fonts_[1] = fonts_[0];
  fonts_[2] = fonts_[0];
  // diamArc_ is a diameter and the needle takes a radius, hence the half: the tip starts on the
  // arc. Needle and readout are given their first settings before their events are connected, so
  // these calls cannot start a redraw.
  needle_.SetOutRad(diamArc_ * 0.5);
  needle_.OnNeedleChange = [this](TNeedle*) { RedrawNeedle(); };
  needle_.OnHubChange = [this](TNeedle*) { RedrawGauge(); };
  display_.SetFFracHeight(kInitialReadoutHeight);
  display_.SetSize(310);
  display_.OnChange = [this](TG7SegDisp*) { Redraw7Seg(); };
  resize(320, 320);
}

RGauge::~RGauge() = default;

// valid_ is cleared even while loading, so the first SetValue after Loaded finds it false and
// draws the whole gauge.
void RGauge::FullUnlessLoading() {
  valid_ = false;
  if (!loading_) DrawGauge();
}

void RGauge::RedrawGauge() { FullUnlessLoading(); }

// With stale geometry there is nothing to do here, because the full redraw still to come ends in
// DrawNeedle.
void RGauge::RedrawNeedle() {
  if (!loading_ && valid_) DrawNeedle();
}

// The readout is rebuilt whatever the gauge's state, since its change has just made it invalid.
// Only the repaint depends on valid_, which SetupReadout clears to keep its own setter calls from
// drawing.
void RGauge::Redraw7Seg() {
  display_.Draw7Seg();
  if (!loading_ && valid_) DrawNeedle();
}

void RGauge::SetFullColor(TColor& field, TColor c) {
  if (c == field) return;
  field = c;
  FullUnlessLoading();
}

void RGauge::SetFullBool(bool& field, bool b) {
  if (b == field) return;
  field = b;
  FullUnlessLoading();
}

// Clamping comes before the comparison, so 2.5 followed by 3 stores 2 once and redraws once.
void RGauge::SetClampedFull(double& field, double x) {
  x = std::clamp(x, 0.0, 2.0);
  if (x == field) return;
  field = x;
  FullUnlessLoading();
}

// Leaves valid_ alone, unlike SetClampedFull: if the gauge is loading or already stale, the next
// full drawing reads the new diameter anyway.
void RGauge::SetDiamAlm(double x) {
  x = std::clamp(x, 0.0, 2.0);
  if (x == diamAlm_) return;
  diamAlm_ = x;
  if (!loading_ && valid_) DrawGauge();
}
void RGauge::SetDiamSel(double x) {
  x = std::clamp(x, 0.0, 2.0);
  if (x == diamSel_) return;
  diamSel_ = x;
  if (!loading_ && valid_) DrawGauge();
}
void RGauge::SetDiamMax(double x) { SetClampedFull(diamMax_, x); }
void RGauge::SetDiamTic(double x) { SetClampedFull(diamTic_, x); }
void RGauge::SetDiamArc(double x) { SetClampedFull(diamArc_, x); }
void RGauge::SetDiamMid(double x) { SetClampedFull(diamMid_, x); }
void RGauge::SetHHMult(double x) {
  if (x == hhMult_) return;
  hhMult_ = x;
  FullUnlessLoading();
}

void RGauge::SetBSize(int b) {
  if (b == borderSize_) return;
  borderSize_ = b;
  FullUnlessLoading();
}

void RGauge::SetUpperTitle(const std::string& s) {
  if (s == titleUpper_) return;
  titleUpper_ = s;
  FullUnlessLoading();
}

void RGauge::SetLowerTitle(const std::string& s) {
  if (s == titleLower_) return;
  titleLower_ = s;
  FullUnlessLoading();
}

void RGauge::SetClrAlmOn(TColor c) {
  if (c == clrAlmOn_) return;
  clrAlmOn_ = c;
  if (valid_ && alarmOn_) DrawGauge();
}
void RGauge::SetClrAlmOf(TColor c) {
  if (c == clrAlmOff_) return;
  clrAlmOff_ = c;
  if (valid_ && !alarmOn_) DrawGauge();
}
// DrawStatic paints the selection disc only without an alarm, so a change to either selection
// colour can be seen only while the alarm is off.
void RGauge::SetClrSelOn(TColor c) {
  if (c == clrSelOn_) return;
  clrSelOn_ = c;
  if (valid_ && selectOn_ && !alarmOn_) DrawGauge();
}
void RGauge::SetClrSelOf(TColor c) {
  if (c == clrSelOff_) return;
  clrSelOff_ = c;
  if (valid_ && !selectOn_ && !alarmOn_) DrawGauge();
}
void RGauge::SetClrCaption(TColor c) {
  if (c == clrCaption_) return;
  clrCaption_ = c;
  if (valid_) DrawGauge();
}
void RGauge::SetClrGrip(TColor c) {
  if (c == clrGrip_) return;
  clrGrip_ = c;
  if (valid_) DrawGauge();
}
void RGauge::SetClrMrker(TColor c) {
  if (c == clrMarker_) return;
  clrMarker_ = c;
  if (valid_) DrawMarker();
}
void RGauge::SetAlarmOn(bool b) {
  if (b == alarmOn_) return;
  alarmOn_ = b;
  if (valid_) DrawGauge();
}
void RGauge::SetSelectOn(bool b) {
  if (b == selectOn_) return;
  selectOn_ = b;
  if (valid_) DrawGauge();
}
void RGauge::SetMrkerOn(bool b) {
  if (b == markerOn_) return;
  markerOn_ = b;
  if (valid_) DrawMarker();
}
void RGauge::SetAutoNdlChg(bool b) {
  if (b == autoNeedle_) return;
  autoNeedle_ = b;
  if (valid_) DrawNeedle();
}

// The mask has to be removed here, because DrawGauge touches the window region only for a
// transparent gauge.
void RGauge::SetTransparent(bool b) {
  if (b == transparent_) return;
  transparent_ = b;
  valid_ = false;
  if (!b) clearMask();
  if (!loading_) DrawGauge();
}

// A full dial runs from 40 to 320, leaving 80 degrees open around the bottom; a half dial runs
// from 90 to 270, from 9 o'clock over the top to 3 o'clock.
void RGauge::SetGaugeMode(TGaugeModeType m) {
  if (m == mode_) return;
  mode_ = m;
  startAngle_ = m == gmFull ? 40 : 90;
  endAngle_ = m == gmFull ? 320 : 270;
  FullUnlessLoading();
}

// A count outside 1 to 20 is ignored and the former one stays in force.
void RGauge::SetAveraging(int n) {
  if (n < 1 || n > 20) return;
  averaging_ = n;
}

// The font is remembered as a ratio to the resize area, so DrawGauge can scale it with the window:
// 24 pixels on an area of 300 give 0.08, which becomes 12 pixels at 150. A zero area keeps the
// former ratio and avoids the division.
void RGauge::SetFont(int i, const QFont& f) {
  D_ = std::min(width(), height());
  fonts_[static_cast<std::size_t>(i)] = f;
  const double A = GetResizeArea();
  if (A != 0) fontRatio_[static_cast<std::size_t>(i)] = std::abs(f.pixelSize()) / A;
  FullUnlessLoading();
}

// fontName_ keeps the name as given while the font gets the mapped family; SetFontHeight later
// rebuilds the font from that stored name.
void RGauge::SetFontName(int i, const std::string& name) {
  const auto k = static_cast<std::size_t>(i);
  fontName_[k] = name;
  QFont f = fonts_[k];
  f.setFamily(MapFontFamily(QString::fromStdString(name)));
  SetFont(i, f);
}

void RGauge::SetFontHeight(int i, int height) {
  const auto k = static_cast<std::size_t>(i);
  const QFont& old = fonts_[k];
  QFont f = MakeFont(QString::fromStdString(fontName_[k]), height, 0, old.bold(), old.italic(), old.underline());
  f.setStrikeOut(old.strikeOut());
  SetFont(i, f);
}

// Bits 1, 2, 4 and 8 stand for bold, italic, underline and strike-out, so bold with underline is
// 5. SetFontStyle reads the same bits.
int RGauge::FontStyle(int i) const {
  const QFont& f = fonts_[static_cast<std::size_t>(i)];
  return (f.bold() ? 1 : 0) | (f.italic() ? 2 : 0) | (f.underline() ? 4 : 0) | (f.strikeOut() ? 8 : 0);
}

void RGauge::SetFontStyle(int i, int style) {
  QFont f = fonts_[static_cast<std::size_t>(i)];
  f.setBold(style & 1);
  f.setItalic(style & 2);
  f.setUnderline(style & 4);
  f.setStrikeOut(style & 8);
  SetFont(i, f);
}

// Takes the font ratios anew from the present size, since a ratio stored by SetFont during loading
// may rest on an earlier one. Nothing is drawn here.
void RGauge::Loaded() {
  loading_ = false;
  D_ = std::min(width(), height());
  const double A = GetResizeArea();
  if (A != 0)
    for (std::size_t i = 0; i < 3; ++i) fontRatio_[i] = fonts_[i].pixelSize() / A;
}

// NaN is turned away first because it would slip through the clamp and the comparisons. A maximum
// at or below the minimum pushes the minimum down: with 0 to 100, setting -5 gives -6 to -5.
// value_ is held to the scale last drawn, and DrawGauge holds it again once the new scale is
// known.
void RGauge::SetMaxValue(double x) {
  if (std::isnan(x)) return;
  // A step above the lowest: the minimum it pushes down stays inside too.
  x = std::clamp(x, -kLargestScaleValue + 1, kLargestScaleValue);
  if (x == max_) return;
  if (x <= min_) min_ = x - 1;
  max_ = x;
  if (value_ > scaleEnd_) value_ = scaleEnd_;
  FullUnlessLoading();
}

void RGauge::SetMinValue(double x) {
  if (std::isnan(x)) return;
  // A step below the highest: the maximum it pushes up stays inside too.
  x = std::clamp(x, -kLargestScaleValue, kLargestScaleValue - 1);
  if (x == min_) return;
  if (x >= max_) max_ = x + 1;
  min_ = x;
  if (value_ < scaleStart_) value_ = scaleStart_;
  FullUnlessLoading();
}

void RGauge::SetMrkerVal(double x) {
  if (x == marker_) return;
  // Read from a stream, the marker is taken as stored: the scale it was
  // held to is drawn later.
  if (!loading_ && x > max_) x = max_;
  if (!loading_ && x < scaleStart_) x = scaleStart_;
  marker_ = x;
  // With the marker off, the marker layer is just the ring, so it need not be made again.
  if (markerOn_ && valid_)
    DrawMarker();
  else if (valid_)
    DrawNeedle();
}

void RGauge::SetValue(double x) {
  // Averaging comes before the test for an unchanged value, so equal readings still enter the
  // history.
  if (UseAveraging) x = history_.Push(x, averaging_);
  const bool noReading = std::isnan(x);  // an empty dial: no needle, dashes in the readout
  // NaN differs from itself, so a repeated missing reading needs a test of its own.
  if (x == value_ || (noReading && std::isnan(value_))) return;
  value_ = noReading ? x : std::min(std::max(x, scaleStart_), scaleEnd_);
  if (valid_)
    DrawNeedle();
  else if (!loading_)
    DrawGauge();
}

// Linear over the drawn scale, not over min_ and max_: on a scale of 0 to 100 with angles 40 to
// 320, 50 gives 180, straight up. It needs the scaleStart_ and scaleEnd_ that CalcStep sets.
double RGauge::Value2Angle(double v) const {
  return startAngle_ + (v - scaleStart_) * (endAngle_ - startAngle_) / (scaleEnd_ - scaleStart_);
}

double RGauge::Angle2Value(double a) const {
  return scaleStart_ + (a - startAngle_) * (scaleEnd_ - scaleStart_) / (endAngle_ - startAngle_);
}

// The point r pixels from the centre at dial angle t: t = 0 lies below the centre, t = 90 to its
// left.
QPoint RGauge::PointAt(double r, double t) const {
  return {cx_ - Trunc(round(r * std::sin(t * kDeg))), cy_ + Trunc(round(r * std::cos(t * kDeg)))};
}

TColor RGauge::NeedleColor() const {
  const TColor base = needle_.Color();
  if (!autoNeedle_) return base;
  if (showDanger_ && value_ > max_) return clrDanger_;
  // Blends from the needle's own colour at cautionBegin_ to the full caution colour at max_. From
  // 85 to 100, a value of 91 gives f = 0.4, so a channel going from 0 to 255 becomes 102. The last
  // condition keeps the division from meeting zero.
  if (showCaution_ && cautionBegin_ <= value_ && value_ <= max_ && max_ != cautionBegin_) {
    const double f = (value_ - cautionBegin_) / (max_ - cautionBegin_);
    TColor out = 0;
    for (int shift : {0, 8, 16}) {
      const int b = (base >> shift) & 0xFF, c = (clrCaution_ >> shift) & 0xFF;
      out |= ((b + Trunc((c - b) * f)) & 0xFF) << shift;
    }
    return out;
  }
  return base;
}

// ---------------------------------------------------------------------------
// Drawing

void RGauge::paintEvent(QPaintEvent*) {
  // Nothing is painted until DrawMarker has filled the layer for the first time.
  if (layers_[kMarker].isNull()) return;
  QPainter p(this);
  PaintNeedleLayer(p);
}

void RGauge::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  FullUnlessLoading();
}

// x is a fraction of the resize area. With D_ 300, no border and x 0.8, the radius is 120 and the
// shape lies 30 inside D_; the half dial's skirt is drawn in by the same 30, so nested shapes keep
// an even margin.
void RGauge::DrawDialShape(QPainter& p, double x) const {
  const double A = D_ - 2.0 * borderSize_;
  DrawShape(p, Trunc(A * x * 0.5 + 0.5), Trunc(cy_ + h_ - (D_ - A * x) * 0.5));
}

// The disc of radius r, or for a half dial its upper half over the skirt
// that ends above the row `bottom`.
void RGauge::DrawShape(QPainter& p, int r, int bottom) const {
  if (mode_ == gmFull) {
    p.drawEllipse(QRect(cx_ - r, cy_ - r, 2 * r, 2 * r));
    return;
  }
  QPainterPath path;
  path.moveTo(cx_ + r, cy_);
  path.arcTo(QRectF(cx_ - r, cy_ - r, 2 * r, 2 * r), 0, 180);
  path.lineTo(cx_ - r, bottom - 1);
  path.lineTo(cx_ + r, bottom - 1);
  path.closeSubpath();
  p.drawPath(path);
}

void RGauge::ResumeDeferred() {
  // The flag is cleared before drawing, as DrawGauge would otherwise return at once.
  if (!std::exchange(deferred_, false)) return;
  if (!valid_ && !loading_) DrawGauge();
}

// The order is binding. CalcStep measures labels, so it needs the scaled fonts and rBegin_; the
// caution angles, the value limits and the readout need the scale it finds; the needle needs its
// centre and size before DrawStatic paints the hub.
void RGauge::DrawGauge() {
  if (deferred_) {
    valid_ = false;  // drawn by ResumeDeferred
    return;
  }
  ++fullRedraws_;
  // At least one pixel each way, so that the images exist and H / W has a divisor.
  const int W = std::max(1, width()), H = std::max(1, height());
  D_ = std::min(W, H);
  minSize_ = std::min(minimumWidth(), minimumHeight());
  cx_ = W / 2;
  cy_ = H / 2;
  double A = GetResizeArea();
  // Scaled with the dial, a font stays no taller than the largest gauge.
  for (std::size_t i = 0; i < 3; ++i)
    fonts_[i].setPixelSize(std::clamp(Trunc(A * fontRatio_[i] + 0.5), 1, kMaxGaugePixels));
  // The half dial is D_ wide and D_ x (0.5 + hhMult_) high, and the tighter side decides. For 400
  // x 240 and hhMult_ 0.25, 0.75 exceeds 0.6, so D_ is 320, the skirt 80 and cy_ 160, filling the
  // 240 rows. The fonts were scaled before this, on the smaller window side that SetFont and
  // Loaded also use.
  if (mode_ == gmHalf) {
    D_ = 0.5 + hhMult_ > static_cast<double>(H) / W ? H / (0.5 + hhMult_) : W;
    h_ = Trunc(D_ * hhMult_);
    if (H < W) cy_ = Trunc(D_ * 0.5);
    A = GetResizeArea();
  }
  auto radius = [&](double f) { return Trunc(A * f * 0.5 + 0.5); };
  rOut_ = radius(diamMax_);
  rTick_ = radius(diamTic_);
  rArc_ = radius(diamArc_);
  rBegin_ = radius(diamMid_);
  rAlarm_ = radius(diamAlm_);
  penW_ = Trunc(A * 0.01 / 3 + 0.5);
  CalcStep();
  labelRadius_ = rBegin_ - labelSize_ / 2;
  const double minor = MinorStep();
  // Caution starts 15% of the scale below max_, moved onto a minor tick: for a scale of 0 to 100,
  // max_ 100 and ticks of 2, 85 / 2 = 42.5 becomes 43, so it starts at 86.
  cautionBegin_ = scaleStart_ + rnd_div(max_ - 0.15 * (scaleEnd_ - scaleStart_) - scaleStart_, minor) * minor;
  cautionAngle_ = Value2Angle(cautionBegin_);
  dangerAngle_ = Value2Angle(max_);
  // The scale may have moved since the value was set. NaN fails both comparisons and stays.
  if (value_ > scaleEnd_) value_ = scaleEnd_;
  if (value_ < scaleStart_) value_ = scaleStart_;
  SetupReadout();
  needle_.SetCenter(cx_, cy_);
  needle_.SetSize(Trunc(A));
  LayOutBorder();
  // Must come before DrawMarker and DrawNeedle, which return at once on an invalid gauge.
  valid_ = true;
  DrawStatic();
  DrawMarker();
  if (transparent_) SetWindowRegion();
}

void RGauge::DrawStatic() {
  TDialPictures& pictures = DialPictures();
  // A picture found under the key replaces all the drawing below, so whatever alters that drawing
  // must be part of StaticKey; otherwise a gauge would show the picture of other settings.
  const std::string key = StaticKey();
  if (const QImage* shared = pictures.Find(key)) {
    layers_[kRing] = *shared;
    return;
  }
  const int W = std::max(1, width()), H = std::max(1, height());
  // The dial's shape (black on white) and its face are only steps toward
  // the ring layer: one pair of buffers serves every gauge of the window thread.
  static QImage mask, face;
  if (mask.size() != QSize(W, H)) mask = QImage(W, H, QImage::Format_RGB32);
  if (face.size() != QSize(W, H)) face = QImage(W, H, QImage::Format_RGB32);
  mask.fill(Qt::white);
  {
    QPainter p(&mask);
    // The same pen width as the face's outline, so the mask takes in that outline too.
    p.setPen(Pen(clBlack, penW_));
    p.setBrush(Qt::black);
    DrawDialShape(p, diamMax_);
  }
  face.fill(Qt::black);
  {
    QPainter p(&face);
    p.setPen(Pen(clrORing_, penW_));
    p.setBrush(Q(clrInside_));
    DrawDialShape(p, diamMax_);
    if (showCaution_) DrawHiCaution(p);
    if (showDanger_) DrawHiDanger(p);
    // The caution and danger sectors reach inward past the scale; this inner shape covers them up
    // to diamMid_ and leaves coloured bands. Hub, titles and ticks follow so that they end up on
    // top.
    p.setPen(Pen(clrInside_, penW_));
    p.setBrush(Q(clrInside_));
    DrawDialShape(p, diamMid_);
  }
  needle_.DrawHub(face);
  {
    QPainter p(&face);
    DrawTitles(p);
    DrawTicksLabels(p);
  }
  // A new buffer: the one the gauge had is shared with the pictures kept.
  QImage ring(W, H, QImage::Format_RGB32);
  ring.fill(Q(clrBkgnd_));
  {
    QPainter p(&ring);
    DrawBorder(p);
    const TColor alarm = alarmOn_ ? clrAlmOn_ : clrAlmOff_;
    p.setPen(Pen(alarm, 0));
    p.setBrush(Q(alarm));
    DrawDialShape(p, diamAlm_);
    if (!alarmOn_) {
      const TColor sel = selectOn_ ? clrSelOn_ : clrSelOff_;
      p.setPen(Pen(sel, 0));
      p.setBrush(Q(sel));
      DrawDialShape(p, diamSel_);
    }
  }
  // The face replaces the rings inside the mask's black shape.
  for (int y = 0; y < H; ++y) {
    auto* out = reinterpret_cast<QRgb*>(ring.scanLine(y));
    const auto* m = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
    const auto* f = reinterpret_cast<const QRgb*>(face.constScanLine(y));
    // The top byte of an RGB32 pixel carries no colour, so the test leaves it out.
    for (int x = 0; x < W; ++x)
      if ((m[x] & 0xFFFFFF) == 0) out[x] = f[x];
  }
  layers_[kRing] = ring;
  pictures.Keep(key, ring);
}

// Tries the steps in table order and keeps the first whose labels fit along the arc; if none fits,
// the last one stays. The scale ends, stepIndex_ and labelSize_ remain as the accepted pass set
// them. With the danger zone shown, the scale extends past max_ by a tenth of it.
void RGauge::CalcStep() {
  const double top = max_ + (showDanger_ ? max_ * 0.1 : 0);
  const double span = top - min_;
  const QFontMetrics fm(fonts_[0]);
  auto labelSize = [&](double v, int i) {
    const QString s = QString::fromStdString(FormatFloat(LabelFormat(i), v));
    const double w = fm.horizontalAdvance(s), h = fm.height();
    return Trunc(std::sqrt(w * w + h * h));
  };
  for (int i = 0; i < 16; ++i) {
    const double step = kSteps[static_cast<std::size_t>(i)];
    stepIndex_ = i;
    scaleStart_ = rnd_div(min_, step) * step;
    scaleEnd_ = rnd_div(top, step) * step;
    // The diagonal of the larger end label, plus 2, is its size in any direction around the dial.
    labelSize_ = 2 + std::max(labelSize(scaleStart_, i), labelSize(scaleEnd_, i));
    const int labelR = rBegin_ - labelSize_ / 2;
    const int arc = Trunc((endAngle_ - startAngle_) / 360.0 * 2 * std::numbers::pi * labelR);
    const int n = Trunc(span / step + 0.5);
    // For 280 degrees at radius 100 the arc is 488 pixels; labels of 30 allow 17.3 steps. A span
    // of 110 in steps of 5 needs 22 and fails, in steps of 10 it needs 11 and passes.
    if (static_cast<double>(arc) / labelSize_ + 1 >= n) return;
  }
}

void RGauge::DrawHiDanger(QPainter& p) {
  p.setPen(Pen(clrDanger_, 1));
  p.setBrush(Q(clrDanger_));
  p.drawPath(Sector(QPointF(cx_, cy_), rArc_, dangerAngle_, endAngle_));
}

// The band widens from nothing at cautionAngle_ to its full width at dangerAngle_. Its inward edge
// of colour is left to the inner shape; its outer edge is a circle through P1 and P2 whose centre
// Z lies on the danger ray, k inside rArc_. For rArc_ 100, rBegin_ 80 and 60 degrees between the
// angles, c is 40, s 69.3 and k 8400 / 120 = 70.
void RGauge::DrawHiCaution(QPainter& p) {
  const double delta = (dangerAngle_ - cautionAngle_) * kDeg;
  const double c = rBegin_ * std::cos(delta), s = rBegin_ * std::sin(delta);
  // In floating point: a dial drawn from extreme stored sizes has radii
  // whose square no int holds.
  const double r = rArc_;
  const double k = r == c ? 0 : (r * r - 2 * r * c + c * c + s * s) / (2 * r - 2 * c);
  const QPoint Z = PointAt(rArc_ - k, dangerAngle_);
  const QPoint P2 = PointAt(rArc_, dangerAngle_);
  const QPoint P1 = PointAt(rBegin_, cautionAngle_);
  const double t2 = DialAngle(Z, P2);
  // Brought within one turn below t2, so that the sweep runs clockwise from P1 to P2: 170 against
  // -150 becomes -190, a sweep of 40.
  double t1 = DialAngle(Z, P1);
  while (t1 > t2) t1 -= 360;
  while (t1 <= t2 - 360) t1 += 360;
  p.setPen(Pen(clrCaution_, 1));
  p.setBrush(Q(clrCaution_));
  p.drawPath(Sector(Z, round(k), t1, t2));
}

void RGauge::DrawTicksLabels(QPainter& p) {
  const double step = kSteps[static_cast<std::size_t>(stepIndex_)];
  const int div = kDivisions[static_cast<std::size_t>(stepIndex_)];
  const double minor = step / div;
  const QFontMetrics fm(fonts_[0]);
  p.setFont(fonts_[0]);
  // The quotient should be whole; adding 0.4 keeps 9.9999999 from being cut to 9 and losing the
  // last label.
  const int n = Trunc((scaleEnd_ - scaleStart_) / step + 0.4);
  for (int i = 0; i <= n; ++i) {
    const double v = scaleStart_ + i * step;
    const double t = Value2Angle(v);
    p.setPen(Pen(clrTicks_, 1));
    p.drawLine(PointAt(rTick_, t), PointAt(rBegin_, t));
    const QString s = QString::fromStdString(FormatFloat(LabelFormat(stepIndex_), v));
    const QPoint at = PointAt(labelRadius_, t);
    const QRect box(at.x() - fm.horizontalAdvance(s) / 2, at.y() - fm.height() / 2, fm.horizontalAdvance(s),
                    fm.height());
    // Clears whatever was painted behind the text.
    p.fillRect(box, Q(clrInside_));
    p.setPen(Q(fontColor_[0]));
    p.drawText(box, Qt::AlignLeft | Qt::AlignTop, s);
    // Minor ticks fill the gap after each major tick but the last: a step of 10 in 5 divisions
    // puts them at 2, 4, 6 and 8.
    if (i < n)
      for (int j = 1; j < div; ++j) {
        p.setPen(Pen(clrTicks_, 1));
        const double tm = Value2Angle(v + j * minor);
        p.drawLine(PointAt(rTick_, tm), PointAt(rArc_, tm));
      }
  }
}

void RGauge::DrawTitles(QPainter& p) {
  const double A = GetResizeArea();
  const int hubR = Trunc(A * needle_.HubSize() * 0.5 + 0.5);
  // Halfway between the hub's edge and the inner edge of the labels: hubR 20, rBegin_ 110 and
  // labelSize_ 30 give 20 + 60 / 2 = 50 pixels above and below the centre.
  const int offset = hubR + (rBegin_ - labelSize_ - hubR) / 2;
  auto title = [&](const std::string& text, std::size_t i, int sign) {
    const QFont& f = fonts_[i];
    if (text.empty()) return;
    const QString s = QString::fromStdString(text);
    const QFontMetrics fm(f);
    const int tw = fm.horizontalAdvance(s), th = std::abs(fm.height());
    const QRect box(cx_ - tw / 2, cy_ + sign * offset - th / 2, tw, th);
    p.setFont(f);
    p.fillRect(box, Q(clrInside_));
    p.setPen(Q(fontColor_[i]));
    p.drawText(box, Qt::AlignLeft | Qt::AlignTop, s);
  };
  title(titleUpper_, 1, -1);
  title(titleLower_, 2, 1);
}

void RGauge::SetupReadout() {
  if (!show7Seg_) return;
  // Changes of the readout come back through its change event; keep them
  // from drawing while the layers are rebuilt.
  const bool wasValid = valid_;
  valid_ = false;
  const double A = GetResizeArea();
  display_.SetSize(A);
  display_.SetFormatStr(ReadoutFormat(stepIndex_));
  display_.SetMaxVal(scaleEnd_);
  display_.SetMinVal(scaleStart_);
  display_.SetDispVal(value_);
  if (!display_.Valid()) display_.Draw7Seg();
  // Placement comes last because the half dial needs the final PixelWidth. A full dial centres the
  // readout in the open gap at the bottom; a half dial puts it in the skirt's lower left corner, 3
  // pixels in.
  if (mode_ == gmFull) {
    display_.SetFCenterX(cx_);
    display_.SetFCenterY(cy_ + rBegin_ - labelSize_ / 2);
  } else {
    display_.SetFCenterX(cx_ - rOut_ + display_.PixelWidth() / 2 + 3);
    display_.SetFCenterY(Trunc(cy_ + h_ - (D_ - A * diamMax_) * 0.5 - display_.PixelHeight() / 2 - 3));
  }
  valid_ = wasValid;
}

void RGauge::DrawMarker() {
  if (!valid_) return;
  QImage& layer = layers_[kMarker];
  if (!markerOn_) {
    layer = layers_[kRing];  // shared: the same picture
  } else {
    // The marker needs pixels of its own, since the ring is shared with the kept pictures.
    CopyLayer(layer, layers_[kRing]);
    const double A = GetResizeArea();
    const double t = Value2Angle(marker_);
    const int R = Trunc(A * diamSel_ / 2.1 + 0.5);
    // The marker is a wedge with its point on the arc, opening outward to R. M1 and M2 only set
    // its opening angle; its length is m, so R 145 and rArc_ 115 give 30.
    const double m = R - rArc_;
    const double d = m / 3;
    const QPoint T = PointAt(R - d * kRoot2Half, t);
    const double u = (t + 135) * kDeg;
    const QPoint M1(Trunc(T.x() - round(d * std::sin(u))), Trunc(T.y() + round(d * std::cos(u))));
    const QPoint M2(Trunc(T.x() - round(d * std::cos(u))), Trunc(T.y() - round(d * std::sin(u))));
    QPainter p(&layer);
    p.setPen(Pen(clrMarker_, 1));
    p.setBrush(Qt::white);
    p.drawPath(NarrowSector(PointAt(rArc_, t), Trunc(m), M1, M2));
  }
  DrawNeedle();
}

void RGauge::DrawNeedle() {
  if (!valid_) return;
  ++needleRedraws_;
  if (show7Seg_) {
    const bool wasValid = valid_;
    valid_ = false;  // the readout's own redraw requests are part of this one
    display_.SetDispVal(value_);
    valid_ = wasValid;
  }
  // Without a reading the former angle stays, and PaintNeedleLayer leaves the needle out.
  if (!std::isnan(value_)) needle_.SetNdlAngl(Value2Angle(value_));
  // Only queues a repaint, so several changes in a row can end in one painting.
  update();
}

// The needle layer is not kept: the window paints it over the marker layer
// (a new value costs no copy of the dial, and a gauge holds no picture of its own).
void RGauge::PaintNeedleLayer(QPainter& p) const {
  // The readout comes before the needle, which therefore passes over it.
  p.drawImage(0, 0, layers_[kMarker]);
  if (show7Seg_) display_.CopyBmp(p);
  if (!std::isnan(value_)) needle_.Draw(p, NeedleColor());
}

// Composes on a copy so that the marker layer stays free of the needle; before the first drawing
// the result is a null image.
QImage RGauge::NeedleLayer() const {
  if (layers_[kMarker].isNull()) return {};
  QImage layer = layers_[kMarker].copy();
  QPainter p(&layer);
  PaintNeedleLayer(p);
  return layer;
}

}  // namespace talmik7
