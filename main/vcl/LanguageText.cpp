#include "vcl/LanguageText.h"

#include <QDateTime>
#include <cmath>

#include "Resource.h"
#include "vcl/Format.h"
#include "vcl/QtTranslations.h"

namespace talmik7 {

namespace {

const QDate kDayZero(1899, 12, 30);  // the class library's date 0
constexpr double kSecondsPerDay = 86400.0;
constexpr double kLargestDate = 3e6;  // far past any calendar year QDate keeps

// The language's short time form as this Qt writes it, with the seconds
// that tell two runs of one minute apart. Newer locale data carries pattern
// letters Qt does not know (the day period "B") and prints as themselves;
// they are dropped, and a 12-hour clock left without its day period
// becomes a 24-hour one so the hour still reads one way.
QString ShortTimePattern(const QLocale& locale) {
  QString pattern;
  bool quoted = false;
  for (const QChar c : locale.timeFormat(QLocale::ShortFormat)) {
    if (c == '\'') quoted = !quoted;
    if (quoted || !c.isLetter() || QStringLiteral("HhmsaApt").contains(c)) pattern += c;
  }
  if (!pattern.contains('a', Qt::CaseInsensitive)) pattern.replace('h', 'H');
  if (!pattern.contains('s')) pattern.replace("mm", "mm:ss");
  return pattern.trimmed();
}

}  // namespace

namespace {

// The colon of each language that writes it otherwise than English.
constexpr struct {
  int offset;
  const char* colon;  // with the gap before the value
} kColons[] = {
    {12500, "\u00a0: "},  // French
    {2500, "\uff1a"},     // Japanese
    {17500, "\uff1a"},    // Chinese
};

const char* Colon() {
  const int offset = GetLangOffset();
  for (const auto& c : kColons)
    if (c.offset == offset) return c.colon;
  return ": ";
}

}  // namespace

std::string Labelled(const std::string& label) { return label + Colon(); }

QString Labelled(const QString& label) { return label + QString::fromUtf8(Colon()); }

QLocale LanguageLocale(int languageOffset) {
  const QString name = QtLanguageOfOffset(languageOffset);
  return name.isEmpty() ? QLocale::system() : QLocale(name);
}

QLocale LanguageLocale() { return LanguageLocale(GetLangOffset()); }

void ApplyLanguageFormats(int languageOffset) {
  if (QtLanguageOfOffset(languageOffset).isEmpty()) {
    SetFormatSettings(SystemFormatSettings());
    return;
  }
  const QLocale locale = LanguageLocale(languageOffset);
  TFormatSettings s;
  s.DecimalSeparator = locale.decimalPoint().toStdString();
  s.ThousandSeparator = locale.groupSeparator().toStdString();
  if (s.DecimalSeparator.empty()) s.DecimalSeparator = ".";
  SetFormatSettings(s);
}

QString LanguageDateTimeText(double dateTime) {
  if (!std::isfinite(dateTime) || std::fabs(dateTime) > kLargestDate) dateTime = 0.0;
  const double day = std::floor(dateTime);
  auto seconds = static_cast<qint64>(std::llround((dateTime - day) * kSecondsPerDay));
  const QDateTime at(kDayZero.addDays(static_cast<qint64>(day)).startOfDay(Qt::UTC).addSecs(seconds));
  const QLocale locale = LanguageLocale();
  return locale.toString(at.date(), QLocale::ShortFormat) + " " + locale.toString(at.time(), ShortTimePattern(locale));
}

std::string RunDateText(const TRunData& run) {
  return run.DateText.empty() ? std::string() : LanguageDateTime(run.WriteTime);
}

}  // namespace talmik7
