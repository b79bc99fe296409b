// Mapped folders, their registry table, and finding and opening nodes by path.
#include <filesystem>

#include "Registry.h"
#include "TreeTestBase.h"
#include "runfiles/TreeExpansion.h"

namespace talmik7::test {
namespace {

using TreeMaps = TreeTest;

// Opens the key anew at each call, so it sees what has been written up to then. A value that is
// missing reads as empty.
std::string Stored(const std::string& name) {
  platform::Registry reg;
  reg.OpenKey(kTreeRegistryKey, true);
  return reg.ReadString(name);
}

// The numbers follow the order of mapping while the tree shows the newest first: MapA is number 0
// and lies below MapB, number 1. A new map can so be added without renumbering the others.
TEST_F(TreeMaps, LaterMapsGoOnTopAndAreStoredInReverseOrder) {
  Mkdir("A");
  Mkdir("B");
  MakeTree();
  EXPECT_EQ(tree_->MapPath(P("A"), "MapA"), MapResult::Done);
  EXPECT_EQ(tree_->MapPath(P("B") + "/", "MapB"), MapResult::Done);  // a trailing "/" maps the same folder
  EXPECT_EQ(Labels(tree_->Root()).mid(0, 2), (QStringList{"MapB", "MapA"}));
  EXPECT_EQ(tree_->Root()->Child(0)->Data.Path, P("B"));
  EXPECT_EQ(Stored("MapName0"), "MapA");
  EXPECT_EQ(Stored("MapPath0"), P("A"));
  EXPECT_EQ(Stored("MapName1"), "MapB");
  EXPECT_EQ(Stored("MapPath1"), P("B"));

  MakeTree();  // a new tree reads the table back
  EXPECT_EQ(tree_->MappedCount(), 2);
  // The drive comes after all maps. Reading the table must turn its order round again, or MapA
  // would be on top.
  EXPECT_EQ(Labels(tree_->Root()), (QStringList{"MapB", "MapA", Drive()->Text}));
  EXPECT_TRUE(tree_->Root()->Child(0)->MappedTop);
  EXPECT_TRUE(tree_->Root()->Child(0)->Data.IsMapped);
  EXPECT_TRUE(tree_->Model()->data(tree_->IndexOf(tree_->Root()->Child(1)), TQKTreeModel::MappedRole).toBool());
  EXPECT_FALSE(tree_->Model()->data(tree_->IndexOf(Drive()), TQKTreeModel::MappedRole).toBool());
}

struct MapPathCase {
  std::string rel;  // "" the drive itself; "/" the file-system root
  std::string name;
  int expected;
};

// The cases share one tree and build on each other: "Runs" is taken because of the map made before
// the loop, and the two accepted cases bring the count to three.
TEST_F(TreeMaps, MapPathRefusesRootsNonFoldersAndTakenNames) {
  Mkdir("runs");
  TextFile("file.txt");
  MakeTree();
  ASSERT_EQ(tree_->MapPath(P("runs"), "Runs"), MapResult::Done);
  const MapPathCase cases[] = {
      {"runs", "Runs", MapResult::NameTaken},     {"runs", "runs", MapResult::Done},  // names compare exactly
      {"runs", "Second", MapResult::Done},                                            // one folder under two names
      {"", "Drive", MapResult::NotAFolder},                                           // a mounted file system's root
      {"/", "Top", MapResult::NotAFolder},        {"file.txt", "File", MapResult::NotAFolder},
      {"missing", "Gone", MapResult::NotAFolder},
  };
  for (const MapPathCase& c : cases) {
    // Turns the short form into a full path: "" becomes the test folder, "/" stays as it is, and
    // anything else is put below the test folder.
    const std::string path = c.rel == "/" ? "/" : c.rel.empty() ? dir_.Path() : P(c.rel);
    EXPECT_EQ(tree_->MapPath(path, c.name), c.expected) << c.rel << " as " << c.name;
  }
  // A relative path is refused even though a folder of that name was mapped by its full path.
  EXPECT_EQ(tree_->MapPath("runs", "Relative"), MapResult::NotAFolder);
  EXPECT_EQ(tree_->MappedCount(), 3);
}

TEST_F(TreeMaps, MappingTheSelectionReportsErrorsThroughOnError) {
  Mkdir("runs");
  RunFile("r.drf");
  MakeTree();
  std::vector<int> errors;
  tree_->OnError = [&](TQKTreeView*, int code) { errors.push_back(code); };
  tree_->Expand(Drive());
  tree_->Select(ChildNamed(Drive(), "runs"));
  // The map takes the folder's own name and the selection moves to the new node. That is why the
  // folder under the drive is selected again for the second attempt.
  EXPECT_TRUE(tree_->MapSelected());
  EXPECT_EQ(tree_->Root()->Child(0)->Text, "runs");
  EXPECT_EQ(tree_->Selected(), tree_->Root()->Child(0));

  tree_->Select(ChildNamed(Drive(), "runs"));
  EXPECT_FALSE(tree_->MapSelected());  // the name is taken
  EXPECT_EQ(errors, std::vector<int>{TreeError::MapNameTaken});
  EXPECT_EQ(tree_->Selected(), ChildNamed(Drive(), "runs"));  // focused again

  tree_->Select(ChildNamed(Drive(), "r.drf"));
  EXPECT_FALSE(tree_->MapSelected());                     // a file: silently refused
  EXPECT_FALSE(tree_->MapNode(tree_->Root()->Child(0)));  // already a mapped folder
  // Still one error: neither the file nor the folder that is already mapped was reported.
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_EQ(tree_->MappedCount(), 1);
}

TEST_F(TreeMaps, VanishedMapsAndDriveRootsAreDroppedAtReload) {
  Mkdir("keep");
  Mkdir("gone");
  MakeTree();
  tree_->MapPath(P("keep"), "Keep");
  tree_->MapPath(P("gone"), "Gone");
  tree_->Expand(Drive());
  EXPECT_TRUE(tree_->MapNode(Drive()));  // works until the next reload
  std::filesystem::remove(P("gone"));
  tree_->ReLoad();
  // Three maps went in: "Keep", "Gone" and the drive. The reload drops the one whose folder was
  // removed and the one that is a drive's root.
  EXPECT_EQ(tree_->MappedCount(), 1);
  EXPECT_EQ(tree_->Root()->Child(0)->Text, "Keep");
}

TEST_F(TreeMaps, GetNodeAtPathFindsOnlyLoadedNodesExactly) {
  Mkdir("Runs/Day1");
  MakeTree();
  // The folder exists on disk, but the lookup only goes through nodes already in the tree and
  // lists nothing by itself.
  EXPECT_EQ(tree_->GetNodeAtPath(P("Runs")), nullptr);  // not listed yet
  EXPECT_EQ(tree_->GetNodeAtPath(""), nullptr);
  EXPECT_EQ(tree_->GetNodeAtPath(dir_.Path()), Drive());
  bool mapped = false;
  EXPECT_EQ(tree_->SetExpansionState(P("Runs/Day1"), mapped, ""), P("Runs/Day1"));
  // Must hold before the next comparison, where two null results would count as equal.
  ASSERT_NE(tree_->GetNodeAtPath(P("Runs/Day1")), nullptr);
  EXPECT_EQ(tree_->GetNodeAtPath(P("Runs/Day1/")), tree_->GetNodeAtPath(P("Runs/Day1")));
  EXPECT_EQ(tree_->GetNodeAtPath(P("runs/day1")), nullptr);  // another letter case
  EXPECT_TRUE(tree_->IsExpanded(tree_->GetNodeAtPath(P("Runs"))));
}

TEST_F(TreeMaps, SetExpansionStateStopsAtTheDeepestExistingFolder) {
  Mkdir("a/b");
  RunFile("a/b/r.drf");
  MakeTree();
  bool mapped = false;
  // The return value is the path actually reached, so a caller can tell how far the tree was
  // opened.
  EXPECT_EQ(tree_->SetExpansionState(P("a/b/missing/deeper"), mapped, ""), P("a/b"));
  EXPECT_EQ(tree_->Selected()->Data.Path, P("a/b"));
  EXPECT_TRUE(tree_->IsExpanded(tree_->Selected()));
  // A file's path opens its folder.
  EXPECT_EQ(tree_->SetExpansionState(P("a/b/r.drf"), mapped, ""), P("a/b"));
  // A path on no drive selects the root.
  EXPECT_EQ(tree_->SetExpansionState("/nowhere/at/all", mapped, ""), "");
  EXPECT_EQ(tree_->Selected(), tree_->Root());
}

TEST_F(TreeMaps, SetExpansionStateWithEmptyPathOrUnknownMapSelectsTheRoot) {
  Mkdir("m/x");
  MakeTree();
  tree_->MapPath(P("m"), "M");
  bool mapped = true;
  tree_->SetExpansionState(P("m/x"), mapped, "M");
  // Both branches must be open at this point, otherwise finding them closed later would prove
  // nothing.
  ASSERT_TRUE(tree_->IsExpanded(tree_->Root()->Child(0)));
  mapped = false;
  tree_->SetExpansionState(P("m/x"), mapped, "");
  ASSERT_TRUE(tree_->IsExpanded(Drive()));

  EXPECT_EQ(tree_->SetExpansionState("", mapped, ""), "");
  EXPECT_FALSE(tree_->IsExpanded(tree_->Root()->Child(0)));
  EXPECT_FALSE(tree_->IsExpanded(Drive()));
  EXPECT_EQ(tree_->Selected(), tree_->Root());

  mapped = true;
  // The folder m/x exists and could be opened under the drive, but an unknown map name does not
  // fall back to it. The flag is cleared to match the selected root.
  EXPECT_EQ(tree_->SetExpansionState(P("m/x"), mapped, "Renamed"), "");
  EXPECT_FALSE(mapped);
  EXPECT_EQ(tree_->Selected(), tree_->Root());
  EXPECT_FALSE(tree_->IsExpanded(Drive()));
}

// Like GetNodeAtPath this lists nothing, but it answers with the nearest loaded folder above the
// path instead of null. Null is left for an unknown map name.
TEST_F(TreeMaps, GetNodeAtMappedPathReturnsTheDeepestListedFolder) {
  Mkdir("m/x/y/z");
  MakeTree();
  tree_->MapPath(P("m"), "M");
  TTreeNode* top = tree_->Root()->Child(0);
  EXPECT_EQ(tree_->GetNodeAtMappedPath(P("m"), "M"), top);
  EXPECT_EQ(tree_->GetNodeAtMappedPath(P("m/x/y"), "M"), top);  // nothing listed below
  EXPECT_EQ(tree_->GetNodeAtMappedPath(P("m/x"), "Other"), nullptr);
  tree_->Expand(top);
  // Lists "y" without opening it, so "z" has no node and the lookup below ends at "y".
  tree_->Expand(top->Child(0));
  EXPECT_EQ(tree_->GetNodeAtMappedPath(P("m/x/y/z"), "M")->Data.Path, P("m/x/y"));
  EXPECT_TRUE(tree_->GetNodeAtMappedPath(P("m/x/y/z"), "M")->Data.IsMapped);
  EXPECT_EQ(tree_->FindMappedNode(top->Child(0)->Child(0)), top);
  EXPECT_EQ(tree_->FindMappedNode(Drive()), nullptr);
}

TEST_F(TreeMaps, RefreshFromPathRereadsTheFolderUnderDrivesAndMaps) {
  Mkdir("runs/old");
  MakeTree();
  tree_->MapPath(P("runs"), "Runs");
  bool mapped = true;
  tree_->SetExpansionState(P("runs"), mapped, "Runs");
  mapped = false;
  tree_->SetExpansionState(P("runs/old"), mapped, "");
  RunFile("runs/new.drf");
  // The folder is open in two places, and this one call must read both again.
  tree_->RefreshFromPath(P("runs"));
  EXPECT_EQ(Labels(tree_->GetNodeAtPath(P("runs"))), (QStringList{"old", "new.drf"}));
  EXPECT_TRUE(tree_->IsExpanded(tree_->GetNodeAtPath(P("runs/old"))));
  // Files directly in a mapped folder stay out while the restrict rule holds.
  EXPECT_EQ(Labels(tree_->Root()->Child(0)), QStringList{"old"});
}

// What a tree keeps goes to the store it is handed, nowhere else.
struct MemoryStore final : TTreeSettingsStore {
  std::vector<TMappedFolder> maps;
  // Empty means that no folder was ever stored, which is different from a stored empty path.
  std::optional<TTreeFolder> folder;
  std::vector<TMappedFolder> ReadMaps() const override { return maps; }
  void WriteMaps(const std::vector<TMappedFolder>& m) override { maps = m; }
  std::optional<TTreeFolder> ReadFolder() const override { return folder; }
  void WriteFolder(const TTreeFolder& f) override { folder = f; }
};

TEST_F(TreeMaps, ATreeKeepsItsMapsAndFolderInTheStoreItIsHanded) {
  Mkdir("A");
  Mkdir("B");
  MakeTree();
  // The test keeps its own share of the store so that it can look at what the tree writes.
  auto store = std::make_shared<MemoryStore>();
  // Entry 0 is the last map in tree order; a vanished folder is dropped.
  store->maps = {{"MapA", P("A")}, {"Gone", P("missing")}, {"MapB", P("B") + "/"}};
  // The maps are read from the new store by the ReLoad that follows.
  tree_->SetSettingsStore(store);
  tree_->ReLoad();
  EXPECT_EQ(Labels(tree_->Root()), (QStringList{"MapB", "MapA", Drive()->Text}));

  // Whatever the registry holds at this point is the reference; the check is that mapping with
  // another store leaves it alone.
  const std::string registryBefore = Stored("MapName0");
  ASSERT_EQ(tree_->MapPath(P("A"), "Third"), MapResult::Done);
  // The whole list is written anew: the vanished entry is gone, MapB has lost its trailing slash,
  // and the newest map, on top in the tree, is last.
  ASSERT_EQ(store->maps.size(), 3u);
  EXPECT_EQ(store->maps[0].Name, "MapA");
  EXPECT_EQ(store->maps[1].Name, "MapB");
  EXPECT_EQ(store->maps[1].Path, P("B"));
  EXPECT_EQ(store->maps[2].Name, "Third");
  EXPECT_EQ(Stored("MapName0"), registryBefore);  // the settings file is not touched

  SaveTreeExpansion(*tree_, P("B"), true, "MapB");
  std::string path = "kept", name = "kept";
  bool mapped = false;
  LoadTreeExpansion(*tree_, path, mapped, name);
  EXPECT_EQ(path, P("B"));
  EXPECT_TRUE(mapped);
  EXPECT_EQ(name, "MapB");
  store->folder.reset();  // none stored: the caller's values stand
  // The argument first sets path back to "kept", as the earlier load left the stored folder in it,
  // and then passes the variable itself by reference.
  LoadTreeExpansion(*tree_, path = "kept", mapped, name);
  EXPECT_EQ(path, "kept");
}

}  // namespace
}  // namespace talmik7::test
