// The default font of new gauges (stored with the make-run settings, MakeRunSettings.h).
#pragma once

#include <QFont>
#include <cstdint>
#include <string>

#include "vcl/Colors.h"
#include "vcl/FontRecord.h"

namespace talmik7::gaugeedit {

// Character sets as the font values store them (low byte).
inline constexpr std::int32_t kAnsiCharset = 0;
inline constexpr std::int32_t kDefaultCharset = 1;

// A gauge font as it is stored (Size in points); a new one is the factory
// default font of new gauges.
struct TGaugeFont : TFontRecord {
  TGaugeFont() : TFontRecord{"Times New Roman", 12, clWhite} {}

  // The installed face at Size points, with the style bits.
  QFont ToQFont() const;
  bool operator==(const TGaugeFont&) const = default;
};

// White, 12 point, "Times New Roman", no style, default pitch, ANSI.
TGaugeFont RestoreDefaultGaugeFont();

// The face new gauges take in Japanese (language offset 2500) and Chinese
// (17500); any other offset leaves the font as it is.
void ApplyLanguageGaugeFace(std::int32_t languageOffset, TGaugeFont& font);
// The languages (Japanese, Chinese) whose gauges take a face of their own.
bool LanguageHasOwnGaugeFace(std::int32_t languageOffset);
// The gauge font of a language made from `stored` (the font as the operator
// chose it): Japanese and Chinese take their own face; any other language
// keeps the stored face, or the factory face where the stored one is one of
// theirs (it cannot show that language's letters).
TGaugeFont LanguageGaugeFont(std::int32_t languageOffset, TGaugeFont stored);

}  // namespace talmik7::gaugeedit
