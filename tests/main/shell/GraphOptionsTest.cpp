// The graph options dialog as the operator opens it from Display > Graph
// Options > Properties..., and its checks, channel menu and restore.
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

#include "CommandWalk.h"
#include "MainTestSupport.h"
#include "Registry.h"
#include "graph/screen/GraphOptions.h"
#include "graph/screen/GraphScreen.h"

namespace talmik7::shell {
namespace {

constexpr const char* kGraphKey = TGraphScreen::kGraphKey;

// The Properties... item as the operator reaches it in the menus.
QAction* PropertiesItem(TMain& main) {
  // The action alone is not enough: its menu path must also contain "Graph Options", so the same
  // action reached elsewhere doesn't count. Null means no such item was found, and callers assert
  // on it before triggering.
  for (const TReachedItem& r : ReachableItems(main))
    if (r.action == main.Action(TCommand::GphProperties) && r.path.contains("Graph Options")) return r.action;
  return nullptr;
}

// Counts the dialog's requests and answers as told.
class CountingApply : public TGraphOptionsApply {
 public:
  // The options passed in are ignored. A refused request is counted as well, so tests can tell
  // "asked and refused" from "not asked".
  bool ApplyGraphOptions(TGraphOptions&) override {
    ++calls;
    return answer;
  }
  int calls = 0;
  bool answer = true;
};

class GraphOptionsTest : public MainRunsTest {};

TEST_F(GraphOptionsTest, OperatorSetsGraphsMarginTitleAndMagnifierFromTheDisplayMenu) {
  LoadRuns(2);
  Main().show();
  Main().resize(1024, 700);
  QAction* item = PropertiesItem(Main());
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(item->isEnabled());
  TRVGraph& g = *Main().GraphView().Screen().Graph;
  // Start with the magnifier off. Were it already on, ticking the box in the dialog would change
  // nothing and the later checks would pass without the dialog having done any work.
  g.SetMagnifyer(false);
  const bool tree = Main().GraphView().Screen().TreeVisible;

  bool seen = false;
  // The handler is set before the item is triggered, because it runs while trigger() is still in
  // progress. The locals it captures by reference are therefore still alive.
  WhenModalShows([&](QWidget* w) {
    auto* d = qobject_cast<TGraphOptions*>(w);
    // A failed ASSERT in here leaves the lambda, not the test. The flag set after it lets the test
    // itself notice that the wrong window came up, or none.
    ASSERT_NE(d, nullptr);
    seen = true;
    // It shows the graph as it is, with nothing to apply yet.
    EXPECT_FALSE(d->GraphDialogApply->isEnabled());
    // The combo's index is one less than the number of graphs: index 0 stands for one graph.
    EXPECT_EQ(d->numGraphsCombo->currentIndex(), g.Scale().NumGraphs - 1);
    EXPECT_EQ(d->GraphBufferEdit->text(), QString::number(g.GetBuffer()));
    EXPECT_EQ(d->AxisButtons[0]->text(), "Speed");  // the stored default: speed on X
    // The edits lie in pairs, minimum then maximum for each axis, so edit 1 is the maximum of axis
    // 0. Texts are compared, so the two decimals must match too.
    EXPECT_EQ(d->ScaleEdits[1]->text(), QString::number(static_cast<double>(g.Scale().ScaleMax[0]), 'f', 2));
    for (int page = 0; page < 4; ++page) {
      d->PageControl1->setCurrentIndex(page);
      // Lets the newly selected page be laid out and painted before it is grabbed.
      QApplication::processEvents();
      EXPECT_TRUE(d->grab().save(ShotFile(QString("graph-options-page%1").arg(page + 1))));
    }
    d->PageControl1->setCurrentIndex(0);
    d->numGraphsCombo->setCurrentIndex(1);
    d->GraphBufferEdit->setText("12");
    d->magBoxChk->setChecked(true);
    // Checked before the title is typed, so the graph count, the margin or the magnifier must have
    // enabled Apply.
    EXPECT_TRUE(d->GraphDialogApply->isEnabled());
    d->topTitleEdit->setText("Bay 3");
    d->GraphDialogOK->click();
  });
  item->trigger();
  ASSERT_TRUE(seen);
  EXPECT_EQ(g.Scale().NumGraphs, 2);
  EXPECT_EQ(g.GetBuffer(), 12);
  EXPECT_TRUE(g.View().Magnifyer);
  EXPECT_TRUE(Main().Action(TCommand::MagBox)->isChecked());
  EXPECT_EQ(g.View().SubTitle, "Bay 3");
  EXPECT_EQ(Main().GraphView().Screen().TreeVisible, tree);
  EXPECT_TRUE(Main().grab().save(ShotFile("graph-options-applied")));
  // The titles, fonts and default channels are kept for the next start.
  platform::Registry reg;
  ASSERT_TRUE(reg.OpenKey(kGraphKey, false));
  EXPECT_EQ(reg.ReadString("TopTitle"), "Bay 3");
  EXPECT_TRUE(reg.ValueExists("MainTitleFontHeight"));
  // No axis was changed in the dialog, so OK stores the channels it opened with.
  EXPECT_EQ(reg.ReadInteger("Axis0ChannelID"), 2);
  EXPECT_EQ(reg.ReadInteger("Axis1ChannelID"), 13);
}

TEST_F(GraphOptionsTest, CancelLeavesTheGraphAndRestoreAskedNoChangesNothing) {
  LoadRuns(1);
  TRVGraph& g = *Main().GraphView().Screen().Graph;
  const int graphs = g.Scale().NumGraphs, margin = g.GetBuffer();
  // The answer has to be ready before the dialog opens, since the Restore click inside the handler
  // raises the prompt at once.
  prompt_->Answer(platform::IDNO);
  WhenModalShows([&](QWidget* w) {
    auto* d = qobject_cast<TGraphOptions*>(w);
    ASSERT_NE(d, nullptr);
    d->numGraphsCombo->setCurrentIndex(2);
    d->GraphBufferEdit->setText("40");
    d->graphDialogRestore->click();  // answered No
    EXPECT_EQ(d->GraphBufferEdit->text(), "40");
    EXPECT_EQ(d->numGraphsCombo->currentIndex(), 2);
    d->GraphDialogCancel->click();
  });
  QAction* item = PropertiesItem(Main());
  ASSERT_NE(item, nullptr);
  item->trigger();
  EXPECT_EQ(g.Scale().NumGraphs, graphs);
  EXPECT_EQ(g.GetBuffer(), margin);
  // One prompt in all: Restore asks once, and Cancel drops the edited values without asking. The
  // size is asserted first because the next line indexes the list.
  ASSERT_EQ(PromptTexts().size(), 1u);
  EXPECT_NE(PromptTexts()[0].find("restore the graph options"), std::string::npos);
}

TEST_F(GraphOptionsTest, RestoreAnsweredYesGivesTheGraphItsDefaults) {
  LoadRuns(1);
  TRVGraph& g = *Main().GraphView().Screen().Graph;
  // The graph count, smoothing and subtitle start away from their defaults, so each check after
  // Restore sees a real change.
  g.SetNumGraphs(3);
  g.GetData()->Smoothing = 2;
  g.SetSubTitle("Old");
  prompt_->Answer(platform::IDYES);
  WhenModalShows([&](QWidget* w) {
    auto* d = qobject_cast<TGraphOptions*>(w);
    ASSERT_NE(d, nullptr);
    d->graphDialogRestore->click();
    // Restore also reloads the dialog's own controls, not just the graph behind them.
    EXPECT_EQ(d->numGraphsCombo->currentIndex(), 0);
    EXPECT_EQ(d->smoothingCombo->currentIndex(), 5);
    d->GraphDialogCancel->click();  // Restore has applied already
  });
  QAction* item = PropertiesItem(Main());
  ASSERT_NE(item, nullptr);
  item->trigger();
  EXPECT_EQ(g.Scale().NumGraphs, 1);
  EXPECT_EQ(g.GetData()->Smoothing, 5);
  EXPECT_EQ(g.View().SubTitle, "");
  EXPECT_FALSE(g.Scale().AutoScaling);  // the manual scales the edits showed
  EXPECT_EQ(g.View().LabelType, 0);
}

// ---- the dialog's own rules ----

class GraphOptionsDialogTest : public test::ShellTest {
 protected:
  // The values are filled in before LoadControls, which carries them into the controls. Speed
  // stands on both X and Y1 on purpose, for the channel test. The fourteen edits get 0 to 13,
  // giving the seven axes the pairs 0/1, 2/3 up to 12/13, each with its minimum below its maximum,
  // so manual scaling is accepted until a test changes a pair.
  void SetUp() override {
    test::ShellTest::SetUp();
    dialog_ = std::make_unique<TGraphOptions>(nullptr, apply_);
    TGraphOptionValues& v = dialog_->Values;
    v.GraphCount = 3;
    v.AutoScaling = true;
    v.Buffer = 5;
    v.DefaultAxisIds = {ChannelType::Speed, ChannelType::Speed, ChannelType::Power};
    dialog_->LoadControls();
    for (int k = 0; k < 14; ++k) dialog_->ScaleEdits[static_cast<std::size_t>(k)]->setText(QString::number(k));
  }
  void TearDown() override {
    // The dialog goes before the base fixture is taken down. It calls apply_, which is declared
    // ahead of it and so outlives it.
    dialog_.reset();
    test::ShellTest::TearDown();
  }
  // Gives an empty string when nothing was asked, which is how the table below marks an accepted
  // case.
  std::string LastPrompt() const { return prompt_->Prompts().empty() ? "" : prompt_->Prompts().back().text; }
  CountingApply apply_;
  std::unique_ptr<TGraphOptions> dialog_;
};

TEST_F(GraphOptionsDialogTest, CollectSettingsChecksScalesMarginAndAirFuel) {
  const std::string scales = "Error in Min or Max Zoom Values\r\nPlease check the values.";
  const std::string margin = "Invalid Graph Data Margin Value.\r\nMust be a value between 0 and 90.";
  const std::string afr = "Invalid Air/Fuel Reference Value.\r\nMust be a value between 10 and 18.";
  const struct {
    bool manual;
    const char *xMin, *xMax, *buffer;
    bool afrOn;
    const char* afrText;
    std::string message;  // empty: accepted
  } cases[] = {
      {false, "junk", "", "5", false, "", ""},  // automatic scaling parses no edit
      {true, "5", "5", "5", false, "", scales},
      {true, "", "10", "5", false, "", scales},
      {true, "0", "10", "5", false, "", ""},
      {false, "0", "1", "90", false, "", ""},
      {false, "0", "1", "91", false, "", margin},
      {false, "0", "1", "-1", false, "", margin},
      {false, "0", "1", "abc", false, "", margin},
      {false, "0", "1", "5", false, "junk", ""},  // the reference line is off
      {false, "0", "1", "5", true, "9.9", afr},
      {false, "0", "1", "5", true, "18.5", afr},
      {false, "0", "1", "5", true, "x", afr},
      {false, "0", "1", "5", true, "14.7", ""},
  };
  // Prompts are cleared per case, so the last one belongs to this case. Only the pair of axis 0
  // varies; the other twelve edits keep their valid values from SetUp, so a scale error can come
  // from this pair alone.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.xMin) + "/" + c.xMax + " margin " + c.buffer + " afr " + c.afrText);
    prompt_->Clear();
    dialog_->manScaleChk->setChecked(c.manual);
    dialog_->ScaleEdits[0]->setText(c.xMin);
    dialog_->ScaleEdits[1]->setText(c.xMax);
    dialog_->GraphBufferEdit->setText(c.buffer);
    dialog_->CheckBoxAFRBaseline->setChecked(c.afrOn);
    dialog_->EditAFRBaseline->setText(c.afrText);
    const int applied = apply_.calls;
    // The handler is called directly, not through the button. Apply is enabled first so that
    // finding it disabled afterwards proves that the accepted case switched it off.
    dialog_->GraphDialogApply->setEnabled(true);
    dialog_->GraphDialogApplyClick();
    EXPECT_EQ(LastPrompt(), c.message);
    EXPECT_EQ(apply_.calls, applied + (c.message.empty() ? 1 : 0));
    if (c.message.empty()) {
      EXPECT_FALSE(dialog_->GraphDialogApply->isEnabled());
      EXPECT_EQ(dialog_->Values.AutoScaling, !c.manual);
    }
  }
  // The value comes from the last case; the refused ones before it must not have prevented it from
  // being stored.
  EXPECT_FLOAT_EQ(dialog_->Values.AFRBaseline, 14.7f);
  EXPECT_EQ(dialog_->Values.GraphCount, 3);  // shown as a count again after collecting
}

TEST_F(GraphOptionsDialogTest, ApplyRefusedKeepsTheDialogOpenAndApplyEnabled) {
  apply_.answer = false;
  // The dialog must be on screen first, or the later visibility check could not tell a dialog kept
  // open from one never shown.
  dialog_->show();
  dialog_->changesMade();
  dialog_->GraphDialogApplyClick();
  EXPECT_TRUE(dialog_->GraphDialogApply->isEnabled());
  dialog_->GraphDialogOKClick();
  EXPECT_TRUE(dialog_->isVisible());
  // Apply and OK asked once each: after a refusal the changes still count as unapplied, so OK
  // tries again.
  EXPECT_EQ(apply_.calls, 2);
}

// X plus two Y axes per graph are in use: 3 graphs give 7 axes, 2 give 5, 1 gives 3. Edit k
// belongs to axis k / 2, so with one graph edits 0 to 5 are enabled and 6 to 13 are not.
TEST_F(GraphOptionsDialogTest, ScaleEditsFollowTheNumberOfGraphs) {
  dialog_->manScaleChk->setChecked(true);
  EXPECT_FALSE(dialog_->autoScaleChk->isChecked());
  const struct {
    int graphs;
    int enabledAxes;
  } cases[] = {{3, 7}, {2, 5}, {1, 3}};
  for (const auto& c : cases) {
    dialog_->numGraphsCombo->setCurrentIndex(c.graphs - 1);
    for (int k = 0; k < 14; ++k)
      EXPECT_EQ(dialog_->ScaleEdits[static_cast<std::size_t>(k)]->isEnabled(), k / 2 < c.enabledAxes)
          << c.graphs << " graphs, edit " << k;
  }
  dialog_->autoScaleChk->setChecked(true);
  EXPECT_FALSE(dialog_->manScaleChk->isChecked());
  for (QLineEdit* e : dialog_->ScaleEdits) EXPECT_FALSE(e->isEnabled());
}

TEST_F(GraphOptionsDialogTest, AChannelStandsOnOneYAxisOnly) {
  // Loading keeps the doubled Speed as it was given; the rule acts when a channel is chosen.
  EXPECT_EQ(dialog_->AxisButtons[1]->text(), "Speed");
  // Speed chosen for X empties the Y1 button that showed it.
  dialog_->AxisSelection(0);
  EXPECT_TRUE(dialog_->ChannelItems[1]->isVisible());   // TIME
  EXPECT_FALSE(dialog_->ChannelItems[0]->isVisible());  // NONE
  // AxisSelection shows the menu without waiting and remembers the axis. Hiding the menu keeps
  // that axis, so the item triggered next still applies to it.
  dialog_->ChannelMenu->hide();
  dialog_->ChannelItems[2]->trigger();  // SPEED
  EXPECT_EQ(dialog_->AxisTags[0], ChannelType::Speed);
  EXPECT_EQ(dialog_->AxisTags[1], ChannelType::None);
  EXPECT_EQ(dialog_->AxisButtons[1]->text(), "None");
  // Power chosen for Y3 leaves Y2, which held it.
  dialog_->AxisSelection(3);
  EXPECT_FALSE(dialog_->ChannelItems[1]->isVisible());
  dialog_->ChannelMenu->hide();
  dialog_->ChannelItems[6]->trigger();  // POWER
  EXPECT_EQ(dialog_->AxisTags[3], ChannelType::Power);
  EXPECT_EQ(dialog_->AxisTags[2], ChannelType::None);
  // Loading the graphed channels.
  dialog_->GraphedAxisIds = {ChannelType::RPM,  ChannelType::Power, ChannelType::Torque, ChannelType::None,
                             ChannelType::None, ChannelType::None,  ChannelType::AirFuel};
  dialog_->LoadCurrentBtnClick();
  EXPECT_EQ(dialog_->AxisButtons[0]->text(), "Engine Speed");
  EXPECT_EQ(dialog_->AxisTags[6], ChannelType::AirFuel);
  // Collecting copies the axis tags into the default ids. Scaling is still automatic here, so no
  // scale edit can stop it.
  ASSERT_TRUE(dialog_->CollectSettings());
  EXPECT_EQ(dialog_->Values.DefaultAxisIds, dialog_->GraphedAxisIds);
}

TEST_F(GraphOptionsDialogTest, DefaultAxesFromTheSettingsAndFontRanges) {
  // None stored: speed on X, power on Y1.
  EXPECT_EQ(TGraphScreen::ReadDefaultAxisIds(), (std::array<ChannelId, 7>{ChannelType::Speed, ChannelType::Power}));
  // A stored None must be read back as None, not replaced by the power default that Y1 gets when
  // nothing is stored.
  TGraphScreen::WriteDefaultAxisIds({ChannelType::RPM, ChannelType::None, ChannelType::Torque});
  EXPECT_EQ(TGraphScreen::ReadDefaultAxisIds(),
            (std::array<ChannelId, 7>{ChannelType::RPM, ChannelType::None, ChannelType::Torque}));

  // A size slightly outside the range moves the range and keeps its width: 10 to 24 with size 6
  // becomes 6 to 20, and 8 to 16 with 18 becomes 10 to 18. Sizes 40 and 0 leave the range as it
  // is.
  const struct {
    int a, b, s, lo, hi;
  } ranges[] = {{10, 24, 6, 6, 20}, {10, 24, 40, 10, 24}, {10, 24, 12, 10, 24}, {8, 16, 18, 10, 18}, {8, 20, 0, 8, 20}};
  for (const auto& r : ranges)
    EXPECT_EQ(TGraphOptions::FontSizeRange(r.a, r.b, r.s), std::make_pair(r.lo, r.hi)) << r.s;
}

TEST_F(GraphOptionsDialogTest, AFontChosenReachesItsSampleAndEnablesApply) {
  // Switched off first, so that the last check shows the font choice enabling it.
  dialog_->GraphDialogApply->setEnabled(false);
  WhenModalShows([](QWidget* w) {
    auto* picker = qobject_cast<TGraphFontPicker*>(w);
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->Size->minimum(), 8);
    EXPECT_EQ(picker->Size->maximum(), 16);
    picker->Size->setValue(14);
    picker->Bold->setChecked(true);
    picker->accept();
  });
  // The button, the stored font and the sample share index 3. The click returns after the handler
  // has accepted the picker, so the results can be read straight away.
  dialog_->FontButtons[3]->click();  // axis labels
  const QFont& f = dialog_->Values.Fonts[3].Font;
  EXPECT_TRUE(f.bold());
  // 14 * 96 / 72 is 18.67, rounded to 19. QFont reports -1 here for a font sized in points, so the
  // size must have been set in pixels.
  EXPECT_EQ(f.pixelSize(), 19);  // 14 points at 96 dpi
  EXPECT_EQ(dialog_->FontSamples[3]->font(), f);
  EXPECT_TRUE(dialog_->GraphDialogApply->isEnabled());
}

}  // namespace
}  // namespace talmik7::shell
