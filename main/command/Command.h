// The commands of the main window by id. Every menu item and tool button
// of a command is one QAction, reached by its id; the action's object name
// is the id's name (kept for the window's tool-bar icons and for lookups in
// tests), never used to find it in code.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

class QAction;

namespace talmik7 {

// clang-format off
#define TALMIK7_COMMANDS(X) \
  /* screens and race */ \
  X(ShowGraph) X(ShowMakerun) X(ShowRace) X(DoRace) X(DoRaceStop) X(DoRaceReset) \
  /* file */ \
  X(OpenFile) X(Reopen) X(CloseAll) X(LoadRuns) X(ExportData) X(ExportGraph) X(Print) X(PrintPreview) \
  X(PrintSetup) X(PrinterSetup) X(SaveTemplate) X(LoadTemplate) X(Exit) \
  /* tool bars and display */ \
  X(ToolBars) X(GraphToolBarAction) X(MakeRunToolBarAction) X(RaceToolBarAction) X(ToolbarSizeAction) \
  X(ToolbarSmall) X(ToolbarLarge) X(UserLevelMenuAction) \
  /* graph view */ \
  X(ViewRunInfo) X(RemoveSelectedRuns) X(RemoveAllRuns) X(MouseModeAction) X(PointModeAction) X(ZoomMode) \
  X(PanMode) X(Rescale) X(Unzoom) X(Rezoom) X(CoordDisplay) X(Cursor) X(CrsrOptions) X(DisplayCrsrTitles) \
  X(DisplayCrsrTypes) X(CrsrSmall) X(CrsrMedium) X(CrsrLarge) X(ForceScaling) X(SnapToScale) X(Autoscaling) \
  X(MagBox) X(QMBox) X(Negative) X(BWMode) X(ResetColors) X(ResetStyles) X(LineStyleAction) X(GphProperties) \
  X(FontSize) X(DisplayMaxValues) X(DisplayConditions) X(DisplayTitles) X(DisplayNothing) X(MaxGraph) \
  X(NumGraphs1) X(NumGraphs2) X(NumGraphs3) X(CorrectionFactor) X(SmoothingAction) X(Smoothing_0) \
  X(Smoothing_1) X(Smoothing_2) X(Smoothing_3) X(Smoothing_4) X(Smoothing_5) X(GraphOptionsMenu) \
  X(GraphEgg) X(NoCleanRPM) X(AreaUnderCurve) \
  /* run-file tree */ \
  X(SortRunsBy) X(SortRunsByName) X(SortRunsByTitle) X(SortRunsByDate) X(SortRunsByType) X(DetailsAction) \
  X(RecursiveAction) X(Renumber) X(Rename) X(Delete) X(MapDir) X(NewDir) X(RefreshTreeAction) X(FindRunFile) \
  X(FindStack) X(CutAction) X(CopyAction) X(PasteAction) X(HideAction) X(ShowHiddenAction) \
  /* make-run screen */ \
  X(ActionMakeRun) X(ActionEndRun) X(SampleAction) X(LoadAction) X(EBrakeAction) X(LoadModeAction) \
  X(ControlRunAction) X(LoadFileAction) X(LoadControlOffAction) X(ConfigRun) X(ConfigGauge) X(EditMode) \
  X(TemplateOptionsItem) X(DeleteGauge) X(GaugeProperties) X(TemplateOptionsGaugeItem) X(GaugeToolBarItem) \
  X(ComPort) X(Com1) X(Com2) X(Com3) X(Com4) X(Com5) X(Com6) X(Com7) X(Com8) X(MakerunOptions) X(ChangePIDs) \
  X(TorqueCalibAction) X(AnalogConfigAction) X(CycleTestAction) X(StackInfoAction) \
  /* gauge tools of the edit mode */ \
  X(ArrowToolButton) X(FullGaugeToolButton) X(HalfGaugeToolButton) X(VBarToolButton) X(HBarToolButton) \
  X(MVBarToolButton) X(MHBarToolButton) X(DigiToolButton) X(TrendToolButton) X(LEDToolButton) \
  X(LabelToolButton) X(ClearToolButton) \
  /* tools and help */ \
  X(EnvironmentOptions) X(RestoreAllDefaults) X(RaceOptionsAction) X(systemInfo) X(DrumInfoAction) \
  X(ChangeLanguage) X(LangDefault) X(LangEnglish) X(LangDutch) X(LangGerman) X(LangSpanish) X(LangFrench) \
  X(LangItalian) X(LangJapanese) X(LangChinese) X(ViewReadme) X(QKHomePage) X(TunevexHomePage) \
  X(TalmikDirect) X(About) X(SimulatedDyno)
// clang-format on

enum class TCommand : int {
#define TALMIK7_COMMAND_ID(name) name,
  TALMIK7_COMMANDS(TALMIK7_COMMAND_ID)
#undef TALMIK7_COMMAND_ID
};

inline constexpr std::size_t kCommandCount = 0
#define TALMIK7_COMMAND_COUNT(name) +1
    TALMIK7_COMMANDS(TALMIK7_COMMAND_COUNT)
#undef TALMIK7_COMMAND_COUNT
    ;

constexpr std::size_t CommandIndex(TCommand c) { return static_cast<std::size_t>(c); }

// The action's object name: the id's own name ("ShowGraph").
const char* CommandName(TCommand c);
std::optional<TCommand> CommandByName(std::string_view name);

// Every id, in declaration order.
std::span<const TCommand> AllCommands();

// The n-th of a numbered family (Smoothing_0.., NumGraphs1.., Com1..).
TCommand CommandOfSmoothing(int level);   // 0..5
TCommand CommandOfGraphCount(int count);  // 1..3
TCommand ComCommand(int port);            // 1..8

// The window's actions by id, for the parts that switch, check or show them.
class TCommandSource {
 public:
  virtual ~TCommandSource() = default;
  // Never null for a valid id.
  virtual QAction* Action(TCommand c) const = 0;
};

}  // namespace talmik7
