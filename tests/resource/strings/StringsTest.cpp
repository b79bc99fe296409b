// Text look-up through the library's exports: offsets, fallbacks, families,
// and the language taken from the locale.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LanguageGuard.h"
#include "Resource.h"
#include "StrCallBack.h"
#include "TempDir.h"

namespace talmik7 {
namespace {

// Chooses a language, by id or through the locale variables, and compares the texts that the
// look-up functions return. SetLangOffset turns a language id into an offset and stores it;
// look-ups without an offset argument use the stored one, while an offset given in the call takes
// its place. That offset and the tables loaded from a folder outlast the call that set them, so a
// test sets the language before a look-up that depends on it. The guard is a member, and gtest
// builds a new fixture object for each test.
class StringsTest : public ::testing::Test {
 protected:
  test::LanguageGuard guard_;
};

TEST_F(StringsTest, OffsetOfEveryListedLanguageAndNoneForOthers) {
  struct Case {
    int langId;
    int offset;
  };
  // The low ten bits of a language id give the language and the bits above them the region: 3079
  // is 3 * 1024 + 7, German of Austria. The language part alone does not decide: 6156 is 6 * 1024
  // + 12, French like 1036, yet gets 0, and so do 21514 and the bare 10, both Spanish.
  const Case cases[] = {
      {1033, 0},      {2057, 0},      {1041, 2500},  {1040, 5000},  {2064, 5000},  {1031, 7500},  {2055, 7500},
      {3079, 7500},   {4103, 7500},   {5127, 7500},  {1043, 10000}, {2067, 10000}, {1036, 12500}, {2060, 12500},
      {3084, 12500},  {4108, 12500},  {5132, 12500}, {6156, 0},     {1034, 15000}, {2058, 15000}, {3082, 15000},
      {11274, 15000}, {20490, 15000}, {21514, 0},    {1028, 17500}, {2052, 17500}, {3076, 17500}, {4100, 17500},
      {5124, 17500},  {1032, 20000},  {0, 0},        {-1, 0},       {10, 0},       {1046, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(GetOffset(c.langId), c.offset) << "language " << c.langId;
}

TEST_F(StringsTest, SetLangOffsetStoresTheOffsetOfTheLanguage) {
  EXPECT_EQ(SetLangOffset(2058), 15000);
  EXPECT_EQ(GetLangOffset(), 15000);
  EXPECT_EQ(SetLangOffset(1033), 0);
  EXPECT_EQ(GetLangOffset(), 0);
  EXPECT_EQ(SetLangOffset(1041), 2500);
  EXPECT_EQ(SetLangOffset(6156), 0);  // French of Monaco has no table: English
  EXPECT_EQ(GetLangOffset(), 0);
}

TEST_F(StringsTest, MinusOneFollowsTheSystemLanguageLikeTheFormWithoutArgument) {
  // The three arguments stand for LC_ALL, LC_MESSAGES and LANG in that order, and a null pointer
  // leaves the variable unset.
  test::LanguageGuard::Locale(nullptr, nullptr, "de_AT.UTF-8");
  EXPECT_EQ(SetLangOffset(), 7500);
  // Puts the offset back to 0 first, so that the 7500 expected next cannot be left over from the
  // call above.
  SetLangOffset(1033);
  EXPECT_EQ(SetLangOffset(-1), 7500);
  EXPECT_EQ(GetLangOffset(), 7500);

  test::LanguageGuard::Locale(nullptr, nullptr, nullptr);
  EXPECT_EQ(SetLangOffset(-1), 0);
  EXPECT_EQ(SetLangOffset(), 0);
}

TEST_F(StringsTest, SystemLanguageComesFromTheLocale) {
  struct Case {
    const char* locale;
    int langId;
  };
  // The encoding after the dot and the modifier after the @ do not count. A region without an id
  // of its own here takes the language's main one, so de_BE gives 1031 like plain de; a language
  // without a table gives 1033, as pt_BR does.
  const Case cases[] = {
      {"de_AT.UTF-8", 3079},
      {"es_MX", 2058},
      {"zh_TW.Big5", 1028},
      {"zh_CN.GB18030", 2052},
      {"fr_CA.UTF-8@euro", 3084},
      {"fr_BE@euro", 2060},
      {"ja_JP.eucJP", 1041},
      {"el_GR.UTF-8", 1032},
      {"nl_BE", 2067},
      {"it_CH.UTF-8", 2064},
      {"es_ES.UTF-8", 3082},
      {"en_GB.UTF-8", 2057},
      {"de_BE.UTF-8", 1031},
      {"de", 1031},
      {"pt_BR.UTF-8", 1033},
      {"C", 1033},
      {"C.UTF-8", 1033},
      {"POSIX", 1033},
      {"xx_YY", 1033},
  };
  for (const Case& c : cases) {
    test::LanguageGuard::Locale(nullptr, nullptr, c.locale);
    EXPECT_EQ(SystemLanguageId(), c.langId) << c.locale;
  }
}

TEST_F(StringsTest, LcAllWinsOverLcMessagesWhichWinsOverLang) {
  test::LanguageGuard::Locale("it_IT.UTF-8", "fr_FR.UTF-8", "de_DE.UTF-8");
  EXPECT_EQ(SystemLanguageId(), 1040);
  test::LanguageGuard::Locale("", "fr_FR.UTF-8", "de_DE.UTF-8");  // empty counts as unset
  EXPECT_EQ(SystemLanguageId(), 1036);
  test::LanguageGuard::Locale(nullptr, nullptr, "de_DE.UTF-8");
  EXPECT_EQ(SystemLanguageId(), 1031);
  test::LanguageGuard::Locale(nullptr, nullptr, nullptr);
  EXPECT_EQ(SystemLanguageId(), 1033);
}

TEST_F(StringsTest, PlainLookUpFallsBackToEnglishThenToTheNumber) {
  SetLangOffset(1033);
  EXPECT_EQ(LoadStringFromDll(1725), "Close");
  EXPECT_EQ(LoadStringFromDll(685),
            "A maximum of 12 runs may be loaded at a time.\r\nDelete some of the runs already loaded first.");

  // A text only English has (given here by a table folder): Japanese shows
  // the English text, and its own texts where it has them.
  test::TempDir dir;
  test::WriteFile(dir.File("en.txt"), std::string("2499 \"Only in English\"\n"));
  // The result is the number of texts taken over, not of files: one here, and 0 below for a file
  // that holds just a comment.
  ASSERT_EQ(LoadStringTablesFromFolder(dir.Path().c_str()), 1);
  SetLangOffset(1041);
  EXPECT_EQ(LoadStringFromDll(2499), "Only in English");
  EXPECT_EQ(LoadStringFromDll(2499, 2500), "Only in English");
  EXPECT_EQ(LoadStringFromDll(1725), "\u9589\u3058\u308b");
  // The offset in the call wins over the stored Japanese one.
  EXPECT_EQ(LoadStringFromDll(1725, 0), "Close");
  test::WriteFile(dir.File("en.txt"), std::string("# none\n"));
  ASSERT_EQ(LoadStringTablesFromFolder(dir.Path().c_str()), 0);
  EXPECT_EQ(LoadStringFromDll(2499), "2499");

  // No text in any language: the id in decimal.
  EXPECT_EQ(LoadStringFromDll(4), "4");
  // The number shown is the id as passed, without the offset: "4" and not "2504".
  EXPECT_EQ(LoadStringFromDll(4, 2500), "4");
  EXPECT_EQ(LoadStringFromDll(-7), "-7");
  // Id plus offset exceeds a 32-bit int here, and the id must still come back unchanged.
  EXPECT_EQ(LoadStringFromDll(2147483647, 20000), "2147483647");
}

TEST_F(StringsTest, OneArgumentLookUpServesAsTheAcquisitionCallback) {
  // The assignment compiles only while the function's signature matches the callback type.
  TStrCallBack callback = &LoadStringFromDllId;
  SetLangOffset(1033);
  const char* close = callback(1725);
  ASSERT_NE(close, nullptr);
  EXPECT_STREQ(close, "Close");

  // The texts stay valid and unchanged after further calls, decimal ones too.
  const char* number = callback(99999);
  EXPECT_STREQ(number, "99999");
  // Asks for thousands of further texts, many of them possibly made up as decimals, so that
  // storage which moves or reuses its strings would spoil the two pointers held from before.
  for (int id = 1; id < 3000; ++id) callback(id);
  SetLangOffset(1031);
  EXPECT_STREQ(close, "Close");
  EXPECT_STREQ(number, "99999");
  // Compares the pointers, not the characters: asking for the same number again must give the same
  // stored text.
  EXPECT_EQ(callback(99999), number);
}

TEST_F(StringsTest, FamiliesGiveTheirTextsOrTheirNotFoundText) {
  SetLangOffset(1033);
  EXPECT_STREQ(GetCFString(1, 1), "SAE");
  EXPECT_STREQ(GetCFString(1, 0), "Society of Automotive Engineers J1349/J1995");
  EXPECT_STREQ(GetCFString(7, 1), "STD Racer");
  EXPECT_STREQ(GetCFString(8, 1), "CF String Not Found");
  // The usual sum would make this id 2050 - 52 = 1998, below the family's range, so a negative
  // index must end in the not-found text.
  EXPECT_STREQ(GetCFString(-26, 0), "CF String Not Found");

  // Form 1 is the abbreviation and form 0 the quantity: unit 2 has its texts at 2104 and 2105, and
  // 2105 is "mph".
  EXPECT_STREQ(GetUnitString(2, 1), "mph");
  EXPECT_STREQ(GetUnitString(2, 0), "Speed");
  EXPECT_STREQ(GetUnitString(11, 1), "\u00b0F");
  EXPECT_STREQ(GetUnitString(32, 0), "Unit String Not Found");
  SetLangOffset(1041);  // the quantity translated, the abbreviation as in English
  EXPECT_STREQ(GetUnitString(2, 0), "\u901f\u5ea6");
  EXPECT_STREQ(GetUnitString(2, 1), "mph");
  EXPECT_STREQ(GetUnitString(32, 0), "Unit String Not Found");
  SetLangOffset(1033);

  EXPECT_STREQ(::GetChannelString(4, 1), "Air/Fuel Ratio");
  EXPECT_STREQ(::GetChannelString(4, 0), "Air/Fuel");
  EXPECT_STREQ(::GetChannelString(3, 1), "Engine Speed");
  EXPECT_STREQ(::GetChannelString(0, 0), "None");
  EXPECT_STREQ(::GetChannelString(33, 0), "Analog");
  EXPECT_STREQ(::GetChannelString(11, 0), "Channel String Not Found");
  EXPECT_STREQ(::GetChannelString(19, 1), "Channel String Not Found");
  EXPECT_STREQ(::GetChannelString(34, 0), "Channel String Not Found");
  // In 32-bit unsigned arithmetic 2300 + 2 * 0xFFFFFFFF + 1 wraps round to 2299, an ordinary id,
  // so the type itself has to be out of range for the look-up.
  EXPECT_STREQ(::GetChannelString(0xFFFFFFFFu, 1), "Channel String Not Found");
}

TEST_F(StringsTest, StrIdReturnsTheTextOfTheId) {
  SetLangOffset(1033);
  EXPECT_EQ(StrId(1725, "Close"), "Close");
  EXPECT_EQ(StrId(529, "Error loading libKavrin32.so.  Check libKavrin32.so version."),
            "Error loading libKavrin32.so.  Check libKavrin32.so version.");
}

// Tables read from a folder: their texts win, the rest stay, texts handed
// out before stay valid, and what cannot be read is left out.
TEST_F(StringsTest, TablesFromAFolderTakeThePlaceOfTheLibrarysTexts) {
  test::TempDir dir;
  test::WriteFile(dir.File("de.txt"), std::string("# synthetic\n800 \"Umgebungsoptionen\"\n1725 \"Schlie\u00dfen!\"\n"
                                                  "oops\n"));
  test::WriteFile(dir.File("ja.txt"), std::string("1725 \"\u9589\u3058\u308b\"\n"));
  test::WriteFile(dir.File("xx.txt"), std::string("800 \"not a language of the library\"\n"));
  // Kept as a pointer, not copied, to show further down that loading a folder leaves it valid.
  const char* englishClose = LoadStringFromDllIdOffset(1725, 0);
  // The library's own German texts until now.
  const std::string libraryClose = LoadStringFromDllIdOffset(1725, 7500);
  const std::string libraryName = LoadStringFromDllIdOffset(1726, 7500);
  // If both texts were the same, the check after the load could not tell which table answered.
  EXPECT_NE(libraryClose, "Schlie\u00dfen!");

  // Two texts from de.txt and one from ja.txt; the line "oops" and the whole of xx.txt add
  // nothing.
  EXPECT_EQ(LoadStringTablesFromFolder(dir.Path().c_str()), 3);
  SetLangOffset(1031);
  EXPECT_EQ(LoadStringFromDll(800), "Umgebungsoptionen");
  EXPECT_EQ(LoadStringFromDll(1725), "Schlie\u00dfen!");
  EXPECT_EQ(LoadStringFromDll(1726), libraryName);  // not in the file: the library's text
  EXPECT_EQ(LoadStringFromDll(1725, 2500), "\u9589\u3058\u308b");
  EXPECT_EQ(LoadStringFromDll(800, 0), "Environment Options");
  EXPECT_STREQ(englishClose, "Close");

  // A second folder replaces the first: what it no longer gives is the
  // library's text again; a text handed out before is kept.
  const char* first = LoadStringFromDllId(800);
  test::WriteFile(dir.File("de.txt"), std::string("800 \"Optionen\"\n"));
  // ja.txt is still in the folder and is read again, so the count is one German text and one
  // Japanese.
  EXPECT_EQ(LoadStringTablesFromFolder(dir.Path().c_str()), 2);
  EXPECT_STREQ(first, "Umgebungsoptionen");
  EXPECT_STREQ(LoadStringFromDllId(800), "Optionen");
  EXPECT_EQ(LoadStringFromDll(1725), libraryClose);
  EXPECT_EQ(LoadStringFromDll(1725, 2500), "\u9589\u3058\u308b");

  // A missing folder, a path to a file, an empty path and a null one give -1, which stays distinct
  // from the 0 of a folder that was read but held no texts.
  EXPECT_EQ(LoadStringTablesFromFolder((dir.Path() + "/missing").c_str()), -1);
  EXPECT_EQ(LoadStringTablesFromFolder(dir.File("de.txt").c_str()), -1);
  EXPECT_EQ(LoadStringTablesFromFolder(""), -1);
  EXPECT_EQ(LoadStringTablesFromFolder(nullptr), -1);
}

// A table file reaches only its own language's texts: an id past the
// language's 2500 ids is refused with the file and line named.
TEST_F(StringsTest, TablesFromAFolderStayInsideTheirLanguage) {
  test::TempDir dir;
  const char* dutch = LoadStringFromDllIdOffset(100, 10000);
  const std::string dutchBefore = dutch;
  // German starts at 7500, so id 2600 would land on 10100, which is Dutch id 100, the text
  // remembered above. Id 2499 lands on 9999, the last German place, and 2500 would already be
  // 10000, the first Dutch one.
  test::WriteFile(dir.File("de.txt"), std::string("800 \"Optionen\"\n2600 \"Nicht Niederl\u00e4ndisch\"\n"
                                                  "2499 \"Letzte\"\n2500 \"Zu weit\"\n"));
  std::vector<std::string> messages;
  EXPECT_EQ(LoadStringTablesFromFolder(dir.Path().c_str(), messages), 2);
  EXPECT_EQ(LoadStringFromDll(100, 10000), dutchBefore);
  EXPECT_EQ(LoadStringFromDll(800, 7500), "Optionen");
  EXPECT_EQ(LoadStringFromDll(2499, 7500), "Letzte");
  // Only the two refused lines leave a message, in the order they have in the file.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "de.txt line 2: string id 2600 lies outside the language's ids 0 to 2499");
  EXPECT_EQ(messages[1], "de.txt line 4: string id 2500 lies outside the language's ids 0 to 2499");
}

}  // namespace
}  // namespace talmik7
