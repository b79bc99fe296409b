// The run-file tree's commands: refresh, sort, details, renumbering, new
// folders, rename, delete, map, cut/copy/paste and hiding entries.
#include <QAction>
#include <QApplication>
#include <filesystem>

#include "QtText.h"
#include "Resource.h"
#include "SettingsWrite.h"
#include "Solmet32.h"
#include "UserPrompt.h"
#include "command/CommandTable.h"
#include "graph/model/GphData.h"
#include "runfiles/FolderListing.h"
#include "runfiles/QKTreeView.h"
#include "runfiles/Renumber.h"
#include "runfiles/RunFileCommands.h"
#include "vcl/Format.h"

namespace talmik7 {

namespace {

// The hourglass around a piece of work.
struct WaitCursor {
  // Qt stacks override cursors, so each set needs its own restore; the destructor gives that on
  // early returns too, and nested uses unwind in order.
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

void TRunFileCommands::RefreshTree() {
  WaitCursor wait;
  tree_->Refresh();
}

void TRunFileCommands::SortRunsBy(int method) {
  // Tested before the commit opens, so an unknown method neither changes the tree nor writes the
  // settings.
  if (method < srtName || method > srtType) return;
  // The tree lists its folder again and keeps where it stands: that and the
  // order reach the settings in one commit.
  platform::WriteSettings([&](platform::Registry&) {
    // Must come before the write below, which stores the order the tree then reports and not the
    // argument itself.
    ShowSortOrder(method);
    TRunFileSettings::WriteSortBy(static_cast<int>(tree_->SortMethod()));
  });
}

void TRunFileCommands::ShowSortOrder(int method) {
  WaitCursor wait;
  // Indexed by the sort method, so the entries must stay in the order of the TSort values: method
  // 2 checks SortRunsByDate and unchecks the other three.
  static constexpr TCommand kNames[] = {TCommand::SortRunsByName, TCommand::SortRunsByTitle, TCommand::SortRunsByDate,
                                        TCommand::SortRunsByType};
  if (method < srtName || method > srtType) return;
  for (int i = 0; i < 4; ++i) commands_.Action(kNames[i])->setChecked(i == method);
  tree_->SetSortMethod(static_cast<TSort>(method));
}

// The checkable actions have toggled their state when these run.
void TRunFileCommands::Details() {
  WaitCursor wait;
  const bool on = commands_.Action(TCommand::DetailsAction)->isChecked();
  tree_->SetDisplayDetails(on);
  TRunFileSettings::WriteDetails(on);
}

void TRunFileCommands::Recursive() {
  // Only stores the choice; RenumberSelection reads the action itself when it runs, so nothing in
  // the tree has to change here.
  TRunFileSettings::WriteRecursiveRenumbering(commands_.Action(TCommand::RecursiveAction)->isChecked());
}

void TRunFileCommands::RenumberSelection() {
  WaitCursor wait;
  host_.SetStatusText(Qt::black, Q(StrId(535, "Renumbering...")), 0);
  // Copied as paths before the work starts, so the loop does not depend on tree nodes while files
  // change their names.
  const std::vector<std::string> paths = tree_->GetSelectedPaths();
  TRenumberMessages messages;
  const bool recursive = commands_.Action(TCommand::RecursiveAction)->isChecked();
  // The recursive choice matters for folders only; a selected file is renumbered by itself. One
  // message collector serves the whole selection.
  for (const std::string& p : paths) {
    if (FolderExists(p))
      RenumberFolderTree(p, recursive, messages);
    else
      RenumberRunFile(p, messages);
  }
  // The files may have new names now, so the tree has to list them again before the status line
  // reports the end.
  tree_->Refresh();
  host_.SetStatusText(Qt::black, Q(StrId(536, "Done Renumbering.")), 0);
}

void TRunFileCommands::NewFolder() {
  WaitCursor wait;
  // A new folder needs a folder or a drive to go into; with a file or nothing selected the command
  // ends without a message.
  TTreeNode* target = tree_->GetSelectedNode();
  if (!target || !(target->Data.IsFolder || target->Data.IsDrive)) return;
  const std::string name = StrId(191, "New Folder");
  if (!tree_->AddNewDirectory(target, name)) {
    platform::MessageBox(StrId(198, "Unable to create the folder") + " '" + name + "'.", StrId(192, "TreeView Error"),
                         platform::MB_OK);
  }
}

void TRunFileCommands::Rename() { tree_->EditSelected(); }

void TRunFileCommands::DeleteSelection() {
  // What goes to the trash, and the mapped folders that only leave the tree.
  std::vector<std::string> trashed, unmapped;
  // A mapped top folder is listed with its shown text and its path, as in "Runs (/data/runs)",
  // because the two can differ. Other entries are listed by path alone, and those same strings
  // serve for the check after the deletion.
  for (const TTreeNode* n : tree_->SelectedNodes()) {
    if (n->MappedTop)
      unmapped.push_back(n->Text.toStdString() + " (" + n->Data.Path + ")");
    else
      trashed.push_back(n->Data.Path);
  }
  if (trashed.empty() && unmapped.empty()) return;
  // The operator sees what goes before anything goes.
  constexpr std::size_t kNamesShown = 10;
  // Limits the length of the message: 13 names give ten lines and then "... (3 more)", while
  // exactly ten give no such line. An empty list gives an empty text without its heading, which
  // the joining below relies on.
  const auto listed = [](const std::string& heading, const std::vector<std::string>& names) {
    if (names.empty()) return std::string();
    std::string text = heading;
    for (std::size_t i = 0; i < names.size() && i < kNamesShown; ++i) text += "\n" + names[i];
    if (names.size() > kNamesShown) text += "\n" + Format(StrId(2182, "... (%d more)"), names.size() - kNamesShown);
    return text;
  };
  std::string text = listed(StrId(2180, "Move to the trash:"), trashed);
  const std::string maps =
      listed(StrId(2181, "Remove from the tree (the folders themselves stay where they are):"), unmapped);
  if (!maps.empty()) text += (text.empty() ? "" : "\n\n") + maps;
  if (platform::MessageBox(text, StrId(154, "Delete"), platform::MB_OKCANCEL | platform::MB_ICONQUESTION) !=
      platform::IDOK) {
    return;
  }
  {
    // The block ends the hourglass before the next message box can open.
    WaitCursor wait;
    // Works on the tree's own selection, not on the two lists, which exist for the messages and
    // the check that follows.
    tree_->DeleteSelected();
  }
  // What is still there could not go to the trash: the operator hears of it.
  std::vector<std::string> kept;
  for (const std::string& p : trashed) {
    std::error_code ec;
    // symlink_status looks at a link itself, so a link whose target is missing still counts as
    // present. The error_code form keeps a failed lookup from throwing.
    if (std::filesystem::exists(std::filesystem::symlink_status(p, ec))) kept.push_back(p);
  }
  if (!kept.empty()) {
    platform::MessageBox(listed(StrId(2183, "These could not be moved to the trash:"), kept), StrId(154, "Delete"),
                         platform::MB_OK | platform::MB_ICONWARNING);
  }
}

void TRunFileCommands::MapFolder() {
  WaitCursor wait;
  tree_->MapSelected();
}

void TRunFileCommands::Cut() {
  WaitCursor wait;
  tree_->CutSelect();
}

void TRunFileCommands::Copy() {
  WaitCursor wait;
  tree_->CopySelect();
}

void TRunFileCommands::Paste() {
  WaitCursor wait;
  tree_->PasteSelect();
}

void TRunFileCommands::HideOrShow() {
  namespace fs = std::filesystem;
  // Taken before the renaming, since the old paths are needed afterwards to find what changed.
  const std::vector<std::string> paths = tree_->GetSelectedPaths();
  if (paths.empty()) return;
  // One direction is chosen for the whole selection, so a mixed one is not flipped entry by entry.
  const bool hide = !tree_->GetSelectedHidden();
  {
    WaitCursor wait;
    tree_->SetSelectedHidden(hide);
  }
  // What became of each entry: renamed, or kept its name where it had to change.
  std::vector<std::pair<std::string, std::string>> renamed;
  std::string kept;
  for (const std::string& p : paths) {
    const fs::path from(p);
    std::string name = from.filename().string();
    // An entry already in the wanted state has nothing to change and is neither renamed nor
    // reported: ".a" when hiding, "a" when showing. A path without a last part is passed over too.
    if (name.empty() || hide == name.starts_with('.')) continue;
    if (hide)
      name = "." + name;
    else
      name.erase(0, name.find_first_not_of('.'));
    // The expected name is worked out here, not reported by the tree, so it has to follow the
    // tree's own naming. Hiding turns "a.run" into ".a.run"; showing strips every leading dot, so
    // "..a" becomes "a", and a name of dots alone becomes empty and counts as kept.
    const std::string to = (from.parent_path() / name).string();
    std::error_code ec;
    // Both halves are needed: if the new name exists but the old one does too, another entry holds
    // that name and nothing was renamed.
    if (!name.empty() && !fs::exists(fs::symlink_status(from, ec)) && fs::exists(fs::symlink_status(to, ec)))
      renamed.emplace_back(p, to);
    else
      kept += "\n" + p;
  }
  // Loaded runs follow their files, also those inside a renamed folder.
  bool moved = false;
  for (auto& run : host_.GraphData().Runs) {
    // The list can hold empty slots.
    if (!run) continue;
    for (const auto& [from, to] : renamed) {
      // The added slash keeps "/data/run" from matching "/data/run2/a"; the first test covers a
      // file that was itself renamed.
      if (run->Path != from && !run->Path.starts_with(from + "/")) continue;
      // Only the front is replaced: with "/data/runs" renamed to "/data/.runs", "/data/runs/a"
      // becomes "/data/.runs/a". The file name is then taken from the new path, and the break lets
      // one rename at most apply to a run.
      run->Path = to + run->Path.substr(from.size());
      run->FileName = fs::path(run->Path).filename().string();
      moved = true;
      break;
    }
  }
  // The graph is set up again only if a loaded run really changed its path.
  if (moved) {
    host_.GraphRequestData();
    host_.ReInitGraph();
  }
  UpdateTreeMenu(tree_->Selected());
  if (!kept.empty()) {
    platform::MessageBox(
        StrId(1993, "These keep their names (an entry of the new name exists, or the name cannot be changed):") + kept,
        StrId(192, "TreeView Error"), platform::MB_OK | platform::MB_ICONWARNING);
  }
}

// The checkable action has toggled its state when this runs.
void TRunFileCommands::ShowHidden() {
  WaitCursor wait;
  const bool on = commands_.Action(TCommand::ShowHiddenAction)->isChecked();
  tree_->SetShowHidden(on);
  TRunFileSettings::WriteShowHidden(on);
}

}  // namespace talmik7
