// "Restore Default Settings": the graph view, units, language, user level,
// tool bars, gauge options, make-run defaults, load control and the tree go
// back to their factory state after a confirmation.
#include <QAction>
#include <QMenu>

#include "Main.h"
#include "Registry.h"
#include "SettingsWrite.h"
#include "Resource.h"
#include "Solmet32.h"
#include "UserPrompt.h"
#include "graph/GphData.h"
#include "graph/GraphScreen.h"
#include "graph/RVGraph.h"
#include "makerun/MakeRunConnection.h"
#include "shell/MakeRunSide.h"
#include "runfiles/Prnutils.h"
#include "vcl/Fonts.h"

namespace talmik7::shell {

void TMain::RestoreDefaultSettings1Click() {
  if (platform::MessageBox(StrId(680,
                                 "Are you sure you want to reset all Talmik 7 Settings?\r\nYou will not be able to "
                                 "undo this action."),
                           StrId(326, "Are You Sure?"), platform::MB_YESNO) != platform::IDYES) {
    return;
  }
  // Everything the reset writes reaches the settings file in one commit, or
  // nothing does (the operator is told); the window is reset all the same.
  platform::WriteSettings([this](platform::Registry&) { RestoreDefaults(); });
}

void TMain::RestoreDefaults() {
  // Units: the data set's, with their names, the graphable channels and the channel names.
  if (GraphScreen != nullptr) {
    TGphData& data = GraphView().GraphData();
    LoadDefaultUnits(data.Units);
    LoadUnitsStrings(&data);
    UpdateGraphable(&data);
    LoadChannelStrings(&data);
  }

  // Graph view.
  if (GraphScreen != nullptr) {
    TRVGraph& g = *GraphScreen->Graph;
    TGraphOptionValues v = GraphScreen->GraphOptionsFromGraph();
    v.ResetAxes = true;
    v.Buffer = 5;
    v.SelectedCF = 1;
    v.Smoothing = 5;
    v.LabelType = 2;
    v.ForceScale = true;
    v.SnapToScale = true;
    v.ShowNegative = false;
    v.DisplayCursor = false;
    v.QuickMove = false;
    v.Magnifyer = false;
    v.ZoomMode = zmZoom;
    v.DisplayCoordinates = false;
    v.GraphCount = 0;
    v.SubTitle.clear();
    v.BottomTitle.clear();
    v.CrsrTitles = false;
    v.CrsrTypes = false;
    TGraphFont title;
    title.Font = MakeFont("Verdana", -10, 0, true);
    title.Color = clBlack;
    v.Fonts.fill(title);
    v.Fonts[5].Font = MakeFont("Verdana", -11, 0, true);
    v.ResetColors = true;
    v.ResetStyles = true;
    v.ResetLabels = true;
    g.ShowGraphBmp = false;
    g.SetShowBanner(false);
    for (int i = 0; i < 3; ++i) g.SetRatio(i, 1.0f);
    Action(TCommand::DisplayCrsrTitles)->setChecked(false);
    Action(TCommand::DisplayCrsrTypes)->setChecked(false);
    Action(TCommand::CoordDisplay)->setChecked(false);
    GraphScreen->GraphMaximized = false;
    Action(TCommand::MaxGraph)->setChecked(false);
    GraphScreen->ApplyGraphOptions(v);  // marks the data for recalculation and requests it
    g.ResetScale();
    GraphScreen->BuildCFMenus();
  }
  UpdateReopenMenu();

  // User level Novice.
  if (UserLevelSet && UserLevelSet->Count() > 0) ApplyUserLevel(0);

  // Language: the system default, through the language switch (fonts and every translated text).
  for (QAction* item : ChangeStrings->actions()) {
    if (item->data().toInt() == -1) ChangeStringsActionExecute(item);
  }
  programSettings_.Language = kSystemLanguage;

  SetToolBarSize(24);
  programSettings_.SaveOnExit = true;

  // Gauge options and make-run defaults: live on the make-run screen and written at once.
  ResetDefaultRunName();
  ResetDefaultAltitude();
  if (Connection != nullptr) {
    Connection->GaugeDefaultTitles = true;
    Connection->GaugeDisplayUnits = true;
    Connection->GaugeAlignUnits = 1;
    Connection->FConfigGauges = true;
  }
  // The default gauge font, saved; the live one in the face the language needs, on every gauge.
  if (Connection != nullptr) {
    makerun::SaveDefaultGaugeFont(makerun::RestoreDefaultGaugeFont(), Connection->DefaultGaugeFont);
    makerun::ApplyLanguageGaugeFace(GetLangOffset(), Connection->DefaultGaugeFont);
    ApplyGaugeFont();
  }
  // The live state is reset even when the settings cannot be stored (the operator is told).
  platform::WriteSettings([](platform::Registry& reg) {
    if (reg.OpenKey(kMakeRunKey, true)) {
      reg.WriteBool("GaugeDefaultTitles", true);
      reg.WriteBool("GaugeDisplayUnits", true);
      reg.WriteInteger("GaugeAlignUnits", 1);
      reg.WriteInteger("MaxRuns", 4);
      reg.WriteBool("GraphData", true);
      reg.WriteBool("HoldBaseLine", true);
      reg.WriteBool("ConfigGauges", true);
      reg.WriteString("DefaultRunName", GetDefaultRunName());
      reg.WriteInteger("DefaultRunAltitude", GetDefaultAltitude());
      // The redline in use is kept.
      reg.WriteInteger("DefaultRedline", GetDefaultRedline());
    }
  });

  // Load control off.
  for (TCommand name : {TCommand::LoadModeAction, TCommand::LoadFileAction, TCommand::ControlRunAction}) {
    if (QAction* a = Action(name); a != nullptr && a->isChecked()) {
      if (a->isEnabled()) a->trigger();
      a->setChecked(false);
    }
  }

  // The make-run channels renamed in the current language, their ranges and titles onto the gauges.
  if (Connection != nullptr) {
    Connection->LocalizeChannelNames();
    if (Connection->FConfigGauges) makeRunSide_->ApplyChannelRanges();
    makeRunSide_->UpdateGaugeTitles();
  }

  // Tree: recursive renumbering on, details off, hidden entries not listed, sorted by name.
  if (!Action(TCommand::RecursiveAction)->isChecked()) Action(TCommand::RecursiveAction)->trigger();
  if (Action(TCommand::DetailsAction)->isChecked()) Action(TCommand::DetailsAction)->trigger();
  if (Action(TCommand::ShowHiddenAction)->isChecked()) Action(TCommand::ShowHiddenAction)->trigger();
  if (!Action(TCommand::SortRunsByName)->isChecked()) SortRunsBy(0);
}

}  // namespace talmik7::shell
