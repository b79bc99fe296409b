/*
 * Shows drives, mapped folders and run files as a tree: a model over nodes that own their
 * children, and a view that fills it. ReLoad builds the root and the level below it; deeper
 * folders are read when expanded, on a worker thread the window waits for only briefly. A slow
 * listing is filed under a token and applied when its event arrives. Worker and window meet in a
 * Listing guarded by its mutex. Before a node is freed, NodeDeleted clears the view's pointers to
 * it, so removals must go through the model's delete methods.
 */
#include "runfiles/QKTreeView.h"

#include <QApplication>
#include <QCollator>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QHelpEvent>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QThread>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <condition_variable>
#include <numeric>

#include "Graphinfo.h"
#include "Resource.h"
#include "Solmet32.h"
#include "runfiles/QKTreeDelegate.h"

// Stands outside the namespace because Q_INIT_RESOURCE cannot be used inside one.
static void InitRunFilesResources() { Q_INIT_RESOURCE(runfiles); }

namespace talmik7 {

namespace {

// Mapped folders lie at level 1; inside them files are listed only at this level.
constexpr int kRestrictedFileLevel = 4;

struct TreeIcons {
  QIcon computer, drive, removable, folder, folderOpen, mapped, file;
};

// Loaded at the first call, and only after the resources are registered, since the icon paths
// point into them.
const TreeIcons& Icons() {
  static const TreeIcons icons = [] {
    InitRunFilesResources();
    TreeIcons i;
    i.computer = QIcon(":/runfiles/icons/Computer.svg");
    i.drive = QIcon(":/runfiles/icons/Drive.svg");
    i.removable = QIcon(":/runfiles/icons/RemovableDrive.svg");
    i.folder = QIcon(":/runfiles/icons/Folder.svg");
    i.folderOpen = QIcon(":/runfiles/icons/FolderOpen.svg");
    i.mapped = QIcon(":/runfiles/icons/MappedFolder.svg");
    i.file = QIcon(":/runfiles/icons/RunFile.svg");
    return i;
  }();
  return icons;
}

// A path that ends in "/" gives an empty name.
std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Reads a run's title and type code through the run data library.
void ReadRunTitleAndType(const std::string& path, std::string& title, std::string& type) {
  TRunData run;
  const std::uint16_t code = LoadFileInfo(path.c_str(), &run);
  // A CRC mismatch alone still lets the title and type through; with any other code both strings
  // stay as the caller set them.
  if ((code & ~SolmetResult::CrcMismatch) != 0) return;
  title = run.Title;
  type = run.Code;
}

// The result of a short piece of work on a worker thread.
template <class T>
struct BoundedJob {
  // Held by shared_ptr on both sides, so a worker that finishes after the wait ran out still
  // writes into live memory.
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  T value{};
};

}  // namespace

// A folder listing on its worker thread.
struct TQKTreeView::Listing {
  // Guards every field below; worker and window both read and write them.
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  bool notifyWanted = false;  // the window stopped waiting: post the result
  bool abandoned = false;     // the tree is gone
  ListResult result;
};

// ---------------------------------------------------------------- TTreeNode

int TTreeNode::Level() const {
  // The model's hidden holder is not counted: the root is at level 0, drives and mapped folders at
  // 1, their subfolders at 2.
  int level = 0;
  for (const TTreeNode* p = Parent; p && p->Parent; p = p->Parent) ++level;
  return level;
}

// ---------------------------------------------------------------- model

TQKTreeModel::TQKTreeModel(TQKTreeView* tree)
    : QAbstractItemModel(tree), tree_(tree), holder_(std::make_unique<TTreeNode>()) {}

TQKTreeModel::~TQKTreeModel() = default;

TTreeNode* TQKTreeModel::NodeOf(const QModelIndex& index) const {
  // An index of another model carries a pointer of some other kind, which must not be cast to a
  // node.
  if (!index.isValid() || index.model() != this) return nullptr;
  return static_cast<TTreeNode*>(index.internalPointer());
}

// The holder stands for Qt's invalid root index, so it gets no index of its own.
QModelIndex TQKTreeModel::IndexOf(const TTreeNode* node) const {
  if (!node || node == holder_.get() || !node->Parent) return {};
  return createIndex(node->Row, 0, const_cast<TTreeNode*>(node));
}

QModelIndex TQKTreeModel::index(int row, int column, const QModelIndex& parent) const {
  const TTreeNode* p = parent.isValid() ? NodeOf(parent) : holder_.get();
  if (!p || column != 0 || row < 0 || row >= p->Count()) return {};
  return createIndex(row, 0, p->Child(row));
}

QModelIndex TQKTreeModel::parent(const QModelIndex& child) const {
  const TTreeNode* node = NodeOf(child);
  if (!node || !node->Parent) return {};
  return IndexOf(node->Parent);
}

int TQKTreeModel::rowCount(const QModelIndex& parent) const {
  // By Qt's convention only column 0 has children.
  if (parent.column() > 0) return 0;
  const TTreeNode* p = parent.isValid() ? NodeOf(parent) : holder_.get();
  return p ? p->Count() : 0;
}

int TQKTreeModel::columnCount(const QModelIndex&) const { return 1; }

QVariant TQKTreeModel::data(const QModelIndex& index, int role) const {
  const TTreeNode* node = NodeOf(index);
  if (!node) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return node->Text;
    case Qt::DecorationRole: {
      const TreeIcons& icons = Icons();
      // The root, mapped folders and drives are folders too, so they are tested before the plain
      // folder icon.
      if (node == tree_->root_) return icons.computer;
      if (node->MappedTop) return icons.mapped;
      if (node->Data.IsDrive) return node->Removable ? icons.removable : icons.drive;
      return node->Data.IsFolder ? icons.folder : icons.file;
    }
    case NodeRole:
      // The pointer travels as a number and is good only as long as the node lives.
      return QVariant::fromValue(reinterpret_cast<quintptr>(node));
    case MappedRole:
      return node->MappedTop;
    case GhostedRole:
      return node->Ghosted;
    case PathRole:
      return QString::fromStdString(node->Data.Path);
    default:
      return {};
  }
}

