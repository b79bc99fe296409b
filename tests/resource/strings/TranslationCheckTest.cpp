// Every translated text keeps what the program and the operator rely on in
// the English one: its format specifiers, its leading and trailing blanks and
// line breaks, its tabs, its accelerator marker, the unit abbreviations of the
// unit table and the names of the maker and its products. Texts that are data
// rather than language stay exactly as in English. The check runs over every
// language file in the table folder, so a new file is checked as it lands.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>

#include "TempDir.h"
#include "resource/StringTable.h"

namespace talmik7::resource {
namespace {

namespace fs = std::filesystem;

const fs::path kTables = fs::path(TALMIK7_SOURCE_DIR) / "resource" / "strings";

// Ids whose texts are data, not language, beyond the unit abbreviations and
// the texts without a letter: a sample value and a sample file name shown in
// the graph's font preview, the maker's and products' names, the run-type
// codes that are written into run files, and the names of the correction
// standards (the descriptions are the standards' own names too).
const std::set<std::int64_t> kDataIds = {
    463,                                                         // "Dynorun_001.drf"
    621,  688,  1700, 1800,                                      // the maker and its products
    1324, 1325, 1326, 1327, 1328,                                // run-type codes
    2052, 2053, 2054, 2055, 2056, 2057, 2058, 2059, 2060, 2061,  // correction standards
    2062, 2063, 2064, 2065,
};

// Names that a translation carries unchanged wherever the English text has
// them: the maker, its products and hardware, the library files and the
// functions named in error messages.
const char* const kNames[] = {"Talmik",   "Quendal", "Obrix",        "Tunevex",        "DiabloSport",
                              "Predator", "Delphi",  "Dive",         "libKavrin32.so", "libArvil.so",
                              "ARVIL",    "OBDII",   "LoadFileData", "CalculateData",  "Data7.cfg"};

// Spellings of units that the unit table writes otherwise; a translation
// uses the table's ("km/hr", not "km/h").
const char* const kForeignUnits[] = {"km/h", "U/min", "tr/min", "t/min", "omw/min", "rpm/min", "Nm",
                                     "mbar", "mbars", "kph",    "KM/H",  "CV",      "pk",      "ch"};

bool IsUnitAbbreviationId(std::int64_t id) { return id >= 2101 && id <= 2163 && id % 2 == 1; }

bool HasLetter(const std::string& text) {
  for (unsigned char c : text) {
    if (std::isalpha(c) || c >= 0x80) return true;  // any non-ASCII character counts as a letter
  }
  return false;
}

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// How often `token` occurs in `text` as a whole token (no ASCII letter or
// digit right before or after it).
std::size_t CountToken(const std::string& text, const std::string& token) {
  std::size_t n = 0;
  for (std::size_t pos = text.find(token); pos != std::string::npos; pos = text.find(token, pos + 1)) {
    const bool before = pos > 0 && IsWordChar(text[pos - 1]) && IsWordChar(token.front());
    const std::size_t end = pos + token.size();
    const bool after = end < text.size() && IsWordChar(text[end]) && IsWordChar(token.back());
    if (!before && !after) ++n;
  }
  return n;
}

// The format specifiers of a text in order: printf's ("%d", "%-8.2f",
// "%1$s", "%%") and Qt's numbered ones ("%1", "%L2").
std::vector<std::string> Specifiers(const std::string& text) {
  static const std::regex conversion(
      R"(%(%|[0-9]+\$[-+#0]*[0-9]*(\.[0-9]+)?(hh|h|ll|l|L|z|j|t)?[diouxXeEfFgGaAcsp]|L?[1-9][0-9]?|[-+#0]*[0-9]*(\.[0-9]+)?(hh|h|ll|l|L|z|j|t)?[diouxXeEfFgGaAcsp]))");
  std::vector<std::string> out;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), conversion); it != std::sregex_iterator(); ++it) {
    out.push_back(it->str());
  }
  return out;
}

// Numbered specifiers ("%1", "%2$s") may change places in a translation;
// the others keep their order.
bool SameSpecifiers(std::vector<std::string> english, std::vector<std::string> translated) {
  if (english == translated) return true;
  auto numbered = [](const std::string& s) {
    return s.size() > 1 && (std::isdigit(static_cast<unsigned char>(s[1])) || s[1] == 'L');
  };
  if (!std::all_of(english.begin(), english.end(), numbered)) return false;
  std::sort(english.begin(), english.end());
  std::sort(translated.begin(), translated.end());
  return english == translated;
}

// Accelerator markers: an '&' before anything but another '&' ("&&" is an
// ampersand shown as such).
std::size_t Accelerators(const std::string& text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (i + 1 < text.size() && text[i + 1] == '&') {
      ++i;
      continue;
    }
    if (i + 1 < text.size()) ++n;
  }
  return n;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string Leading(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  return text.substr(0, i);
}

std::string Trailing(const std::string& text) {
  std::size_t i = text.size();
  while (i > 0 && IsSpace(text[i - 1])) --i;
  return text.substr(i);
}

