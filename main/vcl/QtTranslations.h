// Qt's own texts (message-box buttons, key names, the standard dialogs and
// context menus) in the language of the string table. Debian ships them in
// qt6-translations-l10n; a language Qt has no translation for keeps Qt's
// English texts.
#pragma once

#include <QString>

// The Qt locale name of a string-table language offset ("de", "zh_TW"); empty
// for English and for offsets without a table.
QString QtLanguageOfOffset(int languageOffset);

// Replaces the Qt translation in use with the one of the language offset.
// True when a translation for that language is installed now.
bool InstallQtTranslations(int languageOffset);

// Whether Qt's texts are translated into the language in use.
bool QtTranslationsInstalled();
