#include "makerun/RunBars.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>

#include "vcl/Fonts.h"

static void InitMakeRunQrc() { Q_INIT_RESOURCE(makerun); }

namespace talmik7::makerun {

namespace {
constexpr int kTimerPictureSize = 23;
// Pixels kept clear at either end of a text that is fitted to its panel, so
// that it never touches the panel's edges.
constexpr int kTextMarginPx = 4;
// The smallest character height (pixels) a long text is made: still read
// from the driver's seat, a little above the forms' own 11 px. A text too
// long even so ends in an ellipsis.
constexpr int kMinFontPx = 12;

// The bar's font for `text`: the bar's own where the text fits the room at
// it, else made smaller until the text fits. Centred in a narrow panel (a
// 1,024-pixel screen, a long language) the text would be cut at both ends.
QFont FittedFont(QFont font, const QString& text, int room) {
  const int width = QFontMetrics(font).horizontalAdvance(text);
  if (width <= room) return font;
  // Widths grow in proportion with the characters: start where the
  // proportion says the text fits, then step down past what hinting adds.
  int px = std::max(kMinFontPx, font.pixelSize() * room / width);
  font.setPixelSize(px);
  while (px > kMinFontPx && QFontMetrics(font).horizontalAdvance(text) > room) font.setPixelSize(--px);
  return font;
}
}  // namespace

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
  const int room = std::max(0, textRect.width() - 2 * kTextMarginPx);
  const QFont font = FittedFont(
      MakeFont(QStringLiteral("MS Sans Serif"), timerBar ? kTimerBarFontHeight : kMessageBarFontHeight, 0), text, room);
  painter.setFont(font);
  painter.setPen(ToQColor(textColor));
  painter.setClipRect(rect);
  painter.drawText(textRect, flags, QFontMetrics(font).elidedText(text, Qt::ElideRight, room));
  painter.restore();
}

}  // namespace talmik7::makerun
