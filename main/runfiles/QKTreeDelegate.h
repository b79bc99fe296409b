// How the folder and run-file tree draws a row: the style's own item look,
// the open-folder mark of a selected folder, and a run's details after its
// name. A plain row is drawn once per look and then copied: laying out and
// drawing its text is most of a tree's paint.
#pragma once

#include <QFont>
#include <QIcon>
#include <QString>
#include <QStyledItemDelegate>

namespace talmik7 {

class TQKTreeView;
class TTreeNode;

// Gap between a file's label and its details text, in pixels.
inline constexpr int kDetailsGapPx = 5;

class TQKTreeDelegate : public QStyledItemDelegate {
 public:
  TQKTreeDelegate(TQKTreeView* tree, QIcon folderOpen);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  QString DetailsShown(TTreeNode* node) const;
  QRect DetailsRect(const QStyleOptionViewItem& opt, const QString& details, QStyle* style) const;
  void PaintDetails(QPainter* painter, const QStyleOptionViewItem& opt, const QString& details,
                    const QRect& place) const;
  QColor Background() const;
  QString PictureKey(const QStyleOptionViewItem& opt, const TTreeNode* node, const QString& details) const;

  TQKTreeView* tree_;
  QIcon folderOpen_;
  // The last row's font and its key: every row of a tree has the same.
  mutable QFont font_;
  mutable QString fontKey_;
};

}  // namespace talmik7
