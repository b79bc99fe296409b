// Fonts of the shell's forms by the names the forms were designed with.
// TEMPORARY: stands in for MapFontFamily/MakeFontPx of main/vcl/Fonts.h and
// goes once those are in this branch.
#pragma once

#include <QFont>
#include <QString>

namespace talmik7::shell {

inline QString ShellFontFamily(const QString& name) {
  if (name == "Times New Roman") return "Liberation Serif";
  if (name == "Arial" || name == "MS Sans Serif" || name == "Small Fonts") return "Liberation Sans";
  if (name == "Verdana") return "DejaVu Sans";
  if (name == "Courier New") return "Liberation Mono";
  if (name == QString::fromUtf8("ＭＳ ゴシック") || name == QString::fromUtf8("細明體")) return "WenQuanYi Micro Hei";
  return name;
}

inline QFont FontPx(const QString& name, int pixels, bool bold = false) {
  QFont f(ShellFontFamily(name));
  f.setPixelSize(pixels);
  f.setBold(bold);
  return f;
}

// A size in points taken at 96 dpi.
inline QFont FontPt(const QString& name, int points, bool bold = false) {
  return FontPx(name, (points * 96 + 36) / 72, bold);
}

}  // namespace talmik7::shell
