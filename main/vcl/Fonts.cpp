#include "Fonts.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QRawFont>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>

#include "Resource.h"

namespace {

struct FontMap {
  const char* name;
  const char* family;
};

constexpr const char* kSans = "Liberation Sans";
constexpr const char* kCjk = "WenQuanYi Micro Hei";

const std::array<FontMap, 17> kMap{{
    {"Times New Roman", "Liberation Serif"},
    {"Times", "Liberation Serif"},
    {"Arial", kSans},
    {"MS Sans Serif", kSans},
    {"Microsoft Sans Serif", kSans},
    {"Small Fonts", kSans},
    {"Verdana", "DejaVu Sans"},
    {"Courier New", "Liberation Mono"},
    {"Courier", "Liberation Mono"},
    {"Lucida Console", "Liberation Mono"},
    {"\xEF\xBC\xAD\xEF\xBC\xB3 \xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF", kCjk},  // MS Gothic, full-width
    {"\xEF\xBC\xAD\xEF\xBC\xB3 \xEF\xBC\xB0\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF", kCjk},
    {"MS Gothic", kCjk},
    {"MS UI Gothic", kCjk},
    {"\xE7\xB4\xB0\xE6\x98\x8E\xE9\xAB\x94", kCjk},  // MingLiU
    {"\xE6\x96\xB0\xE7\xB4\xB0\xE6\x98\x8E\xE9\xAB\x94", kCjk},
    {"MingLiU", kCjk},
}};

}  // namespace

QString MapFontFamily(const QString& windowsName) {
  const QString name = windowsName.trimmed();
  for (const FontMap& m : kMap)
    if (name.compare(QString::fromUtf8(m.name), Qt::CaseInsensitive) == 0) return QString::fromLatin1(m.family);
  if (!name.isEmpty() && QFontDatabase::hasFamily(name)) return name;
  return QString::fromLatin1(kSans);
}

namespace {

// |v|, the most negative int taken as the largest (its negation overflows).
int Magnitude(int v) { return v < -std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : std::abs(v); }

}  // namespace

int PointsToPixels(int points) {
  const long long n = static_cast<long long>(points) * 96;
  return static_cast<int>(n >= 0 ? (n + 36) / 72 : (n - 36) / 72);
}

QFont MakeFont(const QString& name, int height, int sizePt, bool bold, bool italic, bool underline) {
  QFont f(MapFontFamily(name));
  f.setStyleStrategy(QFont::PreferMatch);
  f.setBold(bold);
  f.setItalic(italic);
  f.setUnderline(underline);
  if (height < 0) {
    f.setPixelSize(Magnitude(height));
  } else if (height > 0) {
    // A cell height: find the character height whose line is that tall.
    // Lines grow in proportion with the characters, so the search starts
    // just above where the line at the full height says they meet (one
    // step at a time from the full height took a pixel size a step: a
    // tenth of a second for a font of a few thousand pixels).
    int px = height;
    f.setPixelSize(px);
    const int line = QFontMetrics(f).height();
    if (line > height) {
      px = static_cast<int>(std::min<long long>(height, static_cast<long long>(height) * height / line + 2));
      f.setPixelSize(px);
      const bool fits = QFontMetrics(f).height() <= height;
      // Started low: up to the largest that fits.
      while (fits && px < height) {
        f.setPixelSize(px + 1);
        if (QFontMetrics(f).height() > height) {
          f.setPixelSize(px);
          break;
        }
        ++px;
      }
    }
    while (px > 1 && QFontMetrics(f).height() > height) f.setPixelSize(--px);
  } else {
    f.setPixelSize(std::max(1, PointsToPixels(sizePt > 0 ? sizePt : 8)));
  }
  return f;
}

QFont MakeFontPx(const QString& name, int pixels) { return MakeFont(name, -Magnitude(pixels), 0); }

QFont MakeFontPt(const QString& name, int points) { return MakeFont(name, 0, points); }

namespace {

// The language offsets of the string table that have a form font of their own.
struct LanguageFace {
  int offset;
  FormFontLanguages language;
  const char* face;
  const char* sample;  // characters the language's texts use: kana and kanji; traditional hanzi
};
constexpr std::array<LanguageFace, 2> kLanguageFaces{{
    {2500, kJapaneseFormFont, "ＭＳ ゴシック", "ファイル設定を開く、。"},
    {17500, kChineseFormFont, "細明體", "檔案設定開啟，。"},
}};
constexpr int kLanguageFormFontPt = 10;

}  // namespace

QString LanguageFormFace(int languageOffset) {
  for (const LanguageFace& l : kLanguageFaces) {
    if (l.offset == languageOffset) return QString::fromUtf8(l.face);
  }
  return {};
}

bool LanguageFontInstalled(int languageOffset) {
  for (const LanguageFace& l : kLanguageFaces) {
    if (l.offset != languageOffset) continue;
    // The font the face resolves to, whatever name the system gives its family.
    const QRawFont raw = QRawFont::fromFont(MakeFontPt(QString::fromUtf8(l.face), kLanguageFormFontPt));
    if (!raw.isValid()) return false;
    const QString sample = QString::fromUtf8(l.sample);
    return std::all_of(sample.cbegin(), sample.cend(), [&](QChar c) { return raw.supportsCharacter(c); });
  }
  return true;
}

bool LanguageFormFont(QFont& font, unsigned languages) {
  const int offset = GetLangOffset();
  for (const LanguageFace& l : kLanguageFaces) {
    if (l.offset == offset && (languages & l.language) != 0) {
      font = MakeFontPt(QString::fromUtf8(l.face), kLanguageFormFontPt);
      return true;
    }
  }
  return false;
}
