/*
 * Checks that a THWChannel keeps its five range values in the order minimum, low warning, limit,
 * high warning, maximum. Single setter calls are compared with exact results, then one channel
 * takes 20000 random calls with the order checked after each. The copy test fills the fields with
 * unusual values, so that a field missed by the copy would show its default.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

#include "Hwchannel.h"

using namespace talmik7;

namespace {

// The order is max, min, low, limit, high, not ascending; the braced lists below fill it by
// position, so reordering the members would silently change their meaning.
struct Range {
  double max, min, low, limit, high;
};

void ExpectRange(const THWChannel& c, const Range& r, const std::string& what) {
  EXPECT_EQ(c.RangeMax(), r.max) << what;
  EXPECT_EQ(c.RangeMin(), r.min) << what;
  EXPECT_EQ(c.LowWarning(), r.low) << what;
  EXPECT_EQ(c.Limit(), r.limit) << what;
  EXPECT_EQ(c.HighWarning(), r.high) << what;
}

// A NaN in any of the five fails this too, since comparisons with NaN are false.
bool InOrder(const THWChannel& c) {
  return c.RangeMin() <= c.LowWarning() && c.LowWarning() <= c.Limit() && c.Limit() <= c.HighWarning() &&
         c.HighWarning() <= c.RangeMax();
}

}  // namespace

TEST(HWChannel, NewChannel) {
  THWChannel c;
  EXPECT_EQ(c.name, "Channel");
  EXPECT_EQ(c.active, 1);
  EXPECT_EQ(c.id, ChannelType::None);
  EXPECT_EQ(c.setPoint, 0.0);
  ExpectRange(c, {100, 0, 80, 90, 100}, "new");
}

// One setter call on a new channel (max 100, min 0, low 80, limit 90, high 100).
TEST(HWChannel, SettersOnNewChannel) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    std::function<void(THWChannel&)> set;
    Range expected;
  };
  // The range setters win over the other values: a new maximum of -10 drags the minimum and the
  // warnings down with it. The warning setters are first held within the range, then push their
  // neighbours: SetLimit(150) stops at 100, while SetHighWarning(10) pulls limit and low warning
  // down to 10. An infinite maximum is accepted and leaves the other four alone, whereas NaN is
  // ignored.
  const Case cases[] = {
      {"SetRangeMax(50)", [](THWChannel& c) { c.SetRangeMax(50); }, {50, 0, 50, 50, 50}},
      {"SetRangeMax(-10)", [](THWChannel& c) { c.SetRangeMax(-10); }, {-10, -10, -10, -10, -10}},
      {"SetRangeMax(85)", [](THWChannel& c) { c.SetRangeMax(85); }, {85, 0, 80, 85, 85}},
      {"SetRangeMin(95)", [](THWChannel& c) { c.SetRangeMin(95); }, {100, 95, 95, 95, 100}},
      {"SetRangeMin(200)", [](THWChannel& c) { c.SetRangeMin(200); }, {200, 200, 200, 200, 200}},
      {"SetLimit(150)", [](THWChannel& c) { c.SetLimit(150); }, {100, 0, 80, 100, 100}},
      {"SetLimit(50)", [](THWChannel& c) { c.SetLimit(50); }, {100, 0, 50, 50, 100}},
      {"SetLowWarning(-5)", [](THWChannel& c) { c.SetLowWarning(-5); }, {100, 0, 0, 90, 100}},
      {"SetLowWarning(95)", [](THWChannel& c) { c.SetLowWarning(95); }, {100, 0, 95, 95, 100}},
      {"SetHighWarning(85)", [](THWChannel& c) { c.SetHighWarning(85); }, {100, 0, 80, 85, 85}},
      {"SetHighWarning(10)", [](THWChannel& c) { c.SetHighWarning(10); }, {100, 0, 10, 10, 10}},
      {"SetHighWarning(500)", [](THWChannel& c) { c.SetHighWarning(500); }, {100, 0, 80, 90, 100}},
      {"NaN changes nothing",
       [nan](THWChannel& c) {
         c.SetLimit(nan);
         c.SetRangeMax(nan);
         c.SetRangeMin(nan);
       },
       {100, 0, 80, 90, 100}},
      {"SetRangeMax(inf)", [inf](THWChannel& c) { c.SetRangeMax(inf); }, {inf, 0, 80, 90, 100}},
  };
  for (const auto& tc : cases) {
    THWChannel c;
    tc.set(c);
    ExpectRange(c, tc.expected, tc.what);
  }
}

// Whatever the calls, the five values stay in order.
TEST(HWChannel, AnySequenceKeepsOrder) {
  // The fixed seed repeats the same calls with the same standard library, so a reported step can
  // be found again. Values reach beyond the initial 0 to 100 on both sides, which makes the
  // setters clamp and push.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> value(-200.0, 200.0);
  std::uniform_int_distribution<int> which(0, 4);
  THWChannel c;
  for (int i = 0; i < 20000; ++i) {
    const double v = value(rng);
    switch (which(rng)) {
      case 0:
        c.SetRangeMax(v);
        break;
      case 1:
        c.SetRangeMin(v);
        break;
      case 2:
        c.SetLowWarning(v);
        break;
      case 3:
        c.SetLimit(v);
        break;
      default:
        c.SetHighWarning(v);
        break;
    }
    ASSERT_TRUE(InOrder(c)) << "step " << i;
  }
}

TEST(HWChannel, CopyIsIndependentAndKeepsRange) {
  THWChannel src;
  src.name = "Speed";
  src.id = ChannelType::SecondDrumSpeed;
  src.unitType = 2;
  src.flags = 0x07;
  src.auxValue1 = 1.5;
  src.value = 42.0;
  src.airFuelType = 1.0;
  src.auxValue2 = 2.5;
  src.gainP = -0.23864;
  src.eddyD = -9.0;
  src.propAirI = 0.001;
  src.setPoint = 33.0;
  src.active = 0;
  src.channelPlugFiring = 360;
  // A range far from the defaults, set in the order the hardware check uses.
  src.SetRangeMin(200);
  src.SetRangeMax(300);
  src.SetLowWarning(220);
  src.SetLimit(250);
  src.SetHighWarning(280);

  THWChannel copy(&src);
  copy.name += " 2";
  EXPECT_EQ(src.name, "Speed");
  EXPECT_EQ(copy.name, "Speed 2");
  EXPECT_EQ(copy.id, ChannelId(0x10002));
  EXPECT_EQ(copy.unitType, 2u);
  EXPECT_EQ(copy.flags, 0x07);
  EXPECT_EQ(copy.auxValue1, 1.5);
  EXPECT_EQ(copy.value, 42.0);
  EXPECT_EQ(copy.airFuelType, 1.0);
  EXPECT_EQ(copy.auxValue2, 2.5);
  EXPECT_EQ(copy.gainP, -0.23864);
  EXPECT_EQ(copy.eddyD, -9.0);
  EXPECT_EQ(copy.propAirI, 0.001);
  EXPECT_EQ(copy.setPoint, 33.0);
  EXPECT_EQ(copy.active, 0);
  EXPECT_EQ(copy.channelPlugFiring, 360);
  ExpectRange(copy, {300, 200, 220, 250, 280}, "copy");

  // A null source is allowed and gives the same values as a new channel.
  THWChannel fromNull(static_cast<const THWChannel*>(nullptr));
  EXPECT_EQ(fromNull.name, "Channel");
  ExpectRange(fromNull, {100, 0, 80, 90, 100}, "null source");
}
