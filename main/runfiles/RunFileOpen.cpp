// The routes by which run files reach the graph: the Open dialog, the Reopen
// menu, Load Runs of the run-file tree and dropped files.
#include <QAction>
#include <QApplication>
#include <algorithm>
#include <filesystem>
#include <set>

#include "QtText.h"
#include "Resource.h"
#include "SettingsKeys.h"
#include "Solmet32.h"
#include "UserPrompt.h"
#include "command/CommandTable.h"
#include "graph/screen/FileOpenPreview.h"
#include "graph/screen/RunOpenReport.h"
#include "runfiles/FolderListing.h"
#include "runfiles/OpenDialogEx.h"
#include "runfiles/QKTreeView.h"
#include "runfiles/RunFileCommands.h"
#include "runfiles/SampleRunFolder.h"

namespace talmik7 {

namespace {

// The folder part of a path, ending with "/".
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// One spelling per file, so a run open already is known by any path to it.
std::string SameFile(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::weakly_canonical(path, ec);
  return ec ? path : p.string();
}

std::string TooManyRunsText() {
  return StrId(685, "A maximum of 12 runs may be loaded at a time.\r\nDelete some of the runs already loaded first.");
}

}  // namespace

void TRunFileCommands::ShowErrorMessage(const std::string& text) {
  QApplication::beep();
  platform::MessageBox(text, StrId(850, "Error"), platform::MB_OK | platform::MB_ICONERROR);
}

void TRunFileCommands::OpenRuns(const std::vector<std::string>& paths, TRunOpenReport& report) {
  std::set<std::string> open;
  for (const std::string& p : host_.LoadedRuns()) open.insert(SameFile(p));
  std::vector<std::string> runs;
  for (const std::string& p : paths) {
    if (p.empty() || FolderExists(p)) continue;  // a folder holds runs, it is none itself
    if (!open.insert(SameFile(p)).second) {
      report.AlreadyOpen(p);
      continue;
    }
    const int check = CheckForRunFile(p.c_str());
    if (check != 0)
      report.Failed(p, check);
    else
      runs.push_back(p);
  }
  host_.AddRunsToGraph(runs, report);
}

void TRunFileCommands::ShowOpenReport(const TRunOpenReport& report) {
  if (report.Empty()) return;
  // A run asked for again is on the graph: that is no error.
  if (report.OnlyAlreadyOpen())
    platform::MessageBox(report.Text(), "Talmik 7", platform::MB_OK | platform::MB_ICONINFORMATION);
  else
    ShowErrorMessage(report.Text());
}

std::string TRunFileCommands::TreeFolder() const {
  const TTreeNode* node = tree_->Selected();
  if (node != nullptr && !node->Data.Path.empty()) {
    if (FolderExists(node->Data.Path)) return node->Data.Path;
    const std::string folder = FolderOf(node->Data.Path);
    if (FolderExists(folder)) return folder;
  }
  const std::string runs = UserRunFolder();
  return FolderExists(runs) ? runs : std::string();
}

void TRunFileCommands::OpenDroppedFiles(const std::vector<std::string>& files) {
  if (host_.LoadedRunCount() >= TDllData::kMaxRuns) {
    ShowErrorMessage(TooManyRunsText());
    return;
  }
  // Loaded together, in order, until the set is full.
  TRunOpenReport report;
  OpenRuns(files, report);
  if (!files.empty()) {
    host_.ReInitGraph();
    host_.SizeRunListColumns();
  }
  ShowOpenReport(report);
}

void TRunFileCommands::OpenFile(QAction* item) {
  TOpenDialogEx dialog(&host_.Window());
  TFOpenPreviewForm preview(&dialog);
  dialog.SetPreview(&preview);
  TOpenDialogSettings settings = TOpenDialogSettings::Read(settingskeys::kProgramKey);
  std::string initial = settings.Folder;
  const auto dir = std::find(dirItems_.begin(), dirItems_.end(), item);
  if (item && dir != dirItems_.end()) {
    const std::size_t tag = static_cast<std::size_t>(dir - dirItems_.begin()) + 1;
    if (kMaxRecentDirs - tag < RecentDirs().size()) initial = RecentDirs()[kMaxRecentDirs - tag];
  }
  // No folder kept (or it is gone): the folder the tree shows, else the run folder.
  if (initial.empty() || !FolderExists(initial)) initial = TreeFolder();
  if (!initial.empty()) dialog.setDirectory(Q(initial));
  dialog.resize(settings.Size);
  const bool chosen = dialog.exec() == QDialog::Accepted;
  // A cancelled dialog stores an empty folder: the next Open starts in the
  // tree's folder.
  settings.Folder = FolderOf(dialog.FileName());
  settings.Size = dialog.size();
  settings.Write(settingskeys::kProgramKey);
  if (!chosen) return;
  const std::vector<std::string> files = dialog.Files();
  TRunOpenReport report;
  OpenRuns(std::vector<std::string>(files.rbegin(), files.rend()), report);
  host_.ReInitGraph();
  host_.SizeRunListColumns();
  ShowOpenReport(report);
}

void TRunFileCommands::OpenRecentFile(QAction* item) {
  const auto it = std::find(fileItems_.begin(), fileItems_.end(), item);
  if (it == fileItems_.end()) return;
  const std::size_t tag = static_cast<std::size_t>(it - fileItems_.begin()) + 1;
  if (kMaxRecentFiles - tag >= RecentFiles().size()) return;
  const std::string path = RecentFiles()[kMaxRecentFiles - tag];
  if (host_.LoadedRunCount() + 1 > TDllData::kMaxRuns) {
    ShowErrorMessage(TooManyRunsText());
    return;
  }
  TRunOpenReport report;
  OpenRuns({path}, report);
  host_.ReInitGraph();
  host_.SizeRunListColumns();
  ShowOpenReport(report);
}

void TRunFileCommands::LoadRuns() {
  const std::vector<std::string> paths = tree_->GetSelectedPaths();
  const int count = static_cast<int>(paths.size());
  // A drive or folder first in the selection: nothing to load.
  if (count >= 1 && FolderExists(paths.front())) return;
  // Loaded in selection order until the graph is full; the files past the
  // limit are named with the others not opened, in one message.
  TRunOpenReport report;
  OpenRuns(paths, report);
  if (count >= 1) host_.ReInitGraph();
  host_.SizeRunListColumns();
  ShowOpenReport(report);
}

void TRunFileCommands::UpdateReopenMenu() {
  const std::vector<std::string>& dirs = settings_.RecentDirs;
  const std::vector<std::string>& files = settings_.RecentFiles;
  const std::size_t m = std::min(dirs.size(), kMaxRecentDirs);
  const std::size_t n = std::min(files.size(), kMaxRecentFiles);
  // The oldest entry sits in the last item; the group fills from the bottom.
  for (std::size_t k = 1; k <= kMaxRecentDirs; ++k) {
    QAction* item = dirItems_[k - 1];
    const bool shown = k >= kMaxRecentDirs + 1 - m;
    item->setVisible(shown);
    item->setText(shown ? Q(dirs[kMaxRecentDirs - k]) : QString());
  }
  commands_.Refresh(TCommand::Reopen);
  for (std::size_t k = 1; k <= kMaxRecentFiles; ++k) {
    QAction* item = fileItems_[k - 1];
    const bool shown = k >= kMaxRecentFiles + 1 - n;
    item->setVisible(shown);
    item->setText(shown ? Q(files[kMaxRecentFiles - k]) : QString());
  }
  fileSplit_->setVisible(n >= 1);
}

}  // namespace talmik7
