// Caption, cursor font check marks, line styles and status bar hints.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <set>

#include "CommandWalk.h"
#include "MainTestSupport.h"
#include "Registry.h"
#include "RunFileBuilder.h"
#include "graph/screen/GraphScreen.h"
#include "shell/ModalShellDialogs.h"
#include "vcl/Colors.h"
#include "vcl/QKStatusBar.h"

namespace talmik7::shell {
namespace {

TEST_F(MainRunsTest, CaptionNamesScreenAndFolder) {
  WriteDiveConfig();
  const struct {
    int screen;
    QString name;
    QString caption;
  } cases[] = {
      {kGraphScreen, "", "Talmik 7    Graph"},
      {kGraphScreen, "/runs/", "Talmik 7    Graph - /runs/"},
      {kMakeRunScreen, "/runs/", "Talmik 7    Make Run - /runs/"},
  };
  for (const auto& c : cases) {
    Main().ChangeTabSheet(c.screen);
    Main().UpdateCaption(c.name);
    EXPECT_EQ(Main().windowTitle(), c.caption);
  }
}

TEST_F(MainRunsTest, CursorFontSizeChecksOneMark) {
  const struct {
    int height;
    const char* checked;
  } cases[] = {{-11, "CrsrLarge"}, {-12, "CrsrMedium"}, {9, "CrsrSmall"}, {-13, "CrsrMedium"}, {-14, "CrsrLarge"}};
  for (const auto& c : cases) {
    TRVGraph& graph = *Main().GraphView().Screen().Graph;
    TGraphFont font = graph.View().CursorFont;
    // A negative height is pixels, a positive one points.
    if (c.height < 0)
      font.Font.setPixelSize(-c.height);
    else
      font.Font.setPointSize(c.height);
    graph.SetCursorFont(font);
    Main().GraphView().FontSizeExecute();
    for (const char* name : {"CrsrSmall", "CrsrMedium", "CrsrLarge"})
      EXPECT_EQ(Main().Action(*CommandByName(name))->isChecked(), std::string(name) == c.checked)
          << c.height << " " << name;
  }
}

// A line style form that applies once with dashed right lines, then answers as told.
class ScriptedLineStyles : public TLineStyleChoices {
 public:
  ScriptedLineStyles(bool accept, bool& applied) : accept_(accept), applied_(applied) {}
  TPen LeftPen(int slot) const override { return {static_cast<std::uint32_t>(0x000010 * slot), TPen::psSolid, 2}; }
  TPen RightPen(int slot) const override { return {static_cast<std::uint32_t>(0x100000 + slot), TPen::psDash, 1}; }
  bool Execute(const std::function<bool()>& apply) override {
    applied_ = apply();
    return accept_;
  }
  bool accept_;
  bool& applied_;  // outlives the form, which the window frees
};

TEST_F(MainRunsTest, LineStylesApplyBySlotAndCancelRestoresTheGraphOnly) {
  EXPECT_TRUE(Main().Action(TCommand::LineStyleAction)->isEnabled());
  EXPECT_FALSE(Main().GraphView().ApplyLineStyles());  // no form
  LoadRuns(2);
  for (int r = 0; r < 2; ++r)
    for (TPen& p : Main().GraphView().GraphData().Runs[static_cast<std::size_t>(r)]->Pens)
      p.Color = static_cast<std::uint32_t>(r);
  const auto oldColours = Main().GraphView().Screen().Model().LineColors;
  bool applied = false;
  bool accept = false;
  // The line style editor answered by a script.
  struct ScriptedDialogs : TModalShellDialogs {
    ScriptedDialogs(bool& accept, bool& applied) : accept_(accept), applied_(applied) {}
    std::unique_ptr<TLineStyleChoices> MakeLineStyleForm(QWidget*, TGraphScreen&) override {
      return std::make_unique<ScriptedLineStyles>(accept_, applied_);
    }
    bool& accept_;
    bool& applied_;
  };
  Main().Dialogs = std::make_unique<ScriptedDialogs>(accept, applied);
  EXPECT_TRUE(Main().Action(TCommand::LineStyleAction)->isEnabled());

  Main().GraphView().LineStyleActionExecute();  // Apply, then Cancel
  EXPECT_TRUE(applied);
  EXPECT_EQ(Main().GraphView().Screen().Model().LineColors, oldColours);
  EXPECT_EQ(Main().GraphView().GraphData().Runs[1]->Pens[1].Style, TPen::psSolid);
  platform::Registry reg;
  reg.OpenKey(kGraphKey, false);
  for (int n = 0; n < 12; ++n) {
    const std::string id = std::to_string(n);
    EXPECT_EQ(reg.ReadString("DColor" + id + "-1"), ColorToString(static_cast<TColor>(0x10 * n)));
    EXPECT_EQ(reg.ReadString("DColor" + id + "-2"), ColorToString(static_cast<TColor>(0x100000 + n)));
    EXPECT_EQ(reg.ReadInteger("DStyle" + id + "-1"), TPen::psSolid);
    EXPECT_EQ(reg.ReadInteger("DStyle" + id + "-2"), TPen::psDash);
  }

  accept = true;
  Main().GraphView().LineStyleActionExecute();
  EXPECT_EQ(Main().GraphView().Screen().Model().LineColors[1][1], 0x100001);
  const auto& pens = Main().GraphView().GraphData().Runs[1]->Pens;
  // Right-axis lines dashed, left-axis lines as they were; each keeps its slot.
  for (std::size_t k = 0; k < 6; ++k) {
    EXPECT_EQ(pens[k].Style, k % 2 ? TPen::psDash : TPen::psSolid) << k;
    EXPECT_EQ(pens[k].Color, 1u);
    EXPECT_EQ(pens[k].Width, 1);
  }
  EXPECT_EQ(Main().GraphView().LineStyleForm(), nullptr);
}

TEST_F(MainRunsTest, BlackAndWhiteTellsRunsApartByLineStyle) {
  LoadRuns(3);
  QAction* bw = nullptr;
  for (const TReachedItem& r : ReachableItems(Main()))
    if (r.action == Main().Action(TCommand::BWMode) && r.path.contains("Graph Options")) bw = r.action;
  ASSERT_NE(bw, nullptr);
  const auto slotOf = [&](int r) {
    return Main().GraphView().GraphData().Runs[static_cast<std::size_t>(r)]->Pens[0].Color;
  };
  const auto styleOf = [&](int r) {
    return Main().GraphView().GraphData().Runs[static_cast<std::size_t>(r)]->Pens[0].Style;
  };
  TRVGraph& g = *Main().GraphView().Screen().Graph;
  bw->trigger();
  ASSERT_TRUE(bw->isChecked());
  std::set<int> styles;
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(g.GetLineColor(static_cast<int>(slotOf(r)), 0), clBlack);
    for (const TPen& p : Main().GraphView().GraphData().Runs[static_cast<std::size_t>(r)]->Pens)
      EXPECT_EQ(p.Style, styleOf(r));
    styles.insert(styleOf(r));
  }
  EXPECT_EQ(styles.size(), 3u);
  // A run added in black and white takes a style of its own too.
  LoadRuns(1);
  styles.insert(styleOf(3));
  EXPECT_EQ(styles.size(), 4u);
  bw->trigger();
  EXPECT_FALSE(bw->isChecked());
  for (int r = 0; r < 4; ++r) {
    EXPECT_EQ(styleOf(r), TPen::psSolid);
    EXPECT_NE(g.GetLineColor(static_cast<int>(slotOf(r)), 0), clBlack);
  }
}

TEST_F(MainRunsTest, StatusBarHintIsThePanelUnderTheMouse) {
  Main().show();
  Main().SetStatusText(Qt::black, "Ready", 0);
  QApplication::processEvents();
  TQKStatusBar* bar = &Main().StatusBar();
  const QPoint origin = bar->mapTo(&Main(), QPoint(0, 0));
  QString hint;
  bool show = false;
  Main().QKStatusBarPanelHint(bar->GetPanelRect(0).center() + origin, hint, show);
  EXPECT_TRUE(show);
  EXPECT_EQ(hint, "  Ready");
  // Between the two panels.
  const QPoint gap((bar->GetPanelRect(0).right() + bar->GetPanelRect(1).left()) / 2 + 1 + origin.x(),
                   bar->GetPanelRect(0).center().y() + origin.y());
  if (!bar->GetPanelRect(1).translated(origin).contains(gap) &&
      !bar->GetPanelRect(0).translated(origin).contains(gap)) {
    Main().QKStatusBarPanelHint(gap, hint, show);
    EXPECT_FALSE(show);
  }
  Main().QKStatusBarPanelHint(QPoint(-5, -5), hint, show);
  EXPECT_FALSE(show);
}

// Counts what wakes the GUI thread: timer events, and socket notifiers.
class WakeUps : public QObject {
 public:
  WakeUps() { qApp->installEventFilter(this); }
  ~WakeUps() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* receiver, QEvent* e) override {
    if (e->type() == QEvent::Timer || e->type() == QEvent::SockAct)
      seen.insert(std::string(receiver->metaObject()->className()) + " " + receiver->objectName().toStdString());
    return false;
  }
  std::set<std::string> seen;
};

