// The resizer panel: children, fonts, grids and status-bar panels scale from
// the recorded design values; vetoes, refreshed records and the states in
// which a resize does nothing.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QStatusBar>
#include <QTableWidget>
#include <memory>

#include "GaugeTestSupport.h"
#include "gauges/ResizerPanel.h"

namespace talmik7 {
namespace {

// Every test starts from the same design: an 800 x 600 panel with one label at (100, 60), 200 x
// 100, in 10 pt. Initialize is left to the tests because it takes the record that later resizes
// scale from, so extra children and handlers have to be in place before it.
class ResizerPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::EnsureApplication();
    panel = std::make_unique<TResizerPanel>();
    panel->resize(800, 600);
    child = Label(panel.get(), QRect(100, 60, 200, 100), 10);
    panel->show();  // a hidden widget gets its resize events when shown
  }

  // Gives the label an explicit point size, so its font is its own and its scaling can be checked
  // separately from the parent's. The parent owns the label.
  static QLabel* Label(QWidget* parent, QRect r, int points) {
    auto* l = new QLabel("x", parent);
    l->setGeometry(r);
    QFont f = l->font();
    f.setPointSize(points);
    l->setFont(f);
    return l;
  }

  std::unique_ptr<TResizerPanel> panel;
  // Owned by the panel as its Qt parent, so it goes when the panel does and must not be deleted
  // here.
  QLabel* child = nullptr;
};

