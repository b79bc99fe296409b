// The export text in both forms: exact lines, numbers by step, "N/A" cells,
// statistics, separators between runs, and Cancel.
#include <gtest/gtest.h>

#include <cmath>

#include "ExportTestSupport.h"
#include "export/ExportText.h"
#include "vcl/LanguageText.h"

namespace talmik7 {
namespace {

using test::MakeDataSet;
using test::RunShape;

// Records the progress reports and cancels by returning false once the position reaches cancelAt;
// the default of -1 lets a build run to its end.
class Steps : public TExportProgress {
 public:
  bool StepProgress(int total, int position) override {
    lastTotal = total;
    ++calls;
    return cancelAt < 0 || position < cancelAt;
  }
  int lastTotal = 0, calls = 0, cancelAt = -1;
};

// The worked example: time, engine speed in RPM and one power channel at
// step 100; one row at 2000 RPM, 5.21 s, 112.40 hp.
RunShape Example() {
  // The row at 2000 RPM lies halfway between the samples 1950 and 2050, so its time is half of
  // 10.42, or 5.21, and its power the mean of 112.0 and 112.8, or 112.40.
  RunShape r;
  r.x = {1950, 2050};
  r.timeStep = 10.42;
  r.channels = {{112.0f, 112.8f}};
  return r;
}

TExportTextInput Input(const TDllData* data) {
  TExportTextInput in;
  in.DataSet = data;
  in.ColumnLabels = {"s", "RPM", "hp"};
  in.Conditions.assign(data ? data->Runs.size() : 0, std::string("Dry 20 C"));
  return in;
}

// Calculates the points first, since both builders work from them, and checks that a completed
// build leaves them valid.
std::string Built(bool formatted, const TExportTextInput& in, float step = 100.0f) {
  TExportDataPoints points;
  points.StepSize = step;
  std::string error, text;
  EXPECT_TRUE(points.CalculateDataPoints(in.DataSet, error));
  Steps steps;
  EXPECT_TRUE(formatted ? BuildFormattedText(in, points, steps, text) : BuildDelimitedText(in, points, steps, text));
  EXPECT_FALSE(points.NeedsRecalc);
  return text;
}

TEST(ExportText, FixedColumnsOfTheWorkedExample) {
  auto data = MakeDataSet({Example()});
  // The run's date, as the run list and the printout write it.
  const std::string date = RunDateText(*data->Runs.front());
  // Guards the expectation below: if a run written at its creation time had the same date text,
  // the export could not show which of the two times it used.
  ASSERT_NE(date, RunDateText(*test::MakeRun([] {
              RunShape copy = Example();
              copy.written = copy.created;
              return copy;
            }())));
  // One row makes MAX and MIN equal. Data cells are padded to ten characters, the last one too,
  // while the statistics lines end right after their last number.
  EXPECT_EQ(Built(true, Input(data.get())),
            "\r\n"
            "Quendal Research Inc.\r\n"
            "Run Name: /runs/run_001.drf\r\n"
            "Run Title: Baseline\r\n"
            "Run Notes: Stock\r\n"
            "Run Date: " +
                date +
                "\r\n"
                "\r\n"
                "Dry 20 C\r\n"
                "\r\n"
                "          s         RPM       hp\r\n"
                "          5.21      2000.00   112.40    \r\n"
                "          --------- --------- ---------\r\n"
                "MAX:      5.21      2000.00   112.40\r\n"
                "MIN:      5.21      2000.00   112.40\r\n");
}

TEST(ExportText, DelimitedCellsEachEndInTheDelimiter) {
  auto data = MakeDataSet({Example()});
  TExportTextInput in = Input(data.get());
  in.Options.RunInfo = false;
  EXPECT_EQ(Built(false, in),
            "Quendal Research Inc.\t\r\n"
            "Dry 20 C\t\r\n"
            "\ts\tRPM\thp\t\r\n"
            "\t5.21\t2000.00\t112.40\t\r\n"
            "\r\n"
            "MAX:\t5.21\t2000.00\t112.40\t\r\n"
            "MIN:\t5.21\t2000.00\t112.40\t\r\n"
            "\r\n");
  // With statistics, page header and conditions off, the lines start at their first value, without
  // the empty leading cell.
  in.Options.ColumnStats = false;
  in.Options.PageHeader = false;
  in.Options.Conditions = false;
  in.Options.Delimiter = ",";
  EXPECT_EQ(Built(false, in), "s,RPM,hp,\r\n5.21,2000.00,112.40,\r\n\r\n");
}

TEST(ExportText, MissingValuesThreeRunsAndDecimalsByStep) {
  RunShape a = Example(), b = Example(), c = Example();
  b.channels = {{-INFINITY, -INFINITY}};  // no power where the row lies
  c.channels.clear();                     // the run lacks the channel
  // The slot stays selected in the data set because a and b have a channel in it. So b shows "N/A"
  // for a value it misses, and c leaves the cell out.
  auto data = MakeDataSet({a, b, c});
  TExportTextInput in = Input(data.get());
  in.Options = {false, false, false, false, false, "\t"};
  const std::string text = Built(true, in);
  EXPECT_NE(text.find("          5.21      2000.00   N/A       \r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("          5.21      2000.00   \r\n"), std::string::npos) << "the lacking column is left out";
  std::size_t dashes = 0;
  // Three runs give two rules of 80 dashes, one fewer than the runs; going on from at + 80 keeps
  // the matches from overlapping.
  for (std::size_t at = text.find(std::string(80, '-')); at != std::string::npos;
       at = text.find(std::string(80, '-'), at + 80))
    ++dashes;
  EXPECT_EQ(dashes, 2u);

  struct Decimals {
    float step;
    int d;
  };
  // A whole step of 100 still gets two decimals; 0.005 needs a third and 0.0005 a fourth.
  for (Decimals s :
       {Decimals{100, 2}, Decimals{0.25f, 2}, Decimals{0.005f, 3}, Decimals{0.0005f, 4}, Decimals{0.0001f, 4}})
    EXPECT_EQ(DecimalsForStep(s.step), s.d) << s.step;
  // Both paddings end on a multiple of ten: 0 + 10 = 10 and 13 + 7 = 20.
  EXPECT_EQ(PadToColumn(1, 0), std::string(10, ' '));
  EXPECT_EQ(PadToColumn(1, 13), std::string(7, ' '));
  EXPECT_EQ(FormatInt(-42), "-42");
}

TEST(ExportText, CancelFreesTheDataAndLeavesNoText) {
  auto data = MakeDataSet({Example(), Example()});
  TExportTextInput in = Input(data.get());
  TExportDataPoints points;
  points.StepSize = 100.0f;
  std::string error, text = "old";
  ASSERT_TRUE(points.CalculateDataPoints(data.get(), error));
  Steps steps;
  // Position 1 is refused. The text starts as "old", so finding it empty shows that the cancel
  // cleared it.
  steps.cancelAt = 1;
  EXPECT_FALSE(BuildFormattedText(in, points, steps, text));
  EXPECT_TRUE(text.empty());
  EXPECT_TRUE(points.DataPoints.empty());
  EXPECT_TRUE(points.NeedsRecalc);
  EXPECT_EQ(steps.lastTotal, 2);

  // No data set: the fixed form says so, the delimited form fails.
  TExportDataPoints none;
  // The steps object still refuses position 1, yet the message for a null data set is built and
  // counts as success.
  EXPECT_TRUE(BuildFormattedText(Input(nullptr), none, steps, text));
  EXPECT_EQ(text, "No Runs Loaded\r\n\r\nNo Data to Export");
  EXPECT_FALSE(BuildDelimitedText(Input(nullptr), none, steps, text));
}

}  // namespace
}  // namespace talmik7
