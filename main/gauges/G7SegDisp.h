// The slanted seven-segment readout that the gauges embed: it renders its
// value into a bitmap of its own, sized for the widest number of its range,
// and the owning gauge copies that bitmap onto its drawing at a centre it
// chooses. The readout does not know its owner; every change of its
// appearance is reported through OnChange, which the owner answers with
// Draw7Seg and a redraw.
#pragma once

#include <QImage>
#include <QLine>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "vcl/Colors.h"
#include "vcl/PropertyTable.h"

class QPainter;

namespace talmik7 {

// Segment bits: 0 = a (top), 1 = b (upper right), 2 = c (lower right),
// 3 = d (bottom), 4 = e (lower left), 5 = f (upper left), 6 = g (middle).
inline constexpr std::array<unsigned char, 10> kSegmentMasks = {0x3F, 0x06, 0x5B, 0x4F, 0x66,
                                                                0x6D, 0x7D, 0x07, 0x7F, 0x6F};

// The glyphs of one pixel height and two colours: ten digits, the minus sign
// and the decimal point.
class Digit7Seg {
 public:
  Digit7Seg(int pixelHeight, TColor background, TColor digit);

  int Border() const { return border_; }
  int LineW() const { return lw_; }
  int Width() const { return gw_; }  // of a digit glyph
  int GlyphHeight() const { return gh_; }
  int SegmentLength() const { return L_; }     // vertical segments
  int HorizontalLength() const { return W_; }  // horizontal segments
  int Slant() const { return sa_; }            // across a vertical segment
  int PointWidth() const { return point_.isNull() ? 0 : point_.width(); }
  int MinusWidth() const { return minus_.isNull() ? 0 : minus_.width(); }
  // Segment i (0 = a .. 6 = g) of a digit glyph, in glyph coordinates.
  QLine Segment(int i) const { return seg_[static_cast<std::size_t>(i)]; }
  const QImage& DigitImage(int d) const { return digits_[static_cast<std::size_t>(d)]; }

  // Moves x left by the glyph's width and draws the glyph there.
  void PutDigitBmp(QPainter& p, int& x, int y, int digit) const;
  void PutPointBmp(QPainter& p, int& x, int y) const;
  void PutMinusBmp(QPainter& p, int x, int y) const;
  // Moves x left by a digit glyph's width and draws a dash centred there.
  void PutDashBmp(QPainter& p, int& x, int y) const;
  // Box width for a text: both borders, the minus glyph when asked for, a
  // digit glyph per digit and a point glyph per decimal separator.
  int CalcWidth(std::string_view text, bool minus) const;

 private:
  int lw_ = 1, gh_ = 0, L_ = 0, sa_ = 0, sb_ = 0, border_ = 0, W_ = 0, pad_ = 0, gw_ = 0;
  std::array<QLine, 7> seg_{};
  std::array<QImage, 10> digits_{};
  QImage minus_, point_;
};

class TG7SegDisp {
 public:
  TG7SegDisp() = default;
  TG7SegDisp(const TG7SegDisp&) = delete;
  TG7SegDisp& operator=(const TG7SegDisp&) = delete;

  // Published.
  TColor ColorBkgnd() const { return bkgnd_; }
  TColor ColorDigit() const { return digit_; }
  TColor ColorBorder() const { return border_; }
  double Height() const { return fracHeight_; }
  void SetBkgndClr(TColor c);
  void SetDigitClr(TColor c);
  void SetOutlnClr(TColor c);
  void SetFFracHeight(double x);

  void SetSize(double x);
  void SetFCenterX(int x) { cx_ = x; }
  void SetFCenterY(int y) { cy_ = y; }
  void SetMaxVal(double x);
  void SetMinVal(double x);
  void SetFormatStr(const std::string& f);
  // Shows x, held to the range; renders only when the shown value changes.
  void SetDispVal(double x);

  void Draw7Seg();  // rebuilds glyphs, width and bitmap, then renders
  void Display();   // renders the value into the bitmap
  // Draws the bitmap centred on the centre point.
  void CopyBmp(QPainter& p) const;

  double Value() const { return value_; }
  double MinVal() const { return min_; }
  double MaxVal() const { return max_; }
  double Size() const { return size_; }
  const std::string& FormatStr() const { return format_; }
  int CenterX() const { return cx_; }
  int CenterY() const { return cy_; }
  int LineWidth() const { return lw_; }
  int PixelHeight() const { return pixelHeight_; }
  int PixelWidth() const { return pixelWidth_; }
  bool Valid() const { return valid_; }
  const Digit7Seg* Glyphs() const { return glyphs_.get(); }
  const QImage& Bitmap() const { return bitmap_; }
  // How often the digits were rendered: an unchanged value costs nothing.
  int RenderCount() const { return renders_; }

  std::function<void(TG7SegDisp*)> OnChange;

  static const TPropTable<TG7SegDisp>& Properties();

 private:
  void Changed();

  int lw_ = 1;
  int cx_ = 0, cy_ = 0;
  double value_ = 88.8;
  double min_ = 0.0, max_ = 99.9;
  double size_ = 0.0;
  double fracHeight_ = 0.0;
  bool valid_ = false;
  TColor bkgnd_ = clNavy;
  TColor digit_ = clAqua;
  TColor border_ = clNavy;
  std::shared_ptr<const Digit7Seg> glyphs_;  // shared by the readouts drawn alike
  std::string format_ = "#0.0";
  QImage bitmap_;
  int pixelHeight_ = 20;
  int pixelWidth_ = 100;
  int renders_ = 0;
};

}  // namespace talmik7