TEST_F(ResizerPanelTest, RoundNumberComparesTheFractionWithHalfTheStep) {
  struct Case {
    double step, value, expected;
  };
  // Row by row, value / step splits into a floor and a fraction, and the floor goes up by one only
  // if the fraction exceeds step / 2. For -0.5 the floor is -1 and the fraction exactly 0.5, so it
  // stays -1; for -0.4 the fraction is 0.6, giving 0. With step 0.5, 1.3 / 0.5 = 2.6 and 0.6 >
  // 0.25, so 3 steps make 1.5.
  const Case cases[] = {
      {1, 62.5, 62},
      {1, 62.51, 63},
      {1, 62.49, 62},
      {1, -0.5, -1},
      {1, -0.4, 0},
      {1, 7, 7},
      // With another step the fraction of value / step still meets half the step:
      // with step 2 every fraction rounds down.
      {0.5, 1.3, 1.5},
      {2, 5.0, 4},
      {2, 5.9, 4},
      {0.1, 0.123, 0.2},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(TResizerPanel::RoundNumber(c.step, c.value), c.expected) << c.step << " " << c.value;
}

TEST_F(ResizerPanelTest, ScalesPositionsSizesAndFontsFromTheDesign) {
  float hSeen = 0, wSeen = 0;
  // The handler receives the height ratio first, then the width ratio. The resize below changes
  // only the width, so swapped arguments would show.
  panel->OnManualResize = [&](float h, float w) {
    hSeen = h;
    wSeen = w;
  };
  panel->Initialize();
  EXPECT_TRUE(panel->Active());

  panel->resize(1000, 600);
  EXPECT_EQ(child->geometry(), QRect(125, 60, 250, 100));
  EXPECT_EQ(child->font().pointSize(), 10) << "fonts follow the smaller ratio";
  EXPECT_FLOAT_EQ(wSeen, 1.25f);
  EXPECT_FLOAT_EQ(hSeen, 1.0f);

  // Ratios are taken against the design width of 800, not the previous 1000: 400 / 800 = 0.5, so x
  // is 50 and the font 5 pt.
  panel->resize(400, 600);
  EXPECT_EQ(child->geometry(), QRect(50, 60, 100, 100));
  EXPECT_EQ(child->font().pointSize(), 5);

  panel->resize(800, 480);  // 100 * 0.8 = 80, 60 * 0.8 = 48, 10 pt * 0.8 = 8
  EXPECT_EQ(child->geometry(), QRect(100, 48, 200, 80));
  EXPECT_EQ(child->font().pointSize(), 8);

  // An exact half after scaling goes down: 125 * 0.5 = 62.5 -> 62.
  panel->resize(800, 600);
  child->setGeometry(125, 60, 200, 100);
  // A second Initialize makes the present layout the new design. The panel has to be back at 800
  // first, or the next resize would not give a ratio of 0.5.
  panel->Initialize();
  panel->resize(400, 600);
  EXPECT_EQ(child->x(), 62);
}

TEST_F(ResizerPanelTest, GridsScaleByTheWidthAndKeepALine) {
  auto* grid = new QTableWidget(3, 2, panel.get());
  grid->setGeometry(10, 300, 400, 200);
  grid->horizontalHeader()->resizeSection(0, 120);
  grid->horizontalHeader()->resizeSection(1, 80);
  grid->verticalHeader()->resizeSection(2, 40);
  QFont f = grid->font();
  f.setPointSize(12);
  grid->setFont(f);
  // Column widths, row heights and font are set before this call, as it records them.
  panel->Initialize();

  panel->resize(400, 600);  // wMult 0.5, mMult 0.5
  EXPECT_EQ(grid->horizontalHeader()->sectionSize(0), 60);
  EXPECT_EQ(grid->horizontalHeader()->sectionSize(1), 40);
  EXPECT_EQ(grid->verticalHeader()->sectionSize(2), 20) << "rows follow the width too";
  EXPECT_EQ(grid->font().pointSize(), 6);
  EXPECT_EQ(grid->property("GridLineWidth").toInt(), 1) << "never below one";
  EXPECT_EQ(grid->geometry(), QRect(5, 300, 200, 200));

  // A column the user widened is taken up by a refresh; a line width of 2
  // differs from the record by less than 1 % of the panel and is kept as 1.
  panel->resize(800, 600);
  grid->horizontalHeader()->resizeSection(0, 200);
  grid->setProperty("GridLineWidth", 2);
  // Passing the panel itself refreshes the children's records. The column's change of 80 is well
  // over 1 % of 800, so 200 is recorded and doubles to 400 below; a recorded line width of 2 would
  // have come out as 4.
  panel->RefreshSizes(panel.get());
  panel->resize(1600, 1200);
  EXPECT_EQ(grid->horizontalHeader()->sectionSize(0), 400);
  EXPECT_EQ(grid->horizontalHeader()->sectionSize(1), 160);
  EXPECT_EQ(grid->property("GridLineWidth").toInt(), 2);
}

TEST_F(ResizerPanelTest, NestedChildrenAndStatusBarPanelsScale) {
  auto* box = new QFrame(panel.get());
  box->setGeometry(400, 0, 400, 300);
  // Its geometry is relative to the box, so it scales by the panel's ratios alone, with nothing
  // added for the box's own move.
  QLabel* inner = Label(box, QRect(40, 30, 80, 20), 10);
  auto* bar = new QStatusBar(panel.get());
  bar->setGeometry(0, 580, 800, 20);
  auto* cell = new QLabel("cell", bar);
  bar->addWidget(cell);
  cell->setFixedWidth(200);
  panel->Initialize();

  panel->resize(1600, 1200);
  EXPECT_EQ(box->geometry(), QRect(800, 0, 800, 600));
  EXPECT_EQ(inner->geometry(), QRect(80, 60, 160, 40));
  EXPECT_EQ(inner->font().pointSize(), 20) << "a child with its own font";
  EXPECT_EQ(cell->width(), 400);
  EXPECT_EQ(bar->geometry(), QRect(0, 1160, 1600, 40));
}

TEST_F(ResizerPanelTest, FiftyStepsThereAndBackLeaveNoDrift) {
  auto* box = new QFrame(panel.get());
  // Uneven sizes make most steps land on fractions. At width 807, x = 333 becomes 335.9 and is
  // rounded; scaling from the rounded geometry instead of the record could let such errors build
  // up over the steps.
  box->setGeometry(333, 217, 301, 157);
  QLabel* inner = Label(box, QRect(37, 11, 97, 23), 9);
  auto* grid = new QTableWidget(2, 2, panel.get());
  grid->setGeometry(13, 400, 377, 171);
  grid->horizontalHeader()->resizeSection(0, 77);
  panel->Initialize();
  const QRect childAt = child->geometry(), boxAt = box->geometry(), innerAt = inner->geometry();
  // Read back from the header, so the check holds whatever width the header really gave the
  // section.
  const int col = grid->horizontalHeader()->sectionSize(0);

  for (int i = 1; i <= 50; ++i) panel->resize(800 + 7 * i, 600 + 3 * i);
  for (int i = 49; i >= 0; --i) panel->resize(800 + 7 * i, 600 + 3 * i);
  EXPECT_EQ(child->geometry(), childAt);
  EXPECT_EQ(child->font().pointSize(), 10);
  EXPECT_EQ(box->geometry(), boxAt);
  EXPECT_EQ(inner->geometry(), innerAt);
  EXPECT_EQ(inner->font().pointSize(), 9);
  EXPECT_EQ(grid->horizontalHeader()->sectionSize(0), col);

  // The same trip below the design size, down to 450 x 350, where fonts and small children lose
  // the most to rounding.
  for (int i = 1; i <= 50; ++i) panel->resize(800 - 7 * i, 600 - 5 * i);
  for (int i = 49; i >= 0; --i) panel->resize(800 - 7 * i, 600 - 5 * i);
  EXPECT_EQ(child->geometry(), childAt);
  EXPECT_EQ(inner->geometry(), innerAt);
  EXPECT_EQ(child->font().pointSize(), 10);
}

TEST_F(ResizerPanelTest, AVetoKeepsWhatItClears) {
  QLabel* other = Label(panel.get(), QRect(400, 300, 100, 50), 10);
  bool move = true, resize = true;
  // The flags are captured by reference, so changing them between resizes changes the answer given
  // at the next one. The other label is never vetoed and shows normal scaling.
  panel->OnCanChildResize = [&](QObject* sender, bool& m, bool& r) {
    if (sender == child) {
      m = move;
      r = resize;
    }
  };
  panel->Initialize();

  resize = false;  // keeps size and font, still moves
  panel->resize(1600, 1200);
  EXPECT_EQ(child->geometry(), QRect(200, 120, 200, 100));
  EXPECT_EQ(child->font().pointSize(), 10);
  EXPECT_EQ(other->geometry(), QRect(800, 600, 200, 100));
  EXPECT_EQ(other->font().pointSize(), 20);

  resize = true;
  move = false;  // keeps its place, still scales its size
  panel->resize(800, 600);
  EXPECT_EQ(child->geometry(), QRect(200, 120, 200, 100));
  // The size still comes from the design record, 200 x 100 halved, although the earlier veto had
  // kept it from growing. The position stays where the last permitted move left it.
  panel->resize(400, 300);
  EXPECT_EQ(child->geometry(), QRect(200, 120, 100, 50));
  EXPECT_EQ(child->font().pointSize(), 5);
}

TEST_F(ResizerPanelTest, ARefreshedChildScalesFromItsNewPlace) {
  panel->Initialize();
  panel->resize(1600, 1200);
  child->move(600, 400);  // dragged by the user
  // The panel is at twice its design size, so the dragged position (600, 400) is recorded as (300,
  // 200) in design terms.
  panel->RefreshSizes(child);
  panel->resize(800, 600);
  EXPECT_EQ(child->pos(), QPoint(300, 200));

  // Moved by less than 1 % of the panel: the record stays.
  child->move(305, 203);
  // The shift of 5 and 3 pixels is under 8 and 6, 1 % of 800 and 600. Had it been recorded, the
  // next resize would give (610, 406).
  panel->RefreshSizes(child);
  panel->resize(1600, 1200);
  EXPECT_EQ(child->pos(), QPoint(600, 400));

  // Controls outside the tree change nothing.
  QLabel stray("stray");
  panel->RefreshSizes(&stray);
  panel->RefreshSizes(nullptr);
  panel->resize(800, 600);
  EXPECT_EQ(child->pos(), QPoint(300, 200));
}

TEST_F(ResizerPanelTest, ResizesThatChangeNothing) {
  int events = 0;
  panel->OnManualResize = [&](float, float) { ++events; };
  panel->resize(1000, 600);  // before Initialize
  EXPECT_EQ(child->geometry(), QRect(100, 60, 200, 100));
  EXPECT_EQ(events, 0);

  // Back to the design size before Initialize, so that the untouched child is recorded at a ratio
  // of 1.
  panel->resize(800, 600);
  panel->Initialize();
  panel->ClearAll();  // active without a tree: the event still fires
  panel->resize(1600, 1200);
  EXPECT_EQ(child->geometry(), QRect(100, 60, 200, 100));
  EXPECT_EQ(events, 1);

  // Children recorded by identity: one deleted, one added after Initialize.
  panel->resize(800, 600);
  QLabel* gone = Label(panel.get(), QRect(0, 0, 50, 50), 10);
  panel->Initialize();
  // Deleted while the panel still holds a record of it; the next resize must pass over that record
  // and still scale the others.
  delete gone;
  QLabel* late = Label(panel.get(), QRect(10, 10, 50, 50), 10);
  panel->resize(1600, 1200);
  EXPECT_EQ(child->geometry(), QRect(200, 120, 400, 200));
  EXPECT_EQ(late->geometry(), QRect(10, 10, 50, 50));
}

TEST_F(ResizerPanelTest, AMinimisedWindowKeepsItsChildren) {
  panel->Initialize();
  panel->showMinimized();
  // A size of zero would give ratios of zero and collapse the children. The minimised state is set
  // first, and the resize after showNormal proves that the design record survived as well.
  panel->WMSize(0, 0);
  EXPECT_EQ(child->geometry(), QRect(100, 60, 200, 100));
  panel->showNormal();
  panel->resize(1600, 1200);
  EXPECT_EQ(child->geometry(), QRect(200, 120, 400, 200));
}

TEST_F(ResizerPanelTest, PropertyTable) {
  const auto& t = TResizerPanel::Properties();
  ASSERT_EQ(t.size(), 2u);
  // The rows are addressed by position, so this relies on Active being first in the table. A new
  // panel is inactive while the row's default is on; Initialize brings the two into line.
  EXPECT_TRUE(IsStored(t[0], *panel)) << "Active off differs from its default";
  panel->Initialize();
  EXPECT_FALSE(IsStored(t[0], *panel));
  EXPECT_FALSE(IsStored(t[1], *panel));
}

}  // namespace
}  // namespace talmik7
