// Stand-in for the class-library helpers of vcl/ (Colors.h, Format.h,
// Numbers.h) until they land; removed when they do. Only what the gauges use.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace talmik7::vclshim {

using TColor = std::int32_t;
// Colours are stored with red in the low byte and blue in the third, the reverse of the usual
// RRGGBB notation: 0x800000 is dark blue and 0x0000FF is red.
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clTeal = 0x808000;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clBlue = 0xFF0000;
// Written as unsigned and cast, because the value has its top bit set and does not fit a signed
// 32-bit literal.
inline constexpr TColor clBackground = static_cast<TColor>(0x80000001u);

inline QColor ToQColor(TColor c) {
  // Anything in the top byte marks a system colour, and all of those map to one fixed blue. The
  // unsigned cast keeps the mask test independent of the sign.
  if (static_cast<std::uint32_t>(c) & 0xFF000000u)
    return QColor(0x3A, 0x6E, 0xA5);  // system colour
  return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

inline double RoundNumber(double value, double step) {
  const double q = value / step;
  const double f = std::floor(q);
  // With step 1, 2.5 stays at 2 and 2.51 becomes 3. Because floor goes towards minus infinity,
  // -2.5 gives -3.
  return q - f <= step * 0.5 ? f * step : f * step + step;
}

inline QFont MakeFontPx(const QString& name, int pixels) {
  QFont f(name == QLatin1String("Times New Roman") ? QStringLiteral("Liberation Serif") : name);
  // QFont rejects pixel sizes of zero or less, so 1 is the floor.
  f.setPixelSize(pixels > 0 ? pixels : 1);
  f.setStyleStrategy(QFont::NoAntialias);
  return f;
}

inline char DecimalSeparator() { return '.'; }

// "#0.0"-style patterns: digits before the point from '0' placeholders,
// decimals from the placeholders after it, half away from zero.
inline std::string FormatFloat(std::string_view pattern, double v) {
  const auto dot = pattern.find('.');
  int decimals = 0;
  if (dot != std::string_view::npos)
    for (char c : pattern.substr(dot + 1))
      if (c == '0' || c == '#') ++decimals;
  int minInt = 0;
  for (char c : pattern.substr(0, dot))
    if (c == '0') ++minInt;
  const double scale = std::pow(10.0, decimals);
  // Rounding the absolute value makes halves go away from zero on both sides: 2.25 with one
  // decimal becomes 2.3, and -2.25 becomes -2.3.
  const double r = std::round(std::fabs(v) * scale) / scale;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, r);
  std::string s = buf;
  // Without a '0' before the point the leading zero is dropped, so 0.5 under "#.00" reads .50.
  if (minInt == 0 && s.rfind("0", 0) == 0 && s.size() > 1 && s[1] == '.') s.erase(0, 1);
  if (minInt == 0 && s == "0") s.clear();
  // The sign depends on the rounded value, so -0.04 under "0.0" prints 0.0 and not -0.0.
  if (v < 0 && r != 0) s.insert(0, "-");
  for (char& c : s)
    if (c == '.') c = DecimalSeparator();
  return s;
}

}  // namespace talmik7::vclshim
