// The language choice on systems in other languages: a Chinese or Japanese
// system (where fontconfig names the font families in that language) still
// finds the Asian fonts. Fontconfig reads the locale once, when the
// application starts, so each locale runs this suite again in a process of
// its own.
#include <QAction>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QProcess>
#include <cstdlib>

#include "Registry.h"
#include "Resource.h"
#include "SettingsKeys.h"
#include "ShellTestSupport.h"
#include "shell/Main.h"
#include "vcl/Fonts.h"

namespace talmik7::shell {
namespace {

constexpr const char* kChildLocale = "TALMIK7_TEST_CHILD_LOCALE";

class LanguageLocaleTest : public test::ShellTest {};

// Runs in the child only (disabled, so no run of the suite counts it): the
// stored Asian language starts without a word about a missing font, and the
// language menu offers both Asian languages.
TEST_F(LanguageLocaleTest, DISABLED_ChildStartsInTheStoredAsianLanguage) {
  const char* locale = std::getenv(kChildLocale);
  ASSERT_NE(locale, nullptr) << "runs under its own locale from StoredAsianLanguageStartsUnderEveryLocale";
  // The locale reached fontconfig: under Chinese it names the family in Chinese.
  if (std::string(locale).starts_with("zh_TW")) {
    ASSERT_TRUE(QFontDatabase::families().contains(QString::fromUtf8("文泉驛微米黑")))
        << QFontDatabase::families().join(", ").toStdString();
  }
  EXPECT_TRUE(LanguageFontInstalled(2500));
  EXPECT_TRUE(LanguageFontInstalled(17500));
  for (const auto& [language, offset] : {std::pair{2052, 17500}, std::pair{1041, 2500}}) {
    {
      platform::Registry reg;
      ASSERT_TRUE(reg.OpenKey(settingskeys::kProgramKey, true));
      reg.WriteInteger("Language", language);
    }
    TMain main;
    EXPECT_EQ(GetLangOffset(), offset) << language;
    EXPECT_EQ(main.ProgramSettings().Language, language);
    for (const auto& asked : prompt_->Prompts()) EXPECT_EQ(asked.text.find("font"), std::string::npos) << asked.text;
    EXPECT_TRUE(main.Action(TCommand::LangChinese)->isEnabled());
    EXPECT_TRUE(main.Action(TCommand::LangJapanese)->isEnabled());
    prompt_->Clear();
  }
}

TEST_F(LanguageLocaleTest, StoredAsianLanguageStartsUnderEveryLocale) {
  for (const char* locale : {"zh_TW.UTF-8", "ja_JP.UTF-8", "C.UTF-8"}) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"LANG", "LC_ALL", "LC_MESSAGES", "LANGUAGE"}) env.insert(name, locale);
    env.insert(kChildLocale, locale);
    // The child shows the locale only; the leak check at its exit is left to
    // the suite's own processes. (A child once ended with an abort on a
    // loaded machine, its words lost; the leak checker stopping every thread
    // at exit is the step known to fail that way here, see scripts/test.)
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":detect_leaks=0");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=LanguageLocaleTest.DISABLED_ChildStartsInTheStoredAsianLanguage",
                 "--gtest_also_run_disabled_tests"});
    ASSERT_TRUE(child.waitForFinished(120'000)) << locale;
    const QString out = QString::fromUtf8(child.readAll());
    // Indented, so that its test lines do not read as this process's own.
    const std::string shown = "  | " + out.trimmed().replace("\n", "\n  | ").toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << locale << "\n" << shown;
    EXPECT_EQ(child.exitCode(), 0) << locale << "\n" << shown;
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << locale << "\n" << shown;
  }
}

}  // namespace
}  // namespace talmik7::shell
