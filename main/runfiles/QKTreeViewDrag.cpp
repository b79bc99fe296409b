// Dragging the tree's selection: onto the graph or the run list (which load
// it), or onto a folder of the tree (moved there, copied with Ctrl held) or
// onto the root (mapped). While the drag lasts the tree scrolls when the
// pointer nears an edge and opens a folder held under it.
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTimer>

#include "runfiles/QKTreeView.h"

namespace talmik7 {

namespace {

// Room kept for a scroll bar at the far edges, in pixels.
constexpr int kScrollBarRoomPx = 16;

QByteArray SourceId(const TQKTreeView* tree) { return QByteArray::number(reinterpret_cast<quintptr>(tree), 16); }

}  // namespace

QMimeData* TQKTreeView::DragData() const {
  const std::vector<TTreeNode*> nodes = SelectedNodes();
  if (nodes.empty()) return nullptr;
  for (const TTreeNode* n : nodes)
    if (n == root_ || (n->Data.IsDrive && !n->MappedTop)) return nullptr;  // the root and drives never move
  QModelIndexList indexes;
  for (const TTreeNode* n : nodes) indexes.push_back(IndexOf(n));
  QMimeData* mime = model_->mimeData(indexes);
  mime->setData(kSourceMimeType, SourceId(this));
  return mime;
}

void TQKTreeView::startDrag(Qt::DropActions supportedActions) {
  pendingSingle_ = nullptr;
  QMimeData* mime = DragData();
  if (!mime) return;
  auto* drag = new QDrag(this);
  drag->setMimeData(mime);
  scrollTimer_->start();
  drag->exec(supportedActions | Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
  EndDrag();
}

TTreeNode* TQKTreeView::DropTargetAt(const QPoint& viewportPos) const {
  TTreeNode* target = model_->NodeOf(indexAt(viewportPos));
  if (!target || !selectionParent_ || (!target->Data.IsFolder && target != root_)) return nullptr;
  // Children of the root (drives and mapped folders) are never dragged.
  if (selectionParent_ == root_ || target == selectionParent_) return nullptr;
  const std::vector<TTreeNode*> nodes = SelectedNodes();
  if (nodes.empty()) return nullptr;
  for (const TTreeNode* n : nodes)
    if (n == target) return nullptr;
  if (target == root_) {
    // Only one folder is mapped by a drop on the root.
    if (nodes.size() != 1 || !nodes.front()->Data.IsFolder) return nullptr;
  }
  return target;
}

void TQKTreeView::dragEnterEvent(QDragEnterEvent* event) {
  // Only a drag of this tree's own nodes is taken.
  if (event->mimeData()->data(kSourceMimeType) != SourceId(this)) return event->ignore();
  dragging_ = true;
  dragPos_ = event->position().toPoint();
  if (!scrollTimer_->isActive()) scrollTimer_->start();
  event->accept();
}

void TQKTreeView::dragMoveEvent(QDragMoveEvent* event) {
  if (event->mimeData()->data(kSourceMimeType) != SourceId(this)) return event->ignore();
  dragging_ = true;
  dragPos_ = event->position().toPoint();
  TTreeNode* target = DropTargetAt(dragPos_);
  if (target != dropTarget_) {
    TTreeNode* old = dropTarget_;
    dropTarget_ = target;
    if (old) model_->NodeChanged(old);
    if (target) model_->NodeChanged(target);
  }
  if (!target) return event->ignore();
  event->setDropAction(target == root_                              ? Qt::LinkAction
                       : (event->modifiers() & Qt::ControlModifier) ? Qt::CopyAction
                                                                    : Qt::MoveAction);
  event->accept();
}

void TQKTreeView::dragLeaveEvent(QDragLeaveEvent* event) {
  EndDrag();
  event->accept();
}

void TQKTreeView::dropEvent(QDropEvent* event) {
  if (event->mimeData()->data(kSourceMimeType) != SourceId(this)) return event->ignore();
  TTreeNode* target = DropTargetAt(event->position().toPoint());
  EndDrag();
  if (!target) return event->ignore();
  event->setDropAction(Qt::IgnoreAction);  // the tree moved or mapped the files itself
  event->accept();
  if (target == root_) {
    MapSelected();
    return;
  }
  std::vector<std::string> paths;
  for (const TTreeNode* n : SelectedNodes()) paths.push_back(n->Data.Path);
  if (paths.empty()) return;
  const std::string destination = target->Data.Path;
  const bool mapped = target->Data.IsMapped;
  std::string mapName;
  if (mapped)
    if (TTreeNode* m = FindMappedNode(target)) mapName = m->Text.toStdString();
  const bool copy = event->modifiers() & Qt::ControlModifier;
  TransferInto(paths, destination, !copy);
  Refresh();
  FocusAgain(destination, mapped, mapName);
}

void TQKTreeView::EndDrag() {
  dragging_ = false;
  scrollTimer_->stop();
  heldNode_ = nullptr;
  if (TTreeNode* old = dropTarget_) {
    dropTarget_ = nullptr;
    model_->NodeChanged(old);
  }
  viewport()->update();
}

void TQKTreeView::ScrollTimerTimer() {
  if (!dragging_) {
    scrollTimer_->stop();
    return;
  }
  const QPoint p = dragPos_;
  const int edge = std::abs(fontMetrics().height() / 2);
  const QWidget* v = viewport();
  const int roomX = horizontalScrollBar()->maximum() > 0 ? kScrollBarRoomPx : 0;
  const int roomY = verticalScrollBar()->maximum() > 0 ? kScrollBarRoomPx : 0;
  if (p.x() < edge)
    horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
  else if (p.x() > v->width() - edge - roomX)
    horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  if (p.y() < edge) {
    verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
  } else if (p.y() > v->height() - edge - roomY) {
    verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  } else if (TTreeNode* node = model_->NodeOf(indexAt(p))) {
    // A folder held under the pointer for two ticks opens.
    if (node == heldNode_) {
      if (!IsExpanded(node)) Expand(node);
      heldNode_ = nullptr;
    } else {
      heldNode_ = node->Data.IsFolder ? node : nullptr;
    }
  }
}

}  // namespace talmik7
