// The panel button driven by mouse events offscreen: its look through a
// press, clicks and where a release counts, Ctrl-clicks, dragging, rotated
// caption sizes and the disabled hatch on the grabbed picture.
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

#include "GraphTestSupport.h"
#include "graph/view/PanelButton.h"

namespace talmik7 {
namespace {

using test::Mouse;

// Exercises a panel button on a 300 by 200 page with synthetic mouse events and checks its bevel,
// counters, position and rendered pixels. A fresh fixture per test puts the button at (20, 20), 80
// by 30, and its handlers count into fixture members. The mouse helpers take button-local
// coordinates, and a full click is a move, a press and a release in that order. Tests switch the
// style, colours or orientation first, because those decide what the same events lead to.
class PanelButtonTest : public ::testing::Test {
 protected:
  // The application has to exist before the first QWidget is built. The page is the button's
  // parent and deletes it, so the fixture keeps just a raw pointer.
  void SetUp() override {
    test::EnsureApplication();
    page = std::make_unique<QWidget>();
    page->resize(300, 200);
    button = new TPanelButton(page.get());
    button->setGeometry(20, 20, 80, 30);
    button->SetCaption("Axis");
    button->OnClick = [this](QObject*) { ++clicks; };
    button->OnCtrlClick = [this](QObject*) { ++ctrlClicks; };
    button->OnMouseEnter = [this](QObject*) { ++enters; };
    button->OnMouseExit = [this](QObject*) { ++exits; };
    page->show();
  }

  // A Qt move event names no causing button. A held left button shows up in the button state
  // alone, which is what separates a drag from a hover.
  void Move(int x, int y, bool held = false) {
    Mouse(button, QEvent::MouseMove, {x, y}, Qt::NoButton, held ? Qt::LeftButton : Qt::NoButton);
  }
  void Press(int x, int y) { Mouse(button, QEvent::MouseButtonPress, {x, y}, Qt::LeftButton, Qt::LeftButton); }
  void Release(int x, int y, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    Mouse(button, QEvent::MouseButtonRelease, {x, y}, Qt::LeftButton, Qt::NoButton, mods);
  }
  // The modifiers go with the release and not with the press, so the Ctrl cases depend on what the
  // button reads at release time.
  void ClickAt(int x, int y, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    Move(x, y);
    Press(x, y);
    Release(x, y, mods);
  }

