// The main window's side of the run-file tree.
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolBar>
#include <algorithm>
#include <filesystem>

#include "MainTestSupport.h"
#include "Registry.h"
#include "SettingsWrite.h"
#include "WriteFaults.h"
#include "runfiles/QKTreeView.h"
#include "vcl/QKStatusBar.h"

namespace talmik7::shell {
namespace {

TEST_F(MainRunsTest, PopupItemsFollowNodeKindSelectionAndMarks) {
  const std::string run1 = WriteRunFile("p1.drf"), run2 = WriteRunFile("p2.drf");
  std::filesystem::create_directory(dir_.Path() + "/folder");
  TQKTreeView* tree = Main().RunFiles().Tree();
  const char* items[] = {"MapDir", "Rename", "LoadRuns", "NewDir", "Renumber", "Delete", "CutAction", "PasteAction"};
  const struct {
    const char* name;
    std::vector<std::string> selection;  // "" stands for the drive
    bool marked;
    std::vector<bool> shown;
  } cases[] = {
      {"drive", {""}, false, {false, false, false, true, false, false, false, false}},
      {"folder", {"folder"}, false, {true, true, false, true, true, true, true, false}},
      {"folder, marked", {"folder"}, true, {true, true, false, true, true, true, true, true}},
      {"file", {"p1.drf"}, false, {false, true, true, false, true, true, true, false}},
      {"two files", {"p1.drf", "p2.drf"}, false, {false, false, true, false, true, true, true, false}},
      // Several entries take nothing in: a paste needs one folder.
      {"files and folder", {"p1.drf", "p2.drf", "folder"}, true, {false, false, false, false, true, true, true, false}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> paths;
    for (const std::string& s : c.selection) paths.push_back(s.empty() ? dir_.Path() : dir_.Path() + "/" + s);
    if (c.marked) {
      SelectPaths({run1});
      ASSERT_TRUE(tree->CopySelect());
    }
    if (paths.front() == dir_.Path())
      tree->Select(tree->Root()->Child(tree->MappedCount()));
    else
      SelectPaths(paths);
    Main().RunFiles().UpdateTreeMenu(tree->Selected());
    for (std::size_t i = 0; i < std::size(items); ++i)
      EXPECT_EQ(Main().Action(*CommandByName(items[i]))->isEnabled(), c.shown[i]) << c.name << ": " << items[i];
    EXPECT_EQ(Main().Action(TCommand::CopyAction)->isEnabled(), c.shown[6]) << c.name;
    for (const char* always : {"DetailsAction", "RecursiveAction", "RefreshTreeAction"})
      EXPECT_TRUE(Main().Action(*CommandByName(always))->isVisible()) << c.name << ": " << always;
    if (c.marked) {
      // Paste empties the marks.
      const std::string folder = dir_.Path() + "/folder";
      SelectPaths({folder});
      ASSERT_TRUE(tree->PasteSelect());
      EXPECT_TRUE(std::filesystem::exists(folder + "/p1.drf"));
      EXPECT_FALSE(tree->HasMarkedItems());
    }
  }
  SelectPaths({run1});
  Main().RunFiles().UpdateTreeMenu(tree->Selected());
  EXPECT_EQ(Main().Action(TCommand::LoadRuns)->text(), "Load Run");
}

// A right click in the tree opens its menu with the commands the selection
// allows, each enabled by its condition; with nothing selected no menu opens
// and nothing that acts on a selection is available, by tool button or key.
TEST_F(MainRunsTest, RightClickInTheTreeEnablesWhatTheSelectionAllows) {
  TMain& main = Main();
  main.show();
  TQKTreeView* tree = main.RunFiles().Tree();
  const std::string run = WriteRunFile("menu.drf");
  tree->Refresh();
  tree->WaitForListings(2000);
  QMenu* menu = main.RunFiles().PopupMenu();
  const auto rightClickAt = [&](QPoint at) {
    menu->hide();
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
    QApplication::sendEvent(tree->viewport(), &click);
  };
  const TCommand onSelection[] = {TCommand::MapDir,    TCommand::Rename,     TCommand::LoadRuns,
                                  TCommand::NewDir,    TCommand::Renumber,   TCommand::Delete,
                                  TCommand::CutAction, TCommand::CopyAction, TCommand::HideAction};

  ASSERT_NE(Node(run), nullptr);
  tree->WaitForListings(2000);
  const QModelIndex at = tree->IndexOf(Node(run));
  tree->scrollTo(at);
  tree->doItemsLayout();
  ASSERT_TRUE(tree->viewport()->rect().contains(tree->visualRect(at).center()));
  rightClickAt(tree->visualRect(at).center());
  ASSERT_NE(tree->Selected(), nullptr);
  EXPECT_EQ(tree->Selected()->Data.Path, run);
  EXPECT_TRUE(menu->isVisible());
  const struct {
    TCommand command;
    bool enabled;
  } onRun[] = {{TCommand::LoadRuns, true},    {TCommand::Rename, true},  {TCommand::Delete, true},
               {TCommand::HideAction, true},  {TCommand::NewDir, false}, {TCommand::MapDir, false},
               {TCommand::PasteAction, false}};
  for (const auto& c : onRun) EXPECT_EQ(main.Action(c.command)->isEnabled(), c.enabled) << CommandName(c.command);
  EXPECT_EQ(main.Action(TCommand::LoadRuns)->text(), "Load Run");
  EXPECT_TRUE(menu->actions().contains(main.Action(TCommand::LoadRuns)));

  // Nothing selected: a click beside every entry opens no menu.
  tree->setCurrentIndex(QModelIndex());
  ASSERT_EQ(tree->Selected(), nullptr);
  const QPoint below(4, tree->viewport()->height() - 4);
  ASSERT_FALSE(tree->indexAt(below).isValid());
  rightClickAt(below);
  EXPECT_FALSE(menu->isVisible());
  for (TCommand c : onSelection) EXPECT_FALSE(main.Action(c)->isEnabled()) << CommandName(c);
  EXPECT_TRUE(main.Action(TCommand::RefreshTreeAction)->isEnabled());
  // Neither the tree's tool bar nor its Delete key acts on nothing.
  EXPECT_TRUE(main.RunFiles().TreeToolBar()->actions().contains(main.Action(TCommand::NewDir)));
  const std::size_t prompts = PromptTexts().size();
  QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QApplication::sendEvent(tree, &del);
  EXPECT_EQ(PromptTexts().size(), prompts);
  EXPECT_TRUE(std::filesystem::exists(run));
}

// The make-run screen hides the tree, whose selected folder its runs are
// saved into: the commands that act on the tree's selection are offered
// there disabled, and choosing one from the Search menu opens neither an
// editor nor a question on the hidden tree. Back on the graph screen the
// same selection offers them again.
TEST_F(MainRunsTest, TheTreesSelectionCommandsWaitForTheTreeOnTheScreen) {
  WriteDiveConfig();
  TMain& main = Main();
  main.show();
  const std::string folder = dir_.Path() + "/runs";
  std::filesystem::create_directory(folder);
  SelectPaths({folder});
  const TCommand onSelection[] = {TCommand::NewDir, TCommand::Rename,    TCommand::Delete,     TCommand::Renumber,
                                  TCommand::MapDir, TCommand::CutAction, TCommand::CopyAction, TCommand::HideAction};
  const auto offered = [&](bool shown, const char* screen) {
    const QList<QAction*> search = main.MenuItems(TMain::TMenuBarMenu::Search);
    for (TCommand c : onSelection) EXPECT_EQ(main.Action(c)->isEnabled(), shown) << screen << ": " << CommandName(c);
    EXPECT_TRUE(search.contains(main.Action(TCommand::Rename)));
  };
  offered(true, "graph screen");
  main.ChangeTabSheet(kMakeRunScreen);
  offered(false, "make-run screen");

  TQKTreeView* tree = main.RunFiles().Tree();
  const auto editorOpen = [tree] {
    const QList<QLineEdit*> edits = tree->findChildren<QLineEdit*>();
    return std::any_of(edits.begin(), edits.end(), [](QLineEdit* e) { return !e->isHidden(); });
  };
  auto* menu = main.findChild<QMenu*>("SearchMenu");
  prompt_->Clear();
  for (TCommand c : {TCommand::Rename, TCommand::Delete, TCommand::NewDir}) {
    menu->popup(main.mapToGlobal(QPoint(60, 30)));
    QApplication::processEvents();
    menu->setActiveAction(main.Action(c));
    QTest::keyClick(menu, Qt::Key_Return);
    menu->close();
    QApplication::processEvents();
    EXPECT_FALSE(editorOpen()) << CommandName(c);
  }
  EXPECT_EQ(PromptTexts(), std::vector<std::string>{});
  EXPECT_TRUE(std::filesystem::is_directory(folder));

  main.ChangeTabSheet(kGraphScreen);
  offered(true, "graph screen again");
}

TEST_F(MainRunsTest, PasteNeverPutsAFolderIntoItself) {
  namespace fs = std::filesystem;
  const std::string nest = dir_.Path() + "/nest";
  fs::create_directories(nest + "/sub");
  test::WriteFile(nest + "/a.drf", std::string("run"));
  fs::create_directory(dir_.Path() + "/nestling");
  TQKTreeView* tree = Main().RunFiles().Tree();
  const struct {
    const char* target;
    bool cut;
    bool lands;
  } cases[] = {
      {"nest", false, false},
      {"nest/sub", false, false},
      {"nest/sub", true, false},
      {"nestling", false, true},  // a name that merely starts like the folder's
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.target) + (c.cut ? " cut" : " copy"));
    SelectPaths({nest});
    ASSERT_TRUE(c.cut ? tree->CutSelect() : tree->CopySelect());
    const std::string target = dir_.Path() + "/" + c.target;
    SelectPaths({target});
    tree->PasteSelect();
    EXPECT_EQ(fs::exists(target + "/nest/a.drf"), c.lands);
    EXPECT_FALSE(fs::exists(target + "/nest/nest"));
    EXPECT_TRUE(fs::exists(nest + "/a.drf"));
    EXPECT_TRUE(fs::is_directory(nest + "/sub"));
  }
}

// The tree's Renumber command on a folder (its sub-folders with Recursive
// Renumbering) and on a file; a rename that fails shows the error box and
// loses nothing.
TEST_F(MainRunsTest, RenumberFromTheTreeMenu) {
  namespace fs = std::filesystem;
  const std::string folder = dir_.Path() + "/runs";
  fs::create_directories(folder + "/sub");
  for (const char* name : {"runs/A_003.drf", "runs/A_007.dsf", "runs/sub/B_004.drf", "runs/C_005.drf"})
    WriteRunFile(name);
  TMain& main = Main();
  QAction* renumber = main.Action(TCommand::Renumber);
  ASSERT_TRUE(main.MenuItems(TMain::TMenuBarMenu::Search).contains(renumber));
  if (main.Action(TCommand::RecursiveAction)->isChecked()) main.Action(TCommand::RecursiveAction)->trigger();

  SelectPaths({folder});
  main.RunFiles().UpdateTreeMenu(main.RunFiles().Tree()->Selected());
  ASSERT_TRUE(renumber->isVisible());
  ASSERT_TRUE(renumber->isEnabled());
  renumber->trigger();
  EXPECT_TRUE(fs::exists(folder + "/A_001.drf"));
  EXPECT_TRUE(fs::exists(folder + "/A_002.dsf"));
  EXPECT_TRUE(fs::exists(folder + "/C_001.drf"));
  EXPECT_TRUE(fs::exists(folder + "/sub/B_004.drf"));
  EXPECT_TRUE(main.StatusBar().Panels()[0].Text.endsWith("Done Renumbering."));
  EXPECT_TRUE(PromptTexts().empty());

  main.Action(TCommand::RecursiveAction)->trigger();
  SelectPaths({folder});
  renumber->trigger();
  EXPECT_TRUE(fs::exists(folder + "/sub/B_001.drf"));

  WriteRunFile("runs/A_009.drf");
  SelectPaths({folder + "/A_009.drf"});
  {
    test::WriteFaultShim shim(platform::FileOp::Rename, 1, test::Fault::IoError);
    renumber->trigger();
  }
  // One file moved alone: the box names the number it was to take.
  EXPECT_EQ(PromptTexts(), std::vector<std::string>{"Error renumbering " + folder + "/A_003."});
  EXPECT_EQ(prompt_->Prompts().back().caption, "Error");
  EXPECT_TRUE(fs::exists(folder + "/A_009.drf"));
  SelectPaths({folder + "/A_009.drf"});
  renumber->trigger();
  EXPECT_TRUE(fs::exists(folder + "/A_003.drf"));
  EXPECT_FALSE(fs::exists(folder + "/A_009.drf"));
}

TEST_F(MainRunsTest, SelectingARunFileSetsCaptionAndStoredFolder) {
  const std::string run = WriteRunFile("caption.drf");
  SelectPaths({run});
  EXPECT_EQ(Main().windowTitle().toStdString(), "Talmik 7    Graph - " + dir_.Path() + "/");
  platform::Registry reg;
  reg.OpenKey(kTreeKey, false);
  EXPECT_EQ(reg.ReadString("ExpansionPath"), dir_.Path() + "/");
}

TEST_F(MainRunsTest, HintIsCutAt497CharactersAndDots) {
  TRunData run;
  run.FileName = "a.drf";
  run.Notes = std::string(600, 'n');
  const std::string hint = TRunFileCommands::RunFileHintText(run);
  EXPECT_EQ(QString::fromStdString(hint).size(), 500);
  EXPECT_TRUE(hint.ends_with("nnn..."));
  run.Notes = "short";
  EXPECT_EQ(TRunFileCommands::RunFileHintText(run), "Filename: a.drf\nDate: \nRun Type: \nTitle: \nNotes: short");
}

TEST_F(MainRunsTest, RenamingALoadedRunKeepsItLoadedAndEscapeRestores) {
  Main().show();
  const std::string run = WriteRunFile("before.drf");
  Main().GraphView().AddRunToGraph(run);
  TQKTreeView* tree = Main().RunFiles().Tree();
  SelectPaths({run});

  // Escape: the run keeps its path and name.
  ASSERT_TRUE(tree->EditSelected());
  EXPECT_TRUE(Main().GraphView().LoadedRuns().front().empty());  // let go while editing
  auto* editor = tree->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(editor, &escape);
  QApplication::processEvents();
  EXPECT_EQ(Main().GraphView().LoadedRuns(), std::vector<std::string>{run});

  // A new name: the file is renamed and the run follows it.
  ASSERT_TRUE(tree->EditSelected());
  editor = tree->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  editor->setText("after.drf");
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(editor, &enter);
  QApplication::processEvents();
  const std::string renamed = dir_.Path() + "/after.drf";
  EXPECT_TRUE(std::filesystem::exists(renamed));
  EXPECT_EQ(Main().GraphView().LoadedRuns(), std::vector<std::string>{renamed});
  EXPECT_EQ(Main().GraphView().GraphData().Runs.front()->FileName, "after.drf");
}

TEST_F(MainRunsTest, TreeErrorsNewFoldersAndStoredChoices) {
  for (int code = 0; code <= 6; ++code) Main().RunFiles().TreeError(code);
  ASSERT_EQ(prompt_->Prompts().size(), 5u);
  EXPECT_EQ(prompt_->Prompts()[2].text, "Mapped directory with same name already exists.");
  EXPECT_EQ(prompt_->Prompts()[2].caption, "TreeView Error");

  // New Directory on a run file does nothing; on a folder it makes "New Folder".
  const std::string run = WriteRunFile("nd.drf");
  SelectPaths({run});
  Main().RunFiles().NewFolder();
  EXPECT_FALSE(std::filesystem::exists(dir_.Path() + "/New Folder"));
  Main().RunFiles().Tree()->Select(Main().RunFiles().Tree()->Root()->Child(Main().RunFiles().Tree()->MappedCount()));
  Main().RunFiles().NewFolder();
  EXPECT_TRUE(std::filesystem::is_directory(dir_.Path() + "/New Folder"));

  Main().Action(TCommand::SortRunsByDate)->trigger();
  Main().Action(TCommand::DetailsAction)->trigger();
  EXPECT_EQ(Main().RunFiles().Tree()->SortMethod(), srtDate);
  EXPECT_TRUE(Main().RunFiles().Tree()->DisplayDetails());
  platform::Registry reg;
  reg.OpenKey(kTreeKey, false);
  EXPECT_EQ(reg.ReadInteger("SortBy"), 2);
  EXPECT_TRUE(reg.ReadBool("DisplayDetails", false));
}

// A start stores nothing: the tree's stored choices (details, hidden
// entries, renumbering not recursive, sorted by date) and its folder are
// shown as they were stored, and the settings file keeps every byte.
TEST_F(MainRunsTest, AStartShowsTheStoredTreeChoicesAndStoresNothing) {
  const std::string run = WriteRunFile("start.drf");
  {
    TMain& first = Main();
    first.show();
    first.Action(TCommand::SortRunsByDate)->trigger();
    for (TCommand c : {TCommand::DetailsAction, TCommand::ShowHiddenAction, TCommand::RecursiveAction})
      first.Action(c)->trigger();
    SelectPaths({run});
    first.RunFiles().Tree()->WaitForListings(5000);
    main_.reset();  // stores the window's settings as it closes
  }
  const std::string file = platform::Registry::HiveFile(platform::Hive::CurrentUser);
  const std::vector<std::uint8_t> before = test::ReadFile(file);
  ASSERT_FALSE(before.empty());
  prompt_->Clear();

  TMain& main = Main();
  main.show();
  main.RunFiles().Tree()->WaitForListings(5000);
  QApplication::processEvents();
  EXPECT_TRUE(main.Action(TCommand::SortRunsByDate)->isChecked());
  EXPECT_EQ(main.RunFiles().Tree()->SortMethod(), srtDate);
  EXPECT_TRUE(main.Action(TCommand::DetailsAction)->isChecked());
  EXPECT_TRUE(main.RunFiles().Tree()->DisplayDetails());
  EXPECT_TRUE(main.Action(TCommand::ShowHiddenAction)->isChecked());
  EXPECT_TRUE(main.RunFiles().Tree()->ShowHidden());
  EXPECT_FALSE(main.Action(TCommand::RecursiveAction)->isChecked());
  EXPECT_EQ(main.windowTitle().toStdString(), "Talmik 7    Graph - " + dir_.Path() + "/");

  EXPECT_EQ(test::ReadFile(file), before);
  for (const auto& asked : prompt_->Prompts())
    EXPECT_NE(asked.text.rfind(platform::SettingsNotSavedText(""), 0), 0u) << asked.text;
  main.ProgramSettings().SaveOnExit = false;
}

// Hide and Unhide from the tree's pop-up menu, Show Hidden Files from the
// Search menu and by Ctrl+H: the entry takes and loses its dot-name, a loaded
// run follows its file, and a name that exists is never written over.
TEST_F(MainRunsTest, HideAndShowHiddenEntriesFromTheTreeMenus) {
  namespace fs = std::filesystem;
  TMain& main = Main();
  main.show();
  TQKTreeView* tree = main.RunFiles().Tree();
  const std::string run = WriteRunFile("pull.drf"), hidden = dir_.Path() + "/.pull.drf";
  main.GraphView().AddRunToGraph(run);
  QAction* hide = main.Action(TCommand::HideAction);
  QAction* showHidden = main.Action(TCommand::ShowHiddenAction);
  ASSERT_TRUE(main.MenuItems(TMain::TMenuBarMenu::Search).contains(showHidden));
  ASSERT_TRUE(main.MenuItems(TMain::TMenuBarMenu::Search).contains(hide));
  ASSERT_FALSE(showHidden->isChecked());
  // A right click on the entry opens the pop-up menu with Hide in it.
  const auto rightClick = [&](const std::string& path) {
    SelectPaths({path});
    const QRect at = tree->visualRect(tree->IndexOf(tree->GetNodeAtPath(path)));
    emit tree->customContextMenuRequested(at.center());
    EXPECT_TRUE(main.RunFiles().PopupMenu()->isVisible());
    EXPECT_TRUE(main.RunFiles().PopupMenu()->actions().contains(hide));
  };

  rightClick(run);
  EXPECT_TRUE(hide->isEnabled());
  EXPECT_EQ(hide->text(), "Hide");
  const QString shots = QString(TALMIK7_TEST_BIN_DIR) + "/screens";
  QDir().mkpath(shots);
  EXPECT_TRUE(main.RunFiles().PopupMenu()->grab().save(shots + "/tree-menu-hide.png"));
  hide->trigger();
  main.RunFiles().PopupMenu()->hide();
  tree->WaitForListings(2000);
  EXPECT_FALSE(fs::exists(run));
  EXPECT_TRUE(fs::exists(hidden));
  EXPECT_EQ(tree->GetNodeAtPath(hidden), nullptr);  // not listed while hidden entries are not shown
  EXPECT_EQ(main.GraphView().LoadedRuns(), std::vector<std::string>{hidden});
  EXPECT_EQ(main.GraphView().GraphData().Runs.front()->FileName, ".pull.drf");

  // Show Hidden Files lists it ghosted; the choice is kept.
  showHidden->trigger();
  EXPECT_TRUE(tree->ShowHidden());
  ASSERT_NE(Node(hidden), nullptr);
  EXPECT_TRUE(tree->GetNodeAtPath(hidden)->Ghosted);
  {
    platform::Registry reg;
    reg.OpenKey(kTreeKey, false);
    EXPECT_TRUE(reg.ReadBool("ShowHidden", false));
  }

  rightClick(hidden);
  EXPECT_EQ(hide->text(), "Unhide");
  EXPECT_TRUE(main.RunFiles().PopupMenu()->grab().save(shots + "/tree-menu-unhide.png"));
  hide->trigger();
  main.RunFiles().PopupMenu()->hide();
  tree->WaitForListings(2000);
  EXPECT_TRUE(fs::exists(run));
  EXPECT_FALSE(fs::exists(hidden));
  EXPECT_EQ(main.GraphView().LoadedRuns(), std::vector<std::string>{run});
  ASSERT_NE(tree->GetNodeAtPath(run), nullptr);
  EXPECT_FALSE(tree->GetNodeAtPath(run)->Ghosted);

  // A hidden entry of the same name exists: both stay as they are, and the
  // message names the one that kept its name.
  const std::string other = WriteRunFile("twin.drf"), twin = WriteRunFile(".twin.drf");
  tree->Refresh();
  tree->WaitForListings(2000);
  rightClick(other);
  hide->trigger();
  main.RunFiles().PopupMenu()->hide();
  EXPECT_TRUE(fs::exists(other));
  EXPECT_TRUE(fs::exists(twin));
  ASSERT_EQ(PromptTexts().size(), 1u);
  EXPECT_NE(PromptTexts()[0].find(other), std::string::npos);
  EXPECT_EQ(prompt_->Prompts()[0].caption, "TreeView Error");

  // The drive's top entry is not hidden from here.
  tree->Select(tree->Root()->Child(tree->MappedCount()));
  main.RunFiles().UpdateTreeMenu(tree->Selected());
  EXPECT_FALSE(hide->isEnabled());

  // Ctrl+H in the tree switches the listing of hidden entries off again.
  SelectPaths({run});
  QKeyEvent ctrlH(QEvent::KeyPress, Qt::Key_H, Qt::ControlModifier);
  QApplication::sendEvent(tree, &ctrlH);
  tree->WaitForListings(2000);
  EXPECT_FALSE(showHidden->isChecked());
  EXPECT_FALSE(tree->ShowHidden());
  EXPECT_EQ(tree->GetNodeAtPath(twin), nullptr);
}

// A default mapped folder named in the settings is mapped once, at the first
// start after it was named, and the tree opens there.
TEST_F(MainRunsTest, TheDefaultMappedFolderIsMadeOnce) {
  const std::string shop = dir_.Path() + "/shop runs";
  std::filesystem::create_directories(shop);
  const std::string pull = WriteRunFile("shop runs/Pull_001.drf");
  {
    platform::Registry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Quendal Research Inc.\\Talmik7", true));
    reg.WriteString("DefaultMapPath", shop);
    reg.WriteString("DefaultMapName", "Shop");
  }
  TMain& main = Main();
  EXPECT_EQ(main.RunFiles().Tree()->MappedCount(), 1);
  EXPECT_NE(main.RunFiles().Tree()->GetNodeAtMappedPath(shop, "Shop"), nullptr);
  std::string path, name;
  bool mapped = false;
  main.RunFiles().LoadTreeExpansion(path, mapped, name);
  EXPECT_EQ(path, shop);
  EXPECT_TRUE(mapped);
  EXPECT_EQ(name, "Shop");
  // The runs lying directly in it are listed.
  main.RunFiles().Tree()->WaitForListings(2000);
  EXPECT_NE(main.RunFiles().Tree()->GetNodeAtMappedPath(pull, "Shop"), nullptr);
  platform::Registry reg;
  ASSERT_TRUE(reg.OpenKey("\\Software\\Quendal Research Inc.\\Talmik7", false));
  EXPECT_TRUE(reg.ReadBool("CreatedDefaultMap", false));
}

}  // namespace
}  // namespace talmik7::shell
