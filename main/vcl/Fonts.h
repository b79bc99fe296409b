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

// The languages whose user interface gives a form a font of its own. Most
// forms switch for both; some switch for Japanese only and keep their font in
// Chinese; the options dialog offers only the languages whose font is installed.
enum FormFontLanguages : unsigned {
  kJapaneseFormFont = 1u,
  kChineseFormFont = 2u,
  kAsianFormFonts = kJapaneseFormFont | kChineseFormFont,
};

// The face of the form font at a language offset: "ＭＳ ゴシック" for Japanese,
// "細明體" for Chinese; empty for every other language.
QString LanguageFormFace(int languageOffset);

// Whether the user interface at a language offset can be drawn: the form
// font of a language with one of its own must hold every character of a
// sample of that language's text (the check does not go by the family's name,
// which fontconfig gives in the system's language). True for every language
// without a form font of its own.
bool LanguageFontInstalled(int languageOffset);

// The font a form switches to in the Japanese or Chinese user interface
// (LanguageFormFace of the current offset, 10 pt) when that language is one of
// `languages`; false, and the font as it was, in every other case.
bool LanguageFormFont(QFont& font, unsigned languages = kAsianFormFonts);
