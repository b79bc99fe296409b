// Listing, sorting, hidden entries, the restrict-level rule, refreshing,
// details, hints, slow folders and moving the control.
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QHelpEvent>
#include <QWidget>
#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "TreeTestBase.h"
#include "runfiles/TreeExpansion.h"

namespace talmik7::test {
namespace {

using TreeListing = TreeTest;

// The files are made in another order than expected, so the listing has to sort them. "A.DRF" is
// listed beside "b.drf", so the extension is taken in either letter case.
TEST_F(TreeListing, FoldersPrecedeFilesCaseInsensitiveAndHiddenEntriesFollowShowHidden) {
  for (const char* d : {"beta", "Alpha", "gamma", ".hidden"}) Mkdir(d);
  RunFile("b.drf");
  RunFile("A.DRF");
  RunFile(".secret.drf");
  TextFile("notes.txt");
  MakeTree();
  tree_->Expand(Drive());
  EXPECT_EQ(Labels(Drive()), (QStringList{"Alpha", "beta", "gamma", "A.DRF", "b.drf"}));

  tree_->SetShowHidden(true);  // refreshes and keeps the drive open
  ASSERT_TRUE(tree_->IsExpanded(Drive()));
  const QStringList shown = Labels(Drive());
  // Only the presence of the dot-names is checked here, so their place among the other entries is
  // left open.
  EXPECT_TRUE(shown.contains(".hidden") && shown.contains(".secret.drf"));
  EXPECT_TRUE(ChildNamed(Drive(), ".hidden")->Ghosted);
  EXPECT_TRUE(ChildNamed(Drive(), ".hidden")->Data.IsFolder);
  EXPECT_FALSE(ChildNamed(Drive(), "Alpha")->Ghosted);
  // A rejected file is not a hidden one: showing hidden entries does not bring it in.
  EXPECT_FALSE(shown.contains("notes.txt"));

  // This takes effect without a Refresh from the caller. Hidden entries are still shown, so the
  // count below covers ".secret.drf" too, and ignoring letter case makes it cover "A.DRF".
  tree_->SetShowFiles(false);
  EXPECT_EQ(Labels(Drive()).filter(".drf", Qt::CaseInsensitive).size(), 0);
}

// Before a folder is listed, its mark says only that it holds something. "rejected" therefore has
// one although its text file will never be a row, while "empty" has none; listing the folder
// settles it.
TEST_F(TreeListing, FolderOfRejectedFilesShowsExpandMarkThatGoesOnExpanding) {
  Mkdir("rejected");
  TextFile("rejected/a.txt");
  Mkdir("empty");
  Mkdir("runs");
  RunFile("runs/r.drf");
  MakeTree();
  tree_->Expand(Drive());
  TTreeNode* rejected = ChildNamed(Drive(), "rejected");
  ASSERT_NE(rejected, nullptr);
  // The index is used again after the expansion. A plain QModelIndex does not follow row changes,
  // which is enough here because "rejected" gains no rows.
  const QModelIndex index = tree_->IndexOf(rejected);
  EXPECT_TRUE(tree_->Model()->hasChildren(index));
  EXPECT_FALSE(tree_->Model()->hasChildren(tree_->IndexOf(ChildNamed(Drive(), "empty"))));

  tree_->expand(index);  // as a click on the mark does
  EXPECT_EQ(rejected->Count(), 0);
  EXPECT_FALSE(tree_->Model()->hasChildren(index));

  TTreeNode* runs = ChildNamed(Drive(), "runs");
  tree_->expand(tree_->IndexOf(runs));
  EXPECT_EQ(Labels(runs), QStringList{"r.drf"});
}

// Expected holds all the drive's labels, the folder included, so each case checks the files' order
// and the folder's place together.
struct SortCase {
  TSort method;
  QStringList expected;
};

// The four expected orders all differ, so a method that changes nothing is caught. The folder is
// named "zz" so that it would come last if it were sorted among the files.
TEST_F(TreeListing, SortMethodsOrderFilesAndKeepFoldersFirst) {
  Mkdir("zz");
  // The titles run alpha, Mike, Zulu when letter case is ignored, giving B, c, a; a byte-wise
  // order would put "alpha" last. The types run AG, NG, RO, giving c, B, a.
  RunFile("a.drf", "Zulu", "RO");
  RunFile("B.drf", "alpha", "NG");
  RunFile("c.drf", "Mike", "AG");
  // Times are set by hand, ten seconds apart, because files written one after another could carry
  // the same time. They make B the oldest and c the newest.
  SetModified("a.drf", 1'600'000'020);
  SetModified("B.drf", 1'600'000'010);
  SetModified("c.drf", 1'600'000'030);
  MakeTree();
  tree_->Expand(Drive());
  const SortCase cases[] = {
      {srtTitle, {"zz", "B.drf", "c.drf", "a.drf"}},  // titles from the run headers
      {srtDate, {"zz", "B.drf", "a.drf", "c.drf"}},   // older first
      {srtType, {"zz", "c.drf", "B.drf", "a.drf"}},   // run type codes
      {srtName, {"zz", "a.drf", "B.drf", "c.drf"}},
  };
  // All methods run on one open tree, so each must re-sort rows that the method before it left in
  // another order.
  for (const SortCase& c : cases) {
    tree_->SetSortMethod(c.method);
    EXPECT_EQ(Labels(Drive()), c.expected) << "method " << c.method;
  }
}

// The mapped folder is at level 1, so l2, l3 and l4 are at levels 2, 3 and 4. A run lies in each
// folder, and only the one in l4 may show.
TEST_F(TreeListing, RestrictLevelListsFilesOnlyThreeFoldersBelowAMappedFolder) {
  Mkdir("m/l2/l3/l4");
  RunFile("m/f1.drf");
  RunFile("m/l2/f2.drf");
  RunFile("m/l2/l3/f3.drf");
  RunFile("m/l2/l3/l4/f4.drf");
  MakeTree();
  ASSERT_EQ(tree_->MapPath(P("m"), "Runs"), MapResult::Done);
  // SetExpansionState takes this flag by reference and can change it, so a variable is passed and
  // set again before each call.
  bool mapped = true;
  tree_->SetExpansionState(P("m/l2/l3/l4"), mapped, "Runs");
  TTreeNode* top = tree_->Root()->Child(0);
  // The same folder can also be reached under the drive, so the mapped name is needed to get the
  // node below the map.
  TTreeNode* l4 = tree_->GetNodeAtMappedPath(P("m/l2/l3/l4"), "Runs");
  ASSERT_EQ(l4->Level(), 4);
  EXPECT_EQ(Labels(top), QStringList{"l2"});
  EXPECT_EQ(Labels(top->Child(0)), QStringList{"l3"});
  EXPECT_EQ(Labels(top->Child(0)->Child(0)), QStringList{"l4"});
  EXPECT_EQ(Labels(l4), QStringList{"f4.drf"});

  // Below a drive the rule does not apply.
  mapped = false;
  tree_->SetExpansionState(P("m/l2"), mapped, "");
  EXPECT_EQ(Labels(tree_->GetNodeAtPath(P("m"))), (QStringList{"l2", "f1.drf"}));

  // The top node is fetched again after the Refresh instead of using the earlier pointer, since a
  // refresh can replace nodes.
  tree_->SetRestrictLevel(false);
  tree_->Refresh();
  EXPECT_EQ(Labels(tree_->Root()->Child(0)), (QStringList{"l2", "f1.drf"}));
}

TEST_F(TreeListing, RefreshKeepsExpandedFoldersAndReselectsByPath) {
  Mkdir("a/b/c");
  Mkdir("m/x/y");
  RunFile("a/b/run.drf");
  MakeTree();
  ASSERT_EQ(tree_->MapPath(P("m"), "Map"), MapResult::Done);
  bool mapped = true;
  tree_->SetExpansionState(P("m/x"), mapped, "Map");
  mapped = false;
  // Opening a second folder leaves the mapped one open, so the Refresh has two separate branches
  // to restore.
  tree_->SetExpansionState(P("a/b"), mapped, "");
  tree_->Select(tree_->GetNodeAtPath(P("a/b/run.drf")));
  // Made after the listing, so its label shows up only if Refresh really reads the folder again.
  Mkdir("a/b/new");

  tree_->Refresh();
  EXPECT_TRUE(tree_->IsExpanded(tree_->GetNodeAtPath(P("a/b"))));
  EXPECT_TRUE(tree_->IsExpanded(tree_->GetNodeAtMappedPath(P("m/x"), "Map")));
  // GetNodeAtMappedPath returns the deepest listed folder on the way, so it would give the map
  // itself if "x" were lost. Comparing the path rules that out.
  EXPECT_EQ(tree_->GetNodeAtMappedPath(P("m/x"), "Map")->Data.Path, P("m/x"));
  EXPECT_EQ(Labels(tree_->GetNodeAtPath(P("a/b"))), (QStringList{"c", "new", "run.drf"}));
  ASSERT_NE(tree_->Selected(), nullptr);
  EXPECT_EQ(tree_->Selected()->Data.Path, P("a/b/run.drf"));
  EXPECT_EQ(tree_->SelectedPaths(), std::vector<std::string>{P("a/b/run.drf")});

  // A selection inside a mapped folder comes back there, not under the drive.
  tree_->Select(tree_->GetNodeAtMappedPath(P("m/x"), "Map"));
  tree_->Refresh();
  // The folder m/x has the same path under the drive and under the map, so comparing paths could
  // not tell them apart. The mapped node above the selection does.
  EXPECT_EQ(tree_->FindMappedNode(tree_->Selected()), tree_->Root()->Child(0));
}

// The handler's text is kept in the node and handed back to it at the next paint. While "fill" is
// empty the handler leaves the details empty, so the second grab has to ask again.
TEST_F(TreeListing, DetailsAreAskedAtEveryPaintUntilFilled) {
  RunFile("r.drf");
  MakeTree();
  tree_->resize(400, 200);
  tree_->Expand(Drive());
  int asked = 0;
  std::string fill;
  tree_->OnCanDisplayDetails = [&](TTreeNode* node, std::string& details, bool& canDisplay) {
    EXPECT_FALSE(node->Data.IsFolder);
    EXPECT_TRUE(canDisplay);
    ++asked;
    if (details.empty()) details = fill;
  };
  Grab();
  EXPECT_EQ(asked, 0);  // details off: never asked
  tree_->SetDisplayDetails(true);
  const QImage empty = Grab();
  // The counts are compared only as greater, because one grab may paint a row more than once.
  const int afterFirst = asked;
  EXPECT_GT(afterFirst, 0);
  Grab();
  EXPECT_GT(asked, afterFirst);
  fill = "12/31/2024 10:00:00";
  const QImage filled = Grab();
  EXPECT_EQ(Drive()->Child(0)->Data.Details, fill);
  EXPECT_NE(empty, filled);  // the bracketed text is drawn

  // The main window's handler: the run's date text, cached in the node.
  Drive()->Child(0)->Data.Details.clear();
  // The node's text was cleared just before, as the one left by the first handler would satisfy
  // the check by itself.
  tree_->OnCanDisplayDetails = RunFileDetails;
  Grab();
  EXPECT_FALSE(Drive()->Child(0)->Data.Details.empty());
}

// Rows copied from their pictures look exactly as rows drawn afresh: plain
// rows, a run with its details, a name too long for the control, a hidden
// (faded) entry and the selected row; and again once a row's details and
// the selection change, and once the column fits its widest row.
TEST_F(TreeListing, RowsCopiedFromTheirPicturesLookAsDrawnAfresh) {
  RunFile("a.drf");
  RunFile("b.drf");
  RunFile("a_run_whose_name_is_far_wider_than_the_control_it_is_listed_in.drf");
  RunFile(".hidden.drf");
  Mkdir("sub");
  MakeTree();
  tree_->SetShowHidden(true);
  tree_->resize(220, 200);
  tree_->Expand(Drive());
  // A listing that came between two grabs would change the picture for a reason that has nothing
  // to do with copying, so all rows must be there first.
  ASSERT_TRUE(tree_->WaitForListings(10000));
  std::string details = "12/31/2024 10:00:00";
  // The handler captures "details" by reference, so assigning the variable later changes what the
  // row is given the next time it is asked.
  tree_->OnCanDisplayDetails = [&](TTreeNode* node, std::string& d, bool&) {
    if (node->Text == QStringLiteral("b.drf")) d = details;
  };
  tree_->SetDisplayDetails(true);
  tree_->Select(ChildNamed(Drive(), "a.drf"));
  // Gives the reference image: row pictures are off for this one grab and on again afterwards, so
  // the next plain Grab goes through the pictures.
  const auto afresh = [this] {
    tree_->SetRowPictures(false);
    const QImage image = Grab();
    tree_->SetRowPictures(true);
    return image;
  };
  const QImage first = Grab();  // the pictures drawn
  EXPECT_EQ(Grab(), first);     // and copied
  EXPECT_EQ(afresh(), first);
  details = "01/01/2025 08:30:00";
  // The node caches its text, so it is emptied to make the row take up the new date.
  ChildNamed(Drive(), "b.drf")->Data.Details.clear();
  tree_->Select(ChildNamed(Drive(), "sub"));
  const QImage changed = Grab();
  // Without this check a change that never reached the screen would pass, since both grabs would
  // show the same old rows.
  EXPECT_NE(changed, first);
  EXPECT_EQ(afresh(), changed);
  // The column fitted to its widest row: every name and its details whole.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  // The column is fitted while events are processed, hence the loop before this grab. The
  // inequality below shows that the fit has taken place.
  const QImage fitted = Grab();
  EXPECT_NE(fitted, changed);
  EXPECT_EQ(afresh(), fitted);
}

// The one column is as wide as the control or its widest shown row: a
// resize alone reuses the rows' width last measured, rows listed later are
// measured again.
TEST_F(TreeListing, TheColumnFitsTheControlOrItsWidestRow) {
  RunFile("short.drf");
  Mkdir("sub");
  RunFile("sub/a_run_whose_name_is_far_wider_than_any_other_row_of_the_tree.drf");
  MakeTree();
  tree_->resize(400, 300);
  tree_->show();
  tree_->Expand(Drive());
  // Lets pending events run before reading the width, because the column is not fitted at once
  // when the control is resized or rows are listed.
  const auto fitted = [this] {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    return tree_->columnWidth(0);
  };
  const int wide = fitted();
  EXPECT_EQ(wide, tree_->viewport()->width());
  // At 60 the control is narrower than its rows, so the rows' width decides; at 400 the control's
  // width does. Going through both sizes twice must give the same two widths.
  tree_->resize(60, 300);
  const int rows = fitted();
  EXPECT_GT(rows, tree_->viewport()->width());
  tree_->resize(400, 300);
  EXPECT_EQ(fitted(), wide);
  tree_->resize(60, 300);
  EXPECT_EQ(fitted(), rows);
  // The folder's long name, listed now, widens the column.
  tree_->Expand(ChildNamed(Drive(), "sub"));
  ASSERT_TRUE(tree_->WaitForListings(10000));
  // The control is still 60 wide, so only the newly listed name can have made the column wider.
  EXPECT_GT(fitted(), rows);
  tree_->resize(2000, 300);
  EXPECT_EQ(fitted(), tree_->viewport()->width());
}

TEST_F(TreeListing, HintAndMouseOverReportTheNodeUnderTheCursor) {
  RunFile("r.drf");
  MakeTree();
  tree_->resize(300, 200);
  tree_->show();
  tree_->Expand(Drive());
  TTreeNode* file = Drive()->Child(0);
  const QRect rect = tree_->visualRect(tree_->IndexOf(file));
  TTreeNode* hinted = nullptr;
  QRect cursorRect;
  // The handler gets the whole row's rectangle, not just the cursor position, and its text counts
  // only with canShow set.
  tree_->OnNodeHint = [&](TTreeNode* node, THintInfo& info, bool& canShow) {
    hinted = node;
    cursorRect = info.CursorRect;
    info.HintStr = "hint";
    canShow = true;
  };
  // The event carries the position twice, in viewport and in screen coordinates. sendEvent
  // delivers it before returning, so the results can be checked on the next line.
  QHelpEvent help(QEvent::ToolTip, rect.center(), tree_->viewport()->mapToGlobal(rect.center()));
  QApplication::sendEvent(tree_->viewport(), &help);
  EXPECT_EQ(hinted, file);
  EXPECT_EQ(cursorRect, rect);

  std::vector<TTreeNode*> over;
  tree_->OnMouseOver = [&](TQKTreeView*, TTreeNode* node) { over.push_back(node); };
  QMouseEvent move(QEvent::MouseMove, QPointF(rect.center()), tree_->viewport()->mapToGlobal(QPointF(rect.center())),
                   Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(tree_->viewport(), &move);
  QApplication::sendEvent(tree_->viewport(), &move);  // same node: reported once
  ASSERT_EQ(over.size(), 1u);
  EXPECT_EQ(over[0], file);
}

// Expand waits for a listing only for the time set by SetListingWait, then returns with the folder
// open and empty. The rows are added to the same node when the listing arrives.
TEST_F(TreeListing, SlowFolderDoesNotHoldTheWindowAndFillsInLater) {
  Mkdir("slow");
  RunFile("slow/r.drf");
  MakeTree();
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  tree_->SetListingWait(20);
  // The reader runs off the main thread, which is how Expand can return while it is blocked. It
  // may use the test's locals by reference because the test waits for all listings before it ends.
  tree_->SetFolderReader([&](const std::string& path, const ListOptions& o) {
    if (path.find("slow") != std::string::npos) {
      std::unique_lock<std::mutex> lock(m);
      // The predicate covers a wake-up without cause and a release that came before the wait
      // began.
      cv.wait(lock, [&] { return release; });
    }
    return ListFolder(path, o);
  });
  tree_->Expand(Drive());
  ASSERT_TRUE(tree_->WaitForListings(10000));  // the drive itself may list slowly on a busy machine
  TTreeNode* slow = ChildNamed(Drive(), "slow");
  ASSERT_NE(slow, nullptr);
  tree_->Expand(slow);  // returns although the listing is held
  EXPECT_EQ(slow->Count(), 0);
  EXPECT_TRUE(tree_->IsExpanded(slow));
  {
    // The flag is set under the mutex, so a reader between its check and its wait cannot miss the
    // notification.
    std::lock_guard<std::mutex> lock(m);
    release = true;
  }
  cv.notify_all();
  ASSERT_TRUE(tree_->WaitForListings(10000));
  EXPECT_EQ(Labels(slow), QStringList{"r.drf"});
}

TEST_F(TreeListing, SlowListingOutlivingItsNodeOrTreeIsDropped) {
  Mkdir("slow");
  MakeTree();
  // The gate and its flag are shared and captured by value, because a held reader may still run
  // after the tree and the test's locals are gone.
  auto gate = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
  auto open = std::make_shared<bool>(false);
  tree_->SetListingWait(10);
  tree_->SetFolderReader([gate, open](const std::string& path, const ListOptions& o) {
    if (path.find("slow") != std::string::npos) {
      std::unique_lock<std::mutex> lock(gate->first);
      gate->second.wait(lock, [&] { return *open; });
    }
    return ListFolder(path, o);
  });
  tree_->Expand(Drive());
  ASSERT_TRUE(tree_->WaitForListings(10000));
  ASSERT_NE(ChildNamed(Drive(), "slow"), nullptr);
  tree_->Expand(ChildNamed(Drive(), "slow"));
  tree_->Refresh();  // the node goes while its listing runs
  // The Refresh replaced the node, so it is looked up again. A second listing of the same path now
  // starts while the first is still held.
  tree_->Expand(ChildNamed(Drive(), "slow"));
  tree_.reset();  // and the tree too
  {
    std::lock_guard<std::mutex> lock(gate->first);
    *open = true;
  }
  gate->second.notify_all();
  // 50 rounds of 2 ms give the released readers about 100 ms to finish and have their late results
  // handled. A result that still used the deleted node or tree would fail here.
  for (int i = 0; i < 50; ++i) {
    QCoreApplication::processEvents();
    usleep(2000);
  }
  SUCCEED();
}

TEST_F(TreeListing, UnreadableFolderShowsEmpty) {
  Mkdir("locked/inner");
  // The child process runs as another user and must be able to enter the test folder, otherwise
  // "locked" could not even be found.
  std::filesystem::permissions(dir_.Path(), std::filesystem::perms::all);
  std::filesystem::permissions(P("locked"), std::filesystem::perms::none);
  // Root reads every folder: the listing then runs in a child as an ordinary user.
  auto check = [this] {
    // Seen from outside, "locked" is a folder without subfolders although it holds "inner". Listed
    // itself, it is a folder that is not readable and has no entries. The end() test comes first
    // in the return, before the iterator is used.
    ListOptions o;
    const ListResult outer = ListFolder(dir_.Path(), o);
    const auto locked = std::find_if(outer.Entries.begin(), outer.Entries.end(),
                                     [](const ListedEntry& e) { return e.Find.Name == "locked"; });
    const ListResult inner = ListFolder(P("locked"), o);
    return locked != outer.Entries.end() && locked->IsFolder && !locked->HasSubs && inner.IsFolder && !inner.Readable &&
           inner.Entries.empty() && !HasSubs(P("locked"));
  };
  bool ok = false;
  if (::geteuid() != 0) {
    ok = check();
  } else {
    // Only the child gives up its rights, since a process cannot take them back after setuid; the
    // test run itself goes on as root.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The group is changed first, because after setuid the process may no longer do so. _exit
      // skips exit handlers and destructors, which belong to the parent. Code 2 means the switch
      // failed, 1 that the check did.
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
      ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  // Access is given back before the result is checked, so the folder can be removed whatever the
  // outcome.
  std::filesystem::permissions(P("locked"), std::filesystem::perms::owner_all);
  EXPECT_TRUE(ok);
}

TEST_F(TreeListing, SymbolicLinkLoopNeverMakesTheTreeLoop) {
  Mkdir("loop/sub");
  // "again" points to its own parent, so every further "again" leads back to "loop" and the path
  // could go on for ever.
  std::filesystem::create_directory_symlink(P("loop"), P("loop/again"));
  MakeTree();
  bool mapped = false;
  const std::string deep = P("loop/again/again/again/sub");
  // The path comes back as it was spelled; resolving the links would have shortened it to
  // loop/sub.
  EXPECT_EQ(tree_->SetExpansionState(deep, mapped, ""), deep);
  tree_->Refresh();
  EXPECT_TRUE(tree_->IsExpanded(tree_->GetNodeAtPath(P("loop/again/again/again"))));
  EXPECT_EQ(Labels(tree_->GetNodeAtPath(P("loop"))), (QStringList{"again", "sub"}));
}

TEST_F(TreeListing, MovingTheControlKeepsNodesExpansionAndMarks) {
  Mkdir("a/b");
  Mkdir("c/d");
  MakeTree();
  QWidget first, second;
  tree_->setParent(&first);
  first.show();
  bool mapped = false;
  tree_->SetExpansionState(P("a/b"), mapped, "");
  TTreeNode* c = tree_->GetNodeAtPath(P("c"));
  tree_->setParent(&second);
  second.show();
  // Qt hides a widget when its parent changes, so it has to be shown again.
  tree_->show();
  EXPECT_TRUE(tree_->IsExpanded(tree_->GetNodeAtPath(P("a"))));
  // The same pointer means that the nodes were kept, not built anew. The folder was never opened,
  // so its mark must survive as well.
  EXPECT_EQ(tree_->GetNodeAtPath(P("c")), c);
  EXPECT_TRUE(c->HasChildren);
  EXPECT_EQ(tree_->Selected()->Data.Path, P("a/b"));
  // The tree is taken out of "second" before that widget goes, as a parent deletes its children
  // and the fixture still owns the tree.
  tree_->setParent(nullptr);
}

TEST_F(TreeListing, MakePathFollowsLabelsBelowMappedFoldersAndPathsBelowDrives) {
  Mkdir("runs/day1");
  MakeTree();
  ASSERT_EQ(tree_->MapPath(P("runs"), "Today"), MapResult::Done);
  bool mapped = true;
  tree_->SetExpansionState(P("runs/day1"), mapped, "Today");
  EXPECT_EQ(tree_->MakePath(tree_->Selected()), "Today/day1");
  mapped = false;
  tree_->SetExpansionState(P("runs/day1"), mapped, "");
  EXPECT_EQ(tree_->MakePath(tree_->Selected()), P("runs/day1"));
  EXPECT_EQ(tree_->MakePath(nullptr), "");
  // A path made from labels can be given back to GetNodeAtPath, and it leads to the node below the
  // map, not to the one below the drive.
  EXPECT_EQ(tree_->GetNodeAtPath("Today/day1"), tree_->GetNodeAtMappedPath(P("runs/day1"), "Today"));
}

// The lines have the form of the system's mount table: device, mount point, type, options and two
// numbers. A space in a mount point is written there as \040 and must come out as a space.
struct MountsCase {
  const char* line;
  const char* path;  // nullptr: left out
  bool removable;
};

TEST(TreeDrives, MountsBecomeDrivesWithoutPseudoFileSystems) {
  const MountsCase cases[] = {
      {"/dev/sda1 / ext4 rw 0 0", "/", false},
      {"proc /proc proc rw 0 0", nullptr, false},
      {"tmpfs /run tmpfs rw 0 0", nullptr, false},
      {"/dev/sdb1 /media/op/USB\\040STICK vfat rw 0 0", "/media/op/USB STICK", true},
      {"/dev/sdc1 /run/media/op/CARD exfat rw 0 0", "/run/media/op/CARD", true},
      {"server:/runs /mnt/runs nfs4 rw 0 0", "/mnt/runs", false},
      {"sysfs /sys sysfs rw 0 0", nullptr, false},
  };
  for (const MountsCase& c : cases) {
    // The home folder is put first in each result, so a line that is left out gives one drive and
    // a line that is taken gives two.
    const auto drives = ParseMounts(c.line, "/home/op");
    ASSERT_GE(drives.size(), 1u);
    EXPECT_TRUE(drives[0].IsHome);
    EXPECT_EQ(drives[0].Path, "/home/op");
    if (!c.path) {
      EXPECT_EQ(drives.size(), 1u) << c.line;
      continue;
    }
    ASSERT_EQ(drives.size(), 2u) << c.line;
    EXPECT_EQ(drives[1].Path, c.path);
    EXPECT_EQ(drives[1].Removable, c.removable) << c.line;
  }
}

}  // namespace
}  // namespace talmik7::test
