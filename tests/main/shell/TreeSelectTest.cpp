// Selecting several runs in the tree with Ctrl and Shift, by mouse and keys,
// and dragging them: onto another folder (moved, copied with Ctrl), onto
// the root (mapped), onto a name another program takes meanwhile; new
// folders, deleting a folder that holds a map, and the trash Delete uses.
#include <sys/stat.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <filesystem>
#include <functional>
#include <memory>

#include "EventWaits.h"
#include "MainTestSupport.h"
#include "runfiles/FileTransfer.h"
#include "runfiles/QKTreeView.h"

namespace talmik7::shell {
namespace {

namespace fs = std::filesystem;

class TreeSelectTest : public MainRunsTest {
 protected:
  TQKTreeView& Tree() { return *Main().RunFiles().Tree(); }
  void ShowWindow() {
    Main().resize(1000, 700);
    Main().show();
    QApplication::processEvents();
  }
  QPoint At(const std::string& path) {
    // Opening the folders on the way moves the focus: only when needed.
    TTreeNode* node = Tree().GetNodeAtPath(path);
    if (!node) node = Node(path);
    EXPECT_NE(node, nullptr) << path;
    Tree().scrollTo(Tree().IndexOf(node));
    return Tree().visualRect(Tree().IndexOf(node)).center();
  }
  void Click(const std::string& path, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    const QPoint p = At(path);
    QWidget* v = Tree().viewport();
    const QPointF g = v->mapToGlobal(QPointF(p));
    QMouseEvent press(QEvent::MouseButtonPress, p, g, Qt::LeftButton, Qt::LeftButton, mods);
    QApplication::sendEvent(v, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, p, g, Qt::LeftButton, Qt::NoButton, mods);
    QApplication::sendEvent(v, &release);
  }
  void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent e(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(&Tree(), &e);
  }
  // F2 on `path`, `name` typed into the editor and Enter.
  void RenameWithF2(const std::string& path, const QString& name) {
    Click(path);
    Key(Qt::Key_F2);
    auto* editor = Tree().findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText(name);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(editor, &enter);
  }
  // The selection as the tree hands it on, names only, in folder order.
  std::string Selection() {
    std::string names;
    const std::string paths = Tree().SelPaths();
    std::size_t from = 0;
    for (std::size_t nul = paths.find('\0'); nul != std::string::npos; nul = paths.find('\0', from)) {
      names += (names.empty() ? "" : " ") + fs::path(paths.substr(from, nul - from)).filename().string();
      from = nul + 1;
    }
    return names;
  }
  std::string Focused() {
    const TTreeNode* n = Tree().Selected();
    return n ? fs::path(n->Data.Path).filename().string() : std::string();
  }
  // Drags the tree's selection to a node and drops it there; false when the
  // tree refused the drop.
  bool DragTo(const QPoint& at, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    std::unique_ptr<QMimeData> mime(Tree().DragData());
    if (!mime) return false;
    QWidget* v = Tree().viewport();
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(at, actions, mime.get(), Qt::LeftButton, mods);
    QApplication::sendEvent(v, &enter);
    QDragMoveEvent move(at, actions, mime.get(), Qt::LeftButton, mods);
    QApplication::sendEvent(v, &move);
    if (!move.isAccepted()) {
      QDragLeaveEvent leave;
      QApplication::sendEvent(v, &leave);
      return false;
    }
    QDropEvent drop(QPointF(at), actions, mime.get(), Qt::LeftButton, mods);
    QApplication::sendEvent(v, &drop);
    Tree().WaitForListings(5000);
    return drop.isAccepted();
  }
  void Files(const std::vector<std::string>& names) {
    for (const std::string& n : names) {
      fs::create_directories(fs::path(dir_.Path() + "/" + n).parent_path());
      WriteRunFile(n);
    }
  }
};

TEST_F(TreeSelectTest, CtrlAndShiftSelectWithinOneFolderOnly) {
  Files({"one/a.drf", "one/b.drf", "one/c.drf", "one/d.drf", "two/x.drf"});
  ShowWindow();
  const std::string one = dir_.Path() + "/one/", two = dir_.Path() + "/two/";
  Node(two + "x.drf");
  const struct {
    const char* step;
    std::string path;
    Qt::KeyboardModifiers mods;
    const char* selection;
  } clicks[] = {
      {"click", one + "a.drf", Qt::NoModifier, "a.drf"},
      {"ctrl adds", one + "c.drf", Qt::ControlModifier, "a.drf c.drf"},
      {"ctrl in another folder starts anew", two + "x.drf", Qt::ControlModifier, "x.drf"},
      {"click", one + "b.drf", Qt::NoModifier, "b.drf"},
      {"shift takes the range", one + "d.drf", Qt::ShiftModifier, "b.drf c.drf d.drf"},
      {"ctrl takes one out", one + "c.drf", Qt::ControlModifier, "b.drf d.drf"},
      {"shift from the anchor upwards", one + "a.drf", Qt::ShiftModifier, "a.drf b.drf"},
      {"a click on the selection keeps that node alone", one + "b.drf", Qt::NoModifier, "b.drf"},
  };
  for (const auto& c : clicks) {
    SCOPED_TRACE(c.step);
    Click(c.path, c.mods);
    EXPECT_EQ(Selection(), c.selection);
  }

  // The keys: Shift+Down extends, Ctrl+Up moves the focus without
  // selecting, Ctrl+Space takes the focused node in.
  Click(one + "a.drf");
  Key(Qt::Key_Down, Qt::ShiftModifier);
  Key(Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(Selection(), "a.drf b.drf c.drf");
  Click(one + "d.drf");
  Key(Qt::Key_Up, Qt::ControlModifier);
  Key(Qt::Key_Up, Qt::ControlModifier);
  EXPECT_EQ(Focused(), "b.drf");
  EXPECT_EQ(Selection(), "d.drf");
  Key(Qt::Key_Space, Qt::ControlModifier);
  EXPECT_EQ(Selection(), "b.drf d.drf");
  fs::create_directories(std::string(TALMIK7_TEST_BIN_DIR) + "/shots");
  Tree().grab().save(QString(TALMIK7_TEST_BIN_DIR) + "/shots/tree-selection.png");
  Key(Qt::Key_Up, Qt::ShiftModifier);
  EXPECT_EQ(Focused(), "a.drf");
  EXPECT_EQ(Selection(), "a.drf b.drf");
  // A plain move of the focus selects that node alone.
  Key(Qt::Key_Down);
  EXPECT_EQ(Selection(), "b.drf");

  // Ctrl+Down into the next folder moves the focus only, as within one; Ctrl+Space
  // there starts the selection anew in that folder, and Ctrl+Up back leaves it.
  Click(one + "d.drf");
  Key(Qt::Key_Down, Qt::ControlModifier);
  EXPECT_EQ(Focused(), "two");
  EXPECT_EQ(Selection(), "d.drf");
  Key(Qt::Key_Down, Qt::ControlModifier);
  EXPECT_EQ(Focused(), "x.drf");
  EXPECT_EQ(Selection(), "d.drf");
  Key(Qt::Key_Space, Qt::ControlModifier);
  EXPECT_EQ(Selection(), "x.drf");
  Key(Qt::Key_Up, Qt::ControlModifier);
  Key(Qt::Key_Up, Qt::ControlModifier);
  EXPECT_EQ(Focused(), "d.drf");
  EXPECT_EQ(Selection(), "x.drf");
}

TEST_F(TreeSelectTest, DraggedRunsMoveIntoAFolderOrCopyWithCtrlAndAFolderOnTheRootIsMapped) {
  Files({"one/a.drf", "one/b.drf", "one/c.drf", "two/x.drf", "three/sub/y.drf"});
  ShowWindow();
  const std::string one = dir_.Path() + "/one/", two = dir_.Path() + "/two";
  Node(two + "/x.drf");
  Node(dir_.Path() + "/three/sub/y.drf");
  Click(one + "a.drf");
  Click(one + "b.drf", Qt::ControlModifier);
  ASSERT_TRUE(DragTo(At(two)));
  EXPECT_TRUE(fs::exists(two + "/a.drf"));
  EXPECT_TRUE(fs::exists(two + "/b.drf"));
  EXPECT_FALSE(fs::exists(one + "a.drf"));
  EXPECT_TRUE(fs::exists(one + "c.drf"));

  // With Ctrl held the dragged run is copied.
  Click(one + "c.drf");
  ASSERT_TRUE(DragTo(At(two), Qt::ControlModifier));
  EXPECT_TRUE(fs::exists(two + "/c.drf"));
  EXPECT_TRUE(fs::exists(one + "c.drf"));

  // A run onto a run, a folder onto itself or its own parent: refused.
  Click(one + "c.drf");
  EXPECT_FALSE(DragTo(At(two + "/x.drf")));
  EXPECT_FALSE(DragTo(At(dir_.Path() + "/one")));
  // Runs onto the root: refused; one folder onto the root is mapped.
  const QPoint root = Tree().visualRect(Tree().IndexOf(Tree().Root())).center();
  EXPECT_FALSE(DragTo(root));
  Click(dir_.Path() + "/three/sub");
  const int maps = Tree().MappedCount();
  ASSERT_TRUE(DragTo(root));
  EXPECT_EQ(Tree().MappedCount(), maps + 1);
  EXPECT_EQ(Tree().Root()->Child(0)->Data.Path, dir_.Path() + "/three/sub");
  EXPECT_TRUE(fs::exists(dir_.Path() + "/three/sub/y.drf"));
  EXPECT_TRUE(prompt_->Prompts().empty());
}

TEST_F(TreeSelectTest, AFolderHeldUnderADragOpensAndTheTreeScrollsAtItsEdge) {
  Files({"one/a.drf", "closed/z.drf"});
  for (int i = 0; i < 60; ++i) fs::create_directories(dir_.Path() + "/f" + std::to_string(100 + i));
  ShowWindow();
  Click(dir_.Path() + "/one/a.drf");
  TTreeNode* closed = Tree().GetNodeAtPath(dir_.Path() + "/closed");
  ASSERT_NE(closed, nullptr);
  ASSERT_FALSE(Tree().IsExpanded(closed));
  std::unique_ptr<QMimeData> mime(Tree().DragData());
  ASSERT_NE(mime, nullptr);
  QWidget* v = Tree().viewport();
  const auto dragOver = [&](QPoint at) {
    QDragMoveEvent move(at, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(v, &move);
  };
  const auto wait = [](int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
  };
  Tree().scrollTo(Tree().IndexOf(closed));
  QDragEnterEvent enter(Tree().visualRect(Tree().IndexOf(closed)).center(), Qt::MoveAction, mime.get(), Qt::LeftButton,
                        Qt::NoModifier);
  QApplication::sendEvent(v, &enter);
  dragOver(Tree().visualRect(Tree().IndexOf(closed)).center());
  EXPECT_TRUE(Tree().Dragging());
  wait(TQKTreeView::kScrollTickMs * 2 + 150);
  EXPECT_TRUE(Tree().IsExpanded(closed));

  // Held at the bottom edge the tree scrolls down.
  const int top = Tree().verticalScrollBar()->value();
  dragOver(QPoint(v->width() / 2, v->height() - 2));
  wait(TQKTreeView::kScrollTickMs * 2 + 50);
  EXPECT_GT(Tree().verticalScrollBar()->value(), top);
  QDragLeaveEvent leave;
  QApplication::sendEvent(v, &leave);
  EXPECT_FALSE(Tree().Dragging());
}

TEST_F(TreeSelectTest, NewFoldersAreNumberedAndDeletingAFolderTakesTheMapInsideIt) {
  Files({"runs/pulls/a.drf"});
  ShowWindow();
  const std::string runs = dir_.Path() + "/runs";
  for (const char* expected : {"New Folder", "New Folder (2)", "New Folder (3)"}) {
    Click(runs);
    Main().Action(TCommand::NewDir)->trigger();
    EXPECT_TRUE(fs::is_directory(runs + "/" + expected)) << expected;
  }
  for (int i = 4; i <= 10; ++i) fs::create_directory(runs + "/New Folder (" + std::to_string(i) + ")");
  Click(runs);
  Main().Action(TCommand::NewDir)->trigger();
  EXPECT_FALSE(fs::exists(runs + "/New Folder (11)"));
  ASSERT_FALSE(prompt_->Prompts().empty());
  EXPECT_NE(prompt_->Prompts().back().text.find("Unable to create the folder"), std::string::npos);

  // The pulls folder mapped, then the runs folder that holds it deleted.
  ASSERT_EQ(Tree().MapPath(runs + "/pulls", "Pulls"), MapResult::Done);
  const int maps = Tree().MappedCount();
  Click(runs);
  prompt_->Answer(platform::IDOK);
  Main().Action(TCommand::Delete)->trigger();
  EXPECT_FALSE(fs::exists(runs));
  EXPECT_EQ(Tree().MappedCount(), maps - 1);
  for (int i = 0; i < Tree().MappedCount(); ++i) EXPECT_NE(Tree().Root()->Child(i)->Text, "Pulls");
}

// The tree's menu offers a command only where it acts, and it acts on what
// the operator sees selected: never on a node that has only the focus.
TEST_F(TreeSelectTest, TheMenuOffersOnlyWhatActsOnWhatIsSelected) {
  Files({"runs/z.drf", "runs/y.drf"});
  fs::create_directories(dir_.Path() + "/runs/folder");
  ShowWindow();
  const std::string runs = dir_.Path() + "/runs";
  Node(runs + "/z.drf");
  QMenu* menu = Main().RunFiles().PopupMenu();
  // A right click beside the entries: the menu of the selection as it is.
  const auto menuBeside = [&] {
    menu->hide();
    const QPoint below(4, Tree().viewport()->height() - 4);
    EXPECT_FALSE(Tree().indexAt(below).isValid());
    QContextMenuEvent click(QContextMenuEvent::Mouse, below, Tree().viewport()->mapToGlobal(below));
    QApplication::sendEvent(Tree().viewport(), &click);
    EXPECT_TRUE(menu->isVisible());
  };
  const auto offered = [&] {
    std::string names;
    for (QAction* a : menu->actions())
      if (a->isEnabled() && !a->isSeparator() && !a->menu())
        names += (names.empty() ? "" : " ") + a->objectName().toStdString();
    return names;
  };
  const std::string always = "DetailsAction ShowHiddenAction RecursiveAction FindRunFile RefreshTreeAction";

  // The run folder with the focus only (Ctrl+click takes it out of the
  // selection): nothing acts on it, by menu, key or tool bar.
  Click(runs);
  ASSERT_TRUE(Main().Action(TCommand::NewDir)->isEnabled());
  Click(runs, Qt::ControlModifier);
  ASSERT_EQ(Focused(), "runs");
  ASSERT_EQ(Selection(), "");
  // The tree's tool bar follows at once.
  test::RunEventsUntil([&] { return !Main().Action(TCommand::NewDir)->isEnabled(); });
  for (TCommand c : {TCommand::NewDir, TCommand::MapDir}) EXPECT_FALSE(Main().Action(c)->isEnabled()) << CommandName(c);
  menuBeside();
  EXPECT_EQ(offered(), always);
  menu->grab().save(ShotFile("tree-menu-nothing-selected"));
  menu->hide();
  for (int key : {Qt::Key_Delete, Qt::Key_F2}) Key(key);
  EXPECT_EQ(Tree().findChild<QLineEdit*>(), nullptr);
  EXPECT_TRUE(prompt_->Prompts().empty());
  EXPECT_TRUE(fs::is_directory(runs));

  // A run selected and the focus moved on to the folder beside it (Ctrl and
  // an arrow key): the commands are the run's, and act on the run.
  TTreeNode* run = Tree().GetNodeAtPath(runs + "/y.drf");
  TTreeNode* folder = Tree().GetNodeAtPath(runs + "/folder");
  ASSERT_TRUE(run && folder);
  Click(runs + "/y.drf");
  Key(folder->Row < run->Row ? Qt::Key_Up : Qt::Key_Down, Qt::ControlModifier);
  ASSERT_EQ(Focused(), "folder");
  ASSERT_EQ(Selection(), "y.drf");
  menuBeside();
  EXPECT_EQ(offered(), "LoadRuns CutAction CopyAction Delete Rename Renumber HideAction " + always);
  EXPECT_EQ(Main().Action(TCommand::LoadRuns)->text(), "Load Run");
  Main().Action(TCommand::LoadRuns)->trigger();
  menu->hide();
  EXPECT_EQ(Main().GraphView().LoadedRuns(), std::vector<std::string>{runs + "/y.drf"});

  // Runs marked by Copy, two runs selected: nothing takes them in.
  Click(runs + "/z.drf");
  Key(Qt::Key_C, Qt::ControlModifier);
  Click(runs + "/y.drf", Qt::ControlModifier);
  ASSERT_EQ(Selection(), "y.drf z.drf");
  menuBeside();
  EXPECT_EQ(offered(), "LoadRuns CutAction CopyAction Delete Renumber HideAction " + always);
  menu->grab().save(ShotFile("tree-menu-two-runs"));
  menu->hide();
  // A folder: they go into it.
  Click(runs + "/folder");
  menuBeside();
  EXPECT_EQ(offered(), "NewDir CutAction CopyAction PasteAction Delete Rename Renumber MapDir HideAction " + always);
  menu->hide();
}

// The questions and messages of Delete and Rename come in the window's
// language: what goes to the trash, what only leaves the tree (a mapped
// folder), and what could not go. A rename the file system refuses is told.
TEST_F(TreeSelectTest, DeleteAndRenameSpeakTheWindowsLanguage) {
  Files({"runs/a.drf", "runs/b.drf", "runs/c.drf", "pulls/p.drf"});
  ShowWindow();
  const std::string runs = dir_.Path() + "/runs";
  ASSERT_EQ(Tree().MapPath(dir_.Path() + "/pulls", "Pulls"), MapResult::Done);
  ChooseLanguage(Main(), 1031);

  Click(runs + "/a.drf");
  prompt_->Answer(platform::IDOK);
  Key(Qt::Key_Delete);
  ASSERT_EQ(prompt_->Prompts().size(), 1u);
  EXPECT_EQ(prompt_->Prompts()[0].text, "In den Papierkorb verschieben:\n" + runs + "/a.drf");
  EXPECT_EQ(prompt_->Prompts()[0].caption, "Löschen");
  EXPECT_FALSE(fs::exists(runs + "/a.drf"));

  // The mapped folder only leaves the tree, and the question says so.
  Tree().Select(Tree().Root()->Child(0));
  ASSERT_EQ(Tree().Root()->Child(0)->Text, "Pulls");
  prompt_->Answer(platform::IDOK);
  Key(Qt::Key_Delete);
  ASSERT_EQ(prompt_->Prompts().size(), 2u);
  EXPECT_EQ(
      prompt_->Prompts()[1].text,
      "Aus der Baumansicht entfernen (die Ordner selbst bleiben, wo sie sind):\nPulls (" + dir_.Path() + "/pulls)");
  EXPECT_TRUE(fs::exists(dir_.Path() + "/pulls/p.drf"));

  // The trash refuses the run: it stays, and the operator hears which.
  struct NoTrash : TFileOps {
    bool MoveToTrash(const fs::path&) override { return false; }
  } noTrash;
  Tree().SetFileOps(noTrash);
  Click(runs + "/b.drf");
  prompt_->Answer(platform::IDOK);
  Key(Qt::Key_Delete);
  ASSERT_EQ(prompt_->Prompts().size(), 4u);
  EXPECT_EQ(prompt_->Prompts()[3].text, "Diese konnten nicht in den Papierkorb verschoben werden:\n" + runs + "/b.drf");
  EXPECT_TRUE(fs::exists(runs + "/b.drf"));

  // F2 and the name of a run that is there: both keep their names, and why is told.
  ASSERT_NO_FATAL_FAILURE(RenameWithF2(runs + "/b.drf", "c.drf"));
  ASSERT_TRUE(test::RunEventsUntil([&] { return prompt_->Prompts().size() == 5u; }));
  EXPECT_EQ(prompt_->Prompts()[4].text,
            "\"b.drf\" kann nicht in \"c.drf\" umbenannt werden: ein Eintrag dieses Namens existiert bereits.");
  EXPECT_TRUE(fs::exists(runs + "/b.drf"));
  EXPECT_TRUE(fs::exists(runs + "/c.drf"));
  LeaveInEnglishOffTheDyno();
}

// A home whose trash cannot be made (a plain file named Trash): Delete
// leaves the run where it was and says so, and puts nothing in the folder the
// program was started from.
TEST_F(TreeSelectTest, ATrashThatCannotBeMadeLeavesTheRunWhereItWas) {
  Files({"runs/a.drf", "data/Trash", "started/keep"});
  ShowWindow();
  const std::string run = dir_.Path() + "/runs/a.drf";
  const char* oldData = std::getenv("XDG_DATA_HOME");
  const std::string keptData = oldData ? oldData : "";
  ::setenv("XDG_DATA_HOME", (dir_.Path() + "/data").c_str(), 1);
  const fs::path oldCwd = fs::current_path();
  fs::current_path(dir_.Path() + "/started");

  Click(run);
  prompt_->Answer(platform::IDOK);
  Key(Qt::Key_Delete);

  fs::current_path(oldCwd);
  if (oldData)
    ::setenv("XDG_DATA_HOME", keptData.c_str(), 1);
  else
    ::unsetenv("XDG_DATA_HOME");
  ASSERT_EQ(prompt_->Prompts().size(), 2u);
  EXPECT_EQ(prompt_->Prompts()[1].text, "These could not be moved to the trash:\n" + run);
  EXPECT_TRUE(fs::exists(run));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.Path() + "/started"), fs::directory_iterator()), 1);
}

// Another program takes a name after the tree has looked and before it
// acts: a run dragged (moved), one dragged with Ctrl (copied), one renamed
// with F2. What took the name stays; the operator is asked or told.
TEST_F(TreeSelectTest, ANameTakenDuringADragOrARenameIsLeftAsItIs) {
  Files({"one/a.drf", "one/b.drf", "two/x.drf"});
  ShowWindow();
  const std::string one = dir_.Path() + "/one/", two = dir_.Path() + "/two/";
  struct Taking : TFileOps {
    std::error_code Rename(const fs::path& from, const fs::path& to) override {
      Take(to);
      return TFileOps::Rename(from, to);
    }
    std::error_code CopyFile(const fs::path& from, const fs::path& to) override {
      Take(taken);
      return TFileOps::CopyFile(from, to);
    }
    void Take(const fs::path& name) {
      if (!taken.empty()) test::WriteFile(name.string(), std::string("theirs"));
      taken.clear();
    }
    fs::path taken;  // the name, once; empty: none
  } ops;
  Tree().SetFileOps(ops);
  Node(two + "x.drf");
  for (const Qt::KeyboardModifiers mods :
       {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ControlModifier)}) {
    SCOPED_TRACE(mods == Qt::NoModifier ? "moved" : "copied");
    fs::remove(two + "a.drf");
    ops.taken = two + "a.drf";
    prompt_->Clear();
    prompt_->Answer(platform::IDNO);
    Click(one + "a.drf");
    ASSERT_TRUE(DragTo(At(dir_.Path() + "/two"), mods));
    ASSERT_EQ(prompt_->Prompts().size(), 1u);
    EXPECT_NE(prompt_->Prompts()[0].text.find("already exists"), std::string::npos);
    EXPECT_EQ(test::ReadText(two + "a.drf"), "theirs");
    EXPECT_TRUE(fs::exists(one + "a.drf"));
  }

