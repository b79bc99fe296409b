// Load tests as delimited text: the line splitter, the text written for a
// table, units both ways, a round trip through both forms, and the forms'
// quick view and preview.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <clocale>
#include <cstdlib>
#include <memory>

#include "FileOps.h"
#include "TempDir.h"
#include "TestApplication.h"
#include "UserPrompt.h"
#include "WriteFaults.h"
#include "loadtest/CycleImportExport.h"
#include "loadtest/Cyclemapclasses.h"

namespace talmik7::loadtest {
namespace {

// Tests here build their maps with Map and keep files in a folder of their own. The forms report
// problems through prompt_, so a test can read which prompts were raised.
class CycleTextTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::EnsureApplication(); }
  // Each map starts in step mode. The result of SetPoint is ignored, so a pair that repeats an x
  // would be dropped without a failure here.
  static CycleMap Map(std::int32_t x, std::int32_t y, std::vector<std::pair<double, double>> points) {
    CycleMap m;
    m.Table = std::make_unique<CycleTable>();
    m.Table->XChannelId = ChannelId(x);
    m.Table->YChannelId = ChannelId(y);
    m.Table->SetMode(kModeStep);
    for (auto [px, py] : points) m.Table->SetPoint(px, py);
    return m;
  }
  // With TALMIK7_GRAB_DIR set, the form as the operator sees it goes there as a PNG.
  static void Grab(QWidget& form, const char* name) {
    // Pending layout and paint events run first, so the picture shows the form in its current
    // state.
    QApplication::processEvents();
    if (const char* folder = std::getenv("TALMIK7_GRAB_DIR"))
      form.grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
  }
  platform::ScriptedPrompt prompt_;
  test::TempDir dir_;
};

