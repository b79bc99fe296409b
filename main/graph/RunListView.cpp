/*
 * Sets up a flat list of six columns in which several whole rows can be selected and cells can't
 * be edited in place, and passes selection changes on to OnSelectItem.
 */
#include "graph/RunListView.h"

#include <QHeaderView>
#include <QItemSelection>

namespace talmik7 {

TRunListView::TRunListView(QWidget* parent) : QTreeWidget(parent) {
  setRootIsDecorated(false);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setColumnCount(6);
  setIconSize(QSize(16, 16));
  // One call per row whose selection changed, deselections first.
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this](const QItemSelection& selected, const QItemSelection& deselected) {
            if (!OnSelectItem) return;
            // Selecting a row puts its cells in indexes() one by one, so the column 0 test makes
            // one call out of six entries.
            for (const QModelIndex& i : deselected.indexes())
              if (i.column() == 0) OnSelectItem(this, itemFromIndex(i), false);
            for (const QModelIndex& i : selected.indexes())
              if (i.column() == 0) OnSelectItem(this, itemFromIndex(i), true);
          });
}

}  // namespace talmik7