bool TQKTreeModel::hasChildren(const QModelIndex& parent) const {
  const TTreeNode* p = parent.isValid() ? NodeOf(parent) : holder_.get();
  if (!p) return false;
  // HasChildren gives a folder its expand mark before it has been listed; the real children count
  // once they are there.
  return p == holder_.get() ? p->Count() > 0 : (p->Count() > 0 || p->HasChildren);
}

bool TQKTreeModel::canFetchMore(const QModelIndex& parent) const {
  const TTreeNode* p = NodeOf(parent);
  // The root is filled by ReLoad, not by a listing. A pending listing blocks a second one for the
  // same folder.
  return p && p != tree_->root_ && p->Children.empty() && p->HasChildren && p->PendingListing == 0;
}

void TQKTreeModel::fetchMore(const QModelIndex& parent) {
  if (TTreeNode* p = NodeOf(parent)) tree_->Expanding(p);
}

// Each node stores its row so that IndexOf needs no search; every insertion or removal must
// therefore renumber what follows.
static void Renumber(TTreeNode* parent, std::size_t from) {
  for (std::size_t i = from; i < parent->Children.size(); ++i) parent->Children[i]->Row = static_cast<int>(i);
}

void TQKTreeModel::InsertChild(TTreeNode* parent, int position, std::unique_ptr<TTreeNode> child) {
  position = std::clamp(position, 0, parent->Count());
  child->Parent = parent;
  beginInsertRows(IndexOf(parent), position, position);
  parent->Children.insert(parent->Children.begin() + position, std::move(child));
  // Must be done before endInsertRows, when the views start asking for indexes of the moved rows.
  Renumber(parent, static_cast<std::size_t>(position));
  endInsertRows();
}

void TQKTreeModel::AppendChildren(TTreeNode* parent, std::vector<std::unique_ptr<TTreeNode>> children) {
  // Qt requires the last row of an insertion not to lie before the first, which an empty list
  // would break.
  if (children.empty()) return;
  const int first = parent->Count();
  beginInsertRows(IndexOf(parent), first, first + static_cast<int>(children.size()) - 1);
  for (auto& c : children) {
    c->Parent = parent;
    parent->Children.push_back(std::move(c));
  }
  Renumber(parent, static_cast<std::size_t>(first));
  endInsertRows();
}

