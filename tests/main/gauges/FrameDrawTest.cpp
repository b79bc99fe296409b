// Frame panels: the hit-test codes of both border modes, what is painted,
// hover, and moving and sizing driven by mouse events.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <memory>

#include "GaugeTestSupport.h"
#include "gauges/FrameDraw.h"

namespace talmik7 {
namespace {

// A page with one frame at (100, 100), which keeps its default size of 75 by 75; the expected
// numbers below rest on that. The page owns the frame as its Qt parent, so the raw pointer is good
// for the whole test.
class FrameDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::EnsureApplication();
    page = std::make_unique<QWidget>();
    page->resize(400, 400);
    frame = new TFrameDraw(page.get());
    frame->move(100, 100);
    frame->setMinimumSize(50, 50);
    page->show();
  }

  QPoint G(QPoint local) const { return frame->mapToGlobal(local); }
  int Hit(int x, int y) const { return frame->NcHitTest(G(QPoint(x, y))); }
  void Paint() { frame->grab(); }

  std::unique_ptr<QWidget> page;
  TFrameDraw* frame = nullptr;
};

struct HitCase {
  int x, y, code;
};

TEST_F(FrameDrawTest, HitTestOfTheCaptionStripMode) {
  frame->SetShowGrips(true);
  Paint();
  // The grip starts at (75 - 5) / 2 = 35. A QRect made from two corner points includes both, so it
  // covers x 35 to 40 and y 0 to 5, six pixels each way.
  EXPECT_EQ(frame->GripRects()[TFrameDrawBase::gTop], QRect(QPoint(35, 0), QPoint(40, 5)));
  // The far edges count too: (75, 75) lies just outside the frame, whose last pixel is 74, and
  // still hits the bottom right grip. The caption strip ends at y = 5.
  const HitCase cases[] = {
      {2, 2, HTTOPLEFT},     {5, 5, HTTOPLEFT},  {72, 2, HTTOPRIGHT}, {72, 72, HTBOTTOMRIGHT}, {75, 75, HTBOTTOMRIGHT},
      {2, 72, HTBOTTOMLEFT}, {37, 2, HTTOP},     {72, 37, HTRIGHT},   {37, 72, HTBOTTOM},      {2, 37, HTLEFT},
      {20, 2, HTCAPTION},    {20, 5, HTCAPTION}, {20, 6, HTCLIENT},   {20, 20, HTCLIENT},
  };
  for (const HitCase& c : cases) EXPECT_EQ(Hit(c.x, c.y), c.code) << c.x << "," << c.y;
}

TEST_F(FrameDrawTest, HitTestOfTheBorderBandMode) {
  frame->SetFullBorder(true);
  frame->SetShowGrips(true);
  Paint();
  // Here the corners reach to 10, the middles of the edges count as caption instead of sizing, and
  // the band is five pixels wide: x = 4 is caption, x = 5 client.
  const HitCase cases[] = {
      {5, 5, HTTOPLEFT},  {10, 10, HTTOPLEFT}, {65, 2, HTTOPRIGHT}, {72, 72, HTBOTTOMRIGHT}, {2, 65, HTBOTTOMLEFT},
      {30, 2, HTCAPTION}, {37, 2, HTCAPTION},  {2, 37, HTCAPTION},  {72, 37, HTCAPTION},     {37, 73, HTCAPTION},
      {4, 30, HTCAPTION}, {5, 30, HTCLIENT},   {30, 30, HTCLIENT},  {80, 30, HTCLIENT},
  };
  for (const HitCase& c : cases) EXPECT_EQ(Hit(c.x, c.y), c.code) << c.x << "," << c.y;
}

TEST_F(FrameDrawTest, WithoutGripsOrActiveItIsClientEverywhere) {
  Paint();
  for (QPoint p : {QPoint(2, 2), QPoint(37, 2), QPoint(20, 2), QPoint(72, 72)})
    EXPECT_EQ(frame->NcHitTest(G(p)), HTCLIENT);
  frame->SetShowGrips(true);
  frame->SetDesigning(true);
  EXPECT_EQ(Hit(2, 2), HTCLIENT) << "no hit test in design mode";
}

