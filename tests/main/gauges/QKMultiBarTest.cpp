// The multi-bar gauge: the bar index rules, the drawing lock, the range
// setters that switch out-of-order bands off, averaging per bar, the bar
// geometry, the guards, and the pictures of 20 bars at two sizes.
#include <gtest/gtest.h>

#include <memory>

#include "GaugeTestSupport.h"
#include "gauges/QKMultiBar.h"

namespace talmik7 {
namespace {

QRgb MultiBarRgb(TColor c) { return ToQColor(c).rgb() & 0xFFFFFF; }

// Each test starts with a new gauge that has been through ReInit, so its bitmap and bar rectangles
// can be read without showing a window.
class QKMultiBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::EnsureApplication();
    bar = std::make_unique<TQKMultiBar>();
    bar->ReInit();
  }
  QRgb At(int x, int y) const { return bar->Bitmap().pixel(x, y) & 0xFFFFFF; }
  std::unique_ptr<TQKMultiBar> bar;
};

TEST_F(QKMultiBarTest, IndicesOutsideTheBarsAreIgnored) {
  EXPECT_EQ(bar->GetCurValue(0), 2) << "bar 0 starts at 2";
  bar->UseAveraging = true;
  bar->SetAveraging(2);
  const int draws = bar->DrawCount();
  // The gauge holds 20 bars numbered 0 to 19. Writes outside that range are dropped without a
  // drawing, and reads give 0.
  bar->SetCurValue(20, 5);
  bar->SetCurValue(-1, 5);
  EXPECT_EQ(bar->DrawCount(), draws);
  EXPECT_EQ(bar->GetCurValue(25), 0);
  EXPECT_EQ(bar->GetCurValue(-1), 0);
  // Each bar averages its own history.
  bar->SetCurValue(3, 10);
  // Bar 3 averages 10 and 20 to 15. Bar 4 then starts from its own zero, so its 8 gives 4 and bar
  // 3 keeps its 15.
  bar->SetCurValue(3, 20);
  EXPECT_EQ(bar->GetCurValue(3), 15);
  bar->SetCurValue(4, 8);
  EXPECT_EQ(bar->GetCurValue(4), 4) << "one value and a zero";
  EXPECT_EQ(bar->GetCurValue(3), 15);

  // Unlike a bad bar index, a bar count that is too large is cut to 20 and not refused.
  bar->SetNumBars(25);
  EXPECT_EQ(bar->NumBars(), 20);
}

TEST_F(QKMultiBarTest, OneDrawingPerUpdateBatch) {
  bar->SetNumBars(20);
  const int draws = bar->DrawCount();
  bar->BeginUpdate();
  // These twenty values and the marker would each ask for a drawing. Between BeginUpdate and
  // EndUpdate they are held back and end in a single one.
  for (int i = 0; i < 20; ++i) bar->SetCurValue(i, i * 0.4);
  bar->SetMrkerVal(5);
  EXPECT_EQ(bar->DrawCount(), draws);
  bar->EndUpdate();
  EXPECT_EQ(bar->DrawCount(), draws + 1);
  // The same product as in the loop gives the identical double, so the gauge sees no change.
  bar->SetCurValue(19, 19 * 0.4);
  EXPECT_EQ(bar->DrawCount(), draws + 1) << "an unchanged value draws nothing";
  bar->SetCurValue(19, 1);
  EXPECT_EQ(bar->DrawCount(), draws + 2);
}