// Goes through the whole branch, children first, while the nodes are still alive, so that the view
// can drop its pointers and selection entries.
void TQKTreeModel::Forget(TTreeNode* node) {
  for (auto& c : node->Children) Forget(c.get());
  tree_->NodeDeleted(node);
}

void TQKTreeModel::DeleteChildren(TTreeNode* parent) {
  if (parent->Children.empty()) return;
  beginRemoveRows(IndexOf(parent), 0, parent->Count() - 1);
  // Has to run before the clear below, which frees the nodes.
  for (auto& c : parent->Children) Forget(c.get());
  parent->Children.clear();
  endRemoveRows();
}

void TQKTreeModel::DeleteChild(TTreeNode* parent, int position) {
  if (position < 0 || position >= parent->Count()) return;
  beginRemoveRows(IndexOf(parent), position, position);
  Forget(parent->Child(position));
  parent->Children.erase(parent->Children.begin() + position);
  Renumber(parent, static_cast<std::size_t>(position));
  endRemoveRows();
}

void TQKTreeModel::NodeChanged(TTreeNode* node) {
  const QModelIndex i = IndexOf(node);
  if (i.isValid()) emit dataChanged(i, i);
}

// ---------------------------------------------------------------- the tree

TQKTreeView::TQKTreeView(QWidget* parent)
    : QTreeView(parent), model_(new TQKTreeModel(this)), reader_(ListFolder), driveSource_(MountedDrives) {
  // Comes first: the header section and the selection model used below exist only once a model is
  // set.
  setModel(model_);
  setItemDelegate(new TQKTreeDelegate(this, Icons().folderOpen));
  setHeaderHidden(true);
  // One column as wide as the control or its widest shown row (details
  // included), with a horizontal scroll bar when the rows are wider.
  header()->setStretchLastSection(false);
  // Interactive sections keep the width given by setColumnWidth, on which the fitting in QueueFit
  // relies.
  header()->setSectionResizeMode(0, QHeaderView::Interactive);
  connect(model_, &QAbstractItemModel::rowsInserted, this, &TQKTreeView::ScheduleFit);
  connect(model_, &QAbstractItemModel::rowsRemoved, this, &TQKTreeView::ScheduleFit);
  connect(this, &QTreeView::collapsed, this, &TQKTreeView::ScheduleFit);
  setUniformRowHeights(true);
  setAnimated(false);
  setMouseTracking(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::EditKeyPressed);
  // Nodes drag onto the graph and the run list, and within the tree onto
  // folders (a move, a copy with Ctrl) and onto the root (mapped there).
  setDragEnabled(true);
  setAcceptDrops(true);
  scrollTimer_ = new QTimer(this);
  scrollTimer_->setInterval(kScrollTickMs);
  connect(scrollTimer_, &QTimer::timeout, this, &TQKTreeView::ScrollTimerTimer);
  setSortingEnabled(false);
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &TQKTreeView::SelectionChanged);
  resize(180, 120);
  // A hidden view expands without laying out, so it would not ask the model
  // to fetch: list the node here as well.
  connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) {
    // False when the view has already had the folder listed, so it is not read twice.
    if (model_->canFetchMore(index)) Expanding(model_->NodeOf(index));
    ScheduleFit();
  });
  connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
    // Removable media are read anew at every expansion.
    TTreeNode* node = model_->NodeOf(index);
    if (node && node->Data.IsDrive && node->Removable) {
      DeleteNodesBelow(node);
      // Keeps the expand mark on the emptied drive; without it the drive could not be opened
      // again.
      SetHasChildren(node, true);
    }
  });
  // Last, since it needs the model, the delegate and the connections above.
  ReLoad();
}

TQKTreeView::~TQKTreeView() {
  for (auto& [token, job] : listings_) {
    // Workers post to the tree while holding this lock. Once the flag is set under it, no later
    // event is aimed at the dying tree.
    std::lock_guard<std::mutex> lock(job->m);
    job->abandoned = true;
  }
}

// An empty reader brings back the default one, so reader_ can be called at any time.
void TQKTreeView::SetFolderReader(FolderReader reader) { reader_ = reader ? std::move(reader) : ListFolder; }
void TQKTreeView::SetDriveSource(DriveSource source) { driveSource_ = source ? std::move(source) : MountedDrives; }

