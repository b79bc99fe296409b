/*
 * Saves test pictures as PNG files and delivers synthetic mouse events straight to a widget, a
 * drag being a press, evenly spaced moves and a release.
 */
#include "GaugeTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QWidget>

namespace talmik7::test {

QString SavePng(const QImage& img, const QString& name) {
  const QString dir = QStringLiteral(TALMIK7_TEST_BIN_DIR "/gauges_png");
  QDir().mkpath(dir);
  const QString path = dir + "/" + name + ".png";
  img.save(path);
  return path;
}

void SendMouse(QWidget* w, int type, QPoint global, int button, int buttons) {
  const QPointF local = w->mapFromGlobal(QPointF(global));
  QMouseEvent e(static_cast<QEvent::Type>(type), local, local, QPointF(global), static_cast<Qt::MouseButton>(button),
                Qt::MouseButtons(buttons), Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

void Drag(QWidget* w, QPoint from, QPoint to, int steps) {
  SendMouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  for (int i = 1; i <= steps; ++i) {
    // Multiplying before dividing makes the last move land exactly on `to`; from 0 to 10 in 3
    // steps the points are 3, 7 and 10.
    const QPoint p = from + (to - from) * i / steps;
    SendMouse(w, QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton);
  }
  SendMouse(w, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

}  // namespace talmik7::test
