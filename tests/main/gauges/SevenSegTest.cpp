// The seven-segment readout: glyph geometry, the box width of a range, the
// digits as they appear in the rendered bitmap, clamping and the change rules.
#include <gtest/gtest.h>

#include <QPainter>

#include "GaugeTestSupport.h"
#include "gauges/DigitalDisp.h"
#include "gauges/G7SegDisp.h"

namespace talmik7 {
namespace {

const QRgb kBg = qRgb(0, 0, 0x80);     // clNavy
const QRgb kFg = qRgb(0, 0xFF, 0xFF);  // clAqua

class SevenSegTest : public ::testing::Test {
 protected:
  void SetUp() override { test::EnsureApplication(); }

  // A readout of a pixel height, owner-like: rebuilds on every change.
  static void Setup(TG7SegDisp& r, int pixelHeight) {
    r.OnChange = [](TG7SegDisp* s) { s->Draw7Seg(); };
    r.SetFFracHeight(1.0);
    r.SetSize(pixelHeight);
  }
};

bool LitNear(const QImage& img, QPoint p, int radius) {
  for (int dy = -radius; dy <= radius; ++dy)
    for (int dx = -radius; dx <= radius; ++dx) {
      const QPoint q = p + QPoint(dx, dy);
      if (img.rect().contains(q) && img.pixel(q) == kFg) return true;
    }
  return false;
}

// The segments lit in a glyph drawn at `origin` of `img`, as a mask: a
// segment is lit when its middle is lit, unlit when nothing around it is.
int LitMask(const QImage& img, const Digit7Seg& g, QPoint origin) {
  int mask = 0;
  for (int s = 0; s < 7; ++s) {
    const QLine l = g.Segment(s);
    const QPoint mid = origin + QPoint((l.x1() + l.x2()) / 2, (l.y1() + l.y2()) / 2);
    if (LitNear(img, mid, g.LineW() > 1 ? 1 : 0)) mask |= 1 << s;
  }
  return mask;
}

TEST_F(SevenSegTest, GlyphMetricsFollowThePixelHeight) {
  struct Case {
    int h, lw, gw, gh, border, slant, L, W;
  };
  const Case cases[] = {
      {20, 1, 9, 15, 2, 0, 4, 5},
      {31, 2, 16, 23, 4, 1, 5, 6},
      // Below 14 pixels the stroke stays one pixel wide.
      {12, 1, 5, 8, 2, 0, 1, 1},
      {56, 4, 28, 41, 7, 1, 8, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.h);
    const Digit7Seg g(c.h, clNavy, clAqua);
    EXPECT_EQ(g.LineW(), c.lw);
    EXPECT_EQ(g.Width(), c.gw);
    EXPECT_EQ(g.GlyphHeight(), c.gh);
    EXPECT_EQ(g.Border(), c.border);
    EXPECT_EQ(g.Slant(), c.slant);
    EXPECT_EQ(g.SegmentLength(), c.L);
    EXPECT_EQ(g.HorizontalLength(), c.W);
    EXPECT_EQ(g.PointWidth(), 2 * c.lw);
    EXPECT_EQ(g.DigitImage(8).size(), QSize(c.gw, c.gh));
  }
}

TEST_F(SevenSegTest, EveryDigitLightsItsSegments) {
  for (int h : {20, 31, 56}) {
    const Digit7Seg g(h, clNavy, clAqua);
    for (int d = 0; d < 10; ++d) {
      SCOPED_TRACE(testing::Message() << "H " << h << " digit " << d);
      EXPECT_EQ(LitMask(g.DigitImage(d), g, QPoint(0, 0)), kSegmentMasks[static_cast<std::size_t>(d)]);
    }
  }
}

TEST_F(SevenSegTest, RendersDigitsRightAlignedWithThePoint) {
  for (int h : {20, 31, 12}) {
    SCOPED_TRACE(h);
    TG7SegDisp r;
    Setup(r, h);
    r.SetDispVal(88.8);
    ASSERT_TRUE(r.Valid());
    const Digit7Seg& g = *r.Glyphs();
    const QImage& img = r.Bitmap();
    ASSERT_EQ(img.size(), QSize(r.PixelWidth(), r.PixelHeight()));
    test::SavePng(img.scaled(img.size() * 4), QString("readout_88_8_h%1").arg(h));
    // Walking from the right edge: 8, the point, 8, 8.
    int x = r.PixelWidth() - g.Border() - g.Width();
    EXPECT_EQ(LitMask(img, g, QPoint(x, g.Border())), 0x7F);
    x -= g.PointWidth();
    bool pointLit = false;
    for (int px = x; px < x + g.PointWidth(); ++px)
      for (int py = g.Border(); py < g.Border() + g.GlyphHeight(); ++py)
        pointLit = pointLit || img.pixel(px, py) == kFg;
    EXPECT_TRUE(pointLit) << "the decimal point shows";
    x -= g.Width();
    EXPECT_EQ(LitMask(img, g, QPoint(x, g.Border())), 0x7F);
    x -= g.Width();
    EXPECT_EQ(LitMask(img, g, QPoint(x, g.Border())), 0x7F);
    EXPECT_EQ(x, g.Border()) << "the widest text fills the box";
    EXPECT_EQ(img.pixel(0, 0), kBg) << "outline in the border colour (navy)";
  }
}

TEST_F(SevenSegTest, WidthHoldsTheWidestTextOfTheRange) {
  struct Case {
    double lo, hi;
    const char* format;
    int width;  // at 20 pixels: border 2, digit 9, point 2, minus 5
  };
  const Case cases[] = {
      {0, 99.9, "#0.0", 2 * 2 + 3 * 9 + 2},
      {-50, 100, "#0.0", 2 * 2 + 5 + 4 * 9 + 2},
      {0, 100, "0", 2 * 2 + 3 * 9},
      {-500, 10, "#0.0", 2 * 2 + 5 + 4 * 9 + 2},  // the smallest value's text is wider
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    TG7SegDisp r;
    Setup(r, 20);
    r.SetFormatStr(c.format);
    r.SetMaxVal(c.hi);
    r.SetMinVal(c.lo);
    EXPECT_EQ(r.PixelWidth(), c.width);
    EXPECT_EQ(r.Bitmap().width(), c.width);
  }
}

TEST_F(SevenSegTest, ValuesOutsideTheRangeShowTheNearerEnd) {
  TG7SegDisp r, ref;
  Setup(r, 31);
  Setup(ref, 31);
  ref.SetDispVal(99.9);
  r.SetDispVal(123);
  EXPECT_EQ(r.Value(), 99.9);
  EXPECT_EQ(r.Bitmap(), ref.Bitmap());

  // A negative range shows the minus glyph at the left edge.
  TG7SegDisp n;
  Setup(n, 31);
  n.SetMaxVal(100);
  n.SetMinVal(-50);
  n.SetDispVal(-12.5);
  const Digit7Seg& g = *n.Glyphs();
  const int yMinus = g.Border() + 3 * g.LineW() + g.SegmentLength();
  EXPECT_TRUE(LitNear(n.Bitmap(), QPoint(g.Border() + g.LineW() + 1, yMinus), 1));
  n.SetDispVal(12.5);
  EXPECT_FALSE(LitNear(n.Bitmap(), QPoint(g.Border() + g.LineW() + 1, yMinus), 1));
  test::SavePng(n.Bitmap().scaled(n.Bitmap().size() * 4), "readout_12_5_h31");

  // Raised to a smallest value of 0: no minus sign.
  TG7SegDisp z;
  Setup(z, 31);
  z.SetFormatStr("0");
  z.SetMaxVal(100);
  z.SetDispVal(-5);
  EXPECT_EQ(z.Value(), 0);
  EXPECT_FALSE(LitNear(z.Bitmap(), QPoint(g.Border() + g.LineW() + 1, yMinus), 1));
}

TEST_F(SevenSegTest, UnchangedValuesCostNothingAndChangesAreReported) {
  TG7SegDisp r;
  int events = 0;
  r.OnChange = [&](TG7SegDisp* s) {
    ++events;
    s->Draw7Seg();
  };
  r.SetFFracHeight(0.1);
  r.SetSize(310);
  EXPECT_EQ(r.PixelHeight(), 31);
  EXPECT_EQ(events, 2);
  const int renders = r.RenderCount();
  r.SetDispVal(42.1);
  r.SetDispVal(42.1);
  EXPECT_EQ(r.RenderCount(), renders + 1);

  // Setters of the same value do nothing.
  r.SetFFracHeight(0.1);
  r.SetSize(310);
  r.SetBkgndClr(clNavy);
  r.SetFormatStr("#0.0");
  r.SetMaxVal(99.9);
  EXPECT_EQ(events, 2);

  // The range pushes the value along; each change is one event.
  r.SetMaxVal(30);
  EXPECT_EQ(r.Value(), 30);
  r.SetMinVal(35);
  EXPECT_EQ(r.Value(), 35);
  r.SetDigitClr(clWhite);
  EXPECT_EQ(events, 5);
  EXPECT_EQ(r.Bitmap().pixel(r.PixelWidth() - r.Glyphs()->Border() - r.Glyphs()->Width() / 2,
                             r.Glyphs()->Border() + r.Glyphs()->LineW()),
            qRgb(255, 255, 255))
      << "segment a of the last 5 in the new digit colour";
}

TEST_F(SevenSegTest, CopiesItsBitmapCentredOnItsCentre) {
  TG7SegDisp r;
  Setup(r, 20);
  r.SetDispVal(1.0);
  r.SetFCenterX(50);
  r.SetFCenterY(40);
  QImage canvas(100, 80, QImage::Format_RGB32);
  canvas.fill(Qt::white);
  {
    QPainter p(&canvas);
    r.CopyBmp(p);
  }
  const QPoint tl(50 - r.PixelWidth() / 2, 40 - r.PixelHeight() / 2);
  EXPECT_EQ(canvas.pixel(tl), kBg);
  EXPECT_EQ(canvas.pixel(tl - QPoint(1, 1)), qRgb(255, 255, 255));
  EXPECT_EQ(canvas.pixel(tl + QPoint(r.PixelWidth() - 1, r.PixelHeight() - 1)), kBg);
  EXPECT_EQ(canvas.pixel(tl + QPoint(r.PixelWidth(), r.PixelHeight())), qRgb(255, 255, 255));
}

TEST_F(SevenSegTest, PropertyTableStoresOnlyWhatDiffersFromTheDefaults) {
  DigitalDisp r;  // the other name of the same readout
  const auto& table = TG7SegDisp::Properties();
  ASSERT_EQ(table.size(), 4u);
  for (const auto& p : table) EXPECT_FALSE(IsStored(p, r)) << p.Name;
  const auto* height = FindProp(table, "Height");
  ASSERT_NE(height, nullptr);
  height->Set(r, 0.1);
  EXPECT_EQ(r.Height(), 0.1);
  EXPECT_TRUE(IsStored(*height, r));
  const auto* digit = FindProp(table, "ColorDigit");
  digit->Set(r, std::int32_t{0x0000FF});
  EXPECT_EQ(r.ColorDigit(), 0x0000FF);
  EXPECT_TRUE(IsStored(*digit, r));
}

}  // namespace
}  // namespace talmik7