void TQKTreeView::SetSortMethod(TSort value) {
  if (value == sortMethod_) return;
  sortMethod_ = value;
  Refresh();
}

void TQKTreeView::SetShowHidden(bool value) {
  if (value == showHidden_) return;
  showHidden_ = value;
  Refresh();
}

void TQKTreeView::SetShowFiles(bool value) {
  if (value == showFiles_) return;
  showFiles_ = value;
  Refresh();
}

void TQKTreeView::SetDisplayDetails(bool value) {
  if (value == displayDetails_) return;
  displayDetails_ = value;
  // Details change the width of the rows, not the nodes, so a new layout will do and nothing is
  // read again.
  scheduleDelayedItemsLayout();
  ScheduleFit();
  viewport()->update();
}

void TQKTreeView::ScheduleFit() {
  // A negative width means unknown: the next fit measures the rows again.
  rowsWidth_ = -1;
  QueueFit();
}

// Gathers requests: however many come in before the event loop runs, the column is fitted once.
void TQKTreeView::QueueFit() {
  if (fitPending_) return;
  fitPending_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        fitPending_ = false;
        // Measuring asks for size hints of the rows, so a mere resize reuses the last result.
        if (rowsWidth_ < 0) rowsWidth_ = sizeHintForColumn(0);
        setColumnWidth(0, std::max(viewport()->width(), rowsWidth_));
      },
      Qt::QueuedConnection);
}

void TQKTreeView::resizeEvent(QResizeEvent* event) {
  QTreeView::resizeEvent(event);
  // Only the viewport has changed, so the measured width of the rows still holds and ScheduleFit
  // is not needed.
  QueueFit();
}

void TQKTreeView::changeEvent(QEvent* event) {
  QTreeView::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) ScheduleFit();
}

void TQKTreeView::Beep() const { QApplication::beep(); }

void TQKTreeView::RaiseError(int code) {
  Beep();
  if (OnError) OnError(this, code);
}

void TQKTreeView::SetHasChildren(TTreeNode* node, bool value) {
  if (!node || node->HasChildren == value) return;
  node->HasChildren = value;
  model_->NodeChanged(node);
  // The view keeps the expand mark with its laid-out rows, so reporting the data change alone
  // would not refresh it.
  scheduleDelayedItemsLayout();
}

// Called by the model's Forget just before the node is freed. Any new member that keeps a node
// pointer must be cleared here too.
void TQKTreeView::NodeDeleted(TTreeNode* node) {
  // A listing still on its way then finds no node for its token and is dropped.
  if (node->PendingListing) pendingNodes_.erase(node->PendingListing);
  if (selectedNodes_.erase(node)) {
    SelectionChanged();
    auto it = std::find(selectedPaths_.begin(), selectedPaths_.end(), node->Data.Path);
    if (it != selectedPaths_.end()) selectedPaths_.erase(it);
  }
  if (node == root_) root_ = nullptr;
  if (node == selectionParent_) selectionParent_ = nullptr;
  if (node == anchor_) anchor_ = nullptr;
  if (node == lastMouseOver_) lastMouseOver_ = nullptr;
  if (node == pendingSingle_) pendingSingle_ = nullptr;
  if (node == dropTarget_) dropTarget_ = nullptr;
  if (node == heldNode_) heldNode_ = nullptr;
}

// ---- building

void TQKTreeView::ReLoad() {
  selectedPaths_.clear();
  ClearMultiSelection();
  // Read once and kept, because LocalizeCaptions later matches the drive nodes against this list.
  drives_ = driveSource_();
  LoadRoot();
  RestoreMaps();
  // Appends under the root, so it follows RestoreMaps to leave the drives after whatever is
  // already there.
  LoadDrives();
  if (root_) expand(IndexOf(root_));
  GoOnWalking();  // the nodes it waited on are gone; it starts again from the new drives
}

namespace {

QString RootCaption() { return QString::fromStdString(StrId(2440, "Computer")); }

// The path "/media/stick" with the name "Stick" reads "(/media/stick)  Stick"; the home drive
// shows a translated word in place of its name.
QString DriveCaption(const DriveInfo& d) {
  return QString::fromStdString("(" + d.Path + ")  " + (d.IsHome ? StrId(2441, "Home") : d.Name));
}

}  // namespace

