// Dates and times as the language in use writes them. The run files and the
// run data library keep the class library's date value (days since
// 30 December 1899, the fraction the time of day, local time); what the
// operator reads is written in the order and with the separators of the
// chosen language ("15.12.2026 08:05:30" in German, "12/15/26 8:05:30 AM" in
// English), and in the user's own form when the language is English.
#pragma once

#include <QLocale>
#include <QString>
#include <string>

#include "Graphinfo.h"

namespace talmik7 {

// The locale of a string-table language offset: the language's own, the
// user's for English.
QLocale LanguageLocale(int languageOffset);
// The same for the language in use.
QLocale LanguageLocale();

// A date value (see above) as date and time with seconds in the language in
// use; a value out of range reads as the day zero.
QString LanguageDateTimeText(double dateTime);
inline std::string LanguageDateTime(double dateTime) { return LanguageDateTimeText(dateTime).toStdString(); }
// Numbers the operator reads and types take the decimal and thousand
// separators of the language (the user's own in English), as dates do.
void ApplyLanguageFormats(int languageOffset);

// A label followed by its language's colon and the gap before the value:
// "Title: " in English, "Titre : " in French (a no-break space before the
// colon), "タイトル：" in Japanese and Chinese (the full-width colon, no gap).
std::string Labelled(const std::string& label);
QString Labelled(const QString& label);

// A loaded run's date (its file's write time) in the language in use; empty
// when the run has none.
std::string RunDateText(const TRunData& run);

}  // namespace talmik7
