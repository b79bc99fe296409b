#include "makerun/RunBars.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include "vcl/Fonts.h"

static void InitMakeRunQrc() { Q_INIT_RESOURCE(makerun); }

namespace talmik7::makerun {

namespace {
constexpr int kTimerPictureSize = 23;
}

void InitMakeRunResources() {
  static const bool done = (InitMakeRunQrc(), true);
  (void)done;
}

QPixmap TimerPicture() {
  InitMakeRunResources();
  QImage image(kTimerPictureSize, kTimerPictureSize, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QSvgRenderer svg(QStringLiteral(":/makerun/icons/Timer.svg"));
  QPainter painter(&image);
  svg.render(&painter, QRectF(0, 0, kTimerPictureSize, kTimerPictureSize));
  painter.end();
  return QPixmap::fromImage(image);
}

void DrawRunBarPanel(QPainter& painter, QRect rect, bool timerBar, Qt::Alignment alignment, bool lastPanelWithGrip,
                     const QString& text, TColor textColor, TColor backColor) {
  if (lastPanelWithGrip) rect.setRight(rect.right() - kSizeGripWidth);
  painter.save();
  painter.fillRect(rect, ToQColor(backColor));
  QRect textRect = rect;
  if (timerBar) {
    const QPixmap picture = TimerPicture();
    painter.drawPixmap(rect.topLeft(), picture);
    textRect.setLeft(rect.left() + picture.width());
  }
  int flags = Qt::TextSingleLine | Qt::AlignVCenter;
  if (alignment & Qt::AlignRight) {
    flags |= Qt::AlignRight;
    textRect.translate(-1, 0);
  } else if (alignment & Qt::AlignHCenter) {
    flags |= Qt::AlignHCenter;
  } else {
    flags |= Qt::AlignLeft;
  }
  painter.setFont(MakeFont(QStringLiteral("MS Sans Serif"), timerBar ? kTimerBarFontHeight : kMessageBarFontHeight, 0));
  painter.setPen(ToQColor(textColor));
  painter.setClipRect(rect);
  painter.drawText(textRect, flags, text);
  painter.restore();
}

}  // namespace talmik7::makerun
