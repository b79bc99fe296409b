/*
 * Resamples each run onto a regular grid of X values, the multiples of the step, and fills one row
 * per grid line by linear interpolation between the two samples around it. CalculateDataPoints
 * settles the step, then for each run sizes the columns from CountDataPoints and walks the samples
 * a second time to write the rows. Both walks rest on FindNextCrossing, so StepSize must not
 * change between them.
 */
#include "export/ExportDataPoints.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "Graphinfo.h"

namespace talmik7 {

namespace {

// Marks a cell without a value. IsValidValue rejects it like any other non-finite number, so it
// cannot enter an interpolation as data.
constexpr float kNone = -std::numeric_limits<float>::infinity();

const TChannel* XChannelOf(const TRunData& run) { return run.XChannels.empty() ? nullptr : run.XChannels.front(); }

// The first and last sample of the run's selected gear segment, inside the
// X channel's values; false when there is none.
bool Segment(const TChannel& x, int& first, int& last) {
  if (!x.Gears || x.Values.empty()) return false;
  const TGears& g = *x.Gears;
  const std::uint32_t s = g.SelectedGear;
  if (s >= g.Count || s >= g.Start.size() || s >= g.End.size()) return false;
  const std::int64_t n = static_cast<std::int64_t>(std::min<std::size_t>(x.Count, x.Values.size()));
  if (n == 0) return false;
  // Both ends are clamped to the last sample: a segment of 500 to 600 in 400 samples becomes 399
  // to 399, which is accepted here but yields no points.
  first = static_cast<int>(std::min<std::int64_t>(g.Start[s], n - 1));
  last = static_cast<int>(std::min<std::int64_t>(g.End[s], n - 1));
  return first <= last;
}

float ValueAt(const TChannel& c, int i) {
  return i >= 0 && static_cast<std::size_t>(i) < c.Values.size() && static_cast<std::uint32_t>(i) < c.Count
             ? c.Values[static_cast<std::size_t>(i)]
             : kNone;
}

}  // namespace

// The whole text must be a number in the C form, whatever the locale: "  0.250" gives 0.25, while
// "1,5" and "1.5 s" give none. from_chars takes no leading plus, so it is stepped over.
std::optional<double> StepFromText(const std::string& text) {
  std::size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
  if (b == e) return std::nullopt;
  const char* first = text.data() + b;
  if (*first == '+' && e - b > 1) ++first;
  double v = 0.0;
  const auto r = std::from_chars(first, text.data() + e, v, std::chars_format::general);
  if (r.ec != std::errc() || r.ptr != text.data() + e) return std::nullopt;
  return v;
}

bool TExportDataPoints::IsValidValue(float v) { return std::isfinite(v); }

bool TExportDataPoints::IsBetween(float x, float a, float b) {
  return a <= b ? (x >= a && x <= b) : (x >= b && x <= a);
}

bool TExportDataPoints::IsInsideCell(float x, float a, float b) {
  if (a == b) return false;
  return a < b ? (x > a && x < b) : (x > b && x < a);
}

// An exact half goes down: with a unit of 1, 2.5 gives 2 and 2.6 gives 3.
double TExportDataPoints::RoundToMultiple(double value, double unit) {
  if (unit == 0.0) return -std::numeric_limits<double>::max();
  const double q = value / unit;
  double r = std::floor(q);
  if (q - r > 0.5) r += 1.0;
  return r * unit;
}

// The later sample comes before the earlier one in the arguments. With X 10 and 20 and values 100
// and 200, x = 15 gives 150. Equal X values give the earlier value, which avoids a division by
// zero.
float TExportDataPoints::Interpolate(float x, float valueAfter, float valueBefore, float xAfter, float xBefore) {
  if (!IsBetween(x, xBefore, xAfter)) return kNone;
  for (float v : {x, valueAfter, valueBefore, xAfter, xBefore})
    if (!IsValidValue(v)) return kNone;
  if (xBefore == xAfter) return valueBefore;
  return static_cast<float>(double{valueBefore} + (double{valueAfter} - double{valueBefore}) *
                                                      (double{x} - double{xBefore}) /
                                                      (double{xAfter} - double{xBefore}));
}

// Looks for the first sample that leaves the cell between the two multiples of step around the
// start. With step 10 and X of 12, 17 and 23 the cell is 10 to 20, so grid becomes 20 and next the
// index of 23. One call reports one line even if the sample jumped over several. On false, grid
// and next are left untouched, and the callers retry one sample on.
bool TExportDataPoints::FindNextCrossing(const TChannel* x, int start, int last, float step, float* grid, int* next) {
  if (!x || x->Values.empty() || start < 0) return false;
  const int n = static_cast<int>(std::min<std::size_t>(x->Count, x->Values.size()));
  if (start >= n || start >= last || !std::isfinite(step) || !(step > kSmallestStep)) return false;
  const int e = std::min(last, n - 1);
  const std::vector<float>& v = x->Values;
  int i = start;
  while (i < e && !IsValidValue(v[static_cast<std::size_t>(i)])) ++i;
  const float here = v[static_cast<std::size_t>(i)];
  // A segment that holds no finite X crosses nothing.
  if (!IsValidValue(here)) return false;
  const double s = step;
  const float low = static_cast<float>(std::floor(here / s) * s);
  const float high = static_cast<float>(std::ceil(here / s) * s);
  while (i < e && IsInsideCell(v[static_cast<std::size_t>(i)], high, low)) ++i;
  const float at = v[static_cast<std::size_t>(i)];
  if (IsInsideCell(at, high, low) || !IsValidValue(at)) return false;
  float g;
  int k = i;
  if (at > high) {
    g = high;
  } else if (at < low) {
    g = low;
  } else {
    // The sample lies on a line, so that line is the crossing and the search resumes one sample
    // later, or it would find the same sample again.
    g = at;
    k = std::min(i + 1, e);
  }
  if (grid) *grid = g;
  if (next) *next = k;
  return true;
}

int TExportDataPoints::CountDataPoints(const TDllData* data, int run) const {
  if (!data || run < 0 || static_cast<std::size_t>(run) >= data->Runs.size() ||
      !data->Runs[static_cast<std::size_t>(run)])
    return 0;
  const TChannel* x = XChannelOf(*data->Runs[static_cast<std::size_t>(run)]);
  int first = 0, last = 0;
  if (!x || !Segment(*x, first, last)) return 0;
  int count = 0;
  float prev = kNone;
  float g = 0.0f;
  if (FindNextCrossing(x, first, last, StepSize, &g, nullptr)) {
    count = 1;
    prev = g;
  }
  for (int i = first; i < last;) {
    int k = i;
    // A crossing of the line crossed last moves on by one sample only, so
    // that a turn back within the cell still finds the line after it.
    if (!FindNextCrossing(x, i, last, StepSize, &g, &k) || g == prev) {
      ++i;
      continue;
    }
    i = k;
    // Lines jumped over since the last crossing count too: from 20 to 50 with step 10 adds 3.
    // Rounding absorbs the float error in the quotient.
    if (IsValidValue(prev) && IsValidValue(g))
      count += static_cast<int>(RoundToMultiple(std::fabs(double{prev} - double{g}) / StepSize, 1.0));
    prev = g;
  }
  return count;
}

std::array<bool, kExportColumns> TExportDataPoints::ColumnsOf(const TDllData& data, int run) const {
  std::array<bool, kExportColumns> has{};
  const TRunData& r = *data.Runs[static_cast<std::size_t>(run)];
  const TChannel* x = XChannelOf(r);
  // With time as the X channel this column would repeat X, so it is left out.
  has[kTimeColumn] = TimeChk && x && ChannelType::Of(x->Id) != ChannelType::Time;
  has[kXColumn] = true;
  for (int k = 0; k < 12; ++k) {
    const TChannel* c = r.Selected[static_cast<std::size_t>(k)];
    has[static_cast<std::size_t>(k + 2)] = c && c->Count > 0 && !c->Values.empty() && c->XValues != nullptr;
  }
  return has;
}

void TExportDataPoints::FreeDataPoints() {
  DataPoints.clear();
  DataPoints.shrink_to_fit();
  NeedsRecalc = true;
}

// False means a refused custom step, with the reason in error; no runs is a success with no
// points. StepSize has to be set before CountDataPoints reads it. DataPoints[r] stays matched to
// run r, since a run without points keeps its empty entry.
bool TExportDataPoints::CalculateDataPoints(const TDllData* data, std::string& error) {
  if (!NeedsRecalc) return true;
  FreeDataPoints();
  if (CustomStep) {
    const std::optional<double> step = StepFromText(*CustomStep);
    if (!step) {
      error = "'" + *CustomStep + "' is not a valid floating point value";
      return false;
    }
    if (!(*step > kSmallestStep)) {
      error = "Step Size Too Small";
      return false;
    }
    StepSize = static_cast<float>(*step);
  }
  if (!data || data->Runs.empty()) return true;
  DataPoints.resize(data->Runs.size());
  for (std::size_t r = 0; r < data->Runs.size(); ++r) {
    TRunPoints& out = DataPoints[r];
    if (!data->Runs[r]) continue;
    const TRunData& run = *data->Runs[r];
    PointCount = CountDataPoints(data, static_cast<int>(r));
    const TChannel* x = XChannelOf(run);
    int first = 0, last = 0;
    if (PointCount <= 0 || !x || !Segment(*x, first, last)) continue;
    const std::vector<float>& xv = x->Values;
    auto X = [&](int i) { return xv[static_cast<std::size_t>(i)]; };
    int c = first;
    while (c < last && !IsValidValue(X(c))) ++c;
    while (last > c && !IsValidValue(X(last))) --last;

    out.count = PointCount;
    out.has = ColumnsOf(*data, static_cast<int>(r));
    for (int k = 0; k < kExportColumns; ++k)
      if (out.has[static_cast<std::size_t>(k)])
        out.columns[static_cast<std::size_t>(k)].assign(static_cast<std::size_t>(PointCount), kNone);

    const double ts = run.TimeStep;
    // Writes row k at X = rowX from the samples j - 1 and j (j = 0: none enclose it).
    auto put = [&](int k, float rowX, int j) {
      const auto row = static_cast<std::size_t>(k);
      out.columns[kXColumn][row] = rowX;
      for (int col = 0; col < kExportColumns; ++col) {
        if (col == kXColumn || !out.has[static_cast<std::size_t>(col)]) continue;
        float v = kNone;
        if (j > 0) {
          if (col == kTimeColumn) {
            v = Interpolate(rowX, static_cast<float>(j * ts), static_cast<float>((j - 1) * ts), X(j), X(j - 1));
          } else {
            const TChannel& ch = *run.Selected[static_cast<std::size_t>(col - 2)];
            v = Interpolate(rowX, ValueAt(ch, j), ValueAt(ch, j - 1), X(j), X(j - 1));
          }
        }
        out.columns[static_cast<std::size_t>(col)][row] = v;
      }
    };

    float prevGrid = kNone;
    int prevCrossing = c;
    int k = 0;
    while (c < last && k < PointCount) {
      float g = 0.0f;
      int at = c;
      if (!FindNextCrossing(x, c, last, StepSize, &g, &at)) {
        ++c;
        continue;
      }
      c = at;
      // The first crossing gives one row. Later ones give a row per step since the last line, and
      // a return to that same line gives n = 0 and no row.
      const int n = IsValidValue(prevGrid)
                        ? static_cast<int>(RoundToMultiple(std::fabs(double{prevGrid} - double{g}) / StepSize, 1.0))
                        : 1;
      const double dir = g < prevGrid ? -1.0 : 1.0;
      for (int m = 0; m < n && k < PointCount; ++m) {
        const float rowX =
            n == 1 ? g : static_cast<float>(double{prevGrid} + dir * double{StepSize} * static_cast<double>(m + 1));
        int j = 0;
        if (m == n - 1) {
          if (c > first && IsBetween(rowX, X(c - 1), X(c))) j = c;
        } else {
          for (int p = std::max(prevCrossing, first + 1); p <= c; ++p) {
            if (IsBetween(rowX, X(p - 1), X(p))) {
              j = p;
              break;
            }
          }
        }
        put(k, rowX, j);
        ++k;
      }
      prevGrid = g;
      prevCrossing = c;
    }
    // The number of rows written, which the loop keeps from exceeding PointCount, the length of
    // the columns.
    out.rows = k;
  }
  return true;
}

}  // namespace talmik7
