// The graph's stored look through the real main window: chosen in the line
// style editor and by moving the boxes, kept over a restart of the window,
// and the palette the graph page hands the graph.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <cmath>

#include "MainTestSupport.h"
#include "Registry.h"
#include "SettingsKeys.h"
#include "graph/screen/GraphScreen.h"
#include "graph/view/MagBox.h"
#include "graph/view/MultiLabel.h"
#include "graph/view/RVGraph.h"
#include "makerun/MakeRunGraph.h"
#include "shell/ModalShellDialogs.h"

namespace talmik7::shell {
namespace {

// The line style editor answered by a script: every slot's right-axis lines
// dotted in a colour of their own, accepted.
class DottedRightLines final : public TLineStyleChoices {
 public:
  TPen LeftPen(int slot) const override { return {static_cast<std::uint32_t>(0x000020 * slot), TPen::psSolid, 1}; }
  TPen RightPen(int slot) const override { return {static_cast<std::uint32_t>(0x200000 + slot), TPen::psDot, 1}; }
  bool Execute(const std::function<bool()>& apply) override { return apply(); }
};
struct DottedRightLinesDialogs final : TModalShellDialogs {
  std::unique_ptr<TLineStyleChoices> MakeLineStyleForm(QWidget*, TGraphScreen&) override {
    return std::make_unique<DottedRightLines>();
  }
};

// A palette file of two entries.
void WritePalette(const std::string& path) {
  QByteArray b("RIFF\0\0\0\0PAL data\0\0\0\0", 20);
  b += QByteArray("\x00\x03\x02\x00", 4);
  b += QByteArray("\x01\x02\x03\x00\x04\x05\x06\x00", 8);
  QFile f(QString::fromStdString(path));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(b);
}

TRVGraph& Graph(TMain& main) { return *main.GraphView().Screen().Graph; }

TEST_F(MainRunsTest, TheGraphShowsItsStoredLookAfterARestart) {
  WritePalette(DataDir() + "/talmik95.pal");
  Main().Dialogs = std::make_unique<DottedRightLinesDialogs>();
  ASSERT_TRUE(Main().Action(TCommand::LineStyleAction)->isEnabled());
  // The page read the operator's palette and handed it to the graph.
  EXPECT_EQ(Graph(Main()).GetPalette().palPalEntry.size(), 2u);

  Main().Action(TCommand::LineStyleAction)->trigger();
  TRVGraph& before = Graph(Main());
  ASSERT_EQ(before.GetLineColor(3, 1), 0x200003);
  // A label box dragged onto the second graph, the magnifier moved and no
  // longer following the data.
  TMultiLabel* box = before.LabelBoxes()[5];
  box->FXPercent = 37.5f;
  box->FYPercent = 62.0f;
  box->FGraphIndex = 1;
  before.Magnifier().Box()->move(before.width() / 4, before.width() / 10);
  before.Magnifier().Box()->followData = false;
  const double width = before.width();
  main_.reset();

  TRVGraph& after = Graph(Main());
  for (int slot = 0; slot < TRVGraph::kSlots; ++slot) {
    EXPECT_EQ(after.GetLineColor(slot, 0), static_cast<TColor>(0x20 * slot)) << slot;
    EXPECT_EQ(after.GetLineColor(slot, 1), static_cast<TColor>(0x200000 + slot)) << slot;
    EXPECT_EQ(after.GetData()->LineStyles[static_cast<std::size_t>(slot)][1], TPen::psDot) << slot;
  }
  EXPECT_FLOAT_EQ(after.LabelBoxes()[5]->FXPercent, 37.5f);
  EXPECT_FLOAT_EQ(after.LabelBoxes()[5]->FYPercent, 62.0f);
  EXPECT_EQ(after.LabelBoxes()[5]->FGraphIndex, 1);
  EXPECT_FALSE(after.Magnifier().Box()->followData);
  // The magnifier's place is kept as shares of the graph's width and the
  // magnifier stands there rather than in its first place.
  const TRVGraphSettings stored = TRVGraphSettings::Read(settingskeys::kGraphKey);
  ASSERT_TRUE(stored.MagBoxLeft && stored.MagBoxTop);
  EXPECT_NEAR(*stored.MagBoxLeft, std::trunc(width / 4) / width, 1e-9);
  EXPECT_NEAR(*stored.MagBoxTop, std::trunc(width / 10) / width, 1e-9);
  EXPECT_TRUE(after.Magnifier().Box()->Placed);

  // The graph screen with two runs in the stored colours.
  LoadRuns(2);
  Main().resize(1000, 700);
  Main().show();
  Main().GraphView().RefreshGraph();
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
  EXPECT_TRUE(Main().grab().save(ShotFile("graph-screen-stored-look")));
  // Placed against the width the window's layout gave the graph, not the
  // width it had as it loaded, so the place does not drift over restarts.
  EXPECT_EQ(after.Magnifier().Box()->x(), static_cast<int>(std::trunc(*stored.MagBoxLeft * after.width())));
  EXPECT_EQ(after.Magnifier().Box()->y(), static_cast<int>(std::trunc(*stored.MagBoxTop * after.width())));
  // Once the operator moves it, a new width leaves it where he put it.
  after.Magnifier().Box()->move(7, 9);
  Main().resize(900, 650);
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
  EXPECT_EQ(after.Magnifier().Box()->pos(), QPoint(7, 9));
}

// View > Tool Bars > Graph hides and shows the graph tool bar.
TEST_F(MainRunsTest, TheGraphToolBarFollowsItsViewItem) {
  Main().show();
  QAction* item = Main().Action(TCommand::GraphToolBarAction);
  auto* bar = Main().findChild<QToolBar*>("GraphToolBar");
  ASSERT_TRUE(item->isEnabled() && item->isChecked() && bar->isVisible());
  item->trigger();
  EXPECT_FALSE(bar->isVisible());
  item->trigger();
  EXPECT_TRUE(item->isChecked());
  EXPECT_TRUE(bar->isVisible());
}

// The make-run graph window opens as the record it is handed says and hands
// its own values to its sink as it closes; it reads and writes no settings
// itself. A value of another type reads as the window's first size.
class MakeRunGraphSink final : public makerun::TMakeRunGraphSink {
 public:
  void StoreMakeRunGraphWindow(const makerun::TMakeRunGraphSettings& s) override { stored.push_back(s); }
  std::vector<makerun::TMakeRunGraphSettings> stored;
};

class MakeRunGraphWindowTest : public test::ShellTest {};

TEST_F(MakeRunGraphWindowTest, OpensAsItsRecordSaysAndReportsAsItCloses) {
  using makerun::TMakeRunGraphSettings;
  {
    platform::Registry reg;
    ASSERT_TRUE(reg.OpenKey(settingskeys::kMakeRunKey, true));
    reg.WriteString("GraphFormTop", "high");
    reg.WriteInteger("GraphFormLeft", 44);
  }
  TMakeRunGraphSettings s = makerun::ReadMakeRunGraphSettings();
  EXPECT_EQ(s.Top, TMakeRunGraphSettings::kTop);
  EXPECT_EQ(s.Left, 44);
  EXPECT_FALSE(s.Height.has_value());
  s.Height = 300;
  s.Width = 400;
  s.ListHeight = 60;
  s.MaximizeGraph = true;
  MakeRunGraphSink sink;
  {
    makerun::TMakeRunGraph window(nullptr, s, sink);
    QTimer::singleShot(0, &window, [&] {
      EXPECT_EQ(window.FHeight, 300);
      EXPECT_EQ(window.FWidth, 400);
      EXPECT_EQ(window.FTop, TMakeRunGraphSettings::kTop);
      EXPECT_EQ(window.FLeft, 44);
      EXPECT_EQ(window.FListHeight, 60);
      EXPECT_TRUE(window.MaxGraphCheckBox->isChecked());
      EXPECT_FALSE(window.ListViewPanel->isVisible());
      window.MaxGraphCheckBox->click();  // the list shown again
      window.resize(420, 310);
      window.OKBitBtn->click();
    });
    window.exec();
  }
  ASSERT_EQ(sink.stored.size(), 1u);
  const TMakeRunGraphSettings& closed = sink.stored[0];
  EXPECT_FALSE(closed.Maximize);
  EXPECT_EQ(closed.Width, 420);
  EXPECT_EQ(closed.Height, 310);
  EXPECT_FALSE(closed.MaximizeGraph);
  ASSERT_TRUE(closed.ListHeight.has_value());
  EXPECT_GT(*closed.ListHeight, 0);
  // Nothing reached the settings but through the sink.
  EXPECT_FALSE(makerun::ReadMakeRunGraphSettings().Height.has_value());
}

}  // namespace
}  // namespace talmik7::shell
