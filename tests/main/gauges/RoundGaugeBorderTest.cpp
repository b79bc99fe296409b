// The round gauge's border ring: grips, sizing from a grip with the opposite
// edge fixed, moving by the ring, hover, the window clipped to the ring, and
// the value under the pointer at a release.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <cmath>
#include <memory>

#include "GaugeTestSupport.h"
#include "gauges/Gauge.h"

namespace talmik7 {
namespace {

// Drives a round gauge with synthetic mouse and hover events and compares its geometry, hit codes,
// layer pixels and recorded clicks with worked-out figures. Setup puts a 320 by 320 gauge at (300,
// 300) in a larger panel and wires two handlers that count ended drags and clicks. Tests that send
// the mouse take a point from the gauge's own grips, ring or centre, turn it into a global
// position, send the drag or click and read the gauge back. Ring edges are measured in panel
// coordinates, so a value saved before a drag compares with one read after it.
class RoundGaugeBorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::EnsureApplication();
    panel = std::make_unique<QWidget>();
    panel->resize(1000, 1000);
    gauge = new RGauge(panel.get());
    gauge->setGeometry(300, 300, 320, 320);
    gauge->SetClrCaption(clBlue);
    gauge->SetClrGrip(clLime);
    gauge->SetShowBorder(true);
    panel->show();  // resize events reach shown widgets only
    gauge->ReInit();
    gauge->OnExitSizeMove = [this](QObject*) { ++exits; };
    gauge->OnClick = [this](QObject*) { ++clicks; };
  }
  QRgb At(QPoint p) const { return gauge->NeedleLayer().pixel(p) & 0xFFFFFF; }
  QPoint GripCentre(TGaugeGrip g) const { return gauge->GripRegion(g).boundingRect().center(); }
  QPoint Global(QPoint client) const { return gauge->mapToGlobal(client); }
  // Press and release share one global point with no move between them, which keeps this a click
  // and not a drag.
  void Click(QPoint client) {
    const QPoint g = Global(client);
    test::SendMouse(gauge, QEvent::MouseButtonPress, g, Qt::LeftButton, Qt::LeftButton);
    test::SendMouse(gauge, QEvent::MouseButtonRelease, g, Qt::LeftButton, Qt::NoButton);
  }
  // Edges of the alarm ring in the panel's coordinates.
  int RingLeft() const { return gauge->x() + gauge->Center().x() - gauge->RadiusAlarm(); }
  int RingRight() const { return gauge->x() + gauge->Center().x() + gauge->RadiusAlarm(); }
  int RingTop() const { return gauge->y() + gauge->Center().y() - gauge->RadiusAlarm(); }
  int RingBottom() const { return gauge->y() + gauge->Center().y() + gauge->RadiusAlarm(); }
  // Bottom of the alarm ring's skirt of a half dial.
  int SkirtBottom() const { return gauge->y() + gauge->Center().y() + gauge->SkirtHeight() - gauge->BorderSize(); }

  // Owns the gauge through Qt's parent link, so the plain pointer below must not be deleted.
  std::unique_ptr<QWidget> panel;
  RGauge* gauge = nullptr;
  int exits = 0, clicks = 0;
};

