// The round gauge: scale choice, bands, the value rules, and what the
// layers show at 320 x 320 (needle colour, marker, rings).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "GaugeTestSupport.h"
#include "gauges/Gauge.h"

namespace talmik7 {
namespace {

// Checks the round gauge's arithmetic and pictures without showing it: setters change a gauge, and
// the tests then read back numbers, property rows or pixels of the finished needle layer. As an
// unshown widget gets no resize event, a gauge needs ReInit after its resize and before its layers
// are read. The last two tests build gauges of their own, since they vary size and mode; the
// sharing test also relies on a picture store common to the gauges, which it empties first.
class RoundGaugeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::EnsureApplication();
    gauge = std::make_unique<RGauge>();
    gauge->resize(320, 320);
    gauge->ReInit();
  }
  QRgb At(QPoint p) const { return gauge->NeedleLayer().pixel(p) & 0xFFFFFF; }
  // A point r behind the centre on the needle's axis, moved sideways by s.
  QPoint OnNeedle(double r, double s) const {
    const double t = gauge->Value2Angle(gauge->DisplayValue());
    // A positive r lies toward the mark of the displayed value, a negative one on the far side of
    // the centre. Both points already contain the centre, so it is subtracted once from their sum.
    const QPoint a = gauge->PointAt(r, t);
    const QPoint b = gauge->PointAt(s, t + 90);
    return a + b - gauge->Center();
  }
  std::unique_ptr<RGauge> gauge;
};

TEST_F(RoundGaugeTest, ANewGaugeChoosesItsScale) {
  EXPECT_EQ(RGauge::kSteps[static_cast<std::size_t>(gauge->StepIndex())], 1.0);
  EXPECT_DOUBLE_EQ(gauge->MinorStep(), 0.25);
  EXPECT_EQ(gauge->ScaleStart(), 0);
  EXPECT_EQ(gauge->HiDangerEndVal(), 9);
  EXPECT_DOUBLE_EQ(gauge->HiCautionBegin(), 6.75);
  EXPECT_EQ(gauge->DigitalDisplay().FormatStr(), "#0.0");
  // The dial sweeps 280 degrees, from 40 to 320, for 0 to 9, so straight up, 180, is (180 - 40) /
  // 280 * 9 = 4.5.
  EXPECT_DOUBLE_EQ(gauge->Value2Angle(0), 40);
  EXPECT_DOUBLE_EQ(gauge->Value2Angle(9), 320);
  EXPECT_DOUBLE_EQ(gauge->Angle2Value(180), 4.5);
  test::SavePng(gauge->NeedleLayer(), "round_default_320");
}

TEST_F(RoundGaugeTest, ScaleStartRoundsAwayFromZero) {
  struct Case {
    double a, b, q;
  };
  // Divides a by b and rounds outward: 0.5 gives 1 and -3.3 gives -4. A tiny excess, as in
  // 3.000001, is tolerated and stays 3, and an exact quotient, -2 / 0.5 = -4, is left alone.
  for (const Case& c : {Case{0.5, 1, 1}, Case{-3.3, 1, -4}, Case{3.000001, 1, 3}, Case{8.8, 1, 9}, Case{-2, 0.5, -4}})
    EXPECT_EQ(RGauge::rnd_div(c.a, c.b), c.q) << c.a;
  gauge->SetMinValue(0.5);
  EXPECT_EQ(gauge->ScaleStart(), 1);
  gauge->SetMinValue(-3.3);
  EXPECT_EQ(gauge->ScaleStart(), -4);
}

