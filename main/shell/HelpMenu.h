// The Help menu's documents and tutorials, built at run time from the
// installation's folders: "root" holds the documents (PDF files, shown under
// their titles), "Help/<language id>" the tutorials of a language (English,
// 1033, when the language has none). Sub-folders become sub-menus.
#pragma once

#include <QObject>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QProcess;

namespace talmik7::shell {

// What a click on a scanned item does outside the program.
class THelpLauncher {
 public:
  virtual ~THelpLauncher() = default;
  // Shows a document; what cannot be shown is told.
  virtual void OpenDocument(const std::string& path) = 0;
  // Opens a web page in the desktop's browser: false when there is none.
  virtual bool OpenWebPage(const std::string& address) = 0;
};

// PDF documents in the program's own window; other documents, tutorials
// and web pages through the desktop (xdg-open through Qt).
class TDesktopHelpLauncher : public THelpLauncher {
 public:
  void OpenDocument(const std::string& path) override;
  bool OpenWebPage(const std::string& address) override;
  // Whether the desktop names a web browser.
  static bool BrowserSetUp();
};

class THelpMenu : public QObject {
  Q_OBJECT

 public:
  // `menu` is the Help menu; scanned items go before its first separator.
  THelpMenu(QMenu* menu, THelpLauncher& launcher, QObject* owner = nullptr);
  void SetLauncher(THelpLauncher& launcher) { launcher_ = &launcher; }
  ~THelpMenu() override;

  // Removes the scanned items, then scans the documents and the tutorials
  // of the language (a language id such as 1031).
  void Rebuild(const std::string& installFolder, int languageId);
  void RemoveHelpMenuItems();
  void BuildDocumentsMenu(const std::string& installFolder);
  void BuildTutorialsMenu(const std::string& installFolder, int languageId);
  // Closes the tutorial started last, if it still runs.
  void CloseTutorial();

  // Whether a folder holds, at any depth, a file the scan takes.
  enum class TScan { Documents, Tutorials };
  static bool FolderHasFiles(const std::string& folder, TScan scan);

  struct TItem {
    QAction* Action;
    std::string Path;  // empty for a sub-menu
  };
  const std::vector<TItem>& DocumentItems() const { return documentItems_; }
  const std::vector<TItem>& TutorialItems() const { return tutorialItems_; }
  QProcess* Tutorial() const { return tutorial_.get(); }

 private:
  bool AddItems(const std::string& folder, QMenu* parent, TScan scan);
  void Insert(QMenu* parent, QAction* item);
  void DocumentItemClick(QAction* sender);
  void TutorialItemClick(QAction* sender);

  QMenu* menu_;
  THelpLauncher* launcher_;
  std::vector<TItem> documentItems_;
  std::vector<TItem> tutorialItems_;
  std::unique_ptr<QProcess> tutorial_;
};

}  // namespace talmik7::shell
