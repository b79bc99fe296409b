// The main window's graph page: view settings read from the registry, runs
// loaded from byte-built files, the recent lists, the data request, the
// correction-factor and smoothing commands, removing runs, run information,
// and the main road: the program started with three run files of known
// physics shows each run's power within 1 %.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSlider>
#include <QSplitter>
#include <QTreeWidgetItem>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ConstantPowerPull.h"
#include "GraphTestSupport.h"
#include "Registry.h"
#include "Resource.h"
#include "RunFileBuilder.h"
#include "Solmet32.h"
#include "TempDir.h"
#include "UserPrompt.h"
#include "graph/screen/GraphScreen.h"
#include "graph/view/MagBox.h"
#include "graph/view/MultiLabel.h"
#include "graph/view/RunListView.h"
#include "shell/Main.h"

namespace talmik7 {
namespace {

using platform::Registry;

using test::ConstantPowerPull;

// The window around a page of its own: the page's own font reader, the run
// information form answered by `runInfo`.
struct TStandaloneWindow : TGraphScreenWindow {
  // Status messages are kept instead of shown; each call replaces the text before it.
  void SetStatusText(const QColor&, const QString& text, int) override { status = text; }
  void UpdateReopenMenu() override {}
  // Fonts are read by the page's own static reader, so a page can load its settings with no main
  // window behind it.
  void ReadFont(const platform::Registry& reg, const std::string& prefix, TGraphFont& font) override {
    TGraphScreen::ReadGraphFont(reg, prefix, font);
  }
  bool CleanRpmData() override { return false; }
  // An empty std::function throws when called, so a test that sets no runInfo gets no form and no
  // change to the run.
  void ShowRunInfo(TRunData& run, TUnitList& units, const std::function<void()>& apply) override {
    if (runInfo) runInfo(run, units, apply);
  }
  QString status;
  // Plays the run information form. It may change the run in place and must call the last argument
  // itself for the screen to refresh.
  std::function<void(TRunData&, TUnitList&, const std::function<void()>&)> runInfo;
};

// Fixture for a graph page with or without the main window. window_ is declared before screen_
// because the screen is built on a reference to it and must be destroyed first. Registry values
// have to be written before Screen() or TMain is called, since the settings are read while those
// are set up.
class GraphScreenTest : public ::testing::Test {
 protected:
  // The application comes first, as no QWidget may be created without one. The scripted prompt
  // records each message, so the tests can compare its text instead of waiting for a user to close
  // a box.
  void SetUp() override {
    test::EnsureApplication();
    InitSolmet32();
    prompt_ = std::make_unique<platform::ScriptedPrompt>();
  }
  // Takes things down in the reverse order of their use: the screen before the page it was built
  // on, and the library set up by InitSolmet32 last, when no page is left.
  void TearDown() override {
    screen_.reset();
    page_.reset();
    prompt_.reset();
    FreeSolmet32();
  }
  // The page on its own, its settings read.
  TGraphScreen& Screen() {
    // The old screen has to go before page_ is assigned, because that assignment destroys the
    // widget it was built on. A second call therefore gives a new page that reads the registry
    // afresh, and a reference from an earlier call is dead.
    screen_.reset();
    page_ = std::make_unique<QWidget>();
    page_->resize(900, 600);
    // The empty THost names no splitters; the test of MaxGraph builds its own screen to supply
    // them.
    screen_ = std::make_unique<TGraphScreen>(page_.get(), page_.get(), window_, TGraphScreen::THost{});
    // No layout manages this page, so the places are set by hand: the list takes the top 100
    // pixels and the graph the other 500 of the 600.
    screen_->ListView1->setGeometry(0, 0, 900, 100);
    screen_->Graph->setGeometry(0, 100, 900, 500);
    screen_->LoadGraphSettings();
    return *screen_;
  }
  // Returns void because gtest's ASSERT macros need that. A failed ASSERT leaves only this helper,
  // so the calling test still goes on.
  static void WriteGraphValues(const std::function<void(Registry&)>& write) {
    Registry reg;
    ASSERT_TRUE(reg.OpenKey(TGraphScreen::kGraphKey, true));
    write(reg);
    reg.CloseKey();
  }
  // Writes a run file into the temporary folder and returns its path. The run's title is "Pull "
  // and the name, so "a.drf" gives "Pull a.drf". A name with a folder in it, such as "d0/r0.drf",
  // needs that folder made beforehand.
  std::string Run(const std::string& name, double hp = 200) {
    ConstantPowerPull pull;
    pull.hp = hp;
    return pull.Builder("Pull " + name).WriteTo(dir_.File(name));
  }