// The graph screen with runs, left alone, wakes for nothing: no repeating
// timer runs in the window, and nothing fires while the operator is away.
TEST_F(MainRunsTest, AnIdleGraphScreenWakesForNothing) {
  TMain& main = Main();
  main.show();
  LoadRuns(2);
  main.ChangeTabSheet(kGraphScreen);
  // What showing the screen left to do is done first.
  const auto pump = [](int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
  };
  pump(1500);
  std::set<std::string> running;
  for (QTimer* timer : main.findChildren<QTimer*>())
    if (timer->isActive() && !timer->isSingleShot())
      running.insert(timer->parent()->metaObject()->className() + (" " + timer->objectName().toStdString()));
  EXPECT_TRUE(running.empty()) << ::testing::PrintToString(running);
  WakeUps wakeUps;
  pump(2000);
  EXPECT_TRUE(wakeUps.seen.empty()) << ::testing::PrintToString(wakeUps.seen);
}

// A pull whose car coasted down to a standstill, loaded from the tree: the
// graph's buffer widens the Speed axis but never below 0, which no speed
// reaches (it started at -10), and the first labelled speed is 0.
TEST_F(MainRunsTest, TheSpeedAxisOfAPullThatCoastedDownStartsAtZero) {
  fixtures::RunFileBuilder b;
  b.AddBlock(fixtures::WeatherBlock(fixtures::kHumidity, 40.0));
  b.AddBlock(fixtures::WeatherBlock(fixtures::kAirTemperature, 25.0));
  b.AddBlock(fixtures::WeatherBlock(fixtures::kBarometer, 29.5));
  // Feet per second: a pull from 60 to 200 in 8 s, then coasting to 3.
  const auto speed = [](double t) { return t < 8 ? 60.0 + 17.5 * t : std::max(3.0, 200.0 - 40.0 * (t - 8)); };
  const runfile::DrumRecord drum = fixtures::TypicalDrumRecord();
  b.AddBlock(fixtures::DrumBlockFor(drum, 1, 1e-6, fixtures::DrumTicks(drum, 1e-6, 14.0, speed)));
  const std::string path = b.WriteTo(dir_.Path() + "/coasted.drf");
  Main().resize(1000, 700);
  Main().show();
  SelectPaths({path});
  Main().Action(TCommand::LoadRuns)->trigger();
  ASSERT_EQ(Main().GraphView().LoadedRuns(), std::vector<std::string>{path});
  TRVGraph& graph = *Main().GraphView().Screen().Graph;
  const QImage shown = graph.grab().toImage();
  shown.save(ShotFile("graph-coasted-down"));
  const TGraphScale& scale = graph.Scale();
  EXPECT_LT(graph.GetData()->GetAxisMin(0), 5.0f);  // the data reach down near a standstill
  EXPECT_EQ(scale.PlotMin[0], 0.0f);
  EXPECT_EQ(scale.FirstTick[0], 0.0f);
  EXPECT_GT(scale.PlotMax[0], graph.GetData()->GetAxisMax(0));
}

}  // namespace
}  // namespace talmik7::shell
