#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <memory>

#include "Hwchannel.h"
#include "MainTestSupport.h"
#include "Makeruninfo.h"
#include "Registry.h"
#include "Resource.h"
#include "ShellTestSupport.h"
#include "gaugeedit/GaugeInfo.h"
#include "gaugepanel/GaugeCommands.h"
#include "gaugepanel/MakeRunPanel.h"
#include "gauges/Gauge.h"
#include "graph/model/GphData.h"
#include "graph/screen/GraphScreen.h"
#include "graph/view/RVGraph.h"
#include "makerun/MakeRunCommands.h"
#include "makerun/MakeRunConnection.h"
#include "makerun/RunLoopGlue.h"
#include "runfiles/Prnutils.h"
#include "runloop/RunLoop.h"
#include "shell/Main.h"
#include "vcl/Fonts.h"

namespace talmik7::shell {
namespace {

using platform::Registry;

class RestoreDefaultsTest : public test::ShellTest {
 protected:
  static void Disturb(TMain& main) {
    main.Action(TCommand::Smoothing_2)->trigger();
    main.Action(TCommand::DisplayMaxValues)->trigger();
    main.Action(TCommand::NumGraphs3)->trigger();
    main.Options().SetToolBarSize(16);
    main.ProgramSettings().SaveOnExit = false;
    main.Action(TCommand::RecursiveAction)->trigger();
    Registry reg;
    ASSERT_TRUE(reg.OpenKey(kMakeRunKey, true));
    reg.WriteInteger("MaxRuns", 9);
    SetDefaultRedline(7200);  // the redline in use
  }
  void TearDown() override {
    SetDefaultRedline(kInitialRedline);
    test::ShellTest::TearDown();
  }
};

TEST_F(RestoreDefaultsTest, NoChangesNothing) {
  TMain main;
  main.show();
  Disturb(main);
  prompt_->Answer(platform::IDNO);
  main.Action(TCommand::RestoreAllDefaults)->trigger();
  ASSERT_EQ(prompt_->Prompts().size(), 1u);
  EXPECT_EQ(prompt_->Prompts()[0].caption, "Are You Sure?");
  TRVGraph& g = *main.GraphView().Screen().Graph;
  EXPECT_EQ(g.GetData()->Smoothing, 2);
  EXPECT_EQ(g.View().LabelType, 1);
  EXPECT_EQ(main.Options().ToolBarSize(), 16);
  EXPECT_EQ(main.ProgramSettings().UserLevel, 1);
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
  main.Action(TCommand::RestoreAllDefaults)->trigger();

  TRVGraph& g = *main.GraphView().Screen().Graph;
  EXPECT_EQ(g.GetData()->Smoothing, 5);
  // The Novice level applied after the graph reset takes the run labels
  // and the mouse mode away again.
  EXPECT_EQ(g.View().LabelType, 0);
  EXPECT_EQ(g.View().ZoomMode, zmNone);
  EXPECT_EQ(g.GetData()->SelectedCF, 1);
  EXPECT_FALSE(g.View().DisplayCursor);
  EXPECT_EQ(main.Options().ToolBarSize(), 24);
  EXPECT_TRUE(main.ProgramSettings().SaveOnExit);
  EXPECT_EQ(main.ProgramSettings().Language, -1);
  EXPECT_EQ(main.ProgramSettings().UserLevel, 0);
  EXPECT_FALSE(main.Action(TCommand::GphProperties)->isVisible());
  EXPECT_TRUE(main.Action(TCommand::RecursiveAction)->isChecked());
  EXPECT_TRUE(main.Action(TCommand::SortRunsByName)->isChecked());
  EXPECT_TRUE(main.Action(TCommand::NumGraphs1)->isChecked());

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

// The data set's units, the make-run screen's gauge options and defaults, and
// its channels renamed and handed to the gauges.
TEST_F(RestoreDefaultsTest, YesResetsUnitsGaugeOptionsAndMakeRunChannels) {
  TMain main;
  main.show();
  TGphData& data = main.GraphView().GraphData();
  TUnitList known;
  LoadKnownUnits(known);
  data.Units[2] = std::move(known[15]);  // km/hr
  makerun::TMakeRunConnection& c = *main.MakeRun().Connection();
  c.GaugeDefaultTitles = false;
  c.GaugeDisplayUnits = false;
  c.GaugeAlignUnits = 3;
  c.FConfigGauges = false;
  SetDefaultRunName("Other");
  SetDefaultAltitude(100);
  SetDefaultRedline(6800);
  main.MakeRun().RunLoopGlue()->Loop().SetConnected(true);  // the channels stay while connected
  auto group = std::make_unique<THardware>();
  THWChannel rpm;
  rpm.id = ChannelType::RPM;
  rpm.name = "Stale";
  group->AddChannel(&rpm);
  c.Run().hardwareList.push_back(std::move(group));
  c.Run().BuildChannelIndex();
  c.DefaultGaugeFont.Name = "Arial";
  c.DefaultGaugeFont.Size = 30;
  // A dial of the engine speed on the panel, with a title and range of its own.
  gaugeedit::GAUGE_INFO info = gaugeedit::DrawnGaugeInfo(gaugeedit::gkHalf, 20, 20, 200, 200);
  info.ChannelId = ChannelType::RPM;
  gaugepanel::TMakeRunPanel& panel = *main.MakeRun().GaugeCommands()->Panel();
  auto* dial = qobject_cast<RGauge*>(panel.Control(panel.addGauge(info)));
  ASSERT_NE(dial, nullptr);
  dial->SetUpperTitle("Mine");
  dial->SetMaxValue(100);
  c.Run().redline = 6800;

  prompt_->Answer(platform::IDYES);
  main.Action(TCommand::RestoreAllDefaults)->trigger();

  EXPECT_EQ(data.Units[2]->id, 2);
  EXPECT_EQ(data.Units[2]->shortName, "mph");
  EXPECT_TRUE(c.GaugeDefaultTitles);
  EXPECT_TRUE(c.GaugeDisplayUnits);
  EXPECT_EQ(c.GaugeAlignUnits, 1);
  EXPECT_TRUE(c.FConfigGauges);
  EXPECT_EQ(GetDefaultRunName(), "RunFile");
  EXPECT_EQ(GetDefaultAltitude(), 4500);
  EXPECT_EQ(GetDefaultRedline(), 6800);
  SetDefaultRedline(kInitialRedline);
  EXPECT_EQ(c.DefaultGaugeFont, gaugeedit::RestoreDefaultGaugeFont());
  EXPECT_EQ(panel.DefaultGaugeFont(), c.DefaultGaugeFont);
  EXPECT_EQ(c.Run().channelIndex[0]->name, GetChannelString(ChannelType::RPM, 0));
  // The gauges take the channels' new names and ranges.
  EXPECT_EQ(dial->TitleUpper(), GetChannelString(ChannelType::RPM, 0));
  EXPECT_DOUBLE_EQ(dial->MaximumValue(), 6.8);  // the redline, in thousands as shown
  Registry reg;
  ASSERT_TRUE(reg.OpenKey(kMakeRunKey, false));
  EXPECT_EQ(reg.ReadInteger("DefaultRedline", 0), 6800);  // the redline in use, not reset
  EXPECT_EQ(reg.ReadString("DefaultFontName", ""), "Times New Roman");
  EXPECT_EQ(reg.ReadInteger("DefaultFontSize", 0), 12);
}

// What each tool bar of the window shows, as the operator sees it: the
// shown bars, each with the names of the buttons on it.
std::vector<std::string> ShownBars(TMain& main) {
  std::vector<std::string> shown;
  for (QToolBar* bar : main.findChildren<QToolBar*>()) {
    if (!bar->isVisible()) continue;
    std::string row = bar->objectName().toStdString() + ":";
    for (QAction* a : bar->actions()) {
      if (!a->isVisible() || a->isSeparator()) continue;
      row += " " + (a->objectName().isEmpty() ? a->text().toStdString() : a->objectName().toStdString());
    }
    shown.push_back(row);
  }
  std::sort(shown.begin(), shown.end());
  return shown;
}

// Tools > Restore Default Settings chosen from the menu with the keys, and
// answered Yes.
void RestoreFromTheToolsMenu(TMain& main, platform::ScriptedPrompt& prompt) {
  auto* tools = main.findChild<QMenu*>("ToolsMenu");
  ASSERT_NE(tools, nullptr);
  prompt.Clear();
  prompt.Answer(platform::IDYES);
  tools->popup(main.mapToGlobal(QPoint(60, 30)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(tools));
  QAction* item = main.Action(TCommand::RestoreAllDefaults);
  ASSERT_TRUE(tools->actions().contains(item));
  tools->setActiveAction(item);
  QTest::keyClick(tools, Qt::Key_Return);
  tools->close();
  QApplication::processEvents();
  ASSERT_EQ(prompt.Prompts().size(), 1u);
  EXPECT_EQ(prompt.Prompts()[0].caption, StrId(326, "Are You Sure?"));
}

// The columns of a label's picture holding anything but the background of
// its top left corner: where its text is drawn.
std::pair<int, int> InkColumns(QWidget* w) {
  const QImage shot = w->grab().toImage();
  const QRgb background = shot.pixel(0, 0);
  int first = shot.width(), last = -1;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      if (shot.pixel(x, y) != background) {
        first = std::min(first, x);
        last = std::max(last, x);
      }
  return {first, last};
}

// On a German system, Tools > Restore Default Settings titles the label over
// the summed-torque readout with the channel's name, "Summendrehmoment", in
// the restored 12 point gauge font. The shipped panel's label (155 pixels
// at 1,000) comes out 120 pixels wide on a panel of some 775: the word is
// wider than that and is drawn whole inside the label, not cut at both ends
// ("ummendrehmomen").
TEST_F(RestoreDefaultsTest, AGermanTitleWiderThanItsLabelIsDrawnWhole) {
  ::setenv("LC_ALL", "de_DE.UTF-8", 1);
  TMain main;
  main.show();
  ASSERT_EQ(GetLangOffset(), 7500);
  makerun::TMakeRunConnection& c = *main.MakeRun().Connection();
  main.MakeRun().RunLoopGlue()->Loop().SetConnected(true);  // the channels stay while connected
  auto group = std::make_unique<THardware>();
  THWChannel torque;
  torque.id = ChannelType::SummedTorque;
  torque.unitType = 10;
  group->AddChannel(&torque);
  c.Run().hardwareList.push_back(std::move(group));
  c.Run().BuildChannelIndex();
  gaugepanel::TMakeRunPanel& panel = *main.MakeRun().GaugeCommands()->Panel();
  gaugeedit::GAUGE_INFO info = gaugeedit::DrawnGaugeInfo(gaugeedit::gkLabel, 640, 55, 120, 34);
  info.ChannelId = ChannelType::SummedTorque;
  auto* label = qobject_cast<QLabel*>(panel.Control(panel.addGauge(info)));
  ASSERT_NE(label, nullptr);
  RestoreFromTheToolsMenu(main, *prompt_);
  EXPECT_TRUE(label->text().contains("Summendrehmoment")) << label->text().toStdString();
  EXPECT_EQ(label->font().family(), MakeFontPt("Times New Roman", 12).family());
  // Wider at that size than the label: the caption is drawn smaller.
  ASSERT_GT(QFontMetrics(label->font()).horizontalAdvance("Summendrehmoment"), label->contentsRect().width());
  label->grab().save(ShotFile("label-title-german"));
  const auto [first, last] = InkColumns(label);
  EXPECT_GT(first, 0);
  EXPECT_LT(last, label->width() - 1);
  ::unsetenv("LC_ALL");
  SetLangOffsetLangId(1033);
}

// Restored on the make-run screen at 1,600 and 1,024 pixels: each screen
// shows its own tool bars with its own buttons, as the screen shows them
// when it is entered, and Emergency Brake stays on the make-run bar.
TEST_F(RestoreDefaultsTest, EachScreenKeepsItsOwnToolBars) {
  WriteDiveConfig();
  for (const int width : {1600, 1024}) {
    SCOPED_TRACE(width);
    TMain main;
    main.show();
    main.setGeometry(0, 0, width, 700);
    main.ChangeTabSheet(kMakeRunScreen);
    QApplication::processEvents();

    RestoreFromTheToolsMenu(main, *prompt_);
    ASSERT_FALSE(HasFatalFailure());
    QApplication::processEvents();
    QToolBar* makeRunBar = main.findChild<QToolBar*>("MakeRunToolBar");
    EXPECT_TRUE(makeRunBar->grab().save(ShotFile(QString("restored-make-run-bar-%1").arg(width))));
    EXPECT_TRUE(main.grab().save(ShotFile(QString("restored-make-run-%1").arg(width))));
    const std::vector<std::string> restored = ShownBars(main);
    auto* brake = qobject_cast<QToolButton*>(makeRunBar->widgetForAction(main.Action(TCommand::EBrakeAction)));
    ASSERT_NE(brake, nullptr);
    EXPECT_TRUE(brake->isVisible()) << "Emergency Brake on the bar, not behind its overflow";
    EXPECT_TRUE(main.rect().contains(QRect(brake->mapTo(&main, QPoint(0, 0)), brake->size())));

    // The screens as they are entered.
    main.ChangeTabSheet(kGraphScreen);
    const std::vector<std::string> graphScreen = ShownBars(main);
    main.ChangeTabSheet(kMakeRunScreen);
    QApplication::processEvents();
    EXPECT_EQ(restored, ShownBars(main));

    // Restored on the graph screen, the graph screen's bars.
    main.ChangeTabSheet(kGraphScreen);
    RestoreFromTheToolsMenu(main, *prompt_);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(ShownBars(main), graphScreen);
    main.ChangeTabSheet(kMakeRunScreen);
    EXPECT_EQ(ShownBars(main), restored);
    main.ChangeTabSheet(kGraphScreen);
  }
}

}  // namespace
}  // namespace talmik7::shell
