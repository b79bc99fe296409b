// The main window's settings: read at start-up and written when it closes.
#include <QAction>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QSplitter>
#include <algorithm>
#include <filesystem>
#include <utility>

#include "Main.h"
#include "Paths.h"
#include "ProgramFolder.h"
#include "Registry.h"
#include "Resource.h"
#include "SettingsWrite.h"
#include "Solmet32.h"
#include "UserPrompt.h"
#include "graph/screen/GraphScreen.h"
#include "graph/screen/RunOpenReport.h"
#include "makerun/MakeRunCommands.h"
#include "runfiles/RunFileCommands.h"
#include "vcl/Fonts.h"

namespace talmik7::shell {

using platform::Registry;

void TMain::ReadProgramSettings(const std::vector<std::string>& arguments) {
  programSettings_ = shell::ReadProgramSettings(ScreenArea().size());
  if (programSettings_.ToolBarSize != 0) options_->SetToolBarSize(programSettings_.ToolBarSize);
  if (const int tree = programSettings_.TreeWidth; tree > 0)
    runFiles_->Splitter()->setSizes({tree, std::max(1, width() - tree)});
  if (const int list = programSettings_.ListHeight; list > 0)
    ListSplitter->setSizes({list, std::max(1, height() - list)});
  options_->ApplyStoredLanguage();

  GraphView().LoadGraphSettings();

  // Files the start names that are no run files are told, with the runs
  // that found no room, in one message.
  std::vector<std::string> runs;
  TRunOpenReport report;
  for (const std::string& argument : arguments) {
    const std::string path = ExpandShellPath(argument);
    if (path.empty()) continue;
    if (const int check = CheckForRunFile(path.c_str()); check == 0)
      runs.push_back(path);
    else
      report.Failed(path, check);
  }
  runsAskedFor_ = !runs.empty();
  // Through the check of File > Open: a run named twice is opened once.
  runFiles_->OpenRuns(runs, report);
  RefreshRunList();
  runFiles_->ShowOpenReport(report);
}

// ---------------------------------------------------------------------------
// Graph settings and runs.

void TMain::RefreshRunList() { GraphView().Screen().RefreshGraph(); }

std::string TMain::ExpandShellPath(const std::string& path) {
  std::error_code ec;
  const auto full = std::filesystem::canonical(path, ec);
  return ec ? path : full.string();
}

// ---------------------------------------------------------------------------
// Saving.

// The window's settings reach the file together or not at all; a failure is
// shown to the operator. Returns whether everything was stored.
bool TMain::SaveSettings() {
  // What the window shows now: its placement, the panes and the tool bars.
  programSettings_.Placement = saveGeometry();
  const QList<int> tree = runFiles_->Splitter()->sizes();
  programSettings_.TreeWidth = !tree.isEmpty() && tree[0] > 0 ? tree[0] : 0;
  const QList<int> list = ListSplitter->sizes();
  programSettings_.ListHeight = !list.isEmpty() && list[0] > 0 ? list[0] : 0;
  programSettings_.ToolBarSize = options_->ToolBarSize();
  const bool stored = platform::WriteSettings([this](Registry& reg) {
    makeRun_->SaveSettings(reg);
    if (reg.OpenKey(kGraphKey, true)) {
      GraphScreen->SaveGraphSettings(reg);
      runFiles_->SaveRecent(reg);
    }
    StageProgramSettings(reg, programSettings_);
  });
  // The unit selection is kept by the resource library in its own commit.
  if (stored && !SaveUnitsToReg(nullptr, GraphView().GraphData().Units)) {
    platform::ReportSettingsNotSaved("the unit selection could not be stored in " +
                                     Registry::HiveFile(platform::Hive::CurrentUser));
    return false;
  }
  return stored;
}

}  // namespace talmik7::shell
