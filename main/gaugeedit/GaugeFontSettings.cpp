/*
 * Turns a stored gauge font into a QFont and swaps its face to suit a language. LanguageGaugeFont
 * combines the other helpers: it works on its own copy of the font, and none of the functions
 * keeps state between calls.
 */
#include "gaugeedit/GaugeFontSettings.h"

#include "Resource.h"
#include "vcl/Fonts.h"

namespace talmik7::gaugeedit {

QFont TGaugeFont::ToQFont() const {
  QFont f = MakeFontPt(QString::fromStdString(Name), Size);
  f.setBold(Bold);
  f.setItalic(Italic);
  f.setUnderline(Underline);
  f.setStrikeOut(StrikeOut);
  // A Pitch other than 2 leaves the pitch as MakeFontPt set it.
  if (Pitch == 2) f.setFixedPitch(true);
  return f;
}

TGaugeFont RestoreDefaultGaugeFont() { return TGaugeFont{}; }

bool LanguageHasOwnGaugeFace(std::int32_t languageOffset) {
  return languageOffset == LangOffset::Japanese || languageOffset == LangOffset::Chinese;
}

void ApplyLanguageGaugeFace(std::int32_t languageOffset, TGaugeFont& font) {
  if (languageOffset == LangOffset::Japanese) {
    font.Charset = kDefaultCharset;
    font.Name = "\xEF\xBC\xAD\xEF\xBC\xB3 \xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF";
  } else if (languageOffset == LangOffset::Chinese) {
    font.Charset = kDefaultCharset;
    font.Name = "\xE7\xB4\xB0\xE6\x98\x8E\xE9\xAB\x94";
  }
}

TGaugeFont LanguageGaugeFont(std::int32_t languageOffset, TGaugeFont stored) {
  if (LanguageHasOwnGaugeFace(languageOffset)) {
    ApplyLanguageGaugeFace(languageOffset, stored);
    return stored;
  }
  // A font stored with the Chinese face and asked for at another language's offset matches on the
  // second pass and gets the factory name and charset back; its size, colour and style stay.
  for (const std::int32_t own : {LangOffset::Japanese, LangOffset::Chinese}) {
    TGaugeFont face;
    ApplyLanguageGaugeFace(own, face);
    if (stored.Name != face.Name) continue;
    const TGaugeFont factory = RestoreDefaultGaugeFont();
    stored.Name = factory.Name;
    stored.Charset = factory.Charset;
  }
  return stored;
}

}  // namespace talmik7::gaugeedit