// Line breaks and tabs anywhere in the text, in order.
std::string Breaks(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\r' || c == '\n' || c == '\t') out.push_back(c);
  }
  return out;
}

std::string Visible(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\t')
      out += "\\t";
    else
      out.push_back(c);
  }
  return "\"" + out + "\"";
}

// The unit abbreviations of the unit table that are worth finding inside
// other texts: single letters and plain words ("s", "hours") are checked only
// as the table's own texts.
std::vector<std::string> UnitTokens(const StringTable& english) {
  std::vector<std::string> out;
  for (const auto& [id, text] : english.Texts()) {
    // "hours" and "Air/Fuel" are words as well: running text may translate them.
    if (!IsUnitAbbreviationId(id) || text.size() < 2 || text == "hours" || text == "Air/Fuel") continue;
    if (std::find(out.begin(), out.end(), text) == out.end()) out.push_back(text);
  }
  return out;
}

// What is wrong with one translated text, if anything.
std::vector<std::string> CheckText(std::int64_t id, const std::string& english, const std::string& translated,
                                   const std::vector<std::string>& unitTokens) {
  std::vector<std::string> problems;
  if (IsUnitAbbreviationId(id) || kDataIds.count(id) || !HasLetter(english)) {
    if (translated != english) problems.push_back("is data and stays " + Visible(english));
    return problems;
  }
  if (!SameSpecifiers(Specifiers(english), Specifiers(translated))) problems.push_back("changes the format specifiers");
  if (std::count(english.begin(), english.end(), '%') != std::count(translated.begin(), translated.end(), '%')) {
    problems.push_back("changes the number of percent signs");
  }
  if (Leading(english) != Leading(translated)) problems.push_back("changes the leading blanks or line breaks");
  if (Trailing(english) != Trailing(translated)) problems.push_back("changes the trailing blanks or line breaks");
  if (Breaks(english) != Breaks(translated)) problems.push_back("changes the line breaks or tabs");
  if (Accelerators(english) != Accelerators(translated)) {
    problems.push_back(Accelerators(english) == 0 ? "adds an accelerator marker (write && for an ampersand)"
                                                  : "does not keep exactly one accelerator marker");
  }
  for (const std::string& unit : unitTokens) {
    // Present, not counted: "RPM" is also the name of the quantity, which a
    // translation may write in words the second time.
    if (CountToken(english, unit) > 0 && CountToken(translated, unit) == 0) {
      problems.push_back("drops the unit \"" + unit + "\"");
    }
  }
  for (const char* unit : kForeignUnits) {
    if (CountToken(translated, unit) > CountToken(english, unit)) {
      problems.push_back(std::string("writes the unit \"") + unit + "\" that the unit table writes otherwise");
    }
  }
  for (const char* name : kNames) {
    if (CountToken(translated, name) < CountToken(english, name)) {
      problems.push_back(std::string("drops the name \"") + name + "\"");
    }
  }
  return problems;
}

// Every problem of one language file, each "xx.txt id N: ...".
std::vector<std::string> CheckFile(const std::string& name, std::string_view file, const StringTable& english) {
  std::vector<std::string> problems;
  StringTable t;
  std::vector<std::string> errors;
  t.Parse(file, 0, &errors);
  for (const std::string& e : errors) problems.push_back(name + " " + e);

  const std::vector<std::string> units = UnitTokens(english);
  std::vector<std::int64_t> ids;
  for (const auto& [id, text] : t.Texts()) ids.push_back(id);
  std::sort(ids.begin(), ids.end());
  for (std::int64_t id : ids) {
    const std::string& text = *t.Find(id);
    const std::string* source = english.Find(id);
    const std::string where = name + " id " + std::to_string(id) + ": ";
    if (source == nullptr) {
      problems.push_back(where + "has no English text");
      continue;
    }
    for (const std::string& p : CheckText(id, *source, text, units)) {
      problems.push_back(where + Visible(text) + " " + p);
    }
  }
  return problems;
}

StringTable ShippedEnglish() {
  StringTable english;
  english.Parse(test::ReadText((kTables / "en.txt").string()), 0);
  return english;
}

