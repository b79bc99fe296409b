// The run-file tree as the main window shows it: its panel and pop-up menu,
// its events and keys, its settings, and the rows of the command table.
#include "runfiles/RunFileCommands.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <optional>

#include "Graphinfo.h"
#include "Paths.h"
#include "ProgramFolder.h"
#include "QtText.h"
#include "Resource.h"
#include "Solmet32.h"
#include "UserPrompt.h"
#include "command/CommandTable.h"
#include "graph/model/GphData.h"
#include "graph/screen/RunOpenReport.h"
#include "runfiles/FolderListing.h"
#include "runfiles/QKTreeView.h"
#include "runfiles/SampleRunFolder.h"
#include "runfiles/TreeExpansion.h"
#include "vcl/LanguageText.h"

namespace talmik7 {

namespace {

std::string WithSlash(const std::string& path) {
  if (path.empty() || path.back() == '/') return path;
  return path + "/";
}

// The tree's keys and the commands they run.
const struct {
  int key;
  Qt::KeyboardModifiers modifiers;
  TCommand command;
} kTreeKeys[] = {
    {Qt::Key_X, Qt::ControlModifier, TCommand::CutAction},
    {Qt::Key_Delete, Qt::ShiftModifier, TCommand::CutAction},
    {Qt::Key_C, Qt::ControlModifier, TCommand::CopyAction},
    {Qt::Key_Insert, Qt::ControlModifier, TCommand::CopyAction},
    {Qt::Key_V, Qt::ControlModifier, TCommand::PasteAction},
    {Qt::Key_Insert, Qt::ShiftModifier, TCommand::PasteAction},
    {Qt::Key_Delete, Qt::NoModifier, TCommand::Delete},
    {Qt::Key_F2, Qt::NoModifier, TCommand::Rename},
    {Qt::Key_F5, Qt::NoModifier, TCommand::RefreshTreeAction},
    {Qt::Key_H, Qt::ControlModifier, TCommand::ShowHiddenAction},
};

// What the tree's selection allows of the commands that act on it: they act
// on the nodes the operator sees selected, never on a node that has only the
// focus, so nothing is allowed without a selection or on the tree's root.
struct TreeRights {
  bool map = false, rename = false, load = false, newDir = false, renumber = false, del = false, cutCopy = false,
       paste = false, hide = false;
  bool oneRun = false;  // a single run file: Load Run, not Load Runs
};

// What one selected node allows alone. A drive is neither renamed, moved
// nor deleted; a mapped folder's own name is the map's (it is renamed and
// unmapped from here, not hidden or mapped again).
TreeRights RightsOfNode(const TQKTreeView& tree, const TTreeNode& node, bool marked) {
  if (tree.IsNodeRoot(&node)) return {};
  if (node.Data.IsDrive) return {.newDir = true, .paste = marked};
  if (FolderExists(node.Data.Path))
    return {.map = !node.MappedTop,
            .rename = true,
            .newDir = true,
            .renumber = true,
            .del = true,
            .cutCopy = true,
            .paste = marked,
            .hide = !node.MappedTop};
  return {.rename = true, .load = true, .renumber = true, .del = true, .cutCopy = true, .hide = true, .oneRun = true};
}

TreeRights RightsOf(const TQKTreeView& tree) {
  const std::vector<TTreeNode*> nodes = tree.SelectedNodes();
  if (nodes.empty()) return {};
  const bool marked = tree.HasMarkedItems();
  if (nodes.size() == 1) return RightsOfNode(tree, *nodes.front(), marked);
  // Several nodes: what each of them allows of the commands that take many
  // (renaming, new folders, mapping and pasting take one target).
  TreeRights all{.load = true, .renumber = true, .del = true, .cutCopy = true, .hide = true};
  for (const TTreeNode* n : nodes) {
    const TreeRights one = RightsOfNode(tree, *n, marked);
    all.load = all.load && one.load;
    all.renumber = all.renumber && one.renumber;
    all.del = all.del && one.del;
    all.cutCopy = all.cutCopy && one.cutCopy;
    all.hide = all.hide && one.hide;
  }
  return all;
}

// The commands the selection enables, each by its right.
const struct {
  TCommand command;
  bool TreeRights::*right;
} kTreeRights[] = {
    {TCommand::MapDir, &TreeRights::map},        {TCommand::Rename, &TreeRights::rename},
    {TCommand::LoadRuns, &TreeRights::load},     {TCommand::NewDir, &TreeRights::newDir},
    {TCommand::Renumber, &TreeRights::renumber}, {TCommand::Delete, &TreeRights::del},
    {TCommand::CutAction, &TreeRights::cutCopy}, {TCommand::CopyAction, &TreeRights::cutCopy},
    {TCommand::PasteAction, &TreeRights::paste}, {TCommand::HideAction, &TreeRights::hide},
};

constexpr TCommand kSortCommands[] = {TCommand::SortRunsByName, TCommand::SortRunsByTitle, TCommand::SortRunsByDate,
                                      TCommand::SortRunsByType};

}  // namespace

TRunFileCommands::TRunFileCommands(TRunFileHost& host, TCommandTable& commands, QWidget* parent)
    : QObject(parent), host_(host), commands_(commands) {
  splitter_ = new QSplitter(Qt::Horizontal, parent);
  splitter_->setObjectName("TreeSplitter");
  treePanel_ = new QWidget(splitter_);
  treePanel_->setObjectName("TreeViewPanel");
  auto* layout = new QVBoxLayout(treePanel_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  tree_ = new TQKTreeView(treePanel_);
  tree_->setObjectName("QKTreeView1");
  // The window's tree lists runs at every depth of a mapped folder too.
  tree_->SetRestrictLevel(false);
  BindRunFileTree(*tree_);
  layout->addWidget(tree_, 1);
  treeToolBar_ = new QToolBar(treePanel_);
  treeToolBar_->setObjectName("TreeViewToolBar");
  layout->addWidget(treeToolBar_);
  BindCommands();
}

TRunFileCommands::~TRunFileCommands() = default;

void TRunFileCommands::BindCommands() {
  using enum TCommand;
  const struct {
    TCommand id;
    void (*handler)(TRunFileCommands&);
  } rows[] = {
      {OpenFile, [](TRunFileCommands& c) { c.OpenFile(c.commands_.Action(TCommand::OpenFile)); }},
      {LoadRuns, [](TRunFileCommands& c) { c.LoadRuns(); }},
      {RefreshTreeAction, [](TRunFileCommands& c) { c.RefreshTree(); }},
      {SortRunsByName, [](TRunFileCommands& c) { c.SortRunsBy(srtName); }},
      {SortRunsByTitle, [](TRunFileCommands& c) { c.SortRunsBy(srtTitle); }},
      {SortRunsByDate, [](TRunFileCommands& c) { c.SortRunsBy(srtDate); }},
      {SortRunsByType, [](TRunFileCommands& c) { c.SortRunsBy(srtType); }},
      {DetailsAction, [](TRunFileCommands& c) { c.Details(); }},
      {RecursiveAction, [](TRunFileCommands& c) { c.Recursive(); }},
      {Renumber, [](TRunFileCommands& c) { c.RenumberSelection(); }},
      {NewDir, [](TRunFileCommands& c) { c.NewFolder(); }},
      {Rename, [](TRunFileCommands& c) { c.Rename(); }},
      {Delete, [](TRunFileCommands& c) { c.DeleteSelection(); }},
      {MapDir, [](TRunFileCommands& c) { c.MapFolder(); }},
      {CutAction, [](TRunFileCommands& c) { c.Cut(); }},
      {CopyAction, [](TRunFileCommands& c) { c.Copy(); }},
      {PasteAction, [](TRunFileCommands& c) { c.Paste(); }},
      {HideAction, [](TRunFileCommands& c) { c.HideOrShow(); }},
      {ShowHiddenAction, [](TRunFileCommands& c) { c.ShowHidden(); }},
  };
  for (const auto& row : rows) commands_.Bind(row.id, [this, h = row.handler] { h(*this); });
  // The commands that act on the selection are available as it allows, and
  // only while the tree is on the screen: a tree the screen shown hides (the
  // make-run screen's, whose folder the runs are saved into) opens no editor
  // or question and acts on no selection the operator cannot see. The
  // tree's runs are not loaded while the run configuration holds the tree.
  for (const auto& r : kTreeRights) {
    commands_.SetCondition(r.command, [this, right = r.right, load = r.command == TCommand::LoadRuns] {
      if (load && tree_->parentWidget() != treePanel_) return false;
      if (!tree_->isVisibleTo(tree_->window())) return false;
      return RightsOf(*tree_).*right;
    });
  }
  commands_.Action(SortRunsByTitle)->setVisible(false);
  commands_.Action(SortRunsByType)->setVisible(false);
  auto* sortGroup = new QActionGroup(this);
  for (TCommand c : kSortCommands) sortGroup->addAction(commands_.Action(c));
  commands_.Action(SortRunsByName)->setChecked(true);
  commands_.Action(RecursiveAction)->setChecked(true);
  for (TCommand item : {FindRunFile, RefreshTreeAction, NewDir, MapDir})
    treeToolBar_->addAction(commands_.Action(item));
}

void TRunFileCommands::BindTree() {
  tree_->installEventFilter(this);
  tree_->OnChange = [this](TQKTreeView* s, TTreeNode* n) { TreeChange(s, n); };
  tree_->OnError = [this](TQKTreeView*, int code) { TreeError(code); };
  tree_->OnNodeHint = [this](TTreeNode* n, THintInfo& h, bool& c) { TreeNodeHint(n, h, c); };
  tree_->OnEditing = [this](TQKTreeView*, TTreeNode* n, bool&) { TreeEditing(n); };
  tree_->OnEdited = [this](TQKTreeView* s, TTreeNode* n, std::string&) { TreeEdited(s, n); };
  tree_->OnDblClick = [this](TQKTreeView*) { LoadRuns(); };
  // The tree's tool bar and the menu bar follow what is selected.
  tree_->OnSelectionChanged = [this](TQKTreeView*) { UpdateTreeMenu(tree_->Selected()); };
  tree_->SetShowFiles(true);
  tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(tree_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    // A right click selects the node under the mouse.
    TTreeNode* node = tree_->Model()->NodeOf(tree_->indexAt(pos));
    if (node && node != tree_->Selected() && !tree_->IsNodeSelected(node)) tree_->Select(node);
    // The menu opens with its commands as the selection allows now.
    UpdateTreeMenu(tree_->Selected());
    if (treeHasMenu_) popupMenu_->popup(tree_->viewport()->mapToGlobal(pos));
  });
}

void TRunFileCommands::BuildReopenItems(QMenu& reopen) {
  // Reopen is offered while the list holds a folder (files alone do not
  // make it available).
  commands_.BindMenu(TCommand::Reopen, [this] { return !settings_.RecentDirs.empty(); });
  for (std::size_t k = 0; k < dirItems_.size(); ++k) {
    QAction* a = reopen.addAction(QString());
    a->setObjectName(QString("Dir%1").arg(k + 1));
    a->setVisible(false);
    connect(a, &QAction::triggered, this, [this, a] { OpenFile(a); });
    dirItems_[k] = a;
  }
  fileSplit_ = reopen.addSeparator();
  fileSplit_->setObjectName("FileSplit");
  fileSplit_->setVisible(false);
  for (std::size_t k = 0; k < fileItems_.size(); ++k) {
    QAction* a = reopen.addAction(QString());
    a->setObjectName(QString("File%1").arg(k + 1));
    a->setVisible(false);
    connect(a, &QAction::triggered, this, [this, a] { OpenRecentFile(a); });
    fileItems_[k] = a;
  }
}

void TRunFileCommands::BuildPopupMenu() {
  popupMenu_ = new QMenu(&host_.Window());
  popupMenu_->setObjectName("PopupMenu4");
  using enum TCommand;
  const std::optional<TCommand> items[] = {LoadRuns,   std::nullopt, NewDir,       std::nullopt, CutAction,
                                           CopyAction, PasteAction,  std::nullopt, Delete,       Rename,
                                           Renumber,   MapDir,       HideAction,   std::nullopt};
  for (const auto& item : items) {
    if (!item)
      popupMenu_->addSeparator();
    else
      popupMenu_->addAction(commands_.Action(*item));
  }
  sortRunsByItem_ = popupMenu_->addMenu(QString());
  sortRunsByItem_->setObjectName("SortRunsByItem");
  for (TCommand item : kSortCommands) sortRunsByItem_->addAction(commands_.Action(item));
  for (TCommand item : {DetailsAction, ShowHiddenAction, RecursiveAction, FindRunFile, RefreshTreeAction})
    popupMenu_->addAction(commands_.Action(item));
  BindTree();
}

bool TRunFileCommands::eventFilter(QObject* watched, QEvent* e) {
  if (watched == tree_ && e->type() == QEvent::KeyPress && TreeKey(*static_cast<QKeyEvent*>(e))) return true;
  return QObject::eventFilter(watched, e);
}

void TRunFileCommands::LocalizeCaptions() {
  treeToolBar_->setWindowTitle("TreeViewToolBar");
  tree_->LocalizeCaptions();
}

// ---------------------------------------------------------------------------
// Settings.

void TRunFileCommands::ReadSettings() {
  settings_.ReadTreeChoices();
  // The stored choices are shown as they are, without running their
  // commands: a start stores nothing.
  const struct {
    const std::optional<bool>& stored;
    TCommand command;
    void (*show)(TQKTreeView&, bool);  // null: the check mark alone shows it
  } choices[] = {
      {settings_.Details, TCommand::DetailsAction, [](TQKTreeView& t, bool on) { t.SetDisplayDetails(on); }},
      {settings_.RecursiveRenumbering, TCommand::RecursiveAction, nullptr},
      {settings_.ShowHidden, TCommand::ShowHiddenAction, [](TQKTreeView& t, bool on) { t.SetShowHidden(on); }},
  };
  for (const auto& choice : choices) {
    QAction* action = commands_.Action(choice.command);
    if (!choice.stored || *choice.stored == action->isChecked()) continue;
    action->setChecked(*choice.stored);
    if (choice.show) choice.show(*tree_, *choice.stored);
  }
  if (settings_.SortBy) ShowSortOrder(*settings_.SortBy == srtDate ? srtDate : srtName);

  std::string path;
  bool mapped = false;
  std::string mappedName;
  LoadTreeExpansion(path, mapped, mappedName);
  std::error_code ec;
  std::string firstSample;
  if (path.empty()) {
    // The first start: the run folder with the sample runs, when they came
    // with the program; else the program's folder.
    std::string error;
    path = FirstStartRunFolder(error);
    if (!error.empty()) platform::MessageBox(error, "Talmik 7", platform::MB_OK | platform::MB_ICONWARNING);
    firstSample = FirstSamplePull(path);
    if (path.empty()) path = platform::ProgramFolder();
  } else if (!std::filesystem::is_directory(path, ec)) {
    // A folder on a medium that is gone: start beside the program.
    if (path.starts_with("/media/") || path.starts_with("/run/media/")) path = platform::ProgramFolder();
  }
  if (path.empty()) path = platform::UserHomeFolder();
  if (path.empty()) path = "/";
  SaveTreeExpansion(path, mapped, mappedName);
  OpenTreeAtStoredFolder(*tree_);
  // The first start shows a sample pull, its folder open in the tree.
  if (!firstSample.empty() && host_.LoadedRunCount() == 0) {
    if (TTreeNode* folder = tree_->GetNodeAtPath(std::filesystem::path(firstSample).parent_path().string()))
      tree_->Expand(folder);
    TRunOpenReport report;
    host_.AddRunsToGraph({firstSample}, report);
  }
}

void TRunFileCommands::LoadTreeExpansion(std::string& path, bool& mapped, std::string& mappedName) const {
  path.clear();
  mapped = false;
  mappedName.clear();
  talmik7::LoadTreeExpansion(*tree_, path, mapped, mappedName);
}

void TRunFileCommands::SaveTreeExpansion(const std::string& path, bool mapped, const std::string& mappedName) const {
  talmik7::SaveTreeExpansion(*tree_, path, mapped, mappedName);
}

int TRunFileCommands::MapPath(const std::string& folder, const std::string& name) {
  return tree_->MapPath(folder, name);
}

void TRunFileCommands::ShowSavedRun(const std::string& path) { tree_->FileAdded(path); }

// ---------------------------------------------------------------------------
// Tree events.

void TRunFileCommands::TreeChange(TQKTreeView* sender, TTreeNode* node) {
  TQKTreeView& tree = sender ? *sender : *tree_;
  if (node && !node->Data.Path.empty() && !tree.IsNodeRoot(node)) {
    std::string folder;
    if (node->Data.IsFolder) {
      folder = WithSlash(node->Data.Path);
    } else if (CheckForRunFile(node->Data.Path.c_str()) == 0) {
      folder = WithSlash(std::filesystem::path(node->Data.Path).parent_path().string());
    }
    if (FolderExists(folder) && !tree.WalkingToFolder()) {
      host_.UpdateCaption(Q(folder));
      const bool mapped = node->Data.IsMapped;
      std::string mappedName;
      if (mapped)
        if (TTreeNode* top = tree.FindMappedNode(node)) mappedName = top->Text.toStdString();
      SaveTreeExpansion(folder, mapped, mappedName);
    }
  }
  UpdateTreeMenu(node);
}

void TRunFileCommands::TreeError(int code) {
  static const char* const kTexts[] = {
      "Invalid destination.  Select a drive or directory.", "Invalid target.  Select a directory.",
      "Mapped directory with same name already exists.", "Invalid target.  Select a drive, directory, or file.",
      "Name contains invalid characters."};
  if (code < 1 || code > 5) return;
  platform::MessageBox(StrId(192 + code, kTexts[code - 1]), StrId(192, "TreeView Error"), platform::MB_OK);
}

std::string TRunFileCommands::RunFileHintText(const TRunData& run) {
  std::string text = StrId(220, "Filename:") + " " + run.FileName + "\n" + StrId(221, "Date:") + " " +
                     RunDateText(run) + "\n" + StrId(222, "Run Type:") + " " + run.Code + "\n" + StrId(223, "Title:") +
                     " " + run.Title + "\n" + StrId(224, "Notes:") + " " + run.Notes;
  QString q = Q(text);
  if (q.size() > 500) q = q.left(497) + "...";
  return q.toStdString();
}

void TRunFileCommands::TreeNodeHint(TTreeNode* node, THintInfo& hint, bool& canShow) {
  if (!node || tree_->IsNodeRoot(node) || node->Data.IsDrive || node->Data.IsFolder) return;
  TRunData run;
  if (CheckForRunFile(node->Data.Path.c_str()) != 0 ||
      (LoadFileInfo(node->Data.Path.c_str(), &run) & ~SolmetResult::CrcMismatch) != 0) {
    canShow = false;
    return;
  }
  canShow = true;
  hint.HideTimeout = 60000;
  hint.HintMaxWidth = 500;
  hint.HintStr = Q(RunFileHintText(run));
}

void TRunFileCommands::TreeEditing(TTreeNode* node) {
  if (!node) return;
  // Loaded runs let go of the file while it may be renamed.
  for (auto& run : host_.GraphData().Runs) {
    if (run && run->Path == node->Data.Path) {
      run->Path.clear();
      run->FileName.clear();
    }
  }
}

void TRunFileCommands::TreeEdited(TQKTreeView* sender, TTreeNode* node) {
  if (node) {
    for (auto& run : host_.GraphData().Runs) {
      if (run && run->Path.empty() && run->FileName.empty()) {
        run->Path = node->Data.Path;
        run->FileName = std::filesystem::path(node->Data.Path).filename().string();
      }
    }
    host_.GraphRequestData();
    host_.ReInitGraph();
  }
  TreeChange(sender, node);
}

// ---------------------------------------------------------------------------
// The pop-up menu.

void TRunFileCommands::UpdateTreeMenu(TTreeNode* node) {
  treeHasMenu_ = false;
  if (node && !tree_->IsNodeRoot(node)) {
    auto both = [this](TCommand name, const std::string& text) {
      commands_.Action(name)->setText(Q(text));
      commands_.Action(name)->setStatusTip(Q(text));
    };
    both(TCommand::NewDir, StrId(149, "New Folder"));
    sortRunsByItem_->setTitle(Q(StrId(150, "Sort Runs By...")));
    both(TCommand::MapDir, StrId(151, "Map Directory"));
    both(TCommand::Rename, StrId(152, "Rename"));
    both(TCommand::RecursiveAction, StrId(179, "Recursive Renumbering"));
    both(TCommand::Renumber, StrId(153, "Renumber"));
    both(TCommand::Delete, StrId(154, "Delete"));
    both(TCommand::LoadRuns, StrId(155, "Load Runs"));
    const struct {
      TCommand name;
      int caption;
      const char* captionText;
      int hint;
      const char* hintText;
    } sorts[] = {{TCommand::SortRunsByName, 156, "Name", 172, "Sort runs by name"},
                 {TCommand::SortRunsByTitle, 157, "Title", 174, "Sort runs by title"},
                 {TCommand::SortRunsByDate, 158, "Date", 173, "Sort runs by date"},
                 {TCommand::SortRunsByType, 159, "Type", 175, "Sort runs by type"}};
    for (const auto& s : sorts) {
      commands_.Action(s.name)->setText(Q(StrId(s.caption, s.captionText)));
      commands_.Action(s.name)->setStatusTip(Q(StrId(s.hint, s.hintText)));
    }
    both(TCommand::RefreshTreeAction, StrId(171, "Refresh"));
    both(TCommand::CutAction, StrId(176, "Cut"));
    both(TCommand::CopyAction, StrId(177, "Copy"));
    both(TCommand::PasteAction, StrId(178, "Paste"));

    if (node == tree_->Selected() || tree_->IsNodeSelected(node)) {
      treeHasMenu_ = true;
      if (RightsOf(*tree_).oneRun) both(TCommand::LoadRuns, StrId(166, "Load Run"));
      // One command hides and shows again: it says which it will do.
      both(TCommand::HideAction, tree_->GetSelectedHidden() ? StrId(1991, "Unhide") : StrId(1990, "Hide"));
    }
  }
  // Commands that do not apply to the selection are disabled, never removed,
  // so the menus keep their shape under the pointer.
  for (const auto& r : kTreeRights) commands_.Refresh(r.command);
}

bool TRunFileCommands::TreeKey(const QKeyEvent& key) {
  const Qt::KeyboardModifiers modifiers = key.modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
  for (const auto& k : kTreeKeys) {
    if (k.key != key.key() || k.modifiers != modifiers) continue;
    // The commands are enabled as the tree's menu would show them now.
    UpdateTreeMenu(tree_->Selected());
    QAction* action = commands_.Action(k.command);
    if (action->isEnabled())
      action->trigger();
    else
      QApplication::beep();
    return true;
  }
  return false;
}

}  // namespace talmik7
