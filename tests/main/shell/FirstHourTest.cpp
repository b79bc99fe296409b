// What a new operator meets in the first hour, through the real main window:
// every caption and hint from the ids the window's table names; opening many
// files, some bad, tells one message and keeps the recent list true; the
// Open dialog starts where the runs are, keeps its size and lists run files;
// the About box closes with OK.
#include <QAbstractProxyModel>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QThread>
#include <algorithm>
#include <filesystem>
#include <map>

#include "MainTestSupport.h"
#include "Registry.h"
#include "Resource.h"
#include "Solmet32.h"
#include "graph/screen/GraphScreen.h"
#include "graph/screen/RunOpenReport.h"
#include "graph/view/RVGraph.h"
#include "runfiles/OpenDialogEx.h"
#include "runfiles/QKTreeView.h"
#include "shell/AboutBox.h"
#include "shell/MainCaptions.h"

namespace talmik7::shell {
namespace {

// The caption and hint ids each command and menu takes when the window's
// texts are set (0: none), as the window's design gives them.
struct TIds {
  int caption;
  int hint;
};
const std::map<std::string, TIds>& DesignIds() {
  static const std::map<std::string, TIds> ids = {
      {"ArrowToolButton", {0, 501}},
      {"FullGaugeToolButton", {0, 502}},
      {"HalfGaugeToolButton", {0, 278}},
      {"VBarToolButton", {0, 504}},
      {"HBarToolButton", {0, 505}},
      {"MVBarToolButton", {0, 506}},
      {"MHBarToolButton", {0, 507}},
      {"DigiToolButton", {0, 508}},
      {"TrendToolButton", {0, 286}},
      {"LEDToolButton", {0, 288}},
      {"LabelToolButton", {0, 511}},
      {"ClearToolButton", {0, 512}},
      {"SaveTemplate", {716, 828}},
      {"LoadTemplate", {717, 829}},
      {"Exit", {718, 0}},
      {"ChangePIDs", {719, 830}},
      {"ConfigRun", {720, 15}},
      {"StackInfoAction", {1441, 1430}},
      {"ViewReadme", {721, 0}},
      {"FindStack", {722, 831}},
      {"ActionMakeRun", {723, 0}},
      {"ActionEndRun", {724, 0}},
      {"Com1", {725, 0}},
      {"Com2", {726, 0}},
      {"Com3", {727, 0}},
      {"Com4", {728, 0}},
      {"Com5", {814, 0}},
      {"Com6", {815, 0}},
      {"Com7", {816, 0}},
      {"Com8", {817, 0}},
      {"ConfigGauge", {729, 832}},
      {"EditMode", {515, 540}},
      {"TemplateOptionsItem", {545, 544}},
      {"About", {730, 0}},
      {"ShowGraph", {811, 807}},
      {"ShowMakerun", {812, 808}},
      {"ShowRace", {813, 809}},
      {"DoRace", {693, 693}},
      {"DoRaceStop", {701, 701}},
      {"DoRaceReset", {679, 679}},
      {"SortRunsByName", {156, 172}},
      {"SortRunsByTitle", {157, 174}},
      {"SortRunsByDate", {158, 173}},
      {"SortRunsByType", {159, 175}},
      {"DetailsAction", {181, 181}},
      {"Renumber", {153, 153}},
      {"Rename", {152, 152}},
      {"Delete", {154, 154}},
      {"MapDir", {151, 151}},
      {"RefreshTreeAction", {171, 171}},
      {"MouseModeAction", {835, 834}},
      {"PointModeAction", {837, 836}},
      {"ZoomMode", {731, 348}},
      {"PanMode", {732, 349}},
      {"Rescale", {733, 734}},
      {"CoordDisplay", {735, 735}},
      {"Cursor", {736, 737}},
      {"ForceScaling", {738, 363}},
      {"SnapToScale", {739, 740}},
      {"Autoscaling", {741, 742}},
      {"MagBox", {749, 750}},
      {"ResetStyles", {882, 0}},
      {"Negative", {751, 0}},
      {"ResetColors", {752, 0}},
      {"Unzoom", {753, 753}},
      {"Rezoom", {754, 754}},
      {"DisplayMaxValues", {755, 0}},
      {"DisplayConditions", {605, 0}},
      {"DisplayCrsrTitles", {756, 0}},
      {"DisplayNothing", {757, 0}},
      {"OpenFile", {758, 759}},
      {"Print", {760, 652}},
      {"PrinterSetup", {761, 761}},
      {"CloseAll", {762, 762}},
      {"LoadRuns", {155, 763}},
      {"DisplayTitles", {756, 0}},
      {"DisplayCrsrTypes", {764, 0}},
      {"CrsrSmall", {765, 0}},
      {"CrsrMedium", {766, 0}},
      {"CrsrLarge", {767, 0}},
      {"BWMode", {768, 0}},
      {"GphProperties", {769, 0}},
      {"NewDir", {149, 149}},
      {"SampleAction", {821, 821}},
      {"LoadAction", {822, 822}},
      {"EBrakeAction", {823, 823}},
      {"LoadModeAction", {824, 824}},
      {"ControlRunAction", {825, 825}},
      {"LoadFileAction", {826, 826}},
      {"TorqueCalibAction", {827, 833}},
      {"AnalogConfigAction", {889, 888}},
      {"MaxGraph", {0, 772}},
      {"NumGraphs1", {0, 771}},
      {"NumGraphs2", {0, 773}},
      {"NumGraphs3", {0, 774}},
      {"ExportGraph", {775, 0}},
      {"UserLevelMenuAction", {776, 0}},
      {"ChangeLanguage", {881, 0}},
      {"LangDefault", {883, 0}},
      {"LangEnglish", {874, 0}},
      {"LangDutch", {875, 0}},
      {"LangGerman", {876, 0}},
      {"LangSpanish", {877, 0}},
      {"LangFrench", {878, 0}},
      {"LangItalian", {879, 0}},
      {"LangJapanese", {880, 0}},
      {"LangChinese", {884, 0}},
      {"CrsrOptions", {777, 0}},
      {"ExportData", {778, 0}},
      {"RemoveAllRuns", {779, 779}},
      {"ViewRunInfo", {780, 0}},
      {"RemoveSelectedRuns", {781, 0}},
      {"FontSize", {782, 0}},
      {"CorrectionFactor", {707, 0}},
      {"SmoothingAction", {784, 0}},
      {"SortRunsBy", {785, 0}},
      {"DeleteGauge", {523, 523}},
      {"GaugeProperties", {786, 786}},
      {"TemplateOptionsGaugeItem", {544, 544}},
      {"Reopen", {787, 0}},
      {"PrintSetup", {761, 0}},
      {"PrintPreview", {788, 0}},
      {"FindRunFile", {790, 790}},
      {"MakerunOptions", {793, 0}},
      {"RestoreAllDefaults", {794, 0}},
      {"ComPort", {797, 0}},
      {"GraphOptionsMenu", {798, 0}},
      {"RaceOptionsAction", {799, 0}},
      {"EnvironmentOptions", {800, 841}},
      {"LineStyleAction", {842, 843}},
      {"systemInfo", {770, 844}},
      {"DrumInfoAction", {845, 846}},
      {"ToolbarSizeAction", {847, 848}},
      {"ToolbarSmall", {849, 870}},
      {"ToolbarLarge", {871, 872}},
      {"GraphToolBarAction", {712, 0}},
      {"ToolBars", {711, 0}},
      {"MakeRunToolBarAction", {713, 0}},
      {"RaceToolBarAction", {715, 0}},
      {"QKHomePage", {802, 0}},
      {"TunevexHomePage", {804, 0}},
      {"TalmikDirect", {805, 0}},
      {"GaugeToolBarItem", {714, 0}},
      {"DisplayMenu", {783, 0}},
      {"SearchMenu", {789, 0}},
      {"HelpMenu", {801, 0}},
      {"ToolsMenu", {792, 0}},
      {"FileMenu", {810, 0}},
      {"CycleTestAction", {1509, 1502}},
  };
  return ids;
}

// The English table's text of an id; "" when the table lacks it.
std::string EnglishText(int id) {
  const std::string text = LoadStringFromDll(id, 0);
  return text == std::to_string(id) ? std::string() : text;
}

TEST_F(MainRunsTest, EveryCaptionAndHintComesFromTheIdsTheTableNames) {
  TMain& main = Main();
  std::map<std::string, const CaptionBinding*> bound;
  for (const CaptionBinding& b : MainCaptionBindings()) bound[b.Object] = &b;
  for (const auto& [name, ids] : DesignIds()) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(bound.count(name));
    EXPECT_EQ(bound[name]->CaptionId, ids.caption);
    EXPECT_EQ(bound[name]->HintId, ids.hint);
  }
  for (const CaptionBinding& b : MainCaptionBindings()) {
    SCOPED_TRACE(b.Object);
    // The English texts the code falls back on are the table's.
    if (b.CaptionId) {
      EXPECT_EQ(EnglishText(b.CaptionId), b.Caption);
    }
    if (b.HintId) {
      EXPECT_EQ(EnglishText(b.HintId), b.Hint);
    }
    if (!b.Command) continue;
    // The window's action shows them.
    const QAction* a = main.Action(*b.Command);
    const QString caption = b.CaptionId  ? QString::fromStdString(StrId(b.CaptionId, b.Caption))
                            : *b.Caption ? QString::fromUtf8(b.Caption)
                                         : QString::fromStdString(StrId(b.HintId, b.Hint));
    EXPECT_EQ(a->text(), caption);
    if (b.HintId) {
      EXPECT_EQ(a->toolTip().toStdString(), StrId(b.HintId, b.Hint));
    }
  }
  // No long hint serves as a menu caption.
  for (TCommand c : {TCommand::NumGraphs1, TCommand::NumGraphs2, TCommand::NumGraphs3, TCommand::MaxGraph}) {
    EXPECT_FALSE(main.Action(c)->text().startsWith("Click Here")) << CommandName(c);
    EXPECT_TRUE(main.Action(c)->toolTip().startsWith("Click Here")) << CommandName(c);
  }
  EXPECT_EQ(main.Action(TCommand::ConfigRun)->toolTip(), "MakeRun Configuration");
  EXPECT_EQ(LoadStringFromDll(2113), "Air/Fuel");
}

// Display > Cursor Options > Font Size holds the cursor's sizes; the label
// choices have a menu of their own.
TEST_F(MainRunsTest, FontSizeHoldsTheCursorSizesAndLabelsTheLabelChoices) {
  TMain& main = Main();
  QMenu* fontSize = main.Action(TCommand::FontSize)->menu();
  ASSERT_NE(fontSize, nullptr);
  EXPECT_EQ(fontSize->actions(), (QList<QAction*>{main.Action(TCommand::CrsrSmall), main.Action(TCommand::CrsrMedium),
                                                  main.Action(TCommand::CrsrLarge)}));
  EXPECT_TRUE(main.Action(TCommand::CrsrOptions)->menu()->actions().contains(main.Action(TCommand::FontSize)));
  auto* labels = main.findChild<QMenu*>("LabelMenu");
  ASSERT_NE(labels, nullptr);
  EXPECT_EQ(labels->title(), "Labels");
  EXPECT_TRUE(main.MenuItems(TMain::TMenuBarMenu::Display).contains(labels->menuAction()));
  for (TCommand c :
       {TCommand::DisplayMaxValues, TCommand::DisplayConditions, TCommand::DisplayTitles, TCommand::DisplayNothing}) {
    EXPECT_TRUE(labels->actions().contains(main.Action(c))) << CommandName(c);
  }
  // The size marks follow the cursor font as the sub-menu opens.
  main.Action(TCommand::CrsrLarge)->trigger();
  main.Action(TCommand::CrsrSmall)->setChecked(true);
  emit fontSize->aboutToShow();
  EXPECT_TRUE(main.Action(TCommand::CrsrLarge)->isChecked());
}

// Graph Options > Mouse Mode opens the three mouse modes; choosing one there
// sets the graph's mode.
TEST_F(MainRunsTest, MouseModeOpensTheThreeModes) {
  TMain& main = Main();
  QAction* header = main.Action(TCommand::MouseModeAction);
  ASSERT_NE(header->menu(), nullptr);
  EXPECT_TRUE(header->isEnabled());
  EXPECT_TRUE(main.Action(TCommand::GraphOptionsMenu)->menu()->actions().contains(header));
  const QList<QAction*> modes{main.Action(TCommand::ZoomMode), main.Action(TCommand::PanMode),
                              main.Action(TCommand::PointModeAction)};
  EXPECT_EQ(header->menu()->actions(), modes);
  // Picture of the two menus as the operator sees them.
  QMenu* options = main.Action(TCommand::GraphOptionsMenu)->menu();
  options->popup(QPoint(0, 0));
  header->menu()->popup(QPoint(options->sizeHint().width(), 0));
  QApplication::processEvents();
  options->grab().save(ShotFile("graph-options-menu"));
  header->menu()->grab().save(ShotFile("mouse-mode-menu"));
  header->menu()->hide();
  options->hide();
  for (QAction* mode : modes) {
    mode->trigger();
    for (QAction* other : modes) EXPECT_EQ(other->isChecked(), other == mode) << other->text().toStdString();
  }
  modes[0]->trigger();
}

TEST_F(MainRunsTest, AboutFromTheHelpMenuClosesWithOK) {
  TMain& main = Main();
  int result = -1;
  WhenModalShows([&result](QWidget* modal) {
    auto* about = qobject_cast<TAboutBox*>(modal);
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->grab().save(ShotFile("first-hour-about")));
    about->OKButton->click();
    result = about->result();
    if (about->isVisible()) about->close();
  });
  main.Action(TCommand::About)->trigger();
  EXPECT_EQ(result, QDialog::Accepted);
}