TEST_F(FrameDrawTest, PaintsBandsAndGripsOneShortOfTheirHitArea) {
  // Colors hold red in the lowest byte, so 0x0000FF is the red checked below as qRgb(255, 0, 0).
  frame->SetCaptionColor(0x0000FF);
  frame->setGripColor(0x00FF00);
  frame->SetColor(0x808080);
  QImage none = frame->grab().toImage();
  EXPECT_EQ(none.pixel(2, 2), qRgb(128, 128, 128)) << "no grips while hidden";

  frame->SetShowGrips(true);
  QImage img = frame->grab().toImage();
  test::SavePng(img.scaled(img.size() * 4), "frame_strip");
  // (5, 5) hits the corner grip in the hit test above but is not painted as one; likewise x = 40
  // belongs to the top grip's hit area and shows the caption color.
  EXPECT_EQ(img.pixel(4, 4), qRgb(0, 255, 0));
  EXPECT_NE(img.pixel(5, 5), qRgb(0, 255, 0));
  EXPECT_EQ(img.pixel(39, 2), qRgb(0, 255, 0)) << "top grip";
  EXPECT_EQ(img.pixel(40, 2), qRgb(255, 0, 0)) << "caption strip";
  EXPECT_EQ(img.pixel(20, 4), qRgb(255, 0, 0));
  EXPECT_EQ(img.pixel(20, 40), qRgb(128, 128, 128));
  EXPECT_EQ(img.pixel(2, 37), qRgb(0, 255, 0)) << "left grip";
  EXPECT_EQ(img.pixel(2, 50), qRgb(255, 255, 255)) << "frame line";

  frame->SetFullBorder(true);
  img = frame->grab().toImage();
  test::SavePng(img.scaled(img.size() * 4), "frame_border");
  EXPECT_EQ(img.pixel(9, 9), qRgb(0, 255, 0));
  EXPECT_EQ(img.pixel(10, 10), qRgb(128, 128, 128));
  EXPECT_EQ(img.pixel(2, 37), qRgb(255, 0, 0)) << "no edge grips in the band";
  EXPECT_EQ(img.pixel(37, 72), qRgb(255, 0, 0));
  EXPECT_EQ(img.pixel(37, 37), qRgb(128, 128, 128));

  // With the grips switched off again, the green corner can come from design mode alone.
  frame->SetShowGrips(false);
  frame->SetDesigning(true);
  img = frame->grab().toImage();
  EXPECT_EQ(img.pixel(9, 9), qRgb(0, 255, 0)) << "always painted in design mode";
}

TEST_F(FrameDrawTest, AnActiveFrameShowsItsGripsWhileTheMouseIsOver) {
  frame->SetActive(true);
  // The events are sent straight to the frame, so the result does not depend on where the real
  // cursor is.
  QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(G(QPoint(10, 10))));
  QApplication::sendEvent(frame, &enter);
  EXPECT_TRUE(frame->ShowGrips());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(frame, &leave);
  EXPECT_FALSE(frame->ShowGrips());

  frame->SetActive(false);
  QApplication::sendEvent(frame, &enter);
  EXPECT_FALSE(frame->ShowGrips());
}

TEST_F(FrameDrawTest, DraggingTheCaptionMovesTheFrame) {
  int moves = 0, exits = 0;
  frame->OnMove = [&](QObject* s) {
    EXPECT_EQ(s, frame);
    ++moves;
  };
  frame->OnExitSizeMove = [&](QObject*) { ++exits; };
  frame->SetShowGrips(true);
  Paint();
  // The drag is (+30, +20), so (100, 100) becomes (130, 120) and the size stays. OnMove may come
  // several times in a drag, OnExitSizeMove once.
  test::Drag(frame, G(QPoint(20, 2)), G(QPoint(50, 22)));
  EXPECT_EQ(frame->geometry(), QRect(130, 120, 75, 75));
  EXPECT_GE(moves, 1);
  EXPECT_EQ(exits, 1);

  // Not shown and not active: a press is the content's.
  frame->SetShowGrips(false);
  int downs = 0;
  frame->OnMouseDown = [&](QObject*, Qt::MouseButton b, TShiftState s, int x, int y) {
    ++downs;
    EXPECT_EQ(b, Qt::LeftButton);
    EXPECT_TRUE(s & ssLeft);
    EXPECT_EQ(QPoint(x, y), QPoint(20, 2));
  };
  // The handler gets the press in frame coordinates, and exits keeps its count from the first drag
  // because no move was started.
  test::Drag(frame, G(QPoint(20, 2)), G(QPoint(60, 60)));
  EXPECT_EQ(frame->pos(), QPoint(130, 120));
  EXPECT_EQ(downs, 1);
  EXPECT_EQ(exits, 1);
}

