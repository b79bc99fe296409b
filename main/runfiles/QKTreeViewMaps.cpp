// Mapped folders, finding nodes by path and opening the tree along a path.
#include <algorithm>

#include "runfiles/QKTreeView.h"

namespace talmik7 {

namespace {

// Keeps the mapped folders as the first mappedCount_ children of the root, stores them, and turns
// paths into nodes. A new mapping goes in at index 0 and the count rises with it, because the
// lookups by name and SaveMaps search only that range. A path lookup picks a start node, either a
// mapped folder or a drive that contains the path, and descends from there: WalkLabels compares
// names and needs every piece, while WalkDown compares full paths, can open folders and stops at
// the deepest one it finds. If SetExpansionState meets a folder still being listed, it leaves the
// request in pendingWalk_ for GoOnWalking.
TTreeNode* MappedByName(const TTreeNode* root, int count, const QString& name) {
  if (!root) return nullptr;
  for (int i = 0; i < std::min(count, root->Count()); ++i) {
    TTreeNode* m = root->Child(i);
    if (m->MappedTop && m->Text == name) return m;  // names compare exactly
  }
  return nullptr;
}

}  // namespace

// The comparison is exact, so the callers here strip a trailing slash first. "/" counts as a root
// even when drives_ does not list it.
bool TQKTreeView::IsFileSystemRoot(const std::string& path) const {
  if (path == "/") return true;
  return std::any_of(drives_.begin(), drives_.end(), [&](const DriveInfo& d) { return d.Path == path; });
}

// Builds the node from a name and a path alone, for mappings that have no node in the tree to copy
// from. The node belongs to the caller until it is inserted.
std::unique_ptr<TTreeNode> TQKTreeView::MakeMappedNode(const std::string& name, const std::string& path) {
  auto n = std::make_unique<TTreeNode>();
  n->Text = QString::fromStdString(name);
  n->MappedTop = true;
  n->Data.Path = path;
  n->Data.IsFolder = true;
  n->Data.IsMapped = true;
  n->Data.Find.Attributes = kAttrDirectory;
  n->HasChildren = BoundedHasSubs(path);
  return n;
}

void TQKTreeView::SaveMaps() {
  if (!settingsStore_ || !root_) return;
  // The last mapped folder in tree order is entry 0: reading puts each
  // entry in front of the others, so the order survives a save and a load.
  std::vector<TMappedFolder> maps;
  // With A, B, C from top to bottom, the table holds C, B, A. RestoreMaps inserts each at index 0:
  // C, then B above it, then A on top.
  for (int i = mappedCount_ - 1; i >= 0; --i) {
    const TTreeNode* m = root_->Child(i);
    maps.push_back({m->Text.toStdString(), m->Data.Path});
  }
  settingsStore_->WriteMaps(maps);
}

// The count is reset but no nodes are removed, so the root must hold no mapped folders when this
// is called.
void TQKTreeView::RestoreMaps() {
  if (!settingsStore_ || !root_) return;
  mappedCount_ = 0;
  for (const TMappedFolder& map : settingsStore_->ReadMaps()) {
    const std::string path = DelSlash(map.Path);
    // Vanished folders and file-system roots are dropped; the next save
    // writes the table without them.
    if (path.empty() || path[0] != '/' || IsFileSystemRoot(path) || !FolderExists(path)) continue;
    model_->InsertChild(root_, 0, MakeMappedNode(map.Name, path));
    ++mappedCount_;
  }
}

bool TQKTreeView::MapSelected() {
  TTreeNode* focused = Selected();
  if (!selectionParent_ && !focused) return false;
  TTreeNode* node = GetSelectedNode();
  if (!node) {
    RaiseError(TreeError::InvalidMapTarget);
    return false;
  }
  // The focused node is deselected before the new mapping takes the focus. If mapping fails, the
  // focus goes back to the node.
  if (focused) {
    SelectNode(focused, false, true);
    selectionModel()->clearCurrentIndex();
  }
  const bool ok = MapNode(node);
  if (!ok) FocusNode(node);
  return ok;
}

// Refuses files, folders that are already mapped at the top, and names in use; only the last
// raises an error.
bool TQKTreeView::MapNode(TTreeNode* node) {
  if (!node || !root_ || node->MappedTop || !node->Data.IsFolder) return false;
  if (MappedByName(root_, mappedCount_, node->Text)) {
    RaiseError(TreeError::MapNameTaken);
    return false;
  }
  // The mapping is a second node for the same folder, and the original stays where it is. Children
  // are not copied; HasChildren records that there are some to load.
  auto m = std::make_unique<TTreeNode>();
  m->Text = node->Text;
  m->HasChildren = node->HasChildren || node->Count() > 0;
  m->MappedTop = true;
  m->Data.Path = node->Data.Path;
  m->Data.Title = node->Data.Title;
  m->Data.FileType = node->Data.FileType;
  m->Data.IsFolder = node->Data.IsFolder;
  m->Data.IsDrive = node->Data.IsDrive;
  m->Data.Find = node->Data.Find;
  m->Data.IsMapped = true;
  // The pointer is kept because ownership passes to the model in the next step.
  TTreeNode* added = m.get();
  model_->InsertChild(root_, 0, std::move(m));
  ++mappedCount_;
  SaveMaps();
  FocusNode(added);
  selectionParent_ = root_;
  return true;
}

// Reports the outcome as a code and raises no error, leaving messages to the caller. The path is
// checked before the name, so a bad path with a taken name gives NotAFolder.
int TQKTreeView::MapPath(const std::string& path, const std::string& name) {
  const std::string p = DelSlash(path);
  if (!root_ || p.empty() || p[0] != '/' || IsFileSystemRoot(p) || !FolderExists(p)) return MapResult::NotAFolder;
  if (MappedByName(root_, mappedCount_, QString::fromStdString(name))) return MapResult::NameTaken;
  model_->InsertChild(root_, 0, MakeMappedNode(name, p));
  ++mappedCount_;
  SaveMaps();
  return MapResult::Done;
}

// Climbs the parents to the mapped folder that the node lies under, which may be the node itself.
// Callers use its label to tell apart two nodes with the same path.
TTreeNode* TQKTreeView::FindMappedNode(TTreeNode* node) const {
  if (!node || !node->Data.IsMapped) return nullptr;
  for (TTreeNode* n = node; n && n != root_ && n->Parent; n = n->Parent)
    if (n->MappedTop) return n;
  return nullptr;
}

// For /mnt/x/a, a drive at /mnt/x comes before one at /. Drives that were mapped are left out,
// since mapped folders are found by name.
std::vector<TTreeNode*> TQKTreeView::DrivesFor(const std::string& path) const {
  std::vector<TTreeNode*> drives;
  if (!root_ || path.empty() || path[0] != '/') return drives;
  for (auto& c : root_->Children)
    if (c->Data.IsDrive && !c->MappedTop && PathIsInside(path, c->Data.Path)) drives.push_back(c.get());
  // The deepest mount point first: it holds the path with the fewest steps.
  std::stable_sort(drives.begin(), drives.end(),
                   [](const TTreeNode* a, const TTreeNode* b) { return a->Data.Path.size() > b->Data.Path.size(); });
  return drives;
}

// Sees only children already loaded and gives null as soon as a piece is missing. With no pieces
// left from the given position, the start node itself is the result.
TTreeNode* TQKTreeView::WalkLabels(TTreeNode* start, const std::vector<std::string>& pieces, std::size_t from) const {
  TTreeNode* cur = start;
  for (std::size_t i = from; i < pieces.size() && cur; ++i) {
    TTreeNode* next = nullptr;
    for (auto& c : cur->Children)
      if (c->Data.Find.Name == pieces[i]) {
        next = c.get();
        break;
      }
    cur = next;
  }
  return cur;
}

TTreeNode* TQKTreeView::GetNodeAtPath(const std::string& path) const {
  if (!root_ || path.empty()) return nullptr;
  if (path[0] == '/') {
    const std::string p = DelSlash(path);
    for (TTreeNode* drive : DrivesFor(p)) {
      // For /mnt/x/a/b under the drive /mnt/x, "/a/b" remains to be split. If that branch does not
      // lead to the node, the next drive is tried.
      const std::vector<std::string> pieces = SplitPath(std::string_view(p).substr(drive->Data.Path.size()));
      if (TTreeNode* n = WalkLabels(drive, pieces, 0)) return n;
    }
    return nullptr;
  }
  // A display path that begins with a map name.
  const std::vector<std::string> pieces = SplitPath(path);
  if (pieces.empty()) return nullptr;
  TTreeNode* m = MappedByName(root_, mappedCount_, QString::fromStdString(pieces[0]));
  return m ? WalkLabels(m, pieces, 1) : nullptr;
}

// Gives the deepest folder reached, not null: for /a/b/c with b not loaded, the result is the node
// of /a. Callers that need an exact hit must compare the path. The const_cast is there because
// expanding changes the tree.
TTreeNode* TQKTreeView::WalkDown(TTreeNode* start, const std::string& path, bool expand) const {
  auto* self = const_cast<TQKTreeView*>(this);
  TTreeNode* cur = start;
  if (expand) self->Expand(cur);
  const std::string p = DelSlash(path);
  if (!PathIsInside(p, cur->Data.Path)) return cur;
  const std::vector<std::string> pieces = SplitPath(std::string_view(p).substr(DelSlash(cur->Data.Path).size()));
  for (const std::string& piece : pieces) {
    // Compares the full path, not the label, and considers only folders; a path to a file
    // therefore ends at its folder.
    const std::string wanted = AddSlash(cur->Data.Path) + piece;
    TTreeNode* next = nullptr;
    for (auto& c : cur->Children)
      if (c->Data.IsFolder && c->Data.Path == wanted) {
        next = c.get();
        break;
      }
    if (!next) break;
    cur = next;
    if (expand) self->Expand(cur);
  }
  return cur;
}

// When expanding, only the deepest drive is walked, so the same place is not opened under several.
// Otherwise each drive is tried: an exact hit wins, then the longest path reached. The root is the
// answer when no drive holds the path.
TTreeNode* TQKTreeView::WalkFromDrives(const std::string& path, bool expand) const {
  const std::vector<TTreeNode*> drives = DrivesFor(DelSlash(path));
  if (drives.empty()) return root_;
  if (expand) return WalkDown(drives.front(), path, true);
  TTreeNode* best = nullptr;
  for (TTreeNode* d : drives) {
    TTreeNode* n = WalkDown(d, path, false);
    if (n->Data.Path == DelSlash(path)) return n;
    if (!best || n->Data.Path.size() > best->Data.Path.size()) best = n;
  }
  return best;
}

// A path outside the mapped folder is looked up from the drives instead. Unlike GetNodeAtPath,
// this may give the nearest folder above the path; null means an empty path, no root or an unknown
// map name.
TTreeNode* TQKTreeView::GetNodeAtMappedPath(const std::string& path, const std::string& mapName) const {
  if (!root_ || path.empty()) return nullptr;
  TTreeNode* m = MappedByName(root_, mappedCount_, QString::fromStdString(mapName));
  if (!m) return nullptr;
  const std::string p = DelSlash(path);
  if (p == m->Data.Path) return m;
  if (PathIsInside(p, m->Data.Path)) return WalkDown(m, p, false);
  return WalkFromDrives(p, false);
}

// An empty path closes the root's children. The mapped flag works both ways: it is set to false
// when the named mapping is gone, and the root is focused. The result is the path actually
// reached, which may be shorter than the one asked for.
std::string TQKTreeView::SetExpansionState(const std::string& path, bool& mapped, const std::string& mapName) {
  if (!root_) return {};
  TTreeNode* cur = root_;
  // A new request replaces one that was still waiting for a listing.
  pendingWalk_.reset();
  if (path.empty()) {
    for (auto& c : root_->Children) collapse(IndexOf(c.get()));
  } else {
    TTreeNode* start = root_;
    bool mapMissing = false;
    if (mapped) {
      const QString name = QString::fromStdString(mapName);
      for (int i = 0; i < std::min(mappedCount_, root_->Count()); ++i) {
        TTreeNode* m = root_->Child(i);
        if (m->MappedTop && m->Text == name) {
          Expand(m);
          start = m;
        }
      }
      if (start == root_) {
        mapped = false;
        mapMissing = true;
      }
    }
    const std::string p = DelSlash(path);
    if (mapMissing)
      cur = root_;
    else if (start != root_ && p == start->Data.Path)
      cur = start;
    else if (start != root_ && PathIsInside(p, start->Data.Path))
      cur = WalkDown(start, p, true);
    else
      cur = WalkFromDrives(p, true);
    // The walk stopped short at a folder whose listing has not arrived, so the whole request is
    // kept along with the folder and the listing it waits for.
    if (cur != root_ && cur->PendingListing != 0 && DelSlash(cur->Data.Path) != p)
      pendingWalk_ = PendingWalk{path, mapped, mapName, cur->Data.Path, cur->PendingListing};
  }
  ClearMultiSelection();
  FocusNode(cur);
  return cur->Data.Path;
}

void TQKTreeView::GoOnWalking() {
  if (!pendingWalk_) return;
  // Moved out first, because SetExpansionState clears pendingWalk_ and may fill it again;
  // references into the stored request would not survive that. A long path can thus take several
  // rounds.
  PendingWalk walk = std::move(*pendingWalk_);
  pendingWalk_.reset();
  SetExpansionState(walk.Path, walk.Mapped, walk.MapName);
}

void TQKTreeView::RefreshFromPath(const std::string& path) {
  if (path.empty()) return;
  const std::string p = DelSlash(path);
  if (TTreeNode* n = GetNodeAtPath(p)) RefreshFromNode(n);
  // The folder may also show under mappings. With /data changed, a mapping of /data/a is read
  // again from its top; with /data/a/b changed, that mapping is read again only at the node found
  // for the path.
  for (int i = 0; root_ && i < std::min(mappedCount_, root_->Count()); ++i) {
    TTreeNode* m = root_->Child(i);
    if (PathIsInside(m->Data.Path, p)) {
      RefreshFromNode(m);
    } else if (PathIsInside(p, m->Data.Path)) {
      if (TTreeNode* n = GetNodeAtMappedPath(p, m->Text.toStdString())) RefreshFromNode(n);
    }
  }
}

// Reads the folder that holds the new entry again. For /data/new.prn that is /data; a path
// directly under / or without a slash does nothing.
void TQKTreeView::FileAdded(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return;
  std::string focused, mapName;
  bool mapped = false;
  if (TTreeNode* selected = Selected()) {
    focused = selected->Data.Path;
    mapped = selected->Data.IsMapped;
    if (mapped) {
      if (TTreeNode* m = FindMappedNode(selected)) mapName = m->Text.toStdString();
    }
  }
  RefreshFromPath(path.substr(0, slash));
  if (focused.empty()) return;
  // The focus is set again only if the refresh moved it. The mapped flag is compared too, since
  // the same path can stand under a drive and under a mapping.
  const TTreeNode* now = Selected();
  if (now == nullptr || now->Data.Path != focused || now->Data.IsMapped != mapped) FocusAgain(focused, mapped, mapName);
}

}  // namespace talmik7
