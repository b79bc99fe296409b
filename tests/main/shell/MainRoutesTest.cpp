// Runs reaching the graph: dropped files, hand-over, recent files, Load Runs,
// the Open dialog; menu loop, size grip and print progress.
#include <QAbstractProxyModel>
#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <algorithm>
#include <filesystem>

#include "MainTestSupport.h"
#include "Registry.h"
#include "Solmet32.h"
#include "graph/screen/GraphScreen.h"
#include "graph/screen/GraphViewCommands.h"
#include "makerun/MakeRunCommands.h"
#include "makerun/MakeRunStatusPanel.h"
#include "makerun/RunLoopGlue.h"
#include "runfiles/OpenDialogEx.h"
#include "runfiles/QKTreeView.h"
#include "runloop/RunLoop.h"
#include "shell/InstanceChannel.h"
#include "vcl/AbortDialog.h"
#include "vcl/QKStatusBar.h"

namespace talmik7::shell {
namespace {

const std::string kTooMany =
    "A maximum of 12 runs may be loaded at a time.\r\nDelete some of the runs already loaded first.";

TEST_F(MainRunsTest, DroppedFilesKeepToTwelveRunsAndNameTheOthersInOneMessage) {
  const struct {
    int loaded;
    int runs;         // run files dropped
    bool others;      // also a text file and a folder
    int expectRuns;   // runs afterwards
    std::string box;  // how the one message starts ("" none)
    bool reInit;
  } cases[] = {
      {10, 5, false, 12, "A maximum of 12 runs may be loaded at a time. These files were not opened:", true},
      {12, 1, false, 12, kTooMany, false},
      // The folder is passed over; the text file is named.
      {0, 0, true, 0, "These files were not opened:\n", true},
  };
  for (const auto& c : cases) {
    main_.reset();
    prompt_->Clear();
    LoadRuns(c.loaded);
    std::vector<std::string> files;
    for (int i = 0; i < c.runs; ++i) files.push_back(WriteRunFile("drop" + std::to_string(i) + ".drf"));
    if (c.others) {
      files.push_back(dir_.Path() + "/note.txt");
      test::WriteFile(files.back(), std::string("text"));
      files.push_back(dir_.Path());
    }
    SignalCount reInits(&Main().GraphView(), &TGraphViewCommands::GraphReInitialised);
    Main().WMDropFiles(files);
    EXPECT_EQ(Main().GraphView().LoadedRunCount(), c.expectRuns) << c.loaded << "+" << c.runs;
    const std::vector<std::string> texts = PromptTexts();
    ASSERT_EQ(texts.size(), c.box.empty() ? 0u : 1u);
    if (!c.box.empty()) {
      EXPECT_TRUE(texts[0].starts_with(c.box)) << texts[0];
    }
    if (c.others) {
      EXPECT_EQ(texts[0], "These files were not opened:\n" + dir_.Path() + "/note.txt: it is not a run file");
    }
    EXPECT_EQ(reInits.count() > 0, c.reInit);
    if (c.reInit) {
      EXPECT_EQ(Main().GraphView().Screen().ListView1->topLevelItemCount(), c.expectRuns);
    }
  }
}

TEST_F(MainRunsTest, ADroppedFileThatFailsToLoadTakesNoRoom) {
  LoadRuns(11);
  // A run file cut short after its first bytes: recognised, but its data cannot be read.
  const std::string broken = WriteRunFile("broken.drf");
  std::filesystem::resize_file(broken, 200);
  ASSERT_EQ(CheckForRunFile(broken.c_str()), 0);
  const std::string first = WriteRunFile("first.drf"), second = WriteRunFile("second.drf");
  Main().WMDropFiles({broken, first, second});
  const std::vector<std::string> runs = Main().GraphView().LoadedRuns();
  ASSERT_EQ(runs.size(), 12u);
  EXPECT_EQ(runs.back(), first);
  // One message names the broken file and the one past the limit.
  EXPECT_EQ(PromptTexts(), std::vector<std::string>{"These files were not opened:\n" + broken +
                                                    ": the file is cut short\n\nA maximum of 12 runs may be loaded "
                                                    "at a time. These files were not opened:\n" +
                                                    second});
  // Neither enters the recent list.
  EXPECT_EQ(std::count(Main().RunFiles().RecentFiles().begin(), Main().RunFiles().RecentFiles().end(), broken), 0);
  EXPECT_EQ(std::count(Main().RunFiles().RecentFiles().begin(), Main().RunFiles().RecentFiles().end(), second), 0);
}

TEST_F(MainRunsTest, ARealDropFromOutsideLoadsTheRunFiles) {
  Main().show();
  const std::string run = WriteRunFile("outside.drf");
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(run))});
  const QPoint at = Main().rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&Main(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&Main(), &drop);
  EXPECT_EQ(Main().GraphView().LoadedRuns(), std::vector<std::string>{run});
}

