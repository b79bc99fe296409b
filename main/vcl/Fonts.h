// Fonts by the names the forms and settings use. Every name maps to a family
// that scripts/setup-deps installs, with the same metrics where a metric twin
// exists, and every size is fixed in pixels at 96 dots per inch, so text
// widths do not depend on the screen or the machine.
#pragma once

#include <QFont>
#include <QString>

// The installed family for a font name: Times New Roman -> Liberation Serif;
// Arial, MS Sans Serif, Small Fonts -> Liberation Sans; Verdana -> DejaVu Sans;
// Courier New -> Liberation Mono; the Japanese and Chinese fonts ->
// WenQuanYi Micro Hei. Names match without regard to case. A name not in the
// map is kept when that family is installed, else Liberation Sans.
QString MapFontFamily(const QString& windowsName);

// Points at 96 dpi in pixels, rounded (8 pt -> 11 px, 10 pt -> 13 px).
int PointsToPixels(int points);

// A font as the forms describe it: a negative height is the character height
// in pixels; a positive height is the cell height in pixels (characters plus
// internal leading); a zero height takes sizePt points at 96 dpi.
QFont MakeFont(const QString& name, int height, int sizePt, bool bold = false, bool italic = false,
               bool underline = false);
QFont MakeFontPx(const QString& name, int pixels);
QFont MakeFontPt(const QString& name, int points);

// The font a form switches to in the Japanese or Chinese user interface
// ("ＭＳ ゴシック" or "細明體", 10 pt); false in every other language.
bool LanguageFormFont(QFont& font);
