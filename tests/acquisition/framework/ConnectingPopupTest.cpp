// The connecting window of the add-on sources: shown while the object lives,
// on the GUI thread also when a source connects on another thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "TestApplication.h"
#include "framework/ConnectingPopup.h"

namespace talmik7 {
namespace {

QWidget* ShownPopup() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == ConnectingPopup::kObjectName && w->isVisible()) return w;
  return nullptr;
}

void ProcessEventsFor(int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) QApplication::processEvents();
}

TEST(ConnectingPopup, ShownWhileConnectingOnTheGuiThreadOrAnother) {
  test::EnsureApplication();

  {
    const ConnectingPopup popup("Connecting To Lambrex...");
    QWidget* w = ShownPopup();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->size(), QSize(ConnectingPopup::kWidth, ConnectingPopup::kHeight));
    EXPECT_EQ(w->findChild<QLabel*>("XiPanel1")->text(), "Connecting To Lambrex...");
    EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);
    std::filesystem::create_directories(std::string(TALMIK7_TEST_BIN_DIR) + "/shots");
    EXPECT_TRUE(w->grab().save(QString(TALMIK7_TEST_BIN_DIR) + "/shots/connecting-popup.png"));
  }
  ProcessEventsFor(10);
  EXPECT_EQ(ShownPopup(), nullptr);

  // The source connects until the window was seen (or 5 s), however slowly
  // a busy or checked build gets the GUI thread round to showing it.
  std::atomic<bool> seen = false;
  std::thread source([&seen] {
    const ConnectingPopup popup("Connecting To Diablo Predator...");
    const auto connected = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!seen && std::chrono::steady_clock::now() < connected)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!seen && std::chrono::steady_clock::now() < until) {
    QApplication::processEvents();
    if (QWidget* w = ShownPopup())
      seen = w->findChild<QLabel*>("XiPanel1")->text() == "Connecting To Diablo Predator...";
  }
  source.join();
  ProcessEventsFor(20);
  EXPECT_TRUE(seen);
  EXPECT_EQ(ShownPopup(), nullptr);

  // A source that is done before the GUI thread got to the window never shows one.
  std::thread quick([] { const ConnectingPopup popup("Connecting To Lambrex..."); });
  quick.join();
  ProcessEventsFor(20);
  EXPECT_EQ(ShownPopup(), nullptr);
}

}  // namespace
}  // namespace talmik7