TEST_F(MainRunsTest, HandOverLoadsOnlyARunFileOfItsKind) {
  const std::string run = WriteRunFile("handed.drf");
  const std::string text = dir_.Path() + "/handed.txt";
  test::WriteFile(text, std::string("text"));
  SignalCount reInits(&Main().GraphView(), &TGraphViewCommands::GraphReInitialised);
  Main().WMCopyData(kCopyDataRunFile, QByteArray());
  Main().WMCopyData(kCopyDataRunFile, QByteArray::fromStdString(text));
  Main().WMCopyData(kCopyDataRunFile + 1, QByteArray::fromStdString(run));
  EXPECT_EQ(Main().GraphView().LoadedRunCount(), 0);
  EXPECT_EQ(reInits.count(), 0);
  Main().WMCopyData(kCopyDataRunFile, QByteArray::fromStdString(run));
  EXPECT_EQ(Main().GraphView().LoadedRuns(), std::vector<std::string>{run});
  EXPECT_EQ(reInits.count(), 1);
}

// Runs handed over while the make-run screen shows are on the graph when the
// operator comes back to it with the graph screen's button, not only after
// the next click on the graph.
TEST_F(MainRunsTest, RunsHandedOverBehindTheMakeRunScreenAreDrawnOnTheWayBack) {
  Main().show();
  TRVGraph& graph = *Main().GraphView().Screen().Graph;
  Main().Action(TCommand::ShowMakerun)->trigger();
  ASSERT_EQ(Main().ActiveScreen(), kMakeRunScreen);
  ASSERT_FALSE(graph.isVisible());
  const std::string first = WriteRunFile("first.drf");
  const std::string second = WriteRunFile("second.drf");
  Main().WMCopyData(kCopyDataRunFile, QByteArray::fromStdString(first));
  Main().WMCopyData(kCopyDataRunFile, QByteArray::fromStdString(second));
  ASSERT_EQ(Main().GraphView().LoadedRunCount(), 2);

  Main().Action(TCommand::ShowGraph)->trigger();
  ASSERT_EQ(Main().ActiveScreen(), kGraphScreen);
  ASSERT_TRUE(graph.isVisible());
  // What shows is what a fresh drawing of both runs gives.
  const QImage shown = graph.Picture();
  graph.ReInit();
  EXPECT_EQ(shown, graph.Picture());
}

TEST_F(MainRunsTest, MenuLoopFocusAndSizeGrip) {
  // The run loop leaves keys to an open menu.
  Main().WMEnterMenuLoop();
  EXPECT_TRUE(Main().InMenu());
  EXPECT_TRUE(Main().MakeRun().RunLoopGlue()->Loop().FInMenu);
  Main().WMExitMenuLoop();
  EXPECT_FALSE(Main().InMenu());
  EXPECT_FALSE(Main().MakeRun().RunLoopGlue()->Loop().FInMenu);
  Main().WMSetFocus();
  // A double click on the caption (0xF032) maximises like the button.
  Main().WMSysCommand(0xF032);
  EXPECT_FALSE(Main().MakeRun().StatusPanel()->TimerQKStatusBar->SizeGrip());
  Main().WMSysCommand(0xF120);
  EXPECT_TRUE(Main().MakeRun().StatusPanel()->TimerQKStatusBar->SizeGrip());
}

TEST_F(MainRunsTest, PrintProgressShowsPercentAndStopsOnCancel) {
  TAbortDialog dialog;
  TAbortDialog* holder = &dialog;
  EXPECT_TRUE(TMain::PrintProgressCallback(3, 8, &holder));
  EXPECT_EQ(dialog.windowTitle(), "Printing  - 37%");
  EXPECT_TRUE(TMain::PrintProgressCallback(5, 0, &holder));
  EXPECT_EQ(dialog.windowTitle(), "Printing  - 0%");
  dialog.CancelButton->click();
  EXPECT_FALSE(TMain::PrintProgressCallback(4, 8, &holder));
  TAbortDialog* none = nullptr;
  EXPECT_TRUE(TMain::PrintProgressCallback(1, 2, &none));
}

