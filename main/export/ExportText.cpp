#include "export/ExportText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "Allocator.h"
#include "FileOps.h"
#include "Graphinfo.h"
#include "Resource.h"
#include "vcl/LanguageText.h"

namespace talmik7 {

namespace {

constexpr char kCrLf[] = "\r\n";
constexpr int kSeparatorDashes = 80;
// Bytes kept per row: the fixed-column form's leading column, a column per
// cell and the line end (values wider than a column are rare).
constexpr std::size_t kRowReserve = (kExportColumns + 1) * kColumnWidth + sizeof kCrLf - 1;
// Bytes kept free per run for its information, conditions and statistics.
constexpr std::size_t kRunHeaderReserve = 4096;
// An exported table is made as any file of the user's: the umask decides.
constexpr mode_t kExportFileMode = 0666;

constexpr double kPow10[] = {1.0, 10.0, 100.0, 1000.0, 10000.0};
// Beyond this magnitude the scaled value no longer holds whole numbers exactly.
constexpr double kFastLimit = 1e15;
// How far from a half the scaled value's fraction must lie for the rounding
// of the product to be certain (the product is off by half a unit in its
// last place at most).
constexpr double kTieMargin = 1e-6;

// The fixed-point text of a finite value with 0..4 decimals, as printf's
// "%.<d>f" writes it; false when only the exact conversion can tell.
bool FastFixed(double v, int decimals, char*& end) {
  const double scaled = std::fabs(v) * kPow10[decimals];
  if (!(scaled < kFastLimit)) return false;
  const double whole = std::floor(scaled);
  const double fraction = scaled - whole;
  if (std::fabs(fraction - 0.5) <= kTieMargin) return false;
  auto n = static_cast<std::uint64_t>(whole) + (fraction > 0.5 ? 1u : 0u);
  char digits[24];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0 || count <= decimals);
  if (std::signbit(v)) *end++ = '-';
  for (int k = count - 1; k >= 0; --k) {
    *end++ = digits[k];
    if (k == decimals && decimals > 0) *end++ = '.';
  }
  return true;
}

}  // namespace

// "%4.<d>f" of a value: at least four characters, right-aligned, with d decimals.
void AppendFixed(std::string& out, float value, int decimals) {
  char buf[64];
  const double v = value;
  char* end = buf;
  if (std::isfinite(v)) {
    if (decimals < 0 || decimals > 4 || !FastFixed(v, decimals, end))
      end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals).ptr;
  } else {
    const char* word = std::isnan(v) ? (std::signbit(v) ? "-nan" : "nan") : (v < 0 ? "-inf" : "inf");
    while (*word) *end++ = *word++;
  }
  for (std::ptrdiff_t n = end - buf; n < 4; ++n) out += ' ';
  out.append(buf, end);
}

namespace {

void Pad(std::string& line, std::size_t lineStart) {
  const std::size_t length = line.size() - lineStart;
  line.append(static_cast<std::size_t>(kColumnWidth - static_cast<int>(length % kColumnWidth)), ' ');
}

struct Stats {
  std::array<float, kExportColumns> max, min;
  void Reset() {
    max.fill(-INFINITY);
    min.fill(INFINITY);
  }
  void Take(int col, float v) {
    if (v > max[static_cast<std::size_t>(col)]) max[static_cast<std::size_t>(col)] = v;
    if (v < min[static_cast<std::size_t>(col)]) min[static_cast<std::size_t>(col)] = v;
  }
};

// The columns written for a run, in order.
std::vector<int> ColumnsWritten(const TExportTextInput& in, const TRunPoints* points) {
  std::vector<int> cols;
  if (!points) return cols;
  if (points->has[kTimeColumn]) cols.push_back(kTimeColumn);
  if (in.DataSet->XChannelId != ChannelType::None) cols.push_back(kXColumn);
  for (int k = 0; k < 12; ++k)
    if (in.DataSet->SelectedIds[static_cast<std::size_t>(k)] != ChannelType::None &&
        points->has[static_cast<std::size_t>(k + 2)])
      cols.push_back(k + 2);
  return cols;
}

int TotalRows(const TExportTextInput& in, const TExportDataPoints& points) {
  long long total = 0;
  for (std::size_t r = 0; r < in.DataSet->Runs.size(); ++r)
    total += points.CountDataPoints(in.DataSet, static_cast<int>(r));
  return total > INT32_MAX ? INT32_MAX : static_cast<int>(total);
}

// Runs the frame both forms share; `run` writes one run and returns false
// when cancelled.
template <class WriteRun>
bool Build(const TExportTextInput& in, TExportDataPoints& points, TExportProgress& progress, std::string& text,
           WriteRun&& writeRun) {
  std::string out;
  text.clear();
  const int total = TotalRows(in, points);
  // One allocation for the whole text: every row a leading column and a full
  // column per cell plus its line end (a row that outgrew it made the text
  // move whole into a block twice its size, near its end), and room for each
  // run's header lines.
  out.reserve(static_cast<std::size_t>(total) * kRowReserve + in.DataSet->Runs.size() * kRunHeaderReserve);
  // A text past the heap's largest kept block comes fresh from the system
  // each time; faulting its pages in one by one as the rows reached them
  // made long exports cost more per byte than short ones.
  platform::PrepareForWriting(out.data(), out.capacity());
  int row = 0;
  for (std::size_t r = 0; r < in.DataSet->Runs.size(); ++r) {
    points.PointCount = points.CountDataPoints(in.DataSet, static_cast<int>(r));
    auto step = [&] { return progress.StepProgress(total, row++); };
    if (!writeRun(out, static_cast<int>(r), step)) {
      points.FreeDataPoints();
      return false;
    }
  }
  text = std::move(out);
  points.NeedsRecalc = false;
  return true;
}

const TRunPoints* PointsOf(const TExportDataPoints& points, int r) {
  return static_cast<std::size_t>(r) < points.DataPoints.size() ? &points.DataPoints[static_cast<std::size_t>(r)]
                                                                : nullptr;
}

// Writes every row of a run through `line`, telling the progress of each
// first; false when the progress asked to stop.
template <class Step, class Line>
bool Rows(const TRunPoints* p, Step&& step, Line&& line) {
  const int count = p ? p->count : 0;
  for (int k = 0; k < count; ++k) {
    if (!step()) return false;
    line(k);
  }
  return true;
}

}  // namespace

