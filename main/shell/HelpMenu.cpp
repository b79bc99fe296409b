/*
 * Fills a menu from the PDF documents and the tutorials found on disk and opens them on a click.
 * Rebuild removes the earlier entries, then scans one folder for documents and one chosen by
 * language for tutorials; AddItems walks each tree and records its actions with their paths in
 * documentItems_ or tutorialItems_. The click handlers look the sender up in those lists. The
 * desktop launcher shows PDFs in the built-in viewer and leaves other files to the desktop, while
 * a tutorial that is a program runs as a child process, one at a time.
 */
#include "HelpMenu.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QDesktopServices>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>
#include <filesystem>

#include "PdfInfo.h"
#include "ProgramSettings.h"
#include "QtText.h"
#include "Resource.h"
#include "UserPrompt.h"
#include "shell/pdf/PdfViewer.h"
#include "vcl/Format.h"

namespace talmik7::shell {

namespace {

namespace fs = std::filesystem;

// The documents' folder beside the program, and the tutorials' folder per language.
constexpr const char* kDocumentsFolder = "root";
constexpr const char* kTutorialsFolder = "Help";
// A tutorial that does not end when asked is ended after this long.
constexpr int kTutorialCloseMs = 2000;
// The desktop answers which browser it has within this.
constexpr int kDesktopQueryMs = 3000;

bool IsPdf(const fs::path& p) { return p.extension() == ".pdf"; }

// Folders usually carry the execute permission too, so the regular-file test is needed. stat
// follows links, so a link to a program counts as one.
bool IsExecutable(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

// A tutorial is a program, or a document the desktop opens.
bool IsTutorial(const fs::path& p) {
  static const char* const kDocuments[] = {".pdf", ".html", ".htm", ".mp4", ".webm", ".ogv", ".txt"};
  const std::string ext = p.extension().string();
  return IsExecutable(p) || std::find(std::begin(kDocuments), std::end(kDocuments), ext) != std::end(kDocuments);
}

// Entries of a folder by name, so the menu reads the same on every machine.
std::vector<fs::directory_entry> Entries(const std::string& folder) {
  std::vector<fs::directory_entry> list;
  std::error_code ec;
  // With the error code instead of exceptions, a folder that is missing or cannot be read just
  // yields no entries.
  for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
       it.increment(ec))
    list.push_back(*it);
  std::sort(list.begin(), list.end(),
            [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  return list;
}

// For comparing captions only: "&Setup" and "setup" both become "setup", as '&' merely marks a
// shortcut letter.
QString MenuCaption(QString text) { return text.remove('&').toCaseFolded(); }

}  // namespace

void TDesktopHelpLauncher::OpenDocument(const std::string& path) {
  if (IsPdf(path)) {
    if (const std::string error = TPdfViewerForm::ShowDocument(path); !error.empty())
      platform::MessageBox(Format(StrId(1934, "The document %s cannot be shown: %s."), path, error), "Talmik 7",
                           platform::MB_OK | platform::MB_ICONWARNING);
    return;
  }
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(Q(path))))
    platform::MessageBox(Format(StrId(1935, "No program on this computer opens %s."), path), "Talmik 7",
                         platform::MB_OK | platform::MB_ICONINFORMATION);
}

bool TDesktopHelpLauncher::BrowserSetUp() {
  // The desktop's own answer; without its tools there is no browser to start.
  if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty()) return false;
  QProcess query;
  query.start(QStringLiteral("xdg-settings"), {QStringLiteral("get"), QStringLiteral("default-web-browser")});
  // waitForFinished also fails when the tool cannot be started. A missing tool, one that takes
  // over three seconds and one that exits with an error thus all count as no browser.
  if (!query.waitForFinished(kDesktopQueryMs) || query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0)
    return false;
  return !query.readAllStandardOutput().trimmed().isEmpty();
}

bool TDesktopHelpLauncher::OpenWebPage(const std::string& address) {
  return BrowserSetUp() && QDesktopServices::openUrl(QUrl(Q(address)));
}