TEST_F(MainRunsTest, RecentFileLoadsUntilTwelve) {
  LoadRuns(11);
  const std::string recent = WriteRunFile("recent.drf");
  Main().RunFiles().RecentFiles() = {recent};
  Main().RunFiles().UpdateReopenMenu();
  SignalCount reInits(&Main().GraphView(), &TGraphViewCommands::GraphReInitialised);
  SignalCount sized(&Main().GraphView(), &TGraphViewCommands::RunListColumnsSized);
  Main().RunFiles().FileItems()[9]->trigger();
  EXPECT_EQ(Main().GraphView().LoadedRunCount(), 12);
  EXPECT_TRUE(PromptTexts().empty());
  reInits.clear();
  sized.clear();
  Main().RunFiles().FileItems()[9]->trigger();
  EXPECT_EQ(Main().GraphView().LoadedRunCount(), 12);
  EXPECT_EQ(PromptTexts(), std::vector<std::string>{kTooMany});
  EXPECT_EQ(reInits.count(), 0);
  EXPECT_EQ(sized.count(), 0);
}

TEST_F(MainRunsTest, ReopenMenuFillsFromTheBottomAndMovesAReopenedFileToTheTop) {
  EXPECT_FALSE(Main().Action(TCommand::Reopen)->isEnabled());
  Main().RunFiles().RecentFiles() = {dir_.Path() + "/x.drf"};
  Main().RunFiles().UpdateReopenMenu();
  EXPECT_FALSE(Main().Action(TCommand::Reopen)->isEnabled());  // files alone do not enable it

  Main().RunFiles().RecentFiles().clear();
  for (int i = 0; i < 10; ++i)
    Main().RunFiles().RecentFiles().push_back(WriteRunFile("old" + std::to_string(i) + ".drf"));
  Main().RunFiles().RecentDirs() = {"/a/", "/b/", "/c/"};
  Main().RunFiles().UpdateReopenMenu();
  EXPECT_TRUE(Main().Action(TCommand::Reopen)->isEnabled());
  const std::vector<bool> dirsShown = {false, false, true, true, true};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(Main().RunFiles().DirItems()[k]->isVisible(), dirsShown[k]) << k;
  EXPECT_EQ(Main().RunFiles().DirItems()[2]->text(), "/c/");  // newest first
  EXPECT_EQ(Main().RunFiles().DirItems()[4]->text(), "/a/");
  const QString oldest = Main().RunFiles().FileItems()[9]->text();
  Main().RunFiles().FileItems()[9]->trigger();
  EXPECT_EQ(Main().RunFiles().FileItems()[0]->text(), oldest);
  EXPECT_EQ(Main().RunFiles().FileItems()[9]->text(), QString::fromStdString(dir_.Path() + "/old1.drf"));
  EXPECT_TRUE(Main().findChild<QAction*>("FileSplit")->isVisible());
}

