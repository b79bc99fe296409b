// Selecting several nodes of the tree: Ctrl adds and removes single nodes,
// Shift takes a range from the anchor, and a selection never spans two
// folders. Also hiding entries by giving them dot-names.
#include <QApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>
#include <filesystem>

#include "runfiles/QKTreeView.h"

namespace fs = std::filesystem;

namespace talmik7 {

namespace {

// The next node in tree order (children first), loaded nodes only.
TTreeNode* NextInTree(TTreeNode* n) {
  if (!n) return nullptr;
  if (!n->Children.empty()) return n->Child(0);
  // From the last row of a folder the walk climbs until an ancestor has a following row; if none
  // has, the tree is finished.
  for (; n && n->Parent; n = n->Parent)
    if (n->Row + 1 < n->Parent->Count()) return n->Parent->Child(n->Row + 1);
  return nullptr;
}

// Position of a node in tree order: the rows on the way down from the top.
std::vector<int> TreeOrder(const TTreeNode* n) {
  // Vectors compare element by element and a prefix sorts first, so a parent {1} comes before its
  // child {1,0}, which comes before {2}. The top node gives an empty vector and precedes the rest.
  std::vector<int> rows;
  for (; n && n->Parent; n = n->Parent) rows.push_back(n->Row);
  std::reverse(rows.begin(), rows.end());
  return rows;
}

bool Below(const TTreeNode* n, const TTreeNode* above) {
  for (const TTreeNode* p = n ? n->Parent : nullptr; p; p = p->Parent)
    if (p == above) return true;
  return false;
}

}  // namespace

// A node can be selected in two separate records, the flag in its data and Qt's selection model;
// either one counts here.
bool TQKTreeView::FocusSelected() const {
  const QModelIndex current = currentIndex();
  const TTreeNode* focused = model_->NodeOf(current);
  return focused && (focused->Data.IsSelected || selectionModel()->isSelected(current));
}

void TQKTreeView::SelectNodes(TTreeNode* a, TTreeNode* b, bool siblingsOnly, bool select) {
  if (!a) return;
  // The ends may come in either order: siblings at rows 4 and 2 are swapped, row 2 is set here and
  // the loop below sets 3 and 4.
  if (b && TreeOrder(b) < TreeOrder(a)) std::swap(a, b);
  SelectNode(a, select, true);
  if (b && siblingsOnly) {
    // With ends in different folders, only the earlier node has been changed.
    if (a->Parent != b->Parent) return;
    for (int i = a->Row + 1; i <= b->Row && i < a->Parent->Count(); ++i) SelectNode(a->Parent->Child(i), select, true);
    return;
  }
  // Without b the walk runs to the end of the loaded tree, which is how SelectAll uses it. Loaded
  // nodes inside closed folders are included.
  for (TTreeNode* n = NextInTree(a); n; n = NextInTree(n)) {
    SelectNode(n, select, true);
    if (n == b) break;
  }
}

void TQKTreeView::SelectAll(bool select) {
  if (root_) SelectNodes(root_, nullptr, false, select);
}

void TQKTreeView::SelectAllExcept(TTreeNode* a, TTreeNode* b, bool select) {
  if (!a || !b || !root_) return;
  if (TreeOrder(b) < TreeOrder(a)) std::swap(a, b);
  bool inside = false;
  for (TTreeNode* n = root_; n; n = NextInTree(n)) {
    // The mark goes on before the test and off after it, so both ends are left out: of five nodes
    // with a second and b fourth, the first and fifth are changed.
    if (n == a) inside = true;
    if (!inside) SelectNode(n, select, true);
    if (n == b) inside = false;
  }
}

void TQKTreeView::ClearSelected() {
  SelectionChanged();
  if (selectionParent_)
    for (auto& c : selectionParent_->Children)
      if (c->Data.IsSelected) {
        c->Data.IsSelected = false;
        selectedNodes_.erase(c.get());
        model_->NodeChanged(c.get());
      }
  selectionParent_ = nullptr;
  if (root_ && root_->Data.IsSelected) {
    root_->Data.IsSelected = false;
    selectedNodes_.erase(root_);
    model_->NodeChanged(root_);
  }
  // This empties Qt's selection but leaves the current index, so the focus stays where it was.
  selectionModel()->clearSelection();
}

std::string TQKTreeView::SelPaths() const {
  std::string paths;
  for (const TTreeNode* n : SelectedNodes()) {
    paths += n->Data.Path;
    // Every path is followed by a zero byte, the last one too: "/a" and "/b" give six bytes. The
    // result must be handled by its length, since a C string would end after the first path.
    paths += '\0';
  }
  return paths;
}

void TQKTreeView::MoveFocus(TTreeNode* node, bool keep, bool focusOnly) {
  if (!node) return;
  // Both flags hold only while the current index changes and are off again before the scrolling.
  keepSelection_ = keep;
  focusOnly_ = focusOnly;
  const QModelIndex index = IndexOf(node);
  if (focusOnly) {
    selectionModel()->clearSelection();
    // NoUpdate makes the node current without selecting it in Qt's model.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
  } else {
    setCurrentIndex(index);
  }
  keepSelection_ = focusOnly_ = false;
  scrollTo(index);
}

void TQKTreeView::DeselectBelow(TTreeNode* node) {
  // The nodes are gathered first because SelectNode erases from selectedNodes_, which would upset
  // a loop running over that set. The node itself is not below itself and keeps its state.
  std::vector<TTreeNode*> below;
  for (TTreeNode* n : selectedNodes_)
    if (Below(n, node)) below.push_back(n);
  for (TTreeNode* n : below) SelectNode(n, false, true);
}

void TQKTreeView::NativePress(QMouseEvent* event, bool keep) {
  // The modifiers have been dealt with by the caller, so Qt gets a copy of the press without them
  // and does not apply its own Ctrl or Shift selection on top.
  QMouseEvent plain(event->type(), event->position(), event->scenePosition(), event->globalPosition(), event->button(),
                    event->buttons(), Qt::NoModifier);
  keepSelection_ = keep;
  QTreeView::mousePressEvent(&plain);
  keepSelection_ = false;
}

void TQKTreeView::mousePressEvent(QMouseEvent* event) {
  pendingSingle_ = nullptr;
  const QPoint at = event->position().toPoint();
  const QModelIndex index = indexAt(at);
  TTreeNode* node = model_->NodeOf(index);
  if (state() == EditingState || !node) return QTreeView::mousePressEvent(event);
  // Taken before anything is changed, as the branches below alter the very state it describes.
  const bool selected = node->Data.IsSelected || (node == Selected() && FocusSelected());
  if (event->button() == Qt::RightButton) {
    // A right click on the selection keeps it for the menu; elsewhere it
    // selects the node alone.
    return NativePress(event, selected);
  }
  if (event->button() != Qt::LeftButton) return QTreeView::mousePressEvent(event);
  if (at.x() < visualRect(index).left()) {
    // The expand mark: what it folds away leaves the selection.
    DeselectBelow(node);
    return QTreeView::mousePressEvent(event);
  }
  const Qt::KeyboardModifiers mods = event->modifiers();
  const bool ctrl = mods & Qt::ControlModifier, shift = mods & Qt::ShiftModifier;
  if ((ctrl || shift) && selectionParent_ && node->Parent != selectionParent_) {
    // Another folder: the selection starts anew there.
    ClearMultiSelection();
    selectionParent_ = node->Parent;
    anchor_ = node;
    return NativePress(event, false);
  }
  if (ctrl) {
    if (selected) {
      // Ctrl on a selected node takes it out of the selection.
      SelectNode(node, false, true);
      // The current node may also be selected in Qt's model, and FocusSelected would go on
      // reporting it if that were left.
      if (node == Selected()) selectionModel()->clearSelection();
      return;
    }
    // A node chosen by a plain click may be selected in Qt's model alone; it is flagged here so
    // that it joins the multiple selection along with the new node.
    if (TTreeNode* focused = Selected(); focused && FocusSelected()) SelectNode(focused, true, true);
    selectionParent_ = node->Parent;
    anchor_ = node;
    return NativePress(event, true);
  }
  if (shift) {
    // The anchor must share the node's folder, otherwise SelectNodes would stop after a single
    // node.
    if (!anchor_ || anchor_->Parent != node->Parent) anchor_ = Selected() ? Selected() : node;
    // The range is rebuilt from nothing, so it can shrink: with the anchor staying at row 2, a
    // press on row 6 and then on row 4 leaves rows 2 to 4.
    ClearMultiSelection();
    selectionParent_ = anchor_->Parent;
    SelectNodes(node, anchor_, true, true);
    return NativePress(event, true);
  }
  selectionParent_ = node->Parent;
  anchor_ = node;
  if (selected && selectedNodes_.size() > 1) {
    // Pressed on the selection: a drag takes all of it; a click without
    // a drag leaves this node alone selected (see the release).
    pendingSingle_ = node;
    return NativePress(event, true);
  }
  NativePress(event, false);
}

void TQKTreeView::mouseReleaseEvent(QMouseEvent* event) {
  QTreeView::mouseReleaseEvent(event);
  if (TTreeNode* node = pendingSingle_) {
    pendingSingle_ = nullptr;
    ClearMultiSelection();
    MoveFocus(node, true, false);
    SelectNode(node, true, true);
    selectionParent_ = node->Parent;
    anchor_ = node;
  }
}

void TQKTreeView::keyPressEvent(QKeyEvent* event) {
  if (state() == EditingState) return QTreeView::keyPressEvent(event);
  const Qt::KeyboardModifiers mods = event->modifiers();
  const bool ctrl = mods & Qt::ControlModifier, shift = mods & Qt::ShiftModifier;
  TTreeNode* focused = Selected();
  switch (event->key()) {
    case Qt::Key_Space:
      // Space without Ctrl goes on to Qt's own handling.
      if (!ctrl) break;
      if (focused) {
        if (selectionParent_ && focused->Parent != selectionParent_) {
          ClearMultiSelection();
          SelectNode(focused, true, true);
        } else if (FocusSelected()) {
          SelectNode(focused, false, true);
          selectionModel()->clearSelection();
        } else {
          SelectNode(focused, true, true);
        }
        selectionParent_ = focused->Parent;
        anchor_ = focused;
      }
      return;
    case Qt::Key_Left:
      // Qt acts first, since the key may fold the node or move to its parent; whatever is current
      // afterwards has the nodes below it deselected.
      QTreeView::keyPressEvent(event);
      if (TTreeNode* now = Selected()) DeselectBelow(now);
      return;
    case Qt::Key_Right:
      ClearMultiSelection();
      break;
    case Qt::Key_Up:
    case Qt::Key_Down: {
      if (!focused) return;
      if (!selectionParent_) {
        anchor_ = focused;
        selectionParent_ = focused->Parent;
      }
      if (!ctrl && !shift) break;
      // This asks where the key would lead without going there, so the target's folder can be
      // checked first.
      const QModelIndex next = moveCursor(event->key() == Qt::Key_Up ? MoveUp : MoveDown, Qt::NoModifier);
      TTreeNode* node = model_->NodeOf(next);
      // At either end of the tree there is nowhere to go and the selection stays as it is.
      if (!node || node == focused) return;
      if (node->Parent != selectionParent_ && shift) {
        // Shift into another folder: that node alone is selected.
        MoveFocus(node, false, false);
        return;
      }
      if (shift) {
        ClearMultiSelection();
        if (!anchor_ || anchor_->Parent != node->Parent) anchor_ = focused;
        selectionParent_ = anchor_->Parent;
        SelectNodes(node, anchor_, true, true);
        MoveFocus(node, true, false);
      } else {
        // Ctrl moves the focus without selecting, into another folder too:
        // the selection stays where it is until Ctrl+Space starts one there.
        const bool was = node->Data.IsSelected;
        // An unselected target takes the focus only, so passing over it does not select it.
        MoveFocus(node, true, !was);
      }
      return;
    }
    default:
      break;
  }
  QTreeView::keyPressEvent(event);
}

// ---- hidden entries

bool TQKTreeView::GetSelectedHidden() const {
  for (const TTreeNode* n : SelectedNodes())
    if (fs::path(n->Data.Path).filename().string().starts_with('.')) return true;
  return false;
}

bool TQKTreeView::SetSelectedHidden(bool hide) {
  const std::vector<TTreeNode*> nodes = SelectedNodes();
  if (nodes.empty()) return false;
  std::vector<std::string> paths;
  // Paths are copied because the refresh below replaces the nodes. The root, drives and the tops
  // of maps are never renamed.
  for (const TTreeNode* n : nodes)
    if (n != root_ && !n->Data.IsDrive && !n->MappedTop) paths.push_back(n->Data.Path);
  if (paths.empty()) return false;
  bool result = false;
  std::string last;
  for (const std::string& p : paths) {
    const fs::path from(p);
    std::string name = from.filename().string();
    // An entry already in the wanted state counts as done and can still receive the focus.
    if (hide == name.starts_with('.')) {
      result = true;
      last = p;
      continue;
    }
    // Unhiding strips all leading dots, so "..a" becomes "a"; a name of nothing but dots becomes
    // empty and is skipped below.
    if (hide)
      name = "." + name;
    else
      name.erase(0, name.find_first_not_of('.'));
    const fs::path to = from.parent_path() / name;
    // The check looks at a link itself, not its target, so a dangling link also counts as a taken
    // name.
    std::error_code ec;
    // Never over an entry of that name.
    if (name.empty() || fs::exists(fs::symlink_status(to, ec))) {
      result = false;
      last = p;
      continue;
    }
    result = !fileOps_->Rename(from, to);
    // After a rename the new path is kept, because the old one would no longer be found in the
    // refreshed tree.
    if (result) last = to.string();
  }
  const std::string folder = fs::path(paths.front()).parent_path().string();
  RefreshFromPath(folder);
  // If the entry has no node after the refresh, the focus falls back to its folder.
  if (TTreeNode* again = last.empty() ? nullptr : GetNodeAtPath(last))
    FocusNode(again);
  else if (TTreeNode* parent = GetNodeAtPath(folder))
    FocusNode(parent);
  return result;
}

}  // namespace talmik7
