// The make-run gauge panel: its records byte for byte, gauges drawn with the
// rubber band, deletion, feeding, the set-point gauge and its keys, and the
// display units, ranges and titles the gauges take from the run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <cmath>
#include <memory>
#include <vector>

#include "ByteIO.h"
#include "Hwchannel.h"
#include "Makeruninfo.h"
#include "TestApplication.h"
#include "gaugeedit/GaugeInfo.h"
#include "gaugepanel/GaugeDisplay.h"
#include "gaugepanel/MakeRunPanel.h"
#include "gaugepanel/SetPointGauge.h"
#include "gauges/FrameDraw.h"
#include "gauges/Gauge.h"
#include "gauges/QKBar.h"
#include "gauges/QKLED.h"
#include "gauges/QKMultiBar.h"
#include "gauges/QKTrend.h"

namespace talmik7::gaugepanel {
namespace {

// Sends a mouse event at a point of a widget.
void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
  // The same point stands for both the widget and the scene position; just the global one is
  // mapped, so code reading any of the three gets a point that fits the widget.
  const QPointF local(at);
  QMouseEvent e(type, local, local, QPointF(w->mapToGlobal(at)), button, buttons, Qt::NoModifier);
  // sendEvent delivers before it returns and does not take ownership, so the event can live on the
  // stack and a test can check the panel's state on the next line.
  QApplication::sendEvent(w, &e);
}

// Sends press, two moves and release as a real drag would. A move changes no button, so it carries
// NoButton as its button while the left one stays in the held set; the release names the left
// button and leaves that set empty.
void Drag(QWidget* w, QPoint from, QPoint to) {
  Mouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  Mouse(w, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
  Mouse(w, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
  Mouse(w, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// Records gauge clicks and double clicks in the order they arrive; the logo and mouse-up callbacks
// do nothing because no test here looks at them.
struct PanelEvents : TMakeRunPanelEvents {
  void MakeRunPanel1Click() override { ++panelClicks; }
  void MakeRunPanel1LogoMouseDown() override {}
  void MakeRunPanel1GaugeClick(QWidget* g) override { clicked.push_back(g); }
  void MakeRunPanel1GaugeDblClick(QWidget* g) override { doubleClicked.push_back(g); }
  void MakeRunPanel1GaugeMouseUp(QWidget*, Qt::MouseButton, int, int) override {}
  int panelClicks = 0;
  std::vector<QWidget*> clicked, doubleClicked;
};

// Keeps the last text handed to the set-point box, so a test can compare what the operator would
// read there.
struct BoxControls : TSetPointControls {
  void EnableSetPointControls(const std::string& text) override { shown = text; }
  std::string shown;
};

// Display units by unit type: speed in mph, temperature in °F, RPM in
// thousands (scale 1: the RPM factor is the gauges' own).
constexpr std::uint32_t kTempUnit = 4;
// Builds one unit per type at the index equal to its type, since the list is indexed by unit type
// both here and by the tests. An entry left out or reordered would give a channel another type's
// scale.
TUnitList TestUnits() {
  TUnitList units;
  for (int t = 0; t < 13; ++t) {
    auto u = std::make_unique<TUnit>();
    u->type = t;
    units.push_back(std::move(u));
  }
  // Display is stored value times scale plus offset: a stored speed of 146.67 shows as 100 mph,
  // and a stored temperature of 100 shows as 100 x 1.8 + 32 = 212 F.
  units[UnitType::Speed]->scale = 0.68181818;
  units[UnitType::Speed]->shortName = "mph";
  units[kTempUnit]->scale = 1.8;
  units[kTempUnit]->offset = 32.0;
  units[kTempUnit]->shortName = "F";
  units[UnitType::EngineSpeed]->shortName = "RPM x1000";
  return units;
}

// A run with one group of channels, all active.
struct Channels {
  // Add puts its channels into hardwareList[0], so that one group must exist before the first
  // call.
  Channels() { run.hardwareList.push_back(std::make_unique<THardware>()); }
  // Returns a reference that stays valid while further channels are added: the vector may move its
  // unique_ptrs, but the channel each one owns stays where it is.
  THWChannel& Add(std::uint32_t id, std::uint32_t unitType, bool setPoint, double value = 0.0) {
    auto c = std::make_unique<THWChannel>();
    c->id = ChannelId(id);
    c->unitType = unitType;
    c->flags = setPoint ? THWChannel::kFlagSetPoint : 0;
    c->value = value;
    // Taken before the move below, after which `c` is null.
    THWChannel& added = *c;
    run.hardwareList[0]->channels.push_back(std::move(c));
    // Rebuilt after each addition, so the run's index covers the new channel before a test looks
    // it up or feeds a gauge from it.
    run.BuildChannelIndex();
    return added;
  }
  TMakeRun run;
};

// Gives each test a fresh, shown 800 x 600 panel in its own event recorder. Gauges are added
// through Add, and their indices follow the order of the calls until one is deleted.
class GaugePanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Qt needs the application object before the first widget is constructed, so this comes ahead
    // of the panel.
    test::EnsureApplication();
    panel = std::make_unique<TMakeRunPanel>(events);
    panel->resize(800, 600);
    panel->show();
  }
  // Places a gauge as if drawn at this spot and returns its index on the panel. The channel goes
  // into the record before addGauge; with the default id of 0 the gauge has no channel.
  int Add(std::int32_t kind, int left, int top, std::uint32_t id = 0, int w = 100, int h = 100) {
    gaugeedit::GAUGE_INFO g = gaugeedit::DrawnGaugeInfo(kind, left, top, w, h);
    g.ChannelId = ChannelId(id);
    return panel->addGauge(g);
  }
  // Deletion happens on the delete timer's tick (bounded only against a hang).
  void LetDeleteRun() {
    // The delete timer fires only from the event loop, so the loop is turned here until nothing is
    // pending. If 20 seconds pass it simply returns, and the caller's check of the gauge count
    // fails.
    QElapsedTimer waited;
    waited.start();
    while (panel->DeletePending() && waited.elapsed() < 20000) {
      QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
  }

  // Declared before the panel, which is given a reference to it: members are destroyed in reverse
  // order, so the recorder outlives the panel.
  PanelEvents events;
  std::unique_ptr<TMakeRunPanel> panel;
};

// Writes a record field by field, unpacks it and packs it again. The fields add up to 4 + 24 + 4 +
// 80 + 4 + 28 + 4 + 192 + 8 = 348 bytes, which must equal kSize. Top comes before Left and Height
// before Width in the record.
TEST(GaugeInfoTest, PacksAndUnpacksAtTheRecordOffsets) {
  ByteWriter w;
  w.U32(0xDEADBEEF);  // a control pointer of another program: ignored
  // Each of these six numbers is different, so two fields read in the wrong order show up as a
  // failed comparison.
  w.I32(-5);
  w.I32(250);
  w.I32(12);
  w.I32(34);
  w.I32(56);
  w.I32(78);
  w.U32(0x00010002);
  // The entry at k = 3 is 0 to show that an empty line id in the middle is kept in its place; the
  // last one is 0x100 + 19 = 0x113.
  for (std::uint32_t k = 0; k < 20; ++k) w.U32(k == 3 ? 0 : 0x100 + k);
  w.I32(gaugeedit::gkVMultiBar);
  // These 28 bytes and the 192 below are not checked by name, only by the byte comparison after
  // packing. None of them is 0, so a byte that is dropped or cleared is seen.
  for (int k = 0; k < 28; ++k) w.U8(static_cast<std::uint8_t>(k + 1));
  w.I32(1);
  for (int k = 0; k < 192; ++k) w.U8(static_cast<std::uint8_t>(200 - k));
  w.F64(2.5);
  ASSERT_EQ(w.Size(), gaugeedit::GAUGE_INFO::kSize);

  const gaugeedit::GAUGE_INFO g = gaugeedit::UnpackGaugeInfo(w.Buffer());
  EXPECT_EQ(g.MinValue, -5);
  EXPECT_EQ(g.MaxValue, 250);
  EXPECT_EQ(g.Top, 12);
  EXPECT_EQ(g.Left, 34);
  EXPECT_EQ(g.Height, 56);
  EXPECT_EQ(g.Width, 78);
  EXPECT_EQ(g.ChannelId, ChannelId(0x00010002));
  EXPECT_EQ(g.LineIds[0], ChannelId(0x100));
  EXPECT_EQ(g.LineIds[3], ChannelId(0));
  EXPECT_EQ(g.LineIds[19], ChannelId(0x113));
  EXPECT_EQ(g.Kind, gaugeedit::gkVMultiBar);
  EXPECT_EQ(g.AverageCount, 1);
  EXPECT_EQ(g.Step, 2.5);

  // Packed again: the same bytes, with the control field written as 0.
  std::vector<std::uint8_t> expected = w.Buffer();
  expected[0] = expected[1] = expected[2] = expected[3] = 0;
  const auto packed = gaugeedit::PackGaugeInfo(g);
  EXPECT_EQ(std::vector<std::uint8_t>(packed.begin(), packed.end()), expected);

  // One byte short of a full record: unpacking must throw rather than return a record that is
  // partly filled.
  const std::vector<std::uint8_t> shortRecord(gaugeedit::GAUGE_INFO::kSize - 1, 0);
  EXPECT_THROW(gaugeedit::UnpackGaugeInfo(shortRecord), EndsInside);
}

// Edit mode, drawing and adding a gauge from the rectangle are all switched on first. Each case
// then clears the panel, chooses a kind and drags, so the gauge looked at is always index 0.
TEST_F(GaugePanelTest, ARubberBandAddsTheChosenGaugeAtLeastItsMinimumSize) {
  panel->setEditMode(true);
  panel->SetDrawRect(true);
  panel->SetLastRectAddsGauge(true);
  struct Case {
    std::int32_t kind;
    QPoint from, to;
    QRect expected;  // empty: nothing added
  };
  // A side is the end less the start: 100 to 109 is 9 pixels, not 10. Sides below the kind's
  // minimum are raised from the top left corner, so a label dragged 20 x 5 becomes 50 x 20 and an
  // LED of 12 x 4 becomes 12 x 10, its width kept.
  const Case cases[] = {
      {gaugeedit::gkVBar, {100, 100}, {109, 300}, {100, 100, 50, 200}},    // thin bar raised to 50 wide
      {gaugeedit::gkVBar, {100, 100}, {109, 109}, {}},                     // 9 x 9 is a click
      {gaugeedit::gkRound, {300, 300}, {200, 150}, {200, 150, 100, 150}},  // drawn upwards and to the left
      {gaugeedit::gkRound, {200, 150}, {300, 300}, {200, 150, 100, 150}},
      {gaugeedit::gkLabel, {10, 10}, {30, 15}, {10, 10, 50, 20}},
      {gaugeedit::gkDigital, {10, 10}, {40, 12}, {10, 10, 60, 30}},
      {gaugeedit::gkLED, {10, 10}, {22, 14}, {10, 10, 12, 10}},
      {gaugeedit::gkTrend, {0, 0}, {300, 200}, {0, 0, 300, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    panel->ClearGauges();
    panel->SetLastRectGauge(c.kind);
    Drag(panel.get(), c.from, c.to);
    if (c.expected.isEmpty()) {
      EXPECT_EQ(panel->GaugeCount(), 0);
      continue;
    }
    ASSERT_EQ(panel->GaugeCount(), 1);
    const gaugeedit::GAUGE_INFO& g = panel->Gauge(0);
    EXPECT_EQ(QRect(g.Left, g.Top, g.Width, g.Height), c.expected);
    EXPECT_EQ(g.Kind, c.kind);
    EXPECT_EQ(g.MaxValue, 100);
    EXPECT_EQ(g.Step, 1.0);
    EXPECT_EQ(g.AverageCount, 1);
    // Round gauges sit on the panel, the others in a frame of the record's size.
    QWidget* c0 = panel->Control(0);
    // FrameOf is asked only for kinds that sit in a frame; for a round gauge the control itself
    // carries the geometry.
    QWidget* placed = gaugeedit::IsRoundKind(c.kind) ? c0 : panel->FrameOf(c0);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->geometry(), c.expected);
    EXPECT_TRUE(panel->FModified);
  }
  // The arrow tool draws nothing.
  panel->ClearGauges();
  // Edit mode and the choice of gauge stay on here, so the drawing switch alone must stop the drag
  // from adding anything.
  panel->SetDrawRect(false);
  Drag(panel.get(), {10, 10}, {200, 200});
  EXPECT_EQ(panel->GaugeCount(), 0);
  EXPECT_TRUE(panel->RubberBand().isEmpty());
}

// The round gauge is made both the set-point and the selected gauge, so its deletion has two
// references to clear. Either one left behind would point at a destroyed widget.
TEST_F(GaugePanelTest, DeletingTheSetPointGaugeClearsBothReferencesAndMovesTheLastRecordIn) {
  Add(gaugeedit::gkRound, 0, 0, 2);
  Add(gaugeedit::gkVBar, 200, 0, 3);
  Add(gaugeedit::gkDigital, 400, 0, 4);
  Add(gaugeedit::gkTrend, 0, 300, 5);
  auto* round = qobject_cast<RGauge*>(panel->Control(0));
  ASSERT_NE(round, nullptr);
  panel->GaugeSetPoint(round);
  panel->setEditMode(true);
  panel->GaugeSelected(round);
  // Asserted before the deletion, since the null checks afterwards would prove nothing if the
  // references had never been set.
  ASSERT_EQ(panel->SetPointGauge(), round);
  ASSERT_EQ(panel->SelectedGauge(), round);

  // Outside edit mode nothing is deleted.
  panel->setEditMode(false);
  panel->DeleteSelected(round);
  EXPECT_FALSE(panel->DeletePending());
  panel->setEditMode(true);
  panel->DeleteSelected(round);
  EXPECT_EQ(panel->GaugeCount(), 4) << "deleted only after the event that asked";
  LetDeleteRun();
  // The order goes from round, bar, digital, trend to trend, bar, digital: only the last record
  // moves, so any index held across a deletion may name another gauge.
  ASSERT_EQ(panel->GaugeCount(), 3);
  EXPECT_EQ(panel->SetPointGauge(), nullptr);
  EXPECT_EQ(panel->SelectedGauge(), nullptr);
  // The former last record (the trend) takes the freed place.
  EXPECT_EQ(panel->Gauge(0).Kind, gaugeedit::gkTrend);
  EXPECT_EQ(panel->Gauge(0).ChannelId, ChannelId(5));
  EXPECT_EQ(panel->Gauge(1).Kind, gaugeedit::gkVBar);
  EXPECT_EQ(panel->Gauge(2).Kind, gaugeedit::gkDigital);
  EXPECT_NE(qobject_cast<TQKTrend*>(panel->Control(0)), nullptr);
}

// Covers three cases of one feed: a connected channel sets the value, an absent one leaves it as
// it was, and id 0 sets it to 0. ZeroGauges differs in putting NaN even on the bar whose channel
// is absent.
TEST_F(GaugePanelTest, FeedingLeavesGaugesOfAbsentChannelsAndAdvancesTrends) {
  Channels ch;
  ch.Add(2, 0, false, 42.0);
  ch.Add(3, 0, false, 6.5);
  Add(gaugeedit::gkRound, 0, 0, 2);
  Add(gaugeedit::gkVBar, 200, 0, 0x10002);  // not connected
  gaugeedit::GAUGE_INFO m = gaugeedit::DrawnGaugeInfo(gaugeedit::gkVMultiBar, 400, 0, 200, 200);
  m.LineIds = {ChannelType::Speed, ChannelType::RPM, ChannelType::SecondDrumSpeed, ChannelType::None};
  const int mi = panel->addGauge(m);
  auto* multi = qobject_cast<TQKMultiBar*>(panel->Control(mi));
  multi->SetNumBars(4);
  // Preset to 7.0, which no channel supplies, so a bar that is left alone can be told from one set
  // to 0.
  for (int j = 0; j < 4; ++j) multi->SetCurValue(j, 7.0);
  gaugeedit::GAUGE_INFO t = gaugeedit::DrawnGaugeInfo(gaugeedit::gkTrend, 0, 300, 300, 200);
  t.LineIds[0] = ChannelType::Speed;
  const int ti = panel->addGauge(t);
  auto* trend = qobject_cast<TQKTrend*>(panel->Control(ti));
  auto* bar = qobject_cast<TQKBar*>(panel->Control(1));
  const double barBefore = bar->DisplayValue();

  // The step is in milliseconds and the trend's index in seconds: 250 gives 0.25. ZeroGauges adds
  // the same step, so the trend keeps moving to 0.5 without readings.
  panel->UpdateGauges(ch.run, 250);
  EXPECT_EQ(qobject_cast<RGauge*>(panel->Control(0))->DisplayValue(), 42.0);
  EXPECT_EQ(multi->GetCurValue(0), 42.0);
  EXPECT_EQ(multi->GetCurValue(1), 6.5);
  EXPECT_EQ(multi->GetCurValue(3), 0.0) << "id 0 shows 0";
  EXPECT_EQ(multi->GetCurValue(2), 7.0) << "an absent channel leaves the bar";
  EXPECT_EQ(bar->DisplayValue(), barBefore);
  EXPECT_DOUBLE_EQ(trend->TimeIndex(), 0.25);
  panel->ZeroGauges(250);
  EXPECT_DOUBLE_EQ(trend->TimeIndex(), 0.5);
  EXPECT_TRUE(std::isnan(multi->GetCurValue(2))) << "nothing connected: no reading on any bar";
  EXPECT_TRUE(std::isnan(qobject_cast<RGauge*>(panel->Control(0))->DisplayValue())) << "an empty dial";
}

TEST_F(GaugePanelTest, TheLogoFollowsThePanelSizeSteps) {
  struct Case {
    int w, h, step;
  };
  // The first two cases differ only in height yet give steps 3 and 2, so width alone does not
  // decide the step.
  for (const Case& c : {Case{1000, 800, 3}, Case{1000, 600, 2}, Case{400, 300, 0}, Case{2000, 1700, 7}}) {
    EXPECT_EQ(LogoSizeStep(c.w, c.h), c.step) << c.w << " x " << c.h;
  }
  EXPECT_EQ(LogoPicture(0, 0).size(), QSize(240, 37));
  EXPECT_EQ(LogoPicture(0, 7).size(), QSize(800, 124));
  EXPECT_EQ(LogoPicture(1, 0).size(), QSize(140, 76));
  EXPECT_EQ(LogoPicture(1, 7).size(), QSize(420, 229));
  // Both pictures are drawn, not just the black they are drawn on (a picture
  // missing from the program's resources leaves it all black).
  for (int choice : {0, 1}) {
    const QImage picture = LogoPicture(choice, 0);
    int drawn = 0;
    for (int y = 0; y < picture.height(); ++y) {
      for (int x = 0; x < picture.width(); ++x) drawn += picture.pixel(x, y) != qRgb(0, 0, 0);
    }
    // More than a quarter of the pixels must differ from black, for instance over 2,220 of the 240
    // x 37 in the first picture.
    EXPECT_GT(drawn, picture.width() * picture.height() / 4) << "choice " << choice;
  }
  panel->resize(1000, 600);
  EXPECT_EQ(panel->LogoSize(), 2);
  EXPECT_EQ(panel->LogoFrame()->size(), QSize(400, 62));
  // Changing the picture keeps the size step: still step 2, but 220 x 120 instead of 400 x 62.
  panel->LogoSelect(1);
  EXPECT_EQ(panel->LogoChoice(), 1);
  EXPECT_EQ(panel->LogoFrame()->size(), QSize(220, 120));
}

// ---------------------------------------------------------------------------
// The set-point gauge.

class SetPointTest : public GaugePanelTest {
 protected:
  // The base set-up runs first because the set-point object is built on its panel. Channels are
  // added to `ch` later, by each test, through the run it was given.
  void SetUp() override {
    GaugePanelTest::SetUp();
    units = TestUnits();
    sp = std::make_unique<TSetPointGauges>(*panel, ch.run, units, box);
  }
  Channels ch;
  TUnitList units;
  BoxControls box;
  std::unique_ptr<TSetPointGauges> sp;
};

// Positions are compared on a grid of 10 pixels, so tops of 100 and 105 fall in the same row 10
// and the third gauge, at 200, is in row 20. Compared by exact pixels, the first two would not
// share a row.
TEST_F(SetPointTest, ArrowsMoveToTheNearestEligibleGaugeAndWrapAround) {
  ch.Add(2, 0, true);
  for (auto [l, t] : {std::pair{100, 100}, {200, 105}, {50, 200}}) Add(gaugeedit::gkRound, l, t, 2, 60, 60);
  Add(gaugeedit::gkRound, 0, 0, 0x77, 60, 60);  // a channel that is not connected: never selected
  // Returns the index the panel really holds as its set-point gauge, so each case first proves
  // that it starts from the intended one.
  auto select = [&](int i) {
    sp->SelectGauge(i);
    return panel->FindGauge(panel->SetPointGauge());
  };
  struct Case {
    int from, key, to;
  };
  const Case cases[] = {
      {0, kKeyRight, 1}, {1, kKeyRight, 2}, {2, kKeyRight, 0},  // P -> Q -> R (next row) -> P
      {0, kKeyDown, 1},  {1, kKeyDown, 2},                      // down: Q, then wrap to the smallest column
      {1, kKeyLeft, 0},  {0, kKeyLeft, 2},                      // left: P, then wrap to the greatest row
      {2, kKeyUp, 1},                                           // up from R wraps to the greatest column
  };
  for (const Case& c : cases) {
    ASSERT_EQ(select(c.from), c.from);
    sp->MoveGaugeSelection(c.key);
    EXPECT_EQ(panel->FindGauge(panel->SetPointGauge()), c.to) << c.from << " key " << c.key;
  }
  // Below zero the grid is not a floored division: -10 gives -2, where flooring would give -1.
  EXPECT_EQ(TSetPointGauges::GridOf(-10), -2);
  EXPECT_EQ(TSetPointGauges::GridOf(-1), -1);
  EXPECT_EQ(TSetPointGauges::GridOf(19), 1);
}

// The first key press only adopts the gauge at its marker, 95, without stepping. The second would
// reach 105 and is held at the maximum of 100, which is stored in the channel as 100 / 0.68181818,
// about 146.67.
TEST_F(SetPointTest, PageKeysStepTheSetPointWithinTheGaugeAndReachTheChannel) {
  THWChannel& speed = ch.Add(2, UnitType::Speed, true);
  Add(gaugeedit::gkRound, 0, 0, 2);
  panel->Gauge(0).Step = 10.0;
  auto* g = qobject_cast<RGauge*>(panel->Control(0));
  g->SetMaxValue(100);
  g->SetMinValue(0);
  g->SetMrkerVal(95);
  // No set-point gauge yet: Page Up makes record 0 the set-point gauge at its marker.
  sp->StepSetPoint(kKeyPageUp);
  EXPECT_EQ(panel->SetPointGauge(), g);
  EXPECT_EQ(g->LastClickTic(), 95.0);
  sp->StepSetPoint(kKeyPageUp);
  EXPECT_EQ(g->LastClickTic(), 100.0);
  EXPECT_EQ(g->MarkerValue(), 100.0);
  EXPECT_EQ(ch.run.setPointChannelId, ChannelId(2));
  EXPECT_NEAR(speed.setPoint, 100.0 / 0.68181818, 1e-9);
  EXPECT_EQ(box.shown, "100");
  sp->SetSetPointValue(150);
  EXPECT_EQ(g->LastClickTic(), 150.0) << "a typed set point has no upper limit";
  sp->SetSetPointValue(-5);
  EXPECT_EQ(g->LastClickTic(), 0.0);
  // From 0 a step down would give -10; the set point stays at 0.
  sp->StepSetPoint(kKeyPageDown);
  EXPECT_EQ(g->LastClickTic(), 0.0);
  // Edit mode steps nothing.
  panel->setEditMode(true);
  sp->StepSetPoint(kKeyPageUp);
  EXPECT_EQ(g->LastClickTic(), 0.0);
}

// Markers are in display units and channels in stored ones, so selecting converts back: (212 - 32)
// / 1.8 = 100 for the temperature, and 6.5 x 1000 = 6500 for the engine speed. The offset must
// come off before the division.
TEST_F(SetPointTest, UnitsRoundTripWithAnOffsetAndRpmInThousands) {
  THWChannel& temp = ch.Add(10, kTempUnit, true);
  THWChannel& rpm = ch.Add(3, UnitType::EngineSpeed, true);
  Add(gaugeedit::gkVBar, 0, 0, 10);
  Add(gaugeedit::gkRound, 200, 0, 3);
  auto* bar = qobject_cast<TQKBar*>(panel->Control(0));
  bar->SetMaxValue(300);
  bar->SetMrkerVal(212);
  sp->SelectGauge(0);
  EXPECT_NEAR(temp.setPoint, 100.0, 1e-9);
  EXPECT_NEAR(bar->LastClickTic, 212.0, 1e-9);
  auto* round = qobject_cast<RGauge*>(panel->Control(1));
  round->SetMaxValue(9);
  round->SetMrkerVal(6.5);
  sp->SelectGauge(1);
  EXPECT_NEAR(rpm.setPoint, 6500.0, 1e-9);
  EXPECT_EQ(ch.run.setPointChannelId, ChannelId(3));
  EXPECT_NEAR(ToDisplay(units, UnitType::EngineSpeed, 6500.0), 6.5, 1e-12);
}

// The two load channels pair the drums. Untied, selecting gauge 0 sends each drum its own marker,
// 30 and 45; tied, both receive 30 and the second marker moves as well.
TEST_F(SetPointTest, TiedGaugesShareTheSetPointAndUntiedOnesKeepTheirOwn) {
  THWChannel& drum1 = ch.Add(2, 0, true);
  THWChannel& drum2 = ch.Add(0x10002, 0, true);
  panel->SetLoadChannels({ChannelType::Speed, ChannelType::SecondDrumSpeed});
  Add(gaugeedit::gkRound, 0, 0, 2);
  Add(gaugeedit::gkRound, 200, 0, 0x10002);
  auto* g1 = qobject_cast<RGauge*>(panel->Control(0));
  auto* g2 = qobject_cast<RGauge*>(panel->Control(1));
  g1->SetMrkerVal(30);
  g2->SetMrkerVal(45);

  panel->SetGaugesTied(false);
  sp->SelectGauge(0);
  EXPECT_EQ(drum1.setPoint, 30.0);
  EXPECT_EQ(drum2.setPoint, 45.0) << "untied: the drum-2 gauge's own marker";
  EXPECT_TRUE(g2->ShowMarker());
  EXPECT_EQ(g2->MarkerValue(), 45.0);

  panel->SetGaugesTied(true);
  // Selected again after tying, so that the shared value is sent to the second drum's channel
  // before it is checked.
  sp->SelectGauge(0);
  EXPECT_EQ(drum2.setPoint, 30.0);
  EXPECT_EQ(g2->MarkerValue(), 30.0) << "tied: the marker follows the set-point gauge";
  EXPECT_TRUE(g1->ShowSelectRing());
  EXPECT_FALSE(g2->ShowSelectRing());
}

// ---------------------------------------------------------------------------
// Display units, ranges and titles.

TEST(GaugeDisplayTest, TitlesKeepTheirWordsAndChangeTheirUnit) {
  struct Case {
    const char* u;
    const char* n;
    int align;
    bool titles, units;
    const char* x;
    const char* expected;
  };
  // Alignment 1 puts the unit in front and 2 behind. With titles off, the words already there are
  // kept and only the unit in brackets is exchanged, or dropped when the new unit is empty; with
  // both switches off the text stays as it was.
  const Case cases[] = {
      {"mph", "Speed", 1, true, true, "", "(mph) Speed"},
      {"mph", "Speed", 2, true, true, "", "Speed (mph)"},
      {"", "Speed", 2, true, true, "", "Speed"},
      {"mph", "Speed", 1, true, false, "x", "Speed"},
      {"mph", "Speed", 2, false, true, "Front roller (kph)", "Front roller (mph)"},
      {"mph", "Speed", 1, false, true, "(kph) Front roller", "(mph) Front roller"},
      {"", "Drum", 1, false, true, "(kph) Drum", "Drum"},
      {"mph", "Speed", 1, false, false, "(kph) Drum", "(kph) Drum"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ComposeGaugeTitle(c.u, c.n, c.align, c.titles, c.units, c.x), c.expected) << c.x;
}

// Converts a copy and then checks that the original still holds 6500, so the copy must own its
// channels and its index must point to those, not to the original's.
TEST(GaugeDisplayTest, TheDisplayCopyIsInDisplayUnitsAndTheRunIsNot) {
  const TUnitList units = TestUnits();
  Channels ch;
  ch.Add(3, UnitType::EngineSpeed, false, 6500.0);
  ch.Add(10, kTempUnit, false, 100.0);
  ch.run.redline = 9000.0;
  ch.run.tireSpeedRating = 100.0 / 0.68181818 + 0.5 / 0.68181818;  // 100.5 mph: a half goes down
  // 220 x 0.68181818 is just under 150, so the expected 150 needs rounding; cutting off the
  // fraction would give 149.
  ch.run.maxSpeed = 220;
  TMakeRun copy(ch.run);
  ConvertToDisplayUnits(copy, units);
  EXPECT_DOUBLE_EQ(copy.redline, 9.0);
  EXPECT_DOUBLE_EQ(copy.channelIndex[0]->value, 6.5);
  EXPECT_DOUBLE_EQ(copy.channelIndex[1]->value, 212.0);
  EXPECT_DOUBLE_EQ(copy.tireSpeedRating, 100.0);
  EXPECT_EQ(copy.maxSpeed, 150);
  EXPECT_EQ(ch.run.channelIndex[0]->value, 6500.0);
  TMakeRun run;
  // Zero and negative angles are both replaced by 720, while a positive one such as 360 is kept.
  for (std::int16_t p : {0, -90}) {
    run.plugFiring = p;
    CheckPlugFiring(run);
    EXPECT_EQ(run.plugFiring, 720);
  }
  run.plugFiring = 360;
  CheckPlugFiring(run);
  EXPECT_EQ(run.plugFiring, 360);
}

TEST_F(GaugePanelTest, RangesComeFromTheRedlineAndTheSpeedLimitsOnceReady) {
  TUnitList units = TestUnits();
  // With a scale of 1 the speed limits below read the same stored and displayed.
  units[UnitType::Speed]->scale = 1.0;
  Channels ch;
  ch.Add(3, UnitType::EngineSpeed, false);
  ch.Add(2, UnitType::Speed, false);
  ch.run.redline = 9000.0;
  ch.run.maxSpeed = 150;
  ch.run.tireSpeedRating = 120.0;
  Add(gaugeedit::gkRound, 0, 0, 3);
  Add(gaugeedit::gkRound, 200, 0, 2);
  Add(gaugeedit::gkVBar, 400, 0, 3);
  auto* rpm = qobject_cast<RGauge*>(panel->Control(0));
  auto* speed = qobject_cast<RGauge*>(panel->Control(1));
  auto* bar = qobject_cast<TQKBar*>(panel->Control(2));
  ApplyChannelRanges(*panel, ch.run, units, false);
  EXPECT_EQ(rpm->MaximumValue(), 9.0);
  EXPECT_EQ(speed->MaximumValue(), 100.0) << "before the set-up the speed gauge keeps its range";
  EXPECT_EQ(bar->Range3(), 9.0);
  EXPECT_GE(bar->MaximumValue(), 9.0);
  // Once ready, the speed gauge ends at 120, the tire rating, which is lower than the run's
  // maximum speed of 150.
  ApplyChannelRanges(*panel, ch.run, units, true);
  EXPECT_EQ(speed->MaximumValue(), 120.0);
  EXPECT_EQ(speed->MinimumValue(), 0.0);
}

// One channel name reaches three kinds of gauge: the dial splits it into an upper and a lower
// title, the bar is checked for the name in its first title, and the label holds name and unit in
// one text, the unit behind for alignment 2.
TEST_F(GaugePanelTest, GaugeTitlesFollowTheChannelNames) {
  const TUnitList units = TestUnits();
  Channels ch;
  ch.Add(2, UnitType::Speed, false).name = "Speed";
  Add(gaugeedit::gkRound, 0, 0, 2);
  Add(gaugeedit::gkVBar, 200, 0, 2);
  Add(gaugeedit::gkLabel, 400, 0, 2);
  UpdateGaugeTitles(*panel, ch.run, units, {true, true, 2});
  auto* g = qobject_cast<RGauge*>(panel->Control(0));
  EXPECT_EQ(g->TitleUpper(), "Speed");
  EXPECT_EQ(g->TitleLower(), "(mph)");
  EXPECT_EQ(qobject_cast<TQKBar*>(panel->Control(1))->Title1(), "Speed");
  EXPECT_EQ(qobject_cast<QLabel*>(panel->Control(2))->text(), "Speed (mph)");
}

}  // namespace
}  // namespace talmik7::gaugepanel
