/*
 * Holds one constant row for each command: its id, caption and hint texts with their string ids,
 * shortcut, checkable flag and icon path. The rows are laid out in the order of TCommand, so a
 * lookup is plain indexing with no search, and a check at compile time ties each row's position to
 * its id. Other code reaches the rows only through the two functions at the end, one giving the
 * whole table and one a single row. The TCommandTable constructor asks for each command's row and
 * takes the shortcut, the checkable flag and the icon from it. Nothing here changes at run time.
 */
#include "command/CommandCatalogue.h"

#include <array>

namespace talmik7 {

namespace {

using enum TCommand;

// id, caption id, caption, hint id, hint, shortcut, checkable, icon. A caption
// without an id is fixed (the graph count buttons carry a hint only, their
// menu items keep short captions); a null caption is set by the command's
// controller (the smoothing steps' numbers, the quick-move box).
constexpr std::array<TCommandInfo, kCommandCount> kRows = {{
    // Screens and race.
    {ShowGraph, 811, "Graph Screen", 807, "Show The Graph Screen", "F10", true, ":/shell/icons/ShowGraph.svg"},
    {ShowMakerun, 812, "MakeRun Screen", 808, "Show The MakeRun Screen", "F11", true, ":/shell/icons/ShowMakerun.svg"},
    {ShowRace, 813, "Race Screen", 809, "Show The Race Screen", nullptr, true, nullptr},
    {DoRace, 693, "Race", 693, "Race", nullptr, true, ":/shell/icons/DoRace.svg"},
    {DoRaceStop, 701, "Stop", 701, "Stop", nullptr, true, ":/shell/icons/DoRaceStop.svg"},
    {DoRaceReset, 679, "Reset", 679, "Reset", nullptr, false, ":/shell/icons/DoRaceReset.svg"},
    // File.
    {OpenFile, 758, "&Open", 759, "Open run files", "Ctrl+O", false, ":/shell/icons/OpenFile.svg"},
    {Reopen, 787, "&Reopen", 0, "", nullptr, false, nullptr},
    {CloseAll, 762, "Close All", 762, "Close All", nullptr, false, nullptr},
    {LoadRuns, 155, "Load Runs", 763, "Load the selected runs", nullptr, false, nullptr},
    {ExportData, 778, "Export Data", 0, "", nullptr, false, nullptr},
    {ExportGraph, 775, "Export Graph", 0, "", nullptr, false, nullptr},
    {Print, 760, "&Print", 652, "Print", nullptr, false, ":/shell/icons/Print.svg"},
    {PrintPreview, 788, "Print Preview", 0, "", nullptr, false, nullptr},
    {PrintSetup, 761, "Print &Setup", 0, "", nullptr, false, nullptr},
    {PrinterSetup, 761, "Print &Setup", 761, "Print &Setup", nullptr, false, nullptr},
    {SaveTemplate, 716, "&Save Template", 828, "Save the gauge template", nullptr, false, ":/shell/icons/SaveTemplate.svg"},
    {LoadTemplate, 717, "&Load Template", 829, "Load a gauge template", nullptr, false, ":/shell/icons/LoadTemplate.svg"},
    {Exit, 718, "&Exit", 0, "", nullptr, false, nullptr},
    // Tool bars and display.
    {ToolBars, 711, "Tool Bars", 0, "", nullptr, false, nullptr},
    {GraphToolBarAction, 712, "&Graph Toolbar", 0, "", nullptr, true, nullptr},
    {MakeRunToolBarAction, 713, "Makerun Toolbar", 0, "", nullptr, true, nullptr},
    {RaceToolBarAction, 715, "Race Toolbar", 0, "", nullptr, true, nullptr},
    {ToolbarSizeAction, 847, "Toolbar Size", 848, "Change the size of the toolbar buttons", nullptr, false, nullptr},
    {ToolbarSmall, 849, "Small", 870, "Small toolbar buttons", nullptr, true, nullptr},
    {ToolbarLarge, 871, "Large", 872, "Large toolbar buttons", nullptr, true, nullptr},
    {UserLevelMenuAction, 776, "User Level", 0, "", nullptr, false, nullptr},
    // Graph view.
    {ViewRunInfo, 780, "View Run Info", 0, "", nullptr, false, nullptr},
    {RemoveSelectedRuns, 781, "Remove Selected Run(s)", 0, "", nullptr, false, nullptr},
    {RemoveAllRuns, 779, "Remove All Runs", 779, "Remove All Runs", "Ctrl+Del", false, nullptr},
    {MouseModeAction, 835, "Mouse Mode", 834, "Choose A Mouse Mode", nullptr, false, nullptr},
    {PointModeAction, 837, "Point Mode", 836, "Do Not Pan or Zoom", nullptr, true, nullptr},
    {ZoomMode, 731, "&Zoom Mode", 348, "Zoom Mode", "Ctrl+Z", true, ":/shell/icons/ZoomMode.svg"},
    {PanMode, 732, "&Pan Mode", 349, "Pan Mode", "Ctrl+P", true, ":/shell/icons/PanMode.svg"},
    {Rescale, 733, "&Rescale", 734, "Rescale All Axes On The Graph", "Ctrl+R", false, ":/shell/icons/Rescale.svg"},
    {Unzoom, 753, "UnZoom", 753, "UnZoom", nullptr, false, ":/shell/icons/Unzoom.svg"},
    {Rezoom, 754, "ReZoom", 754, "ReZoom", nullptr, false, ":/shell/icons/Rezoom.svg"},
    {CoordDisplay, 735, "Coordinate Display", 735, "Coordinate Display", nullptr, true, ":/shell/icons/CoordDisplay.svg"},
    {Cursor, 736, "&Cursor", 737, "Display Cursor", nullptr, true, ":/shell/icons/Cursor.svg"},
    {CrsrOptions, 777, "Cursor Options", 0, "", nullptr, false, nullptr},
    {DisplayCrsrTitles, 756, "Display Run Name", 0, "", nullptr, true, nullptr},
    {DisplayCrsrTypes, 764, "Display Channel Name", 0, "", nullptr, true, nullptr},
    {CrsrSmall, 765, "Small", 0, "", nullptr, true, nullptr},
    {CrsrMedium, 766, "Medium", 0, "", nullptr, true, nullptr},
    {CrsrLarge, 767, "Large", 0, "", nullptr, true, nullptr},
    {ForceScaling, 738, "&Force Scaling", 363, "Force Scaling", nullptr, true, nullptr},
    {SnapToScale, 739, "&Snap to Scale", 740, "Snap to Scale", nullptr, true, nullptr},
    {Autoscaling, 741, "&Autoscaling", 742, "Autoscaling", nullptr, true, nullptr},
    {MagBox, 749, "&Magnifier Box", 750, "Magnifier Box", "Ctrl+M", true, ":/shell/icons/MagBox.svg"},
    {QMBox, 0, nullptr, 0, "", "Ctrl+Q", true, nullptr},
    {Negative, 751, "&Display Negative", 0, "", nullptr, true, nullptr},
    {BWMode, 768, "Black && White Mode", 0, "", nullptr, true, nullptr},
    {ResetColors, 752, "R&eset Colors", 0, "", nullptr, false, nullptr},
    {ResetStyles, 882, "Reset Line Styles", 0, "", nullptr, false, nullptr},
    {LineStyleAction, 842, "Change Line Style", 843, "Change the line style and color of this run", nullptr, false, nullptr},
    {GphProperties, 769, "Properties...", 0, "", nullptr, false, nullptr},
    {FontSize, 782, "Font Size", 0, "", nullptr, false, nullptr},
    {DisplayMaxValues, 755, "Display Max Values", 0, "", nullptr, true, nullptr},
    {DisplayConditions, 605, "Display Conditions", 0, "", nullptr, true, nullptr},
    {DisplayTitles, 756, "Display Run Name", 0, "", nullptr, true, nullptr},
    {DisplayNothing, 757, "Display Nothing", 0, "", nullptr, true, nullptr},
    {MaxGraph, 0, "Maximize Graph", 772, "Click Here To Minimize / Maximize The Graph(s)", nullptr, true, ":/shell/icons/MaxGraph.svg"},
    {NumGraphs1, 0, "1 Graph", 771, "Click Here To Show 1 Graph", nullptr, true, ":/shell/icons/NumGraphs1.svg"},
    {NumGraphs2, 0, "2 Graphs", 773, "Click Here To Show 2 Graphs", nullptr, true, ":/shell/icons/NumGraphs2.svg"},
    {NumGraphs3, 0, "3 Graphs", 774, "Click Here To Show 3 Graphs", nullptr, true, ":/shell/icons/NumGraphs3.svg"},
    {CorrectionFactor, 707, "Correction Factor", 0, "", nullptr, false, nullptr},
    {SmoothingAction, 784, "Smoothing", 0, "", nullptr, false, nullptr},
    {Smoothing_0, 0, nullptr, 0, "", nullptr, true, nullptr},
    {Smoothing_1, 0, nullptr, 0, "", nullptr, true, nullptr},
    {Smoothing_2, 0, nullptr, 0, "", nullptr, true, nullptr},
    {Smoothing_3, 0, nullptr, 0, "", nullptr, true, nullptr},
    {Smoothing_4, 0, nullptr, 0, "", nullptr, true, nullptr},
    {Smoothing_5, 0, nullptr, 0, "", nullptr, true, nullptr},
    {GraphOptionsMenu, 798, "&Graph Options", 0, "", nullptr, false, nullptr},
    {GraphEgg, 0, nullptr, 0, "", "Ctrl+Alt+S", false, nullptr},
    {NoCleanRPM, 0, nullptr, 0, "", "Alt+F8", true, nullptr},
    {AreaUnderCurve, 2020, "Area &Under Curve", 2021, "Area under the curves between two points clicked on the graph", nullptr, false, nullptr},
    // Run-file tree.
    {SortRunsBy, 785, "Sort Runs By", 0, "", nullptr, false, nullptr},
    {SortRunsByName, 156, "Name", 172, "Sort runs by name", nullptr, true, nullptr},
    {SortRunsByTitle, 157, "Title", 174, "Sort runs by title", nullptr, true, nullptr},
    {SortRunsByDate, 158, "Date", 173, "Sort runs by date", nullptr, true, nullptr},
    {SortRunsByType, 159, "Type", 175, "Sort runs by type", nullptr, true, nullptr},
    {DetailsAction, 181, "Display Details", 181, "Display Details", nullptr, true, ":/shell/icons/DetailsAction.svg"},
    {RecursiveAction, 179, "Recursive Renumbering", 179, "Recursive Renumbering", nullptr, true, nullptr},
    {Renumber, 153, "Renumber", 153, "Renumber", nullptr, false, ":/shell/icons/Renumber.svg"},
    {Rename, 152, "Rename", 152, "Rename", nullptr, false, ":/shell/icons/Rename.svg"},
    {Delete, 154, "Delete", 154, "Delete", nullptr, false, ":/shell/icons/Delete.svg"},
    {MapDir, 151, "Map Directory", 151, "Map Directory", nullptr, false, ":/shell/icons/MapDir.svg"},
    {NewDir, 149, "New Folder", 149, "New Folder", nullptr, false, ":/shell/icons/NewDir.svg"},
    {RefreshTreeAction, 171, "Refresh", 171, "Refresh", nullptr, false, ":/shell/icons/RefreshTreeAction.svg"},
    {FindRunFile, 790, "&Find Run File", 790, "&Find Run File", nullptr, false, ":/shell/icons/FindRunFile.svg"},
    {FindStack, 722, "&Find Stack", 831, "Find a stack", nullptr, false, nullptr},
    {CutAction, 176, "Cut", 176, "Cut", nullptr, false, nullptr},
    {CopyAction, 177, "Copy", 177, "Copy", nullptr, false, nullptr},
    {PasteAction, 178, "Paste", 178, "Paste", nullptr, false, nullptr},
    {HideAction, 1990, "Hide", 1990, "Hide", nullptr, false, nullptr},
    {ShowHiddenAction, 1992, "Show Hidden Files", 1992, "Show Hidden Files", nullptr, true, nullptr},
    // Make-run screen.
    {ActionMakeRun, 723, "&Make Run", 0, "", nullptr, false, ":/shell/icons/ActionMakeRun.svg"},
    {ActionEndRun, 724, "&End Run", 0, "", nullptr, false, ":/shell/icons/ActionEndRun.svg"},
    {SampleAction, 821, "Sample", 821, "Sample", nullptr, true, ":/shell/icons/SampleAction.svg"},
    {LoadAction, 822, "Load Control", 822, "Load Control", nullptr, false, ":/shell/icons/LoadAction.svg"},
    {EBrakeAction, 823, "Emergency Brake", 823, "Emergency Brake", nullptr, true, ":/shell/icons/EBrakeAction.svg"},
    {LoadModeAction, 824, "Load Control Mode", 824, "Load Control Mode", nullptr, true, nullptr},
    {ControlRunAction, 825, "Automatically Start/Stop Run", 825, "Automatically Start/Stop Run", nullptr, true, nullptr},
    {LoadFileAction, 826, "Load Control From File", 826, "Load Control From File", nullptr, true, nullptr},
    {LoadControlOffAction, 0, nullptr, 0, "", nullptr, true, nullptr},
    {ConfigRun, 720, "&Run Config", 15, "MakeRun Configuration", "Ctrl+E", false, ":/shell/icons/ConfigRun.svg"},
    {ConfigGauge, 729, "&Gauge Config", 832, "Configure the gauges", nullptr, false, ":/shell/icons/ConfigGauge.svg"},
    {EditMode, 515, "Edit Mode", 540, "Edit the gauge template", nullptr, true, ":/shell/icons/EditMode.svg"},
    {TemplateOptionsItem, 545, "Template Options", 544, "Template Options", nullptr, false, nullptr},
    {DeleteGauge, 523, "Delete", 523, "Delete", "Del", false, nullptr},
    {GaugeProperties, 786, "Gauge Properties", 786, "Gauge Properties", nullptr, false, nullptr},
    {TemplateOptionsGaugeItem, 544, "Template Options", 544, "Template Options", nullptr, false, nullptr},
    {GaugeToolBarItem, 714, "ControlBar", 0, "", nullptr, true, nullptr},
    {ComPort, 797, "Com &Port", 0, "", nullptr, false, nullptr},
    {Com1, 725, "Com &1", 0, "", nullptr, true, nullptr},
    {Com2, 726, "Com &2", 0, "", nullptr, true, nullptr},
    {Com3, 727, "Com &3", 0, "", nullptr, true, nullptr},
    {Com4, 728, "Com &4", 0, "", nullptr, true, nullptr},
    {Com5, 814, "Com &5", 0, "", nullptr, true, nullptr},
    {Com6, 815, "Com &6", 0, "", nullptr, true, nullptr},
    {Com7, 816, "Com &7", 0, "", nullptr, true, nullptr},
    {Com8, 817, "Com &8", 0, "", nullptr, true, nullptr},
    {MakerunOptions, 793, "&Makerun Options", 0, "", nullptr, false, nullptr},
    {ChangePIDs, 719, "&PID", 830, "Change the brake controller settings", nullptr, false, nullptr},
    {TorqueCalibAction, 827, "Torque Cell Calibration", 833, "Calibrate the torque cells", nullptr, false, nullptr},
    {AnalogConfigAction, 889, "Analog Configuration", 888, "Configure the analog sensors", nullptr, false, nullptr},
    {CycleTestAction, 1509, "Cycle Testing", 1502, "Enable Load Testing", nullptr, true, ":/shell/icons/CycleTestAction.svg"},
    {StackInfoAction, 1441, "Stack Information", 1430, "Dive Electronics Information", nullptr, false, nullptr},
    // Gauge tools of the edit mode.
    {ArrowToolButton, 0, "", 501, "Select", nullptr, true, ":/shell/icons/ArrowToolButton.svg"},
    {FullGaugeToolButton, 0, "", 502, "Full Gauge", nullptr, true, ":/shell/icons/FullGaugeToolButton.svg"},
    {HalfGaugeToolButton, 0, "", 278, "Half Gauge", nullptr, true, ":/shell/icons/HalfGaugeToolButton.svg"},
    {VBarToolButton, 0, "", 504, "Vertical Bar", nullptr, true, ":/shell/icons/VBarToolButton.svg"},
    {HBarToolButton, 0, "", 505, "Horizontal Bar", nullptr, true, ":/shell/icons/HBarToolButton.svg"},
    {MVBarToolButton, 0, "", 506, "Multi Vertical Bar", nullptr, true, ":/shell/icons/MVBarToolButton.svg"},
    {MHBarToolButton, 0, "", 507, "Multi Horizontal Bar", nullptr, true, ":/shell/icons/MHBarToolButton.svg"},
    {DigiToolButton, 0, "", 508, "Digital Display", nullptr, true, ":/shell/icons/DigiToolButton.svg"},
    {TrendToolButton, 0, "", 286, "Trend Graph", nullptr, true, ":/shell/icons/TrendToolButton.svg"},
    {LEDToolButton, 0, "", 288, "LED", nullptr, true, ":/shell/icons/LEDToolButton.svg"},
    {LabelToolButton, 0, "", 511, "Label", nullptr, true, ":/shell/icons/LabelToolButton.svg"},
    {ClearToolButton, 0, "", 512, "Clear All", nullptr, false, ":/shell/icons/ClearToolButton.svg"},
    // Tools and help.
    {EnvironmentOptions, 800, "Environment Options", 841, "Change the environment options", "F4", false, nullptr},
    {RestoreAllDefaults, 794, "Restore Default Settings", 0, "", nullptr, false, nullptr},
    {RaceOptionsAction, 799, "&Race Options", 0, "", nullptr, false, nullptr},
    {systemInfo, 770, "System Information", 844, "Show the system information", nullptr, false, nullptr},
    {DrumInfoAction, 845, "Drum Information", 846, "Show the dyno's drum information", nullptr, false, nullptr},
    {ChangeLanguage, 881, "Change Language", 0, "", nullptr, false, nullptr},
    {LangDefault, 883, "System Default", 0, "", nullptr, true, nullptr},
    {LangEnglish, 874, "English", 0, "", nullptr, true, nullptr},
    {LangDutch, 875, "Dutch", 0, "", nullptr, true, nullptr},
    {LangGerman, 876, "German", 0, "", nullptr, true, nullptr},
    {LangSpanish, 877, "Spanish", 0, "", nullptr, true, nullptr},
    {LangFrench, 878, "French", 0, "", nullptr, true, nullptr},
    {LangItalian, 879, "Italian", 0, "", nullptr, true, nullptr},
    {LangJapanese, 880, "Japanese", 0, "", nullptr, true, nullptr},
    {LangChinese, 884, "Chinese", 0, "", nullptr, true, nullptr},
    {ViewReadme, 721, "View &Readme", 0, "", nullptr, false, nullptr},
    {QKHomePage, 802, "Quendal Home Page", 0, "", nullptr, false, nullptr},
    {TunevexHomePage, 804, "&Tunevex Home Page", 0, "", nullptr, false, nullptr},
    {TalmikDirect, 805, "&Talmik Direct", 0, "", nullptr, false, nullptr},
    {About, 730, "&About", 0, "", nullptr, false, nullptr},
    {SimulatedDyno, 2450, "Simulated &Dyno", 2451, "Run a simulated dyno and car, to try the program without a dyno", nullptr, true, nullptr},
}};

// Compares each row's own id with the position it stands in. It must be able to run in the
// compiler, so CommandIndex has to stay constexpr as well. Only ids are compared: captions, string
// ids, shortcuts and icon paths are not looked at, and some string ids are shared on purpose of
// the table's layout, such as 761 for both PrintSetup and PrinterSetup. A new row's shortcut
// therefore has to be kept distinct by hand: when two enabled actions of one window share a key,
// Qt reports the key as ambiguous and triggers neither.
constexpr bool EachInItsPlace() {
  // The bound is the declared size, kCommandCount, and not the number of rows written out. More
  // rows than that do not compile, but fewer do: the language fills the tail with zeroed rows,
  // whose ids are all the enumerator of value zero. Walking the full size brings that tail under
  // the comparison too.
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    // A row out of place fails at the first position it disturbs. OpenFile stands at position 6
    // and Reopen at 7; with the two swapped, the pass at i = 6 finds Reopen, gets 7 from
    // CommandIndex and returns false. A row written twice fails as well, because one id has one
    // index and can match at one position only.
    if (CommandIndex(kRows[i].id) != i) return false;
  }
  // Reached only when no position disagreed. As each id has a single index, this also means that
  // no command has two rows and that each of the kCommandCount positions belongs to a different
  // command.
  return true;
}
// Stops the build when the rows and the enumeration drift apart. Without it a misplaced row would
// still compile, and CommandInfo would quietly hand one command the shortcut, checkable flag and
// icon of another. To add a command, put its row at the same position as its enumerator, with
// kCommandCount grown to match; to move or remove an enumerator, do the same to its row in the
// same change.
static_assert(EachInItsPlace(), "one row a command, in the order of TCommand");

}  // namespace

// The span does not copy: it points straight at the constant array, which lives as long as the
// program, so a caller may keep it. Its position i is the row of the command whose CommandIndex is
// i, which lets a caller walk it side by side with any other array indexed that way, as the arrays
// in TCommandTable are.
std::span<const TCommandInfo> CommandCatalogue() { return kRows; }

// Constant-time lookup that relies on the order checked above; the row's id is not compared again
// here. The index is not range checked, so c must be a real enumerator with an index below
// kCommandCount. The reference stays valid for the whole run. Before using a row, test caption,
// shortcut and icon for null, as each is null in some rows; hint is an empty string where there is
// none. In captions a single & marks the mnemonic letter and && shows one ampersand, as in \"Black
// && White Mode\", so strip or keep them according to where the text is shown.
const TCommandInfo& CommandInfo(TCommand c) { return kRows[CommandIndex(c)]; }

}  // namespace talmik7