std::string FormatInt(int value) { return std::to_string(value); }

std::string PadToColumn(int multiplier, int length) {
  return std::string(static_cast<std::size_t>((multiplier - 1) * kColumnWidth + kColumnWidth - length % kColumnWidth),
                     ' ');
}

int DecimalsForStep(float step) {
  double v = 1.0;
  int d = 0;
  while (step < v && v >= 0.0001) {
    v *= 0.1;
    ++d;
  }
  // 4 for anything below 0.001: the loop stops at 0.0001, whichever way the
  // products of 0.1 round.
  return std::clamp(d, 2, 4);
}

bool BuildFormattedText(const TExportTextInput& in, TExportDataPoints& points, TExportProgress& progress,
                        std::string& text) {
  if (!points.NeedsRecalc) return true;
  if (!in.DataSet) {
    text = LoadStringFromDll(628);
    points.NeedsRecalc = false;
    return true;
  }
  const int decimals = DecimalsForStep(points.StepSize);
  const TExportTextOptions& o = in.Options;
  const std::size_t runs = in.DataSet->Runs.size();
  return Build(in, points, progress, text, [&](std::string& out, int r, auto&& step) {
    const TRunData& run = *in.DataSet->Runs[static_cast<std::size_t>(r)];
    const TRunPoints* p = PointsOf(points, r);
    const std::vector<int> cols = ColumnsWritten(in, p);
    Stats stats;
    stats.Reset();
    out += kCrLf;
    if (o.PageHeader) out += LoadStringFromDll(621) + kCrLf;
    if (o.RunInfo) {
      out += LoadStringFromDll(622) + run.Path + kCrLf;
      out += LoadStringFromDll(623) + run.Title + kCrLf;
      out += LoadStringFromDll(633) + ": " + run.Notes + kCrLf;
      out += LoadStringFromDll(624) + RunDateText(run) + kCrLf;
      out += kCrLf;
    }
    if (o.Conditions && static_cast<std::size_t>(r) < in.Conditions.size() &&
        in.Conditions[static_cast<std::size_t>(r)])
      out += *in.Conditions[static_cast<std::size_t>(r)] + kCrLf + kCrLf;
    if (o.ColumnHeaders) {
      const std::size_t start = out.size();
      for (int c : cols) {
        Pad(out, start);
        out += in.ColumnLabels[static_cast<std::size_t>(c)];
      }
      out += kCrLf;
    }
    if (!Rows(p, step, [&](int k) {
          const std::size_t start = out.size();
          out.append(kColumnWidth, ' ');
          int missing = 0;
          for (int c = 0; c < kExportColumns; ++c) {
            if (!p->has[static_cast<std::size_t>(c)]) {
              ++missing;
              continue;
            }
            if (k < p->rows) {
              const float v = p->columns[static_cast<std::size_t>(c)][static_cast<std::size_t>(k)];
              if (TExportDataPoints::IsValidValue(v)) {
                stats.Take(c, v);
                AppendFixed(out, v, decimals);
                Pad(out, start);
                continue;
              }
            }
            out += "N/A";
            Pad(out, start);
            ++missing;
          }
          if (missing == kExportColumns)
            out.resize(start);
          else
            out += kCrLf;
        }))
      return false;
    if (o.ColumnStats) {
      std::string sep, max = LoadStringFromDll(625), min = LoadStringFromDll(626);
      for (int c : cols) {
        Pad(sep, 0);
        sep.append(kColumnWidth - 1, '-');
        Pad(max, 0);
        AppendFixed(max, stats.max[static_cast<std::size_t>(c)], decimals);
        Pad(min, 0);
        AppendFixed(min, stats.min[static_cast<std::size_t>(c)], decimals);
      }
      out += sep + kCrLf + max + kCrLf + min + kCrLf;
    }
    if (runs >= 2 && static_cast<std::size_t>(r) + 1 < runs) out += kCrLf + std::string(kSeparatorDashes, '-') + kCrLf;
    return true;
  });
}

