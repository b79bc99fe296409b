/*
 * Shows a centred, frameless panel for as long as its owner object lives. On the GUI thread the
 * constructor and destructor make and delete the window directly; from another thread each queues
 * a call to the GUI thread and returns without waiting. Those calls can run after the popup is
 * destroyed, so they work on a shared state that they keep alive themselves.
 */
#include "framework/ConnectingPopup.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>
#include <mutex>

#include "ThreadHandOver.h"

namespace talmik7 {

// Owned jointly by the popup and the queued calls, which therefore capture this and not the popup.
// The lock covers both fields when two threads are involved.
struct ConnectingPopup::Shared {
  std::mutex lock;
  // Turns null by itself if Qt destroys the window first, which makes the later delete harmless.
  QPointer<QWidget> window;
  bool gone = false;  // the owner went before the window was made
};

QWidget* ConnectingPopup::MakeWindow(const std::string& text) {
  auto* window = new QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
  window->setObjectName(kObjectName);
  window->setAttribute(Qt::WA_ShowWithoutActivating);
  window->setFixedSize(kWidth, kHeight);
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* panel = new QLabel(QString::fromStdString(text), window);
  panel->setObjectName("XiPanel1");
  panel->setAlignment(Qt::AlignCenter);
  QFont font("Arial", 10);
  font.setBold(true);
  panel->setFont(font);
  panel->setFrameShape(QFrame::Panel);
  panel->setFrameShadow(QFrame::Raised);
  panel->setStyleSheet(
      "QLabel#XiPanel1 { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 white, stop:1 palette(button)); }");
  layout->addWidget(panel);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    window->move(area.center() - QPoint(kWidth / 2, kHeight / 2));
  }
  window->show();
  // Paints now, without waiting for the event loop, which a caller busy connecting on this thread
  // would not reach.
  window->repaint();
  return window;
}

ConnectingPopup::ConnectingPopup(const std::string& text) : shared_(std::make_shared<Shared>()) {
  QCoreApplication* app = QCoreApplication::instance();
  // Widgets need a QApplication; under a plain QCoreApplication the popup stays empty.
  if (app == nullptr || qobject_cast<QApplication*>(app) == nullptr) return;
  if (QThread::currentThread() == app->thread()) {
    shared_->window = MakeWindow(text);
    return;
  }
  // Handed to the GUI thread through Qt's queue, told to the thread checker
  // (platform/ThreadHandOver.h); so in the destructor.
  platform::HandOverSent();
  QMetaObject::invokeMethod(
      app,
      [shared = shared_, text] {
        platform::HandOverReceived();
        std::lock_guard lock(shared->lock);
        if (!shared->gone) shared->window = MakeWindow(text);
      },
      Qt::QueuedConnection);
}

ConnectingPopup::~ConnectingPopup() {
  QCoreApplication* app = QCoreApplication::instance();
  if (app != nullptr && QThread::currentThread() == app->thread()) {
    delete shared_->window.data();
    return;
  }
  {
    std::lock_guard lock(shared_->lock);
    // A creation call still waiting in the queue sees this and makes no window.
    shared_->gone = true;
  }
  if (app == nullptr) return;
  platform::HandOverSent();
  QMetaObject::invokeMethod(
      app,
      [shared = shared_] {
        platform::HandOverReceived();
        std::lock_guard lock(shared->lock);
        delete shared->window.data();
      },
      Qt::QueuedConnection);
}

}  // namespace talmik7
