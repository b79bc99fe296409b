// The data export's text: per run an optional page header, the run's
// information, its conditions line, the column headers, one row per grid
// point and the MAX and MIN rows, either in fixed columns of 10 characters
// for printing or as cells each followed by a delimiter for spreadsheets.
// Numbers always use a period; a run's date reads as the run list, the
// legend and the printout write it.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "export/ExportDataPoints.h"

namespace talmik7 {

class TDllData;

// Told of every row written; false stops the build (Cancel). The pair
// -999, -999 means the build is over.
class TExportProgress {
 public:
  virtual ~TExportProgress() = default;
  virtual bool StepProgress(int total, int position) = 0;
};

struct TExportTextOptions {
  bool PageHeader = true;
  bool RunInfo = true;
  bool Conditions = true;
  bool ColumnHeaders = true;
  bool ColumnStats = true;
  std::string Delimiter = "\t";
};

struct TExportTextInput {
  const TDllData* DataSet = nullptr;
  std::array<std::string, kExportColumns> ColumnLabels;
  std::vector<std::optional<std::string>> Conditions;  // one per run
  TExportTextOptions Options;
};

inline constexpr int kColumnWidth = 10;
inline constexpr int kProgressDone = -999;

// The decimal text of an integer.
std::string FormatInt(int value);
// 1 to 10 spaces that bring a text of `length` characters to the next
// multiple of the column width.
std::string PadToColumn(int multiplier, int length);
// Appends "%4.<decimals>f" of a value (printf's form: a period, at least
// four characters, right-aligned).
void AppendFixed(std::string& out, float value, int decimals);
// Decimals of the exported numbers for a step: 2, 3 or 4.
int DecimalsForStep(float step);

// The builders: the text of every run into `text`. True when built (or, with
// NeedsRecalc clear, nothing needed building and `text` is kept); false when
// cancelled (the resampled data are freed and `text` is empty) and, for the
// delimited form, without a data set.
bool BuildFormattedText(const TExportTextInput& in, TExportDataPoints& points, TExportProgress& progress,
                        std::string& text);
bool BuildDelimitedText(const TExportTextInput& in, TExportDataPoints& points, TExportProgress& progress,
                        std::string& text);

// Stores the text as the file `path`: it goes to a new file beside it that
// is renamed over the target once complete. True when the file is in place;
// otherwise `error` says why, naming the file, and the file (or its absence)
// is as it was.
bool SaveExportText(const std::string& path, const std::string& text, std::string& error);

}  // namespace talmik7
