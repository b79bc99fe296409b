#include "vcl/CachedLooks.h"

#include <QApplication>
#include <QMainWindow>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QRegion>
#include <QStyleOption>
#include <QTransform>
#include <QWidget>
#include <algorithm>

namespace talmik7::vcl {

namespace {

// Spans of a picture copied at once: under the raster engine's threshold
// for handing a copy to its paint threads (96 spans).
constexpr int kSpansAtOnce = 90;

// The most pieces the painter's clip makes of one row of `rect`: the spans
// each row of a copy into `rect` makes.
int ClipPiecesPerRow(const QPainter* painter, const QRect& rect) {
  const QTransform toDevice = painter->deviceTransform();
  QRegion clip = painter->paintEngine()->systemClip();
  QRegion area = toDevice.map(QRegion(rect));
  if (!clip.isEmpty()) area &= clip;
  if (painter->hasClipping()) area &= toDevice.map(painter->clipRegion());
  int most = 1, inBand = 0, bandTop = -1, bandBottom = -1;
  for (const QRect& r : area) {  // rects in bands of equal top and bottom
    if (r.top() == bandTop && r.bottom() == bandBottom) {
      most = std::max(most, ++inBand);
    } else {
      bandTop = r.top();
      bandBottom = r.bottom();
      inBand = 1;
    }
  }
  return most;
}

// Styles whose tool bars, menu bar and scroll bars depend on nothing but
// their option (no window gradient behind them, no animation).
constexpr const char* kPlainStyles[] = {"fusion"};

bool IsPlainStyle(const QString& name) {
  for (const char* plain : kPlainStyles)
    if (name.compare(QLatin1String(plain), Qt::CaseInsensitive) == 0) return true;
  return false;
}

// What every kept look depends on: its size, state, direction and colours.
TLookKey CommonKey(QLatin1String what, const QStyleOption& option) {
  TLookKey key(what);
  key << option.rect.width() << option.rect.height() << static_cast<qint64>(option.state)
      << static_cast<qint64>(option.direction) << option.palette.cacheKey();
  return key;
}

// The style draws a main window's bars with a bevel, other bars without.
bool InMainWindow(const QWidget* widget) {
  return widget && qobject_cast<const QMainWindow*>(widget->parentWidget()) != nullptr;
}

// Draws a look kept under `key` from its picture, or with `draw` straight
// onto `painter` when there is no key.
void DrawKeptOrNot(QPainter* painter, const QRect& rect, const QString& key,
                   const std::function<void(QPainter*)>& draw) {
  if (key.isEmpty())
    draw(painter);
  else
    DrawKeptPicture(painter, rect, key, Qt::transparent, draw);
}

}  // namespace

TCachedLooks::TCachedLooks(const QString& key) : QProxyStyle(key), keeps_(IsPlainStyle(baseStyle()->name())) {}

QString TCachedLooks::LookKey(ControlElement element, const QStyleOption* option, const QWidget* widget) const {
  if (!keeps_ || !option || option->rect.isEmpty()) return {};
  if (element == CE_ToolBar) {
    const auto* bar = qstyleoption_cast<const QStyleOptionToolBar*>(option);
    if (!bar) return {};
    return (CommonKey(QLatin1String("talmik7-toolbar"), *option)
            << static_cast<qint64>(bar->toolBarArea) << static_cast<qint64>(bar->positionOfLine)
            << static_cast<qint64>(bar->positionWithinLine) << static_cast<qint64>(bar->features) << bar->lineWidth
            << bar->midLineWidth << InMainWindow(widget))
        .Text();
  }
  if (element == CE_HeaderSection) {
    const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option);
    if (!header) return {};
    return (CommonKey(QLatin1String("talmik7-header"), *option)
            << header->section << static_cast<qint64>(header->position) << static_cast<qint64>(header->selectedPosition)
            << static_cast<qint64>(header->sortIndicator) << static_cast<qint64>(header->orientation)
            << static_cast<qint64>(header->textAlignment) << header->text)
        .Text();
  }
  if (element == CE_MenuBarEmptyArea)
    return (CommonKey(QLatin1String("talmik7-menubar"), *option) << InMainWindow(widget)).Text();
  return {};
}

