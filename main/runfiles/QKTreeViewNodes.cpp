// The run-file tree's nodes: reading a branch again from the disk, the
// selection of one node or several, and the questions asked of a node.
#include <QApplication>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <unordered_set>

#include "runfiles/QKTreeView.h"

namespace talmik7 {

// ---- refreshing

void TQKTreeView::RefreshFromNode(TTreeNode* node) {
  if (!node) return;
  // The remembered folder may be among the nodes replaced below, so the pointer is dropped first.
  selectionParent_ = nullptr;
  // No return may come between here and the matching call at the end, or the widget would stay
  // unpainted.
  setUpdatesEnabled(false);
  // Open folders are remembered by string because their nodes are replaced. Mapped nodes have
  // their own set, keyed by MakePath, so a folder under a map and the same Data.Path outside it
  // are reopened independently.
  std::unordered_set<std::string> expanded, expandedMapped;

  // Record which folders are open.
  std::function<void(TTreeNode*)> save = [&](TTreeNode* n) {
    // A closed node ends the descent, so a folder open beneath it is not recorded.
    if (!IsExpanded(n)) return;
    if (n->Data.IsMapped)
      expandedMapped.insert(MakePath(n));
    else
      expanded.insert(n->Data.Path);
    for (auto& c : n->Children) save(c.get());
  };
  save(node);

  if (node == root_) {
    ReLoad();
    // ReLoad may replace the root, so the pointer is read again from the member.
    node = root_;
  } else {
    DeleteNodesBelow(node);
  }

  // Open them again, listing each on the way.
  std::function<void(TTreeNode*)> restore = [&](TTreeNode* n) {
    auto& list = n->Data.IsMapped ? expandedMapped : expanded;
    // Erasing both tests for the key and uses it up; a folder gone from the disk leaves its key
    // unmatched.
    if (list.erase(n->Data.IsMapped ? MakePath(n) : n->Data.Path)) {
      n->HasChildren = true;
      Expand(n);
    }
    // This runs after Expand and reads the size on each pass, so newly listed children are
    // visited: with /a and /a/b open, /a is expanded first and /a/b is then found among its
    // children.
    for (std::size_t i = 0; i < n->Children.size(); ++i) restore(n->Children[i].get());
  };
  if (node) {
    restore(node);
    if (!IsExpanded(node) && node != root_) SetHasChildren(node, BoundedHasSubs(node->Data.Path));
  }
  setUpdatesEnabled(true);
}

void TQKTreeView::Refresh() {
  TTreeNode* selected = Selected();
  const bool hadSelection = selected != nullptr;
  const bool wasRoot = selected && selected == root_;
  std::string path, mapName;
  bool wasMapped = false;
  // The path and map name are copied out now, because the selected node may not outlive the
  // refresh.
  if (selected) {
    path = selected->Data.Path;
    if (selected->Data.IsMapped) {
      wasMapped = true;
      if (TTreeNode* m = FindMappedNode(selected)) mapName = m->Text.toStdString();
    }
  }
  RefreshFromNode(root_);
  if (Selected() || !hadSelection) return;
  TTreeNode* found = wasRoot ? root_ : wasMapped ? GetNodeAtMappedPath(path, mapName) : GetNodeAtPath(path);
  if (found) FocusNode(found);
}

// ---- nodes

TTreeNode* TQKTreeView::Selected() const { return model_->NodeOf(currentIndex()); }

void TQKTreeView::Select(TTreeNode* node) { FocusNode(node); }

void TQKTreeView::FocusNode(TTreeNode* node) {
  if (!node) return;
  const QModelIndex index = IndexOf(node);
  setCurrentIndex(index);
  anchor_ = node;
  selectionParent_ = node->Parent;
  scrollTo(index);
}

std::string TQKTreeView::GetPathFromNode(const TTreeNode* node) const { return node ? node->Data.Path : std::string(); }
bool TQKTreeView::IsNodeRoot(const TTreeNode* node) const { return node && node == root_; }
bool TQKTreeView::IsNodeDrive(const TTreeNode* node) const { return node && node->Data.IsDrive; }
bool TQKTreeView::IsNodeDirectory(const TTreeNode* node) const { return node && node->Data.IsFolder; }
bool TQKTreeView::IsNodeMapped(const TTreeNode* node) const { return node && node->Data.IsMapped; }
bool TQKTreeView::IsNodeSelected(const TTreeNode* node) const { return node && node->Data.IsSelected; }

std::string TQKTreeView::MakePath(const TTreeNode* node) const {
  if (!node) return {};
  std::vector<std::string> parts;
  for (const TTreeNode* n = node; n && n != root_ && n->Parent; n = n->Parent) {
    // A drive contributes its mount point, any other node its label; below a
    // mapped folder the path begins with the map name.
    parts.push_back(n->Data.IsDrive && !n->MappedTop ? DelSlash(n->Data.Path) : n->Text.toStdString());
  }
  std::string path;
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    // The test avoids a double slash when a part already ends in one: "/" followed by "home" gives
    // "/home".
    if (!path.empty() && path.back() != '/') path += '/';
    path += *it;
  }
  return path;
}

void TQKTreeView::SelectionChanged() {
  if (selectionChangePending_) return;
  selectionChangePending_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // The flag folds a burst of changes into one queued call. It is reset before the handler
        // runs, so a change made by the handler posts a new notice.
        selectionChangePending_ = false;
        if (OnSelectionChanged) OnSelectionChanged(this);
      },
      Qt::QueuedConnection);
}

void TQKTreeView::ClearMultiSelection() {
  if (!selectedNodes_.empty()) SelectionChanged();
  for (TTreeNode* n : selectedNodes_) {
    n->Data.IsSelected = false;
    model_->NodeChanged(n);
  }
  selectedNodes_.clear();
  selectedPaths_.clear();
}

void TQKTreeView::SelectNode(TTreeNode* node, bool select, bool redraw) {
  if (!node) return;
  // This compares with the old flag, so it must come before the flag is altered; setting a node to
  // the state it already has posts nothing.
  if (select != node->Data.IsSelected) SelectionChanged();
  if (select && !node->Data.IsSelected) {
    node->Data.IsSelected = true;
    selectedNodes_.insert(node);
    selectedPaths_.push_back(node->Data.Path);
  } else if (!select && node->Data.IsSelected) {
    node->Data.IsSelected = false;
    selectedNodes_.erase(node);
    // One occurrence is removed, not every equal one, since two selected nodes may carry the same
    // path.
    auto it = std::find(selectedPaths_.begin(), selectedPaths_.end(), node->Data.Path);
    if (it != selectedPaths_.end()) selectedPaths_.erase(it);
  }
  if (redraw) model_->NodeChanged(node);
}

TTreeNode* TQKTreeView::GetSelectedNode() const {
  const std::vector<TTreeNode*> nodes = SelectedNodes();
  return nodes.size() == 1 ? nodes.front() : nullptr;
}

}  // namespace talmik7