bool BuildDelimitedText(const TExportTextInput& in, TExportDataPoints& points, TExportProgress& progress,
                        std::string& text) {
  if (!in.DataSet) return false;
  if (!points.NeedsRecalc) return true;
  const int decimals = DecimalsForStep(points.StepSize);
  const TExportTextOptions& o = in.Options;
  const std::string& d = o.Delimiter;
  // The delimiter is one character but for a text set from code.
  const auto delimit = [&d, single = d.size() == 1](std::string& out) {
    if (single)
      out.push_back(d.front());
    else
      out += d;
  };
  bool first = true;
  return Build(in, points, progress, text, [&](std::string& out, int r, auto&& step) {
    if (first && o.PageHeader) out += LoadStringFromDll(621) + d + kCrLf;
    first = false;
    const TRunData& run = *in.DataSet->Runs[static_cast<std::size_t>(r)];
    const TRunPoints* p = PointsOf(points, r);
    const std::vector<int> cols = ColumnsWritten(in, p);
    Stats stats;
    stats.Reset();
    if (o.RunInfo) {
      out += LoadStringFromDll(622) + run.Path + d + kCrLf;
      out += LoadStringFromDll(623) + run.Title + d + kCrLf;
      out += LoadStringFromDll(633) + ": " + run.Notes + d + kCrLf;
      out += LoadStringFromDll(624) + RunDateText(run) + d + kCrLf;
    }
    if (o.Conditions && static_cast<std::size_t>(r) < in.Conditions.size() &&
        in.Conditions[static_cast<std::size_t>(r)])
      out += *in.Conditions[static_cast<std::size_t>(r)] + d + kCrLf;
    if (o.ColumnHeaders) {
      if (o.ColumnStats) out += d;
      for (int c : cols) out += in.ColumnLabels[static_cast<std::size_t>(c)] + d;
      out += kCrLf;
    }
    if (!Rows(p, step, [&](int k) {
          const std::size_t start = out.size();
          if (o.ColumnStats) delimit(out);
          int missing = 0;
          for (int c = 0; c < kExportColumns; ++c) {
            if (!p->has[static_cast<std::size_t>(c)]) {
              ++missing;
              continue;
            }
            if (k < p->rows) {
              const float v = p->columns[static_cast<std::size_t>(c)][static_cast<std::size_t>(k)];
              if (TExportDataPoints::IsValidValue(v)) {
                stats.Take(c, v);
                AppendFixed(out, v, decimals);
                delimit(out);
                continue;
              }
            }
            out.append("N/A", 3);
            delimit(out);
            ++missing;
          }
          if (missing == kExportColumns || out.size() == start)
            out.resize(start);
          else
            out += kCrLf;
        }))
      return false;
    if (o.ColumnStats) {
      out += kCrLf;
      for (auto [label, values] : {std::pair{625, &stats.max}, std::pair{626, &stats.min}}) {
        out += LoadStringFromDll(label);
        for (int c : cols) {
          out += d;
          AppendFixed(out, (*values)[static_cast<std::size_t>(c)], decimals);
        }
        out += d + kCrLf;
      }
    }
    out += kCrLf;
    return true;
  });
}

bool SaveExportText(const std::string& path, const std::string& text, std::string& error) {
  const int err = platform::ReplaceFile(path, text.data(), text.size(), kExportFileMode);
  if (err == 0) return true;
  error = "Cannot create file " + path + ": " + std::strerror(err);
  return false;
}

}  // namespace talmik7