// Changes captions in place, without a reload, so expanded folders and the selection stay as they
// are.
void TQKTreeView::LocalizeCaptions() {
  if (!root_) return;
  root_->Text = RootCaption();
  model_->NodeChanged(root_);
  for (int i = 0; i < root_->Count(); ++i) {
    TTreeNode* node = root_->Child(i);
    for (const DriveInfo& d : drives_) {
      // Mapped folders can lie on the same level and even share a path with a drive; the IsDrive
      // test leaves their text alone.
      if (node->Data.IsDrive && node->Data.Path == d.Path) {
        node->Text = DriveCaption(d);
        model_->NodeChanged(node);
      }
    }
  }
}

void TQKTreeView::LoadRoot() {
  setUpdatesEnabled(false);
  // Removes the old root with everything below it, and NodeDeleted sets root_ to null on the way.
  model_->DeleteChildren(model_->Holder());
  mappedCount_ = 0;
  auto root = std::make_unique<TTreeNode>();
  root->Text = RootCaption();
  root->Data.IsFolder = true;
  root->HasChildren = true;
  // Taken before the move, after which the unique_ptr no longer gives access to the node.
  TTreeNode* r = root.get();
  model_->InsertChild(model_->Holder(), 0, std::move(root));
  root_ = r;
  setUpdatesEnabled(true);
}

void TQKTreeView::LoadDrives() {
  if (!root_) return;
  std::vector<std::unique_ptr<TTreeNode>> nodes;
  for (const DriveInfo& d : drives_) {
    auto n = std::make_unique<TTreeNode>();
    n->Text = DriveCaption(d);
    n->Data.Path = d.Path;
    n->Data.IsFolder = true;
    n->Data.IsDrive = true;
    n->Data.Find.Attributes = kAttrDirectory;
    n->Data.Find.Name = d.Path;
    // Set without looking at the drive; the first expansion takes the mark away if the drive turns
    // out empty.
    n->HasChildren = true;
    n->Removable = d.Removable;
    nodes.push_back(std::move(n));
  }
  model_->AppendChildren(root_, std::move(nodes));
}

void TQKTreeView::DeleteNodesBelow(TTreeNode* node) {
  if (!node) return;
  if (node->PendingListing) {
    // Forgetting the token here makes ListingArrived throw the late result away instead of filling
    // a node that was just emptied.
    pendingNodes_.erase(node->PendingListing);
    node->PendingListing = 0;
  }
  model_->DeleteChildren(node);
}

bool TQKTreeView::ValidRunFile(const std::string& path) {
  const std::string name = BaseName(path);
  if (name == "." || name == "..") return false;
  // Without a handler every name other than "." and ".." is let through.
  bool allow = true;
  if (OnValidateFile) OnValidateFile(this, path, allow);
  return allow;
}

ListOptions TQKTreeView::OptionsFor(const TTreeNode* node) {
  ListOptions o;
  o.ShowHidden = showHidden_;
  // With the restriction on, a mapped folder at level 1 and its subfolders at levels 2 and 3 show
  // folders only, while a folder at level 4 shows its files as well. Folders under drives are not
  // affected.
  o.ShowFiles = showFiles_ && !(restrictLevel_ && node->Data.IsMapped && node->Level() != kRestrictedFileLevel);
  if (OnValidateFile) {
    // The handler is copied: the listing may outlive a change of handler.
    auto handler = OnValidateFile;
    TQKTreeView* self = this;
    // The reader calls this filter on the worker thread, so a handler must not touch widgets.
    o.ValidFile = [handler, self](const std::string& path) {
      const std::string name = BaseName(path);
      if (name == "." || name == "..") return false;
      bool allow = true;
      handler(self, path, allow);
      return allow;
    };
  }
  // Needs a look into each file, so it is asked for only when the order depends on title or type.
  if (sortMethod_ == srtTitle || sortMethod_ == srtType) o.ReadInfo = ReadRunTitleAndType;
  return o;
}

