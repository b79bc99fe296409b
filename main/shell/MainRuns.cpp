// TMain's routes by which runs reach the graph: dropped files and paths
// handed over by a second start; the menu loop and focus hooks of the
// make-run screen and the print progress callback.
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

#include "InstanceChannel.h"
#include "Main.h"
#include "QtText.h"
#include "Registry.h"
#include "Resource.h"
#include "SettingsWrite.h"
#include "Solmet32.h"
#include "UserPrompt.h"
#include "graph/model/GphData.h"
#include "graph/screen/GraphScreen.h"
#include "graph/screen/RunOpenReport.h"
#include "makerun/MakeRunCommands.h"
#include "makerun/MakeRunStatusPanel.h"
#include "runfiles/QKTreeView.h"
#include "runfiles/RunFileCommands.h"
#include "vcl/AbortDialog.h"
#include "vcl/QKStatusBar.h"

namespace talmik7::shell {

using platform::Registry;

namespace {

bool IsRunFile(const std::string& path) { return !path.empty() && CheckForRunFile(path.c_str()) == 0; }

}  // namespace

void TMain::ShowErrorMessage(const std::string& text) {
  QApplication::beep();
  platform::MessageBox(text, StrId(850, "Error"), platform::MB_OK | platform::MB_ICONERROR);
}

// ---------------------------------------------------------------------------
// Window messages.

void TMain::WMDropFiles(const std::vector<std::string>& files) { runFiles_->OpenDroppedFiles(files); }

void TMain::WMCopyData(std::uint32_t kind, const QByteArray& data) {
  if (kind != kCopyDataRunFile) return;
  const std::string path = ExpandShellPath(std::string(data.constData(), static_cast<std::size_t>(data.size())));
  if (!IsRunFile(path)) {
    TRunOpenReport report;
    report.Failed(path, path.empty() ? 0 : CheckForRunFile(path.c_str()));
    runFiles_->ShowOpenReport(report);
    return;
  }
  // Through the check of File > Open: a run open already is not opened
  // again, and the operator is told so.
  TRunOpenReport report;
  runFiles_->OpenRuns({path}, report);
  runsAskedFor_ = true;
  GraphView().RefreshGraph();
  ShowHandedOverRuns();
  runFiles_->ShowOpenReport(report);
}

// The operator opened run files from outside (the file manager starts the
// program again): the graph screen shows them. A run being recorded or saved
// keeps the make-run screen; the runs wait on the graph screen (F10).
void TMain::ShowHandedOverRuns() {
  if (ActiveScreen() != kMakeRunScreen) return;
  if (makeRun_->RunAtClose() != makerun::TMakeRunCommands::TRunAtClose::None) return;
  ChangeTabSheet(kGraphScreen);
}

// Keys pressed while a menu is open belong to the menu, not to the run loop.
void TMain::WMEnterMenuLoop() {
  inMenu_ = true;
  makeRun_->EnterMenuLoop();
}

void TMain::WMExitMenuLoop() {
  inMenu_ = false;
  makeRun_->ExitMenuLoop();
}

void TMain::WMSetFocus() { makeRun_->FlushKeyStates(); }

void TMain::WMSysCommand(unsigned command) {
  switch (command & 0xFFF0u) {
    case 0xF030u:  // maximise (also by a double click on the caption, 0xF032)
      makeRun_->StatusPanel()->TimerQKStatusBar->SetSizeGrip(false);
      break;
    case 0xF120u:  // restore
      makeRun_->StatusPanel()->TimerQKStatusBar->SetSizeGrip(true);
      break;
    default:
      break;
  }
}

void TMain::changeEvent(QEvent* e) {
  QMainWindow::changeEvent(e);
  if (e->type() == QEvent::WindowStateChange) {
    const bool maximised = windowState() & Qt::WindowMaximized;
    if (maximised && !wasMaximised_)
      WMSysCommand(0xF030);
    else if (!maximised && wasMaximised_)
      WMSysCommand(0xF120);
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

void TMain::ListView1DragDrop() { runFiles_->LoadRuns(); }

}  // namespace talmik7::shell
