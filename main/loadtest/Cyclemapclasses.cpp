/*
 * Builds a curve from points sorted by x, looks up its value, and converts the curve with its
 * settings to and from the bytes of a cycle file. New points go through a binary search that
 * refuses a repeated x; the mode then decides which polynomial pieces are made, and a lookup
 * evaluates the piece of the last point at or below x. Loading parses into a local table and hands
 * it to the map only at the end. The parser and the writer must keep the same field order and
 * sizes, since the format carries no field names.
 */
#include "loadtest/Cyclemapclasses.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "ByteIO.h"
#include "FileOps.h"

namespace talmik7::loadtest {

namespace {

// With a single row, evaluation never multiplies by x into the result, so the piece gives y
// everywhere.
CyclePoly Constant(double y) {
  CyclePoly p;
  p.SetRow(y, 0);
  return p;
}

// Sizes of the cycle file's fixed parts, in bytes.
constexpr std::size_t kHeaderBytes = 16;
// Four 4-byte fields, four doubles, the mode byte with 3 bytes of padding, the kind and 32 zero
// bytes: 16 + 32 + 4 + 4 + 32 = 88.
constexpr std::size_t kTableRecordBytes = 88;
// The least a point can take: x, poly mode and row count.
constexpr std::size_t kPointMinBytes = 8 + 2 + 4;

}  // namespace

// --- CycleTable ---------------------------------------------------------

void CycleTable::SetMode(std::uint8_t mode) {
  // Setting the current mode again leaves the pieces alone, including pieces given by
  // SetPointPoly.
  if (mode == mode_) return;
  mode_ = mode;
  Rebuild();
}

void CycleTable::Rebuild() {
  if (points_.empty()) return;
  const std::size_t n = points_.size();
  std::vector<double> xs(n), ys(n);
  // Every y is sampled before any piece is replaced, because a point has no stored y: its value
  // comes from evaluating its piece at its own x.
  for (std::size_t i = 0; i < n; ++i) {
    xs[i] = points_[i]->x;
    ys[i] = points_[i]->GetValue();
  }
  if (mode_ == kModeSpline) {
    BuildSpline(xs, ys);
    return;
  }
  // The free modes, and any unknown mode value, keep the pieces the points already hold.
  if (mode_ != kModeStep && mode_ != kModeLinear) return;
  for (std::size_t i = 0; i < n; ++i) {
    CyclePoly piece = Constant(ys[i]);
    // The last point has no successor to draw a line to and stays constant, as does a point whose
    // successor has no piece.
    if (mode_ == kModeLinear && i + 1 < n && points_[i + 1]->poly) {
      piece = MakeLine(xs[i], ys[i], xs[i + 1], ys[i + 1]);
    }
    points_[i]->poly = std::make_unique<CyclePoly>(piece);
  }
}

int CycleTable::SetPoint(double x, double y) {
  const int index = FindInsertIndex(x);
  if (index < 0) return -1;
  // One new point changes the coefficients of the whole spline, so all points are sampled, the new
  // one is added and everything is rebuilt. The points come back in the same order, which keeps
  // the index valid.
  if (mode_ == kModeSpline) {
    std::vector<double> xs, ys;
    for (const auto& p : points_) {
      xs.push_back(p->x);
      ys.push_back(p->GetValue());
    }
    xs.insert(xs.begin() + index, x);
    ys.insert(ys.begin() + index, y);
    BuildSpline(xs, ys);
    return index;
  }
  CyclePoint& point = InsertEmptyPoint(index);
  point.x = x;
  point.poly = std::make_unique<CyclePoly>();
  if (mode_ == kModeStep || mode_ == kModeFree3 || mode_ == kModeFree4) {
    *point.poly = Constant(y);
  } else if (mode_ == kModeLinear) {
    // The new point splits the line that ran past it, so the previous piece is redrawn too. With
    // (0, 10) and (10, 30) in the table, adding (5, 40) gives the previous point 10 + 6x and the
    // new one 50 - 2x.
    if (index > 0) {
      CyclePoint& prev = Point(index - 1);
      if (prev.poly) *prev.poly = MakeLine(x, y, prev.x, prev.GetValue());
    }
    if (index + 1 < Count() && Point(index + 1).poly) {
      const CyclePoint& next = Point(index + 1);
      *point.poly = MakeLine(x, y, next.x, next.GetValue());
    } else {
      *point.poly = Constant(y);
    }
  }
  return index;
}

// Works in any mode without building pieces or touching the neighbours, so the caller's polynomial
// is kept as given.
int CycleTable::SetPointPoly(double x, const CyclePoly& poly) {
  const int index = FindInsertIndex(x);
  if (index < 0) return -1;
  CyclePoint& point = InsertEmptyPoint(index);
  point.x = x;
  point.poly = std::make_unique<CyclePoly>(poly);
  return index;
}

double CycleTable::GetValue(double x) const {
  if (points_.empty()) return 0.0;
  // Below the first point the curve holds that point's value instead of extending its piece to the
  // left.
  if (x < points_.front()->x) return points_.front()->GetValue();
  // The last point whose x is at or below x.
  std::size_t low = 0, high = points_.size() - 1;
  while (low < high) {
    // Rounding up is needed because low is set to mid itself: with low 0 and high 1, rounding down
    // would give mid 0 and the loop could repeat forever.
    const std::size_t mid = (low + high + 1) / 2;
    if (points_[mid]->x <= x) {
      low = mid;
    } else {
      high = mid - 1;
    }
  }
  const auto& poly = points_[low]->poly;
  // Past the last point its piece is still evaluated at x, so the value stays flat only if that
  // piece is constant, as the step, linear and spline builders make it.
  return poly ? poly->Evaluate(x) : 0.0;
}

void CycleTable::Assign(const CycleTable& other) {
  if (this == &other) return;
  points_.clear();
  points_.reserve(other.points_.size());
  for (const auto& p : other.points_) points_.push_back(std::make_unique<CyclePoint>(*p));
  XChannelId = other.XChannelId;
  YChannelId = other.YChannelId;
  Tolerance = other.Tolerance;
  AuxSetting = other.AuxSetting;
  TestKind = other.TestKind;
  XStep = other.XStep;
  YStep = other.YStep;
  mode_ = other.mode_;
}

int CycleTable::FindInsertIndex(double x) const {
  if (points_.empty()) return 0;
  // Appending in rising order, as the file parser does, ends here without a search.
  if (x > points_.back()->x) return Count();
  int low = 0, high = Count() - 1;
  while (low <= high) {
    const int mid = (low + high) / 2;
    const double at = points_[static_cast<std::size_t>(mid)]->x;
    if (at == x) return -1;
    if (at < x) {
      low = mid + 1;
    } else {
      high = mid - 1;
    }
  }
  // Everything before low is smaller than x and everything from low on is greater, so inserting
  // here keeps the order.
  return low;
}

CyclePoint& CycleTable::InsertEmptyPoint(int index) {
  // The returned reference is to a heap object, so it stays valid when the vector moves its
  // pointers. The caller must set x at once, since 0.0 may break the sort order.
  index = std::clamp(index, 0, Count());
  auto it = points_.insert(points_.begin() + index, std::make_unique<CyclePoint>());
  return **it;
}

CyclePoly CycleTable::MakeLine(double x1, double y1, double x2, double y2) {
  // Equal x values would divide by zero below; equal y values need no slope.
  if (x1 == x2 || y1 == y2) return Constant(y1);
  CyclePoly p;
  const double slope = (y2 - y1) / (x2 - x1);
  // The intercept at x = 0: for (2, 10) and (4, 30) the slope is 10 and the intercept 10 - 2 * 10
  // = -10, so x = 3 gives 20.
  p.SetRow(y1 - x1 * slope, 0);
  p.SetRow(slope, 1);
  return p;
}

// Solves for the quadratic coefficients c first, then derives the cubic d and the slope b from
// them. For (0, 0), (1, 1), (2, 0) it finds c[1] = -6 / 4 = -1.5, b[0] = 1.5, d[0] = -0.5, then
// b[1] = 0 and d[1] = 0.5. The spans must not refer to storage owned by the points, which are
// freed first.
void CycleTable::BuildSpline(std::span<const double> xs, std::span<const double> ys) {
  points_.clear();
  const std::size_t n = std::min(xs.size(), ys.size());
  if (n == 0) return;
  // Arrays over every index, zero where the recurrences leave them unset.
  std::vector<double> h(n, 0.0), l(n, 0.0), r(n, 0.0), b(n, 0.0), c(n, 0.0), d(n, 0.0);
  if (n >= 2) {
    for (std::size_t i = 0; i + 1 < n; ++i) h[i] = xs[i + 1] - xs[i];
    for (std::size_t i = 1; i + 1 < n; ++i) {
      l[i] = 2.0 * (xs[i + 1] - xs[i - 1]);
      r[i] = 3.0 * (ys[i + 1] - ys[i]) / h[i] - 3.0 * (ys[i] - ys[i - 1]) / h[i - 1];
    }
    // Forward elimination of the tridiagonal system; each row uses the already reduced row before
    // it, so the order must rise.
    for (std::size_t j = 2; j + 1 < n; ++j) {
      l[j] -= h[j - 1] * h[j - 1] / l[j - 1];
      r[j] -= r[j - 1] * h[j - 1] / l[j - 1];
    }
    // Only the last pivot is kept away from zero (two points leave it at 0).
    constexpr double kMinPivot = 0.001;
    // For two points r[0] is 0 as well, so dividing by the replaced pivot gives c[0] = 0 and the
    // spline becomes a straight line.
    if (l[n - 2] > -kMinPivot && l[n - 2] < kMinPivot) l[n - 2] = kMinPivot;
    c[n - 1] = 0.0;
    c[n - 2] = r[n - 2] / l[n - 2];
    // The test comes before the decrement, so k runs from n - 3 down to 1 and the loop is skipped
    // for n of 3 or less.
    for (std::size_t k = n - 2; k-- > 1;) c[k] = (r[k] - h[k] * c[k + 1]) / l[k];
    c[0] = 0.0;
    d[0] = c[1] / (3.0 * h[0]);
    b[0] = (ys[1] - ys[0]) / h[0] - c[1] * h[0] / 3.0;
    for (std::size_t i = 1; i + 1 < n; ++i) {
      d[i] = (c[i + 1] - c[i]) / (3.0 * h[i]);
      // Makes the slope at the end of one piece equal the slope at the start of the next.
      b[i] = b[i - 1] + h[i - 1] * (c[i - 1] + c[i]);
    }
  }
  for (std::size_t k = 0; k < n; ++k) {
    // The last point has no interval after it, so its piece is constant and holds the final y.
    const bool last = k + 1 == n;
    auto point = std::make_unique<CyclePoint>();
    point->x = xs[k];
    point->poly = std::make_unique<CyclePoly>();
    CyclePoly& p = *point->poly;
    p.mode = CyclePoly::kOffsetForm;
    p.SetCoef(ys[k], 0, 0);
    p.SetCoef(xs[k], 0, 1);
    p.SetRow(last ? 0.0 : b[k], 1);
    p.SetRow(last ? 0.0 : c[k], 2);
    p.SetRow(last ? 0.0 : d[k], 3);
    points_.push_back(std::move(point));
  }
}

// --- CycleMap -------------------------------------------------------------

CycleMap::CycleMap(const CycleMap* other) {
  if (!other) return;
  FileName = other->FileName;
  Description = other->Description;
  Version = other->Version;
  Table = other->Table ? std::make_unique<CycleTable>(*other->Table) : std::make_unique<CycleTable>();
}

CycleMap& CycleMap::operator=(const CycleMap& other) {
  if (this != &other) {
    // The copy is finished before any member changes, so a failed allocation while copying leaves
    // this map as it was.
    CycleMap copy(&other);
    FileName = std::move(copy.FileName);
    Description = std::move(copy.Description);
    Version = copy.Version;
    Table = std::move(copy.Table);
  }
  return *this;
}

std::int32_t CycleMap::ReadFileVersion(const std::string& path) {
  const int fd = platform::fileops::Open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  std::uint8_t bytes[4];
  const ssize_t got = platform::fileops::Read(fd, bytes, sizeof bytes);
  platform::fileops::Close(fd);
  if (got != static_cast<ssize_t>(sizeof bytes)) return 0;
  return static_cast<std::int32_t>(GetU32(bytes));
}

std::int16_t CycleMap::LoadFromFile(const std::string& path) {
  // Cleared before the first return, so a missing or unreadable file also leaves no table and
  // version 0.
  Version = 0;
  Table.reset();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) return kCycleMissing;
  std::string bytes;
  if (platform::ReadWholeFile(path, bytes) != 0) {
    return kCycleCannotOpen;
  }
  const std::int16_t result =
      ParseFileBytes(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  // The name changes only on success; after a failed load SaveToFile would still write to the
  // earlier name.
  if (result == kCycleOk) FileName = path;
  return result;
}

std::int16_t CycleMap::ParseFileBytes(std::span<const std::uint8_t> bytes) {
  Version = 0;
  Table.reset();
  ByteReader in(bytes);
  // The version is tested before the header size: 3 bytes give kCycleBadVersion, while 10 bytes
  // starting with the right version give kCycleShort.
  if (!in.CanRead(4) || in.I32At(0) != kCycleFileVersion) return kCycleBadVersion;
  if (!in.CanRead(kHeaderBytes)) return kCycleShort;
  // Everything after the header is checked against the bytes left, and
  // nothing of the map changes until the whole file has been read.
  try {
    const std::int32_t version = in.I32();
    const std::int32_t length = in.I32();
    in.Skip(8);
    if (length < 0 || !in.CanRead(static_cast<std::size_t>(length))) return kCycleShort;
    std::string description(reinterpret_cast<const char*>(in.View(static_cast<std::size_t>(length)).data()),
                            static_cast<std::size_t>(length));
    auto table = std::make_unique<CycleTable>();
    // A file may end after its description: a map without points.
    if (!in.AtEnd()) {
      if (!in.CanRead(kTableRecordBytes)) return kCycleShort;
      const std::int32_t count = in.I32();
      table->XChannelId = ChannelId::FromStored(in.I32());
      table->YChannelId = ChannelId::FromStored(in.I32());
      in.Skip(4);
      table->AuxSetting = in.F64();
      table->Tolerance = in.F64();
      table->XStep = in.F64();
      table->YStep = in.F64();
      const std::uint8_t mode = in.U8();
      in.Skip(3);
      table->TestKind = in.I32();
      in.Skip(32);
      // Must come before the points are added: on an empty table the rebuild does nothing, whereas
      // later it would replace the pieces read from the file.
      table->SetMode(mode);
      // Dividing the bytes left avoids an overflowing product: with 100 bytes left at most 100 /
      // 14 = 7 points are accepted.
      if (count < 0 || static_cast<std::size_t>(count) > in.Remaining() / kPointMinBytes) return kCycleShort;
      double lastX = 0.0;
      for (std::int32_t i = 0; i < count; ++i) {
        const double x = in.F64();
        // Points rise strictly in x; anything else is a damaged file.
        if (!std::isfinite(x) || (i > 0 && !(x > lastX))) return kCycleShort;
        lastX = x;
        CyclePoly poly;
        const std::int16_t polyMode = in.I16();
        // A mode the writer never makes reads as the product form.
        poly.mode = polyMode == CyclePoly::kOffsetForm ? CyclePoly::kOffsetForm : CyclePoly::kProductForm;
        const std::int32_t rows = in.I32();
        if (rows < 0 || static_cast<std::size_t>(rows) > in.Remaining() / 4) return kCycleShort;
        // Rows and entries are stored last to first. The first SetCoef of a row therefore grows it
        // to full length, and the following ones overwrite the padding.
        for (std::int32_t r = rows - 1; r >= 0; --r) {
          const std::int32_t entries = in.I32();
          if (entries < 0 || static_cast<std::size_t>(entries) > in.Remaining() / 8) return kCycleShort;
          for (std::int32_t e = entries - 1; e >= 0; --e) poly.SetCoef(in.F64(), r, e);
        }
        table->SetPointPoly(x, poly);
      }
    }
    Version = version;
    Description = std::move(description);
    Table = std::move(table);
  } catch (const EndsInside&) {
    // The count check covers only each point's minimum size, so long rows in one point can still
    // leave too few bytes for the next.
    return kCycleShort;
  }
  return kCycleOk;
}

std::vector<std::uint8_t> CycleMap::FileBytes() const {
  ByteWriter out(kHeaderBytes + Description.size() + kTableRecordBytes);
  out.I32(kCycleFileVersion);
  out.I32(static_cast<std::int32_t>(Description.size()));
  out.Zeros(8);
  out.Bytes(Description.data(), Description.size());
  // Without a table the output ends after the description, which the parser accepts and turns into
  // an empty table.
  if (Table) {
    const CycleTable& t = *Table;
    out.I32(t.Count());
    out.I32(t.XChannelId.Stored());
    out.I32(t.YChannelId.Stored());
    out.Zeros(4);
    out.F64(t.AuxSetting);
    out.F64(t.Tolerance);
    out.F64(t.XStep);
    out.F64(t.YStep);
    out.U8(t.Mode());
    out.Zeros(3);
    out.I32(t.TestKind);
    out.Zeros(32);
    for (int i = 0; i < t.Count(); ++i) {
      const CyclePoint& p = t.Point(i);
      out.F64(p.x);
      // A point without a piece is written as product form with no rows, and after loading it
      // still evaluates to 0.0.
      const CyclePoly empty;
      const CyclePoly& poly = p.poly ? *p.poly : empty;
      out.I16(poly.mode);
      out.I32(poly.RowCount());
      for (int r = poly.RowCount() - 1; r >= 0; --r) {
        out.I32(poly.RowLength(r));
        for (int e = poly.RowLength(r) - 1; e >= 0; --e) out.F64(poly.GetCoef(r, e));
      }
    }
  }
  return out.Take();
}

std::int16_t CycleMap::SaveToFile() const {
  const std::vector<std::uint8_t> bytes = FileBytes();
  if (platform::ReplaceFile(FileName, bytes.data(), bytes.size(), 0666) != 0) return kCycleCannotOpen;
  return kCycleOk;
}

}  // namespace talmik7::loadtest
