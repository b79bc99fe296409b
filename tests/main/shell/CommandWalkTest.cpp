// The operator's first hour with the real main window: every command a menu
// or tool bar offers either works or is disabled (and then named in the
// README's list of what is not built), and the commands that used to hurt
// (Delete, Restore Default Settings) leave the operator a way back.
#include <QAction>
#include <QApplication>
#include <QDate>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTest>
#include <QTextBrowser>
#include <QToolBar>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "CommandWalk.h"
#include "MainTestSupport.h"
#include "Resource.h"
#include "TempDir.h"
#include "command/CommandCatalogue.h"
#include "export/ExportCommands.h"
#include "gaugepanel/GaugeCommands.h"
#include "graph/model/GphData.h"
#include "graph/screen/GraphScreen.h"
#include "graph/view/RVGraph.h"
#include "makerun/MakeRunCommands.h"
#include "print/PrintCommands.h"
#include "runfiles/QKTreeView.h"
#include "shell/EnvOptions.h"
#include "shell/HelpCommands.h"
#include "shell/MainRunConfig.h"
#include "vcl/Fonts.h"

namespace talmik7::shell {
namespace {

// A desktop with a web browser set up: the desktop's tools answer as they do
// there, while the page itself goes to the URL handler the test registered.
class BrowserSetUp {
 public:
  BrowserSetUp() : oldPath_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    const std::filesystem::path bin = dir_.Path() + "/bin";
    std::filesystem::create_directories(bin);
    for (const auto& [name, body] :
         {std::pair<const char*, const char*>{"xdg-open", "exit 0"}, {"xdg-settings", "echo browser.desktop"}}) {
      std::ofstream(bin / name) << "#!/bin/sh\n" << body << "\n";
      std::filesystem::permissions(bin / name, std::filesystem::perms::owner_all);
    }
    ::setenv("PATH", (bin.string() + ":" + oldPath_).c_str(), 1);
  }
  ~BrowserSetUp() { ::setenv("PATH", oldPath_.c_str(), 1); }

 private:
  talmik7::test::TempDir dir_;
  std::string oldPath_;
};

class CommandWalkTest : public MainRunsTest {
 protected:
  // The window in each state the walk visits, in turn.
  template <typename Check>
  void InEachState(Check check) {
    WriteDiveConfig();  // the make-run screen exists
    TMain& main = Main();
    main.show();
    check("fresh");
    LoadRuns(3);
    check("runs loaded");
    main.Options().ApplyUserLevel(0);
    check("novice");
    main.Options().ApplyUserLevel(1);
    check("advanced");
    main.Action(TCommand::ShowMakerun)->trigger();
    check("make-run screen");
    main.Action(TCommand::ShowGraph)->trigger();
  }

