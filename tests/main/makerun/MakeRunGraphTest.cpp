#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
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
#include "command/CommandTable.h"
#include "graph/screen/GraphScreen.h"
#include "graph/view/MagBox.h"
#include "graph/view/RVGraph.h"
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

TEST(MakeRunGraph, HoldsItsOwnViewAndLetsItGoHoweverItCloses) {
  test::EnsureApplication();
  QPointer<QWidget> list = new QLabel("runs");
  QPointer<QWidget> graph = new QLabel("graph");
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
    window.Hold(list, graph);
    window.onClosed = [&] {
      // Gone before the rest of the runs load, so it sees none of them.
      EXPECT_TRUE(list.isNull());
      EXPECT_TRUE(graph.isNull());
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
  EXPECT_TRUE(stored.ReadBool("MaximizeGraph"));
  EXPECT_EQ(stored.ReadInteger("ListViewHeight"), 150);
  EXPECT_EQ(stored.ReadInteger("GraphFormHeight"), 100);

  // Freed without closing (the run loop stopping): its view goes with it.
  list = new QLabel("runs");
  graph = new QLabel("graph");
  {
    TMakeRunGraph window(nullptr, ReadMakeRunGraphSettings(), MakeRunGraphSettingsFile());
    window.Hold(list, graph);
  }
  EXPECT_TRUE(list.isNull());
  EXPECT_TRUE(graph.isNull());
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

// The window on the main window's runs: a new run after two loaded ones, the
// base line held, and every run back in the main graph afterwards. The runs
// load on another thread: the event loop turns while the load is held back,
// and the window opens, modal, once the runs are in the graph, with a view of
// its own on them; what the operator does to it leaves the main graph as it
// is.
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
  TRVGraph& screenGraph = *main.GraphView().Screen().Graph;
  const QString factor = screenGraph.GetGraphString(0);
  std::unique_ptr<TResultWindow> window =
      OpenMakeRunGraph(paths[2], &main, main.GraphView().Screen(), gate, [&] { ++closed; });
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->Open());

  EXPECT_TRUE(test::TurnsWhileTheLoadIsHeld(gate));
  EXPECT_EQ(gate.Entered(), 1);
  EXPECT_EQ(window->Window(), nullptr);
  EXPECT_EQ(main.GraphView().LoadedRuns(), (std::vector<std::string>{paths[0], paths[1]}));

  gate.Open();
  WaitFor([&] { return window->Window() != nullptr; });
  ASSERT_NE(window->Window(), nullptr);
  auto* shown = qobject_cast<TMakeRunGraph*>(window->Window());
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(QApplication::activeModalWidget(), shown);
  EXPECT_EQ(main.GraphView().LoadedRuns(), (std::vector<std::string>{paths[0], paths[2], paths[1]}));
  auto* view = shown->GraphPanel->findChild<TRVGraph*>();
  ASSERT_NE(view, nullptr);
  EXPECT_NE(view, &screenGraph);
  EXPECT_EQ(view->GetData(), &main.GraphView().Screen().Model());
  EXPECT_EQ(screenGraph.parentWidget(), listSplitter);
  auto* list = shown->ListViewPanel->findChild<TRunListView*>();
  ASSERT_NE(list, nullptr);
  EXPECT_NE(list, main.GraphView().Screen().ListView1);
  ASSERT_EQ(list->RowCount(), 3);
  for (int r = 0; r < 3; ++r)
    EXPECT_EQ(list->Row(r)->text(4).toStdString(), main.GraphView().LoadedRuns()[static_cast<std::size_t>(r)]);
  EXPECT_EQ(view->RunIcons().size(), 3u);
  // Both graphs name the correction factor chosen (a further view leaves the
  // set's texts as they are).
  EXPECT_EQ(view->GetGraphString(0), factor);
  EXPECT_EQ(screenGraph.GetGraphString(0), factor);
  WaitFor([&] { return view->DrawCount() > 0; });
  EXPECT_GT(view->DrawCount(), 0);
  // The runs came calculated: the graph has a power curve of every run.
  for (const auto& run : main.GraphView().Screen().Model().Runs) {
    bool drawn = false;
    for (const auto& c : run->Channels) drawn = drawn || (c->LineIndex > 0 && !c->Values.empty());
    EXPECT_TRUE(drawn) << run->Path;
  }
  if (const char* shots = std::getenv("TALMIK7_SHOT_DIR"))
    shown->grab().save(QString(shots) + "/makerun-graph-window.png");
  // A zoom in the window's graph is the window's: the main graph keeps its
  // automatic scale and draws nothing for it.
  const TGraphScale before = screenGraph.Scale();
  const int screenDraws = screenGraph.DrawCount();
  const QRect r = view->Scale().GraphRects[0];
  ASSERT_GT(r.width(), 40);
  const auto mouse = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(at), QPointF(at), view->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(view, &e);
  };
  const QPoint from = r.topLeft() + QPoint(r.width() / 4, r.height() / 4), to = r.center();
  mouse(QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
  mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
  mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  QApplication::processEvents();
  EXPECT_FALSE(view->Scale().AutoScaling);
  EXPECT_NE(view->Scale().PlotMax[0], before.PlotMax[0]);
  EXPECT_TRUE(screenGraph.Scale().AutoScaling);
  EXPECT_EQ(screenGraph.Scale().PlotMax, before.PlotMax);
  EXPECT_EQ(screenGraph.Scale().PlotMin, before.PlotMin);
  EXPECT_EQ(screenGraph.DrawCount(), screenDraws);

  // The window's graph, magnifier and run list have the menus they always
  // had; what the operator picks there acts on the window's view (and on
  // the runs, which both views show), never on the main graph's look.
  TGraphScreen& page = main.GraphView().Screen();
  const auto rightClick = [](QWidget* on, QPoint at) {
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, on->mapToGlobal(at));
    QApplication::sendEvent(on, &e);
  };
  const auto pick = [&](QMenu* menu, TCommand c) {
    QAction* item = main.Action(c);
    ASSERT_TRUE(menu->isVisible());
    ASSERT_TRUE(menu->actions().contains(item)) << item->text().toStdString();
    ASSERT_TRUE(item->isEnabled()) << item->text().toStdString();
    item->trigger();
    menu->hide();
  };
  // The menus are the window's own (a menu of the main window's would be
  // blocked by the modal window), with the page's items.
  auto* graphMenu = view->findChild<QMenu*>("PopupMenu5", Qt::FindDirectChildrenOnly);
  auto* listMenu = list->findChild<QMenu*>("RunListPopup", Qt::FindDirectChildrenOnly);
  ASSERT_NE(graphMenu, nullptr);
  ASSERT_NE(listMenu, nullptr);
  EXPECT_EQ(graphMenu->actions(), page.PopupMenu5->actions());
  EXPECT_EQ(listMenu->actions(), page.RunListPopup->actions());
  EXPECT_FALSE(screenGraph.View().DisplayCursor);
  rightClick(view, r.center());
  pick(graphMenu, TCommand::Cursor);
  EXPECT_TRUE(view->View().DisplayCursor);
  // The cursor placed by a click on the middle of the graph.
  {
    const QRect g = view->Scale().GraphRects[0];
    const QPoint click(g.center().x(), g.bottom() - 5);
    mouse(QEvent::MouseMove, click, Qt::NoButton, Qt::NoButton);
    mouse(QEvent::MouseButtonPress, click, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, click, Qt::LeftButton, Qt::NoButton);
    QApplication::processEvents();
  }
  rightClick(view, r.center());
  EXPECT_TRUE(main.Action(TCommand::Cursor)->isChecked());
  pick(graphMenu, TCommand::MagBox);
  EXPECT_TRUE(view->View().Magnifyer);
  EXPECT_FALSE(screenGraph.View().DisplayCursor);
  EXPECT_FALSE(screenGraph.View().Magnifyer);

  // The magnifier's menu: its run and channel pick what the window's
  // magnifier shows.
  TMagBox* box = view->Magnifier().Box();
  ASSERT_NE(box, nullptr);
  WaitFor([&] { return box->isVisible(); });
  ASSERT_TRUE(box->isVisible());
  QMenu* magMenu = view->Magnifier().PopupMenu();
  ASSERT_NE(magMenu, nullptr);
  EXPECT_NE(magMenu, page.MagBoxPopup);
  {
    const QPoint at = box->rect().center();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(at), box->mapToGlobal(QPointF(at)),
                      Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), QPointF(at), box->mapToGlobal(QPointF(at)),
                        Qt::RightButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(box, &press);
    QApplication::sendEvent(box, &release);
  }
  ASSERT_TRUE(magMenu->isVisible());
  const auto submenu = [&](const char* title) -> QMenu* {
    for (QAction* a : magMenu->actions())
      if (a->menu() && a->text() == title) return a->menu();
    return nullptr;
  };
  QMenu* channels = submenu("Channel");
  QMenu* runs = submenu("Run");
  ASSERT_NE(channels, nullptr);
  ASSERT_NE(runs, nullptr);
  ASSERT_EQ(runs->actions().size(), 3);
  ASSERT_FALSE(channels->actions().isEmpty());
  QAction* other = channels->actions().back();
  const int screenSlot = screenGraph.Magnifier().Box()->FChannelSlot;
  other->trigger();
  runs->actions()[2]->trigger();
  magMenu->hide();
  EXPECT_EQ(box->FChannelSlot, other->data().toInt() - 1);
  EXPECT_EQ(box->CurrentRun, 2);
  EXPECT_EQ(screenGraph.Magnifier().Box()->FChannelSlot, screenSlot);
  EXPECT_EQ(screenGraph.Magnifier().Box()->CurrentRun, 0);

  // The run list's menu: the run selected in the window's list goes from
  // the runs, and from both lists.
  list->setFocus();
  list->clearSelection();
  list->Row(1)->setSelected(true);
  rightClick(list->viewport(), list->visualItemRect(list->Row(1)).center());
  for (TCommand c : {TCommand::ViewRunInfo, TCommand::RemoveAllRuns, TCommand::LineStyleAction})
    EXPECT_TRUE(listMenu->actions().contains(main.Action(c)));
  pick(listMenu, TCommand::RemoveSelectedRuns);
  EXPECT_EQ(main.GraphView().LoadedRuns(), (std::vector<std::string>{paths[0], paths[1]}));
  EXPECT_EQ(list->RowCount(), 2);
  EXPECT_EQ(page.ListView1->RowCount(), 2);
  EXPECT_FALSE(screenGraph.View().DisplayCursor);

  QPointer<TRVGraph> gone = view;
  shown->OKBitBtn->click();
  EXPECT_TRUE(gone.isNull());
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(window->Open());
  EXPECT_EQ(screenGraph.parentWidget(), listSplitter);
  // The commands act on the main graph again, its marks its own.
  EXPECT_EQ(&page.ActingGraph(), &screenGraph);
  EXPECT_FALSE(main.Action(TCommand::Cursor)->isChecked());
  EXPECT_EQ(main.GraphView().LoadedRuns().size(), 2u);
  EXPECT_EQ(main.GraphView().Screen().Model().ObserverCount(), 1);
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
  std::unique_ptr<TResultWindow> window =
      OpenMakeRunGraph(paths[1], &main, main.GraphView().Screen(), gate, [&] { ++closed; });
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
