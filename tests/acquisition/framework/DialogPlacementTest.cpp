// Where an add-on's settings dialog opens: over the program's window and
// wholly inside the screen's work area, whichever widget of the window asks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "TestApplication.h"
#include "framework/DialogPlacement.h"

namespace talmik7 {
namespace {

TEST(DialogPlacement, OverTheWindowAndInsideTheWorkArea) {
  test::EnsureApplication();
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();

  const struct {
    const char* what;
    QRect window;       // the program's window
    bool askFromChild;  // the dialog is asked for by a widget inside the window
    QSize dialog;
  } cases[] = {
      {"a window in the middle", QRect(area.center() - QPoint(200, 150), QSize(400, 300)), false, QSize(200, 100)},
      {"asked by a child widget near the origin", QRect(area.topLeft(), QSize(120, 90)), true, QSize(300, 200)},
      {"a window hanging over the right edge", QRect(area.right() - 50, area.top() + 10, 400, 300), true,
       QSize(300, 200)},
      {"a dialog larger than the area", QRect(area.topLeft(), QSize(400, 300)), false, area.size() + QSize(100, 100)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QWidget window;
    window.setGeometry(c.window);
    auto* child = new QPushButton("Configure", &window);
    child->setGeometry(5, 5, 80, 24);
    window.show();
    QDialog dialog(&window);
    auto* layout = new QVBoxLayout(&dialog);
    auto* content = new QWidget;
    content->setFixedSize(c.dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    PlaceOverWindow(dialog, c.askFromChild ? static_cast<QWidget*>(child) : &window);
    const QRect placed(dialog.pos(), dialog.size());
    EXPECT_EQ(dialog.size(), c.dialog) << "sized by its layout, not a default size";
    EXPECT_GE(placed.left(), area.left());
    EXPECT_GE(placed.top(), area.top());
    if (c.dialog.width() <= area.width()) {
      EXPECT_LE(placed.right(), area.right());
      EXPECT_LE(placed.bottom(), area.bottom());
    }
    // Centred over the window wherever the area leaves room.
    if (area.contains(QRect(QPoint(), c.dialog).translated(c.window.center() - QRect(QPoint(), c.dialog).center()))) {
      EXPECT_LE((placed.center() - c.window.center()).manhattanLength(), 30) << "within a title bar of the centre";
    }
  }
}

}  // namespace
}  // namespace talmik7