  static std::string ReadmeSection() {
    std::ifstream in(std::string(TALMIK7_SOURCE_DIR) + "/README.md");
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    const auto start = text.find("## What it doesn't do");
    const auto end = text.find("\n## ", start + 1);
    return start == std::string::npos ? std::string() : text.substr(start, end - start);
  }
};

TEST_F(CommandWalkTest, EveryEnabledItemInEveryStateHasAHandler) {
  InEachState(
      [this](const char* state) { EXPECT_EQ(EnabledWithoutHandler(Main()), std::vector<std::string>{}) << state; });
}

// The real window is whole: every part its commands and the run loop reach
// is there, and every command that has its work is reachable by the operator
// from the menu bar, a tool bar or a pop-up menu in one of the walk's states.
TEST_F(CommandWalkTest, EveryPartIsThereAndEveryBuiltCommandIsReachable) {
  WriteDiveConfig();  // the make-run screen exists
  TMain& main = Main();
  const std::pair<const char*, bool> parts[] = {
      {"graph page", main.findChild<TGraphViewCommands*>() != nullptr},
      {"run loop", main.MakeRun().RunLoopGlue() != nullptr},
      {"dyno link", main.MakeRun().Connection() != nullptr},
      {"gauge panel", main.MakeRun().GaugeCommands() != nullptr},
      {"load testing", main.MakeRun().LoadTesting() != nullptr},
      {"load control", main.MakeRun().LoadControl() != nullptr},
      {"simulated dyno", main.MakeRun().SimulatedDyno() != nullptr},
      {"export", main.findChild<TExportCommands*>() != nullptr},
      {"hardware setup", main.MakeRun().HardwareSetup() != nullptr},
      {"printing", main.findChild<print::TPrintCommands*>() != nullptr},
      {"run configuration", main.RunConfigOpener != nullptr},
      {"dialogs", main.Dialogs != nullptr},
      {"help menu", main.findChild<THelpCommands*>() != nullptr},
      {"options", main.findChild<TOptionsCommands*>() != nullptr},
      {"tools", main.findChild<TToolsCommands*>() != nullptr},
  };
  for (const auto& [name, there] : parts) EXPECT_TRUE(there) << name;

  std::set<QAction*> reached;
  std::function<void(QMenu*)> popup = [&](QMenu* menu) {
    emit menu->aboutToShow();
    for (QAction* a : menu->actions()) {
      if (a->isSeparator() || !a->isVisible()) continue;
      reached.insert(a);
      if (a->menu() != nullptr) popup(a->menu());
    }
    emit menu->aboutToHide();
  };
  const auto collect = [&] {
    for (const TReachedItem& r : ReachableItems(main)) reached.insert(r.action);
    for (QMenu* menu :
         {main.RunFiles().PopupMenu(), main.GraphView().Screen().PopupMenu5, main.GraphView().Screen().RunListPopup,
          main.GraphView().Screen().MagBoxPopup, main.MakeRun().GaugeCommands()->GaugePopupMenu()})
      popup(menu);
  };
  InEachState([&](const char* state) {
    collect();
    // The gauge tools show in edit mode on the make-run screen.
    if (std::string(state) == "make-run screen") {
      main.Action(TCommand::EditMode)->trigger();
      collect();
      main.Action(TCommand::EditMode)->trigger();
    }
  });
  // Hidden by design: the race screen's commands and the sorts by title and
  // type are never shown. The graph's picture mode has only its key: in no
  // menu and no bar, but not hidden (a hidden action takes no key).
  const std::set<TCommand> hidden = {TCommand::ShowRace,    TCommand::DoRace,          TCommand::DoRaceStop,
                                     TCommand::DoRaceReset, TCommand::SortRunsByTitle, TCommand::SortRunsByType};
  std::vector<std::string> unreachable;
  for (std::size_t i = 0; i < kCommandCount; ++i) {
    const auto c = static_cast<TCommand>(i);
    if (main.Handles(c) && reached.count(main.Action(c)) == 0 && hidden.count(c) == 0 && c != TCommand::GraphEgg)
      unreachable.push_back(CommandName(c));
  }
  for (TCommand c : hidden) EXPECT_FALSE(main.Action(c)->isVisible()) << CommandName(c);
  EXPECT_EQ(reached.count(main.Action(TCommand::GraphEgg)), 0u);
  EXPECT_TRUE(main.Action(TCommand::GraphEgg)->isEnabled());
  EXPECT_FALSE(main.Action(TCommand::GraphEgg)->shortcut().isEmpty());
  EXPECT_EQ(unreachable, std::vector<std::string>{});
}

// Picture mode by its key, pressed in the real window over the graph: on only
// with the cursor at the day's place, off again wherever the cursor is.
TEST_F(CommandWalkTest, PictureModeAnswersItsKeyInTheWindow) {
  TMain& main = Main();
  main.show();
  LoadRuns(1);
  main.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
  TRVGraph& graph = *main.GraphView().Screen().Graph;
  graph.setFocus();
  const double trigger = TGraphScreen::EggTrigger(QDate::currentDate().day());
  const auto press = [&] { QTest::keyClick(&graph, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier); };
  graph.Cursor().Pos = trigger;
  press();  // the cursor is not shown
  EXPECT_FALSE(graph.View().EggMode);
  main.Action(TCommand::Cursor)->trigger();
  ASSERT_TRUE(graph.View().DisplayCursor);
  graph.Cursor().Pos = trigger;
  press();
  EXPECT_TRUE(graph.View().EggMode);
  graph.Cursor().Pos = 5;
  press();
  EXPECT_FALSE(graph.View().EggMode);
}

// What each screen offers, as the operator finds it in the menus (each menu
// opened first): the gauge template's commands, Delete and the make-run tool
// bar's item on the make-run screen, the run search and the graph tool bar's
// item on the graph screen, Gauge Config only while the gauges are edited;
// the screens switched from the Display menu.
TEST_F(CommandWalkTest, EachScreenEnablesItsOwnCommands) {
  WriteDiveConfig();  // the make-run screen exists
  TMain& main = Main();
  main.show();
  main.Options().ApplyUserLevel(1);  // advanced: the gauge editing commands are shown
  struct Row {
    TCommand command;
    const char* menu;
    bool graph, makeRun, editing;
  };
  const Row rows[] = {
      {TCommand::EditMode, "ToolsMenu", false, true, true},
      {TCommand::ConfigGauge, "ToolsMenu", false, false, true},
      {TCommand::TemplateOptionsItem, "ToolsMenu", false, true, true},
      {TCommand::FindRunFile, "SearchMenu", true, false, false},
      {TCommand::DeleteGauge, "GaugePopupMenu", false, true, true},
      {TCommand::TemplateOptionsGaugeItem, "GaugePopupMenu", false, true, true},
      {TCommand::GraphToolBarAction, "ToolBarsMenu", true, false, false},
      {TCommand::MakeRunToolBarAction, "ToolBarsMenu", false, true, true},
      // Without a dyno the run's commands stay off on both screens, whatever
      // the user level re-applies.
      {TCommand::ConfigRun, "ToolsMenu", false, false, false},
      {TCommand::ChangePIDs, "ToolsMenu", false, false, false},
      {TCommand::LoadFileAction, "ToolsMenu", false, false, false},
      {TCommand::LangEnglish, "ChangeStrings", true, true, true},
  };
  const auto shown = [&main](const Row& row) {
    // The gauge panel's pop-up menu is its own window, not the main window's child.
    QMenu* popup = main.MakeRun().GaugeCommands()->GaugePopupMenu();
    QMenu* menu = popup->objectName() == QLatin1String(row.menu) ? popup : main.findChild<QMenu*>(row.menu);
    emit menu->aboutToShow();
    const bool enabled = menu->actions().contains(main.Action(row.command)) && main.Action(row.command)->isEnabled();
    emit menu->aboutToHide();
    return enabled;
  };
  const auto screen = [&main](TCommand c) {
    const QList<QAction*> items = main.MenuItems(TMain::TMenuBarMenu::Display);
    ASSERT_TRUE(items.contains(main.Action(c)));
    main.Action(c)->trigger();
  };
  const auto check = [&](const char* state, bool Row::*expected) {
    for (const Row& row : rows) EXPECT_EQ(shown(row), row.*expected) << state << ": " << CommandName(row.command);
  };
  check("graph screen at the start", &Row::graph);
  // The Asian languages are offered with their fonts only.
  for (const auto& [c, offset] :
       {std::pair{TCommand::LangJapanese, LangOffset::Japanese}, std::pair{TCommand::LangChinese, LangOffset::Chinese}})
    EXPECT_EQ(shown({c, "ChangeStrings", true, true, true}), LanguageFontInstalled(offset)) << CommandName(c);
  screen(TCommand::ShowMakerun);
  check("make-run screen", &Row::makeRun);
  main.Action(TCommand::EditMode)->trigger();
  check("editing the gauges", &Row::editing);
  screen(TCommand::ShowGraph);
  check("graph screen after editing", &Row::graph);
  screen(TCommand::ShowMakerun);
  check("make-run screen again (editing ended)", &Row::makeRun);
  screen(TCommand::ShowGraph);
  check("graph screen again", &Row::graph);
}

// The File menu shows each screen's own items; a hidden item also loses its
// key and tool button, so what is hidden follows the screen, not the screen
// the menu was last opened on.
TEST_F(CommandWalkTest, FileCommandsFollowTheScreenNotTheLastOpenedMenu) {
  WriteDiveConfig();
  TMain& main = Main();
  main.show();
  auto* file = main.findChild<QMenu*>("FileMenu");
  auto* graphBar = main.findChild<QToolBar*>("GraphToolBar");
  ASSERT_TRUE(file && graphBar);
  const auto openFileMenu = [file] {
    emit file->aboutToShow();
    emit file->aboutToHide();
  };
  const TCommand graphOnly[] = {TCommand::OpenFile, TCommand::Print, TCommand::PrintPreview, TCommand::ExportData};
  const TCommand makeRunOnly[] = {TCommand::SaveTemplate, TCommand::LoadTemplate};
  const auto check = [&](const char* state, bool graph) {
    for (TCommand c : graphOnly) EXPECT_EQ(main.Action(c)->isVisible(), graph) << state << ": " << CommandName(c);
    for (TCommand c : makeRunOnly) EXPECT_EQ(main.Action(c)->isVisible(), !graph) << state << ": " << CommandName(c);
    if (graph) {
      QWidget* open = graphBar->widgetForAction(main.Action(TCommand::OpenFile));
      ASSERT_NE(open, nullptr);
      EXPECT_TRUE(open->isVisible()) << state;
      EXPECT_TRUE(main.Action(TCommand::OpenFile)->isEnabled()) << state;
    }
  };
  openFileMenu();
  main.Action(TCommand::ShowMakerun)->trigger();
  check("make-run screen, the menu last opened on the graph screen", false);
  openFileMenu();
  main.Action(TCommand::ShowGraph)->trigger();
  check("graph screen, the menu last opened on the make-run screen", true);
}

TEST_F(CommandWalkTest, EachEnabledItemRunsFromItsMenuWithoutACrash) {
  UrlCatcher urls;
  ModalCloser closer;
  // Exit last; the walk's own state changes (screens, levels) are part of the test.
  InEachState([this](const char* state) {
    for (const TReachedItem& r : ReachableItems(Main())) {
      if (!r.action->isEnabled() || r.action->menu() != nullptr) continue;
      if (r.action == Main().Action(TCommand::Exit)) continue;
      SCOPED_TRACE(std::string(state) + ": " + r.path.toStdString());
      r.action->trigger();
      QApplication::processEvents();
    }
  });
  Main().Action(TCommand::Exit)->trigger();
  EXPECT_FALSE(Main().isVisible());
}

TEST_F(CommandWalkTest, TheReadmeNamesEveryCommandThatIsNotBuilt) {
  const std::string readme = ReadmeSection();
  ASSERT_FALSE(readme.empty());
  std::set<std::string> missing;
  InEachState([&](const char*) {
    for (const TReachedItem& r : ReachableItems(Main())) {
      if (HasHandler(Main(), r.action)) continue;
      const std::string name = PlainText(r.action->text()).toStdString();
      if (readme.find("\"" + name + "\"") == std::string::npos) missing.insert(r.path.toStdString());
    }
  });
  for (const std::string& m : missing) ADD_FAILURE() << "not named in the README: " << m;
}

TEST_F(CommandWalkTest, TheHelpMenuShowsTheShippedReadmeAndTheHomePage) {
  UrlCatcher urls;
  // The readme is the manual's Markdown: its marks are not shown, what they mark is.
  std::ofstream(ProgramDir() + "/readme.txt") << "# Talmik7 read me\n\nPress **Enter** to start.\n";
  TMain& main = Main();
  bool shown = false;
  WhenModalShows([&shown](QWidget* modal) {
    const auto* text = modal->findChild<QTextBrowser*>();
    const QString plain = text != nullptr ? text->toPlainText() : QString();
    shown = plain.contains("Talmik7 read me") && plain.contains("Press Enter to start.") && !plain.contains('#') &&
            !plain.contains("**");
    modal->close();
  });
  main.Action(TCommand::ViewReadme)->trigger();
  EXPECT_TRUE(shown);
  BrowserSetUp browser;
  main.Action(TCommand::QKHomePage)->trigger();
  EXPECT_EQ(urls.Last(), QUrl(THelpCommands::kHomePage));
}

TEST_F(CommandWalkTest, DeleteAsksNamingTheFileAndCancelKeepsIt) {
  const std::string path = WriteRunFile("keep.drf");
  TMain& main = Main();
  main.show();
  SelectPaths({path});
  main.RunFiles().UpdateTreeMenu(main.RunFiles().Tree()->Selected());
  // The Search menu keeps its shape: Rename is there (disabled or not) above Delete.
  const QList<QAction*> items = main.MenuItems(TMain::TMenuBarMenu::Search);
  const auto at = [&items](TCommand c, TMain& m) { return items.indexOf(m.Action(c)); };
  EXPECT_EQ(at(TCommand::Delete, main), at(TCommand::Rename, main) + 1);
  EXPECT_TRUE(main.Action(TCommand::Rename)->isVisible());

  prompt_->Answer(platform::IDCANCEL);
  main.Action(TCommand::Delete)->trigger();
  ASSERT_EQ(prompt_->Prompts().size(), 1u);
  EXPECT_NE(prompt_->Prompts()[0].text.find(path), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(CommandWalkTest, RestoreDefaultsThenAdvancedFromTheUserLevelMenuBringsTheTreeBack) {
  TMain& main = Main();
  main.show();
  prompt_->Answer(platform::IDYES);
  main.Action(TCommand::RestoreAllDefaults)->trigger();
  EXPECT_EQ(main.ProgramSettings().UserLevel, 0);
  EXPECT_FALSE(main.RunFiles().TreePanel()->isVisible());

  // The way back: Display > User Level > Advanced, there at every level.
  QAction* levelMenu = main.Action(TCommand::UserLevelMenuAction);
  ASSERT_TRUE(levelMenu->isVisible());
  ASSERT_TRUE(main.MenuItems(TMain::TMenuBarMenu::Display).contains(levelMenu));
  emit main.findChild<QMenu*>("UserLevelMenu")->aboutToShow();
  ASSERT_GE(main.findChild<QMenu*>("UserLevelMenu")->actions().size(), 2);
  main.findChild<QMenu*>("UserLevelMenu")->actions()[1]->trigger();
  EXPECT_EQ(main.ProgramSettings().UserLevel, 1);
  EXPECT_TRUE(main.RunFiles().TreePanel()->isVisible());
  EXPECT_TRUE(main.Action(TCommand::EnvironmentOptions)->isEnabled());
}

TEST_F(CommandWalkTest, EnvironmentOptionsFromTheToolsMenuChangeTheSpeedUnitAndTheGraphFollows) {
  TMain& main = Main();
  main.show();
  LoadRuns(1);
  QApplication::processEvents();
  ASSERT_TRUE(main.Action(TCommand::EnvironmentOptions)->isEnabled());
  EXPECT_EQ(main.Action(TCommand::EnvironmentOptions)->shortcut(), QKeySequence("F4"));
  WhenModalShows([](QWidget* modal) {
    auto* form = dynamic_cast<TEnvOptionsForm*>(modal);
    ASSERT_NE(form, nullptr);
    form->MetricUnitsRadio->click();
    form->ButtonOK->click();
  });
  main.Action(TCommand::EnvironmentOptions)->trigger();
  QApplication::processEvents();
  EXPECT_EQ(main.GraphView().GraphData().Units[2]->shortName, "km/hr");
}

// A command's shortcut, checkability and icon are its catalogue row's in
// every state of the window, whoever binds it, and no two actions of the
// window answer the same key.
TEST_F(CommandWalkTest, EachCommandShowsItsCatalogueRowAndNoKeyIsShared) {
  InEachState([this](const char* state) {
    for (const TCommandInfo& row : CommandCatalogue()) {
      SCOPED_TRACE(std::string(state) + ": " + CommandName(row.id));
      const QAction* a = Main().Action(row.id);
      EXPECT_EQ(a->shortcut(), row.shortcut ? QKeySequence(QString::fromLatin1(row.shortcut)) : QKeySequence());
      EXPECT_EQ(a->isCheckable(), row.checkable);
      EXPECT_EQ(!a->icon().isNull(), row.icon != nullptr);
    }
    std::map<QString, QString> owner;
    for (const QAction* a : Main().findChildren<QAction*>()) {
      for (const QKeySequence& key : a->shortcuts()) {
        const auto [first, fresh] = owner.emplace(key.toString(), a->objectName());
        EXPECT_TRUE(fresh) << state << ": " << key.toString().toStdString() << " is both "
                           << first->second.toStdString() << " and " << a->objectName().toStdString();
      }
    }
  });
  // The keys the operator knows: the graph's own and the hidden ones.
  const std::pair<TCommand, const char*> keys[] = {
      {TCommand::Rescale, "Ctrl+R"},  {TCommand::ZoomMode, "Ctrl+Z"},       {TCommand::PanMode, "Ctrl+P"},
      {TCommand::MagBox, "Ctrl+M"},   {TCommand::GraphEgg, "Ctrl+Alt+S"},   {TCommand::NoCleanRPM, "Alt+F8"},
      {TCommand::DeleteGauge, "Del"}, {TCommand::RemoveAllRuns, "Ctrl+Del"}};
  for (const auto& [c, key] : keys) EXPECT_EQ(Main().Action(c)->shortcut(), QKeySequence(key)) << CommandName(c);
}

// The graph screen's own commands are offered whenever it shows, with runs
// or without, as its menus and tool bar present them; the magnifier box sits
// on the cursor and is offered while the cursor shows.
TEST_F(CommandWalkTest, TheGraphScreensCommandsAreOfferedThereAndTheMagnifierFollowsTheCursor) {
  using enum TCommand;
  constexpr TCommand kAlways[] = {// the mouse and the scales
                                  ZoomMode, PanMode, PointModeAction, Rescale, Unzoom, Rezoom, Autoscaling,
                                  ForceScaling, SnapToScale, Negative, CoordDisplay,
                                  // the cursor and the labels
                                  Cursor, DisplayNothing, DisplayMaxValues, DisplayConditions, DisplayTitles,
                                  DisplayCrsrTitles, DisplayCrsrTypes, CrsrSmall, CrsrMedium, CrsrLarge,
                                  // colours, smoothing and the layout
                                  BWMode, ResetColors, ResetStyles, Smoothing_0, Smoothing_1, Smoothing_2, Smoothing_3,
                                  Smoothing_4, Smoothing_5, GphProperties, NumGraphs1, NumGraphs2, NumGraphs3, MaxGraph,
                                  // the runs
                                  RemoveSelectedRuns, ViewRunInfo, RemoveAllRuns, LineStyleAction, FindRunFile,
                                  GraphEgg, AreaUnderCurve};
  TMain& main = Main();
  main.show();
  main.Action(ShowGraph)->trigger();
  const auto offered = [&](const char* state) {
    ReachableItems(main);  // every menu opened once, as the operator would
    for (TCommand c : kAlways) EXPECT_TRUE(main.Action(c)->isEnabled()) << CommandName(c) << ", " << state;
  };
  offered("no runs");
  MainRunsTest::LoadRuns(2);  // the fixture's, not the command of that name
  offered("two runs");

  QAction* cursor = main.Action(Cursor);
  if (cursor->isChecked()) cursor->trigger();
  EXPECT_FALSE(main.Action(MagBox)->isEnabled()) << "cursor off";
  cursor->trigger();
  EXPECT_TRUE(main.Action(MagBox)->isEnabled()) << "cursor on";
  cursor->trigger();
  EXPECT_FALSE(main.Action(MagBox)->isEnabled()) << "cursor off again";
}

}  // namespace
}  // namespace talmik7::shell