// The Open dialog run by the test as the operator would: `act` gets it once shown.
void WhenOpenDialogShows(const std::function<void(TOpenDialogEx&)>& act) {
  WhenModalShows([act](QWidget* modal) {
    auto* dialog = qobject_cast<TOpenDialogEx*>(modal);
    if (!dialog) {
      ADD_FAILURE() << "no open dialog";
      modal->close();
      return;
    }
    act(*dialog);
    if (dialog->isVisible()) dialog->reject();
  });
}

// Chooses files by name, as typed into the dialog's name box.
void Choose(TOpenDialogEx& dialog, const std::vector<std::string>& names) {
  QString typed;
  for (const std::string& n : names) typed += "\"" + QString::fromStdString(n) + "\" ";
  dialog.findChild<QLineEdit*>("fileNameEdit")->setText(typed.trimmed());
  dialog.accept();
}

// What the dialog's list shows in its folder, once read.
QStringList Listed(TOpenDialogEx& dialog, int atLeast) {
  QStringList listed;
  auto* proxy = dialog.proxyModel();
  auto* fs = static_cast<QFileSystemModel*>(proxy->sourceModel());
  for (int i = 0; i < 300 && listed.size() < atLeast; ++i) {
    QApplication::processEvents();
    listed.clear();
    const QModelIndex root = proxy->mapFromSource(fs->index(dialog.directory().absolutePath()));
    for (int r = 0; r < proxy->rowCount(root); ++r) listed << proxy->index(r, 0, root).data().toString();
    if (listed.size() < atLeast) QThread::msleep(10);
  }
  listed.sort();
  return listed;
}