TEST_F(RoundGaugeBorderTest, RingAndGripsAreDrawnAndHit) {
  const QPoint c = gauge->Center();
  const int rA = gauge->RadiusAlarm(), B = gauge->BorderSize();
  ASSERT_TRUE(gauge->BorderDrawn());
  EXPECT_DOUBLE_EQ(gauge->BorderFraction(), 2.0 * (rA + B) / 320);
  // Angles run clockwise from the bottom: 0 is down, 90 left, 180 up, 270 right. So 45 falls on
  // the ring between the bottom and left grips, while 180 falls in the top grip.
  EXPECT_EQ(At(gauge->PointAt(rA + 2, 45)), 0x0000FFu) << "border ring in the caption colour";
  EXPECT_EQ(At(gauge->PointAt(rA + 2, 180)), 0x00FF00u) << "top grip";
  EXPECT_EQ(At(gauge->PointAt(rA - 2, 45)), 0x000000u) << "the alarm ring lies inside it";

  struct Case {
    QPoint at;
    int code;
  };
  // Points 3 pixels outside the alarm ring give a sizing code on the axes and the caption code on
  // the diagonals. The centre and the corner pixel (1, 1), which lies in the square but outside
  // the circle, both count as client area.
  const Case cases[] = {
      {c + QPoint(0, -rA - 3), HTTOP},
      {c + QPoint(0, rA + 3), HTBOTTOM},
      {c + QPoint(-rA - 3, 0), HTLEFT},
      {c + QPoint(rA + 3, 0), HTRIGHT},
      {gauge->PointAt(rA + 3, 45), HTCAPTION},
      {gauge->PointAt(rA + 3, 135), HTCAPTION},
      {c, HTCLIENT},
      {QPoint(1, 1), HTCLIENT},
  };
  for (const Case& k : cases) EXPECT_EQ(gauge->ResolveHitTest(k.at), k.code) << k.at.x() << "," << k.at.y();
  test::SavePng(gauge->grab().toImage(), "round_border_full");

  // Hidden, the ring shows the background and its grips are inert.
  gauge->SetShowBorder(false);
  EXPECT_EQ(At(gauge->PointAt(rA + 2, 45)), 0x000000u);
  EXPECT_EQ(gauge->ResolveHitTest(c + QPoint(0, -rA - 3)), HTCLIENT);
  EXPECT_DOUBLE_EQ(gauge->BorderFraction(), (320.0 - 2 * B) / 320);
  const QRect before = gauge->geometry();
  test::Drag(gauge, Global(c + QPoint(0, -rA - 3)), Global(c + QPoint(0, -rA - 43)));
  EXPECT_EQ(gauge->geometry(), before);
  EXPECT_EQ(exits, 0);
}

TEST_F(RoundGaugeBorderTest, EachGripSizesKeepingTheOppositeEdge) {
  struct Case {
    TGaugeGrip grip;
    QPoint by;
    int size;
  };
  // Outward drags add their length to the square's side, 320 + 40 = 360, and inward ones take it
  // away, 320 - 40 = 280. For the left and top grips outward is negative.
  const Case cases[] = {
      {ggLeft, {-40, 0}, 360},  {ggRight, {40, 0}, 360}, {ggTop, {0, -40}, 360},
      {ggBottom, {0, 40}, 360}, {ggLeft, {40, 0}, 280},  {ggBottom, {0, -40}, 280},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(static_cast<int>(k.grip));
    // A drag leaves the gauge moved and resized, so the start is restored for each row, along with
    // the counters and a set point of 3 that a stray click could replace.
    gauge->setGeometry(300, 300, 320, 320);
    gauge->SetLastClickTic(3);
    exits = clicks = 0;
    const int left = RingLeft(), right = RingRight(), top = RingTop(), bottom = RingBottom();
    // The gauge stays square, so a sideways drag of 40 also changes the height by 40. For the
    // middle to stay put, the top must move by half of that, 20 pixels; the 1-pixel tolerance
    // below covers integer rounding.
    const int midX = (left + right) / 2, midY = (top + bottom) / 2;
    const QPoint from = Global(GripCentre(k.grip));
    test::Drag(gauge, from, from + k.by);
    EXPECT_EQ(gauge->size(), QSize(k.size, k.size));
    switch (k.grip) {
      case ggLeft:
        EXPECT_NEAR(RingRight(), right, 1);
        break;
      case ggRight:
        EXPECT_NEAR(RingLeft(), left, 1);
        break;
      case ggTop:
        EXPECT_NEAR(RingBottom(), bottom, 1);
        break;
      default:
        EXPECT_NEAR(RingTop(), top, 1);
    }
    // The other axis stays centred where it was.
    if (k.grip == ggLeft || k.grip == ggRight)
      EXPECT_NEAR((RingTop() + RingBottom()) / 2, midY, 1);
    else
      EXPECT_NEAR((RingLeft() + RingRight()) / 2, midX, 1);
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(clicks, 0) << "the release that ends a resize is no click";
    EXPECT_EQ(gauge->LastClickTic(), 3) << "and sets no set point";
    EXPECT_EQ(gauge->DragGrip(), ggNone);
  }
}

