// The export's resampling onto the X grid: rows follow the X trajectory,
// grid lines jumped over are filled in, the row count matches the rows.
#include <gtest/gtest.h>

#include <cmath>

#include "ExportTestSupport.h"
#include "export/ExportDataPoints.h"

namespace talmik7 {
namespace {

using test::MakeDataSet;
using test::RunShape;

// Copies the first p.rows values of a column, so that whole vectors can be compared. The column
// must exist: a run without crossings has none. Column 2 is the first data channel, after the X
// and time columns.
std::vector<float> Column(const TRunPoints& p, int col) {
  return std::vector<float>(p.columns[static_cast<std::size_t>(col)].begin(),
                            p.columns[static_cast<std::size_t>(col)].begin() + p.rows);
}

// At a step of 100, going from 1950 to 2250 gives 2000, 2100 and 2200. Turning back, 2100 is met
// on the way up and again on the way down but stands once, before 2000. The last pair of samples
// adds a single line even where it spans two: 2150 to 1950 gives 2100, without 2000.
TEST(ExportDataPoints, RowsFollowTheTrajectoryAndMatchTheirCount) {
  struct Case {
    const char* what;
    std::vector<float> x;
    std::vector<float> rows;
  };
  const Case cases[] = {
      {"rising, jumping over lines", {1950, 2250, 2550, 2650}, {2000, 2100, 2200, 2300, 2400, 2500, 2600}},
      {"samples on the lines", {1900, 2000, 2050, 2150}, {1900, 2000, 2100}},
      {"turning back", {2050, 2150, 2120, 2080, 1950}, {2100, 2000}},
      {"falling", {2350, 2150, 1950}, {2300, 2200, 2100}},
      {"all in one cell", {1950, 1960, 1990}, {}},
      {"no finite X", {NAN, INFINITY, NAN}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunShape shape;
    shape.x = c.x;
    std::vector<float> linear;
    // A linear channel makes the expected value of a row a tenth of its X, whichever two samples
    // it was formed from.
    for (float v : c.x) linear.push_back(v * 0.1f);
    shape.channels = {linear};
    auto data = MakeDataSet({shape});
    TExportDataPoints points;
    points.StepSize = 100.0f;
    std::string error;
    ASSERT_TRUE(points.CalculateDataPoints(data.get(), error));
    ASSERT_EQ(points.DataPoints.size(), 1u);
    const TRunPoints& p = points.DataPoints[0];
    // CountDataPoints and the resampling each arrive at a number of rows, and the two must agree.
    EXPECT_EQ(points.CountDataPoints(data.get(), 0), static_cast<int>(c.rows.size()));
    EXPECT_EQ(p.rows, static_cast<int>(c.rows.size()));
    // Leaves before Column is called, as there are no columns to read.
    if (c.rows.empty()) {
      EXPECT_FALSE(p.has[kXColumn]) << "a run without crossings gets no columns";
      continue;
    }
    EXPECT_EQ(Column(p, kXColumn), c.rows);
    // The channel is linear in X, so every row interpolates to X / 10.
    for (int k = 0; k < p.rows; ++k)
      EXPECT_NEAR(Column(p, 2)[static_cast<std::size_t>(k)], c.rows[static_cast<std::size_t>(k)] * 0.1f, 1e-3f);
  }
}

TEST(ExportDataPoints, RowsOnSamplesTakeTheSampleAndTimeIsInterpolated) {
  RunShape shape;
  // With 0.5 s between samples, 2000 is reached at 0.5 s and again at 1.0 s, and 2010 at 1.5 s.
  shape.x = {1990, 2000, 2000, 2010, 2250};
  shape.timeStep = 0.5;
  shape.channels = {{1, 2, 3, 4, 5}};
  auto data = MakeDataSet({shape});
  TExportDataPoints points;
  points.StepSize = 100.0f;
  std::string error;
  ASSERT_TRUE(points.CalculateDataPoints(data.get(), error));
  const TRunPoints& p = points.DataPoints[0];
  ASSERT_EQ(Column(p, kXColumn), (std::vector<float>{2000, 2100}));
  EXPECT_EQ(Column(p, 2)[0], 2.0f) << "two samples on the line: the earlier one";
  EXPECT_FLOAT_EQ(Column(p, kTimeColumn)[0], 0.5f);
  // 2100 lies 90 of the 240 between 2010 and 2250, so the time is 1.5 + 0.5 * 0.375 = 1.6875 s.
  EXPECT_FLOAT_EQ(Column(p, kTimeColumn)[1], 1.5f + 0.5f * 90.0f / 240.0f);

  // No time column with the box unchecked, nor with time as the X.
  points.TimeChk = false;
  // The rows of the first calculation are released before the same object computes again.
  points.FreeDataPoints();
  ASSERT_TRUE(points.CalculateDataPoints(data.get(), error));
  EXPECT_FALSE(points.DataPoints[0].has[kTimeColumn]);
  shape.xId = 1;
  auto timed = MakeDataSet({shape});
  // A new object, since TimeChk is off in the other one; here the time column must be missing
  // because of the X kind.
  TExportDataPoints byTime;
  byTime.StepSize = 100.0f;
  ASSERT_TRUE(byTime.CalculateDataPoints(timed.get(), error));
  EXPECT_FALSE(byTime.DataPoints[0].has[kTimeColumn]);
}

TEST(ExportDataPoints, CustomStepIsCheckedBeforeAnythingIsComputed) {
  RunShape shape;
  shape.x = {1950, 2250};
  auto data = MakeDataSet({shape});
  struct Case {
    const char* text;
    bool ok;
    const char* error;
  };
  // 0.0001 is still accepted and 0.00009 is not. Blanks around a number are ignored, and text that
  // is no number is quoted in its own message.
  const Case cases[] = {{"0.00009", false, "Step Size Too Small"},
                        {"0", false, "Step Size Too Small"},
                        {"abc", false, "'abc' is not a valid floating point value"},
                        {"0.0001", true, ""},
                        {" 50 ", true, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TExportDataPoints points;
    points.CustomStep = c.text;
    std::string error;
    EXPECT_EQ(points.CalculateDataPoints(data.get(), error), c.ok);
    EXPECT_EQ(error, c.error);
    // True after a successful calculation too, so CalculateDataPoints does not clear the flag
    // itself.
    EXPECT_EQ(points.NeedsRecalc, true);
    if (!c.ok) {
      EXPECT_TRUE(points.DataPoints.empty());
    }
  }
}

TEST(ExportDataPoints, HelpersFollowTheirRules) {
  // IsBetween includes its bounds and takes them in falling order. A cell whose two bounds are
  // equal has no inside, so IsInsideCell is false there even for that value.
  EXPECT_TRUE(TExportDataPoints::IsBetween(5, 10, 5));
  EXPECT_FALSE(TExportDataPoints::IsInsideCell(5, 5, 5));
  EXPECT_TRUE(TExportDataPoints::IsInsideCell(7, 10, 5));
  EXPECT_EQ(TExportDataPoints::RoundToMultiple(2.5, 1), 2.0);
  EXPECT_EQ(TExportDataPoints::RoundToMultiple(2.51, 1), 3.0);
  // A multiple of 0 cannot be rounded to, so the lowest double comes back instead of a division by
  // zero.
  EXPECT_EQ(TExportDataPoints::RoundToMultiple(3, 0), -std::numeric_limits<double>::max());
  // The arguments are x, then the two y values, then their two x values: x = 5 between 10 and 0
  // gives y = 5. An x outside the two, or a y that is NaN, gives minus infinity as the mark for no
  // value. With both x values equal, the second y is taken, here 3.
  EXPECT_EQ(TExportDataPoints::Interpolate(5, 10, 0, 10, 0), 5.0f);
  EXPECT_EQ(TExportDataPoints::Interpolate(11, 10, 0, 10, 0), -INFINITY);
  EXPECT_EQ(TExportDataPoints::Interpolate(5, 7, 3, 5, 5), 3.0f);
  EXPECT_EQ(TExportDataPoints::Interpolate(5, NAN, 3, 10, 0), -INFINITY);
}

}  // namespace
}  // namespace talmik7

namespace talmik7 {
namespace {

// Trajectories that wander up and down, jump, stand still and sit on grid
// lines: the count always equals the rows the resampling writes, so every
// column array is sized once and no row is left empty.
TEST(ExportDataPoints, CountEqualsRowsOnWanderingTrajectories) {
  // A fixed seed, so a trial number in a failure message stands for the same trajectory on each
  // run.
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    // Unsigned arithmetic wraps by definition. The shift leaves 24 bits, so the int is never
    // negative and the remainders below are not either.
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>(seed >> 8);
  };
  for (int trial = 0; trial < 300; ++trial) {
    RunShape shape;
    float x = 2000.0f + static_cast<float>(next() % 1000);
    for (int i = 0; i < 60; ++i) {
      // One step in ten on average snaps to a line, one stands still and one jumps by -350 to 349,
      // past up to several lines. The others move by -50 to 69, which drifts upward while still
      // turning back often.
      const int kind = next() % 10;
      if (kind == 0)
        x = std::round(x / 100.0f) * 100.0f;  // onto a line
      else if (kind == 1) {
      }  // stands still
      else if (kind == 2)
        x += static_cast<float>(next() % 700 - 350);  // a jump
      else
        x += static_cast<float>(next() % 120 - 50);
      shape.x.push_back(x);
    }
    shape.channels = {shape.x};
    auto data = MakeDataSet({shape});
    TExportDataPoints points;
    points.StepSize = 100.0f;
    std::string error;
    ASSERT_TRUE(points.CalculateDataPoints(data.get(), error));
    const TRunPoints& p = points.DataPoints[0];
    // Asserted, since the loop below reads the columns up to this count.
    ASSERT_EQ(points.CountDataPoints(data.get(), 0), p.rows) << "trial " << trial;
    for (int k = 0; k < p.rows; ++k) {
      const float gridX = p.columns[kXColumn][static_cast<std::size_t>(k)];
      EXPECT_EQ(std::fmod(gridX, 100.0f), 0.0f);
      // The channel is the X itself: wherever a value was formed it is the row's X.
      const float v = p.columns[2][static_cast<std::size_t>(k)];
      // A row may hold no value, marked by a number that is not finite, and is then checked for
      // its X alone.
      if (std::isfinite(v)) {
        EXPECT_NEAR(v, gridX, 1e-2f) << "trial " << trial << " row " << k;
      }
      if (k > 0) {
        // Neighbouring rows are exactly one step apart, up or down: no line is left out and none
        // is written twice in a row.
        EXPECT_EQ(std::fabs(gridX - p.columns[kXColumn][static_cast<std::size_t>(k - 1)]), 100.0f);
      }
    }
  }
}

}  // namespace
}  // namespace talmik7
