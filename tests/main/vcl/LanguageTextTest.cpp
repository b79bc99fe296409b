#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>

#include "Resource.h"
#include "vcl/LanguageText.h"

namespace talmik7 {
namespace {

// 2026-12-16 00:50:33 as the class library counts days.
constexpr double kJustAfterMidnight = 46372.0 + (50 * 60 + 33) / 86400.0;
constexpr double kAfternoon = 46372.0 + (14 * 3600 + 5 * 60 + 9) / 86400.0;

class LanguageDateTime : public ::testing::Test {
 protected:
  void TearDown() override { SetLangOffsetLangId(1033); }
};

// Each language writes the time as it does, and no letter of a pattern Qt
// does not know is printed as itself.
TEST_F(LanguageDateTime, EveryLanguageWritesTheHourAndNoPatternLetter) {
  const struct {
    int langId;
    const char* night;      // the time part of kJustAfterMidnight
    const char* afternoon;  // of kAfternoon
  } cases[] = {
      {1028, "0:50:33", "14:05:09"},   // Chinese: the day period dropped, a 24-hour clock
      {1041, "0:50:33", "14:05:09"},   // Japanese
      {1031, "00:50:33", "14:05:09"},  // German
      {1036, "00:50:33", "14:05:09"},  // French
  };
  const QRegularExpression patternLetter("[A-Za-z]");
  for (const auto& c : cases) {
    SetLangOffsetLangId(c.langId);
    const QString night = LanguageDateTimeText(kJustAfterMidnight);
    const QString afternoon = LanguageDateTimeText(kAfternoon);
    EXPECT_TRUE(night.endsWith(QString::fromUtf8(" ") + c.night)) << c.langId << ": " << night.toStdString();
    EXPECT_TRUE(afternoon.endsWith(QString::fromUtf8(" ") + c.afternoon))
        << c.langId << ": " << afternoon.toStdString();
    EXPECT_FALSE(night.contains(patternLetter)) << c.langId << ": " << night.toStdString();
  }
  SetLangOffsetLangId(1028);
  EXPECT_EQ(LanguageDateTimeText(kJustAfterMidnight).toStdString(), "2026/12/16 0:50:33");
}

}  // namespace
}  // namespace talmik7