TEST(TranslationCheckTest, FindsWhatATranslationMustKeep) {
  StringTable english;
  english.Parse(
      "1 \"OK\"\n"
      "32 \"%\"\n"
      "319 \"Invalid value.\\r\\nMust be between 10 and 18.\"\n"
      "352 \"Number of Graphs (1-3): \"\n"
      "618 \"Tab ( \\\\t )\"\n"
      "621 \"Quendal Research Inc.\"\n"
      "758 \"&Open\"\n"
      "768 \"Black && White Mode\"\n"
      "1121 \" [Floppy] \"\n"
      "1500 \"Speed in km/hr at %d RPM\"\n"
      "1501 \"%1 of %2 runs\"\n"
      "1502 \"Save %s to %.2f\"\n"
      "1503 \"Error loading libKavrin32.so.\"\n"
      "1504 \"Field\\tValue\"\n"
      "2105 \"mph\"\n"
      "2318 \"% Braking\"\n",
      0);
  const std::vector<std::string> units = {"mph", "km/hr", "RPM"};
  struct Case {
    std::int64_t id;
    const char* translated;
    bool good;
  };
  const Case cases[] = {
      {1, "OK", true},
      {32, "%", true},
      {32, "Prozent", false},  // data stays
      {2105, "mph", true},
      {2105, "Meilen/h", false},              // unit abbreviation stays
      {621, "Quendal Research GmbH", false},  // maker's name stays
      {319, "Ungültiger Wert.\r\nZwischen 10 und 18.", true},
      {319, "Ungültiger Wert. Zwischen 10 und 18.", false},   // line break lost
      {319, "Ungültiger Wert.\nZwischen 10 und 18.", false},  // \r lost
      {352, "Anzahl der Grafiken (1-3): ", true},
      {352, "Anzahl der Grafiken (1-3):", false},  // trailing blank lost
      {1121, "[Diskette] ", false},                // leading blank lost
      {1121, " [Diskette] ", true},
      {618, "Tabulator ( \\t )", true},
      {758, "Ö&ffnen", true},
      {758, "Öffnen", false},          // accelerator lost
      {758, "&Datei &öffnen", false},  // two accelerators
      {768, "Schwarzweiß-Modus", true},
      {768, "Schwarz & Weiß", false},  // '&' would underline
      {768, "Schwarz && Weiß", true},
      {1500, "Geschwindigkeit in km/hr bei %d RPM", true},
      {1500, "Geschwindigkeit in km/h bei %d RPM", false},     // not the table's unit
      {1500, "Geschwindigkeit in km/hr bei %d U/min", false},  // unit dropped and foreign one
      {1500, "Geschwindigkeit in km/hr bei %s RPM", false},    // type changed
      {1500, "Geschwindigkeit in km/hr bei RPM", false},       // specifier dropped
      {1501, "%2 Läufe, davon %1", true},                      // numbered ones may move
      {1501, "%1 von %1 Läufen", false},
      {1502, "%s unter %.2f speichern", true},
      {1502, "Unter %.2f %s speichern", false},  // order of unnumbered ones
      {1502, "%s unter %.1f speichern", false},  // precision changed
      {1503, "Fehler beim Laden von libKavrin32.so.", true},
      {1503, "Fehler beim Laden der Bibliothek.", false},  // file name dropped
      {1504, "Feld\tWert", true},
      {1504, "Feld Wert", false},  // tab lost
      {2318, "% Bremsung", true},
      {2318, "Bremsung", false},  // percent sign lost
  };
  for (const Case& c : cases) {
    auto problems = CheckText(c.id, *english.Find(c.id), c.translated, units);
    EXPECT_EQ(problems.empty(), c.good) << c.id << " " << Visible(c.translated)
                                        << (problems.empty() ? "" : ": " + problems.front());
  }

  auto problems = CheckFile(
      "xx.txt", "# header\n1 \"Gut\"\n1 \"Gut\"\n9999 \"x\"\n7 \"Nicht englisch\"\n2105 \"Meilen\"\n", english);
  ASSERT_EQ(problems.size(), 4u) << ::testing::PrintToString(problems);
  EXPECT_EQ(problems[0], "xx.txt line 3: string id 1 given twice");
  EXPECT_NE(problems[1].find("xx.txt line 4: string id 9999"), std::string::npos) << problems[1];
  EXPECT_EQ(problems[2], "xx.txt id 7: has no English text");
  EXPECT_EQ(problems[3], "xx.txt id 2105: \"Meilen\" is data and stays \"mph\"");
  EXPECT_TRUE(CheckFile("xx.txt", "# only the header\n", english).empty());
}

TEST(TranslationCheckTest, UnitTokensComeFromTheUnitTable) {
  const std::vector<std::string> units = UnitTokens(ShippedEnglish());
  for (const char* unit : {"mph", "km/hr", "ft-lbs", "N-M", "RPM", "kW", "in-Hg", "mBars", "\u00b0C"}) {
    EXPECT_NE(std::find(units.begin(), units.end(), unit), units.end()) << unit;
  }
  for (const char* plain : {"s", "m", "N", "K", "hours"}) {
    EXPECT_EQ(std::find(units.begin(), units.end(), plain), units.end()) << plain;
  }
}

TEST(TranslationCheckTest, EveryLanguageFileKeepsWhatTheEnglishTextsNeed) {
  const StringTable english = ShippedEnglish();
  ASSERT_GT(english.Size(), 1000u);
  // The English texts themselves pass: the rules ask nothing they lack.
  for (const std::string& p : CheckFile("en.txt", test::ReadText((kTables / "en.txt").string()), english)) {
    ADD_FAILURE() << p;
  }
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(kTables)) {
    const fs::path& path = entry.path();
    if (path.extension() != ".txt" || path.filename() == "en.txt") continue;
    ++files;
    for (const std::string& p : CheckFile(path.filename().string(), test::ReadText(path.string()), english)) {
      ADD_FAILURE() << p;
    }
  }
  EXPECT_GE(files, 8u);
}

}  // namespace
}  // namespace talmik7::resource