  test::TempDir dir_;
  std::unique_ptr<platform::ScriptedPrompt> prompt_;
  std::unique_ptr<QWidget> page_;
  TStandaloneWindow window_;
  std::unique_ptr<TGraphScreen> screen_;
};

// Each case starts from an empty key and a new page. A value outside its range falls back to the
// default and not to the nearest limit: a stored margin of 95 gives 5, not 90.
TEST_F(GraphScreenTest, StoredViewValuesAreClampedToTheirRanges) {
  struct Case {
    const char* what;
    std::function<void(Registry&)> write;
    std::function<void(const TRVGraph&)> check;
  };
  const std::vector<Case> cases = {
      {"nothing stored", [](Registry&) {},
       [](const TRVGraph& g) {
         // The array names two axes; the other five are value-initialised, so this also checks
         // that nothing else is assigned by default.
         EXPECT_EQ(g.GetData()->AxisChannels, (std::array<ChannelId, 7>{ChannelType::Speed, ChannelType::Power}));
         EXPECT_EQ(g.GetData()->SelectedCF, 1);
         EXPECT_EQ(g.GetData()->Smoothing, 5);
         EXPECT_EQ(g.View().LabelType, 2);
         EXPECT_EQ(g.Scale().NumGraphs, 1);
         EXPECT_EQ(g.GetBuffer(), 5);
         EXPECT_FALSE(g.Scale().ShowNegative);
         EXPECT_TRUE(g.Scale().AutoScaling);
       }},
      {"out of range",
       [](Registry& r) {
         r.WriteInteger("Correction", 7);
         r.WriteInteger("LabelType", 9);
         r.WriteInteger("NumGraphs", 4);
         r.WriteInteger("DataMargin", 95);
       },
       [](const TRVGraph& g) {
         EXPECT_EQ(g.GetData()->SelectedCF, 1);
         EXPECT_EQ(g.View().LabelType, 2);
         EXPECT_EQ(g.Scale().NumGraphs, 1);
         EXPECT_EQ(g.GetBuffer(), 5);
       }},
      {"no graphs and a negative margin",
       [](Registry& r) {
         r.WriteInteger("NumGraphs", 0);
         r.WriteInteger("DataMargin", -1);
         r.WriteInteger("Correction", -1);
       },
       [](const TRVGraph& g) {
         EXPECT_EQ(g.Scale().NumGraphs, 1);
         EXPECT_EQ(g.GetBuffer(), 5);
         EXPECT_EQ(g.GetData()->SelectedCF, 1);
       }},
      {"one axis stored", [](Registry& r) { r.WriteInteger("Axis3ChannelID", 21); },
       [](const TRVGraph& g) {
         // A single stored axis is enough to switch off the default pair: axes 0 and 1 become None
         // here instead of Speed and Power.
         EXPECT_EQ(g.GetData()->AxisChannels, (std::array<ChannelId, 7>{ChannelType::None, ChannelType::None,
                                                                        ChannelType::None, ChannelType::Torque}));
       }},
      {"in range, a value of the wrong type",
       [](Registry& r) {
         r.WriteInteger("Correction", 2);
         r.WriteInteger("LabelType", 5);
         r.WriteInteger("NumGraphs", 3);
         // 90 is still accepted, while the 95 of an earlier case was not.
         r.WriteInteger("DataMargin", 90);
         // Text where a number is expected must not stop the loading: Smoothing takes its default
         // of 5 and the other values of this case are still read.
         r.WriteString("Smoothing", "three");
         r.WriteBool("Negative", true);
       },
       [](const TRVGraph& g) {
         EXPECT_EQ(g.GetData()->SelectedCF, 2);
         EXPECT_EQ(g.View().LabelType, 5);
         EXPECT_EQ(g.Scale().NumGraphs, 3);
         EXPECT_EQ(g.GetBuffer(), 90);
         EXPECT_EQ(g.GetData()->Smoothing, 5);
         EXPECT_TRUE(g.Scale().ShowNegative);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this the values of the case before would still be there, and the "one axis stored"
    // case, for one, would run with the negative margin written before it.
    Registry().DeleteKey(TGraphScreen::kGraphKey);
    WriteGraphValues(c.write);
    // Screen() must come after the write, as it reads the key while building the page.
    c.check(*Screen().Graph);
  }
}

TEST_F(GraphScreenTest, SavedViewSettingsComeBackAndTheActionsFollow) {
  {
    // The block ends the life of this reference before the next Screen() call destroys the page it
    // refers to.
    TGraphScreen& s = Screen();
    s.Graph->SetNumGraphs(2);
    s.Graph->SetLabelType(1);
    s.Graph->SetZoomMode(zmPan);
    s.Graph->SetBuffer(12);
    s.Graph->SetRatio(1, 2.5f);
    s.Graph->GetData()->Smoothing = 3;
    s.Graph->GetData()->SelectedCF = 2;
    Registry reg;
    ASSERT_TRUE(reg.OpenKey(TGraphScreen::kGraphKey, true));
    s.SaveGraphSettings(reg);
  }
  // A second page, built from nothing but the registry, so whatever matches below went through
  // SaveGraphSettings and back.
  TGraphScreen& s = Screen();
  EXPECT_EQ(s.Graph->Scale().NumGraphs, 2);
  EXPECT_EQ(s.Graph->View().LabelType, 1);
  EXPECT_EQ(s.Graph->View().ZoomMode, zmPan);
  EXPECT_EQ(s.Graph->GetBuffer(), 12);
  EXPECT_FLOAT_EQ(s.Graph->GetRatio(1), 2.5f);
  // The checks mirror the graph.
  EXPECT_TRUE(s.Action(TCommand::NumGraphs2)->isChecked());
  // Label type 1 belongs to the maximum values; the options test pairs type 3 with the titles in
  // the same way.
  EXPECT_TRUE(s.Action(TCommand::DisplayMaxValues)->isChecked());
  EXPECT_TRUE(s.Action(TCommand::PanMode)->isChecked());
  EXPECT_TRUE(s.Action(TCommand::Smoothing_3)->isChecked());
  EXPECT_EQ(s.SmoothingTrackBar->value(), 3);
  EXPECT_EQ(s.SmoothingValueLabel->text(), " 3 ");
  EXPECT_EQ(s.CFCombo->currentIndex(), 2);
  ASSERT_EQ(s.CorrectionFactor1->actions().size(), 6);
  EXPECT_TRUE(s.CorrectionFactor1->actions()[2]->isChecked());
  EXPECT_TRUE(s.CorrectionFactor2->actions()[2]->isChecked());
  EXPECT_EQ(s.CorrectionFactor1->actions()[1]->text(), "SAE");
  // Shortcuts of the table; the quick-move box is present but off.
  EXPECT_EQ(s.Action(TCommand::ZoomMode)->shortcut(), QKeySequence("Ctrl+Z"));
  EXPECT_EQ(s.Action(TCommand::Rescale)->shortcut(), QKeySequence("Ctrl+R"));
  EXPECT_EQ(s.Action(TCommand::NoCleanRPM)->shortcut(), QKeySequence("Alt+F8"));
  EXPECT_EQ(s.Action(TCommand::GraphEgg)->shortcut(), QKeySequence("Ctrl+Alt+S"));
  EXPECT_FALSE(s.Action(TCommand::QMBox)->isEnabled());
  EXPECT_TRUE(s.Action(TCommand::GphProperties)->isEnabled());
}

// Thirteen files are spread over seven folders, so the limits of ten files, five folders and
// twelve runs are each passed at a different point.
TEST_F(GraphScreenTest, RecentListsAndTheRunLimit) {
  TGraphScreen& s = Screen();
  std::vector<std::string> paths;
  for (int i = 0; i < 13; ++i) {
    // The remainder makes folders repeat: r0 and r7 share d0, r3 and r10 share d3. Traced, files 2
    // to 6 leave d2, d3, d4, d5, d6; then 7 to 10 bring back d0, d1, d2 and d3 at the end, each
    // pushing out the oldest, which leaves d6, d0, d1, d2, d3.
    const std::string sub = "d" + std::to_string(i % 7);
    std::filesystem::create_directories(dir_.Path() + "/" + sub);
    paths.push_back(Run(sub + "/r" + std::to_string(i) + ".drf", 150 + i));
  }
  s.AddRunToGraph(paths[0]);
  s.AddRunToGraph(paths[1]);
  s.AddRunToGraph(paths[0]);  // the same file again: moved to the end, not doubled
  EXPECT_EQ(s.RecentFiles, (std::vector<std::string>{paths[1], paths[0]}));
  EXPECT_EQ(s.RecentFolders, (std::vector<std::string>{dir_.Path() + "/d1/", dir_.Path() + "/d0/"}));
  // The repeated file is a third run; 2..10 make twelve.
  for (int i = 2; i <= 10; ++i) s.AddRunToGraph(paths[static_cast<std::size_t>(i)]);
  // Three runs from the calls above and nine from the loop. The repeated file counts twice here
  // but once in the recent list.
  ASSERT_EQ(s.Graph->GetData()->NumRuns(), 12);
  // Ten files at most: the eleventh distinct one pushed out the oldest (1).
  std::vector<std::string> files = {paths[0]};
  for (int i = 2; i <= 10; ++i) files.push_back(paths[static_cast<std::size_t>(i)]);
  EXPECT_EQ(s.RecentFiles, files);
  // Five folders, each once, the latest last.
  EXPECT_EQ(s.RecentFolders, (std::vector<std::string>{dir_.Path() + "/d6/", dir_.Path() + "/d0/", dir_.Path() + "/d1/",
                                                       dir_.Path() + "/d2/", dir_.Path() + "/d3/"}));
  EXPECT_EQ(s.ListView1->RowCount(), 12);

  // A 13th run changes nothing but is named in a note on the limit.
  const auto folders = s.RecentFolders;
  // File 11 lies in d4, which is no longer among the five recent folders, so a wrongly recorded
  // folder would show in the comparison below.
  s.AddRunToGraph(paths[11]);
  EXPECT_EQ(s.Graph->GetData()->NumRuns(), 12);
  EXPECT_EQ(s.RecentFiles, files);
  EXPECT_EQ(s.RecentFolders, folders);
  // Exactly one prompt in the whole test also proves that the first twelve runs were loaded
  // without a message.
  ASSERT_EQ(prompt_->Prompts().size(), 1u);
  EXPECT_EQ(prompt_->Prompts()[0].text,
            "A maximum of 12 runs may be loaded at a time. These files were not opened:\n" + paths[11]);

  // Folders of older settings written with backslashes.
  EXPECT_EQ(TGraphScreen::FolderOf("C:\\runs\\a.drf"), "C:\\runs\\");
  EXPECT_EQ(TGraphScreen::FolderOf("/runs/sub\\a.drf"), "/runs/sub\\");
  EXPECT_EQ(TGraphScreen::FolderOf("a.drf"), "");
}

// One good file is loaded first, so the checks show that a failure leaves an existing run, its row
// and its recent entry as they were.
TEST_F(GraphScreenTest, ALoadFailureWarnsNamingTheFileAndItsReasonAndLeavesTheListsAlone) {
  TGraphScreen& s = Screen();
  s.AddRunToGraph(Run("good.drf"));
  const std::string text = dir_.File("notes.drf");
  { std::ofstream(text) << "not a run file\n"; }
  s.AddRunToGraph(text);
  s.AddRunToGraph(dir_.File("missing.drf"));
  EXPECT_EQ(s.Graph->GetData()->NumRuns(), 1);
  EXPECT_EQ(s.ListView1->RowCount(), 1);
  // Each failed call gives its own prompt; the two are not gathered into one.
  ASSERT_EQ(prompt_->Prompts().size(), 2u);
  EXPECT_EQ(prompt_->Prompts()[0].text, "These files were not opened:\n" + text + ": it is not a run file");
  EXPECT_EQ(prompt_->Prompts()[1].text,
            "These files were not opened:\n" + dir_.File("missing.drf") + ": it does not exist or cannot be read");
  // Files that did not load are not offered again under Reopen.
  EXPECT_EQ(s.RecentFiles, std::vector<std::string>{dir_.File("good.drf")});
  EXPECT_EQ(prompt_->Prompts()[0].caption, "Error");
  EXPECT_EQ(prompt_->Prompts()[0].flags, platform::MB_OK | platform::MB_ICONWARNING);
}

TEST_F(GraphScreenTest, DataRequestFillsTextsRowsAndTheMagnifierMenu) {
  TGraphScreen& s = Screen();
  s.AddRunToGraph(Run("a.drf"));
  s.AddRunToGraph(Run("b.drf"));
  const QStringList& texts = s.Model().LabelStrings;
  // Two texts, then 1901 up to 1900 + count - 1: one past the graph's 28 (never read).
  ASSERT_EQ(texts.size(), TRVGraph::kLabelStringCount + 1);
  EXPECT_EQ(texts[0], "SAE");
  EXPECT_EQ(texts[1], "QUENDAL RESEARCH");
  // From index 2 on, text i is string 1899 + i: 2 holds 1901, and 16 holds 1915.
  EXPECT_EQ(texts[2], QString::fromStdString(LoadStringFromDll(1901)));
  EXPECT_EQ(texts[16], QString::fromStdString(LoadStringFromDll(1915)));
  EXPECT_EQ(s.Graph->GetGraphString(0), "SAE");

  QTreeWidgetItem* row = s.ListView1->Row(1);
  EXPECT_EQ(row->text(0), "b.drf");
  EXPECT_EQ(row->text(1), "Pull b.drf");
  EXPECT_EQ(row->text(4).toStdString(), dir_.File("b.drf"));
  EXPECT_EQ(row->text(5), "N/A");

  // Run, Channel, Follow Data, Set Zoom; one radio item per run, one per used axis.
  const QList<QAction*> top = s.MagBoxPopup->actions();
  ASSERT_EQ(top.size(), 4);
  EXPECT_EQ(top[0]->text(), "Run");
  EXPECT_EQ(top[3]->text(), "Set Zoom");
  EXPECT_TRUE(top[3]->isEnabled());
  const QList<QAction*> runs = top[0]->menu()->actions();
  ASSERT_EQ(runs.size(), 2);
  EXPECT_EQ(runs[1]->text(), "b.drf: Pull b.drf");
  EXPECT_TRUE(runs[0]->isChecked());
  // Triggering the radio item is what a user's click does; the choice must reach the magnifier box
  // itself and not just the tick.
  runs[1]->trigger();
  EXPECT_EQ(s.Graph->Magnifier().Box()->CurrentRun, 1);
  const QList<QAction*> axes = top[1]->menu()->actions();
  // The default axes are Speed on X and Power on axis 1, so only one Y axis has a channel to
  // offer.
  ASSERT_EQ(axes.size(), 1);
  EXPECT_EQ(axes[0]->text(), "Axis 1");
  EXPECT_TRUE(axes[0]->isChecked());
  // Removing the magnifier's run ticks the first again.
  s.ListView1->Row(1)->setSelected(true);
  // Removal acts only while the list has the focus; with the focus on the graph the selected rows
  // would stay.
  s.ListView1->setFocus();
  s.RemoveSelectedRuns();
  // The removed run was number 1, the one the magnifier showed, so its index has to fall back to a
  // run that still exists.
  EXPECT_EQ(s.Graph->Magnifier().Box()->CurrentRun, 0);
  EXPECT_TRUE(s.MagBoxPopup->actions()[0]->menu()->actions()[0]->isChecked());

  // Every run removed: an empty menu.
  s.RemoveAllRuns();
  EXPECT_TRUE(s.MagBoxPopup->actions().isEmpty());
  EXPECT_EQ(s.ListView1->RowCount(), 0);
}

// The page keeps the runs and lends them to its graph; the graph goes with
// the page, so nothing is left drawing runs that are gone.
TEST_F(GraphScreenTest, ThePageKeepsTheRunsAndTheGraphGoesWithIt) {
  TGraphScreen& s = Screen();
  s.AddRunToGraph(Run("a.drf"));
  s.AddRunToGraph(Run("b.drf"));
  ASSERT_EQ(s.Model().NumRuns(), 2);
  EXPECT_EQ(s.Graph->GetData(), &s.Model());
  EXPECT_EQ(s.Graph->Scale().RunsShown, 2);
  EXPECT_EQ(s.ListView1->RowCount(), 2);

  // A QPointer turns null when its object is deleted, so the graph's end can be checked without
  // touching freed memory.
  const QPointer<TRVGraph> graph = s.Graph;
  screen_.reset();
  EXPECT_TRUE(graph.isNull());
  // The page's window lives on without it.
  page_->show();
  // Painting the bare page would bring out anything of the screen still hooked into it.
  page_->repaint();
}

// RequestCount and DrawCount are compared before and after each command, so work done twice shows
// as a wrong count even when the result on screen is right.
TEST_F(GraphScreenTest, RepeatedCorrectionFactorAndSmoothingComputeNothingAgain) {
  TGraphScreen& s = Screen();
  page_->show();
  s.AddRunToGraph(Run("a.drf"));
  // The baseline is taken after the load, which makes requests of its own.
  const int requests = s.RequestCount();
  s.CorrectionFactor1->actions()[1]->trigger();  // SAE, already chosen
  EXPECT_EQ(s.RequestCount(), requests);
  // Changing the combo updates both menus as well. The count may still rise by one only, so those
  // updates must not start a calculation in turn.
  s.CFCombo->setCurrentIndex(2);  // DIN from the combo
  EXPECT_EQ(s.RequestCount(), requests + 1);
  EXPECT_EQ(s.Graph->GetData()->SelectedCF, 2);
  EXPECT_TRUE(s.CorrectionFactor2->actions()[2]->isChecked());
  EXPECT_FALSE(s.CorrectionFactor1->actions()[1]->isChecked());
  EXPECT_EQ(s.Graph->GetGraphString(0), "DIN");

  // The track bar at the value already set: no calculation, the action ticked again.
  s.Action(TCommand::Smoothing_5)->setChecked(false);
  // Moving the bar from 5 to 4 emits valueChanged, which makes the second request.
  s.SmoothingTrackBar->setValue(4);
  EXPECT_EQ(s.RequestCount(), requests + 2);
  // The handler is called directly because setValue(4) would emit nothing when the bar already
  // stands at 4.
  s.SmoothingTrackBarChange(4);
  EXPECT_EQ(s.RequestCount(), requests + 2);
  EXPECT_TRUE(s.Action(TCommand::Smoothing_4)->isChecked());
  EXPECT_EQ(s.SmoothingValueLabel->text(), " 4 ");
  s.Action(TCommand::Smoothing_1)->trigger();
  EXPECT_EQ(s.SmoothingTrackBar->value(), 1);
  EXPECT_EQ(s.Graph->GetData()->Smoothing, 1);

  // Two graphs asked for while two are shown: no drawing.
  s.Action(TCommand::NumGraphs2)->trigger();
  // Read after the first trigger, which may draw; only the second one has to leave the count
  // alone.
  const int draws = s.Graph->DrawCount();
  s.Action(TCommand::NumGraphs2)->trigger();
  EXPECT_EQ(s.Graph->DrawCount(), draws);
  // Triggering a checkable action that is already ticked can untick it, so the tick is checked
  // along with the count.
  EXPECT_TRUE(s.Action(TCommand::NumGraphs2)->isChecked());
  s.Action(TCommand::NumGraphs1)->trigger();
  EXPECT_GT(s.Graph->DrawCount(), draws);
}

// The same command is given twice with the same rows selected; only the focus differs between the
// two.
TEST_F(GraphScreenTest, RemoveSelectedRunsOnlyFromTheFocusedList) {
  TGraphScreen& s = Screen();
  page_->show();
  for (int i = 0; i < 5; ++i) s.AddRunToGraph(Run("r" + std::to_string(i) + ".drf", 150 + 10 * i));
  for (int r : {2, 3, 4}) s.ListView1->Row(r)->setSelected(true);

  s.Graph->setFocus();
  s.Action(TCommand::RemoveSelectedRuns)->trigger();
  EXPECT_EQ(s.Graph->GetData()->NumRuns(), 5);

  s.ListView1->setFocus();
  s.Action(TCommand::RemoveSelectedRuns)->trigger();
  ASSERT_EQ(s.Graph->GetData()->NumRuns(), 2);
  ASSERT_EQ(s.ListView1->RowCount(), 2);
  EXPECT_EQ(s.ListView1->Row(0)->text(0), "r0.drf");
  EXPECT_EQ(s.ListView1->Row(1)->text(0), "r1.drf");
  // Rows 2 to 4 are gone, so the selection and the current item move to the last row left, row 1.
  EXPECT_FALSE(s.ListView1->Row(0)->isSelected());
  EXPECT_TRUE(s.ListView1->Row(1)->isSelected());
  EXPECT_EQ(s.ListView1->currentItem(), s.ListView1->Row(1));
  // The freed colour slots are taken again by the next run.
  s.AddRunToGraph(Run("r5.drf"));
  // Runs 0 and 1 keep their colours and 2 to 4 are free again. The new run takes the lowest, 2,
  // and not 5 as a running count would give.
  EXPECT_EQ(s.Graph->GetData()->Runs[2]->Pens[0].Color, 2u);
}

// The form runs twice: first with the file in place, then with it deleted, to separate what the
// form writes from what the screen does when told.
TEST_F(GraphScreenTest, RunInformationDialogWritesAndTheScreenRefreshes) {
  TGraphScreen& s = Screen();
  const std::string path = Run("info.drf");
  s.AddRunToGraph(path);
  s.ListView1->Row(0)->setSelected(true);

  int shown = 0;
  // The lambda captures shown by reference, so window_, which outlives this test body, must not
  // call it afterwards.
  window_.runInfo = [&](TRunData& run, TUnitList& units, const std::function<void()>& apply) {
    ++shown;
    EXPECT_FALSE(units.empty());
    run.Title = "Changed title";
    // SaveFileInfo returns 0 when the file was written and 1 when it could not be.
    EXPECT_EQ(SaveFileInfo(&run), shown == 1 ? 0 : 1);  // the second time the file is gone
    apply();
  };
  s.UpdateGraphActions();
  EXPECT_TRUE(s.Action(TCommand::ViewRunInfo)->isEnabled());
  // The signal is emitted by hand, so the test needs no mouse position over the row.
  emit s.ListView1->itemDoubleClicked(s.ListView1->Row(0), 0);
  EXPECT_EQ(shown, 1);
  TRunData reread;
  // Reading the file into a fresh TRunData shows that the title reached the disk and not just the
  // run in memory.
  ASSERT_EQ(LoadFileInfo(path.c_str(), &reread), 0);
  EXPECT_EQ(reread.Title, "Changed title");
  EXPECT_EQ(s.ListView1->Row(0)->text(1), "Changed title");

  // The dialog writes and names its own failure; being told of it only
  // refreshes the screen, it never writes the file a second time.
  std::filesystem::remove(path);
  emit s.ListView1->itemDoubleClicked(s.ListView1->Row(0), 0);
  EXPECT_TRUE(prompt_->Prompts().empty());
  EXPECT_FALSE(std::filesystem::exists(path));
}

// Options are taken from the graph, changed, applied and compared with the graph's state. The same
// v is used for both calls to ApplyGraphOptions, which may change it.
TEST_F(GraphScreenTest, OptionsValuesGoBothWays) {
  TGraphScreen& s = Screen();
  s.AddRunToGraph(Run("a.drf"));
  TGraphOptionValues v = s.GraphOptionsFromGraph();
  // GraphCount counts from 0: one graph gives 0, and the 2 set below gives three graphs.
  EXPECT_EQ(v.GraphCount, 0);
  EXPECT_EQ(v.Buffer, 5);
  EXPECT_EQ(v.DefaultAxisIds[0], ChannelType::Speed);
  v.GraphCount = 2;
  v.LabelType = 3;
  v.Smoothing = 0;
  v.SubTitle = "Dyno day";
  v.ApplyDefaultAxesChk = true;
  v.DefaultAxisIds = {ChannelType::RPM, ChannelType::Power, ChannelType::Torque};
  v.ResetAxes = false;
  v.ResetLabels = true;
  // Moves a label box off its place first; otherwise the reset checked below would have nothing to
  // undo.
  s.Graph->LabelBoxes()[1]->FXPercent = 40;
  const int requests = s.RequestCount();
  s.ApplyGraphOptions(v);
  EXPECT_EQ(s.Graph->Scale().NumGraphs, 3);
  EXPECT_EQ(s.Graph->View().LabelType, 3);
  EXPECT_EQ(s.Graph->View().SubTitle, "Dyno day");
  EXPECT_EQ(s.Model().AxisChannels,
            (std::array<ChannelId, 7>{ChannelType::RPM, ChannelType::Power, ChannelType::Torque}));
  EXPECT_EQ(s.Graph->LabelBoxes()[1]->FXPercent, 0.0f);
  EXPECT_EQ(s.Graph->LabelBoxes()[1]->FGraphIndex, 1);
  EXPECT_FALSE(v.ResetLabels);  // one-shot
  EXPECT_EQ(s.RequestCount(), requests + 1);
  EXPECT_TRUE(s.Action(TCommand::NumGraphs3)->isChecked());
  EXPECT_TRUE(s.Action(TCommand::DisplayTitles)->isChecked());
  // v still holds RPM, Power and Torque as its default axes, yet the reset brings back Speed and
  // Power.
  v.ResetAxes = true;
  s.ApplyGraphOptions(v);
  EXPECT_EQ(s.Model().AxisChannels, (std::array<ChannelId, 7>{ChannelType::Speed, ChannelType::Power}));
}

// The command switches picture mode on only if the cursor is shown and stands at a place that
// depends on the day of the month. Each condition is broken once before both are met.
TEST_F(GraphScreenTest, PictureModeOnlyAtTheDaysCursorPlace) {
  TGraphScreen& s = Screen();
  // The place is negative, left of X 0.
  const double trigger = TGraphScreen::EggTrigger(QDate::currentDate().day());
  EXPECT_LT(trigger, 0);
  s.Graph->Cursor().Pos = trigger;
  s.GraphEgg();  // cursor hidden
  EXPECT_FALSE(s.Graph->View().EggMode);
  s.Graph->SetDisplayCursor(true);
  s.Graph->Cursor().Pos = trigger + 1;
  s.GraphEgg();
  EXPECT_FALSE(s.Graph->View().EggMode);
  s.Graph->Cursor().Pos = trigger;
  s.GraphEgg();
  EXPECT_TRUE(s.Graph->View().EggMode);
  s.Graph->Cursor().Pos = 5;
  s.GraphEgg();  // off again wherever the cursor is
  EXPECT_FALSE(s.Graph->View().EggMode);
}

// Builds its own window instead of using Screen(), because hiding the tree and the list needs real
// splitters. The screen is declared after the window and so is destroyed before it.
TEST_F(GraphScreenTest, MaxGraphHidesAndRestoresTheListAndTree) {
  QWidget window;
  auto* tree = new QSplitter(Qt::Horizontal, &window);
  auto* panel = new QWidget(tree);
  auto* list = new QSplitter(Qt::Vertical, tree);
  TGraphScreen::THost host;
  host.TreeSplitter = tree;
  host.ListSplitter = list;
  TGraphScreen s(list, list, window_, host);
  list->addWidget(s.ListView1);
  list->addWidget(s.Graph);
  tree->resize(800, 600);
  window.show();
  // Taken once the window is shown, when the splitter has shared out its space; these are the
  // sizes the second trigger must restore exactly.
  const QList<int> sizes = list->sizes();
  s.Action(TCommand::MaxGraph)->trigger();
  EXPECT_TRUE(s.GraphMaximized);
  EXPECT_TRUE(s.Action(TCommand::MaxGraph)->isChecked());
  EXPECT_FALSE(panel->isVisible());
  EXPECT_FALSE(s.ListView1->isVisible());
  s.Action(TCommand::MaxGraph)->trigger();
  EXPECT_FALSE(s.GraphMaximized);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_TRUE(s.ListView1->isVisible());
  EXPECT_EQ(list->sizes(), sizes);
}

// The main road: the program started with three run files of known physics.
TEST_F(GraphScreenTest, ProgramStartedWithThreeRunsShowsTheirPowerAndTorque) {
  const std::array<double, 3> hp = {150, 200, 250};
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < hp.size(); ++i) {
    paths.push_back(Run(std::string(1, static_cast<char>('a' + i)) + ".drf", hp[i]));
  }
  // Kept beside the pictures, to open the program on them by hand.
  const std::string keep = TALMIK7_TEST_BIN_DIR "/graph_png/runs";
  std::filesystem::create_directories(keep);
  for (const std::string& p : paths)
    std::filesystem::copy_file(p, keep + "/" + std::filesystem::path(p).filename().string(),
                               std::filesystem::copy_options::overwrite_existing);
  // Stored before TMain is built, so that the window starts with RPM on X, power on axis 1 and
  // torque on axis 2, and with the maximum value labels this test reads.
  WriteGraphValues([](Registry& r) {
    r.WriteInteger("Axis0ChannelID", ChannelType::RPM.Stored());
    r.WriteInteger("Axis1ChannelID", ChannelType::Power.Stored());
    r.WriteInteger("Axis2ChannelID", ChannelType::Torque.Stored());
    r.WriteInteger("LabelType", 1);
  });
  shell::TMain main(paths);
  main.resize(1200, 800);
  main.show();
  // Lets the event loop run, so that queued loading and painting are done before anything is
  // checked.
  test::Pump(50);
  TRVGraph& g = *main.GraphView().Screen().Graph;
  TGphData& d = *g.GetData();
  ASSERT_EQ(d.NumRuns(), 3);
  EXPECT_EQ(main.GraphView().Screen().ListView1->topLevelItemCount(), 3);
  EXPECT_TRUE(prompt_->Prompts().empty());

  const TMultiLabel* box = g.LabelBoxes()[0];
  ASSERT_TRUE(box->isVisible());
  // One line for each run in the first graph's box.
  ASSERT_EQ(box->FCount, 3);
  for (int r = 0; r < 3; ++r) {
    const TRunData& run = *d.Runs[static_cast<std::size_t>(r)];
    // "a.drf Max Power = 162.47 ", then the torque on the right axis.
    const QString text = box->NameLabel(r)->text();
    SCOPED_TRACE(text.toStdString());
    ASSERT_TRUE(text.startsWith(QString::fromStdString(run.FileName) + " Max Power"));
    const double shown = text.section('=', 1).trimmed().replace(',', '.').toDouble();
    // The files are made with a known uncorrected power, and the label shows the corrected one:
    // 150 hp shown as 162.47 means a factor of about 1.083.
    const double expected = hp[static_cast<std::size_t>(r)] * run.CF;
    // With a factor of 1 the corrected and the uncorrected power would be the same, and the check
    // below could not tell them apart.
    EXPECT_GT(run.CF, 1.0);
    EXPECT_NEAR(shown, expected, expected * 0.01);
    EXPECT_TRUE(box->ValueLabel(r)->text().contains("Max Torque"));
    // Torque is highest at the lowest engine speed of the pull: P / (2 pi RPM / 60).
    const TChannel* torque = run.Selected[1];
    ASSERT_NE(torque, nullptr);
    const double torqueShown = box->ValueLabel(r)->text().section('=', 1).trimmed().replace(',', '.').toDouble();
    // X is in the display unit of engine speed; internally thousands of RPM.
    const TChannel* x = run.XChannels.at(0);
    // Dividing by the unit's scale gives thousands of RPM, and the 1000 turns that into RPM. With
    // a scale of 1000, an XMin of 3000 becomes 3 and then 3000 RPM.
    const double rpm = 1000.0 * torque->XMin / d.Units.at(static_cast<std::size_t>(x->UnitType))->scale;
    // One hp is 550 ft-lbf per second, so this gives lb-ft. For 162.47 hp at 3000 RPM it is 162.47
    // * 5252.1 / 3000, about 284.4. The expected power is already corrected, so the torque is too.
    const double torqueExpected = expected * 550.0 * 60.0 / (2 * 3.14159265358979 * rpm);
    EXPECT_NEAR(torqueShown, torqueExpected, torqueExpected * 0.01);
  }
  // Both curves of every run are drawn in the run's colours.
  const QImage img = g.grab().toImage().convertToFormat(QImage::Format_RGB32);
  test::SavePng(main.grab().toImage(), "main_window_three_runs");
  for (int r = 0; r < 3; ++r) {
    for (int side = 0; side < 2; ++side) {
      // The mask drops the alpha byte, so that only red, green and blue are compared with the
      // picture.
      const QRgb colour = ToQColor(g.GetLineColor(r, side)).rgb() & 0xFFFFFF;
      const QRect area = g.Scale().GraphRects[0];
      int hits = 0;
      // QRect's bottom and right are the last pixels inside it, hence <= in both loops.
      for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) hits += (img.pixel(x, y) & 0xFFFFFF) == colour;
      // A curve across the plot colours about one pixel or more per column. A quarter of the width
      // leaves room for places where another curve covers it: 400 columns need more than 100
      // pixels.
      EXPECT_GT(hits, area.width() / 4) << "run " << r << " side " << side;
    }
  }
}

}  // namespace
}  // namespace talmik7
