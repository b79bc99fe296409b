/*
 * Opens real message windows and checks how they fit their text and how they close. The layout
 * tests show the form and let Qt handle its events before measuring, then save a picture for
 * viewing. The closing test runs the form modally, so its input has to be queued before exec is
 * called.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "TestApplication.h"
#include "makerun/QKMessageForm.h"

namespace talmik7::makerun {
namespace {

// The folder is made on demand. ASSERT_TRUE needs a void function and returns only from this
// helper, so the calling test goes on after a failure.
void SavePng(QWidget& w, const QString& name) {
  const QString dir = QStringLiteral(TALMIK7_TEST_BIN_DIR "/makerun_png");
  QDir().mkpath(dir);
  ASSERT_TRUE(w.grab().toImage().save(dir + "/" + name + ".png"));
}

TEST(QKMessageForm, ShortTextNarrowsTheWindowAndCentresOK) {
  test::EnsureApplication();
  TQKMessageForm form(nullptr, "Error saving run!");
  form.show();
  QApplication::processEvents();
  EXPECT_EQ(form.windowTitle(), "Message");
  EXPECT_EQ(form.OKBitBtn->text(), "OK");
  EXPECT_LT(form.width(), TQKMessageForm::kDesignWidth);
  EXPECT_EQ(form.height(), TQKMessageForm::kDesignHeight);
  // Integer division makes half the button 37, so a form 200 wide would put OK at 100 - 37 = 63.
  EXPECT_EQ(form.OKBitBtn->x(), form.width() / 2 - 75 / 2);
  EXPECT_EQ(form.OKBitBtn->size(), QSize(75, 33));
  // The panel fits the text: its width is the text's width, and the text is whole.
  const int textWidth = form.MessageLabel->fontMetrics().horizontalAdvance(form.MessageLabel->text());
  EXPECT_EQ(form.MessagePanel->width(), textWidth);
  EXPECT_FALSE(form.MessageLabel->wordWrap());
  EXPECT_TRUE(form.MessageLabel->font().bold());
  SavePng(form, "message_short");
}

TEST(QKMessageForm, LongTextWrapsAndGrowsInHeightOnly) {
  test::EnsureApplication();
  const QString text =
      "Max brake temperature!  Sampling ended.  Error saving run!  The run could not be written to the "
      "run folder; check the folder and the free space.";
  TQKMessageForm form(nullptr, text);
  form.show();
  QApplication::processEvents();
  EXPECT_EQ(form.width(), TQKMessageForm::kDesignWidth);
  EXPECT_GT(form.height(), TQKMessageForm::kDesignHeight);
  EXPECT_TRUE(form.MessageLabel->wordWrap());
  // The wrapped text's height depends on the panel's width, so it is asked for at the actual width
  // to show that no line is cut off.
  EXPECT_GE(form.MessagePanel->height(), form.MessageLabel->heightForWidth(form.MessagePanel->width()));
  EXPECT_EQ(form.OKBitBtn->geometry().bottom() < form.height(), true);
  SavePng(form, "message_long");
}

TEST(QKMessageForm, EnterEscapeAndOKClose) {
  test::EnsureApplication();
  // Zero is no key here but stands for a click on OK.
  for (int key : {int(Qt::Key_Return), int(Qt::Key_Escape), 0}) {
    SCOPED_TRACE(key);
    TQKMessageForm form(nullptr, "Dive too cold!");
    // A zero timer fires once exec runs its event loop; input sent before that would meet a form
    // not yet open.
    QTimer::singleShot(0, &form, [&] {
      if (key == 0) {
        form.OKBitBtn->click();
        return;
      }
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
      QApplication::sendEvent(form.focusWidget() ? form.focusWidget() : &form, &press);
    });
    QTimer guard;  // the test never hangs on a window left open
    guard.setSingleShot(true);
    // 99 marks a timeout: it ends exec with a result the check below refuses.
    QObject::connect(&guard, &QTimer::timeout, &form, [&] { form.done(99); });
    guard.start(10'000);
    EXPECT_NE(form.exec(), 99);
    EXPECT_FALSE(form.isVisible());
  }
}

}  // namespace
}  // namespace talmik7::makerun
