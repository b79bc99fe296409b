#include "framework/DialogPlacement.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace talmik7 {

void PlaceOverWindow(QWidget& dialog, const QWidget* parent) {
  const QWidget* owner = parent != nullptr ? parent->window() : nullptr;
  QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  // The size its layout asks for: a dialog not yet shown may still carry a default size.
  dialog.adjustSize();
  // A window not yet shown has no frame of its own yet; the owner's frame
  // (title bar and borders) is the best guess of the one it will get.
  QSize frame = dialog.size();
  if (owner != nullptr && owner->isVisible()) frame += owner->frameGeometry().size() - owner->geometry().size();
  const QRect area = screen->availableGeometry();
  const QRect over = owner != nullptr && owner->isVisible() ? owner->frameGeometry() : area;
  QPoint at(over.left() + (over.width() - frame.width()) / 2, over.top() + (over.height() - frame.height()) / 2);
  // Inside the work area; a dialog larger than the area keeps its title bar on it.
  at.setX(std::max(area.left(), std::min(at.x(), area.right() + 1 - frame.width())));
  at.setY(std::max(area.top(), std::min(at.y(), area.bottom() + 1 - frame.height())));
  dialog.move(at);
}

}  // namespace talmik7
