/*
 * Shows the loaded runs as rows of a flat list with six columns and reports row selection to a
 * handler. The constructor fixes the list's behaviour and ties Qt's selection signal to
 * OnSelectItem. The text of the gear ratio column comes from a separate function that reads a
 * run's first X channel.
 */
#include "graph/view/RunListView.h"

#include <QHeaderView>
#include <QItemSelection>

#include "graph/model/GphData.h"
#include "vcl/Format.h"

namespace talmik7 {

QString GearRatioText(const TRunData& run) {
  const TChannel* x = run.XChannels.empty() ? nullptr : run.XChannels.front();
  // An index past the end of the ratios, an invalid ratio and a ratio of exactly 1 also read
  // "N/A".
  if (x && x->Gears && x->Gears->SelectedGear < x->Gears->Ratio.size()) {
    const float ratio = x->Gears->Ratio[x->Gears->SelectedGear];
    if (TGphData::ValidFloat(ratio) && ratio != 1.0f) return QFormat("%.2F", ratio);
  }
  return QStringLiteral("N/A");
}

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
            // The handler is looked up at each signal, so it can be set or replaced after
            // construction.
            if (!OnSelectItem) return;
            // Qt lists an index for each selected cell, so only column 0 is passed on; otherwise
            // one row would report up to six times.
            for (const QModelIndex& i : deselected.indexes())
              if (i.column() == 0) OnSelectItem(this, itemFromIndex(i), false);
            for (const QModelIndex& i : selected.indexes())
              if (i.column() == 0) OnSelectItem(this, itemFromIndex(i), true);
          });
}

}  // namespace talmik7
