/*
 * Fixes the edge behaviour of the number helpers: rounding, equality at single precision, and
 * parsing of typed text. The roundings are not interchangeable, as 2.5 becomes 3 in Round but 2 in
 * RoundNumber and RoundNearest at step 1. The parsers report success by their return value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "vcl/Format.h"
#include "vcl/Numbers.h"

namespace {

// Values outside the range of int stop at its limits and NaN gives 0, where a plain cast would be
// undefined.
TEST(Numbers, RoundHalfAwayFromZero) {
  const std::pair<double, int> cases[] = {{2.5, 3},
                                          {-2.5, -3},
                                          {2.4999, 2},
                                          {-2.4999, -2},
                                          {0.0, 0},
                                          {0.5, 1},
                                          {-0.5, -1},
                                          {1e300, std::numeric_limits<int>::max()},
                                          {-1e300, std::numeric_limits<int>::min()},
                                          {std::nan(""), 0}};
  for (auto [x, want] : cases) EXPECT_EQ(Round(x), want) << x;
}

TEST(Numbers, RoundNumberComparesTheFractionWithHalfTheStep) {
  struct Case {
    double value, step, want;
  };
  // The fraction of value / step is held against step / 2, not against 0.5: 12.34 / 0.1 is 123.4,
  // and 0.4 exceeds 0.05, so the result is 124 steps, 12.4. A step of zero or less returns the
  // value unchanged.
  const Case cases[] = {
      {2.5, 1, 2},        {2.6, 1, 3},         {-2.5, 1, -3}, {-2.4, 1, -2},  // step 1: nearest, halves down
      {12.34, 0.1, 12.4}, {12.304, 0.1, 12.3},  // step 0.1: the fraction of q against 0.05
      {5.0, 0.0001, 5.0},                       // a whole quotient stays
      {7.0, 0, 7.0},      {7.0, -1, 7.0},
  };
  for (const Case& c : cases) EXPECT_NEAR(RoundNumber(c.value, c.step), c.want, 1e-9) << c.value << " " << c.step;
  // A quotient a hair above a whole number gains a step at 0.0001.
  EXPECT_GT(RoundNumber(5.00001, 0.0001), 5.00005);
  EXPECT_TRUE(std::isnan(RoundNumber(std::nan(""), 1)));
}

TEST(Numbers, RoundNearestRoundsToTheLastDigit) {
  // Here 12.34 goes to the nearest tenth, 12.3, where RoundNumber gives 12.4.
  const std::pair<double, double> tenths[] = {{12.34, 12.3}, {12.36, 12.4}, {-1.26, -1.3}, {7.0, 7.0}};
  for (auto [x, want] : tenths) EXPECT_NEAR(RoundNearest(x, 0.1), want, 1e-9) << x;
  EXPECT_EQ(RoundNearest(2.5, 1), 2);
  EXPECT_EQ(RoundNearest(2.51, 1), 3);
}

TEST(Numbers, CompareFloatAtSinglePrecision) {
  // The result is 1 for equal and 0 for different, not an ordering. The tolerance is relative, so
  // even 1e-30 differs from 0.
  EXPECT_EQ(CompareFloat(0, 0), 1);
  EXPECT_EQ(CompareFloat(0, 1e-30), 0);
  EXPECT_EQ(CompareFloat(1e-30, 0), 0);
  EXPECT_EQ(CompareFloat(1.0, 1.0 + 1e-8), 1);                  // the same float
  EXPECT_EQ(CompareFloat(1.0, std::nextafter(1.0f, 2.0f)), 1);  // one step: 1.19e-7 relative
  EXPECT_EQ(CompareFloat(1.0, 1.0f + 2 * 1.1920929e-7f), 0);
  EXPECT_EQ(CompareFloat(-100.0, -100.00001), 1);
  EXPECT_EQ(CompareFloat(100.0, -100.0), 0);
  EXPECT_EQ(CompareFloat(std::nan(""), 1.0), 0);
}

TEST(Numbers, TypedNumbersParseOrAreRefused) {
  const TFormatSettingsScope comma({",", "."});
  struct Case {
    const char* text;
    bool ok;
    double want;
  };
  const Case reals[] = {{" 12,5 ", true, 12.5}, {"-3", true, -3},    {"+4", true, 4},   {"1E3", true, 1000},
                        {"12.5", false, 0},     {"", false, 0},      {"abc", false, 0}, {"1,2,3", false, 0},
                        {"inf", false, 0},      {"1e999", false, 0}, {"-", false, 0}};
  for (const Case& c : reals) {
    // The -7 must survive a refused text, which shows that the output is written on success alone.
    double v = -7;
    EXPECT_EQ(TryStrToFloat(c.text, v), c.ok) << c.text;
    EXPECT_DOUBLE_EQ(v, c.ok ? c.want : -7) << c.text;
  }
  const std::pair<const char*, int> ints[] = {{" 21 ", 21}, {"-90", -90}, {"$1F", 31}, {"0x10", 16}, {"+5", 5}};
  for (auto [text, want] : ints) {
    int v = 0;
    EXPECT_TRUE(TryStrToInt(text, v)) << text;
    EXPECT_EQ(v, want) << text;
  }
  // 3000000000 is a well-formed number but exceeds the largest int, 2147483647.
  for (const char* bad : {"21.5", "", "--1", "+-1", "3000000000", "12a", "0x"}) {
    int v = 9;
    EXPECT_FALSE(TryStrToInt(bad, v)) << bad;
    EXPECT_EQ(v, 9) << bad;
  }
}

}  // namespace