TEST_F(RoundGaugeBorderTest, HalfDialGripsKeepSkirtBottomOrRingTop) {
  gauge->SetGaugeMode(gmHalf);
  // In half mode the lower reference is the skirt, not the alarm ring's lowest point, so the top
  // grip is checked against the skirt's bottom and the bottom grip against the ring's top.
  const int skirt = SkirtBottom(), top = RingTop();
  QPoint from = Global(GripCentre(ggTop));
  test::Drag(gauge, from, from + QPoint(0, -40));
  EXPECT_EQ(gauge->width(), gauge->height());
  // Ring top to skirt bottom spans less than the square's side, so following the pointer for 40
  // pixels takes more than 40 pixels of extra size.
  EXPECT_GT(gauge->width(), 360);
  EXPECT_NEAR(SkirtBottom(), skirt, 2) << "top grip: the skirt's bottom stays";

  gauge->setGeometry(300, 300, 320, 320);
  ASSERT_NEAR(RingTop(), top, 0);
  const QRect bottomGrip = gauge->GripRegion(ggBottom).boundingRect();
  EXPECT_NEAR(bottomGrip.bottom(), gauge->Center().y() + gauge->SkirtHeight() - 1, 1)
      << "bottom grip on the skirt's edge";
  from = Global(bottomGrip.center());
  test::Drag(gauge, from, from + QPoint(0, 40));
  EXPECT_GT(gauge->width(), 320);
  EXPECT_NEAR(RingTop(), top, 2) << "bottom grip: the ring's top stays";
  test::SavePng(gauge->grab().toImage(), "round_border_half");
}

TEST_F(RoundGaugeBorderTest, SizingStopsAtTheMinimum) {
  gauge->setMinimumSize(50, 50);
  gauge->ReInit();
  EXPECT_EQ(gauge->MinimumSize(), 50);
  QPoint from = Global(GripCentre(ggRight));
  // Taken literally, 320 - 400 would be negative; the size must stop at the constraint of 50
  // instead.
  test::Drag(gauge, from, from + QPoint(-400, 0));
  EXPECT_EQ(gauge->size(), QSize(50, 50));

  // Without constraints the control's own least size holds.
  gauge->setMinimumSize(0, 0);
  gauge->setGeometry(300, 300, 320, 320);
  from = Global(GripCentre(ggBottom));
  test::Drag(gauge, from, from + QPoint(0, -600));
  EXPECT_EQ(gauge->size(), QSize(20, 20));
}

TEST_F(RoundGaugeBorderTest, TheRingMovesTheGauge) {
  gauge->SetLastClickTic(3);
  int downs = 0;
  gauge->OnMouseDown = [&](QObject*, Qt::MouseButton, TShiftState, int, int) { ++downs; };
  // Three pixels outside the alarm ring at 45 degrees is caption area, clear of the grips, so the
  // drag moves instead of sizing: 300 + 30 = 330 and 300 - 20 = 280.
  const QPoint from = Global(gauge->PointAt(gauge->RadiusAlarm() + 3, 45));
  test::Drag(gauge, from, from + QPoint(30, -20), 4);
  EXPECT_EQ(gauge->pos(), QPoint(330, 280));
  EXPECT_EQ(gauge->size(), QSize(320, 320));
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(downs, 0) << "the ring is the window's, not the dial's";
  EXPECT_EQ(gauge->LastClickTic(), 3);
  EXPECT_FALSE(gauge->Moving());
}

