// What the operator does with the tree's nodes: renaming a label, cut, copy
// and paste of files and folders, deleting to the desktop's trash and new
// folders. Refusals reach the host through OnError after a beep.
#include <QApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>
#include <algorithm>
#include <filesystem>

#include "Resource.h"
#include "UserPrompt.h"
#include "runfiles/Prnutils.h"
#include "runfiles/QKTreeView.h"
#include "vcl/Format.h"

namespace fs = std::filesystem;

namespace talmik7 {

namespace {

// Edits follow one path: the selection becomes nodes or paths, fileOps_ or the filesystem library
// changes the disk, the tree is read again, and the focus is found again by path instead of by a
// kept node pointer. A rename goes from EditSelected through edit to the view's editor; a commit
// returns through setData and a cancel through closeEditor, and both end in EditEnded. CutSelect
// and CopySelect only fill clipboard_ and clipboardCut_; the disk changes when PasteSelect hands
// them to TransferInto. Mapped folders are the exception: renaming or deleting one changes the
// saved table and leaves the folder on disk alone.
std::string FolderPart(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

// ---- the model's side of editing and dragging

Qt::ItemFlags TQKTreeModel::flags(const QModelIndex& index) const {
  // An index without a node, and the root, keep the base class's flags. edit() tests the editable
  // flag set here, so this also decides what can be renamed.
  Qt::ItemFlags f = QAbstractItemModel::flags(index);
  const TTreeNode* node = NodeOf(index);
  if (!node || node == tree_->root_) return f;
  // Drives and the root are never renamed or dragged; mapped folders are.
  if (!node->Data.IsDrive || node->MappedTop) f |= Qt::ItemIsEditable | Qt::ItemIsDragEnabled;
  return f;
}

// The editor's commit arrives here. True means the text was handed on, not that the rename worked:
// EditEnded puts the old label back itself when it refuses the name.
bool TQKTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  TTreeNode* node = NodeOf(index);
  if (!node || role != Qt::EditRole) return false;
  const QString text = value.toString();
  tree_->EditEnded(node, &text);
  return true;
}

QStringList TQKTreeModel::mimeTypes() const { return {kNodesMimeType}; }

// Each path is followed by a newline, so /a and /b become "/a\n/b\n"; indexes without a node add
// nothing. The caller takes ownership of the returned object.
QMimeData* TQKTreeModel::mimeData(const QModelIndexList& indexes) const {
  auto* data = new QMimeData;
  QByteArray paths;
  for (const QModelIndex& i : indexes)
    if (const TTreeNode* n = NodeOf(i)) paths += QByteArray::fromStdString(n->Data.Path) + '\n';
  data->setData(kNodesMimeType, paths);
  return data;
}

// ---- selection helpers

const std::vector<std::string>& TQKTreeView::GetSelectedPaths() {
  // The focused node may count as selected without being in selectedPaths_, so its path is added
  // here, once. The result refers to the member itself and changes with later selections; copy it
  // to keep it.
  if (TTreeNode* focused = Selected(); focused && FocusSelected()) {
    if (std::find(selectedPaths_.begin(), selectedPaths_.end(), focused->Data.Path) == selectedPaths_.end())
      selectedPaths_.push_back(focused->Data.Path);
  }
  return selectedPaths_;
}

// With a selectionParent_, the result holds its selected children in tree order, and a focused
// node elsewhere is left out. Without one, the focused node alone can be returned. The pointers
// belong to the tree and should not be kept across a refresh.
std::vector<TTreeNode*> TQKTreeView::SelectedNodes() const {
  std::vector<TTreeNode*> nodes;
  TTreeNode* focused = Selected();
  if (selectionParent_) {
    for (auto& c : selectionParent_->Children)
      if ((c.get() == focused && FocusSelected()) || c->Data.IsSelected) nodes.push_back(c.get());
  } else if (focused && FocusSelected()) {
    nodes.push_back(focused);
  }
  return nodes;
}

// One folder can stand in the tree twice, below its drive and below a mapped folder, so the path
// alone does not say which node had the focus. If no node is found, the focus stays where it is.
void TQKTreeView::FocusAgain(const std::string& path, bool mapped, const std::string& mapName) {
  TTreeNode* node = mapped ? GetNodeAtMappedPath(path, mapName) : GetNodeAtPath(path);
  if (node) FocusNode(node);
}

// ---- renaming

bool TQKTreeView::EditSelected() {
  // AllEditTriggers serves below as the mark of an explicit request, one of the two triggers that
  // edit() lets through.
  if (!selectionParent_ && !Selected()) return false;
  TTreeNode* node = GetSelectedNode();
  if (!node) {
    RaiseError(TreeError::InvalidRenameTarget);
    return false;
  }
  return edit(IndexOf(node), AllEditTriggers, nullptr);
}

bool TQKTreeView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
  TTreeNode* node = model_->NodeOf(index);
  if (!node || !(model_->flags(index) & Qt::ItemIsEditable)) return false;
  // Only explicit requests (F2, the Rename command) start editing.
  if (trigger != AllEditTriggers && trigger != EditKeyPressed) return false;
  // A second request during an edit would overwrite editingNode_ and lose track of the node whose
  // editor is open.
  if (state() == EditingState) return false;
  bool allow = true;
  if (OnEditing) OnEditing(this, node, allow);
  if (!allow) return false;
  // Set before the base call so that the commit and close handlers know which node is being
  // edited. If the view opens no editor, the node is forgotten again.
  editingNode_ = node;
  editCommitted_ = false;
  if (QTreeView::edit(index, trigger, event)) return true;
  editingNode_ = nullptr;
  return false;
}

// On a commit the view has already called setData, so editCommitted_ is true and nothing more is
// done. On a cancel it is still false, and EditEnded gets a null text, which stands for "keep the
// label".
void TQKTreeView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  TTreeNode* node = editingNode_;
  QTreeView::closeEditor(editor, hint);
  // A cancelled edit (Escape, focus lost without commit) still ends the edit.
  if (node && editingNode_ == node && !editCommitted_) EditEnded(node, nullptr);
  editingNode_ = nullptr;
}

