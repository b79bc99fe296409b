/*
 * Builds the start-up picture, centres it on the primary screen and paints it entirely in code,
 * with the version in a child label. The constructor also installs the form as an event filter on
 * the application, through which it sees other windows being shown and hides itself for a dialog.
 * A QApplication must therefore exist before the form is made.
 */
#include "SplashScreen.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include "ProgramFolder.h"
#include "Versioninfo.h"
#include "vcl/Fonts.h"

namespace talmik7::shell {

TSplashScreenForm::TSplashScreenForm(QWidget* owner)
    : QWidget(owner, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setFixedSize(kWidth, kHeight);
  VersionLabel = new QLabel(this);
  VersionLabel->setObjectName("VersionLabel");
  VersionLabel->setFont(MakeFontPx("Arial", 16));
  VersionLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  QPalette pal = VersionLabel->palette();
  pal.setColor(QPalette::WindowText, QColor(235, 240, 250));
  VersionLabel->setPalette(pal);
  const std::string program = platform::ProgramFile(platform::ProgramName());
  VersionLabel->setText("Version: " + QString::fromStdString(VersionTextOfFile(program.c_str())));
  // Leaves 20 pixels to the right of the label: 592 - 320 + 300 = 572.
  VersionLabel->setGeometry(kWidth - 320, kHeight - 40, 300, 24);

  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    move(area.x() + (area.width() - kWidth) / 2, area.y() + (area.height() - kHeight) / 2);
  }
  // Qt drops the filter by itself when the form is destroyed.
  qApp->installEventFilter(this);
}

bool TSplashScreenForm::eventFilter(QObject* watched, QEvent* e) {
  // The widget test must come before the cast below, since an application filter also receives
  // events of objects that are not widgets.
  if (e->type() == QEvent::Show && watched != this && watched->isWidgetType() && isVisible()) {
    const auto* shown = static_cast<const QWidget*>(watched);
    // The exact type is compared, so tool tips, menus and plain windows leave the picture up.
    if (shown->isWindow() && shown->windowType() == Qt::Dialog) hide();
  }
  // The event is only observed; returning true would keep it from its receiver.
  return false;
}

// The picture: a dark blue field, a drum with its roller seen from the side,
// a power curve over it and the product name.
void TSplashScreenForm::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, kHeight);
  sky.setColorAt(0, QColor(18, 42, 84));
  sky.setColorAt(1, QColor(6, 16, 36));
  p.fillRect(rect(), sky);

  // Grid of a graph.
  p.setPen(QPen(QColor(60, 90, 140), 1));
  // The last line falls at 40 + 10 * 48 = 520, where the horizontal lines and both curves end.
  for (int x = 40; x <= kWidth - 40; x += 48) p.drawLine(x, 120, x, 300);
  for (int y = 120; y <= 300; y += 36) p.drawLine(40, y, 520, y);

  // Power and torque curves.
  QPainterPath power;
  power.moveTo(40, 290);
  power.cubicTo(200, 270, 330, 150, 520, 140);
  QPainterPath torque;
  torque.moveTo(40, 220);
  torque.cubicTo(180, 160, 360, 170, 520, 230);
  p.setPen(QPen(QColor(240, 80, 60), 4));
  p.drawPath(power);
  p.setPen(QPen(QColor(90, 200, 255), 4));
  p.drawPath(torque);

  // Drum.
  p.setPen(QPen(QColor(200, 210, 225), 3));
  p.setBrush(QColor(40, 60, 95));
  p.drawEllipse(QPointF(120, 330), 44, 44);
  p.drawEllipse(QPointF(120, 330), 10, 10);

  // Product name.
  p.setPen(QColor(255, 255, 255));
  QFont title = MakeFontPx("Arial", 56);
  title.setBold(true);
  p.setFont(title);
  p.drawText(QRect(0, 24, kWidth, 80), Qt::AlignCenter, "Talmik 7");
  p.setFont(MakeFontPx("Arial", 16));
  p.setPen(QColor(170, 190, 220));
  p.drawText(QRect(0, 88, kWidth, 24), Qt::AlignCenter, "Chassis Dynamometer Software");
  p.setPen(QPen(QColor(120, 150, 200), 1));
  // Without this the drum's brush would still be set and the border's rectangle would be filled
  // over the whole picture.
  p.setBrush(Qt::NoBrush);
  // The outline is drawn one pixel beyond the rectangle's width and height, so it is shrunk to
  // stay within the window.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace talmik7::shell