TEST_F(RoundGaugeBorderTest, ReleaseAngleGivesTheSnappedTick) {
  gauge->SetShowBorder(false);
  // Initial scale 0..9 over 40..320 degrees, minor step 0.25.
  struct Case {
    QPoint offset;
    double angle, value, tick;
  };
  // The value is (angle - 40) / 280 * 9, and the tick is that rounded to the nearest 0.25. At 90
  // degrees it is 50 / 280 * 9 = 1.607, nearer to 1.5 than to 1.75. The last two rows fall in the
  // gap under the scale, 5.71 degrees either side of straight down, and are held at the nearer
  // end, 0 or 9.
  const Case cases[] = {
      {{-50, 0}, 90, 50.0 / 280 * 9, 1.5},   // level with the centre, left
      {{50, 0}, 270, 230.0 / 280 * 9, 7.5},  // level with the centre, right
      {{0, -50}, 180, 4.5, 4.5},
      {{-50, 50}, 45, 5.0 / 280 * 9, 0.25},
      {{50, -50}, 225, 185.0 / 280 * 9, 6},
      {{-10, 100}, std::atan(0.1) * 180 / M_PI, 0, 0},  // the gap, left of the bottom
      {{10, 100}, 360 - std::atan(0.1) * 180 / M_PI, 9, 9},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.angle);
    const QPoint at = gauge->Center() + k.offset;
    EXPECT_NEAR(gauge->ClickAngle(at), k.angle, 1e-9);
    Click(at);
    EXPECT_NEAR(gauge->LastClickVal(), k.value, 1e-9);
    EXPECT_DOUBLE_EQ(gauge->LastClickTic(), k.tick);
  }
  EXPECT_EQ(clicks, 7);
  EXPECT_EQ(exits, 0);
  // 6.6 / 0.25 = 26.4 goes to 26 steps, or 6.5, and 6.63 / 0.25 = 26.52 to 27, or 6.75. The tie
  // 6.625, exactly 26.5 steps, goes down to 6.5.
  for (auto [v, tick] : {std::pair{6.6, 6.5}, {6.63, 6.75}, {6.625, 6.5}, {8.9, 9.0}, {0.1, 0.0}})
    EXPECT_DOUBLE_EQ(gauge->SnapToMinorTick(v), tick) << v;

  // Half dial, 90..270: below the centre is off the scale.
  gauge->SetGaugeMode(gmHalf);
  // Offset (-30, 10) is at about 71.6 degrees, before the start at 90, so it reads 0; its mirror
  // image at about 288.4 is past 270 and reads 9.
  for (auto [offset, value] :
       {std::pair{QPoint(0, -40), 4.5}, {QPoint(60, 0), 9.0}, {QPoint(-30, 10), 0.0}, {QPoint(30, 10), 9.0}}) {
    Click(gauge->Center() + offset);
    EXPECT_DOUBLE_EQ(gauge->LastClickVal(), value) << offset.x() << "," << offset.y();
  }
}

TEST_F(RoundGaugeBorderTest, BorderActiveShowsTheBorderWhileHovered) {
  gauge->SetShowBorder(false);
  gauge->SetBorderActive(true);
  const QPoint ring = gauge->PointAt(gauge->RadiusAlarm() + 2, 45);
  EXPECT_EQ(At(ring), 0x000000u);
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(305, 305));
  QApplication::sendEvent(gauge, &enter);
  EXPECT_TRUE(gauge->ShowBorder());
  EXPECT_EQ(At(ring), 0x0000FFu);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(gauge, &leave);
  EXPECT_FALSE(gauge->ShowBorder());
  EXPECT_EQ(At(ring), 0x000000u);
}

TEST_F(RoundGaugeBorderTest, TransparentClipsTheWindowToTheRing) {
  const QPoint c = gauge->Center();
  const int rA = gauge->RadiusAlarm(), B = gauge->BorderSize();
  gauge->SetTransparent(true);
  QRegion mask = gauge->mask();
  EXPECT_TRUE(mask.contains(c));
  // With the border on, the clip radius is rA + B. The outside probe sits 4 pixels further out,
  // clear of edge rounding.
  EXPECT_TRUE(mask.contains(c + QPoint(rA + B, 0)));
  EXPECT_FALSE(mask.contains(c + QPoint(rA + B + 4, 0)));
  EXPECT_FALSE(mask.contains(QPoint(2, 2)));

  gauge->SetShowBorder(false);
  mask = gauge->mask();
  EXPECT_TRUE(mask.contains(c + QPoint(rA, 0)));
  EXPECT_FALSE(mask.contains(c + QPoint(rA + 4, 0))) << "the alarm ring's edge without a border";

  gauge->SetGaugeMode(gmHalf);
  mask = gauge->mask();
  EXPECT_TRUE(mask.contains(c + QPoint(rA - 2, gauge->SkirtHeight() - B - 2)));
  EXPECT_FALSE(mask.contains(c + QPoint(0, gauge->SkirtHeight() + 4)));

  gauge->SetTransparent(false);
  // QWidget reports an empty region when no mask is set, so empty means unclipped, not fully
  // hidden.
  EXPECT_TRUE(gauge->mask().isEmpty());
}

}  // namespace
}  // namespace talmik7
