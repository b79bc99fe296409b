#include <gtest/gtest.h>

#include <QHeaderView>
#include <QMainWindow>
#include <QMenuBar>
#include <QPixmapCache>
#include <QScrollBar>
#include <QSlider>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <memory>

#include "TestApplication.h"
#include "vcl/CachedLooks.h"

namespace {

using talmik7::vcl::TCachedLooks;

// A main window with every element whose look is kept: a menu bar, a tool
// bar, a tree with a header, branch marks and scroll bars, a slider.
struct Window {
  Window() {
    window.resize(420, 300);
    window.menuBar()->addMenu("File");
    window.addToolBar("Tools")->addAction("Open");
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    tree = new QTreeWidget;
    tree->setHeaderLabels({"Run", "Title"});
    for (int i = 0; i < 40; ++i) {
      auto* item = new QTreeWidgetItem(tree, {QString("run %1").arg(i), "title"});
      if (i % 3 == 0) new QTreeWidgetItem(item, {"child"});
      if (i % 6 == 0) item->setExpanded(true);
    }
    slider = new QSlider(Qt::Horizontal);
    slider->setRange(0, 10);
    layout->addWidget(tree);
    layout->addWidget(slider);
    window.setCentralWidget(central);
  }
  void SetStyle(QStyle* style) {
    window.setStyle(style);
    for (QWidget* w : window.findChildren<QWidget*>()) w->setStyle(style);
  }
  QImage Grab() { return window.grab().toImage(); }

  QMainWindow window;
  QTreeWidget* tree = nullptr;
  QSlider* slider = nullptr;
};

// The kept looks, drawn from their pictures, are the style's own pixels: at
// the first drawing, from the pictures, and after the scroll bars, the
// slider and the rows change.
TEST(CachedLooks, KeptLooksAreTheStylesOwnPixels) {
  talmik7::test::EnsureApplication();
  QPixmapCache::clear();
  std::unique_ptr<QStyle> plain(QStyleFactory::create("Fusion"));
  TCachedLooks kept("Fusion");
  Window direct, copied;
  direct.SetStyle(plain.get());
  copied.SetStyle(&kept);
  const auto same = [&](const char* when) {
    const QImage a = direct.Grab(), b = copied.Grab();
    ASSERT_EQ(a.size(), b.size()) << when;
    const QImage c = b.convertToFormat(a.format());
    QRect differs;
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x)
        if (a.pixel(x, y) != c.pixel(x, y)) differs |= QRect(x, y, 1, 1);
    EXPECT_TRUE(differs.isNull()) << when << ": pixels differ in " << differs.x() << "," << differs.y() << " "
                                  << differs.width() << "x" << differs.height();
  };
  same("drawn first");
  same("copied");
  for (Window* w : {&direct, &copied}) {
    w->tree->verticalScrollBar()->setValue(7);
    w->slider->setValue(6);
    w->tree->topLevelItem(3)->setExpanded(true);
    w->window.resize(380, 260);
  }
  same("changed");
  same("changed, copied");
}

// Only a style known to draw these elements from their option alone keeps
// them; a kept look's key follows what it shows.
TEST(CachedLooks, KeysFollowTheLookAndOnlyThePlainStyleKeeps) {
  talmik7::test::EnsureApplication();
  QStyleOptionSlider bar;
  bar.rect = QRect(0, 0, 16, 200);
  bar.orientation = Qt::Vertical;
  bar.maximum = 100;
  bar.pageStep = 10;
  bar.subControls = QStyle::SC_All;
  TCachedLooks fusion("Fusion"), windows("Windows");
  const QString key = fusion.LookKey(QStyle::CC_ScrollBar, &bar);
  EXPECT_FALSE(key.isEmpty());
  EXPECT_TRUE(windows.LookKey(QStyle::CC_ScrollBar, &bar).isEmpty());
  const auto changed = [&](auto change) {
    QStyleOptionSlider other = bar;
    change(other);
    return fusion.LookKey(QStyle::CC_ScrollBar, &other) != key;
  };
  EXPECT_TRUE(changed([](QStyleOptionSlider& o) { o.sliderPosition = 40; }));
  EXPECT_TRUE(changed([](QStyleOptionSlider& o) { o.rect.setHeight(201); }));
  EXPECT_TRUE(changed([](QStyleOptionSlider& o) { o.state |= QStyle::State_MouseOver; }));
  EXPECT_TRUE(changed([](QStyleOptionSlider& o) { o.activeSubControls = QStyle::SC_ScrollBarSlider; }));
  EXPECT_TRUE(changed([](QStyleOptionSlider& o) { o.palette.setColor(QPalette::Button, Qt::red); }));
  EXPECT_FALSE(changed([](QStyleOptionSlider& o) { o.rect.moveTo(30, 40); }));
  // Elements drawn from more than their option are never kept.
  QStyleOptionButton button;
  button.rect = QRect(0, 0, 80, 24);
  EXPECT_TRUE(fusion.LookKey(QStyle::CE_PushButton, &button, nullptr).isEmpty());
}

}  // namespace
