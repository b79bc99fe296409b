// Hiding entries of the tree by giving them dot-names, and showing them again;
// the names a label edit refuses.
#include <filesystem>
#include <string>
#include <vector>

#include "TreeTestBase.h"

namespace talmik7::test {
namespace {

namespace fs = std::filesystem;

using TreeHidden = TreeTest;

TEST_F(TreeHidden, HidingRenamesToADotNameAndNeverOverAnEntryOfThatName) {
  Mkdir("runs");
  RunFile("runs/a.drf");
  RunFile("runs/b.drf");
  MakeTree();
  tree_->SetShowHidden(true);
  bool mapped = false;
  tree_->SetExpansionState(P("runs"), mapped, "");
  tree_->WaitForListings(5000);
  tree_->Select(tree_->GetNodeAtPath(P("runs/a.drf")));
  EXPECT_FALSE(tree_->GetSelectedHidden());

  ASSERT_TRUE(tree_->SetSelectedHidden(true));
  EXPECT_TRUE(fs::exists(P("runs/.a.drf")));
  EXPECT_FALSE(fs::exists(P("runs/a.drf")));
  // Listed faded while hidden entries are shown, and still selected.
  TTreeNode* hidden = tree_->GetNodeAtPath(P("runs/.a.drf"));
  ASSERT_NE(hidden, nullptr);
  EXPECT_TRUE(hidden->Ghosted);
  EXPECT_TRUE(tree_->GetSelectedHidden());

  // Shown again while another "a.drf" stands there: refused, nothing renamed.
  RunFile("runs/a.drf", "Another run");
  EXPECT_FALSE(tree_->SetSelectedHidden(false));
  EXPECT_TRUE(fs::exists(P("runs/.a.drf")));
  fs::remove(P("runs/a.drf"));
  tree_->Select(tree_->GetNodeAtPath(P("runs/.a.drf")));
  ASSERT_TRUE(tree_->SetSelectedHidden(false));
  EXPECT_TRUE(fs::exists(P("runs/a.drf")));
  EXPECT_FALSE(fs::exists(P("runs/.a.drf")));

  // With hidden entries not shown, a hidden run leaves the tree.
  tree_->SetShowHidden(false);
  tree_->WaitForListings(5000);
  tree_->Select(tree_->GetNodeAtPath(P("runs/b.drf")));
  ASSERT_TRUE(tree_->SetSelectedHidden(true));
  tree_->WaitForListings(5000);
  EXPECT_EQ(tree_->GetNodeAtPath(P("runs/.b.drf")), nullptr);
  EXPECT_EQ(tree_->GetNodeAtPath(P("runs/b.drf")), nullptr);
}

TEST_F(TreeHidden, ALabelEditRefusesEveryCharacterNoRunNameMayHold) {
  Mkdir("runs");
  MakeTree();
  std::vector<int> errors;
  tree_->OnError = [&](TQKTreeView*, int code) { errors.push_back(code); };
  tree_->Expand(Drive());
  const std::string refused = "\\*?/=\"<>|:,;+^";
  for (const char c : refused) {
    TTreeNode* runs = ChildNamed(Drive(), "runs");
    ASSERT_NE(runs, nullptr);
    const QString name = QStringLiteral("ru") + QChar::fromLatin1(c) + QStringLiteral("ns");
    const std::size_t before = errors.size();
    tree_->EditEnded(runs, &name);
    ASSERT_EQ(errors.size(), before + 1) << c;
    EXPECT_EQ(errors.back(), TreeError::InvalidCharacters) << c;
    EXPECT_TRUE(fs::is_directory(P("runs"))) << c;
  }
  ASSERT_EQ(errors.size(), refused.size());
  // A name without them is taken.
  const QString plain = QStringLiteral("Runs 2");
  tree_->EditEnded(ChildNamed(Drive(), "runs"), &plain);
  EXPECT_EQ(errors.size(), refused.size());
  EXPECT_TRUE(fs::is_directory(P("Runs 2")));
}

}  // namespace
}  // namespace talmik7::test