THelpMenu::THelpMenu(QMenu* menu, THelpLauncher& launcher, QObject* owner)
    : QObject(owner), menu_(menu), launcher_(&launcher) {}

THelpMenu::~THelpMenu() { CloseTutorial(); }

// Removal must come first: the two builders empty their lists, and actions still in the menu could
// then no longer be found. Documents go before tutorials, so they stand above them and tutorials
// can join their sub-menus. A running tutorial is ended on the way.
void THelpMenu::Rebuild(const std::string& installFolder, int languageId) {
  RemoveHelpMenuItems();
  BuildDocumentsMenu(installFolder);
  BuildTutorialsMenu(installFolder, languageId);
}

void THelpMenu::RemoveHelpMenuItems() {
  for (auto* list : {&tutorialItems_, &documentItems_}) {
    for (const TItem& item : *list) {
      // Entries inside sub-menus are not among the top menu's actions; they are children of their
      // sub-menu and go with it. The stored pointer is only compared until it is found in the
      // menu.
      if (!menu_->actions().contains(item.Action)) continue;
      menu_->removeAction(item.Action);
      if (QMenu* sub = item.Action->menu()) sub->deleteLater();
      item.Action->deleteLater();
    }
    list->clear();
  }
}

void THelpMenu::BuildDocumentsMenu(const std::string& installFolder) {
  CloseTutorial();
  documentItems_.clear();
  const std::string folder = (fs::path(installFolder) / kDocumentsFolder).string();
  std::error_code ec;
  if (fs::is_directory(folder, ec)) AddItems(folder, menu_, TScan::Documents);
}

// Language 1031 reads Help/1031; if there is no such folder the English one is used, and without
// that no tutorials are added.
void THelpMenu::BuildTutorialsMenu(const std::string& installFolder, int languageId) {
  tutorialItems_.clear();
  const fs::path help = fs::path(installFolder) / kTutorialsFolder;
  std::error_code ec;
  fs::path folder = help / std::to_string(languageId);
  if (!fs::is_directory(folder, ec)) folder = help / std::to_string(kEnglishLanguage);
  if (fs::is_directory(folder, ec)) AddItems(folder.string(), menu_, TScan::Tutorials);
}

// Stops at the first usable file at any depth. AddItems asks this before it creates a sub-menu, so
// that no empty one appears.
bool THelpMenu::FolderHasFiles(const std::string& folder, TScan scan) {
  for (const fs::directory_entry& e : Entries(folder)) {
    std::error_code ec;
    // Links to folders are not followed, so a link loop cannot trap the scan.
    if (e.is_directory(ec) && !e.is_symlink(ec)) {
      if (FolderHasFiles(e.path().string(), scan)) return true;
    } else if (e.is_regular_file(ec) && (scan == TScan::Documents ? IsPdf(e.path()) : IsTutorial(e.path()))) {
      return true;
    }
  }
  return false;
}

// Only the top menu has fixed entries to stay in front of; sub-menus simply grow at the end.
void THelpMenu::Insert(QMenu* parent, QAction* item) {
  if (parent != menu_) {
    parent->addAction(item);
    return;
  }
  // Before the first separator, after the items put there earlier.
  QAction* divider = nullptr;
  for (QAction* a : menu_->actions())
    if (a->isSeparator()) {
      divider = a;
      break;
    }
  if (divider)
    menu_->insertAction(divider, item);
  else if (!menu_->actions().isEmpty())
    menu_->insertAction(menu_->actions().front(), item);
  else
    menu_->addAction(item);
}

