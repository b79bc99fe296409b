/*
 * Keeps the default font of new gauges in the registry and turns such a font into a Qt one. Load
 * and save share one key, prefix and value list, so a load finds what a save wrote. The language
 * face alters only the font in memory and is stored only if that font is later saved.
 */
#include "makerun/GaugeFontSettings.h"

#include "Registry.h"
#include "SettingsWrite.h"
#include "vcl/Fonts.h"
#include "SettingsKeys.h"

namespace talmik7::makerun {

namespace {

using settingskeys::kMakeRunKey;
constexpr const char* kDefaultFontPrefix = "DefaultFont";
constexpr std::int32_t kJapaneseOffset = 2500;
constexpr std::int32_t kChineseOffset = 17500;

}  // namespace

QFont TGaugeFont::ToQFont() const {
  QFont f = MakeFontPt(QString::fromStdString(Name), Size);
  f.setBold(Bold);
  f.setItalic(Italic);
  f.setUnderline(Underline);
  f.setStrikeOut(StrikeOut);
  // Any other pitch leaves the font as MakeFontPt made it.
  if (Pitch == 2) f.setFixedPitch(true);
  return f;
}

TGaugeFont RestoreDefaultGaugeFont() { return TGaugeFont{}; }

void LoadDefaultGaugeFont(TGaugeFont& font) {
  // A value that is there but cannot be used gives its default.
  TFontRecord unusable{"Arial", 12, clWhite};
  platform::ReadSettings(kMakeRunKey, [&](const platform::Registry& reg) {
    ReadFontRecord(reg, kDefaultFontPrefix, kGaugeFontValues, unusable, font);
  });
}

void SaveDefaultGaugeFont(const TGaugeFont& font, TGaugeFont& into) {
  // Set before the write, so the font in memory changes even when the key cannot be opened.
  into = font;
  platform::WriteSettings([&font](platform::Registry& reg) {
    if (reg.OpenKey(kMakeRunKey, true)) WriteFontRecord(reg, kDefaultFontPrefix, kGaugeFontValues, font);
  });
}

bool LanguageHasOwnGaugeFace(std::int32_t languageOffset) {
  return languageOffset == kJapaneseOffset || languageOffset == kChineseOffset;
}

// Size and style stay: a bold 12 point font is still bold and 12 point afterwards.
void ApplyLanguageGaugeFace(std::int32_t languageOffset, TGaugeFont& font) {
  if (languageOffset == kJapaneseOffset) {
    font.Charset = kDefaultCharset;
    font.Name = "\xEF\xBC\xAD\xEF\xBC\xB3 \xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF";
  } else if (languageOffset == kChineseOffset) {
    font.Charset = kDefaultCharset;
    font.Name = "\xE7\xB4\xB0\xE6\x98\x8E\xE9\xAB\x94";
  }
}

}  // namespace talmik7::makerun
