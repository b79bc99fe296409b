/*
 * Remembers the folder last selected in the run-file tree and limits the tree to run files.
 * BindRunFileTree attaches the settings store and the handlers; from then on each change of node
 * goes through StoreTreeFolder, which turns the node into a folder and writes it.
 * OpenTreeAtStoredFolder goes the other way, then writes back the path the tree settled on. The
 * store must be set before either: without one, nothing is saved or read.
 */
#include "runfiles/TreeExpansion.h"

#include "Graphinfo.h"
#include "Solmet32.h"
#include "vcl/LanguageText.h"

namespace talmik7 {

void SaveTreeExpansion(const TQKTreeView& tree, const std::string& path, bool mapped, const std::string& mappedName) {
  if (TTreeSettingsStore* store = tree.SettingsStore()) store->WriteFolder({path, mapped, mappedName});
}

void LoadTreeExpansion(const TQKTreeView& tree, std::string& path, bool& mapped, std::string& mappedName) {
  const TTreeSettingsStore* store = tree.SettingsStore();
  if (!store) return;
  if (const std::optional<TTreeFolder> folder = store->ReadFolder()) {
    path = folder->Path;
    mapped = folder->Mapped;
    mappedName = folder->MappedName;
  }
}

std::string TreeFolderForNode(const TQKTreeView& tree, const TTreeNode* node) {
  if (!node || tree.IsNodeRoot(node) || node->Data.Path.empty()) return {};
  if (node->Data.IsFolder) return node->Data.Path;
  // "/runs/a" gives "/runs", "/a" has its slash at 0 and gives "/" instead of "", and "a" gives
  // "".
  const std::size_t slash = node->Data.Path.find_last_of('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string("/") : node->Data.Path.substr(0, slash);
}

std::string StoreTreeFolder(TQKTreeView& tree, TTreeNode* node) {
  // Nodes passed on the way to a folder must not replace the stored one.
  if (tree.WalkingToFolder()) return {};
  const std::string folder = TreeFolderForNode(tree, node);
  if (folder.empty() || !FolderExists(folder)) return {};
  const bool mapped = tree.IsNodeMapped(node);
  std::string mapName;
  if (mapped)
    if (const TTreeNode* m = tree.FindMappedNode(node)) mapName = m->Text.toStdString();
  SaveTreeExpansion(tree, folder, mapped, mapName);
  return folder;
}

void OpenTreeAtStoredFolder(TQKTreeView& tree) {
  std::string path, mapName;
  bool mapped = false;
  LoadTreeExpansion(tree, path, mapped, mapName);
  TTreeNode* node = mapped ? tree.GetNodeAtMappedPath(path, mapName) : tree.GetNodeAtPath(path);
  if (node) {
    // Taken before the node is expanded, so only a node that already had children is refreshed.
    const bool hadChildren = node->Count() > 0;
    node->HasChildren = true;
    if (!tree.IsExpanded(node)) path = tree.SetExpansionState(path, mapped, mapName);
    if (hadChildren) tree.RefreshFromPath(path);
  } else {
    path = tree.SetExpansionState(path, mapped, mapName);
  }
  if (!tree.WalkingToFolder()) SaveTreeExpansion(tree, path, mapped, mapped ? mapName : std::string());
}

void AcceptRunFilesOnly(TQKTreeView*, const std::string& FileName, bool& AllowFile) {
  AllowFile = CheckForRunFile(FileName.c_str()) == 0;
}

void RunFileDetails(TTreeNode* Node, std::string& Details, bool& CanDisplay) {
  if (!Node || !Details.empty()) return;
  TRunData run;
  // LoadFileInfo runs only on an accepted file. Its checksum bit is masked out, so a file with
  // that mismatch alone still shows its date.
  if (CheckForRunFile(Node->Data.Path.c_str()) != 0 ||
      (LoadFileInfo(Node->Data.Path.c_str(), &run) & ~SolmetResult::CrcMismatch) != 0) {
    CanDisplay = false;
    return;
  }
  CanDisplay = true;
  Details = RunDateText(run);
}

void BindRunFileTree(TQKTreeView& tree) {
  tree.SetSettingsStore(MakeTreeSettingsStore(kTreeRegistryKey));
  tree.OnValidateFile = AcceptRunFilesOnly;
  tree.OnCanDisplayDetails = RunFileDetails;
  // Copied before OnChange is replaced; it still runs, after the folder is stored.
  auto previous = tree.OnChange;
  tree.OnChange = [previous](TQKTreeView* sender, TTreeNode* node) {
    StoreTreeFolder(*sender, node);
    if (previous) previous(sender, node);
  };
  // Last, so the reload runs with the store and handlers in place.
  tree.ReLoad();
}

}  // namespace talmik7