TEST_F(RoundGaugeTest, ValueRules) {
  gauge->UseAveraging = true;
  gauge->SetAveraging(4);
  gauge->SetAveraging(0);
  gauge->SetAveraging(21);
  EXPECT_EQ(gauge->Averaging(), 4);
  // The history takes the raw reading: (10 + 0 + 0 + 0) / 4 = 2.5. Holding 10 at the scale end of
  // 9 first would give 2.25.
  gauge->SetValue(10);
  EXPECT_DOUBLE_EQ(gauge->DisplayValue(), 2.5) << "three zeros in the history";
  gauge->UseAveraging = false;

  gauge->SetValue(100);
  EXPECT_EQ(gauge->DisplayValue(), 9);
  gauge->SetValue(-5);
  EXPECT_EQ(gauge->DisplayValue(), 0);

  const int full = gauge->FullRedraws(), needle = gauge->NeedleRedraws();
  gauge->SetValue(4);
  EXPECT_EQ(gauge->NeedleRedraws(), needle + 1);
  gauge->SetValue(4);
  EXPECT_EQ(gauge->NeedleRedraws(), needle + 1) << "the same value redraws nothing";
  EXPECT_EQ(gauge->FullRedraws(), full) << "a value redraws only the needle layer";

  // A maximum set below the minimum pushes the minimum to one below it, -1 - 1 = -2; a minimum set
  // above the maximum pushes that to one above, 5 + 1 = 6.
  gauge->SetMaxValue(-1);
  EXPECT_EQ(gauge->MinimumValue(), -2);
  gauge->SetMinValue(5);
  EXPECT_EQ(gauge->MaximumValue(), 6);
  gauge->SetMaxValue(8);
  gauge->SetMinValue(0);
  gauge->SetMrkerVal(8.5);
  EXPECT_EQ(gauge->MarkerValue(), 8) << "held at the maximum, not the scale end";

  // A stored or set range beyond any dial is held at its farthest limits,
  // and the scale is still drawn from whole steps.
  gauge->SetMaxValue(1e300);
  gauge->SetMinValue(-std::numeric_limits<double>::infinity());
  // NaN is ignored, so the limit reached through the infinity before it must survive.
  gauge->SetMinValue(std::nan(""));
  EXPECT_EQ(gauge->MaximumValue(), RGauge::kLargestScaleValue);
  EXPECT_EQ(gauge->MinimumValue(), -RGauge::kLargestScaleValue);
  gauge->grab();
  EXPECT_TRUE(gauge->LayersValid());
  EXPECT_GE(gauge->MinorStep(), 1.0);
}

// No reading (NaN): an empty dial, no needle and dashes in the readout; the
// averaging skips it, and the first reading after it shows whole.
TEST_F(RoundGaugeTest, NoReadingShowsAnEmptyDialAndIsNotAveraged) {
  gauge->UseAveraging = true;
  gauge->SetAveraging(4);
  gauge->SetValue(4);
  // Saved as a point while the needle is there: once the display value is NaN there is no angle to
  // compute it from.
  const QPoint needle = OnNeedle(60, 0);
  const QRgb needleColour = At(needle);
  gauge->SetValue(std::nan(""));
  EXPECT_TRUE(std::isnan(gauge->DisplayValue()));
  EXPECT_NE(At(needle), needleColour) << "no needle";
  gauge->SetValue(std::nan(""));
  // The first reading after a gap fills the whole history with 6, so the next one gives (2 + 6 + 6
  // + 6) / 4 = 5.
  gauge->SetValue(6);
  EXPECT_DOUBLE_EQ(gauge->DisplayValue(), 6.0) << "not averaged with the missing readings nor the old ones";
  gauge->SetValue(2);
  EXPECT_DOUBLE_EQ(gauge->DisplayValue(), 5.0) << "averaging goes on: 2, 6, 6, 6";
}

TEST_F(RoundGaugeTest, NeedleColourFollowsTheBands) {
  struct Case {
    double value;
    bool autoColour;
    QRgb expected;
  };
  // Caution 6.75 .. 8: white blends toward yellow byte by byte.
  const Case cases[] = {
      {5, true, 0xFFFFFF},
      {7.5, true, qRgb(255, 255, 255 - 153) & 0xFFFFFF},
      {8.5, true, 0xFF0000},
      {8.5, false, 0xFFFFFF},
  };
  // 7.5 lies (7.5 - 6.75) / (8 - 6.75) = 0.6 into the caution band, and 0.6 * 255 = 153 comes off
  // the blue byte. The last row repeats the value 8.5, which SetValue does not redraw, so
  // switching the colouring off must itself bring back the white needle.
  for (const Case& c : cases) {
    gauge->SetAutoNdlChg(c.autoColour);
    gauge->SetValue(c.value);
    SCOPED_TRACE(c.value);
    EXPECT_EQ(At(OnNeedle(-12, 3)), c.expected);
    EXPECT_EQ(At(OnNeedle(-12, -3)), c.expected);
  }
  test::SavePng(gauge->NeedleLayer(), "round_needle_8_5");
}

TEST_F(RoundGaugeTest, MarkerAndRings) {
  const double t = gauge->Value2Angle(gauge->MarkerValue());
  EXPECT_EQ(At(gauge->PointAt(134, t)), 0xFFFFFFu) << "marker wedge";
  EXPECT_NE(At(gauge->PointAt(134, t + 25)), 0xFFFFFFu);
  gauge->SetMrkerOn(false);
  EXPECT_NE(At(gauge->PointAt(134, t)), 0xFFFFFFu);

  // Blue tells the unlit alarm ring from the black background. The radii 150, 154 and 158 step
  // outward through the select ring, the alarm ring and the background; angle 0 is straight down,
  // in the scale's gap.
  gauge->SetClrAlmOf(clBlue);
  EXPECT_EQ(At(gauge->PointAt(150, 0)), 0x008080u) << "select ring off: teal";
  EXPECT_EQ(At(gauge->PointAt(154, 0)), 0x0000FFu) << "alarm ring off";
  EXPECT_EQ(At(gauge->PointAt(158, 0)), 0x000000u) << "background";
  gauge->SetSelectOn(true);
  EXPECT_EQ(At(gauge->PointAt(150, 0)), 0xFFFFFFu);
  gauge->SetAlarmOn(true);
  EXPECT_EQ(At(gauge->PointAt(150, 0)), 0xFF0000u);
  EXPECT_EQ(At(gauge->PointAt(154, 0)), 0xFF0000u);
}

