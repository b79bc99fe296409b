// File > Export Data from the real main window: two runs built byte by byte
// are loaded, the operator opens the command from the File menu, picks the
// comma-delimited form and exports; the file holds both runs' tables, which a
// spreadsheet-like parser reads with the expected rows and columns.
#include <fcntl.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QImageReader>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTimer>
#include <filesystem>
#include <sstream>

#include "MainTestSupport.h"
#include "RunFileBuilder.h"
#include "TempDir.h"
#include "WriteFaults.h"
#include "export/ExportCommands.h"
#include "export/ExportDataDlg.h"
#include "graph/screen/GraphScreen.h"
#include "graph/view/RVGraph.h"
#include "main/export/ExportTestSupport.h"
#include "vcl/LanguageText.h"

namespace talmik7::shell {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at));
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

class MainExportTest : public MainRunsTest {
 protected:
  void LoadPulls(int n) {
    for (int i = 0; i < n; ++i) {
      fixtures::RunFileBuilder run = fixtures::TypicalRun(4.0 + i);
      run.title = "Pull " + std::to_string(i + 1);
      Main().GraphView().AddRunToGraph(run.WriteTo(dir_.File("pull_" + std::to_string(i + 1) + ".drf")));
    }
  }
  // Opens Export Data from the File menu, previews in the comma form and
  // exports to `path`, answering the save dialog.
  void ExportThroughTheMenu(const std::string& path) {
    QAction* item = FileMenuItem(Main(), TCommand::ExportData);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isVisible());
    ASSERT_TRUE(item->isEnabled());
    bool shown = false;
    WhenModalIs<TExportDataDlg>([&](TExportDataDlg* dlg) {
      shown = true;
      if (dlg->CheckBoxFormatForPrint->isChecked()) dlg->CheckBoxFormatForPrint->click();
      dlg->CommaRadio->click();
      dlg->Radios[4]->click();  // a step of 1 mph: some hundred rows
      EXPECT_TRUE(dlg->grab().save(ShotFile("export-dialog")));
      // Preview first: the export then writes the text the preview showed.
      WhenModalIs<TDataExportPreviewDlg>([&](TDataExportPreviewDlg* preview) {
        preview->resize(808, 600);
        EXPECT_TRUE(preview->grab().save(ShotFile("export-preview")));
        previewed = preview->RichEdit1->toPlainText().toStdString();
        preview->CloseBtn->click();
      });
      dlg->PreviewBtn->click();
      TFormExportDataProgress progress(dlg);
      progress.ProgressBar1->setValue(40);
      progress.show();
      EXPECT_TRUE(progress.grab().save(ShotFile("export-progress")));
      progress.hide();
      WhenModalIs<QFileDialog>([&](QFileDialog* save) {
        // What the dialog offers before the operator types a name.
        suggestedFolder = save->directory().absolutePath().toStdString();
        if (const auto* name = save->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
          suggestedName = name->text().toStdString();
        EXPECT_TRUE(save->grab().save(ShotFile("export-save-dialog")));
        test::AnswerSaveDialog(save, path);
      });
      dlg->ExportBtn->click();
      dlg->ExitBtn->click();
    });
    item->trigger();
    EXPECT_TRUE(shown);
    EXPECT_EQ(Main().Export().Dialog(), nullptr) << "the dialog goes when it closes";
  }
  std::string previewed;
  std::string suggestedFolder, suggestedName;
};

