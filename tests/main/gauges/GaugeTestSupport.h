// Shared helpers of the gauge suites: the application object, PNGs to look
// at, and mouse events sent as the window system would deliver them.
#pragma once

#include <QImage>
#include <QPoint>
#include <QString>

#include "TestApplication.h"

class QWidget;

namespace talmik7::test {

// Saves an image under the test build folder's gauges_png/ and returns the path.
QString SavePng(const QImage& img, const QString& name);

// Sends a mouse event at a point given in global coordinates.
void SendMouse(QWidget* w, int type, QPoint global, int button, int buttons);

// Presses the left button at a global point, moves through `steps` points to
// `to` and releases there.
void Drag(QWidget* w, QPoint from, QPoint to, int steps = 3);

}  // namespace talmik7::test
