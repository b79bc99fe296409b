#include "gauges/G7SegDisp.h"

#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <vector>

#include "gauges/GaugeLimits.h"
#include "vcl/Format.h"
#include "vcl/Numbers.h"

namespace talmik7 {

namespace {

constexpr double kSin10 = 0.17364817766693033;  // the slant of the glyphs

// The pixel height of a fraction of a size: trunc(fraction x size + 0.5),
// no taller than the size itself (a readout taller than its gauge is not
// seen) nor than kMaxReadoutPixels.
int PixelHeightOf(double fraction, double size) {
  const int tallest = std::clamp(Trunc(size), 0, kMaxReadoutPixels);
  return std::clamp(Trunc(fraction * size + 0.5), 0, tallest);
}

// The decimal separator that FormatFloat writes.
char DecimalSep() {
  const std::string sep = FormatSettings().DecimalSeparator;
  return sep.empty() ? '.' : sep[0];
}

QImage FilledImage(int w, int h, TColor bg) {
  if (w <= 0 || h <= 0) return {};
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(ToQColor(bg));
  return img;
}

QPen SegmentPen(TColor fg, int lw) {
  QPen pen(ToQColor(fg));
  pen.setWidth(lw);
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  return pen;
}

// The glyph set of a height and colours: readouts drawn alike (a panel of
// alike dials) share one instead of drawing a dozen images each. The few
// kept last are remembered.
std::shared_ptr<const Digit7Seg> GlyphsOf(int height, TColor bg, TColor fg) {
  struct Kept {
    int height;
    TColor bg, fg;
    std::shared_ptr<const Digit7Seg> glyphs;
  };
  static constexpr std::size_t kKept = 8;  // sizes and colours on one panel
  static std::vector<Kept> kept;           // the window thread's: readouts are drawn there
  for (std::size_t i = 0; i < kept.size(); ++i)
    if (kept[i].height == height && kept[i].bg == bg && kept[i].fg == fg) {
      std::rotate(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(i),
                  kept.begin() + static_cast<std::ptrdiff_t>(i) + 1);
      return kept.front().glyphs;
    }
  auto glyphs = std::make_shared<const Digit7Seg>(height, bg, fg);
  kept.insert(kept.begin(), Kept{height, bg, fg, glyphs});
  if (kept.size() > kKept) kept.pop_back();
  return glyphs;
}

}  // namespace

Digit7Seg::Digit7Seg(int H, TColor bg, TColor fg) {
  // Below 14 pixels the stroke stays one pixel wide, so the point still shows.
  lw_ = std::max(1, H / 14);
  gh_ = (13 * H) / 16 - lw_;
  L_ = (gh_ - 6 * lw_) / 2;
  sa_ = Trunc(2 * L_ * kSin10 + 0.5) / 2;
  sb_ = Trunc(2 * lw_ * kSin10 + 0.5) / 2;
  border_ = (H - gh_) / 2;
  W_ = (4 * L_) / 3;
  pad_ = W_ / 6;
  pad_ = pad_ < sa_ + sb_ ? 0 : pad_ - (sa_ + sb_);
  gw_ = 2 * (sa_ + sb_) + W_ + 4 * lw_ + pad_;

  const int lw = lw_, L = L_, W = W_;
  QLine& a = seg_[0];
  QLine& b = seg_[1];
  QLine& c = seg_[2];
  QLine& d = seg_[3];
  QLine& e = seg_[4];
  QLine& f = seg_[5];
  QLine& g = seg_[6];
  a.setLine(2 * (lw + sa_ + sb_) + pad_, lw, 2 * (lw + sa_ + sb_) + pad_ + W, lw);
  b.setLine(a.x2() + lw, 2 * lw, a.x2() + lw - sa_, 2 * lw + L);
  c.setLine(b.x2() - 2 * sb_, 4 * lw + L, b.x2() - 2 * sb_ - sa_, 4 * lw + 2 * L);
  d.setLine(c.x2() - lw, 5 * lw + 2 * L, c.x2() - lw - W, 5 * lw + 2 * L);
  e.setLine(d.x2() - lw, 4 * lw + 2 * L, c.x1() - W - 2 * lw, 4 * lw + L);
  f.setLine(b.x2() - W - 2 * lw, 2 * lw + L, b.x1() - W - 2 * lw, 2 * lw);
  g.setLine(e.x2() + lw + sb_, 3 * lw + L, e.x2() + lw + sb_ + W, 3 * lw + L);

  const QPen pen = SegmentPen(fg, lw);
  for (int digit = 0; digit < 10; ++digit) {
    QImage img = FilledImage(gw_, gh_, bg);
    if (!img.isNull()) {
      QPainter p(&img);
      p.setPen(pen);
      for (int s = 0; s < 7; ++s)
        if (kSegmentMasks[static_cast<std::size_t>(digit)] & (1u << s)) p.drawLine(seg_[static_cast<std::size_t>(s)]);
    }
    digits_[static_cast<std::size_t>(digit)] = std::move(img);
  }

  minus_ = FilledImage((3 * W) / 4 + 2 * lw, gh_, bg);
  if (!minus_.isNull()) {
    QPainter p(&minus_);
    p.setPen(pen);
    p.drawLine(lw, 3 * lw + L, minus_.width() - lw, 3 * lw + L);
  }

  point_ = FilledImage(2 * lw, gh_, bg);
  if (!point_.isNull()) {
    const int yb = 5 * lw + 2 * L;  // level with segment d
    if (lw > 1) {
      QPainter p(&point_);
      p.setPen(QPen(ToQColor(fg), 1));
      p.setBrush(ToQColor(fg));
      // Corners (lw div 2, yb - lw div 2) and ((3 lw) div 2 + 1, yb + lw div 2 + 1),
      // the far corner outside the shape.
      const QPoint tl(lw / 2, yb - lw / 2);
      const QPoint br((3 * lw) / 2, yb + lw / 2);
      p.drawEllipse(QRect(tl, br));
    } else if (point_.rect().contains(lw, yb)) {
      point_.setPixelColor(lw, yb, ToQColor(fg));
    } else if (point_.rect().contains(lw - 1, yb)) {
      point_.setPixelColor(lw - 1, yb, ToQColor(fg));
    }
  }
}

void Digit7Seg::PutDigitBmp(QPainter& p, int& x, int y, int digit) const {
  x -= gw_;
  const QImage& img = digits_[static_cast<std::size_t>(digit)];
  if (!img.isNull()) p.drawImage(x, y, img);
}

void Digit7Seg::PutPointBmp(QPainter& p, int& x, int y) const {
  x -= PointWidth();
  if (!point_.isNull()) p.drawImage(x, y, point_);
}

void Digit7Seg::PutDashBmp(QPainter& p, int& x, int y) const {
  x -= gw_;
  if (!minus_.isNull()) p.drawImage(x + (gw_ - minus_.width()) / 2, y, minus_);
}

void Digit7Seg::PutMinusBmp(QPainter& p, int x, int y) const {
  if (!minus_.isNull()) p.drawImage(x, y, minus_);
}

int Digit7Seg::CalcWidth(std::string_view text, bool minus) const {
  int w = 2 * border_;
  if (minus) w += MinusWidth();
  for (char ch : text) {
    if (ch >= '0' && ch <= '9')
      w += gw_;
    else if (ch == DecimalSep())
      w += PointWidth();
  }
  return w;
}

// ---------------------------------------------------------------------------

void TG7SegDisp::Changed() {
  // The owner's answer rebuilds; without one the next value rebuilds.
  valid_ = false;
  if (OnChange) OnChange(this);
}

void TG7SegDisp::SetBkgndClr(TColor c) {
  if (c == bkgnd_) return;
  bkgnd_ = c;
  Changed();
}

void TG7SegDisp::SetDigitClr(TColor c) {
  if (c == digit_) return;
  digit_ = c;
  Changed();
}

void TG7SegDisp::SetOutlnClr(TColor c) {
  if (c == border_) return;
  border_ = c;
  Changed();
}

void TG7SegDisp::SetFFracHeight(double x) {
  if (x == fracHeight_) return;
  fracHeight_ = x;
  pixelHeight_ = PixelHeightOf(x, size_);
  Changed();
}

void TG7SegDisp::SetSize(double x) {
  if (x == size_) return;
  size_ = x;
  pixelHeight_ = PixelHeightOf(fracHeight_, x);
  Changed();
}

void TG7SegDisp::SetMaxVal(double x) {
  if (x == max_) return;
  max_ = x;
  if (x < value_) value_ = x;
  Changed();
}

void TG7SegDisp::SetMinVal(double x) {
  if (x == min_) return;
  min_ = x;
  if (x > value_) value_ = x;
  Changed();
}

void TG7SegDisp::SetFormatStr(const std::string& f) {
  if (f == format_) return;
  format_ = f;
  Changed();
}

void TG7SegDisp::SetDispVal(double x) {
  if (x < min_) x = min_;
  if (x > max_) x = max_;
  const bool same = x == value_ || (std::isnan(x) && std::isnan(value_));
  if (same && valid_) return;
  value_ = x;
  if (valid_)
    Display();
  else
    Draw7Seg();
}

void TG7SegDisp::Draw7Seg() {
  glyphs_ = GlyphsOf(pixelHeight_, bkgnd_, digit_);
  const std::string lo = FormatFloat(format_, std::fabs(min_));
  const std::string hi = FormatFloat(format_, std::fabs(max_));
  const std::string& widest = hi.size() > lo.size() ? hi : lo;
  // A box wider than the largest gauge is not shown whole: the number is
  // drawn from the right and cut off at the left edge.
  pixelWidth_ = std::min(glyphs_->CalcWidth(widest, min_ < 0), kMaxGaugePixels);
  bitmap_ = pixelWidth_ > 0 && pixelHeight_ > 0 ? QImage(pixelWidth_, pixelHeight_, QImage::Format_RGB32) : QImage();
  Display();
  valid_ = true;
}

void TG7SegDisp::Display() {
  if (!glyphs_) return;
  lw_ = glyphs_->LineW();
  ++renders_;
  if (bitmap_.isNull()) return;
  QPainter p(&bitmap_);
  p.fillRect(bitmap_.rect(), ToQColor(bkgnd_));
  // The outline lies inside the box, one line width wide.
  const QColor outline = ToQColor(border_);
  const int w = bitmap_.width(), h = bitmap_.height();
  p.fillRect(0, 0, w, lw_, outline);
  p.fillRect(0, h - lw_, w, lw_, outline);
  p.fillRect(0, 0, lw_, h, outline);
  p.fillRect(w - lw_, 0, lw_, h, outline);

  const int border = glyphs_->Border();
  if (value_ < 0) glyphs_->PutMinusBmp(p, border, border);
  // No reading: a dash in each digit of the number's place.
  const bool dashes = std::isnan(value_);
  const std::string text = FormatFloat(format_, dashes ? 0.0 : std::fabs(value_));
  int x = pixelWidth_ - border;
  for (auto it = text.rbegin(); it != text.rend(); ++it) {
    if (*it >= '0' && *it <= '9' && dashes)
      glyphs_->PutDashBmp(p, x, border);
    else if (*it >= '0' && *it <= '9')
      glyphs_->PutDigitBmp(p, x, border, *it - '0');
    else if (*it == DecimalSep())
      glyphs_->PutPointBmp(p, x, border);
  }
}

void TG7SegDisp::CopyBmp(QPainter& p) const {
  if (bitmap_.isNull()) return;
  p.drawImage(cx_ - pixelWidth_ / 2, cy_ - pixelHeight_ / 2, bitmap_);
}

const TPropTable<TG7SegDisp>& TG7SegDisp::Properties() {
  using C = TG7SegDisp;
  static const TPropTable<C> table = {
      ColorProp<C>("ColorBkgnd", clNavy, clNavy, &C::ColorBkgnd, &C::SetBkgndClr),
      ColorProp<C>("ColorDigit", clAqua, clAqua, &C::ColorDigit, &C::SetDigitClr),
      ColorProp<C>("ColorBorder", clNavy, clNavy, &C::ColorBorder, &C::SetOutlnClr),
      FloatProp<C>("Height", 0.0, 0.0, &C::Height, &C::SetFFracHeight),
  };
  return table;
}

}  // namespace talmik7
