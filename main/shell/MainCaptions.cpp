// The texts of the main window's actions, menus, bars and list columns, set from one binding table.
#include "MainCaptions.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QToolBar>
#include <QTreeWidget>
#include <QWidget>

#include "HelpCommands.h"
#include "Main.h"
#include "runfiles/RunFileCommands.h"
#include "Registry.h"
#include "SettingsWrite.h"
#include "vcl/FontRecord.h"
#include "Resource.h"
#include "Solmet32.h"
#include "graph/GphData.h"
#include "graph/GraphScreen.h"
#include "graph/RVGraph.h"
#include "makerun/MakeRunCommands.h"
#include "runfiles/QKTreeView.h"
#include "vcl/Fonts.h"
#include "vcl/QtText.h"

namespace talmik7::shell {

namespace {
QString Text(int id, const char* english) { return id ? Q(StrId(id, english)) : QString(); }
}  // namespace

const std::vector<CaptionBinding>& MainCaptionBindings() {
  static const std::vector<CaptionBinding> table = {
    {TCommand::ArrowToolButton, 0, "", 501, "Select"},
    {TCommand::FullGaugeToolButton, 0, "", 502, "Full Gauge"},
    {TCommand::HalfGaugeToolButton, 0, "", 278, "Half Gauge"},
    {TCommand::VBarToolButton, 0, "", 504, "Vertical Bar"},
    {TCommand::HBarToolButton, 0, "", 505, "Horizontal Bar"},
    {TCommand::MVBarToolButton, 0, "", 506, "Multi Vertical Bar"},
    {TCommand::MHBarToolButton, 0, "", 507, "Multi Horizontal Bar"},
    {TCommand::DigiToolButton, 0, "", 508, "Digital Display"},
    {TCommand::TrendToolButton, 0, "", 286, "Trend Graph"},
    {TCommand::LEDToolButton, 0, "", 288, "LED"},
    {TCommand::LabelToolButton, 0, "", 511, "Label"},
    {TCommand::ClearToolButton, 0, "", 512, "Clear All"},
    {TCommand::SaveTemplate, 716, "&Save Template", 828, "Save the gauge template"},
    {TCommand::LoadTemplate, 717, "&Load Template", 829, "Load a gauge template"},
    {TCommand::Exit, 718, "&Exit", 0, ""},
    {TCommand::ChangePIDs, 719, "&PID", 830, "Change the brake controller settings"},
    {TCommand::ConfigRun, 720, "&Run Config", 15, "MakeRun Configuration"},
    {TCommand::StackInfoAction, 1441, "Stack Information", 1430, "Dive Electronics Information"},
    {TCommand::ViewReadme, 721, "View &Readme", 0, ""},
    {TCommand::FindStack, 722, "&Find Stack", 831, "Find a stack"},
    {TCommand::ActionMakeRun, 723, "&Make Run", 0, ""},
    {TCommand::ActionEndRun, 724, "&End Run", 0, ""},
    {TCommand::Com1, 725, "Com &1", 0, ""},
    {TCommand::Com2, 726, "Com &2", 0, ""},
    {TCommand::Com3, 727, "Com &3", 0, ""},
    {TCommand::Com4, 728, "Com &4", 0, ""},
    {TCommand::Com5, 814, "Com &5", 0, ""},
    {TCommand::Com6, 815, "Com &6", 0, ""},
    {TCommand::Com7, 816, "Com &7", 0, ""},
    {TCommand::Com8, 817, "Com &8", 0, ""},
    {TCommand::ConfigGauge, 729, "&Gauge Config", 832, "Configure the gauges"},
    {TCommand::EditMode, 515, "Edit Mode", 540, "Edit the gauge template"},
    {TCommand::TemplateOptionsItem, 545, "Template Options", 544, "Template Options"},
    {TCommand::About, 730, "&About", 0, ""},
    {TCommand::ShowGraph, 811, "Graph Screen", 807, "Show The Graph Screen"},
    {TCommand::ShowMakerun, 812, "MakeRun Screen", 808, "Show The MakeRun Screen"},
    {TCommand::ShowRace, 813, "Race Screen", 809, "Show The Race Screen"},
    {TCommand::DoRace, 693, "Race", 693, "Race"},
    {TCommand::DoRaceStop, 701, "Stop", 701, "Stop"},
    {TCommand::DoRaceReset, 679, "Reset", 679, "Reset"},
    {TCommand::SortRunsByName, 156, "Name", 172, "Sort runs by name"},
    {TCommand::SortRunsByTitle, 157, "Title", 174, "Sort runs by title"},
    {TCommand::SortRunsByDate, 158, "Date", 173, "Sort runs by date"},
    {TCommand::SortRunsByType, 159, "Type", 175, "Sort runs by type"},
    {TCommand::DetailsAction, 181, "Display Details", 181, "Display Details"},
    {TCommand::ShowHiddenAction, 1992, "Show Hidden Files", 1992, "Show Hidden Files"},
    {TCommand::HideAction, 1990, "Hide", 1990, "Hide"},
    {TCommand::Renumber, 153, "Renumber", 153, "Renumber"},
    {TCommand::Rename, 152, "Rename", 152, "Rename"},
    {TCommand::Delete, 154, "Delete", 154, "Delete"},
    {TCommand::MapDir, 151, "Map Directory", 151, "Map Directory"},
    {TCommand::RefreshTreeAction, 171, "Refresh", 171, "Refresh"},
    {TCommand::RecursiveAction, 179, "Recursive Renumbering", 179, "Recursive Renumbering"},
    {TCommand::MouseModeAction, 835, "Mouse Mode", 834, "Choose A Mouse Mode"},
    {TCommand::PointModeAction, 837, "Point Mode", 836, "Do Not Pan or Zoom"},
    {TCommand::ZoomMode, 731, "&Zoom Mode", 348, "Zoom Mode"},
    {TCommand::PanMode, 732, "&Pan Mode", 349, "Pan Mode"},
    {TCommand::Rescale, 733, "&Rescale", 734, "Rescale All Axes On The Graph"},
    {TCommand::CoordDisplay, 735, "Coordinate Display", 735, "Coordinate Display"},
    {TCommand::Cursor, 736, "&Cursor", 737, "Display Cursor"},
    {TCommand::ForceScaling, 738, "&Force Scaling", 363, "Force Scaling"},
    {TCommand::SnapToScale, 739, "&Snap to Scale", 740, "Snap to Scale"},
    {TCommand::Autoscaling, 741, "&Autoscaling", 742, "Autoscaling"},
    {TCommand::MagBox, 749, "&Magnifier Box", 750, "Magnifier Box"},
    {TCommand::ResetStyles, 882, "Reset Line Styles", 0, ""},
    {TCommand::Negative, 751, "&Display Negative", 0, ""},
    {TCommand::ResetColors, 752, "R&eset Colors", 0, ""},
    {TCommand::Unzoom, 753, "UnZoom", 753, "UnZoom"},
    {TCommand::Rezoom, 754, "ReZoom", 754, "ReZoom"},
    {TCommand::AreaUnderCurve, 2020, "Area &Under Curve", 2021, "Area under the curves between two points clicked on the graph"},
    {TCommand::DisplayMaxValues, 755, "Display Max Values", 0, ""},
    {TCommand::DisplayConditions, 605, "Display Conditions", 0, ""},
    {TCommand::DisplayCrsrTitles, 756, "Display Run Name", 0, ""},
    {TCommand::DisplayNothing, 757, "Display Nothing", 0, ""},
    {TCommand::OpenFile, 758, "&Open", 759, "Open run files"},
    {TCommand::Print, 760, "&Print", 652, "Print"},
    {TCommand::PrinterSetup, 761, "Print &Setup", 761, "Print &Setup"},
    {TCommand::CloseAll, 762, "Close All", 762, "Close All"},
    {TCommand::LoadRuns, 155, "Load Runs", 763, "Load the selected runs"},
    {TCommand::DisplayTitles, 756, "Display Run Name", 0, ""},
    {TCommand::DisplayCrsrTypes, 764, "Display Channel Name", 0, ""},
    {TCommand::CrsrSmall, 765, "Small", 0, ""},
    {TCommand::CrsrMedium, 766, "Medium", 0, ""},
    {TCommand::CrsrLarge, 767, "Large", 0, ""},
    {TCommand::BWMode, 768, "Black && White Mode", 0, ""},
    {TCommand::GphProperties, 769, "Properties...", 0, ""},
    {TCommand::NewDir, 149, "New Folder", 149, "New Folder"},
    {TCommand::SampleAction, 821, "Sample", 821, "Sample"},
    {TCommand::LoadAction, 822, "Load Control", 822, "Load Control"},
    {TCommand::EBrakeAction, 823, "Emergency Brake", 823, "Emergency Brake"},
    {TCommand::LoadModeAction, 824, "Load Control Mode", 824, "Load Control Mode"},
    {TCommand::ControlRunAction, 825, "Automatically Start/Stop Run", 825, "Automatically Start/Stop Run"},
    {TCommand::LoadFileAction, 826, "Load Control From File", 826, "Load Control From File"},
    {TCommand::TorqueCalibAction, 827, "Torque Cell Calibration", 833, "Calibrate the torque cells"},
    {TCommand::AnalogConfigAction, 889, "Analog Configuration", 888, "Configure the analog sensors"},
    // The graph count buttons carry a hint only; their menu items keep the
    // window's own short captions.
    {TCommand::MaxGraph, 0, "Maximize Graph", 772, "Click Here To Minimize / Maximize The Graph(s)"},
    {TCommand::NumGraphs1, 0, "1 Graph", 771, "Click Here To Show 1 Graph"},
    {TCommand::NumGraphs2, 0, "2 Graphs", 773, "Click Here To Show 2 Graphs"},
    {TCommand::NumGraphs3, 0, "3 Graphs", 774, "Click Here To Show 3 Graphs"},
    {TCommand::ExportGraph, 775, "Export Graph", 0, ""},
    {TCommand::UserLevelMenuAction, 776, "User Level", 0, ""},
    {TCommand::ChangeLanguage, 881, "Change Language", 0, ""},
    {TCommand::LangDefault, 883, "System Default", 0, ""},
    {TCommand::LangEnglish, 874, "English", 0, ""},
    {TCommand::LangDutch, 875, "Dutch", 0, ""},
    {TCommand::LangGerman, 876, "German", 0, ""},
    {TCommand::LangSpanish, 877, "Spanish", 0, ""},
    {TCommand::LangFrench, 878, "French", 0, ""},
    {TCommand::LangItalian, 879, "Italian", 0, ""},
    {TCommand::LangJapanese, 880, "Japanese", 0, ""},
    {TCommand::LangChinese, 884, "Chinese", 0, ""},
    {TCommand::CrsrOptions, 777, "Cursor Options", 0, ""},
    {TCommand::ExportData, 778, "Export Data", 0, ""},
    {TCommand::RemoveAllRuns, 779, "Remove All Runs", 779, "Remove All Runs"},
    {TCommand::ViewRunInfo, 780, "View Run Info", 0, ""},
    {TCommand::RemoveSelectedRuns, 781, "Remove Selected Run(s)", 0, ""},
    {TCommand::FontSize, 782, "Font Size", 0, ""},
    {TCommand::CorrectionFactor, 707, "Correction Factor", 0, ""},
    {TCommand::SmoothingAction, 784, "Smoothing", 0, ""},
    {TCommand::SortRunsBy, 785, "Sort Runs By", 0, ""},
    {TCommand::DeleteGauge, 523, "Delete", 523, "Delete"},
    {TCommand::GaugeProperties, 786, "Gauge Properties", 786, "Gauge Properties"},
    {TCommand::TemplateOptionsGaugeItem, 544, "Template Options", 544, "Template Options"},
    {TCommand::Reopen, 787, "&Reopen", 0, ""},
    {TCommand::PrintSetup, 761, "Print &Setup", 0, ""},
    {TCommand::PrintPreview, 788, "Print Preview", 0, ""},
    {TCommand::FindRunFile, 790, "&Find Run File", 790, "&Find Run File"},
    {TCommand::MakerunOptions, 793, "&Makerun Options", 0, ""},
    {TCommand::RestoreAllDefaults, 794, "Restore Default Settings", 0, ""},
    {TCommand::ComPort, 797, "Com &Port", 0, ""},
    {TCommand::SimulatedDyno, 2450, "Simulated &Dyno", 2451, "Run a simulated dyno and car, to try the program without a dyno"},
    {TCommand::GraphOptionsMenu, 798, "&Graph Options", 0, ""},
    {TCommand::RaceOptionsAction, 799, "&Race Options", 0, ""},
    {TCommand::EnvironmentOptions, 800, "Environment Options", 841, "Change the environment options"},
    {TCommand::LineStyleAction, 842, "Change Line Style", 843, "Change the line style and color of this run"},
    {TCommand::systemInfo, 770, "System Information", 844, "Show the system information"},
    {TCommand::DrumInfoAction, 845, "Drum Information", 846, "Show the dyno's drum information"},
    {TCommand::ToolbarSizeAction, 847, "Toolbar Size", 848, "Change the size of the toolbar buttons"},
    {TCommand::ToolbarSmall, 849, "Small", 870, "Small toolbar buttons"},
    {TCommand::ToolbarLarge, 871, "Large", 872, "Large toolbar buttons"},
    {TCommand::GraphToolBarAction, 712, "&Graph Toolbar", 0, ""},
    {TCommand::ToolBars, 711, "Tool Bars", 0, ""},
    {TCommand::MakeRunToolBarAction, 713, "Makerun Toolbar", 0, ""},
    {TCommand::RaceToolBarAction, 715, "Race Toolbar", 0, ""},
    {TCommand::QKHomePage, 802, "Quendal Home Page", 0, ""},
    {TCommand::TunevexHomePage, 804, "&Tunevex Home Page", 0, ""},
    {TCommand::TalmikDirect, 805, "&Talmik Direct", 0, ""},
    {TCommand::GaugeToolBarItem, 714, "ControlBar", 0, ""},
    {TCommand::CycleTestAction, 1509, "Cycle Testing", 1502, "Enable Load Testing"},
    {TCommand::CutAction, 176, "Cut", 176, "Cut"},
    {TCommand::CopyAction, 177, "Copy", 177, "Copy"},
    {TCommand::PasteAction, 178, "Paste", 178, "Paste"},
    // Submenus of the graph's and the tree's pop-up menus.
    {"LabelMenu", 2480, "Labels", 0, ""},
    {"PopupLabelMenu", 2480, "Labels", 0, ""},
    {"CorrectionFactor2", 707, "Correction Factor", 0, ""},
    {"PopupSmoothingMenu", 784, "Smoothing", 0, ""},
    {"SortRunsByItem", 785, "Sort Runs By", 0, ""},
    {"DisplayMenu", 783, "&Display", 0, ""},
    {"SearchMenu", 789, "&Search", 0, ""},
    {"HelpMenu", 801, "&Help", 0, ""},
    {"ToolsMenu", 792, "&Tools", 0, ""},
    {"FileMenu", 810, "&File", 0, ""},
  };
  return table;
}

const std::vector<CaptionBinding>& MainControlBindings() {
  static const std::vector<CaptionBinding> table = {
      {"TabSheet1", 691, "Graph", 0, ""},
      {"TabSheet2", 692, "Make Run", 0, ""},
      {"ToolBar1", 703, "Navigation ToolBar", 0, ""},
      {"ControlBar", 714, "ControlBar", 0, ""},
      {"MakeRunToolBar", 713, "Makerun Toolbar", 0, ""},
      {"GraphToolBar", 706, "Graph Toolbar", 0, ""},
      {"RaceToolBar", 715, "Race Toolbar", 0, ""},
      {"CFCombo", 0, "", 708, "Select Correction Factor"},
      {"CFLabel", 707, "Correction Factor", 0, ""},
      {"SmoothingLabel", 709, "Smoothing", 0, ""},
      {"SmoothingTrackBar", 0, "", 710, "Select Smoothing Factor"},
  };
  return table;
}

const std::vector<CaptionBinding>& MainListColumnBindings() {
  static const std::vector<CaptionBinding> table = {
      {"Run", 689, "Run", 0, ""},           {"Title", 157, "Title", 0, ""},
      {"Date", 158, "Date", 0, ""},         {"Type", 159, "Type", 0, ""},
      {"Location", 690, "Location", 0, ""}, {"Gear Ratio", 873, "Gear Ratio", 0, ""},
  };
  return table;
}

void TMain::LocalizeCaptions() {
  if (GraphScreen != nullptr) GraphScreen->Graph->SetTitle(Q(StrId(688, "QUENDAL RESEARCH")));
  QStringList columns;
  for (const CaptionBinding& b : MainListColumnBindings()) columns << Text(b.CaptionId, b.Caption);
  ListView1->setHeaderLabels(columns);
  ListView1->setColumnWidth(0, 120);
  for (int c = 1; c < ListView1->columnCount(); ++c) ListView1->setColumnWidth(c, 96);

  for (const CaptionBinding& b : MainCaptionBindings()) {
    const QString caption = Text(b.CaptionId, b.Caption);
    const QString hint = Text(b.HintId, b.Hint);
    if (b.Command) {
      QAction* a = Action(*b.Command);
      // A fixed caption is not translated; tool buttons without any caption
      // show their hint as text.
      const QString text = b.CaptionId ? caption : *b.Caption ? QString::fromUtf8(b.Caption) : hint;
      a->setText(text);
      a->setIconText(QString(text).remove('&'));
      if (b.HintId) {
        a->setToolTip(hint);
        a->setStatusTip(hint);
      }
    } else if (auto* m = findChild<QMenu*>(b.Object)) {
      m->setTitle(caption);
    }
  }

  for (const CaptionBinding& b : MainControlBindings()) {
    QWidget* w = findChild<QWidget*>(b.Object);
    if (!w) continue;
    if (b.HintId) w->setToolTip(Text(b.HintId, b.Hint));
    if (!b.CaptionId) continue;
    const QString caption = Text(b.CaptionId, b.Caption);
    if (auto* l = qobject_cast<QLabel*>(w)) {
      l->setText(QString(b.Object) == "CFLabel" ? "  " + caption + ":   " : "  " + caption + " ");
    } else {
      w->setWindowTitle(caption);
    }
  }
  RunFiles().LocalizeCaptions();
  for (int i = 0; i <= 5; ++i) Action(CommandOfSmoothing(i))->setText(QString::number(i));

  UpdateCaption(windowTitle().contains(" - ") ? windowTitle().section(" - ", 1) : QString());
}

void TMain::RebuildTranslatedTexts() {
  // The tutorials follow the language.
  if (help_ != nullptr) help_->Rebuild(programSettings_.Language);
  if (GraphScreen != nullptr) {
    GraphScreen->GraphAutoScalingChange();
    GraphScreen->BuildCFMenus();
    TGphData& data = GraphView().GraphData();
    LoadUnitsStrings(&data);
    UpdateGraphable(&data);
    LoadChannelStrings(&data);
  }
  LocalizeCaptions();
  if (graphView_ != nullptr) graphView_->LocalizeGraphSettings();
  if (GraphScreen != nullptr) {
    GraphScreen->initMagBoxMenu();
    GraphScreen->Graph->ReInit();
  }
  // The make-run channels and the gauges that show them.
  if (makeRun_ != nullptr) makeRun_->LocalizeChannels(false);
}


}  // namespace talmik7::shell