  prompt_->Clear();
  ops.taken = one + "c.drf";
  ASSERT_NO_FATAL_FAILURE(RenameWithF2(one + "b.drf", "c.drf"));
  ASSERT_TRUE(test::RunEventsUntil([&] { return prompt_->Prompts().size() == 1u; }));
  EXPECT_EQ(prompt_->Prompts()[0].text, "\"b.drf\" cannot be renamed to \"c.drf\": an entry of that name exists.");
  EXPECT_EQ(test::ReadText(one + "c.drf"), "theirs");
  EXPECT_TRUE(fs::exists(one + "b.drf"));
}

// A home trash that others could reach (a link, a folder the group or all
// may write, a link for its files): Delete leaves the run where it was,
// says so, and puts nothing where the link leads.
TEST_F(TreeSelectTest, DeleteUsesTheHomesTrashOnlyWhereItIsTheOperatorsAlone) {
  Files({"runs/a.drf"});
  ShowWindow();
  const std::string run = dir_.Path() + "/runs/a.drf";
  const std::string trash = dir_.Path() + "/data/Trash", elsewhere = dir_.Path() + "/elsewhere";
  const struct {
    const char* name;
    std::function<void()> make;
  } cases[] = {
      {"a link", [&] { fs::create_directory_symlink(elsewhere, trash); }},
      {"open to the group",
       [&] {
         fs::create_directories(trash);
         ::chmod(trash.c_str(), 0770);
       }},
      {"open to all",
       [&] {
         fs::create_directories(trash);
         ::chmod(trash.c_str(), 0777);
       }},
      {"its files a link",
       [&] {
         fs::create_directories(trash);
         ::chmod(trash.c_str(), 0700);
         fs::create_directory_symlink(elsewhere, trash + "/files");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(trash);
    fs::remove_all(elsewhere);
    fs::create_directories(elsewhere);
    c.make();
    prompt_->Clear();
    Click(run);
    prompt_->Answer(platform::IDOK);
    Key(Qt::Key_Delete);
    ASSERT_EQ(prompt_->Prompts().size(), 2u);
    EXPECT_EQ(prompt_->Prompts()[1].text, "These could not be moved to the trash:\n" + run);
    EXPECT_TRUE(fs::exists(run));
    EXPECT_TRUE(fs::is_empty(elsewhere));
  }
}

}  // namespace
}  // namespace talmik7::shell
