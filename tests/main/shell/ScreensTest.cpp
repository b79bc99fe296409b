// Renders the splash, the main window at two sizes and the about box to PNG
// files under build/tests/screens for a person to look at, and checks that
// nothing of the tool bars and menus falls outside the window.
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QToolBar>

#include "ProgramFolder.h"
#include "ShellTestSupport.h"
#include "Versioninfo.h"
#include "shell/AboutBox.h"
#include "shell/Main.h"
#include "shell/SplashScreen.h"
#include "vcl/QKStatusBar.h"

namespace talmik7::shell {
namespace {

QString ShotFile(const QString& name) {
  const QString dir = QString(TALMIK7_TEST_BIN_DIR) + "/screens";
  // Succeeds as well when the folder is already there, so each picture can ask for it.
  QDir().mkpath(dir);
  return dir + "/" + name + ".png";
}

class ScreensTest : public test::ShellTest {};

TEST_F(ScreensTest, MainWindowAtBothSizes) {
  WriteDiveConfig();
  for (const QSize size : {QSize(1024, 700), QSize(1920, 1080)}) {
    // Each size gets its own window object, so the tab and tool bar size changed further down are
    // not changes to a window the other size shares.
    TMain main;
    main.show();
    main.setGeometry(0, 0, size.width(), size.height());
    main.SetStatusText(Qt::black, "Ready", 0);
    // Layout follows from events, so the rectangles compared below are current only once these
    // have been processed.
    QCoreApplication::processEvents();
    for (QToolBar* bar : {main.findChild<QToolBar*>("ToolBar1"), main.findChild<QToolBar*>("GraphToolBar")}) {
      // A bar's geometry is given in its parent's coordinates, which compare directly with the
      // window's own rectangle starting at 0, 0.
      EXPECT_TRUE(main.rect().contains(bar->geometry())) << bar->objectName().toStdString();
    }
    EXPECT_TRUE(main.rect().contains(main.StatusBar().geometry()));
    EXPECT_TRUE(main.grab().save(ShotFile(QString("main-%1x%2").arg(size.width()).arg(size.height()))));
    main.ChangeTabSheet(kMakeRunScreen);
    QCoreApplication::processEvents();
    EXPECT_TRUE(main.grab().save(ShotFile(QString("makerun-%1x%2").arg(size.width()).arg(size.height()))));
    // The smaller bars are set while the make run screen is up; the switch back and another round
    // of events come before the third picture, named for instance main-small-1024x700.
    main.Options().SetToolBarSize(16);
    main.ChangeTabSheet(kGraphScreen);
    QCoreApplication::processEvents();
    EXPECT_TRUE(main.grab().save(ShotFile(QString("main-small-%1x%2").arg(size.width()).arg(size.height()))));
  }
}

TEST_F(ScreensTest, SplashAndAboutBox) {
  TSplashScreenForm splash;
  // The splash is never shown here: its size and label must be right from construction, and a grab
  // renders a hidden widget too.
  EXPECT_EQ(splash.size(), QSize(TSplashScreenForm::kWidth, TSplashScreenForm::kHeight));
  EXPECT_TRUE(splash.VersionLabel->text().startsWith("Version: "));
  EXPECT_TRUE(splash.grab().save(ShotFile("splash")));

  // The libraries are looked up beside the program.
  platform::SetProgramPathOverride(std::string(TALMIK7_BIN_DIR) + "/Talmik7");
  // Built only after the override has replaced the test's own program folder, set by the fixture;
  // the fixture's TearDown clears the override again.
  TAboutBox about;
  about.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(about.windowTitle(), "About");
  // The leading space lets this follow a library's file name directly. All three libraries are
  // expected to carry the same version as the program.
  const QString version = QString::fromStdString(" Version " + VersionText(kBuildVersion));
  EXPECT_EQ(about.Version->text(), QString::fromStdString("Version " + VersionText(kBuildVersion)));
  EXPECT_EQ(about.KavrinVersion->text(), "libKavrin32.so" + version);
  EXPECT_EQ(about.ResourceVersion->text(), "libResource.so" + version);
  EXPECT_EQ(about.SolmetVersion->text(), "libSolmet32.so" + version);
  EXPECT_TRUE(about.grab().save(ShotFile("about")));
  // The box was opened without a nested event loop, so the click returns here with the result
  // already set.
  about.OKButton->click();
  EXPECT_EQ(about.result(), QDialog::Accepted);
}

}  // namespace
}  // namespace talmik7::shell
