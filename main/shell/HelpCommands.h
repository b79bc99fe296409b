// The Help menu's commands: the readme, the maker's web pages, the About box
// and the documents and tutorials the installation brings.
#pragma once

#include <QObject>
#include <memory>

#include "HelpMenu.h"

class QMenu;
class QWidget;

namespace talmik7 {
class TCommandTable;
}

namespace talmik7::shell {

class THelpCommands : public QObject {
  Q_OBJECT

 public:
  // Binds its rows of `commands` and fills `menu` (the window's Help menu).
  THelpCommands(QWidget& window, TCommandTable& commands, QMenu& menu);
  ~THelpCommands() override;

  // The documents and the tutorials of a language (a language id; -1: the system's).
  void Rebuild(int language);
  // The scanned documents and tutorials (a test hands them its own launcher).
  THelpMenu& Documents() { return *documents_; }
  // What opens the documents and the web pages (a test hands its own).
  void SetLauncher(THelpLauncher& launcher);

  // The maker's home page, the site of its tuning modules, and the page for the program's users.
  static constexpr const char* kHomePage = "https://www.quendal-research.com/";
  static constexpr const char* kTuningModulesPage = "https://www.quendal-research.com/tunevex/";
  static constexpr const char* kProgramUsersPage = "https://www.quendal-research.com/talmik/direct/";

 private:
  QWidget& window_;
  // Opens a web page of the Help menu, or says there is no browser for it.
  void OpenPage(const char* address);

  std::unique_ptr<THelpLauncher> launcher_;
  THelpLauncher* pages_ = nullptr;
  std::unique_ptr<THelpMenu> documents_;
};

}  // namespace talmik7::shell