QString TCachedLooks::LookKey(ComplexControl control, const QStyleOptionComplex* option) const {
  // Not a slider: its groove's rounded ends are drawn translucent over what
  // lies behind, and copied over another background they would differ.
  if (!keeps_ || !option || option->rect.isEmpty() || control != CC_ScrollBar) return {};
  const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
  if (!bar) return {};
  return (CommonKey(QLatin1String("talmik7-scrollbar"), *option)
          << static_cast<qint64>(bar->orientation) << bar->minimum << bar->maximum << bar->sliderPosition
          << bar->sliderValue << bar->singleStep << bar->pageStep << bar->upsideDown
          << static_cast<qint64>(bar->subControls) << static_cast<qint64>(bar->activeSubControls))
      .Text();
}

QString TCachedLooks::LookKey(PrimitiveElement element, const QStyleOption* option) const {
  if (!keeps_ || !option || option->rect.isEmpty() || element != PE_IndicatorBranch) return {};
  // The plain style marks only a row with children (no lines): a picture of
  // nothing, copied over each indent of every other row, would cost more
  // than the style's drawing of nothing.
  if (!(option->state & State_Children)) return {};
  return CommonKey(QLatin1String("talmik7-branch"), *option).Text();
}

void TCachedLooks::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const {
  DrawKeptOrNot(painter, option ? option->rect : QRect(),
                CopiesExactly(painter) ? LookKey(element, option, widget) : QString(),
                [&](QPainter* p) { QProxyStyle::drawControl(element, option, p, widget); });
}

void TCachedLooks::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                      const QWidget* widget) const {
  DrawKeptOrNot(painter, option ? option->rect : QRect(), CopiesExactly(painter) ? LookKey(control, option) : QString(),
                [&](QPainter* p) { QProxyStyle::drawComplexControl(control, option, p, widget); });
}

void TCachedLooks::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const {
  DrawKeptOrNot(painter, option ? option->rect : QRect(), CopiesExactly(painter) ? LookKey(element, option) : QString(),
                [&](QPainter* p) { QProxyStyle::drawPrimitive(element, option, p, widget); });
}

bool CopiesExactly(const QPainter* painter) {
  return painter && painter->paintEngine() && painter->paintEngine()->type() == QPaintEngine::Raster &&
         painter->transform().type() <= QTransform::TxTranslate && painter->opacity() == 1.0 &&
         painter->compositionMode() == QPainter::CompositionMode_SourceOver;
}

void DrawKeptPicture(QPainter* painter, const QRect& rect, const QString& key, const QColor& under,
                     const std::function<void(QPainter*)>& draw) {
  const qreal ratio = painter->device()->devicePixelRatio();
  const QChar atRatio[3] = {QChar(static_cast<char16_t>(ratio * 1000)),
                            QChar(static_cast<char16_t>(under.rgba() & 0xFFFF)),
                            QChar(static_cast<char16_t>(under.rgba() >> 16))};
  QString keyAtRatio = key;
  keyAtRatio.append(atRatio, 3);
  QPixmap picture;
  if (!QPixmapCache::find(keyAtRatio, &picture)) {
    picture = QPixmap(rect.size() * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(under);
    QPainter onPicture(&picture);
    onPicture.translate(-rect.topLeft());
    draw(&onPicture);
    onPicture.end();
    QPixmapCache::insert(keyAtRatio, picture);
  }
  // Copied in bands: Qt's raster engine hands a copy of more than about a
  // hundred spans (a span: one row of one piece of the clip) to its paint
  // threads and waits for them, which costs the GUI thread more than the
  // copy itself.
  const int rowsAtOnce = std::max(1, kSpansAtOnce / ClipPiecesPerRow(painter, rect));
  for (int top = 0; top < rect.height(); top += rowsAtOnce) {
    const int rows = std::min(rowsAtOnce, rect.height() - top);
    painter->drawPixmap(QPointF(rect.left(), rect.top() + top), picture,
                        QRectF(0, top * ratio, rect.width() * ratio, rows * ratio));
  }
}

void UseCachedLooks() {
  if (qobject_cast<TCachedLooks*>(QApplication::style())) return;
  QApplication::setStyle(new TCachedLooks(QApplication::style()->name()));
}

}  // namespace talmik7::vcl