void TQKTreeView::Expanding(TTreeNode* node) {
  // A listing appends its entries, so a folder that is already filled or still being read must not
  // be listed again.
  if (!node || node == root_ || node->PendingListing || !node->Children.empty()) return;
  AddSubs(node->Data.Path, node);
}

// Starts the listing on a worker and waits up to listingWaitMs_ for it. A quick folder is filled
// before this returns; a slow one is left to ListingArrived.
void TQKTreeView::AddSubs(const std::string& path, TTreeNode* node) {
  if (!node) return;
  auto job = std::make_shared<Listing>();
  const std::uint64_t token = nextToken_++;
  {
    // The reader and options are copied here on the window's thread, so a change of settings does
    // not reach a running listing.
    FolderReader reader = reader_;
    ListOptions options = OptionsFor(node);
    TQKTreeView* tree = this;
    auto work = [job, reader, options, path, tree, token] {
      ListResult result;
      // An exception that leaves a thread's function ends the program, so a failed reader gives a
      // default result instead.
      try {
        result = reader(path, options);
      } catch (...) {
        result = ListResult{};
      }
      // Taken only after the slow reading is over; otherwise the window could not give up its wait
      // in time.
      std::lock_guard<std::mutex> lock(job->m);
      job->result = std::move(result);
      job->done = true;
      job->cv.notify_all();
      // While the lock is held the tree cannot finish its destructor, and
      // an event posted to it is dropped if it goes away afterwards.
      if (job->notifyWanted && !job->abandoned)
        QMetaObject::invokeMethod(
            tree, [tree, token] { tree->ListingArrived(token); }, Qt::QueuedConnection);
    };
    StartOnFolderThread(std::move(work));
  }
  std::unique_lock<std::mutex> lock(job->m);
  // Checks done before sleeping, so a worker that finished before the wait began is noticed.
  if (job->cv.wait_for(lock, std::chrono::milliseconds(listingWaitMs_), [&] { return job->done; })) {
    ListResult result = std::move(job->result);
    // The result is already moved out, and filling the model sends signals to other code, which
    // should not run under the lock.
    lock.unlock();
    ApplyListing(node, std::move(result));
    return;
  }
  // Too slow: the folder shows empty for now and fills in when the listing arrives.
  job->notifyWanted = true;
  // The flag was raised under the same lock that found done still false. The worker therefore sees
  // it when it finishes, and no result is lost.
  lock.unlock();
  // Entering the token after unlocking is early enough: the worker's event is queued, so
  // ListingArrived cannot run before control is back in the event loop.
  listings_[token] = job;
  pendingNodes_[token] = node;
  node->PendingListing = token;
}

void TQKTreeView::ListingArrived(std::uint64_t token) {
  auto jobIt = listings_.find(token);
  if (jobIt == listings_.end()) return;
  std::shared_ptr<Listing> job = jobIt->second;
  listings_.erase(jobIt);
  const bool walkWaits = pendingWalk_ && pendingWalk_->Token == token;
  auto nodeIt = pendingNodes_.find(token);
  if (nodeIt == pendingNodes_.end()) {  // the node went meanwhile
    // The walk waited for a folder that no longer exists, so it is given up rather than left
    // waiting forever.
    if (walkWaits) pendingWalk_.reset();
    return;
  }
  TTreeNode* node = nodeIt->second;
  pendingNodes_.erase(nodeIt);
  node->PendingListing = 0;
  ListResult result;
  {
    // The worker posts its event while still holding the lock, so it may not have let go yet.
    std::lock_guard<std::mutex> lock(job->m);
    result = std::move(job->result);
  }
  // Children may have been added in the meantime; appending the listing to them could show entries
  // twice.
  if (node->Children.empty()) ApplyListing(node, std::move(result));
  // Only after the children are in place can the walk look for its next step among them.
  if (walkWaits) GoOnWalking();
}

