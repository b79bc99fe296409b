// The bar gauge: the 1-2-5 scale, the readout format, limits and averaging,
// title wrapping, what the column shows, the click value, and the pictures
// at two sizes in both orientations.
#include <gtest/gtest.h>

#include <QEvent>
#include <cmath>
#include <limits>
#include <memory>

#include "GaugeTestSupport.h"
#include "gauges/QKBar.h"

namespace talmik7 {
namespace {

// The alpha byte is masked off here and in At, so the two can be compared directly.
QRgb Rgb(TColor c) { return ToQColor(c).rgb() & 0xFFFFFF; }

// Each test gets a fresh gauge that has been through ReInit but is not shown. Pixels are read from
// the gauge's own bitmap, so no window is needed.
class QKBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Qt needs the application object before the first widget is constructed.
    test::EnsureApplication();
    bar = std::make_unique<TQKBar>();
    bar->ReInit();
  }
  QRgb At(int x, int y) const { return bar->Bitmap().pixel(x, y) & 0xFFFFFF; }
  // Releases the left button at a point of the gauge.
  void Click(QPoint p) {
    // SendMouse takes global points and maps them back, so the gauge receives p again. No press
    // comes first: the release alone sets the click value.
    const QPoint g = bar->mapToGlobal(p);
    test::SendMouse(bar.get(), QEvent::MouseButtonRelease, g, Qt::LeftButton, Qt::NoButton);
  }
  std::unique_ptr<TQKBar> bar;
};

TEST(BarScale, StepSearchAimsAtFiveStepsOnWholeEnds) {
  struct Case {
    double max, min, step;
    int minor;
    double top, bottom;
    int n;
  };
  // The minor tick count follows the leading digit of the step: steps of 2, 20 or 0.2 are cut into
  // quarters by 3 ticks, steps of 1 or 5 into fifths by 4. For -47..-3 the step 10 moves the ends
  // out to -50 and 0, which makes 5 steps.
  const Case cases[] = {
      {8, 0, 2, 3, 8, 0, 4},                                         // tie between 1 and 5: stays at 2
      {100, 0, 20, 3, 100, 0, 5},                                    // walks up 10, 20
      {10, -10, 5, 4, 10, -10, 4},                                   // 0 on a major tick
      {1, 0, 0.2, 3, 1, 0, 5},                                       // walks down 0.5, 0.2
      {7.5, 0.5, 2, 3, 8, 0, 4},                                     // ends move out to whole steps
      {13, 1, 2, 3, 14, 0, 7},     {1.1, 0.6, 0.1, 4, 1.1, 0.6, 5},  // 1.1 / 0.1 and 0.6 / 0.1 are whole
      {-3, -47, 10, 4, 0, -50, 5}, {2000, 1000, 200, 3, 2000, 1000, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.min << ".." << c.max);
    const TBarScale s = Scale_Bar(c.max, c.min);
    EXPECT_DOUBLE_EQ(s.Step, c.step);
    EXPECT_EQ(s.MinorTicks, c.minor);
    EXPECT_NEAR(s.ScaleMax, c.top, 1e-12);
    EXPECT_NEAR(s.ScaleMin, c.bottom, 1e-12);
    EXPECT_EQ(s.N, c.n);
  }
}

TEST(BarScale, RangesWithoutStepsGiveAnEmptyScale) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double max, min;
  };
  // For these ranges only a bounded step count is required, so that a loop over the steps ends.
  // Near 1e17 neighbouring doubles are 16 apart, so adding a small step can be lost in rounding,
  // and 5e-324 is the smallest positive double, which cannot be divided further.
  for (const Case& c :
       {Case{0, 0}, Case{4, 4}, Case{nan, 0}, Case{inf, 0}, Case{0, -inf}, Case{1e17 + 1000, 1e17}, Case{5e-324, 0}}) {
    const TBarScale s = Scale_Bar(c.max, c.min);
    EXPECT_GE(s.N, 0) << c.max;
    EXPECT_LE(s.N, 1000) << c.max;
  }
  // Zero is a multiple of whatever step is chosen, so both ends stay on it and no step is left
  // between them.
  EXPECT_EQ(Scale_Bar(0, 0).N, 0);
  EXPECT_EQ(Scale_Bar(3, 3).N, 1) << "equal ends between two steps still span one step";
}

