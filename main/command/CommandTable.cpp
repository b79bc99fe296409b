/*
 * Creates one QAction per command and keeps its enabled state in step with the rows that
 * controllers bind. Actions start disabled; Bind or BindMenu marks a row as handled, and Refresh
 * then applies the conditions, plain commands before the menus that depend on them. A watcher on
 * each action switches it off again if it is enabled while its row has no handler. Actions and
 * rows are two arrays sharing the index given by CommandIndex.
 */
#include "command/CommandTable.h"

#include <QAction>
#include <QFileInfo>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QWidget>
#include <algorithm>

#include "command/CommandCatalogue.h"

namespace talmik7 {

TCommandTable::TCommandTable(QWidget* window) : QObject(window) {
  for (TCommand c : AllCommands()) {
    auto* a = new QAction(window);
    a->setObjectName(QString::fromLatin1(CommandName(c)));
    const TCommandInfo& info = CommandInfo(c);
    if (info.shortcut != nullptr) a->setShortcut(QKeySequence(QString::fromLatin1(info.shortcut)));
    a->setCheckable(info.checkable);
    // The path is tested first, so an icon that is not there leaves the action without one.
    if (info.icon != nullptr && QFileInfo::exists(QString::fromLatin1(info.icon)))
      a->setIcon(QIcon(QString::fromLatin1(info.icon)));
    a->setEnabled(false);
    if (window != nullptr) window->addAction(a);
    // Guard finds the action through this slot, so the slot must be filled before the call.
    actions_[CommandIndex(c)] = a;
    Guard(c);
  }
}

TCommandTable::~TCommandTable() = default;

QAction* TCommandTable::Action(TCommand c) const { return actions_[CommandIndex(c)]; }

// Whoever enables an action, one without a handler falls back to disabled.
void TCommandTable::Guard(TCommand c) {
  QAction* a = Action(c);
  // Switching the action off emits changed once more; that nested call finds it disabled and
  // stops.
  connect(a, &QAction::changed, this, [this, a, c] {
    if (a->isEnabled() && !Handled(c)) a->setEnabled(false);
  });
}

void TCommandTable::Bind(TCommand c, Handler handler, Condition available) {
  if (!handler) return;
  Row& row = rows_[CommandIndex(c)];
  // Must be set before the action is enabled below, or the watcher from Guard would see an
  // unhandled row and disable it again. A condition given earlier through SetCondition is kept
  // when none is passed here, and the action then waits for the next Refresh.
  row.handled = true;
  if (available)
    row.available = std::move(available);
  else if (!row.available)
    Action(c)->setEnabled(true);
  // Each Bind adds a connection and replaces none, so binding a command twice runs both handlers.
  connect(Action(c), &QAction::triggered, this, [h = std::move(handler)] { h(); });
}

void TCommandTable::BindMenu(TCommand c, Condition available) {
  Row& row = rows_[CommandIndex(c)];
  row.handled = true;
  row.menu = true;
  row.available = std::move(available);
}

void TCommandTable::SetCondition(TCommand c, Condition available) {
  if (!available) return;
  rows_[CommandIndex(c)].available = std::move(available);
}

void TCommandTable::Refresh() {
  // Plain commands first, then the sub-menus that hold them (twice: a
  // sub-menu may hold another).
  RefreshRows(false);
  RefreshRows(true);
  // In the first pass an outer menu that comes before its inner one is judged by the inner one's
  // old state; this pass sees the new state.
  RefreshRows(true);
}

// Touches this one action only. A menu that goes by its items has no condition, so it is left for
// the full Refresh.
void TCommandTable::Refresh(TCommand c) {
  const Row& row = rows_[CommandIndex(c)];
  if (row.handled && row.available) Action(c)->setEnabled(row.available());
}

void TCommandTable::RefreshRows(bool menus) {
  for (TCommand c : AllCommands()) {
    Row& row = rows_[CommandIndex(c)];
    if (!row.handled || row.menu != menus) continue;
    QAction* a = Action(c);
    if (row.available) {
      a->setEnabled(row.available());
    } else if (row.menu && a->menu() != nullptr) {
      const QList<QAction*> items = a->menu()->actions();
      // Separators are actions too and are enabled and visible by default, so they must be left
      // out, or a menu of nothing else would count as available. An empty menu is disabled.
      a->setEnabled(std::any_of(items.begin(), items.end(),
                                [](QAction* i) { return !i->isSeparator() && i->isEnabled() && i->isVisible(); }));
    }
  }
}

}  // namespace talmik7
