/*
 * Builds a tree view over a temporary folder and lets tests fill that folder and read the
 * resulting nodes. MakeTree must run before Drive or Grab, which use the tree unchecked. The file
 * helpers need only the folder and take paths relative to it.
 */
#include "TreeTestBase.h"

#include <sys/stat.h>
#include <utime.h>

#include <QApplication>
#include <filesystem>

#include "RunFileBuilder.h"
#include "Solmet32.h"
#include "TestApplication.h"
#include "runfiles/TreeExpansion.h"

namespace talmik7::test {

void TreeTest::SetUpTestSuite() {
  test::EnsureApplication();
  InitSolmet32();
}

void TreeTest::SetUp() {}

// Drops the tree while dir_ still exists, as members are destroyed only after TearDown; tree_ is
// null if MakeTree never ran.
void TreeTest::TearDown() {
  if (tree_) tree_->WaitForListings(5000);
  tree_.reset();
}

void TreeTest::MakeTree(bool runFilesOnly) {
  tree_ = std::make_unique<TQKTreeView>();
  // A loaded machine must not turn quick listings into late ones here.
  tree_->SetListingWait(30000);
  const std::string root = dir_.Path();
  // Captures root by value, so the source stays valid after MakeTree returns.
  tree_->SetDriveSource([root] { return std::vector<DriveInfo>{DriveInfo{root, "test", false, false}}; });
  if (runFilesOnly) tree_->OnValidateFile = AcceptRunFilesOnly;
  tree_->SetSettingsStore(MakeTreeSettingsStore(kTreeRegistryKey));
  tree_->ReLoad();
}

// The drive follows the mapped entries: with two of them it is Child(2).
TTreeNode* TreeTest::Drive() const { return tree_->Root()->Child(tree_->MappedCount()); }

void TreeTest::Mkdir(const std::string& rel) const { std::filesystem::create_directories(P(rel)); }

void TreeTest::RunFile(const std::string& rel, const std::string& title, const std::string& code) const {
  fixtures::RunFileBuilder b;
  b.title = title;
  b.code = code;
  b.WriteTo(P(rel));
}

void TreeTest::TextFile(const std::string& rel) const { WriteFile(P(rel), std::string("not a run\n")); }

void TreeTest::SetModified(const std::string& rel, long seconds) const {
  // Sets access and modification time alike, in seconds since the Unix epoch.
  struct utimbuf t {
    seconds, seconds
  };
  ::utime(P(rel).c_str(), &t);
}

QStringList TreeTest::Labels(const TTreeNode* node) {
  QStringList labels;
  for (const auto& c : node->Children) labels << c->Text;
  return labels;
}

TTreeNode* TreeTest::ChildNamed(const TTreeNode* node, const QString& label) {
  // Passing null through lets lookups be nested without a check at each level.
  if (!node) return nullptr;
  for (const auto& c : node->Children)
    if (c->Text == label) return c.get();
  return nullptr;
}

QImage TreeTest::Grab() const { return tree_->grab().toImage(); }

}  // namespace talmik7::test