// An empty cell at the start or in the middle is kept, because columns are told apart by position.
// A delimiter at the end adds no cell, an empty line has no cells, and an empty delimiter leaves
// the line whole.
TEST_F(CycleTextTest, ALineSplitsAtEachDelimiter) {
  using Cells = std::vector<std::string>;
  struct Case {
    const char* line;
    const char* delimiter;
    Cells cells;
  } const cases[] = {
      {"1.5,,2.0", ",", {"1.5", "", "2.0"}},
      {"1,2,", ",", {"1", "2"}},
      {"", ",", {}},
      {"3\t4", "\t", {"3", "4"}},
      {"3\t4", "", {"3\t4"}},
      {",5", ",", {"", "5"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCycleLine(c.line, c.delimiter), c.cells) << c.line;
}

TEST_F(CycleTextTest, TheTextOfATableAndItsUnitsBothWays) {
  const TCycleUnit plain;
  // The delimiter follows each cell, the last one too. The splitter drops that trailing one, so a
  // written row reads back as two cells.
  EXPECT_EQ(BuildCycleText(Map(1, 2, {{0, 10}, {5, 20}}), plain, plain, ","), "0,10,\r\n5,20,\r\n");
  // The last argument limits the rows written: 1 gives the first point alone.
  EXPECT_EQ(BuildCycleText(Map(1, 2, {{0, 10}, {5, 20}}), plain, plain, ",", 1), "0,10,\r\n");
  // Engine speed in thousands; a temperature with an offset (°F).
  const TCycleUnit rpm{1.0, 0.0, true}, fahrenheit{1.8, 32.0, false};
  // 2500 in thousands is 2.5, and 100 * 1.8 + 32 is 212.
  EXPECT_EQ(BuildCycleText(Map(3, 8, {{2500, 100}}), rpm, fahrenheit, "\t"), "2.5\t212\t\r\n");
  EXPECT_DOUBLE_EQ(rpm.ToInternal(2.5), 2500.0);
  EXPECT_DOUBLE_EQ(fahrenheit.ToInternal(212.0), 100.0);

  // Rows back into a table: an empty cell skips the row, a repeated x keeps the first.
  CycleMap m = Map(3, 8, {{1, 1}});
  // The map's old point at x = 1 goes. The rows leave 0, 2500 and 4000: "3" has no y, and the
  // second "4" repeats an x.
  BuildCycleMap(m, {{"2.5", "212"}, {"3", ""}, {"4", "50"}, {"4", "68"}, {"x", "y"}}, rpm, fahrenheit, false,
                dir_.File("cells.txt"));
  ASSERT_EQ(m.Table->Count(), 3);
  EXPECT_DOUBLE_EQ(m.Table->Point(0).x, 0.0);  // "x" is no number
  EXPECT_DOUBLE_EQ(m.Table->Point(1).x, 2500.0);
  // The first "4" row wins: (50 - 32) / 1.8 = 10, where 68 would have given 20.
  EXPECT_DOUBLE_EQ(m.Table->GetValue(4000), 10.0);
  // The import sets linear mode, although the map came in with step mode.
  EXPECT_EQ(m.Table->Mode(), kModeLinear);
  EXPECT_EQ(m.FileName, dir_.File("cells.cyc"));

  // Minimized: a straight run keeps its ends.
  CycleMap line = Map(1, 2, {});
  // Points 0 to 3 lie on slope 1 and points 3 to 5 on slope 7, so just 0, the bend at 3 and the
  // end at 5 are needed.
  BuildCycleMap(line, {{"0", "0"}, {"1", "1"}, {"2", "2"}, {"3", "3"}, {"4", "10"}, {"5", "17"}}, plain, plain, true,
                "line.txt");
  ASSERT_EQ(line.Table->Count(), 3);
  EXPECT_DOUBLE_EQ(line.Table->Point(1).x, 3.0);
  EXPECT_DOUBLE_EQ(line.Table->Point(2).x, 5.0);
}

TEST_F(CycleTextTest, ExportThenImportThroughTheFormsKeepsEveryPointWhateverTheLocale) {
  // A null locale only asks for the current one. The answer is copied into a string because a
  // later setlocale may overwrite it.
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  const std::string oldLocale = old ? old : "C";
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // a comma locale, when the machine has it

  CycleMap out = Map(1, 2, {});
  // Halves and quarters make a decimal comma show up: it would split a cell in two in a
  // comma-delimited file.
  for (int i = 0; i < 40; ++i) out.Table->SetPoint(i * 0.5, 10.0 + i * 1.25);
  out.FileName = dir_.File("points.txt");
  TCycleExportForm exportForm(nullptr);
  // The export form only points at the map, so the map must outlive it; the import form below owns
  // its own.
  exportForm.Map = &out;
  exportForm.show();
  QApplication::processEvents();
  EXPECT_EQ(exportForm.QuickView->toPlainText().count('\n'), kQuickViewLines);
  exportForm.CommaRadio->click();
  EXPECT_TRUE(exportForm.QuickView->toPlainText().startsWith("0,10,"));
  Grab(exportForm, "cycle-export");
  // The preview holds all 40 rows, where the quick view stops at kQuickViewLines.
  exportForm.PreviewButton->click();
  EXPECT_EQ(exportForm.PageControl->currentWidget(), exportForm.PreviewPage);
  EXPECT_EQ(exportForm.FullView->toPlainText().count('\n'), 40);
  exportForm.PreviewCloseButton->click();
  exportForm.ActionButton->click();
  EXPECT_EQ(exportForm.result(), QDialog::Accepted);

  TCycleImportForm importForm(nullptr);
  importForm.SourcePath = out.FileName;
  // The point at 99 must be gone after the import, or the count would be 41.
  importForm.Map = std::make_unique<CycleMap>(Map(1, 2, {{99, 99}}));
  importForm.show();
  QApplication::processEvents();
  EXPECT_EQ(importForm.QuickView->rowCount(), kQuickViewLines);
  importForm.CommaRadio->click();
  // Two columns, not three: the delimiter at the end of each row makes no column.
  EXPECT_EQ(importForm.QuickView->columnCount(), 2);
  Grab(importForm, "cycle-import");
  importForm.ActionButton->click();
  EXPECT_EQ(importForm.result(), QDialog::Accepted);
  EXPECT_EQ(importForm.FullView->rowCount(), 40);
  ASSERT_EQ(importForm.Map->Table->Count(), 40);
  for (int i = 0; i < 40; ++i) {
    EXPECT_DOUBLE_EQ(importForm.Map->Table->Point(i).x, out.Table->Point(i).x);
    EXPECT_DOUBLE_EQ(importForm.Map->Table->Point(i).GetValue(), out.Table->Point(i).GetValue());
  }
  // The locale belongs to the whole process, so later tests would run with the changed one.
  std::setlocale(LC_NUMERIC, oldLocale.c_str());
}

TEST_F(CycleTextTest, AnEmptyOrMissingFileImportsNothingAndAFailedExportKeepsTheOldFile) {
  test::WriteFile(dir_.File("empty.txt"), std::string());
  for (const std::string& path : {dir_.File("empty.txt"), dir_.File("missing.txt")}) {
    TCycleImportForm form(nullptr);
    form.SourcePath = path;
    form.Map = std::make_unique<CycleMap>(Map(1, 2, {{1, 1}}));
    form.show();
    QApplication::processEvents();
    // With nothing to read, the view still has one row with "0" in its first cell, but that row
    // does not become a point.
    EXPECT_EQ(form.QuickView->rowCount(), 1);
    EXPECT_EQ(form.QuickView->item(0, 0)->text(), "0");
    form.ActionButton->click();
    EXPECT_EQ(form.Map->Table->Count(), 0) << path;
  }
  // One prompt for both passes together: an empty file is imported without a word.
  EXPECT_EQ(prompt_.Prompts().size(), 1u);  // the missing file, by name
  EXPECT_NE(prompt_.Prompts()[0].text.find("missing.txt"), std::string::npos);

  CycleMap out = Map(1, 2, {{0, 1}, {1, 2}});
  out.FileName = dir_.File("kept.txt");
  test::WriteFile(out.FileName, std::string("old"));
  // A save can fail while writing, while syncing or at the rename. In each case the form is not
  // accepted and the old text is still there, which also lets the next pass start from it.
  for (platform::FileOp op : {platform::FileOp::Write, platform::FileOp::Fsync, platform::FileOp::Rename}) {
    test::WriteFaultShim fault(op, 1, test::Fault::IoError);
    TCycleExportForm form(nullptr);
    form.Map = &out;
    form.show();
    form.ActionButton->click();
    EXPECT_NE(form.result(), QDialog::Accepted);
    std::string text;
    platform::ReadWholeFile(out.FileName, text);
    EXPECT_EQ(text, "old");
  }
}

}  // namespace
}  // namespace talmik7::loadtest
