// The Help menu's documents and tutorials from the installation's folders,
// and the operator manual the build makes, listed by its title.
#include <signal.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "CommandWalk.h"
#include "MainTestSupport.h"
#include "TempDir.h"
#include "shell/HelpCommands.h"
#include "shell/HelpMenu.h"
#include "shell/Main.h"
#include "shell/pdf/PdfViewer.h"

namespace talmik7::shell {
namespace {

namespace fs = std::filesystem;

class Recorder : public THelpLauncher {
 public:
  void OpenDocument(const std::string& path) override { opened.push_back(path); }
  bool OpenWebPage(const std::string& address) override {
    pages.push_back(address);
    return browser;
  }
  std::vector<std::string> opened, pages;
  bool browser = true;
};

void Pdf(const std::string& path, const std::string& title) {
  fs::create_directories(fs::path(path).parent_path());
  std::string t = "%PDF-1.4\r\n";
  const std::size_t info = t.size();
  t += "1 0 obj<</Title(" + title + ")>>\r\nendobj\r\n";
  const std::size_t xref = t.size();
  std::string offset = std::to_string(info);
  t += "xref\r\n1 1\r\n" + std::string(10 - offset.size(), '0') + offset + " 00000 n\r\ntrailer\r\n<</Info 1 0 R>>\r\n";
  t += "startxref\r\n" + std::to_string(xref) + "\r\n%%EOF\r\n";
  test::WriteFile(path, t);
}

void Program(const std::string& path, const std::string& body = "exec sleep 30") {
  fs::create_directories(fs::path(path).parent_path());
  test::WriteFile(path, "#!/bin/sh\n" + body + "\n");
  fs::permissions(path, fs::perms::owner_all);
}

// The menu as the operator reads it: captions, sub-menus indented.
void Describe(QMenu* menu, const std::string& indent, std::vector<std::string>& lines) {
  for (QAction* a : menu->actions()) {
    lines.push_back(indent + (a->isSeparator() ? "-" : a->text().toStdString()));
    if (a->menu() && a->menu() != menu) Describe(a->menu(), indent + "  ", lines);
  }
}

TEST(HelpMenu, DocumentsAndTutorialsFromTheInstallationsFolders) {
  test::EnsureApplication();
  test::TempDir install;
  const std::string root = install.Path() + "/root";
  Pdf(root + "/manual.pdf", "Operator Manual");
  Pdf(root + "/guides/wiring/loom.pdf", "Wiring the Loom");  // two levels down: two sub-menus
  Pdf(root + "/SHOUT.PDF", "Never listed");                  // the extension must be .pdf
  Program(root + "/tools/setup.exe");                        // no document: no sub-menu
  const std::string english = install.Path() + "/Help/1033";
  Program(english + "/Intro");
  Program(english + "/guides/Brakes");  // joins the documents' Guides sub-menu
  Program(english + "/notes.txt", "");
  fs::permissions(english + "/notes.txt", fs::perms::owner_read | fs::perms::owner_write);

  QMenu help;
  QAction readme("View Readme", &help);
  help.addAction(&readme);
  help.addSeparator();
  QAction about("About", &help);
  help.addAction(&about);
  Recorder recorder;
  THelpMenu menu(&help, recorder);
  // German has no tutorials of its own: the English ones are shown.
  menu.Rebuild(install.Path(), 1031);
  std::vector<std::string> lines;
  Describe(&help, "", lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"View Readme", "Guides", "  Wiring", "    Wiring the Loom", "  Brakes",
                                             "Operator Manual", "Intro", "notes", "-", "About"}));

  // A document opens on the desktop; a program starts, and the next one ends it.
  auto find = [&](const std::vector<THelpMenu::TItem>& items, const std::string& caption) -> QAction* {
    for (const auto& i : items)
      if (i.Action->text().toStdString() == caption) return i.Action;
    return nullptr;
  };
  ASSERT_NE(find(menu.DocumentItems(), "Operator Manual"), nullptr);
  find(menu.DocumentItems(), "Operator Manual")->trigger();
  EXPECT_EQ(recorder.opened, (std::vector<std::string>{root + "/manual.pdf"}));
  find(menu.TutorialItems(), "Intro")->trigger();
  QProcess* first = menu.Tutorial();
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(first->state(), QProcess::Running);
  const qint64 firstPid = first->processId();
  find(menu.TutorialItems(), "Brakes")->trigger();
  ASSERT_NE(menu.Tutorial(), nullptr);
  EXPECT_NE(menu.Tutorial()->processId(), firstPid);
  EXPECT_NE(::kill(static_cast<pid_t>(firstPid), 0), 0);  // the first has ended
  find(menu.TutorialItems(), "notes")->trigger();         // a document ends the running program too
  EXPECT_EQ(menu.Tutorial(), nullptr);
  EXPECT_EQ(recorder.opened.back(), english + "/notes.txt");