TEST(BarScale, ReadoutFormatFollowsTheLimits) {
  struct Case {
    double max, min;
    const char* format;
  };
  // The larger magnitude of the two limits decides: 100 gives no decimals, 1.5 and 99 give one, 1
  // and below give three. With 99.9 and -100 it is the minimum that decides.
  for (const Case& c : {Case{100, 0, "#0"}, Case{99.9, -100, "#0"}, Case{99, -99, "#0.0"}, Case{1.5, 0, "#0.0"},
                        Case{1, -1.5, "#0.0"}, Case{1, -1, ".000"}, Case{0.5, 0, ".000"}})
    EXPECT_STREQ(BarReadoutFormat(c.max, c.min), c.format) << c.max << " " << c.min;
}

TEST(BarScale, SplitTitlesWrapsAndAlwaysEnds) {
  test::EnsureApplication();
  // The widths below are measured with this font instead of written as numbers, because glyph
  // widths depend on the fonts installed.
  const QFontMetrics fm(MakeFontPx("Times New Roman", 25));
  const int wSpeed = fm.horizontalAdvance("Engine speed");
  struct Case {
    QString text;
    int width;
    QStringList lines;
  };
  // One pixel decides the break: at wSpeed + 1 both words fit on the first line and "rpm" wraps,
  // at wSpeed - 1 they no longer fit and "speed" moves down to join "rpm". Words wider than the
  // line are cut into pieces, and a width of zero or less leaves the text whole.
  const Case cases[] = {
      {"Engine speed", wSpeed, {"Engine speed"}},
      {"Engine speed rpm", wSpeed + 1, {"Engine speed", "rpm"}},
      {"Engine speed rpm", wSpeed - 1, {"Engine", "speed rpm"}},
      {" rpm", fm.horizontalAdvance("rp"), {"", "rp", "m"}},  // leading space: empty line
      {"WWWW", fm.horizontalAdvance("WW"), {"WW", "WW"}},     // equal pieces
      // Four pieces of two characters: the last one is empty.
      {"WWWWW", fm.horizontalAdvance("W") * 3 / 2, {"W", "W", "W", "W", "W", ""}},
      {"W", 1, {"W"}},          // one character wider than the rectangle
      {"Speed", 0, {"Speed"}},  // no width
      {"Speed", -10, {"Speed"}},
  };
  for (const Case& c : cases) {
    QStringList lines;
    SplitTitles(c.text, lines, c.width, fm);
    EXPECT_EQ(lines, c.lines) << c.text.toStdString() << " in " << c.width;
  }
  QStringList lines;
  SplitTitles("AB", lines, 1, fm);
  EXPECT_EQ(lines, QStringList({"A", "B"})) << "never more pieces than characters";
}

