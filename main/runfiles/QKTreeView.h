// The folder and run-file tree: "Computer" at the top, the operator's mapped
// folders and the drives (home folder and mounted file systems) below it,
// folders and, when asked, run files listed lazily as nodes are expanded.
//
// The tree owns its nodes in a model of its own. Moving the control to
// another parent keeps its nodes, their expansion and their expand marks.
// Folders are listed on a worker thread; the window waits for a listing a
// short moment only, and a slow folder fills in when its listing arrives.
#pragma once

#include <QAbstractItemModel>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTreeView>

#include "runfiles/FileTransfer.h"

class QMimeData;
class QTimer;

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "runfiles/FolderListing.h"

namespace talmik7 {

enum TSort { srtName = 0, srtTitle = 1, srtDate = 2, srtType = 3 };

// A mapped folder as it is kept: its name in the tree and the folder.
struct TMappedFolder {
  std::string Name;
  std::string Path;
};

// The folder last selected in the tree, through a mapped folder when mapped.
struct TTreeFolder {
  std::string Path;
  bool Mapped = false;
  std::string MappedName;
};

// Where a tree keeps what outlives it: its mapped folders and the folder
// last selected. The tree reads and writes no settings itself.
class TTreeSettingsStore {
 public:
  virtual ~TTreeSettingsStore() = default;
  // In stored order: entry 0 is the last mapped folder in tree order.
  virtual std::vector<TMappedFolder> ReadMaps() const = 0;
  virtual void WriteMaps(const std::vector<TMappedFolder>& maps) = 0;
  // Nothing when none is stored or the store cannot be read.
  virtual std::optional<TTreeFolder> ReadFolder() const = 0;
  // Stores nothing when the folder stored is this one already (with or
  // without a trailing slash).
  virtual void WriteFolder(const TTreeFolder& folder) = 0;
};

// Error codes of OnError.
namespace TreeError {
inline constexpr int InvalidDestination = 1;
inline constexpr int InvalidMapTarget = 2;
inline constexpr int MapNameTaken = 3;
inline constexpr int InvalidRenameTarget = 4;
inline constexpr int InvalidCharacters = 5;
}  // namespace TreeError

// Results of MapPath.
namespace MapResult {
inline constexpr int Done = 0;
inline constexpr int NotAFolder = 2;
inline constexpr int NameTaken = 3;
}  // namespace MapResult

// The record of one node.
struct NodeData {
  std::string Path;      // "" for the root; a folder or file without trailing "/"
  std::string Title;     // sort key of srtTitle (filled from the run's header when sorting by title or type)
  std::string FileType;  // sort key of srtType (the run's type code)
  std::string Details;   // details text of a file node, cached once filled
  bool IsFolder = false;
  bool IsDrive = false;
  bool IsMapped = false;
  bool IsSelected = false;
  FindData Find;
};

class TTreeNode {
 public:
  NodeData Data;
  QString Text;  // the label
  TTreeNode* Parent = nullptr;
  std::vector<std::unique_ptr<TTreeNode>> Children;
  bool HasChildren = false;
  bool MappedTop = false;            // the top node of a mapped folder
  bool Ghosted = false;              // a hidden entry, drawn faded
  bool Removable = false;            // a drive on removable media
  std::uint64_t PendingListing = 0;  // token of a listing still running
  int Row = 0;                       // position among its siblings

  int Level() const;
  int Index() const { return Row; }
  int Count() const { return static_cast<int>(Children.size()); }
  TTreeNode* Child(int i) const { return Children[static_cast<std::size_t>(i)].get(); }
};

// What a hint handler fills in.
struct THintInfo {
  QString HintStr;
  QRect CursorRect;
  QPoint HintPos;
  int HintMaxWidth = 0;
  int HideTimeout = -1;
};

class TQKTreeView;

// The model under the tree: one invisible holder with the root as its only child.
class TQKTreeModel : public QAbstractItemModel {
  Q_OBJECT
 public:
  enum Roles { NodeRole = Qt::UserRole + 1, MappedRole, GhostedRole, PathRole };

  explicit TQKTreeModel(TQKTreeView* tree);
  ~TQKTreeModel() override;

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  // The type of a drag of tree nodes (the tree's selection decides what a drop loads).
  static constexpr const char* kNodesMimeType = "application/x-talmik7-tree-nodes";
  void fetchMore(const QModelIndex& parent) override;

  TTreeNode* Holder() const { return holder_.get(); }
  TTreeNode* NodeOf(const QModelIndex& index) const;
  QModelIndex IndexOf(const TTreeNode* node) const;

