// The default font of new gauges and its values under the MakeRun key.
#pragma once

#include <QFont>

#include <cstdint>
#include <string>

#include "vcl/Colors.h"
#include "vcl/FontRecord.h"

namespace talmik7::makerun {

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

// Reads the DefaultFont values into `font`: a value that does not exist keeps
// that attribute; one that cannot be read gives its default ("Arial", 12,
// white, pitch 0, charset 0, style bit off).
void LoadDefaultGaugeFont(TGaugeFont& font);
// Copies `font` into `into` and writes all nine values, in one transaction.
void SaveDefaultGaugeFont(const TGaugeFont& font, TGaugeFont& into);

// The face new gauges take in Japanese (language offset 2500) and Chinese
// (17500); any other offset leaves the font as it is.
void ApplyLanguageGaugeFace(std::int32_t languageOffset, TGaugeFont& font);
// The languages (Japanese, Chinese) whose gauges take a face of their own.
bool LanguageHasOwnGaugeFace(std::int32_t languageOffset);

}  // namespace talmik7::makerun
