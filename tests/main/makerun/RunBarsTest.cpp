#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>

#include "TestApplication.h"
#include "makerun/RunBars.h"

namespace talmik7::makerun {
namespace {

// The horizontal extent of the pixels of one colour.
std::pair<int, int> ColumnsOf(const QImage& img, QRgb colour) {
  int first = img.width(), last = -1;
  for (int y = 0; y < img.height(); ++y) {
    for (int x = 0; x < img.width(); ++x) {
      if (img.pixel(x, y) == colour) {
        first = std::min(first, x);
        last = std::max(last, x);
      }
    }
  }
  return {first, last};
}

TEST(RunBars, MessageAndTimerBars) {
  test::EnsureApplication();
  // The status area as on screen: the message bar beside the timer bar.
  QImage img(800, 120, QImage::Format_RGB32);
  img.fill(Qt::white);
  {
    QPainter p(&img);
    DrawRunBarPanel(p, QRect(0, 0, 675, 60), false, Qt::AlignHCenter, false, "Sampling...", clBlack, clLime);
    DrawRunBarPanel(p, QRect(675, 29, 125, 31), true, Qt::AlignHCenter, false, " 12:34", clBlack, clBtnFace);
    DrawRunBarPanel(p, QRect(0, 60, 800, 60), false, Qt::AlignHCenter, true, "Max design speed!", clBlack, clRed);
  }
  const QString dir = QStringLiteral(TALMIK7_TEST_BIN_DIR "/makerun_png");
  QDir().mkpath(dir);
  img.save(dir + "/run_bars.png");

  // The message bar is filled with its back colour; the text is centred.
  EXPECT_EQ(img.pixel(2, 2), qRgb(0, 255, 0));
  const QImage message = img.copy(0, 0, 675, 60);
  const auto [left, right] = ColumnsOf(message, qRgb(0, 0, 0));
  ASSERT_GE(right, left);
  EXPECT_NEAR((left + right) / 2.0, 337, 4);
  // The timer bar starts with its picture, the text after it.
  const QImage timer = img.copy(675, 29, 125, 31);
  EXPECT_NE(timer.pixel(11, 13), ToQColor(clBtnFace).rgb());  // the picture's face
  EXPECT_EQ(timer.pixel(120, 2), ToQColor(clBtnFace).rgb());
  // A grip leaves its 20 pixels of the last panel unpainted.
  EXPECT_EQ(img.pixel(790, 90), qRgb(255, 255, 255));
  EXPECT_EQ(img.pixel(770, 90), qRgb(255, 0, 0));
}

}  // namespace
}  // namespace talmik7::makerun
