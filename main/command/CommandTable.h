// The window's commands: one action per id and, per controller, the rows of
// its command table (id, handler, when available). A command without a
// handler is never enabled, whatever any code asks of its action; user
// levels only hide and show commands.
#pragma once

#include <QObject>
#include <array>
#include <functional>

#include "command/Command.h"

class QWidget;

namespace talmik7 {

class TCommandTable : public QObject, public TCommandSource {
  Q_OBJECT

 public:
  using Handler = std::function<void()>;
  using Condition = std::function<bool()>;

  // One action per id, disabled, a child of `window` (its shortcuts work
  // anywhere in that window), with its catalogue row's shortcut,
  // checkability and icon.
  explicit TCommandTable(QWidget* window);
  ~TCommandTable() override;

  QAction* Action(TCommand c) const override;

  // A row: `handler` runs when the command is triggered; `available`, when
  // given (here or by SetCondition), decides on every Refresh whether it is
  // enabled; a row without one is enabled when bound. A command whose work
  // is not built is not bound and stays disabled.
  void Bind(TCommand c, Handler handler, Condition available = {});
  // A command that opens a sub-menu: the menu is its handler; without a
  // condition it is available while one of its items is.
  void BindMenu(TCommand c, Condition available = {});
  bool Handled(TCommand c) const { return rows_[CommandIndex(c)].handled; }
  // Gives a row its condition, before or after its handler is bound: for a
  // command whose work one part binds while another knows when it is
  // available. Takes effect on the next Refresh of the row.
  void SetCondition(TCommand c, Condition available);

  // Enables each row with a condition by that condition.
  void Refresh();
  // The same for one row, when its controller knows its condition changed.
  void Refresh(TCommand c);

 private:
  struct Row {
    bool handled = false;
    bool menu = false;
    Condition available;
  };
  void Guard(TCommand c);
  void RefreshRows(bool menus);

  std::array<QAction*, kCommandCount> actions_{};
  std::array<Row, kCommandCount> rows_{};
};

}  // namespace talmik7
