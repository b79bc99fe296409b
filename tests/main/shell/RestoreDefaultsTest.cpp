#include <QAction>

#include "Registry.h"
#include "ShellTestSupport.h"
#include "graph/GphData.h"
#include "graph/GraphScreen.h"
#include "graph/RVGraph.h"
#include "shell/Main.h"

namespace talmik7::shell {
namespace {

using platform::Registry;

class RestoreDefaultsTest : public test::ShellTest {
 protected:
  static void Disturb(TMain& main) {
    main.Action("Smoothing_2")->trigger();
    main.Action("DisplayMaxValues")->trigger();
    main.Action("NumGraphs3")->trigger();
    main.SetToolBarSize(16);
    main.SaveOnExit = false;
    main.Action("RecursiveAction")->trigger();
    Registry reg;
    ASSERT_TRUE(reg.OpenKey(kMakeRunKey, true));
    reg.WriteInteger("MaxRuns", 9);
    reg.WriteInteger("DefaultRedline", 7200);
  }
};

TEST_F(RestoreDefaultsTest, NoChangesNothing) {
  TMain main;
  main.show();
  Disturb(main);
  prompt_->Answer(platform::IDNO);
  main.Action("RestoreAllDefaults")->trigger();
  ASSERT_EQ(prompt_->Prompts().size(), 1u);
  EXPECT_EQ(prompt_->Prompts()[0].caption, "Are You Sure?");
  TRVGraph& g = *main.GraphScreen->Graph;
  EXPECT_EQ(g.GetData()->Smoothing, 2);
  EXPECT_EQ(g.LabelType, 1);
  EXPECT_EQ(main.GetToolBarSize(), 16);
  EXPECT_EQ(main.UserLevel, 1);
  Registry reg;
  ASSERT_TRUE(reg.OpenKey(kMakeRunKey, false));
  EXPECT_EQ(reg.ReadInteger("MaxRuns", 0), 9);
  EXPECT_FALSE(reg.ValueExists("DefaultRunName"));
}

TEST_F(RestoreDefaultsTest, YesWritesMakeRunDefaultsAndResetsTheLiveState) {
  TMain main;
  main.show();
  Disturb(main);
  prompt_->Answer(platform::IDYES);
  main.RestoreDefaultSettings1Click();

  TRVGraph& g = *main.GraphScreen->Graph;
  EXPECT_EQ(g.GetData()->Smoothing, 5);
  // The Novice level applied after the graph reset takes the run labels
  // and the mouse mode away again.
  EXPECT_EQ(g.LabelType, 0);
  EXPECT_EQ(g.ZoomMode, zmNone);
  EXPECT_EQ(g.GetData()->SelectedCF, 1);
  EXPECT_FALSE(g.DisplayCursor);
  EXPECT_EQ(main.GetToolBarSize(), 24);
  EXPECT_TRUE(main.SaveOnExit);
  EXPECT_EQ(main.Language, -1);
  EXPECT_EQ(main.UserLevel, 0);
  EXPECT_FALSE(main.Action("GphProperties")->isVisible());
  EXPECT_TRUE(main.Action("RecursiveAction")->isChecked());
  EXPECT_TRUE(main.Action("SortRunsByName")->isChecked());
  EXPECT_TRUE(main.Action("NumGraphs1")->isChecked());

  Registry reg;
  ASSERT_TRUE(reg.OpenKey(kMakeRunKey, false));
  EXPECT_TRUE(reg.ReadBool("GaugeDefaultTitles", false));
  EXPECT_TRUE(reg.ReadBool("GaugeDisplayUnits", false));
  EXPECT_EQ(reg.ReadInteger("GaugeAlignUnits", 0), 1);
  EXPECT_EQ(reg.ReadInteger("MaxRuns", 0), 4);
  EXPECT_TRUE(reg.ReadBool("GraphData", false));
  EXPECT_TRUE(reg.ReadBool("HoldBaseLine", false));
  EXPECT_TRUE(reg.ReadBool("ConfigGauges", false));
  EXPECT_EQ(reg.ReadString("DefaultRunName", ""), "RunFile");
  EXPECT_EQ(reg.ReadInteger("DefaultRunAltitude", 0), 4500);
  EXPECT_EQ(reg.ReadInteger("DefaultRedline", 0), 7200);
}

}  // namespace
}  // namespace talmik7::shell