// Nineteen files chosen, six of them cut short: one message names each bad
// one tried with its reason and the files past the 12-run limit; the recent
// list holds only the runs opened.
TEST_F(MainRunsTest, OpeningNineteenFilesSixBadTellsOneMessageAndRemembersOnlyTheOpened) {
  std::filesystem::create_directory(dir_.Path() + "/many");
  std::vector<std::string> names, bad, good;
  for (int i = 0; i < 19; ++i) {
    const std::string name = "many/run" + std::to_string(100 + i) + ".drf";
    const std::string path = WriteRunFile(name);
    names.push_back(path.substr(path.find_last_of('/') + 1));
    if (i % 3 == 0) {
      std::filesystem::resize_file(path, 200);  // recognised as a run file, its data cut short
      bad.push_back(path);
    } else {
      good.push_back(path);
    }
  }
  ASSERT_EQ(bad.size(), 7u);
  // Six bad ones: the seventh is made whole again.
  std::filesystem::remove(bad.back());
  WriteRunFile("many/" + bad.back().substr(bad.back().find_last_of('/') + 1));
  good.push_back(bad.back());
  bad.pop_back();
  {
    platform::Registry reg;
    reg.OpenKey(kProgramKey, true);
    reg.WriteString("FileOpenPath", dir_.Path() + "/many/");
  }
  WhenOpenDialogShows([&](TOpenDialogEx& dialog) { Choose(dialog, names); });
  Main().Action(TCommand::OpenFile)->trigger();

  EXPECT_EQ(Main().GraphView().LoadedRunCount(), 12);
  const std::vector<std::string> texts = PromptTexts();
  ASSERT_EQ(texts.size(), 1u);
  const std::string& text = texts[0];
  // Walked from the last chosen to the first: the first two (one bad, one
  // good) come after the twelfth run and are named under the limit's note.
  const std::size_t limitNote = text.find("A maximum of 12 runs may be loaded at a time.");
  ASSERT_NE(limitNote, std::string::npos);
  for (std::size_t i = 1; i < bad.size(); ++i) {
    const std::size_t at = text.find(bad[i] + ": the file is cut short");
    EXPECT_LT(at, limitNote) << bad[i];
  }
  EXPECT_GT(text.find(bad.front()), limitNote);
  EXPECT_GT(text.find(good.front()), limitNote);
  const std::vector<std::string> loaded = Main().GraphView().LoadedRuns();
  EXPECT_EQ(std::count(loaded.begin(), loaded.end(), good.front()), 0);
  EXPECT_TRUE(Main().grab().save(ShotFile("first-hour-twelve-runs")));
  // The message as the program's error box shows it, for a person to look at.
  QMessageBox box(QMessageBox::Critical, "Error", QString::fromStdString(text));
  box.show();
  QApplication::processEvents();
  EXPECT_TRUE(box.grab().save(ShotFile("first-hour-open-message")));

  // Reopen lists only runs that were opened (the last ten of them).
  ASSERT_EQ(Main().RunFiles().RecentFiles().size(), 10u);
  for (const std::string& f : Main().RunFiles().RecentFiles()) {
    EXPECT_NE(std::find(loaded.begin(), loaded.end(), f), loaded.end()) << f;
  }
  EXPECT_TRUE(Main().MenuItems(TMain::TMenuBarMenu::File).contains(Main().Action(TCommand::Reopen)));
  EXPECT_TRUE(Main().Action(TCommand::Reopen)->isEnabled());
}

