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
// Pixels kept clear around a text that is fitted to its panel, so that it
// never touches the panel's edges.
constexpr int kTextMarginPx = 4;
// The smallest character height (pixels) a long text is made: still read
// from the driver's seat, a little above the forms' own 11 px. A text too
// long even so ends in an ellipsis.
constexpr int kMinFontPx = 12;

// Whether `text` fits `room` at `px` pixels: on one line, or word-wrapped.
bool FitsAt(QFont font, int px, const QString& text, QSize room, bool wrapped) {
  font.setPixelSize(px);
  const QFontMetrics m(font);
  if (!wrapped) return m.horizontalAdvance(text) <= room.width();
  const QRect need = m.boundingRect(QRect(0, 0, room.width(), room.height()), Qt::TextWordWrap, text);
  return need.width() <= room.width() && need.height() <= room.height();
}

// The largest size up to `most` pixels at which `text` fits `room` (0 when
// not even the smallest does).
int LargestFit(const QFont& font, int most, const QString& text, QSize room, bool wrapped) {
  int low = kMinFontPx, high = most, best = 0;
  while (low <= high) {
    const int px = (low + high) / 2;
    if (FitsAt(font, px, text, room, wrapped)) {
      best = px;
      low = px + 1;
    } else {
      high = px - 1;
    }
  }
  return best;
}

}  // namespace

TRunBarText FitRunBarText(const QRect& textRect, bool timerBar, const QString& text) {
  const QFont barFont =
      MakeFont(QStringLiteral("MS Sans Serif"), timerBar ? kTimerBarFontHeight : kMessageBarFontHeight, 0);
  TRunBarText out{barFont, text, false};
  const QSize room(std::max(0, textRect.width() - 2 * kTextMarginPx),
                   std::max(0, textRect.height() - 2 * kTextMarginPx));
  const int barPx = barFont.pixelSize();
  if (FitsAt(barFont, barPx, text, room, false)) return out;
  // Too long for one line at the bar's size: the larger of one smaller line
  // and two or more wrapped ones. Centred in a narrow panel (a 1,024-pixel
  // screen, a long language) the text was cut at both ends.
  const int oneLine = LargestFit(barFont, barPx, text, room, false);
  const int wrapped = LargestFit(barFont, barPx, text, room, true);
  out.wrapped = wrapped > oneLine;
  out.font.setPixelSize(std::max({oneLine, wrapped, kMinFontPx}));
  if (oneLine == 0 && wrapped == 0) out.shown = QFontMetrics(out.font).elidedText(text, Qt::ElideRight, room.width());
  return out;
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
  const TRunBarText fitted = FitRunBarText(textRect, timerBar, text);
  if (fitted.wrapped) {
    flags = (flags & ~Qt::TextSingleLine) | Qt::TextWordWrap;
    textRect.adjust(kTextMarginPx, 0, -kTextMarginPx, 0);
  }
  painter.setFont(fitted.font);
  painter.setPen(ToQColor(textColor));
  painter.setClipRect(rect);
  painter.drawText(textRect, flags, fitted.shown);
  painter.restore();
}

}  // namespace talmik7::makerun