TEST_F(MainRunsTest, LoadRunsTakesTheTreeSelectionAsAWhole) {
  Main();
  const std::string a = WriteRunFile("sel-a.drf"), b = WriteRunFile("sel-b.drf");
  const std::string text = dir_.Path() + "/sel-c.txt";
  test::WriteFile(text, std::string("text"));
  std::filesystem::create_directory(dir_.Path() + "/sub");
  main_->RunFiles().Tree()->SetShowFiles(true);
  main_->RunFiles().Tree()->OnValidateFile = nullptr;  // the text file shows too

  // 10 + 4 selected (one of them no run file), from the tree's menu: the
  // first two runs fill the graph; the text file and the run past the limit
  // are named in one message.
  const std::string c = WriteRunFile("sel-d.drf");
  LoadRuns(10);
  SelectPaths({a, text, b, c});
  QAction* load = Main().Action(TCommand::LoadRuns);
  Main().RunFiles().UpdateTreeMenu(Main().RunFiles().Tree()->Selected());
  ASSERT_TRUE(Main().RunFiles().PopupMenu()->actions().contains(load));
  ASSERT_TRUE(load->isVisible() && load->isEnabled());
  load->trigger();
  EXPECT_EQ(Main().GraphView().LoadedRunCount(), 12);
  EXPECT_EQ(Main().GraphView().LoadedRuns()[10], a);
  EXPECT_EQ(Main().GraphView().LoadedRuns()[11], b);
  EXPECT_EQ(PromptTexts(), std::vector<std::string>{"These files were not opened:\n" + text +
                                                    ": it is not a run file\n\nA maximum of 12 runs may be loaded "
                                                    "at a time. These files were not opened:\n" +
                                                    c});
  // With the graph full, the same names every file.
  prompt_->Clear();
  SelectPaths({c});
  load->trigger();
  EXPECT_EQ(Main().GraphView().LoadedRunCount(), 12);
  EXPECT_EQ(PromptTexts(), std::vector<std::string>{
                               "A maximum of 12 runs may be loaded at a time. These files were not opened:\n" + c});

  // A folder first in the selection: nothing at all.
  prompt_->Clear();
  Main().GraphView().RemoveAllRuns();
  SelectPaths({dir_.Path() + "/sub", a});
  SignalCount sized(&Main().GraphView(), &TGraphViewCommands::RunListColumnsSized);
  Main().RunFiles().LoadRuns();
  EXPECT_EQ(Main().GraphView().LoadedRunCount(), 0);
  EXPECT_EQ(sized.count(), 0);

  // Two run files and a text file: the runs load in selection order, the text file is named.
  SelectPaths({b, text, a});
  Main().RunFiles().LoadRuns();
  EXPECT_EQ(Main().GraphView().LoadedRuns(), (std::vector<std::string>{b, a}));
  EXPECT_EQ(PromptTexts(),
            std::vector<std::string>{"These files were not opened:\n" + text + ": it is not a run file"});
}

TEST_F(MainRunsTest, OpenDialogListsRunFilesAndLoadsSeveral) {
  const std::string a = WriteRunFile("open-a.drf"), b = WriteRunFile("open-b.drf");
  test::WriteFile(dir_.Path() + "/open-c.txt", std::string("text"));
  {
    platform::Registry reg;
    reg.OpenKey(kProgramKey, true);
    reg.WriteString("FileOpenPath", dir_.Path() + "/");
  }
  QStringList listed;
  WhenModalShows([&](QWidget* modal) {
    auto* dialog = qobject_cast<TOpenDialogEx*>(modal);
    if (!dialog) {
      ADD_FAILURE() << "no open dialog";
      modal->close();
      return;
    }
    EXPECT_EQ(dialog->directory().absolutePath().toStdString(), dir_.Path());
    // Wait for the folder to be read, then read what the list shows.
    auto* proxy = dialog->proxyModel();
    for (int i = 0; i < 200 && listed.size() < 4; ++i) {
      QApplication::processEvents();
      listed.clear();
      const QModelIndex root = proxy->mapFromSource(
          static_cast<QFileSystemModel*>(proxy->sourceModel())->index(dialog->directory().absolutePath()));
      for (int r = 0; r < proxy->rowCount(root); ++r) listed << proxy->index(r, 0, root).data().toString();
      if (listed.size() < 4) QThread::msleep(10);
    }
    // Several names typed as the dialog shows a multiple choice.
    dialog->findChild<QLineEdit*>("fileNameEdit")->setText("\"open-a.drf\" \"open-b.drf\"");
    dialog->accept();
    if (dialog->isVisible()) {
      ADD_FAILURE() << "the dialog refused " << dialog->selectedFiles().join(",").toStdString();
      dialog->reject();
    }
  });
  Main().RunFiles().OpenFile();
  listed.sort();
  // Folders (the test's bin and data) and run files; the text file is left out.
  EXPECT_EQ(listed, (QStringList{"bin", "data", "open-a.drf", "open-b.drf"}));
  // Walked from the last chosen to the first.
  std::vector<std::string> loaded = Main().GraphView().LoadedRuns();
  std::sort(loaded.begin(), loaded.end());
  EXPECT_EQ(loaded, (std::vector<std::string>{a, b}));
  platform::Registry reg;
  reg.OpenKey(kProgramKey, true);
  EXPECT_EQ(reg.ReadString("FileOpenPath"), dir_.Path() + "/");

  // Cancelled: the stored folder becomes empty (the next Open starts in the tree's folder).
  WhenModalShows([](QWidget* modal) { modal->close(); });
  Main().RunFiles().OpenFile();
  reg.CloseKey();
  reg.OpenKey(kProgramKey, true);
  EXPECT_EQ(reg.ReadString("FileOpenPath"), "");
}

}  // namespace
}  // namespace talmik7::shell
