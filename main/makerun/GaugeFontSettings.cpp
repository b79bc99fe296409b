#include "makerun/GaugeFontSettings.h"

#include "Registry.h"
#include "SettingsWrite.h"
#include "vcl/Fonts.h"
#include "SettingsKeys.h"

namespace talmik7::makerun {

namespace {

using settingskeys::kMakeRunKey;
constexpr std::int32_t kJapaneseOffset = 2500;
constexpr std::int32_t kChineseOffset = 17500;

}  // namespace

QFont TGaugeFont::ToQFont() const {
  QFont f = MakeFontPt(QString::fromStdString(Name), Size);
  f.setBold(Bold);
  f.setItalic(Italic);
  f.setUnderline(Underline);
  f.setStrikeOut(StrikeOut);
  if (Pitch == 2) f.setFixedPitch(true);
  return f;
}

TGaugeFont RestoreDefaultGaugeFont() { return TGaugeFont{}; }

void LoadDefaultGaugeFont(TGaugeFont& font) {
  platform::ReadSettings(kMakeRunKey, [&font](const platform::Registry& reg) {
    // A value that is there but cannot be read gives its default.
    const auto readInt = [&reg](const char* name, std::int32_t& into, std::int32_t unreadable) {
      if (reg.ValueExists(name)) into = reg.ReadInteger(name, unreadable);
    };
    const auto readBool = [&reg](const char* name, bool& into) {
      if (reg.ValueExists(name)) into = reg.ReadBool(name, false);
    };
    readInt("DefaultFontCharset", font.Charset, 0);
    font.Charset &= 0xFF;
    readInt("DefaultFontSize", font.Size, 12);
    // A size no gauge can draw (points) is not used.
    constexpr std::int32_t kMaxGaugeFontSize = 200;
    if (font.Size < 1 || font.Size > kMaxGaugeFontSize) {
      reg.NoteUnusable("DefaultFontSize");
      font.Size = 12;
    }
    readInt("DefaultFontColor", font.Color, 0xFFFFFF);
    if (reg.ValueExists("DefaultFontName")) font.Name = reg.ReadString("DefaultFontName", "Arial");
    readInt("DefaultFontPitch", font.Pitch, 0);
    readBool("DefaultFontBold", font.Bold);
    readBool("DefaultFontItalic", font.Italic);
    readBool("DefaultFontUnderline", font.Underline);
    readBool("DefaultFontStrikeOut", font.StrikeOut);
  });
}

void SaveDefaultGaugeFont(const TGaugeFont& font, TGaugeFont& into) {
  into = font;
  platform::WriteSettings([&font](platform::Registry& reg) {
    if (!reg.OpenKey(kMakeRunKey, true)) return;
    reg.WriteString("DefaultFontName", font.Name);
    reg.WriteInteger("DefaultFontSize", font.Size);
    reg.WriteBool("DefaultFontBold", font.Bold);
    reg.WriteBool("DefaultFontItalic", font.Italic);
    reg.WriteBool("DefaultFontUnderline", font.Underline);
    reg.WriteBool("DefaultFontStrikeOut", font.StrikeOut);
    reg.WriteInteger("DefaultFontPitch", font.Pitch);
    reg.WriteInteger("DefaultFontColor", font.Color);
    reg.WriteInteger("DefaultFontCharset", font.Charset & 0xFF);
  });
}

bool LanguageHasOwnGaugeFace(std::int32_t languageOffset) {
  return languageOffset == kJapaneseOffset || languageOffset == kChineseOffset;
}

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
