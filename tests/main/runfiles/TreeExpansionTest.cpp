// The last selected folder in the registry, and the main window's binding.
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

}  // namespace
}  // namespace talmik7::test
