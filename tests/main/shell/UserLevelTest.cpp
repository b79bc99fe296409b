/*
 * Checks that the user level decides which commands, panels and graph modes the main window
 * offers. One test reads the level set by itself. The others build a TMain: one moves a shown
 * window between levels through the menu item and ApplyUserLevel, the other starts the window from
 * a level stored in the registry.
 */
#include <QAction>
#include <QSplitter>
#include <QSplitterHandle>

#include "Registry.h"
#include "ShellTestSupport.h"
#include "graph/screen/GraphScreen.h"
#include "graph/view/RVGraph.h"
#include "runfiles/RunFileCommands.h"
#include "shell/Main.h"

namespace talmik7::shell {
namespace {

using platform::Registry;

class UserLevelTest : public test::ShellTest {};

// Save Template is governed too, but its File menu item is the make-run
// screen's: on the graph screen the level shows in OffersTemplateSaving.
const char* const kGoverned[] = {"GphProperties", "Negative",   "MagBox",           "CrsrOptions", "Cursor",
                                 "ZoomMode",      "PanMode",    "BWMode",           "ResetColors", "EditMode",
                                 "ConfigGauge",   "ChangePIDs", "TorqueCalibAction"};

TEST_F(UserLevelTest, SetHoldsNoviceAndAdvanced) {
  TUserLevelSet set;
  ASSERT_EQ(set.Count(), 2);
  EXPECT_EQ(set.Current, 1);
  EXPECT_EQ(set.Level(0)->Name, "Novice Mode");
  EXPECT_EQ(set.Level(1)->Hint, "Click Here to Enter Advanced Mode.");
  EXPECT_EQ(set.Level(0)->Tree, 0);
  EXPECT_EQ(set.Level(1)->TorqueCalibration, 1);
  // Index 2 is one past the last level and gives a null pointer, so a caller has to test the
  // result.
  EXPECT_EQ(set.Level(2), nullptr);
  // A default TUserLevel is not the novice one: its Tree is 1, where level 0 of the set has 0.
  TUserLevel fresh;
  EXPECT_EQ(fresh.Tree, 1);
  EXPECT_EQ(fresh.ResetColours, 0);
}

TEST_F(UserLevelTest, NoviceHidesAndAdvancedShowsAgain) {
  TMain main;
  main.show();
  TRVGraph& graph = *main.GraphView().Screen().Graph;
  // Cursor and pan are switched on first, so that the checks after the change prove level 0 ends
  // modes already running and does not merely hide their commands.
  main.Action(TCommand::Cursor)->trigger();
  ASSERT_TRUE(graph.View().DisplayCursor);
  main.Action(TCommand::PanMode)->trigger();
  ASSERT_EQ(graph.View().ZoomMode, zmPan);

  main.Options().UserLevelItems()[0]->trigger();
  EXPECT_EQ(main.ProgramSettings().UserLevel, 0);
  EXPECT_TRUE(main.Options().UserLevelItems()[0]->isChecked());
  EXPECT_FALSE(main.Options().UserLevelItems()[1]->isChecked());
  for (const char* name : kGoverned) EXPECT_FALSE(main.Action(*CommandByName(name))->isVisible()) << name;
  EXPECT_FALSE(main.Options().OffersTemplateSaving());
  EXPECT_FALSE(main.RunFiles().TreePanel()->isVisible());
  // In a QSplitter, handle(0) is always hidden, so the bar between the first two widgets is
  // handle(1).
  EXPECT_FALSE(main.RunFiles().Splitter()->handle(1)->isVisible());
  EXPECT_FALSE(graph.View().DisplayCursor);
  EXPECT_EQ(graph.View().ZoomMode, zmNone);
  EXPECT_EQ(graph.View().LabelType, 0);
  EXPECT_FALSE(main.Action(TCommand::ZoomMode)->isChecked());
  EXPECT_FALSE(main.Action(TCommand::PanMode)->isChecked());
  EXPECT_TRUE(main.Action(TCommand::DisplayNothing)->isChecked());

  // Applying the current level again does no harm.
  main.Options().ApplyUserLevel(0);
  EXPECT_FALSE(main.Action(TCommand::Cursor)->isVisible());

  // Going back to level 1 restores what can be seen, not what was running: pan was on before level
  // 0, yet PanMode stays unchecked.
  main.Options().ApplyUserLevel(1);
  for (const char* name : kGoverned) EXPECT_TRUE(main.Action(*CommandByName(name))->isVisible()) << name;
  EXPECT_TRUE(main.Options().OffersTemplateSaving());
  EXPECT_FALSE(main.Action(TCommand::SaveTemplate)->isVisible());  // the graph screen
  EXPECT_TRUE(main.RunFiles().TreePanel()->isVisible());
  EXPECT_TRUE(main.RunFiles().Splitter()->handle(1)->isVisible());
  EXPECT_FALSE(main.Action(TCommand::ZoomMode)->isChecked());
  EXPECT_FALSE(main.Action(TCommand::PanMode)->isChecked());

  // Out of range does nothing.
  main.Options().ApplyUserLevel(2);
  main.Options().ApplyUserLevel(-1);
  EXPECT_EQ(main.ProgramSettings().UserLevel, 1);
}

TEST_F(UserLevelTest, StoredLevelOutOfRangeStartsAdvanced) {
  for (const int stored : {5, 0}) {
    {
      // The inner block destroys this Registry before TMain is built, so the stored level is in
      // place when the window starts.
      Registry reg;
      ASSERT_TRUE(reg.OpenKey(kProgramKey, true));
      reg.WriteInteger("UserLevel", stored);
    }
    TMain main;
    main.ProgramSettings().SaveOnExit = false;
    main.show();
    // The stored 5 has no level and becomes 1. The stored 0 is valid and must stay 0, which shows
    // that the fallback does not replace every stored value.
    EXPECT_EQ(main.ProgramSettings().UserLevel, stored == 5 ? 1 : 0) << stored;
    EXPECT_EQ(main.Action(TCommand::GphProperties)->isVisible(), stored == 5) << stored;
  }
}

}  // namespace
}  // namespace talmik7::shell