TEST_F(MainExportTest, ExportDataWritesEveryRunsTableFromTheFileMenu) {
  LoadPulls(2);
  ASSERT_EQ(Main().GraphView().LoadedRunCount(), 2);
  const std::string path = dir_.File("table.txt");
  ExportThroughTheMenu(path);

  // The export is offered beside the runs, under their names.
  EXPECT_EQ(suggestedFolder, QDir(QString::fromStdString(dir_.Path())).absolutePath().toStdString());
  EXPECT_EQ(suggestedName, "pull_1+pull_2.txt");
  const std::string text = test::ReadText(path);
  ASSERT_FALSE(text.empty());
  EXPECT_NE(text.back(), '\0') << "the file holds the text only";
  QString shown = QString::fromStdString(text);
  shown.replace("\r\n", "\n");
  EXPECT_EQ(previewed, shown.toStdString()) << "the file holds what the preview showed";
  const std::vector<std::string> lines = Lines(text);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "Quendal Research Inc.,");
  for (int i = 1; i <= 2; ++i) {
    EXPECT_NE(text.find("Run Name: " + dir_.File("pull_" + std::to_string(i) + ".drf") + ",\r\n"), std::string::npos);
    EXPECT_NE(text.find("Run Title: Pull " + std::to_string(i) + ",\r\n"), std::string::npos);
    EXPECT_NE(text.find("pull_" + std::to_string(i) + ".drf: "), std::string::npos) << "its conditions line";
  }

  // Each run: a header line (an empty cell, then the labels), its rows (an
  // empty cell, then a number in every column), MAX and MIN with as many.
  std::size_t headers = 0, rows = 0, stats = 0, cells = 0;
  for (const std::string& line : lines) {
    if (line.empty() || line.front() != ',') {
      if (line.rfind("MAX:,", 0) == 0 || line.rfind("MIN:,", 0) == 0) ++stats;
      continue;
    }
    const std::size_t n = static_cast<std::size_t>(std::count(line.begin(), line.end(), ','));
    if (cells == 0) cells = n;
    EXPECT_EQ(n, cells) << line;
    if (std::isdigit(static_cast<unsigned char>(line[1])) || line[1] == '-')
      ++rows;
    else
      ++headers;
  }
  EXPECT_EQ(headers, 2u);
  EXPECT_EQ(stats, 4u);
  EXPECT_GT(rows, 10u) << "a pull of several seconds gives rows at every step";
  EXPECT_GE(cells, 3u) << "at least the time, the X and one channel";
  // The power of the first tenths of a second is not computed yet ("N/A");
  // after it every column has its value.
  EXPECT_NE(text.find("\r\nMAX:,"), std::string::npos);
  EXPECT_EQ(text.find("MAX:,N/A"), std::string::npos);

  // A spreadsheet-like reader: every line is a record, the data records have
  // the leading empty cell, the columns and the trailing empty cell.
  const QString python = QStandardPaths::findExecutable("python3");
  if (python.isEmpty()) GTEST_SKIP() << "python3 is not installed";
  QProcess p;
  p.start(python, {"-c",
                   "import csv,sys\n"
                   "recs=list(csv.reader(open(sys.argv[1],newline='')))\n"
                   "data=[r for r in recs if len(r)>1 and r[0]=='' and r[1][:1] in '-0123456789' and r[1]]\n"
                   "print(len(recs), len(data), len({len(r) for r in data}), len(data[0]))",
                   QString::fromStdString(path)});
  ASSERT_TRUE(p.waitForFinished(10000));
  std::istringstream out(p.readAllStandardOutput().toStdString());
  std::size_t records = 0, dataRecords = 0, widths = 0, fields = 0;
  out >> records >> dataRecords >> widths >> fields;
  EXPECT_EQ(records, lines.size());
  EXPECT_EQ(dataRecords, rows);
  EXPECT_EQ(widths, 1u) << "every data record has the same number of cells";
  EXPECT_EQ(fields, cells + 1);
}

// A run made in 2021 and copied here with its times (or its information
// rewritten since): its file is new, its date is the run's. The export of
// one run offers the run's own name and writes the date the run list shows.
TEST_F(MainExportTest, TheExportOfOneRunIsNamedAfterItAndDatedAsTheRunList) {
  const std::string run = dir_.File("Mustang 5.0_007.drf");
  fixtures::TypicalRun(4.0).WriteTo(run);
  const timespec made{1620296430, 0};  // 6 May 2021, 10:20:30 UTC
  const timespec times[2] = {made, made};
  ASSERT_EQ(::utimensat(AT_FDCWD, run.c_str(), times, 0), 0);
  Main().GraphView().AddRunToGraph(run);
  const TGraphScreen& screen = Main().GraphView().Screen();
  ASSERT_EQ(screen.ListView1->RowCount(), 1);
  const std::string listed = screen.ListView1->Row(0)->text(2).toStdString();
  ASSERT_FALSE(listed.empty());
  // The file's own creation is today: a date of its own, which the export
  // is not to show.
  const TRunData& loaded = *screen.Model().Runs[0];
  ASSERT_GT(loaded.CreateTime - loaded.WriteTime, 1.0) << "the file system keeps no creation time";
  ASSERT_NE(LanguageDateTime(loaded.CreateTime), listed);

  const std::string path = dir_.File("mustang.txt");
  ExportThroughTheMenu(path);
  EXPECT_EQ(suggestedName, "Mustang 5.0_007.txt");
  const std::string text = test::ReadText(path);
  EXPECT_NE(text.find("Run Date: " + listed + ",\r\n"), std::string::npos) << text.substr(0, 400);
}

}  // namespace
}  // namespace talmik7::shell