TEST_F(FrameDrawTest, EachGripSizesWithTheOppositeEdgesFixed) {
  struct Case {
    TFrameDrawBase::Grip grip;
    QRect expected;  // after a drag by (+15, +10) from (100, 100, 75, 75)
  };
  // A corner follows both parts of the drag, an edge just the one across it. gTopLeft goes to
  // (115, 110) and shrinks to 60 by 65, keeping right and bottom at 175; gRight ignores the +10.
  const Case cases[] = {
      {TFrameDrawBase::gTopLeft, QRect(115, 110, 60, 65)},     {TFrameDrawBase::gTop, QRect(100, 110, 75, 65)},
      {TFrameDrawBase::gTopRight, QRect(100, 110, 90, 65)},    {TFrameDrawBase::gRight, QRect(100, 100, 90, 75)},
      {TFrameDrawBase::gBottomRight, QRect(100, 100, 90, 85)}, {TFrameDrawBase::gBottom, QRect(100, 100, 75, 85)},
      {TFrameDrawBase::gBottomLeft, QRect(115, 100, 60, 85)},  {TFrameDrawBase::gLeft, QRect(115, 100, 60, 75)},
  };
  frame->SetShowGrips(true);
  for (const Case& c : cases) {
    // The drag before has changed the geometry, so it is set back, and the grip is looked up after
    // painting at that size.
    frame->setGeometry(100, 100, 75, 75);
    Paint();
    const QPoint at = G(frame->GripRects()[c.grip].center());
    test::Drag(frame, at, at + QPoint(15, 10));
    EXPECT_EQ(frame->geometry(), c.expected) << c.grip;
  }

  // The minimum size holds, the opposite corner stays.
  frame->setGeometry(100, 100, 75, 75);
  Paint();
  const QPoint at = G(QPoint(2, 2));
  test::Drag(frame, at, at + QPoint(60, 60));
  // The drag would leave 15 by 15; the minimum of 50 stops the corner at 175 - 50 = 125.
  EXPECT_EQ(frame->geometry(), QRect(125, 125, 50, 50));
}

TEST_F(FrameDrawTest, FullCaptionMovesByDraggingInside) {
  int exits = 0;
  frame->OnExitSizeMove = [&](QObject*) { ++exits; };
  frame->SetFullBorder(true);
  frame->SetFullCaption(true);
  frame->SetShowGrips(true);
  Paint();
  // (30, 30) is client area in the border band test above; with the full caption, dragging it by
  // (-20, +40) takes the frame to (80, 140).
  test::Drag(frame, G(QPoint(30, 30)), G(QPoint(10, 70)));
  EXPECT_EQ(frame->pos(), QPoint(80, 140));
  EXPECT_EQ(exits, 1);
}

TEST_F(FrameDrawTest, BothClassesShareTheDesign) {
  // A local object, so it is destroyed before the page and leaves the page's children by itself;
  // the page does not delete it again.
  TFrameDraw2 other(page.get());
  EXPECT_STREQ(other.metaObject()->className(), "talmik7::TFrameDraw2");
  EXPECT_STREQ(frame->metaObject()->className(), "talmik7::TFrameDraw");
  EXPECT_EQ(other.size(), QSize(75, 75));
  EXPECT_EQ(other.BorderWidth(), 5);
  const auto& t = TFrameDrawBase::Properties();
  // The table belongs to the base class, so an entry found by name there sets a TFrameDraw2 as
  // well.
  const auto* bw = FindProp(t, "BorderWidth");
  ASSERT_NE(bw, nullptr);
  bw->Set(other, std::int32_t{3});
  EXPECT_EQ(other.BorderWidth(), 3);
}

}  // namespace
}  // namespace talmik7
