/*
 * Moves a font between a settings registry and a TFontRecord, one named value per attribute.
 * Reader and writer build the same names from the prefix and TFontValues, so a name changed in one
 * must change in the other.
 */
#include "vcl/FontRecord.h"

#include <QString>

#include "Registry.h"

namespace talmik7 {

namespace {

// Whether a value is stored at all; a hive that cannot be read stores nothing
// the reader could use.
bool Stored(const platform::Registry& reg, const std::string& name) {
  try {
    return reg.ValueExists(name);
  } catch (const platform::RegistryError&) {
    return false;
  }
}

}  // namespace

void ReadFontRecord(const platform::Registry& reg, const std::string& prefix, const TFontValues& values,
                    const TFontRecord& unusable, TFontRecord& font) {
  const auto readInt = [&](const char* value, std::int32_t& into, std::int32_t bad, std::int32_t lo, std::int32_t hi) {
    // Checking for the value first separates a missing one, which leaves the attribute alone, from
    // a bad one, which takes the fallback.
    if (Stored(reg, prefix + value)) into = reg.ReadIntegerIn(prefix + value, bad, lo, hi);
  };
  const auto readBool = [&](const char* value, bool& into, bool bad) {
    if (Stored(reg, prefix + value)) into = reg.ReadBool(prefix + value, bad);
  };
  if (Stored(reg, prefix + "Name")) {
    const std::string name = reg.ReadString(prefix + "Name", unusable.Name);
    // Length is counted in UTF-16 units, not UTF-8 bytes: eleven kana take 33 bytes but count as
    // 11 and fit the limit.
    const qsizetype length = QString::fromStdString(name).size();
    if (length > 0 && static_cast<std::size_t>(length) <= kMaxFontNameLength) {
      font.Name = name;
    } else {
      // An empty or overlong name is still a string, so its length has to be judged and reported
      // here.
      reg.NoteUnusable(prefix + "Name");
      font.Name = unusable.Name;
    }
  }
  // The full range means no stored integer is refused for its size.
  constexpr std::int32_t kAnyInt32Min = INT32_MIN, kAnyInt32Max = INT32_MAX;
  readInt(values.SizeName, font.Size, unusable.Size, values.MinSize, values.MaxSize);
  readInt("Color", font.Color, unusable.Color, kAnyInt32Min, kAnyInt32Max);
  readInt("Pitch", font.Pitch, unusable.Pitch, 0, 2);
  if (values.HasCharset) {
    readInt("Charset", font.Charset, unusable.Charset, kAnyInt32Min, kAnyInt32Max);
    font.Charset &= 0xFF;  // only the low byte is a character set
  }
  readBool("Bold", font.Bold, unusable.Bold);
  readBool("Italic", font.Italic, unusable.Italic);
  readBool("Underline", font.Underline, unusable.Underline);
  readBool("StrikeOut", font.StrikeOut, unusable.StrikeOut);
}

void WriteFontRecord(platform::Registry& reg, const std::string& prefix, const TFontValues& values,
                     const TFontRecord& font) {
  reg.WriteString(prefix + "Name", font.Name);
  reg.WriteInteger(prefix + values.SizeName, font.Size);
  reg.WriteBool(prefix + "Bold", font.Bold);
  reg.WriteBool(prefix + "Italic", font.Italic);
  reg.WriteBool(prefix + "Underline", font.Underline);
  reg.WriteBool(prefix + "StrikeOut", font.StrikeOut);
  reg.WriteInteger(prefix + "Pitch", font.Pitch);
  reg.WriteInteger(prefix + "Color", font.Color);
  // Masked as on reading, so 0x180 is stored as 0x80.
  if (values.HasCharset) reg.WriteInteger(prefix + "Charset", font.Charset & 0xFF);
}

}  // namespace talmik7