TEST_F(QKMultiBarTest, OutOfOrderBandEdgesSwitchBandsOff) {
  struct Case {
    const char* what;
    // A pointer to the setter lets one table drive all three of them.
    void (TQKMultiBar::*set)(double);
    double v;
    double r1, r2, r3;
  };
  // Each row starts from edges 2, 4 and 6. Moving Range1 to 5 passes only Range2, yet Range3 at 6
  // is switched off as well. A Range2 or Range3 set below the edge before it is switched off
  // itself, and a Range2 of 7 keeps its value and switches off Range3.
  const Case cases[] = {
      {"Range1 above both", &TQKMultiBar::SetRng1, 5, 5, 0, 0},
      {"Range1 between", &TQKMultiBar::SetRng1, 3, 3, 4, 6},
      {"Range2 below Range1", &TQKMultiBar::SetRng2, 1, 2, 0, 6},
      {"Range2 above Range3", &TQKMultiBar::SetRng2, 7, 2, 7, 0},
      {"Range3 below Range2", &TQKMultiBar::SetRng3, 3, 2, 4, 0},
      {"Range3 in order", &TQKMultiBar::SetRng3, 7, 2, 4, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Setting the edges from low to high ends at 2, 4 and 6 whatever the case before left behind.
    // The assertion below stops the test if it does not.
    bar->SetRng1(2);
    bar->SetRng2(4);
    bar->SetRng3(6);
    ASSERT_EQ(bar->Range3(), 6);
    (bar.get()->*c.set)(c.v);
    EXPECT_EQ(bar->Range1(), c.r1);
    EXPECT_EQ(bar->Range2(), c.r2);
    EXPECT_EQ(bar->Range3(), c.r3);
  }
  // The scale's minimum is what a band is switched off to.
  bar->SetMinValue(-10);
  bar->ReInit();
  bar->SetRng1(2);
  // Range2 at 1 is below Range1 at 2, so it goes to the new minimum -10 and not to 0.
  bar->SetRng2(1);
  EXPECT_EQ(bar->Range2(), -10);

  // Drawn: with Range1 at 5 the column changes colour once, at 5.
  bar->SetMinValue(0);
  bar->SetMaxValue(8);
  bar->SetRng1(2);
  bar->SetRng2(4);
  bar->SetRng3(6);
  // This switches Range2 and Range3 off, which leaves two bands. The sample at 4.25 is above the
  // old edge 4 but still green, and the one at 6.75 is above the old edge 6 but in the second
  // colour.
  bar->SetRng1(5);
  bar->SetCurValue(0, 7.9);
  const QRect b = bar->BarRects().at(0);
  const int x = b.center().x();
  EXPECT_EQ(At(x, bar->ValuePixel(4.25)), MultiBarRgb(clGreen));
  EXPECT_EQ(At(x, bar->ValuePixel(6.75)), MultiBarRgb(clYellow));
}

TEST_F(QKMultiBarTest, BarsShareTheGridWithEqualGaps) {
  bar->SetNumBars(3);
  bar->SetTitle2({"RPM", "MPH"});
  const std::vector<QRect>& bars = bar->BarRects();
  ASSERT_EQ(bars.size(), 3u);
  const int w = bars[0].width();
  for (const QRect& b : bars) {
    // The grid rarely divides evenly into whole pixels, so widths and gaps may differ by one.
    EXPECT_NEAR(b.width(), w, 1);
    EXPECT_EQ(b.top(), bar->FMaxPix());
  }
  EXPECT_NEAR(bars[1].left() - bars[0].right(), bars[2].left() - bars[1].right(), 1);
  // Two title lines for three bars: the bars end above the readouts and one
  // title line, and the third bar has no title.
  const int withTitles = bar->FMinPix();
  bar->SetTitle2({});
  // Rows grow downwards: without titles the bars can reach lower, so the pixel of the minimum
  // becomes larger.
  EXPECT_GT(bar->FMinPix(), withTitles);
  bar->SetShwDigital(false);
  // Four entries with an empty one among them still take a single title line. Compared with the
  // first layout only the readouts are gone, so the bars grow by exactly one readout height.
  bar->SetTitle2({"RPM", "MPH", "", "AFR"});
  EXPECT_EQ(bar->FMinPix(), withTitles + bar->BarDisplay(0).PixelHeight());
}

TEST_F(QKMultiBarTest, NoBarsAndNoStepsDrawWithoutFailing) {
  // Zero and negative counts both mean no bars. Each is tried in both orientations, because the
  // layout differs between them.
  for (int n : {0, -3}) {
    bar->SetNumBars(n);
    EXPECT_TRUE(bar->BarRects().empty());
    bar->SetOrient(boHorizontal);
    EXPECT_TRUE(bar->BarRects().empty());
    bar->SetOrient(boVertical);
  }
  bar->SetNumBars(20);
  bar->SetMaxValue(0.5);
  bar->SetMaxValue(0);  // the integer span 0 leaves both ends at 0
  EXPECT_EQ(bar->Scale().N, 0);
  // The horizontal layout and a new value must also draw with a scale that has no steps to divide
  // by.
  bar->SetOrient(boHorizontal);
  bar->SetCurValue(5, 1);
  EXPECT_FALSE(bar->Bitmap().isNull());
}

TEST_F(QKMultiBarTest, TemplateReadoutDressesEveryBarReadout) {
  bar->DigitalDisplay().SetDigitClr(clLime);
  bar->DigitalDisplay().SetFFracHeight(0.1);
  // The first, a middle and the last readout stand for all 20, even where fewer bars are shown.
  for (int i : {0, 7, 19}) {
    EXPECT_EQ(bar->BarDisplay(i).ColorDigit(), clLime);
    EXPECT_DOUBLE_EQ(bar->BarDisplay(i).Height(), 0.1);
  }
}

TEST_F(QKMultiBarTest, PropertyTableKeepsInitialAndDefaultApart) {
  const auto& t = TQKMultiBar::Properties();
  for (const auto& row : t) EXPECT_EQ(row.Get(*bar), row.Initial) << row.Name << " reads back its constructor value";
  EXPECT_TRUE(IsStored(*FindProp(t, "ShowMarker"), *bar)) << "shown, stream default off";
  const auto* lines = FindProp(t, "TitleSecondary.Strings");
  // The lines below use this pointer, so the test stops here if the row is missing.
  ASSERT_NE(lines, nullptr);
  EXPECT_EQ(lines->Type, TPropType::StringList);
  // The list travels as one text with a line for each bar. The empty line has to survive, or "AFR"
  // would move from the third bar to the second.
  lines->Set(*bar, std::string("RPM\n\nAFR"));
  EXPECT_EQ(bar->TitleSecondary(), (std::vector<std::string>{"RPM", "", "AFR"}));
  EXPECT_EQ(std::get<std::string>(lines->Get(*bar)), "RPM\n\nAFR");
  // The single value property stands for bar 0.
  FindProp(t, "DisplayValue")->Set(*bar, 6.5);
  EXPECT_EQ(bar->GetCurValue(0), 6.5);
}

TEST(QKMultiBarLook, TwentyBarsBothWaysAtTwoSizes) {
  test::EnsureApplication();
  struct Look {
    TBarOrient orient;
    QSize size;
    int bars;
  };
  const Look looks[] = {
      {boVertical, {480, 320}, 20},  {boVertical, {960, 640}, 20},   {boVertical, {480, 320}, 4},
      {boHorizontal, {480, 320}, 6}, {boHorizontal, {640, 800}, 20},
  };
  // The number goes into the file name, because the first and third looks share size and
  // orientation and would otherwise overwrite each other.
  int n = 0;
  for (const Look& l : looks) {
    TQKMultiBar g;
    g.resize(l.size);
    g.SetOrient(l.orient);
    g.SetNumBars(l.bars);
    g.SetMaxValue(100);
    g.SetRng1(60);
    g.SetRng2(80);
    g.SetRng3(90);
    g.SetClr3(0x0080FF);
    g.SetTitle1("Cylinder EGT");
    std::vector<std::string> titles;
    for (int i = 0; i < l.bars; ++i) titles.push_back(std::to_string(i + 1));
    g.SetTitle2(titles);
    g.SetMrkerVal(75);
    g.BeginUpdate();
    // The values run from 35 to 100 in a scattered order: 35, 72, 43 and so on. As 37 and 66 have
    // no common factor, no two of the 20 bars are equal.
    for (int i = 0; i < l.bars; ++i) g.SetCurValue(i, 35 + (i * 37) % 66);
    g.EndUpdate();
    // The overlap checks index the first two rectangles, so a wrong count has to stop the test
    // here.
    ASSERT_EQ(g.BarRects().size(), static_cast<std::size_t>(l.bars));
    // Neighbouring readouts never overlap.
    const std::vector<QRect>& b = g.BarRects();
    // Vertical bars stand side by side, so a readout may be as wide as the distance from one bar
    // to the next. Horizontal bars are stacked, and a readout may take at most half that distance
    // in height. A single bar has no neighbour to measure against.
    if (l.orient == boVertical && l.bars > 1) {
      EXPECT_LE(g.BarDisplay(0).PixelWidth(), b[1].left() - b[0].left());
    } else if (l.bars > 1) {
      EXPECT_LE(g.BarDisplay(0).PixelHeight(), (b[1].top() - b[0].top()) / 2);
    }
    test::SavePng(g.Bitmap(), QString("multibar_look_%1_%2x%3").arg(++n).arg(l.size.width()).arg(l.size.height()));
  }
}

}  // namespace
}  // namespace talmik7
