// The data export's resampling: every run of the graph's data set put onto
// one X grid, the multiples of the step, following each run's X trajectory
// in the order recorded (a falling X gives falling rows; grid lines jumped
// over between two samples are filled in). Each row holds the time, the X
// and the selected channels, interpolated between the two samples around it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace talmik7 {

class TChannel;
class TDllData;

// The 14 columns of the export: 0 the time, 1 the X, 2..13 the selected
// channel slots 0..11.
inline constexpr int kExportColumns = 14;
inline constexpr int kTimeColumn = 0;
inline constexpr int kXColumn = 1;
// A step at or below this finds no crossing (and a custom one is refused).
inline constexpr double kSmallestStep = 0.00009;

// The rows of one run. Column k exists when has[k]; its array holds Count
// entries, of which the first Rows are filled (a filled entry may hold minus
// infinity: no value could be formed there) and the rest empty.
struct TRunPoints {
  std::array<bool, kExportColumns> has{};
  std::array<std::vector<float>, kExportColumns> columns;
  int count = 0;  // rows counted (CountDataPoints)
  int rows = 0;   // rows filled
};

class TExportDataPoints {
 public:
  // The step of the grid, in the X channel's display units.
  float StepSize = 1.0f;
  // The custom step's text when the custom choice is checked, else none.
  std::optional<std::string> CustomStep;
  bool TimeChk = true;
  bool NeedsRecalc = true;
  int PointCount = 0;
  std::vector<TRunPoints> DataPoints;

  // Fills DataPoints from the data set (null: nothing to do). False only when
  // the custom step is refused; `error` then holds the message's first part
  // (the conversion error or "Step Size Too Small").
  bool CalculateDataPoints(const TDllData* data, std::string& error);
  void FreeDataPoints();
  int CountDataPoints(const TDllData* data, int run) const;

  static bool FindNextCrossing(const TChannel* x, int start, int last, float step, float* grid, int* next);
  static float Interpolate(float x, float valueAfter, float valueBefore, float xAfter, float xBefore);
  static bool IsValidValue(float v);
  static bool IsBetween(float x, float a, float b);
  static bool IsInsideCell(float x, float a, float b);
  static double RoundToMultiple(double value, double unit);

  // The columns that exist for a run: time when TimeChk is set and the X is
  // not time, X always, a slot with values plotted against X.
  std::array<bool, kExportColumns> ColumnsOf(const TDllData& data, int run) const;
};

// The number a step text holds (leading and trailing blanks allowed), in
// the class library's sense; none when the text is no number.
std::optional<double> StepFromText(const std::string& text);

}  // namespace talmik7