  void InsertChild(TTreeNode* parent, int position, std::unique_ptr<TTreeNode> child);
  void AppendChildren(TTreeNode* parent, std::vector<std::unique_ptr<TTreeNode>> children);
  void DeleteChildren(TTreeNode* parent);
  void DeleteChild(TTreeNode* parent, int position);
  void NodeChanged(TTreeNode* node);

 private:
  void Forget(TTreeNode* node);

  TQKTreeView* tree_;
  std::unique_ptr<TTreeNode> holder_;
};

class TQKTreeView : public QTreeView {
  Q_OBJECT
 public:
  // Events. OnValidateFile runs on the listing thread: its handler must not
  // touch widgets (the main window's calls the run data library's
  // CheckForRunFile, which is safe there).
  std::function<void(TQKTreeView* Sender, const std::string& FileName, bool& AllowFile)> OnValidateFile;
  std::function<void(TQKTreeView* Sender, int ErrorCode)> OnError;
  std::function<void(TTreeNode* Node, THintInfo& HintInfo, bool& CanShow)> OnNodeHint;
  std::function<void(TQKTreeView* Sender, TTreeNode* Node)> OnMouseOver;
  std::function<void(TTreeNode* Node, std::string& Details, bool& CanDisplay)> OnCanDisplayDetails;
  // The control's change event: the focused node moved.
  std::function<void(TQKTreeView* Sender, TTreeNode* Node)> OnChange;
  std::function<void(TQKTreeView* Sender)> OnDblClick;
  // The nodes selected changed: told once, after the events that changed
  // them (a range selected by Shift is one change).
  std::function<void(TQKTreeView* Sender)> OnSelectionChanged;
  // Label editing: OnEditing before it starts (AllowEdit false refuses it),
  // OnEdited when it ends, also when it was cancelled or nothing changed.
  std::function<void(TQKTreeView* Sender, TTreeNode* Node, bool& AllowEdit)> OnEditing;
  std::function<void(TQKTreeView* Sender, TTreeNode* Node, std::string& S)> OnEdited;

  // Reads a folder; replaced by tests to stand for slow or odd file systems.
  using FolderReader = std::function<ListResult(const std::string& path, const ListOptions& options)>;
  // Gives the drives; replaced by tests and by hosts that want a fixed set.
  using DriveSource = std::function<std::vector<DriveInfo>()>;

  explicit TQKTreeView(QWidget* parent = nullptr);
  ~TQKTreeView() override;

  // ---- properties
  TSort SortMethod() const { return sortMethod_; }
  void SetSortMethod(TSort value);
  bool ShowHidden() const { return showHidden_; }
  void SetShowHidden(bool value);
  bool ShowFiles() const { return showFiles_; }
  void SetShowFiles(bool value);
  bool RestrictLevel() const { return restrictLevel_; }
  void SetRestrictLevel(bool value) { restrictLevel_ = value; }
  // Where the mapped folders and the last folder are kept (none: not kept).
  TTreeSettingsStore* SettingsStore() const { return settingsStore_.get(); }
  void SetSettingsStore(std::shared_ptr<TTreeSettingsStore> store) { settingsStore_ = std::move(store); }
  const std::vector<std::string>& SelectedPaths() const { return selectedPaths_; }
  bool DisplayDetails() const { return displayDetails_; }
  void SetDisplayDetails(bool value);
  // Plain rows are drawn once per look and then copied (on by default);
  // off, every paint draws every row afresh.
  void SetRowPictures(bool on) {
    rowPictures_ = on;
    viewport()->update();
  }

  void SetFolderReader(FolderReader reader);
  void SetDriveSource(DriveSource source);
  // How long the window waits for a listing before showing the folder
  // empty and filling it in later.
  void SetListingWait(int milliseconds) { listingWaitMs_ = milliseconds; }

  // ---- building and refreshing
  void ReLoad();
  // The captions of the root and of the home folder again, in the current language.
  void LocalizeCaptions();
  void Refresh();
  void RefreshFromNode(TTreeNode* node);
  void LoadRoot();
  void LoadDrives();
  void DeleteNodesBelow(TTreeNode* node);
  void AddSubs(const std::string& path, TTreeNode* node);
  bool ValidRunFile(const std::string& path);
  // Lists a node's folder when it has no child yet (the expanding step).
  void Expanding(TTreeNode* node);
  // Expands a node the way a click on its expand mark does.
  void Expand(TTreeNode* node);
  void Collapse(TTreeNode* node);
  bool IsExpanded(const TTreeNode* node) const;
  // Waits for the listings still running (tests and benchmarks).
  bool WaitForListings(int milliseconds);
  // True while the tree is on its way to a folder it was asked to open and
  // waits on a slow listing on the way: the folder focused meanwhile is not
  // the one asked for, so it is neither stored nor taken for the operator's.
  bool WalkingToFolder() const { return pendingWalk_.has_value(); }

