// The run list beside the graph: one row per loaded run (file name, title,
// date, run type, path, gear ratio) with a small picture of the run's line
// colours. The form owns it; the graph fills it and listens to its
// selection through OnSelectItem.
#pragma once

#include <QTreeWidget>
#include <functional>

namespace talmik7 {

class TRunData;

// The gear ratio column's text: the selected gear of the run's first X
// channel, "N/A" when there is none.
QString GearRatioText(const TRunData& run);

class TRunListView : public QTreeWidget {
  Q_OBJECT

 public:
  // (Sender, the row, selected or deselected), once per row that changed.
  using TSelectItemEvent = std::function<void(QObject* Sender, QTreeWidgetItem* Item, bool Selected)>;

  explicit TRunListView(QWidget* parent = nullptr);

  TSelectItemEvent OnSelectItem;

  // Row r, null when there is none.
  QTreeWidgetItem* Row(int r) const { return topLevelItem(r); }
  int RowCount() const { return topLevelItemCount(); }
};

}  // namespace talmik7
