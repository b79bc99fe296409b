// The run open dialog's preview: the run file the selection moves to, drawn
// before it is opened.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QThread>
#include <set>

#include "MainTestSupport.h"
#include "Solmet32.h"
#include "graph/screen/FileOpenPreview.h"
#include "graph/view/RVGraph.h"
#include "runfiles/OpenDialogEx.h"
#include "vcl/LanguageText.h"

namespace talmik7::shell {
namespace {

int PreviewRuns(const TFOpenPreviewForm& p) { return p.RVGraph1->GetData()->NumRuns(); }

TEST_F(MainRunsTest, PreviewShowsARunFileAndNothingElse) {
  const std::string run = WriteRunFile("preview.drf");
  const std::string text = dir_.Path() + "/notes.txt";
  QFile f(QString::fromStdString(text));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("not a run\n");
  f.close();
  TFOpenPreviewForm preview(nullptr);
  EXPECT_EQ(preview.RVGraph1->GetData()->AxisChannels[0], ChannelType::Speed);  // across
  EXPECT_EQ(preview.RVGraph1->GetData()->AxisChannels[1], ChannelType::Power);  // up
  const struct {
    std::string path;
    int runs;
  } steps[] = {{dir_.Path(), 0}, {run, 1}, {text, 0}, {run, 1}, {dir_.Path() + "/missing.drf", 0}, {"", 0}};
  for (const auto& s : steps) {
    preview.PreviewFile(s.path);
    EXPECT_EQ(PreviewRuns(preview), s.runs) << s.path;
  }
  EXPECT_TRUE(prompt_->Prompts().empty());
}

TEST_F(MainRunsTest, OpenDialogPreviewsTheSelectedRunBeforeItIsOpened) {
  // A pull recorded on the simulated dyno.
  const std::string run = dir_.Path() + "/kit.drf";
  ASSERT_TRUE(QFile::copy(TALMIK7_BIN_DIR "/Samples/Sample_Pull_3rd.drf", QString::fromStdString(run)));
  // Run files by any extension case and numbered; the same bytes as text are no run file here.
  for (const char* name : {"OTHER.DLF", "pull.123", "pull.txt"})
    ASSERT_TRUE(QFile::copy(QString::fromStdString(run), QString::fromStdString(dir_.Path() + "/" + name)));
  QDir().mkpath(QString::fromStdString(dir_.Path() + "/sub"));
  Main().show();
  const QString cwd = QDir::currentPath();
  bool seen = false;
  WhenModalShows([&](QWidget* modal) {
    auto* dialog = qobject_cast<TOpenDialogEx*>(modal);
    ASSERT_NE(dialog, nullptr);
    auto* preview = dialog->findChild<TFOpenPreviewForm*>();
    ASSERT_NE(preview, nullptr);
    seen = true;
    dialog->resize(1000, 480);
    dialog->setDirectory(QString::fromStdString(dir_.Path()));
    for (int i = 0; i < 50; ++i) QApplication::processEvents();
    // The folder is listed in the background: select once the file is there.
    // The folder is listed in the background; the operator then moves onto the file.
    QAbstractItemView* list = dialog->findChild<QListView*>("listView");
    if (!list || !list->isVisible()) list = dialog->findChild<QAbstractItemView*>("treeView");
    ASSERT_NE(list, nullptr);
    for (int i = 0; i < 200 && PreviewRuns(*preview) == 0; ++i) {
      const QModelIndex root = list->rootIndex();
      for (int r = 0; r < list->model()->rowCount(root); ++r) {
        const QModelIndex index = list->model()->index(r, 0, root);
        if (index.data().toString() == "kit.drf") list->setCurrentIndex(index);
      }
      QApplication::processEvents(QEventLoop::AllEvents, 10);
      QThread::msleep(5);
    }
    EXPECT_EQ(PreviewRuns(*preview), 1);
    EXPECT_TRUE(preview->isVisible());
    // The details of the run shown.
    TRunData header;
    ASSERT_EQ(LoadFileInfo(run.c_str(), &header), 0);
    EXPECT_EQ(dialog->TitleEdit->text().toStdString(), header.Title);
    EXPECT_EQ(dialog->TypeEdit->text().toStdString(), header.Code);
    EXPECT_EQ(dialog->DateEdit->text().toStdString(), RunDateText(header));
    EXPECT_FALSE(dialog->DateEdit->text().isEmpty());
    std::set<QString> listed;
    const QModelIndex root = list->rootIndex();
    for (int r = 0; r < list->model()->rowCount(root); ++r)
      listed.insert(list->model()->index(r, 0, root).data().toString());
    EXPECT_EQ(listed, (std::set<QString>{"bin", "data", "kit.drf", "OTHER.DLF", "pull.123", "sub"}));
    EXPECT_TRUE(dialog->grab().save(ShotFile("open-dialog-preview")));
    // A folder shows no run: the details empty.
    for (int r = 0; r < list->model()->rowCount(root); ++r)
      if (list->model()->index(r, 0, root).data().toString() == "sub")
        list->setCurrentIndex(list->model()->index(r, 0, root));
    QApplication::processEvents();
    EXPECT_TRUE(dialog->TitleEdit->text().isEmpty());
    EXPECT_TRUE(dialog->DateEdit->text().isEmpty());
    EXPECT_TRUE(dialog->NotesMemo->toPlainText().isEmpty());
    dialog->reject();
  });
  Main().Action(TCommand::OpenFile)->trigger();
  EXPECT_TRUE(seen);
  // Nothing the preview loaded reached the graph, and the current folder stayed.
  EXPECT_EQ(Main().GraphView().GraphData().NumRuns(), 0);
  EXPECT_EQ(QDir::currentPath(), cwd);
}

TEST(OpenDialogFilter, RunFileNamesInAnyCase) {
  const struct {
    const char* name;
    bool listed;
  } cases[] = {{"a.drf", true},  {"a.DLF", true}, {"a.Dsf", true}, {"a.123", true},     {"a.dr9", true},
               {"a.txt", false}, {"drf", false},  {"a.", false},   {"a.drf.bak", false}};
  for (const auto& c : cases) EXPECT_EQ(TOpenDialogEx::IsRunFileName(c.name), c.listed) << c.name;
}

}  // namespace
}  // namespace talmik7::shell