TEST_F(MainRunsTest, ALongListOfFailuresIsCutWithACount) {
  TRunOpenReport report;
  for (int i = 0; i < 25; ++i) report.Failed("/runs/bad" + std::to_string(i) + ".drf", SolmetResult::NotRunFile);
  report.PastLimit("/runs/late.drf");
  const std::string text = report.Text();
  EXPECT_NE(text.find("/runs/bad19.drf: it is not a run file"), std::string::npos);
  EXPECT_EQ(text.find("/runs/bad20.drf"), std::string::npos);
  EXPECT_NE(text.find("Files not listed here: 6"), std::string::npos);
  EXPECT_EQ(TRunOpenReport::Reason(SolmetResult::CannotOpen), "it does not exist or cannot be read");
  EXPECT_EQ(TRunOpenReport::Reason(0x40), "it could not be loaded (error 64)");
}

// With no folder kept, the Open dialog starts in the folder the tree shows,
// sized to show its columns, with a filter that names what it lists; its
// size is kept; a run open already is not opened twice.
TEST_F(MainRunsTest, OpenDialogStartsInTheTreesFolderKeepsItsSizeAndOpensARunOnce) {
  std::filesystem::create_directory(dir_.Path() + "/runs");
  const std::string run = WriteRunFile("runs/first.drf");
  const std::string upper = WriteRunFile("runs/SECOND.DRF");
  test::WriteFile(dir_.Path() + "/runs/notes.txt", std::string("text"));
  SelectPaths({dir_.Path() + "/runs"});

  QStringList listed;
  WhenOpenDialogShows([&](TOpenDialogEx& dialog) {
    EXPECT_EQ(dialog.directory().absolutePath().toStdString(), dir_.Path() + "/runs");
    EXPECT_EQ(dialog.size(), TOpenDialogSettings::kDefaultSize);
    EXPECT_EQ(dialog.nameFilters(), QStringList{"Quendal Run Files (*.drf *.dlf *.dsf *.*[0-9])"});
    EXPECT_EQ(dialog.viewMode(), QFileDialog::Detail);
    listed = Listed(dialog, 2);
    EXPECT_TRUE(dialog.grab().save(ShotFile("first-hour-open-dialog")));
    dialog.resize(700, 450);
    Choose(dialog, {"first.drf"});
  });
  Main().Action(TCommand::OpenFile)->trigger();
  EXPECT_EQ(listed, (QStringList{"SECOND.DRF", "first.drf"}));
  EXPECT_EQ(Main().GraphView().LoadedRuns(), std::vector<std::string>{run});

  // Again: the same size and folder; the run open already is not opened twice.
  WhenOpenDialogShows([&](TOpenDialogEx& dialog) {
    EXPECT_EQ(dialog.size(), QSize(700, 450));
    EXPECT_EQ(dialog.directory().absolutePath().toStdString(), dir_.Path() + "/runs");
    Choose(dialog, {"first.drf", "SECOND.DRF"});
  });
  Main().Action(TCommand::OpenFile)->trigger();
  EXPECT_EQ(Main().GraphView().LoadedRuns(), (std::vector<std::string>{run, upper}));
  ASSERT_EQ(PromptTexts().size(), 1u);
  EXPECT_EQ(PromptTexts()[0], "These files were not opened:\n" + run + ": it is open already");
  // Told, not as an error: the run is there.
  const unsigned flags = prompt_->Prompts()[0].flags;
  EXPECT_EQ(flags & 0xF0u, static_cast<unsigned>(platform::MB_ICONINFORMATION));
  EXPECT_NE(prompt_->Prompts()[0].caption, "Error");
}

