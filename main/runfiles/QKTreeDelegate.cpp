#include "runfiles/QKTreeDelegate.h"

#include <QApplication>
#include <QPainter>
#include <utility>

#include "runfiles/QKTreeView.h"
#include "vcl/CachedLooks.h"

namespace talmik7 {

TQKTreeDelegate::TQKTreeDelegate(TQKTreeView* tree, QIcon folderOpen)
    : QStyledItemDelegate(tree), tree_(tree), folderOpen_(std::move(folderOpen)) {}

void TQKTreeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  TTreeNode* node = tree_->model_->NodeOf(index);
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  // The selection and, during a drag, the folder a drop would go into.
  if (node && (node->Data.IsSelected || node == tree_->dropTarget_)) opt.state |= QStyle::State_Selected;
  if (node && node->Data.IsFolder && !node->Data.IsDrive && !node->MappedTop && node != tree_->root_ &&
      (opt.state & QStyle::State_Selected))
    opt.icon = folderOpen_;
  const QWidget* widget = opt.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  const QString details = node ? DetailsShown(node) : QString();
  const QRect detailsPlace = details.isEmpty() ? QRect() : DetailsRect(opt, details, style);
  const auto drawRow = [&](QPainter* p) {
    p->save();
    if (node && node->Ghosted) p->setOpacity(0.45);
    style->drawControl(QStyle::CE_ItemViewItem, &opt, p, widget);
    p->restore();
    if (!details.isEmpty()) PaintDetails(p, opt, details, detailsPlace);
  };
  // A row is kept only where all it draws lies in its cell (the details
  // of a name wider than the column reach past it).
  const QColor under = Background();
  const QString key = tree_->rowPictures_ && vcl::CopiesExactly(painter) && under.isValid() &&
                              (detailsPlace.isNull() || opt.rect.contains(detailsPlace))
                          ? PictureKey(opt, node, details)
                          : QString();
  if (key.isEmpty())
    drawRow(painter);
  else
    vcl::DrawKeptPicture(painter, opt.rect, key, under, drawRow);
}

QSize TQKTreeDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  TTreeNode* node = tree_->model_->NodeOf(index);
  if (tree_->displayDetails_ && node && !node->Data.Details.empty())
    size.rwidth() +=
        kDetailsGapPx + option.fontMetrics.horizontalAdvance("[" + QString::fromStdString(node->Data.Details) + "]");
  return size;
}

// The details shown after a run's name ("[...]"), asked for at every paint
// until they are known; empty when none are shown.
QString TQKTreeDelegate::DetailsShown(TTreeNode* node) const {
  if (!tree_->displayDetails_ || node == tree_->root_ || node->Data.IsDrive || node->Data.IsFolder) return {};
  bool canDisplay = true;
  const bool wasEmpty = node->Data.Details.empty();
  if (tree_->OnCanDisplayDetails) tree_->OnCanDisplayDetails(node, node->Data.Details, canDisplay);
  if (wasEmpty && !node->Data.Details.empty()) tree_->ScheduleFit();
  if (!canDisplay || node->Data.Details.empty()) return {};
  return "[" + QString::fromStdString(node->Data.Details) + "]";
}

// Where the details go: after the whole name, as wide as their text.
QRect TQKTreeDelegate::DetailsRect(const QStyleOptionViewItem& opt, const QString& details, QStyle* style) const {
  const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
  const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, opt.widget) + 1;
  const int x = textRect.left() + margin + opt.fontMetrics.horizontalAdvance(opt.text) + kDetailsGapPx;
  return QRect(x, textRect.top(), opt.fontMetrics.horizontalAdvance(details) + 1, textRect.height());
}

void TQKTreeDelegate::PaintDetails(QPainter* painter, const QStyleOptionViewItem& opt, const QString& details,
                                   const QRect& place) const {
  painter->save();
  painter->setFont(opt.font);
  const bool selected = (opt.state & QStyle::State_Selected) != 0;
  painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
  painter->drawText(QRect(place.left(), place.top(), 10000, place.height()), Qt::AlignLeft | Qt::AlignVCenter, details);
  painter->restore();
}

// The viewport's background, where it is one colour: what lies under a
// row that draws no background of its own.
QColor TQKTreeDelegate::Background() const {
  const QWidget* viewport = tree_->viewport();
  const QBrush& brush = viewport->palette().brush(viewport->backgroundRole());
  return brush.style() == Qt::SolidPattern && brush.isOpaque() ? brush.color() : QColor();
}

// Everything a row's look depends on, or nothing for a row drawn afresh:
// a selected, ghosted or checkable row, or one with a background of its own.
QString TQKTreeDelegate::PictureKey(const QStyleOptionViewItem& opt, const TTreeNode* node,
                                    const QString& details) const {
  if (!node || node->Ghosted || (opt.state & QStyle::State_Selected) ||
      (opt.features & (QStyleOptionViewItem::Alternate | QStyleOptionViewItem::HasCheckIndicator)) ||
      opt.backgroundBrush.style() != Qt::NoBrush)
    return {};
  if (opt.font != font_) {
    font_ = opt.font;
    fontKey_ = opt.font.key();
  }
  return (vcl::TLookKey(QLatin1String("talmik7-row"))
          << opt.rect.width() << opt.rect.height() << static_cast<qint64>(opt.state)
          << static_cast<qint64>(opt.features) << opt.icon.cacheKey() << opt.palette.cacheKey()
          << opt.decorationSize.width() << opt.decorationSize.height() << static_cast<qint64>(opt.decorationPosition)
          << static_cast<qint64>(opt.decorationAlignment) << static_cast<qint64>(opt.displayAlignment)
          << static_cast<qint64>(opt.textElideMode) << static_cast<qint64>(opt.direction) << fontKey_ << opt.text
          << details)
      .Text();
}

}  // namespace talmik7
