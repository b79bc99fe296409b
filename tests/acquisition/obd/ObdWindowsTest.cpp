/*
 * Checks the windows half of the vehicle binding: the debug log in its file and memo, the status
 * popup's placing, dragging and cancelling, and the end of the host on a foreign thread.
 * ObdWindows is the host that ArvilInterface logs through, so it is built first and outlives the
 * interface. Work it hands to the GUI thread runs once that thread processes its posted events.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <memory>
#include <thread>

#include "ObdFixture.h"
#include "TestApplication.h"
#include "obd/ArvilInterface.h"
#include "obd/DebugLog.h"
#include "obd/ObdWindows.h"

namespace talmik7::obd {
namespace {

TEST(ObdWindowsTest, TheDebugLogHoldsExactlyTheLoggedLines) {
  test::EnsureApplication();
  test::ObdWorld world("");
  ObdWindows windows;
  {
    ArvilInterface arvil(windows);
    EXPECT_FALSE(arvil.Load(world.Program()));
    const std::string file = world.DataFolder() + "/DebugLog.txt";
    EXPECT_EQ(test::ReadText(file), "Loading libArvil.so\n");
    arvil.InitializeLibrary();
    arvil.StartLive();
    EXPECT_EQ(test::ReadText(file), "Loading libArvil.so\nStarting Live Acquisition\n");
  }
  EXPECT_EQ(windows.Debug().MemoDebug->toPlainText().toStdString(), "Loading libArvil.so\nStarting Live Acquisition");
  // No folder can be made under /proc, so the write fails: Add returns false, yet the line stays
  // in Lines() and error() names the path.
  DebugLog unwritable("/proc/no/DebugLog.txt");
  EXPECT_FALSE(unwritable.Add("kept"));
  EXPECT_EQ(unwritable.Lines(), std::vector<std::string>{"kept"});
  EXPECT_NE(unwritable.error().find("/proc/no/DebugLog.txt"), std::string::npos);
}

// The library ends the source on its own thread (leaving the make-run
// screen, a new connection) right after the source logged and hid its
// popup there: the work handed to the GUI thread runs afterwards on what it
// holds, and the windows go on the GUI thread.
TEST(ObdWindowsTest, WorkHandedOverOutlivesTheHostEndedOnAnotherThread) {
  test::EnsureApplication();
  auto windows = std::make_unique<ObdWindows>();
  windows->ShowStatus("Connecting");
  QPointer<TFormStatus> popup(&windows->Status());
  EXPECT_TRUE(popup->isVisible());
  std::thread library([&windows] {
    windows->Logged("Stopping Live Acquisition");
    windows->HideStatus();
    windows->ShowStatus("Releasing");
    windows.reset();
  });
  library.join();
  EXPECT_FALSE(popup.isNull()) << "the popup goes on the GUI thread, not on the library's";
  // Nothing has processed events since the thread started, so the handed-over calls are still
  // queued. The MetaCall filter delivers those calls alone, and the popup must be gone after them.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
  EXPECT_TRUE(popup.isNull());
}

TEST(ObdWindowsTest, TheStatusPopupCentresOverAFormAndFollowsADrag) {
  test::EnsureApplication();
  QWidget form;
  // Smaller than the popup both ways. Without a window frame the offsets are (301 - 400) / 2 = -49
  // and (51 - 100) / 2 = -24, as int division drops the fraction.
  form.setGeometry(100, 100, 301, 51);
  form.show();
  TFormStatus popup;
  popup.CenterOver(&form);
  const QRect f = form.frameGeometry();
  EXPECT_EQ(popup.x(), f.left() + (f.width() - 400) / 2) << "wider than the form: left of its left edge";
  EXPECT_EQ(popup.y(), f.top() + (f.height() - 100) / 2);
  popup.show();
  popup.SetStatus("Enabling Channels. Time Remaining: 0:00:00");
  EXPECT_EQ(popup.LblStatus->text(), "Enabling Channels. Time Remaining: 0:00:00");
  const QPoint start = popup.pos();
  const QPointF at(3, 3);
  const QPointF global = popup.mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, {});
  QApplication::sendEvent(&popup, &press);
  // The local position stays at (3, 3) and the global one alone moves, so the drag has to be
  // worked out from global positions.
  QMouseEvent move(QEvent::MouseMove, at, global + QPointF(500, 40), Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(&popup, &move);
  QMouseEvent release(QEvent::MouseButtonRelease, at, global + QPointF(500, 40), Qt::LeftButton, Qt::NoButton, {});
  QApplication::sendEvent(&popup, &release);
  EXPECT_EQ(popup.pos(), start + QPoint(500, 40)) << "also when the cursor left the popup";
  popup.BtnCancel->show();
  popup.BtnCancel->click();
  EXPECT_TRUE(popup.cancelled);
}

}  // namespace
}  // namespace talmik7::obd