// A null text means the edit was cancelled. The text is trimmed, and an empty or unchanged name
// renames nothing. The variable result starts as the old label and changes only after a successful
// rename, so each refusal falls through to the end with the old label.
void TQKTreeView::EditEnded(TTreeNode* node, const QString* text) {
  if (node == editingNode_) editCommitted_ = true;
  QString result = node->Text;
  const QString name = text ? text->trimmed() : QString();
  if (text && !name.isEmpty() && name != node->Text) {
    const std::string newName = name.toStdString();
    if (HasInvalidFileNameChars(newName)) {
      Beep();
      RaiseError(TreeError::InvalidCharacters);
    } else if (node->MappedTop) {
      bool taken = false;
      // Mapped folders are the first mappedCount_ children of the root. The node itself is
      // skipped, and names compare exactly, so "Data" and "data" can both exist.
      for (int i = 0; i < mappedCount_; ++i) {
        TTreeNode* m = root_->Child(i);
        if (m != node && m->Text == name) {
          Beep();
          RaiseError(TreeError::MapNameTaken);
          taken = true;
        }
      }
      if (!taken) {
        node->Text = name;
        result = name;
        // Only the label changed, and it lives in the saved table; the folder on disk keeps its
        // name and Data.Path stays as it was.
        SaveMaps();
      }
    } else {
      // With /home/b renamed to c, FolderPart gives /home and newPath becomes /home/c. A trailing
      // slash has to go first: FolderPart of /home/b/ would be /home/b, and the new name would
      // land inside the folder.
      const std::string oldPath = DelSlash(node->Data.Path);
      const std::string newPath = AddSlash(FolderPart(oldPath)) + newName;
      std::error_code ec;
      // This text covers both the check below and a file_exists error from Rename; other errors
      // replace it with their own message. The check uses symlink_status, which does not follow
      // links, so a link to a vanished target still counts as an existing entry.
      std::string refused = StrId(2188, "an entry of that name exists");
      if (!fs::exists(fs::symlink_status(newPath, ec))) {
        // Never over an entry that appeared since it was looked at.
        ec = fileOps_->Rename(oldPath, newPath);
        if (!ec) {
          node->Text = name;
          result = name;
          // The node's own path is updated by hand. The children of a folder carry full paths that
          // begin with the old one, so the folder is read again.
          node->Data.Path = newPath;
          node->Data.Details.clear();
          if (node->Data.IsFolder) RefreshFromNode(node);
        } else if (ec != std::errc::file_exists) {
          refused = ec.message();
        }
      }
      if (result != name) {
        Beep();
        // Told once the editor has closed: the label shows the old name again.
        const std::string text =
            Format(StrId(2187, "\"%s\" cannot be renamed to \"%s\": %s."), node->Text, name, refused);
        // The lambda holds its own copy of the text because it runs after this method has
        // returned. With the view as context object, the call is dropped if the view is destroyed
        // first.
        QMetaObject::invokeMethod(
            this,
            [text] {
              platform::MessageBox(text, StrId(192, "TreeView Error"), platform::MB_OK | platform::MB_ICONWARNING);
            },
            Qt::QueuedConnection);
      }
    }
  }
  // The host is told after cancelled and refused edits too. It gets the label by reference and may
  // change it; such a change affects what is shown, not Data.Path or the disk.
  if (OnEdited) {
    std::string s = result.toStdString();
    OnEdited(this, node, s);
    result = QString::fromStdString(s);
  }
  node->Text = result;
  model_->NodeChanged(node);
  ScheduleFit();  // the new name may be the widest row
}

