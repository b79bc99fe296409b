#include <QApplication>
#include <QCloseEvent>
#include <QHelpEvent>
#include <QImage>

#include "ShellTestSupport.h"
#include "shell/Main.h"
#include "shell/QKDockForm.h"
#include "vcl/QKStatusBar.h"

namespace talmik7::shell {
namespace {

class StatusBarTest : public ::testing::Test {
 protected:
  void SetUp() override { test::EnsureApplication(); }
};

TEST_F(StatusBarTest, StretchPanelTakesWhatTheOthersLeaveOnEveryPaint) {
  TQKStatusBar bar;
  bar.AddPanel(100);
  bar.AddPanel(40);
  bar.AddPanel(150);
  bar.SetRightAlignIndex(1);
  bar.resize(600, 22);
  bar.grab();
  EXPECT_EQ(bar.Panels()[1].Width, 350);
  bar.resize(800, 22);
  bar.grab();
  EXPECT_EQ(bar.Panels()[1].Width, 550);
  EXPECT_EQ(bar.Panels()[0].Width, 100);
  EXPECT_EQ(bar.Panels()[2].Width, 150);
}

TEST_F(StatusBarTest, StretchIndexBeyondTheLastPanelChangesNothing) {
  TQKStatusBar bar;
  bar.AddPanel(100);
  bar.AddPanel(40);
  bar.SetRightAlignIndex(2);
  bar.SetPanelAlignment(600);
  EXPECT_EQ(bar.Panels()[0].Width, 100);
  EXPECT_EQ(bar.Panels()[1].Width, 40);
}

TEST_F(StatusBarTest, PanelRectangleOnlyOnceTheBarHasAWindow) {
  TQKStatusBar bar;
  bar.AddPanel(100);
  bar.AddPanel(150);
  bar.resize(400, 22);
  EXPECT_TRUE(bar.GetPanelRect(1).isEmpty());
  bar.show();
  const QRect r = bar.GetPanelRect(1);
  EXPECT_EQ(r.left(), 100);
  EXPECT_GT(r.width(), 140);
  EXPECT_TRUE(bar.GetPanelRect(2).isEmpty());
}

TEST_F(StatusBarTest, PanelHintMayRewriteTheHint) {
  TQKStatusBar bar;
  bar.setToolTip("original");
  QString seen;
  bool seenCanShow = false;
  bar.OnPanelHint = [&](QString& hint, bool& canShow) {
    seen = hint;
    seenCanShow = canShow;
    hint = "rewritten";
  };
  bar.show();
  QHelpEvent e(QEvent::ToolTip, QPoint(1, 1), bar.mapToGlobal(QPoint(1, 1)));
  QApplication::sendEvent(&bar, &e);
  EXPECT_EQ(seen, "original");
  EXPECT_TRUE(seenCanShow);
}

TEST_F(StatusBarTest, FloatingToolBarWindowCannotBeClosed) {
  TQKDockForm form;
  form.show();
  EXPECT_FALSE(form.close());
  EXPECT_TRUE(form.isVisible());
  EXPECT_FALSE(form.windowFlags() & Qt::WindowCloseButtonHint);
}

// One pixel per character.
int Chars(const QString& s) { return static_cast<int>(s.size()); }

TEST(ShortenMiddleTest, TableOfWidths) {
  const struct {
    const char* text;
    int width;
    const char* shown;
  } cases[] = {
      {"abcdefghij", 11, "abcdefghij"},  // narrower: unchanged
      {"abcdefghij", 10, "ab...hij"},    // n = 2 is the first that is narrower
      {"abcdefghij", 13, "abcdefghij"},
      {"abcdefghij", 7, "a...ij"},   // n = 1
      {"abcdefghij", 3, "a...ij"},   // nothing fits: n = 1 all the same
      {"abcdefghi", 9, "ab...ghi"},  // odd length: n from 4
      {"ab", 2, "a...ab"},           // two characters: only n = 1
      {"a", 1, ""},                  // one character that does not fit
      {"", 1, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ShortenMiddle(c.text, c.width, Chars), c.shown) << c.text << " " << c.width;
}

TEST(GradientTest, BandsFollowTheLargestColourStep) {
  EXPECT_TRUE(GradientBands(QColor(10, 20, 30), QColor(10, 20, 30), 100).empty());

  const auto bands = GradientBands(QColor(255, 255, 255), QColor(240, 250, 245), 100);
  ASSERT_EQ(bands.size(), 15u);  // red moves by 15, the most
  EXPECT_EQ(bands.front().left, 0);
  EXPECT_EQ(bands.front().colour, qRgb(255, 255, 255));
  EXPECT_EQ(bands.back().right, 100);
  // Band 1: 100/15 = 6.67 -> 7 .. 13.33 -> 13; green 255 - 5/15 = 254.67 -> 255 (half up).
  EXPECT_EQ(bands[1].left, 7);
  EXPECT_EQ(bands[1].right, 13);
  EXPECT_EQ(bands[1].colour, qRgb(254, 255, 254));
  for (std::size_t i = 1; i < bands.size(); ++i) EXPECT_EQ(bands[i].left, bands[i - 1].right);

  // Painted over the whole bitmap, the right edge holds the last band.
  QImage image(30, 4, QImage::Format_RGB32);
  image.fill(Qt::black);
  TMain::PaintGradient(image, QColor(0, 0, 0), QColor(0, 0, 3));
  EXPECT_EQ(image.pixel(0, 3), qRgb(0, 0, 0));
  EXPECT_EQ(image.pixel(15, 0), qRgb(0, 0, 1));
  EXPECT_EQ(image.pixel(29, 2), qRgb(0, 0, 2));
}

// A panel the bar draws is as wide as its text needs (in the bar's font) and
// never narrower than it was made; the owner-drawn and the stretched panels keep theirs.
TEST_F(StatusBarTest, PanelsTheBarDrawsTakeTheWidthOfTheirText) {
  TQKStatusBar bar;
  bar.AddPanel(300, true);
  bar.AddPanel(60);
  bar.AddPanel(120);
  bar.resize(900, 22);
  const QString longText = QString::fromUtf8("  Προσομοιωμένο δυναμόμετρο");
  auto need = [&](const QString& t) { return bar.fontMetrics().horizontalAdvance(t); };
  bar.SetPanelText(1, "  Automatische Skalierung");
  bar.SetPanelText(2, longText);
  EXPECT_GE(bar.Panels()[1].Width, need("  Automatische Skalierung") + 8);
  EXPECT_GE(bar.Panels()[2].Width, need(longText) + 8 + TQKStatusBar::kSizeGripWidth);  // the grip's corner too
  bar.SetPanelText(0, longText + longText + longText);
  EXPECT_EQ(bar.Panels()[0].Width, 300);
  // A short text: the width the panel was made with.
  bar.SetPanelText(1, "ok");
  EXPECT_EQ(bar.Panels()[1].Width, 60);
  // A larger font: the texts are measured again.
  bar.SetPanelText(1, "  Automatische Skalierung");
  const int before = bar.Panels()[1].Width;
  QFont big = bar.font();
  big.setPixelSize(24);
  bar.setFont(big);
  EXPECT_GT(bar.Panels()[1].Width, before);
  EXPECT_GE(bar.Panels()[1].Width, need("  Automatische Skalierung") + 8);
}

}  // namespace
}  // namespace talmik7::shell