TEST_F(QKBarTest, LimitsMarkerAndAveraging) {
  bar->SetMinValue(10);
  EXPECT_EQ(bar->MaximumValue(), 18) << "the old integer span 8 kept";
  // The limits 10 and 20 have a span of 10. The maximum 5 then falls below the minimum, which
  // moves to 5 - 10 = -5 to keep that span.
  bar->SetMaxValue(20);
  bar->SetMaxValue(5);
  EXPECT_EQ(bar->MinimumValue(), -5);
  EXPECT_EQ(bar->MaximumValue(), 5);

  // The marker is held inside the limits, here -5 to 5.
  bar->SetMrkerVal(7);
  EXPECT_EQ(bar->MarkerValue(), 5);
  bar->SetMrkerVal(-9);
  EXPECT_EQ(bar->MarkerValue(), -5);

  bar->UseAveraging = true;
  bar->SetAveraging(4);
  // Counts of 0 and 21 are refused, not clamped, so the 4 set before stays.
  bar->SetAveraging(0);
  bar->SetAveraging(21);
  EXPECT_EQ(bar->Averaging(), 4);
  // The sum is divided by 4 from the first value on: 4/4 = 1, 12/4 = 3, 24/4 = 6 and 40/4 = 10.
  const double shown[] = {1, 3, 6, 10};  // the zeroed history counts at first
  int i = 0;
  for (double v : {4, 8, 12, 16}) {
    bar->SetValue(v);
    EXPECT_DOUBLE_EQ(bar->DisplayValue(), shown[i++]);
  }
  bar->SetAveraging(1);
  bar->SetValue(3);
  EXPECT_EQ(bar->DisplayValue(), 3);

  // Widths below 20 are raised to 20.
  bar->SetWidth(5);
  EXPECT_EQ(bar->GetWidth(), 20);
}

TEST_F(QKBarTest, CrossingEditsReachEqualEndsAndStillDraw) {
  bar->SetMaxValue(0.5);
  bar->SetMinValue(0);
  bar->SetMaxValue(0);  // span 0.5 truncates to 0: minimum 0 too
  EXPECT_EQ(bar->MinimumValue(), 0);
  EXPECT_EQ(bar->MaximumValue(), 0);
  bar->SetShwDigital(true);
  bar->SetMrkerOn(true);
  bar->SetValue(3);
  // With no steps there is no spacing to divide by, so the drawing, the change of orientation and
  // the click must all cope with a step count of zero. The click then reports 0.
  EXPECT_EQ(bar->Scale().N, 0);
  bar->SetOrient(boHorizontal);
  Click({50, 50});
  EXPECT_EQ(bar->LastClickTic, 0);
  EXPECT_FALSE(bar->Bitmap().isNull());
}

TEST_F(QKBarTest, ColumnBandsNeedleAndRings) {
  // The edges 2, 4 and 6 cut the scale 0..8 into four bands. With the value 7 the column reaches
  // into the fourth, so one drawing shows all the colours.
  bar->SetRng1(2);
  bar->SetRng2(4);
  bar->SetRng3(6);
  bar->SetClr4(clFuchsia);
  bar->SetValue(7);
  const int x = bar->width() * 3 / 4;  // inside the column, right of the labels
  // Samples between the minor ticks (every 0.5).
  EXPECT_EQ(At(x, bar->ValuePixel(1.25)), Rgb(clGreen));
  EXPECT_EQ(At(x, bar->ValuePixel(3.25)), Rgb(clYellow));
  EXPECT_EQ(At(x, bar->ValuePixel(5.25)), Rgb(clRed));
  EXPECT_EQ(At(x, bar->ValuePixel(6.75)), Rgb(clFuchsia));
  EXPECT_EQ(At(x, bar->ValuePixel(7)), Rgb(clWhite)) << "needle line at the value";
  EXPECT_EQ(At(x, bar->ValuePixel(7.25)), Rgb(clBlack)) << "empty above the value";
  test::SavePng(bar->Bitmap(), "bar_bands_106x320");

  // Above the maximum: full column, readout held at the scale's top.
  bar->SetValue(50);
  // Pixel rows grow downwards, so two rows past the maximum's pixel lie just inside the top of the
  // column.
  EXPECT_EQ(At(x, bar->FMaxPix() + 2), Rgb(clFuchsia));
  EXPECT_LE(bar->DigitalDisplay().Value(), bar->FScaleMax());
  // At or below the scale's minimum: no column and no needle.
  bar->SetValue(0);
  EXPECT_EQ(At(x, bar->ValuePixel(0.25)), Rgb(clBlack));

  // The alarm colour covers both outer rings whatever the select ring says.
  EXPECT_EQ(At(1, 160), Rgb(clBlack)) << "alarm ring off";
  // At half the height of the 320 pixel gauge, x = 1 lies in the outermost ring and x = 4 in the
  // one inside it, away from the corners.
  EXPECT_EQ(At(4, 160), Rgb(clTeal)) << "select ring off";
  bar->SetSelectOn(true);
  EXPECT_EQ(At(4, 160), Rgb(clWhite));
  bar->SetAlarmOn(true);
  EXPECT_EQ(At(1, 160), Rgb(clRed));
  EXPECT_EQ(At(4, 160), Rgb(clRed));
  EXPECT_EQ(At(6, 160), Rgb(clSilver)) << "border";
  EXPECT_EQ(At(7, 160), Rgb(clBlack)) << "inside";
}

