// What the bar gauge and the multi-bar gauge share: the 1-2-5 scale search,
// the readout's number format, the alarm/select/border rings, the colour
// bands along a bar, the averaging history, title wrapping and the font
// bookkeeping that keeps a font's proportion to the gauge's smaller side.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdlib>
#include <string>

#include "gauges/BandedValue.h"
#include "vcl/Colors.h"
#include "vcl/Fonts.h"
#include "vcl/PropertyTable.h"

class QPainter;

namespace talmik7 {

enum TBarOrient { boVertical = 0, boHorizontal = 1 };
enum TDigitalLink { dlBar = 0, dlMarker = 1 };

// Truncation towards zero into int, held inside a range that pixel
// arithmetic can take (far-off values and NaN never overflow the cast).
int BarTrunc(double x);

// The scale of a range: a step of 1, 2 or 5 times a power of ten chosen to
// give about five steps, with both ends on whole steps.
struct TBarScale {
  double Step = 2;
  int MinorTicks = 3;   // minor ticks between two major ticks
  double ScaleMax = 0;  // FScaleMax
  double ScaleMin = 0;  // FScaleMin
  int N = 0;            // major steps; 0 when the ends meet (nothing to divide)

  // Value of major tick i counted from the maximum end / the minimum end.
  double FromMax(int i) const { return ScaleMax - i * Step; }
  double FromMin(int i) const { return ScaleMin + i * Step; }
  double Span() const { return ScaleMax - ScaleMin; }
};

// The step search for the range min..max (Scale_Bar).
TBarScale Scale_Bar(double maximum, double minimum);

// The readout's pattern by the limits: "#0", "#0.0" or ".000".
const char* BarReadoutFormat(double maximum, double minimum);

// A rectangle as the drawing arithmetic uses it: right and bottom are the
// first pixels outside.
struct TBarRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  void Inset(int d) { left += d, top += d, right -= d, bottom -= d; }
  QRect Q() const { return QRect(left, top, right - left, bottom - top); }
};

// The three rings from the edge inwards (alarm, select, border) and the
// inside fill of a w x h picture; returns the inside rectangle.
struct TBarRings {
  double SizeAlarm = 0.05, SizeSelect = 0.09;
  TColor AlarmOn = clRed, AlarmOff = clBlack, SelectOn = clWhite, SelectOff = clTeal;
  TColor Border = clSilver, Inside = clBlack;
  bool ShowAlarm = false, ShowSelect = false;
};
TBarRect DrawBarRings(QPainter& p, int w, int h, const TBarRings& rings);

// Fills [from, to) of a rectangle (VCL FillRect: right and bottom edges
// excluded) and draws a 1-pixel frame of the same extent.
void FillBarRect(QPainter& p, int left, int top, int right, int bottom, TColor c);
void FrameBarRect(QPainter& p, int left, int top, int right, int bottom, TColor c);

// Opaque text: the text box filled with `bg`, then the text in `fg`, top-left
// at (x, y).
void TextOutOpaque(QPainter& p, int x, int y, const QString& s, const QFont& f, TColor fg, TColor bg);

// The 20 newest raw values, newest first; Push returns the mean of the newest
// `count` after storing v.
using TBarHistory = TValueHistory;

// Wraps `text` into lines no wider than `width` pixels in font metrics `fm`
// (SplitTitles): at spaces where it can, else cut into equal pieces. Always
// ends: a piece never gets shorter than one character and a width of zero or
// less keeps the text as one line.
void SplitTitles(const QString& text, QStringList& lines, int width, const QFontMetrics& fm);

// A gauge font: the face and pixel height to draw with, its colour, and its
// height as a fraction of the gauge's smaller side.
struct TBarFont {
  QFont Font;
  std::string Name;  // the face as named in templates ("Times New Roman")
  TColor Color = clWhite;
  double Ratio = 0;

  static TBarFont Make(const char* name, int pixels, TColor color);
  // Takes a font from a font chooser or a dialog.
  void Assign(const QFont& f, TColor color);
  int PixelHeight() const;
  void SetPixelHeight(int px);
  // Keeps the proportion: height = trunc(minSide x ratio + 0.5).
  void Rescale(double minSide);
  void Measure(double minSide) {
    if (minSide > 0) Ratio = PixelHeight() / minSide;
  }
};

// Rows of a gauge font in a property table: its colour, its height (negative:
// pixels, as the stream keeps it) and its face name. `font` reaches the
// gauge's TBarFont; `changed(gauge, font)` runs after a change.
template <class C, class Access, class Changed>
void AppendFontRows(TPropTable<C>& into, const std::string& prefix, TColor color, int heightPx, const char* name,
                    Access font, Changed changed) {
  TPropInfo<C> clr;
  clr.Name = prefix + ".Color";
  clr.Type = TPropType::Color;
  clr.Initial = std::int32_t{color};
  clr.Get = [font](const C& g) { return TPropValue(std::int32_t{font(const_cast<C&>(g)).Color}); };
  clr.Set = [font, changed](C& g, const TPropValue& v) {
    const TColor c = std::get<std::int32_t>(v);
    if (font(g).Color == c) return;
    font(g).Color = c;
    changed(g, font(g));
  };
  TPropInfo<C> h;
  h.Name = prefix + ".Height";
  h.Type = TPropType::Integer;
  h.Initial = std::int32_t{-heightPx};
  h.Get = [font](const C& g) { return TPropValue(std::int32_t{-font(const_cast<C&>(g)).PixelHeight()}); };
  h.Set = [font, changed](C& g, const TPropValue& v) {
    const int px = std::abs(std::get<std::int32_t>(v));
    if (px == 0 || font(g).PixelHeight() == px) return;
    font(g).SetPixelHeight(px);
    changed(g, font(g));
  };
  TPropInfo<C> n;
  n.Name = prefix + ".Name";
  n.Type = TPropType::String;
  n.Initial = std::string(name);
  n.Get = [font](const C& g) { return TPropValue(font(const_cast<C&>(g)).Name); };
  n.Set = [font, changed](C& g, const TPropValue& v) {
    const std::string& name = std::get<std::string>(v);
    if (font(g).Name == name) return;
    font(g).Name = name;
    font(g).Font.setFamily(MapFontFamily(QString::fromStdString(name)));
    changed(g, font(g));
  };
  into.push_back(std::move(clr));
  into.push_back(std::move(h));
  into.push_back(std::move(n));
}

}  // namespace talmik7
