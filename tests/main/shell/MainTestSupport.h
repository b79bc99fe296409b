// A main window whose run-file tree shows only the test's folder, with run
// files and loaded runs made to order.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ShellTestSupport.h"
#include "graph/model/GphData.h"
#include "runfiles/RunFileCommands.h"
#include "shell/Main.h"

class QAction;

namespace talmik7 {
class TTreeNode;
}

namespace talmik7::shell {

// Counts a window's signal.
class SignalCount {
 public:
  template <typename Sender, typename Signal>
  SignalCount(Sender* sender, Signal signal) {
    connection_ = QObject::connect(sender, signal, [this] { ++n_; });
  }
  ~SignalCount() { QObject::disconnect(connection_); }
  int count() const { return n_; }
  void clear() { n_ = 0; }

 private:
  int n_ = 0;
  QMetaObject::Connection connection_;
};

// Runs `act` once a modal window shows (polled from the event loop).
void WhenModalShows(const std::function<void(QWidget*)>& act);
// Runs `act` once the active modal window is one that `is` accepts.
void WhenModalMatches(const std::function<bool(QWidget*)>& is, const std::function<void(QWidget*)>& act);
// Runs `act` once the active modal window is a T.
template <class T>
void WhenModalIs(const std::function<void(T*)>& act) {
  WhenModalMatches([](QWidget* w) { return qobject_cast<T*>(w) != nullptr; },
                   [act](QWidget* w) { act(qobject_cast<T*>(w)); });
}

// What a modal window says: its title and the text of each of its labels.
std::string ModalText(QWidget* w);
// Closes the modal window that `expected` accepts once it shows. Any other
// modal window that shows first is closed too, and the test fails with its
// text: an error box is never closed unread.
void CloseWhenShown(const std::function<bool(QWidget*)>& expected);
template <class T>
void CloseWhenShown() {
  CloseWhenShown([](QWidget* w) { return qobject_cast<T*>(w) != nullptr; });
}

// The file a grabbed form is saved to: <name>.png in the tests' screens folder.
QString ShotFile(const QString& name);

// Chooses a language the way the operator does: its item of the language
// menu (by its language id, 1031 German).
void ChooseLanguage(TMain& main, int langId);

// The File menu's item of a command as the operator finds it (null when
// the menu does not show it).
QAction* FileMenuItem(TMain& main, TCommand c);

// A menu's item chosen as the operator does: the menu opened (it shows what
// is available now), the item triggered, the menu closed; back once the
// window's menu loop has ended (keys are the run loop's again).
void ChooseFromMenu(TMain& main, const char* menuName, TCommand c);

class MainRunsTest : public test::ShellTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The window with the tree over the test's folder.
  TMain& Main();
  // Loads n byte-built runs into the window.
  void LoadRuns(int n);
  // The tree node of a path (its folders opened on the way).
  TTreeNode* Node(const std::string& path);
  // Selects the nodes of these paths in the tree, the first focused.
  void SelectPaths(const std::vector<std::string>& paths);
  std::vector<std::string> PromptTexts() const;
  // The program's home (where it makes its runs folder) becomes the folder
  // `home_` under the test's own, until RestoreHome.
  void UseOwnHome();
  void RestoreHome();
  // Before the window goes: back on the graph screen with the simulated
  // dyno stopped, and the program's language English again (the process's
  // next test starts in it).
  void LeaveInEnglishOffTheDyno();
  int runCounter_ = 0;
  std::unique_ptr<TMain> main_;
  std::string home_, oldHome_;
};

}  // namespace talmik7::shell