  // A rebuild replaces the scanned items, the fixed ones stay.
  menu.Rebuild(install.Path(), 1033);
  lines.clear();
  Describe(&help, "", lines);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Operator Manual"), 1);
  EXPECT_EQ(lines.front(), "View Readme");
  EXPECT_EQ(lines.back(), "About");
}

TEST_F(MainRunsTest, HelpMenuListsTheOperatorManualByItsTitleAndOpensIt) {
  const std::string built = TALMIK7_BIN_DIR "/root/Talmik7 Operator Manual.pdf";
  ASSERT_TRUE(fs::exists(built));
  fs::create_directories(ProgramDir() + "/root");
  fs::copy_file(built, ProgramDir() + "/root/manual.pdf");
  Recorder recorder;
  Main().Help().Documents().SetLauncher(recorder);
  QAction* manual = nullptr;
  for (const TReachedItem& r : ReachableItems(Main()))
    if (r.path == "Help > Talmik7 Operator Manual") manual = r.action;
  ASSERT_NE(manual, nullptr);
  manual->trigger();
  EXPECT_EQ(recorder.opened, (std::vector<std::string>{ProgramDir() + "/root/manual.pdf"}));
  // The web pages of the Help menu have their commands now.
  for (TCommand c : {TCommand::TunevexHomePage, TCommand::TalmikDirect}) EXPECT_TRUE(Main().Action(c)->isEnabled());
}

// Without a PDF viewer of the desktop's the manual shows in the program's
// own window; a web page without a browser is told, with its address.
TEST_F(MainRunsTest, TheManualShowsInTheProgramAndAMissingBrowserIsTold) {
  const std::string built = TALMIK7_BIN_DIR "/root/Talmik7 Operator Manual.pdf";
  ASSERT_TRUE(fs::exists(built));
  fs::create_directories(ProgramDir() + "/root");
  fs::copy_file(built, ProgramDir() + "/root/manual.pdf");
  Main().show();
  QAction* manual = nullptr;
  for (const TReachedItem& r : ReachableItems(Main()))
    if (r.path == "Help > Talmik7 Operator Manual") manual = r.action;
  ASSERT_NE(manual, nullptr);
  manual->trigger();
  QCoreApplication::processEvents();
  TPdfViewerForm* viewer = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* v = qobject_cast<TPdfViewerForm*>(w); v && v->isVisible()) viewer = v;
  ASSERT_NE(viewer, nullptr) << "the manual shows";
  EXPECT_GT(viewer->PageCount(), 1);
  EXPECT_EQ(viewer->windowTitle(), "Talmik7 Operator Manual");
  // The whole window is on the screen.
  EXPECT_TRUE(viewer->screen()->availableGeometry().contains(viewer->geometry()))
      << viewer->geometry().x() << "," << viewer->geometry().y() << " " << viewer->width() << "x" << viewer->height()
      << " in " << viewer->screen()->availableGeometry().width() << "x"
      << viewer->screen()->availableGeometry().height();
  EXPECT_TRUE(prompt_->Prompts().empty());
  EXPECT_TRUE(viewer->grab().save(ShotFile("help-manual")));
  // Escape, pressed where the operator reads (the pages), closes the window
  // as it closes a dialog; the window goes with it.
  const QPointer<TPdfViewerForm> shown(viewer);
  auto* pages = viewer->findChild<QWidget*>(QStringLiteral("PdfView"));
  ASSERT_NE(pages, nullptr);
  QTest::keyClick(pages, Qt::Key_Escape);
  EXPECT_FALSE(viewer->isVisible()) << "Escape closes the manual";
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(shown.isNull());

  Recorder recorder;
  recorder.browser = false;
  Main().Help().SetLauncher(recorder);
  prompt_->Clear();
  Main().Action(TCommand::QKHomePage)->trigger();
  EXPECT_EQ(recorder.pages, std::vector<std::string>{THelpCommands::kHomePage});
  ASSERT_EQ(prompt_->Prompts().size(), 1u);
  EXPECT_NE(prompt_->Prompts()[0].text.find(THelpCommands::kHomePage), std::string::npos);
  recorder.browser = true;
  prompt_->Clear();
  Main().Action(TCommand::TalmikDirect)->trigger();
  EXPECT_TRUE(prompt_->Prompts().empty());
}

}  // namespace
}  // namespace talmik7::shell