  // ---- nodes
  TTreeNode* Root() const { return root_; }
  TTreeNode* Selected() const;  // the focused node
  void Select(TTreeNode* node);
  std::string GetPathFromNode(const TTreeNode* node) const;
  bool IsNodeRoot(const TTreeNode* node) const;
  bool IsNodeDrive(const TTreeNode* node) const;
  bool IsNodeDirectory(const TTreeNode* node) const;
  bool IsNodeMapped(const TTreeNode* node) const;
  bool IsNodeSelected(const TTreeNode* node) const;
  std::string MakePath(const TTreeNode* node) const;
  // The one node the operator sees selected; null without a selection or
  // with several nodes selected.
  TTreeNode* GetSelectedNode() const;
  // The nodes the operator sees selected (highlighted), in folder order:
  // the focused node only when it is selected too.
  std::vector<TTreeNode*> SelectedNodes() const;
  // The selected paths, the focused node's added when missing.
  const std::vector<std::string>& GetSelectedPaths();

  // ---- file operations
  bool EditSelected();
  // Ends a label edit with the new text (what the editor does on Enter);
  // a null text stands for a cancelled edit.
  void EditEnded(TTreeNode* node, const QString* text);
  bool CutSelect();
  bool CopySelect();
  // Pastes the marked files and folders into the selected folder; false
  // (after saying why) unless every one arrived.
  bool PasteSelect();
  // The file system calls of a paste and a delete (a test makes them
  // fail); the tree does not own them.
  void SetFileOps(TFileOps& ops) { fileOps_ = &ops; }
  bool HasMarkedItems() const { return !clipboard_.empty(); }
  bool DeleteSelected();
  bool AddNewDirectory(TTreeNode* node, const std::string& name);
  void SelectNode(TTreeNode* node, bool select, bool redraw);
  // Selects (or deselects) A and the nodes after it up to B in tree order;
  // with siblingsOnly only B's siblings between them (nothing but the earlier
  // one when their parents differ). Without B: A and every node after it.
  void SelectNodes(TTreeNode* a, TTreeNode* b, bool siblingsOnly, bool select);
  void SelectAll(bool select);
  // Every node outside the range A..B (both kept as they are).
  void SelectAllExcept(TTreeNode* a, TTreeNode* b, bool select);
  // Forgets the selection's highlight and its parent (not the path list).
  void ClearSelected();
  // The selected paths, each followed by a NUL, in the order of the folder.
  std::string SelPaths() const;
  // Whether a selected entry is hidden (its name begins with a dot), and
  // hiding or showing the selected entries by renaming them to and from
  // their dot-names; a name that exists already is never written over.
  bool GetSelectedHidden() const;
  bool SetSelectedHidden(bool hide);
  // The drop target of a drag over the tree, null when the nodes dragged
  // cannot go there.
  TTreeNode* DropTargetAt(const QPoint& viewportPos) const;
  // One tick of the drag's scroll timer: scrolls when the pointer is near
  // an edge, opens a folder held under it for two ticks.
  void ScrollTimerTimer();
  bool Dragging() const { return dragging_; }
  // What a drag of the selection carries (null when it cannot be dragged).
  QMimeData* DragData() const;
  // The type naming the tree a drag of nodes comes from.
  static constexpr const char* kSourceMimeType = "application/x-talmik7-tree-source";
  // The drag's scroll timer: a folder held under the pointer for two ticks opens.
  static constexpr int kScrollTickMs = 300;
  QModelIndex IndexOf(const TTreeNode* node) const { return model_->IndexOf(node); }
  TQKTreeModel* Model() const { return model_; }

  // ---- mapped folders and navigation by path
  bool MapSelected();
  bool MapNode(TTreeNode* node);
  int MapPath(const std::string& path, const std::string& name);
  void SaveMaps();
  void RestoreMaps();
  int MappedCount() const { return mappedCount_; }
  TTreeNode* FindMappedNode(TTreeNode* node) const;
  TTreeNode* GetNodeAtPath(const std::string& path) const;
  TTreeNode* GetNodeAtMappedPath(const std::string& path, const std::string& mapName) const;
  std::string SetExpansionState(const std::string& path, bool& mapped, const std::string& mapName);
  void RefreshFromPath(const std::string& path);
  // A file written from outside the tree (a run just saved): its folder is
  // read again wherever the tree shows it, and the focused node stays focused.
  void FileAdded(const std::string& path);

 protected:
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void startDrag(Qt::DropActions supportedActions) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

 private:
  friend class TQKTreeModel;
  friend class TQKTreeDelegate;
  struct Listing;