  std::unique_ptr<QWidget> page;
  TPanelButton* button = nullptr;
  int clicks = 0, ctrlClicks = 0, enters = 0, exits = 0;
};

TEST_F(PanelButtonTest, LookFollowsTheMouseThroughAPress) {
  EXPECT_EQ(button->BevelOuter(), bvNone);
  Move(10, 10);
  EXPECT_EQ(button->BevelOuter(), bvRaised);
  EXPECT_EQ(enters, 1);
  Move(12, 10);
  EXPECT_EQ(enters, 1);
  Press(10, 10);
  EXPECT_EQ(button->BevelOuter(), bvLowered);
  Move(120, 10, true);  // dragged off while pressed: hot, still tracked
  EXPECT_EQ(button->BevelOuter(), bvRaised);
  EXPECT_EQ(exits, 0);
  Move(40, 15, true);  // back over it
  EXPECT_EQ(button->BevelOuter(), bvLowered);
  Release(40, 15);
  // The release flattens the look although the pointer is still over the button.
  EXPECT_EQ(button->BevelOuter(), bvNone);
  EXPECT_EQ(clicks, 1);
  // Hot again with the next move; leaving without a press flattens it.
  Move(41, 15);
  EXPECT_EQ(button->BevelOuter(), bvRaised);
  Move(-5, 15);
  EXPECT_EQ(button->BevelOuter(), bvNone);
  EXPECT_EQ(exits, 1);
  // The right and bottom edge lines are inside for tracking.
  Move(80, 30);
  // The button's last pixel is (79, 29), so (80, 30) is one past it on both axes and still counts
  // as an entry.
  EXPECT_EQ(button->BevelOuter(), bvRaised);
  EXPECT_EQ(exits, 1);
}

TEST_F(PanelButtonTest, CheckStyleTogglesDownOnlyOnAReleaseInside) {
  button->Style = pbsCheck;
  ClickAt(40, 15);
  EXPECT_TRUE(button->Down());
  EXPECT_EQ(button->BevelOuter(), bvLowered);
  EXPECT_EQ(clicks, 1);
  // Releases on the right or bottom edge line, or off the button, are outside.
  for (const QPoint p : {QPoint(80, 15), QPoint(40, 30), QPoint(0, 15), QPoint(200, 15)}) {
    // The button is already down here, so an accepted release would lift it and raise the count to
    // 2. The point (0, 15) shows that the left edge column is refused for a release too.
    Move(40, 15);
    Press(40, 15);
    Release(p.x(), p.y());
    EXPECT_TRUE(button->Down()) << p.x() << "," << p.y();
    EXPECT_EQ(clicks, 1) << p.x() << "," << p.y();
  }
  // Released from the down state inside: up again, shown hot (still pressed then).
  ClickAt(40, 15);
  EXPECT_FALSE(button->Down());
  EXPECT_EQ(button->BevelOuter(), bvRaised);
  EXPECT_EQ(clicks, 2);
}

TEST_F(PanelButtonTest, AReleaseOffTheButtonIsNoClick) {
  Move(10, 10);
  Press(10, 10);
  // No move precedes this release, so its own position, 150 on a button 80 wide, must rule out the
  // click.
  Release(150, 10);
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(ctrlClicks, 0);
  EXPECT_EQ(button->BevelOuter(), bvNone);
  EXPECT_FALSE(button->Pressed());
}

TEST_F(PanelButtonTest, CtrlClickOnlyWithCtrlAlone) {
  struct Case {
    Qt::KeyboardModifiers mods;
    bool ctrlHandler;
    int clicks, ctrlClicks;
  };
  const Case cases[] = {
      {Qt::ControlModifier, true, 0, 1},
      {Qt::ControlModifier | Qt::ShiftModifier, true, 1, 0},
      {Qt::ControlModifier | Qt::AltModifier, true, 1, 0},
      {Qt::NoModifier, true, 1, 0},
      {Qt::ControlModifier, false, 1, 0},
  };
  for (const Case& c : cases) {
    // Zeroing both counters makes each row's expected numbers independent of the rows before it.
    clicks = ctrlClicks = 0;
    // The last row shows the fallback: with no Ctrl handler set, a Ctrl-click is counted as a
    // plain click.
    if (c.ctrlHandler)
      button->OnCtrlClick = [this](QObject*) { ++ctrlClicks; };
    else
      button->OnCtrlClick = nullptr;
    ClickAt(30, 10, c.mods);
    EXPECT_EQ(clicks, c.clicks) << int(c.mods) << c.ctrlHandler;
    EXPECT_EQ(ctrlClicks, c.ctrlClicks) << int(c.mods) << c.ctrlHandler;
  }
}

TEST_F(PanelButtonTest, CodeControlKeepsTheLookItsHandlerLeft) {
  button->Style = pbsCodeControl;
  ClickAt(40, 15);
  EXPECT_EQ(button->BevelOuter(), bvLowered);
  // The same click in the plain style ends flat, so the lowered bevel above comes from the style.
  button->Style = pbsButton;
  ClickAt(40, 15);
  EXPECT_EQ(button->BevelOuter(), bvNone);
}

TEST_F(PanelButtonTest, DragStyleFollowsTheMouseAndReportsWhereItEnded) {
  button->Style = pbsDrag;
  button->SetTransparent(true);
  int started = 0, moves = 0;
  QObject* target = nullptr;
  QPoint ended(-1, -1);
  button->OnStartDrag = [&](QObject*, QObject**) { ++started; };
  button->OnMove = [&](QObject*) { ++moves; };
  button->OnEndDrag = [&](QObject*, QObject* t, int x, int y) {
    target = t;
    ended = QPoint(x, y);
  };
  Move(10, 10);
  Press(10, 10);
  // The pointer goes from (10, 10) to (40, 30), a shift of (30, 20), which takes the button from
  // (20, 20) to (50, 40).
  Mouse(button, QEvent::MouseMove, {40, 30}, Qt::NoButton, Qt::LeftButton);
  // The button moved under the pointer: the same global point is now at (10, 10).
  Mouse(button, QEvent::MouseButtonRelease, {10, 10}, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(started, 1);
  EXPECT_EQ(button->pos(), QPoint(50, 40));
  EXPECT_EQ(target, page.get());
  // The reported end is the button's corner on the page; the pointer itself is at page point (60,
  // 50).
  EXPECT_EQ(ended, QPoint(50, 40));
  EXPECT_GE(moves, 1);
  EXPECT_EQ(clicks, 0);
}

TEST_F(PanelButtonTest, RotatedCaptionSizesSwapAndTenthsAreDroppedForMeasuring) {
  button->SetCaption("Torque (lb-ft)");
  button->SetOrientation(0);
  const int w0 = button->CaptionWidth(), h0 = button->CaptionHeight();
  // The caption must be wider than tall, or a swap of the two sizes could not be seen.
  EXPECT_GT(w0, h0);
  button->SetOrientation(900);
  const int w90 = button->CaptionWidth(), h90 = button->CaptionHeight();
  // 0.01745 is a hair below the radian, so the swap is within a pixel.
  EXPECT_NEAR(w90, h0, 1);
  EXPECT_NEAR(h90, w0, 1);
  // Angles are in tenths of a degree: 905 is 90.5 degrees and is measured as 90, hence exact
  // equality with the sizes for 900.
  button->SetOrientation(905);
  EXPECT_EQ(button->CaptionWidth(), w90);
  EXPECT_EQ(button->CaptionHeight(), h90);
  button->SetOrientation(2700);
  EXPECT_NEAR(button->CaptionWidth(), h0, 1);
  EXPECT_NEAR(button->CaptionHeight(), w0, 1);
}

TEST_F(PanelButtonTest, RotatedCaptionIsCentredAndRunsUpward) {
  button->setGeometry(20, 20, 30, 120);
  button->SetColor(clWhite);
  button->SetFontColor(clBlack);
  button->SetCaption("VERTICAL");
  button->SetOrientation(900);
  const QImage img = button->grab().toImage();
  test::SavePng(img, "panelbutton_900");
  // The bounds start inverted so the first dark pixel sets all four. With no dark pixel maxX stays
  // -1 and the assertion below stops the test.
  int minX = img.width(), maxX = -1, minY = img.height(), maxY = -1;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (qGray(img.pixel(x, y)) < 100) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
      }
  ASSERT_GE(maxX, 0);
  // Taller than wide, and centred on the button within a few pixels.
  EXPECT_GT(maxY - minY, 2 * (maxX - minX));
  EXPECT_NEAR((minX + maxX) / 2.0, 15, 4);
  EXPECT_NEAR((minY + maxY) / 2.0, 60, 4);
}

TEST_F(PanelButtonTest, DisabledOpaqueButtonShowsAHatchByGrayLevelAndIgnoresTheMouse) {
  EXPECT_EQ(TPanelButton::GrayScale(clWhite), 255);
  // A system colour counts by its index byte.
  EXPECT_EQ(TPanelButton::GrayScale(clBtnFace), 5);
  struct Case {
    TColor color;
    QRgb hatch;
  };
  for (const Case c :
       {Case{clWhite, qRgb(10, 10, 10)}, Case{clBtnFace, qRgb(255, 255, 255)}, Case{clNavy, qRgb(255, 255, 255)}}) {
    button->SetColor(c.color);
    // An empty caption keeps text pixels out of the hatch and face counts.
    button->SetCaption("");
    button->setEnabled(false);
    const QImage img = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
    test::SavePng(img, QString("panelbutton_hatch_%1").arg(c.color, 8, 16, QChar('0')));
    int hatch = 0, face = 0;
    const QRgb faceRgb = ToQColor(c.color).rgb();
    for (int y = 2; y < img.height() - 2; ++y)
      for (int x = 2; x < img.width() - 2; ++x) {
        if ((img.pixel(x, y) & 0xFFFFFF) == (c.hatch & 0xFFFFFF)) ++hatch;
        if ((img.pixel(x, y) & 0xFFFFFF) == (faceRgb & 0xFFFFFF)) ++face;
      }
    // The scan covers 76 by 26 pixels, 1976 in all. Requiring over 50 of both colours proves the
    // hatch leaves part of the face showing.
    EXPECT_GT(hatch, 50) << c.color;
    EXPECT_GT(face, 50) << c.color;
  }
  // A transparent button gets no hatch.
  button->SetColor(clWhite);
  // White drew the dark hatch when opaque, so its absence now is due to transparency.
  button->SetTransparent(true);
  page->setStyleSheet("background: rgb(0, 128, 0)");
  const QImage t = button->grab().toImage();
  for (int y = 2; y < t.height() - 2; ++y)
    for (int x = 2; x < t.width() - 2; ++x) ASSERT_NE(t.pixel(x, y) & 0xFFFFFF, 0x0A0A0Au);
  // Mouse input changes nothing.
  button->WMMouseMove(10, 10);
  // The handlers are called directly because Qt does not pass mouse events to a disabled widget's
  // handlers; this reaches the button's own check.
  button->WMLButtonDown(10, 10);
  button->WMLButtonUp(10, 10, 0);
  EXPECT_EQ(button->BevelOuter(), bvNone);
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(enters, 0);
}

}  // namespace
}  // namespace talmik7
