/*
 * Checks curves made of points that each carry a polynomial piece, from the arithmetic up to the
 * files they are kept in. Tables are filled through SetPoint in each mode and read with GetValue,
 * and splines are compared with a separate solver. Files are built byte by byte, so the layout is
 * pinned independently of the code that saves it. Damaged copies of those bytes and failing saves
 * then show what a map holds after an error.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "ByteIO.h"
#include "TempDir.h"
#include "WriteFaults.h"
#include "loadtest/Cyclemapclasses.h"

namespace talmik7::loadtest {
namespace {

// The mode is set before the points go in, so each insertion runs under that mode. Points refused
// for a repeated x are not reported.
CycleTable TableOf(std::uint8_t mode, std::vector<std::pair<double, double>> points) {
  CycleTable t;
  t.SetMode(mode);
  for (auto [x, y] : points) t.SetPoint(x, y);
  return t;
}

// Outside the points the nearest end's y is held: 10 at -1 and 20 at 100. A step changes exactly
// at the point, so 4.9 gives 10 and 5 gives 20. A spline through two points is a straight line,
// hence 15 at 2.5 as in linear mode.
TEST(CycleTableTest, GetValueFollowsEachInterpolationMode) {
  struct Case {
    std::uint8_t mode;
    double x, want;
  } cases[] = {
      {kModeStep, 4.9, 10},   {kModeStep, 5, 20},     {kModeStep, -1, 10},   {kModeStep, 100, 20},
      {kModeLinear, 2.5, 15}, {kModeLinear, 100, 20}, {kModeLinear, -1, 10}, {kModeLinear, 5, 20},
      {kModeSpline, 2.5, 15}, {kModeSpline, 100, 20}, {kModeSpline, -1, 10},
  };
  for (const Case& c : cases) {
    const CycleTable t = TableOf(c.mode, {{0, 10}, {5, 20}});
    EXPECT_NEAR(t.GetValue(c.x), c.want, 1e-12) << "mode " << int(c.mode) << " at " << c.x;
  }
  EXPECT_EQ(CycleTable().GetValue(3), 0.0);
}

TEST(CycleTableTest, APointAtAnExistingXIsRefusedAndChangesNothing) {
  for (std::uint8_t mode : {kModeStep, kModeLinear, kModeSpline, kModeFree4}) {
    CycleTable t = TableOf(mode, {{0, 10}, {5, 20}, {9, 4}});
    // The refusal is the -1 result; the old y of 20 stays, not 99.
    EXPECT_EQ(t.SetPoint(5, 99), -1);
    EXPECT_EQ(t.Count(), 3);
    EXPECT_NEAR(t.GetValue(5), 20, 1e-12);
    EXPECT_EQ(t.SetPointPoly(9, CyclePoly()), -1);
  }
}

TEST(CycleTableTest, InsertingBetweenPointsInLinearModeRedrawsBothNeighbours) {
  CycleTable t = TableOf(kModeLinear, {{0, 0}, {10, 10}});
  // The result is the new point's index. The piece before it must now end at 20 and the new one
  // must run down to 10, so 2.5 reads 10 and 7.5 reads 15; with the old line they would read 2.5
  // and 7.5.
  EXPECT_EQ(t.SetPoint(5, 20), 1);
  EXPECT_NEAR(t.GetValue(2.5), 10, 1e-12);
  EXPECT_NEAR(t.GetValue(7.5), 15, 1e-12);
  // The index is where a point at that x would go: 0 before the first, the count of 3 past the
  // last, and -1 when the x is already taken.
  EXPECT_EQ(t.FindInsertIndex(-3), 0);
  EXPECT_EQ(t.FindInsertIndex(11), 3);
  EXPECT_EQ(t.FindInsertIndex(6), 2);
  EXPECT_EQ(t.FindInsertIndex(10), -1);
}

// The natural cubic spline through the points, solved as a full linear
// system for the second derivatives (M_0 = M_{n-1} = 0).
double ReferenceSpline(const std::vector<double>& xs, const std::vector<double>& ys, double x) {
  // The xs must rise strictly and number at least two, since the code divides by their gaps and
  // reads xs[i + 1].
  const std::size_t n = xs.size();
  // Column n holds the right-hand side, so row operations carry it along.
  std::vector<std::vector<double>> a(n, std::vector<double>(n + 1, 0.0));
  a[0][0] = 1;
  a[n - 1][n - 1] = 1;
  // Each inner row makes the slopes of the two pieces that meet at xs[i] equal.
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const double h0 = xs[i] - xs[i - 1], h1 = xs[i + 1] - xs[i];
    a[i][i - 1] = h0;
    a[i][i] = 2 * (h0 + h1);
    a[i][i + 1] = h1;
    a[i][n] = 6 * ((ys[i + 1] - ys[i]) / h1 - (ys[i] - ys[i - 1]) / h0);
  }
  // Gauss-Jordan elimination: each column is cleared in all other rows, not just those below, so
  // no back substitution is needed and each unknown is its right-hand side over the diagonal. The
  // largest remaining entry is taken as pivot to keep rounding errors small.
  for (std::size_t c = 0; c < n; ++c) {
    std::size_t p = c;
    for (std::size_t r = c + 1; r < n; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
    std::swap(a[c], a[p]);
    for (std::size_t r = 0; r < n; ++r) {
      if (r == c) continue;
      const double f = a[r][c] / a[c][c];
      for (std::size_t k = c; k <= n; ++k) a[r][k] -= f * a[c][k];
    }
  }
  std::vector<double> m(n);
  for (std::size_t i = 0; i < n; ++i) m[i] = a[i][n] / a[i][i];
  std::size_t i = 0;
  while (i + 2 < n && x >= xs[i + 1]) ++i;
  // The piece's formula gives the points back: at x = xs[i], t0 is 0 and t1 is h, the two m[i]
  // terms cancel and ys[i] is left.
  const double h = xs[i + 1] - xs[i], t1 = xs[i + 1] - x, t0 = x - xs[i];
  return m[i] * t1 * t1 * t1 / (6 * h) + m[i + 1] * t0 * t0 * t0 / (6 * h) + (ys[i] / h - m[i] * h / 6) * t1 +
         (ys[i + 1] / h - m[i + 1] * h / 6) * t0;
}

TEST(CycleTableTest, TheSplineMatchesAnIndependentNaturalSpline) {
  const std::vector<double> xs{0, 1.5, 4, 5, 8, 12}, ys{10, 30, 25, 60, 20, 35};
  CycleTable t;
  t.SetMode(kModeSpline);
  for (std::size_t i = 0; i < xs.size(); ++i) t.SetPoint(xs[i], ys[i]);
  // The samples run from 0.25 to 11.75 and never fall on a point, so they test the curve between
  // points.
  for (double x = 0.25; x < 12; x += 0.5) {
    EXPECT_NEAR(t.GetValue(x), ReferenceSpline(xs, ys, x), 1e-9) << "at " << x;
  }
  // Past the last point the value stays the last point's.
  EXPECT_NEAR(t.GetValue(20), 35, 1e-12);
  // To linear: every point keeps its value at its own x.
  t.SetMode(kModeLinear);
  for (std::size_t i = 0; i < xs.size(); ++i) EXPECT_NEAR(t.GetValue(xs[i]), ys[i], 1e-9);
  // Halfway between (0, 10) and (1.5, 30): the piece is straight now, with no curvature left over
  // from the spline.
  EXPECT_NEAR(t.GetValue(0.75), 20, 1e-9);
}

TEST(CycleTableTest, ASplineThroughCollinearPointsIsTheLine) {
  // All three points lie on y = 2x + 1, so the square and cube terms in rows 2 and 3 must vanish.
  const CycleTable t = TableOf(kModeSpline, {{0, 1}, {2, 5}, {3, 7}});
  for (int i = 0; i < t.Count(); ++i) {
    EXPECT_NEAR(t.Point(i).poly->GetRow(2), 0.0, 1e-12);
    EXPECT_NEAR(t.Point(i).poly->GetRow(3), 0.0, 1e-12);
  }
  EXPECT_NEAR(t.GetValue(1), 3, 1e-12);
}

TEST(CyclePolyTest, CoefficientsGrowAndReadZeroOutside) {
  CyclePoly p;
  // The arguments are value, row, entry. Setting row 2 also creates rows 0 and 1, and gaps are
  // filled with 0.0.
  p.SetCoef(2.0, 2, 1);
  EXPECT_EQ(p.RowCount(), 3);
  EXPECT_EQ(p.RowLength(0), 1);
  EXPECT_EQ(p.RowLength(2), 2);
  EXPECT_EQ(p.RowProduct(2), 0.0);  // entry 0 of row 2 is 0.0
  p.SetCoef(3.0, 2, 0);
  // A negative row is ignored: the product stays 3 * 2 = 6.
  p.SetCoef(-1.0, -1, 0);
  EXPECT_EQ(p.RowProduct(2), 6.0);
  EXPECT_EQ(p.GetCoef(7, 0), 0.0);
  EXPECT_EQ(p.GetCoef(2, 5), 0.0);
  EXPECT_DOUBLE_EQ(p.Evaluate(2.0), 24.0);  // 0 + 0*x + 6*x^2
  // In this form a row's entry 0 alone is its coefficient, and entry 1 of row 0 is the x to
  // measure from.
  p.mode = CyclePoly::kOffsetForm;
  p.SetCoef(1.0, 0, 1);                    // x measured from 1
  EXPECT_DOUBLE_EQ(p.Evaluate(2.0), 3.0);  // entry 0 of row 2 is 3: 3*(2-1)^2
  EXPECT_EQ(CyclePoly().Evaluate(5), 0.0);
}

// A cycle file built byte by byte: a header with a description, the table
// record and two points, one in product form with two rows (stored from the
// last row to the first, each row's entries from the last to the first) and
// one spline piece in offset form.
std::vector<std::uint8_t> CycleFileBytes(const std::string& description) {
  // The tests below patch these bytes by offset: 16 bytes of header, the description, 88 bytes of
  // table record, then the points. Point 0 takes 46 bytes: x 8, form 2, row count 4, row 1 20 and
  // row 0 12. A change here moves those offsets.
  ByteWriter w;
  w.I32(3073);
  w.I32(static_cast<std::int32_t>(description.size()));
  w.Zeros(8);
  w.Bytes(description.data(), description.size());
  w.I32(2);  // points
  w.I32(2);  // x channel: speed
  w.I32(9);  // y channel: % braking
  w.Zeros(4);
  w.F64(3.0);    // auxiliary setting
  w.F64(4.4);    // tolerance
  w.F64(29.33);  // x step
  w.F64(5.0);    // y step
  w.U8(3);       // mode
  w.Zeros(3);
  w.I32(2);  // custom test
  w.Zeros(32);
  // Point 0: 10 + (2*0.5) x
  w.F64(10.0);
  // The piece's form, 1 for product and 2 for offset, followed by its number of rows.
  w.I16(1);
  w.I32(2);
  w.I32(2);  // row 1: entries 1, 0
  w.F64(0.5);
  w.F64(2.0);
  w.I32(1);  // row 0
  w.F64(10.0);
  // Point 1: offset form a=40 at x=20, b=1
  w.F64(20.0);
  w.I16(2);
  w.I32(2);
  w.I32(1);  // row 1
  w.F64(1.0);
  w.I32(2);  // row 0: entries 1 (start x), 0 (a)
  w.F64(20.0);
  w.F64(40.0);
  return w.Take();
}

class CycleFileTest : public ::testing::Test {
 protected:
  test::TempDir dir_;
};

TEST_F(CycleFileTest, AFileLoadsAndSavesToTheSameBytes) {
  // The empty description checks that the table record may follow the header directly.
  for (const std::string description : {"Third gear sweep", ""}) {
    const std::string path = dir_.File("test.cyc");
    const auto bytes = CycleFileBytes(description);
    test::WriteFile(path, bytes);
    CycleMap map;
    ASSERT_EQ(map.LoadFromFile(path), kCycleOk);
    ASSERT_TRUE(map.Table);
    EXPECT_EQ(map.Version, 3073);
    EXPECT_EQ(map.FileName, path);
    EXPECT_EQ(map.Description, description);
    const CycleTable& t = *map.Table;
    EXPECT_EQ(t.XChannelId, ChannelId(2));
    EXPECT_EQ(t.YChannelId, ChannelId(9));
    EXPECT_EQ(t.TestKind, kCustomTest);
    EXPECT_EQ(t.Mode(), 3);
    EXPECT_EQ(t.Tolerance, 4.4);
    ASSERT_EQ(t.Count(), 2);
    EXPECT_DOUBLE_EQ(t.GetValue(15.0), 25.0);  // 10 + 1.0 * 15
    EXPECT_DOUBLE_EQ(t.GetValue(25.0), 45.0);  // 40 + (25 - 20)

    // SaveToFile writes to the map's FileName, so the copy needs a new name to leave the source
    // alone.
    map.FileName = dir_.File("copy.cyc");
    ASSERT_EQ(map.SaveToFile(), kCycleOk);
    EXPECT_EQ(test::ReadFile(map.FileName), bytes);
  }
}

TEST_F(CycleFileTest, FailedReadsReturnTheirCodeAndLeaveNoTable) {
  // A one-letter description puts the table record at offset 17.
  const auto good = CycleFileBytes("d");
  auto wrongVersion = good;
  wrongVersion[0] = 0x02;
  auto hugeDescription = good;
  PutU32(hugeDescription.data() + 4, 0x7FFFFFFF);
  auto hugeCount = good;
  PutU32(hugeCount.data() + 17, 0x7FFFFFF0);
  auto hugeRows = good;
  // Skips the first point's x (8 bytes) and form (2) to reach its row count; 4 bytes further on is
  // the entry count of its last row.
  PutU32(hugeRows.data() + 17 + 88 + 10, 0x40000000);
  auto hugeEntries = good;
  PutU32(hugeEntries.data() + 17 + 88 + 14, 0x20000000);
  auto unsorted = good;
  // The second point starts 46 bytes after the first. Both halves of its x are cleared to make it
  // 0.0, below the first point's 10.
  PutU32(unsorted.data() + 17 + 88 + 46 + 4, 0);  // second x 0.0: below the first
  PutU32(unsorted.data() + 17 + 88 + 46, 0);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::int16_t code;
  } cases[] = {
      {"three bytes", {0x01, 0x0C, 0x00}, kCycleBadVersion},
      {"wrong version", wrongVersion, kCycleBadVersion},
      {"header cut", {good.begin(), good.begin() + 12}, kCycleShort},
      {"description past the end", hugeDescription, kCycleShort},
      {"record cut", {good.begin(), good.begin() + 40}, kCycleShort},
      {"point cut", {good.begin(), good.end() - 3}, kCycleShort},
      {"huge point count", hugeCount, kCycleShort},
      {"huge row count", hugeRows, kCycleShort},
      {"huge entry count", hugeEntries, kCycleShort},
      {"points out of order", unsorted, kCycleShort},
  };
  // Counts far larger than the file must end as a short read, like a file that is cut off.
  for (const Case& c : cases) {
    const std::string path = dir_.File("bad.cyc");
    test::WriteFile(path, c.bytes);
    CycleMap map;
    // ok.cyc is not written until after this loop, so the map has already failed once before it
    // reads the bad file.
    ASSERT_EQ(map.LoadFromFile(dir_.File("ok.cyc")), kCycleMissing);
    EXPECT_EQ(map.LoadFromFile(path), c.code) << c.name;
    EXPECT_FALSE(map.Table) << c.name;
    EXPECT_EQ(map.Version, 0) << c.name;
  }
  // A loaded map loses its table to a failed read.
  test::WriteFile(dir_.File("ok.cyc"), good);
  CycleMap map;
  ASSERT_EQ(map.LoadFromFile(dir_.File("ok.cyc")), kCycleOk);
  EXPECT_EQ(map.LoadFromFile(dir_.File("none.cyc")), kCycleMissing);
  EXPECT_FALSE(map.Table);
  EXPECT_EQ(CycleMap::ReadFileVersion(dir_.File("ok.cyc")), 3073);
  EXPECT_EQ(CycleMap::ReadFileVersion(dir_.File("none.cyc")), 0);
  // A folder cannot be read, a file in a missing folder cannot be made.
  EXPECT_EQ(map.LoadFromFile(dir_.Path()), kCycleCannotOpen);
  map.FileName = dir_.File("no/such/folder/x.cyc");
  EXPECT_EQ(map.SaveToFile(), kCycleCannotOpen);
}

TEST_F(CycleFileTest, APolyModeTheWriterNeverMakesReadsAsProductForm) {
  auto bytes = CycleFileBytes("");
  // With no description the points start at 16 + 88, and the form follows the 8 bytes of x.
  bytes[16 + 88 + 8] = 7;  // first point's poly mode
  test::WriteFile(dir_.File("odd.cyc"), bytes);
  CycleMap map;
  ASSERT_EQ(map.LoadFromFile(dir_.File("odd.cyc")), kCycleOk);
  EXPECT_EQ(map.Table->Point(0).poly->mode, CyclePoly::kProductForm);
  EXPECT_DOUBLE_EQ(map.Table->GetValue(12.0), 22.0);  // 10 + (2 * 0.5) x
  EXPECT_DOUBLE_EQ(map.Table->GetValue(20.0), 40.0);
}

TEST_F(CycleFileTest, EveryFaultOfASaveLeavesTheOldFileOrTheNewOne) {
  CycleMap oldMap, newMap;
  // The old table has 2 points and the new one 4, so the count tells which of the two files was
  // left.
  oldMap.Table = std::make_unique<CycleTable>(TableOf(kModeStep, {{0, 10}, {5, 20}}));
  newMap.Table = std::make_unique<CycleTable>(TableOf(kModeSpline, {{0, 10}, {5, 20}, {9, 3}, {12, 40}}));
  newMap.Description = "new";
  test::WriteFaultWalk walk;
  walk.target = dir_.File("walk.cyc");
  oldMap.FileName = newMap.FileName = walk.target;
  // Puts the old file in place for the walk; the new map is then saved over it under the same
  // name.
  walk.setUp = [&] { ASSERT_EQ(oldMap.SaveToFile(), kCycleOk); };
  walk.operation = [&] { return newMap.SaveToFile() == kCycleOk; };
  walk.afterwards = [&](bool isNew) {
    CycleMap loaded;
    // Whatever the fault, the file must load: a half-written one would fail here.
    ASSERT_EQ(loaded.LoadFromFile(walk.target), kCycleOk);
    EXPECT_EQ(loaded.Table->Count(), isNew ? 4 : 2);
  };
  EXPECT_GT(walk.Run(), 5);
}

TEST(CycleMapTest, CopiesAreDeep) {
  CycleMap a;
  a.Description = "a";
  a.Table = std::make_unique<CycleTable>(TableOf(kModeLinear, {{0, 1}, {4, 9}}));
  CycleMap b(a);
  b.Table->SetPoint(2, 100);
  // With a shared table this would be 3, and the value at 2 would be 100 instead of 5, the middle
  // of the line from (0, 1) to (4, 9).
  EXPECT_EQ(a.Table->Count(), 2);
  EXPECT_NEAR(a.Table->GetValue(2), 5, 1e-12);
  // The cast selects the constructor that takes a pointer; a null one gives a map with no table.
  const CycleMap none(static_cast<const CycleMap*>(nullptr));
  EXPECT_FALSE(none.Table);
  CycleMap noTable;
  const CycleMap fromNoTable(noTable);
  // Copying a map that has no table is different: the copy gets a table of its own, in mode
  // kModeFree4.
  ASSERT_TRUE(fromNoTable.Table);
  EXPECT_EQ(fromNoTable.Table->Mode(), kModeFree4);
}

}  // namespace
}  // namespace talmik7::loadtest
