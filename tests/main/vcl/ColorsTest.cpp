/*
 * Checks the conversions between colour text, TColor numbers and QColor, and the mapping of stored
 * pen numbers to Qt's styles and modes. The last test paints with a mapped mode to show its effect
 * on real pixels.
 */
#include <gtest/gtest.h>

#include "vcl/Colors.h"
#include "vcl/Format.h"
#include "vcl/PenStyles.h"

namespace {

TEST(Colors, TextForms) {
  struct Case {
    const char* text;
    TColor value;
  };
  // Names match in either case, numbers may be hex after $ or 0x or signed decimal, and blanks
  // around the text are dropped. As 32 bits, -16777201 is 0xFF00000F, the same value as clBtnFace.
  const Case cases[] = {
      {"clRed", 0x0000FF},    {"clred", 0x0000FF},    {"clBlue", 0xFF0000},     {"clBtnFace", clBtnFace},
      {"clWindow", clWindow}, {"clNone", 0x1FFFFFFF}, {"$00123456", 0x123456},  {"$FF00000F", clBtnFace},
      {"0x00FF00", clLime},   {"255", 0x0000FF},      {"-16777201", clBtnFace}, {" $0000FF ", clRed},
  };
  for (const Case& c : cases) EXPECT_EQ(StringToColor(c.text), c.value) << c.text;
  // Nine hex digits and 99999999999 do not fit in 32 bits, and 12abc shows that a valid start is
  // not enough.
  for (const char* bad : {"", "clPink", "$", "$123456789", "12abc", "99999999999", "#FF0000"}) {
    EXPECT_THROW(StringToColor(bad), EConvertError) << bad;
    EXPECT_EQ(StringToColorDef(bad, clGreen), clGreen) << bad;
  }
}

TEST(Colors, ColorToStringRoundTrips) {
  EXPECT_EQ(ColorToString(clRed), "clRed");
  EXPECT_EQ(ColorToString(clSilver), "clSilver");  // not its alias clLtGray
  EXPECT_EQ(ColorToString(clBtnFace), "clBtnFace");
  EXPECT_EQ(ColorToString(0x00123456), "$00123456");
  EXPECT_EQ(ColorToString(0x00ABCDEF), "$00ABCDEF");
  EXPECT_EQ(ColorToString(static_cast<TColor>(0xFF0000FF)), "$FF0000FF");  // system index with no name
  for (TColor c : {clRed, clMoneyGreen, clInfoBk, clDefault, TColor{0x00010203}, static_cast<TColor>(0xFF000019)})
    EXPECT_EQ(StringToColor(ColorToString(c)), c);
}

TEST(Colors, QColorConversion) {
  // A TColor keeps red in its lowest byte, so 0x00332211 has red 0x11, green 0x22 and blue 0x33,
  // the reverse of the usual RGB order.
  EXPECT_EQ(ToQColor(0x00332211), QColor(0x11, 0x22, 0x33));
  EXPECT_EQ(FromQColor(QColor(0x11, 0x22, 0x33)), 0x00332211);
  EXPECT_EQ(FromQColor(ToQColor(clTeal)), clTeal);
  EXPECT_EQ(ToQColor(clBtnFace), QColor(0xF0, 0xF0, 0xF0));
  EXPECT_EQ(ToQColor(clWindow), QColor(Qt::white));
  // An old-style system value (high bit only) names the same colour.
  EXPECT_EQ(ToQColor(static_cast<TColor>(0x8000000F)), ToQColor(clBtnFace));
  EXPECT_EQ(ToQColor(clNone), QColor(Qt::black));
  // The high byte of an ordinary colour plays no part in painting.
  EXPECT_EQ(ToQColor(0x02FF0000), QColor(0, 0, 0xFF));
}

TEST(PenStyles, StoredNumbersMapBothWays) {
  const Qt::PenStyle styles[] = {Qt::SolidLine,      Qt::DashLine, Qt::DotLine,  Qt::DashDotLine,
                                 Qt::DashDotDotLine, Qt::NoPen,    Qt::SolidLine};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(ToQtPenStyle(i), styles[i]) << i;
  // The way back stops at 5 because 0 and 6 both map to SolidLine, and SolidLine returns as 0.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(FromQtPenStyle(ToQtPenStyle(i)), i);
  // Numbers outside the table give a solid line instead of failing.
  EXPECT_EQ(ToQtPenStyle(-1), Qt::SolidLine);
  EXPECT_EQ(ToQtPenStyle(99), Qt::SolidLine);
  EXPECT_EQ(ToQtPenMode(pmXor), QPainter::RasterOp_SourceXorDestination);
  EXPECT_EQ(ToQtPenMode(pmNotXor), QPainter::RasterOp_NotSourceXorDestination);
  EXPECT_EQ(ToQtPenMode(pmNot), QPainter::RasterOp_NotDestination);
  EXPECT_EQ(ToQtPenMode(pmCopy), QPainter::CompositionMode_SourceOver);
  const QPen pen = MakeQPen(clRed, 2, psDot);
  EXPECT_EQ(pen.color(), QColor(Qt::red));
  EXPECT_EQ(pen.width(), 2);
  EXPECT_EQ(pen.style(), Qt::DotLine);
}

TEST(PenStyles, NotXorTwiceRestoresTheImage) {
  // The XOR cursors of the graph rely on drawing the same line twice.
  QImage img(20, 20, QImage::Format_RGB32);
  img.fill(ToQColor(clTeal));
  const QImage before = img.copy();
  // With a black pen each pass inverts the pixels under the line: a channel of 0x80 becomes 0x7F,
  // and the second pass makes it 0x80 again.
  for (int pass = 0; pass < 2; ++pass) {
    QPainter p(&img);
    p.setCompositionMode(ToQtPenMode(pmNotXor));
    p.setPen(MakeQPen(clBlack, 1, psSolid));
    p.drawLine(0, 10, 19, 10);
    if (pass == 0) {
      // Painting has to end before the image is read. On the second pass the painter's destructor
      // does this, ahead of the final comparison.
      p.end();
      EXPECT_NE(img.pixel(5, 10), before.pixel(5, 10));
    }
  }
  EXPECT_EQ(img, before);
}

}  // namespace
