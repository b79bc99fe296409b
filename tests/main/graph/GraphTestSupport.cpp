/*
 * Writes test images to disk and drives widgets from the test's own thread, by delivering mouse
 * events directly and by polling the event loop.
 */
#include "GraphTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QWidget>

namespace talmik7::test {

QString SavePng(const QImage& img, const QString& name) {
  const QString dir = QStringLiteral(TALMIK7_TEST_BIN_DIR "/graph_png");
  // QImage::save does not create missing folders.
  QDir().mkpath(dir);
  const QString path = dir + "/" + name + ".png";
  img.save(path);
  return path;
}

void Mouse(QWidget* w, int type, QPoint local, Qt::MouseButton button, Qt::MouseButtons buttons,
           Qt::KeyboardModifiers mods) {
  const QPointF l(local);
  const QPointF g = w->mapToGlobal(l);
  // The widget-local point also serves as the scene position.
  QMouseEvent e(static_cast<QEvent::Type>(type), l, l, g, button, buttons, mods);
  // sendEvent delivers synchronously, so the handlers have run when this returns.
  QApplication::sendEvent(w, &e);
}

// With `ms` zero or negative, no events are processed.
void Pump(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

}  // namespace talmik7::test
