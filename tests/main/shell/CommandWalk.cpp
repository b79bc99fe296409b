#include "CommandWalk.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QMenu>
#include <QMenuBar>
#include <QMetaMethod>
#include <QToolBar>
#include <QWidgetAction>
#include <functional>

#include "shell/Main.h"

namespace talmik7::shell {

namespace {

// Reads whether a signal of an action has a receiver. The check is a
// protected member of QObject: named through a derived class, it is taken as
// a pointer to QObject's own member, so no action is cast to a type it is not.
struct ActionPeek : QAction {
  static constexpr auto kIsSignalConnected = &ActionPeek::isSignalConnected;
};

bool Connected(QAction* a) {
  const QObject* object = a;
  return (object->*ActionPeek::kIsSignalConnected)(QMetaMethod::fromSignal(&QAction::triggered)) ||
         (object->*ActionPeek::kIsSignalConnected)(QMetaMethod::fromSignal(&QAction::toggled));
}

}  // namespace

ModalCloser::ModalCloser() {
  timer_.setInterval(5);
  QObject::connect(&timer_, &QTimer::timeout, [] {
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  timer_.start();
}

UrlCatcher::UrlCatcher() {
  for (const char* scheme : {"http", "https", "file"}) QDesktopServices::setUrlHandler(scheme, &sink_, "setSource");
}

UrlCatcher::~UrlCatcher() {
  for (const char* scheme : {"http", "https", "file"}) QDesktopServices::unsetUrlHandler(scheme);
}

QString PlainText(const QString& text) {
  QString t = text;
  t.remove('&');
  while (t.endsWith('.')) t.chop(1);
  return t.trimmed();
}

std::vector<TReachedItem> ReachableItems(TMain& main) {
  std::vector<TReachedItem> out;
  std::set<QAction*> seen;
  std::function<void(QMenu*, const QString&)> walk = [&](QMenu* menu, const QString& path) {
    emit menu->aboutToShow();
    for (QAction* a : menu->actions()) {
      if (a->isSeparator() || !a->isVisible()) continue;
      const QString here = path + " > " + PlainText(a->text());
      if (seen.insert(a).second) out.push_back({a, here});
      if (a->menu() != nullptr) walk(a->menu(), here);
    }
    emit menu->aboutToHide();
  };
  for (QAction* top : main.menuBar()->actions()) {
    if (top->menu() != nullptr && top->isVisible()) walk(top->menu(), PlainText(top->text()));
  }
  for (QToolBar* bar : main.findChildren<QToolBar*>()) {
    if (!bar->isVisible()) continue;
    for (QAction* a : bar->actions()) {
      // Controls on the bar (correction factor, smoothing) are not commands.
      if (a->isSeparator() || !a->isVisible() || qobject_cast<QWidgetAction*>(a) != nullptr) continue;
      if (!seen.insert(a).second) continue;
      out.push_back({a, bar->windowTitle() + " > " + PlainText(a->text())});
    }
  }
  return out;
}

bool HasHandler(TMain& main, QAction* item) {
  if (const auto id = CommandByName(item->objectName().toStdString()); id && main.Action(*id) == item) {
    return main.Handles(*id);
  }
  return item->menu() != nullptr || Connected(item);
}

std::vector<std::string> EnabledWithoutHandler(TMain& main) {
  std::vector<std::string> bad;
  for (const TReachedItem& r : ReachableItems(main)) {
    if (r.action->isEnabled() && !HasHandler(main, r.action)) bad.push_back(r.path.toStdString());
  }
  return bad;
}

}  // namespace talmik7::shell