TEST_F(RoundGaugeTest, PropertyTableKeepsInitialAndDefaultApart) {
  const auto& t = RGauge::Properties();
  const auto* bg = FindProp(t, "ColorBackground");
  ASSERT_NE(bg, nullptr);
  // A row like this is stored when its current value differs from the streaming default, even if
  // nothing has set it: a new gauge is black, the default is silver.
  EXPECT_TRUE(IsStored(*bg, *gauge)) << "black is not the default silver";
  bg->Set(*gauge, std::int32_t{clSilver});
  EXPECT_FALSE(IsStored(*bg, *gauge));
  const auto* h = FindProp(t, "DigitalDisplay.Height");
  ASSERT_NE(h, nullptr);
  EXPECT_DOUBLE_EQ(std::get<double>(h->Get(*gauge)), 0.1);
  const auto* needle = FindProp(t, "Needle.Accents");
  ASSERT_NE(needle, nullptr);
  EXPECT_FALSE(IsStored(*needle, *gauge));
  EXPECT_NE(FindProp(t, "Mode"), nullptr);
}

TEST_F(RoundGaugeTest, FontsAndTitlesStreamAsRows) {
  const auto& t = RGauge::Properties();
  // ASSERT_NE cannot be used here because it returns without a value and this lambda returns a
  // pointer; the ASSERT_TRUE below stops the test before a null row is used.
  auto row = [&](const char* name) {
    const auto* r = FindProp(t, name);
    EXPECT_NE(r, nullptr) << name;
    return r;
  };
  const auto* height = row("LabelValueFont.Height");
  const auto* name = row("TitleUpperFont.Name");
  const auto* style = row("TitleLowerFont.Style");
  const auto* color = row("LabelValueFont.Color");
  const auto* charset = row("LabelValueFont.Charset");
  const auto* title = row("TitleUpper");
  ASSERT_TRUE(height && name && style && color && charset && title);
  EXPECT_EQ(std::get<std::int32_t>(height->Initial), -24);
  // 310 * 0.075 = 23.25, which becomes 23 pixels. The row holds pixel heights as negative numbers,
  // so setting -30 below gives a pixelSize of 30.
  EXPECT_EQ(std::get<std::int32_t>(height->Get(*gauge)), -23) << "scaled to A = 310 at 0.075";
  EXPECT_TRUE(IsStored(*height, *gauge)) << "a font height is always written";
  EXPECT_TRUE(IsStored(*name, *gauge));
  EXPECT_TRUE(IsStored(*color, *gauge)) << "white is not the window-text default";
  EXPECT_FALSE(IsStored(*charset, *gauge));
  EXPECT_FALSE(IsStored(*style, *gauge));
  EXPECT_FALSE(IsStored(*title, *gauge));

  height->Set(*gauge, std::int32_t{-30});
  EXPECT_EQ(gauge->LabelValueFont().pixelSize(), 30);
  name->Set(*gauge, std::string("Arial"));
  // The font drawn with is a substitute, but the row must return the name it was given, or saving
  // would change it.
  EXPECT_EQ(gauge->TitleUpperFont().family(), "Liberation Sans");
  EXPECT_EQ(std::get<std::string>(name->Get(*gauge)), "Arial");
  style->Set(*gauge, std::int32_t{1 | 2});
  EXPECT_TRUE(gauge->TitleLowerFont().bold());
  EXPECT_TRUE(gauge->TitleLowerFont().italic());
  EXPECT_EQ(std::get<std::int32_t>(style->Get(*gauge)), 3);
  title->Set(*gauge, std::string("RPM"));
  EXPECT_EQ(gauge->TitleUpper(), "RPM");
  EXPECT_TRUE(IsStored(*title, *gauge));
}

