// A font as the settings keep it, and its one reader and writer. The graph's
// fonts, and the default font of new gauges are kept in this record; each
// group names its values by a prefix and a TFontValues.
#pragma once

#include <cstdint>
#include <string>

#include "vcl/Colors.h"

namespace talmik7::platform {
class Registry;
}

namespace talmik7 {

// Face, size as stored (see TFontValues), colour ($00BBGGRR), pitch (0..2,
// as the system numbers it), character set (low byte) and style bits.
struct TFontRecord {
  std::string Name;
  std::int32_t Size = 0;
  TColor Color = clBlack;
  std::int32_t Pitch = 0;
  std::int32_t Charset = 0;
  bool Bold = false, Italic = false, Underline = false, StrikeOut = false;
  bool operator==(const TFontRecord&) const = default;
};

// How a group of fonts stores its values: prefix + "Name", prefix + SizeName,
// "Bold", "Italic", "Underline", "StrikeOut", "Pitch", "Color" and, with
// HasCharset, "Charset"; the sizes it can lay out.
struct TFontValues {
  const char* SizeName;
  std::int32_t MinSize;
  std::int32_t MaxSize;
  bool HasCharset;
};

// The graph's fonts: a height in pixels when negative, a cell height when
// positive, as far as a graph can lay out.
inline constexpr TFontValues kGraphFontValues{"Height", -200, 200, false};
// The gauges' default font: points, as far as a gauge can draw.
inline constexpr TFontValues kGaugeFontValues{"Size", 1, 200, true};

// Font names are at most 31 characters, as the system keeps them.
inline constexpr std::size_t kMaxFontNameLength = 31;

// Reads one font into `font`. A value that is not stored keeps what `font`
// holds; one of another type, or out of range, takes `unusable`'s attribute
// and is named in the start-up notice of unusable settings. Never throws.
void ReadFontRecord(const platform::Registry& reg, const std::string& prefix, const TFontValues& values,
                    const TFontRecord& unusable, TFontRecord& font);
// Stages every value of `font` (the caller's WriteSettings stores them together).
void WriteFontRecord(platform::Registry& reg, const std::string& prefix, const TFontValues& values,
                     const TFontRecord& font);

}  // namespace talmik7
