// Walking the real main window's menus and tool bars as an operator meets
// them: every menu opened (so it prepares its items), every visible item.
#pragma once

#include <QString>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <set>
#include <string>
#include <vector>

class QAction;

namespace talmik7::shell {

class TMain;

// The visible items of the menu bar (sub-menus opened on the way) and of the
// visible tool bars, each once, with the path the operator follows to it.
struct TReachedItem {
  QAction* action;
  QString path;  // "Display > Graph Options > Rescale"
};
std::vector<TReachedItem> ReachableItems(TMain& main);

// Whether the item does something when triggered: a command with a row in
// the window's table, a sub-menu, or a list item (recent file, language,
// user level) connected to a handler.
bool HasHandler(TMain& main, QAction* item);

// Visible, enabled items without a handler, by path.
std::vector<std::string> EnabledWithoutHandler(TMain& main);

// The menu text as the operator reads it: no accelerator marks, no dots.
QString PlainText(const QString& text);

// Every modal window that opens while it lives is closed at once: a walk
// that triggers every item goes on past the dialogs they open.
class ModalCloser {
 public:
  ModalCloser();

 private:
  QTimer timer_;
};

// Addresses the program hands to the desktop are kept here instead.
class UrlCatcher {
 public:
  UrlCatcher();
  ~UrlCatcher();
  QUrl Last() const { return sink_.source(); }

 private:
  QTextBrowser sink_;
};

}  // namespace talmik7::shell
