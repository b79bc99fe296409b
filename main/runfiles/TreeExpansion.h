// The folder last selected in the run-file tree, kept in the tree's settings
// store (for the main window under the key where the acquisition library
// reads the current run folder), and the handlers with which the main window
// binds the tree to run files.
#pragma once

#include <string>

#include "SettingsKeys.h"
#include "runfiles/QKTreeView.h"
#include "runfiles/RunFileSettings.h"

namespace talmik7 {

// The tree's registry key as the main window sets it.
inline constexpr const char* kTreeRegistryKey = settingskeys::kTreeKey;

// Writes the folder to the tree's store ("ExpansionPath", "ExpansionMapped"
// and "MappedName" under its key); nothing when the tree has no store.
void SaveTreeExpansion(const TQKTreeView& tree, const std::string& path, bool mapped, const std::string& mappedName);
// Reads them back: missing values give "", false and "". Without a store, or
// when its key is missing or cannot be read, the outputs keep what the
// caller put in them.
void LoadTreeExpansion(const TQKTreeView& tree, std::string& path, bool& mapped, std::string& mappedName);

// The folder a node stands for: a folder's own path, a file's containing
// folder; "" for the root or a node without a path.
std::string TreeFolderForNode(const TQKTreeView& tree, const TTreeNode* node);
// What the main window does when the tree's focus moves: stores the node's
// folder, when it exists, as the last selected folder. Returns it ("" none).
std::string StoreTreeFolder(TQKTreeView& tree, TTreeNode* node);
// Opens the tree at the stored folder (through its mapped folder when it was
// selected through one) and stores where the tree got to.
void OpenTreeAtStoredFolder(TQKTreeView& tree);

// OnValidateFile handler: only files the run data library accepts.
void AcceptRunFilesOnly(TQKTreeView* Sender, const std::string& FileName, bool& AllowFile);
// OnCanDisplayDetails handler: the run's date text, read once and cached.
void RunFileDetails(TTreeNode* Node, std::string& Details, bool& CanDisplay);
// Binds the tree to run files as the main window does: store, handlers, files shown.
void BindRunFileTree(TQKTreeView& tree);

}  // namespace talmik7
