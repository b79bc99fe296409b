#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <cstdlib>
#include <set>

#include "GatedGraphLoader.h"
#include "Registry.h"
#include "RunFileBuilder.h"
#include "TempDir.h"
#include "TestApplication.h"
#include "graph/GraphScreen.h"
#include "graph/RVGraph.h"
#include "makerun/MakeRunGraph.h"
#include "makerun/MakeRunGraphOpening.h"
#include "shell/Main.h"

namespace talmik7::makerun {
namespace {

using Names = std::vector<std::string>;

TEST(MakeRunGraph, RunOrdering) {
  const std::set<std::string> gone = {"GONE"};
  const auto exists = [&](const std::string& p) { return !gone.contains(p); };
  Names twelve;
  for (int i = 1; i <= 12; ++i) twelve.push_back("R" + std::to_string(i));
  Names twelveHeld = {"R1", "N"};
  for (int i = 2; i <= 11; ++i) twelveHeld.push_back("R" + std::to_string(i));
  const struct {
    const char* name;
    Names loaded;
    bool hold;
    int maxRuns;
    Names shown, after;
  } cases[] = {
      {"held base line", {"R1", "R2", "R3"}, true, 4, {"R1", "N", "R2", "R3"}, {}},
      {"no base line", {"R1", "R2", "R3"}, false, 4, {"N", "R1", "R2", "R3"}, {}},
      {"first run", {}, true, 4, {"N"}, {}},
      {"max runs 1 held", {"R1", "R2"}, true, 1, {"R1"}, {"N", "R2"}},
      {"max runs 1", {"R1", "R2"}, false, 1, {"N"}, {"R1", "R2"}},
      {"twelfth dropped", twelve, true, 12, twelveHeld, {}},
      {"deleted and new run skipped", {"R1", "GONE", "N", "R2"}, true, 4, {"R1", "N", "R2"}, {}},
      {"max runs below one", {"R1"}, false, 0, {"N"}, {"R1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TMakeRunGraphRuns runs = OrderMakeRunGraphRuns(c.loaded, "N", {true, c.hold, c.maxRuns}, exists);
    EXPECT_EQ(runs.shown, c.shown);
    EXPECT_EQ(runs.after, c.after);
  }
}

TEST(MakeRunGraph, SettingsDefaultsAndUnreadableMaxRuns) {
  TMakeRunGraphSettings s = ReadMakeRunGraphSettings();
  EXPECT_TRUE(s.GraphData);
  EXPECT_TRUE(s.HoldBaseLine);
  EXPECT_EQ(s.MaxRuns, 4);
  platform::Registry reg;
  reg.OpenKey("\\Software\\Quendal Research Inc.\\Talmik7\\MakeRun", true);
  reg.WriteString("MaxRuns", "many");
  reg.WriteBool("GraphData", false);
  s = ReadMakeRunGraphSettings();
  EXPECT_EQ(s.MaxRuns, 1);
  EXPECT_FALSE(s.GraphData);
}

TEST(MakeRunGraph, BorrowsTheListAndGraphAndAlwaysGivesThemBack) {
  test::EnsureApplication();
  QSplitter home(Qt::Vertical);
  auto* list = new QLabel("runs", &home);
  auto* graph = new QLabel("graph", &home);
  home.addWidget(list);
  home.addWidget(graph);
  {
    platform::Registry reg;
    reg.OpenKey("\\Software\\Quendal Research Inc.\\Talmik7\\MakeRun", true);
    reg.WriteInteger("GraphFormTop", 100000);
    reg.WriteInteger("GraphFormHeight", 40);
    reg.WriteInteger("ListViewHeight", 150);
  }
  int closedRuns = 0;
  {
    TMakeRunGraph window(nullptr, ReadMakeRunGraphSettings(), MakeRunGraphSettingsFile());
    window.Borrow(list, graph, &home);
    window.onClosed = [&] {
      EXPECT_EQ(list->parentWidget(), &home);  // given back before the rest of the runs load
      ++closedRuns;
    };
    EXPECT_TRUE(window.ListViewPanel->isAncestorOf(list));
    EXPECT_TRUE(window.GraphPanel->isAncestorOf(graph));
    QTimer::singleShot(0, &window, [&] {
      const QRect screen = window.screen()->geometry();
      EXPECT_EQ(window.FTop, screen.height() - 100);
      EXPECT_EQ(window.FHeight, 100);
      EXPECT_EQ(window.FListHeight, 150);
      EXPECT_EQ(window.windowTitle(), "MakeRun Graph");
      window.MaxGraphCheckBox->click();
      EXPECT_FALSE(window.ListViewPanel->isVisible());
      window.OKBitBtn->click();
    });
    window.exec();
  }
  EXPECT_EQ(closedRuns, 1);
  platform::Registry stored;
  stored.OpenKey("\\Software\\Quendal Research Inc.\\Talmik7\\MakeRun", false);
  EXPECT_EQ(home.widget(0), list);
  EXPECT_EQ(home.widget(1), graph);
  EXPECT_TRUE(stored.ReadBool("MaximizeGraph"));
  EXPECT_EQ(stored.ReadInteger("ListViewHeight"), 150);
  EXPECT_EQ(stored.ReadInteger("GraphFormHeight"), 100);

  // Freed without closing (the run loop stopping): still given back.
  {
    TMakeRunGraph window(nullptr, ReadMakeRunGraphSettings(), MakeRunGraphSettingsFile());
    window.Borrow(list, graph, &home);
  }
  EXPECT_EQ(home.widget(0), list);
  EXPECT_EQ(home.widget(1), graph);
}

}  // namespace
}  // namespace talmik7::makerun

namespace talmik7::makerun {
namespace {

// Turns the event loop until `done`, at most 20 s (a loaded machine).
template <class F>
void WaitFor(F done) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < 20000) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The window on the main window's real graph: a new run after two loaded
// ones, the base line held, and every run back in the main graph afterwards.
// The runs load on another thread: the event loop turns while the load is
// held back, and the window opens, modal, once the runs are in the graph.
TEST(MakeRunGraph, ShowsTheNewRunOnTheMainGraphOnceLoaded) {
  test::EnsureApplication();
  test::TempDir dir;
  std::vector<std::string> paths;
  for (int i = 1; i <= 3; ++i) {
    paths.push_back(dir.File("Pull_00" + std::to_string(i) + ".drf"));
    fixtures::TypicalRun(4.0 + i).WriteTo(paths.back());
  }
  shell::TMain main;
  main.resize(900, 600);
  main.GraphView().AddRunToGraph(paths[0]);
  main.GraphView().AddRunToGraph(paths[1]);
  // The splitter that holds the run list over the graph.
  auto* listSplitter = main.findChild<QSplitter*>("ListSplitter");
  ASSERT_NE(listSplitter, nullptr);
  test::GatedGraphLoader gate;
  int closed = 0;
  std::unique_ptr<TResultWindow> window =
      OpenMakeRunGraph(paths[2], &main, main.GraphView().Screen(), listSplitter, gate, [&] { ++closed; });
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->Open());

