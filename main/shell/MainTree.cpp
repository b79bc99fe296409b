// TMain's side of the run-file tree: the selection, hints, renaming of
// loaded runs, the pop-up menu and its commands, sorting, details and
// renumbering with their registry values, new folders and the tree's errors.
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <filesystem>

#include <optional>

#include "Main.h"
#include "Registry.h"
#include "SettingsWrite.h"
#include "Resource.h"
#include "Solmet32.h"
#include "UserPrompt.h"
#include "graph/GphData.h"
#include "runfiles/QKTreeView.h"
#include "runfiles/Renumber.h"
#include "runfiles/TreeExpansion.h"
#include "vcl/QtText.h"

namespace talmik7::shell {

using platform::Registry;

namespace {

std::string WithSlash(const std::string& path) {
  if (path.empty() || path.back() == '/') return path;
  return path + "/";
}

bool IsFolder(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_directory(path, ec);
}

// The hourglass around a piece of work.
struct WaitCursor {
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Writes one value under the tree's key; nothing when the tree keeps no settings.
template <typename Write>
void WriteTreeValue(const TQKTreeView& tree, Write write) {
  if (tree.RegistryKey().empty()) return;
  platform::WriteSettings([&](Registry& reg) {
    if (reg.OpenKey(tree.RegistryKey(), true)) write(reg);
  });
}

}  // namespace

void TMain::BindTreeHandlers() {
  QKTreeView1->installEventFilter(this);
  QKTreeView1->OnChange = [this](TQKTreeView* s, TTreeNode* n) { QKTreeView1Change(s, n); };
  QKTreeView1->OnError = [this](TQKTreeView* s, int code) { QKTreeView1Error(s, code); };
  QKTreeView1->OnNodeHint = [this](TTreeNode* n, THintInfo& h, bool& c) { QKTreeView1NodeHint(n, h, c); };
  QKTreeView1->OnEditing = [this](TQKTreeView* s, TTreeNode* n, bool& a) { QKTreeView1Editing(s, n, a); };
  QKTreeView1->OnEdited = [this](TQKTreeView* s, TTreeNode* n, std::string& t) { QKTreeView1Edited(s, n, t); };
  QKTreeView1->OnDblClick = [this](TQKTreeView*) { LoadRunsExecute(); };
  QKTreeView1->SetShowFiles(true);
  QKTreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(QKTreeView1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    // A right click selects the node under the mouse.
    TTreeNode* node = QKTreeView1->Model()->NodeOf(QKTreeView1->indexAt(pos));
    if (node && node != QKTreeView1->Selected() && !QKTreeView1->IsNodeSelected(node)) QKTreeView1->Select(node);
    if (treeHasMenu_) PopupMenu4->popup(QKTreeView1->viewport()->mapToGlobal(pos));
  });
}

void TMain::BuildTreeMenu() {
  PopupMenu4 = new QMenu(this);
  PopupMenu4->setObjectName("PopupMenu4");
  using enum TCommand;
  const std::optional<TCommand> items[] = {LoadRuns,    std::nullopt, NewDir, std::nullopt, CutAction, CopyAction,
                                           PasteAction, std::nullopt, Delete, Rename,       Renumber, MapDir,
                                           HideAction,  std::nullopt};
  for (const auto& item : items) {
    if (!item) PopupMenu4->addSeparator();
    else PopupMenu4->addAction(Action(*item));
  }
  sortRunsByItem_ = PopupMenu4->addMenu(QString());
  sortRunsByItem_->setObjectName("SortRunsByItem");
  for (TCommand item : {TCommand::SortRunsByName, TCommand::SortRunsByTitle, TCommand::SortRunsByDate, TCommand::SortRunsByType})
    sortRunsByItem_->addAction(Action(item));
  for (TCommand item : {TCommand::DetailsAction, TCommand::ShowHiddenAction, TCommand::RecursiveAction,
                        TCommand::FindRunFile, TCommand::RefreshTreeAction})
    PopupMenu4->addAction(Action(item));
}

// ---------------------------------------------------------------------------
// Tree events.

void TMain::QKTreeView1Change(TQKTreeView* Sender, TTreeNode* Node) {
  TQKTreeView& tree = Sender ? *Sender : *QKTreeView1;
  if (Node && !Node->Data.Path.empty() && !tree.IsNodeRoot(Node)) {
    std::string folder;
    if (Node->Data.IsFolder) {
      folder = WithSlash(Node->Data.Path);
    } else if (CheckForRunFile(Node->Data.Path.c_str()) == 0) {
      folder = WithSlash(std::filesystem::path(Node->Data.Path).parent_path().string());
    }
    if (IsFolder(folder)) {
      UpdateCaption(Q(folder));
      const bool mapped = Node->Data.IsMapped;
      std::string mappedName;
      if (mapped)
        if (TTreeNode* top = tree.FindMappedNode(Node)) mappedName = top->Text.toStdString();
      SaveTreeExpansion(folder, mapped, mappedName);
    }
  }
  UpdateTreeMenu(Node);
}

void TMain::QKTreeView1Error(TQKTreeView*, int ErrorCode) {
  static const char* const kTexts[] = {
      "Invalid destination.  Select a drive or directory.", "Invalid target.  Select a directory.",
      "Mapped directory with same name already exists.", "Invalid target.  Select a drive, directory, or file.",
      "Name contains invalid characters."};
  if (ErrorCode < 1 || ErrorCode > 5) return;
  platform::MessageBox(StrId(192 + ErrorCode, kTexts[ErrorCode - 1]), StrId(192, "TreeView Error"), platform::MB_OK);
}

std::string TMain::RunFileHintText(const TRunData& run) {
  std::string text = StrId(220, "Filename:") + " " + run.FileName + "\n" + StrId(221, "Date:") + " " +
                     run.DateText + "\n" + StrId(222, "Run Type:") + " " + run.Code + "\n" +
                     StrId(223, "Title:") + " " + run.Title + "\n" + StrId(224, "Notes:") + " " + run.Notes;
  QString q = Q(text);
  if (q.size() > 500) q = q.left(497) + "...";
  return q.toStdString();
}

void TMain::QKTreeView1NodeHint(TTreeNode* Node, THintInfo& HintInfo, bool& CanShow) {
  if (!Node || QKTreeView1->IsNodeRoot(Node) || Node->Data.IsDrive || Node->Data.IsFolder) return;
  TRunData run;
  if (CheckForRunFile(Node->Data.Path.c_str()) != 0 ||
      (LoadFileInfo(Node->Data.Path.c_str(), &run) & ~SolmetResult::CrcMismatch) != 0) {
    CanShow = false;
    return;
  }
  CanShow = true;
  HintInfo.HideTimeout = 60000;
  HintInfo.HintMaxWidth = 500;
  HintInfo.HintStr = Q(RunFileHintText(run));
}

void TMain::QKTreeView1Editing(TQKTreeView*, TTreeNode* Node, bool&) {
  if (!Node) return;
  // Loaded runs let go of the file while it may be renamed.
  for (auto& run : GraphView().GraphData().Runs) {
    if (run && run->Path == Node->Data.Path) {
      run->Path.clear();
      run->FileName.clear();
    }
  }
}

void TMain::QKTreeView1Edited(TQKTreeView* Sender, TTreeNode* Node, std::string&) {
  if (Node) {
    for (auto& run : GraphView().GraphData().Runs) {
      if (run && run->Path.empty() && run->FileName.empty()) {
        run->Path = Node->Data.Path;
        run->FileName = std::filesystem::path(Node->Data.Path).filename().string();
      }
    }
    GraphView().GraphRequestData();
    GraphView().ReInitGraph();
  }
  QKTreeView1Change(Sender, Node);
}

// ---------------------------------------------------------------------------
// The pop-up menu.

void TMain::UpdateTreeMenu(TTreeNode* Node) {
  treeHasMenu_ = false;
  // Commands that do not apply to the selection are disabled, never removed,
  // so the menus keep their shape under the pointer.
  auto show = [this](TCommand name, bool applies) { Action(name)->setEnabled(applies); };
  if (Node) {
    if (QKTreeView1->IsNodeRoot(Node)) return;
    auto both = [this](TCommand name, const std::string& text) {
      Action(name)->setText(Q(text));
      Action(name)->setStatusTip(Q(text));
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
      Action(s.name)->setText(Q(StrId(s.caption, s.captionText)));
      Action(s.name)->setStatusTip(Q(StrId(s.hint, s.hintText)));
    }
    both(TCommand::RefreshTreeAction, StrId(171, "Refresh"));
    both(TCommand::CutAction, StrId(176, "Cut"));
    both(TCommand::CopyAction, StrId(177, "Copy"));
    both(TCommand::PasteAction, StrId(178, "Paste"));

    if (Node == QKTreeView1->Selected() || QKTreeView1->IsNodeSelected(Node)) {
      treeHasMenu_ = true;
      const std::vector<std::string> paths = QKTreeView1->GetSelectedPaths();
      const std::size_t n = paths.size();
      const bool marked = QKTreeView1->HasMarkedItems();
      struct Row {
        bool map, rename, load, newDir, renumber, del, cutCopy, paste, hide;
      };
      Row row{};
      if (n <= 1 && Node->Data.IsDrive && !Node->MappedTop) {
        row = {false, false, false, true, false, false, false, false, false};
      } else if (n <= 1 && IsFolder(Node->Data.Path)) {
        // A mapped folder's own name is the map's: it is not hidden from here.
        row = {!Node->MappedTop, true, false, true, true, true, true, marked, !Node->MappedTop};
      } else if (n <= 1) {
        row = {false, true, true, false, true, true, true, marked, true};
        const std::string text = StrId(166, "Load Run");
        Action(TCommand::LoadRuns)->setText(Q(text));
        Action(TCommand::LoadRuns)->setStatusTip(Q(text));
      } else {
        const bool anyFolder = std::any_of(paths.begin(), paths.end(), IsFolder);
        row = {false, false, !anyFolder, false, true, true, true, marked, true};
      }
      show(TCommand::MapDir, row.map);
      show(TCommand::Rename, row.rename);
      show(TCommand::LoadRuns, row.load);
      show(TCommand::NewDir, row.newDir);
      show(TCommand::Renumber, row.renumber);
      show(TCommand::Delete, row.del);
      show(TCommand::CutAction, row.cutCopy);
      show(TCommand::CopyAction, row.cutCopy);
      show(TCommand::PasteAction, row.paste);
      show(TCommand::HideAction, row.hide);
      // One command hides and shows again: it says which it will do.
      both(TCommand::HideAction, QKTreeView1->GetSelectedHidden() ? StrId(1991, "Unhide") : StrId(1990, "Hide"));
    }
  }
  if (RunConfigTreePanel != nullptr && QKTreeView1->parentWidget() == RunConfigTreePanel) show(TCommand::LoadRuns, false);
}

// ---------------------------------------------------------------------------
// Commands.

void TMain::RefreshTreeActionExecute() {
  WaitCursor wait;
  QKTreeView1->Refresh();
}

void TMain::SortRunsBy(int method) {
  WaitCursor wait;
  static constexpr TCommand kNames[] = {TCommand::SortRunsByName, TCommand::SortRunsByTitle, TCommand::SortRunsByDate, TCommand::SortRunsByType};
  if (method < 0 || method > 3) return;
  for (int i = 0; i < 4; ++i) Action(kNames[i])->setChecked(i == method);
  // The tree lists its folder again and keeps where it stands: that and the
  // order reach the settings in one commit.
  platform::WriteSettings([&](Registry&) {
    QKTreeView1->SetSortMethod(static_cast<TSort>(method));
    WriteTreeValue(*QKTreeView1,
                   [this](Registry& reg) { reg.WriteInteger("SortBy", static_cast<int>(QKTreeView1->SortMethod())); });
  });
}

// The checkable actions have toggled their state when these run.
void TMain::DetailsActionExecute() {
  WaitCursor wait;
  const bool on = Action(TCommand::DetailsAction)->isChecked();
  QKTreeView1->SetDisplayDetails(on);
  WriteTreeValue(*QKTreeView1, [on](Registry& reg) { reg.WriteBool("DisplayDetails", on); });
}

void TMain::RecursiveActionExecute() {
  const bool on = Action(TCommand::RecursiveAction)->isChecked();
  WriteTreeValue(*QKTreeView1, [on](Registry& reg) { reg.WriteBool("RecursiveRenumbering", on); });
}

void TMain::RenumberExecute() {
  WaitCursor wait;
  SetStatusText(Qt::black, Q(StrId(535, "Renumbering...")), 0);
  const std::vector<std::string> paths = QKTreeView1->GetSelectedPaths();
  TRenumberMessages messages;
  for (const std::string& p : paths) {
    if (IsFolder(p)) RenumberFolderTree(p, Action(TCommand::RecursiveAction)->isChecked(), messages);
    else RenumberRunFile(p, messages);
  }
  QKTreeView1->Refresh();
  SetStatusText(Qt::black, Q(StrId(536, "Done Renumbering.")), 0);
}

void TMain::NewDirExecute() {
  WaitCursor wait;
  TTreeNode* target = QKTreeView1->GetSelectedNode();
  if (!target || !(target->Data.IsFolder || target->Data.IsDrive)) return;
  const std::string name = StrId(191, "New Folder");
  if (!QKTreeView1->AddNewDirectory(target, name)) {
    platform::MessageBox(StrId(198, "Unable to create the folder") + " '" + name + "'.",
                         StrId(192, "TreeView Error"), platform::MB_OK);
  }
}

void TMain::RenameExecute() { QKTreeView1->EditSelected(); }

void TMain::DeleteExecute() {
  const std::vector<std::string> paths = QKTreeView1->GetSelectedPaths();
  if (paths.empty()) return;
  // The operator sees what goes before anything goes.
  constexpr std::size_t kNamesShown = 10;
  std::string text = "Move to the trash:";
  for (std::size_t i = 0; i < paths.size() && i < kNamesShown; ++i) text += "\n" + paths[i];
  if (paths.size() > kNamesShown) text += "\n... (" + std::to_string(paths.size() - kNamesShown) + " more)";
  if (platform::MessageBox(text, StrId(154, "Delete"), platform::MB_OKCANCEL | platform::MB_ICONQUESTION) !=
      platform::IDOK) {
    return;
  }
  WaitCursor wait;
  QKTreeView1->DeleteSelected();
}

void TMain::MapDirExecute() {
  WaitCursor wait;
  QKTreeView1->MapSelected();
}

void TMain::CutActionExecute() {
  WaitCursor wait;
  QKTreeView1->CutSelect();
}

void TMain::CopyActionExecute() {
  WaitCursor wait;
  QKTreeView1->CopySelect();
}

void TMain::PasteActionExecute() {
  WaitCursor wait;
  QKTreeView1->PasteSelect();
}

void TMain::HideActionExecute() {
  namespace fs = std::filesystem;
  const std::vector<std::string> paths = QKTreeView1->GetSelectedPaths();
  if (paths.empty()) return;
  const bool hide = !QKTreeView1->GetSelectedHidden();
  {
    WaitCursor wait;
    QKTreeView1->SetSelectedHidden(hide);
  }
  // What became of each entry: renamed, or kept its name where it had to change.
  std::vector<std::pair<std::string, std::string>> renamed;
  std::string kept;
  for (const std::string& p : paths) {
    const fs::path from(p);
    std::string name = from.filename().string();
    if (name.empty() || hide == name.starts_with('.')) continue;
    if (hide) name = "." + name;
    else name.erase(0, name.find_first_not_of('.'));
    const std::string to = (from.parent_path() / name).string();
    std::error_code ec;
    if (!name.empty() && !fs::exists(fs::symlink_status(from, ec)) && fs::exists(fs::symlink_status(to, ec)))
      renamed.emplace_back(p, to);
    else
      kept += "\n" + p;
  }
  // Loaded runs follow their files, also those inside a renamed folder.
  bool moved = false;
  for (auto& run : GraphView().GraphData().Runs) {
    if (!run) continue;
    for (const auto& [from, to] : renamed) {
      if (run->Path != from && !run->Path.starts_with(from + "/")) continue;
      run->Path = to + run->Path.substr(from.size());
      run->FileName = fs::path(run->Path).filename().string();
      moved = true;
      break;
    }
  }
  if (moved) {
    GraphView().GraphRequestData();
    GraphView().ReInitGraph();
  }
  UpdateTreeMenu(QKTreeView1->Selected());
  if (!kept.empty()) {
    platform::MessageBox(
        StrId(1993, "These keep their names (an entry of the new name exists, or the name cannot be changed):") + kept,
        StrId(192, "TreeView Error"), platform::MB_OK | platform::MB_ICONWARNING);
  }
}

// The checkable action has toggled its state when this runs.
void TMain::ShowHiddenActionExecute() {
  WaitCursor wait;
  const bool on = Action(TCommand::ShowHiddenAction)->isChecked();
  QKTreeView1->SetShowHidden(on);
  WriteTreeValue(*QKTreeView1, [on](Registry& reg) { reg.WriteBool("ShowHidden", on); });
}

namespace {

// The tree's keys and the commands they run.
const struct {
  int key;
  Qt::KeyboardModifiers modifiers;
  TCommand command;
} kTreeKeys[] = {
    {Qt::Key_X, Qt::ControlModifier, TCommand::CutAction},     {Qt::Key_Delete, Qt::ShiftModifier, TCommand::CutAction},
    {Qt::Key_C, Qt::ControlModifier, TCommand::CopyAction},    {Qt::Key_Insert, Qt::ControlModifier, TCommand::CopyAction},
    {Qt::Key_V, Qt::ControlModifier, TCommand::PasteAction},   {Qt::Key_Insert, Qt::ShiftModifier, TCommand::PasteAction},
    {Qt::Key_Delete, Qt::NoModifier, TCommand::Delete},        {Qt::Key_F2, Qt::NoModifier, TCommand::Rename},
    {Qt::Key_F5, Qt::NoModifier, TCommand::RefreshTreeAction}, {Qt::Key_H, Qt::ControlModifier, TCommand::ShowHiddenAction},
};

}  // namespace

bool TMain::TreeKey(const QKeyEvent& key) {
  const Qt::KeyboardModifiers modifiers = key.modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
  for (const auto& k : kTreeKeys) {
    if (k.key != key.key() || k.modifiers != modifiers) continue;
    // The commands are enabled as the tree's menu would show them now.
    UpdateTreeMenu(QKTreeView1->Selected());
    QAction* action = Action(k.command);
    if (action->isEnabled()) action->trigger();
    else QApplication::beep();
    return true;
  }
  return false;
}

}  // namespace talmik7::shell
