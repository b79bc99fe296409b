// The window as an operator meets it: two runs from the command line, a third
// dropped from outside, a fourth opened through the dialog; each step saved
// as a PNG under build/tests/screens (run under xvfb-run to see real windows).
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include "MainTestSupport.h"
#include "runfiles/OpenDialogEx.h"
#include "runfiles/QKTreeView.h"
#include "vcl/QKStatusBar.h"

namespace talmik7::shell {
namespace {

// Runs reach the window by three routes in turn, and the checks rely on each being appended after
// those already loaded: a and b, then dropped, then opened.
TEST_F(MainRunsTest, TwoFromTheCommandLineOneDroppedOneOpened) {
  const std::string a = WriteRunFile("cmd-a.drf"), b = WriteRunFile("cmd-b.drf");
  const std::string dropped = WriteRunFile("dropped.drf"), opened = WriteRunFile("opened.drf");
  TMain main({a, b});
  main.RunFiles().Tree()->SetListingWait(30000);
  main.show();
  main.setGeometry(0, 0, 1024, 700);
  main.StatusBar().SetPanelText(0, "  Ready");
  QApplication::processEvents();
  EXPECT_EQ(main.GraphView().LoadedRuns(), (std::vector<std::string>{a, b}));
  EXPECT_TRUE(main.grab().save(ShotFile("program-two-runs")));

  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(dropped))});
  // The events go straight to the main window, so the centre of the run list is mapped into that
  // window's coordinates.
  const QPoint at =
      main.GraphView().Screen().ListView1->mapTo(&main, main.GraphView().Screen().ListView1->rect().center());
  // Qt sends a drag enter before a drop, and the test keeps that order. Both events only point at
  // mime, which must outlive them.
  QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&main, &enter);
  QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&main, &drop);
  EXPECT_EQ(main.GraphView().LoadedRunCount(), 3);

  // Set up before OpenFile, since the modal dialog holds that call until it is closed.
  WhenModalShows([&](QWidget* modal) {
    auto* dialog = qobject_cast<TOpenDialogEx*>(modal);
    // Closing the unexpected window lets OpenFile return, so the test fails instead of hanging.
    if (!dialog) {
      ADD_FAILURE() << "no open dialog";
      modal->close();
      return;
    }
    dialog->setDirectory(QString::fromStdString(dir_.Path()));
    dialog->resize(760, 480);
    for (int i = 0; i < 50; ++i) QApplication::processEvents();
    EXPECT_TRUE(dialog->grab().save(ShotFile("program-open-dialog")));
    // fileNameEdit is the name Qt gives the entry box of its own file dialog; the bare file name
    // resolves against the directory set above.
    dialog->findChild<QLineEdit*>("fileNameEdit")->setText("opened.drf");
    dialog->accept();
    // A refused name leaves the dialog open, so it is rejected here to end the modal loop.
    if (dialog->isVisible()) {
      ADD_FAILURE() << "the dialog refused " << dialog->selectedFiles().join(",").toStdString();
      dialog->reject();
    }
  });
  main.RunFiles().OpenFile();
  QApplication::processEvents();
  EXPECT_EQ(main.GraphView().LoadedRuns(), (std::vector<std::string>{a, b, dropped, opened}));
  EXPECT_EQ(main.GraphView().Screen().ListView1->topLevelItemCount(), 4);
  EXPECT_TRUE(main.grab().save(ShotFile("program-four-runs")));
  main.RunFiles().Tree()->WaitForListings(5000);
}

}  // namespace
}  // namespace talmik7::shell
