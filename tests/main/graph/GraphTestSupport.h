// Shared helpers of the graph control suites: the application object, PNGs to
// look at and mouse events sent as the window system delivers them.
#pragma once

#include <QImage>
#include <QPoint>
#include <QString>
#include <Qt>

#include "TestApplication.h"

class QWidget;

namespace talmik7::test {

// Saves an image under the test build folder's graph_png/ and returns the path.
QString SavePng(const QImage& img, const QString& name);
// A mouse event at a point in the widget's own coordinates.
void Mouse(QWidget* w, int type, QPoint local, Qt::MouseButton button, Qt::MouseButtons buttons,
           Qt::KeyboardModifiers mods = Qt::NoModifier);
// Runs the event loop for about `ms` milliseconds.
void Pump(int ms);

}  // namespace talmik7::test