TEST_F(QKBarTest, SettersRedrawOnlyOnChange) {
  const int before = bar->DrawCount();
  // These four calls pass the values a new gauge already has, so none of them may add to the draw
  // count.
  bar->SetClr2(clYellow);
  bar->SetTitle1("");
  bar->SetValue(0);
  bar->SetOrient(boVertical);
  EXPECT_EQ(bar->DrawCount(), before);
  bar->SetValue(1);
  EXPECT_EQ(bar->DrawCount(), before + 1);
}

TEST_F(QKBarTest, ClickSnapsToTheNearestMinorTickWithinTheLimits) {
  // 0..8: step 2, 3 minor ticks, a minor step of 0.5.
  const double minorPx = bar->PixelsPerStep() / 4.0;
  const int bottom = bar->FMinPix();
  struct Case {
    double ticks;  // distance above the minimum end in minor spacings
    double value;
  };
  // With 0.5 per spacing, 1.45 snaps back to tick 1 and 1.55 on to tick 2. Clicks beyond either
  // end, 100 or -3 spacings, give the limit there.
  for (const Case& c :
       {Case{0, 0}, Case{1, 0.5}, Case{1.45, 0.5}, Case{1.55, 1.0}, Case{6, 3}, Case{100, 8}, Case{-3, 0}}) {
    // The minimum is at the bottom, so a greater value means a smaller y.
    Click({60, bottom - static_cast<int>(std::lround(c.ticks * minorPx))});
    EXPECT_DOUBLE_EQ(bar->LastClickTic, c.value) << c.ticks;
  }
  // Half-way rounds up.
  if (bar->PixelsPerStep() % 8 == 0) {
    Click({60, bottom - static_cast<int>(1.5 * minorPx)});
    EXPECT_DOUBLE_EQ(bar->LastClickTic, 1.0);
  }

  bar->SetOrient(boHorizontal);
  bar->resize(320, 106);
  bar->ReInit();
  const double hMinor = bar->PixelsPerStep() / 4.0;
  // In the horizontal gauge values grow to the right, so the offset is added. 5.1 spacings snap to
  // 5, and 5 * 0.5 = 2.5.
  Click({bar->FMinPix() + static_cast<int>(std::lround(5.1 * hMinor)), 40});
  EXPECT_DOUBLE_EQ(bar->LastClickTic, 2.5);
}

TEST_F(QKBarTest, VerticalTitlesWrapInsideTheGauge) {
  bar->SetTitle1("Engine speed rpm");
  EXPECT_GE(bar->Title1Lines().size(), 2);
  // One wide character in a bar narrower than it: drawn, not split.
  bar->SetWidth(20);
  bar->SetTitle1("W");
  bar->SetTitle2("WWW MMM");
  EXPECT_EQ(bar->Title1Lines(), QStringList({"W"}));
  test::SavePng(bar->Bitmap(), "bar_narrow_20x320");
}