  ListOptions OptionsFor(const TTreeNode* node);
  void ApplyListing(TTreeNode* node, ListResult result);
  void ListingArrived(std::uint64_t token);
  void SortChildren(std::vector<std::unique_ptr<TTreeNode>>& children) const;
  std::unique_ptr<TTreeNode> MakeMappedNode(const std::string& name, const std::string& path);
  void NodeDeleted(TTreeNode* node);
  void Beep() const;
  // The column fitted to the control and its widest row, measured anew
  // (ScheduleFit: the rows or their look changed) or as last measured
  // (QueueFit: only the control's size changed).
  void ScheduleFit();
  void QueueFit();
  void RaiseError(int code);
  void SetHasChildren(TTreeNode* node, bool value);
  void FocusNode(TTreeNode* node);
  std::vector<TTreeNode*> DrivesFor(const std::string& path) const;
  TTreeNode* WalkDown(TTreeNode* start, const std::string& path, bool expand) const;
  TTreeNode* WalkLabels(TTreeNode* start, const std::vector<std::string>& pieces, std::size_t from) const;
  TTreeNode* WalkFromDrives(const std::string& path, bool expand) const;
  bool BoundedHasSubs(const std::string& path) const;
  void ClearMultiSelection();
  bool IsFileSystemRoot(const std::string& path) const;
  void FocusAgain(const std::string& path, bool mapped, const std::string& mapName);
  // Moves or copies entries into a folder, asking before anything is
  // replaced and naming what failed; true when every one arrived.
  bool TransferInto(const std::vector<std::string>& from, const std::string& destination, bool move);
  // The focused node counts as selected (it is highlighted).
  bool FocusSelected() const;
  // Moves the focus; with `keep` the selection stays (the node joins it
  // unless `focusOnly`).
  void MoveFocus(TTreeNode* node, bool keep, bool focusOnly);
  // The nodes below `node` leave the selection.
  void DeselectBelow(TTreeNode* node);
  // Runs the view's own press handling without the modifier keys.
  void NativePress(QMouseEvent* event, bool keep);
  void EndDrag();
  // Tells OnSelectionChanged once the events now under way are handled.
  void SelectionChanged();
  bool selectionChangePending_ = false;

  TQKTreeModel* model_;
  std::vector<DriveInfo> drives_;  // as read at the last full reload
  std::unordered_set<TTreeNode*> selectedNodes_;
  TSort sortMethod_ = srtName;
  bool showHidden_ = false;
  bool showFiles_ = true;
  bool restrictLevel_ = true;
  bool displayDetails_ = false;
  bool rowPictures_ = true;
  std::shared_ptr<TTreeSettingsStore> settingsStore_;
  std::vector<std::string> selectedPaths_;
  std::vector<std::string> clipboard_;
  TFileOps defaultFileOps_;
  TFileOps* fileOps_ = &defaultFileOps_;
  bool clipboardCut_ = false;
  TTreeNode* editingNode_ = nullptr;
  bool editCommitted_ = false;

  TTreeNode* root_ = nullptr;
  TTreeNode* selectionParent_ = nullptr;
  TTreeNode* anchor_ = nullptr;
  TTreeNode* lastMouseOver_ = nullptr;
  // Set while the focus moves within a selection: it is not started anew.
  bool keepSelection_ = false;
  bool focusOnly_ = false;
  // A plain press on a selected node: only it stays selected unless a drag
  // of the whole selection starts before the release.
  TTreeNode* pendingSingle_ = nullptr;
  bool dragging_ = false;
  TTreeNode* dropTarget_ = nullptr;
  QPoint dragPos_;
  TTreeNode* heldNode_ = nullptr;  // a folder under the pointer at the last tick
  QTimer* scrollTimer_ = nullptr;
  int mappedCount_ = 0;
  bool fitPending_ = false;
  // The widest shown row as last measured (-1: to be measured again).
  // Measuring walks every shown row (up to the header's precision of 1,000),
  // several milliseconds for a folder of runs: a screen switch that only
  // resizes the control does not pay it again.
  int rowsWidth_ = -1;

  FolderReader reader_;
  DriveSource driveSource_;
  int listingWaitMs_ = 250;
  std::uint64_t nextToken_ = 1;
  std::unordered_map<std::uint64_t, std::shared_ptr<Listing>> listings_;
  std::unordered_map<std::uint64_t, TTreeNode*> pendingNodes_;
  // Where SetExpansionState stopped for a listing still running, and where it
  // was going: the walk goes on when that listing arrives or the tree is
  // loaded anew, and ends when the operator moves the focus elsewhere.
  struct PendingWalk {
    std::string Path;
    bool Mapped = false;
    std::string MapName;
    std::string StoppedAt;
    std::uint64_t Token = 0;
  };
  std::optional<PendingWalk> pendingWalk_;
  void GoOnWalking();
};

}  // namespace talmik7