bool TQKTreeView::WaitForListings(int milliseconds) {
  QElapsedTimer timer;
  timer.start();
  while (!listings_.empty() && timer.elapsed() < milliseconds) {
    // Delivers the queued ListingArrived calls, but other events too, so handlers can run and
    // change the tree during the wait.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
  return listings_.empty();
}

void TQKTreeView::ApplyListing(TTreeNode* node, ListResult result) {
  if (!result.IsFolder) {
    // The folder vanished. When its drive is removable media that were
    // taken out, the drive is reset so the next expansion reads it anew.
    TTreeNode* drive = node;
    while (drive && !drive->Data.IsDrive) drive = drive->Parent;
    // A mapped folder may have no drive above it; it then just loses its expand mark, as does a
    // folder on a drive that is still there.
    if (drive && drive->Removable && !FolderExists(drive->Data.Path)) {
      collapse(IndexOf(drive));
      DeleteNodesBelow(drive);
      SetHasChildren(drive, true);
      // The node may have been among those just deleted, so it must not be used after this point.
      return;
    }
    SetHasChildren(node, false);
    return;
  }
  std::vector<std::unique_ptr<TTreeNode>> children;
  children.reserve(result.Entries.size());
  const std::string base = AddSlash(node->Data.Path);
  for (ListedEntry& e : result.Entries) {
    auto c = std::make_unique<TTreeNode>();
    // The label is decoded for display, while Data.Path below keeps the name's raw bytes, which
    // are what opens the file.
    c->Text = QFile::decodeName(QByteArray::fromStdString(e.Find.Name));
    c->Data.Path = base + e.Find.Name;
    c->Data.IsFolder = e.IsFolder;
    // Passed down from the parent, so that OptionsFor can tell at any depth that a folder lies
    // inside a mapped one.
    c->Data.IsMapped = node->Data.IsMapped;
    c->Data.Title = std::move(e.Title);
    c->Data.FileType = std::move(e.FileType);
    c->Ghosted = IsHidden(e.Find);
    c->HasChildren = e.IsFolder && e.HasSubs;
    // Moved last, because the name and the hidden flag are still read from it above.
    c->Data.Find = std::move(e.Find);
    children.push_back(std::move(c));
  }
  SortChildren(children);
  if (children.empty()) {
    // An empty folder loses its expand mark, which until now was only a guess for drives and slow
    // folders.
    SetHasChildren(node, false);
    return;
  }
  node->HasChildren = true;
  model_->AppendChildren(node, std::move(children));
}

// Puts folders before files. Folders go by name whatever the method; files go by the chosen key
// and then by name.
void TQKTreeView::SortChildren(std::vector<std::unique_ptr<TTreeNode>>& children) const {
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  struct Keyed {
    TTreeNode* node;
    QCollatorSortKey label, key;
  };
  // Sort keys are made once per child, which is cheaper than collating the texts again at each
  // comparison.
  std::vector<Keyed> keyed;
  keyed.reserve(children.size());
  for (auto& c : children) {
    const TTreeNode* n = c.get();
    QString second;
    if (!n->Data.IsFolder && sortMethod_ == srtTitle) second = QString::fromStdString(n->Data.Title);
    // release() hands the nodes over to raw pointers, leaving the vector full of nulls until the
    // last loop of this method takes them back. A return in between would lose them.
    if (!n->Data.IsFolder && sortMethod_ == srtType) second = QString::fromStdString(n->Data.FileType);
    // Case folded first: the collator of a plain "C" locale compares bytes.
    keyed.push_back({c.release(), collator.sortKey(n->Text.toCaseFolded()), collator.sortKey(second.toCaseFolded())});
  }
  const TSort method = sortMethod_;
  std::stable_sort(keyed.begin(), keyed.end(), [method](const Keyed& a, const Keyed& b) {
    if (a.node->Data.IsFolder != b.node->Data.IsFolder) return a.node->Data.IsFolder;
    if (a.node->Data.IsFolder) return a.label.compare(b.label) < 0;
    switch (method) {
      case srtTitle:
      case srtType: {
        const int c = a.key.compare(b.key);
        if (c != 0) return c < 0;
        break;
      }
      case srtDate:
        // Oldest first; files with the same time fall through to the comparison by name.
        if (a.node->Data.Find.LastWriteTime != b.node->Data.Find.LastWriteTime)
          return a.node->Data.Find.LastWriteTime < b.node->Data.Find.LastWriteTime;
        break;
      default:
        break;
    }
    // Files that compare equal keep the order of their names.
    return a.label.compare(b.label) < 0;
  });
  // Ownership returns to the vector, now in sorted order.
  for (std::size_t i = 0; i < keyed.size(); ++i) children[i].reset(keyed[i].node);
}

void TQKTreeView::Expand(TTreeNode* node) {
  if (!node) return;
  // Listed before expanding, so a folder that answers in time opens with its rows in place.
  if (model_->canFetchMore(IndexOf(node))) Expanding(node);
  expand(IndexOf(node));
}

void TQKTreeView::Collapse(TTreeNode* node) {
  if (node) collapse(IndexOf(node));
}

bool TQKTreeView::IsExpanded(const TTreeNode* node) const { return node && isExpanded(IndexOf(node)); }

// Asks a worker whether the folder has subfolders, and blocks the caller for listingWaitMs_ at
// most. A late answer goes into the shared job, not into this call's finished frame.
bool TQKTreeView::BoundedHasSubs(const std::string& path) const {
  auto job = std::make_shared<BoundedJob<bool>>();
  auto work = [job, path] {
    const bool has = HasSubs(path);
    std::lock_guard<std::mutex> lock(job->m);
    job->value = has;
    job->done = true;
    job->cv.notify_all();
  };
  StartOnFolderThread(std::move(work));
  std::unique_lock<std::mutex> lock(job->m);
  // A folder too slow to answer keeps its expand mark; expanding it lists it.
  if (!job->cv.wait_for(lock, std::chrono::milliseconds(listingWaitMs_), [&] { return job->done; })) return true;
  return job->value;
}

void TQKTreeView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTreeView::currentChanged(current, previous);
  TTreeNode* node = model_->NodeOf(current);
  // The waiting walk goes on only while the focus rests where it stopped; a move to any other node
  // gives it up.
  if (pendingWalk_ && (!node || node->Data.Path != pendingWalk_->StoppedAt)) pendingWalk_.reset();
  if (keepSelection_) {
    // The focus moves within the selection (Ctrl or Shift held).
    if (node && !focusOnly_) SelectNode(node, true, true);
  } else {
    // A plain move of the focus starts a new selection of one node.
    ClearMultiSelection();
    if (node) {
      SelectNode(node, true, false);
      // Later range and multiple selections start from this node and its parent.
      selectionParent_ = node->Parent;
      anchor_ = node;
    }
  }
  // Reported for every focus change, with null when no node has the focus.
  if (OnChange) OnChange(this, node);
}