// ---- clipboard

bool TQKTreeView::CutSelect() {
  std::vector<TTreeNode*> nodes = SelectedNodes();
  if (nodes.empty()) return false;
  // Forget the ghosted look of the previous cut.
  std::function<void(TTreeNode*)> unghost = [&](TTreeNode* n) {
    // Entries with the hidden attribute keep their ghosted look, cut or not. The walk goes through
    // the whole tree because the earlier cut may have been in another folder.
    for (auto& c : n->Children) {
      if (c->Ghosted && !(c->Data.Find.Attributes & kAttrHidden)) {
        c->Ghosted = false;
        model_->NodeChanged(c.get());
      }
      unghost(c.get());
    }
  };
  if (root_) unghost(root_);
  clipboard_.clear();
  for (TTreeNode* n : nodes) {
    // Paths are stored, not nodes, so the clipboard stays usable when the tree is read again
    // before the paste.
    clipboard_.push_back(n->Data.Path);
    n->Ghosted = true;
    model_->NodeChanged(n);
  }
  clipboardCut_ = true;
  return true;
}

// A copy replaces whatever an earlier cut put on the clipboard, and clearing clipboardCut_ makes
// the next paste leave the sources in place.
bool TQKTreeView::CopySelect() {
  std::vector<TTreeNode*> nodes = SelectedNodes();
  if (nodes.empty()) return false;
  clipboard_.clear();
  for (TTreeNode* n : nodes) clipboard_.push_back(n->Data.Path);
  clipboardCut_ = false;
  return true;
}

bool TQKTreeView::PasteSelect() {
  if (!selectionParent_ && !Selected()) return false;
  TTreeNode* target = GetSelectedNode();
  if (!target) {
    Beep();
    RaiseError(TreeError::InvalidDestination);
    return false;
  }
  if (clipboard_.empty()) {
    Beep();
    return false;
  }
  if (target == root_ || !target->Data.IsFolder) {
    Beep();
    RaiseError(TreeError::InvalidDestination);
    return false;
  }
  // Taken while the target node is still valid; after Refresh the folder is found again from these
  // values.
  const std::string destination = target->Data.Path;
  const bool mapped = target->Data.IsMapped;
  std::string mapName;
  if (mapped)
    if (TTreeNode* m = FindMappedNode(target)) mapName = m->Text.toStdString();
  const bool all = TransferInto(clipboard_, destination, clipboardCut_);
  Refresh();
  FocusAgain(destination, mapped, mapName);
  // The clipboard is emptied even when some entries failed, so each cut or copy serves one paste.
  clipboard_.clear();
  return all;
}