namespace talmik7::shell {
namespace {

// File > Export Graph: the picture of each kind, by the extension in any
// case, and a clear refusal of any other.
TEST_F(MainExportTest, ExportGraphWritesEachPictureKindFromTheFileMenu) {
  LoadPulls(2);
  Main().show();
  QApplication::processEvents();
  QAction* item = FileMenuItem(Main(), TCommand::ExportGraph);
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(item->isVisible());
  ASSERT_TRUE(item->isEnabled());
  const auto exportTo = [&](const std::string& path) {
    bool asked = false;
    WhenModalIs<QFileDialog>([&](QFileDialog* save) {
      asked = true;
      test::AnswerSaveDialog(save, path);
    });
    item->trigger();
    EXPECT_TRUE(asked);
  };
  struct Case {
    const char* name;
    const char* format;  // what the file must be read back as
  };
  for (const Case& c : {Case{"graph.SVG", "svg"}, Case{"graph.png", "png"}, Case{"graph.Bmp", "bmp"},
                        Case{"graph.JPG", "jpg"}, Case{"graph.jpeg", "jpg"}}) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.File(c.name);
    exportTo(path);
    QImageReader reader(QString::fromStdString(path));
    EXPECT_EQ(reader.format(), QByteArray(c.format == std::string("jpg") ? "jpeg" : c.format));
    const QImage picture = reader.read();
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), Main().GraphView().Screen().Graph->size());
  }
  // The SVG looks like the screen.
  QSvgRenderer svg(QString::fromStdString(dir_.File("graph.SVG")));
  QImage drawn(Main().GraphView().Screen().Graph->size(), QImage::Format_RGB32);
  drawn.fill(Qt::white);
  {
    QPainter p(&drawn);
    svg.render(&p);
  }
  const QImage screen = Main().GraphView().Screen().Graph->grab().toImage().convertToFormat(QImage::Format_RGB32);
  long long same = 0;
  for (int y = 0; y < drawn.height(); ++y)
    for (int x = 0; x < drawn.width(); ++x) same += qGray(drawn.pixel(x, y)) / 64 == qGray(screen.pixel(x, y)) / 64;
  EXPECT_GT(static_cast<double>(same) / (drawn.width() * drawn.height()), 0.97);
  // Another kind is refused with a message naming the file; nothing is written.
  const std::string gif = dir_.File("graph.gif");
  exportTo(gif);
  EXPECT_FALSE(std::filesystem::exists(gif));
  const std::vector<std::string> prompts = PromptTexts();
  ASSERT_FALSE(prompts.empty());
  EXPECT_NE(prompts.back().find("graph.gif"), std::string::npos);
}

// Every failing call while File > Export Graph writes over an earlier
// picture (the operator confirming the replacement): the earlier file stays
// whole or the new picture is complete, and a failure is shown with the
// file's name.
TEST_F(MainExportTest, ExportGraphKeepsTheEarlierPictureOnAnyWriteFault) {
  LoadPulls(1);
  Main().show();
  QApplication::processEvents();
  QAction* item = FileMenuItem(Main(), TCommand::ExportGraph);
  ASSERT_NE(item, nullptr);
  std::filesystem::create_directories(dir_.File("pictures"));
  test::WriteFaultWalk walk;
  walk.target = dir_.File("pictures/graph.png");
  walk.setUp = [&] { test::WriteFile(walk.target, std::string("an earlier picture")); };
  int operations = 0, confirmations = 0;
  walk.operation = [&] {
    ++operations;
    const std::size_t prompts = PromptTexts().size();
    WhenModalIs<QFileDialog>([&](QFileDialog* save) {
      WhenModalIs<QMessageBox>([&](QMessageBox* replace) {
        ++confirmations;
        replace->button(QMessageBox::Yes)->click();
      });
      test::AnswerSaveDialog(save, walk.target);
    });
    item->trigger();
    if (PromptTexts().size() == prompts) return true;
    EXPECT_EQ(PromptTexts().back().rfind("The graph picture could not be written:\n" + walk.target + "\n", 0), 0u)
        << PromptTexts().back();
    return false;
  };
  EXPECT_GT(walk.Run(), 0);
  EXPECT_EQ(confirmations, operations) << "each export asked before replacing the earlier picture";
}

}  // namespace
}  // namespace talmik7::shell
