// The last selected folder in the registry, and the main window's binding.
#include <condition_variable>
#include <mutex>

#include "Registry.h"
#include "TreeTestBase.h"
#include "runfiles/TreeExpansion.h"

namespace talmik7::test {
namespace {

using TreeExpansion = TreeTest;

TEST_F(TreeExpansion, SaveAndLoadRoundTripAndAnEmptyKeyLeavesTheOutputs) {
  MakeTree();
  SaveTreeExpansion(*tree_, "/data/runs", true, "Runs");
  std::string path = "x", name = "y";
  bool mapped = false;
  LoadTreeExpansion(*tree_, path, mapped, name);
  EXPECT_EQ(path, "/data/runs");
  EXPECT_TRUE(mapped);
  EXPECT_EQ(name, "Runs");

  tree_->SetSettingsStore(nullptr);
  SaveTreeExpansion(*tree_, "/elsewhere", false, "");
  path = "keep";
  mapped = true;
  name = "kept";
  LoadTreeExpansion(*tree_, path, mapped, name);
  EXPECT_EQ(path, "keep");
  EXPECT_TRUE(mapped);
  EXPECT_EQ(name, "kept");

  // Missing values read as empty and false.
  platform::Registry reg;
  reg.OpenKey(kTreeRegistryKey, true);
  reg.DeleteValue("ExpansionMapped");
  reg.DeleteValue("MappedName");
  tree_->SetSettingsStore(MakeTreeSettingsStore(kTreeRegistryKey));
  LoadTreeExpansion(*tree_, path, mapped, name);
  EXPECT_EQ(path, "/data/runs");
  EXPECT_FALSE(mapped);
  EXPECT_EQ(name, "");
}

TEST_F(TreeExpansion, SelectingARunFileStoresItsFolderWhereTheAcquisitionLibraryReadsIt) {
  Mkdir("day1");
  RunFile("day1/r.drf");
  MakeTree();
  BindRunFileTree(*tree_);
  tree_->SetDriveSource([this] { return std::vector<DriveInfo>{DriveInfo{dir_.Path(), "t", false, false}}; });
  tree_->ReLoad();
  tree_->MapPath(P("day1"), "Day");
  bool mapped = false;
  tree_->SetExpansionState(P("day1"), mapped, "");
  tree_->Select(tree_->GetNodeAtPath(P("day1/r.drf")));

  platform::Registry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(kTreeRegistryKey));
  EXPECT_EQ(reg.ReadString("ExpansionPath"), P("day1"));
  EXPECT_FALSE(reg.ReadBool("ExpansionMapped"));

  tree_->SetRestrictLevel(false);
  tree_->Refresh();
  mapped = true;
  tree_->SetExpansionState(P("day1"), mapped, "Day");
  tree_->Select(ChildNamed(tree_->Root()->Child(0), "r.drf"));
  EXPECT_EQ(reg.ReadString("ExpansionPath"), P("day1"));
  EXPECT_TRUE(reg.ReadBool("ExpansionMapped"));
  EXPECT_EQ(reg.ReadString("MappedName"), "Day");

  tree_->Select(tree_->Root());  // the root stores nothing
  EXPECT_EQ(reg.ReadString("ExpansionPath"), P("day1"));
}

TEST_F(TreeExpansion, OpenTreeAtStoredFolderOpensAsFarAsItExists) {
  Mkdir("a/b");
  RunFile("a/b/old.drf");
  MakeTree();
  SaveTreeExpansion(*tree_, P("a/b/gone"), false, "");
  OpenTreeAtStoredFolder(*tree_);
  EXPECT_EQ(tree_->Selected()->Data.Path, P("a/b"));
  std::string path, name;
  bool mapped = true;
  LoadTreeExpansion(*tree_, path, mapped, name);
  EXPECT_EQ(path, P("a/b"));
  EXPECT_FALSE(mapped);

  // Already open: the folder is read again.
  RunFile("a/b/new.drf");
  OpenTreeAtStoredFolder(*tree_);
  EXPECT_EQ(Labels(tree_->GetNodeAtPath(P("a/b"))), (QStringList{"new.drf", "old.drf"}));
}

// A folder on the way that lists slowly (a busy disk, a network share) does
// not cost the operator the stored folder: the tree goes on to it when the
// listing comes, storing nothing on the way, also when the drives are read
// anew meanwhile; a click elsewhere ends the walk.
TEST_F(TreeExpansion, ASlowFolderOnTheWayKeepsTheStoredFolderAndTheWalkGoesOn) {
  Mkdir("slow/runs");
  RunFile("slow/runs/r.drf");
  Mkdir("other");
  MakeTree();
  BindRunFileTree(*tree_);
  std::mutex m;
  std::condition_variable cv;
  bool held = true;
  tree_->SetListingWait(20);
  tree_->SetFolderReader([&](const std::string& path, const ListOptions& o) {
    if (path == P("slow")) {
      std::unique_lock<std::mutex> lock(m);
      cv.wait(lock, [&] { return !held; });
    }
    return ListFolder(path, o);
  });
  auto release = [&] {
    {
      std::lock_guard<std::mutex> lock(m);
      held = false;
    }
    cv.notify_all();
  };
  auto stored = [this] {
    std::string path, name;
    bool mapped = false;
    LoadTreeExpansion(*tree_, path, mapped, name);
    return path;
  };
  for (const char* how : {"listing arrives", "drives read anew", "operator clicks elsewhere"}) {
    SCOPED_TRACE(how);
    {
      std::lock_guard<std::mutex> lock(m);
      held = true;
    }
    tree_->ReLoad();
    SaveTreeExpansion(*tree_, P("slow/runs"), false, "");
    OpenTreeAtStoredFolder(*tree_);
    ASSERT_TRUE(tree_->WalkingToFolder());
    EXPECT_EQ(tree_->Selected()->Data.Path, P("slow"));
    EXPECT_EQ(stored(), P("slow/runs"));
    const std::string how_ = how;
    if (how_ == "drives read anew") {
      tree_->ReLoad();  // the walk starts again and waits on the new node
      EXPECT_TRUE(tree_->WalkingToFolder());
    } else if (how_ == "operator clicks elsewhere") {
      tree_->Select(tree_->GetNodeAtPath(P("other")));
      EXPECT_FALSE(tree_->WalkingToFolder());
    }
    release();
    ASSERT_TRUE(tree_->WaitForListings(10000));
    EXPECT_FALSE(tree_->WalkingToFolder());
    const std::string end = how_ == "operator clicks elsewhere" ? P("other") : P("slow/runs");
    EXPECT_EQ(tree_->Selected()->Data.Path, end);
    EXPECT_EQ(stored(), end);
  }
}

}  // namespace
}  // namespace talmik7::test