// Entries are handled one at a time, and a failure does not stop the rest. If the operator
// declines to replace the second of three, the first and third are still transferred and the
// result is false. An empty list gives true.
bool TQKTreeView::TransferInto(const std::vector<std::string>& entries, const std::string& destination, bool move) {
  bool all = true;
  for (const std::string& from : entries) {
    const std::string name = fs::path(from).filename().string();
    TTransferResult r = TransferEntry(from, destination, move, *fileOps_);
    if (r.Kind == TTransfer::Exists) {
      // Never written over unasked; what is replaced goes to the trash.
      const std::string question =
          Format(StrId(2246, "\"%s\" already exists in %s.\r\nReplace it? What is there now goes to the trash."), name,
                 destination);
      if (platform::MessageBox(question, StrId(2249, "Paste"), platform::MB_YESNO | platform::MB_ICONQUESTION) !=
          platform::IDYES) {
        all = false;
        continue;
      }
      // The old entry must be in the trash before the second attempt, which would otherwise meet
      // it again. If the trash refuses it, nothing is retried and the entry is reported as failed.
      const std::string existing = (fs::path(destination) / name).string();
      if (fileOps_->MoveToTrash(existing))
        r = TransferEntry(from, destination, move, *fileOps_);
      else
        r = {TTransfer::Failed, std::make_error_code(std::errc::permission_denied).message()};
    }
    switch (r.Kind) {
      case TTransfer::Done:
        break;
      case TTransfer::IntoItself:
        Beep();
        platform::MessageBox(Format(StrId(2248, "A folder cannot go into itself: \"%s\"."), name), StrId(850, "Error"),
                             platform::MB_OK | platform::MB_ICONWARNING);
        break;
      case TTransfer::Exists:  // taken again after the operator let it be replaced
      case TTransfer::Failed:
        platform::MessageBox(
            Format(
                StrId(2247,
                      "\"%s\" could not be put into %s: %s.\r\nNothing of it was left there; the source is as it was."),
                name, destination,
                r.Kind == TTransfer::Exists ? StrId(2188, "an entry of that name exists") : r.Reason),
            StrId(850, "Error"), platform::MB_OK | platform::MB_ICONERROR);
        break;
      // A move that got only as far as the copy: the entry now exists in both places. It is
      // reported and makes the result false.
      case TTransfer::SourceKept:
        platform::MessageBox(
            Format(StrId(2250, "\"%s\" was copied into %s, but could not be removed from where it was: %s."), name,
                   destination, r.Reason),
            StrId(850, "Error"), platform::MB_OK | platform::MB_ICONWARNING);
        break;
    }
    all = all && r.Kind == TTransfer::Done;
  }
  return all;
}

// ---- deleting

