// Search > Find Run File in the main window: runs found by a title word and
// loaded into the graph from the result list's menu.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>
#include <filesystem>

#include "CommandWalk.h"
#include "MainTestSupport.h"
#include "RunFileBuilder.h"
#include "runfiles/RunSearchForm.h"

namespace talmik7::shell {
namespace {

using runfiles::TRunSearchForm;

// The search form is modal, so everything done inside it sits in a callback registered before the
// command is triggered; the graph is checked only after the form has been rejected.
TEST_F(MainRunsTest, FindRunFileFindsRunsByTitleAndLoadsTheChosenOnes) {
  std::filesystem::create_directories(dir_.Path() + "/runs/old");
  // Two of the three titles hold the word, each in a different case, and one of those two lies in
  // a subfolder. A result of two therefore needs a search that ignores case and goes below the
  // folder named in the mask.
  const struct {
    const char* name;
    const char* title;
  } runs[] = {{"runs/a.drf", "Mustang stock"}, {"runs/old/b.drf", "MUSTANG with intake"}, {"runs/c.drf", "Camaro"}};
  for (const auto& r : runs) {
    fixtures::RunFileBuilder b;
    b.title = r.title;
    b.WriteTo(dir_.Path() + "/" + r.name);
  }
  // Stays null unless the command is found on a path that begins with Search, so an action that
  // exists but cannot be reached there fails the test.
  QAction* find = nullptr;
  for (const TReachedItem& r : ReachableItems(Main()))
    if (r.action == Main().Action(TCommand::FindRunFile) && r.path.startsWith("Search")) find = r.action;
  ASSERT_NE(find, nullptr);
  ASSERT_TRUE(find->isEnabled());

  bool seen = false;
  WhenModalShows([&](QWidget* w) {
    auto* form = qobject_cast<TRunSearchForm*>(w);
    // A failed assertion here leaves only the callback. The flag set after it then stays false,
    // and the check behind the trigger stops the test.
    ASSERT_NE(form, nullptr);
    seen = true;
    form->runFileEdit->setText(QString::fromStdString(dir_.Path() + "/runs/*.drf"));
    // The spaces around the word must not count as part of it, as neither title begins with one.
    form->runTitleEdit->setText("  mustang ");
    form->searchNowBtn->click();
    EXPECT_FALSE(form->searchNowBtn->isEnabled());  // no second search over a running one
    EXPECT_TRUE(form->stopSearchBtn->isEnabled());
    // The search goes on while events are processed, so the loop has to pump them; the ten second
    // limit keeps a stuck search from hanging the suite.
    QElapsedTimer clock;
    clock.start();
    while (form->Searching() && clock.elapsed() < 10000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_FALSE(form->Searching());
    EXPECT_TRUE(form->searchNowBtn->isEnabled());
    EXPECT_EQ(form->StatusBar1->currentMessage(), "2 Found - Search Complete.");
    ASSERT_EQ(form->ListView1->topLevelItemCount(), 2);
    const QString shots = QString(TALMIK7_TEST_BIN_DIR) + "/screens";
    QDir().mkpath(shots);
    form->grab().save(shots + "/RunSearch.png");
    form->ListView1->selectAll();
    form->LoadRun1->trigger();
    // A search for a word no title holds says so in the list.
    form->runTitleEdit->setText("Corvette");
    form->searchNowBtn->click();
    clock.restart();
    while (form->Searching() && clock.elapsed() < 10000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    // The one row is the message itself, so the two runs found before must have left the list.
    ASSERT_EQ(form->ListView1->topLevelItemCount(), 1);
    EXPECT_EQ(form->ListView1->topLevelItem(0)->text(0), "No Files Found!");
    form->reject();
  });
  find->trigger();
  ASSERT_TRUE(seen);
  ASSERT_EQ(Main().GraphView().LoadedRunCount(), 2);
  // A set, because the order of loading is not part of the check; the count above catches a run
  // loaded twice, which a set would hide.
  std::set<std::string> titles;
  for (const auto& run : Main().GraphView().GraphData().Runs) titles.insert(run->Title);
  EXPECT_EQ(titles, (std::set<std::string>{"Mustang stock", "MUSTANG with intake"}));
}

}  // namespace
}  // namespace talmik7::shell
