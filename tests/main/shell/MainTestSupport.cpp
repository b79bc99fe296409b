/*
 * Gives the main-window tests a real window to drive and the means to act as the operator inside
 * it. Main() builds the window on first use with a tree that sees the test's folder as its one
 * drive; Node and SelectPaths then bring files written later into that tree. Code that opens a
 * modal window blocks its caller, so the watcher has to be set up before that call; its timer then
 * acts from inside the modal event loop. Watchers share one process-wide list, emptied at each
 * test's end.
 */
#include "MainTestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "EventWaits.h"
#include "Resource.h"
#include "Solmet32.h"
#include "makerun/MakeRunCommands.h"
#include "makerun/RunLoopGlue.h"
#include "makerun/SimulatedDynoCommands.h"
#include "runfiles/QKTreeView.h"

namespace talmik7::shell {

namespace {

// Watchers still waiting for their window. One whose window never came
// (a result window the settings keep closed, say) must not act on the next
// test's windows in the same process: each test's end ends them.
std::vector<QPointer<QTimer>>& PendingWatchers() {
  static std::vector<QPointer<QTimer>> pending;
  return pending;
}

class EndWatchersWithTheTest : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override {
    // A watcher that has fired and been deleted leaves a null QPointer here, and deleting null
    // does nothing.
    for (QPointer<QTimer>& t : PendingWatchers()) delete t.data();
    PendingWatchers().clear();
  }
};

// Initialising this constant registers the listener before main runs; googletest then owns the
// object.
[[maybe_unused]] const bool kWatchersEndWithTheTest = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new EndWatchersWithTheTest);
  return true;
}();

}  // namespace

void WhenModalMatches(const std::function<bool(QWidget*)>& is, const std::function<void(QWidget*)>& act) {
  auto* timer = new QTimer;
  PendingWatchers().emplace_back(timer);
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, is, act] {
    QWidget* modal = QApplication::activeModalWidget();
    // Not the awaited window yet: the timer keeps running and looks again 10 ms later.
    if (!modal || !is(modal)) return;
    // Stopped first: `act` may open and run modal windows of its own.
    timer->stop();
    // Deferred because this lambda, with its copies of `is` and `act`, belongs to the timer's
    // connection and is still running.
    timer->deleteLater();
    act(modal);
  });
  timer->start();
}

void WhenModalShows(const std::function<void(QWidget*)>& act) {
  WhenModalMatches([](QWidget*) { return true; }, act);
}

std::string ModalText(QWidget* w) {
  std::string text = w->windowTitle().toStdString();
  // Empty labels are left out, and an empty title gets no separator: title "Error" with labels
  // "a", "" and "b" gives "Error | a | b".
  for (QLabel* label : w->findChildren<QLabel*>()) {
    const std::string line = label->text().toStdString();
    if (!line.empty()) text += (text.empty() ? "" : " | ") + line;
  }
  return text;
}

void CloseWhenShown(const std::function<bool(QWidget*)>& expected) {
  WhenModalShows([expected](QWidget* w) {
    if (expected(w)) {
      w->close();
      return;
    }
    ADD_FAILURE() << "a window the test did not expect was closed: \"" << ModalText(w) << "\"";
    w->close();
    // The watcher that fired is spent, so a new one waits on for the expected window.
    CloseWhenShown(expected);
  });
}

QString ShotFile(const QString& name) {
  const QString dir = QString(TALMIK7_TEST_BIN_DIR) + "/screens";
  QDir().mkpath(dir);
  return dir + "/" + name + ".png";
}

void ChooseLanguage(TMain& main, int langId) {
  for (QAction* item : main.findChild<QMenu*>("ChangeStrings")->actions()) {
    if (item->data().toInt() == langId) {
      item->trigger();
      QApplication::processEvents();
      return;
    }
  }
  ADD_FAILURE() << "no language item " << langId;
}

QAction* FileMenuItem(TMain& main, TCommand c) {
  for (QAction* a : main.MenuItems(TMain::TMenuBarMenu::File))
    if (a == main.Action(c) && a->isVisible()) return a;
  return nullptr;
}

void ChooseFromMenu(TMain& main, const char* menuName, TCommand c) {
  auto* menu = main.findChild<QMenu*>(menuName);
  ASSERT_NE(menu, nullptr) << menuName;
  // Emitted by hand, so the menu's handlers run without a pop-up grabbing input.
  emit menu->aboutToShow();
  QAction* item = main.Action(c);
  ASSERT_TRUE(item->isEnabled()) << CommandName(c);
  item->trigger();
  emit menu->aboutToHide();
  ASSERT_TRUE(test::RunEventsUntil([&] { return !main.MakeRun().RunLoopGlue()->Loop().FInMenu; }));
}