bool TQKTreeView::DeleteSelected() {
  // Works only on children of selectionParent_. Mapped folders are unmapped at once, while the
  // paths of other nodes are collected and go to the trash afterwards.
  if (!selectionParent_) {
    Beep();
    return false;
  }
  TTreeNode* parent = selectionParent_;
  std::vector<TTreeNode*> nodes = SelectedNodes();
  std::vector<std::string> paths;
  for (TTreeNode* n : nodes) {
    if (n->MappedTop) {
      // Unmapping leaves the folder on disk.
      model_->DeleteChild(root_, n->Index());
      // The count must drop with each removed node, or the next child of the root would be taken
      // for a mapped folder.
      --mappedCount_;
      SaveMaps();
    } else {
      paths.push_back(n->Data.Path);
    }
  }
  // Copied before Refresh, as in a paste. An empty path stands for the root, and then no folder is
  // focused again.
  const std::string parentPath = parent == root_ ? std::string() : parent->Data.Path;
  const bool parentMapped = parent->Data.IsMapped;
  std::string parentMap;
  if (parentMapped)
    if (TTreeNode* m = FindMappedNode(parent)) parentMap = m->Text.toStdString();
  bool ok = true;
  for (const std::string& p : paths) {
    // Deleted items go to the desktop's trash, where the operator can get them back.
    if (!fileOps_->MoveToTrash(p)) ok = false;
  }
  if (!paths.empty()) {
    // Mapped folders that lay in a deleted folder go with it.
    for (const std::string& p : paths) {
      // The index moves on only when an entry stays, because a removal shifts the next one into
      // its place. The added slashes keep /data/ab from counting as part of a deleted /data/a. A
      // folder that still exists, for instance because the trash refused it, keeps its mapping.
      for (int i = 0; i < mappedCount_;) {
        const std::string mp = root_->Child(i)->Data.Path;
        if (!FolderExists(mp) && AddSlash(mp).starts_with(AddSlash(p))) {
          model_->DeleteChild(root_, i);
          --mappedCount_;
          SaveMaps();
        } else {
          ++i;
        }
      }
    }
    Refresh();
    if (!parentPath.empty()) {
      TTreeNode* again = parentMapped ? GetNodeAtMappedPath(parentPath, parentMap) : GetNodeAtPath(parentPath);
      if (again) {
        // Reading the folder again can replace nodes, so it is looked up a second time before it
        // gets the focus.
        RefreshFromNode(again);
        again = parentMapped ? GetNodeAtMappedPath(parentPath, parentMap) : GetNodeAtPath(parentPath);
        if (again) FocusNode(again);
      }
    }
  }
  return ok;
}

// ---- new folders

bool TQKTreeView::AddNewDirectory(TTreeNode* node, const std::string& name) {
  // A null node stands for the selected one, and an empty name for "New Folder". False can also
  // come back after the folder was made, when no node for it is found.
  if (!node) node = GetSelectedNode();
  if (!node || node == root_ || node->Data.Path.empty()) return false;
  const std::string base = AddSlash(node->Data.Path) + (name.empty() ? std::string("New Folder") : name);
  std::string created;
  // Tries "New Folder", then "New Folder (2)" up to "New Folder (10)", and gives up when all ten
  // are taken. Only a name that exists leads to the next one; an error while creating ends the
  // attempt.
  for (int i = 1; i <= 10 && created.empty(); ++i) {
    const std::string candidate = i == 1 ? base : base + " (" + std::to_string(i) + ")";
    std::error_code ec;
    if (fs::exists(fs::symlink_status(candidate, ec))) continue;
    if (!fs::create_directory(candidate, ec) || ec) return false;
    created = candidate;
  }
  if (created.empty()) return false;
  // The folder may have been empty until now; without this it would still be marked as having
  // nothing to open.
  node->HasChildren = true;
  if (IsExpanded(node)) {
    RefreshFromNode(node);
  } else {
    bool mapped = node->Data.IsMapped;
    std::string mapName;
    if (mapped)
      if (TTreeNode* m = FindMappedNode(node)) mapName = m->Text.toStdString();
    if (mapped) {
      Expand(node);
    } else {
      SetExpansionState(node->Data.Path, mapped, mapName);
    }
  }
  // The new node is sought by full path among the direct children first, which also finds it below
  // a mapped folder; GetNodeAtPath looks from the drives.
  TTreeNode* added = nullptr;
  for (auto& c : node->Children)
    if (c->Data.Path == created) added = c.get();
  if (!added) added = GetNodeAtPath(created);
  ClearMultiSelection();
  if (!added) return false;
  FocusNode(added);
  EditSelected();
  return true;
}

}  // namespace talmik7