// Calls itself for each sub-folder, with the sub-menu as the new parent, and returns whether any
// file entry was added in this tree. Entries of all depths go into the one list that belongs to
// the scan.
bool THelpMenu::AddItems(const std::string& folder, QMenu* parent, TScan scan) {
  bool added = false;
  std::vector<TItem>& items = scan == TScan::Documents ? documentItems_ : tutorialItems_;
  for (const fs::directory_entry& e : Entries(folder)) {
    std::error_code ec;
    const fs::path& p = e.path();
    if (e.is_directory(ec) && !e.is_symlink(ec)) {
      if (!FolderHasFiles(p.string(), scan)) continue;
      QString caption = Q(p.filename().string());
      // Only document folders are capitalised, and only from a plain a to z: "setup" becomes
      // "Setup". Tutorial folders keep their name.
      if (scan == TScan::Documents && !caption.isEmpty() && caption[0] >= 'a' && caption[0] <= 'z')
        caption[0] = caption[0].toUpper();
      if (caption.isEmpty()) caption = Q(StrId(2245, "SubMenu ")) + QString::number(parent->actions().size());
      // A sub-menu of that caption already there (from the documents, say) takes these items too.
      QMenu* into = nullptr;
      for (QAction* a : parent->actions())
        if (a->menu() && MenuCaption(a->text()) == MenuCaption(caption)) into = a->menu();
      if (!into) {
        into = new QMenu(caption, parent);
        QAction* item = into->menuAction();
        Insert(parent, item);
        // The empty path marks a sub-menu: the click handlers ignore it, while RemoveHelpMenuItems
        // can still find and remove it.
        items.push_back({item, std::string()});
      }
      if (AddItems(p.string(), into, scan)) added = true;
      continue;
    }
    if (!e.is_regular_file(ec)) continue;
    if (scan == TScan::Documents ? !IsPdf(p) : !IsTutorial(p)) continue;
    QString caption;
    if (scan == TScan::Documents) {
      caption = Q(PdfDocumentCaption(p.string()));
      // The number is the count of entries already in the parent menu, separators included, so the
      // first unnamed document need not get 1.
      if (caption.isEmpty()) caption = Q(StrId(2243, "Help ")) + QString::number(parent->actions().size());
    } else {
      caption = Q(p.stem().string());
      if (caption.isEmpty()) caption = Q(StrId(2244, "Tutorial ")) + QString::number(parent->actions().size());
    }
    auto* item = new QAction(caption, parent);
    item->setObjectName(scan == TScan::Documents ? "DocumentItem" : "TutorialItem");
    if (scan == TScan::Documents)
      connect(item, &QAction::triggered, this, [this, item] { DocumentItemClick(item); });
    else
      connect(item, &QAction::triggered, this, [this, item] { TutorialItemClick(item); });
    Insert(parent, item);
    items.push_back({item, p.string()});
    added = true;
  }
  return added;
}

void THelpMenu::DocumentItemClick(QAction* sender) {
  for (const TItem& i : documentItems_)
    if (i.Action == sender && !i.Path.empty()) launcher_->OpenDocument(i.Path);
}

// Asks the program to end, waits two seconds, then kills it and waits up to two more. The caller
// is blocked meanwhile, four seconds at worst.
void THelpMenu::CloseTutorial() {
  if (!tutorial_) return;
  if (tutorial_->state() != QProcess::NotRunning) {
    tutorial_->terminate();
    if (!tutorial_->waitForFinished(kTutorialCloseMs)) {
      tutorial_->kill();
      tutorial_->waitForFinished(kTutorialCloseMs);
    }
  }
  tutorial_.reset();
}

void THelpMenu::TutorialItemClick(QAction* sender) {
  const auto it = std::find_if(tutorialItems_.begin(), tutorialItems_.end(),
                               [sender](const TItem& i) { return i.Action == sender; });
  if (it == tutorialItems_.end() || it->Path.empty()) return;
  // The previous tutorial ends even when the new one is only a document. This does not touch
  // tutorialItems_, so the iterator stays valid.
  CloseTutorial();
  if (!IsExecutable(it->Path)) {
    launcher_->OpenDocument(it->Path);
    return;
  }
  // The program alone, without a shell or arguments; one that cannot start is passed over.
  tutorial_ = std::make_unique<QProcess>();
  tutorial_->setProgram(Q(it->Path));
  // Started in its own folder, the program can reach files beside it by relative names.
  tutorial_->setWorkingDirectory(Q(fs::path(it->Path).parent_path().string()));
  tutorial_->start();
  // A failed start drops the process object, so CloseTutorial later finds nothing to end.
  if (!tutorial_->waitForStarted()) tutorial_.reset();
}

}  // namespace talmik7::shell
