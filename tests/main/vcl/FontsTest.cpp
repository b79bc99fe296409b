#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <memory>

#include "Resource.h"
#include "vcl/Fonts.h"

namespace {

class GuiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "main_vcl_tests";
    static char* argv[] = {name, nullptr};
    // A widget application: the kept looks' suite draws windows.
    if (!QGuiApplication::instance()) app_ = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QGuiApplication> app_;
};

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

TEST(Fonts, EveryNameMapsToAnInstalledFamily) {
  const char* names[] = {"Times New Roman",
                         "Arial",
                         "MS Sans Serif",
                         "Small Fonts",
                         "Verdana",
                         "Courier New",
                         "Lucida Console",
                         "\xEF\xBC\xAD\xEF\xBC\xB3 \xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF",
                         "\xE7\xB4\xB0\xE6\x98\x8E\xE9\xAB\x94",
                         "No Such Font 123",
                         ""};
  const char* want[] = {"Liberation Serif",    "Liberation Sans", "Liberation Sans", "Liberation Sans",
                        "DejaVu Sans",         "Liberation Mono", "Liberation Mono", "WenQuanYi Micro Hei",
                        "WenQuanYi Micro Hei", "Liberation Sans", "Liberation Sans"};
  for (std::size_t i = 0; i < std::size(names); ++i) {
    const QString family = MapFontFamily(QString::fromUtf8(names[i]));
    EXPECT_EQ(family, QString(want[i])) << names[i];
    EXPECT_TRUE(QFontDatabase::hasFamily(family)) << family.toStdString() << " is not installed";
    // The font engine really uses that family, not a fallback.
    EXPECT_EQ(QFontInfo(MakeFontPx(QString::fromUtf8(names[i]), 12)).family(), family) << names[i];
  }
  EXPECT_EQ(MapFontFamily("arial"), QString("Liberation Sans"));
  EXPECT_EQ(MapFontFamily("DejaVu Sans"), QString("DejaVu Sans"));  // an installed family stays
}

TEST(Fonts, HeightsAndSizes) {
  EXPECT_EQ(PointsToPixels(8), 11);
  EXPECT_EQ(PointsToPixels(10), 13);
  EXPECT_EQ(PointsToPixels(12), 16);
  EXPECT_EQ(MakeFont("Arial", -11, 0).pixelSize(), 11);
  EXPECT_EQ(MakeFont("Arial", 0, 10).pixelSize(), 13);
  EXPECT_EQ(MakeFontPt("Verdana", 8).pixelSize(), 11);
  const QFont styled = MakeFont("Times New Roman", -14, 0, true, true, true);
  EXPECT_TRUE(styled.bold());
  EXPECT_TRUE(styled.italic());
  EXPECT_TRUE(styled.underline());
  // A positive height is the whole cell: the line fits into it.
  const QFont cell = MakeFont("Arial", 16, 0);
  EXPECT_LE(QFontMetrics(cell).height(), 16);
  EXPECT_GE(QFontMetrics(cell).height(), 13);
}

TEST(Fonts, MetricTwinsGiveTheDesignWidths) {
  // At 2048 pixels an em is 2048 design units: the twins' digits are 1139
  // (sans), 1024 (serif) and 1229 (mono) units wide, so label widths computed
  // with them match the fonts the forms were designed with.
  struct Case {
    const char* name;
    double digit;
  };
  for (const Case c : {Case{"Arial", 1139}, Case{"Times New Roman", 1024}, Case{"Courier New", 1229}}) {
    QFont f = MakeFontPx(c.name, 2048);
    f.setHintingPreference(QFont::PreferNoHinting);
    EXPECT_NEAR(QFontMetricsF(f).horizontalAdvance("0123456789"), 10 * c.digit, 1.0) << c.name;
  }
  // At a working size the width is fixed in pixels, whatever the screen.
  const QFont label = MakeFontPt("Arial", 8);
  const int w = QFontMetrics(label).horizontalAdvance("Power 123.4 HP");
  EXPECT_EQ(QFontMetrics(MakeFontPt("Arial", 8)).horizontalAdvance("Power 123.4 HP"), w);
  EXPECT_NEAR(w, 14 * 11 * 0.55, 20);
}

// The form font of each language, for a form that switches in both Asian
// languages, one that switches only in Japanese and one that switches in none.
TEST(Fonts, LanguageFormFontFollowsTheLanguageAndTheFormsChoice) {
  const QString japanese =
      QString::fromUtf8("\xEF\xBC\xAD\xEF\xBC\xB3 \xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF");
  const QString chinese = QString::fromUtf8("\xE7\xB4\xB0\xE6\x98\x8E\xE9\xAB\x94");
  const struct {
    int langId;
    const char* name;
    QString face;  // empty: the font stays whatever the form chose
    bool japaneseOnly;
  } cases[] = {{1033, "English", {}, false},
               {1031, "German", {}, false},
               {1041, "Japanese", japanese, true},
               {2052, "Chinese", chinese, false}};
  const QFont own = MakeFontPt("Arial", 8);
  for (const auto& c : cases) {
    SetLangOffsetLangId(c.langId);
    EXPECT_EQ(LanguageFormFace(GetLangOffset()), c.face) << c.name;
    for (const unsigned languages : {unsigned{kAsianFormFonts}, unsigned{kJapaneseFormFont}, 0u}) {
      const bool switches = !c.face.isEmpty() && (languages == kAsianFormFonts || (languages != 0 && c.japaneseOnly));
      QFont font = own;
      EXPECT_EQ(LanguageFormFont(font, languages), switches) << c.name << " " << languages;
      EXPECT_EQ(font, switches ? MakeFontPt(c.face, 10) : own) << c.name << " " << languages;
    }
  }
  SetLangOffsetLangId(1033);
}

}  // namespace
