// Languages: the Windows language ids the string table knows, their offsets,
// and the system's default language taken from the POSIX locale.
#pragma once

#include <cstdint>
#include <string_view>

namespace talmik7::resource {

inline constexpr std::int32_t kEnglishUS = 1033;

// Offset of a Windows language id in the string table; 0 for English and for
// every language without a table.
std::int32_t OffsetOfLanguage(std::int32_t langId);

// Windows language id of a POSIX locale name ("de_AT.UTF-8@euro" -> 3079).
// A language without a listed territory takes its main id ("de_BE" -> 1031);
// an empty, "C", "POSIX" or unknown locale is US English.
std::int32_t LanguageOfLocale(std::string_view locale);

// The locale that decides the language of messages: the first of LC_ALL,
// LC_MESSAGES and LANG that is set and not empty ("" when none is).
std::string_view MessagesLocale();

}  // namespace talmik7::resource
