/*
 * Keeps the magnifier box together with its menu and stored place, and outlines on the graph the
 * range the box shows. Settings and menu may arrive before the box exists, so they are held here
 * until Build hands over the menu and the follow switch, and PlaceStored the position. Draw has
 * the box work out its ranges first, then outlines them.
 */
#include "graph/view/GraphMagnifier.h"

#include <QPainter>
#include <algorithm>

#include "graph/model/GraphValues.h"
#include "graph/view/MagBox.h"

namespace talmik7 {

void TGraphMagnifier::Build(TRVGraph* graph, const QString& title) {
  if (box_) return;
  box_ = new TMagBox(graph);
  box_->hide();
  box_->SetTitle(title);
  if (menu_) box_->SetPopupMenu(menu_);
  box_->followData = followData_;
}

void TGraphMagnifier::SetPopupMenu(QMenu* menu) {
  menu_ = menu;
  if (box_ && menu_) box_->SetPopupMenu(menu_);
}

void TGraphMagnifier::SetTitle(const QString& title) {
  if (box_) box_->SetTitle(title);
}

void TGraphMagnifier::Redraw() {
  if (box_) box_->Redraw();
}

void TGraphMagnifier::UseSettings(const TRVGraphSettings& stored) {
  const double none = std::nan("");
  place_.left = stored.MagBoxLeft.value_or(none);
  place_.top = stored.MagBoxTop.value_or(none);
  followData_ = stored.FollowData.value_or(followData_);
}

void TGraphMagnifier::StoreSettings(TRVGraphSettings& s, double graphWidth) const {
  if (!box_) return;
  // Both shares are of the width, as Apply multiplies both by it: a top of 150 on a graph 1000
  // wide is stored as 0.15.
  s.MagBoxLeft = box_->x() / graphWidth;
  s.MagBoxTop = box_->y() / graphWidth;
  s.FollowData = box_->followData;
}

void TGraphMagnifier::PlaceFromSettings(int graphWidth) {
  place_.Arm();
  PlaceStored(graphWidth);
}

void TGraphMagnifier::PlaceStored(int graphWidth) { place_.Apply(box_, graphWidth); }

void TGraphMagnifier::Draw(QPainter& p, bool shown) {
  if (!box_) return;
  if (!shown) {
    if (box_->isVisible()) box_->hide();
    return;
  }
  box_->Draw();
  const int a = box_->FChannelSlot + 1;
  const QPoint p1 = host_.Graph2Screen(a, static_cast<float>(box_->FYMax), static_cast<float>(box_->FXMin));
  const QPoint p2 = host_.Graph2Screen(a, static_cast<float>(box_->FYMin), static_cast<float>(box_->FXMax));
  p.save();
  // Slots 0 and 1 lie in the first graph, 2 and 3 in the second, 4 and 5 in the third.
  p.setClipRect(scale_.GraphRects[I(std::clamp(box_->FChannelSlot / 2, 0, 2))]);
  p.setPen(Qt::black);
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRect(p1, p2).normalized().adjusted(0, 0, -1, -1));
  p.restore();
}

}  // namespace talmik7