void TQKTreeView::mouseMoveEvent(QMouseEvent* event) {
  QTreeView::mouseMoveEvent(event);
  TTreeNode* node = model_->NodeOf(indexAt(event->position().toPoint()));
  // Reports a change of node, not each movement; empty space counts as null.
  if (node != lastMouseOver_) {
    lastMouseOver_ = node;
    if (OnMouseOver) OnMouseOver(this, node);
  }
}

void TQKTreeView::leaveEvent(QEvent* event) {
  QTreeView::leaveEvent(event);
  // Sends the closing null only if a node was last reported, so a handler is not told twice.
  if (lastMouseOver_) {
    lastMouseOver_ = nullptr;
    if (OnMouseOver) OnMouseOver(this, nullptr);
  }
}

void TQKTreeView::mouseDoubleClickEvent(QMouseEvent* event) {
  QTreeView::mouseDoubleClickEvent(event);
  if (OnDblClick) OnDblClick(this);
}

bool TQKTreeView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip && OnNodeHint) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    // Over empty space the base class deals with the event.
    if (TTreeNode* node = model_->NodeOf(index)) {
      THintInfo info;
      // The whole row: the hint is asked for again once the mouse leaves the node.
      info.CursorRect = visualRect(index);
      info.HintPos = help->globalPos();
      bool canShow = true;
      // The handler gets the values above as presets and may change the place, the area or the
      // time shown.
      OnNodeHint(node, info, canShow);
      // Returning true ends the event here, so the base class shows no tooltip of its own.
      if (!canShow) return true;
      if (info.HintStr.isEmpty())
        QToolTip::hideText();
      else
        QToolTip::showText(info.HintPos, info.HintStr, viewport(), info.CursorRect, info.HideTimeout);
      return true;
    }
  }
  return QTreeView::viewportEvent(event);
}

}  // namespace talmik7