  const int turns = test::TimerTurnsOver(200);
  EXPECT_EQ(gate.Entered(), 1);
  EXPECT_GE(turns, 10);  // 40 at 5 ms; a loaded machine turns fewer
  EXPECT_EQ(window->Window(), nullptr);
  EXPECT_EQ(main.GraphView().LoadedRuns(), (std::vector<std::string>{paths[0], paths[1]}));

  gate.Open();
  WaitFor([&] { return window->Window() != nullptr; });
  ASSERT_NE(window->Window(), nullptr);
  auto* shown = qobject_cast<TMakeRunGraph*>(window->Window());
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(QApplication::activeModalWidget(), shown);
  EXPECT_EQ(main.GraphView().LoadedRuns(), (std::vector<std::string>{paths[0], paths[2], paths[1]}));
  EXPECT_TRUE(shown->GraphPanel->isAncestorOf(main.GraphView().Screen().Graph));
  // The runs came calculated: the graph has a power curve of every run.
  for (const auto& run : main.GraphView().Screen().Model().Runs) {
    bool drawn = false;
    for (const auto& c : run->Channels) drawn = drawn || (c->LineIndex > 0 && !c->Values.empty());
    EXPECT_TRUE(drawn) << run->Path;
  }
  if (const char* shots = std::getenv("TALMIK7_SHOT_DIR"))
    shown->grab().save(QString(shots) + "/makerun-graph-window.png");
  shown->OKBitBtn->click();
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(window->Open());
  EXPECT_EQ(main.GraphView().Screen().Graph->parentWidget(), listSplitter);
  EXPECT_EQ(main.GraphView().LoadedRuns().size(), 3u);
}

// Closed before it showed (the dyno's sample button while the runs load):
// it never shows, the loop is told at once, and the runs still reach the graph.
TEST(MakeRunGraph, ClosedWhileLoadingNeverShows) {
  test::EnsureApplication();
  test::TempDir dir;
  std::vector<std::string> paths;
  for (int i = 1; i <= 2; ++i) {
    paths.push_back(dir.File("Pull_00" + std::to_string(i) + ".drf"));
    fixtures::TypicalRun(4.0 + i).WriteTo(paths.back());
  }
  shell::TMain main;
  main.GraphView().AddRunToGraph(paths[0]);
  test::GatedGraphLoader gate;
  int closed = 0;
  std::unique_ptr<TResultWindow> window = OpenMakeRunGraph(
      paths[1], &main, main.GraphView().Screen(), main.findChild<QSplitter*>("ListSplitter"), gate, [&] { ++closed; });
  ASSERT_NE(window, nullptr);
  window->Close();
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(window->Open());
  gate.Open();
  WaitFor([&] { return main.GraphView().LoadedRuns().size() >= 2; });
  EXPECT_EQ(main.GraphView().LoadedRuns(), (std::vector<std::string>{paths[0], paths[1]}));
  EXPECT_EQ(window->Window(), nullptr);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(closed, 1);
}

}  // namespace
}  // namespace talmik7::makerun
