// The main window's settings: read at start-up and written when it closes.
#include <QAction>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QSplitter>

#include <algorithm>
#include <filesystem>
#include <utility>

#include "runfiles/SampleRunFolder.h"
#include "Main.h"
#include "Paths.h"
#include "ProgramFolder.h"
#include "Registry.h"
#include "SettingsWrite.h"
#include "Resource.h"
#include "Solmet32.h"
#include "UserPrompt.h"
#include "graph/GraphScreen.h"
#include "runfiles/QKTreeView.h"
#include "runfiles/TreeExpansion.h"
#include "vcl/Fonts.h"

namespace talmik7::shell {

using platform::Registry;

namespace {

// The language offset of the string table whose graph texts take a font of their own.
constexpr int kJapaneseOffset = 2500;

}  // namespace

void TMain::ReadProgramSettings(const std::vector<std::string>& arguments) {
  // Make-run settings: the com port of the MakeRun key.
  platform::ReadSettings(kMakeRunKey, [this](const Registry& reg) { ComPort = reg.ReadIntegerIn("Comport", 1, 1, 8); });
  Action(ComCommand(ComPort))->setChecked(true);

  programSettings_ = shell::ReadProgramSettings(ScreenArea().size());
  if (programSettings_.ToolBarSize != 0) options_->SetToolBarSize(programSettings_.ToolBarSize);
  if (const int tree = programSettings_.TreeWidth; tree > 0) TreeSplitter->setSizes({tree, std::max(1, width() - tree)});
  if (const int list = programSettings_.ListHeight; list > 0) ListSplitter->setSizes({list, std::max(1, height() - list)});
  options_->ApplyStoredLanguage();

  GraphView().LoadGraphSettings();

  std::vector<std::string> runs;
  for (const std::string& argument : arguments) {
    const std::string path = ExpandShellPath(argument);
    if (!path.empty() && CheckForRunFile(path.c_str()) == 0) runs.push_back(path);
  }
  GraphView().AddRunsToGraph(runs);
  RefreshRunList();
}

void TMain::ReadTreeSettings() {
  bool hasDetails = false, details = false, hasRecursive = false, recursive = false, hasHidden = false,
       hidden = false, hasSort = false;
  int sort = 0;
  platform::ReadSettings(kTreeKey, [&](const Registry& reg) {
    hasDetails = reg.ValueExists("DisplayDetails");
    details = reg.ReadInteger("DisplayDetails", 0) != 0;
    hasRecursive = reg.ValueExists("RecursiveRenumbering");
    recursive = reg.ReadInteger("RecursiveRenumbering", 0) != 0;
    hasHidden = reg.ValueExists("ShowHidden");
    hidden = reg.ReadInteger("ShowHidden", 0) != 0;
    hasSort = reg.ValueExists("SortBy");
    sort = reg.ReadInteger("SortBy", 0) & 0xFF;
  });
  // A stored value that differs from the window's state runs its action once.
  if (hasDetails && details != Action(TCommand::DetailsAction)->isChecked()) Action(TCommand::DetailsAction)->trigger();
  if (hasRecursive && recursive != Action(TCommand::RecursiveAction)->isChecked()) Action(TCommand::RecursiveAction)->trigger();
  if (hasHidden && hidden != Action(TCommand::ShowHiddenAction)->isChecked()) Action(TCommand::ShowHiddenAction)->trigger();
  if (hasSort) SortRunsBy(sort == 2 ? srtDate : srtName);
}

void TMain::InitTreeExpansion() {
  std::string path;
  bool mapped = false;
  std::string mappedName;
  LoadTreeExpansion(path, mapped, mappedName);
  std::error_code ec;
  if (path.empty()) {
    // The first start: the run folder with the sample runs, when they came
    // with the program; else the program's folder.
    std::string error;
    path = FirstStartRunFolder(error);
    if (!error.empty()) platform::MessageBox(error, "Talmik 7", platform::MB_OK | platform::MB_ICONWARNING);
    if (path.empty()) path = platform::ProgramFolder();
  } else if (!std::filesystem::is_directory(path, ec)) {
    // A folder on a medium that is gone: start beside the program.
    const std::string p = path;
    if (p.starts_with("/media/") || p.starts_with("/run/media/")) path = platform::ProgramFolder();
  }
  if (path.empty()) path = platform::UserHomeFolder();
  if (path.empty()) path = "/";
  SaveTreeExpansion(path, mapped, mappedName);
  OpenTreeAtStoredFolder(*QKTreeView1);
}

void TMain::LoadTreeExpansion(std::string& path, bool& mapped, std::string& mappedName) const {
  path.clear();
  mapped = false;
  mappedName.clear();
  talmik7::LoadTreeExpansion(*QKTreeView1, path, mapped, mappedName);
}

void TMain::SaveTreeExpansion(const std::string& path, bool mapped, const std::string& mappedName) const {
  talmik7::SaveTreeExpansion(*QKTreeView1, path, mapped, mappedName);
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
  const QList<int> tree = TreeSplitter->sizes();
  programSettings_.TreeWidth = !tree.isEmpty() && tree[0] > 0 ? tree[0] : 0;
  const QList<int> list = ListSplitter->sizes();
  programSettings_.ListHeight = !list.isEmpty() && list[0] > 0 ? list[0] : 0;
  programSettings_.ToolBarSize = options_->ToolBarSize();
  const bool stored = platform::WriteSettings([this](Registry& reg) {
    if (reg.OpenKey(kMakeRunKey, true)) {
      reg.WriteInteger("ComPort", ComPort);
      if (!TemplateNotLoaded) reg.WriteString("Template", TemplatePath);
    }
    if (reg.OpenKey(kGraphKey, true)) {
      GraphScreen->SaveGraphSettings(reg);
      for (std::size_t i = RecentDirs.size(); i >= 1; --i) {
        reg.WriteString("OldDir" + std::to_string(i), RecentDirs[i - 1]);
      }
      for (std::size_t i = RecentFiles.size(); i >= 1; --i) {
        reg.WriteString("OldFile" + std::to_string(i), RecentFiles[i - 1]);
      }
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
