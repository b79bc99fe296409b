/*
 * Runs the glue between the run loop and a real main window, with a status panel and command table
 * as on screen. Texts and lamps set through the loop or the glue are read back from the panel's
 * widgets. In the other direction, key events and triggered actions go in through the window and
 * are read back from the glue.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMainWindow>
#include <QTimer>
#include <QVBoxLayout>

#include "MakeRunFakes.h"
#include "TestApplication.h"
#include "command/CommandTable.h"
#include "gauges/QKLED.h"
#include "makerun/MakeRunStatusPanel.h"
#include "makerun/RunLoopGlue.h"
#include "vcl/QKStatusBar.h"

namespace talmik7::makerun {
namespace {

// Member order matters: main comes before commands, which takes it as parent, and commands before
// actions, which is bound to it. The base is constructed ahead of them all, since Qt needs its
// application object before any widget. The glue is made last, when the panel exists.
struct Window : AppFirst {
  Window() {
    auto* central = new QWidget(&main);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    // The stretch takes the spare height and keeps the status panel at the bottom.
    layout->addStretch(1);
    status = new TMakeRunStatusPanel(central);
    layout->addWidget(status);
    main.setCentralWidget(central);
    glue = new TRunLoopGlue(&main, window, status, *commands);
    main.resize(800, 200);
  }
  QMainWindow main;
  TMakeRunStatusPanel* status;
  TCommandTable* commands = new TCommandTable(&main);
  TWindowCalls window;
  TCommandsByName actions{*commands};
  TRunLoopGlue* glue;
};

TEST(RunLoopGlue, BarsAndLampsOnTheStatusArea) {
  Window w;
  w.main.show();
  w.glue->Loop().SetMessageText(clBlack, clLime, "Sampling...", runloop::kMessageBar);
  w.glue->Loop().SetMessageText(clBlack, clBtnFace, "03:27", runloop::kTimerBar);
  w.glue->SetLamp(runloop::TRunLamp::Sampling, true);
  w.glue->SetLamp(runloop::TRunLamp::Brake, true);
  QApplication::processEvents();
  EXPECT_EQ(w.status->height(), 60);
  // The timer text gains a leading space on its way to the panel: "03:27" is held as " 03:27".
  EXPECT_EQ(w.status->TimerQKStatusBar->Panels()[0].Text, " 03:27");
  EXPECT_TRUE(w.status->SamplingLED->LedOn());
  EXPECT_FALSE(w.status->LoadControlLED->LedOn());
  const QImage img = w.status->grab().toImage();
  const QString dir = QStringLiteral(TALMIK7_TEST_BIN_DIR "/makerun_png");
  QDir().mkpath(dir);
  img.save(dir + "/status_area.png");
  const QPoint mid = w.status->MessageQKStatusBar->geometry().center();
  // The pixel lies near the bar's left edge and below its middle, clear of the centred text, so it
  // shows the lime back colour.
  EXPECT_EQ(img.pixel(w.status->MessageQKStatusBar->x() + 3, mid.y() + 20), qRgb(0, 255, 0));
}

TEST(RunLoopGlue, KeysActionsAndTheMessageWindow) {
  Window w;
  QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
  QKeyEvent ctrl(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
  QApplication::sendEvent(&w.main, &tab);
  QApplication::sendEvent(&w.main, &ctrl);
  EXPECT_TRUE(w.glue->Keys().Pressed(runloop::TKey::Tab));
  EXPECT_TRUE(w.glue->Keys().Down(runloop::TKey::Ctrl));
  // Ctrl counts as down until its release arrives, so the release must reach the glue too.
  QKeyEvent ctrlUp(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
  QApplication::sendEvent(&w.main, &ctrlUp);
  EXPECT_FALSE(w.glue->Keys().Down(runloop::TKey::Ctrl));

  // Sample toggles once per click, whatever the action does by itself.
  w.actions["SampleAction"]->trigger();
  EXPECT_TRUE(w.glue->ActionChecked(runloop::TRunAction::Sample));
  EXPECT_TRUE(w.actions["SampleAction"]->isChecked());
  w.actions["SampleAction"]->trigger();
  EXPECT_FALSE(w.glue->ActionChecked(runloop::TRunAction::Sample));

  // Closing the message window from a later tick ends its modal loop.
  QTimer::singleShot(50, w.glue, [&] {
    ASSERT_TRUE(w.glue->MessageFormOpen());
    w.glue->CloseMessageForm();
  });
  // This call blocks in the form's own event loop, so the closing timer has to be started first.
  w.glue->ShowMessageForm("Run ended without save!");
  EXPECT_FALSE(w.glue->MessageFormOpen());

  // The next name after a saved run continues the numbers of its base in
  // its folder.
  EXPECT_EQ(w.glue->GetNextRunNameAfter("/nonexistent-runs/Test_099.drf"), "/nonexistent-runs/Test_099.drf");
  // A name without a number starts at 001, and the extension changes from .dsf to .drf.
  EXPECT_EQ(w.glue->GetNextRunNameAfter("/nonexistent-runs/Plain.dsf"), "/nonexistent-runs/Plain_001.drf");
}

}  // namespace
}  // namespace talmik7::makerun