TEST_F(QKBarTest, PropertyTableKeepsInitialAndDefaultApart) {
  const auto& t = TQKBar::Properties();
  for (const char* name :
       {"DisplayValue", "Range3", "NeedleSize", "LabelValueFont.Height", "TitleFont.Name", "Title2", "MarkerColor",
        "Orientation", "DigitalLink", "DigitalDisplay.ColorDigit", "Averaging", "UseAveraging"})
    EXPECT_NE(FindProp(t, name), nullptr) << name;
  // Initial is what the constructor leaves, while IsStored compares with a separate stream
  // default. The two may differ, as the select ring colour below shows.
  for (const auto& row : t) EXPECT_EQ(row.Get(*bar), row.Initial) << row.Name << " reads back its constructor value";
  const auto* sel = FindProp(t, "ColorSelectOff");
  EXPECT_TRUE(IsStored(*sel, *bar)) << "teal is not the default grey";
  EXPECT_FALSE(IsStored(*FindProp(t, "ShowMarker"), *bar));
  const auto* h = FindProp(t, "LabelValueFont.Height");
  // A negative height gives the font's pixel size directly, so -40 becomes 40 pixels. The ratio to
  // the gauge width of 106 is updated too, so a later resize starts from the new size.
  h->Set(*bar, std::int32_t{-40});
  EXPECT_EQ(bar->LabelValueFont().pixelSize(), 40);
  EXPECT_NEAR(bar->LabelFontRatio(), 40.0 / 106, 1e-12);
  FindProp(t, "Orientation")->Set(*bar, std::int32_t{7});
  EXPECT_EQ(bar->Orientation(), boVertical) << "an unknown identifier index is ignored";
}

TEST_F(QKBarTest, FontsKeepTheirProportionWhenSized) {
  EXPECT_EQ(bar->LabelValueFont().pixelSize(), 23);
  // Both sides are doubled, so 23 pixels at width 106 become 46 at 212. The fonts are checked
  // after ReInit.
  bar->resize(212, 640);
  bar->ReInit();
  EXPECT_EQ(bar->LabelValueFont().pixelSize(), 46);
  EXPECT_EQ(bar->TitleFont().pixelSize(), 50);
}

TEST(QKBarLook, BothOrientationsAtTwoSizes) {
  test::EnsureApplication();
  struct Look {
    TBarOrient orient;
    QSize size;
    const char* t1;
    const char* t2;
    double max, value, marker;
  };
  const Look looks[] = {
      {boVertical, {106, 320}, "Engine speed", "x1000", 8, 5.3, 6},
      {boVertical, {160, 480}, "Torque", "lb-ft", 800, 455, 600},
      {boHorizontal, {320, 106}, "AFR", "", 20, 13.2, 14.7},
      {boHorizontal, {480, 160}, "Boost", "psi", 1, 0.62, 0.8},
  };
  int n = 0;
  for (const Look& l : looks) {
    TQKBar g;
    g.resize(l.size);
    g.SetOrient(l.orient);
    g.SetMaxValue(l.max);
    // Edges at 50, 70 and 90 percent of the maximum put them at 4, 5.6 and 7.2 for the first look,
    // so its value 5.3 ends in the second band.
    g.SetRng1(l.max * 0.5);
    g.SetRng2(l.max * 0.7);
    g.SetRng3(l.max * 0.9);
    g.SetClr4(clFuchsia);
    g.SetTitle1(l.t1);
    g.SetTitle2(l.t2);
    g.SetMrkerOn(true);
    g.SetMrkerVal(l.marker);
    // n is still the zero-based index here, as it is only raised when the picture is saved. The
    // second look is the one with its select ring on.
    g.SetSelectOn(n == 1);
    g.SetValue(l.value);
    g.ReInit();
    EXPECT_EQ(g.Bitmap().size(), l.size);
    test::SavePng(g.Bitmap(), QString("bar_look_%1_%2x%3").arg(++n).arg(l.size.width()).arg(l.size.height()));
  }
}

}  // namespace
}  // namespace talmik7
