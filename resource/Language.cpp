/*
 * Turns the environment's locale into a Windows language id, and such an id into the offset of
 * that language's texts. MessagesLocale picks the variable, LanguageOfLocale splits its value and
 * searches kLocales, and OffsetOfLanguage takes the resulting id to kOffsets. The steps share no
 * state and can be used apart. Whatever is not recognised ends as US English or as offset 0, so
 * there is no error result.
 */
#include "resource/Language.h"

#include <cctype>
#include <cstdlib>
#include <string>

namespace talmik7::resource {

namespace {

struct LanguageOffset {
  std::int32_t langId;
  std::int32_t offset;
};

// Windows language ids of the translated languages.
constexpr LanguageOffset kOffsets[] = {
    {1041, 2500},                                                               // Japanese
    {1040, 5000},  {2064, 5000},                                                // Italian
    {1031, 7500},  {2055, 7500},  {3079, 7500},  {4103, 7500},  {5127, 7500},   // German
    {1043, 10000}, {2067, 10000},                                               // Dutch
    {1036, 12500}, {2060, 12500}, {3084, 12500}, {4108, 12500}, {5132, 12500},  // French
    {1028, 17500}, {2052, 17500}, {3076, 17500}, {4100, 17500}, {5124, 17500},  // Chinese
    {1032, 20000},                                                              // Greek
};

// Spanish is matched by the low ten bits of the id instead of by rows in kOffsets.
constexpr std::int32_t kSpanishPrimary = 10;
constexpr std::int32_t kSpanishOffset = 15000;

struct LocaleLanguage {
  const char* language;   // ISO 639 code
  const char* territory;  // ISO 3166 code; nullptr: the language's main id
  std::int32_t langId;
};

// A row with a null territory gives the id for a language whose territory is absent or not listed.
// The order of rows does not matter, because LanguageOfLocale goes on searching after it meets
// such a row.
constexpr LocaleLanguage kLocales[] = {
    {"en", nullptr, 1033}, {"en", "US", 1033},    {"en", "GB", 2057},    {"en", "AU", 3081},    {"en", "CA", 4105},
    {"en", "NZ", 5129},    {"en", "IE", 6153},    {"en", "ZA", 7177},    {"en", "JM", 8201},    {"en", "BZ", 10249},
    {"en", "TT", 11273},   {"en", "ZW", 12297},   {"en", "PH", 13321},   {"en", "IN", 16393},   {"en", "MY", 17417},
    {"en", "SG", 18441},   {"ja", nullptr, 1041}, {"ja", "JP", 1041},    {"it", nullptr, 1040}, {"it", "IT", 1040},
    {"it", "CH", 2064},    {"de", nullptr, 1031}, {"de", "DE", 1031},    {"de", "CH", 2055},    {"de", "AT", 3079},
    {"de", "LU", 4103},    {"de", "LI", 5127},    {"nl", nullptr, 1043}, {"nl", "NL", 1043},    {"nl", "BE", 2067},
    {"fr", nullptr, 1036}, {"fr", "FR", 1036},    {"fr", "BE", 2060},    {"fr", "CA", 3084},    {"fr", "CH", 4108},
    {"fr", "LU", 5132},    {"fr", "MC", 6156},    {"es", nullptr, 3082}, {"es", "ES", 3082},    {"es", "MX", 2058},
    {"es", "GT", 4106},    {"es", "CR", 5130},    {"es", "PA", 6154},    {"es", "DO", 7178},    {"es", "VE", 8202},
    {"es", "CO", 9226},    {"es", "PE", 10250},   {"es", "AR", 11274},   {"es", "EC", 12298},   {"es", "CL", 13322},
    {"es", "UY", 14346},   {"es", "PY", 15370},   {"es", "BO", 16394},   {"es", "SV", 17418},   {"es", "HN", 18442},
    {"es", "NI", 19466},   {"es", "PR", 20490},   {"es", "US", 21514},   {"zh", nullptr, 2052}, {"zh", "TW", 1028},
    {"zh", "CN", 2052},    {"zh", "HK", 3076},    {"zh", "SG", 4100},    {"zh", "MO", 5124},    {"el", nullptr, 1032},
    {"el", "GR", 1032},
};

}  // namespace

std::int32_t OffsetOfLanguage(std::int32_t langId) {
  for (const LanguageOffset& entry : kOffsets) {
    if (entry.langId == langId) return entry.offset;
  }
  // Spanish: primary language 10 with the sublanguages 1 to 20.
  if (langId > 0 && (langId & 0x3FF) == kSpanishPrimary) {
    // The sublanguage sits above the low ten bits: 2058 is 2 * 1024 + 10, so primary 10 and
    // sublanguage 2. A bare 10 has sublanguage 0 and falls through to offset 0.
    std::int32_t sub = langId >> 10;
    if (sub >= 1 && sub <= 20) return kSpanishOffset;
  }
  return 0;
}

std::int32_t LanguageOfLocale(std::string_view locale) {
  // language[_territory][.codeset][@modifier]
  std::size_t cut = locale.find_first_of(".@");
  // The codeset must go before the separator is sought: in "ja.UTF-8" the hyphen would otherwise
  // be taken for the start of a territory.
  if (cut != std::string_view::npos) locale = locale.substr(0, cut);
  std::size_t sep = locale.find_first_of("_-");
  std::string language(locale.substr(0, sep));
  std::string territory = sep == std::string_view::npos ? std::string() : std::string(locale.substr(sep + 1));
  // The cast to unsigned char is needed because tolower and toupper are undefined for negative
  // values other than EOF.
  for (char& c : language) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (char& c : territory) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  std::int32_t main = 0;
  for (const LocaleLanguage& entry : kLocales) {
    if (language != entry.language) continue;
    if (entry.territory == nullptr) {
      // Only remembered, since a later row may still match the territory exactly.
      main = entry.langId;
    } else if (territory == entry.territory) {
      return entry.langId;
    }
  }
  // "de_BE" matches no territory row and takes 1031; "C" becomes "c", matches no language and
  // gives 1033.
  return main != 0 ? main : kEnglishUS;
}

// The view points into the environment's own storage, so use it before anything changes these
// variables.
std::string_view MessagesLocale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

}  // namespace talmik7::resource