// The title line names the factor the box shows, from the first look on, and
// the box shows each factor's name whole.
TEST_F(MainRunsTest, TheTitleLineAndTheBoxNameOneFactorAndNoNameIsCut) {
  TMain& main = Main();
  main.show();
  main.setGeometry(0, 0, 1024, 700);
  QApplication::processEvents();
  auto* box = main.findChild<QComboBox*>("CFCombo");
  ASSERT_NE(box, nullptr);
  ASSERT_GT(box->count(), 1);
  const auto banner = [&] { return main.GraphView().Screen().Model().LabelStrings.at(0); };
  EXPECT_EQ(banner(), box->currentText()) << "with no run loaded";

  QStyleOptionComboBox option;
  option.initFrom(box);
  for (int i = 0; i < box->count(); ++i) {
    const QSize text(box->fontMetrics().horizontalAdvance(box->itemText(i)), box->fontMetrics().height());
    const int needed = box->style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, box).width();
    EXPECT_GE(box->width(), needed) << box->itemText(i).toStdString();
    box->setCurrentIndex(i);
    EXPECT_EQ(banner(), box->itemText(i));
  }
  box->setCurrentIndex(0);
  EXPECT_TRUE(main.grab().save(ShotFile("first-hour-uncorrected")));
  LoadRuns(1);
  box->setCurrentIndex(1);
  EXPECT_EQ(banner(), box->currentText()) << "with a run loaded";
}

}  // namespace
}  // namespace talmik7::shell