void MainRunsTest::SetUp() {
  test::ShellTest::SetUp();
  InitSolmet32();
}

// Listings get up to 5 seconds to finish while the tree still exists, and the window goes before
// the base fixture is torn down.
void MainRunsTest::TearDown() {
  if (main_) main_->RunFiles().Tree()->WaitForListings(5000);
  main_.reset();
  test::ShellTest::TearDown();
}

// Built lazily, so a test can write settings or files first; after main_.reset() the next call
// starts a new window.
TMain& MainRunsTest::Main() {
  if (!main_) {
    main_ = std::make_unique<TMain>();
    const std::string root = dir_.Path();
    TQKTreeView* tree = main_->RunFiles().Tree();
    tree->SetListingWait(30000);
    tree->SetDriveSource([root] { return std::vector<DriveInfo>{DriveInfo{root, "test", false, false}}; });
    tree->ReLoad();
  }
  return *main_;
}

// The counter runs on between calls, so names differ: after LoadRuns(10) the next file is
// loaded10.drf.
void MainRunsTest::LoadRuns(int n) {
  for (int i = 0; i < n; ++i)
    Main().GraphView().AddRunToGraph(WriteRunFile("loaded" + std::to_string(runCounter_++) + ".drf"));
}

TTreeNode* MainRunsTest::Node(const std::string& path) {
  TQKTreeView* tree = Main().RunFiles().Tree();
  bool mapped = false;
  const std::string folder = path.substr(0, path.find_last_of('/'));
  tree->SetExpansionState(folder, mapped, "");
  tree->WaitForListings(5000);
  if (TTreeNode* node = tree->GetNodeAtPath(path)) return node;
  // A folder on the way was listed before the test wrote the file or made
  // the folder (the tree opens its stored folder at the start): read the
  // nearest folder the tree has again, as Refresh does, and open the way.
  std::string known = folder;
  while (!known.empty() && tree->GetNodeAtPath(known) == nullptr) known = known.substr(0, known.find_last_of('/'));
  // With only "/t" in the tree, "/t/a/b" is cut to "/t/a", then "/t", which is read again. If
  // nothing is known, the folder itself is tried.
  tree->RefreshFromPath(known.empty() ? folder : known);
  tree->WaitForListings(5000);
  tree->SetExpansionState(folder, mapped, "");
  tree->WaitForListings(5000);
  return tree->GetNodeAtPath(path);
}

void MainRunsTest::SelectPaths(const std::vector<std::string>& paths) {
  TQKTreeView* tree = Main().RunFiles().Tree();
  // Opening folders on the way moves the focus, so find every node first.
  for (const std::string& p : paths) EXPECT_NE(Node(p), nullptr) << p;
  // Nodes are looked up afresh by path, since finding a later one may have re-read folders.
  for (std::size_t i = 0; i < paths.size(); ++i) {
    TTreeNode* node = tree->GetNodeAtPath(paths[i]);
    if (i == 0)
      tree->Select(node);
    else
      tree->SelectNode(node, true, true);
  }
}

std::vector<std::string> MainRunsTest::PromptTexts() const {
  std::vector<std::string> texts;
  for (const auto& p : prompt_->Prompts()) texts.push_back(p.text);
  return texts;
}

void MainRunsTest::UseOwnHome() {
  home_ = dir_.Path() + "/home";
  std::filesystem::create_directories(home_);
  const char* home = std::getenv("HOME");
  // Copied before setenv, which may invalidate getenv's pointer; an unset HOME is kept as "".
  oldHome_ = home ? home : "";
  ::setenv("HOME", home_.c_str(), 1);
}

void MainRunsTest::LeaveInEnglishOffTheDyno() {
  if (main_) {
    main_->ChangeTabSheet(kGraphScreen);
    if (main_->MakeRun().SimulatedDyno()->Running()) main_->Action(TCommand::SimulatedDyno)->trigger();
  }
  ::unsetenv("LC_ALL");
  SetLangOffsetLangId(1033);
}

// Call only after UseOwnHome, which fills oldHome_; otherwise HOME becomes empty.
void MainRunsTest::RestoreHome() { ::setenv("HOME", oldHome_.c_str(), 1); }

}  // namespace talmik7::shell
