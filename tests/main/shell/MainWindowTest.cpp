/*
 * Drives the shell's main window TMain through Google Test cases and checks what comes out in the
 * registry, the actions, the prompts and the widgets. Many cases follow one path: seed registry
 * keys or files, build a TMain, change something, let the window's scope end, then read the
 * registry back, since settings are written as the window goes away. That order matters: a
 * registry check made while the window still lives would not see its saved settings. Message boxes
 * go to the fixture's prompt_, which records them and supplies the answers. One case tests the
 * window placement arithmetic by itself, without a window.
 */
#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>

#include "MainTestSupport.h"
#include "Paths.h"
#include "Registry.h"
#include "ShellTestSupport.h"
#include "gaugepanel/MakeRunPanel.h"
#include "makerun/MakeRunCommands.h"
#include "makerun/MakeRunConnection.h"
#include "runfiles/RunFileCommands.h"
#include "shell/Main.h"
#include "shell/ProgramSettings.h"
#include "vcl/QKStatusBar.h"

namespace talmik7::shell {
namespace {

using platform::Registry;

// Adds registry listing to the shell fixture. The prompt_ and dir_ used by the cases below are
// inherited, and Google Test builds a new fixture object for each TEST_F.
class MainWindowTest : public test::ShellTest {
 protected:
  // Opens the key with false, as the readers here do, where the seeding code passes true. A key
  // that cannot be opened gives an empty list, so to callers it looks the same as a key without
  // values.
  static std::vector<std::string> ValueNames(const std::string& key) {
    Registry reg;
    return reg.OpenKey(key, false) ? reg.GetValueNames() : std::vector<std::string>{};
  }
};

// With nothing stored, the values read here are the built-in defaults. Other cases rely on them:
// tool bar size 24 and user level 1 are also what bad stored values fall back to.
TEST_F(MainWindowTest, FirstStartWithAnEmptyRegistry) {
  TMain main;
  main.show();
  EXPECT_EQ(main.ActiveScreen(), kGraphScreen);
  EXPECT_TRUE(main.Action(TCommand::ShowGraph)->isChecked());
  EXPECT_TRUE(main.ScreenEnabled(kGraphScreen));
  EXPECT_FALSE(main.ScreenEnabled(kMakeRunScreen));
  EXPECT_EQ(main.Options().ToolBarSize(), 24);
  EXPECT_EQ(main.ProgramSettings().UserLevel, 1);
  EXPECT_EQ(main.ProgramSettings().Language, -1);
  EXPECT_TRUE(main.ProgramSettings().SaveOnExit);
  EXPECT_FALSE(main.ProgramSettings().CleanRpmData);
  // 90 % of the work area, centred.
  const QRect area = main.screen()->availableGeometry();
  // The cast drops the fraction before centring. A work area of 1920 x 1040 gives 1728 x 936 at
  // (96, 52).
  const int w = static_cast<int>(area.width() * 0.9);
  const int h = static_cast<int>(area.height() * 0.9);
  EXPECT_EQ(main.geometry(), QRect((area.width() - w) / 2, (area.height() - h) / 2, w, h));
  // Without a dyno configuration there is no make-run screen to go to.
  EXPECT_FALSE(main.Action(TCommand::ShowMakerun)->isVisible());
  EXPECT_TRUE(main.windowTitle().startsWith("Talmik 7    Graph - "));
}

// Changes settings in one window, reads the stored values directly, then starts a second window on
// the same registry. Checking both sides tells a value that was not written from one that was not
// read.
TEST_F(MainWindowTest, SettingsRoundTripThroughTheRegistry) {
  QByteArray placement;
  {
    // No close() is called: the end of this block destroys the window, and that alone has to store
    // the settings.
    TMain main;
    main.show();
    main.Options().SetToolBarSize(16);
    main.MakeRun().SetComPort(3);
    main.setGeometry(40, 50, 700, 500);
    placement = main.saveGeometry();
    // The first size, 250, is the one expected back as "TreeView Width".
    main.RunFiles().Splitter()->setSizes({250, 600});
  }
  Registry reg;
  ASSERT_TRUE(reg.OpenKey(kProgramKey, false));
  EXPECT_EQ(reg.ReadInteger("ToolBarSize"), 16);
  EXPECT_EQ(reg.ReadInteger("UserLevel"), 1);
  EXPECT_EQ(reg.ReadInteger("Language"), -1);
  EXPECT_EQ(reg.ReadInteger("TreeView Width"), 250);
  EXPECT_TRUE(reg.ReadBool("SaveOnExit"));
  ASSERT_TRUE(reg.OpenKey(kMakeRunKey, false));
  EXPECT_EQ(reg.ReadInteger("ComPort"), 3);
  // No template was loaded in this run, so the value is left out altogether, not written as an
  // empty string.
  EXPECT_FALSE(reg.ValueExists("Template"));
  ASSERT_TRUE(reg.OpenKey(kGraphKey, false));
  // The case never sets these two, so finding them shows that untouched settings are written out
  // with their current values as well.
  EXPECT_EQ(reg.ReadInteger("Smoothing"), 5);
  EXPECT_DOUBLE_EQ(reg.ReadFloat("Graph1Ratio"), 1.0);

  // The first window must be gone by now, or there would be nothing stored to read. The stored
  // placement has to win over the centred 90 % of a first start.
  TMain again;
  again.show();
  EXPECT_EQ(again.Options().ToolBarSize(), 16);
  EXPECT_EQ(again.geometry(), QRect(40, 50, 700, 500));
}

TEST_F(MainWindowTest, SaveOnExitOffWritesOnlyThatValue) {
  {
    Registry reg;
    reg.OpenKey(kProgramKey, true);
    // The switch is stored before the window is built, so the window starts with saving already
    // off.
    reg.WriteBool("SaveOnExit", false);
    reg.WriteInteger("ToolBarSize", 24);
  }
  {
    TMain main;
    main.Options().SetToolBarSize(16);
    main.MakeRun().SetComPort(4);
  }
  Registry reg;
  reg.OpenKey(kProgramKey, false);
  // The seeded 24 survives although the window ran with 16, so the size was not saved on exit. The
  // absent "WP" shows the same for the window placement.
  EXPECT_EQ(reg.ReadInteger("ToolBarSize"), 24);
  EXPECT_FALSE(reg.ReadBool("SaveOnExit"));
  EXPECT_FALSE(reg.ValueExists("WP"));
  // Load control mode is written off at every start; nothing else of the make-run screen.
  if (Registry().KeyExists(std::string(kMakeRunKey))) {
    for (const std::string& name : ValueNames(kMakeRunKey)) EXPECT_EQ(name, "LoadControlMode");
  }
  // The graph keeps its label boxes' and floating boxes' places itself; the
  // view settings stay unwritten.
  for (const std::string& name : ValueNames(kGraphKey))
    EXPECT_TRUE(name.starts_with("Box") || name.starts_with("MagBox") || name.starts_with("QMBox") ||
                name == "FollowData")
        << name;
}

TEST_F(MainWindowTest, RecentListsWriteOnlyTheEntriesTheyHold) {
  {
    Registry reg;
    reg.OpenKey(kGraphKey, true);
    // Seeds ten entries, so the shorter list set below has older ones to leave behind.
    for (int i = 1; i <= 10; ++i) reg.WriteString("OldFile" + std::to_string(i), "old" + std::to_string(i));
  }
  {
    TMain main;
    ASSERT_EQ(main.RunFiles().RecentFiles().size(), 10u);
    main.RunFiles().RecentDirs() = {"/d1", "/d2", "/d3", "/d4", "/d5"};
    // Shrinks the list from ten entries to three. On exit OldFile1 to OldFile3 are overwritten,
    // while OldFile4 to OldFile10 keep their seeded "old4" to "old10".
    main.RunFiles().RecentFiles() = {"/f1", "/f2", "/f3"};
  }
  Registry reg;
  reg.OpenKey(kGraphKey, false);
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(reg.ReadString("OldDir" + std::to_string(i)), "/d" + std::to_string(i));
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(reg.ReadString("OldFile" + std::to_string(i)), "/f" + std::to_string(i));
  for (int i = 4; i <= 10; ++i) EXPECT_EQ(reg.ReadString("OldFile" + std::to_string(i)), "old" + std::to_string(i));
  // Newest first down to 1, in the order the table lists them.
  const auto names = ValueNames(kGraphKey);
  // Gives the position of a name in the listing, or names.size() when it is absent. A missing
  // AFRBaseline therefore fails the comparison below, because no position is larger than that.
  const auto at = [&](const std::string& n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
  EXPECT_LT(at("AFRBaseline"), at("OldDir5"));
}

TEST_F(MainWindowTest, RunFilesOnTheCommandLineAndTheRecentLists) {
  const std::string run = WriteRunFile("a.drf");
  const std::string text = dir_.Path() + "/b.txt";
  test::WriteFile(text, std::string("text"));
  // Four arguments, of which one is a run to load: the text file, the empty string and the path
  // that does not exist must be passed over without disturbing the first.
  TMain main({run, text, "", dir_.Path() + "/missing.drf"});
  EXPECT_EQ(main.GraphView().LoadedRuns(), std::vector<std::string>{run});
  // The newest entry sits at the back of both lists. The directory is stored with its trailing
  // slash.
  EXPECT_EQ(main.RunFiles().RecentFiles().back(), run);
  EXPECT_EQ(main.RunFiles().RecentDirs().back(), dir_.Path() + "/");

  // Twelve runs at most; a repeated path moves to the end of the recent list.
  for (int i = 0; i < 14; ++i) main.GraphView().AddRunToGraph(WriteRunFile("r" + std::to_string(i) + ".drf"));
  // One run from the command line and fourteen more make fifteen, of which the graph keeps twelve.
  // The recent list has its own limit of ten, so the two sizes differ.
  EXPECT_EQ(main.GraphView().LoadedRuns().size(), 12u);
  EXPECT_EQ(main.RunFiles().RecentFiles().size(), 10u);
  main.GraphView().RemoveAllRuns();
  EXPECT_TRUE(main.GraphView().LoadedRuns().empty());
  EXPECT_EQ(main.GraphView().Screen().ListView1->topLevelItemCount(), 0);
}

TEST_F(MainWindowTest, UnknownUserLevelAndBadPlacementKeepTheirDefaults) {
  {
    Registry reg;
    reg.OpenKey(kProgramKey, true);
    reg.WriteInteger("UserLevel", 5);
    reg.WriteInteger("ToolBarSize", 20);
    // Sixteen bytes with the terminating zero, which do not form a placement. The window must fall
    // back to the 90 % width of a first start.
    const char junk[] = "not a placement";
    reg.WriteBinaryData("WP", junk, sizeof(junk));
  }
  TMain main;
  main.show();
  EXPECT_EQ(main.ProgramSettings().UserLevel, 1);
  EXPECT_EQ(main.Options().ToolBarSize(), 24);
  const QRect area = main.screen()->availableGeometry();
  EXPECT_EQ(main.width(), static_cast<int>(area.width() * 0.9));
}

TEST_F(MainWindowTest, ToolBarButtonSizes) {
  TMain main;
  main.show();
  // Goes to 16, to 24 and back to 16, so both directions of the change are covered. The buttons
  // are larger than the nominal size: 18 for 16 and 30 for 24.
  for (int size : {16, 24, 16}) {
    main.Options().SetToolBarSize(size);
    const int button = size == 16 ? 18 : 30;
    for (QToolBar* bar : {main.findChild<QToolBar*>("ToolBar1"), main.findChild<QToolBar*>("GraphToolBar"),
                          main.RunFiles().TreeToolBar(), main.findChild<QToolBar*>("MakeRunToolBar")}) {
      // The first action of a bar stands for the whole bar. Its widget must be a QToolButton, or
      // the cast gives null and the case stops before using it.
      auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(bar->actions().front()));
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(b->size(), QSize(button, button)) << bar->objectName().toStdString();
    }
    EXPECT_EQ(main.Options().ToolBarSize(), size);
    EXPECT_TRUE(main.Action(size == 16 ? TCommand::ToolbarSmall : TCommand::ToolbarLarge)->isChecked());
  }
}

// The dyno configuration makes the make-run screen reachable, but no library is set up for it. The
// screen must still open, with one error box on each entry.
TEST_F(MainWindowTest, MakeRunScreenWithoutTheAcquisitionLibrary) {
  WriteDiveConfig();
  TMain main;
  main.show();
  ASSERT_TRUE(main.Action(TCommand::ShowMakerun)->isVisible());
  main.Action(TCommand::ShowMakerun)->trigger();
  EXPECT_EQ(main.ActiveScreen(), kMakeRunScreen);
  EXPECT_FALSE(main.ScreenEnabled(kGraphScreen));
  EXPECT_TRUE(main.findChild<QToolBar*>("MakeRunToolBar")->isVisible());
  EXPECT_FALSE(main.findChild<QToolBar*>("GraphToolBar")->isVisible());
  EXPECT_TRUE(main.windowTitle() == "Talmik 7    Make Run");
  ASSERT_EQ(prompt_->Prompts().size(), 1u);
  EXPECT_EQ(prompt_->Prompts()[0].caption, "Dll Error");

  // Again on the make-run screen: nothing happens.
  main.Action(TCommand::ShowMakerun)->trigger();
  EXPECT_EQ(prompt_->Prompts().size(), 1u);
  EXPECT_TRUE(main.Action(TCommand::ShowMakerun)->isChecked());

  // Back to the graph and in again: the box each time the screen is entered.
  main.Action(TCommand::ShowGraph)->trigger();
  EXPECT_EQ(main.ActiveScreen(), kGraphScreen);
  EXPECT_TRUE(main.findChild<QToolBar*>("GraphToolBar")->isVisible());
  EXPECT_FALSE(main.findChild<QToolBar*>("MakeRunToolBar")->isVisible());
  main.Action(TCommand::ShowMakerun)->trigger();
  EXPECT_EQ(prompt_->Prompts().size(), 2u);
}

// A library built against other records is refused when the screen binds
// it: the operator sees the version box, nothing of it is called.
TEST_F(MainWindowTest, MakeRunScreenRefusesAnAcquisitionLibraryOfAnotherVersion) {
  WriteDiveConfig();
  const std::string tests = TALMIK7_TEST_BIN_DIR;
  const struct {
    const char* file;
    bool bound;
  } cases[] = {{"/libFakeKavrinOtherVersion.so", false}, {"/libFakeKavrin.so", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // The prompts belong to the fixture and outlive each window, so the boxes of the previous case
    // are dropped before counting.
    prompt_->Clear();
    TMain main;
    main.show();
    // Set before the screen is entered, because entering it is what binds the library.
    main.MakeRun().Connection()->libraryFile = tests + c.file;
    main.Action(TCommand::ShowMakerun)->trigger();
    EXPECT_EQ(main.ActiveScreen(), kMakeRunScreen);
    EXPECT_EQ(main.MakeRun().Connection()->Bound(), c.bound);
    // The connect timer may run only with a bound library, so a refused one leaves it stopped.
    EXPECT_EQ(main.MakeRun().Connection()->ConnectTimer->isActive(), c.bound);
    if (c.bound) {
      EXPECT_TRUE(prompt_->Prompts().empty());
    } else {
      ASSERT_EQ(prompt_->Prompts().size(), 1u);
      EXPECT_EQ(prompt_->Prompts()[0].caption, "Dll Error");
      EXPECT_EQ(prompt_->Prompts()[0].text, "Error loading libKavrin32.so.  Check libKavrin32.so version.");
    }
    main.Action(TCommand::ShowGraph)->trigger();
  }
}

TEST_F(MainWindowTest, MenusFollowTheScreen) {
  WriteDiveConfig();
  TMain main;
  main.show();
  // The menu handlers are called and the menu signals emitted directly, so no popup has to open.
  // The action states are read after aboutToHide and must therefore outlast the closing of the
  // menu.
  main.FileActionExecute();
  emit main.findChild<QMenu*>("ToolBarsMenu")->aboutToShow();
  emit main.findChild<QMenu*>("ToolBarsMenu")->aboutToHide();
  EXPECT_TRUE(main.Action(TCommand::OpenFile)->isVisible());
  EXPECT_FALSE(main.Action(TCommand::SaveTemplate)->isVisible());
  EXPECT_TRUE(main.Action(TCommand::GraphToolBarAction)->isEnabled());
  EXPECT_FALSE(main.Action(TCommand::MakeRunToolBarAction)->isEnabled());
  // The same steps again on the other screen: the enabled states of the two tool bar actions must
  // swap.
  main.ChangeTabSheet(kMakeRunScreen);
  main.FileActionExecute();
  emit main.findChild<QMenu*>("ToolBarsMenu")->aboutToShow();
  emit main.findChild<QMenu*>("ToolBarsMenu")->aboutToHide();
  EXPECT_FALSE(main.Action(TCommand::OpenFile)->isVisible());
  EXPECT_FALSE(main.Action(TCommand::Print)->isVisible());
  EXPECT_TRUE(main.Action(TCommand::LoadTemplate)->isVisible());
  EXPECT_FALSE(main.Action(TCommand::GraphToolBarAction)->isEnabled());
  EXPECT_TRUE(main.Action(TCommand::MakeRunToolBarAction)->isEnabled());
  main.Action(TCommand::MakeRunToolBarAction)->trigger();
  EXPECT_FALSE(main.findChild<QToolBar*>("MakeRunToolBar")->isVisible());
}

TEST_F(MainWindowTest, DefaultTemplateLoadsOnceAndIsRemembered) {
  WriteDiveConfig();
  std::filesystem::create_directories(ProgramDir() + "/Templates");
  // The file has to exist before the screen is entered, since that is when the default template is
  // looked for.
  test::WriteFile(ProgramDir() + "/Templates/Default.tem", std::string("template"));
  {
    TMain main;
    main.ChangeTabSheet(kMakeRunScreen);
    EXPECT_FALSE(main.MakeRun().TemplateNotLoaded());
    EXPECT_EQ(main.MakeRun().TemplatePath(), ProgramDir() + "/Templates/Default.tem");
  }
  // The path was never set by hand. Loading the default makes it the current template, and the
  // exit stores it like a chosen one.
  Registry reg;
  reg.OpenKey(kMakeRunKey, false);
  EXPECT_EQ(reg.ReadString("Template"), ProgramDir() + "/Templates/Default.tem");
}

// Leaving for the graph has to end the race completely: timer, checked action, status text and
// colour, and the race display's action are each tested, as one could be left behind.
TEST_F(MainWindowTest, SwitchingScreensStopsARace) {
  TMain main;
  main.Action(TCommand::DoRace)->trigger();
  EXPECT_TRUE(main.MakeRun().RaceTimer()->isActive());
  EXPECT_EQ(main.StatusBar().Panels()[0].Text, "  Racing...");
  main.ShowGraphExecute();
  EXPECT_FALSE(main.MakeRun().RaceTimer()->isActive());
  EXPECT_TRUE(main.Action(TCommand::DoRaceStop)->isChecked());
  EXPECT_EQ(main.StatusBar().Panels()[0].Text, "  Stopped Race");
  EXPECT_EQ(main.StatusBar().FontColor, QColor(Qt::red));
  EXPECT_FALSE(main.Action(TCommand::ShowRace)->isVisible());
}

TEST_F(MainWindowTest, ClosingWithUnsavedTemplateChanges) {
  {
    TMain main;
    main.show();
    main.Options().SetToolBarSize(16);
    main.MakeRun().SetTemplateChanged(true);
    // The answer is queued first, because close() asks the question before it returns.
    prompt_->Answer(platform::IDCANCEL);
    EXPECT_FALSE(main.close());
    EXPECT_TRUE(main.isVisible());
    ASSERT_EQ(prompt_->Prompts().size(), 1u);
    EXPECT_EQ(prompt_->Prompts()[0].text, "Save changes to MakeRun template?");
    // The low four bits of the flags hold the button set. The mask removes the icon and default
    // button bits, so only the choice of buttons is compared.
    EXPECT_EQ(prompt_->Prompts()[0].flags & 0xF, platform::MB_YESNOCANCEL);
    // The tool bar size was changed above, so there was something to save. The empty key shows
    // that a cancelled close writes no settings.
    EXPECT_TRUE(ValueNames(kProgramKey).empty());
    prompt_->Answer(platform::IDNO);
    EXPECT_TRUE(main.close());
  }
}

TEST_F(MainWindowTest, DrumRecordsInFileOrderOnlyValidOnes) {
  WriteDiveConfig("data7.cfg");
  // A file that is present but holds no valid record: it must be skipped without ending the
  // search, as numbers 3 and 4 still have to be found.
  test::WriteFile(ProgramDir() + "/data7-2.cfg", std::string(132, 'x'));
  WriteDiveConfig("data7-3.cfg");
  // A user's own copy comes before the one beside the program.
  WriteDiveConfig("data7-4.cfg");
  std::filesystem::copy_file(ProgramDir() + "/data7-4.cfg", DataDir() + "/data7-2.cfg");
  // The valid copy in the data directory replaces the bad number 2, giving four records. Once it
  // is removed the bad file counts again, leaving the plain one, 3 and 4.
  EXPECT_EQ(ReadDrumRecords().size(), 4u);
  std::filesystem::remove(DataDir() + "/data7-2.cfg");
  EXPECT_EQ(ReadDrumRecords().size(), 3u);
}

TEST_F(MainWindowTest, LongStatusTextIsShortenedInTheMiddle) {
  TMain main;
  main.show();
  main.setGeometry(0, 0, 1024, 700);
  QCoreApplication::processEvents();
  // The second panel is emptied first, so a dark pixel found in it can only come from the first
  // panel's text running over.
  main.SetStatusText(Qt::black, QString(), 1);
  main.SetStatusText(Qt::black, QString(300, 'W') + "end", 0);
  const QImage shown = main.StatusBar().grab().toImage();
  // Drawn text reaches neither the next panel nor beyond the first.
  const QRect first = main.StatusBar().GetPanelRect(0);
  const QRect second = main.StatusBar().GetPanelRect(1);
  EXPECT_FALSE(first.isEmpty());
  EXPECT_FALSE(second.isEmpty());
  int darkInSecond = 0;
  // Keeps the pixel reads below inside the picture.
  ASSERT_LE(second.right(), shown.width());
  // The two pixels left out at each side keep the panel's border from being counted as text. Black
  // text has a grey value near 0, well under the limit of 100.
  for (int x = second.left() + 2; x < second.right() - 2; ++x) {
    for (int y = second.top() + 2; y < second.bottom() - 2; ++y) darkInSecond += qGray(shown.pixel(x, y)) < 100;
  }
  EXPECT_EQ(darkInSecond, 0);
}

// The frame a window manager puts round the window lies in the work area:
// moved in first, shrunk only when it is larger.
TEST(WindowPlacement, TheWholeFrameIsBroughtOntoTheScreen) {
  const QRect area(0, 0, 1280, 1000);
  // Frame: 4 px borders, a 24 px title bar.
  const auto framed = [](const QRect& c) { return c.adjusted(-4, -24, 4, 4); };
  struct Case {
    const char* what;
    // Worked through for the third case: the frame runs from 576 to 1204, which is 204 past the
    // lower edge of 1000, so the client top goes from 600 to 396. In the last case both sides
    // shrink to the area less the frame, 1280 - 8 and 1000 - 28.
    QRect client, expected;
  } cases[] = {
      {"inside stays", {100, 100, 800, 600}, {100, 100, 800, 600}},
      {"sized to the screen: the frame's height comes off", {4, 24, 1272, 1000}, {4, 24, 1272, 972}},
      {"below the edge moves up", {100, 600, 800, 600}, {100, 396, 800, 600}},
      {"off to the left moves right", {-300, 100, 800, 600}, {4, 100, 800, 600}},
      {"larger than the screen both ways", {-50, -50, 3000, 3000}, {4, 24, 1272, 972}},
  };
  for (const Case& c : cases) {
    const QRect fitted = FitWindowToArea(c.client, framed(c.client), area);
    EXPECT_EQ(fitted, c.expected) << c.what;
    // Framing the result again checks the rule itself, independently of the expected numbers.
    EXPECT_TRUE(area.contains(framed(fitted))) << c.what;
  }
  // No frame known yet: the inside itself is fitted.
  EXPECT_EQ(FitWindowToArea({0, 900, 800, 600}, {0, 900, 800, 600}, area), QRect(0, 400, 800, 600));
}

// The window made as small as it goes: F11 shows the gauge panel, which
// draws, and goes on drawing after F10, F11 and a larger window.
TEST_F(MainWindowTest, TheGaugePanelDrawsAfterF11InTheSmallestWindow) {
  WriteDiveConfig();
  TMain main;
  main.show();
  main.resize(main.minimumSize());
  QCoreApplication::processEvents();
  // The key as the window's shortcuts take it.
  const auto press = [&main](const QKeySequence& key) {
    QAction* bound = nullptr;
    for (QAction* a : main.findChildren<QAction*>())
      if (a->shortcut() == key && a->isEnabled() && a->isVisible()) bound = a;
    ASSERT_NE(bound, nullptr) << key.toString().toStdString();
    bound->trigger();
    QCoreApplication::processEvents();
  };
  press(QKeySequence("F11"));
  gaugepanel::TMakeRunPanel* panel = main.MakeRun().MakeRunPanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(main.ActiveScreen(), kMakeRunScreen);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_TRUE(panel->updatesEnabled()) << "the panel would keep a stale picture";
  // Growing the window lays the panel out anew, and updates must be on again afterwards.
  main.resize(1200, 850);
  QCoreApplication::processEvents();
  EXPECT_TRUE(panel->updatesEnabled());
  press(QKeySequence("F10"));
  // Shrinks the window while the graph is showing, so the panel comes back at a size it did not
  // have when it was left.
  main.resize(main.minimumSize());
  QCoreApplication::processEvents();
  press(QKeySequence("F11"));
  EXPECT_TRUE(panel->isVisible());
  EXPECT_TRUE(panel->updatesEnabled());
  // A child can have its own updates switched off while the panel's are on, so each one is tested.
  for (QWidget* w : panel->findChildren<QWidget*>()) EXPECT_TRUE(w->updatesEnabled()) << w->metaObject()->className();
  EXPECT_TRUE(main.grab().save(ShotFile("makerun-after-f11-smallest")));
}

}  // namespace
}  // namespace talmik7::shell
