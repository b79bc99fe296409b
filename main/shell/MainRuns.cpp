// TMain's routes by which runs reach the graph: dropped files, paths handed
// over by a second start, the Open dialog, the Reopen menu and Load Runs of
// the run-file tree; the menu loop and focus hooks of the make-run screen
// and the print progress callback.
#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <set>

#include "AbortDialog.h"
#include "InstanceChannel.h"
#include "Main.h"
#include "makerun/RunLoopGlue.h"
#include "QKStatusBar.h"
#include "Registry.h"
#include "SettingsWrite.h"
#include "Resource.h"
#include "Solmet32.h"
#include "UserPrompt.h"
#include "graph/GphData.h"
#include "graph/GraphScreen.h"
#include "graph/FileOpenPreview.h"
#include "runfiles/OpenDialogEx.h"
#include "runfiles/QKTreeView.h"
#include "runfiles/RunOpenReport.h"
#include "runfiles/SampleRunFolder.h"
#include "vcl/QtText.h"

namespace talmik7::shell {

using platform::Registry;

namespace {

bool IsRunFile(const std::string& path) { return !path.empty() && CheckForRunFile(path.c_str()) == 0; }

// The folder part of a path, ending with "/".
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool IsFolder(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

// One spelling per file, so a run open already is known by any path to it.
std::string SameFile(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::weakly_canonical(path, ec);
  return ec ? path : p.string();
}

const std::string& TooManyRunsText() {
  static const std::string text =
      StrId(685, "A maximum of 12 runs may be loaded at a time.\r\nDelete some of the runs already loaded first.");
  return text;
}

}  // namespace

void TMain::ShowErrorMessage(const std::string& text) {
  QApplication::beep();
  platform::MessageBox(text, StrId(850, "Error"), platform::MB_OK | platform::MB_ICONERROR);
}

// ---------------------------------------------------------------------------
// Window messages.

void TMain::WMDropFiles(const std::vector<std::string>& files) {
  if (GraphView().LoadedRunCount() >= kMaxRuns) {
    ShowErrorMessage(TooManyRunsText());
    return;
  }
  // Loaded together, in order, until the set is full.
  TRunOpenReport report;
  OpenRuns(files, report);
  if (!files.empty()) GraphView().RefreshGraph();
  ShowOpenReport(report);
}

void TMain::WMCopyData(std::uint32_t kind, const QByteArray& data) {
  if (kind != kCopyDataRunFile) return;
  const std::string path = ExpandShellPath(std::string(data.constData(), static_cast<std::size_t>(data.size())));
  if (!IsRunFile(path)) return;
  GraphView().AddRunToGraph(path);
  GraphView().RefreshGraph();
}

// Keys pressed while a menu is open belong to the menu, not to the run loop.
void TMain::WMEnterMenuLoop() {
  inMenu_ = true;
  RunLoopGlue->EnterMenuLoop();
}

void TMain::WMExitMenuLoop() {
  inMenu_ = false;
  RunLoopGlue->ExitMenuLoop();
}

void TMain::WMSetFocus() { RunLoopGlue->Loop().FlushKeyStates(); }

void TMain::WMSysCommand(unsigned command) {
  switch (command & 0xFFF0u) {
    case 0xF030u:  // maximise (also by a double click on the caption, 0xF032)
      TimerQKStatusBar->SetSizeGrip(false);
      break;
    case 0xF120u:  // restore
      TimerQKStatusBar->SetSizeGrip(true);
      break;
    default:
      break;
  }
}

void TMain::changeEvent(QEvent* e) {
  QMainWindow::changeEvent(e);
  if (e->type() == QEvent::WindowStateChange) {
    const bool maximised = windowState() & Qt::WindowMaximized;
    if (maximised && !wasMaximised_) WMSysCommand(0xF030);
    else if (!maximised && wasMaximised_) WMSysCommand(0xF120);
    wasMaximised_ = maximised;
  } else if (e->type() == QEvent::ActivationChange && isActiveWindow()) {
    WMSetFocus();
  }
}

void TMain::focusInEvent(QFocusEvent* e) {
  QMainWindow::focusInEvent(e);
  WMSetFocus();
}

bool TMain::PrintProgressCallback(std::uint32_t done, std::uint32_t total, TAbortDialog** dialog) {
  return PrintProgress(done, total, dialog);
}

// Files dropped from other programs load as dropped files; a drag of tree
// nodes onto the graph or the run list loads the tree's selection.
void TMain::dragEnterEvent(QDragEnterEvent* e) {
  if (e->mimeData()->hasUrls() || e->mimeData()->hasFormat(TQKTreeModel::kNodesMimeType)) e->acceptProposedAction();
}

void TMain::dropEvent(QDropEvent* e) {
  const QMimeData* mime = e->mimeData();
  if (e->source() == nullptr && mime->hasUrls()) {
    std::vector<std::string> files;
    for (const QUrl& url : mime->urls())
      if (url.isLocalFile()) files.push_back(url.toLocalFile().toStdString());
    e->acceptProposedAction();
    WMDropFiles(files);
    return;
  }
  QWidget* target = childAt(e->position().toPoint());
  auto within = [target](QWidget* w) { return target && (target == w || w->isAncestorOf(target)); };
  if (within(ListView1) || within(RVGraph1)) {
    e->acceptProposedAction();
    ListView1DragDrop();
  }
}

// ---------------------------------------------------------------------------
// Open, Reopen and Load Runs.

void TMain::OpenRuns(const std::vector<std::string>& paths, TRunOpenReport& report) {
  std::set<std::string> open;
  for (const std::string& p : GraphView().LoadedRuns()) open.insert(SameFile(p));
  std::vector<std::string> runs;
  for (const std::string& p : paths) {
    if (p.empty() || IsFolder(p)) continue;  // a folder holds runs, it is none itself
    if (!open.insert(SameFile(p)).second) {
      report.AlreadyOpen(p);
      continue;
    }
    const int check = CheckForRunFile(p.c_str());
    if (check != 0) report.Failed(p, check);
    else runs.push_back(p);
  }
  GraphView().AddRunsToGraph(runs, &report);
}

void TMain::ShowOpenReport(const TRunOpenReport& report) {
  if (!report.Empty()) ShowErrorMessage(report.Text());
}

std::string TMain::TreeFolder() const {
  const TTreeNode* node = QKTreeView1->Selected();
  if (node != nullptr && !node->Data.Path.empty()) {
    if (IsFolder(node->Data.Path)) return node->Data.Path;
    const std::string folder = FolderOf(node->Data.Path);
    if (IsFolder(folder)) return folder;
  }
  const std::string runs = UserRunFolder();
  return IsFolder(runs) ? runs : std::string();
}

void TMain::OpenFileExecute(QObject* sender) {
  TOpenDialogEx dialog(this);
  TFOpenPreviewForm preview(&dialog);
  dialog.SetPreview(&preview);
  TOpenDialogSettings settings = TOpenDialogSettings::Read(kProgramKey);
  std::string initial = settings.Folder;
  auto* item = qobject_cast<QAction*>(sender);
  const auto dir = std::find(DirItems.begin(), DirItems.end(), item);
  if (item && dir != DirItems.end()) {
    const std::size_t tag = static_cast<std::size_t>(dir - DirItems.begin()) + 1;
    if (kMaxRecentDirs - tag < RecentDirs.size()) initial = RecentDirs[kMaxRecentDirs - tag];
  }
  // No folder kept (or it is gone): the folder the tree shows, else the run folder.
  if (initial.empty() || !IsFolder(initial)) initial = TreeFolder();
  if (!initial.empty()) dialog.setDirectory(Q(initial));
  dialog.resize(settings.Size);
  const bool chosen = dialog.exec() == QDialog::Accepted;
  // A cancelled dialog stores an empty folder: the next Open starts in the
  // tree's folder.
  settings.Folder = FolderOf(dialog.FileName());
  settings.Size = dialog.size();
  settings.Write(kProgramKey);
  if (!chosen) return;
  const std::vector<std::string> files = dialog.Files();
  TRunOpenReport report;
  OpenRuns(std::vector<std::string>(files.rbegin(), files.rend()), report);
  GraphView().RefreshGraph();
  ShowOpenReport(report);
}

void TMain::DirClick(QAction* item) { OpenFileExecute(item); }

void TMain::FileClick(QAction* item) {
  const auto it = std::find(FileItems.begin(), FileItems.end(), item);
  if (it == FileItems.end()) return;
  const std::size_t tag = static_cast<std::size_t>(it - FileItems.begin()) + 1;
  if (kMaxRecentFiles - tag >= RecentFiles.size()) return;
  const std::string path = RecentFiles[kMaxRecentFiles - tag];
  if (GraphView().LoadedRunCount() + 1 > kMaxRuns) {
    ShowErrorMessage(TooManyRunsText());
    return;
  }
  TRunOpenReport report;
  OpenRuns({path}, report);
  GraphView().RefreshGraph();
  ShowOpenReport(report);
}

void TMain::LoadRunsExecute() {
  const std::vector<std::string> paths = QKTreeView1->GetSelectedPaths();
  const int count = static_cast<int>(paths.size());
  // A drive or folder first in the selection: nothing to load.
  if (count >= 1 && IsFolder(paths.front())) return;
  TRunOpenReport report;
  if (GraphView().LoadedRunCount() + count <= kMaxRuns) {
    OpenRuns(paths, report);
    if (count >= 1) GraphView().ReInitGraph();
  } else {
    ShowErrorMessage(TooManyRunsText());
  }
  GraphView().SizeRunListColumns();
  ShowOpenReport(report);
}

void TMain::ListView1DragDrop() { LoadRunsExecute(); }

void TMain::BuildReopenItems() {
  for (std::size_t k = 0; k < DirItems.size(); ++k) {
    QAction* a = ReopenMenu->addAction(QString());
    a->setObjectName(QString("Dir%1").arg(k + 1));
    a->setVisible(false);
    connect(a, &QAction::triggered, this, [this, a] { DirClick(a); });
    DirItems[k] = a;
  }
  FileSplit = ReopenMenu->addSeparator();
  FileSplit->setObjectName("FileSplit");
  FileSplit->setVisible(false);
  for (std::size_t k = 0; k < FileItems.size(); ++k) {
    QAction* a = ReopenMenu->addAction(QString());
    a->setObjectName(QString("File%1").arg(k + 1));
    a->setVisible(false);
    connect(a, &QAction::triggered, this, [this, a] { FileClick(a); });
    FileItems[k] = a;
  }
}

void TMain::UpdateReopenMenu() {
  const std::size_t m = std::min(RecentDirs.size(), kMaxRecentDirs);
  const std::size_t n = std::min(RecentFiles.size(), kMaxRecentFiles);
  // The oldest entry sits in the last item; the group fills from the bottom.
  for (std::size_t k = 1; k <= kMaxRecentDirs; ++k) {
    QAction* item = DirItems[k - 1];
    const bool shown = k >= kMaxRecentDirs + 1 - m;
    item->setVisible(shown);
    item->setText(shown ? Q(RecentDirs[kMaxRecentDirs - k]) : QString());
  }
  Action(TCommand::Reopen)->setEnabled(m >= 1);
  for (std::size_t k = 1; k <= kMaxRecentFiles; ++k) {
    QAction* item = FileItems[k - 1];
    const bool shown = k >= kMaxRecentFiles + 1 - n;
    item->setVisible(shown);
    item->setText(shown ? Q(RecentFiles[kMaxRecentFiles - k]) : QString());
  }
  FileSplit->setVisible(n >= 1);
}

}  // namespace talmik7::shell
