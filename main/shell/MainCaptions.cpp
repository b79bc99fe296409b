// The texts of the main window's actions, menus, bars and list columns.
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QComboBox>
#include <QToolBar>
#include <QTreeWidget>
#include <QWidget>

#include "Main.h"
#include "Resource.h"

namespace talmik7::shell {

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

void TMain::LocalizeCaptions() {
  auto cap = [this](const char* name, const std::string& text) {
    if (QAction* a = Action(name)) {
      a->setText(Q(text));
      a->setIconText(Q(text).remove('&'));
    }
  };
  auto hint = [this](const char* name, const std::string& text) {
    if (QAction* a = Action(name)) {
      a->setToolTip(Q(text));
      a->setStatusTip(Q(text));
    }
  };
  auto both = [&](const char* name, const std::string& text) {
    cap(name, text);
    hint(name, text);
  };
  auto menu = [](QMenu* m, const std::string& text) { m->setTitle(Q(text)); };

  // Run list columns.
  ListView1->setHeaderLabels({Q(StrId(689, "Run")), Q(StrId(157, "Title")), Q(StrId(158, "Date")),
                              Q(StrId(159, "Type")), Q(StrId(690, "Location")), Q(StrId(873, "Gear Ratio"))});
  ListView1->setColumnWidth(0, 120);
  for (int c = 1; c < ListView1->columnCount(); ++c) ListView1->setColumnWidth(c, 96);

  TabSheet1->setWindowTitle(Q(StrId(691, "Graph")));
  TabSheet2->setWindowTitle(Q(StrId(692, "Make Run")));
  ToolBar1->setWindowTitle(Q(StrId(703, "Navigation ToolBar")));
  ControlBar->setWindowTitle(Q(StrId(714, "ControlBar")));
  MakeRunToolBar->setWindowTitle(Q(StrId(713, "Makerun Toolbar")));
  GraphToolBar->setWindowTitle(Q(StrId(706, "Graph Toolbar")));
  RaceToolBar->setWindowTitle(Q(StrId(715, "Race Toolbar")));
  TreeViewToolBar->setWindowTitle("TreeViewToolBar");

  hint("ArrowToolButton", StrId(501, "Select"));
  hint("FullGaugeToolButton", StrId(502, "Full Gauge"));
  hint("HalfGaugeToolButton", StrId(278, "Half Gauge"));
  hint("VBarToolButton", StrId(504, "Vertical Bar"));
  hint("HBarToolButton", StrId(505, "Horizontal Bar"));
  hint("MVBarToolButton", StrId(506, "Multi Vertical Bar"));
  hint("MHBarToolButton", StrId(507, "Multi Horizontal Bar"));
  hint("DigiToolButton", StrId(508, "Digital Display"));
  hint("TrendToolButton", StrId(286, "Trend Graph"));
  hint("LEDToolButton", StrId(288, "LED"));
  hint("LabelToolButton", StrId(511, "Label"));
  hint("ClearToolButton", StrId(512, "Clear All"));
  for (const char* name : {"ArrowToolButton", "FullGaugeToolButton", "HalfGaugeToolButton", "VBarToolButton",
                           "HBarToolButton", "MVBarToolButton", "MHBarToolButton", "DigiToolButton",
                           "TrendToolButton", "LEDToolButton", "LabelToolButton", "ClearToolButton"}) {
    Action(name)->setText(Action(name)->toolTip());
  }

  if (auto* cf = findChild<QComboBox*>("CFCombo")) cf->setToolTip(Q(StrId(708, "Select Correction Factor")));
  if (auto* l = findChild<QLabel*>("CFLabel")) l->setText("  " + Q(StrId(707, "Correction Factor")) + ":   ");
  if (auto* l = findChild<QLabel*>("SmoothingLabel")) l->setText("  " + Q(StrId(709, "Smoothing")) + " ");
  if (auto* s = findChild<QSlider*>("SmoothingTrackBar")) s->setToolTip(Q(StrId(710, "Select Smoothing Factor")));

  cap("SaveTemplate", StrId(716, "&Save Template"));
  hint("SaveTemplate", StrId(828, "Save the gauge template"));
  cap("LoadTemplate", StrId(717, "&Load Template"));
  hint("LoadTemplate", StrId(829, "Load a gauge template"));
  cap("Exit", StrId(718, "&Exit"));
  cap("ChangePIDs", StrId(719, "&PID"));
  hint("ChangePIDs", StrId(830, "Change the brake controller settings"));
  cap("ConfigRun", StrId(720, "&Run Config"));
  hint("ConfigRun", StrId(15, "Configure Run"));
  cap("StackInfoAction", StrId(1441, "Stack Information"));
  hint("StackInfoAction", StrId(1430, "Dive Electronics Information"));
  cap("ViewReadme", StrId(721, "View &Readme"));
  cap("FindStack", StrId(722, "&Find Stack"));
  hint("FindStack", StrId(831, "Find a stack"));
  cap("ActionMakeRun", StrId(723, "&Make Run"));
  cap("ActionEndRun", StrId(724, "&End Run"));
  cap("Com1", StrId(725, "Com &1"));
  cap("Com2", StrId(726, "Com &2"));
  cap("Com3", StrId(727, "Com &3"));
  cap("Com4", StrId(728, "Com &4"));
  cap("Com5", StrId(814, "Com &5"));
  cap("Com6", StrId(815, "Com &6"));
  cap("Com7", StrId(816, "Com &7"));
  cap("Com8", StrId(817, "Com &8"));
  cap("ConfigGauge", StrId(729, "&Gauge Config"));
  hint("ConfigGauge", StrId(832, "Configure the gauges"));
  cap("EditMode", StrId(515, "Edit Mode"));
  hint("EditMode", StrId(540, "Edit the gauge template"));
  cap("TemplateOptionsItem", StrId(545, "Template Options"));
  hint("TemplateOptionsItem", StrId(544, "Template Options"));
  cap("About", StrId(730, "&About"));
  cap("ShowGraph", StrId(811, "Graph Screen"));
  hint("ShowGraph", StrId(807, "Show The Graph Screen"));
  cap("ShowMakerun", StrId(812, "MakeRun Screen"));
  hint("ShowMakerun", StrId(808, "Show The MakeRun Screen"));
  cap("ShowRace", StrId(813, "Race Screen"));
  hint("ShowRace", StrId(809, "Show The Race Screen"));
  both("DoRace", StrId(693, "Race"));
  both("DoRaceStop", StrId(701, "Stop"));
  both("DoRaceReset", StrId(679, "Reset"));
  cap("SortRunsByName", StrId(156, "Name"));
  hint("SortRunsByName", StrId(172, "Sort runs by name"));
  cap("SortRunsByTitle", StrId(157, "Title"));
  hint("SortRunsByTitle", StrId(174, "Sort runs by title"));
  cap("SortRunsByDate", StrId(158, "Date"));
  hint("SortRunsByDate", StrId(173, "Sort runs by date"));
  cap("SortRunsByType", StrId(159, "Type"));
  hint("SortRunsByType", StrId(175, "Sort runs by type"));
  both("DetailsAction", StrId(181, "Display Details"));
  both("Renumber", StrId(153, "Renumber"));
  both("Rename", StrId(152, "Rename"));
  both("Delete", StrId(154, "Delete"));
  both("MapDir", StrId(151, "Map Directory"));
  both("RefreshTreeAction", StrId(171, "Refresh"));
  both("RecursiveAction", StrId(179, "Recursive Renumbering"));
  cap("MouseModeAction", StrId(835, "Mouse Mode"));
  hint("MouseModeAction", StrId(834, "Choose A Mouse Mode"));
  cap("PointModeAction", StrId(837, "Point Mode"));
  hint("PointModeAction", StrId(836, "Do Not Pan or Zoom"));
  cap("ZoomMode", StrId(731, "&Zoom Mode"));
  hint("ZoomMode", StrId(348, "Zoom Mode"));
  cap("PanMode", StrId(732, "&Pan Mode"));
  hint("PanMode", StrId(349, "Pan Mode"));
  cap("Rescale", StrId(733, "&Rescale"));
  hint("Rescale", StrId(734, "Rescale All Axes On The Graph"));
  both("CoordDisplay", StrId(735, "Coordinate Display"));
  cap("Cursor", StrId(736, "&Cursor"));
  hint("Cursor", StrId(737, "Display Cursor"));
  cap("ForceScaling", StrId(738, "&Force Scaling"));
  hint("ForceScaling", StrId(363, "Force Scaling"));
  cap("SnapToScale", StrId(739, "&Snap to Scale"));
  hint("SnapToScale", StrId(740, "Snap to Scale"));
  cap("Autoscaling", StrId(741, "&Autoscaling"));
  hint("Autoscaling", StrId(742, "Autoscaling"));
  cap("MagBox", StrId(749, "&Magnifier Box"));
  hint("MagBox", StrId(750, "Magnifier Box"));
  for (int i = 0; i <= 5; ++i) Action(QString("Smoothing_%1").arg(i))->setText(QString::number(i));
  cap("ResetStyles", StrId(882, "Reset Line Styles"));
  cap("Negative", StrId(751, "&Display Negative"));
  cap("ResetColors", StrId(752, "R&eset Colors"));
  both("Unzoom", StrId(753, "UnZoom"));
  both("Rezoom", StrId(754, "ReZoom"));
  cap("DisplayMaxValues", StrId(755, "Display Max Values"));
  cap("DisplayConditions", StrId(605, "Display Conditions"));
  cap("DisplayCrsrTitles", StrId(756, "Display Run Name"));
  cap("DisplayNothing", StrId(757, "Display Nothing"));
  cap("OpenFile", StrId(758, "&Open"));
  hint("OpenFile", StrId(759, "Open run files"));
  cap("Print", StrId(760, "&Print"));
  hint("Print", StrId(652, "Print"));
  both("PrinterSetup", StrId(761, "Print &Setup"));
  both("CloseAll", StrId(762, "Close All"));
  cap("LoadRuns", StrId(155, "Load Runs"));
  hint("LoadRuns", StrId(763, "Load the selected runs"));
  cap("DisplayTitles", StrId(756, "Display Run Name"));
  cap("DisplayCrsrTypes", StrId(764, "Display Channel Name"));
  cap("CrsrSmall", StrId(765, "Small"));
  cap("CrsrMedium", StrId(766, "Medium"));
  cap("CrsrLarge", StrId(767, "Large"));
  cap("BWMode", StrId(768, "Black && White Mode"));
  cap("GphProperties", StrId(769, "Properties..."));
  both("NewDir", StrId(149, "New Folder"));
  both("SampleAction", StrId(821, "Sample"));
  both("LoadAction", StrId(822, "Load Control"));
  both("EBrakeAction", StrId(823, "Emergency Brake"));
  both("LoadModeAction", StrId(824, "Load Control Mode"));
  both("ControlRunAction", StrId(825, "Automatically Start/Stop Run"));
  both("LoadFileAction", StrId(826, "Load Control From File"));
  cap("TorqueCalibAction", StrId(827, "Torque Cell Calibration"));
  hint("TorqueCalibAction", StrId(833, "Calibrate the torque cells"));
  cap("AnalogConfigAction", StrId(889, "Analog Configuration"));
  hint("AnalogConfigAction", StrId(888, "Configure the analog sensors"));
  hint("MaxGraph", StrId(772, "Click Here To Minimize / Maximize The Graph(s)"));
  hint("NumGraphs1", StrId(771, "Click Here To Show 1 Graph"));
  hint("NumGraphs2", StrId(773, "Click Here To Show 2 Graphs"));
  hint("NumGraphs3", StrId(774, "Click Here To Show 3 Graphs"));
  cap("MaxGraph", StrId(772, "Click Here To Minimize / Maximize The Graph(s)"));
  cap("NumGraphs1", StrId(771, "Click Here To Show 1 Graph"));
  cap("NumGraphs2", StrId(773, "Click Here To Show 2 Graphs"));
  cap("NumGraphs3", StrId(774, "Click Here To Show 3 Graphs"));
  cap("ExportGraph", StrId(775, "Export Graph"));
  cap("UserLevelMenuAction", StrId(776, "User Level"));
  cap("ChangeLanguage", StrId(881, "Change Language"));
  cap("LangDefault", StrId(883, "System Default"));
  cap("LangEnglish", StrId(874, "English"));
  cap("LangDutch", StrId(875, "Dutch"));
  cap("LangGerman", StrId(876, "German"));
  cap("LangSpanish", StrId(877, "Spanish"));
  cap("LangFrench", StrId(878, "French"));
  cap("LangItalian", StrId(879, "Italian"));
  cap("LangJapanese", StrId(880, "Japanese"));
  cap("LangChinese", StrId(884, "Chinese"));
  cap("CrsrOptions", StrId(777, "Cursor Options"));
  cap("ExportData", StrId(778, "Export Data"));
  both("RemoveAllRuns", StrId(779, "Remove All Runs"));
  cap("ViewRunInfo", StrId(780, "View Run Info"));
  cap("RemoveSelectedRuns", StrId(781, "Remove Selected Run(s)"));
  cap("FontSize", StrId(782, "Font Size"));
  cap("CorrectionFactor", StrId(707, "Correction Factor"));
  cap("SmoothingAction", StrId(784, "Smoothing"));
  cap("SortRunsBy", StrId(785, "Sort Runs By"));
  both("DeleteGauge", StrId(523, "Delete"));
  both("GaugeProperties", StrId(786, "Gauge Properties"));
  both("TemplateOptionsGaugeItem", StrId(544, "Template Options"));
  cap("Reopen", StrId(787, "&Reopen"));
  cap("PrintSetup", StrId(761, "Print &Setup"));
  cap("PrintPreview", StrId(788, "Print Preview"));
  both("FindRunFile", StrId(790, "&Find Run File"));
  cap("MakerunOptions", StrId(793, "&Makerun Options"));
  cap("RestoreAllDefaults", StrId(794, "Restore Default Settings"));
  cap("ComPort", StrId(797, "Com &Port"));
  cap("GraphOptionsMenu", StrId(798, "&Graph Options"));
  cap("RaceOptionsAction", StrId(799, "&Race Options"));
  cap("EnvironmentOptions", StrId(800, "Environment Options"));
  hint("EnvironmentOptions", StrId(841, "Change the environment options"));
  cap("LineStyleAction", StrId(842, "Change Line Style"));
  hint("LineStyleAction", StrId(843, "Change the line style and color of this run"));
  cap("systemInfo", StrId(770, "System Information"));
  hint("systemInfo", StrId(844, "Show the system information"));
  cap("DrumInfoAction", StrId(845, "Drum Information"));
  hint("DrumInfoAction", StrId(846, "Show the dyno's drum information"));
  cap("ToolbarSizeAction", StrId(847, "Toolbar Size"));
  hint("ToolbarSizeAction", StrId(848, "Change the size of the toolbar buttons"));
  cap("ToolbarSmall", StrId(849, "Small"));
  hint("ToolbarSmall", StrId(870, "Small toolbar buttons"));
  cap("ToolbarLarge", StrId(871, "Large"));
  hint("ToolbarLarge", StrId(872, "Large toolbar buttons"));
  cap("GraphToolBarAction", StrId(712, "&Graph Toolbar"));
  cap("ToolBars", StrId(711, "Tool Bars"));
  cap("MakeRunToolBarAction", StrId(713, "Makerun Toolbar"));
  cap("RaceToolBarAction", StrId(715, "Race Toolbar"));
  cap("QKHomePage", StrId(802, "Quendal Home Page"));
  cap("TunevexHomePage", StrId(804, "&Tunevex Home Page"));
  cap("TalmikDirect", StrId(805, "&Talmik Direct"));
  cap("GaugeToolBarItem", StrId(714, "ControlBar"));
  cap("CycleTestAction", StrId(1509, "Cycle Testing"));
  hint("CycleTestAction", StrId(1502, "Enable Load Testing"));
  menu(DisplayMenu, StrId(783, "&Display"));
  menu(SearchMenu, StrId(789, "&Search"));
  menu(HelpMenu, StrId(801, "&Help"));
  menu(ToolsMenu, StrId(792, "&Tools"));
  menu(FileMenu, StrId(810, "&File"));

  UpdateCaption(windowTitle().contains(" - ") ? windowTitle().section(" - ", 1) : QString());
}

}  // namespace talmik7::shell