TEST(RoundGaugeLook, FullAndHalfDialsAtThreeSizes) {
  test::EnsureApplication();
  struct Look {
    TGaugeModeType mode;
    QSize size;
    TColor inside, ticks, needle;
    const char* upper;
    double value;
  };
  const Look looks[] = {
      {gmFull, {160, 160}, clBlack, clWhite, clWhite, "RPM", 3},
      {gmFull, {320, 320}, 0x402000, clYellow, 0x00C0FF, "HP", 7.4},
      {gmFull, {480, 480}, clWhite, clBlack, clBlue, "Torque", 8.6},
      {gmHalf, {200, 120}, clBlack, clWhite, clWhite, "AFR", 2},
      {gmHalf, {400, 260}, 0x303030, 0x80FFFF, clWhite, "Speed", 6},
      {gmHalf, {600, 380}, clNavy, clWhite, 0x00FF00, "Boost", 8.2},
  };
  int n = 0;
  for (const Look& l : looks) {
    RGauge g;
    g.resize(l.size);
    g.SetGaugeMode(l.mode);
    g.SetClrLblBk(l.inside);
    g.SetClrVlTic(l.ticks);
    g.SetFontColor(0, l.ticks);
    g.SetFontColor(1, l.ticks);
    g.Needle().SetNdlClr(l.needle);
    g.SetUpperTitle(l.upper);
    g.SetLowerTitle("x100");
    g.SetFontColor(2, l.ticks);
    g.ReInit();
    g.SetValue(l.value);
    test::SavePng(g.NeedleLayer(), QString("round_look_%1").arg(++n));
    EXPECT_TRUE(g.LayersValid());
  }
}

// Dials that look alike share one drawn picture (a panel of them draws it
// once); a dial that differs in a drawn property draws its own, and a
// picture drawn anew is the shared one pixel for pixel. The window paints
// what the layers hold, the needle and readout over them.
TEST(RoundGaugeSharingTest, AlikeDialsShareOnePictureAndTheWindowShowsTheLayers) {
  test::EnsureApplication();
  // The store may hold pictures from earlier tests, which could make a first dial count as already
  // drawn and upset the counts below.
  DialPictures().Clear();
  struct Dial {
    TGaugeModeType mode;
    QSize size;
    const char* title;
    bool border, marker;
  };
  const Dial dials[] = {{gmFull, {300, 300}, "RPM", false, false},
                        {gmFull, {300, 300}, "RPM", false, false},
                        {gmFull, {300, 300}, "km/h", false, false},
                        {gmHalf, {300, 200}, "RPM", true, true},
                        {gmHalf, {300, 200}, "RPM", true, true}};
  std::vector<std::unique_ptr<RGauge>> gauges;
  std::vector<std::size_t> kept;  // pictures kept after each dial is set up
  for (const Dial& d : dials) {
    auto g = std::make_unique<RGauge>();
    g->resize(d.size);
    g->SetGaugeMode(d.mode);
    g->SetUpperTitle(d.title);
    g->SetShowBorder(d.border);
    g->SetMrkerOn(d.marker);
    g->ReInit();
    g->SetValue(6.3);
    gauges.push_back(std::move(g));
    kept.push_back(DialPictures().Count());
  }
  EXPECT_EQ(kept[1], kept[0]) << "a dial like one drawn draws nothing of its own";
  EXPECT_GT(kept[2], kept[1]);
  EXPECT_EQ(kept[4], kept[3]);
  EXPECT_EQ(gauges[0]->NeedleLayer(), gauges[1]->NeedleLayer());
  EXPECT_NE(gauges[0]->NeedleLayer(), gauges[2]->NeedleLayer()) << "another title is another picture";
  EXPECT_EQ(gauges[3]->NeedleLayer(), gauges[4]->NeedleLayer());

  for (std::size_t i = 0; i < gauges.size(); ++i) {
    RGauge& g = *gauges[i];
    // QImage copies on write, so this keeps the old picture while the gauge draws again. Emptying
    // the store next forces ReInit to draw rather than fetch what is already kept.
    const QImage shared = g.NeedleLayer();
    DialPictures().Clear();
    g.ReInit();
    EXPECT_EQ(g.NeedleLayer(), shared) << "dial " << i << " drawn anew";
    // No mask is set (the gauge is not transparent): the window is the whole layer.
    EXPECT_EQ(g.grab().toImage().convertToFormat(QImage::Format_RGB32), shared) << "dial " << i << " on screen";
    g.SetValue(std::nan(""));
    // QImage equality also compares the pixel format, so the grabbed picture is converted to RGB32
    // before it is held against the layer.
    EXPECT_EQ(g.grab().toImage().convertToFormat(QImage::Format_RGB32), g.NeedleLayer()) << "dial " << i;
  }
  test::SavePng(gauges[3]->grab().toImage(), "round_shared_half_border");
}

}  // namespace
}  // namespace talmik7
