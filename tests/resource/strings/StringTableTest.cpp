// The string table files: their format, the look-up with fallback, and the
// tables shipped with the library.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "TempDir.h"
#include "resource/StringTable.h"

namespace talmik7::resource {
namespace {

// Hands table text to StringTable::Parse and checks what Find, Lookup, Size and Texts then give,
// first with small tables written in the tests, then with the .txt files of the source tree. The
// offset passed to Parse keeps languages apart inside one table, and Lookup takes the same offset
// to pick one. Malformed lines do not stop a parse; they are described in the vector the caller
// may pass. The shipped files are parsed at offset 0, each into its own table, so their ids
// compare directly with the English ones.
const std::filesystem::path kTableFolder = std::filesystem::path(TALMIK7_SOURCE_DIR) / "resource" / "strings";

// The message after << is evaluated only when the expectation fails, so errors.front() is not
// reached with an empty vector.
StringTable ParseOk(std::string_view file, std::int32_t offset = 0) {
  StringTable t;
  std::vector<std::string> errors;
  t.Parse(file, offset, &errors);
  EXPECT_TRUE(errors.empty()) << errors.front();
  return t;
}

TEST(StringTableTest, ReadsIdsAndQuotedTextsWithEscapes) {
  // The compiler undoes one level of escapes before Parse sees the text. The literal for id 2123
  // is split before the F because a hex escape takes all hex digits that follow it, and \xB0F
  // would no longer be the byte B0.
  StringTable t = ParseOk(
      "# a comment\n"
      "\n"
      "1 \"OK\"\n"
      "  20\t\"  two blanks  \"  \r\n"
      "325 \"a \\\"quoted\\\" \\\\ word\\r\\nnext \\t tab\"\n"
      "618 \"Tab ( \\\\t )\"\n"
      "2123 \"\xC2\xB0"
      "F\"\n"
      "7 \"\"\n"
      "8 \"no line end\"");
  EXPECT_EQ(*t.Find(1), "OK");
  EXPECT_EQ(*t.Find(20), "  two blanks  ");
  EXPECT_EQ(*t.Find(325), "a \"quoted\" \\ word\r\nnext \t tab");
  // The file holds two backslashes and a t: the pair becomes one backslash and the t stays a
  // letter, so no tab appears.
  EXPECT_EQ(*t.Find(618), "Tab ( \\t )");
  EXPECT_EQ(*t.Find(2123), "\u00b0F");
  EXPECT_EQ(*t.Find(8), "no line end");
  EXPECT_EQ(t.Find(7), nullptr);  // an empty text counts as none
  EXPECT_EQ(t.Find(2), nullptr);
}

TEST(StringTableTest, ReportsMalformedLinesAndKeepsTheRest) {
  struct Case {
    const char* line;
    const char* reason;
  };
  const Case cases[] = {
      {"OK \"x\"", "no string id"},
      {"12\"x\"", "no blank after the string id"},
      {"12 x", "the text does not start with a double quote"},
      {"12 \"x", "the text has no closing double quote"},
      {"12 \"x\\", "the text has no closing double quote"},
      {"12 \"x\\q\"", "unknown escape \\q"},
      {"12 \"x\" y", "characters after the closing double quote"},
      {"99999999999 \"x\"", "string id out of range"},
      {"2500 \"x\"", "string id 2500 lies outside the language's ids 0 to 2499"},
  };
  for (const Case& c : cases) {
    StringTable t;
    std::vector<std::string> errors;
    t.Parse(std::string("1 \"one\"\n") + c.line + "\n3 \"three\"\n", 0, &errors);
    ASSERT_EQ(errors.size(), 1u) << c.line;
    EXPECT_EQ(errors[0], std::string("line 2: ") + c.reason);
    EXPECT_EQ(t.Size(), 2u) << c.line;
    EXPECT_EQ(*t.Find(3), "three");
  }

  StringTable t;
  std::vector<std::string> errors;
  t.Parse("5 \"first\"\n5 \"second\"\n", 0, &errors);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "line 2: string id 5 given twice");
  EXPECT_EQ(*t.Find(5), "first");
}

TEST(StringTableTest, LookUpTakesTheTranslationElseTheEnglishText) {
  StringTable t;
  t.Parse("10 \"Close\"\n11 \"Cancel\"\n12 \"Help\"\n", 0);
  t.Parse("10 \"Schliessen\"\n12 \"\"\n13 \"Nur Deutsch\"\n", 7500);

  EXPECT_EQ(*t.Lookup(10, 7500), "Schliessen");
  EXPECT_EQ(*t.Lookup(11, 7500), "Cancel");  // not translated
  EXPECT_EQ(*t.Lookup(12, 7500), "Help");    // translated as empty
  EXPECT_EQ(*t.Lookup(10, 2500), "Close");   // another language
  EXPECT_EQ(*t.Lookup(10, 0), "Close");
  // Id 14 is in neither table. Id 13 is only in the German one, so offset 7500 finds it and offset
  // 0 does not: the fallback leads to English, not away from it.
  EXPECT_EQ(t.Lookup(14, 7500), nullptr);
  EXPECT_EQ(*t.Lookup(13, 7500), "Nur Deutsch");
  EXPECT_EQ(t.Lookup(13, 0), nullptr);
}

// The shipped tables: well formed, translations only of English ids, and the
// named families complete in English.
class ShippedTables : public ::testing::Test {
 protected:
  static std::string Read(const std::string& name) { return test::ReadText((kTableFolder / (name + ".txt")).string()); }
};

TEST_F(ShippedTables, EveryLanguageFileIsWellFormedAndTranslatesOnlyEnglishIds) {
  StringTable english;
  std::vector<std::string> errors;
  english.Parse(Read("en"), 0, &errors);
  EXPECT_TRUE(errors.empty()) << "en: " << errors.front();
  EXPECT_GT(english.Size(), 1000u);

  for (const char* lang : {"ja", "it", "de", "nl", "fr", "es", "zh_TW", "el"}) {
    StringTable t;
    std::vector<std::string> langErrors;
    t.Parse(Read(lang), 0, &langErrors);
    EXPECT_TRUE(langErrors.empty()) << lang << ": " << langErrors.front();
    for (const auto& [id, text] : t.Texts()) {
      EXPECT_NE(english.Find(id), nullptr) << lang << " translates id " << id << " that has no English text";
    }
  }
  for (const auto& [id, text] : english.Texts()) {
    EXPECT_GE(id, 1) << "English ids start at 1";
    EXPECT_LT(id, 2500) << "English ids stay below the first language offset";
    EXPECT_FALSE(text.empty()) << "empty English text for id " << id;
  }
}

TEST_F(ShippedTables, EnglishHoldsBothFormsOfEveryFamilyMember) {
  StringTable t = ParseOk(Read("en"));
  for (int factor = 0; factor <= 7; ++factor) {
    // A family keeps two texts per member at base + 2 * member + form, so factor 7 takes ids 2064
    // and 2065.
    for (int k = 0; k < 2; ++k) EXPECT_NE(t.Find(2050 + 2 * factor + k), nullptr) << "factor " << factor;
  }
  for (int unit = 0; unit <= 31; ++unit) {
    for (int k = 0; k < 2; ++k) EXPECT_NE(t.Find(2100 + 2 * unit + k), nullptr) << "unit " << unit;
  }
  const std::set<int> withoutName = {11, 19, 25, 26, 27, 28, 29};
  for (int type = 0; type <= 33; ++type) {
    for (int k = 0; k < 2; ++k) {
      // Checks both directions: a listed type must have neither form, such as 2322 and 2323 for
      // type 11, and the others must have both.
      EXPECT_EQ(t.Find(2300 + 2 * type + k) != nullptr, !withoutName.count(type)) << "channel type " << type;
    }
  }
  // The two forms of a channel name differ only for air/fuel.
  for (int type = 0; type <= 33; ++type) {
    const std::string* plain = t.Find(2300 + 2 * type);
    if (plain == nullptr || type == 4) continue;
    EXPECT_EQ(*plain, *t.Find(2301 + 2 * type)) << "channel type " << type;
  }
}

TEST_F(ShippedTables, TextsNameTheLibraryFilesOfThisSystem) {
  StringTable t = ParseOk(Read("en"));
  for (const auto& [id, text] : t.Texts()) {
    EXPECT_EQ(text.find(".dll"), std::string::npos) << id << ": " << text;
  }
  EXPECT_EQ(*t.Find(529), "Error loading libKavrin32.so.  Check libKavrin32.so version.");
}

}  // namespace
}  // namespace talmik7::resource
