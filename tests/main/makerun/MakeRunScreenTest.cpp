// The make-run screen in the real main window: the serial port chosen from
// the Com Port menu is there again at the next start, and the default gauge
// template shows every caption whole once the dyno names its channels.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QRect>
#include <filesystem>
#include <map>
#include <optional>

#include "Registry.h"
#include "SettingsKeys.h"
#include "SimulatedDynoFixture.h"
#include "gaugepanel/GaugeCommands.h"
#include "gaugepanel/MakeRunPanel.h"
#include "gauges/Gauge.h"
#include "makerun/MakeRunCommands.h"
#include "makerun/MakeRunConnection.h"
#include "runfiles/QKTreeView.h"

namespace talmik7::shell {
namespace {

namespace fs = std::filesystem;
using platform::Registry;
using settingskeys::kComPortValue;
using settingskeys::kMakeRunKey;

class MakeRunScreenTest : public MainRunsTest {
 protected:
  // Picks Tools > Com Port > Com <port> on the make-run screen.
  void ChoosePort(TMain& main, TCommand item) {
    main.resize(1024, 700);
    main.show();
    main.ChangeTabSheet(kMakeRunScreen);
    QMenu* tools = main.findChild<QMenu*>("ToolsMenu");
    emit tools->aboutToShow();
    ASSERT_TRUE(main.Action(item)->isEnabled());
    main.Action(item)->trigger();
    emit tools->aboutToHide();
    main.ChangeTabSheet(kGraphScreen);
  }
  // Closes the window (the settings are stored on the way) and opens it again.
  TMain& Restart() {
    Close();
    return Main();
  }
  void Close() {
    if (main_) main_->RunFiles().Tree()->WaitForListings(5000);
    main_.reset();
  }
};

TEST_F(MakeRunScreenTest, ThePortChosenFromTheMenuIsThereAtTheNextStart) {
  ChoosePort(Main(), TCommand::Com5);
  EXPECT_TRUE(Main().Action(TCommand::Com5)->isChecked());
  TMain& again = Restart();
  EXPECT_EQ(again.MakeRun().ComPort(), 5);
  EXPECT_TRUE(again.Action(TCommand::Com5)->isChecked());
  EXPECT_FALSE(again.Action(TCommand::Com1)->isChecked());
  // Chosen again and kept again.
  ChoosePort(again, TCommand::Com2);
  EXPECT_EQ(Restart().MakeRun().ComPort(), 2);
}

// Settings files of earlier versions keep the port as "Comport".
TEST_F(MakeRunScreenTest, ThePortIsReadUnderTheOldSpellingAndKeptWithinTheMenu) {
  struct Case {
    const char* name;
    std::optional<int> stored;
    int expected;
  } const cases[] = {
      {"Comport", 4, 4},
      {"ComPort", 7, 7},
      {"ComPort", std::nullopt, 1},
      {"Comport", 12, 1},  // a port the menu does not offer is kept as Com 1
  };
  for (const Case& c : cases) {
    {
      Registry reg;
      reg.DeleteKey(kMakeRunKey);
      ASSERT_TRUE(reg.OpenKey(kMakeRunKey, true));
      if (c.stored) reg.WriteInteger(c.name, *c.stored);
    }
    EXPECT_EQ(Restart().MakeRun().ComPort(), c.expected) << c.name << " " << c.expected;
    Close();
    Registry reg;
    ASSERT_TRUE(reg.OpenKey(kMakeRunKey, false));
    EXPECT_EQ(reg.ReadInteger(kComPortValue, 0), c.expected) << c.name;
  }
}

// Connected to a dyno with weather, the readout titles carry the unit
// before the channel's name ("(°F) Air Temperature").
class DefaultTemplateOnTheSimulatedDyno : public OnTheSimulatedDyno {};

TEST_F(DefaultTemplateOnTheSimulatedDyno, EveryCaptionOfTheDefaultTemplateFitsItsLabel) {
  fs::copy(std::string(TALMIK7_BIN_DIR) + "/Templates", ProgramDir() + "/Templates", fs::copy_options::recursive);
  EnterMakeRunScreen();
  ASSERT_NO_FATAL_FAILURE(WaitConnected());
  for (int i = 0; i < 4; ++i) ASSERT_NO_FATAL_FAILURE(Tick());
  QApplication::processEvents();
  gaugepanel::TMakeRunPanel& panel = *Main().MakeRun().GaugeCommands()->Panel();
  Shot(&Main(), "makerun-default-template");
  int labels = 0;
  bool airTemperature = false;
  for (QLabel* label : panel.findChildren<QLabel*>()) {
    if (!label->isVisible() || label->text().isEmpty()) continue;
    ++labels;
    airTemperature = airTemperature || label->text().contains("Air Temperature");
    // The label wraps a caption too wide for one line; what does not fit its box is cut off.
    const QRect box = label->contentsRect();
    const QRect needed = QFontMetrics(label->font())
                             .boundingRect(box, static_cast<int>(label->alignment()) | Qt::TextWordWrap, label->text());
    EXPECT_TRUE(box.contains(needed)) << label->text().toStdString() << ": needs " << needed.width() << "x"
                                      << needed.height() << ", has " << box.width() << "x" << box.height();
  }
  EXPECT_GE(labels, 5);
  EXPECT_TRUE(airTemperature);
}

// A connection re-arms twice (its own re-arm, then the run set-up's); each
// sets the dials' ranges and titles, and each dial is drawn once for it in
// a stretch of the titles, not once for each range and title set.
TEST_F(DefaultTemplateOnTheSimulatedDyno, EachDialIsDrawnOnceForEachReArmOfAConnection) {
  fs::copy(std::string(TALMIK7_BIN_DIR) + "/Templates", ProgramDir() + "/Templates", fs::copy_options::recursive);
  EnterMakeRunScreen();
  gaugepanel::TMakeRunPanel& panel = *Main().MakeRun().GaugeCommands()->Panel();
  std::map<RGauge*, int> drawnBefore;
  for (int i = 0; i < panel.GaugeCount(); ++i)
    if (auto* g = qobject_cast<RGauge*>(panel.Control(i))) drawnBefore[g] = g->FullRedraws();
  ASSERT_GE(drawnBefore.size(), 2u);
  ASSERT_NO_FATAL_FAILURE(WaitConnected());
  for (int i = 0; i < 4; ++i) ASSERT_NO_FATAL_FAILURE(Tick());
  for (const auto& [g, before] : drawnBefore) {
    EXPECT_FALSE(g->DrawingDeferred()) << g->TitleUpper();
    EXPECT_LE(g->FullRedraws() - before, 2) << g->TitleUpper();
    EXPECT_FALSE(g->TitleUpper().empty());
  }
  // F5 changes neither ranges nor titles: no dial is drawn again.
  std::map<RGauge*, int> drawnConnected;
  for (const auto& [g, before] : drawnBefore) drawnConnected[g] = g->FullRedraws();
  Loop().ResetRunState();
  for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(Tick());
  for (const auto& [g, connected] : drawnConnected) {
    EXPECT_FALSE(g->DrawingDeferred());
    EXPECT_EQ(g->FullRedraws(), connected) << g->TitleUpper();
  }
}

// Leaving the make-run screen (its menu item) shows the graph screen as it
// was: the run-file tree's rows and its column fitted as before the
// make-run screen was entered (F11's menu item).
TEST_F(DefaultTemplateOnTheSimulatedDyno, LeavingShowsTheGraphScreenAsItWas) {
  fs::copy(std::string(TALMIK7_BIN_DIR) + "/Templates", ProgramDir() + "/Templates", fs::copy_options::recursive);
  TMain& main = ShownOnTheDyno();
  TQKTreeView* tree = main.RunFiles().Tree();
  ASSERT_TRUE(tree->WaitForListings(5000));
  const auto settle = [] {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 100) QApplication::processEvents(QEventLoop::AllEvents, 20);
  };
  settle();
  const QImage treeBefore = tree->grab().toImage();
  main.Action(TCommand::ShowMakerun)->trigger();
  ASSERT_EQ(main.ActiveScreen(), kMakeRunScreen);
  ASSERT_NO_FATAL_FAILURE(WaitConnected());
  for (int i = 0; i < 4; ++i) ASSERT_NO_FATAL_FAILURE(Tick());
  Shot(&main, "makerun-before-leaving");
  main.Action(TCommand::ShowGraph)->trigger();
  ASSERT_EQ(main.ActiveScreen(), kGraphScreen);
  settle();
  Shot(&main, "graph-after-leaving");
  EXPECT_GE(tree->columnWidth(0), tree->viewport()->width());
  EXPECT_EQ(tree->grab().toImage(), treeBefore);
}

}  // namespace
}  // namespace talmik7::shell
